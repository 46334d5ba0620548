#pragma once
// TVChannelListModel: the channels the sidebar lists (the active profile's
// channels as its search leaves them), one row per channel in the search's
// order, with display texts and marks computed here.
//
// The view model calls setChannels() whenever the search result, the library,
// the recorder, the latency probes, the loaded guide (and the turn of its
// programmes) or the multiview slots change; an unchanged
// line-up (same ids in the same order) updates the rows in place
// (dataChanged), any other change resets the model.
//
// Threading: GUI thread. Ownership: owned by the view model.

#include "TVChannel.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QMap>
#include <QUuid>

#include <optional>

class TVChannelListModel : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Roles {
        ChannelIDRole = Qt::UserRole + 1,
        NumberTextRole,
        NameRole,
        CategoryGroupRole,
        SourceBadgeRole,
        LogoURLRole,
        IsFavoriteRole,
        IsActiveRole,
        HealthStatusRole,
        CurrentProgramTitleRole,
        ChannelIDTextRole, // the id as text without braces
        SourceKindRole, // raw source kind
        IsIPTVRole,
        FlagRole, // empty without a two-letter country code
        IsLiveRole,
        IsRecordingRole,
        SlotNumberRole, // the focused slot when it plays it, else the first visible one (1-based); 0 = none
        IsSlotFocusedRole,
        SecondLineRole,
        AccentHexRole,
        SymbolNameRole,
        ThumbnailURLRole, // the logo, else the current programme's picture
        ThumbnailFitRole, // "fitLogo" or "fillCover"
        ProgramsRole, // the first programmes: title, duration, offset, isCurrent
        ProgramCountRole,
        FilterDurationRole, // raw values of the smart filter
        FilterFreshnessRole,
        FilterLanguageRole,
        FilterQualityRole,
        SponsorBlockRole,
    };
    Q_ENUM(Roles)

    // What marks a row besides its channel.
    struct Marks
    {
        std::optional<QUuid> activeChannelID;
        bool isMultiview = false;
        int focusedSlotIndex = 0;
        QHash<QUuid, int> slotNumbers; // channel -> first visible slot playing it, 1-based
        std::optional<QUuid> focusedSlotChannelID; // what the focused slot plays
        QString recordingChannelKey; // empty while nothing records
        QMap<QUuid, int> latenciesMs;
        QHash<QUuid, QString> guideTitles; // channel -> the loaded guide's programme on now
        friend bool operator==(const Marks &, const Marks &) = default;
    };

    // Programmes an expanded row lists.
    static constexpr int listedProgramLimit = 8;

    explicit TVChannelListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_channels.size()); }
    const QList<TVChannel> &channels() const { return m_channels; }
    void setChannels(const QList<TVChannel> &channels, const Marks &marks);

    // The row's second line: for a probed IPTV stream its group ("IPTV" when
    // none) and latency ("News · 240 ms"); else the guide's programme on now;
    // else the current programme's title unless it only repeats the channel's
    // name; else, where the filter's quality chooses the stream, that quality
    // ("1080p" ... "Radio"). An IPTV stream or a local file plays whatever it
    // is, so such a channel says only its group (often nothing) until probed.
    static QString secondLine(const TVChannel &channel, std::optional<int> latencyMs, const QString &guideTitle = {});
    // The live marker: a live kind of channel that the probes or the stage's
    // reconnects have not found dead.
    static bool showsLive(const TVChannel &channel);
    // Whether the recorder's channel key names this channel (UUID text, any case, braces or not).
    static bool isRecordingKey(const QString &recordingChannelKey, const QUuid &channelID);
    // Active: in multiview the focused slot plays it (whatever other slot
    // plays it too); else it is the profile's active channel.
    static bool isActive(const TVChannel &channel, const Marks &marks);
    // The slot badge's number in multiview (0: none): the focused slot's
    // when it plays the channel, else the first visible slot playing it.
    static int slotNumber(const TVChannel &channel, const Marks &marks);

signals:
    void countChanged();

private:
    QList<TVChannel> m_channels;
    Marks m_marks;
};
