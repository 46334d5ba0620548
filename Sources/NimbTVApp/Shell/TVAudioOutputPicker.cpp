/*
 * Lists the sound server's output devices as a list model and sends the slot player's audio to the
 * one chosen. The constructor settles once whether picking is possible: it needs a running server,
 * at least one output, and a pipeline not yet past READY, into which it puts a pulsesink of its
 * own. That sink is the switch for what follows: without m_sink, refresh() and choose() do
 * nothing.
 */
#include "TVAudioOutputPicker.h"

#include "NimbAppLogger.h"
#include "TVPlaybackBackend.h"
#include "TVSlotPlayer.h"

#include <QFileInfo>

#include <algorithm>

#include <gst/gst.h>

namespace {
NimbAppLogger &logger()
{
    return NimbAppLogger::shared(QStringLiteral("NimbTV"));
}

// The server's name of a pulse device; empty for devices of other providers.
QString pulseName(GstDevice *device)
{
    // Checked first because g_object_get() on a property the class lacks logs a GLib warning.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name"))
        return {};
    gchar *name = nullptr;
    g_object_get(device, "internal-name", &name, nullptr);
    const QString out = QString::fromUtf8(name);
    g_free(name);
    return out;
}
} // namespace

bool TVAudioOutputPicker::isSoundServerRunning()
{
    // PULSE_SERVER may name a remote server, so no socket is looked for when it is set. Otherwise,
    // with XDG_RUNTIME_DIR=/run/user/1000, the test is for /run/user/1000/pulse/native.
    if (!qEnvironmentVariableIsEmpty("PULSE_SERVER"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/pulse/native")).exists();
}

TVAudioOutputPicker::TVAudioOutputPicker(TVSlotPlayer *slot, QObject *parent)
    : QAbstractListModel(parent), m_slot(slot)
{
    if (!isSoundServerRunning())
        return;
    m_monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(m_monitor, "Audio/Sink", nullptr);
    if (!gst_device_monitor_start(m_monitor)) {
        // Cleared so that the destructor does not stop and unref a monitor that never started.
        gst_object_unref(m_monitor);
        m_monitor = nullptr;
        return;
    }
    m_outputs = readOutputs();
    GstElement *pipeline = slot && slot->backend() ? slot->backend()->pipeline() : nullptr;
    if (m_outputs.isEmpty() || !pipeline) {
        logger().info(QStringLiteral("No sound server outputs: the audio output picker is off"),
                      QStringLiteral("audio"));
        return;
    }
    GstState state = GST_STATE_NULL;
    // A timeout of 0 reads the current state without waiting for a change in progress. A pipeline
    // already PAUSED or PLAYING gets no new sink.
    gst_element_get_state(pipeline, &state, nullptr, 0);
    GstElement *sink = state <= GST_STATE_READY ? gst_element_factory_make("pulsesink", "primary-audio-sink") : nullptr;
    if (!sink) {
        logger().warn(QStringLiteral("pulsesink not available: the audio output picker is off"),
                      QStringLiteral("audio"));
        m_outputs.clear();
        return;
    }
    // The new sink's reference is floating and the pipeline takes it over, so the destructor does
    // not unref it.
    g_object_set(pipeline, "audio-sink", sink, nullptr);
    m_sink = sink;
}

TVAudioOutputPicker::~TVAudioOutputPicker()
{
    if (m_monitor) {
        gst_device_monitor_stop(m_monitor);
        gst_object_unref(m_monitor);
    }
}

QList<TVAudioOutputPicker::Output> TVAudioOutputPicker::readOutputs() const
{
    QList<Output> out;
    if (!m_monitor)
        return out;
    GList *devices = gst_device_monitor_get_devices(m_monitor);
    for (GList *l = devices; l; l = l->next) {
        GstDevice *device = GST_DEVICE(l->data);
        const QString server = pulseName(device);
        if (server.isEmpty())
            continue;
        gchar *display = gst_device_get_display_name(device);
        out.append({QString::fromUtf8(display), server});
        g_free(display);
    }
    // The list and a reference to each device belong to the caller, so both are released here.
    g_list_free_full(devices, gst_object_unref);
    std::sort(out.begin(), out.end(), [](const Output &a, const Output &b) { return a.name < b.name; });
    return out;
}

void TVAudioOutputPicker::refresh()
{
    if (!m_sink)
        return;
    // The whole list may change, hence a reset. m_current is kept, so a chosen device that is
    // still present stays marked, whatever its new row.
    beginResetModel();
    m_outputs = readOutputs();
    endResetModel();
}

bool TVAudioOutputPicker::choose(int row)
{
    if (!m_sink || row < 0 || row >= m_outputs.size())
        return false;
    const QString device = m_outputs.at(row).device;
    g_object_set(m_sink, "device", device.toUtf8().constData(), nullptr);
    if (device != m_current) {
        m_current = device;
        // Two rows can change, the old choice and the new one, so the whole range is announced.
        // Choosing the current device again returns true without signals.
        emit dataChanged(index(0), index(int(m_outputs.size()) - 1), {IsCurrentRole});
        emit currentDeviceChanged();
    }
    return true;
}

int TVAudioOutputPicker::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_outputs.size());
}

QVariant TVAudioOutputPicker::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_outputs.size())
        return {};
    const Output &o = m_outputs.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case NameRole:
        return o.name;
    case DeviceRole:
        return o.device;
    case IsCurrentRole:
        return o.device == m_current;
    default:
        return {};
    }
}

QHash<int, QByteArray> TVAudioOutputPicker::roleNames() const
{
    return {{NameRole, "name"}, {DeviceRole, "device"}, {IsCurrentRole, "isCurrent"}};
}
