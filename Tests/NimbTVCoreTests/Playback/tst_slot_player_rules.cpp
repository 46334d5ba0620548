// The slot player's pure rules: request headers, the secure-connection test,
// performance limits, capture file names, stream-kind labels and the plain-http
// fallback guard.

#include "NimbTestMain.h"
#include "TVSlotPlayer.h"

#include <QtTest>

using Headers = QMap<QString, QString>;
// The alias is needed here: the comma in QMap<QString, QString> would split the macro's argument
// in two.
Q_DECLARE_METATYPE(Headers)
Q_DECLARE_METATYPE(std::optional<int>)

class TestSlotPlayerRules : public QObject
{
    Q_OBJECT
private slots:
    void mergedHeaders_data();
    void mergedHeaders();
    void sslTest_data();
    void sslTest();
    void limits_data();
    void limits();
    void captureStem_data();
    void captureStem();
    void streamKind_data();
    void streamKind();
    void plainHttpFallback_data();
    void plainHttpFallback();
};

// A User-Agent is expected for http and https addresses that bring none of their own; other
// addresses keep their headers exactly as given.
void TestSlotPlayerRules::mergedHeaders_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<Headers>("custom");
    QTest::addColumn<Headers>("expected");
    const QString ua = TVSlotPlayer::defaultBrowserUserAgent;
    QTest::newRow("https adds UA") << QUrl("https://a.test/x.m3u8") << Headers{}
                                   << Headers{{"User-Agent", ua}};
    // QUrl lowercases the scheme while parsing, so HTTP counts as http. The Referer has to survive
    // beside the added header.
    QTest::newRow("capital scheme adds UA") << QUrl("HTTP://a.test/x") << Headers{{"Referer", "r"}}
                                            << Headers{{"Referer", "r"}, {"User-Agent", ua}};
    // QMap keys compare by case, so a plain lookup of "User-Agent" would miss this one and a
    // second agent header would be added.
    QTest::newRow("custom UA any case kept") << QUrl("http://a.test/") << Headers{{"user-AGENT", "Mine"}}
                                             << Headers{{"user-AGENT", "Mine"}};
    QTest::newRow("file address untouched") << QUrl::fromLocalFile("/tmp/a.mp4") << Headers{} << Headers{};
    QTest::newRow("other scheme untouched") << QUrl("rtsp://a.test/s") << Headers{{"X", "1"}} << Headers{{"X", "1"}};
    // Without a scheme QUrl reads this as a relative path, so a.test is not a host here.
    QTest::newRow("no scheme untouched") << QUrl("a.test/x") << Headers{} << Headers{};
}

void TestSlotPlayerRules::mergedHeaders()
{
    QFETCH(QUrl, url);
    QFETCH(Headers, custom);
    QFETCH(Headers, expected);
    QCOMPARE(TVSlotPlayer::mergedHTTPHeaders(url, custom), expected);
    // Pins the length of the default agent text, so an accidental edit of the constant shows up in
    // each row.
    QCOMPARE(TVSlotPlayer::defaultBrowserUserAgent.size(), 117);
}

// Each row gives the test one piece of evidence at a time: the error's code, its underlying code,
// domain or description, the log comment, or the status. One match is enough for true.
void TestSlotPlayerRules::sslTest_data()
{
    QTest::addColumn<bool>("hasError");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("domain");
    QTest::addColumn<QString>("description");
    QTest::addColumn<std::optional<int>>("underlying");
    QTest::addColumn<QString>("comment");
    QTest::addColumn<std::optional<int>>("status");
    QTest::addColumn<bool>("expected");
    const std::optional<int> none;
    QTest::newRow("code -1202") << true << -1202 << "" << "anything" << none << "" << none << true;
    QTest::newRow("code -1200 edge") << true << -1200 << "" << "x" << none << "" << none << true;
    // One below -1206, which the next row accepts, so the two rows fix the lower end of the range.
    QTest::newRow("code -1207 outside") << true << -1207 << "" << "x" << none << "" << none << false;
    // The outer code -1009 gives false by itself, as the "unrelated" row shows, so the true result
    // comes from the underlying code.
    QTest::newRow("underlying -1206") << true << -1009 << "" << "x" << std::optional<int>(-1206) << "" << none
                                      << true;
    // Again -1009, so the match has to come from the description, whatever its case.
    QTest::newRow("SERTIFIK capitals") << true << -1009 << "" << "SERTIFIKA HATASI" << none << "" << none << true;
    QTest::newRow("unrelated") << true << -1009 << "" << "offline" << none << "" << none << false;
    // There is no error object in this row or the next; the status or the comment must be enough
    // alone.
    QTest::newRow("status in range") << false << 0 << "" << "" << none << "" << std::optional<int>(-1201) << true;
    QTest::newRow("comment tls") << false << 0 << "" << "" << none << "Unacceptable TLS certificate" << none << true;
    QTest::newRow("gio tls domain") << true << 3 << "g-tls-error-quark" << "handshake" << none << "" << none << true;
    // The same code 3 as the row above but another domain, and a 404 in both comment and status.
    // An ordinary HTTP failure must not pass for a certificate problem.
    QTest::newRow("plain 404") << true << 3 << "gst-resource-error-quark" << "Not Found" << none
                               << "Not Found (404), URL: http://a.test/x" << std::optional<int>(404) << false;
}

