/*
 * Exercises the deletion undo stack and the two static helpers that put deleted elements back into
 * a list. Numbered records go in through push() and come out through latest() and pop(), so an id
 * alone tells which deletions a full stack kept. Restoring needs no stack: a data row gives
 * deleted entries and a current list, and describe() folds the result into one line of id endings
 * and channel numbers. Slots build their own stacks, so no state passes from one test to the next.
 */
#include "LibraryTestData.h"
#include "NimbTestMain.h"
#include "TVDeletionUndoStack.h"

using namespace LibraryTestData;

// Test data columns keep their values in QVariant, so both list types have to be known to the
// meta-type system before addColumn() and QFETCH can carry them.
Q_DECLARE_METATYPE(QList<TVDeletedIndexedChannel>)
Q_DECLARE_METATYPE(QList<TVChannel>)

namespace {

// One number runs through the whole record: record(31) has id uuid(31), preset index 31 and the
// summary "Preset 31", so a popped record can be checked against the loop counter.
TVUndoRecord record(int n)
{
    TVDeletedItem item{TVDeleted::MosaicPreset{n, MultiviewMosaicPreset::make(uuid(n), "P", MultiviewLayout::dual, {}, "#FFFFFF")}};
    return TVUndoRecord{uuid(n), item, QStringLiteral("Preset %1").arg(n), QStringLiteral("Ön ayar %1").arg(n),
                        QDateTime::currentDateTimeUtc()};
}

// The number 77 appears in no expected row, so a restored channel that kept its old number would
// show up, as 42:77 instead of 42:3.
TVDeletedIndexedChannel entry(qint64 index, int id)
{
    return {index, channel(id, QStringLiteral("X%1").arg(id), TVChannelSourceKind::iptvStream, {}, 77)};
}

// "id:number" of each channel, in list order.
QString describe(const QList<TVChannel> &channels)
{
    // Two characters of the id are enough because the ids used in the tables stay below 100 and
    // end in their own number.
    QStringList out;
    for (const TVChannel &c : channels)
        out << QStringLiteral("%1:%2").arg(c.id.toString(QUuid::WithoutBraces).right(2)).arg(c.channelNumber);
    return out.join(' ');
}

} // namespace

class TestDeletionUndoStack : public QObject
{
    Q_OBJECT

private slots:
    void capacityIsAtLeastOne_data()
    {
        QTest::addColumn<qint64>("capacity");
        QTest::addColumn<qint64>("effective");
        QTest::newRow("zero") << qint64(0) << qint64(1);
        QTest::newRow("negative") << qint64(-5) << qint64(1);
        QTest::newRow("one") << qint64(1) << qint64(1);
        QTest::newRow("three") << qint64(3) << qint64(3);
    }

    void capacityIsAtLeastOne()
    {
        QFETCH(qint64, capacity);
        QFETCH(qint64, effective);
        TVDeletionUndoStack stack(capacity);
        QCOMPARE(stack.maxCapacity(), effective);
        // Five pushes overfill each capacity in the table. With capacity 3 the count goes 1, 2, 3,
        // 3, 3, while latest() follows the newest record even when an old one had to go.
        for (int i = 1; i <= 5; ++i) {
            stack.push(record(i));
            QCOMPARE(stack.count(), std::min<qint64>(i, effective));
            QCOMPARE(stack.latest()->id, uuid(i));
        }
        // Newest first: with capacity 3 the pops give 5, 4 and 3. Records 1 and 2 were dropped, so
        // the next pop finds nothing.
        for (qint64 i = 0; i < effective; ++i)
            QCOMPARE(stack.pop()->id, uuid(int(5 - i)));
        QVERIFY(!stack.pop());
    }

    void thirtyFirstPushDropsTheOldest()
    {
        TVDeletionUndoStack stack(30);
        for (int i = 1; i <= 31; ++i)
            stack.push(record(i));
        QCOMPARE(stack.count(), 30);
        QCOMPARE(stack.latest()->id, uuid(31));
        QCOMPARE(stack.latest()->summaryEN, QStringLiteral("Preset 31"));
        QCOMPARE(stack.count(), 30); // latest changes nothing
        // The loop ends at 2 because record 1 made room for record 31.
        for (int i = 31; i >= 2; --i) {
            const auto popped = stack.pop();
            QVERIFY(popped);
            QCOMPARE(popped->id, uuid(i));
            // std::get throws if the variant holds another kind of payload, so this also proves
            // that the item came back as a mosaic preset.
            QCOMPARE(std::get<TVDeleted::MosaicPreset>(popped->item.payload).index, i);
        }
        QVERIFY(stack.isEmpty());
        QVERIFY(!stack.pop());
        QVERIFY(!stack.latest());
    }

    void emptyStackAndClear()
    {
        TVDeletionUndoStack stack;
        QCOMPARE(stack.maxCapacity(), 30);
        QVERIFY(stack.isEmpty());
        QCOMPARE(stack.count(), 0);
        QVERIFY(!stack.latest());
        QVERIFY(!stack.pop());
        stack.push(record(1));
        stack.push(record(2));
        stack.clear();
        QVERIFY(stack.isEmpty() && !stack.latest());
    }

    void summaryFollowsTheLanguage()
    {
        const TVUndoRecord r = record(4);
        QCOMPARE(r.localizedSummary(NimbLanguage::en), QStringLiteral("Preset 4"));
        QCOMPARE(r.localizedSummary(NimbLanguage::tr), QStringLiteral("Ön ayar 4"));
        // An empty Turkish summary falls back to the English one instead of showing nothing.
        const TVUndoRecord noTurkish{uuid(5), {}, "Channel", "", QDateTime()};
        QCOMPARE(noTurkish.localizedSummary(NimbLanguage::tr), QStringLiteral("Channel"));
    }

