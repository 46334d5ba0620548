#pragma once
// TVBroadcastSourceListModel: the sources of what plays on the main stage, for
// the stage's source picker: one row per source (the world channel's mirrors,
// the profile channel's addresses, its catalog twin's streams, the web player,
// YouTube Live) with the one playing marked, the picker's badge and the
// switch to a chosen source or the next one.
//
// The list is the view model's, worked out again when what plays changes
// (channel, mirror, stream address, web page, catalog, language); the rows are
// that list as it stands.
//
// Threading: GUI thread (created by the QML engine or a test).

#include "TVBroadcastSourceResolver.h"
#include "ViewModelLink.h"

#include <QAbstractListModel>
#include <QtQml/qqmlregistration.h>

class NimbTVViewModel;

class TVBroadcastSourceListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(int count READ count NOTIFY sourcesChanged)
    Q_PROPERTY(QString badge READ badge NOTIFY sourcesChanged)
    Q_PROPERTY(QString activeSourceID READ activeSourceID NOTIFY sourcesChanged) // empty: none plays

public:
    enum Roles {
        SourceIDRole = Qt::UserRole + 1,
        TitleRole,
        ShortLabelRole,
        HostLabelRole, // empty = none
        HealthRole,    // the source's health word; empty = unknown
        KindRole,      // "iptv", "web" or "youtube"
        IsActiveRole,
    };
    Q_ENUM(Roles)

    explicit TVBroadcastSourceListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    NimbTVViewModel *viewModel() const;
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const;
    void setViewModelObject(QObject *object);
    int count() const { return int(m_sources.size()); }
    QString badge() const { return m_badge; }
    QString activeSourceID() const { return m_activeID; }

    // Plays the source of that id (nothing for an id not listed).
    Q_INVOKABLE void choose(const QString &sourceID);
    // Plays the next usable source, or says there is none.
    Q_INVOKABLE void chooseNext();

signals:
    void viewModelChanged();
    void sourcesChanged();

private:
    // Reads the list, the playing source and the badge again; resets the rows
    // only when the list itself changed.
    void refresh();

    ViewModelLink m_link;
    QList<TVBroadcastSourceOption> m_sources;
    QString m_activeID;
    QString m_badge;
};
