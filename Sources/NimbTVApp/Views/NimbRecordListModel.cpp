/*
 * Serves a small list of named-value records to a view and tells it as little as possible about a
 * change. Role numbers are positions in the fixed role list, offset by Qt::UserRole + 1;
 * roleNames() and data() must keep to the same offset.
 */
#include "NimbRecordListModel.h"

NimbRecordListModel::NimbRecordListModel(const QList<QByteArray> &roles, QObject *parent)
    : QAbstractListModel(parent), m_roles(roles)
{
}

int NimbRecordListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_records.size());
}

QVariant NimbRecordListModel::data(const QModelIndex &index, int role) const
{
    // With four roles, Qt::UserRole + 3 gives key 2, the third name; Qt::DisplayRole gives a
    // negative key and so an empty value.
    const int key = role - Qt::UserRole - 1;
    if (!index.isValid() || index.row() >= m_records.size() || key < 0 || key >= m_roles.size())
        return {};
    return m_records.at(index.row()).value(QString::fromLatin1(m_roles.at(key)));
}

QHash<int, QByteArray> NimbRecordListModel::roleNames() const
{
    QHash<int, QByteArray> names;
    for (qsizetype i = 0; i < m_roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + int(i), m_roles.at(i));
    return names;
}

void NimbRecordListModel::setRecords(const QList<QVariantMap> &records)
{
    if (records == m_records)
        return;
    if (records.size() == m_records.size()) {
        m_records = records;
        // Both lists being empty was caught as equal above, so a last row exists here. The count
        // is unchanged, so countChanged stays silent.
        emit dataChanged(index(0), index(int(m_records.size()) - 1));
        return;
    }
    beginResetModel();
    m_records = records;
    endResetModel();
    emit countChanged();
}
