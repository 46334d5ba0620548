/*
 * Tests the way from an update feed to the decision that a release is newer than the running app.
 * Feed bytes become release records, latestCompatibleRelease drops those that do not suit the
 * system and picks the newest of the rest, and isNewer compares a record with the current version
 * and build. The system's name and version come from os-release text, which is tested on its own.
 * feedOf and item build the XML for the tables, and nothing here touches the network.
 */
#include "NimbTestMain.h"
#include "TVReleaseFeed.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The items go in unescaped, so a caller can pass broken XML on purpose. The channel has its own
// title, which must not end up in a release.
QByteArray feedOf(const QByteArray &items)
{
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Channel title</title>"
        + items + "</channel></rss>";
}

// extra lands inside the item, after the version fields, so a table row can add an os, a minimum
// version or a description.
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
    void osRelease_data();
    void osRelease();
    void osReleaseFileFallsBack();
    void newestRelease_data();
    void newestRelease();
    void isNewer_data();
    void isNewer();
    void numericBuild_data();
    void numericBuild();
};

void TestReleaseFeed::parsesAllFields()
{
    // Of two titles the first is kept. The version attribute is trimmed from " 2.1.0 " to 2.1.0,
    // the date stays plain text, and the CDATA content keeps its markup and bare ampersand.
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
    // The values are matched to the members by position, several of them plain strings side by
    // side. A changed member order could still compile and compare the wrong fields, so keep both
    // in step.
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

// The build can come from an enclosure attribute or a child element. Whichever stands later in the
// item wins, unless it is blank.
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
    // The text starts with a zero byte, so its length of 9 is given; without it QByteArray would
    // stop at once and this would repeat the empty row.
    QTest::newRow("garbage bytes") << QByteArray("\x00\xff\xfe<<<&&&", 9) << QStringList{};
    // Items closed before the break are kept and the open third one is dropped. This rss tag
    // declares no sparkle prefix, so the parser must not insist on the declaration.
    QTest::newRow("breaks off in third item")
        << (QByteArray("<rss><channel>") + item("1.0.0", "1") + item("1.1.0", "2") + "<item><title>x</title><sparkle:ver")
        << QStringList{"1.0.0", "1.1.0"};
    QTest::newRow("mismatched tag after first item")
        << (QByteArray("<rss><channel>") + item("1.0.0", "1") + "<item></wrong></channel></rss>") << QStringList{"1.0.0"};
    QTest::newRow("text outside items is ignored")
        << feedOf("<sparkle:shortVersionString>9.9.9</sparkle:shortVersionString><item><title>t</title></item>")
        << QStringList{""};
    // The undeclared entity is an XML error, so the item it stands in is lost and the one before
    // it stays.
    QTest::newRow("undeclared entity stops parsing")
        << (QByteArray("<rss><channel>") + item("1.0.0", "1") + "<item><title>&xxe;</title></item></channel></rss>")
        << QStringList{"1.0.0"};
    // The prefix is matched as text, not by its namespace address, so s: gives an item with an
    // empty version.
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
    // The comment marks take 4 + 3 = 7 bytes, so feed, marks and filling add up to exactly
    // maxFeedBytes.
    const QByteArray padding = "<!--" + QByteArray(NimbTVAppcastParser::maxFeedBytes - feed.size() - 7, 'x') + "-->";
    feed += padding; // a trailing comment after the root is still well-formed
    QCOMPARE(feed.size(), NimbTVAppcastParser::maxFeedBytes);
    QCOMPARE(NimbTVAppcastParser::parseItems(feed).size(), 1);
    // A trailing space is still well-formed XML, so only the size can cause the refusal. One byte
    // too many gives no items at all, not a shortened feed.
    feed += ' ';
    QCOMPARE(NimbTVAppcastParser::parseItems(feed).size(), 0);
}

