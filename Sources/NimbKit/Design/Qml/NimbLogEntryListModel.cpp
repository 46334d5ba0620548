/*
 * Holds a list of log entries and serves each as one row, working out the column texts when a view
 * asks for them. Content changes only through setEntries(), which resets the model, so views must
 * rebuild their rows and indexes kept from before are no longer valid.
 */
#include "NimbLogEntryListModel.h"

#include "NimbVersionLogsRules.h"

void NimbLogEntryListModel::setEntries(QList<NimbLogEntry> entries)
{
    beginResetModel();
    m_entries = std::move(entries);
    endResetModel();
    // Sent after the swap, so a handler that reads count gets the new size.
    emit countChanged();
}

int NimbLogEntryListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant NimbLogEntryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const NimbLogEntry &entry = m_entries.at(index.row());
    switch (role) {
    case IdRole:
        return entry.id;
    case TimeRole:
        return NimbVersionLogsRules::timeColumn(entry.timestamp);
    case LevelLabelRole:
        return entry.level.label();
    case LevelRole:
        return entry.level.rawValue();
    case CategoryRole:
        // A category "net" comes out as "[net]".
        return QStringLiteral("[%1]").arg(entry.category);
    case MessageRole:
    case Qt::DisplayRole:
        return entry.message;
    }
    return {};
}

QHash<int, QByteArray> NimbLogEntryListModel::roleNames() const
{
    return { { IdRole, "entryId" }, { TimeRole, "timeText" }, { LevelLabelRole, "levelLabel" }, { LevelRole, "level" },
        { CategoryRole, "categoryText" }, { MessageRole, "message" } };
}
