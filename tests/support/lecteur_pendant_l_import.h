#pragma once
// A screen reading the catalogue while an import writes it: on a connection
// of its own, every 2 ms, the channels, films and series that the listings'
// visibility rule lets through, beside the raw row count of one table (how
// far the write has gone).
#include "core/sql.h"
#include "data/projection/projection_oeuvres.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace quelso::test {

class LecteurPendantLImport {
public:
    struct Vue {
        qint64 ecrits, chaines, films, series;
    };

    LecteurPendantLImport(const QString &fichier, const QString &tableEcrite)
        : fil_([this, fichier, tableEcrite] {
              auto c = ConnexionSqlite::ouvrir(fichier);
              c->executer("PRAGMA busy_timeout = 10000;");
              const QString sql = QStringLiteral("SELECT (SELECT COUNT(*) FROM %1), "
                                                 "(SELECT COUNT(*) FROM live_channels c WHERE %2), "
                                                 "(SELECT COUNT(*) FROM vod v WHERE %3), "
                                                 "(SELECT COUNT(*) FROM series s WHERE %4);")
                                      .arg(tableEcrite, visibiliteDeLigne(Genre::live, QStringLiteral("c")),
                                           visibiliteDeLigne(Genre::vod, QStringLiteral("v")),
                                           visibiliteDeLigne(Genre::series, QStringLiteral("s")));
              while (!fini_) {
                  const LigneSql l = c->lire(sql).at(0);
                  vues_.push_back({l[0].entier(), l[1].entier(), l[2].entier(), l[3].entier()});
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          })
    {
    }
    ~LecteurPendantLImport() { arreter(); }

    // Stops the reader (may be called from any thread, more than once).
    void signalerLaFin() { fini_ = true; }
    // Stops it and gives what it saw, in order.
    const std::vector<Vue> &arreter()
    {
        fini_ = true;
        if (fil_.joinable())
            fil_.join();
        return vues_;
    }

private:
    std::atomic<bool> fini_{false};
    std::vector<Vue> vues_;
    std::thread fil_;
};

} // namespace quelso::test
