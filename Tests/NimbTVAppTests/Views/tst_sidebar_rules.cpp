// The sidebar's texts and marks that are decided in C++: the World scope's
// count, the undo button, where the missing yt-dlp banner shows, the catalog
// section's title, a channel row's second line, live, recording mark and
// active state, the PIN line's lock button, a profile's count line, and the settings
// tab's boost text, subtitle picker options and sleep pills.

#include "NimbLanguage.h"
#include "SidebarComfortUIState.h"
#include "SidebarUIState.h"
#include "TVChannelListModel.h"

#include <NimbTestMain.h>

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Builds the channel a data row describes, with a new random id on each call, so two calls never
// stand for the same channel. The quality defaults to 1080p, which is why the "1080p" row of
// secondLine_data can leave it out.
TVChannel makeChannel(TVChannelSourceKind kind, const QString &group, QList<TVProgram> programs = {},
                      TVQualityPreference quality = TVQualityPreference::hd1080)
{
    TVChannelFilter filter;
    filter.quality = quality;
    // The fixed name "Channel" matters to secondLine_data: its rows with programmes titled "
    // channel ", "Channel" and "Channel at Nine" are judged against it. Change the name and those
    // rows no longer test the repeat rule.
    return TVChannel::make({.id = QUuid::createUuid(), .name = u"Channel"_s, .sourceKind = kind,
                            .queryOrURL = u"http://127.0.0.1:9/a.m3u8"_s, .categoryGroup = group, .filter = filter,
                            .programs = programs});
}

// A ten-minute programme whose id is its title, so two programmes with the same title would share
// an id. It leaves isLive alone; liveMark_data sets that on the result.
TVProgram titled(const QString &title)
{
    TVProgram p;
    p.id = title;
    p.title = title;
    p.durationSeconds = 600;
    return TVProgram::make(p);
}

} // namespace

// Each rule is a table and a check: Qt Test runs the _data slot first, then calls the slot of the
// same name once per row, where QFETCH reads the columns by name and type. The checks mostly call
// static functions with plain values and compare the answer, so the class keeps no members and the
// rules can run in any order.
class TestSidebarRules : public QObject
{
    Q_OBJECT
private slots:
    // The pairing is by name alone. If one slot of a pair is renamed without the other, the check
    // runs without its rows and its QFETCH fails.
    void catalogCount_data();
    void catalogCount();
    void undoLabel_data();
    void undoLabel();
    void missingToolBanner_data();
    void missingToolBanner();
    void catalogTitle_data();
    void catalogTitle();
    void secondLine_data();
    void secondLine();
    void liveMark_data();
    void liveMark();
    void recordingKey_data();
    void recordingKey();
    void activeRow_data();
    void activeRow();
    void pinLockEnabled_data();
    void pinLockEnabled();
    void channelCount_data();
    void channelCount();
    void boostPercent_data();
    void boostPercent();
    void subtitleOptions_data();
    void subtitleOptions();
    void sleepPills_data();
    void sleepPills();
};

// Zero gives an empty text, counts up to 999 are written out, and from 1000 on only whole
// thousands show, cut off and not rounded: 1999 gives 1K+ and 12,345 gives 12K+.
void TestSidebarRules::catalogCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("none") << 0 << QString();
    QTest::newRow("one") << 1 << u"1"_s;
    QTest::newRow("999") << 999 << u"999"_s;
    QTest::newRow("1000") << 1000 << u"1K+"_s;
    QTest::newRow("1999") << 1999 << u"1K+"_s;
    QTest::newRow("12,345") << 12345 << u"12K+"_s;
}

void TestSidebarRules::catalogCount()
{
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(SidebarUIState::catalogCountText(count), text);
}

// The number joins the label only when there is more than one record to undo, in both languages: 1
// gives the bare word, 2 gives "Undo (2)".
void TestSidebarRules::undoLabel_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("text");
    QTest::newRow("one record") << 1 << false << u"Undo"_s;
    QTest::newRow("two records") << 2 << false << u"Undo (2)"_s;
    QTest::newRow("full stack, Turkish") << 30 << true << u"Geri Al (30)"_s;
    QTest::newRow("one record, Turkish") << 1 << true << u"Geri Al"_s;
}

void TestSidebarRules::undoLabel()
{
    QFETCH(int, count);
    QFETCH(bool, turkish);
    QFETCH(QString, text);
    QCOMPARE(SidebarUIState::undoLabel(count, turkish ? NimbLanguage::tr : NimbLanguage::en), text);
}

