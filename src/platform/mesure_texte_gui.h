#pragma once
// One-line text measurement: the width a text takes on one line in a family,
// size (logical pixels), weight and letter spacing, times the program's
// text-scale factor (1 unless set), rounded up to whole pixels. Widths are
// memoised (at most 128, the memo emptied when full), on the interface thread.
//
// Also whether the installed fonts draw a character at all.
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace quelso {

// Whether some installed font draws `codePoint`: laid out alone in the
// default font, the character goes through the text engine's own chain of
// fallback fonts, and the font it lands on must hold it in its character map
// (glyph 0 is the missing-glyph box). White space counts as drawn. Interface
// thread.
bool policesDessinent(char32_t codePoint);

class MesureTexte : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double facteurDeTexte READ facteurDeTexte NOTIFY facteurChange)

public:
    static constexpr int memoMax = 128;

    static MesureTexte *instance();
    static MesureTexte *create(QQmlEngine *, QJSEngine *);

    static double largeur(const QString &texte, const QString &famille, double taille, int poids,
                          double espacement = 0);
    Q_INVOKABLE double mesurer(const QString &texte, const QString &famille, double taille, int poids,
                               double espacement = 0) const
    {
        return largeur(texte, famille, taille, poids, espacement);
    }

    static double facteurDeTexte();
    static void definirFacteurDeTexte(double facteur);
    static int tailleDuMemo();

signals:
    void facteurChange();

private:
    explicit MesureTexte(QObject *parent = nullptr);
};

} // namespace quelso
