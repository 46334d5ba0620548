/*
 * Keeps the records oldest first: push appends and trims at the front, while latest and pop work
 * at the back. restoreChannels and clampedPosition are static and use only the values passed in,
 * never the stored records.
 */
#include "TVDeletionUndoStack.h"

#include "NimbText.h"
#include "TVGuideHelper.h"

#include <QSet>

#include <algorithm>

qsizetype TVDeletedItem::clampedPosition(qint64 index, qsizetype count)
{
    // In a list of 3, index -2 gives 0 and index 7 gives 3, which appends. The comparison is made
    // in 64 bits, so narrowing happens only once the index is known to be below count.
    if (index <= 0)
        return 0;
    return index >= qint64(count) ? count : qsizetype(index);
}

QString TVUndoRecord::localizedSummary(NimbLanguage language) const
{
    return nimbText(summaryEN, summaryTR, language);
}

TVDeletionUndoStack::TVDeletionUndoStack(qint64 maxCapacity)
    : m_maxCapacity(std::max<qint64>(maxCapacity, 1))
{
}

std::optional<TVUndoRecord> TVDeletionUndoStack::latest() const
{
    if (m_records.isEmpty())
        return std::nullopt;
    return m_records.last();
}

void TVDeletionUndoStack::push(TVUndoRecord record)
{
    m_records.append(std::move(record));
    // The capacity is at least 1, so the record just added survives the trim.
    if (qint64(m_records.size()) > m_maxCapacity)
        m_records.remove(0, m_records.size() - qsizetype(m_maxCapacity));
}

std::optional<TVUndoRecord> TVDeletionUndoStack::pop()
{
    if (m_records.isEmpty())
        return std::nullopt;
    return m_records.takeLast();
}

QList<TVChannel> TVDeletionUndoStack::restoreChannels(const QList<TVDeletedItem::IndexedChannel> &entries,
                                                      const QList<TVChannel> &channels)
{
    QSet<QUuid> present;
    for (const TVChannel &c : channels)
        present.insert(c.id);

    QList<TVDeletedItem::IndexedChannel> sorted = entries;
    // Lower positions must be filled first for later indexes to fit. With B (1) and C (2) gone
    // from A B C D, inserting B then C into A D gives A B C D; the reverse order would give A B D
    // C.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto &a, const auto &b) { return a.index < b.index; });

    QList<TVChannel> result = channels;
    for (const auto &entry : sorted) {
        if (present.contains(entry.channel.id))
            continue;
        present.insert(entry.channel.id);
        result.insert(TVDeletedItem::clampedPosition(entry.index, result.size()), entry.channel);
    }
    return TVGuideHelper::renumbered(std::move(result));
}
