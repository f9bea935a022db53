#include "data/import/xml_lecteur.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

// The library is built with DTD support (entity declarations, the expansion
// bounds below); its header only shows those functions when told so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

namespace quelso {

namespace {

// Entity expansion: above 1 MiB of expanded text, no more than 100 times what
// the document itself holds (the library's ratio; its own threshold is 8 MiB).
constexpr float kAmplificationMax = 100.0F;
constexpr unsigned long long kSeuilAmplification = 1024ULL * 1024ULL;

} // namespace

ErreurXml::ErreurXml(const QString &detail, qint64 ligne, qint64 colonne)
    : Erreur(ligne > 0 ? QStringLiteral("XML illisible ligne %1, colonne %2 : %3").arg(ligne).arg(colonne).arg(detail)
                       : QStringLiteral("XML illisible : ") + detail),
      detail_(detail), ligne_(ligne), colonne_(colonne)
{
}

const std::string *EvenementXml::attribut(std::string_view nomCherche) const
{
    for (const auto &[n, v] : attributs)
        if (n == nomCherche)
            return &v;
    return nullptr;
}

struct LecteurXml::Etat {
    Etat(const QString &chemin, OptionsLecteurXml o) : fichier(chemin), options(o), decodeur(CodageXml::utf8)
    {
        if (options.tailleDeBloc == 0)
            options.tailleDeBloc = 1;
    }
    ~Etat()
    {
        if (analyseur)
            XML_ParserFree(analyseur);
    }

    QFile fichier;
    OptionsLecteurXml options;
    DecodeurXml decodeur;
    XML_Parser analyseur = nullptr;

    std::vector<char> brut;   // bytes read and not yet decoded at its start
    std::size_t reste = 0;    // of which: the end of a cut UTF-8 sequence
    std::vector<EvenementXml> lot;
    std::size_t taille = 0;   // events of the batch being built
    bool texteReporte = false; // the batch's last event is a text that may go on
    bool texteTronque = false; // the last text event reached its bound
    bool fini = false;
    std::uint64_t evenements = 0; // handed by the library so far
    std::size_t silence = 0;      // bytes given to the library since its last event
    qint64 relus = 0;             // of which, given to it again
    bool toutRendu = false;
    std::exception_ptr echec;  // thrown inside a callback, rethrown outside expat
    std::exception_ptr fauteEnAttente; // a fault met after events not yet handed over

    EvenementXml &nouvel(EvenementXml::Genre genre)
    {
        ++evenements;
        if (taille == lot.size())
            lot.emplace_back();
        EvenementXml &e = lot[taille++];
        e.genre = genre;
        return e;
    }

    void ajouterTexte(const char *s, std::size_t n)
    {
        ++evenements;
        EvenementXml *e = taille > 0 && lot[taille - 1].genre == EvenementXml::Genre::texte ? &lot[taille - 1] : nullptr;
        if (!e) {
            e = &nouvel(EvenementXml::Genre::texte);
            e->texte.clear();
            texteTronque = false;
        }
        if (texteTronque)
            return;
        const std::size_t place = options.texteMax - std::min(options.texteMax, e->texte.size());
        if (n > place) {
            // Cut before the character that does not fit whole.
            n = place;
            while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
                --n;
            texteTronque = true;
        }
        e->texte.append(s, n);
    }

    template <class F>
    void proteger(F &&f) noexcept
    {
        // Nothing may be thrown through expat's C frames.
        if (echec)
            return;
        try {
            f();
        } catch (...) {
            echec = std::current_exception();
            XML_StopParser(analyseur, XML_FALSE);
        }
    }

    static void surDebut(void *donnees, const XML_Char *nom, const XML_Char **attributs)
    {
        auto *etat = static_cast<Etat *>(donnees);
        etat->proteger([&] {
            EvenementXml &e = etat->nouvel(EvenementXml::Genre::debut);
            e.nom.assign(nom);
            std::size_t n = 0;
            while (attributs[2 * n])
                ++n;
            e.attributs.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                e.attributs[i].first.assign(attributs[2 * i]);
                e.attributs[i].second.assign(attributs[2 * i + 1]);
            }
        });
    }

    static void surFin(void *donnees, const XML_Char *nom)
    {
        auto *etat = static_cast<Etat *>(donnees);
        etat->proteger([&] { etat->nouvel(EvenementXml::Genre::fin).nom.assign(nom); });
    }

    static void surTexte(void *donnees, const XML_Char *s, int n)
    {
        auto *etat = static_cast<Etat *>(donnees);
        etat->proteger([&] { etat->ajouterTexte(s, static_cast<std::size_t>(n)); });
    }

    // An entity that no DTD of the file declares: kept as the document wrote it.
    static void surEntiteIgnoree(void *donnees, const XML_Char *nom, int parametre)
    {
        if (parametre)
            return;
        auto *etat = static_cast<Etat *>(donnees);
        etat->proteger([&] {
            const std::string reference = std::string("&") + nom + ";";
            etat->ajouterTexte(reference.data(), reference.size());
        });
    }

