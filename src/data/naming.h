#pragma once
// Title rules: how a provider's raw title becomes a display title, the group
// key of its work, a version label and a year, and the small text rules built
// on them (search fold, saga key, category label, episode title, separator
// channel names).
//
// Group keys, folded names and saga keys are stored and key progress,
// favourites and metadata: any change to what these functions return must come
// with a new naming version so that the catalogue is renormalised.
//
// Naming state (the learned provider labels and the prefix matcher built from
// them) is per thread: each worker installs its own labels.
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstddef>
#include <functional>
#include <optional>

namespace quelso {

struct VodItem;

struct NormalizedTitle {
    QString cleanName;                   // display title
    QString groupKey;                    // key of the work, " " and the year when known
    std::optional<QString> versionLabel; // tags joined by " · "
    std::optional<int> year;             // 1900..2099
};

NormalizedTitle normalizeTitle(QStringView title);

// The text without soft hyphens, zero-width and direction marks, BOM.
QString retirerInvisibles(QStringView texte);
// "| FRl Titre" (an l typed for the closing bar) becomes "| FR| Titre".
QString reparerBarre(QStringView texte);
// Whole titles in capitals become title case, short acronyms stay.
QString tameShouting(QStringView texte);
// Length of the provider prefix that opens `texte` (learned labels of this
// thread included), or nothing.
std::optional<qsizetype> providerPrefix(QStringView texte);

// Installs this thread's learned labels: trimmed, upper-cased, only 2 to 6
// capitals and digits with a capital, without duplicates, longest first; the
// prefix matcher is rebuilt at its next use.
void installerEtiquettesApprises(const QStringList &etiquettes);
// This thread's learned labels, as installed.
const QStringList &etiquettesApprises();
// Runs `travail` over [0, n) cut into slices done side by side when `n` is
// large, each thread under the calling thread's learned labels; rethrows the
// first failure once every slice has ended.
void enTranches(std::size_t n, const std::function<void(std::size_t debut, std::size_t fin)> &travail);

// Lower-cased, accents of the program's fold table and combining marks removed.
QString foldForSearch(QStringView texte);
// The stamp of the fold recipe ("v2." and eight hexadecimal digits).
const QString &kFoldRecette();
// The fold table, one accented letter and its replacement a row.
QList<QPair<QString, QString>> tableDePli();
// 32-bit FNV-1a over the UTF-16 units of the table sorted by letter
// ("letter>replacement|" a row) and of the combining-mark range, in eight
// lower-case hexadecimal digits.
QString empreinteRecette(const QList<QPair<QString, QString>> &table);
QString empreinteRecette();
// The short quality badge of a film's card: from its version label, else its
// container in capitals; none when neither says anything.
std::optional<QString> qualityLabel(const VodItem &film);
// The first two significant folded words, when they make a useful key.
std::optional<QString> cleDeSaga(QStringView titre);
// A category's display label: provider prefix removed (its quality tags kept
// in front), capitals tamed word by word.
QString libelleDeRayon(QStringView nom);
// The episode's own title, or nothing when only marks and the series remain.
std::optional<QString> cleanEpisodeTitle(QStringView titre, QStringView nomDeSerie);
// Whether a channel name is a decorative separator line of a provider list.
bool isSeparatorChannelName(QStringView nom);
// A group key less its trailing year.
std::optional<QString> groupKeyWithoutYear(QStringView cle);

// Upper-case words kept in capitals by category labels.
const QSet<QString> &siglesConnus();
// Whether an upper-case word stays in capitals in a category label: a known
// acronym, a longer one ("VOSTFR") or a learned provider label.
bool estSigleConnu(const QString &mot);

} // namespace quelso
