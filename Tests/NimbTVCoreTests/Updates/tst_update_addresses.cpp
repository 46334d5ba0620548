/*
 * Pins down how the update service turns a catalog address and a feed setting into ordered lists
 * of addresses to try, which addresses it accepts, how long it waits for them, and how a version
 * becomes a file name. Each _data function fills a table, and Qt Test then calls the function of
 * the same name once per row, where QFETCH reads the columns by name. No server is started;
 * results are compared as plain values.
 */
#include "NimbTVUpdateService.h"
#include "NimbTestMain.h"
#include "WorldIPTVCatalogService.h"

#include <QTest>

class TestUpdateAddresses : public QObject
{
    Q_OBJECT
private slots:
    void appcastCandidates_data();
    void appcastCandidates();
    void manifestCandidates_data();
    void manifestCandidates();
    void allowedAddresses_data();
    void allowedAddresses();
    void stagedImageName();
};

void TestUpdateAddresses::appcastCandidates_data()
{
    const QString builtIn = WorldIPTVCatalogService::defaultQuenvarisCatalogURL;
    const QString feed = NimbTVUpdateService::defaultAppcastURL();
    const QString devFeed = NimbTVUpdateService::localDevAppcastURL();
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<QVariant>("feedSetting");
    QTest::addColumn<QStringList>("candidates");
    QTest::newRow("built-in") << builtIn << QVariant() << QStringList{feed, devFeed};
    // Only scheme, host and port survive from the catalog address: its path and ?x=1 give way to
    // /appcast/nimbtv.xml. That address comes before the built-in feed, and devFeed is not added.
    QTest::newRow("local catalog serves its own feed")
        << "http://localhost:8080/api/v1/tv/catalog.json?x=1" << QVariant()
        << QStringList{"http://localhost:8080/appcast/nimbtv.xml", feed};
    // The setting must be trimmed, and it ranks after the catalog's own host but before the
    // built-in feed.
    QTest::newRow("feed setting in between")
        << "http://127.0.0.1:9/c.json" << QVariant("  https://feeds.example/nimbtv.xml ")
        << QStringList{"http://127.0.0.1:9/appcast/nimbtv.xml", "https://feeds.example/nimbtv.xml", feed};
    QTest::newRow("feed setting equal to built-in is listed once") << builtIn << QVariant(feed) << QStringList{feed, devFeed};
    QTest::newRow("blank feed setting ignored") << builtIn << QVariant("   ") << QStringList{feed, devFeed};
    // QVariant could convert 42 to text, so this row fails if the setting is converted without a
    // look at its type.
    QTest::newRow("non-text feed setting ignored") << builtIn << QVariant(42) << QStringList{feed, devFeed};
    QTest::newRow("remote other catalog: no test host")
        << "https://mirror.example/api/v1/tv/catalog.json" << QVariant() << QStringList{feed};
}

void TestUpdateAddresses::appcastCandidates()
{
    QFETCH(QString, catalog);
    QFETCH(QVariant, feedSetting);
    QFETCH(QStringList, candidates);
    QVariantMap info;
    // An invalid QVariant means the key is absent from the map, not present with an unusable
    // value.
    if (feedSetting.isValid())
        info.insert(QStringLiteral("SUFeedURL"), feedSetting);
    QStringList got;
    for (const QUrl &url : NimbTVUpdateService::appcastCandidateURLs(catalog, info))
        got.append(url.toString());
    // The list comparison covers order and count, so a duplicate or a swapped priority fails too.
    QCOMPARE(got, candidates);
}

void TestUpdateAddresses::manifestCandidates_data()
{
    QTest::addColumn<QString>("catalog");
    QTest::addColumn<QStringList>("candidates");
    QTest::newRow("built-in adds the test host")
        << WorldIPTVCatalogService::defaultQuenvarisCatalogURL
        << QStringList{"https://api.quenvaris.com/api/v1/tv/manifest.json",
                       "https://api.quenvaris.test/api/v1/tv/manifest.json"};
    // Only the last path segment is replaced; the folder /data/ stays.
    QTest::newRow("other catalog alone")
        << "https://mirror.example/data/catalog.json" << QStringList{"https://mirror.example/data/manifest.json"};
}

void TestUpdateAddresses::manifestCandidates()
{
    QFETCH(QString, catalog);
    QFETCH(QStringList, candidates);
    QStringList got;
    for (const QUrl &url : NimbTVUpdateService::manifestCandidateURLs(catalog))
        got.append(url.toString());
    QCOMPARE(got, candidates);
}

void TestUpdateAddresses::allowedAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<int>("timeoutMs");
    QTest::newRow("https") << "https://updates.example/x.AppImage" << true << 8000;
    QTest::newRow("https test host") << "https://api.quenvaris.test/x" << true << 2000;
    QTest::newRow("http remote") << "http://updates.example/x.AppImage" << false << 8000;
    QTest::newRow("http loopback") << "http://127.0.0.1:8080/x" << true << 2000;
    QTest::newRow("http loopback range") << "http://127.8.9.1/x" << true << 8000;
    QTest::newRow("http localhost") << "http://localhost/x" << true << 2000;
    QTest::newRow("http ipv6 loopback") << "http://[::1]:81/x" << true << 8000;
    QTest::newRow("http private range") << "http://192.168.1.2/x" << false << 8000;
    // The host must match as a whole; a test for the prefix "localhost" would let this one
    // through.
    QTest::newRow("http localhost lookalike") << "http://localhost.example/x" << false << 8000;
    QTest::newRow("file") << "file:///tmp/x.AppImage" << false << 8000;
    QTest::newRow("ftp") << "ftp://updates.example/x" << false << 8000;
}

void TestUpdateAddresses::allowedAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, allowed);
    QFETCH(int, timeoutMs);
    QCOMPARE(NimbTVUpdateService::isAllowedAddress(QUrl(url)), allowed);
    QCOMPARE(NimbTVUpdateService::requestTimeoutMs(QUrl(url)), timeoutMs);
}

void TestUpdateAddresses::stagedImageName()
{
    NimbTVUpdateService service(nullptr, QStringLiteral("/tmp/u"));
    // Characters that could leave the folder or confuse a shell are replaced.
    QCOMPARE(service.stagedImagePath(QStringLiteral("../2.0 beta/$x")), QStringLiteral("/tmp/u/NimbTV-.._2.0_beta__x.AppImage"));
    // Dots, hyphens and underscores are kept, so an ordinary pre-release version appears unchanged
    // in the name.
    QCOMPARE(service.stagedImagePath(QStringLiteral("2.1.0-rc_1")), QStringLiteral("/tmp/u/NimbTV-2.1.0-rc_1.AppImage"));
}

NIMB_TEST_GUILESS_MAIN(TestUpdateAddresses)
#include "tst_update_addresses.moc"
