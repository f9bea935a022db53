#include "data/import/m3u.h"

#include "core/regex_ecma.h"

#include <string_view>

namespace quelso {

namespace {

constexpr qsizetype kLongueurDuDebut = 400;

bool estSeparateur(char c) { return c == '\n' || c == '\r'; }

bool estCaractereDeNom(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
}

bool commencePar(std::string_view ligne, std::string_view debut) { return ligne.substr(0, debut.size()) == debut; }

} // namespace

QString texteDeM3uKind(M3uKind kind)
{
    switch (kind) {
    case M3uKind::live: return QStringLiteral("M3uKind.live");
    case M3uKind::movie: return QStringLiteral("M3uKind.movie");
    case M3uKind::seriesEpisode: return QStringLiteral("M3uKind.seriesEpisode");
    }
    return {};
}

M3uKind kindDeM3u(QStringView url)
{
    const QString minuscule = url.toString().toLower();
    if (minuscule.contains(u"/movie/"))
        return M3uKind::movie;
    if (minuscule.contains(u"/series/"))
        return M3uKind::seriesEpisode;
    return M3uKind::live;
}

QString fnv1a64(QStringView texte)
{
    quint64 h = 0xcbf29ce484222325ULL;
    for (const QChar c : texte) {
        h ^= c.unicode();
        h *= 0x100000001b3ULL;
    }
    return QStringLiteral("%1%2")
        .arg(quint32(h >> 32), 8, 16, QLatin1Char('0'))
        .arg(quint32(h & 0xffffffffULL), 8, 16, QLatin1Char('0'));
}

QString streamIdM3u(QStringView url) { return QStringLiteral("m3u") + fnv1a64(url); }

std::pair<quint32, quint32> EntreesM3u::placer(const QByteArray &texte)
{
    if (blocs_.empty() || blocs_.back().size() + texte.size() > blocs_.back().capacity()) {
        if (!blocs_.empty())
            blocs_.back().squeeze();
        blocs_.emplace_back();
        blocs_.back().reserve(std::max(kBloc, texte.size()));
    }
    QByteArray &bloc = blocs_.back();
    const auto debut = quint32(bloc.size());
    bloc.append(texte);
    return {quint32(blocs_.size() - 1), debut};
}

void EntreesM3u::push_back(const M3uEntry &entree)
{
    const std::array<const QString *, 5> champs{&entree.name, &entree.url, entree.tvgId ? &*entree.tvgId : nullptr,
                                                entree.logo ? &*entree.logo : nullptr,
                                                entree.group ? &*entree.group : nullptr};
    Fiche f;
    QByteArray texte;
    for (std::size_t k = 0; k < champs.size(); ++k) {
        if (!champs[k])
            continue;
        const QByteArray utf8 = champs[k]->toUtf8();
        f.longueurs[k] = quint32(utf8.size());
        f.presents |= quint8(1U << k);
        texte.append(utf8);
    }
    std::tie(f.bloc, f.debut) = placer(texte);
    fiches_.push_back(f);
}

M3uEntry EntreesM3u::operator[](std::size_t i) const
{
    const Fiche &f = fiches_[i];
    const char *p = blocs_[f.bloc].constData() + f.debut;
    std::array<std::optional<QString>, 5> champs;
    for (std::size_t k = 0; k < champs.size(); ++k) {
        if (!(f.presents & (1U << k)))
            continue;
        champs[k] = QString::fromUtf8(p, qsizetype(f.longueurs[k]));
        p += f.longueurs[k];
    }
    return M3uEntry{champs[0].value_or(QString()), champs[1].value_or(QString()), std::move(champs[2]),
                    std::move(champs[3]), std::move(champs[4])};
}

qint64 EntreesM3u::octetsRetenus() const
{
    qint64 n = 0;
    for (const QByteArray &b : blocs_)
        n += b.capacity();
    return n;
}

void LecteurM3u::ajouter(QByteArrayView morceau)
{
    octets_ += morceau.size();
    const char *p = morceau.data();
    const char *fin = p + morceau.size();
    while (p < fin) {
        const char *sep = p;
        while (sep < fin && !estSeparateur(*sep))
            ++sep;
        if (sep == fin) {
            // The line goes on in the next chunk.
            reste_.append(p, fin - p);
            return;
        }
        if (reste_.isEmpty()) {
            ligne(QByteArrayView(p, sep - p));
        } else {
            reste_.append(p, sep - p);
            ligne(reste_);
            reste_.clear();
        }
        p = sep + 1;
    }
}

void LecteurM3u::finir()
{
    if (!reste_.isEmpty()) {
        ligne(reste_);
        reste_.clear();
    }
    reste_.squeeze();
    information_.reset();
}

void LecteurM3u::ligne(QByteArrayView brute)
{
    const std::string_view octets(brute.data(), std::size_t(brute.size()));
    if (!marqueVue_)
        marqueVue_ = octets.find("#EXTM3U") != std::string_view::npos
                     || octets.find("#EXTINF") != std::string_view::npos;
    if (debut_.size() < kLongueurDuDebut) {
        noterDebut(QString::fromUtf8(brute));
        blancEnAttente_ = !debut_.isEmpty(); // the line end
    }

    // Most lines open with an ASCII byte: directives other than "#EXTINF"
    // are passed over without being decoded.
    std::size_t i = 0;
    while (i < octets.size() && static_cast<unsigned char>(octets[i]) < 0x80 && estBlancEcma(char32_t(octets[i])))
        ++i;
    if (i == octets.size())
        return;
    const std::string_view reste = octets.substr(i);
    if (reste.front() == '#' && !commencePar(reste, "#EXTINF"))
        return;

    const QString decodee = QString::fromUtf8(brute);
    const QStringView texte = trimEcma(decodee);
    if (texte.isEmpty() || texte.startsWith(u"#EXTM3U"))
        return;
    if (texte.startsWith(u"#EXTINF")) {
        information_ = texte.toString();
        return;
    }
    if (texte.startsWith(u'#') || !information_)
        return;
    const QString information = std::move(*information_);
    information_.reset();
    lireInformation(information, texte.toString());
}

void LecteurM3u::noterDebut(QStringView texte)
{
    for (const QChar c : texte) {
        if (debut_.size() >= kLongueurDuDebut)
            return;
        if (estBlancEcma(c.unicode())) {
            blancEnAttente_ = !debut_.isEmpty();
            continue;
        }
        if (blancEnAttente_) {
            debut_ += u' ';
            blancEnAttente_ = false;
            if (debut_.size() >= kLongueurDuDebut)
                return;
        }
        debut_ += c;
    }
}

void LecteurM3u::lireInformation(QStringView information, QString url)
{
    M3uEntry entree;
    std::optional<QString> tvgName;
    qsizetype depuis = 0;
    qsizetype finDesAttributs = -1;
    // Every name="value" of the line, left to right: a name of ASCII letters,
    // digits and hyphens right before =" and a value up to the next quote.
    while (true) {
        qsizetype egal = information.indexOf(u"=\"", depuis);
        qsizetype debutDuNom = egal;
        while (egal >= 0) {
            debutDuNom = egal;
            while (debutDuNom > depuis && estCaractereDeNom(information[debutDuNom - 1]))
                --debutDuNom;
            if (debutDuNom < egal)
                break;
            egal = information.indexOf(u"=\"", egal + 1);
        }
        if (egal < 0)
            break;
        const qsizetype ferme = information.indexOf(u'"', egal + 2);
        if (ferme < 0)
            break;
        const QStringView nom = information.sliced(debutDuNom, egal - debutDuNom);
        const QStringView valeur = trimEcma(information.sliced(egal + 2, ferme - egal - 2));
        if (!valeur.isEmpty()) {
            std::optional<QString> *champ = nullptr;
            if (nom.compare(u"tvg-id", Qt::CaseInsensitive) == 0)
                champ = &entree.tvgId;
            else if (nom.compare(u"tvg-name", Qt::CaseInsensitive) == 0)
                champ = &tvgName;
            else if (nom.compare(u"tvg-logo", Qt::CaseInsensitive) == 0)
                champ = &entree.logo;
            else if (nom.compare(u"group-title", Qt::CaseInsensitive) == 0)
                champ = &entree.group;
            if (champ)
                *champ = valeur.toString();
        }
        finDesAttributs = ferme + 1;
        depuis = ferme + 1;
    }

    // The title follows the first comma after the attributes: a title may
    // hold commas of its own.
    const qsizetype virgule = information.indexOf(u',', std::max<qsizetype>(finDesAttributs, 0));
    const QStringView apres = virgule >= 0 ? trimEcma(information.sliced(virgule + 1)) : QStringView();
    if (apres.isEmpty())
        entree.name = tvgName.value_or(QStringLiteral("Sans titre"));
    else
        entree.name = apres.toString();
    entree.url = std::move(url);
    entrees_.push_back(std::move(entree));
}

QList<M3uEntry> parseM3u(QStringView texte)
{
    LecteurM3u lecteur;
    lecteur.ajouter(texte.toUtf8());
    lecteur.finir();
    const EntreesM3u entrees = lecteur.prendreEntrees();
    return QList<M3uEntry>(entrees.begin(), entrees.end());
}

EpisodeDuNom episodeDuNom(const QString &nom)
{
    static const RegexEcma marque(uR"(\bS(\d{1,3})\s*[·\-\s]?\s*E(\d{1,4})\b)", {.casse = true});
    EpisodeDuNom e;
    const CorrespondanceEcma m = marque.chercher(nom);
    if (!m) {
        e.titreDeSerie = nom;
        return e;
    }
    e.saison = m.vue(1).toInt();
    e.episode = m.vue(2).toInt();
    e.titreDeSerie = nom.left(m.debut()) + u' ' + nom.sliced(m.fin());
    return e;
}

} // namespace quelso
