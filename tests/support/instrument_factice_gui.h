#pragma once
// A frame instrument for navigation tests: it records each report as
// "<kind> <path> <page left or ->" and takes the reported path as current page.
#include "app/observateur_navigation.h"

#include <QStringList>

namespace quelso::test {

class InstrumentFactice final : public InstrumentDeNavigation
{
public:
    void naviguer(const QString &genre, const QString &chemin, const std::optional<QString> &depuis) override
    {
        rapports << genre + u' ' + chemin + u' ' + depuis.value_or(QStringLiteral("-"));
        courante = chemin;
    }
    std::optional<QString> pageCourante() const override { return courante; }

    QStringList rapports;
    std::optional<QString> courante;
};

} // namespace quelso::test
