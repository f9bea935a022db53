#include "widgets/common.h"

#include "app/heritage.h"
#include "app/theme.h"
#include "core/journal_defilement.h"
#include "widgets/regles_fiche.h"
#include "l10n/localisation.h"
#include "platform/mesure_texte_gui.h"

#include <QHash>
#include <QMetaMethod>

#include <algorithm>
#include <cmath>

namespace quelso {

double TorvDarkPillButton::largeurIcone()
{
    return 54;
}

double TorvDarkPillButton::largeurAvecMot(const QQuickItem *, const QString &mot)
{
    return MesureTexte::largeur(mot, familleDuTheme, 15, QFont::Medium) + 68 + 6;
}

bool TorvDarkPillButton::iconeSeule(bool iconeSeule, bool forcerMot, double largeurFenetre)
{
    // iconeSeule wins over forcerMot, which in turn only lifts the width limit: at 559 the word
    // goes, at 560 it stays.
    return iconeSeule || (!forcerMot && largeurFenetre < 560);
}

std::optional<QString> noteLocale(const QQuickItem *, std::optional<double> note)
{
    const QString langue = L10n::instance()->langue();
    // French stands in while no language is set.
    return noteDansLaLangue(note, langue.isEmpty() ? QStringLiteral("fr") : langue);
}

Composants::Composants(QObject *parent)
    : QObject(parent)
{
}

QString Composants::noteLocale(QQuickItem *contexte, const QVariant &note) const
{
    std::optional<double> valeur;
    bool ok = false;
    // A missing or unconvertible note is passed on as no value, since 0 would read as a real
    // score.
    if (note.isValid() && !note.isNull()) {
        const double v = note.toDouble(&ok);
        if (ok)
            valeur = v;
    }
    return quelso::noteLocale(contexte, valeur).value_or(QString());
}

double Composants::fraction(double valeur) const
{
    // The finite test comes first because clamp would not catch NaN; an infinite value also gives
    // 0, not 1.
    return std::isfinite(valeur) ? std::clamp(valeur, 0.0, 1.0) : 0.0;
}

// ---- Scroll window

TorvFenetreDefilement::TorvFenetreDefilement(QQuickItem *parent)
    : QQuickItem(parent)
{
}

TorvFenetreDefilement::~TorvFenetreDefilement()
{
    // An open gesture is judged when the window goes.
    mesureDefilement().fermerGeste();
}

TorvFenetreDefilementAttache *TorvFenetreDefilement::qmlAttachedProperties(QObject *objet)
{
    return new TorvFenetreDefilementAttache(objet);
}

MesureDefilement &TorvFenetreDefilement::mesure() const
{
    return mesureDefilement();
}

MesureDefilement &TorvFenetreDefilement::mesureDe(const QQuickItem *item)
{
    if (auto *fenetre = ancetreDeType<TorvFenetreDefilement>(item))
        return fenetre->mesure();
    return mesureDefilement();
}

void TorvFenetreDefilement::notifier()
{
    ++m_notices;
    mesure().activite();
}

TorvFenetreDefilementAttache::TorvFenetreDefilementAttache(QObject *objet)
    : QObject(objet)
    , m_vue(objet)
{
}

void TorvFenetreDefilementAttache::setSuivre(bool suivre)
{
    if (suivre == m_suivre)
        return;
    m_suivre = suivre;
    for (const auto &lien : m_liens)
        QObject::disconnect(lien);
    m_liens.clear();
    if (suivre && m_vue) {
        // Flickables and the views built on them say they scrolled through these.
        const QMetaObject *meta = m_vue->metaObject();
        // The view's type is unknown here, so the connection is made through meta-methods. The
        // lookup is by name: renaming signaler, or making it a plain method, would break it
        // without a compile error.
        const QMetaMethod relais = metaObject()->method(metaObject()->indexOfMethod("signaler()"));
        for (const char *signal : {"contentXChanged()", "contentYChanged()"}) {
            // An object that lacks one of these signals is just not followed on that axis.
            const int index = meta->indexOfSignal(signal);
            if (index >= 0)
                m_liens.append(QObject::connect(m_vue, meta->method(index), this, relais));
        }
    }
    emit suivreChange();
}

void TorvFenetreDefilementAttache::signaler()
{
    auto *item = qobject_cast<QQuickItem *>(m_vue.data());
    if (auto *fenetre = ancetreDeType<TorvFenetreDefilement>(item))
        fenetre->notifier();
    else
        mesureDefilement().activite();
}

namespace NeutralCover {

quint32 couleur(const QString &titre)
{
    static constexpr quint32 palette[] = {0xFF221E29, 0xFF1C2128, 0xFF271F24, 0xFF1C1A24, 0xFF25212C, 0xFF1D2420};
    quint64 somme = 0;
    // The sum depends on the title alone, so a title keeps its colour from one run to the next:
    // "AB" gives 65 + 66 = 131, and 131 % 6 = 5 picks the last entry.
    for (QChar c : titre)
        somme += c.unicode();
    return palette[somme % 6];
}

Forme forme(std::optional<double> largeur)
{
    // An unknown width counts as narrow; 140 and 420 themselves both show the title.
    if (!largeur || *largeur < 140)
        return Forme::initiales;
    if (*largeur > 420)
        return Forme::couleur;
    return Forme::titre;
}

QString initiales(const QString &titre)
{
    static QHash<QString, QString> memo;
    if (const auto it = memo.constFind(titre); it != memo.constEnd())
        return *it;
    QString resultat;
    int pris = 0;
    for (const QString &morceau : titre.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Stops at the third word: "Le Grand Bleu" gives "LG".
        if (pris++ == 2)
            break;
        resultat += QString(morceau.at(0)).toUpper();
    }
    // The memo is emptied whole, which keeps it to 601 titles at most.
    if (memo.size() > 600)
        memo.clear();
    memo.insert(titre, resultat);
    return resultat;
}

QString texteDesInitiales(const QString &titre)
{
    const QString i = initiales(titre);
    return i.isEmpty() ? QStringLiteral("\u00B7") : i;
}

double tailleDesInitiales(std::optional<double> largeur)
{
    // A width of 50 gives 17; the floor of 12 holds below about 35 and the cap of 26 from about
    // 77.
    return largeur ? std::clamp(*largeur * 0.34, 12.0, 26.0) : 26.0;
}

double tailleDuTitre(double largeur, const QString &titre)
{
    double d = largeur >= 280 ? 34 : largeur >= 180 ? 27 : 22;
    // The longer limit is tested first, or titles of 35 and more would stop at 0.8. At width 200,
    // a title of 20 characters gets 27 × 0.8 = 21.6.
    if (titre.size() >= 35)
        d *= 0.62;
    else if (titre.size() >= 19)
        d *= 0.8;
    return d;
}

} // namespace NeutralCover

} // namespace quelso
