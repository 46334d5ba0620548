// Outside sources through the view model: a fake Xtream server and guides on
// loopback, a gzip guide file, and a folder of clips made by ffmpeg.

#include "ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "TVLibraryController.h"

#include "TVChannelListModel.h"
#include "TVServicesControllerTestAccess.h"

#include <NimbLoopbackHttpServer.h>
#include <NimbSteppedTimers.h>
#include <NimbTestMain.h>

#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QUrlQuery>

using namespace ops;

namespace {

// Builds a guide with one channel and one programme that runs from an hour ago to an hour ahead,
// so the programme is on now for as long as a test takes. The id serves as the display name too.
// The title is not escaped, so it must already be valid XML text. The four-argument arg() fills
// the places in one pass, so a percent sign in a title is not taken for a place.
QByteArray guideXML(const QString &channelID, const QString &title)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto stamp = [](const QDateTime &at) { return at.toString(QStringLiteral("yyyyMMddHHmmss")) + " +0000"; };
    return QStringLiteral("<?xml version=\"1.0\"?><tv><channel id=\"%1\"><display-name>%1</display-name></channel>"
                          "<programme start=\"%2\" stop=\"%3\" channel=\"%1\"><title>%4</title></programme></tv>")
        .arg(channelID, stamp(now.addSecs(-3600)), stamp(now.addSecs(3600)), title)
        .toUtf8();
}

// Runs a tool from the PATH to its end and tells whether it succeeded. If the tool is not
// installed, findExecutable returns an empty path, the start fails and waitForFinished returns
// false, so a missing ffmpeg or gzip shows up as a failed QVERIFY in the caller.
bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(QStandardPaths::findExecutable(program), arguments);
    // The order matters: the exit code means something only after a normal exit, so a crash or the
    // 60 second timeout has to be ruled out first.
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

} // namespace

// One loopback server serves the whole class, while each test builds its own Fixture, so library,
// toast and guide start fresh. Q_OBJECT stands in a .cpp file here, which is why the moc output is
// included at the bottom.
class TestViewModelSources : public QObject
{
    Q_OBJECT

    NimbLoopbackHttpServer m_server;

    // Starts loading `guide` from a file named `name` or from the loopback server
    // under that name; returns the address (empty for a file).
    QString loadGuide(Fixture &f, bool fromFile, const QByteArray &guide, const QString &name)
    {
        // Both branches only start the load. The caller has to wait for isLoadingXMLTV() to turn
        // false before it looks at the toast or the schedule.
        if (fromFile) {
            const QString path = f.dir.filePath(name);
            QFile file(path);
            // qFatal rather than QVERIFY: QVERIFY leaves the function with a bare return, which
            // does not compile in one that returns a QString. A short write counts as a failure
            // too, or a test would read a cut guide it did not ask for.
            if (!file.open(QIODevice::WriteOnly) || file.write(guide) != guide.size())
                qFatal("cannot write %s", qPrintable(path));
            // Closed before the load starts, so that buffered bytes are on disk when the reader
            // opens the path.
            file.close();
            f.vm->library()->loadXMLTVFile(QUrl::fromLocalFile(path));
            return QString();
        }
        // The route has to be in place before the load asks for it.
        m_server.route(u'/' + name, NimbLoopbackHttpServer::Response::ok(guide));
        const QString address = m_server.url(u'/' + name).toString();
        f.vm->library()->loadXMLTVURL(address);
        return address;
    }

private slots:
    // Runs once before the tests and sets up the addresses they share. The guide handlers build
    // their XML when asked, not here, so the hour before and after now is counted from the
    // request, however late in the run a test comes.
    void initTestCase()
    {
        QVERIFY(m_server.listen());
        m_server.route(QStringLiteral("/player_api.php"), [](const NimbLoopbackHttpServer::Request &request) {
            const QUrlQuery query(request.query);
            if (query.queryItemValue(QStringLiteral("password")) != QStringLiteral("secret"))
                return NimbLoopbackHttpServer::Response::withStatus(401);
            if (query.queryItemValue(QStringLiteral("action")) == QStringLiteral("get_live_categories"))
                return NimbLoopbackHttpServer::Response::ok(
                    R"([{"category_id":"7","category_name":"News"}])", "application/json");
            return NimbLoopbackHttpServer::Response::ok(
                R"([{"stream_id":1,"name":"One","category_id":"7","epg_channel_id":"one.tv"},{"stream_id":2,"name":"Two"}])",
                "application/json");
        });
        // The request is not looked at, so the same guide answers the address an Xtream import
        // suggests, with whatever query it carries, and the plain address the guide tests use.
        m_server.route(QStringLiteral("/xmltv.php"), [](const NimbLoopbackHttpServer::Request &) {
            return NimbLoopbackHttpServer::Response::ok(guideXML(QStringLiteral("one.tv"), QStringLiteral("Morning")));
        });
        // Answers 400 ms late, long enough for a newer load to overtake it in
        // aNewerGuideLoadReplacesAnOlderOne. A change to this delay has to stay below the 800 ms
        // that test waits.
        m_server.route(QStringLiteral("/slow.xml"), [](const NimbLoopbackHttpServer::Request &) {
            auto answer
                = NimbLoopbackHttpServer::Response::ok(guideXML(QStringLiteral("slow.tv"), QStringLiteral("Late")));
            answer.delayMs = 400;
            return answer;
        });
        m_server.route(QStringLiteral("/fast.xml"), [](const NimbLoopbackHttpServer::Request &) {
            return NimbLoopbackHttpServer::Response::ok(guideXML(QStringLiteral("fast.tv"), QStringLiteral("Early")));
        });
    }

