// The libmpv client functions the program calls, each handing over to the
// library's own, which is opened on the first call (see libmpv_differee.h).
#include "libmpv_differee.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace {

// Table of the entry points found in the opened library. Each pointer takes its type from the
// matching declaration in the mpv headers, so a wrapper passing the wrong arguments fails to
// compile. A pointer stays null when its symbol was not found.
struct Libmpv {
    std::string erreur;
    decltype(&::mpv_client_api_version) client_api_version = nullptr;
    decltype(&::mpv_error_string) error_string = nullptr;
    decltype(&::mpv_create) create = nullptr;
    decltype(&::mpv_initialize) initialize = nullptr;
    decltype(&::mpv_terminate_destroy) terminate_destroy = nullptr;
    decltype(&::mpv_set_option) set_option = nullptr;
    decltype(&::mpv_set_option_string) set_option_string = nullptr;
    decltype(&::mpv_command_async) command_async = nullptr;
    decltype(&::mpv_set_property_async) set_property_async = nullptr;
    decltype(&::mpv_get_property_async) get_property_async = nullptr;
    decltype(&::mpv_observe_property) observe_property = nullptr;
    decltype(&::mpv_request_log_messages) request_log_messages = nullptr;
    decltype(&::mpv_wait_event) wait_event = nullptr;
    decltype(&::mpv_set_wakeup_callback) set_wakeup_callback = nullptr;
    decltype(&::mpv_render_context_create) render_context_create = nullptr;
    decltype(&::mpv_render_context_set_update_callback) render_context_set_update_callback = nullptr;
    decltype(&::mpv_render_context_render) render_context_render = nullptr;
    decltype(&::mpv_render_context_get_info) render_context_get_info = nullptr;
    decltype(&::mpv_render_context_free) render_context_free = nullptr;

    // Open means that no failure was recorded. Every failing path in ouvrir must therefore leave a
    // non-empty message, or null pointers would pass for usable ones.
    bool ouverte() const { return erreur.empty(); }
};

// Stores the address of `nom` in `cible`. Only the first missing symbol is reported, as a later
// one finds `erreur` already filled.
template<typename Fonction>
bool resoudre(void *bibliotheque, const char *nom, Fonction &cible, std::string &erreur)
{
    // The search goes through the library's own handle. A lookup across the whole program could
    // find the wrapper of the same name defined below, which would then call itself without end.
    cible = reinterpret_cast<Fonction>(::dlsym(bibliotheque, nom));
    if (!cible && erreur.empty())
        erreur = std::string("symbole ") + nom + " absent";
    return cible != nullptr;
}

Libmpv ouvrir()
{
    Libmpv l;
    // The library of the major version the program was built against; the
    // development name only as a last resort, the version check follows.
    const std::string nom = "libmpv.so." + std::to_string(MPV_CLIENT_API_VERSION >> 16);
    // RTLD_NOW makes an unresolved function fail here, with a message, instead of at some later
    // call. RTLD_LOCAL keeps the library's symbols apart from the program's functions of the same
    // names. A header version of 0x20003 gives major 2, hence "libmpv.so.2".
    void *bibliotheque = ::dlopen(nom.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!bibliotheque)
        bibliotheque = ::dlopen("libmpv.so", RTLD_NOW | RTLD_LOCAL);
    if (!bibliotheque) {
        // The text is that of the latest failure, so it concerns "libmpv.so" when both names
        // failed. It is copied at once into `erreur`, since the loader owns the buffer.
        const char *texte = ::dlerror();
        l.erreur = texte ? texte : nom + " introuvable";
        return l;
    }
    // Kept open for the life of the process: libmpv cannot be unloaded.
#define QUELSO_RESOUDRE(champ) resoudre(bibliotheque, "mpv_" #champ, l.champ, l.erreur)
    // One word gives both the symbol and the field: client_api_version looks up
    // "mpv_client_api_version". The lookups go on after a missing symbol. A newly forwarded
    // function needs its field, its line here and its wrapper below.
    QUELSO_RESOUDRE(client_api_version);
    QUELSO_RESOUDRE(error_string);
    QUELSO_RESOUDRE(create);
    QUELSO_RESOUDRE(initialize);
    QUELSO_RESOUDRE(terminate_destroy);
    QUELSO_RESOUDRE(set_option);
    QUELSO_RESOUDRE(set_option_string);
    QUELSO_RESOUDRE(command_async);
    QUELSO_RESOUDRE(set_property_async);
    QUELSO_RESOUDRE(get_property_async);
    QUELSO_RESOUDRE(observe_property);
    QUELSO_RESOUDRE(request_log_messages);
    QUELSO_RESOUDRE(wait_event);
    QUELSO_RESOUDRE(set_wakeup_callback);
    QUELSO_RESOUDRE(render_context_create);
    QUELSO_RESOUDRE(render_context_set_update_callback);
    QUELSO_RESOUDRE(render_context_render);
    QUELSO_RESOUDRE(render_context_get_info);
    QUELSO_RESOUDRE(render_context_free);
#undef QUELSO_RESOUDRE
    return l;
}

