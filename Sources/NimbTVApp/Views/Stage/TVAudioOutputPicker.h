#pragma once
// The audio output picker: the sound server's output devices (GStreamer's
// device monitor, class "Audio/Sink") as a list model for the top bar, and the
// choice of one for the primary slot. Every pipeline of the slot plays
// through a pulsesink made here (installed as the slot's audio sink factory
// before its first stream) for the chosen device; choosing a device sets the
// newest sink's "device", which moves the running stream to it.
//
// Without a PulseAudio-compatible server (no pulse devices, or no pulsesink
// plugin) the picker is unavailable: the slot keeps playbin's own choice and
// the top bar shows no picker.
//
// While GStreamer is still starting on its own thread the device monitor
// waits for it (TVGStreamer::whenInitialized): the picker is unavailable until
// then, and availableChanged tells when it becomes available; its sink
// factory is installed on the slot before the slot's first pipeline is made.
//
// Threading: GUI thread. Ownership: holds the monitor and a weak reference to
// the newest sink; the slot is borrowed (weakly) and each pipeline owns its
// sink.

#include <QAbstractListModel>
#include <QPointer>

typedef struct _GstDeviceMonitor GstDeviceMonitor;
typedef struct _GstElement GstElement;
class TVSlotPlayer;

class TVAudioOutputPicker : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(bool isAvailable READ isAvailable NOTIFY availableChanged)
    Q_PROPERTY(QString currentDevice READ currentDevice NOTIFY currentDeviceChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, DeviceRole, IsCurrentRole };

    explicit TVAudioOutputPicker(TVSlotPlayer *slot, QObject *parent = nullptr);

    // Whether a sound server is there to talk to (PULSE_SERVER, or the
    // native socket in the runtime folder). Asked first so that looking for
    // devices never starts a server of its own.
    static bool isSoundServerRunning();
    ~TVAudioOutputPicker() override;

    bool isAvailable() const { return m_available; }
    // The sound server's name of the chosen device; empty = the server's default.
    QString currentDevice() const { return m_current; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Reads the device list again (the menu does this as it opens).
    Q_INVOKABLE void refresh();
    // Sends the slot's sound to the device of row `row`; false for a bad row.
    Q_INVOKABLE bool choose(int row);
    // The sink element the slot's current pipeline plays through (a new
    // reference, or nullptr when unavailable or not yet playing).
    GstElement *sink() const;

signals:
    void currentDeviceChanged();
    void availableChanged();

private:
    struct Output
    {
        QString name;   // what the user reads
        QString device; // the server's sink name
    };
    QList<Output> readOutputs() const;
    void startMonitor();

    QPointer<TVSlotPlayer> m_slot;
    GstDeviceMonitor *m_monitor = nullptr;
    GstElement *makeSink();

    bool m_available = false;
    void *m_newestSink = nullptr; // GWeakRef* of the newest pulsesink
    QList<Output> m_outputs;
    QString m_current;
};
