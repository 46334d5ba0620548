// The AI settings card's model rows: per keystroke in the model browser, the
// rows built from the catalog and the local models and filtered by the typed
// text (the work a view that rebuilds on every draw does), and the filter alone
// as the card does it (rows are built when the catalog changes; a keystroke
// moves rows in and out of the browser's list model).
// Usage: bench_ai_settings_rows <catalog.json> <ollama-tags.json> <queries.txt>
// Prints one line: the 95th percentile and the median over the queries, in ms,
// of both, and the row and match counts (which the reference must equal).

#include "NimbAIModelCatalog.h"
#include "NimbUnifiedCatalogBuilder.h"
#include "NimbUnifiedModelListModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QByteArray readAll(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", path);
        std::exit(1);
    }
    return file.readAll();
}

// The models an Ollama server lists, tied to the catalog as discovery ties them.
QList<NimbAIDiscoveredLocalModel> discovered(const QByteArray &tags, const NimbAIModelCatalogDocument &catalog)
{
    QList<NimbAIDiscoveredLocalModel> out;
    for (const QJsonValue &entry : QJsonDocument::fromJson(tags).object().value("models").toArray()) {
        const QString name = entry.toObject().value("name").toString();
        NimbAIDiscoveredLocalModel model;
        model.id = QStringLiteral("ollama/") + name;
        model.providerId = QStringLiteral("ollama");
        model.apiModelId = name;
        model.sizeBytes = qint64(entry.toObject().value("size").toDouble());
        model.catalogMatch = catalog.model(model.id);
        if (!model.catalogMatch)
            model.catalogMatch = catalog.model(name);
        model.displayName = model.catalogMatch ? model.catalogMatch->displayName : name + QStringLiteral(" (Ollama)");
        out.append(model);
    }
    return out;
}

double percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    const size_t at = std::min(values.size() - 1, size_t(share * double(values.size() - 1) + 0.5));
    return values[at];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4) {
        // scripts/bench.sh runs every bench_* without these inputs.
        std::printf("bench_ai_settings_rows needs its inputs: run Benchmarks/bench_ai_settings.sh\n");
        return 0;
    }
    QString error;
    const auto catalog = NimbAIModelCatalogDocument::decode(readAll(argv[1]), &error);
    if (!catalog) {
        std::fprintf(stderr, "catalog does not read: %s\n", qPrintable(error));
        return 1;
    }
    const QList<NimbAIDiscoveredLocalModel> local = discovered(readAll(argv[2]), *catalog);
    const QStringList queries = QString::fromUtf8(readAll(argv[3])).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    const double hostGB = 16;

    // Built and filtered per keystroke.
    std::vector<double> rebuilt;
    qint64 rows = 0;
    qint64 matches = 0;
    for (const QString &query : queries) {
        QElapsedTimer timer;
        timer.start();
        const QList<NimbUnifiedModelRowItem> built
            = NimbUnifiedCatalogBuilder::buildRows(*catalog, local, NimbLanguage::en, hostGB);
        qint64 shown = 0;
        for (const NimbUnifiedModelRowItem &row : built)
            shown += row.matches(NimbAIModelFilterCategory::all, query);
        rebuilt.push_back(double(timer.nsecsElapsed()) / 1e6);
        rows = built.size();
        matches += shown;
    }

    // The card: rows built once, each keystroke filters the list model.
    NimbUnifiedModelListModel model;
    model.setRows(NimbUnifiedCatalogBuilder::buildRows(*catalog, local, NimbLanguage::en, hostGB), NimbLanguage::en);
    std::vector<double> filtered;
    qint64 listed = 0;
    for (const QString &query : queries) {
        QElapsedTimer timer;
        timer.start();
        model.setFilter(NimbAIModelFilterCategory::all, query);
        filtered.push_back(double(timer.nsecsElapsed()) / 1e6);
        listed += model.count();
    }
    if (listed != matches) {
        std::fprintf(stderr, "the list model shows %lld rows, the rows match %lld\n", listed, matches);
        return 1;
    }
    std::printf("rebuild_p95_ms=%.3f rebuild_median_ms=%.3f filter_p95_ms=%.3f filter_median_ms=%.3f rows=%lld "
                "matches=%lld\n",
                percentile(rebuilt, 0.95), percentile(rebuilt, 0.5), percentile(filtered, 0.95),
                percentile(filtered, 0.5), rows, matches);
    return 0;
}
