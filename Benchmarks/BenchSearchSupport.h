#pragma once
// What the per-keystroke search benchmarks share: the percentile of their
// samples, the read of a list model's rows as the view's delegates read them,
// and the world catalog file handed to the view model as its offline cache.
// Header-only.

#include <QAbstractItemModel>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// The q-quantile (0...1) of the samples, nearest rank.
inline double benchPercentile(std::vector<double> samples, double q)
{
    std::sort(samples.begin(), samples.end());
    const size_t at = std::min(samples.size() - 1, size_t(q * double(samples.size() - 1) + 0.5));
    return samples[at];
}

// One query's keystrokes: wall milliseconds each, and the rows it showed.
struct BenchQueryCase
{
    QString query;
    std::vector<double> samples;
    qsizetype rows = 0;
};

// Types every query `runs` times, round-robin so a busy moment hits all alike.
// Before each keystroke clear() runs untimed; a keystroke is type(query) and
// read() (the rows shown, returning the values read), timed together; rows()
// is read after. The values read in all go to stderr, so nothing is optimised away.
inline std::vector<BenchQueryCase> benchTypeQueries(const QStringList &queries, int runs,
                                                    const std::function<void()> &clear,
                                                    const std::function<void(const QString &)> &type,
                                                    const std::function<qsizetype()> &read,
                                                    const std::function<qsizetype()> &rows)
{
    std::vector<BenchQueryCase> cases;
    for (const QString &q : queries)
        cases.push_back({q, {}, 0});
    qsizetype touched = 0;
    for (int r = 0; r < runs; ++r) {
        for (BenchQueryCase &c : cases) {
            clear();
            QElapsedTimer t;
            t.start();
            type(c.query);
            touched += read();
            c.samples.push_back(double(t.nsecsElapsed()) / 1e6);
            c.rows = rows();
        }
    }
    std::fprintf(stderr, "(%lld role reads)\n", static_cast<long long>(touched));
    return cases;
}

// The table the benchmark scripts read: `tag "query" p50_ms p95_ms rows`.
inline void benchPrintQueryCases(const char *tag, const std::vector<BenchQueryCase> &cases)
{
    std::printf("%-15s %-12s %8s %8s %8s\n", "search", "query", "p50_ms", "p95_ms", "rows");
    for (const BenchQueryCase &c : cases)
        std::printf("%s  \"%s\" %8.3f %8.3f %8lld\n", tag, qPrintable(c.query), benchPercentile(c.samples, 0.5),
                    benchPercentile(c.samples, 0.95), static_cast<long long>(c.rows));
}

// Every role of the first `limit` rows (all rows when negative), as the
// delegates showing them read it; the number of valid values read.
inline qsizetype benchReadRows(const QAbstractItemModel &model, int limit = -1)
{
    qsizetype touched = 0;
    const QList<int> roles = model.roleNames().keys();
    const int rows = limit < 0 ? model.rowCount() : std::min(limit, model.rowCount());
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model.index(row, 0);
        for (const int role : roles)
            touched += model.data(index, role).isValid() ? 1 : 0;
    }
    return touched;
}

// Copies the catalog file into `scratch` as the offline cache the view model
// reads at start (loadCachedWorldCatalogSilently); false when unreadable.
// Places the catalog as the offline cache, fetched a moment ago: a fresh
// catalog is what a user usually has, and a stale one would make the world
// views start a sync with the catalog's server (off this machine) mid-bench.
inline bool benchPlaceWorldCache(const QString &catalogPath, const QString &scratch)
{
    QDir().mkpath(scratch);
    QFile in(catalogPath);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = in.readAll();
    static const QRegularExpression fetchedAt(QStringLiteral(R"("fetchedAt"\s*:\s*"[^"]*")"));
    const QRegularExpressionMatch found = fetchedAt.match(QString::fromLatin1(bytes.left(4096)));
    if (found.hasMatch()) {
        const QByteArray now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toLatin1();
        bytes.replace(found.capturedStart(), found.capturedLength(), "\"fetchedAt\":\"" + now + '"');
    }
    QFile out(QDir(scratch).filePath(QStringLiteral("world-cache.json")));
    return out.open(QIODevice::WriteOnly | QIODevice::Truncate) && out.write(bytes) == bytes.size();
}
