#pragma once
// Provider channel names made fit to show. A name written with bars keeps the
// part that names the channel: the tags that open it ("FR|", "UK | ",
// "24/7 | ", "ST-TV | ") are set aside and the rest stays whole; every
// character that no installed font can draw (emoji without the emoji font,
// private-use symbols) is dropped, so a name never shows empty boxes. Within
// one list two channels whose names differ never read alike. The initial
// stands in for a missing logo.
//
// Whether a character can be drawn is asked of the fonts themselves (see
// policesDessinent). When that does not work (the fonts claim to lack an M or
// to hold a noncharacter), a fixed set of Latin characters and punctuation is
// trusted. Interface thread only; the memos are emptied when the system fonts
// change.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <vector>

class QQmlEngine;
class QJSEngine;

namespace quelso {

struct Channel;

QString nettoyerNomDeChaine(const QString &nom);
// The names of one list of channels, in order: each cleaned as above, except
// that names which would read alike although they differ show their whole
// form (tags included), and whole forms still alike are numbered.
QStringList nomsDeChaines(const QStringList &noms);
QStringList nomsDeChaines(const std::vector<Channel> &chaines);
QString initialeDeChaine(const QString &nom);
// A provider category's label, fit to show: its provider prefix dropped.
QString libelleDeCategorie(const QString &nom);
// The labels of one list of categories, in order; two of them never read the
// same: labels alike show the whole names, whole names alike are numbered.
QStringList libellesDeCategories(const QStringList &noms);

// Whether the default font chain draws `codePoint` (memoised, at most
// GlyphesDeChaines::kMemoMax entries).
bool policeChargeePorte(char32_t codePoint);
// The question behind it, without the memo.
bool policePorteLeGlyphe(char32_t codePoint);

namespace GlyphesDeChaines {
// Entries of the glyph memo before it is emptied: one list of channels of a
// large playlist in Chinese holds thousands of distinct characters.
constexpr int kMemoMax = 4096;
// Whether the fonts draw one character; replaceable so that tests reach the
// fixed-set path (an empty function restores the real question). Replacing
// it empties the memos.
using Couverture = std::function<bool(char32_t)>;
void definirCouverture(Couverture couverture);
// Empties the probe and the glyph memo (what a change of system fonts does).
void vider();
int tailleDuMemo();
bool sondeUtilisable();
bool ecouteurInstalle();
} // namespace GlyphesDeChaines

// The two functions for QML.
class NomsDeChaines : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NomsDeChaines(QObject *parent = nullptr) : QObject(parent) {}
    Q_INVOKABLE QString nettoyer(const QString &nom) const { return nettoyerNomDeChaine(nom); }
    Q_INVOKABLE QString initiale(const QString &nom) const { return initialeDeChaine(nom); }
};

} // namespace quelso
