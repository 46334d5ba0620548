/*
 * Lets desktop media keys and players control playback over D-Bus. Two adaptors, children of the
 * player object, carry the two MPRIS interfaces; registerOn exports them at one object path and
 * then takes the bus name. An incoming command goes from the player adaptor through later() to a
 * hook, while a property read calls its hook directly. In the other direction,
 * playbackStateChanged compares the current state with the last one sent and signals only a
 * difference.
 */
#include "NimbMprisPlayer.h"

#include <QDBusAbstractAdaptor>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QPointer>
#include <QTimer>

namespace {
// Must match the D-Bus Interface class info of NimbMprisPlayerAdaptor, or clients would tie the
// change signal to another interface.
constexpr auto playerInterface = "org.mpris.MediaPlayer2.Player";
} // namespace

// org.mpris.MediaPlayer2: identity only; the player neither raises nor quits
// the application from outside.
class NimbMprisRootAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ canQuit)
    Q_PROPERTY(bool CanRaise READ canRaise)
    Q_PROPERTY(bool HasTrackList READ hasTrackList)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supportedUriSchemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supportedMimeTypes)
public:
    explicit NimbMprisRootAdaptor(NimbMprisPlayer *parent) : QDBusAbstractAdaptor(parent) {}
    bool canQuit() const { return false; }
    bool canRaise() const { return false; }
    bool hasTrackList() const { return false; }
    QString identity() const { return QStringLiteral("NimbTV"); }
    QString desktopEntry() const { return QStringLiteral("nimbtv"); }
    QStringList supportedUriSchemes() const { return {}; }
    QStringList supportedMimeTypes() const { return {}; }
public slots:
    // Empty to agree with CanRaise and CanQuit, which answer false.
    void Raise() {}
    void Quit() {}
};

// Translates D-Bus calls and property reads into calls on the player object. That object is also
// the parent and deletes this adaptor, so a plain pointer to it is enough.
class NimbMprisPlayerAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate WRITE setRate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE setVolume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(double MinimumRate READ rate)
    Q_PROPERTY(double MaximumRate READ rate)
    Q_PROPERTY(bool CanGoNext READ yes)
    Q_PROPERTY(bool CanGoPrevious READ yes)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ no)
    Q_PROPERTY(bool CanControl READ yes)
public:
    explicit NimbMprisPlayerAdaptor(NimbMprisPlayer *parent) : QDBusAbstractAdaptor(parent), m_player(parent) {}
    QString playbackStatus() const { return m_player->playbackStatus(); }
    // Also read for MinimumRate and MaximumRate: equal limits of 1.0 tell clients that the speed
    // is fixed, and setRate ignores what they write.
    double rate() const { return 1.0; }
    void setRate(double) {}
    QVariantMap metadata() const { return m_player->metadata(); }
    double volume() const { return 1.0; }
    void setVolume(double) {}
    qlonglong position() const { return 0; }
    bool yes() const { return true; }
    bool no() const { return false; }
public slots:
    // The slots only queue their hook, so the caller's D-Bus reply does not wait for the action.
    void PlayPause() { m_player->later(m_player->hooks().playPause); }
    void Play() { m_player->later(m_player->hooks().play); }
    void Pause() { m_player->later(m_player->hooks().pause); }
    // Hooks has no stop action, so Stop pauses.
    void Stop() { m_player->later(m_player->hooks().pause); }
    void Next() { m_player->later(m_player->hooks().next); }
    void Previous() { m_player->later(m_player->hooks().previous); }
    // Ignored, in line with CanSeek being false.
    void Seek(qlonglong) {}
    void SetPosition(const QDBusObjectPath &, qlonglong) {}
    void OpenUri(const QString &) {}
signals:
    void Seeked(qlonglong position);

private:
    NimbMprisPlayer *m_player;
};

