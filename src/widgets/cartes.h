#pragma once
// The rules of poster cards: when resting on a card starts the preloading of
// its record (100 ms under the pointer, 150 ms under keyboard or remote focus,
// at once on a press), the sizes rails and ranked rows need, and the offset of
// a ranked card beside its numeral.
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace quelso {

namespace PosterCard {
inline constexpr double kRemoveButtonSize = 26;
inline constexpr int approchePointeurMs = 100;
inline constexpr int approcheFocusMs = 150;
double titleBlockHeightOf(double k);
} // namespace PosterCard

namespace RankedPosterCard {
double posterWidthOf(double k);
// 124 for the last rank of a list of ten or more, else 58.
double decalage(int rang, int longueur);
} // namespace RankedPosterCard

// The approach of one card. Its timers run on the thread's timer source, so
// tests move time themselves; they are cancelled when the card goes.
class ApprocheDeCarte : public QObject
{
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ApprocheDeCarte(QObject *parent = nullptr);
    ~ApprocheDeCarte() override;

    Q_INVOKABLE void pointeurEntre();
    Q_INVOKABLE void pointeurSort();
    Q_INVOKABLE void focusChange(bool focalise);
    Q_INVOKABLE void appui();

signals:
    void approche();

private:
    void annuler(std::optional<quint64> &minuterie);

    std::optional<quint64> m_pointeur;
    std::optional<quint64> m_focus;
    bool m_focalise = false;
};

class ReglesDesCartes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double tailleBoutonRetirer READ tailleBoutonRetirer CONSTANT)

public:
    explicit ReglesDesCartes(QObject *parent = nullptr) : QObject(parent) {}
    double tailleBoutonRetirer() const { return PosterCard::kRemoveButtonSize; }
    Q_INVOKABLE double titleBlockHeightOf(double k) const { return PosterCard::titleBlockHeightOf(k); }
    Q_INVOKABLE double posterWidthOf(double k) const { return RankedPosterCard::posterWidthOf(k); }
    Q_INVOKABLE double decalageDuRang(int rang, int longueur) const { return RankedPosterCard::decalage(rang, longueur); }
};

} // namespace quelso
