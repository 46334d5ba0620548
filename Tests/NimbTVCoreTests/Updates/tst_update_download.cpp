/*
 * Drives an update through its stages against a loopback HTTP server: reading the feed,
 * downloading an image with its signature, verifying, installing over an old file and relaunching.
 * Images are small shell scripts signed with Ed25519 keys generated for the run. initTestCase
 * stores the public half of m_key in the settings, which is what lets the service accept
 * signatures made by that key, so it has to succeed before the download tests mean anything. The
 * refusal tests check the kind of error and also what is left on disk, since a rejected update
 * must change nothing.
 */
#include "NimbClosedPort.h"
#include "NimbDefaults.h"
#include "NimbLoopbackHttpServer.h"
#include "NimbTVUpdateInstaller.h"
#include "NimbTVUpdateService.h"
#include "NimbTVUpdateSignature.h"
#include "NimbTestMain.h"

#include <qcoro/qcorotask.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <openssl/evp.h>
#include <unistd.h>

namespace {

// An Ed25519 key pair made for this test run.
struct TestKey
{
    // Stays null if key generation fails; initTestCase checks this before a test signs with it.
    EVP_PKEY *key = nullptr;
    TestKey() { key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"); }
    ~TestKey() { EVP_PKEY_free(key); }
    // The struct owns the key, so a copy would free the same pointer twice.
    TestKey(const TestKey &) = delete;
    TestKey &operator=(const TestKey &) = delete;

    QString publicBase64() const
    {
        // A raw Ed25519 public key is 32 bytes long; len passes the buffer size in and receives
        // the length written.
        unsigned char raw[32];
        size_t len = sizeof raw;
        EVP_PKEY_get_raw_public_key(key, raw, &len);
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(raw), int(len)).toBase64());
    }

    // Returns the raw 64-byte signature. The OpenSSL results are not checked here, so a failure
    // would show up only later, as a signature that does not verify.
    QByteArray sign(const QByteArray &message) const
    {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        QByteArray signature(64, '\0');
        size_t len = 64;
        // Ed25519 hashes internally, so no digest is named, and the message has to go through the
        // one-shot EVP_DigestSign rather than in pieces.
        EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, key);
        EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(signature.data()), &len,
                       reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
        EVP_MD_CTX_free(ctx);
        return signature;
    }

    // Signs a statement built from the version and the hex SHA-256 of the image, not the image
    // bytes themselves. A signature is therefore tied to both: the same image offered under
    // another version does not verify. The result is the base64 text that the tests serve or store
    // as the .sig file.
    QByteArray signRelease(const QString &version, const QByteArray &image) const
    {
        const QByteArray digest = QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex();
        return sign(NimbTVUpdateSignature::signedStatement(version, digest)).toBase64();
    }
};

// A runnable "AppImage": a shell script padded past the minimum image size.
QByteArray testImage(const QByteArray &word, int size = 200 * 1024)
{
    // The closing # turns the padding into a shell comment, and exit 0 comes before it. For the
    // word "new" the head is 27 bytes, so 204772 x characters and a newline bring the image to
    // exactly 204800 bytes.
    QByteArray image = "#!/bin/sh\necho " + word + "\nexit 0\n#";
    image += QByteArray(size - image.size() - 1, 'x');
    image += '\n';
    return image;
}

QByteArray feedFor(const QUrl &image, const QByteArray &version)
{
    // The address and version are pasted in without XML escaping, so callers must pass values free
    // of quotes and ampersands. The build number is fixed at 200, above the 100 of kRunning.
    return "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
           "<title>NimbTV "
        + version + "</title><enclosure url=\"" + image.toEncoded() + "\" sparkle:shortVersionString=\"" + version
        + "\" sparkle:version=\"200\"/></item></channel></rss>";
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so comparing the result with a non-empty image
    // also proves that the file exists.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    // Replaces existing content, and a short write counts as failure. No execute permission is
    // set, so a test that runs the file needs it to come from elsewhere.
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// The reference point for the version checks: 2.0.0 is newer, 1.0.0 is the same and 0.9.0 is
// older.
const NimbAppVersion kRunning{QStringLiteral("1.0.0"), QStringLiteral("100")};

} // namespace

