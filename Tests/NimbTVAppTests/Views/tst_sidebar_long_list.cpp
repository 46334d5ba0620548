// A profile of 400 channels in the sidebar under Xvfb, on the real view model:
// only the rows near the sidebar's view draw (the others keep their size and
// place, so the list scrolls as before), scrolling to the end draws the last
// rows and leaves the first, and a row that scrolls back in is drawn again.
// Any QML warning fails the test.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "MainViewTestSupport.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"

#include <NimbTestMain.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtTest>

#include <memory>

using namespace Qt::StringLiterals;

class TestSidebarLongList : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void rowsDrawNearTheViewOnly_data();
    void rowsDrawNearTheViewOnly();

private:
    // Every row of the list, shown or not, in list order.
    QList<QQuickItem *> rows() const;
    static bool drawn(QQuickItem *row);

    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_scroll = nullptr;
};

QList<QQuickItem *> TestSidebarLongList::rows() const
{
    QList<QQuickItem *> found;
    std::function<void(QQuickItem *)> walk = [&](QQuickItem *it) {
        if (it->objectName() == u"sidebarChannelRow"_s) {
            found << it;
            return;
        }
        for (QQuickItem *child : it->childItems())
            walk(child);
    };
    walk(m_scroll);
    std::sort(found.begin(), found.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
    return found;
}

// A drawn row shows its card and its background; one that is not draws neither.
bool TestSidebarLongList::drawn(QQuickItem *row)
{
    bool content = false;
    for (QQuickItem *child : row->childItems())
        content = content || (child->isVisible() && !child->childItems().isEmpty());
    return content && row->property("color").value<QColor>().alpha() > 0;
}

void TestSidebarLongList::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    QList<TVChannel> channels;
    for (int i = 0; i < 400; ++i)
        channels << ops::channel(u"Channel %1"_s.arg(i, 3, 10, QLatin1Char('0')));
    m_surface = std::make_unique<TVVideoSurface>();
    m_fx = std::make_unique<ops::Fixture>(ops::library(channels));
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_fx->vm->setIsSidebarVisible(true);
    m_fx->vm->setSelectedSidebarTabQml(u"channels"_s);
    m_fx->vm->setChannelsViewScopeQml(u"myList"_s);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = MainViewTestSupport::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(1180, 900));
    QVERIFY(m_window);
    m_scroll = ViewsTestSupport::itemNamed(m_window, "sidebarScroll");
    QVERIFY(m_scroll);
    QTRY_COMPARE(rows().size(), 400);
}

void TestSidebarLongList::cleanupTestCase()
{
    m_engine.reset();
    if (m_fx)
        m_fx->tearDownViewModel();
    m_fx.reset();
    m_surface.reset();
    const QStringList warnings = ViewsTestSupport::QmlWarningRecorder::warnings();
    ViewsTestSupport::QmlWarningRecorder::uninstall();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join(QLatin1Char('\n'))));
}

void TestSidebarLongList::rowsDrawNearTheViewOnly_data()
{
    QTest::addColumn<double>("scrolledTo"); // of the list's scroll range
    QTest::newRow("top") << 0.0;
    QTest::newRow("end") << 1.0;
    QTest::newRow("middle") << 0.5;
    QTest::newRow("back at the top") << 0.0;
}

void TestSidebarLongList::rowsDrawNearTheViewOnly()
{
    QFETCH(double, scrolledTo);
    const qreal range = m_scroll->property("contentHeight").toReal() - m_scroll->height();
    QVERIFY(range > 10 * m_scroll->height()); // a list many screens long
    m_scroll->setProperty("contentY", scrolledTo * range);
    MainViewTestSupport::settle(m_window);

    const QList<QQuickItem *> all = rows();
    QCOMPARE(all.size(), 400);
    int drawnRows = 0;
    qreal previousBottom = -1;
    for (QQuickItem *row : all) {
        // Every row keeps its height and its place after the one before.
        QVERIFY(row->height() > 20);
        QVERIFY2(row->y() > previousBottom, qPrintable(row->property("name").toString()));
        previousBottom = row->y() + row->height();

        const qreal top = row->mapToItem(m_scroll, QPointF(0, 0)).y();
        const bool inView = top + row->height() > 0 && top < m_scroll->height();
        const bool farAway = top + row->height() < -2 * m_scroll->height() - 400 || top > 3 * m_scroll->height() + 400;
        if (inView)
            QVERIFY2(drawn(row), qPrintable(row->property("name").toString() + u" is in view but not drawn"_s));
        if (farAway)
            QVERIFY2(!drawn(row), qPrintable(row->property("name").toString() + u" is far away but drawn"_s));
        drawnRows += drawn(row) ? 1 : 0;
    }
    // A few screens' worth of rows, not the whole list.
    QVERIFY2(drawnRows > 5 && drawnRows < 120, qPrintable(QString::number(drawnRows)));
}

NIMB_TEST_GUI_MAIN(TestSidebarLongList)
#include "tst_sidebar_long_list.moc"
