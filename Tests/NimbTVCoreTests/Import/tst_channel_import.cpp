// The merge of playlist entries and typed topics into a profile's channels, and
// the import toast.

#include "TVChannelImport.h"

#include <NimbPlaylistFixtures.h>
#include <NimbTestMain.h>

#include <QTimeZone>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Checks how playlist entries and typed topics become channels, and which sentence the user is
// shown afterwards. Each test passes the existing channels and the new entries to a merge and
// inspects the returned value: the full channel list, the counts and the ids. A merge's result is
// often fed into the next merge, which is how duplicates are produced. The limit and message tests
// rest on the counts agreeing with each other: entries read are either added or duplicates, and
// the rest are dropped.
const QByteArray kThreeChannels = nimbThreeChannelPlaylist;

QList<IPTVChannelEntry> entries(const QByteArray &playlist)
{
    return TVM3UParser::parse(QString::fromUtf8(playlist), 1);
}

// Only the name, address and group matter to the merges that use this, so the optional fields stay
// empty.
IPTVChannelEntry entry(const QString &name, const QString &address, const QString &group = {})
{
    return IPTVChannelEntry(name, QUrl(address), group, std::nullopt, std::nullopt, std::nullopt, {});
}

// Keeps the list's order, so comparing the result also proves where new channels were placed.
QStringList names(const QList<TVChannel> &channels)
{
    QStringList out;
    for (const TVChannel &channel : channels)
        out << channel.name;
    return out;
}

} // namespace

class TestChannelImport : public QObject
{
    Q_OBJECT

private slots:
    void playlistEntryMapping();
    void mergeCountsNewAndDuplicates();
    void mergeStopsAtTheEntryLimit();
    void mergeOfTheListAsRead_data();
    void mergeOfTheListAsRead();
    void importMessage_data();
    void importMessage();
    void topicMerge();
};

void TestChannelImport::playlistEntryMapping()
{
    // A fixed UTC time, so lastRefreshedAt can be compared exactly.
    const QDateTime importedAt = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    const QList<IPTVChannelEntry> list = entries(kThreeChannels);
    QCOMPARE(list.size(), 3);
    // With no existing channels, each of the three entries must become a channel.
    const TVChannelImport::PlaylistMerge merge = TVChannelImport::mergePlaylist({}, list, importedAt);
    QCOMPARE(merge.channels.size(), 3);

    const TVChannel &one = merge.channels.at(0);
    QCOMPARE(one.name, u"One"_s);
    QCOMPARE(one.sourceKind, TVChannelSourceKind::iptvStream);
    QCOMPARE(one.queryOrURL, u"http://127.0.0.1:9/one.m3u8"_s);
    QCOMPARE(one.categoryGroup, u"News"_s);
    QCOMPARE(one.epgChannelID, std::optional<QString>(u"one.tr"_s));
    QCOMPARE(one.countryCode, std::optional<QString>(u"TR"_s));
    QCOMPARE(one.lastRefreshedAt, std::optional<QDateTime>(importedAt));
    QCOMPARE(one.filter, TVChannelFilter{});
    QCOMPARE(one.healthStatus, TVChannelHealthStatus::unknown);
    QVERIFY(!one.isFavorite);
    QVERIFY(!one.symbolName.isEmpty());
    QCOMPARE(one.programs.size(), 1);
    const TVProgram &program = one.programs.first();
    // The programme takes over the id of the playlist entry, while the channel around it gets a
    // new one.
    QCOMPARE(program.id, list.first().id);
    QCOMPARE(program.title, u"One"_s);
    QCOMPARE(program.creator, u"News"_s);
    QVERIFY(program.isLive);
    // A live stream has no length, which is stored as zero seconds.
    QCOMPARE(program.durationSeconds, 0.0);
    QCOMPARE(program.directStreamURLString, std::optional<QString>(u"http://127.0.0.1:9/one.m3u8"_s));
    QCOMPARE(program.sourceKind, TVChannelSourceKind::iptvStream);

    // No group: the channel's group stays empty, the programme's creator says IPTV.
    const TVChannel &two = merge.channels.at(1);
    QCOMPARE(two.categoryGroup, QString());
    QCOMPARE(two.programs.first().creator, u"IPTV"_s);
    QCOMPARE(two.logoURLString, std::optional<QString>(u"http://127.0.0.1:9/two.png"_s));
    // The logo serves twice, as the channel's logo and as the thumbnail of its single programme.
    QCOMPARE(two.programs.first().thumbnailURLString, two.logoURLString);

    // Every new channel has its own id; the first one is remembered.
    QCOMPARE(merge.firstNewChannelID, std::optional<QUuid>(one.id));
    QVERIFY(one.id != two.id && two.id != merge.channels.at(2).id);
}

