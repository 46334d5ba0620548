/*
 * Presents a list of release records to QML as rows with named roles. The whole list and its
 * language are replaced together inside a model reset, and a row's texts are worked out anew on
 * each read, so a language change needs another call to setRecords.
 */
#include "NimbReleaseRecordListModel.h"

#include "NimbVersionLogsRules.h"

void NimbReleaseRecordListModel::setRecords(QList<NimbReleaseLogRecord> records, NimbLanguage language)
{
    beginResetModel();
    m_records = std::move(records);
    m_language = language;
    endResetModel();
    // Sent after the reset has ended, so a handler that reads count gets the new size. It is sent
    // even when the size stays the same.
    emit countChanged();
}

int NimbReleaseRecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant NimbReleaseRecordListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_records.size())
        return {};
    const NimbReleaseLogRecord &record = m_records.at(index.row());
    switch (role) {
    case IdRole:
        return record.id();
    case VersionRole:
    case Qt::DisplayRole:
        return QStringLiteral("v") + record.toVersion;
    case BuildLineRole:
        return NimbVersionLogsRules::releaseBuildLine(record.toBuild, record.bumpKind, record.section);
    case DateRole:
        return record.shortDate();
    case SummaryRole:
        return record.localizedSummary(m_language);
    case DetailsRole:
        return record.localizedDetails(m_language);
    }
    return {};
}

QHash<int, QByteArray> NimbReleaseRecordListModel::roleNames() const
{
    return { { IdRole, "recordId" }, { VersionRole, "versionText" }, { BuildLineRole, "buildLine" },
        { DateRole, "dateText" }, { SummaryRole, "summary" }, { DetailsRole, "details" } };
}