    // Imports the same server twice. The first run adds both streams and the guide, the second
    // finds them present and adds nothing, so the profile goes from 1 channel to 3 and stays
    // there.
    void xtreamImportAddsLiveChannelsOnceAndLoadsTheGuideSilently()
    {
        const TVChannel home = channel(QStringLiteral("Home"));
        Fixture f(library({ home }, home.id));
        NimbTVViewModel &vm = *f.vm;
        const QString server = m_server.url(QStringLiteral("/")).toString();

        vm.library()->importXtreamServer(server, QStringLiteral("me"), QStringLiteral("secret"), true);
        // Checked straight after the call: the loading flag is set before importXtreamServer
        // returns. Without that, the wait on the next line could pass before the import had begun.
        QVERIFY(vm.library()->isLoadingXtream());
        QTRY_VERIFY_WITH_TIMEOUT(!vm.library()->isLoadingXtream(), 15000);
        QCOMPARE(vm.toastMessage(),
            std::optional<QString>(QStringLiteral(
                "Xtream connected: added 2 live channels (http: user name and password travel unencrypted)")));
        // The new channels come after the existing one, in the order the server lists them. This
        // reads the saved library, so it also shows that the import was written out; the indexes 1
        // and 2 below rely on the same order.
        QCOMPARE(names(f.savedChannels()), QStringList({ "Home", "One", "Two" }));
        const TVChannel one = vm.library()->activeProfile().channels.at(1);
        const TVChannel two = vm.library()->activeProfile().channels.at(2);
        // Stream 1 carries category_id 7, which the category answer names News; that name becomes
        // both the group and the creator of its programme. Stream 2 has no category, so its group
        // stays empty and the creator falls back to "Xtream IPTV".
        QCOMPARE(one.categoryGroup, QStringLiteral("News"));
        QCOMPARE(one.epgChannelID, std::optional<QString>(QStringLiteral("one.tv")));
        QCOMPARE(one.programs.first().creator, QStringLiteral("News"));
        QCOMPARE(two.categoryGroup, QString());
        QCOMPARE(two.programs.first().creator, QStringLiteral("Xtream IPTV"));
        QVERIFY(two.programs.first().isLive);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(home.id)); // a channel was already on
        // The suggested guide came with it, without a toast of its own.
        QVERIFY(vm.library()->xmltvURLString() && vm.library()->xmltvURLString()->contains(QStringLiteral("/xmltv.php")));
        QCOMPARE(vm.library()->xmltvSchedule(one)->now->title, QStringLiteral("Morning"));

