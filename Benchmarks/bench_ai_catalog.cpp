// The AI model catalog: decoding a whole catalog file into records, and the
// model lookup by id or alias. Usage: bench_ai_catalog <catalog.json> <runs>.
// Prints one line per run: "decode_ms=<x> lookup_ns=<y>", the decode of the
// whole document from its bytes (read once beforehand) and the mean time of one
// lookup over every model's id, its API name, its aliases and as many misses.

#include "NimbAIModelCatalog.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <catalog.json> <runs>\n", argv[0]);
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    const int runs = std::max(1, std::atoi(argv[2]));

    for (int run = 0; run < runs; ++run) {
        QElapsedTimer decodeTimer;
        decodeTimer.start();
        QString error;
        const auto document = NimbAIModelCatalogDocument::decode(bytes, &error);
        const qint64 decodeNs = decodeTimer.nsecsElapsed();
        if (!document) {
            std::fprintf(stderr, "catalog does not read: %s\n", qPrintable(error));
            return 1;
        }

        QStringList keys;
        for (const NimbAIModelSpec &model : document->models) {
            keys << model.id.toUpper() << model.apiModelId << model.aliases;
            keys << QStringLiteral("missing/") + model.id;
        }
        qint64 found = 0;
        QElapsedTimer lookupTimer;
        lookupTimer.start();
        for (const QString &key : keys)
            found += document->model(key).has_value();
        const qint64 lookupNs = lookupTimer.nsecsElapsed();
        if (found == 0 && !document->models.isEmpty()) {
            std::fprintf(stderr, "no lookup found its model\n");
            return 1;
        }
        std::printf("decode_ms=%.3f lookup_ns=%.1f\n", double(decodeNs) / 1e6,
                    keys.isEmpty() ? 0.0 : double(lookupNs) / double(keys.size()));
        std::fflush(stdout);
    }
    return 0;
}