    void restoreChannels_data()
    {
        QTest::addColumn<QList<TVDeletedIndexedChannel>>("entries");
        QTest::addColumn<QList<TVChannel>>("channels");
        QTest::addColumn<QString>("expected");
        const QList<TVChannel> abc{channel(1, "A", TVChannelSourceKind::iptvStream, {}, 1),
                                   channel(2, "B", TVChannelSourceKind::iptvStream, {}, 2),
                                   channel(3, "C", TVChannelSourceKind::iptvStream, {}, 3)};
        const QList<TVChannel> ab = abc.mid(0, 2);

        // Entries are placed by ascending index, whatever order they come in, and an index counts
        // in the list as grown so far: 40 goes to 0, giving 40 A B C, then 42 goes to 2, between A
        // and B.
        QTest::newRow("indices 0 and 2 into A B C")
            << QList<TVDeletedIndexedChannel>{entry(2, 42), entry(0, 40)} << abc << "40:1 01:2 42:3 02:4 03:5";
        QTest::newRow("beyond the end appends") << QList<TVDeletedIndexedChannel>{entry(7, 47)} << ab << "01:1 02:2 47:3";
        QTest::newRow("negative goes first") << QList<TVDeletedIndexedChannel>{entry(-3, 43)} << ab << "43:1 01:2 02:3";
        QTest::newRow("id already present is dropped")
            << QList<TVDeletedIndexedChannel>{{0, channel(2, "B again")}} << ab << "01:1 02:2";
        QTest::newRow("same id twice: lower index wins")
            << QList<TVDeletedIndexedChannel>{entry(5, 44), {1, channel(44, "other copy")}} << ab << "01:1 44:2 02:3";
        QTest::newRow("same id at equal index: earlier wins")
            << QList<TVDeletedIndexedChannel>{{1, channel(44, "first", TVChannelSourceKind::iptvStream, {}, 8)},
                                              {1, channel(44, "second", TVChannelSourceKind::iptvStream, {}, 9)}}
            << ab << "01:1 44:2 02:3";
        // Once 52 sits at 2 the list has three elements, so index 3 is a valid end for 53. Clamped
        // to the original size of 2, 53 would land before 52.
        QTest::newRow("grown list decides the clamp")
            << QList<TVDeletedIndexedChannel>{entry(3, 53), entry(2, 52)} << ab << "01:1 02:2 52:3 53:4";
        QTest::newRow("no entries renumbers")
            << QList<TVDeletedIndexedChannel>{}
            << QList<TVChannel>{channel(1, "A", TVChannelSourceKind::iptvStream, {}, 5), channel(2, "B", TVChannelSourceKind::iptvStream, {}, 9)}
            << "01:1 02:2";
        QTest::newRow("nothing at all") << QList<TVDeletedIndexedChannel>{} << QList<TVChannel>{} << "";
        // 61 is placed first, its index 1 clamped to 0; then 60, with index 4, is clamped to 1.
        QTest::newRow("into an empty list")
            << QList<TVDeletedIndexedChannel>{entry(4, 60), entry(1, 61)} << QList<TVChannel>{} << "61:1 60:2";
    }

    void restoreChannels()
    {
        QFETCH(QList<TVDeletedIndexedChannel>, entries);
        QFETCH(QList<TVChannel>, channels);
        QFETCH(QString, expected);
        // The copies show that restoring returns a new list and leaves both inputs as they were.
        const auto entriesBefore = entries;
        const auto channelsBefore = channels;
        const QList<TVChannel> restored = TVDeletionUndoStack::restoreChannels(entries, channels);
        QCOMPARE(describe(restored), expected);
        QCOMPARE(entries, entriesBefore);
        QCOMPARE(channels, channelsBefore);
    }

    void restoredChannelsKeepEverythingButTheirNumber()
    {
        TVDeletedIndexedChannel deleted = entry(0, 70);
        deleted.channel.isFavorite = true;
        deleted.channel.accentHex = "#ABCDEF";
        const QList<TVChannel> restored = TVDeletionUndoStack::restoreChannels({deleted}, {});
        // Comparing whole channels catches any field lost on the way; only the number may change,
        // here from 77 to 1.
        TVChannel expected = deleted.channel;
        expected.channelNumber = 1;
        QCOMPARE(restored, QList<TVChannel>{expected});
    }

    void singleElementPositionIsClamped_data()
    {
        QTest::addColumn<qint64>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("position");
        QTest::newRow("inside") << qint64(2) << 5 << 2;
        QTest::newRow("at the end") << qint64(5) << 5 << 5;
        QTest::newRow("beyond") << qint64(99) << 5 << 5;
        QTest::newRow("negative") << qint64(-1) << 5 << 0;
        QTest::newRow("empty list") << qint64(3) << 0 << 0;
        // Guards the order of clamping and narrowing: cut down to int first, this value would
        // become -1 and end at position 0 instead of 3.
        QTest::newRow("huge") << std::numeric_limits<qint64>::max() << 3 << 3;
    }

    void singleElementPositionIsClamped()
    {
        QFETCH(qint64, index);
        QFETCH(int, count);
        QFETCH(int, position);
        QCOMPARE(TVDeletedItem::clampedPosition(index, count), qsizetype(position));
    }
};

NIMB_TEST_GUILESS_MAIN(TestDeletionUndoStack)
#include "tst_deletion_undo_stack.moc"