void TestChannelImport::mergeCountsNewAndDuplicates()
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const TVChannelImport::PlaylistMerge first = TVChannelImport::mergePlaylist({}, entries(kThreeChannels), now);
    QCOMPARE(first.added, 3);
    QCOMPARE(first.duplicates, 0);
    QCOMPARE(first.entriesRead, 3);

    // The same list again adds nothing and names no first channel.
    const TVChannelImport::PlaylistMerge again = TVChannelImport::mergePlaylist(first.channels, entries(kThreeChannels), now);
    QCOMPARE(again.added, 0);
    QCOMPARE(again.duplicates, 3);
    QVERIFY(!again.firstNewChannelID);
    // Whole channels are compared, so a duplicate may not alter the name, number or id of the
    // channel it matches.
    QCOMPARE(again.channels, first.channels);

    // A list that overlaps: only the new address is appended, after the old ones.
    const QList<IPTVChannelEntry> overlap {
        entry(u"Two again"_s, u"http://127.0.0.1:9/two.m3u8"_s),
        entry(u"Four"_s, u"http://127.0.0.1:9/four.m3u8"_s),
    };
    // "Two again" has the address of "Two", so it counts as the duplicate and its new name is
    // discarded. Only "Four" is appended.
    const TVChannelImport::PlaylistMerge mixed = TVChannelImport::mergePlaylist(first.channels, overlap, now);
    QCOMPARE(mixed.added, 1);
    QCOMPARE(mixed.duplicates, 1);
    QCOMPARE(names(mixed.channels), (QStringList{u"One"_s, u"Two"_s, u"Three"_s, u"Four"_s}));
    QCOMPARE(mixed.firstNewChannelID, std::optional<QUuid>(mixed.channels.last().id));
    // Numbering goes on from the existing channels: three are there, so the new one is number 4.
    QCOMPARE(mixed.channels.last().channelNumber, 4);

    // The address is compared exactly: another letter case is another stream.
    const QList<IPTVChannelEntry> otherCase { entry(u"ONE"_s, u"http://127.0.0.1:9/ONE.m3u8"_s) };
    QCOMPARE(TVChannelImport::mergePlaylist(first.channels, otherCase, now).added, 1);
}

// Uses the default limit. Of 2500 entries the first 2000 are read and 500 dropped, so the last
// channel made is the one with index 1999.
void TestChannelImport::mergeStopsAtTheEntryLimit()
{
    QList<IPTVChannelEntry> many;
    for (int i = 0; i < 2500; ++i)
        many << entry(u"Channel %1"_s.arg(i), u"http://127.0.0.1:9/%1.m3u8"_s.arg(i));
    const TVChannelImport::PlaylistMerge merge
        = TVChannelImport::mergePlaylist({}, many, QDateTime::currentDateTimeUtc());
    QCOMPARE(merge.entriesRead, 2000);
    QCOMPARE(merge.entriesDropped, 500);
    QCOMPARE(merge.added, 2000);
    QCOMPARE(merge.channels.last().name, u"Channel 1999"_s);
    // Every new channel has an id of its own, a random one by the RFC's bits.
    QSet<QUuid> ids;
    for (const TVChannel &channel : merge.channels) {
        QCOMPARE(channel.id.version(), QUuid::Random);
        QCOMPARE(channel.id.variant(), QUuid::DCE);
        ids.insert(channel.id);
    }
    // A set keeps equal ids once, so 2000 members mean that no two channels share an id.
    QCOMPARE(ids.size(), 2000);
    QCOMPARE(*merge.firstNewChannelID, merge.channels.first().id);
}

