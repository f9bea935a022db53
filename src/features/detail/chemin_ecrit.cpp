/*
 * Moves the focus up and down between rows that are listed explicitly, asks for confirmation
 * before a bulk "seen" change, and hands the detail page's rules to QML. On a Down or Up press,
 * CheminEcrit tries its rows in order, premiereDuRang finds the target in a row, and
 * viserSansHistorique focuses it. The confirmation shares its texts through a table keyed by
 * dialog number: confirmerToutVu fills it, textesToutVuOuverts reads it, and the answer empties
 * it. The ReglesDeSections methods mainly convert QVariant arguments and supply the active
 * language.
 */
#include "features/detail/chemin_ecrit.h"

#include "app/televiseur.h"
#include "features/detail/parcours_fiche.h"
#include "features/detail/regles_sections.h"
#include "l10n/localisation.h"
#include "platform/focus_crochets_gui.h"
#include "platform/focus_parcours_gui.h"

#include "app/couches.h"

#include <QColor>
#include <QHash>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

namespace quelso {

namespace {

// An item without an attached object has no skip flag and so is not skipped.
bool parcourable(const QQuickItem *item)
{
    const ParcoursAttache *a = Parcours::attache(item);
    return Parcours::peutPrendre(item) && !(a && a->saute());
}

// French is the default while there is no L10n instance; moisEtAnnee falls back to "fr" in the
// same way.
bool francaisActif() { return L10n::instance() ? L10n::instance()->francais() : true; }

// The texts of the confirmations now open, by dialog number. The table has no lock, so its users
// must stay on one thread.
QHash<int, QVariantMap> &confirmationsOuvertes()
{
    static QHash<int, QVariantMap> ouvertes;
    return ouvertes;
}

} // namespace

// Returns false, without calling fin, when contexte is null or has no QML engine. Otherwise the
// result only says whether the dialog opened; the answer comes later through fin.
bool confirmerToutVu(QQuickItem *contexte, bool toutVu, qint64 nombre, const QString &profil, const QString &serie,
                     std::function<void(bool)> fin)
{
    QQmlEngine *moteur = contexte ? qmlEngine(contexte) : nullptr;
    if (!moteur)
        return false;
    static int suivant = 0;
    // Numbers start at 1 and go up with each request, so two confirmations never share an entry.
    const int numero = ++suivant;
    const TextesToutVu t = textesToutVu(francaisActif() ? u"fr"_qs : u"en"_qs, toutVu, nombre, profil, serie);
    // Stored before the dialog is opened, so that textesToutVuOuverts already finds the texts when
    // the dialog first asks for them.
    confirmationsOuvertes().insert(numero, {{u"titre"_qs, t.titre},
                                            {u"corps"_qs, t.corps},
                                            {u"annuler"_qs, t.annuler},
                                            {u"confirmer"_qs, t.confirmer}});
    // Only the dialog's number goes into the component's text, never the names.
    auto *composant = new QQmlComponent(moteur);
    composant->setData(QStringLiteral("import Quelso\nConfirmationToutVu { numero: %1 }\n").arg(numero).toUtf8(),
                       QUrl(QStringLiteral("qrc:/qt/qml/Quelso/ConfirmationToutVuOuverte.qml")));
    const bool ouvert = TorvCouches::dialogue(
        composant, contexte,
        [numero, composant, fin](const QVariant &valeur) {
            // numero, composant and fin are captured by value because this function has returned
            // by the time the answer comes. The component is released with deleteLater since the
            // dialog built from it may still be running.
            confirmationsOuvertes().remove(numero);
            composant->deleteLater();
            // Only a real boolean true confirms. Closing without a value gives false, and so does
            // the text "true", which toBool alone would accept.
            if (fin)
                fin(valeur.metaType().id() == QMetaType::Bool && valeur.toBool());
        },
        QColor::fromRgba(0xB3000000));
    // With no dialog there is no answer to wait for, so the table entry and the component are
    // released here.
    if (!ouvert) {
        confirmationsOuvertes().remove(numero);
        delete composant;
    }
    return ouvert;
}

// Gives the item to focus in a row: the row itself if it can take the focus, else one of its
// descendants chosen by position. The result is null for a row that is null, outside a window,
// without a parent, or with nothing to focus.
QQuickItem *premiereDuRang(QQuickItem *rang)
{
    if (!rang || !rang->window() || !rang->parentItem())
        return nullptr;
    if (parcourable(rang))
        return rang;
    QList<QQuickItem *> retenus;
    QList<QRectF> rects;
    const QList<QQuickItem *> descendants = Parcours::descendantsParcourables(rang);
    for (QQuickItem *d : descendants) {
        if (!Parcours::peutPrendre(d) || !d->window())
            continue;
        // The two lists grow together: the index chosen among rects is used on retenus, so an item
        // skipped in one must be skipped in both.
        retenus << d;
        rects << Parcours::rect(d);
    }
    const std::optional<qsizetype> i = quelso::premiereDuRang(rects);
    return i ? retenus[*i] : nullptr;
}

void viserSansHistorique(QQuickItem *noeud)
{
    if (!noeud)
        return;
    if (noeud->window())
        for (QQuickItem *p = Parcours::estPortee(noeud) ? noeud : Parcours::portee(noeud); p; p = Parcours::portee(p))
            Parcours::oublierHistorique(p);
    Parcours::focaliser(noeud);
}

CheminEcrit::CheminEcrit(QQuickItem *parent)
    : QQuickItem(parent)
{
    // Never takes the focus itself and stays out of traversal.
    ParcoursAttache *a = Parcours::attacheCree(this);
    // parcourable reads this flag, so a CheminEcrit listed as a row is not returned as its own
    // target.
    a->setSaute(true);
}

// Exposes one of the object's row lists to QML in place, without a copy, so liste must live as
// long as this object. QQmlListProperty takes plain function pointers, so the lambdas capture
// nothing and reach the list through data and the object through object.
QQmlListProperty<QQuickItem> CheminEcrit::rangs(Rangs *liste)
{
    using Liste = QQmlListProperty<QQuickItem>;
    return Liste(
        this, liste,
        [](Liste *l, QQuickItem *rang) {
            static_cast<Rangs *>(l->data)->append(rang);
            emit static_cast<CheminEcrit *>(l->object)->rangsChanges();
        },
        [](Liste *l) { return static_cast<Rangs *>(l->data)->size(); },
        [](Liste *l, qsizetype i) -> QQuickItem * { return static_cast<Rangs *>(l->data)->value(i); },
        [](Liste *l) {
            static_cast<Rangs *>(l->data)->clear();
            emit static_cast<CheminEcrit *>(l->object)->rangsChanges();
        });
}

void CheminEcrit::setAction(const QJSValue &v)
{
    m_action = v;
    // The action shares its change signal with the row lists.
    emit rangsChanges();
}

void CheminEcrit::keyPressEvent(QKeyEvent *evenement)
{
    // Ignored from the start, so that each early return, and a search that finds no target, lets
    // the key go on to the parent item.
    evenement->ignore();
    const ToucheLue t = lireTouche(evenement);
    if (t.phase == Phase::Relachement || (t.touche != Touche::Bas && t.touche != Touche::Haut))
        return;
    QQuickItem *courant = window() ? window()->activeFocusItem() : nullptr;
    const Rangs essayes = t.touche == Touche::Bas ? m_dessous : m_dessus;
    for (QQuickItem *rang : essayes) {
        QQuickItem *cible = quelso::premiereDuRang(rang);
        // The order of the list is the order of preference. A row with nothing to focus is passed
        // over, and so is one whose target already has the focus; otherwise the key would be used
        // up without any movement.
        if (!cible || cible == courant)
            continue;
        // The action runs before the focus moves, and must leave cible alive.
        if (m_action.isCallable())
            m_action.call();
        viserSansHistorique(cible);
        evenement->accept();
        return;
    }
}

ReglesDeSections::ReglesDeSections(QObject *parent)
    : QObject(parent)
{
}

// The factory QML calls for a singleton type; the engine takes ownership of the object returned.
ReglesDeSections *ReglesDeSections::create(QQmlEngine *, QJSEngine *) { return new ReglesDeSections; }

int ReglesDeSections::colonnes(const CotesFiche &cotes) const { return colonnesDeDetails(cotes); }
double ReglesDeSections::largeurDeCellule(const CotesFiche &cotes) const { return largeurDeCelluleDeDetails(cotes); }
double ReglesDeSections::hauteurVoirTout(const CotesFiche &cotes) const { return hauteurDeVoirTout(cotes); }
int ReglesDeSections::tuilesReservees(double largeur, double margeDePage, double largeurTuile, double ecart) const
{
    return tuilesDeRailReserve(largeur, margeDePage, largeurTuile, ecart);
}
QString ReglesDeSections::initiales(const QString &nom) const { return quelso::initiales(nom); }
QColor ReglesDeSections::couleurDeLaPlaque(const QString &nom) const
{
    // fromRgba keeps the alpha of the value, which the QColor constructor taking a QRgb would
    // ignore.
    return QColor::fromRgba(quelso::couleurDeLaPlaque(nom));
}
bool ReglesDeSections::imageAcceptee(const QString &adresse) const { return adresseDImageAcceptee(adresse); }
double ReglesDeSections::hauteurDistribution(const CotesFiche &cotes) const
{
    return hauteurDeRangeeDistribution(cotes);
}
double ReglesDeSections::largeurSimilaire(const CotesFiche &cotes) const { return largeurCarteSimilaire(cotes); }
double ReglesDeSections::hauteurSimilaire(const CotesFiche &cotes) const { return hauteurCarteSimilaire(cotes); }
int ReglesDeSections::parRangee(const CotesFiche &cotes) const { return similairesParRangee(cotes); }
QString ReglesDeSections::secondeLigne(bool nouveau, const QVariant &annee, bool vu) const
{
    std::optional<int> a;
    bool ok = false;
    const int n = annee.toInt(&ok);
    // The year is passed on only if it converts: "2019" gives 2019, while "abc" gives no year
    // rather than 0.
    if (annee.isValid() && !annee.isNull() && ok)
        a = n;
    return secondeLigneSimilaire(francaisActif(), nouveau, a, vu);
}
QStringList ReglesDeSections::nomsDeBandesAnnonces(const QVariantList &noms) const
{
    QList<std::optional<QString>> l;
    for (const QVariant &v : noms)
        l << (v.isValid() && !v.isNull() ? std::optional<QString>(v.toString()) : std::nullopt);
    return quelso::nomsDeBandesAnnonces(francaisActif(), l);
}

bool ReglesDeSections::confirmerToutVu(QQuickItem *contexte, bool toutVu, int nombre, const QString &profil,
                                       const QString &serie, const QJSValue &rappel)
{
    // rappel is copied into the closure to last until the answer. If it is not callable, the
    // answer is dropped.
    return quelso::confirmerToutVu(contexte, toutVu, nombre, profil, serie, [rappel](bool oui) mutable {
        if (rappel.isCallable())
            rappel.call({QJSValue(oui)});
    });
}

QVariantMap ReglesDeSections::textesToutVuOuverts(int numero) const
{
    // A number that is unknown or already answered gives an empty map.
    return confirmationsOuvertes().value(numero);
}

namespace {

// Keeps a missing value apart from an empty text, which remains a present value.
std::optional<QString> texteFacultatif(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return std::nullopt;
    return v.toString();
}

QList<LibelleDeVersion> libellesDeVersions(const QVariantList &versions)
{
    QList<LibelleDeVersion> l;
    for (const QVariant &v : versions)
        l << texteFacultatif(v);
    return l;
}

} // namespace

QList<CelluleDeFiche> ReglesDeSections::cellulesDeDetails(const QStringList &languesAudio,
                                                          const QVariant &langueOriginale, const QVariantMap &libelles,
                                                          const QStringList &pays, const QStringList &qualites,
                                                          const QStringList &realisation, const QStringList &scenario,
                                                          const QVariant &sortie, const QStringList &sousTitres) const
{
    // A key missing from libelles gives an empty label.
    const auto libelle = [&](const char *cle) { return libelles.value(QLatin1String(cle)).toString(); };
    // The labels are filled in by position, so this order must follow the fields of
    // LibellesDeDetails.
    const LibellesDeDetails l{libelle("langueOriginale"), libelle("pays"),     libelle("qualite"),
                              libelle("realisation"),     libelle("scenario"), libelle("sortie"),
                              libelle("sousTitres")};
    QList<CelluleDeFiche> cellules;
    for (const CelluleDeDetails &c : quelso::cellulesDeDetails(languesAudio, texteFacultatif(langueOriginale), l, pays,
                                                               qualites, realisation, scenario,
                                                               texteFacultatif(sortie), sousTitres))
        cellules.append({c.libelle, c.valeur});
    return cellules;
}

QStringList ReglesDeSections::languesAudio(const QVariantList &versions, const QVariant &nomOriginal,
                                           const QVariant &codeAudio, const QVariant &codeSousTitres) const
{
    // The version labels are first reduced to languages; the original name and the two codes go
    // beside them, each absent when QML passed null.
    return quelso::languesAudio(francaisActif(), languesDesVersions(libellesDeVersions(versions)),
                                texteFacultatif(nomOriginal), texteFacultatif(codeAudio),
                                texteFacultatif(codeSousTitres));
}

QStringList ReglesDeSections::languesSousTitres(const QVariantList &versions, const QVariant &codeAudio,
                                                const QVariant &codeSousTitres) const
{
    return quelso::languesSousTitres(francaisActif(), languesDesVersions(libellesDeVersions(versions)),
                                     texteFacultatif(codeAudio), texteFacultatif(codeSousTitres));
}

QStringList ReglesDeSections::qualites(const QVariantList &versions) const
{
    return qualiteDesVersions(libellesDeVersions(versions)).mentions();
}

QVariant ReglesDeSections::moisEtAnnee(const QVariant &date) const
{
    const QString langue = L10n::instance() ? L10n::instance()->langue() : u"fr"_qs;
    const std::optional<QString> texte = quelso::moisEtAnnee(langue, texteFacultatif(date));
    // Without a text, QML receives undefined, which the page can tell from an empty string.
    return texte ? QVariant(*texte) : QVariant();
}

QString ReglesDeSections::synopsisMasque() const
{
    // Either condition is enough: a television, or remote control mode on another device.
    return quelso::synopsisMasque(francaisActif(), Televiseur::estTelevision() || ModeTelecommande::actif());
}

} // namespace quelso