NimbMprisPlayer::NimbMprisPlayer(Hooks hooks, QObject *parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_bus(QString())
{
    // ExportAdaptors looks for adaptors among the object's children, so both must exist before
    // registerOn exports it.
    new NimbMprisRootAdaptor(this);
    new NimbMprisPlayerAdaptor(this);
}

NimbMprisPlayer::~NimbMprisPlayer()
{
    // Runs before the members and child adaptors are destroyed, so the object leaves the bus while
    // its hooks still exist.
    unregister();
}

bool NimbMprisPlayer::registerOn(const QDBusConnection &bus, const QString &name)
{
    // Must come before m_bus is replaced, because the earlier name and object have to be released
    // on the connection that holds them. If the new registration then fails, the object is
    // registered nowhere.
    unregister();
    m_bus = bus;
    if (!m_bus.isConnected()) {
        m_error = QStringLiteral("no session bus");
        return false;
    }
    // The object is exported before the name is taken, so a client that sees the name appear can
    // call it at once.
    if (!m_bus.registerObject(QString::fromLatin1(objectPath), this, QDBusConnection::ExportAdaptors)) {
        m_error = m_bus.lastError().message();
        return false;
    }
    const QString service = QStringLiteral("org.mpris.MediaPlayer2.") + name;
    if (!m_bus.registerService(service)) {
        m_error = m_bus.lastError().message();
        // m_registered is still false here, so unregister() would not undo the export later.
        m_bus.unregisterObject(QString::fromLatin1(objectPath));
        return false;
    }
    m_serviceName = service;
    m_registered = true;
    return true;
}

void NimbMprisPlayer::unregister()
{
    // Makes a repeated call harmless, as when the destructor follows an explicit unregister().
    if (!m_registered)
        return;
    m_bus.unregisterService(m_serviceName);
    m_bus.unregisterObject(QString::fromLatin1(objectPath));
    m_registered = false;
}

QString NimbMprisPlayer::playbackStatus() const
{
    // A missing isPlaying hook counts as paused; "Stopped" is never reported.
    return m_hooks.isPlaying && m_hooks.isPlaying() ? QStringLiteral("Playing") : QStringLiteral("Paused");
}

QVariantMap NimbMprisPlayer::metadata() const
{
    QVariantMap map;
    // MPRIS requires the track id to be an object path, and NoTrack is its value for no particular
    // track. Without a title it is the map's only entry.
    map.insert(QStringLiteral("mpris:trackid"),
               QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack"))));
    const QString title = m_hooks.title ? m_hooks.title() : QString();
    if (!title.isEmpty())
        map.insert(QStringLiteral("xesam:title"), title);
    return map;
}

void NimbMprisPlayer::later(const std::function<void()> &action)
{
    // Calling an empty std::function would throw, so a hook left unset makes its command do
    // nothing.
    if (!action)
        return;
    QPointer<NimbMprisPlayer> self(this);
    // The lambda holds its own copy of the action, and `this` as context cancels the timer when
    // the object is destroyed first.
    QTimer::singleShot(0, this, [self, action] {
        if (self)
            action();
    });
}

void NimbMprisPlayer::playbackStateChanged()
{
    if (!m_registered)
        return;
    const QString status = playbackStatus();
    const QVariantMap data = metadata();
    // Two calls with "Playing" and the same title send one signal; a new title alone sends
    // another.
    if (status == m_lastStatus && data == m_lastMetadata)
        return;
    m_lastStatus = status;
    m_lastMetadata = data;
    // Qt does not send PropertiesChanged for adaptor properties by itself, so the signal is built
    // by hand. Its arguments must be the interface, the changed values and the names of
    // invalidated properties, in that order; the last list is empty because the new values travel
    // along.
    QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(objectPath),
                                                     QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("PropertiesChanged"));
    QVariantMap changed;
    changed.insert(QStringLiteral("PlaybackStatus"), status);
    changed.insert(QStringLiteral("Metadata"), data);
    signal << QString::fromLatin1(playerInterface) << changed << QStringList();
    m_bus.send(signal);
}

#include "NimbMprisPlayer.moc"
