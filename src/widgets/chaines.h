#pragma once
// Provider channel names made fit to show: country tags between bars are set
// aside, and every character that no installed font can draw (emoji without
// the emoji font, private-use symbols, stray superscripts) is dropped, so a
// name never shows empty boxes. The initial stands in for a missing logo.
//
// Whether a character can be drawn is measured: a character the fonts lack is
// laid out as the missing-glyph box, whose width two noncharacters give. When
// that trick does not work (both noncharacters do not agree, or the box is as
// wide as an M), a fixed set of Latin characters and punctuation is trusted.
// Interface thread only; the memos are emptied when the system fonts change.
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace quelso {

QString nettoyerNomDeChaine(const QString &nom);
QString initialeDeChaine(const QString &nom);
// A provider category's label, fit to show: its provider prefix dropped.
QString libelleDeCategorie(const QString &nom);
// The labels of one list of categories, in order; two of them never read the
// same: labels alike show the whole names, whole names alike are numbered.
QStringList libellesDeCategories(const QStringList &noms);

// Whether the default font chain draws `codePoint` (memoised, at most 400 entries).
bool policeChargeePorte(char32_t codePoint);
// The measurement behind it, without the memo.
bool policePorteLeGlyphe(char32_t codePoint);

namespace GlyphesDeChaines {
// The laid-out width of one character at size 100 in the default font;
// replaceable so that tests reach the fixed-set path (an empty function
// restores the real measure). Replacing it empties the memos.
using Chasse = std::function<double(char32_t)>;
void definirChasse(Chasse chasse);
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
