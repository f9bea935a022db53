#pragma once
// What the lower sections of a record page show of a work's metadata: the
// cast row's people (the crew first: a film's directors, a series' creators)
// and the details cells, as the page's QML reads them.
#include "data/demandes/demandes_fiches.h"
#include "widgets/regles_fiche.h"

#include <QList>
#include <QString>
#include <QtQml/qqml.h>
#include <QtQml/qqmlregistration.h>

namespace quelso {

// A card of the cast row; no photo, or no role, is "".
struct PersonneDeFiche
{
    Q_GADGET
    QML_VALUE_TYPE(personneDeFiche)
    Q_PROPERTY(QString nom MEMBER nom)
    Q_PROPERTY(QString photo MEMBER photo)
    Q_PROPERTY(QString role MEMBER role)

public:
    QString nom;
    QString photo;
    QString role;
    bool operator==(const PersonneDeFiche &) const = default;
};

struct PersonnesDeFicheQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::PersonneDeFiche>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::PersonneDeFiche)
};

// A labelled fact: a cell of the details grid, a fact of a title the
// metadata service does not know.
struct CelluleDeFiche
{
    Q_GADGET
    QML_VALUE_TYPE(celluleDeFiche)
    Q_PROPERTY(QString libelle MEMBER libelle)
    Q_PROPERTY(QString valeur MEMBER valeur)

public:
    QString libelle;
    QString valeur;
    bool operator==(const CelluleDeFiche &) const = default;
};

struct CellulesDeFicheQml
{
    Q_GADGET
    QML_FOREIGN(QList<quelso::CelluleDeFiche>)
    QML_ANONYMOUS
    QML_SEQUENTIAL_CONTAINER(quelso::CelluleDeFiche)
};

struct SectionsDeLOeuvre {
    QList<PersonneDeFiche> personnes;
    QList<CelluleDeFiche> cellules;
};

// `serie` names the crew "Création" / "Created by" and the date "1re
// diffusion" / "First aired"; a film's are "Réalisation" / "Director" and
// "Sortie" / "Release date". `libelles` are the versions' labels, `pistes`
// the record's remembered tracks.
SectionsDeLOeuvre sectionsDeLOeuvre(bool francais, bool serie, const TmdbInfo &info,
                                    const QList<LibelleDeVersion> &libelles, const PistesMemorisees &pistes);

} // namespace quelso