void TestSlotPlayerRules::sslTest()
{
    QFETCH(bool, hasError);
    QFETCH(int, code);
    QFETCH(QString, domain);
    QFETCH(QString, description);
    QFETCH(std::optional<int>, underlying);
    QFETCH(QString, comment);
    QFETCH(std::optional<int>, status);
    QFETCH(bool, expected);
    std::optional<TVSlotPlayer::PlatformError> error;
    if (hasError)
        error = TVSlotPlayer::PlatformError{code, domain, description, underlying};
    // An empty comment column stands for no comment at all, so the function gets nullopt and not
    // an empty text.
    const std::optional<QString> c = comment.isEmpty() ? std::nullopt : std::optional(comment);
    QCOMPARE(TVSlotPlayer::isSSLError(error, c, status), expected);
}

// The buffer depends on profile and on live or on demand, the peak rate on profile and slot. Slot
// 0 is the main picture, higher slots are tiles.
void TestSlotPlayerRules::limits_data()
{
    QTest::addColumn<TVPerformanceProfile>("profile");
    QTest::addColumn<int>("slot");
    QTest::addColumn<bool>("live");
    QTest::addColumn<double>("buffer");
    QTest::addColumn<qint64>("peak");
    using P = TVPerformanceProfile;
    QTest::newRow("eco main live") << P::eco << 0 << true << 2.5 << qint64(2'500'000);
    QTest::newRow("eco main vod") << P::eco << 0 << false << 6.0 << qint64(2'500'000);
    QTest::newRow("balanced main live") << P::balanced << 0 << true << 4.0 << qint64(6'000'000);
    // A tile under balanced drops from 6,000,000 to 2,500,000 bits per second, the eco figure,
    // while its buffer stays at the balanced 10 seconds for on-demand streams.
    QTest::newRow("balanced tile vod") << P::balanced << 2 << false << 10.0 << qint64(2'500'000);
    // High sets a peak of 0 for the main slot and for tiles alike, so the tile reduction of
    // balanced does not apply to it.
    QTest::newRow("high main") << P::high << 0 << false << 15.0 << qint64(0);
    QTest::newRow("high tile live") << P::high << 3 << true << 5.0 << qint64(0);
}

void TestSlotPlayerRules::limits()
{
    QFETCH(TVPerformanceProfile, profile);
    QFETCH(int, slot);
    QFETCH(bool, live);
    QFETCH(double, buffer);
    QFETCH(qint64, peak);
    const auto limits = TVSlotPlayer::performanceLimits(profile, slot, live);
    QCOMPARE(limits.forwardBufferSeconds, buffer);
    QCOMPARE(limits.peakBitRate, peak);
}