void TestReleaseFeed::compatibility_data()
{
    // distribution and version describe the running system, extra the release on offer. chosen
    // tells whether the feed's only item is accepted.
    QTest::addColumn<QByteArray>("extra");
    QTest::addColumn<QString>("distribution");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("chosen");
    const QByteArray needs13 = "<sparkle:minimumSystemVersion>13</sparkle:minimumSystemVersion>";
    const QByteArray needs12 = "<sparkle:minimumSystemVersion>12.0</sparkle:minimumSystemVersion>";
    QTest::newRow("no os") << QByteArray() << "debian" << "12" << true;
    QTest::newRow("linux any case") << QByteArray("<sparkle:os>LiNuX</sparkle:os>") << "debian" << "12" << true;
    QTest::newRow("windows") << QByteArray("<sparkle:os>windows</sparkle:os>") << "debian" << "12" << false;
    QTest::newRow("macos") << QByteArray("<sparkle:os>macos</sparkle:os>") << "debian" << "12" << false;
    // A kernel-like or any other minimum means nothing for an AppImage for every distribution.
    QTest::newRow("linux with a minimum") << "<sparkle:os>linux</sparkle:os>" + needs13 << "debian" << "12" << true;
    QTest::newRow("no os with a minimum") << QByteArray("<sparkle:minimumSystemVersion>99.0</sparkle:minimumSystemVersion>")
                                          << "debian" << "12" << true;
    QTest::newRow("this distribution, no minimum") << QByteArray("<sparkle:os>Debian</sparkle:os>") << "debian" << "12" << true;
    // The minimum 12.0 is met by 12: a missing part counts as zero.
    QTest::newRow("this distribution, minimum met with fewer parts")
        << "<sparkle:os>debian</sparkle:os>" + needs12 << "debian" << "12" << true;
    QTest::newRow("this distribution, minimum above") << "<sparkle:os>debian</sparkle:os>" + needs13 << "debian" << "12" << false;
    QTest::newRow("this distribution, minimum below") << "<sparkle:os>debian</sparkle:os>" + needs12 << "debian" << "13" << true;
    // The first parts are equal, so the second ones decide as numbers: 4 is below 10. The next row
    // swaps the two.
    QTest::newRow("point release above") << QByteArray("<sparkle:os>ubuntu</sparkle:os><sparkle:minimumSystemVersion>22.10"
                                                       "</sparkle:minimumSystemVersion>") << "ubuntu" << "22.04" << false;
    QTest::newRow("point release by value") << QByteArray("<sparkle:os>ubuntu</sparkle:os><sparkle:minimumSystemVersion>22.04"
                                                          "</sparkle:minimumSystemVersion>") << "ubuntu" << "22.10" << true;
    // An empty version stands for a system without release numbers, to which a minimum is not
    // applied.
    QTest::newRow("rolling release meets any minimum") << "<sparkle:os>arch</sparkle:os>" + needs13 << "arch" << "" << true;
    QTest::newRow("another distribution") << QByteArray("<sparkle:os>fedora</sparkle:os>") << "debian" << "12" << false;
    // An unknown system has an empty name, which must not match a named distribution.
    QTest::newRow("a distribution on an unknown system") << QByteArray("<sparkle:os>debian</sparkle:os>") << "" << "" << false;
    // This fails if the attribute is ignored: without an os the minimum of 13 would mean nothing
    // and the item would be chosen.
    QTest::newRow("os in the enclosure") << "<enclosure sparkle:os=\"debian\"/>" + needs13 << "debian" << "12" << false;
}

void TestReleaseFeed::compatibility()
{
    QFETCH(QByteArray, extra);
    QFETCH(QString, distribution);
    QFETCH(QString, version);
    QFETCH(bool, chosen);
    const auto release = NimbTVAppcastParser::latestCompatibleRelease(feedOf(item("2.0.0", "1", extra)),
                                                                      NimbTVDistribution{distribution, version});
    QCOMPARE(release.has_value(), chosen);
}

void TestReleaseFeed::osRelease_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("version");
    QTest::newRow("debian") << QByteArray("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                                          "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n")
                            << "debian" << "12";
    QTest::newRow("ubuntu, single quotes") << QByteArray("ID='ubuntu'\nID_LIKE=debian\nVERSION_ID='22.04'\n") << "ubuntu" << "22.04";
    QTest::newRow("rolling, no version") << QByteArray("NAME=\"Arch Linux\"\nID=arch\nBUILD_ID=rolling\n") << "arch" << "";
    // The name is put in lower case, and the leading spaces, the trailing comment and the carriage
    // return are dropped.
    QTest::newRow("upper case, spaces and comments")
        << QByteArray("# written by hand\n  ID=OpenSUSE-Leap # trailing\r\nVERSION_ID=\"15.5\" \n") << "opensuse-leap" << "15.5";
    // In the file this reads VERSION_ID="1\"2"; the backslash goes and the quote stays in the
    // value.
    QTest::newRow("escaped quote") << QByteArray("VERSION_ID=\"1\\\"2\"\nID=x\n") << "x" << "1\"2";
    QTest::newRow("look-alike keys") << QByteArray("VARIANT_ID=workstation\nIDX=1\nID_LIKE=rhel\n") << "" << "";
    QTest::newRow("empty") << QByteArray() << "" << "";
}