class TestUpdateDownload : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void lookupReadsTheLoopbackFeed();
    void lookupSaysWhyNoFeedWasRead_data();
    void lookupSaysWhyNoFeedWasRead();
    void downloadVerifyAndInstall();
    void tamperedDownloadsAreRefused_data();
    void tamperedDownloadsAreRefused();
    void installRechecksTheStagedFile();
    void readOnlyTargetIsLeftUntouched();
    void signatureDecoding_data();
    void signatureDecoding();
    void relaunchRunsTheNewFileAfterExit();

private:
    // Its public half is the configured release key, so its signatures are the ones to be
    // accepted.
    TestKey m_key;
    // Makes signatures that are well formed but come from a key the service was not told about.
    TestKey m_otherKey;
};

void TestUpdateDownload::initTestCase()
{
    // A failure in initTestCase makes Qt Test skip the test functions, so none of them runs with a
    // null key.
    QVERIFY(m_key.key && m_otherKey.key);
    // The service reads the release key from the user's settings.
    NimbDefaults::standard()->setValue(QString::fromLatin1(NimbTVUpdateSignature::settingsKey), m_key.publicBase64());
    QCOMPARE(NimbTVUpdateSignature::configuredPublicKeyBase64(), m_key.publicBase64());
}

void TestUpdateDownload::lookupReadsTheLoopbackFeed()
{
    NimbLoopbackHttpServer server;
    QVERIFY(server.listen());
    const QUrl imageURL = server.url(QStringLiteral("/NimbTV-2.0.0.AppImage"));
    server.route(QStringLiteral("/appcast/nimbtv.xml"),
                 NimbLoopbackHttpServer::Response::ok(feedFor(imageURL, "2.0.0"), "application/rss+xml"));
    NimbTVUpdateService service;
    // The feed address is derived from the catalog address, so a catalog on this server leads the
    // lookup to the route above; the catalog itself has no route.
    const QString catalog = server.url(QStringLiteral("/api/v1/tv/catalog.json?x=1")).toString();

    // waitFor runs an event loop until the coroutine finishes, which keeps this test function
    // linear while network events are still handled.
    const auto found = QCoro::waitFor(service.fetchLatestAppRelease(catalog, kRunning));
    QVERIFY(found.latest);
    QVERIFY(found.updateAvailable);
    QCOMPARE(found.latest->downloadURL, std::optional<QUrl>(imageURL));

    // With 2.0.0 already running, the release is still reported as the latest, but not as an
    // update.
    const auto same = QCoro::waitFor(service.fetchLatestAppRelease(catalog, NimbAppVersion{"2.0.0", "200"}));
    QVERIFY(same.latest);
    QVERIFY(!same.updateAvailable);

    // Two lookups give two requests, so the second one asks the server again instead of reusing
    // the first answer.
    const auto log = server.requests();
    QCOMPARE(log.size(), 2);
    QVERIFY(log.first().header("User-Agent").startsWith("NimbTV/"));
    QCOMPARE(log.first().header("Accept"), QByteArray("application/xml, application/rss+xml, text/xml"));
}

