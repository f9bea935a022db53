/*
 * Turns credential texts into authenticated cipher text and back, through OpenSSL's EVP interface.
 * An instance holds one key, checked for length at construction and then used by both directions.
 * Sealing draws a new nonce, encrypts, and writes nonce, cipher text and tag into one buffer
 * before encoding it; opening cuts the decoded buffer at the same offsets and returns the text
 * only if the tag verifies. The two directions must keep the same offsets, context bytes and
 * base64 options, or values already stored stop opening. Sealing throws on failure, while opening
 * falls back to its input.
 */
#include "core/scellement.h"

#include "core/erreur.h"
#include "core/journal.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace quelso {

namespace {

constexpr int kNonce = 12;
constexpr int kEtiquette = 16;
// Binds every sealed value to this use, so that a blob sealed for something
// else under the same key never opens here.
constexpr unsigned char kContexte[] = "quelso.identifiants.v1";

// Frees the cipher context on each way out, exceptions included. Allocation may give null, so
// callers test ctx first in their && chain; freeing null is harmless.
struct Contexte {
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    ~Contexte() { EVP_CIPHER_CTX_free(ctx); }
};

const auto kBase64 = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

Scelleur::Scelleur(const QByteArray &cle) : cle_(cle)
{
    if (cle_.size() != kTailleDeCle)
        throw ErreurEtat(QStringLiteral("secrets: cle de scellement de ") + QString::number(cle_.size())
                         + QStringLiteral(" octets au lieu de 32"));
}

Scelleur::~Scelleur()
{
    OPENSSL_cleanse(cle_.data(), static_cast<size_t>(cle_.size()));
}

QByteArray Scelleur::nouvelleCle()
{
    QByteArray cle(kTailleDeCle, Qt::Uninitialized);
    if (RAND_bytes(reinterpret_cast<unsigned char *>(cle.data()), kTailleDeCle) != 1)
        throw ErreurEtat(QStringLiteral("secrets: ECHEC du tirage d une cle de scellement"));
    return cle;
}

QString Scelleur::sceller(const QString &clair) const
{
    const QByteArray entree = clair.toUtf8();
    // GCM output is as long as its input, so the size is exact: a 5-byte text needs 12 + 5 + 16 =
    // 33 bytes, stored as 44 base64 characters after the prefix.
    QByteArray sortie(kNonce + entree.size() + kEtiquette, Qt::Uninitialized);
    auto *octets = reinterpret_cast<unsigned char *>(sortie.data());
    if (RAND_bytes(octets, kNonce) != 1)
        throw ErreurEtat(QStringLiteral("secrets: ECHEC du tirage d un nonce"));
    const Contexte c;
    int n = 0;
    int fin = 0;
    // The order matters: the cipher is chosen first, then the nonce length, and only then are key
    // and nonce loaded. The update with a null output feeds kContexte as authenticated data,
    // without its final NUL; the next update overwrites n with the cipher text's length, which
    // places the tag. The && chain stops at the first failure.
    const bool ok =
        c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) == 1
        && EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(cle_.constData()),
                              octets)
               == 1
        && EVP_EncryptUpdate(c.ctx, nullptr, &n, kContexte, sizeof kContexte - 1) == 1
        && EVP_EncryptUpdate(c.ctx, octets + kNonce, &n, reinterpret_cast<const unsigned char *>(entree.constData()),
                             static_cast<int>(entree.size()))
               == 1
        && EVP_EncryptFinal_ex(c.ctx, octets + kNonce + n, &fin) == 1
        && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, kEtiquette, octets + kNonce + n + fin) == 1;
    if (!ok || n + fin != entree.size())
        throw ErreurEtat(QStringLiteral("secrets: ECHEC du scellement"));
    return kPrefixe + QString::fromLatin1(sortie.toBase64(kBase64));
}

QString Scelleur::ouvrir(const QString &stocke) const
{
    if (!estScelle(stocke))
        return stocke;
    const auto decode = QByteArray::fromBase64Encoding(stocke.mid(kPrefixe.size()).toLatin1(),
                                                       kBase64 | QByteArray::AbortOnBase64DecodingErrors);
    const QByteArray &brut = *decode;
    // The shortest valid blob is 28 bytes, a sealed empty text; anything shorter would make taille
    // negative below.
    bool ok = decode && brut.size() >= kNonce + kEtiquette;
    QByteArray clair;
    if (ok) {
        const auto *octets = reinterpret_cast<const unsigned char *>(brut.constData());
        const int taille = static_cast<int>(brut.size()) - kNonce - kEtiquette;
        clair.resize(taille);
        auto *sortie = reinterpret_cast<unsigned char *>(clair.data());
        const Contexte c;
        int n = 0;
        int fin = 0;
        // The tag is handed over before the final call, which is what checks it. Until that
        // returns 1 the bytes in clair are unauthenticated, so they are used only when ok is still
        // true.
        ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1
             && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, kNonce, nullptr) == 1
             && EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, reinterpret_cast<const unsigned char *>(cle_.constData()),
                                   octets)
                    == 1
             && EVP_DecryptUpdate(c.ctx, nullptr, &n, kContexte, sizeof kContexte - 1) == 1
             && EVP_DecryptUpdate(c.ctx, sortie, &n, octets + kNonce, taille) == 1
             && EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, kEtiquette,
                                    const_cast<unsigned char *>(octets + kNonce + taille))
                    == 1
             && EVP_DecryptFinal_ex(c.ctx, sortie + n, &fin) == 1;
    }
    if (!ok) {
        // exchange returns the previous value, so of several threads failing together only one
        // writes the log line.
        if (!echecDit_.exchange(true))
            torvJournal(QStringLiteral("secrets: ECHEC d ouverture d une valeur scellee (autre cle ?), "
                                       "valeur gardee telle quelle"));
        return stocke;
    }
    return QString::fromUtf8(clair);
}

} // namespace quelso