void TestReleaseFeed::osRelease()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, id);
    QFETCH(QString, version);
    QCOMPARE(NimbTVAppcastParser::parseOSRelease(text), (NimbTVDistribution{id, version}));
}

void TestReleaseFeed::osReleaseFileFallsBack()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString etc = folder.filePath(QStringLiteral("etc-os-release"));
    const QString lib = folder.filePath(QStringLiteral("lib-os-release"));
    QFile libFile(lib);
    QVERIFY(libFile.open(QIODevice::WriteOnly));
    libFile.write("ID=debian\nVERSION_ID=\"12\"\n");
    libFile.close();
    const NimbTVDistribution debian{QStringLiteral("debian"), QStringLiteral("12")};
    // The first path does not exist yet, so the second is read. Once the first is there it wins,
    // as the next comparison shows.
    QCOMPARE(NimbTVAppcastParser::readDistribution({etc, lib}), debian);
    QFile etcFile(etc);
    QVERIFY(etcFile.open(QIODevice::WriteOnly));
    etcFile.write("ID=ubuntu\nVERSION_ID=24.04\n");
    etcFile.close();
    QCOMPARE(NimbTVAppcastParser::readDistribution({etc, lib}),
             (NimbTVDistribution{QStringLiteral("ubuntu"), QStringLiteral("24.04")}));
    // With no file to read the result is an empty record, not an error.
    QCOMPARE(NimbTVAppcastParser::readDistribution({folder.filePath(QStringLiteral("none"))}), NimbTVDistribution{});
}

void TestReleaseFeed::newestRelease_data()
{
    QTest::addColumn<QByteArray>("items");
    // The expected text is title, build and, where the release has one, summary, joined by bars.
    // An empty text means that no release was chosen.
    QTest::addColumn<QString>("expectedTitle");
    QTest::newRow("higher build later") << (item("1.2.0", "40") + item("1.2.0", "41")) << "NimbTV 1.2.0|41";
    QTest::newRow("higher build earlier") << (item("1.2.0", "41") + item("1.2.0", "40")) << "NimbTV 1.2.0|41";
    QTest::newRow("tie keeps first") << (item("1.2.0", "41", "<description>a</description>") + item("1.2.0", "41", "<description>b</description>")) << "NimbTV 1.2.0|41|a";
    // 1.10.0 beats 1.9.9 because 10 is above 9 as a number, and the build of 99 would count only
    // between equal versions.
    QTest::newRow("semver beats order") << (item("1.10.0", "1") + item("1.9.9", "99")) << "NimbTV 1.10.0|1";
    QTest::newRow("item without version skipped") << (QByteArray("<item><title>x</title></item>") + item("0.1.0", "1")) << "NimbTV 0.1.0|1";
    QTest::newRow("nothing usable") << QByteArray("<item><title>x</title></item>") << "";
}

void TestReleaseFeed::newestRelease()
{
    QFETCH(QByteArray, items);
    QFETCH(QString, expectedTitle);
    const auto release = NimbTVAppcastParser::latestCompatibleRelease(feedOf(items), NimbTVDistribution{QStringLiteral("debian"), QStringLiteral("12")});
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
    // The version is compared first, so build 500 cannot make up for 1.0.0 being below 1.0.1.
    QTest::newRow("older") << "1.0.0" << "500" << "1.0.1" << "1" << false;
    QTest::newRow("same version higher build") << "1.2.0" << "41" << "1.2.0" << "40" << true;
    QTest::newRow("same version same build") << "1.2.0" << "41" << "1.2.0" << "41" << false;
    // With equal versions both builds must be numbers. If either is not, the release does not
    // count as newer.
    QTest::newRow("release build not numeric") << "1.2.0" << "abc" << "1.2.0" << "1" << false;
    QTest::newRow("current build empty") << "1.2.0" << "41" << "1.2.0" << "" << false;
    // Two parts are not a semantic version, yet they are still compared by number: 10 is above 9,
    // where plain text order would put 2024.9 last.
    QTest::newRow("non-semantic numeric text") << "2024.10" << "1" << "2024.9" << "1" << true;
    QTest::newRow("non-semantic equal text uses builds") << "2024.10" << "2" << "2024.10" << "1" << true;
    // Parts are compared from the left, also when their counts differ: 10 against 14 settles it.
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
    // This is one above the largest qint64, 9223372036854775807, and gives no number instead of a
    // wrapped one.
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
    // Without a number there is nothing to read from the optional, so the zeros in the value
    // column of those rows are not compared.
    if (present)
        QCOMPARE(*build, value);
}

NIMB_TEST_GUILESS_MAIN(TestReleaseFeed)
#include "tst_release_feed.moc"
