// The yt-dlp command lines and the small text helpers behind them: pure
// functions, checked against exact expected values.

#include "TVDiscoveryHelpers.h"
#include "TVYtDlpArguments.h"
#include "YouTubeDiscoveryService.h"

#include <NimbTestMain.h>

#include <QTest>

using namespace Qt::StringLiterals;
using OptionalText = std::optional<QString>;

// QTest columns and QFETCH carry their values through Qt's meta-type system, so each enum and
// optional used as a column type is declared to it here. The macro has to stand at global scope,
// outside the unnamed namespace below.
Q_DECLARE_METATYPE(TVChannelSourceKind)
Q_DECLARE_METATYPE(TVDurationFilter)
Q_DECLARE_METATYPE(TVFreshnessFilter)
Q_DECLARE_METATYPE(TVLanguageFilter)
Q_DECLARE_METATYPE(TVQualityPreference)
Q_DECLARE_METATYPE(OptionalText)

namespace {

// Builds the channel that the discovery rows feed to buildDiscoveryTarget. The fixed name "Test"
// appears in no expected target, so a target that took its text from the name instead of the query
// would fail.
TVChannel channel(TVChannelSourceKind kind, const QString &query, TVChannelFilter filter = {})
{
    TVChannel c;
    c.name = u"Test"_s;
    c.sourceKind = kind;
    c.queryOrURL = query;
    c.filter = filter;
    return c;
}

// yt-dlp tries the alternatives between slashes from left to right, and a plus sign joins a video
// and an audio stream. All three height caps use the same %1, so one arg(720) fills them all. The
// last two alternatives carry no cap, so a source without a matching height can still be picked.
const QString video = u"bestvideo[vcodec^=avc1][protocol^=m3u8][height<=%1]+bestaudio[protocol^=m3u8]/"
                      "best[protocol^=m3u8][height<=%1]/best[ext=mp4][vcodec^=avc1][acodec!=none][height<=%1]/"
                      "best[ext=mp4][acodec!=none][vcodec!=none]/best"_s;
// There is no %1 here, so rows compare with this text as it is. Calling arg() on it would only
// produce a Qt warning.
const QString audio = u"bestaudio[ext=m4a]/bestaudio[acodec^=mp4a]/bestaudio/best"_s;

} // namespace

// Each check is a pair of slots: QtTest runs name_data() once to fill a table, then name() once
// for each row. A slot without a _data partner, such as resolutionArguments, runs a single time.
class TestYtDlpArguments : public QObject
{
    Q_OBJECT

private slots:
    // The quality decides the height cap, and the live flag changes the result only for audio.
    // Both 1080 rows expect the same text for that reason.
    void formatSelector_data()
    {
        // Column names are matched as strings at run time, and the types must agree with the
        // streamed values and with QFETCH. Renaming or retyping a column means changing the
        // matching QFETCH too.
        QTest::addColumn<TVQualityPreference>("quality");
        QTest::addColumn<bool>("isLive");
        QTest::addColumn<QString>("expected");
        QTest::newRow("1080") << TVQualityPreference::hd1080 << false << video.arg(1080);
        QTest::newRow("1080 live") << TVQualityPreference::hd1080 << true << video.arg(1080);
        QTest::newRow("720") << TVQualityPreference::hd720 << false << video.arg(720);
        QTest::newRow("480 live") << TVQualityPreference::sd480 << true << video.arg(480);
        QTest::newRow("audio") << TVQualityPreference::audioOnly << false << audio;
        // For a live programme the audio-only choice does not give the audio selector. It gives
        // the 480 video chain, the same text as the "480 live" row.
        QTest::newRow("audio live takes 480p video") << TVQualityPreference::audioOnly << true << video.arg(480);
    }
    void formatSelector()
    {
        QFETCH(TVQualityPreference, quality);
        QFETCH(bool, isLive);
        QFETCH(QString, expected);
        QCOMPARE(YouTubeDiscoveryService::formatSelector(quality, isLive), expected);
    }