// A feed that answers with an error or with something that is not a feed is
// a failed check, not "no newer release"; a readable feed without a release
// for this system is no failure.
void TestUpdateDownload::lookupSaysWhyNoFeedWasRead_data()
{
    QTest::addColumn<int>("status"); // 0: nothing listens on the port
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("failure"); // -1: none
    QTest::addColumn<QString>("english"); // the failure's description
    QTest::addColumn<QString>("turkish");
    using Kind = NimbTVUpdateError::Kind;
    const QByteArray rss = "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>";
    QTest::newRow("404") << 404 << QByteArray("<html>Not Found</html>") << int(Kind::feedRefused)
                         << "App update check failed (HTTP 404)"
                         << "Uygulama güncelleme denetimi başarısız (HTTP 404)";
    QTest::newRow("500") << 500 << QByteArray() << int(Kind::feedRefused) << "App update check failed (HTTP 500)"
                         << "Uygulama güncelleme denetimi başarısız (HTTP 500)";
    QTest::newRow("an HTML page") << 200 << QByteArray("<!DOCTYPE html><html><body>Sign in</body></html>")
                                  << int(Kind::feedUnreadable) << "App update check failed (unreadable release feed)"
                                  << "Uygulama güncelleme denetimi başarısız (sürüm akışı okunamadı)";
    QTest::newRow("plain text") << 200 << QByteArray("OK") << int(Kind::feedUnreadable)
                                << "App update check failed (unreadable release feed)"
                                << "Uygulama güncelleme denetimi başarısız (sürüm akışı okunamadı)";
    // The document breaks off inside an open item, so the row covers XML that starts as a proper
    // feed but never becomes well formed.
    QTest::newRow("truncated feed") << 200 << rss + "<item><title>NimbTV" << int(Kind::feedUnreadable)
                                    << "App update check failed (unreadable release feed)"
                                    << "Uygulama güncelleme denetimi başarısız (sürüm akışı okunamadı)";
    QTest::newRow("empty 200") << 200 << QByteArray() << int(Kind::feedUnreadable)
                               << "App update check failed (unreadable release feed)"
                               << "Uygulama güncelleme denetimi başarısız (sürüm akışı okunamadı)";
    QTest::newRow("nothing listens") << 0 << QByteArray() << int(Kind::feedUnreachable)
                                     << "App update check failed (update server unreachable)"
                                     << "Uygulama güncelleme denetimi başarısız (güncelleme sunucusuna ulaşılamadı)";
    QTest::newRow("feed without items") << 200 << rss + "</channel></rss>" << -1 << ""
                                        << "";
    // The only item names a different system in sparkle:os, so it is passed over even though 2.0.0
    // is newer than the running version.
    QTest::newRow("feed for another system") << 200
                                             << rss
            + "<item><title>NimbTV 2.0.0</title><sparkle:os>no-such-system</sparkle:os>"
              "<sparkle:shortVersionString>2.0.0</sparkle:shortVersionString></item></channel></rss>"
                                             << -1 << ""
                                             << "";
}

void TestUpdateDownload::lookupSaysWhyNoFeedWasRead()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, failure);
    QFETCH(QString, english);
    QFETCH(QString, turkish);
    NimbLoopbackHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/appcast/nimbtv.xml"), NimbLoopbackHttpServer::Response::withStatus(status, body));
    // For status 0 the catalog points at a closed port instead of the server, so the route
    // registered above is not reached.
    const QString catalog = status == 0
        ? QStringLiteral("http://127.0.0.1:%1/api/v1/tv/catalog.json").arg(nimbClosedLoopbackPort())
        : server.url(QStringLiteral("/api/v1/tv/catalog.json")).toString();
    NimbTVUpdateService service;

    const NimbTVReleaseLookup lookup = QCoro::waitFor(service.fetchLatestAppRelease(catalog, kRunning));
    QVERIFY(!lookup.latest);
    QVERIFY(!lookup.updateAvailable);
    if (failure < 0) {
        // The message argument may be evaluated even when the check passes, so it must not
        // dereference an empty optional.
        QVERIFY2(!lookup.failure, qPrintable(lookup.failure ? lookup.failure->errorDescription() : QString()));
        return;
    }
    QVERIFY(lookup.failure);
    // Kinds travel through the table as int, which leaves -1 free to mean that no failure is
    // expected.
    QCOMPARE(int(lookup.failure->kind), failure);
    // The language is passed in explicitly, so both texts are checked in one run whatever language
    // is set.
    QCOMPARE(lookup.failure->errorDescription(NimbLanguage::en), english);
    QCOMPARE(lookup.failure->errorDescription(NimbLanguage::tr), turkish);
}