// The banner needs two things: the tool is missing, and the tab is one that shows it. The live tab
// shows it even with the drawer closed, the channels tab only with the drawer open.
void TestSidebarRules::missingToolBanner_data()
{
    QTest::addColumn<QString>("tab");
    QTest::addColumn<bool>("drawerOpen");
    QTest::addColumn<bool>("available");
    QTest::addColumn<bool>("shown");
    QTest::newRow("live, missing") << u"live"_s << false << false << true;
    QTest::newRow("live, present") << u"live"_s << true << true << false;
    QTest::newRow("channels, drawer closed") << u"channels"_s << false << false << false;
    QTest::newRow("channels, drawer open") << u"channels"_s << true << false << true;
    QTest::newRow("channels, drawer open, present") << u"channels"_s << true << true << false;
    // Drawer open and tool missing would show the banner on the channels tab, so here the tab
    // alone keeps it away.
    QTest::newRow("recordings, drawer open") << u"recordings"_s << true << false << false;
    QTest::newRow("profiles") << u"profiles"_s << true << false << false;
    QTest::newRow("comfort") << u"comfort"_s << false << false << false;
    QTest::newRow("phone") << u"phone"_s << true << false << false;
}

void TestSidebarRules::missingToolBanner()
{
    QFETCH(QString, tab);
    QFETCH(bool, drawerOpen);
    QFETCH(bool, available);
    QFETCH(bool, shown);
    QCOMPARE(SidebarUIState::missingToolBannerShown(tab, drawerOpen, available), shown);
}

// The fallback flag is decided first: with it set, leading or not makes no difference to the
// title. Without it, a leading section says "Found" and one that comes after other results says
// "More".
void TestSidebarRules::catalogTitle_data()
{
    QTest::addColumn<bool>("fallback");
    QTest::addColumn<bool>("leads");
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("title");
    QTest::newRow("fallback, leading") << true << true << false << u"Closest in World Catalog (3)"_s;
    QTest::newRow("fallback, after") << true << false << false << u"Closest in World Catalog (3)"_s;
    QTest::newRow("found, leading") << false << true << false << u"Found in World Catalog (3)"_s;
    QTest::newRow("more, after") << false << false << false << u"More in World Catalog (3)"_s;
    QTest::newRow("fallback, Turkish") << true << false << true << u"Dünya Kataloğunda En Yakın (3)"_s;
    QTest::newRow("found, Turkish") << false << true << true << u"Dünya Kataloğunda Bulundu (3)"_s;
    QTest::newRow("more, Turkish") << false << false << true << u"Dünya Kataloğundaki Diğerleri (3)"_s;
}

void TestSidebarRules::catalogTitle()
{
    QFETCH(bool, fallback);
    QFETCH(bool, leads);
    QFETCH(bool, turkish);
    QFETCH(QString, title);
    // The count is 3 in every row, which is where the "(3)" in the expected titles comes from; the
    // table varies only the wording.
    QCOMPARE(SidebarUIState::catalogSectionTitle(fallback, leads, 3, turkish ? NimbLanguage::tr : NimbLanguage::en),
             title);
}

