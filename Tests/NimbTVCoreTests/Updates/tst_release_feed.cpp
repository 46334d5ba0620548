#include "NimbTestMain.h"
#include "TVReleaseFeed.h"

#include <QTest>

namespace {

QByteArray feedOf(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Channel title</title>"
        + items + "</channel></rss>";
}

QByteArray item(const QByteArray &version, const QByteArray &build, const QByteArray &extra = {})
{
    return "<item><title>NimbTV " + version + "</title><sparkle:shortVersionString>" + version
        + "</sparkle:shortVersionString><sparkle:version>" + build + "</sparkle:version>" + extra + "</item>";
}

} // namespace

class TestReleaseFeed : public QObject
{
    Q_OBJECT
private slots:
    void parsesAllFields();
    void laterSourceOfAFieldWins_data();
    void laterSourceOfAFieldWins();
    void malformedFeeds_data();
    void malformedFeeds();
    void sizeLimit();
    void compatibility_data();
    void compatibility();
    void newestRelease_data();
    void newestRelease();
    void isNewer_data();
    void isNewer();
    void numericBuild_data();
    void numericBuild();
};

void TestReleaseFeed::parsesAllFields()
{
    const QByteArray feed = feedOf(
        "<item><title>First</title><title>Second</title>"
        "<enclosure url=\"https://updates.example.com/NimbTV-2.1.0.AppImage\" sparkle:shortVersionString=\" 2.1.0 \""
        " sparkle:version=\"210\" sparkle:os=\"linux\" length=\"1\"/>"
        "<sparkle:releaseNotesLink>https://updates.example.com/notes/2.1.0</sparkle:releaseNotesLink>"
        "<sparkle:minimumSystemVersion>5.10</sparkle:minimumSystemVersion>"
        "<pubDate>Mon, 02 Mar 2026 10:00:00 +0000</pubDate>"
        "<description><![CDATA[<p>Faster & better</p>]]></description></item>");
    const auto items = NimbTVAppcastParser::parseItems(feed);
    QCOMPARE(items.size(), 1);
    const NimbTVAppReleaseInfo expected{QStringLiteral("First"),
                                        QStringLiteral("2.1.0"),
                                        QStringLiteral("210"),
                                        QUrl(QStringLiteral("https://updates.example.com/NimbTV-2.1.0.AppImage")),
                                        QUrl(QStringLiteral("https://updates.example.com/notes/2.1.0")),
                                        QStringLiteral("5.10"),
                                        QStringLiteral("linux"),
                                        QStringLiteral("Mon, 02 Mar 2026 10:00:00 +0000"),
                                        QStringLiteral("<p>Faster & better</p>")};
    QCOMPARE(items.first(), expected);
}

void TestReleaseFeed::laterSourceOfAFieldWins_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("build");
    QTest::newRow("child after attribute") << QByteArray("<enclosure sparkle:version=\"1\"/><sparkle:version>2</sparkle:version>") << "2";
    QTest::newRow("attribute after child") << QByteArray("<sparkle:version>2</sparkle:version><enclosure sparkle:version=\"1\"/>") << "1";
    QTest::newRow("blank child keeps attribute") << QByteArray("<enclosure sparkle:version=\"1\"/><sparkle:version>  </sparkle:version>") << "1";
}

void TestReleaseFeed::laterSourceOfAFieldWins()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, build);
    const auto items = NimbTVAppcastParser::parseItems(feedOf("<item>" + body + "</item>"));
    QCOMPARE(items.size(), 1);
    QCOMPARE(items.first().buildVersion, build);
}

void TestReleaseFeed::malformedFeeds_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QStringList>("versions");
    QTest::newRow("empty") << QByteArray() << QStringList{};
    QTest::newRow("not xml") << QByteArray("<html><body>404</body></html>") << QStringList{};
    QTest::newRow("garbage bytes") << QByteArray("\x00\xff\xfe<<<&&&", 9) << QStringList{};
    QTest::newRow("breaks off in third item")
        << (QByteArray("<rss><channel>") + item("1.0.0", "1") + item("1.1.0", "2") + "<item><title>x</title><sparkle:ver")
        << QStringList{"1.0.0", "1.1.0"};
    QTest::newRow("mismatched tag after first item")
        << (QByteArray("<rss><channel>") + item("1.0.0", "1") + "<item></wrong></channel></rss>") << QStringList{"1.0.0"};
    QTest::newRow("text outside items is ignored")
        << feedOf("<sparkle:shortVersionString>9.9.9</sparkle:shortVersionString><item><title>t</title></item>")
        << QStringList{""};
    QTest::newRow("undeclared entity stops parsing")
        << (QByteArray("<rss><channel>") + item("1.0.0", "1") + "<item><title>&xxe;</title></item></channel></rss>")
        << QStringList{"1.0.0"};
    QTest::newRow("other namespace prefix is not recognised")
        << QByteArray("<rss xmlns:s=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
                      "<s:shortVersionString>3.0.0</s:shortVersionString></item></channel></rss>")
        << QStringList{""};
}

void TestReleaseFeed::malformedFeeds()
{
    QFETCH(QByteArray, feed);
    QFETCH(QStringList, versions);
    QStringList got;
    for (const auto &release : NimbTVAppcastParser::parseItems(feed))
        got.append(release.shortVersion);
    QCOMPARE(got, versions);
}

void TestReleaseFeed::sizeLimit()
{
    QByteArray feed = feedOf(item("1.0.0", "1"));
    const QByteArray padding = "<!--" + QByteArray(NimbTVAppcastParser::maxFeedBytes - feed.size() - 7, 'x') + "-->";
    feed += padding; // a trailing comment after the root is still well-formed
    QCOMPARE(feed.size(), NimbTVAppcastParser::maxFeedBytes);
    QCOMPARE(NimbTVAppcastParser::parseItems(feed).size(), 1);
    feed += ' ';
    QCOMPARE(NimbTVAppcastParser::parseItems(feed).size(), 0);
}

