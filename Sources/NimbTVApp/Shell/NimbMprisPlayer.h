#pragma once
// The media keys on Linux: an MPRIS2 player on the session bus
// (org.mpris.MediaPlayer2.<name>, object /org/mpris/MediaPlayer2) that desktop
// media-key daemons and shells call. PlayPause, Next and Previous (and Play,
// Pause and Stop, which the protocol requires beside PlayPause) answer at once
// and run their action on a later turn of the GUI event loop, only while this
// object lives. Properties are read on demand through the hooks;
// playbackStateChanged() announces PlaybackStatus and Metadata when they changed.
//
// Threading: GUI thread. Errors: a bus or name that cannot be had is logged
// once by the caller (isRegistered() false); nothing else changes.

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

class NimbMprisPlayer : public QObject
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void()> playPause;
        std::function<void()> play;
        std::function<void()> pause;
        std::function<void()> next;
        std::function<void()> previous;
        std::function<bool()> isPlaying;
        std::function<QString()> title;
    };

    static constexpr const char *objectPath = "/org/mpris/MediaPlayer2";

    NimbMprisPlayer(Hooks hooks, QObject *parent = nullptr);
    ~NimbMprisPlayer() override;

    // Exports the object and takes "org.mpris.MediaPlayer2.<name>"; false when
    // the bus is not connected or the name is taken.
    bool registerOn(const QDBusConnection &bus, const QString &name);
    void unregister();
    bool isRegistered() const { return m_registered; }
    QString errorText() const { return m_error; }

    // Sends PropertiesChanged for PlaybackStatus and Metadata.
    void playbackStateChanged();

    // Read by the adaptors.
    const Hooks &hooks() const { return m_hooks; }
    QString playbackStatus() const;
    QVariantMap metadata() const;
    // Runs `action` on a later turn of the event loop while this object lives.
    void later(const std::function<void()> &action);

private:
    Hooks m_hooks;
    QDBusConnection m_bus;
    QString m_serviceName;
    bool m_registered = false;
    QString m_error;
    QString m_lastStatus;
    QVariantMap m_lastMetadata;
};