void TestSlotPlayerRules::captureStem_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("stem");
    // The colon and the slash each turn into one underscore; the space between words stays.
    QTest::newRow("punctuation") << QString("News: Live/24") << QString("News_ Live_24");
    QTest::newRow("turkish kept") << QString::fromUtf8("Çağrı TV") << QString::fromUtf8("Çağrı TV");
    QTest::newRow("trimmed") << QString(" Haber ") << QString("Haber");
    // Replaced characters count as content, so this gives three underscores and not the fallback
    // name that the next row gets.
    QTest::newRow("stars") << QString("***") << QString("___");
    QTest::newRow("only spaces") << QString("   ") << QString("NimbTV");
    // The emoji takes two UTF-16 units but must give one underscore, so replacing QChar by QChar
    // would fail here with "a__".
    QTest::newRow("emoji two scalars") << QString::fromUtf8("a\xF0\x9F\x93\xBA") << QString("a_");
    // Dots are replaced as well as slashes: the six characters of "../../" become six underscores,
    // which leaves no way out of the capture folder.
    QTest::newRow("path escape") << QString("../../etc/passwd") << QString("______etc_passwd");
    QTest::newRow("cut to 40") << QString(50, QLatin1Char('a')) << QString(40, QLatin1Char('a'));
    // 39 letters, two spaces and "cc" make 43 characters; the cut at 40 leaves one space at the
    // end. Trimming therefore comes before the cut and is not repeated after it.
    QTest::newRow("cut ends in space") << QString(39, QLatin1Char('b')) + QString("  cc")
                                       << QString(39, QLatin1Char('b')) + QString(" ");
}

void TestSlotPlayerRules::captureStem()
{
    QFETCH(QString, label);
    QFETCH(QString, stem);
    QCOMPARE(TVSlotPlayer::captureFileStem(label), stem);
}

// The rows fix the order of the choices: the local folder and IPTV kinds win over both flags, and
// live wins over audio only.
void TestSlotPlayerRules::streamKind_data()
{
    QTest::addColumn<int>("sourceKind"); // -1 = no programme
    QTest::addColumn<bool>("live");
    QTest::addColumn<bool>("audioOnly");
    QTest::addColumn<QString>("label");
    QTest::newRow("local folder even when live") << int(TVChannelSourceKind::localFolder) << true << false
                                                 << "Local File";
    QTest::newRow("iptv") << int(TVChannelSourceKind::iptvStream) << false << true << "IPTV HLS";
    QTest::newRow("live") << int(TVChannelSourceKind::youtubeLive) << true << true << "Live HLS";
    QTest::newRow("audio only on demand") << -1 << false << true << "Radio M4A";
    QTest::newRow("plain") << int(TVChannelSourceKind::youtubeInterest) << false << false << "Adaptive HLS";
}

void TestSlotPlayerRules::streamKind()
{
    QFETCH(int, sourceKind);
    QFETCH(bool, live);
    QFETCH(bool, audioOnly);
    QFETCH(QString, label);
    std::optional<TVProgram> program;
    // -1 leaves the programme empty, so the label has to come from the two flags alone.
    if (sourceKind >= 0) {
        TVProgram p;
        p.sourceKind = TVChannelSourceKind(sourceKind);
        program = p;
    }
    QCOMPARE(TVSlotPlayer::streamKindLabel(program, live, audioOnly), label);
}

// Going from https to http sends the address and headers unencrypted, so the retry is refused once
// either could carry something private.
void TestSlotPlayerRules::plainHttpFallback_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<Headers>("headers");
    QTest::addColumn<bool>("allowed");
    // The lower-case "referer" shows that header names are matched without regard to case.
    QTest::newRow("plain") << QUrl("https://a.test/x") << Headers{{"User-Agent", "u"}, {"referer", "r"}} << true;
    QTest::newRow("user info") << QUrl("https://me:pw@a.test/x") << Headers{} << false;
    QTest::newRow("authorization") << QUrl("https://a.test/x") << Headers{{"Authorization", "Bearer t"}} << false;
    QTest::newRow("cookie") << QUrl("https://a.test/x") << Headers{{"cookie", "s=1"}} << false;
    // This header is none of the standard credential headers, yet it blocks the retry too; the
    // agent and the referer are the names these rows let through.
    QTest::newRow("custom header") << QUrl("https://a.test/x") << Headers{{"X-Token", "1"}} << false;
}

void TestSlotPlayerRules::plainHttpFallback()
{
    QFETCH(QUrl, url);
    QFETCH(Headers, headers);
    QFETCH(bool, allowed);
    QCOMPARE(TVSlotPlayer::mayRetryOverPlainHTTP(url, headers), allowed);
}

NIMB_TEST_GUILESS_MAIN(TestSlotPlayerRules)
#include "tst_slot_player_rules.moc"