// The rows fix an order of choice. A probed stream shows its group, or "IPTV" without one, and the
// latency, whatever is on. Otherwise the guide's title comes first, then the channel's own
// programme, then a stream's group. With none of these a stream or local folder shows nothing,
// while the YouTube kinds show the resolution they ask for.
void TestSidebarRules::secondLine_data()
{
    QTest::addColumn<TVChannel>("channel");
    // A plain int column cannot hold "no value", so a negative number marks it and secondLine()
    // turns it into an empty optional. A latency of 0 would count as measured.
    QTest::addColumn<int>("latency"); // -1 = not probed
    QTest::addColumn<QString>("guide"); // the guide's programme on now; empty: none
    QTest::addColumn<QString>("line");
    using K = TVChannelSourceKind;
    using Q = TVQualityPreference;
    QTest::newRow("probed stream with group")
        << makeChannel(K::iptvStream, u"News"_s) << 240 << QString() << u"News · 240 ms"_s;
    QTest::newRow("probed stream without group")
        << makeChannel(K::iptvStream, QString()) << 240 << QString() << u"IPTV · 240 ms"_s;
    QTest::newRow("probed stream with a guide programme")
        << makeChannel(K::iptvStream, u"News"_s) << 240 << u"Late Bulletin"_s << u"News · 240 ms"_s;
    QTest::newRow("stream before a probe, programme")
        << makeChannel(K::iptvStream, u"News"_s, { titled(u"Evening Bulletin"_s) }) << -1 << QString()
        << u"Evening Bulletin"_s;
    QTest::newRow("stream before a probe, guide before its programme") << makeChannel(K::iptvStream, u"News"_s,
        { titled(u"Evening Bulletin"_s) }) << -1 << u"Late Bulletin"_s << u"Late Bulletin"_s;
    // The guide's title counts only if something is left without its blanks; otherwise the
    // channel's own programme takes the line, just as with no guide title.
    QTest::newRow("guide title of blanks is none")
        << makeChannel(K::iptvStream, u"News"_s, { titled(u"Evening Bulletin"_s) }) << -1 << u"  "_s
        << u"Evening Bulletin"_s;
    // Nothing has measured the stream: its filter's resolution is no fact about it.
    QTest::newRow("stream before a probe, no programme")
        << makeChannel(K::iptvStream, u"News"_s) << -1 << QString() << u"News"_s;
    QTest::newRow("stream without group, no programme")
        << makeChannel(K::iptvStream, QString()) << -1 << QString() << QString();
    // The audio-only filter gives no "Radio" here, unlike the last row of this table: for a stream
    // the filter says nothing about what it really carries.
    QTest::newRow("stream with a radio filter")
        << makeChannel(K::iptvStream, QString(), {}, Q::audioOnly) << -1 << QString() << QString();
    QTest::newRow("local folder without programme")
        << makeChannel(K::localFolder, QString(), {}, Q::sd480) << -1 << QString() << QString();
    // A playlist channel's programme carries the channel's name: no repeat.
    QTest::newRow("programme named like the channel")
        << makeChannel(K::iptvStream, u"News"_s, { titled(u" channel "_s) }) << -1 << QString() << u"News"_s;
    // Once probed, the stream shows group and latency anyway, so the programme's title plays no
    // part in the line.
    QTest::newRow("programme named like the channel, probed")
        << makeChannel(K::iptvStream, u"News"_s, { titled(u"Channel"_s) }) << 80 << QString() << u"News · 80 ms"_s;
    // Only a title that equals the whole name, apart from case and outer blanks, is dropped as a
    // repeat. "Channel at Nine" begins with the name but tells something new, so it stays.
    QTest::newRow("programme whose title only contains the name")
        << makeChannel(K::youtubeLive, {}, { titled(u"Channel at Nine"_s) }) << -1 << QString() << u"Channel at Nine"_s;
    // The latency belongs on the line of streams only. This channel has a group and 120 ms, yet
    // its line is the programme's title and neither of them appears.
    QTest::newRow("interest channel ignores latency")
        << makeChannel(K::youtubeInterest, u"News"_s, { titled(u"Deep Sea"_s) }) << 120 << QString() << u"Deep Sea"_s;
    QTest::newRow("interest channel with a guide programme") << makeChannel(K::youtubeInterest, u"News"_s,
        { titled(u"Deep Sea"_s) }) << -1 << u"Reef Life"_s << u"Reef Life"_s;
    // A video site is asked for the filter's resolution: that much is known.
    QTest::newRow("1080p") << makeChannel(K::youtubeLive, {}) << -1 << QString() << u"1080p"_s;
    QTest::newRow("720p") << makeChannel(K::youtubeInterest, {}, {}, Q::hd720) << -1 << QString() << u"720p"_s;
    QTest::newRow("480p") << makeChannel(K::youtubeLive, {}, {}, Q::sd480) << -1 << QString() << u"480p"_s;
    QTest::newRow("Radio") << makeChannel(K::youtubeInterest, {}, {}, Q::audioOnly) << -1 << QString() << u"Radio"_s;
}

void TestSidebarRules::secondLine()
{
    QFETCH(TVChannel, channel);
    QFETCH(int, latency);
    QFETCH(QString, guide);
    QFETCH(QString, line);
    // The latency is wrapped in std::optional because the two branches of the conditional need a
    // common type, which std::nullopt and a bare int do not have.
    QCOMPARE(TVChannelListModel::secondLine(channel, latency < 0 ? std::nullopt : std::optional(latency), guide), line);
}