void TestReleaseFeed::compatibility_data()
{
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("system");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("no os") << QByteArray() << "6.1.0" << true;
    QTest::newRow("linux any case") << QByteArray("<sparkle:os>LiNuX</sparkle:os>") << "6.1.0" << true;
    QTest::newRow("windows") << QByteArray("<sparkle:os>windows</sparkle:os>") << "6.1.0" << false;
    QTest::newRow("macos") << QByteArray("<sparkle:os>macos</sparkle:os>") << "6.1.0" << false;
    QTest::newRow("minimum equal") << QByteArray("<sparkle:minimumSystemVersion>6.1</sparkle:minimumSystemVersion>") << "6.1.0" << true;
    QTest::newRow("minimum below") << QByteArray("<sparkle:minimumSystemVersion>6.1</sparkle:minimumSystemVersion>") << "6.10.2" << true;
    QTest::newRow("minimum above") << QByteArray("<sparkle:minimumSystemVersion>6.1</sparkle:minimumSystemVersion>") << "5.19.9" << false;
}

void TestReleaseFeed::compatibility()
{
    QFETCH(QByteArray, extra);
    QFETCH(QString, system);
    QFETCH(bool, chosen);
    const auto release = NimbTVAppcastParser::latestCompatibleRelease(feedOf(item("2.0.0", "1", extra)), system);
    QCOMPARE(release.has_value(), chosen);
}

void TestReleaseFeed::newestRelease_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QString>("expectedTitle");
    QTest::newRow("higher build later") << (item("1.2.0", "40") + item("1.2.0", "41")) << "NimbTV 1.2.0|41";
    QTest::newRow("higher build earlier") << (item("1.2.0", "41") + item("1.2.0", "40")) << "NimbTV 1.2.0|41";
    QTest::newRow("tie keeps first") << (item("1.2.0", "41", "<description>a</description>") + item("1.2.0", "41", "<description>b</description>")) << "NimbTV 1.2.0|41|a";
    QTest::newRow("semver beats order") << (item("1.10.0", "1") + item("1.9.9", "99")) << "NimbTV 1.10.0|1";
    QTest::newRow("item without version skipped") << (QByteArray("<item><title>x</title></item>") + item("0.1.0", "1")) << "NimbTV 0.1.0|1";
    QTest::newRow("nothing usable") << QByteArray("<item><title>x</title></item>") << "";
}

void TestReleaseFeed::newestRelease()
{
    QFETCH(QByteArray, items);
    QFETCH(QString, expectedTitle);
    const auto release = NimbTVAppcastParser::latestCompatibleRelease(feedOf(items), QStringLiteral("6.1.0"));
    QString got;
    if (release) {
        got = release->title + u'|' + release->buildVersion;
        if (release->summary)
            got += u'|' + *release->summary;
    }
    QCOMPARE(got, expectedTitle);
}

void TestReleaseFeed::isNewer_data()
{
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("build");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("currentBuild");
    QTest::addColumn<bool>("newer");
    QTest::newRow("minor by value") << "1.10.0" << "1" << "1.9.9" << "1" << true;
    QTest::newRow("leading v") << "v2.0.0" << "1" << "1.99.99" << "1" << true;
    QTest::newRow("older") << "1.0.0" << "500" << "1.0.1" << "1" << false;
    QTest::newRow("same version higher build") << "1.2.0" << "41" << "1.2.0" << "40" << true;
    QTest::newRow("same version same build") << "1.2.0" << "41" << "1.2.0" << "41" << false;
    QTest::newRow("release build not numeric") << "1.2.0" << "abc" << "1.2.0" << "1" << false;
    QTest::newRow("current build empty") << "1.2.0" << "41" << "1.2.0" << "" << false;
    QTest::newRow("non-semantic numeric text") << "2024.10" << "1" << "2024.9" << "1" << true;
    QTest::newRow("non-semantic equal text uses builds") << "2024.10" << "2" << "2024.10" << "1" << true;
    QTest::newRow("non-semantic older") << "10.15.7.1" << "1" << "14.0" << "1" << false;
}

void TestReleaseFeed::isNewer()
{
    QFETCH(QString, release);
    QFETCH(QString, build);
    QFETCH(QString, current);
    QFETCH(QString, currentBuild);
    QFETCH(bool, newer);
    NimbTVAppReleaseInfo info;
    info.shortVersion = release;
    info.buildVersion = build;
    QCOMPARE(info.isNewer(NimbAppVersion{current, currentBuild}), newer);
}

void TestReleaseFeed::numericBuild_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<bool>("present");
    QTest::newRow("plain") << " 42\n" << qint64(42) << true;
    QTest::newRow("plus") << "+7" << qint64(7) << true;
    QTest::newRow("minus") << "-7" << qint64(-7) << true;
    QTest::newRow("sign only") << "+" << qint64(0) << false;
    QTest::newRow("inner space") << "4 2" << qint64(0) << false;
    QTest::newRow("overflow") << "9223372036854775808" << qint64(0) << false;
    QTest::newRow("empty") << "" << qint64(0) << false;
}

void TestReleaseFeed::numericBuild()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QFETCH(bool, present);
    NimbTVAppReleaseInfo info;
    info.buildVersion = text;
    const auto build = info.numericBuild();
    QCOMPARE(build.has_value(), present);
    if (present)
        QCOMPARE(*build, value);
}

NIMB_TEST_GUILESS_MAIN(TestReleaseFeed)
#include "tst_release_feed.moc"
