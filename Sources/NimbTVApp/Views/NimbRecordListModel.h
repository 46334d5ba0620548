#pragma once
// NimbRecordListModel: a short list of records for a view (menu entries,
// chips, source rows), each record a set of named values; the role names are
// fixed when the model is made. setRecords() changes nothing when the records
// are the same, updates the rows in place when only values changed, and resets
// the model otherwise.
//
// Threading: GUI thread.

#include <QAbstractListModel>
#include <QList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class NimbRecordListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    NimbRecordListModel(const QList<QByteArray> &roles, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_records.size()); }
    const QList<QVariantMap> &records() const { return m_records; }
    void setRecords(const QList<QVariantMap> &records);

signals:
    void countChanged();

private:
    QList<QByteArray> m_roles;
    QList<QVariantMap> m_records;
};
