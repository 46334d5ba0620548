/*
 * Computes the stage's visibility, insets, tile rectangles and loading label as plain functions of
 * their arguments, with early returns that set which condition wins. The QML-facing overload
 * unpacks variants into maps and passes typed values on to the namespace function. The chrome
 * state object instead reacts to events: setting a hover area picks the window to watch, and the
 * filter on that window turns pointer positions into the hover flag. Its setters signal only on a
 * real change.
 */
#include "TVStageLayoutRules.h"

#include "WorldIPTVCountry.h"

#include <QEvent>
#include <QMouseEvent>
#include <QQuickWindow>

#include <algorithm>

namespace TVStageLayout {

bool isStageEmpty(int profileChannelCount, bool primaryHasProgram, bool hasWorldChannel)
{
    return profileChannelCount <= 0 && !primaryHasProgram && !hasWorldChannel;
}

bool isBottomControlBarVisible(const BottomBarInputs &in)
{
    if (in.hasWebBroadcast || in.stageIsEmpty || in.compactMiniTV)
        return false;
    // Anything but running playback keeps the bar up without hover; during playback it needs hover
    // or timeshift playback.
    if (in.hovering || !in.primaryIsPlaying)
        return true;
    return in.primaryIsTimeshiftPlayback;
}

double osdBottomInset(const BannerInsetInputs &in)
{
    if (in.hasWebBroadcast)
        return 70;
    if (!in.bottomBarVisible)
        return 22;
    // Tested before the timeshift flags, so a stream that isn't live gets 112 even with both of
    // them set.
    if (!in.primaryIsLiveStream)
        return 112;
    if (in.timeshiftEnabled && in.timeshiftAvailable)
        return 140;
    return 112;
}

double overlayTopInset(bool viewModelFullScreen, bool titlebarFullScreen)
{
    return viewModelFullScreen || titlebarFullScreen ? 16 : 52;
}

double leadingClearanceWidth(double leadingClearance)
{
    return std::max(leadingClearance - 12.0, 0.0);
}

// Example: quad, 3 visible, area 1000 x 600, gap 10. Position 2 falls in row 1, which holds one
// tile, so it gets the full width of 1000, a height of (600 - 10) / 2 = 295 and the origin (0,
// 305).
QRectF multiviewTileRect(bool quad, int visibleCount, int position, QSizeF area, double gap)
{
    const int perRow = 2;
    // The clamp caps dual at two tiles however many slots are visible. With zero or fewer, the
    // check below rejects every position, so inRow and rows are at least 1 when they divide.
    const int shown = std::clamp(visibleCount, 0, quad ? 2 * perRow : perRow);
    if (position < 0 || position >= shown)
        return {};
    const int rows = (shown + perRow - 1) / perRow;
    const int row = position / perRow;
    const int inRow = std::min(perRow, shown - row * perRow);
    const int column = position % perRow;
    const double width = std::max(0.0, (area.width() - gap * (inRow - 1)) / inRow);
    const double height = std::max(0.0, (area.height() - gap * (rows - 1)) / rows);
    return QRectF(column * (width + gap), row * (height + gap), width, height);
}

QString singleStageLoadingLabel(bool bannerVisible, bool hasWorldChannel, const QString &worldCountryCode,
                                const QString &worldName,
                                std::optional<qint64> channelNumber, const QString &channelName)
{
    if (bannerVisible)
        return {};
    if (hasWorldChannel)
        return WorldIPTVCountryHelper::flag(worldCountryCode) + QLatin1Char(' ') + worldName;
    if (channelNumber)
        return QStringLiteral("CH %1 · ").arg(*channelNumber, 2, 10, QLatin1Char('0')) + channelName;
    return {};
}

} // namespace TVStageLayout

QString TVStageLayoutRules::formattedChannelNumber(qint64 number) const
{
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

// An empty map means no world channel. Without a channelNumber key the number stays unset, so the
// label is empty even if the map has a name.
QString TVStageLayoutRules::singleStageLoadingLabel(bool bannerVisible, const QVariant &worldChannel,
                                              const QVariant &channel) const
{
    const QVariantMap world = worldChannel.toMap();
    const QVariantMap profile = channel.toMap();
    const QVariant number = profile.value(QStringLiteral("channelNumber"));
    return TVStageLayout::singleStageLoadingLabel(
        bannerVisible, !world.isEmpty(), world.value(QStringLiteral("countryCode")).toString(),
        world.value(QStringLiteral("name")).toString(),
        number.isValid() ? std::optional<qint64>(number.toLongLong()) : std::nullopt,
        profile.value(QStringLiteral("name")).toString());
}

void StageChromeUIState::setHoveringStage(bool value)
{
    if (m_isHoveringStage == value)
        return;
    m_isHoveringStage = value;
    emit isHoveringStageChanged();
}

void StageChromeUIState::setQuickStartTopic(const QString &value)
{
    if (m_quickStartTopic == value)
        return;
    m_quickStartTopic = value;
    emit quickStartTopicChanged();
}

void StageChromeUIState::setHoverArea(QQuickItem *item)
{
    if (m_hoverArea == item)
        return;
    // Drops the old item's connection first; otherwise that item changing windows would still
    // redirect the filter.
    if (m_windowConnection)
        disconnect(m_windowConnection);
    m_hoverArea = item;
    watchWindow(item ? item->window() : nullptr);
    if (item)
        m_windowConnection = connect(item, &QQuickItem::windowChanged, this,
                                     [this](QQuickWindow *window) { watchWindow(window); });
    emit hoverAreaChanged();
}

// Keeps the filter on one window at a time. With no window no Leave event can arrive, so hover is
// cleared here.
void StageChromeUIState::watchWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    if (m_window)
        m_window->removeEventFilter(this);
    m_window = window;
    if (m_window)
        m_window->installEventFilter(this);
    else
        setHoveringStage(false);
}

bool StageChromeUIState::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            bool inside = false;
            // A hidden or destroyed hover area counts as not hovered, from the next pointer event
            // on.
            if (m_hoverArea && m_hoverArea->isVisible()) {
                // The event carries scene coordinates, while contains() expects the item's own.
                const QPointF local = m_hoverArea->mapFromScene(mouse->scenePosition());
                inside = m_hoverArea->contains(local);
            }
            setHoveringStage(inside);
            break;
        }
        case QEvent::Leave:
            setHoveringStage(false);
            break;
        default:
            break;
        }
    }
    // Returning true would swallow the event before the window could deliver it to its items.
    return false; // only watching
}
