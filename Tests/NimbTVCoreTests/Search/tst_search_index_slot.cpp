// Search indexes built on a worker and swapped in: searches keep the index in
// place while another is built, a later build wins over an earlier one whatever
// order they end in, and the slot may go away while a build runs.

#include "NimbTestMain.h"
#include "SearchIndexSlot.h"
#include "SearchTestData.h"
#include "WorldIPTVSearchEngine.h"

#include <QSemaphore>
#include <QTest>

using SearchTestData::World;
using SearchTestData::names;

namespace {

// An index that says which build made it.
struct Numbered
{
    int number = 0;
};

// A build that waits for its gate, so a test decides when it ends.
std::function<Numbered()> gatedBuild(int number, const std::shared_ptr<QSemaphore> &gate)
{
    return [number, gate] {
        gate->acquire();
        return Numbered{number};
    };
}

void finish(QFuture<void> future)
{
    future.waitForFinished();
    QVERIFY(future.isFinished());
}

} // namespace

class TestSearchIndexSlot : public QObject
{
    Q_OBJECT

private slots:
    void worldIndexSwapsInWhenBuilt()
    {
        const QList<WorldIPTVChannel> channels = {World("trt", "TRT 1", "TR"), World("kd", "Kanal D", "TR"),
                                                  World("bbc", "BBC News", "GB")};
        SearchIndexSlot<WorldIPTVSearchIndex> slot;
        QVERIFY(!slot.current());
        auto gate = std::make_shared<QSemaphore>();
        QFuture<void> built = slot.rebuild([channels, gate] {
            gate->acquire();
            return WorldIPTVSearchIndex(channels, {}, NimbLanguage::tr);
        });
        QVERIFY(slot.isBuilding());
        QVERIFY(!slot.current()); // nothing to search through yet, and nothing waits
        gate->release();
        built.waitForFinished();
        QVERIFY(!slot.isBuilding());
        const std::shared_ptr<const WorldIPTVSearchIndex> index = slot.current();
        QVERIFY(index);
        WorldIPTVFilterState filter;
        filter.query = QStringLiteral("kanl");
        filter.hideDead = false;
        const auto throughIndex = WorldIPTVSearchEngine::search(*index, filter, {}, {});
        QCOMPARE(names(throughIndex.channels), QStringList{QStringLiteral("Kanal D")});
        QCOMPARE(throughIndex, WorldIPTVSearchEngine::search(channels, {}, filter, {}, {}, NimbLanguage::tr));
    }

    void laterBuildWins_data()
    {
        QTest::addColumn<bool>("earlierEndsFirst");
        QTest::newRow("earlier build ends first") << true;
        QTest::newRow("earlier build ends last") << false;
    }
    void laterBuildWins()
    {
        QFETCH(bool, earlierEndsFirst);
        SearchIndexSlot<Numbered> slot;
        finish(slot.rebuild([] { return Numbered{1}; }));
        QCOMPARE(slot.current()->number, 1);

        auto earlierGate = std::make_shared<QSemaphore>();
        auto laterGate = std::make_shared<QSemaphore>();
        QFuture<void> earlier = slot.rebuild(gatedBuild(2, earlierGate));
        QFuture<void> later = slot.rebuild(gatedBuild(3, laterGate));
        QCOMPARE(slot.current()->number, 1); // served while both build
        if (earlierEndsFirst) {
            earlierGate->release();
            finish(earlier);
            QCOMPARE(slot.current()->number, 1); // superseded: dropped
            laterGate->release();
            finish(later);
        } else {
            laterGate->release();
            finish(later);
            QCOMPARE(slot.current()->number, 3);
            earlierGate->release();
            finish(earlier);
        }
        QCOMPARE(slot.current()->number, 3);
        QVERIFY(!slot.isBuilding());
    }

    void slotMayGoAwayWhileBuilding()
    {
        auto gate = std::make_shared<QSemaphore>();
        QFuture<void> build;
        std::shared_ptr<const Numbered> kept;
        {
            SearchIndexSlot<Numbered> slot;
            finish(slot.rebuild([] { return Numbered{1}; }));
            kept = slot.current();
            build = slot.rebuild(gatedBuild(2, gate));
        }
        gate->release();
        finish(build);
        QCOMPARE(kept->number, 1); // an index in use outlives its slot
    }
};

NIMB_TEST_GUILESS_MAIN(TestSearchIndexSlot)
#include "tst_search_index_slot.moc"
