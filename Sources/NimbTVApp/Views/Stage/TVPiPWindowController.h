#pragma once
// TVPiPWindowController: picture in picture on Linux, made from the main window
// itself.
//
// The primary video item (a qml6glsink item) draws only inside the window whose
// GL context it was bound to, so the picture cannot move to a window of its
// own. Instead, starting picture in picture turns the main window into a
// frameless, always-on-top mini window (miniSize, bottom-right of the screen's
// available area, miniMargin from its edges) and sets the root QML's
// `pictureInPicture` property, which hides every piece of the window except the
// picture and a small restore button. The restore button and a double click on
// the picture emit the root's `pictureInPictureRestoreRequested()` signal; the
// controller then ends picture in picture and reports
// restoreUserInterfaceRequested(). Stopping puts back the window's previous
// flags, size limits, geometry, window state and visibility.
//
// Flags are changed while the window is hidden and the window is shown again:
// window managers honour decoration and stacking changes reliably only on a
// window being mapped, and the scene graph (with the sink's GL context) stays
// alive across hide and show.
//
// When the mini window is closed or hidden by anyone else, picture in picture
// ends: the window gets its previous flags back at once and stays hidden; its
// previous frame is put back when it is next shown (a frame set on a hidden X11
// window is not applied to the scene).
//
// Picture in picture is possible while the slot player has an item loaded
// (playing or paused) and the surface is bound to an item shown in a window.
//
// Threading: GUI thread only; signals are emitted synchronously.
// Ownership: the surface, its window and the player are borrowed and held
// weakly; a vanished window or player makes picture in picture impossible and
// ends a running one without touching anything.
// Errors: none; requests that cannot be met do nothing.

#include "TVPiPBridge.h"

#include <QPointer>
#include <QRect>
#include <QSize>

#include <optional>

class QQuickWindow;
class TVSlotPlayer;
class TVVideoSurface;

class TVPiPWindowController final : public TVPiPController
{
    Q_OBJECT
public:
    static constexpr QSize miniSize{384, 216};
    static constexpr int miniMargin = 16;
    // The root QML's property and signal this controller drives and listens to.
    static constexpr char rootProperty[] = "pictureInPicture";

    TVPiPWindowController(TVVideoSurface *surface, TVSlotPlayer *player, QObject *parent = nullptr);
    ~TVPiPWindowController() override;

    // The bridge's factory: a controller for a TVVideoSurface (nullptr for any
    // other surface), tied to `player`.
    static TVPiPBridge::ControllerFactory factory(TVSlotPlayer *player);

    // The mini window's frame inside a screen's available area.
    static QRect miniFrame(const QRect &available);

    bool isPictureInPicturePossible() const override;
    bool isPictureInPictureActive() const override { return m_saved.has_value(); }
    void startPictureInPicture() override;
    void stopPictureInPicture() override;

    // The window picture in picture uses: the one showing the surface's item.
    QQuickWindow *targetWindow() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void restoreRequestedFromWindow();

private:
    struct SavedWindow
    {
        Qt::WindowFlags flags;
        Qt::WindowStates states;
        QRect geometry;
        QSize minimumSize;
        QSize maximumSize;
        bool visible = false;
    };

    void finish(bool showAgain);
    void setRootProperty(bool on);

    QPointer<TVVideoSurface> m_surface;
    QPointer<TVSlotPlayer> m_player;
    QPointer<QQuickWindow> m_window; // the window while picture in picture runs
    std::optional<SavedWindow> m_saved;
    // A window closed during picture in picture: its frame, for the next show.
    QPointer<QQuickWindow> m_pendingWindow;
    std::optional<QRect> m_pendingFrame;
    bool m_changingWindow = false;
};
