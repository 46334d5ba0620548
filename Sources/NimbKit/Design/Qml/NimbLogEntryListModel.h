#pragma once
// The log lines the versions-and-logs sheet shows, newest first, with the
// columns already worked out: time, level label and raw level, category and
// message. Replaced whole on every reload.
//
// Threading: GUI thread.

#include "NimbAppLogger.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class NimbLogEntryListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, TimeRole, LevelLabelRole, LevelRole, CategoryRole, MessageRole };

    explicit NimbLogEntryListModel(QObject *parent = nullptr)
        : QAbstractListModel(parent)
    { }

    void setEntries(QList<NimbLogEntry> entries);
    const QList<NimbLogEntry> &entries() const { return m_entries; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    QList<NimbLogEntry> m_entries;
};