void TestUpdateDownload::downloadVerifyAndInstall()
{
    const QByteArray image = testImage("new");
    NimbLoopbackHttpServer server;
    QVERIFY(server.listen());
    NimbLoopbackHttpServer::Response answer = NimbLoopbackHttpServer::Response::ok(image);
    // The digest is sent in capitals with spaces around it and must still match, so the comparison
    // has to ignore both.
    answer.headers.append(qMakePair(QByteArray("X-Quenvaris-Sha256"),
                                    " " + QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex().toUpper() + " "));
    server.route(QStringLiteral("/NimbTV-2.0.0.AppImage"), answer);
    // The signature is looked up at the image address with .sig appended.
    server.route(QStringLiteral("/NimbTV-2.0.0.AppImage.sig"),
                 NimbLoopbackHttpServer::Response::ok(m_key.signRelease("2.0.0", image)));

    QTemporaryDir root;
    // The Updates folder is not created here, so the service has to make it before staging.
    NimbTVUpdateService service(nullptr, root.filePath(QStringLiteral("Updates")));
    const auto outcome = QCoro::waitFor(
        service.downloadAndVerify(server.url(QStringLiteral("/NimbTV-2.0.0.AppImage")), "2.0.0", kRunning));
    QVERIFY2(!outcome.error, qPrintable(outcome.error ? outcome.error->errorDescription() : QString()));
    QCOMPARE(outcome.stagedPath, service.stagedImagePath("2.0.0"));
    QCOMPARE(readAll(outcome.stagedPath), image);

    const QString target = root.filePath(QStringLiteral("Applications/NimbTV.AppImage"));
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    const QByteArray old = testImage("old");
    QVERIFY(writeFile(target, old));

    // The installer gets the version and key again because it repeats the signature check on the
    // staged file instead of relying on the earlier download result.
    const auto error = QCoro::waitFor(
        NimbTVUpdateInstaller::installAsync(outcome.stagedPath, "2.0.0", target, service.publicKeyBase64()));
    QVERIFY2(!error, qPrintable(error ? error->errorDescription() : QString()));
    QCOMPARE(readAll(target), image);
    // The replaced file is kept next to the target under the .previous suffix.
    QCOMPARE(readAll(target + ".previous"), old);
    // Only the target and its backup remain: no staging file is left behind.
    QCOMPARE(QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // The installed file is a working executable.
    QProcess run;
    // writeFile gave the old target no execute permission, so a successful start also shows that
    // the update process set it.
    run.start(target, {});
    QVERIFY(run.waitForFinished(10000));
    QCOMPARE(run.readAllStandardOutput().trimmed(), QByteArray("new"));
}

void TestUpdateDownload::tamperedDownloadsAreRefused_data()
{
    using K = NimbTVUpdateError::Kind;
    QTest::addColumn<QString>("offeredVersion"); // version the feed claims
    QTest::addColumn<QString>("signedVersion");  // version inside the signature
    QTest::addColumn<QString>("tamper");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("messagePart");
    QTest::newRow("flipped byte") << "2.0.0" << "2.0.0" << "flip" << int(K::signatureInvalid) << QString("");
    QTest::newRow("truncated") << "2.0.0" << "2.0.0" << "truncate" << int(K::signatureInvalid) << QString("");
    QTest::newRow("no signature") << "2.0.0" << "2.0.0" << "nosig" << int(K::signatureInvalid) << QString("");
    QTest::newRow("garbage signature") << "2.0.0" << "2.0.0" << "garbagesig" << int(K::signatureInvalid) << QString("");
    QTest::newRow("another file's signature") << "2.0.0" << "2.0.0" << "othersig" << int(K::signatureInvalid) << QString("");
    QTest::newRow("another key") << "2.0.0" << "2.0.0" << "otherkey" << int(K::signatureInvalid) << QString("");
    // The signature is genuine but covers version 0.9.0, so checking it against the offered 2.0.0
    // fails. This stops an old release from being passed off as a new one.
    QTest::newRow("old release relabelled") << "2.0.0" << "0.9.0" << "" << int(K::signatureInvalid) << QString("");
    // Here version and signature agree, so the refusal has to come from comparing 0.9.0 with the
    // running 1.0.0.
    QTest::newRow("older validly signed") << "0.9.0" << "0.9.0" << "" << int(K::notNewer) << QString("");
    QTest::newRow("same version") << "1.0.0" << "1.0.0" << "" << int(K::notNewer) << QString("");
    // Image and signature match each other; only the digest announced in the header is wrong,
    // which has an error kind of its own.
    QTest::newRow("digest header differs") << "2.0.0" << "2.0.0" << "shaheader" << int(K::sha256Mismatch) << QString("");
    QTest::newRow("redirect to http") << "2.0.0" << "2.0.0" << "redirect" << int(K::insecureAddress) << QString("");
    QTest::newRow("http status") << "2.0.0" << "2.0.0" << "404" << int(K::downloadFailed) << QString("HTTP 404");
    QTest::newRow("too small") << "2.0.0" << "2.0.0" << "small" << int(K::downloadFailed) << QString("Empty or truncated");
    QTest::newRow("stalled body") << "2.0.0" << "2.0.0" << "stall" << int(K::downloadFailed) << QString("No data");
    QTest::newRow("endless body") << "2.0.0" << "2.0.0" << "huge" << int(K::downloadFailed) << QString("larger than");
}

void TestUpdateDownload::tamperedDownloadsAreRefused()
{
    QFETCH(QString, offeredVersion);
    QFETCH(QString, signedVersion);
    QFETCH(QString, tamper);
    QFETCH(int, kind);
    QFETCH(QString, messagePart);

    const QByteArray image = testImage("new", tamper == "small" ? 50 * 1024 : 200 * 1024);
    QByteArray served = image;
    // Signed before any tampering, so changes made to served below no longer match the signature.
    QByteArray signature = m_key.signRelease(signedVersion, image);
    NimbLoopbackHttpServer::Response answer;
    // The flipped byte is number 102400, in the padding: x (0x78) becomes y (0x79) and the size
    // stays the same, so only the digest can tell. The truncated image keeps 153600 bytes, far
    // more than the 51200 of the "small" row, so it is refused for its signature and not for its
    // size.
    if (tamper == "flip")
        served[served.size() / 2] = char(served.at(served.size() / 2) ^ 0x01);
    else if (tamper == "truncate")
        served.truncate(150 * 1024);
    else if (tamper == "garbagesig")
        signature = "not a signature";
    else if (tamper == "othersig")
        signature = m_key.signRelease(signedVersion, testImage("other"));
    else if (tamper == "otherkey")
        signature = m_otherKey.signRelease(signedVersion, image);
    else if (tamper == "shaheader")
        answer.headers.append(qMakePair(QByteArray("X-Quenvaris-Sha256"), QByteArray(64, 'a')));
    else if (tamper == "redirect") {
        // Replaces the whole answer, so headers must be appended after this. The target is plain
        // http on a host that is not loopback, which shows that the address rule also applies to
        // redirects.
        answer = NimbLoopbackHttpServer::Response::withStatus(302);
        answer.headers.append(qMakePair(QByteArray("Location"),
                                        QByteArray("http://updates.nimbtv.test/NimbTV-2.0.0.AppImage")));
    }
    else if (tamper == "404")
        answer = NimbLoopbackHttpServer::Response::withStatus(404);
    else if (tamper == "stall")
        answer.neverAnswer = true;
    else if (tamper == "huge")
        served = QByteArray(2 * 1024 * 1024, 'x');
    // Rows that did not replace the answer depend on a new Response having status 200; the
    // redirect, 404 and stalled rows carry no image.
    if (answer.status == 200 && !answer.neverAnswer)
        answer.body = served;

    NimbLoopbackHttpServer server;
    QVERIFY(server.listen());
    server.route(QStringLiteral("/u/NimbTV.AppImage"), answer);
    // For "nosig" the route is left out, so the request for the signature finds nothing.
    if (tamper != "nosig")
        server.route(QStringLiteral("/u/NimbTV.AppImage.sig"), NimbLoopbackHttpServer::Response::ok(signature));

    QTemporaryDir root;
    const QString updates = root.filePath(QStringLiteral("Updates"));
    NimbTVUpdateService service(nullptr, updates);
    // Keeps the stalled row short: it ends after about 700 ms without data.
    service.setInactivityTimeoutMs(700);
    // The limit of 1048576 bytes lies between the normal image of 204800 bytes and the "huge" one
    // of 2097152 bytes, so only that row exceeds it.
    service.setMaximumImageBytes(1024 * 1024);
    const auto outcome = QCoro::waitFor(
        service.downloadAndVerify(server.url(QStringLiteral("/u/NimbTV.AppImage")), offeredVersion, kRunning));
    QVERIFY(outcome.error);
    QCOMPARE(int(outcome.error->kind), kind);
    QVERIFY2(outcome.error->message.contains(messagePart), qPrintable(outcome.error->message));
    // An error and a staged path must not come together, because a caller could otherwise install
    // a refused file.
    QVERIFY(outcome.stagedPath.isEmpty());
    QVERIFY(!outcome.error->errorDescription().isEmpty());
    // Nothing is staged and no partial file is left behind.
    QCOMPARE(QDir(updates).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestUpdateDownload::installRechecksTheStagedFile()
{
    QTemporaryDir root;
    const QByteArray image = testImage("new");
    const QString staged = root.filePath(QStringLiteral("NimbTV-2.0.0.AppImage"));
    QVERIFY(writeFile(staged, image));
    // The installer expects the signature beside the staged image, under the same name with .sig
    // added.
    QVERIFY(writeFile(staged + ".sig", m_key.signRelease("2.0.0", image)));
    const QString target = root.filePath(QStringLiteral("NimbTV.AppImage"));
    const QByteArray old = testImage("old");
    QVERIFY(writeFile(target, old));

    // Altered after the download was verified.
    QByteArray altered = image;
    // Byte 100 lies in the padding after the 27-byte head, so the script would still run as
    // before; only the signature check can notice the change.
    altered[100] = 'Z';
    QVERIFY(writeFile(staged, altered));
    auto error = NimbTVUpdateInstaller::install(staged, "2.0.0", target, m_key.publicBase64());
    QVERIFY(error);
    QCOMPARE(error->kind, NimbTVUpdateError::Kind::signatureInvalid);
    QCOMPARE(readAll(target), old);
    // No backup exists, so the refusal came before the old file was touched.
    QVERIFY(!QFile::exists(target + ".previous"));

    // Signature file missing.
    QVERIFY(writeFile(staged, image));
    // The good image is back in place, which leaves the missing signature as the only reason to
    // refuse.
    QVERIFY(QFile::remove(staged + ".sig"));
    error = NimbTVUpdateInstaller::install(staged, "2.0.0", target, m_key.publicBase64());
    QVERIFY(error);
    QCOMPARE(readAll(target), old);
    // The refused copies were removed again.
    QCOMPARE(QDir(root.path()).entryList({QStringLiteral(".NimbTV.update-*")}, QDir::Files | QDir::Hidden),
             QStringList());
}

void TestUpdateDownload::readOnlyTargetIsLeftUntouched()
{
    QTemporaryDir root;
    const QByteArray image = testImage("new");
    const QString staged = root.filePath(QStringLiteral("NimbTV-2.0.0.AppImage"));
    QVERIFY(writeFile(staged, image));
    QVERIFY(writeFile(staged + ".sig", m_key.signRelease("2.0.0", image)));
    const QString folder = root.filePath(QStringLiteral("ro"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = folder + "/NimbTV.AppImage";
    const QByteArray old = testImage("old");
    QVERIFY(writeFile(target, old));
    // Permission bits do not bind the superuser; the immutable attribute does.
    const bool root_ = ::geteuid() == 0;
    if (root_) {
        // A missing chattr program or a file system without this attribute gives a non-zero
        // result, and the test is then skipped instead of failing.
        if (QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), folder}) != 0)
            NIMB_SKIP_MISSING("cannot make a folder read-only for the superuser here");
    } else {
        // Without write permission on the folder no entry can be created, renamed or removed in
        // it, although the target file itself stays writable.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    }

    const auto error = NimbTVUpdateInstaller::install(staged, "2.0.0", target, m_key.publicBase64());
    // Write access is restored before the checks, because a failing check returns at once and the
    // temporary folder could then not be deleted.
    if (root_)
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), folder});
    else
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QVERIFY(error);
    // The image is properly signed, so the error must name the installation and not the signature.
    QCOMPARE(error->kind, NimbTVUpdateError::Kind::installFailed);
    QCOMPARE(readAll(target), old);
    // Neither a partial copy nor a .previous file may appear beside the target.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"NimbTV.AppImage"});
}