// Streams and live searches are taken as live until they are found dead, so an unknown or running
// check keeps the mark. An interest channel can play ordinary videos, so there the programme's own
// live flag decides.
void TestSidebarRules::liveMark_data()
{
    QTest::addColumn<TVChannel>("channel");
    QTest::addColumn<bool>("live");
    using K = TVChannelSourceKind;
    using H = TVChannelHealthStatus;
    // makeChannel() takes no health, so it is set afterwards on the local copy that the row then
    // stores.
    const auto judged = [](K kind, H health, QList<TVProgram> programs = {}) {
        TVChannel channel = makeChannel(kind, QString(), programs);
        channel.healthStatus = health;
        return channel;
    };
    TVProgram live = titled(u"On Air"_s);
    live.isLive = true;
    QTest::newRow("stream not checked") << judged(K::iptvStream, H::unknown) << true;
    QTest::newRow("stream being checked") << judged(K::iptvStream, H::checking) << true;
    QTest::newRow("healthy stream") << judged(K::iptvStream, H::healthy) << true;
    QTest::newRow("dead stream") << judged(K::iptvStream, H::dead) << false;
    QTest::newRow("live search") << judged(K::youtubeLive, H::unknown) << true;
    QTest::newRow("dead live search") << judged(K::youtubeLive, H::dead) << false;
    QTest::newRow("interest channel on a live programme") << judged(K::youtubeInterest, H::unknown, { live }) << true;
    QTest::newRow("interest channel on a video") << judged(K::youtubeInterest, H::unknown, { titled(u"V"_s) }) << false;
}

void TestSidebarRules::liveMark()
{
    QFETCH(TVChannel, channel);
    QFETCH(bool, live);
    QCOMPARE(TVChannelListModel::showsLive(channel), live);
}

// The key is text and the channel's id a QUuid, so the letters' case must not matter. The whole id
// has to match: the "another channel" key differs only in its first group. An empty key, or one
// that is no UUID, matches no channel.
void TestSidebarRules::recordingKey_data()
{
    const QUuid id = QUuid::fromString(u"7c9e6679-7425-40de-944b-e07fc1f90ae7"_s);
    QTest::addColumn<QString>("key");
    QTest::addColumn<QUuid>("id");
    QTest::addColumn<bool>("recording");
    QTest::newRow("upper-case text") << u"7C9E6679-7425-40DE-944B-E07FC1F90AE7"_s << id << true;
    QTest::newRow("lower-case text") << u"7c9e6679-7425-40de-944b-e07fc1f90ae7"_s << id << true;
    QTest::newRow("another channel") << u"00000000-7425-40DE-944B-E07FC1F90AE7"_s << id << false;
    QTest::newRow("nothing records") << QString() << id << false;
    QTest::newRow("a world channel's key") << u"tr.trt1"_s << id << false;
}

void TestSidebarRules::recordingKey()
{
    QFETCH(QString, key);
    QFETCH(QUuid, id);
    QFETCH(bool, recording);
    QCOMPARE(TVChannelListModel::isRecordingKey(key, id), recording);
}

// In single view the profile's active channel is highlighted and no badge shows. In multiview the
// focused slot's channel is highlighted instead, whichever channel the profile has active, and the
// badge is the number of a slot that plays the row's channel.
void TestSidebarRules::activeRow_data()
{
    QTest::addColumn<bool>("multiview");
    QTest::addColumn<bool>("isProfileActive");
    // Slot numbers count from 1, as the badge shows them, which leaves 0 free to mean none.
    QTest::addColumn<int>("slot"); // the first visible slot playing it; 0 = none
    // This is an index and counts from 0, so focused 1 is the tile numbered 2.
    QTest::addColumn<int>("focused");
    QTest::addColumn<bool>("focusedPlaysIt");
    QTest::addColumn<bool>("active");
    QTest::addColumn<int>("badge");
    QTest::newRow("single, the active channel") << false << true << 0 << 0 << false << true << 0;
    QTest::newRow("single, another channel") << false << false << 0 << 0 << false << false << 0;
    // The channel is in slot 1 and in the focused slot, yet outside multiview both are ignored: no
    // highlight and badge 0.
    QTest::newRow("single ignores slots") << false << false << 1 << 0 << true << false << 0;
    QTest::newRow("multiview, focused slot") << true << false << 2 << 1 << true << true << 2;
    QTest::newRow("multiview, other slot") << true << true << 1 << 1 << false << false << 1;
    QTest::newRow("multiview, in no slot") << true << true << 0 << 0 << false << false << 0;
    // A channel in two tiles: the focused one's number, highlighted.
    QTest::newRow("multiview, also in the focused slot") << true << false << 2 << 3 << true << true << 4;
}