// The playlist in the test has 9 entries. With 3 present and a limit of 6, six are read, three
// dropped, three are duplicates and three are added. With 4 present and a limit of 2, both entries
// read are known already, so nothing is added and seven are dropped. A limit of zero drops all
// nine.
void TestChannelImport::mergeOfTheListAsRead_data()
{
    QTest::addColumn<int>("present"); // how many of the playlist's channels the list holds already
    QTest::addColumn<int>("limit");

    QTest::newRow("all new, all within the limit") << 0 << 2000;
    QTest::newRow("some present, limit cuts the list") << 3 << 6;
    QTest::newRow("limit inside the present ones") << 4 << 2;
    QTest::newRow("limit zero") << 0 << 0;
}

// Merges the same playlist through both overloads, once from parsed entry values and once from the
// compact entry list, and demands equal results. A change to one overload has to be matched in the
// other.
void TestChannelImport::mergeOfTheListAsRead()
{
    QFETCH(int, present);
    QFETCH(int, limit);
    QByteArray playlist = "#EXTM3U\n";
    for (int i = 0; i < 9; ++i) {
        // Groups repeat every two entries and logos every three, so the entry list has to give
        // shared texts back to the right entries. Ids, names and addresses differ in each.
        playlist += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + ".tr\" tvg-country=\"tr\" group-title=\"G"
            + QByteArray::number(i % 2) + "\" tvg-logo=\"http://127.0.0.1:9/" + QByteArray::number(i % 3)
            + ".png\" http-user-agent=\"Agent\",Kanal " + QByteArray::number(i) + "\nhttp://127.0.0.1:9/"
            + QByteArray::number(i) + ".m3u8\n";
    }
    const QList<IPTVChannelEntry> values = entries(playlist);
    const TVM3UEntryList list = TVM3UParser::parseUTF8(playlist, 2).entryList;
    QCOMPARE(list.size(), 9);
    const QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(12, 0), QTimeZone::utc());
    // Both merges start from this one list, so the channels already present have the same ids on
    // both sides.
    const QList<TVChannel> before = TVChannelImport::mergePlaylist({}, values.first(present), now).channels;

    TVChannelImport::PlaylistMerge fromValues = TVChannelImport::mergePlaylist(before, values, now, limit);
    TVChannelImport::PlaylistMerge fromList = TVChannelImport::mergePlaylist(before, list, now, limit);
    QCOMPARE(fromList.entriesRead, fromValues.entriesRead);
    // The inner minimum covers a limit above the list's size: for 2000 it gives 9 - 9 = 0 dropped,
    // not a negative count.
    QCOMPARE(fromList.entriesDropped, 9 - std::min(limit, 9));
    QCOMPARE(fromList.entriesDropped, fromValues.entriesDropped);
    // The present channels are the first of the playlist, so they use up the limit first. The
    // outer maximum covers a limit inside them: 2 - 4 becomes 0.
    QCOMPARE(fromList.added, std::max(std::min(limit, 9) - present, 0));
    QCOMPARE(fromList.added, fromValues.added);
    QCOMPARE(fromList.duplicates, fromValues.duplicates);
    // New ids are random and differ between the merges, so only whether there is a first new
    // channel can be compared.
    QCOMPARE(bool(fromList.firstNewChannelID), bool(fromValues.firstNewChannelID));
    // New channels get ids of their own; everything else is the same.
    QCOMPARE(fromList.channels.size(), fromValues.channels.size());
    for (qsizetype i = 0; i < fromList.channels.size(); ++i) {
        // The id is copied across so that the comparison on the next line covers all the other
        // fields at once.
        fromList.channels[i].id = fromValues.channels[i].id;
        QCOMPARE(fromList.channels[i], fromValues.channels[i]);
    }
}

