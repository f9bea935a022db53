#pragma once
// The SQL functions every catalogue connection registers: torv_fold (the
// search fold of a text), torv_saga (a title's saga key) and torv_classes
// (the class bits of a version label). Their rules live
// with the naming rules of the data layer, which installs them here once at
// start; until then a plain stand-in answers.
#include <QString>
#include <optional>

namespace quelso {

class Connexion;

// The search fold of a text.
using RegleDePliage = QString (*)(const QString &texte);
// The saga key of a clean title; absent when the title gives none.
using RegleDeSaga = std::optional<QString> (*)(const QString &titre);

// Installs the rules for every connection of the process, those already open
// included. A null pointer puts the stand-in back.
void poserReglesSql(RegleDePliage pliage, RegleDeSaga saga);

// The installed rules themselves, as torv_fold and torv_saga apply them to a
// text: for a writer that fills the derived columns as it inserts.
QString plierSelonLaRegle(const QString &texte);
std::optional<QString> sagaSelonLaRegle(const QString &titre);

// Registers torv_fold (one argument, deterministic, direct only): a text gives
// its fold, any other value comes back unchanged.
void enregistrerTorvFold(Connexion &connexion);
// Registers torv_saga (one argument, deterministic, direct only): a text gives
// its saga key or NULL, any other value gives NULL.
void enregistrerTorvSaga(Connexion &connexion);
// Registers torv_classes (one argument, deterministic, direct only): the class
// bits of a version label (core/marques_de_version.h), NULL giving dubbed only.
void enregistrerTorvClasses(Connexion &connexion);
// All of the above.
void enregistrerFonctionsSql(Connexion &connexion);

// The stand-ins: lower case without accents, and never a saga key.
QString pliageProvisoire(const QString &texte);
std::optional<QString> sagaProvisoire(const QString &titre);

} // namespace quelso
