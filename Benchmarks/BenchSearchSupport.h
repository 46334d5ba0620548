#pragma once
// What the per-keystroke search benchmarks share: the percentile of their
// samples, the read of a list model's rows as the view's delegates read them,
// and the world catalog file handed to the view model as its offline cache.
// Header-only.

#include <QAbstractItemModel>
#include <QDir>
#include <QFile>
#include <QString>

#include <algorithm>
#include <vector>

// The q-quantile (0...1) of the samples, nearest rank.
inline double benchPercentile(std::vector<double> samples, double q)
{
    std::sort(samples.begin(), samples.end());
    const size_t at = std::min(samples.size() - 1, size_t(q * double(samples.size() - 1) + 0.5));
    return samples[at];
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
inline bool benchPlaceWorldCache(const QString &catalogPath, const QString &scratch)
{
    QDir().mkpath(scratch);
    return QFile::copy(catalogPath, QDir(scratch).filePath(QStringLiteral("world-cache.json")));
}