    void resolutionArguments()
    {
        // The whole list is compared, order included, so an added or moved option fails here. The
        // address comes last, after "--", which ends option parsing. The extra parentheses around
        // the expected list keep the commas inside its braces from being read as macro arguments.
        QCOMPARE(TVYtDlpArguments::resolutionArguments(u"best"_s, u"https://example.com/v"_s),
                 (QStringList{u"--ignore-config"_s, u"--no-warnings"_s, u"--no-playlist"_s, u"--socket-timeout"_s,
                              u"12"_s, u"--dump-single-json"_s, u"-f"_s, u"best"_s, u"--"_s,
                              u"https://example.com/v"_s}));
    }

    // Only an absolute http(s) address is ever handed to the tool.
    void resolutionTarget_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<OptionalText>("direct");
        QTest::addColumn<OptionalText>("expected");
        // With no direct address, the watch page address is built from the id.
        QTest::newRow("video id") << u"dQw4w9WgXcQ"_s << OptionalText() << OptionalText(u"https://www.youtube.com/watch?v=dQw4w9WgXcQ"_s);
        // A usable direct address wins over the id: "ext_1" does not appear anywhere in the
        // result.
        QTest::newRow("external page") << u"ext_1"_s << OptionalText(u"https://www.twitch.tv/somebody"_s)
                                       << OptionalText(u"https://www.twitch.tv/somebody"_s);
        // An id that starts with a dash is harmless to the parser once it sits inside the watch
        // address, so the id is kept as it is and not refused.
        QTest::newRow("id that looks like an option") << u"-exec"_s << OptionalText()
                                                      << OptionalText(u"https://www.youtube.com/watch?v=-exec"_s);
        // A direct text that is refused gives no target at all. There is no fallback to the id, or
        // this row would expect a watch address for "x".
        QTest::newRow("direct option text") << u"x"_s << OptionalText(u"--exec=touch"_s) << OptionalText();
        QTest::newRow("direct short option") << u"x"_s << OptionalText(u"-o"_s) << OptionalText();
        QTest::newRow("local file") << u"x"_s << OptionalText(u"file:///etc/passwd"_s) << OptionalText();
        QTest::newRow("rtmp") << u"x"_s << OptionalText(u"rtmp://example.com/live"_s) << OptionalText();
        // The scheme is right but there is no "//" and so no host, which shows that checking the
        // scheme alone is not enough.
        QTest::newRow("no host") << u"x"_s << OptionalText(u"https:relative"_s) << OptionalText();
    }
    void resolutionTarget()
    {
        QFETCH(QString, id);
        QFETCH(OptionalText, direct);
        QFETCH(OptionalText, expected);
        TVProgram program;
        // Only these two fields differ between rows; the rest of the programme keeps its defaults.
        program.id = id;
        program.directStreamURLString = direct;
        QCOMPARE(TVYtDlpArguments::resolutionTarget(program), expected);
    }

    void discoveryCount_data()
    {
        QTest::addColumn<int>("wanted");
        QTest::addColumn<int>("expected");
        // The wanted count is clamped to the range 5 to 24: -4 and 3 become 5, 16 and 24 pass
        // unchanged, and 100 becomes 24.
        QTest::newRow("negative") << -4 << 5;
        QTest::newRow("3") << 3 << 5;
        QTest::newRow("16") << 16 << 16;
        QTest::newRow("24") << 24 << 24;
        QTest::newRow("100") << 100 << 24;
    }
    void discoveryCount()
    {
        QFETCH(int, wanted);
        QFETCH(int, expected);
        QCOMPARE(TVYtDlpArguments::discoveryCount(wanted), expected);
    }

    // An interest channel without a duration or freshness filter becomes a ytsearch target. Once a
    // filter is set it becomes a results page address, where the sp parameter carries the filter.
    // The language adds a word to the query in both forms.
    void buildDiscoveryTarget_data()
    {
        using K = TVChannelSourceKind;
        using D = TVDurationFilter;
        using F = TVFreshnessFilter;
        using L = TVLanguageFilter;
        QTest::addColumn<TVChannelSourceKind>("kind");
        QTest::addColumn<QString>("query");
        QTest::addColumn<TVDurationFilter>("duration");
        QTest::addColumn<TVFreshnessFilter>("freshness");
        QTest::addColumn<TVLanguageFilter>("language");
        QTest::addColumn<QString>("expected");
        const QString results = u"https://www.youtube.com/results?search_query="_s;

        // The query is trimmed first, so "  cats \n" becomes "cats". The language word follows
        // after one space, and the 16 in the prefix is the count passed by the test.
        QTest::newRow("search with language word") << K::youtubeInterest << u"  cats \n"_s << D::any << F::any << L::english
                                                   << u"ytsearch16:cats english"_s;
        // The language word is added before encoding, so the space between the two words appears
        // as %20. The equals signs that end the sp value are encoded as %3D.
        QTest::newRow("short videos use the results page") << K::youtubeInterest << u" cats "_s << D::short_ << F::any
                                                           << L::english << results + u"cats%20english&sp=EgIYAQ%3D%3D"_s;
        QTest::newRow("medium") << K::youtubeInterest << u"cats"_s << D::medium << F::any << L::auto_
                                << results + u"cats&sp=EgIYAw%3D%3D"_s;
        QTest::newRow("long") << K::youtubeInterest << u"cats"_s << D::long_ << F::any << L::auto_
                              << results + u"cats&sp=EgIYAg%3D%3D"_s;
        // The live-only duration gives the same sp value as a channel of the live kind, as the
        // "live channel" row below shows.
        QTest::newRow("live only") << K::youtubeInterest << u"cats"_s << D::liveOnly << F::any << L::auto_
                                   << results + u"cats&sp=EgJAAQ%3D%3D"_s;
        QTest::newRow("this week") << K::youtubeInterest << u"cats"_s << D::any << F::thisWeek << L::auto_
                                   << results + u"cats&sp=EgIIAw%3D%3D"_s;
        // Only one filter reaches the address. With medium and this month both set, the result
        // equals the plain "medium" row and the month is dropped.
        QTest::newRow("duration wins over freshness") << K::youtubeInterest << u"cats"_s << D::medium << F::thisMonth
                                                      << L::auto_ << results + u"cats&sp=EgIYAw%3D%3D"_s;
        // The live kind fixes the sp value by itself: neither the short duration nor the freshness
        // of this week leaves a trace in the address.
        QTest::newRow("live channel ignores its filter") << K::youtubeLive << u"news"_s << D::short_ << F::thisWeek
                                                         << L::auto_ << results + u"news&sp=EgJAAQ%3D%3D"_s;
        // The search for an existing language word ignores case, so no second "english" is added.
        // The user's own capitals are kept in the target.
        QTest::newRow("language word present in other case") << K::youtubeInterest << u"Cats ENGLISH"_s << D::any << F::any
                                                             << L::english << u"ytsearch16:Cats ENGLISH"_s;
        // Here the case-insensitive match has to fold Ü and Ç as well. A comparison that folds
        // only ASCII letters would miss the word and append "türkçe" a second time.
        QTest::newRow("turkish word present in capitals") << K::youtubeInterest << u"haber TÜRKÇE"_s << D::any << F::any
                                                          << L::turkish << u"ytsearch16:haber TÜRKÇE"_s;
        QTest::newRow("turkish word appended") << K::youtubeInterest << u"haber"_s << D::any << F::any << L::turkish
                                               << u"ytsearch16:haber türkçe"_s;
        // Left unencoded, "&" would start a new parameter, "#" would cut the address off, and "+"
        // would be read as a space. Each becomes a percent code, so the sp parameter that follows
        // is still read as its own.
        QTest::newRow("query characters never leave their value")
            << K::youtubeInterest << u"rock & roll=1+2#x"_s << D::any << F::thisWeek << L::auto_
            << results + u"rock%20%26%20roll%3D1%2B2%23x&sp=EgIIAw%3D%3D"_s;
        QTest::newRow("non-ASCII encoded as UTF-8") << K::youtubeInterest << u"çay"_s << D::short_ << F::any << L::auto_
                                                    << results + u"%C3%A7ay&sp=EgIYAQ%3D%3D"_s;
        // The search prefix stands in front of the query, so the resulting argument begins with
        // "ytsearch16:" and not with dashes.
        QTest::newRow("option-like query stays inside the search")
            << K::youtubeInterest << u"--exec rm"_s << D::any << F::any << L::auto_ << u"ytsearch16:--exec rm"_s;
        // For this kind the stored text is returned unchanged: no trimming, no language word and
        // no filter, although the row sets both a duration and a language. The checks below
        // therefore have to cope with outer spaces.
        QTest::newRow("handle untouched") << K::youtubeHandleOrPlaylist << u"  @channel  "_s << D::short_ << F::any
                                          << L::english << u"  @channel  "_s;
    }
    void buildDiscoveryTarget()
    {
        QFETCH(TVChannelSourceKind, kind);
        QFETCH(QString, query);
        QFETCH(TVDurationFilter, duration);
        QFETCH(TVFreshnessFilter, freshness);
        QFETCH(TVLanguageFilter, language);
        QFETCH(QString, expected);
        TVChannelFilter filter;
        filter.duration = duration;
        filter.freshness = freshness;
        filter.language = language;
        // Each row asks for 16 results, which is why the search rows expect "ytsearch16:". Results
        // page addresses carry no count; discoveryArguments adds the limit for them.
        QCOMPARE(YouTubeDiscoveryService::buildDiscoveryTarget(channel(kind, query, filter), 16), expected);
    }

    // Three forms are accepted: an http(s) address with a host, an @handle, and a ytsearch prefix
    // with a number. Other text is refused, even where yt-dlp itself would know what to do with
    // it.
    void acceptedDiscoveryTarget_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("channel page") << u"https://www.youtube.com/@somebody/streams"_s << true;
        QTest::newRow("playlist, scheme in capitals") << u"HTTPS://www.youtube.com/playlist?list=PL1"_s << true;
        QTest::newRow("handle") << u"@MountainNews"_s << true;
        QTest::newRow("handle with punctuation") << u"@mountain.news-tv_1"_s << true;
        // A slash and a tab name may follow the handle, so a handle cannot be checked as one plain
        // word.
        QTest::newRow("handle with tab") << u"@kanal/live"_s << true;
        QTest::newRow("handle in Turkish letters") << u"@çağrı"_s << true;
        // Outer spaces are ignored when judging, in line with handles being stored untouched. The
        // "option after spaces" row shows that the same trimming does not let an option through.
        QTest::newRow("handle with spaces around") << u"  @handle  "_s << true;
        QTest::newRow("search") << u"ytsearch16:cats english"_s << true;
        // Text after the search prefix is not judged: "--exec" is accepted here, yet refused when
        // it starts the target.
        QTest::newRow("search of option text") << u"ytsearch5:--exec x"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("blank") << u"   "_s << false;
        QTest::newRow("exec option") << u"--exec=touch /tmp/owned"_s << false;
        QTest::newRow("short option") << u"-o"_s << false;
        QTest::newRow("option after spaces") << u"  --exec x"_s << false;
        // White space inside a handle is refused, so a valid beginning does not carry the rest of
        // the text along.
        QTest::newRow("handle followed by an option") << u"@handle --exec x"_s << false;
        QTest::newRow("bare at sign") << u"@"_s << false;
        QTest::newRow("no scheme") << u"youtube.com/@somebody"_s << false;
        QTest::newRow("file address") << u"file:///etc/passwd"_s << false;
        QTest::newRow("ftp") << u"ftp://example.com/x"_s << false;
        QTest::newRow("scheme without host") << u"https://"_s << false;
        // yt-dlp knows this prefix too, but it has no number to bound the results, and the
        // accepted search rows all have one.
        QTest::newRow("other search form") << u"ytsearchall:cats"_s << false;
        QTest::newRow("plain words") << u"cats"_s << false;
    }
    void acceptedDiscoveryTarget()
    {
        QFETCH(QString, target);
        QFETCH(bool, accepted);
        QCOMPARE(TVYtDlpArguments::isAcceptedDiscoveryTarget(target), accepted);
    }

    void discoveryArguments_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("count");
        QTest::addColumn<QStringList>("expected");
        // These options open each expected list in this order, so the rows differ only in the
        // optional cut and the target.
        const QStringList head{u"--ignore-config"_s, u"--flat-playlist"_s, u"--dump-single-json"_s, u"--no-warnings"_s,
                               u"--ignore-errors"_s, u"--socket-timeout"_s, u"12"_s};
        // The search target already states its count of 5, so no --playlist-end is expected.
        QTest::newRow("search counts by itself") << u"ytsearch5:cats"_s << 5
                                                 << head + QStringList{u"--"_s, u"ytsearch5:cats"_s};
        // A results page address holds no count, so the limit of 24 has to come from
        // --playlist-end, placed before the "--" separator.
        QTest::newRow("results page is cut") << u"https://www.youtube.com/results?search_query=x&sp=y"_s << 24
                                             << head + QStringList{u"--playlist-end"_s, u"24"_s, u"--"_s,
                                                                   u"https://www.youtube.com/results?search_query=x&sp=y"_s};
        // The handle goes through with its spaces, because this builder does not trim either.
        QTest::newRow("handle keeps its spaces") << u" @handle "_s << 16
                                                 << head + QStringList{u"--playlist-end"_s, u"16"_s, u"--"_s, u" @handle "_s};
        // The builder does not judge the target; that is the job of isAcceptedDiscoveryTarget.
        // What it guarantees is the position: after "--" the text is read as a target and not as
        // an option.
        QTest::newRow("option text only ever after the separator")
            << u"--exec=touch x"_s << 8 << head + QStringList{u"--playlist-end"_s, u"8"_s, u"--"_s, u"--exec=touch x"_s};
    }
    void discoveryArguments()
    {
        QFETCH(QString, target);
        QFETCH(int, count);
        QFETCH(QStringList, expected);
        QCOMPARE(TVYtDlpArguments::discoveryArguments(target, count), expected);
    }

    // A web address leaves the command line for the batch file; anything else stays.
    void privateTarget_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QByteArray>("batch");
        const QStringList head{u"--ignore-config"_s, u"-f"_s, u"best"_s};
        // These two arguments take the place of both "--" and the address, so the separator must
        // be gone from the expected list as well.
        const QStringList batchTail{u"--batch-file"_s, u"/private/targets.txt"_s};
        // Arguments of a running process can be read in the process list, and this address holds a
        // name, a password and a token. It has to reach the batch text complete, with one newline
        // at its end.
        QTest::newRow("address with user info and token")
            << head + QStringList{u"--"_s, u"http://alice:pw@iptv.example:8080/live/alice/pw/7.ts?token=t"_s}
            << head + batchTail << "http://alice:pw@iptv.example:8080/live/alice/pw/7.ts?token=t\n"_ba;
        // Outer spaces are removed before the address is written, but the capitals of the scheme
        // stay as they were stored.
        QTest::newRow("https, upper-case scheme, stored with spaces")
            << head + QStringList{u"--"_s, u" HTTPS://www.youtube.com/watch?v=abc "_s} << head + batchTail
            << "HTTPS://www.youtube.com/watch?v=abc\n"_ba;
        QTest::newRow("search stays") << head + QStringList{u"--"_s, u"ytsearch5:cats"_s}
                                      << head + QStringList{u"--"_s, u"ytsearch5:cats"_s} << QByteArray();
        QTest::newRow("handle stays") << head + QStringList{u"--"_s, u"@somebody"_s}
                                      << head + QStringList{u"--"_s, u"@somebody"_s} << QByteArray();
        // The "--" marks which argument is the target. An address elsewhere in the list is left in
        // place, and the batch text stays empty.
        QTest::newRow("address not after --") << QStringList{u"-f"_s, u"http://a.example/x"_s}
                                              << QStringList{u"-f"_s, u"http://a.example/x"_s} << QByteArray();
        QTest::newRow("empty") << QStringList() << QStringList() << QByteArray();
    }

    void privateTarget()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, expected);
        QFETCH(QByteArray, batch);
        // The path is plain text here: the test compares the returned arguments and batch text and
        // reads no file.
        const auto result = TVYtDlpArguments::withPrivateTarget(arguments, u"/private/targets.txt"_s);
        QCOMPARE(result.arguments, expected);
        QCOMPARE(result.batchFileText, batch);
    }

    void enrichedPath_data()
    {
        QTest::addColumn<OptionalText>("path");
        QTest::addColumn<QString>("expected");
        const QString system = u"/usr/local/bin:/usr/bin:/bin:/usr/sbin:/sbin"_s;
        // An absent PATH and an empty one give the same result: the system directories alone,
        // without a stray colon at the end.
        QTest::newRow("absent") << OptionalText() << system;
        QTest::newRow("empty") << OptionalText(QString()) << system;
        QTest::newRow("has /usr/bin") << OptionalText(u"/home/u/bin:/usr/bin"_s) << u"/home/u/bin:/usr/bin"_s;
        // The system directories go in front of the existing entries, which are kept and not
        // replaced.
        QTest::newRow("lacks it") << OptionalText(u"/opt/tools"_s) << system + u":/opt/tools"_s;
        // "/usr/bin2" contains the text "/usr/bin", so a substring search would wrongly leave this
        // path alone. Entries have to be compared whole, between the colons.
        QTest::newRow("only a lookalike") << OptionalText(u"/usr/bin2:/x"_s) << system + u":/usr/bin2:/x"_s;
    }
    void enrichedPath()
    {
        QFETCH(OptionalText, path);
        QFETCH(QString, expected);
        QCOMPARE(TVYtDlpArguments::enrichedPath(path), expected);
    }

    // Published FNV-1a 64 vectors; the digits are the magnitude of the hash read
    // as a signed number (all three have the top bit set).
    void stableHashDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Worked through: 0xcbf29ce484222325 is 14695981039346656037. Read as signed, 2^64 is
        // subtracted, giving -3750763034362895579, and the digits are that number without its
        // sign.
        QTest::newRow("empty, 0xcbf29ce484222325") << QString() << u"3750763034362895579"_s;
        QTest::newRow("a, 0xaf63dc4c8601ec8c") << u"a"_s << u"5808556873153909620"_s;
        QTest::newRow("foobar, 0x85944171f73967e8") << u"foobar"_s << u"8821353812377114648"_s;
        // The top bit is clear here, so the signed and unsigned readings agree and the digits are
        // the hash itself. This covers the branch the three vectors above do not reach.
        QTest::newRow("positive hash") << u"http://example.com/live.m3u8"_s << u"2927361434940027978"_s;
    }
    void stableHashDigits()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TVDiscoveryHelpers::stableHashDigits(text), expected);
    }

    void encodedQueryValue_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // These characters may stand unescaped in a query value, so the output has to equal the
        // input exactly.
        QTest::newRow("kept") << u"aZ09-._~!$'()*,;:@/?"_s << u"aZ09-._~!$'()*,;:@/?"_s;
        QTest::newRow("separators encoded") << u"a&b=c+d e#f"_s << u"a%26b%3Dc%2Bd%20e%23f"_s;
        // Brackets and quotes are encoded while the comma between the items stays. The raw string
        // literal lets the JSON be written without escaped quotes.
        QTest::newRow("json") << uR"(["a","b"])"_s << u"%5B%22a%22,%22b%22%5D"_s;
        QTest::newRow("utf-8") << u"ş"_s << u"%C5%9F"_s;
    }
    void encodedQueryValue()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(TVDiscoveryHelpers::encodedQueryValue(text), expected);
    }

    // Rows marked true are failures to reach the site at all: name lookup, routing, a refused
    // connection or a time-out. When the site did answer, the failure belongs to the request and
    // the result is false.
    void networkFailureText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("network");
        QTest::newRow("offline search") << u"ERROR: [youtube:search] news: Unable to download API page: <urlopen error "
                                           "[Errno -3] Temporary failure in name resolution> (caused by URLError(...))"_s
                                        << true;
        QTest::newRow("unknown host") << u"ERROR: Unable to download webpage: <urlopen error [Errno -2] Name or "
                                         "service not known>"_s
                                      << true;
        QTest::newRow("no route") << u"ERROR: [Errno 101] Network is unreachable"_s << true;
        QTest::newRow("refused") << u"ERROR: ... Failed to establish a new connection: [Errno 111] Connection "
                                    "refused"_s
                                 << true;
        QTest::newRow("read time-out") << u"ERROR: Read timed out. (read timeout=12)"_s << true;
        // This text shares "Unable to download webpage" with the "unknown host" row, yet expects
        // the opposite answer. The decision therefore cannot rest on that phrase; the cause after
        // it has to count.
        QTest::newRow("site answered 404") << u"ERROR: Unable to download webpage: HTTP Error 404: Not Found"_s
                                           << false;
        QTest::newRow("video gone") << u"ERROR: [youtube] abc: Video unavailable"_s << false;
        QTest::newRow("empty") << QString() << false;
    }
    void networkFailureText()
    {
        QFETCH(QString, text);
        QFETCH(bool, network);
        QCOMPARE(TVDiscoveryHelpers::isNetworkFailureText(text), network);
    }
};

// A Q_OBJECT class declared in a .cpp file needs its generated moc code included after the class,
// or the test would not link.
NIMB_TEST_GUILESS_MAIN(TestYtDlpArguments)
#include "tst_ytdlp_arguments.moc"
