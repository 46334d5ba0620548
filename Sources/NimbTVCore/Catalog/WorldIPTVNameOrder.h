#pragma once
// Locale-aware, case-insensitive ordering of names for the catalog's lists, with
// keys computed once per name so large sorts stay cheap. In the C locale (no
// collation rules) names are compared case-folded.
//
// Create one per sort and use it on one thread.

#include <QCollator>
#include <QList>
#include <QString>

#include <algorithm>
#include <numeric>
#include <optional>

class WorldIPTVNameOrder
{
public:
    struct Key
    {
        std::optional<QCollatorSortKey> collated;
        QString folded;
    };

    WorldIPTVNameOrder()
    {
        m_collator.setCaseSensitivity(Qt::CaseInsensitive);
        m_plain = m_collator.locale().language() == QLocale::C;
    }

    Key key(const QString &name) const
    {
        if (m_plain)
            return {std::nullopt, name.toCaseFolded()};
        return {m_collator.sortKey(name), {}};
    }

    static int compare(const Key &a, const Key &b)
    {
        if (a.collated && b.collated)
            return a.collated->compare(*b.collated);
        return a.folded.compare(b.folded);
    }

private:
    QCollator m_collator;
    bool m_plain = false;
};

// Stable order of records by count (highest first), then name (locale-aware,
// case-insensitive). T has `channelCount` and `name`.
template <typename T> void sortByCountThenName(QList<T> &list, const WorldIPTVNameOrder &order = WorldIPTVNameOrder())
{
    QList<WorldIPTVNameOrder::Key> keys;
    keys.reserve(list.size());
    for (const T &item : list)
        keys.append(order.key(item.name));
    QList<qsizetype> indices(list.size());
    std::iota(indices.begin(), indices.end(), 0);
    std::stable_sort(indices.begin(), indices.end(), [&](qsizetype a, qsizetype b) {
        if (list[a].channelCount != list[b].channelCount)
            return list[a].channelCount > list[b].channelCount;
        return WorldIPTVNameOrder::compare(keys[a], keys[b]) < 0;
    });
    QList<T> sorted;
    sorted.reserve(list.size());
    for (qsizetype i : indices)
        sorted.append(std::move(list[i]));
    list = std::move(sorted);
}