void TestUpdateDownload::signatureDecoding_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("decodes");
    QTest::newRow("raw 64") << QByteArray(64, '\x01') << true;
    // Base64 of 64 bytes is 88 characters; the newline that text files tend to end with must not
    // spoil it.
    QTest::newRow("base64 with newline") << (QByteArray(64, '\x01').toBase64() + "\n") << true;
    // This is valid base64, but it decodes to 63 bytes, one short of an Ed25519 signature.
    QTest::newRow("base64 of 63") << QByteArray(63, '\x01').toBase64() << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("not base64") << QByteArray("%%%%") << false;
}

void TestUpdateDownload::signatureDecoding()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, decodes);
    QCOMPARE(NimbTVUpdateSignature::decodeSignature(content).has_value(), decodes);
}

void TestUpdateDownload::relaunchRunsTheNewFileAfterExit()
{
    // In the child run (this same executable) schedule the relaunch and exit.
    const QString childTarget = qEnvironmentVariable("NIMB_RELAUNCH_TARGET");
    if (!childTarget.isEmpty()) {
        // Returning right after this lets the child finish as a passed test, and the new program
        // is due to start once the child has exited.
        NimbTVUpdateInstaller::scheduleRelaunch(childTarget);
        return;
    }

    QTemporaryDir root;
    const QString marker = root.filePath(QStringLiteral("relaunched"));
    // The relaunched program records that it ran; the path has a space and a
    // quote, which a shell-free start passes through untouched.
    const QString odd = root.filePath(QStringLiteral("it's here"));
    QVERIFY(QDir().mkpath(odd));
    const QString oddTarget = odd + QStringLiteral("/NimbTV.AppImage");
    // The script finds its own folder through $0 and writes one level up, which is exactly the
    // marker path. A path split at the space or cut at the quote would leave the marker missing.
    QVERIFY(writeFile(oddTarget, "#!/bin/sh\necho ran > \"$(dirname \"$0\")/../relaunched\"\n"));
    QVERIFY(QFile::setPermissions(oddTarget, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set only in the child's environment, so this process does not take the early return above.
    env.insert(QStringLiteral("NIMB_RELAUNCH_TARGET"), oddTarget);
    child.setProcessEnvironment(env);
    // The function name as argument limits the child to this one test, apart from the setup that
    // runs in any case.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("relaunchRunsTheNewFileAfterExit")});
    QVERIFY(child.waitForFinished(20000));
    QCOMPARE(child.exitCode(), 0);
    // The relaunch happens after the child has exited, so its effect has to be polled for.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(marker), 10000);
    // The shell creates the file before echo writes to it, so the content is polled separately and
    // not read once.
    QTRY_COMPARE_WITH_TIMEOUT(readAll(marker).trimmed(), QByteArray("ran"), 5000);
}

NIMB_TEST_GUILESS_MAIN(TestUpdateDownload)
#include "tst_update_download.moc"
