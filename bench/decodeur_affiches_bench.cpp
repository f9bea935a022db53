// couche: ui
// Decoding a poster at the width a card shows it (150 px) against decoding it
// at its natural size: time per picture and bytes of the decoded picture.
#include "principal_ui.h"
#include "widgets/decodeur_affiches.h"

#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <clocale>

using namespace quelso;

namespace {

QString &affiche()
{
    static QTemporaryDir dossier;
    static QString chemin = [] {
        QImage image(1000, 1500, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 7 + y) % 256, (y * 5) % 256, (x * y) % 256));
        const QString c = dossier.filePath("affiche.jpg");
        image.save(c, "JPEG", 85);
        return c;
    }();
    return chemin;
}

void decoder(benchmark::State &etat, std::optional<int> largeur)
{
    const QString chemin = affiche();
    qint64 octets = 0;
    for (auto _ : etat) {
        const QImage image = decoderAffiche(chemin, largeur);
        octets = image.sizeInBytes();
        benchmark::DoNotOptimize(image.constBits());
    }
    etat.counters["octets_decodes"] = double(octets);
}

void BM_DecoderAffiche150(benchmark::State &etat) { decoder(etat, 150); }
void BM_DecoderAfficheTailleNaturelle(benchmark::State &etat) { decoder(etat, std::nullopt); }
BENCHMARK(BM_DecoderAffiche150)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecoderAfficheTailleNaturelle)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) { return quelso::banc::principalUi(argc, argv); }