void TestSidebarRules::activeRow()
{
    QFETCH(bool, multiview);
    QFETCH(bool, isProfileActive);
    QFETCH(int, slot);
    QFETCH(int, focused);
    QFETCH(bool, focusedPlaysIt);
    QFETCH(bool, active);
    QFETCH(int, badge);
    const TVChannel channel = makeChannel(TVChannelSourceKind::iptvStream, {});
    // Marks holds what the rows share, and the channel is judged against it. The ids must come
    // from the one channel made above, since another makeChannel() call would give a different id.
    TVChannelListModel::Marks marks;
    marks.isMultiview = multiview;
    marks.focusedSlotIndex = focused;
    marks.activeChannelID = isProfileActive ? channel.id : QUuid::createUuid();
    // A channel in no slot has no entry at all, rather than an entry of 0, so slotNumber() has to
    // give 0 for an id the map lacks.
    if (slot > 0)
        marks.slotNumbers.insert(channel.id, slot);
    // A new random id stands for some other channel in the focused slot, so the row's channel is
    // compared with a real id and not with a null one.
    marks.focusedSlotChannelID = focusedPlaysIt ? channel.id : QUuid::createUuid();
    QCOMPARE(TVChannelListModel::isActive(channel, marks), active);
    QCOMPARE(TVChannelListModel::slotNumber(channel, marks), badge);
}

// Only the digits of the draft count, and there must be exactly four: "12a34" holds 1, 2, 3, 4 and
// passes, "1a2b3c" holds three and fails. Five digits are refused, not cut to four. Full-width
// digits count as digits too.
void TestSidebarRules::pinLockEnabled_data()
{
    QTest::addColumn<QString>("draft");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("four digits") << u"4821"_s << true;
    QTest::newRow("a letter among four digits") << u"12a34"_s << true;
    QTest::newRow("blanks among four digits") << u" 1 2 3 4 "_s << true;
    QTest::newRow("full-width digits") << u"１２３４"_s << true;
    QTest::newRow("three digits") << u"123"_s << false;
    QTest::newRow("three digits and letters") << u"1a2b3c"_s << false;
    QTest::newRow("five digits") << u"12345"_s << false;
    QTest::newRow("letters only") << u"abcd"_s << false;
    QTest::newRow("empty") << QString() << false;
}

void TestSidebarRules::pinLockEnabled()
{
    QFETCH(QString, draft);
    QFETCH(bool, enabled);
    QCOMPARE(SidebarUIState::pinLockEnabled(draft), enabled);
    // The state object's own answer follows what is typed.
    SidebarUIState ui;
    // The draft goes in and the answer comes out by property name, the way QML reaches them. An
    // unknown property name would read as false, so the rows that expect true also guard the
    // names.
    ui.setProperty("pinDraft", draft);
    QCOMPARE(ui.property("canLockPIN").toBool(), enabled);
}

// Unlike the catalog count, this number is written in full, with no thousands mark and no "K+",
// and zero is written out as well. Turkish keeps the noun in the singular after a number.
void TestSidebarRules::channelCount_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QString>("text");
    QTest::newRow("twelve") << 12 << false << u"12 channels"_s;
    QTest::newRow("none") << 0 << false << u"0 channels"_s;
    QTest::newRow("twelve, Turkish") << 12 << true << u"12 kanal"_s;
    QTest::newRow("1,200, plain integer") << 1200 << false << u"1200 channels"_s;
}

void TestSidebarRules::channelCount()
{
    QFETCH(int, count);
    QFETCH(bool, turkish);
    QFETCH(QString, text);
    QCOMPARE(SidebarUIState::channelCountText(count, turkish ? NimbLanguage::tr : NimbLanguage::en), text);
}

void TestSidebarRules::boostPercent_data()
{
    QTest::addColumn<double>("boost");
    QTest::addColumn<QString>("text");
    QTest::newRow("1.0") << 1.0 << u"100%"_s;
    QTest::newRow("1.5") << 1.5 << u"150%"_s;
    QTest::newRow("1.55") << 1.55 << u"155%"_s;
    QTest::newRow("3.0") << 3.0 << u"300%"_s;
    // Truncated, never rounded up.
    QTest::newRow("1.559") << 1.559 << u"155%"_s;
    // 299.9 percent stays 299, so the text does not claim the full 300% before the boost is there.
    QTest::newRow("2.999") << 2.999 << u"299%"_s;
    // Slider steps whose binary value lies just under the step.
    QTest::newRow("1.15") << 1.15 << u"115%"_s;
    // As a double, 2.3 * 100 is 229.99999999999997, and bare truncation would show 229%. The text
    // must allow for that tiny error and still cut 155.9 down to 155.
    QTest::newRow("2.3") << 2.3 << u"230%"_s;
}

