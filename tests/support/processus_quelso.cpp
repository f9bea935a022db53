/*
 * Starts the built program with an environment of its own, then observes it from outside through
 * its log, its output and the X display. Windows are found by parsing the text of xwininfo and
 * xprop, while keys, close requests, focus and pixels go through short-lived xcb connections.
 * Methods that act on the window look it up again through fenetre() at each call, so no window id
 * is kept between calls. The waits for a log line, a window or the focus poll every 50 ms up to
 * their limit.
 */
#include "support/processus_quelso.h"

#include "support/journal_de_test.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace quelso::test {

namespace {

// A tool that cannot start or runs longer than 5 seconds gives an empty string, which the callers'
// patterns then treat as "no match".
QString executer(const QString &programme, const QStringList &arguments)
{
    QProcess p;
    p.start(programme, arguments);
    if (!p.waitForFinished(5000))
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

// Every top-level window of the display: "0x… "title": ("res" "class")  WxH+X+Y  +X+Y".
QList<FenetreX11> fenetresDuPremierNiveau()
{
    // Exactly five spaces before the id select the direct children of the root. A line ending in
    // "1280x720+100+50  +100+50" gives a size of 1280 by 720 at (100, 50). A window listed without
    // a quoted title does not match and is skipped.
    static const QRegularExpression ligne(
        QString::fromLatin1(R"re(^\s{5}(0x[0-9a-f]+) "([^"]*)": \((.*)\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)\s)re"));
    QList<FenetreX11> fenetres;
    for (const auto &l : executer(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")})
                             .split(QLatin1Char('\n'))) {
        const auto m = ligne.match(l);
        if (!m.hasMatch())
            continue;
        FenetreX11 f;
        f.id = m.captured(1);
        f.titre = m.captured(2);
        f.cadre = QRect(m.captured(6).toInt(), m.captured(7).toInt(), m.captured(4).toInt(), m.captured(5).toInt());
        fenetres << f;
    }
    return fenetres;
}

// Reads the number after the equals sign, so "_NET_WM_PID(CARDINAL) = 4242" gives 4242. A window
// without the property gives nothing, which fenetre() counts as a different process.
std::optional<qint64> pidDeLaFenetre(const QString &id)
{
    static const QRegularExpression valeur(QString::fromLatin1(R"(= (\d+))"));
    const auto m = valeur.match(executer(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_PID")}));
    if (!m.hasMatch())
        return std::nullopt;
    return m.captured(1).toLongLong();
}

// Three results: "0x2, 0x0, 0x0" gives false, "0x2, 0x0, 0x1" gives true, and a missing property
// or flags without bit 0x2 give nothing.
std::optional<bool> decorationsDeLaFenetre(const QString &id)
{
    // flags, functions, decorations, input mode, status
    static const QRegularExpression valeurs(QString::fromLatin1(R"(= (0x[0-9a-f]+), (0x[0-9a-f]+), (0x[0-9a-f]+))"));
    const auto m = valeurs.match(
        executer(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_MOTIF_WM_HINTS")}));
    if (!m.hasMatch())
        return std::nullopt;
    const uint drapeaux = m.captured(1).toUInt(nullptr, 16);
    if (!(drapeaux & 0x2)) // the decorations field is not set: the manager decides
        return std::nullopt;
    return m.captured(3).toUInt(nullptr, 16) != 0;
}

// Closes a connection once the server has handled every request sent on it:
// a connection closed right after its last request can lose it, and a close
// or a key sent that way now and then never reached the window.
void deconnecterUneFoisTraite(xcb_connection_t *x)
{
    // The server handles one connection's requests in order, so a reply to this query shows that
    // the earlier ones are done. The focus itself is not used.
    std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr));
    xcb_disconnect(x);
}

bool estVisible(const QString &id)
{
    return executer(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains(QStringLiteral("IsViewable"));
}

} // namespace

QString cheminDuProgramme()
{
    // Resolved from the test program's own folder, so the current directory of the test run does
    // not matter.
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("../src/quelso"));
}

ProcessusQuelso::ProcessusQuelso() : environnement_(QProcessEnvironment::systemEnvironment())
{
    // Starting from the system environment keeps DISPLAY and the like, while these lines replace
    // or drop what would otherwise leak in from the shell. A test can still put a dropped variable
    // back with poserVariable().
    environnement_.insert(QStringLiteral("XDG_DATA_HOME"), donnees_.path());
    environnement_.remove(QStringLiteral("APPDATA"));
    environnement_.remove(QStringLiteral("QUELSO_TEST_INCIDENT"));
    environnement_.remove(QStringLiteral("QUELSO_TEST_MESURES"));
    processus_.setProcessChannelMode(QProcess::MergedChannels);
}

ProcessusQuelso::~ProcessusQuelso() { arreter(); }

QString ProcessusQuelso::dossierApplication() const
{
    return QDir(donnees_.path()).filePath(QStringLiteral("Quelso/Quelso"));
}

void ProcessusQuelso::demarrer()
{
    // The environment is handed over here, so poserVariable() affects only a later start, not a
    // process already running.
    processus_.setProcessEnvironment(environnement_);
    processus_.start(cheminDuProgramme(), {});
    processus_.waitForStarted(10000);
}

std::optional<int> ProcessusQuelso::attendreLaFin(int limiteMs)
{
    // waitForFinished() returns false for a process that has already ended, hence the enCours()
    // test first. A crash also gives no exit code, just like a timeout.
    if (enCours() && !processus_.waitForFinished(limiteMs))
        return std::nullopt;
    if (processus_.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return processus_.exitCode();
}

void ProcessusQuelso::arreter()
{
    if (!enCours())
        return;
    // A forced kill gives the program no chance to save or clean up; the wait then lets it
    // disappear before the temporary data folder is removed with this object.
    processus_.kill();
    processus_.waitForFinished(5000);
}

QStringList ProcessusQuelso::journal() const { return lignesDuJournal(dossierApplication()); }

bool ProcessusQuelso::attendreLigne(const QString &morceau, int limiteMs) const
{
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < limiteMs) {
        if (journalContient(dossierApplication(), morceau))
            return true;
        QThread::msleep(50);
    }
    return false;
}

std::optional<FenetreX11> ProcessusQuelso::fenetre() const
{
    for (auto f : fenetresDuPremierNiveau()) {
        // The size comes first because it is already parsed, while each of the other two tests
        // starts a tool. Windows one pixel wide or high are passed over even when they belong to
        // the process.
        if (f.cadre.width() <= 1 || f.cadre.height() <= 1 || pidDeLaFenetre(f.id) != pid() || !estVisible(f.id))
            continue;
        f.visible = true;
        f.decorations = decorationsDeLaFenetre(f.id);
        return f;
    }
    return std::nullopt;
}

std::optional<FenetreX11> ProcessusQuelso::attendreFenetre(int limiteMs) const
{
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < limiteMs) {
        if (auto f = fenetre())
            return f;
        QThread::msleep(50);
    }
    return std::nullopt;
}

bool ProcessusQuelso::fermerLaFenetre() const
{
    const auto f = fenetre();
    if (!f)
        return false;
    bool ok = false;
    // Base 16 accepts the "0x" prefix: "0x1e00007" gives 31457287.
    const xcb_window_t id = f->id.toUInt(&ok, 16);
    if (!ok)
        return false;
    xcb_connection_t *x = xcb_connect(nullptr, nullptr);
    // xcb_connect() returns an object even when it fails, so the error path must release it too.
    if (xcb_connection_has_error(x)) {
        xcb_disconnect(x);
        return false;
    }
    const auto atome = [x](const char *nom) -> xcb_atom_t {
        xcb_intern_atom_reply_t *r =
            xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(std::strlen(nom)), nom), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    };
    // The close request of the X window conventions: the type is WM_PROTOCOLS, the first data word
    // names the protocol and the second carries a time.
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = id;
    message.type = atome("WM_PROTOCOLS");
    message.data.data32[0] = atome("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask, the server sends the event to the client that created the window,
    // whatever events that client selected.
    xcb_send_event(x, 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&message));
    deconnecterUneFoisTraite(x);
    // True means that the request was sent, not that the window closed: the program may take its
    // time or refuse, so a test has to wait for the end separately.
    return true;
}

namespace {

// The keyboard of the display as the X server maps it: the key and the
// modifiers that give a key symbol.
struct Clavier {
    // The time of the last key sent, on the server's clock.
    static inline xcb_timestamp_t temps = 0;
    xcb_connection_t *x = nullptr;
    // Each key symbol with its key code and modifier state, in key code order. A symbol found on
    // several keys appears several times, and touche() takes the first.
    std::vector<std::pair<quint32, std::pair<xcb_keycode_t, uint16_t>>> symboles;

    Clavier() : x(xcb_connect(nullptr, nullptr))
    {
        // The table stays empty here, so envoyer() finds no key and returns false before it uses
        // the failed connection.
        if (xcb_connection_has_error(x))
            return;
        const xcb_setup_t *reglage = xcb_get_setup(x);
        const int premiere = reglage->min_keycode;
        // Both ends count: key codes 8 to 255 make 248 keys.
        const int nombre = reglage->max_keycode - reglage->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t *carte = xcb_get_keyboard_mapping_reply(
            x, xcb_get_keyboard_mapping(x, xcb_keycode_t(premiere), uint8_t(nombre)), nullptr);
        if (!carte)
            return;
        const xcb_keysym_t *tous = xcb_get_keyboard_mapping_keysyms(carte);
        const int parTouche = carte->keysyms_per_keycode;
        for (int i = 0; i < nombre; ++i) {
            // The first two columns: the key alone, then with Shift.
            for (int colonne = 0; colonne < std::min(parTouche, 2); ++colonne) {
                // The table is flat, with parTouche entries a key. With 7 entries and a first code
                // of 8, key 38 is i = 30: entry 210 is the key alone, entry 211 the key with
                // Shift.
                const xcb_keysym_t s = tous[i * parTouche + colonne];
                if (s != 0)
                    symboles.push_back({s, {xcb_keycode_t(premiere + i), colonne ? uint16_t(XCB_MOD_MASK_SHIFT) : uint16_t(0)}});
            }
        }
        std::free(carte);
    }
    ~Clavier() { deconnecterUneFoisTraite(x); }

    std::optional<std::pair<xcb_keycode_t, uint16_t>> touche(quint32 symbole) const
    {
        for (const auto &[s, t] : symboles)
            if (s == symbole)
                return t;
        return std::nullopt;
    }

    // The server's clock now: the time of a property change on a window of ours.
    xcb_timestamp_t maintenant() const
    {
        // X has no request that simply returns the time, so a tiny window that is never mapped
        // gets a property change, and the event it causes carries the server's time. The event
        // mask must be set before the change, or no event would come.
        const xcb_window_t racine = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
        const xcb_window_t temoin = xcb_generate_id(x);
        const uint32_t masque = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(x, XCB_COPY_FROM_PARENT, temoin, racine, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &masque);
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, temoin, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 1, "t");
        xcb_flush(x);
        xcb_timestamp_t t = 0;
        // The mask 0x7f strips the bit that marks events sent by clients. If the connection
        // breaks, the wait returns null and the time stays 0.
        while (xcb_generic_event_t *e = xcb_wait_for_event(x)) {
            const bool vu = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (vu)
                t = reinterpret_cast<xcb_property_notify_event_t *>(e)->time;
            std::free(e);
            if (vu)
                break;
        }
        xcb_destroy_window(x, temoin);
        return t;
    }

    // Sends a press and a release, and returns false if no key gives the symbol. With temps at
    // 10000 and the server at 10012, the press is stamped 10050 and the release 10070; the next
    // press is stamped 10100 or later. As temps is static, the spacing also holds between separate
    // Clavier objects.
    bool envoyer(xcb_window_t fenetre, quint32 symbole) const
    {
        const auto t = touche(symbole);
        if (!t)
            return false;
        // Times of their own, on the server's clock and apart as a hand's
        // keys are: a release and a press of the same key at nearly the same
        // time read as an auto-repeat, and the toolkit drops or merges them.
        temps = std::max(temps + 50, maintenant());
        for (const uint8_t genre : {uint8_t(XCB_KEY_PRESS), uint8_t(XCB_KEY_RELEASE)}) {
            xcb_key_press_event_t e{};
            e.response_type = genre;
            e.detail = t->first;
            e.time = genre == XCB_KEY_PRESS ? temps : temps + 20;
            e.root = xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
            e.event = fenetre;
            e.child = XCB_NONE;
            // Shift travels as a state bit in the event itself; no separate press of the Shift key
            // is sent.
            e.state = t->second;
            e.same_screen = 1;
            xcb_send_event(x, 0, fenetre, genre == XCB_KEY_PRESS ? XCB_EVENT_MASK_KEY_PRESS : XCB_EVENT_MASK_KEY_RELEASE,
                           reinterpret_cast<const char *>(&e));
            xcb_flush(x);
            // At a keyboard's pace (the toolkit loses keys that reach it in
            // one burst of dozens).
            QThread::msleep(6);
        }
        return true;
    }
};

std::optional<xcb_window_t> idDeFenetre(const std::optional<FenetreX11> &f)
{
    if (!f)
        return std::nullopt;
    bool ok = false;
    const xcb_window_t id = f->id.toUInt(&ok, 16);
    return ok ? std::optional(id) : std::nullopt;
}

} // namespace

bool ProcessusQuelso::attendreLeClavier(int limiteMs) const
{
    QElapsedTimer chrono;
    chrono.start();
    while (chrono.elapsed() < limiteMs) {
        if (const auto id = idDeFenetre(fenetre())) {
            Clavier clavier;
            xcb_get_input_focus_reply_t *focus =
                xcb_get_input_focus_reply(clavier.x, xcb_get_input_focus(clavier.x), nullptr);
            // The focus must be on the top-level window itself; focus held by a child window does
            // not count.
            const bool aLui = focus && focus->focus == *id;
            std::free(focus);
            if (aLui)
                return true;
        }
        QThread::msleep(50);
    }
    return false;
}

std::optional<int> ProcessusQuelso::pixelsClairs() const
{
    const auto f = fenetre();
    const auto id = idDeFenetre(f);
    if (!id)
        return std::nullopt;
    Clavier ecran;
    // The server refuses an image of a window that is not viewable or lies partly off the screen;
    // the reply is then null and the count absent.
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        ecran.x,
        xcb_get_image(ecran.x, XCB_IMAGE_FORMAT_Z_PIXMAP, *id, 0, 0, uint16_t(f->cadre.width()),
                      uint16_t(f->cadre.height()), ~0u),
        nullptr);
    if (!image)
        return std::nullopt;
    // 24-bit visuals come as 4 bytes a pixel: blue, green, red, unused.
    const uint8_t *octets = xcb_get_image_data(image);
    const int longueur = xcb_get_image_data_length(image);
    int clairs = 0;
    // Stops before an incomplete last pixel. Bytes F0 E0 FF count as light, F0 DF FF do not.
    for (int i = 0; i + 3 < longueur; i += 4) {
        if (octets[i] >= 0xE0 && octets[i + 1] >= 0xE0 && octets[i + 2] >= 0xE0)
            ++clairs;
    }
    std::free(image);
    return clairs;
}

bool ProcessusQuelso::touche(quint32 symbole) const
{
    const auto id = idDeFenetre(fenetre());
    if (!id)
        return false;
    // The server hands the events of one connection over in the order sent.
    return Clavier().envoyer(*id, symbole);
}

bool ProcessusQuelso::taper(const QString &texte) const
{
    const auto id = idDeFenetre(fenetre());
    if (!id)
        return false;
    // One connection for the whole text reads the keyboard map once and keeps the characters in
    // order. A character refused midway leaves the earlier ones sent: "aé" types the "a", then
    // gives false.
    Clavier clavier;
    for (const QChar c : texte) {
        // Printable ASCII: its key symbol is its code.
        if (c.unicode() < 0x20 || c.unicode() > 0x7e || !clavier.envoyer(*id, c.unicode()))
            return false;
    }
    return true;
}

// Reading empties the buffer, so a second call gives only what was written since the first.
// Standard output and errors arrive mixed together.
QString ProcessusQuelso::sortie() const { return QString::fromLocal8Bit(processus_.readAll()); }

} // namespace quelso::test
