#pragma once
// The release records the versions-and-logs sheet shows, newest first, with
// their texts in the sheet's language: version, build line, date, summary
// (may be empty) and detail lines.
//
// Threading: GUI thread.

#include "NimbLanguage.h"
#include "NimbReleaseLog.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class NimbReleaseRecordListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, VersionRole, BuildLineRole, DateRole, SummaryRole, DetailsRole };

    explicit NimbReleaseRecordListModel(QObject *parent = nullptr)
        : QAbstractListModel(parent)
    { }

    void setRecords(QList<NimbReleaseLogRecord> records, NimbLanguage language);
    const QList<NimbReleaseLogRecord> &records() const { return m_records; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<NimbReleaseLogRecord> m_records;
    NimbLanguage m_language = NimbLanguage::en;
};
