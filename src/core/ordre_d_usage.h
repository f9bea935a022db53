#pragma once
// A map by text key that remembers an order: the order of use for the
// memories that keep the most recently used entries and drop the oldest, or
// the order of insertion for the queues of keys waiting to be sent. Lookups
// and moves are constant time: the entries live in a list, indexed by a hash.
#include <QHash>
#include <QString>
#include <QStringList>

#include <list>
#include <optional>
#include <utility>

namespace quelso {

template <class V>
class OrdreDUsage {
public:
    // The entry of the key made the most recent; null without one.
    V *chercher(const QString &cle)
    {
        const auto trouvee = index_.constFind(cle);
        if (trouvee == index_.constEnd())
            return nullptr;
        entrees_.splice(entrees_.end(), entrees_, *trouvee);
        return &(*trouvee)->second;
    }
    // The entry of the key, left where it is; null without one.
    const V *voir(const QString &cle) const
    {
        const auto trouvee = index_.constFind(cle);
        return trouvee == index_.constEnd() ? nullptr : &(*trouvee)->second;
    }
    bool contient(const QString &cle) const { return index_.contains(cle); }

    // Stores the entry as the most recent, replacing the key's old one.
    void poser(const QString &cle, V valeur)
    {
        retirer(cle);
        entrees_.emplace_back(cle, std::move(valeur));
        index_.insert(cle, std::prev(entrees_.end()));
    }
    // Stores the entry in the key's place when it has one, else as the most recent.
    void poserSurPlace(const QString &cle, V valeur)
    {
        const auto trouvee = index_.constFind(cle);
        if (trouvee != index_.constEnd()) {
            (*trouvee)->second = std::move(valeur);
            return;
        }
        entrees_.emplace_back(cle, std::move(valeur));
        index_.insert(cle, std::prev(entrees_.end()));
    }
    // Takes the key's entry out.
    std::optional<V> prendre(const QString &cle)
    {
        const auto trouvee = index_.constFind(cle);
        if (trouvee == index_.constEnd())
            return std::nullopt;
        const auto position = *trouvee;
        index_.erase(trouvee);
        std::optional<V> valeur(std::move(position->second));
        entrees_.erase(position);
        return valeur;
    }
    bool retirer(const QString &cle) { return prendre(cle).has_value(); }
    // Takes the oldest entry out.
    std::optional<std::pair<QString, V>> prendreLePlusAncien()
    {
        if (entrees_.empty())
            return std::nullopt;
        std::pair<QString, V> entree = std::move(entrees_.front());
        entrees_.pop_front();
        index_.remove(entree.first);
        return entree;
    }
    // Drops the oldest entries while more than `maximum` remain.
    void rogner(qsizetype maximum)
    {
        while (taille() > maximum) {
            index_.remove(entrees_.front().first);
            entrees_.pop_front();
        }
    }
    void vider()
    {
        entrees_.clear();
        index_.clear();
    }

    qsizetype taille() const { return index_.size(); }
    bool vide() const { return entrees_.empty(); }
    // The keys, oldest first.
    QStringList cles() const
    {
        QStringList cles;
        cles.reserve(taille());
        for (const auto &entree : entrees_)
            cles.append(entree.first);
        return cles;
    }

private:
    using Entrees = std::list<std::pair<QString, V>>;
    Entrees entrees_;
    QHash<QString, typename Entrees::iterator> index_;
};

} // namespace quelso
