// A profile of 2,000 channels in the sidebar under Xvfb, on the real view
// model: only the rows near the sidebar's view exist, those there are the
// channels that belong there, one after the other without gap or overlap, and
// they cover the view; scrolling to the end makes the last rows and drops the
// first, and back at the top the first row is where it was. Any QML warning
// fails the test.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "MainViewTestSupport.h"
#include "NimbTestEnvironment.h"
#include "TVChromeUIState.h"
#include "TVVideoSurface.h"
#include "ViewsTestSupport.h"

#include <NimbTestMain.h>

#include <QQmlApplicationEngine>
#include <QQmlIncubationController>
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
    void rowsExistNearTheViewOnly_data();
    void rowsExistNearTheViewOnly();

private:
    // Every row made, in list order.
    QList<QQuickItem *> rows() const;
    // The channel's number in its name, "Channel 0042" -> 42.
    static int numberOf(QQuickItem *row);

    std::unique_ptr<TVVideoSurface> m_surface;
    std::unique_ptr<ops::Fixture> m_fx;
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QQuickWindow *m_window = nullptr;
    QQuickItem *m_scroll = nullptr;
    qreal m_firstRowTop = -1; // the first row's place in the sidebar's content at the top
};

constexpr int channelCount = 2000;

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

int TestSidebarLongList::numberOf(QQuickItem *row)
{
    return row->property("name").toString().mid(8).toInt();
}

void TestSidebarLongList::initTestCase()
{
    ViewsTestSupport::QmlWarningRecorder::install();
    QList<TVChannel> channels;
    for (int i = 0; i < channelCount; ++i)
        channels << ops::channel(u"Channel %1"_s.arg(i, 3, 10, QLatin1Char('0')));
    m_surface = std::make_unique<TVVideoSurface>();
    m_fx = std::make_unique<ops::Fixture>(ops::library(channels));
    m_fx->vm->storeLanguage(NimbLanguage::en);
    m_fx->vm->chrome()->setSidebarVisible(true);
    m_fx->vm->setSelectedSidebarTabQml(u"channels"_s);
    m_fx->vm->setChannelsViewScopeQml(u"myList"_s);
    m_engine = std::make_unique<QQmlApplicationEngine>();
    m_window = MainViewTestSupport::showMainView(*m_engine, m_fx->vm.get(), *m_surface, QSize(1180, 900));
    QVERIFY(m_window);
    m_scroll = ViewsTestSupport::itemNamed(m_window, "sidebarScroll");
    QVERIFY(m_scroll);
    QTRY_VERIFY(!rows().isEmpty());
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

void TestSidebarLongList::rowsExistNearTheViewOnly_data()
{
    QTest::addColumn<double>("scrolledTo"); // of the sidebar's scroll range
    QTest::addColumn<int>("firstInView");   // the first channel in view, -1: any
    QTest::addColumn<int>("lastInView");    // the last channel in view, -1: any
    QTest::addColumn<int>("middleAround");  // a channel near the view's middle, -1: none
    QTest::newRow("top") << 0.0 << 0 << -1 << -1;
    QTest::newRow("end") << 1.0 << -1 << channelCount - 1 << -1;
    QTest::newRow("middle") << 0.5 << -1 << -1 << channelCount / 2;
    QTest::newRow("back at the top") << 0.0 << 0 << -1 << -1;
}

void TestSidebarLongList::rowsExistNearTheViewOnly()
{
    QFETCH(double, scrolledTo);
    QFETCH(int, firstInView);
    QFETCH(int, lastInView);
    QFETCH(int, middleAround);
    const qreal viewHeight = m_scroll->height();
    const qreal range = m_scroll->property("contentHeight").toReal() - viewHeight;
    QVERIFY(range > 100 * viewHeight); // a list very many views long
    m_scroll->setProperty("contentY", scrolledTo * range);
    MainViewTestSupport::settle(m_window);
    // The rows beyond the view are made a few at a time after it shows.
    QTRY_COMPARE(m_engine->incubationController()->incubatingObjectCount(), 0);
    MainViewTestSupport::settle(m_window);

    const QList<QQuickItem *> all = rows();
    // A few views' worth of rows, not the whole list.
    QVERIFY2(all.size() > 5 && all.size() < 120, qPrintable(QString::number(all.size())));

    QList<int> inView;
    qreal previousBottom = -1;
    for (int i = 0; i < all.size(); ++i) {
        QQuickItem *row = all[i];
        const QString name = row->property("name").toString();
        // The rows made follow each other in the list's order, without gap or overlap.
        QVERIFY2(row->height() > 20, qPrintable(name));
        if (i > 0) {
            QCOMPARE(numberOf(row), numberOf(all[i - 1]) + 1);
            QVERIFY2(row->y() > previousBottom && row->y() < previousBottom + 20, qPrintable(name));
        }
        previousBottom = row->y() + row->height();

        const qreal top = row->mapToItem(m_scroll, QPointF(0, 0)).y();
        if (top + row->height() > 0 && top < viewHeight) {
            QVERIFY2(row->isVisible() && row->isEnabled(), qPrintable(name));
            inView << numberOf(row);
        }
        if (numberOf(row) == 0 && scrolledTo == 0.0) {
            const qreal place = row->mapToItem(m_scroll->property("contentItem").value<QQuickItem *>(), QPointF(0, 0)).y();
            if (m_firstRowTop < 0)
                m_firstRowTop = place;
            QCOMPARE(place, m_firstRowTop);
        }
    }
    QVERIFY(!inView.isEmpty());
    // The rows made cover the view: past its top unless the list starts below it, past its bottom
    // unless it ends above it.
    const qreal firstTop = all.first()->mapToItem(m_scroll, QPointF(0, 0)).y();
    const qreal lastBottom = all.last()->mapToItem(m_scroll, QPointF(0, all.last()->height())).y();
    QVERIFY2(numberOf(all.first()) == 0 || firstTop < 0, qPrintable(QString::number(firstTop)));
    QVERIFY2(numberOf(all.last()) == channelCount - 1 || lastBottom > viewHeight,
             qPrintable(QString::number(lastBottom)));
    if (firstInView >= 0)
        QCOMPARE(inView.first(), firstInView);
    if (lastInView >= 0)
        QCOMPARE(inView.last(), lastInView);
    if (middleAround >= 0) {
        const int middle = inView.at(inView.size() / 2);
        QVERIFY2(std::abs(middle - middleAround) < 60, qPrintable(QString::number(middle)));
    }
    const QString file = u"sidebar-long-list-%1.png"_s.arg(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    QVERIFY(m_window->grabWindow().save(QDir(NimbTestEnvironment::screenshotDir()).filePath(file)));
}

NIMB_TEST_GUI_MAIN(TestSidebarLongList)
#include "tst_sidebar_long_list.moc"
