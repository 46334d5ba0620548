// GStreamer started on a thread of its own, as the application starts it: the
// window's thread asks whether that start has ended, and must not hear so
// before the plugin registry is loaded, or it would wait in
// ensureInitialized() for the whole plugin scan. A process of its own (GStreamer
// starts once per process) with a registry file that does not exist yet, so
// the start scans every plugin, as on a new home.
#include "NimbTestMain.h"
#include "TVGStreamer.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <gst/gst.h>

namespace {

// The element factories the registry holds now (read without waiting for the start).
guint elementFactoryCount()
{
    GList *features = gst_registry_get_feature_list(gst_registry_get(), GST_TYPE_ELEMENT_FACTORY);
    const guint count = g_list_length(features);
    gst_plugin_feature_list_free(features);
    return count;
}

} // namespace

class TestGStreamerStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("GST_REGISTRY_1_0", m_home.filePath(QStringLiteral("registry.bin")).toLocal8Bit());
    }

    void endedOnlyOnceTheRegistryIsLoaded()
    {
        TVGStreamer::startInitialization();
        const QDeadlineTimer deadline(120000);
        while (!TVGStreamer::isInitializationFinished()) {
            QVERIFY2(!deadline.hasExpired(), "GStreamer's start did not end");
            // Until it has ended, the window's thread is told to wait for it.
            QVERIFY(TVGStreamer::isInitializationPending());
            QThread::msleep(1);
        }
        const guint atTheEnd = elementFactoryCount();
        QVERIFY(TVGStreamer::ensureInitialized());
        QVERIFY(atTheEnd > 0);
        QCOMPARE(atTheEnd, elementFactoryCount());
        QVERIFY(!TVGStreamer::isInitializationPending());
    }

private:
    QTemporaryDir m_home;
};

NIMB_TEST_GUILESS_MAIN(TestGStreamerStart)
#include "tst_gstreamer_start.moc"