void TestSidebarRules::boostPercent()
{
    QFETCH(double, boost);
    QFETCH(QString, text);
    QCOMPARE(SidebarComfortUIState::boostPercentText(boost), text);
}

// Option 0 is "Off" and the tracks follow in order, so a track's option is its index plus one:
// "de" at index 2 is option 3. An id missing from the list falls back to 0.
void TestSidebarRules::subtitleOptions_data()
{
    QTest::addColumn<QStringList>("tracks");
    QTest::addColumn<QString>("selected"); // empty: none
    QTest::addColumn<int>("option");
    const QStringList tracks{u"tr"_s, u"en"_s, u"de"_s};
    QTest::newRow("none selected shows Off") << tracks << QString() << 0;
    QTest::newRow("first track") << tracks << u"tr"_s << 1;
    QTest::newRow("last track") << tracks << u"de"_s << 3;
    QTest::newRow("an id no track has shows Off") << tracks << u"fr"_s << 0;
    QTest::newRow("no tracks") << QStringList() << u"tr"_s << 0;
}

void TestSidebarRules::subtitleOptions()
{
    QFETCH(QStringList, tracks);
    QFETCH(QString, selected);
    QFETCH(int, option);
    const std::optional<QString> id = selected.isEmpty() ? std::nullopt : std::optional<QString>(selected);
    QCOMPARE(SidebarComfortUIState::optionForTrack(id, tracks), option);
    // Choosing that option gives the selection back; "Off" gives none.
    const std::optional<QString> chosen = SidebarComfortUIState::trackForOption(option, tracks);
    // Option 0 cannot be compared with the id: for "fr", which no track has, the id is set but
    // choosing "Off" must give none.
    if (option == 0)
        QVERIFY(!chosen);
    else
        QCOMPARE(chosen, id);
    // Options outside the list select nothing.
    QVERIFY(!SidebarComfortUIState::trackForOption(-1, tracks));
    // With three tracks the last valid option is 3, so 4 is the first one past the end; with no
    // tracks that is already option 1.
    QVERIFY(!SidebarComfortUIState::trackForOption(int(tracks.size()) + 1, tracks));
}

// The preset is in minutes, with 0 for off and -1 for the end of the programme. The last column is
// the place of the chosen pill in the row, not its preset: 30 minutes is pill 2.
void TestSidebarRules::sleepPills_data()
{
    QTest::addColumn<int>("preset");
    QTest::addColumn<bool>("turkish");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("selected");
    const QStringList en{u"Off"_s, u"15m"_s, u"30m"_s, u"60m"_s, u"End"_s};
    const QStringList tr{u"Kapalı"_s, u"15m"_s, u"30m"_s, u"60m"_s, u"Son"_s};
    QTest::newRow("off") << 0 << false << en << 0;
    QTest::newRow("30 minutes") << 30 << false << en << 2;
    QTest::newRow("60 minutes, Turkish") << 60 << true << tr << 3;
    QTest::newRow("end of programme, Turkish") << -1 << true << tr << 4;
}

void TestSidebarRules::sleepPills()
{
    QFETCH(int, preset);
    QFETCH(bool, turkish);
    QFETCH(QStringList, labels);
    QFETCH(int, selected);
    const QVariantList pills = SidebarComfortUIState::sleepPillsFor(preset, turkish ? NimbLanguage::tr : NimbLanguage::en);
    // A wrong size ends the check here, before the loop reads five pills by index.
    QCOMPARE(pills.size(), 5);
    const QList<int> presets{0, 15, 30, 60, -1};
    for (int i = 0; i < 5; ++i) {
        const QVariantMap pill = pills.at(i).toMap();
        QCOMPARE(pill.value(u"label"_s).toString(), labels.at(i));
        QCOMPARE(pill.value(u"preset"_s).toInt(), presets.at(i));
        // Each pill is compared, not just the chosen one, so a second pill marked as selected
        // fails too.
        QCOMPARE(pill.value(u"isSelected"_s).toBool(), i == selected);
    }
}

// The rules need no window, so a main without a GUI is enough. The moc file is included after it
// because the Q_OBJECT class is declared in this .cpp and not in a header.
NIMB_TEST_GUILESS_MAIN(TestSidebarRules)
#include "tst_sidebar_rules.moc"
