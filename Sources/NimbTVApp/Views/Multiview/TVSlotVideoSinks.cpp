#include "TVSlotVideoSinks.h"

#include "TVGStreamer.h"
#include "TVQtVideoSinkBin.h"
#include "TVVideoItemSupport.h"

#include <QLoggingCategory>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <gst/gst.h>

#include <algorithm>

namespace {
Q_LOGGING_CATEGORY(lcSlotVideo, "nimbtv.video")
constexpr char videoItemComponent[] = "qrc:/qt/qml/NimbTV/TVGstVideoItem.qml";
} // namespace

TVSlotVideoSinks::TVSlotVideoSinks(QObject *parent) : QObject(parent) {}

TVSlotVideoSinks::~TVSlotVideoSinks()
{
    for (GstElement *sink : std::as_const(m_sinks))
        gst_object_unref(sink);
}

GstElement *TVSlotVideoSinks::makeSink(int slotIndex)
{
    if (!TVGStreamer::ensureInitialized() || !TVGStreamer::hasElementFactory("qml6glsink")
        || !TVGStreamer::hasElementFactory("glsinkbin"))
        return nullptr;
    GstElement *glSink = nullptr;
    GstElement *bin = TVQtVideoSinkBin::make(&glSink);
    if (!bin)
        return nullptr;
    TVVideoItemSupport::instance()->markReady();
    if (GstElement *old = m_sinks.take(slotIndex))
        gst_object_unref(old);
    m_sinks.insert(slotIndex, GST_ELEMENT(gst_object_ref(glSink)));
    // The sink needs a live item before its pipeline leaves NULL: the slot's
    // item is made now if the window is there.
    ensureItem(slotIndex);
    bindSink(slotIndex);
    return bin;
}

void TVSlotVideoSinks::setWindow(QQuickWindow *window)
{
    if (m_window == window)
        return;
    m_window = window;
    TVQtVideoSinkBin::noteWindow(window);
    delete m_holder.data();
    m_holder = nullptr;
    if (!window)
        return;
    // The holder is the window's own child: it and the items go with it.
    auto *holder = new QQuickItem(window->contentItem());
    holder->setObjectName(QStringLiteral("slotVideoItemHolder"));
    holder->setVisible(false);
    holder->setZ(-1);
    m_holder = holder;
    const auto makeWanted = [this] {
        const QList<int> wanted = m_sinks.keys() + m_placements.keys();
        for (int slotIndex : wanted) {
            ensureItem(slotIndex);
            bindSink(slotIndex);
            place(slotIndex);
        }
    };
    connect(TVVideoItemSupport::instance(), &TVVideoItemSupport::readyChanged, this, makeWanted);
    makeWanted();
}

QQuickItem *TVSlotVideoSinks::ensureItem(int slotIndex)
{
    if (QQuickItem *existing = m_items.value(slotIndex))
        return existing;
    if (!m_window || !m_holder || !TVVideoItemSupport::instance()->isReady())
        return nullptr;
    QQmlEngine *engine = qmlEngine(m_window);
    if (!engine)
        return nullptr;
    QQmlComponent component(engine, QUrl(QString::fromLatin1(videoItemComponent)));
    QObject *made = component.beginCreate(engine->rootContext());
    auto *item = qobject_cast<QQuickItem *>(made);
    if (!item) {
        qCWarning(lcSlotVideo) << "the video item could not be made:" << component.errorString();
        delete made;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(m_window);
    item->setObjectName(QStringLiteral("slotVideoItem%1").arg(slotIndex));
    item->setParentItem(m_holder);
    component.completeCreate();
    m_items.insert(slotIndex, item);
    ++m_itemsMade;
    emit itemMade(slotIndex);
    return item;
}

void TVSlotVideoSinks::bindSink(int slotIndex)
{
    GstElement *sink = m_sinks.value(slotIndex);
    QQuickItem *item = m_items.value(slotIndex);
    if (sink && item)
        g_object_set(sink, "widget", item, nullptr);
}

QQuickItem *TVSlotVideoSinks::show(int slotIndex, QQuickItem *host)
{
    if (!host)
        return nullptr;
    Placement &placement = m_placements[slotIndex];
    forgetHost(placement, host);
    placement.hosts.append(
        {host, connect(host, &QQuickItem::windowChanged, this, [this, slotIndex] { place(slotIndex); })});
    if (ensureItem(slotIndex))
        bindSink(slotIndex);
    place(slotIndex);
    return m_items.value(slotIndex);
}

void TVSlotVideoSinks::hide(int slotIndex, QQuickItem *host)
{
    auto found = m_placements.find(slotIndex);
    if (found == m_placements.end())
        return;
    forgetHost(*found, host);
    place(slotIndex);
}

void TVSlotVideoSinks::forgetHost(Placement &placement, QQuickItem *host)
{
    for (qsizetype i = placement.hosts.size() - 1; i >= 0; --i) {
        if (placement.hosts.at(i).item == host || !placement.hosts.at(i).item) {
            disconnect(placement.hosts.at(i).windowWatch);
            placement.hosts.removeAt(i);
        }
    }
}

void TVSlotVideoSinks::place(int slotIndex)
{
    QQuickItem *item = m_items.value(slotIndex);
    Placement &placement = m_placements[slotIndex];
    forgetHost(placement, nullptr);
    disconnect(placement.widthWatch);
    disconnect(placement.heightWatch);
    if (!item)
        return;
    // A host that has left every window (a tile its loader is dropping) no
    // longer counts.
    QQuickItem *host = nullptr;
    for (qsizetype i = placement.hosts.size() - 1; i >= 0 && !host; --i)
        if (placement.hosts.at(i).item->window())
            host = placement.hosts.at(i).item;
    QQuickItem *target = host ? host : m_holder.data();
    if (!target)
        return;
    // Moving within one window keeps the item's window, and so schedules no
    // new render job.
    item->setParentItem(target);
    item->setPosition(QPointF(0, 0));
    // An item that already shows a picture draws it at once; in a host not
    // laid out yet (less than a pixel wide or high) it waits hidden. It never
    // shrinks below a pixel: the sink's item cannot fit a picture into an
    // empty rectangle, and may still draw one while it is being hidden.
    const auto fit = [item, target] {
        item->setSize(QSizeF(std::max<qreal>(1, target->width()), std::max<qreal>(1, target->height())));
        item->setVisible(target->width() >= 1 && target->height() >= 1);
    };
    fit();
    if (host) {
        placement.widthWatch = connect(host, &QQuickItem::widthChanged, item, fit);
        placement.heightWatch = connect(host, &QQuickItem::heightChanged, item, fit);
    }
}