// The counts select the sentence: no duplicates leaves out the bracket, nothing added changes the
// sentence, and a single known channel has wording of its own.
void TestChannelImport::importMessage_data()
{
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("duplicates");
    QTest::addColumn<QString>("en");
    QTest::addColumn<QString>("tr");

    QTest::newRow("all new") << 3 << 0 << u"Imported 3 live IPTV channels."_s << u"3 canlı IPTV kanalı eklendi."_s;
    QTest::newRow("some known") << 1 << 2 << u"Imported 1 live IPTV channels (2 already in the list)."_s
                                << u"1 canlı IPTV kanalı eklendi (2 kanal zaten listedeydi)."_s;
    QTest::newRow("all known") << 0 << 3 << u"No new channels: all 3 are already in the list."_s
                               << u"Yeni kanal yok: 3 kanalın tümü zaten listede."_s;
    QTest::newRow("the one known") << 0 << 1 << u"No new channels: this channel is already in the list."_s
                                   << u"Yeni kanal yok: bu kanal zaten listede."_s;
}

void TestChannelImport::importMessage()
{
    QFETCH(int, added);
    QFETCH(int, duplicates);
    QFETCH(QString, en);
    QFETCH(QString, tr);
    // No channels are filled in, because the sentence is made from the counts alone.
    TVChannelImport::PlaylistMerge merge;
    merge.added = added;
    merge.duplicates = duplicates;
    merge.entriesRead = added + duplicates;
    const TVChannelImport::ImportMessage message = TVChannelImport::playlistImportMessage(merge);
    QCOMPARE(message.en, en);
    QCOMPARE(message.tr, tr);
    // Finding nothing new is still a successful import, so the toast is not styled as an error
    // even with zero added.
    QVERIFY(!message.isError);
}

// Follows a typed line through parsing and merging. "jazz, Jazz; address" holds three items but
// gives two channels, since the topics differ only in letter case.
void TestChannelImport::topicMerge()
{
    const TVChannelImport::TopicMerge first = TVChannelImport::mergeTopics(
        {}, TVGuideHelper::parseTopics(u"jazz, Jazz; http://127.0.0.1:9/live.m3u8"_s), false);
    QCOMPARE(first.channels.size(), 2);
    QCOMPARE(first.resultIDs.size(), 2);
    QCOMPARE(first.added, 2);
    QVERIFY(first.needsYtDlp); // the topic needs the tool, the stream address does not
    QCOMPARE(first.channels.at(1).sourceKind, TVChannelSourceKind::iptvStream);
    QCOMPARE(first.channels.at(0).filter.duration, TVDurationFilter::any);
    QVERIFY(first.channels.at(0).programs.isEmpty());
    // Unlike a playlist channel, which is stamped with the import time, a topic channel has
    // fetched nothing yet.
    QVERIFY(!first.channels.at(0).lastRefreshedAt);

    // The same topic in other letters reuses the channel: its id takes the topic's place.
    const TVChannelImport::TopicMerge again = TVChannelImport::mergeTopics(first.channels, {u"JAZZ"_s}, false);
    QCOMPARE(again.added, 0);
    QCOMPARE(again.resultIDs, QList<QUuid>{first.channels.at(0).id});

    // Forced live, the same name is another kind: a new live channel with the live-only filter.
    const TVChannelImport::TopicMerge live = TVChannelImport::mergeTopics(first.channels, {u"jazz"_s}, true);
    // The kind is part of what makes a topic known: "jazz" exists as an ordinary topic, so the
    // forced live one is added beside it.
    QCOMPARE(live.added, 1);
    QCOMPARE(live.channels.last().sourceKind, TVChannelSourceKind::youtubeLive);
    QCOMPARE(live.channels.last().filter.duration, TVDurationFilter::liveOnly);

    const TVChannelImport::TopicMerge streamsOnly
        = TVChannelImport::mergeTopics({}, {u"http://127.0.0.1:9/a.m3u8"_s}, false);
    QVERIFY(!streamsOnly.needsYtDlp);
}

NIMB_TEST_GUILESS_MAIN(TestChannelImport)
#include "tst_channel_import.moc"
