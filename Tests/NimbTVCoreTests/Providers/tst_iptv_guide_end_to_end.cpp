// From a provider to the guide on screen: a playlist (or an Xtream panel) and a
// compressed XMLTV guide served on the loopback interface, read through the M3U
// parser and the service, then asked what is on now and next at a fixed moment.

#include "ProvidersTestKit.h"

#include <NimbTestMain.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

#include <qcoro/qcoronetworkreply.h>

using namespace ProvidersTestKit;

namespace {

// 12:30 UTC, the moment every lookup below is made at.
const QDateTime kClock(QDate(2026, 3, 1), QTime(12, 30), Qt::UTC);

QDateTime utc(int hour, int minute = 0)
{
    return QDateTime(QDate(2026, 3, 1), QTime(hour, minute), Qt::UTC);
}

// A guide whose channels are found by id (haber24.tr), by a display name in
// another letter case and spelling ("Spor Kanalı HD" against "Spor Kanalı"), and
// one whose programmes are in local time with an offset (belgesel).
QByteArray guide()
{
    QString body = u"  <channel id=\"haber24.tr\"><display-name>Haber 24</display-name></channel>\n"
                   u"  <channel id=\"spor1\"><display-name>Spor Kanalı</display-name></channel>\n"_s;
    // Listed out of order on purpose.
    body += programme(u"haber24.tr"_s, utc(13), utc(14), u"Ekonomi"_s);
    body += programme(u"haber24.tr"_s, utc(12), utc(13), u"Öğle Haberleri"_s);
    body += programme(u"haber24.tr"_s, utc(14), utc(15), u"Akşam Haberleri"_s);
    body += programme(u"haber24.tr"_s, utc(11), utc(12), u"Sabah"_s);
    // A gap at 12:30: nothing on now, the match next.
    body += programme(u"spor1"_s, utc(10), utc(12), u"Maç Özeti"_s);
    body += programme(u"spor1"_s, utc(13), utc(15), u"Canlı Maç"_s);
    // 15:00-16:00 at +0300 is 12:00-13:00 UTC.
    body += u"  <programme start=\"20260301150000 +0300\" stop=\"20260301160000 +0300\" channel=\"belgesel\">"
            u"<title>Doğa</title><desc>Kuzey ormanları</desc></programme>\n"_s;
    return guideDocument(body);
}

const QByteArray kPlaylist = "#EXTM3U x-tvg-url=\"guide.xml.gz\"\r\n"
                             "#EXTINF:-1 tvg-id=\"haber24.tr\" group-title=\"Haber\",Haber 24\r\n"
                             "http://127.0.0.1/stream/haber24.m3u8\r\n"
                             "#EXTINF:-1 group-title=\"Spor\",Spor Kanalı HD\r\n"
                             "http://127.0.0.1/stream/spor.m3u8\r\n"
                             "#EXTINF:-1 tvg-id=\"belgesel\",Belgesel\r\n"
                             "http://127.0.0.1/stream/belgesel.m3u8\r\n"
                             "#EXTINF:-1 tvg-id=\"muzik.tr\",Müzik\r\n"
                             "http://127.0.0.1/stream/muzik.m3u8\r\n";

QByteArray download(QNetworkAccessManager &network, const QUrl &url)
{
    NimbTimeGuard guard(20s, u"playlist download"_s);
    return QCoro::waitFor([&]() -> QCoro::Task<QByteArray> {
        QNetworkRequest request(url);
        request.setTransferTimeout(5000);
        std::unique_ptr<QNetworkReply> reply(network.get(request));
        co_await reply.get();
        co_return reply->readAll();
    }());
}

// "now / next / later" titles, "-" for an absent programme, "none" for no schedule.
QString describe(const std::optional<XMLTVChannelSchedule> &schedule)
{
    if (!schedule)
        return u"none"_s;
    const auto title = [](const std::optional<XMLTVProgramEntry> &entry) { return entry ? entry->title : u"-"_s; };
    return title(schedule->now) + u" / "_s + title(schedule->next) + u" / "_s + title(schedule->later);
}

} // namespace

class TestIPTVGuideEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void playlistWithCompressedGuide()
    {
        Server server;
        QVERIFY(server.listen());
        server.route(u"/lists/tr.m3u"_s, Server::Response::ok(kPlaylist, "audio/x-mpegurl"));
        server.route(u"/epg/guide.xml.gz"_s, Server::Response::ok(gzip(guide()), "application/gzip"));

        QNetworkAccessManager network;
        const QByteArray playlist = download(network, server.url(u"/lists/tr.m3u"_s));
        const QList<IPTVChannelEntry> entries = TVM3UParser::parse(QString::fromUtf8(playlist));
        QCOMPARE(entries.size(), 4);

        XtreamAndXMLTVService service(&network);
        const auto loaded = await(service.fetchXMLTV(server.url(u"/epg/guide.xml.gz"_s).toString()));
        QVERIFY2(loaded.value, loaded.describe());
        QVERIFY(!loaded.value->error);
        const XMLTVGuideIndex &index = loaded.value->index;

        QStringList schedules;
        for (const IPTVChannelEntry &entry : entries)
            schedules << entry.name + u": "_s + describe(XMLTVParser::schedule(entry.tvgID, entry.name, index, kClock));
        QCOMPARE(schedules,
            (QStringList {
                u"Haber 24: Öğle Haberleri / Ekonomi / Akşam Haberleri"_s,
                u"Spor Kanalı HD: - / Canlı Maç / -"_s,
                u"Belgesel: Doğa / - / -"_s,
                u"Müzik: none"_s,
            }));

        const auto documentary = XMLTVParser::schedule(entries.at(2).tvgID, entries.at(2).name, index, kClock);
        QVERIFY(documentary && documentary->now);
        QCOMPARE(documentary->now->summary, u"Kuzey ormanları"_s);
        QCOMPARE(documentary->now->startDate, utc(12));
        QCOMPARE(documentary->now->progress(kClock), 0.5);
    }

    // The Xtream path: channels from player_api.php, the guide from the address the
    // server suggests (sent with Content-Encoding gzip this time), linked through
    // the streams' epg_channel_id or their names.
    void xtreamPanelWithSuggestedGuide()
    {
        FakeXtreamServer fake;
        fake.guide = Server::Response::ok(gzip(guide()), "application/xml");
        fake.guide.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));

        XtreamAndXMLTVService service;
        const auto imported = await(service.fetchXtreamLiveChannels(fake.baseURL(), u"izleyici"_s, u"g&z+l/i"_s, 50));
        QVERIFY2(imported.value, imported.describe());
        QVERIFY(imported.value->suggestedXMLTVURL);

        const auto loaded = await(service.fetchXMLTV(*imported.value->suggestedXMLTVURL));
        QVERIFY2(loaded.value, loaded.describe());
        const auto xmltvRequests = fake.requestsTo(u"/xmltv.php"_s);
        QCOMPARE(xmltvRequests.size(), 1);
        QCOMPARE(queryValue(xmltvRequests.first(), u"password"_s), u"g&z+l/i"_s);

        QStringList schedules;
        for (const IPTVChannelEntry &entry : imported.value->entries) {
            schedules << entry.name + u": "_s
                    + describe(XMLTVParser::schedule(entry.tvgID, entry.name, loaded.value->index, kClock));
        }
        QCOMPARE(schedules,
            (QStringList {
                u"Haber 24: Öğle Haberleri / Ekonomi / Akşam Haberleri"_s,
                u"Spor Kanalı HD: - / Canlı Maç / -"_s,
                u"Belgesel: Doğa / - / -"_s,
            }));
    }
};

NIMB_TEST_GUILESS_MAIN(TestIPTVGuideEndToEnd)
#include "tst_iptv_guide_end_to_end.moc"
