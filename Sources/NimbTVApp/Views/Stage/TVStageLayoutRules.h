#pragma once
// The main window's layout rules, computed from view-model state so the QML
// only binds: when the stage counts as empty, when the bottom control bar shows,
// how far the channel banner sits above the stage's bottom, where the
// full-window overlays start, how wide the top bar's leading clearance is,
// where each multiview tile lies and what the single stage's loading card says.
// StageChromeUIState is the window's transient chrome state (stage hover and
// the onboarding's quick-start topic).
//
// Threading: pure functions (any thread); the QML objects live on the GUI thread.

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace TVStageLayout {

struct BottomBarInputs
{
    bool hasWebBroadcast = false;
    bool stageIsEmpty = false;
    bool compactMiniTV = false;
    bool hovering = false;
    bool primaryIsPlaying = false;
    bool primaryIsTimeshiftPlayback = false;
};

struct BannerInsetInputs
{
    bool hasWebBroadcast = false;
    bool bottomBarVisible = false;
    bool primaryIsLiveStream = false;
    bool timeshiftEnabled = false;
    bool timeshiftAvailable = false;
};

// Empty: the active profile has no channels, nothing is loaded in the primary
// slot and no world channel plays.
bool isStageEmpty(int profileChannelCount, bool primaryHasProgram, bool hasWorldChannel);
bool isBottomControlBarVisible(const BottomBarInputs &in);
double osdBottomInset(const BannerInsetInputs &in);
// 16 in full screen (either flag), else 52.
double overlayTopInset(bool viewModelFullScreen, bool titlebarFullScreen);
// max(leadingClearance - 12, 0): the top bar's own 12-point padding counts.
double leadingClearanceWidth(double leadingClearance);

// Where the tile at `position` of the multiview grid lies in `area`. Dual is
// one row, quad two rows of two; the tiles of a row share its width and the
// rows share the height, so a lone tile takes its whole row and a quad grid
// with two tiles has one row. Empty for a position no visible slot reaches.
QRectF multiviewTileRect(bool quad, int visibleCount, int position, QSizeF area, double gap);

// The single stage's loading card label: empty while the channel banner is
// up; else a world channel as its flag, a blank and its name; else a profile
// channel as "CH 07 · News"; else empty.
QString singleStageLoadingLabel(bool bannerVisible, bool hasWorldChannel, const QString &worldCountryCode,
                                const QString &worldName,
                                std::optional<qint64> channelNumber, const QString &channelName);

} // namespace TVStageLayout

class TVStageLayoutRules : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit TVStageLayoutRules(QObject *parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE bool isStageEmpty(int profileChannelCount, bool primaryHasProgram, bool hasWorldChannel) const
    {
        return TVStageLayout::isStageEmpty(profileChannelCount, primaryHasProgram, hasWorldChannel);
    }
    Q_INVOKABLE bool isBottomControlBarVisible(bool hasWebBroadcast, bool stageIsEmpty, bool compactMiniTV,
                                               bool hovering, bool primaryIsPlaying,
                                               bool primaryIsTimeshiftPlayback) const
    {
        return TVStageLayout::isBottomControlBarVisible(
            {hasWebBroadcast, stageIsEmpty, compactMiniTV, hovering, primaryIsPlaying, primaryIsTimeshiftPlayback});
    }
    Q_INVOKABLE double osdBottomInset(bool hasWebBroadcast, bool bottomBarVisible, bool primaryIsLiveStream,
                                      bool timeshiftEnabled, bool timeshiftAvailable) const
    {
        return TVStageLayout::osdBottomInset(
            {hasWebBroadcast, bottomBarVisible, primaryIsLiveStream, timeshiftEnabled, timeshiftAvailable});
    }
    Q_INVOKABLE double overlayTopInset(bool viewModelFullScreen, bool titlebarFullScreen) const
    {
        return TVStageLayout::overlayTopInset(viewModelFullScreen, titlebarFullScreen);
    }
    Q_INVOKABLE double leadingClearanceWidth(double leadingClearance) const
    {
        return TVStageLayout::leadingClearanceWidth(leadingClearance);
    }
    // The channel number with at least two digits ("07").
    Q_INVOKABLE QString formattedChannelNumber(qint64 number) const;
    Q_INVOKABLE QRectF multiviewTileRect(bool quad, int visibleCount, int position, double width, double height,
                                         double gap) const
    {
        return TVStageLayout::multiviewTileRect(quad, visibleCount, position, QSizeF(width, height), gap);
    }
    // The view model's activeWorldChannel and activeChannel as QML reads them
    // (records as maps; anything else counts as none).
    Q_INVOKABLE QString singleStageLoadingLabel(bool bannerVisible, const QVariant &worldChannel,
                                                const QVariant &channel) const;
};

// Hover of the stage is tracked from the window's own pointer moves (an event
// filter on the hover area's window), not through Qt Quick's hover delivery:
// the GStreamer video item takes hover events for itself, and a hover handler
// above it would keep them from the controls beneath.
class StageChromeUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isHoveringStage READ isHoveringStage WRITE setHoveringStage NOTIFY isHoveringStageChanged)
    Q_PROPERTY(QString quickStartTopic READ quickStartTopic WRITE setQuickStartTopic NOTIFY quickStartTopicChanged)
    // The item whose area counts as the stage (the stage sets itself).
    Q_PROPERTY(QQuickItem *hoverArea READ hoverArea WRITE setHoverArea NOTIFY hoverAreaChanged)

public:
    explicit StageChromeUIState(QObject *parent = nullptr) : QObject(parent) {}

    bool isHoveringStage() const { return m_isHoveringStage; }
    void setHoveringStage(bool value);
    QString quickStartTopic() const { return m_quickStartTopic; }
    void setQuickStartTopic(const QString &value);
    QQuickItem *hoverArea() const { return m_hoverArea; }
    void setHoverArea(QQuickItem *item);

signals:
    void isHoveringStageChanged();
    void quickStartTopicChanged();
    void hoverAreaChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow(QQuickWindow *window);

    bool m_isHoveringStage = false;
    QString m_quickStartTopic;
    QPointer<QQuickItem> m_hoverArea;
    QPointer<QQuickWindow> m_window;
    QMetaObject::Connection m_windowConnection;
};
