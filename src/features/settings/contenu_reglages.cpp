/*
 * Holds the state behind the content settings and the category filter, with the count texts they
 * show. Both read their figures by key from a shared memo: a request is awaited, change() is
 * emitted, and the getters read the memo again, giving empty values while it has no answer.
 * EtatDuContenu asks for the totals and, ahead of time, for the filter data that EtatDuFiltre
 * reads under the same keys. Hiding or showing categories writes to the repository, raises the
 * shared version counters, then asks the memo again. The coroutines can outlive their page, so
 * they carry its life flag and test it before touching the page.
 */
#include "features/settings/contenu_reglages.h"

#include "app/conteneur_de_l_application.h"
#include "app/nom_de_source.h"
#include "core/erreur.h"
#include "core/journal.h"
#include "core/prefs.h"
#include "data/demandes/demandes_reglages.h"
#include "data/etat/entrees.h"
#include "data/fond/memoire_de_geste.h"
#include "data/projection/projection_oeuvres.h"
#include "data/repo/repo.h"
#include "l10n/gen/app_localizations.h"
#include "l10n/localisation.h"
#include "widgets/chaines.h"
#include "widgets/tetes.h"

#include <QCoroFuture>
#include <QCoroTask>

namespace quelso {

namespace {

// The singular in French for 0 and 1, in English for 1 alone.

QString langueDe(bool francais) { return francais ? QStringLiteral("fr") : QStringLiteral("en"); }

// Rethrows the kept exception to get at its type, since only a std::exception carries a text. The
// pointer must not be null: callers test it first.
void journaliserLEchec(std::exception_ptr echec)
{
    try {
        std::rethrow_exception(echec);
    } catch (const std::exception &e) {
        torvJournal(QStringLiteral("ERREUR hors interface ") + texteDeLErreur(e));
    } catch (...) {
        torvJournal(QStringLiteral("ERREUR hors interface (echec sans texte)"));
    }
}

// The filter data of a kind through the memo; the page hears of it while it lives.
QCoro::Task<std::optional<CategoriesDuFiltre>> demanderLeFiltre(Conteneur *k, qint64 source, QString genre,
                                                              EtatDePageDeReglages *page, std::shared_ptr<bool> vivant)
{
    // The key must be built exactly as in _donnees(), or the answer would be stored where the page
    // never looks.
    auto attente = k->lire(memoireDeGesteProvider)
                       .demander(ClesDesReglages::filtre(source, genre), DemandeCategoriesDuFiltre{source, genre});
    auto reponse = co_await std::move(attente);
    if (*vivant)
        emit page->change();
    co_return reponse;
}

} // namespace

// Each count is passed twice, as a number and as text formatted for the language. The total comes
// first, then the visible ones.
QString resumeDuFiltre(qint64 categories, qint64 visibles, bool francais)
{
    const QString n = TorvPageHead::nombre(langueDe(francais), categories);
    const QString v = TorvPageHead::nombre(langueDe(francais), visibles);
    return textes(francais).settingsContentFilterSummary(categories, n, visibles, v);
}

QString elementsDeCategorie(qint64 n, bool francais)
{
    const QString t = TorvPageHead::nombre(langueDe(francais), n);
    return textes(francais).settingsCategoryItems(n, t);
}

QString texteDesTotaux(qint64 vod, qint64 series, bool francais)
{
    const QString langue = langueDe(francais);
    return lookupAppLocalizations(langue).settingsContentCatalogueFact(vod, TorvPageHead::nombre(langue, vod), series,
                                                                      TorvPageHead::nombre(langue, series));
}

// ---- content settings ------------------------------------------------------------

EtatDuContenu::EtatDuContenu(QObject *parent) : EtatDePageDeReglages(parent)
{
    Conteneur *k = conteneur();
    if (!k)
        return;
    _demanderTotaux();
    // The filter pages then open on data that is already there.
    MemoireDeGeste &memo = k->lire(memoireDeGesteProvider);
    // One request per source and kind, so two sources make six. The answers are not used here;
    // they are left for the filter page to find in the memo.
    for (const Source &s : k->lire(repoProvider).sources())
        for (const QString &genre : EtatDuFiltre::kGenres)
            memo.demander(ClesDesReglages::filtre(s.id, genre), DemandeCategoriesDuFiltre{s.id, genre});
    // The filter version and the profile are part of the totals' key, so a change of either makes
    // _cle() name another entry, which has to be asked for. The catalogue version is not in the
    // key, so there the same key is asked again.
    const auto redemander = [this] { _demanderTotaux(); };
    suivre(catalogVersionProvider, redemander);
    suivre(filtreVersionProvider, redemander);
    suivre(activeProfileProvider, redemander);
    suivre(miroirVersionProvider);
    suivre(prefsVersionProvider);
}

// Computed anew at each call, so a getter looks up the totals of the current filter version and
// profile, never those of an earlier one.
QString EtatDuContenu::_cle() const
{
    Conteneur *k = conteneur();
    if (!k)
        return {};
    const auto &profil = k->lire(activeProfileProvider);
    return ClesDesReglages::totaux(k->lire(filtreVersionProvider),
                                   profil ? std::optional<qint64>(profil->id) : std::nullopt);
}

void EtatDuContenu::_demanderTotaux()
{
    Conteneur *k = conteneur();
    if (!k)
        return;
    // The lambda captures nothing and takes its values as parameters: those are copied into the
    // coroutine's frame, while captures would die with the lambda at the end of this statement.
    // The answer itself is dropped, because sousTitre() reads it from the memo; a late answer to
    // an old key therefore only causes one more read.
    [](EtatDuContenu *page, Conteneur *k, QString cle, std::shared_ptr<bool> vivant) -> QCoro::Task<> {
        auto attente = k->lire(memoireDeGesteProvider).demander(cle, DemandeTotaux{});
        co_await std::move(attente);
        if (*vivant)
            emit page->change();
    }(this, k, _cle(), m_vivant);
}

QString EtatDuContenu::sousTitre() const
{
    Conteneur *k = conteneur();
    if (!k)
        return {};
    const auto totaux = k->lire(memoireDeGesteProvider).lire<TotauxAffichables>(_cle());
    if (!totaux)
        return {};
    return texteDesTotaux(totaux->vod, totaux->series, L10n::instance()->francais());
}

bool EtatDuContenu::francaisSeul() const { return conteneur() && conteneur()->lire(prefsProvider).frenchOnly(); }

QList<SourceDuContenu> EtatDuContenu::sources() const
{
    QList<SourceDuContenu> liste;
    if (Conteneur *k = conteneur())
        for (const Source &s : k->lire(repoProvider).sources())
            liste << SourceDuContenu{.id = s.id, .nom = nomAfficheDeSource(s.name, L10n::instance()->francais())};
    return liste;
}

void EtatDuContenu::poserFrancaisSeul(bool valeur)
{
    if (Conteneur *k = conteneur())
        k->lire(prefsProvider).set(QStringLiteral("pref.french_only"), valeur);
}

// ---- category filter -------------------------------------------------------------

const QStringList EtatDuFiltre::kGenres = {QStringLiteral("live"), QStringLiteral("vod"), QStringLiteral("series")};

EtatDuFiltre::EtatDuFiltre(QObject *parent) : EtatDePageDeReglages(parent)
{
    // Before demanderTout() has run there is no chosen source to ask about, so a catalogue change
    // asks for nothing.
    suivre(catalogVersionProvider, [this] {
        if (m_demande)
            _demander(genre());
    });
    suivre(miroirVersionProvider);
}

// The source is fixed once its data has been asked for: demanderTout() sets m_demande, and later
// ids are ignored. Without a container that flag stays false and the id can still change.
void EtatDuFiltre::setSourceId(qint64 id)
{
    if (m_demande || id == m_sourceId)
        return;
    m_sourceId = id;
    emit change();
    demanderTout();
}

// The kind of the open tab is asked for first, so that its request goes ahead of those for the
// tabs not shown.
void EtatDuFiltre::demanderTout()
{
    Conteneur *k = conteneur();
    if (!k)
        return;
    m_demande = true;
    _demander(genre());
    for (const QString &g : kGenres)
        if (g != genre())
            _demander(g);
}

bool EtatDuFiltre::trouvee() const { return !nomDeSource().isNull(); }

// A null string means that the source is not listed, and trouvee() relies on it. A listed source
// without a name therefore gives a string that is not null.
QString EtatDuFiltre::nomDeSource() const
{
    if (Conteneur *k = conteneur())
        for (const Source &s : k->lire(repoProvider).sources())
            if (s.id == m_sourceId)
                return s.name.isNull() ? QStringLiteral("") : nomAfficheDeSource(s.name, L10n::instance()->francais());
    return QString();
}

// The tab is an index into kGenres, so 0 to 2 are accepted; other values, and the tab already
// open, change nothing and emit nothing.
void EtatDuFiltre::setOnglet(int onglet)
{
    if (onglet < 0 || onglet >= kGenres.size() || onglet == _onglet)
        return;
    _onglet = onglet;
    emit change();
}

// Only reads the memo and never starts a request, so getters can call it freely. It gives nothing
// until an answer is there.
std::optional<CategoriesDuFiltre> EtatDuFiltre::_donnees(const QString &g) const
{
    Conteneur *k = conteneur();
    if (!k)
        return std::nullopt;
    return k->lire(memoireDeGesteProvider).lire<CategoriesDuFiltre>(ClesDesReglages::filtre(m_sourceId, g));
}

// The stored hidden set with the switches still being written laid over it. With 12 and 30 stored
// for "vod", a pending "vod/12" = false and "vod/45" = true give 30 and 45; a pending "live/30" is
// skipped by the prefix. The set is a copy, so the memo's entry keeps the stored state.
QSet<QString> EtatDuFiltre::masqueesMontrees() const
{
    const auto d = _donnees(genre());
    QSet<QString> masquees = d ? d->masquees : QSet<QString>{};
    const QString prefixe = genre() + QLatin1Char('/');
    for (auto it = _enAttente.cbegin(); it != _enAttente.cend(); ++it) {
        if (!it.key().startsWith(prefixe))
            continue;
        const QString id = it.key().mid(prefixe.size());
        if (it.value())
            masquees.insert(id);
        else
            masquees.remove(id);
    }
    return masquees;
}

QList<CategorieDuFiltre> EtatDuFiltre::categories() const
{
    QList<CategorieDuFiltre> liste;
    const auto d = _donnees(genre());
    if (!d)
        return liste;
    const QSet<QString> masquees = masqueesMontrees();
    const bool fr = L10n::instance()->francais();
    QStringList noms;
    for (const Category &c : d->categories)
        noms.append(c.name);
    // The names are labelled together in one call, and the labels are then matched to the
    // categories by position.
    const QStringList libelles = libellesDeCategories(noms);
    for (std::size_t i = 0; i < d->categories.size(); ++i) {
        const Category &c = d->categories[i];
        liste << CategorieDuFiltre{.catId = c.catId,
                                   .nom = libelles[qsizetype(i)],
                                   .visible = !masquees.contains(c.catId),
                                   .elements = elementsDeCategorie(c.n, fr)};
    }
    return liste;
}

int EtatDuFiltre::total() const
{
    const auto d = _donnees(genre());
    return d ? int(d->categories.size()) : 0;
}

// Counts the listed categories one by one instead of subtracting the size of the hidden set, which
// may hold ids that are not in the list. Pending switches count too, so the figure follows a click
// at once.
int EtatDuFiltre::visibles() const
{
    const auto d = _donnees(genre());
    if (!d)
        return 0;
    const QSet<QString> masquees = masqueesMontrees();
    int v = 0;
    for (const Category &c : d->categories)
        v += masquees.contains(c.catId) ? 0 : 1;
    return v;
}

QString EtatDuFiltre::resume() const { return resumeDuFiltre(total(), visibles(), L10n::instance()->francais()); }

namespace {

// The filter counter first, then the catalogue's, so that every screen refreshes.
void _filtreChange(Conteneur *k)
{
    // Compares the pointer before using it: a write may end after its container has been replaced,
    // and then no counter is raised.
    if (!k || conteneurCourant() != k)
        return;
    k->monter(filtreVersionProvider);
    k->monter(catalogVersionProvider);
}

} // namespace

QCoro::Task<std::optional<CategoriesDuFiltre>> EtatDuFiltre::_demander(const QString &kind)
{
    // Not a coroutine itself: the kind is copied into demanderLeFiltre()'s parameters, so the
    // caller's reference need not last beyond this call. The task starts at once, and callers that
    // drop it do not stop it.
    return demanderLeFiltre(m_conteneur, m_sourceId, kind, this, m_vivant);
}

// Shows the new state at once through _enAttente, then writes it. An unknown kind does nothing.
void EtatDuFiltre::_setHidden(const QString &kind, const QString &catId, bool hidden)
{
    Conteneur *k = conteneur();
    const auto g = genreDepuisTexte(kind);
    if (!k || !g)
        return;
    const bool masquee = hidden;
    const QString cle = kind + QLatin1Char('/') + catId;
    _enAttente.insert(cle, masquee);
    emit change();
    [](EtatDuFiltre *page, Conteneur *k, qint64 source, QString genre, Genre g, QString catId, bool masquee,
       QString cle, std::shared_ptr<bool> vivant) -> QCoro::Task<> {
        // The exception is kept instead of handled in the catch block, so that a failure goes on
        // through the same refresh as a success; a co_await cannot stand inside a handler.
        std::exception_ptr echec;
        const QStringList ids(catId);
        try {
            QCoro::Task<int> ecriture = k->lire(repoProvider).setCategoriesHiddenAsync(source, g, ids, masquee);
            co_await std::move(ecriture);
        } catch (...) {
            echec = std::current_exception();
        }
        // A failed write is treated as the bulk one: the stored state is read again.
        if (echec)
            journaliserLEchec(echec);
        // Done before the life check, so the other screens hear of the change even when this page
        // has been closed meanwhile.
        _filtreChange(k);
        if (!*vivant || conteneurCourant() != k)
            co_return;
        // The pending entry is removed only after the fresh data is in; removed earlier, the
        // switch would jump back to the old stored state for a moment. After a failed write this
        // is where it returns to what is stored.
        co_await page->_demander(genre);
        if (!*vivant)
            co_return;
        page->_enAttente.remove(cle);
        emit page->change();
    }(this, k, m_sourceId, kind, *g, catId, masquee, cle, m_vivant);
}

// One bulk write at a time: _occupe turns away a second call until the first has read its result
// back. Unlike _setHidden(), nothing is shown ahead of the write.
void EtatDuFiltre::_setAll(const QString &kind, bool hidden)
{
    Conteneur *k = conteneur();
    const auto g = genreDepuisTexte(kind);
    const bool masquee = hidden;
    if (!k || !g || _occupe)
        return;
    _occupe = true;
    emit change();
    [](EtatDuFiltre *page, Conteneur *k, qint64 source, QString genre, Genre g, bool masquee,
       std::shared_ptr<bool> vivant) -> QCoro::Task<> {
        // The ids come from the memo when it has them; otherwise the answer is awaited, hence the
        // life check that follows.
        std::optional<CategoriesDuFiltre> d = page->_donnees(genre);
        if (!d)
            d = co_await page->_demander(genre);
        if (!*vivant || conteneurCourant() != k)
            co_return;
        QStringList ids;
        if (d)
            for (const Category &c : d->categories)
                ids << c.catId;
        std::exception_ptr echec;
        try {
            QCoro::Task<int> ecriture = k->lire(repoProvider).setCategoriesHiddenAsync(source, g, ids, masquee);
            co_await std::move(ecriture);
        } catch (...) {
            echec = std::current_exception();
        }
        // The counters are raised after a failed write too, so that every screen reads again what
        // is really stored.
        _filtreChange(k);
        if (*vivant && conteneurCourant() == k) {
            co_await page->_demander(genre);
            if (*vivant) {
                page->_occupe = false;
                emit page->change();
            }
        }
        // The failure ends here, logged as the program-wide handler would.
        if (echec)
            journaliserLEchec(echec);
    }(this, k, m_sourceId, kind, *g, masquee, m_vivant);
}

} // namespace quelso
