#pragma once
// The digit a key event stands for, shared by the live page and the player's
// keys: a numeric-keypad digit, else a key labelled with one digit, else an
// event whose typed text is one digit.
#include <qnamespace.h>
#include <QString>

#include <optional>

class QKeyEvent;

namespace quelso {

std::optional<int> chiffre(int touche, Qt::KeyboardModifiers modificateurs, const QString &texte);
std::optional<int> chiffre(const QKeyEvent &evenement);

} // namespace quelso
