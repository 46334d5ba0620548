/*
 * Holds the stage's layout rules as functions of their inputs alone, and tracks whether the mouse
 * is over the stage. Hovering is worked out by an event filter on the window that holds the hover
 * area; the filter moves along when the area or its window changes.
 */
#include "TVStageRules.h"

#include <QEvent>
#include <QMouseEvent>
#include <QQuickWindow>

#include <algorithm>

namespace TVStageLayout {

bool isStageEmpty(int profileChannelCount, bool primaryHasProgram, bool hasWorldChannel)
{
    return profileChannelCount <= 0 && !primaryHasProgram && !hasWorldChannel;
}

// The first test outranks the rest: hovering does not bring the bar back in compact mode.
// Otherwise, while the primary plays and nothing hovers, only timeshift playback keeps it visible.
bool isBottomControlBarVisible(const BottomBarInputs &in)
{
    if (in.hasWebBroadcast || in.stageIsEmpty || in.compactMiniTV)
        return false;
    if (in.hovering || !in.primaryIsPlaying)
        return true;
    return in.primaryIsTimeshiftPlayback;
}

// The order of the tests decides. The timeshift inputs count only for a live stream with the bar
// visible: both true give 140, either one false gives 112.
double osdBottomInset(const BannerInsetInputs &in)
{
    if (in.hasWebBroadcast)
        return 70;
    if (!in.bottomBarVisible)
        return 22;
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

// 80 gives 68; 10 would give -2 and is held at 0.
double leadingClearanceWidth(double leadingClearance)
{
    return std::max(leadingClearance - 12.0, 0.0);
}

} // namespace TVStageLayout

QString TVStageRules::formattedChannelNumber(qint64 number) const
{
    // Two is a minimum width: 7 becomes "07", while 123 stays "123".
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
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
    // The former item's connection goes first; otherwise its later window changes would still move
    // the filter.
    if (m_windowConnection)
        disconnect(m_windowConnection);
    m_hoverArea = item;
    watchWindow(item ? item->window() : nullptr);
    if (item)
        m_windowConnection = connect(item, &QQuickItem::windowChanged, this,
                                     [this](QQuickWindow *window) { watchWindow(window); });
    emit hoverAreaChanged();
}

// Keeps the filter on one window at a time. With no window left, no Leave event can arrive to end
// the hover, so it is reset here.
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
            // A hidden area counts as outside, but this is looked at only when a mouse event
            // arrives: hiding the area does not by itself change the state.
            if (m_hoverArea && m_hoverArea->isVisible()) {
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
    return false; // only watching
}
