#pragma once
// WorldChannelResultsModel: the first `displayLimit` channels of the view
// model's filtered world list, one row per channel with what a world channel
// row or atlas card shows (marks, stars, quality, mirrors, country and
// category) worked out here.
//
// The rows are read from the view model's list when asked for; nothing is
// copied (the model holds the list shown, shared, to tell which rows a new
// list changes). A new filtered list changes in place only the rows whose
// channel record changed and adds or removes rows at the end (the views keep
// their delegates, and a delegate whose channel stayed is not touched); a
// higher limit appends rows, a lower one removes them; favourites, health,
// pins, the playing channel, the recorder and the language update the rows in
// place; a filter change updates the dial numbers only, and only when they
// come or go.
//
// What a card shows is read many times while typing: the localized country
// names and the channels' curated popularity are remembered here (dropped when
// the countries or the language change; the curated score depends only on the
// channel's names). A logo address the view reports as failed is not handed out
// again while this model lives (the row shows no logo, so its card asks for
// nothing on each keystroke); a new model, as each opening of the atlas
// makes, tries every address again.
//
// Threading: GUI thread (created by the QML engine or a test).

#include "ViewModelLink.h"
#include "WorldIPTVChannelSelection.h"

#include <optional>

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QtQml/qqmlregistration.h>

class NimbTVViewModel;
struct WorldIPTVChannel;

class WorldChannelResultsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(int displayLimit READ displayLimit WRITE setDisplayLimit NOTIFY displayLimitChanged)
    Q_PROPERTY(int count READ count NOTIFY countsChanged)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY countsChanged)
    Q_PROPERTY(int remainingCount READ remainingCount NOTIFY countsChanged)
    // Rows carry their 1-based position as a dial number: a country is chosen,
    // the order is the country order and the query is blank.
    Q_PROPERTY(bool showsDialNumbers READ showsDialNumbers NOTIFY countsChanged)

public:
    enum Roles {
        ChannelIDRole = Qt::UserRole + 1,
        NameRole,
        FlagRole,
        LogoURLRole,
        SymbolNameRole,
        DialNumberRole, // 0 = none
        IsPlayingRole,
        IsFavoriteRole,
        IsPinnedRole,
        HealthRole, // "unknown", "checking", "healthy", "dead"
        StarsRole,
        QualityLabelRole, // empty = none
        IsHDRole,
        StreamCountRole,
        CategoryNameRole,
        ShowsWebPlayerShortcutRole, // the channel has an official (http or https) web player
        ShowsYouTubeShortcutRole,
        IsRecordingRole,
        // The country's localized name; the raw code when the catalog has no such country.
        CountryNameRole,
        // The flag as a cached picture's address (WorldFlagImageProvider).
        FlagImageRole,
    };
    Q_ENUM(Roles)

    explicit WorldChannelResultsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QHash<int, QByteArray> roleNames() const override;

    NimbTVViewModel *viewModel() const;
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const;
    void setViewModelObject(QObject *object);
    int displayLimit() const { return m_displayLimit; }
    void setDisplayLimit(int limit);
    int count() const { return m_rows; }
    int totalCount() const;
    int remainingCount() const { return totalCount() - m_rows; }
    bool showsDialNumbers() const;

    // The channel id of a row; empty outside the rows.
    Q_INVOKABLE QString channelIDAt(int row) const;
    // The picture at this logo address could not be had: rows stop offering it.
    Q_INVOKABLE void markLogoFailed(const QString &address);

signals:
    void viewModelChanged();
    void displayLimitChanged();
    void countsChanged();

private:
    void followList();
    void fitToLimit();
    void refreshRows();
    void refreshDialNumbers();
    const WorldIPTVChannel *channelAt(int row) const;
    QString countryName(const QString &code) const;
    int stars(const WorldIPTVChannel &channel) const;

    ViewModelLink m_link;
    int m_displayLimit = 80;
    int m_rows = 0;
    // The list the rows were last told from: a row whose record is the same
    // object in the new list is unchanged. Holding it keeps those records alive
    // while the lists are compared.
    WorldIPTVChannelSelection m_shown;
    bool m_showsDialNumbers = false;
    // Caches of what data() works out (filled lazily, hence mutable).
    mutable QHash<QString, QString> m_countryNames;
    mutable QHash<QString, std::optional<int>> m_curatedScores; // by name and alternative names
    QSet<QString> m_failedLogos;
};