    void ouvrir()
    {
        if (!fichier.open(QIODevice::ReadOnly))
            throw ErreurXml(QStringLiteral("lecture de ") + fichier.fileName() + QStringLiteral(" impossible (")
                            + fichier.errorString() + u')');
        brut.resize(options.tailleDeBloc + 4);
        // The first block tells the encoding; it is read again as the document.
        const qint64 lus = fichier.peek(brut.data(), static_cast<qint64>(std::min<std::size_t>(brut.size(), 1024)));
        decodeur = DecodeurXml(codageAnnonce(QByteArrayView(brut.data(), std::max<qint64>(lus, 0))));

        // expat always receives UTF-8 from us, whatever the declaration says.
        analyseur = XML_ParserCreate("UTF-8");
        if (!analyseur)
            throw std::bad_alloc();
        XML_SetUserData(analyseur, this);
        XML_SetElementHandler(analyseur, &surDebut, &surFin);
        XML_SetCharacterDataHandler(analyseur, &surTexte);
        XML_SetSkippedEntityHandler(analyseur, &surEntiteIgnoree);
        // No external DTD or entity is ever fetched (no handler is installed
        // for them, and parameter entities are not parsed). Reading as if a DTD
        // we do not load were there turns an undeclared entity into a skipped
        // one instead of a fatal error, the way guides using HTML entities
        // without any DTD expect.
        XML_SetParamEntityParsing(analyseur, XML_PARAM_ENTITY_PARSING_NEVER);
        XML_UseForeignDTD(analyseur, XML_TRUE);
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(analyseur, kAmplificationMax);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(analyseur, kSeuilAmplification);
    }

    // Reads, decodes and parses one block; its events join the batch.
    void analyserUnBloc()
    {
        // The library reads a token it has not seen end again from its start
        // at each call: while no event comes, the block grows with what was
        // given since the last one, so that a long token costs twice its
        // length instead of its square over the block. It stops growing at
        // the bound past which the document is refused.
        const std::size_t bloc = std::max(
            options.tailleDeBloc, std::min(silence, options.silenceMax - std::min(silence, options.silenceMax) + 1));
        if (brut.size() < reste + bloc + 4)
            brut.resize(reste + bloc + 4);
        const qint64 lus = fichier.read(brut.data() + reste, static_cast<qint64>(bloc));
        if (lus < 0)
            throw ErreurXml(QStringLiteral("lecture de ") + fichier.fileName() + QStringLiteral(" impossible (")
                            + fichier.errorString() + u')');
        const bool dernier = lus == 0 || fichier.atEnd();
        const std::size_t disponible = reste + static_cast<std::size_t>(lus);
        void *tampon = XML_GetBuffer(analyseur, static_cast<int>(DecodeurXml::kExpansion * disponible + 8));
        if (!tampon)
            throw std::bad_alloc();
        std::size_t consommes = 0;
        const std::size_t ecrits =
            decodeur.decoder(QByteArrayView(brut.data(), static_cast<qsizetype>(disponible)),
                             static_cast<char *>(tampon), dernier, consommes);
        reste = disponible - consommes;
        std::memmove(brut.data(), brut.data() + consommes, reste);

        const std::uint64_t evenementsAvant = evenements;
        relus += silence;
        const XML_Status statut = XML_ParseBuffer(analyseur, static_cast<int>(ecrits), dernier ? XML_TRUE : XML_FALSE);
        if (echec)
            std::rethrow_exception(echec);
        if (statut != XML_STATUS_OK) {
            const XML_Error code = XML_GetErrorCode(analyseur);
            throw ErreurXml(QString::fromUtf8(XML_ErrorString(code)),
                            static_cast<qint64>(XML_GetCurrentLineNumber(analyseur)),
                            static_cast<qint64>(XML_GetCurrentColumnNumber(analyseur)) + 1);
        }
        silence = evenements == evenementsAvant ? silence + ecrits : 0;
        if (silence > options.silenceMax && !dernier)
            throw ErreurXml(QStringLiteral("aucune balise ni aucun texte sur %1 Mio (balise, attribut ou commentaire "
                                           "démesuré)")
                                .arg(QString::number(double(options.silenceMax) / (1024 * 1024), 'g', 3)),
                            static_cast<qint64>(XML_GetCurrentLineNumber(analyseur)),
                            static_cast<qint64>(XML_GetCurrentColumnNumber(analyseur)) + 1);
        if (dernier)
            fini = true;
    }
};

LecteurXml::LecteurXml(const QString &chemin, OptionsLecteurXml options)
    : etat_(std::make_unique<Etat>(chemin, options))
{
    etat_->ouvrir();
}

LecteurXml::~LecteurXml() = default;

CodageXml LecteurXml::codage() const { return etat_->decodeur.codage(); }

qint64 LecteurXml::remplacements() const { return etat_->decodeur.remplacements(); }

qint64 LecteurXml::octetsRelus() const { return etat_->relus; }

std::span<const EvenementXml> LecteurXml::lotSuivant()
{
    Etat &e = *etat_;
    if (e.fauteEnAttente)
        std::rethrow_exception(std::exchange(e.fauteEnAttente, nullptr));
    if (e.toutRendu)
        return {};
    // A text held back at the end of the last batch opens this one.
    if (e.texteReporte) {
        std::swap(e.lot[0], e.lot[e.taille - 1]);
        e.taille = 1;
        e.texteReporte = false;
    } else {
        e.taille = 0;
    }
    for (;;) {
        try {
            e.analyserUnBloc();
        } catch (const ErreurXml &) {
            // What came before the fault is handed over first; the fault
            // comes with the next call.
            e.toutRendu = true;
            if (e.taille == 0)
                throw;
            e.fauteEnAttente = std::current_exception();
            return {e.lot.data(), e.taille};
        }
        if (e.fini) {
            e.toutRendu = true;
            return {e.lot.data(), e.taille};
        }
        if (e.taille == 0)
            continue; // a block without any event (inside a long comment)
        if (e.lot[e.taille - 1].genre == EvenementXml::Genre::texte) {
            if (e.taille == 1)
                continue; // only a text that may go on: read further
            e.texteReporte = true;
            return {e.lot.data(), e.taille - 1};
        }
        return {e.lot.data(), e.taille};
    }
}

} // namespace quelso
