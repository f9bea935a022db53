#include "data/import/xml_lecteur.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <string_view>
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
    EsperluettesNues esperluettes;
    XML_Parser analyseur = nullptr;

    std::vector<char> brut;   // bytes read and not yet decoded at its start
    std::size_t reste = 0;    // of which: the end of a cut UTF-8 sequence
    std::vector<char> decode; // the block decoded
    std::string bloc;         // the block as the parser gets it

    // Where the current parser stands in the stream of mended bytes, to tell
    // a fault's place: the stream position of its first byte (after a
    // resumption, what follows the root it was given), that root's length,
    // the bytes it was given, and the line and column of its first byte.
    qint64 debutDuParseur = 0;
    qint64 prefixe = 0;
    qint64 donnesAuParseur = 0;
    qint64 ligneDuParseur = 1, colonneDuParseur = 1;
    // The stream before the current piece: its bytes, its lines, and where
    // its last line starts.
    qint64 fluxAvant = 0;
    qint64 lignesAvant = 0;
    qint64 debutDeLigneAvant = 0;

    bool racineVue = false;    // the document's first start tag was met
    bool sauterLaRacine = false; // the next start tag is the root given again
    bool enReprise = false;    // waiting for a start tag to resume at
    std::string queueDeRecherche; // the end of the last piece searched, where a tag may begin
    // The last bytes the current parser was given, where a start tag that a
    // fault breaks may have opened before the piece at hand.
    static constexpr std::size_t kRegardEnArriere = 4096;
    std::string derniersDonnes;
    qint64 fautes = 0;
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
            etat->racineVue = true;
            if (etat->sauterLaRacine) {
                etat->sauterLaRacine = false;
                ++etat->evenements;
                return;
            }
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

        creerAnalyseur();
    }

    void creerAnalyseur()
    {
        if (analyseur)
            XML_ParserFree(analyseur);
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
        const std::size_t taille = std::max(
            options.tailleDeBloc, std::min(silence, options.silenceMax - std::min(silence, options.silenceMax) + 1));
        if (brut.size() < reste + taille + 4)
            brut.resize(reste + taille + 4);
        const qint64 lus = fichier.read(brut.data() + reste, static_cast<qint64>(taille));
        if (lus < 0)
            throw ErreurXml(QStringLiteral("lecture de ") + fichier.fileName() + QStringLiteral(" impossible (")
                            + fichier.errorString() + u')');
        const bool dernier = lus == 0 || fichier.atEnd();
        const std::size_t disponible = reste + static_cast<std::size_t>(lus);
        decode.resize(DecodeurXml::kExpansion * disponible + 8);
        std::size_t consommes = 0;
        const std::size_t ecrits = decodeur.decoder(QByteArrayView(brut.data(), static_cast<qsizetype>(disponible)),
                                                    decode.data(), dernier, consommes);
        reste = disponible - consommes;
        std::memmove(brut.data(), brut.data() + consommes, reste);
        bloc.clear();
        esperluettes.filtrer(std::string_view(decode.data(), ecrits), dernier, bloc);

        nourrir(bloc, dernier);
        if (dernier)
            fini = true;
    }

    // Hands `piece` (the next bytes of the stream) to the parser, or, while a
    // resumption is awaited, looks in it for the tag to resume at.
    void nourrir(std::string_view piece, bool dernier)
    {
        while (enReprise || !piece.empty() || dernier) {
            if (enReprise) {
                const std::optional<Reprise> reprise = chercherLaReprise(piece);
                if (!reprise) {
                    avancer(piece);
                    return;
                }
                if (reprise->debut.empty()) {
                    avancer(piece.substr(0, reprise->ici));
                    piece.remove_prefix(reprise->ici);
                    reprendre();
                } else {
                    // The tag began at the end of the last piece: its
                    // beginning goes to the parser first.
                    reculer(qint64(reprise->debut.size()));
                    reprendre();
                    donner(reprise->debut);
                    retenir(reprise->debut);
                    avancer(reprise->debut);
                }
            }
            const qint64 donnesAvant = donnesAuParseur;
            const std::uint64_t evenementsAvant = evenements;
            relus += silence;
            void *tampon = XML_GetBuffer(analyseur, static_cast<int>(piece.size() + 1));
            if (!tampon)
                throw std::bad_alloc();
            std::memcpy(tampon, piece.data(), piece.size());
            donnesAuParseur += qint64(piece.size());
            const XML_Status statut =
                XML_ParseBuffer(analyseur, static_cast<int>(piece.size()), dernier ? XML_TRUE : XML_FALSE);
            if (echec)
                std::rethrow_exception(echec);
            if (statut != XML_STATUS_OK) {
                const XML_Error code = XML_GetErrorCode(analyseur);
                const qint64 ici = std::clamp<qint64>(XML_GetCurrentByteIndex(analyseur) - donnesAvant, 0,
                                                      qint64(piece.size()));
                const auto [ligne, colonne] = placeDeLaFaute();
                const QString detail = QString::fromUtf8(XML_ErrorString(code));
                if (!reprisePossible(code))
                    throw ErreurXml(detail, ligne, colonne);
                const std::size_t jusquA = std::min(piece.size(), std::size_t(ici) + 1);
                retenir(piece.substr(0, jusquA));
                fauter(detail, ligne, colonne, derniersDonnes.size() - (jusquA - std::size_t(ici)));
                // The search starts past the byte at fault: a broken start
                // tag there must not be taken again.
                const std::size_t passe = std::min(piece.size(), std::size_t(ici) + 1);
                avancer(piece.substr(0, passe));
                piece.remove_prefix(passe);
                enReprise = true;
                continue;
            }
            silence = evenements == evenementsAvant ? silence + piece.size() : 0;
            if (silence > options.silenceMax && !dernier) {
                const auto [ligne, colonne] = placeDeLaFaute();
                throw ErreurXml(QStringLiteral("aucune balise ni aucun texte sur %1 Mio (balise, attribut ou "
                                               "commentaire démesuré)")
                                    .arg(QString::number(double(options.silenceMax) / (1024 * 1024), 'g', 3)),
                                ligne, colonne);
            }
            retenir(piece);
            avancer(piece);
            return;
        }
    }

    // Keeps the end of what the parser was given.
    void retenir(std::string_view donne)
    {
        if (donne.size() >= kRegardEnArriere) {
            derniersDonnes.assign(donne.substr(donne.size() - kRegardEnArriere));
            return;
        }
        const std::size_t garde = std::min(derniersDonnes.size(), kRegardEnArriere - donne.size());
        derniersDonnes.erase(0, derniersDonnes.size() - garde);
        derniersDonnes.append(donne);
    }

    bool reprisePossible(XML_Error code) const
    {
        // A document that never opened its root is no document of ours; a
        // bound that broke, or memory, ends the reading anyway.
        return !options.reprendreA.empty() && racineVue && code != XML_ERROR_NO_MEMORY
               && code != XML_ERROR_AMPLIFICATION_LIMIT_BREACH && fautes < options.fautesMax;
    }

    // The fault's line and column in the whole document, from the parser's.
    std::pair<qint64, qint64> placeDeLaFaute() const
    {
        const qint64 ligne = static_cast<qint64>(XML_GetCurrentLineNumber(analyseur));
        const qint64 colonne = static_cast<qint64>(XML_GetCurrentColumnNumber(analyseur)) + 1;
        if (ligne <= 1)
            return {ligneDuParseur, colonneDuParseur + std::max<qint64>(0, colonne - 1 - prefixe)};
        return {ligneDuParseur + ligne - 1, colonne};
    }

    // The fault as an event; at `ici` of the bytes kept, inside the start tag
    // of a resume element that it broke, if any.
    void fauter(const QString &detail, qint64 ligne, qint64 colonne, std::size_t ici)
    {
        const std::string_view piece = derniersDonnes;
        ++fautes;
        EvenementXml &e = nouvel(EvenementXml::Genre::faute);
        e.nom.clear();
        e.attributs.clear();
        e.texte = detail.toStdString();
        e.ligne = ligne;
        e.colonne = colonne;
        const std::size_t ouvrant = piece.rfind('<', ici);
        if (ouvrant != std::string_view::npos && piece.substr(ouvrant, ici - ouvrant).find('>') == std::string_view::npos)
            for (const std::string &nom : options.reprendreA)
                if (ouvreLaBalise(piece.substr(ouvrant), nom))
                    e.nom = nom;
    }

    // Whether `texte` begins with the start tag `nom` (its name whole).
    static bool ouvreLaBalise(std::string_view texte, const std::string &nom)
    {
        if (texte.size() < nom.size() + 2 || texte[0] != '<' || texte.substr(1, nom.size()) != nom)
            return false;
        const char apres = texte[nom.size() + 1];
        return apres == '>' || apres == '/' || apres == ' ' || apres == '\t' || apres == '\r' || apres == '\n';
    }

    struct Reprise {
        std::size_t ici = 0; // in the piece
        std::string debut;   // the tag's beginning, when it began in the last piece
    };

    // Where a start tag to resume at begins, if any. A tag cut by the end of
    // a piece is looked for again with what follows.
    std::optional<Reprise> chercherLaReprise(std::string_view piece)
    {
        std::string tampon = std::exchange(queueDeRecherche, {});
        const std::size_t queue = tampon.size();
        tampon.append(piece);
        std::size_t longueurMax = 0;
        std::optional<std::size_t> trouve;
        for (const std::string &nom : options.reprendreA) {
            longueurMax = std::max(longueurMax, nom.size() + 1);
            for (std::size_t p = tampon.find('<'); p != std::string::npos && (!trouve || p < *trouve);
                 p = tampon.find('<', p + 1)) {
                if (ouvreLaBalise(std::string_view(tampon).substr(p), nom)) {
                    trouve = p;
                    break;
                }
            }
        }
        if (!trouve) {
            const std::size_t garde = std::min(tampon.size(), longueurMax);
            queueDeRecherche = tampon.substr(tampon.size() - garde);
            return std::nullopt;
        }
        if (*trouve >= queue)
            return Reprise{*trouve - queue, {}};
        return Reprise{0, tampon.substr(*trouve, queue - *trouve)};
    }

    // A fresh parser at the current stream position, inside the root again.
    void reprendre()
    {
        enReprise = false;
        creerAnalyseur();
        debutDuParseur = fluxAvant;
        ligneDuParseur = lignesAvant + 1;
        colonneDuParseur = fluxAvant - debutDeLigneAvant + 1;
        const std::string racine = "<" + options.racine + ">";
        prefixe = qint64(racine.size());
        donnesAuParseur = 0;
        derniersDonnes.clear();
        sauterLaRacine = true;
        donner(racine);
    }

    // Gives `texte` to the parser outside the stream's count.
    void donner(const std::string &texte)
    {
        if (XML_Parse(analyseur, texte.data(), static_cast<int>(texte.size()), XML_FALSE) != XML_STATUS_OK)
            throw ErreurXml(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(analyseur))));
        if (echec)
            std::rethrow_exception(echec);
        donnesAuParseur += qint64(texte.size());
    }

    // `passe` of the stream is behind: its lines are counted.
    void avancer(std::string_view passe)
    {
        for (std::size_t p = passe.find('\n'); p != std::string_view::npos; p = passe.find('\n', p + 1)) {
            ++lignesAvant;
            debutDeLigneAvant = fluxAvant + qint64(p) + 1;
        }
        fluxAvant += qint64(passe.size());
    }

    // The last `n` bytes counted were not behind after all (the beginning of a
    // tag to resume at, kept from the last piece; it holds no line end).
    void reculer(qint64 n) { fluxAvant -= n; }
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
qint64 LecteurXml::esperluettes() const { return etat_->esperluettes.reparees(); }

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
