/*
 * Lists the sound server's outputs through a GStreamer device monitor and routes one player slot's
 * sound to the chosen one. Once the monitor has started and found outputs, a factory installed on
 * the slot's backend makes each pulsesink and remembers the newest through a weak reference. A
 * choice is applied to that sink if it still exists and stored for the sinks made later. The
 * available flag is set only after the weak reference exists, and refresh and choose do nothing
 * without it.
 */
#include "TVAudioOutputPicker.h"

#include "NimbAppLogger.h"
#include "TVGStreamer.h"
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
    // Reading a property that the class lacks makes GObject log a warning, so the class is asked
    // first.
    if (!g_object_class_find_property(G_OBJECT_GET_CLASS(device), "internal-name"))
        return {};
    gchar *name = nullptr;
    // g_object_get returns a copy of the string that the caller must free. A null name becomes an
    // empty QString.
    g_object_get(device, "internal-name", &name, nullptr);
    const QString out = QString::fromUtf8(name);
    g_free(name);
    return out;
}
} // namespace

// A non-empty PULSE_SERVER is enough by itself; the socket file is looked for only without it.
bool TVAudioOutputPicker::isSoundServerRunning()
{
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
    if (!TVGStreamer::isInitializationPending())
        startMonitor();
    else
        TVGStreamer::whenInitialized(this, [this] { startMonitor(); });
}

void TVAudioOutputPicker::startMonitor()
{
    TVGStreamer::ensureInitialized();
    // The start may have been deferred, and the slot may be gone by now; the QPointer then yields
    // null, which the check below handles.
    TVSlotPlayer *slot = m_slot.data();
    m_monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(m_monitor, "Audio/Sink", nullptr);
    // After a failed start the pointer is reset, so that the destructor neither stops nor releases
    // the monitor again.
    if (!gst_device_monitor_start(m_monitor)) {
        gst_object_unref(m_monitor);
        m_monitor = nullptr;
        return;
    }
    m_outputs = readOutputs();
    if (m_outputs.isEmpty() || !slot || !slot->backend()) {
        logger().info(QStringLiteral("No sound server outputs: the audio output picker is off"),
                      QStringLiteral("audio"));
        return;
    }
    if (!TVGStreamer::hasElementFactory("pulsesink")) {
        logger().warn(QStringLiteral("pulsesink not available: the audio output picker is off"),
                      QStringLiteral("audio"));
        m_outputs.clear();
        return;
    }
    // A GWeakRef must be initialised before use and must not move in memory, hence the heap
    // allocation. The member is a void pointer, which keeps GLib types out of the header.
    auto *newest = new GWeakRef;
    g_weak_ref_init(newest, nullptr);
    m_newestSink = newest;
    m_available = true;
    // The backend may keep this factory longer than the picker lives; the QPointer then makes it
    // return nullptr instead of calling into a destroyed object.
    slot->backend()->setAudioSinkFactory([self = QPointer<TVAudioOutputPicker>(this)]() -> GstElement * {
        return self ? self->makeSink() : nullptr;
    });
    emit availableChanged();
}

TVAudioOutputPicker::~TVAudioOutputPicker()
{
    if (m_monitor) {
        gst_device_monitor_stop(m_monitor);
        gst_object_unref(m_monitor);
    }
    if (m_newestSink) {
        // Clearing unregisters the weak reference from a sink that may still be alive. Deleting
        // the memory first would leave GObject writing to freed memory when that sink goes.
        g_weak_ref_clear(static_cast<GWeakRef *>(m_newestSink));
        delete static_cast<GWeakRef *>(m_newestSink);
    }
}

GstElement *TVAudioOutputPicker::makeSink()
{
    GstElement *sink = gst_element_factory_make("pulsesink", nullptr);
    if (!sink)
        return nullptr;
    // With nothing chosen the property is left unset, and the server picks its default device.
    if (!m_current.isEmpty())
        g_object_set(sink, "device", m_current.toUtf8().constData(), nullptr);
    // Only a weak reference is kept, so the picker does not prolong the sink's life; ownership
    // passes to the caller.
    g_weak_ref_set(static_cast<GWeakRef *>(m_newestSink), sink);
    return sink;
}

GstElement *TVAudioOutputPicker::sink() const
{
    if (!m_newestSink)
        return nullptr;
    // g_weak_ref_get returns a strong reference, or null once the sink is gone. The caller must
    // unref a non-null result, as choose does.
    return static_cast<GstElement *>(g_weak_ref_get(static_cast<GWeakRef *>(m_newestSink)));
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
        // Devices of other providers have no server name that a pulsesink could be given, so they
        // are left out.
        if (server.isEmpty())
            continue;
        gchar *display = gst_device_get_display_name(device);
        out.append({QString::fromUtf8(display), server});
        g_free(display);
    }
    // The caller owns both the list and a reference to each device, so both are released here.
    g_list_free_full(devices, gst_object_unref);
    std::sort(out.begin(), out.end(), [](const Output &a, const Output &b) { return a.name < b.name; });
    return out;
}

void TVAudioOutputPicker::refresh()
{
    if (!m_available)
        return;
    // Rows may appear, vanish or move, so views are told to drop their indexes around the
    // replacement.
    beginResetModel();
    m_outputs = readOutputs();
    endResetModel();
}

bool TVAudioOutputPicker::choose(int row)
{
    if (!m_available || row < 0 || row >= m_outputs.size())
        return false;
    const QString device = m_outputs.at(row).device;
    // A playing sink is moved at once. Without one the choice is still stored below, and makeSink
    // applies it to the next sink.
    if (GstElement *current = sink()) {
        g_object_set(current, "device", device.toUtf8().constData(), nullptr);
        gst_object_unref(current);
    }
    if (device != m_current) {
        m_current = device;
        // The current mark leaves one row and appears on another, so the whole list is announced,
        // limited to that role.
        emit dataChanged(index(0), index(int(m_outputs.size()) - 1), {IsCurrentRole});
        emit currentDeviceChanged();
    }
    return true;
}

int TVAudioOutputPicker::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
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