const Libmpv &libmpv()
{
    // A failure is kept like a success: the library is not tried again before the process ends.
    static const Libmpv l = ouvrir(); // thread-safe, once
    return l;
}

} // namespace

namespace quelso {

QString chargerLibmpv()
{
    return QString::fromStdString(libmpv().erreur);
}

} // namespace quelso

// Functions that take a handle or a render context are only reached with one
// that mpv_create gave, so with the library open.
extern "C" {

// A single missing symbol counts as not open, even if this one was found; the answer is then 0.
unsigned long mpv_client_api_version(void)
{
    const Libmpv &l = libmpv();
    return l.ouverte() ? l.client_api_version() : 0;
}

// The fallback is a literal of the program, so a message is available even when the library is
// not, whatever the code.
const char *mpv_error_string(int error)
{
    const Libmpv &l = libmpv();
    return l.ouverte() ? l.error_string(error) : "libmpv could not be loaded";
}

// Null covers both a library that did not open and a failure of mpv_create itself, so callers have
// one case to test. It also guards the wrappers below, which call their pointers unchecked.
mpv_handle *mpv_create(void)
{
    const Libmpv &l = libmpv();
    return l.ouverte() ? l.create() : nullptr;
}

int mpv_initialize(mpv_handle *ctx) { return libmpv().initialize(ctx); }

void mpv_terminate_destroy(mpv_handle *ctx) { libmpv().terminate_destroy(ctx); }

int mpv_set_option(mpv_handle *ctx, const char *name, mpv_format format, void *data)
{
    return libmpv().set_option(ctx, name, format, data);
}

int mpv_set_option_string(mpv_handle *ctx, const char *name, const char *data)
{
    return libmpv().set_option_string(ctx, name, data);
}

int mpv_command_async(mpv_handle *ctx, uint64_t reply_userdata, const char **args)
{
    return libmpv().command_async(ctx, reply_userdata, args);
}

int mpv_set_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format, void *data)
{
    return libmpv().set_property_async(ctx, reply_userdata, name, format, data);
}

int mpv_get_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format)
{
    return libmpv().get_property_async(ctx, reply_userdata, name, format);
}

int mpv_observe_property(mpv_handle *mpv, uint64_t reply_userdata, const char *name, mpv_format format)
{
    return libmpv().observe_property(mpv, reply_userdata, name, format);
}

int mpv_request_log_messages(mpv_handle *ctx, const char *min_level)
{
    return libmpv().request_log_messages(ctx, min_level);
}

mpv_event *mpv_wait_event(mpv_handle *ctx, double timeout) { return libmpv().wait_event(ctx, timeout); }

void mpv_set_wakeup_callback(mpv_handle *ctx, void (*cb)(void *d), void *d)
{
    libmpv().set_wakeup_callback(ctx, cb, d);
}

// A context can only be made from a live handle, so the guarantee that the pointers are set
// extends to the render functions that follow.
int mpv_render_context_create(mpv_render_context **res, mpv_handle *mpv, mpv_render_param *params)
{
    return libmpv().render_context_create(res, mpv, params);
}

void mpv_render_context_set_update_callback(mpv_render_context *ctx, mpv_render_update_fn callback,
                                            void *callback_ctx)
{
    libmpv().render_context_set_update_callback(ctx, callback, callback_ctx);
}

int mpv_render_context_render(mpv_render_context *ctx, mpv_render_param *params)
{
    return libmpv().render_context_render(ctx, params);
}

int mpv_render_context_get_info(mpv_render_context *ctx, mpv_render_param param)
{
    return libmpv().render_context_get_info(ctx, param);
}

void mpv_render_context_free(mpv_render_context *ctx) { libmpv().render_context_free(ctx); }

} // extern "C"
