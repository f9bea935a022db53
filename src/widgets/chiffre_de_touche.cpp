#include "widgets/chiffre_de_touche.h"

#include <QKeyEvent>

namespace quelso {

namespace {

std::optional<int> unChiffre(const QString &texte)
{
    if (texte.size() == 1 && texte[0] >= QLatin1Char('0') && texte[0] <= QLatin1Char('9'))
        return texte[0].unicode() - u'0';
    return std::nullopt;
}

} // namespace

std::optional<int> chiffre(int touche, Qt::KeyboardModifiers modificateurs, const QString &texte)
{
    // A keypad digit comes as Key_0..Key_9 with the keypad flag, a key
    // labelled with a digit as the same codes without it.
    Q_UNUSED(modificateurs);
    if (touche >= Qt::Key_0 && touche <= Qt::Key_9)
        return touche - Qt::Key_0;
    return unChiffre(texte);
}

std::optional<int> chiffre(const QKeyEvent &evenement)
{
    return chiffre(evenement.key(), evenement.modifiers(), evenement.text());
}

} // namespace quelso
