// Index builds split over the global pool: every part runs exactly once, and
// builds that start from pool threads finish even when no other thread is
// free (two at once on a pool of one thread used to wait for each other).

#include "NimbTestMain.h"
#include "SearchParallel.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QTest>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// Every index in [0, count) visited once, counted per index.
bool coversOnce(int count, int chunk)
{
    auto hits = std::make_unique<std::atomic<int>[]>(size_t(std::max(count, 1)));
    SearchParallel::forChunks(count, chunk, [&](int begin, int end) {
        for (int i = begin; i < end; ++i)
            hits[size_t(i)].fetch_add(1);
    });
    for (int i = 0; i < count; ++i)
        if (hits[size_t(i)].load() != 1)
            return false;
    return true;
}

} // namespace

class TestSearchParallel : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QThreadPool::globalInstance()->setMaxThreadCount(QThread::idealThreadCount()); }

    void everyPartRunsOnce_data()
    {
        QTest::addColumn<int>("poolThreads");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("chunk");
        for (int threads : {1, 4}) {
            const QByteArray pool = QByteArray::number(threads) + " pool threads, ";
            QTest::newRow(pool + "nothing") << threads << 0 << 16;
            QTest::newRow(pool + "one short chunk") << threads << 5 << 16;
            QTest::newRow(pool + "exact chunks") << threads << 64 << 16;
            QTest::newRow(pool + "ragged last chunk") << threads << 10007 << 7;
        }
    }

    void everyPartRunsOnce()
    {
        QFETCH(int, poolThreads);
        QFETCH(int, count);
        QFETCH(int, chunk);
        QThreadPool::globalInstance()->setMaxThreadCount(poolThreads);
        QVERIFY(coversOnce(count, chunk));

        std::vector<int> ran(9, 0);
        std::vector<std::function<void()>> jobs;
        for (size_t i = 0; i < ran.size(); ++i)
            jobs.push_back([&ran, i] { ++ran[i]; });
        SearchParallel::together(jobs);
        QCOMPARE(ran, std::vector<int>(9, 1));
    }

    // Builds on pool threads and on this thread at once, on pools of one and
    // two threads: all finish. A hang would stop the test run, so a watchdog
    // ends the process with a message instead.
    void nestedBuildsFinishOnASmallPool()
    {
        for (int threads : {1, 2}) {
            QThreadPool::globalInstance()->setMaxThreadCount(threads);
            std::atomic<bool> finished{false};
            std::thread watchdog([&finished] {
                QElapsedTimer t;
                t.start();
                while (!finished.load()) {
                    if (t.elapsed() > 60000) {
                        std::fprintf(stderr, "FAIL: nested index builds never finished\n");
                        ::_exit(1);
                    }
                    QThread::msleep(20);
                }
            });
            QList<QFuture<bool>> outer;
            for (int i = 0; i < 3; ++i)
                outer << QtConcurrent::run([] { return coversOnce(50000, 64); });
            const bool here = coversOnce(50000, 64);
            bool all = here;
            for (QFuture<bool> &f : outer)
                all = f.result() && all;
            finished = true;
            watchdog.join();
            QVERIFY2(all, qPrintable(QStringLiteral("pool of %1").arg(threads)));
        }
    }
};

NIMB_TEST_GUILESS_MAIN(TestSearchParallel)
#include "tst_search_parallel.moc"
