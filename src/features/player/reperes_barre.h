#pragma once
// The markers of the seek bar: the intro span and the credits start, in
// seconds of a media `duree` long. QML passes them from the page to the bar.
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <cstddef>
#include <optional>
#include <utility>

namespace quelso {

// `duree` 0 means none.
struct ReperesBarre
{
    Q_GADGET
    QML_VALUE_TYPE(reperesBarre)
    Q_PROPERTY(double duree MEMBER duree)

public:
    double duree = 0;
    std::optional<std::pair<double, double>> intro;
    std::optional<double> generique;

    static ReperesBarre aucun() { return {}; }
    bool operator==(const ReperesBarre &) const = default;
};
size_t qHash(const ReperesBarre &r, size_t graine = 0);

} // namespace quelso
