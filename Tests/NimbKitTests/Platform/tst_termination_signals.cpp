/*
 * Sends real termination signals to the test process and checks that NimbTerminationSignals turns
 * them into Qt signals. Each test first creates an instance and confirms that it is active, since
 * an unhandled SIGTERM, SIGINT or SIGHUP would end the test run. It then raises the signal and
 * lets the event loop run until the notification arrives. The handlers are process-wide state, so
 * the instances live in local scopes and their destruction is part of what is tested.
 */
#include "NimbTerminationSignals.h"

#include "NimbTestMain.h"

#include <QSignalSpy>
#include <QThread>
#include <QTest>

#include <csignal>
#include <thread>
#include <unistd.h>

namespace {
// volatile sig_atomic_t is the type a signal handler may write and normal code may then read.
volatile sig_atomic_t g_customHits = 0;
extern "C" void customHandler(int) { g_customHits = g_customHits + 1; }
} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT
private slots:
    void requestArrivesOnOwnerThread_data();
    void requestArrivesOnOwnerThread();
    void repeatedRequestsAreAbsorbed();
    void onlyOneInstanceOwnsTheHandlers();
    void destructionRestoresPreviousHandlers();
};

void TestTerminationSignals::requestArrivesOnOwnerThread_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("fromOtherThread");
    QTest::newRow("SIGTERM") << int(SIGTERM) << false;
    QTest::newRow("SIGINT") << int(SIGINT) << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << false;
    QTest::newRow("SIGTERM delivered to a worker thread") << int(SIGTERM) << true;
}

void TestTerminationSignals::requestArrivesOnOwnerThread()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, fromOtherThread);

    // The trailing underscore is needed because Qt defines signals as a macro.
    NimbTerminationSignals signals_;
    QVERIFY(signals_.isActive());
    QVERIFY(!signals_.isTerminating());

    QThread *receivingThread = nullptr;
    int received = 0;
    connect(&signals_, &NimbTerminationSignals::terminationRequested, this, [&](int number) {
        receivingThread = QThread::currentThread();
        received = number;
    });

    if (fromOtherThread) {
        // The kernel may run the handler on any thread; the Qt signal must
        // still come out on the owner's thread.
        std::thread worker([signalNumber] {
            // A new thread inherits its creator's signal mask, so the signal is unblocked first.
            // pthread_kill then aims it at this very thread, whereas kill() lets the kernel choose
            // one.
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, signalNumber);
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
            pthread_kill(pthread_self(), signalNumber);
        });
        worker.join();
    } else {
        QCOMPARE(::kill(::getpid(), signalNumber), 0);
    }

    // Keeps processing events for up to five seconds; received stays 0 until the notification has
    // been delivered.
    QTRY_COMPARE_WITH_TIMEOUT(received, signalNumber, 5000);
    QCOMPARE(receivingThread, QThread::currentThread());
    QVERIFY(signals_.isTerminating());
}

void TestTerminationSignals::repeatedRequestsAreAbsorbed()
{
    NimbTerminationSignals signals_;
    QVERIFY(signals_.isActive());
    QSignalSpy first(&signals_, &NimbTerminationSignals::terminationRequested);
    QSignalSpy repeated(&signals_, &NimbTerminationSignals::terminationRepeated);

    ::kill(::getpid(), SIGTERM);
    // Waits before sending more, because a second SIGTERM raised while one is still pending would
    // merge with it and be lost from the count.
    QTRY_COMPARE_WITH_TIMEOUT(first.count(), 1, 5000);

    // The clean-up is running now; two more requests must neither kill the
    // process (we are still here to check) nor start a second clean-up.
    ::kill(::getpid(), SIGTERM);
    ::kill(::getpid(), SIGINT);
    QTRY_COMPARE_WITH_TIMEOUT(repeated.count(), 2, 5000);
    QCOMPARE(first.count(), 1);
    QCOMPARE(repeated.at(0).at(0).toInt(), int(SIGTERM));
    QCOMPARE(repeated.at(1).at(0).toInt(), int(SIGINT));
}

void TestTerminationSignals::onlyOneInstanceOwnsTheHandlers()
{
    NimbTerminationSignals owner;
    QVERIFY(owner.isActive());
    {
        // The inner scope destroys this instance before the signal below is sent.
        NimbTerminationSignals second;
        QVERIFY(!second.isActive());
    }
    // The inactive instance's destruction must leave the owner working.
    QSignalSpy spy(&owner, &NimbTerminationSignals::terminationRequested);
    ::kill(::getpid(), SIGHUP);
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
}

void TestTerminationSignals::destructionRestoresPreviousHandlers()
{
    struct sigaction custom {};
    custom.sa_handler = customHandler;
    sigemptyset(&custom.sa_mask);
    struct sigaction saved {};
    // Installed before the instance exists, so customHandler is the previous handler it has to
    // bring back. saved keeps the one from before the test.
    QCOMPARE(::sigaction(SIGTERM, &custom, &saved), 0);
    g_customHits = 0;

    {
        NimbTerminationSignals signals_;
        QVERIFY(signals_.isActive());
        QSignalSpy spy(&signals_, &NimbTerminationSignals::terminationRequested);
        ::kill(::getpid(), SIGTERM);
        QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
        // While the instance is active its handler replaces the custom one and does not call it as
        // well.
        QCOMPARE(int(g_customHits), 0);
    }

    ::kill(::getpid(), SIGTERM);
    // The hit proves that customHandler is back; with the default action restored the process
    // would have ended.
    QTRY_COMPARE_WITH_TIMEOUT(int(g_customHits), 1, 5000);

    // A fresh instance can take the handlers over again.
    {
        // Its destruction puts customHandler back once more, so the handler in saved can be
        // reinstated only after this scope.
        NimbTerminationSignals again;
        QVERIFY(again.isActive());
    }
    ::sigaction(SIGTERM, &saved, nullptr);
}

NIMB_TEST_GUILESS_MAIN(TestTerminationSignals)
#include "tst_termination_signals.moc"