        vm.library()->importXtreamServer(server, QStringLiteral("me"), QStringLiteral("secret"), false);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.library()->isLoadingXtream(), 15000);
        // Compares just the start, as the first import's toast showed that a note about
        // unencrypted http follows the count.
        QVERIFY(vm.toastMessage()->startsWith(QStringLiteral("Xtream connected: added 0 live channels")));
        QCOMPARE(vm.library()->activeProfile().channels.size(), 3);
    }

    void xtreamFailuresChangeNothing_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("password");
        // An empty server in this table means the loopback server, whose address the test fills
        // in. This row has the right password, so the address alone is what makes it fail.
        QTest::newRow("not an http address") << QStringLiteral("ftp://127.0.0.1/") << QStringLiteral("secret");
        // The address is good here, but the password is not "secret", so player_api.php answers
        // 401.
        QTest::newRow("login refused") << QString() << QStringLiteral("wrong");
    }

    void xtreamFailuresChangeNothing()
    {
        QFETCH(QString, server);
        QFETCH(QString, password);
        if (server.isEmpty())
            server = m_server.url(QStringLiteral("/")).toString();
        Fixture f(library({ channel(QStringLiteral("Home")) }));
        NimbTVViewModel &vm = *f.vm;
        vm.library()->importXtreamServer(server, QStringLiteral("me"), password, true);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.library()->isLoadingXtream(), 15000);
        // A failed import must leave an error toast with some text, the one channel that was
        // there, and no guide address, although the call is the same as the one that brings a
        // guide when it succeeds.
        QVERIFY(vm.toastIsError());
        QVERIFY(!vm.toastMessage()->isEmpty());
        QCOMPARE(vm.library()->activeProfile().channels.size(), 1);
        QVERIFY(!vm.library()->xmltvURLString());
    }

    // One running scenario: each step starts from the guide and address the step before left
    // behind, so the steps cannot be reordered freely. It goes from no guide to one by address, a
    // failed download, a gzip file and a missing file.
    void guidesByAddressAndFromFiles()
    {
        Fixture f(library({ channel(QStringLiteral("Home")) }));
        NimbTVViewModel &vm = *f.vm;
        // This channel is not added to the library. It is a probe: xmltvSchedule() finds the
        // programmes through the channel's epgChannelID, so changing that id later is enough to
        // ask the newly loaded guide.
        TVChannel one = channel(QStringLiteral("One"));
        one.epgChannelID = QStringLiteral("one.tv");
        QVERIFY(!vm.library()->xmltvSchedule(one));

        // Blank addresses do nothing at all.
        vm.library()->loadXMLTVURL(QStringLiteral("  \n"));
        QVERIFY(!vm.library()->isLoadingXMLTV());

        const QString address = m_server.url(QStringLiteral("/xmltv.php")).toString();
        // The spaces and the line break around the address must be gone from what is saved: the
        // check below compares the stored address with the bare one.
        vm.library()->loadXMLTVURL(QStringLiteral("  ") + address + QStringLiteral("\n"));
        QTRY_VERIFY_WITH_TIMEOUT(!vm.library()->isLoadingXMLTV(), 15000);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("XMLTV EPG loaded for 1 channels")));
        QCOMPARE(f.savedLibrary().xmltvURLString, std::optional<QString>(address));
        QCOMPARE(vm.library()->xmltvSchedule(one)->now->title, QStringLiteral("Morning"));

        // A failed download keeps the guide and its address.
        vm.library()->loadXMLTVURL(QStringLiteral("http://127.0.0.1:9/guide.xml"));
        QTRY_VERIFY_WITH_TIMEOUT(!vm.library()->isLoadingXMLTV(), 15000);
        QVERIFY(vm.toastIsError());
        QCOMPARE(vm.library()->xmltvURLString(), std::optional<QString>(address));
        QVERIFY(vm.library()->xmltvSchedule(one));

        // A gzip file: loaded, the address untouched; an unreadable one: refused.
        const QString plain = f.dir.filePath(QStringLiteral("guide.xml"));
        QFile file(plain);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(guideXML(QStringLiteral("two.tv"), QStringLiteral("Evening")));
        file.close();
        // gzip replaces guide.xml with guide.xml.gz, so the load below can only be reading the
        // compressed file. The plain file has to be closed by then, or gzip might miss bytes still
        // in the buffer.
        QVERIFY(run(QStringLiteral("gzip"), { plain }));
        vm.library()->loadXMLTVFile(QUrl::fromLocalFile(plain + QStringLiteral(".gz")));
        QTRY_VERIFY_WITH_TIMEOUT(!vm.library()->isLoadingXMLTV(), 15000);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Loaded XMLTV guide for 1 channels")));
        one.epgChannelID = QStringLiteral("two.tv");
        QCOMPARE(vm.library()->xmltvSchedule(one)->now->title, QStringLiteral("Evening"));
        QCOMPARE(vm.library()->xmltvURLString(), std::optional<QString>(address));

        // No waiting here: a file that cannot be opened is refused before the call returns, with
        // the toast set and the loading flag off. The probe still has the id two.tv, so the last
        // check shows that the guide from the gzip file stayed.
        vm.library()->loadXMLTVFile(QUrl::fromLocalFile(f.dir.filePath(QStringLiteral("missing.xml"))));
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Could not read XMLTV file.")));
        QVERIFY(!vm.library()->isLoadingXMLTV());
        QVERIFY(vm.library()->xmltvSchedule(one));
    }

    // Bytes that are not UTF-8 cost a character each, not the guide: every
    // programme loads and the toast says how many places were damaged.
    void damagedGuidesLoadWholeAndSaySo_data()
    {
        QTest::addColumn<bool>("fromFile");
        // The title is kept as bytes because a QString cannot hold invalid UTF-8; the language
        // travels as an int and is turned back into its code in the test.
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("shownTitle");
        QTest::addColumn<QString>("toast");
        // E9 opens a three-byte UTF-8 sequence, but the next byte in the guide is the < of
        // </title>. The lone byte becomes one U+FFFD, and the tag after it must survive.
        QTest::newRow("address, one place") << false << QByteArray("Caf\xE9") << int(NimbLanguage::en)
                                            << QStringLiteral("Caf\uFFFD")
                                            << QStringLiteral("XMLTV EPG loaded for 1 channels. 1 place in the guide was "
                                                              "not valid UTF-8; its unreadable characters show as \uFFFD.");
        // F6 and FC cannot occur in UTF-8 at all. The valid letters "pr" stand between them, so
        // they count as two places and the toast takes its plural form.
        QTest::newRow("file, two places") << true << QByteArray("K\xF6pr\xFC") << int(NimbLanguage::en)
                                          << QStringLiteral("K\uFFFDpr\uFFFD")
                                          << QStringLiteral("Loaded XMLTV guide for 1 channels. 2 places in the guide were "
                                                            "not valid UTF-8; their unreadable characters show as \uFFFD.");
        QTest::newRow("file, Turkish") << true << QByteArray("K\xF6pr\xFC") << int(NimbLanguage::tr)
                                       << QStringLiteral("K\uFFFDpr\uFFFD")
                                       << QStringLiteral("1 kanalın saatlik XMLTV rehberi yüklendi. Rehberde 2 yer geçerli "
                                                         "UTF-8 değildi; okunamayan karakterler \uFFFD olarak görünüyor.");
        // 0B is valid UTF-8 but not allowed in XML 1.0, so it is counted as a control character
        // and not as a damaged place. The literal is split because D and e are hex digits: written
        // in one piece, the escape would run on into "Desk".
        QTest::newRow("address, a control character") << false << QByteArray("News\x0B" "Desk") << int(NimbLanguage::en)
                                                      << QStringLiteral("News\uFFFDDesk")
                                                      << QStringLiteral("XMLTV EPG loaded for 1 channels. 1 control "
                                                                        "character in the guide shows as \uFFFD.");
        // XML predefines amp but not nbsp, and this guide declares no entities. The two &nbsp;
        // references are dropped and counted, &amp; becomes &, and the 1B at the end becomes
        // U+FFFD, which gives "Tom&Jerry" and one replacement character.
        QTest::newRow("file, undefined entities and a control character, Turkish")
            << true << QByteArray("Tom&nbsp;&amp;&nbsp;Jerry\x1B") << int(NimbLanguage::tr)
            << QStringLiteral("Tom&Jerry\uFFFD")
            << QStringLiteral("1 kanalın saatlik XMLTV rehberi yüklendi. Rehberdeki 1 denetim karakteri \uFFFD olarak "
                              "görünüyor. Tanımsız varlıklara 2 başvuru çıkarıldı.");
    }

    void damagedGuidesLoadWholeAndSaySo()
    {
        QFETCH(bool, fromFile);
        QFETCH(QByteArray, title);
        QFETCH(int, language);
        QFETCH(QString, shownTitle);
        QFETCH(QString, toast);
        // guideXML ends in toUtf8(), which would turn raw bytes given as a title into valid text.
        // A marker goes through it instead, and the damaged bytes replace the marker afterwards.
        const QByteArray guide = guideXML(QStringLiteral("bad.tv"), QStringLiteral("@TITLE@")).replace("@TITLE@", title);
        Fixture f(library({ channel(QStringLiteral("Home")) }));
        NimbTVViewModel &vm = *f.vm;
        vm.setLanguage(NimbLanguage(NimbLanguage::Code(language)));
        // The language is the application's: later tests read English toasts.
        const auto english = qScopeGuard([&vm] { vm.setLanguage(NimbLanguage::en); });
        loadGuide(f, fromFile, guide, QStringLiteral("damaged.xml"));
        QTRY_VERIFY_WITH_TIMEOUT(!vm.library()->isLoadingXMLTV(), 15000);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(toast));
        QVERIFY(!vm.toastIsError());
        TVChannel bad = channel(QStringLiteral("Bad"));
        bad.epgChannelID = QStringLiteral("bad.tv");
        const std::optional<XMLTVChannelSchedule> schedule = vm.library()->xmltvSchedule(bad);
        // Checked before use: if the damaged title had cost the programme, the next line would
        // read through an empty optional.
        QVERIFY(schedule && schedule->now);
        QCOMPARE(schedule->now->title, shownTitle);
    }

    // A guide that yields nothing is refused with its reason and the loaded guide
    // stays; one kept in part loads, but says it was incomplete and how many
    // programmes it kept.
    void guidesLoadedInPartOrNotAtAllSaySo_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::addColumn<QByteArray>("guide");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("loaded");

        const QByteArray whole = guideXML(QStringLiteral("cut.tv"), QStringLiteral("Kept"));
        // The closing tag is replaced by everything from the first programme on, closing tag
        // included. The result is the same programme twice and one </tv> at the end.
        const QByteArray two = QByteArray(whole).replace("</tv>", whole.mid(whole.indexOf("<programme")));
        const QString unreadable
            = QStringLiteral("The guide was not loaded: it is damaged or ends early, before its first programme.");
        // The cut falls inside the first title, so the first programme is never finished and there
        // is nothing to keep.
        const QByteArray cutBeforeFirst = whole.left(whole.indexOf("</title>"));
        QTest::newRow("address, cut before its first programme") << false << cutBeforeFirst << unreadable << false;
        QTest::newRow("file, cut before its first programme") << true << cutBeforeFirst << unreadable << false;
        // A bare < followed by a space is not well-formed XML, so parsing stops inside the first
        // title, just as if the file had been cut there.
        QTest::newRow("file, a stray < in the first title")
            << true << QByteArray(whole).replace("Kept", "A < B") << unreadable << false;
        // Well-formed but without programmes, so the reason given differs from that for a damaged
        // guide.
        QTest::newRow("address, no programmes")
            << false << QByteArray("<?xml version=\"1.0\"?><tv><channel id=\"cut.tv\"/></tv>")
            << QStringLiteral("The guide was not loaded: it lists no programmes.") << false;
        // Cut at the end of the second title: the first programme is complete and kept, the second
        // is lost, hence the count of 1.
        QTest::newRow("address, kept in part")
            << false << two.left(two.lastIndexOf("</title>"))
            << QStringLiteral(
                   "XMLTV EPG loaded for 1 channels. The guide was incomplete (it ends early or is damaged); "
                   "only the 1 programmes before that point were loaded.")
            << true;
        QTest::newRow("file, kept in part")
            << true << two.left(two.lastIndexOf("</title>"))
            << QStringLiteral("Loaded XMLTV guide for 1 channels. The guide was incomplete (it ends early or is "
                              "damaged); only the 1 programmes before that point were loaded.")
            << true;
        // The root element is already closed when the junk begins. Nothing is lost, so this row
        // expects the plain success toast.
        QTest::newRow("file, junk after the guide") << true << whole + "<html>502</html>"
                                                    << QStringLiteral("Loaded XMLTV guide for 1 channels") << true;
    }

    void guidesLoadedInPartOrNotAtAllSaySo()
    {
        QFETCH(bool, fromFile);
        QFETCH(QByteArray, guide);
        QFETCH(QString, toast);
        QFETCH(bool, loaded);
        Fixture f(library({ channel(QStringLiteral("Home")) }));
        NimbTVViewModel &vm = *f.vm;
        // A guide already loaded, by address.
        const QString first = m_server.url(QStringLiteral("/xmltv.php")).toString();
        // This guide has to be there first, or the checks at the end could not tell a kept guide
        // from one that was never loaded.
        vm.library()->loadXMLTVURL(first);
        QTRY_VERIFY_WITH_TIMEOUT(!vm.library()->isLoadingXMLTV(), 15000);
        TVChannel one = channel(QStringLiteral("One"));
        one.epgChannelID = QStringLiteral("one.tv");
        QVERIFY(vm.library()->xmltvSchedule(one));

        const QString address = loadGuide(f, fromFile, guide, QStringLiteral("part.xml"));
        QTRY_VERIFY_WITH_TIMEOUT(!vm.library()->isLoadingXMLTV(), 15000);
        QCOMPARE(vm.toastMessage(), std::optional<QString>(toast));
        // Only a whole guide is a plain success.
        QCOMPARE(vm.toastIsError(), toast != QStringLiteral("Loaded XMLTV guide for 1 channels"));
        TVChannel cut = channel(QStringLiteral("Cut"));
        cut.epgChannelID = QStringLiteral("cut.tv");
        // The two lookups must come out opposite: either the new guide has replaced the old one or
        // the old one is untouched. A mix of both guides would fail one of these lines.
        QCOMPARE(bool(vm.library()->xmltvSchedule(cut)), loaded);
        QCOMPARE(bool(vm.library()->xmltvSchedule(one)), !loaded);
        // The address changes only when a guide from an address was loaded. After a refused guide,
        // or one from a file, the earlier address stays.
        QCOMPARE(vm.library()->xmltvURLString(), std::optional<QString>(loaded && !fromFile ? address : first));
    }

    // A large guide file shows the channels read first while it loads on: each
    // shown before the end has the programmes the whole guide gives it, the
    // whole guide follows, and a load that fails after showing part of its
    // guide puts the guide before it back.
    void aGuideFileShowsItsFirstChannelsWhileItLoadsOn()
    {
        const TVChannel home = channel(QStringLiteral("Home"));
        Fixture f(library({ home }, home.id));
        NimbTVViewModel &vm = *f.vm;
        TVLibraryController *library = vm.library();

        // Read in pieces of 64 KiB one after the other, the guide so far told
        // after each: 80 channels of 100 programmes, about 1.5 MB.
        XMLTVParser::Limits pieces;
        pieces.threads = 1;
        pieces.blockBytes = 64 * 1024;
        pieces.soFarIntervalMs = 0;
        library->setGuideFileLimits(pieces);
        // Starts two hours back; 100 half-hour programmes then cover 50 hours, up to about 48
        // hours from now. The channels are written one after the other at about 19 KB each, so a
        // 64 KiB piece holds some three of them and often ends in the middle of one.
        const QDateTime base = QDateTime::currentDateTimeUtc().addSecs(-7200);
        const auto stamp = [](const QDateTime &at) { return at.toString(QStringLiteral("yyyyMMddHHmmss")) + " +0000"; };
        QByteArray big = "<?xml version=\"1.0\"?>\n<tv>\n";
        for (int c = 0; c < 80; ++c) {
            QDateTime start = base;
            for (int p = 0; p < 100; ++p) {
                const QDateTime stop = start.addSecs(1800);
                big += QStringLiteral("<programme start=\"%1\" stop=\"%2\" channel=\"ch%3.tv\"><title>Show %4</title>"
                                      "<desc>A programme of channel %3, number %4, in the long guide.</desc></programme>\n")
                           .arg(stamp(start), stamp(stop))
                           .arg(c)
                           .arg(p)
                           .toUtf8();
                start = stop;
            }
        }
        big += "</tv>\n";
        const QString bigPath = f.dir.filePath(QStringLiteral("big.xml"));
        QFile file(bigPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(big);
        file.close();

        loadGuide(f, true, guideXML(QStringLiteral("before.tv"), QStringLiteral("Before")), QStringLiteral("a.xml"));
        QTRY_VERIFY_WITH_TIMEOUT(!library->isLoadingXMLTV(), 15000);
        const TVXMLTVScheduleIndex before = library->xmltvScheduleIndex();
        QVERIFY(!before.isEmpty());

        QList<TVXMLTVScheduleIndex> shownWhileLoading;
        bool failTheLoad = false;
        const QString missing = f.dir.filePath(QStringLiteral("missing.xml"));
        // Collects the guide as shown at each change during a load. It passes over changes after
        // the load has ended and those where the guide from before is on show, so putting that
        // guide back is not counted as a part.
        connect(library, &TVLibraryController::xmltvScheduleIndexChanged, this, [&] {
            if (!library->isLoadingXMLTV() || library->xmltvScheduleIndex() == before)
                return;
            shownWhileLoading << library->xmltvScheduleIndex();
            // exchange clears the flag before the nested load starts, so changes which that load
            // causes find it false and do not start another. The load is replaced once, right
            // after its first part was shown.
            if (std::exchange(failTheLoad, false))
                library->loadXMLTVFile(QUrl::fromLocalFile(missing)); // the newer load cannot read its file
        });
        library->loadXMLTVFile(QUrl::fromLocalFile(bigPath));
        QTRY_VERIFY_WITH_TIMEOUT(!library->isLoadingXMLTV(), 30000);
        const TVXMLTVScheduleIndex whole = library->xmltvScheduleIndex();
        QVERIFY(whole.contains(QStringLiteral("ch0.tv")) && whole.contains(QStringLiteral("ch79.tv")));
        QCOMPARE(whole.value(QStringLiteral("ch79.tv")).size(), 100);
        // The last guide shown while loading is the whole one (the load ends after it).
        QVERIFY(std::any_of(shownWhileLoading.cbegin(), shownWhileLoading.cend(),
            [&](const TVXMLTVScheduleIndex &shown) { return shown.size() < whole.size(); }));
        for (const TVXMLTVScheduleIndex &shown : std::as_const(shownWhileLoading)) {
            // A channel that a piece cuts in two must not be shown with half its programmes:
            // whatever was listed for a channel during the load has to equal its final list.
            for (auto it = shown.cbegin(); it != shown.cend(); ++it)
                QVERIFY2(*it == whole.value(it.key()), qPrintable(it.key()));
        }

        // Part of a guide on show, then a load that fails: the guide before is back.
        loadGuide(f, true, guideXML(QStringLiteral("before.tv"), QStringLiteral("Before")), QStringLiteral("a.xml"));
        QTRY_VERIFY_WITH_TIMEOUT(!library->isLoadingXMLTV(), 15000);
        QCOMPARE(library->xmltvScheduleIndex(), before);
        shownWhileLoading.clear();
        failTheLoad = true;
        library->loadXMLTVFile(QUrl::fromLocalFile(bigPath));
        // Waiting for the flag as well makes sure the handler did run, so the load ended through
        // the failure and not by reading the big file to its end.
        QTRY_VERIFY_WITH_TIMEOUT(!library->isLoadingXMLTV() && !failTheLoad, 30000);
        // Exactly one part: the replaced load must show nothing more once the failing one has
        // taken over.
        QCOMPARE(shownWhileLoading.size(), 1);
        QVERIFY(shownWhileLoading.first().size() < whole.size());
        QCOMPARE(vm.toastMessage(), std::optional<QString>(QStringLiteral("Could not read XMLTV file.")));
        QCOMPARE(library->xmltvScheduleIndex(), before);
    }

    void aNewerGuideLoadReplacesAnOlderOne()
    {
        Fixture f(library({ channel(QStringLiteral("Home")) }));
        NimbTVViewModel &vm = *f.vm;
        vm.library()->loadXMLTVURL(m_server.url(QStringLiteral("/slow.xml")).toString());
        vm.library()->loadXMLTVURL(m_server.url(QStringLiteral("/fast.xml")).toString());
        QTRY_VERIFY_WITH_TIMEOUT(!vm.library()->isLoadingXMLTV(), 15000);
        QTest::qWait(800); // the slow answer arrives and is dropped
        // These probes are given just a name. guideXML writes the same text as channel id and
        // display name, so the name is enough to find the schedule.
        QVERIFY(vm.library()->xmltvSchedule(channel(QStringLiteral("fast.tv"))));
        QVERIFY(!vm.library()->xmltvSchedule(channel(QStringLiteral("slow.tv"))));
        QVERIFY(vm.library()->xmltvURLString()->endsWith(QStringLiteral("/fast.xml")));
        QVERIFY(!vm.library()->isLoadingXMLTV());
    }

    // With a guide loaded each channel row names the programme on now, and
    // the next one once the clock passes the change; a channel with nothing
    // on says only what it knows until its first programme starts.
    void channelRowsNameTheGuidesProgrammeOnNow_data()
    {
        QTest::addColumn<bool>("fromFile");
        QTest::newRow("file") << true;
        QTest::newRow("loopback") << false;
    }

    void channelRowsNameTheGuidesProgrammeOnNow()
    {
        QFETCH(bool, fromFile);
        // Three kinds of row: a stream with a group and a guide id, a channel with just a guide
        // id, and one without an entry in the guide whose 720p setting is the text it shows
        // throughout.
        TVChannel arena = channel(QStringLiteral("Arena"), TVChannelSourceKind::iptvStream,
            { program(QStringLiteral("arena"), true, TVChannelSourceKind::iptvStream) });
        arena.programs.first().title = arena.name; // as a playlist names a stream's one programme
        arena.categoryGroup = QStringLiteral("Sports");
        arena.epgChannelID = QStringLiteral("arena.tv");
        TVChannel quiet = channel(QStringLiteral("Quiet"));
        quiet.epgChannelID = QStringLiteral("quiet.tv");
        TVChannel docs = channel(QStringLiteral("Docs"), TVChannelSourceKind::youtubeInterest);
        docs.filter.quality = TVQualityPreference::hd720;
        Fixture f(library({ arena, quiet, docs }));
        NimbTVViewModel &vm = *f.vm;
        QDateTime start = QDateTime::currentDateTimeUtc();
        // Cuts the start to the full minute. Guide times have no milliseconds, so otherwise the
        // programme change would fall slightly before the moment the steps below aim at.
        start.setTime(QTime(start.time().hour(), start.time().minute()));
        auto timers = std::make_shared<NimbSteppedTimers>(start);
        // The clock and the timers come from the same stepped object, so time stands still while
        // the guide loads and moves only with advance().
        vm.setClock([timers] { return timers->now(); }, timers);
        TVChannelListModel *rows = vm.channelsModel();
        const auto line
            = [rows](int row) { return rows->data(rows->index(row), TVChannelListModel::SecondLineRole).toString(); };
        QCOMPARE(rows->rowCount(), 3);
        // Nothing measured the streams yet: no made-up resolution.
        QCOMPARE(line(0), QStringLiteral("Sports"));
        QCOMPARE(line(1), QString());
        QCOMPARE(line(2), QStringLiteral("720p"));

        // Minutes are counted from the stepped start: stamp(-10) is ten minutes before it,
        // stamp(20) twenty minutes after.
        const auto stamp = [&start](int minutes) {
            return start.addSecs(minutes * 60).toString(QStringLiteral("yyyyMMddHHmmss")) + QStringLiteral(" +0000");
        };
        const auto entry = [&stamp](const QString &id, int from, int to, const QString &title) {
            return QStringLiteral("<programme start=\"%1\" stop=\"%2\" channel=\"%3\"><title>%4</title></programme>")
                .arg(stamp(from), stamp(to), id, title);
        };
        // At minute 0 Arena is inside Cup Final (-10 to 20) and Quiet has nothing on. Post-Match
        // starts at minute 20, Late Show on Quiet at minute 50.
        const QByteArray guide
            = (QStringLiteral("<?xml version=\"1.0\"?><tv>"
                              "<channel id=\"arena.tv\"><display-name>Arena</display-name></channel>"
                              "<channel id=\"quiet.tv\"><display-name>Quiet</display-name></channel>")
                + entry(QStringLiteral("arena.tv"), -10, 20, QStringLiteral("Cup Final"))
                + entry(QStringLiteral("arena.tv"), 20, 80, QStringLiteral("Post-Match"))
                + entry(QStringLiteral("quiet.tv"), 50, 110, QStringLiteral("Late Show")) + QStringLiteral("</tv>"))
                  .toUtf8();
        loadGuide(f, fromFile, guide, QStringLiteral("rows.xml"));
        QTRY_VERIFY_WITH_TIMEOUT(!vm.library()->isLoadingXMLTV(), 15000);
        QTRY_COMPARE(line(0), QStringLiteral("Cup Final"));
        QCOMPARE(line(1), QString());
        QCOMPARE(line(2), QStringLiteral("720p"));

        // Only the clock moves: the rows follow the guide's changes.
        timers->advance(20 * 60 * 1000 - 1);
        QCOMPARE(line(0), QStringLiteral("Cup Final"));
        timers->advance(1);
        QCOMPARE(line(0), QStringLiteral("Post-Match"));
        // 20 + 30 = minute 50, the start of Late Show. Quiet had no programme to end, so its row
        // has to wake up for a start alone.
        timers->advance(30 * 60 * 1000);
        QCOMPARE(line(1), QStringLiteral("Late Show"));

        // A probed stream's latency comes first, as before.
        TVServicesControllerTestAccess::setIptvLatenciesMs(*vm.services(), { { arena.id, 240 } });
        QCOMPARE(line(0), QStringLiteral("Sports · 240 ms"));
        QCOMPARE(line(1), QStringLiteral("Late Show"));
    }

    void aFolderOfClipsBecomesAPersonalChannel()
    {
        Fixture f(library({ channel(QStringLiteral("Home")) }));
        NimbTVViewModel &vm = *f.vm;
        QDir dir(f.dir.path());
        QVERIFY(dir.mkpath(QStringLiteral("Clips")));
        QVERIFY(dir.mkpath(QStringLiteral("Empty")));
        for (const QString &name : { QStringLiteral("a.mp4"), QStringLiteral("b.mkv"), QStringLiteral("c.mov") }) {
            // One second of ffmpeg's test picture at 160x120 and 10 frames a second; ffmpeg picks
            // the container from the file extension, so the three names give three real formats.
            QVERIFY(run(QStringLiteral("ffmpeg"),
                { QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc=duration=1:size=160x120:rate=10"),
                    dir.filePath(QStringLiteral("Clips/") + name) }));
        }
        // A file that is not a video, to be left out: the toast and the programme count below must
        // both say 3, not 4.
        QFile note(dir.filePath(QStringLiteral("Clips/readme.txt")));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.close();

        // A folder without videos must end in the toast alone, with no channel added and the
        // refresh flag off again.
        vm.library()->addLocalFolderChannel(QUrl::fromLocalFile(dir.filePath(QStringLiteral("Empty"))));
        QTRY_COMPARE_WITH_TIMEOUT(vm.toastMessage(),
            std::optional<QString>(QStringLiteral("No playable video files (.mp4/.mov/.mkv) found in that folder.")),
            15000);
        QVERIFY(!vm.isRefreshingGuide());
        QCOMPARE(vm.library()->activeProfile().channels.size(), 1);

        vm.library()->addLocalFolderChannel(QUrl::fromLocalFile(dir.filePath(QStringLiteral("Clips"))));
        // The flag is already set when the call returns, so the wait below cannot pass before the
        // scan has begun.
        QVERIFY(vm.isRefreshingGuide());
        QTRY_VERIFY_WITH_TIMEOUT(!vm.isRefreshingGuide(), 30000);
        QCOMPARE(vm.toastMessage(),
            std::optional<QString>(QStringLiteral("Personal TV Channel \"Clips\" created (3 videos)")));
        const TVChannel clips = f.savedChannels().last();
        QCOMPARE(clips.name, QStringLiteral("Clips"));
        QCOMPARE(clips.sourceKind, TVChannelSourceKind::localFolder);
        QCOMPARE(clips.categoryGroup, QStringLiteral("Local TV"));
        QCOMPARE(clips.programs.size(), 3);
        // Home is the first channel, so the new one gets number 2. It is also put on at once, as
        // the next check shows.
        QCOMPARE(clips.channelNumber, 2);
        QCOMPARE(vm.stage()->activeChannelID(), std::optional<QUuid>(clips.id));
    }
};

NIMB_TEST_GUILESS_MAIN(TestViewModelSources)
#include "tst_view_model_sources.moc"
