// Permission kinds, signature identities, the protected-path classifiers (pure
// string rules, so /Users/a style homes work anywhere) and the prompt ledger in a
// real QSettings file.

#include "NimbDefaults.h"
#include "NimbPermissionCenter.h"
#include "NimbTestMain.h"

#include <atomic>
#include <latch>
#include <thread>

using NimbPermissionCenter::classifyProtectedFolder;
using NimbPermissionCenter::shouldSkipSubdirectoryToAvoidTCCPrompts;

// Checks the permission layer from its value types up to its stored state. Raw names must survive
// a round trip, requirement texts must sort into signature kinds, and paths must be classified or
// pruned by string rules against a home passed in as an argument. Most of these checks are tables,
// with a data slot that supplies rows to the slot of the same base name. The ledger tests differ
// in that they share one settings suite that outlives a single ledger object; each works under its
// own key there, so their claims do not mix.
class TestPermissionCenter : public QObject
{
    Q_OBJECT
private slots:
    void permissionKinds();
    void folderCategoryRawValues();
    void requirementText_data();
    void requirementText();
    void signatureStatusValues();
    void codeSignatureOfFiles();
    void linuxChecksReportGranted();
    void classifyProtectedFolder_data();
    void classifyProtectedFolder();
    void scanPruning_data();
    void scanPruning();

    void ledgerClaimsOnce();
    void ledgerStoredForm();
    void ledgerForeignValue_data();
    void ledgerForeignValue();
    void ledgerConcurrentClaims();

private:
    // Each call builds a new ledger object over the same suite. Two calls with one key therefore
    // share their claims, while different keys stay apart.
    std::unique_ptr<NimbPermissionPromptLedger> makeLedger(const QString &key) const
    {
        return std::make_unique<NimbPermissionPromptLedger>(key, NimbDefaults::suite("ledger-tests"));
    }
};

void TestPermissionCenter::permissionKinds()
{
    // The order matters: the list is compared as a whole with the order of allCases(), so a
    // missing, extra or moved kind fails the test.
    const QStringList expected{"accessibility", "screenRecording", "systemAudio", "fullDiskAccess", "filesAndFolders",
                               "automation",    "camera",          "microphone",  "localNetwork"};
    QStringList names;
    for (NimbSystemPermissionKind kind : NimbSystemPermissionKind::allCases()) {
        names << kind.rawValue();
        QCOMPARE(kind.id(), kind.rawValue());
        QCOMPARE(NimbSystemPermissionKind::fromRawValue(kind.rawValue()), kind);
        // No settings pages on this desktop: nothing to open, and opening is harmless.
        QCOMPARE(kind.settingsURL(), std::nullopt);
        NimbPermissionCenter::openSystemSettings(kind);
    }
    QCOMPARE(names, expected);

    // Raw values must match exactly: empty text, other letter case, an added space and an unknown
    // name all give no kind.
    for (const char *other : {"", "Camera", "fulldiskaccess", "screen recording", "contacts"})
        QVERIFY2(!NimbSystemPermissionKind::fromRawValue(other), qPrintable(other));
}

void TestPermissionCenter::folderCategoryRawValues()
{
    // The position in this list is the expected numeric code, from 0 for desktop to 7 for
    // mediaLibrary. A name inserted in the middle would shift the codes after it.
    const QStringList names{"desktop",       "documents",      "downloads",     "removableVolume",
                            "networkVolume", "libraryAppData", "photosLibrary", "mediaLibrary"};
    for (int i = 0; i < names.size(); ++i) {
        const auto category = NimbProtectedFolderCategory::fromRawValue(names[i]);
        // This check comes before the dereferences below, since an unknown name yields an empty
        // optional.
        QVERIFY2(category, qPrintable(names[i]));
        QCOMPARE(int(category->code()), i);
        QCOMPARE(category->rawValue(), names[i]);
    }
    QVERIFY(!NimbProtectedFolderCategory::fromRawValue("Desktop"));
    QVERIFY(!NimbProtectedFolderCategory::fromRawValue("trash"));
}

void TestPermissionCenter::requirementText_data()
{
    QTest::addColumn<QString>("text");
    // The kind travels as an int, so the enum needs no registration as a test data type; the test
    // casts the result in the same way.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("requirement");

    using K = NimbCodeSignatureStatus::Kind;
    // The mixed letter case is deliberate input: matching ignores case, but the requirement handed
    // back keeps the spelling it was given.
    const QString leaf = R"(identifier "com.quenvaris.nimbtv" and Certificate LEAF[subject.OU] = "ABCDE12345")";
    // Surrounding white space is trimmed from the result, so "\n  " and " \t\n" are gone and the
    // text between them is unchanged.
    QTest::newRow("certificate leaf, mixed case, padded") << "\n  " + leaf + " \t\n" << int(K::stableCertificate) << leaf;
    QTest::newRow("certificate root") << R"(anchor trusted and certificate root = H"0123")" << int(K::stableCertificate)
                                      << R"(anchor trusted and certificate root = H"0123")";
    QTest::newRow("platform anchor") << "identifier \"com.x\" and ANCHOR APPLE generic" << int(K::stableCertificate)
                                     << "identifier \"com.x\" and ANCHOR APPLE generic";
    // When a text has both a hash and a certificate clause, the certificate decides, even though
    // the hash comes first.
    QTest::newRow("certificate wins over hash") << R"(cdhash H"ab" or certificate leaf = H"cd")"
                                                << int(K::stableCertificate) << R"(cdhash H"ab" or certificate leaf = H"cd")";
    QTest::newRow("code-directory hash only") << R"( cdhash H"4b2c7e" )" << int(K::adHocCDHash) << R"(cdhash H"4b2c7e")";
    QTest::newRow("hash in upper case") << R"(CDHash H"4b2c7e")" << int(K::adHocCDHash) << R"(CDHash H"4b2c7e")";
    QTest::newRow("blank") << " \n\t " << int(K::unknown) << QString();
    QTest::newRow("empty") << QString() << int(K::unknown) << QString();
    // An unrecognised text is not passed on: the kind is unknown and the requirement is empty.
    QTest::newRow("identifier alone") << R"(identifier "com.x")" << int(K::unknown) << QString();
    // The two words are matched with exactly one space between them, so a double space is not
    // recognised.
    QTest::newRow("words apart") << "certificate  leaf" << int(K::unknown) << QString();
}

void TestPermissionCenter::requirementText()
{
    QFETCH(QString, text);
    QFETCH(int, kind);
    QFETCH(QString, requirement);

    const NimbCodeSignatureStatus status = NimbPermissionCenter::classifyRequirementText(text);
    QCOMPARE(int(status.kind), kind);
    QCOMPARE(status.requirement, requirement);
}

void TestPermissionCenter::signatureStatusValues()
{
    const auto stable = NimbCodeSignatureStatus::stableCertificate("certificate leaf = H\"1\"");
    const auto adHoc = NimbCodeSignatureStatus::adHocCDHash("cdhash H\"2\"");
    // Of the four kinds, only the certificate one counts as stable.
    QVERIFY(stable.isStableForTCC());
    QVERIFY(!adHoc.isStableForTCC());
    QVERIFY(!NimbCodeSignatureStatus::unsignedCode().isStableForTCC());
    QVERIFY(!NimbCodeSignatureStatus::unknown().isStableForTCC());

    // The summary is the requirement text where there is one, and a fixed word for the two kinds
    // without.
    QCOMPARE(stable.requirementSummary(), QString("certificate leaf = H\"1\""));
    QCOMPARE(adHoc.requirementSummary(), QString("cdhash H\"2\""));
    QCOMPARE(NimbCodeSignatureStatus::unsignedCode().requirementSummary(), QString("unsigned"));
    QCOMPARE(NimbCodeSignatureStatus::unknown().requirementSummary(), QString("unknown"));

    // Equality covers the requirement text.
    QVERIFY(stable != NimbCodeSignatureStatus::stableCertificate("certificate leaf = H\"9\""));
    // The kind counts as well: the same text "x" under two kinds is not equal.
    QVERIFY(NimbCodeSignatureStatus::adHocCDHash("x") != NimbCodeSignatureStatus::stableCertificate("x"));
    QCOMPARE(NimbCodeSignatureStatus::unsignedCode(), NimbCodeSignatureStatus::unsignedCode());
}

void TestPermissionCenter::codeSignatureOfFiles()
{
    const QUrl self = QUrl::fromLocalFile(QCoreApplication::applicationFilePath());
    // The running test program serves as a file that surely exists. An existing file without a
    // signature is unsigned, while a missing file or a URL that is not local is unknown.
    QCOMPARE(NimbPermissionCenter::codeSignatureStatus(self), NimbCodeSignatureStatus::unsignedCode());
    QCOMPARE(NimbPermissionCenter::codeSignatureStatus(QUrl::fromLocalFile("/no/such/program")),
             NimbCodeSignatureStatus::unknown());
    QCOMPARE(NimbPermissionCenter::codeSignatureStatus(QUrl("https://example.invalid/app")),
             NimbCodeSignatureStatus::unknown());
}

void TestPermissionCenter::linuxChecksReportGranted()
{
    // These controls do not exist on Linux; a caller must not hold features back.
    QVERIFY(NimbPermissionCenter::isAccessibilityGranted(false));
    QVERIFY(NimbPermissionCenter::isAccessibilityGranted(true));
    QVERIFY(NimbPermissionCenter::isScreenRecordingGranted());
    QVERIFY(NimbPermissionCenter::isFullDiskAccessGranted(NimbTestEnvironment::home(), true));
}

void TestPermissionCenter::classifyProtectedFolder_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("home");
    QTest::addColumn<QString>("category"); // raw value, empty for none

    const QString a = "/Users/a";
    QTest::newRow("desktop item") << "/Users/a/Desktop/x" << a << "desktop";
    QTest::newRow("desktop itself, trailing separator") << "/Users/a/Desktop/" << a << "desktop";
    // Whole path components are compared, not prefixes: DesktopOld begins with Desktop but is
    // another folder.
    QTest::newRow("name that only starts like Desktop") << "/Users/a/DesktopOld/x" << a << "";
    QTest::newRow("case matters for folders") << "/Users/a/desktop/x" << a << "";
    // The path is normalised before matching: /Users/a/Desktop/../Documents/Work becomes
    // /Users/a/Documents/Work, so the result is documents and not desktop.
    QTest::newRow("documents via dot-dot") << "/Users/a/Desktop/../Documents/Work" << a << "documents";
    QTest::newRow("downloads") << "/Users/a/Downloads" << a << "downloads";
    QTest::newRow("home given with trailing separator") << "/Users/a/Downloads/f.mp4" << "/Users/a/" << "downloads";
    QTest::newRow("mail store") << "/Users/a/Library/Mail/V10" << a << "libraryAppData";
    // Trap entries can lie more than one level below Library. The folder above this one,
    // Application Support, is not protected as a whole, as the NimbTV row shows.
    QTest::newRow("nested trap entry") << "/Users/a/Library/Application Support/AddressBook/x" << a << "libraryAppData";
    QTest::newRow("trap entry itself") << "/Users/a/Library/Safari" << a << "libraryAppData";
    QTest::newRow("near-miss of a trap entry") << "/Users/a/Library/SafariTech" << a << "";
    QTest::newRow("other application support") << "/Users/a/Library/Application Support/NimbTV" << a << "";
    QTest::newRow("fonts") << "/Users/a/Library/Fonts" << a << "";
    // Library itself has no category; only certain entries inside it do.
    QTest::newRow("library itself") << "/Users/a/Library" << a << "";
    QTest::newRow("pictures") << "/Users/a/Pictures" << a << "";
    // A path on a volume gets no category here, although removableVolume exists as one.
    QTest::newRow("external volume") << "/Volumes/USB" << a << "";
    // Library packages are recognised by their extension in any letter case, unlike the plain
    // folder names above.
    QTest::newRow("photos library, any case") << "/Users/a/Pictures/Photos Library.PhotosLibrary" << a << "photosLibrary";
    // A package protects everything inside it and need not lie below the home.
    QTest::newRow("inside a photos library") << "/Volumes/USB/Old.photoslibrary/originals/1.jpg" << a << "photosLibrary";
    // Two rules fit this path, and the package wins over the Desktop folder that holds it.
    QTest::newRow("photos library on the desktop") << "/Users/a/Desktop/P.photoslibrary" << a << "photosLibrary";
    // The extension has to end a path component; here the component ends in .zip.
    QTest::newRow("photos extension mid-name") << "/Users/a/Pictures/x.photoslibrary.zip" << a << "";
    QTest::newRow("inside a tv library") << "/Users/a/Movies/TV/TV Library.tvlibrary/data" << a << "mediaLibrary";
    QTest::newRow("music library") << "/Users/a/Music/Music/Music Library.musiclibrary" << a << "mediaLibrary";
    // "$HOME" is a placeholder that the test replaces with the test home. The tilde in the path is
    // left as it is, so the classifier has to expand it.
    QTest::newRow("tilde means the user's home") << "~/Desktop/x" << "$HOME" << "desktop";
}

void TestPermissionCenter::classifyProtectedFolder()
{
    QFETCH(QString, path);
    QFETCH(QString, home);
    QFETCH(QString, category);
    // Rows that give a literal home contain no placeholder and pass through unchanged.
    home.replace("$HOME", NimbTestEnvironment::home());

    // The leading :: is needed because this member function has the same name and would hide the
    // imported one.
    const auto result = ::classifyProtectedFolder(path, home);
    // No category becomes a null QString, which compares equal to the empty text in the table.
    QCOMPARE(result ? result->rawValue() : QString(), category);
}

void TestPermissionCenter::scanPruning_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("fullDiskAccess");
    QTest::addColumn<bool>("skip");

    const QString home = "/Users/a";
    QTest::newRow("home scan: library") << "/Users/a/Library" << home << false << true;
    QTest::newRow("home scan: documents") << "/Users/a/Documents" << home << false << true;
    QTest::newRow("home scan: downloads, trailing separator") << "/Users/a/Downloads/" << home << false << true;
    QTest::newRow("home scan: trash") << "/Users/a/.Trash" << home << false << true;
    // Only the protected folder itself is pruned. A scan that skips /Users/a/Documents does not
    // reach Work, so the deeper path needs no rule of its own.
    QTest::newRow("home scan: inside documents") << "/Users/a/Documents/Work" << home << false << false;
    QTest::newRow("home scan: containers") << "/Users/a/Library/Containers" << home << false << true;
    QTest::newRow("home scan: music") << "/Users/a/Music" << home << false << false;
    QTest::newRow("home scan: photos library") << "/Users/a/Pictures/Photos Library.photoslibrary" << home << false << true;
    QTest::newRow("home scan: tv library, upper case") << "/Users/a/Movies/TV.TVLIBRARY" << home << false << true;
    // The same path and root as in the first row, which is skipped there; full disk access alone
    // turns the answer round.
    QTest::newRow("full disk access: nothing skipped") << "/Users/a/Library" << home << true << false;
    QTest::newRow("full disk access: trap entry") << "/Users/a/Library/Mail" << home << true << false;
    // A root that was chosen explicitly is not pruned, even if it is a trap entry, and neither is
    // what lies inside it.
    QTest::newRow("mail root itself") << "/Users/a/Library/Mail" << "/Users/a/Library/Mail" << false << false;
    QTest::newRow("inside the mail root") << "/Users/a/Library/Mail/V10" << "/Users/a/Library/Mail" << false << false;
    // The folder lies above the root and not below it, so the rule does not apply.
    QTest::newRow("ancestor of the root") << "/Users/a/Library" << "/Users/a/Library/Mail" << false << false;
    QTest::newRow("root inside a photos library") << "/Users/a/P.photoslibrary" << "/Users/a/P.photoslibrary/x"
                                                  << false << false;
    QTest::newRow("library scan: trap entry") << "/Users/a/Library/Containers" << "/Users/a/Library" << false << true;
    QTest::newRow("library scan: inside trap") << "/Users/a/Library/Containers/app" << "/Users/a/Library" << false
                                               << false;
    QTest::newRow("library scan: fonts") << "/Users/a/Library/Fonts" << "/Users/a/Library" << false << false;
    // Documents is protected directly below the home, not wherever a folder has that name.
    QTest::newRow("library scan: documents not covered") << "/Users/a/Library/Documents" << "/Users/a/Library"
                                                         << false << false;
    // The root may lie above the home, at /Users or even /, and the home's own folders are still
    // pruned.
    QTest::newRow("scan above the home: downloads") << "/Users/a/Downloads" << "/Users" << false << true;
    QTest::newRow("scan of the whole disk: documents") << "/Users/a/Documents" << "/" << false << true;
    QTest::newRow("scan of the whole disk: library") << "/Users/a/Library" << "/" << false << true;
    QTest::newRow("scan inside documents") << "/Users/a/Documents/Work/Old" << "/Users/a/Documents/Work" << false
                                           << false;
    // The test passes /Users/a as the home for all rows, so the Library of /Users/b is an ordinary
    // folder.
    QTest::newRow("another home's library") << "/Users/b/Library" << "/Users/b" << false << false;
    QTest::newRow("library of a volume") << "/Volumes/USB/Library" << "/Volumes/USB" << false << false;
}

void TestPermissionCenter::scanPruning()
{
    QFETCH(QString, path);
    QFETCH(QString, root);
    QFETCH(bool, fullDiskAccess);
    QFETCH(bool, skip);
    QCOMPARE(shouldSkipSubdirectoryToAvoidTCCPrompts(path, root, fullDiskAccess, "/Users/a"), skip);
}

void TestPermissionCenter::ledgerClaimsOnce()
{
    auto ledger = makeLedger("claims");
    const QDateTime t1(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC);
    // The second time differs from the first, so a claim that wrongly overwrote the stored time
    // would show.
    const QDateTime t2 = t1.addSecs(60);

    QVERIFY(!ledger->hasPrompted("screen"));
    QVERIFY(ledger->claimOneTimePrompt("screen", t1));
    QVERIFY(!ledger->claimOneTimePrompt("screen", t2));
    QCOMPARE(ledger->promptedAt("screen"), std::optional<QDateTime>(t1)); // the losing claim changed nothing
    QVERIFY(ledger->claimOneTimePrompt("disk", t1));

    ledger->reset("screen");
    QVERIFY(!ledger->hasPrompted("screen"));
    QVERIFY(ledger->hasPrompted("disk"));
    // Resetting a key that was not stored is allowed and leaves the others alone.
    ledger->reset("never-there");
    // After a reset the prompt can be claimed again, now with the later time.
    QVERIFY(ledger->claimOneTimePrompt("screen", t2));

    // Another ledger object over the same store sees the same claims.
    QVERIFY(!makeLedger("claims")->claimOneTimePrompt("disk", t2));

    // Unlike a claim, markPrompted overwrites an existing time: disk moves from t1 to t2.
    ledger->markPrompted("disk", t2);
    QCOMPARE(ledger->promptedAt("disk"), std::optional<QDateTime>(t2));

    ledger->resetAll();
    QVERIFY(!ledger->hasPrompted("screen"));
    QVERIFY(!ledger->hasPrompted("disk"));
    // resetAll removes the stored value itself instead of leaving an empty map behind.
    QVERIFY(!NimbDefaults::suite("ledger-tests")->contains("claims"));
    QVERIFY(ledger->claimOneTimePrompt("disk", t2));
}

void TestPermissionCenter::ledgerStoredForm()
{
    auto ledger = makeLedger("stored");
    // The 500 milliseconds show that fractions survive: the time is stored as 1767323045.5 seconds
    // since 1970 in UTC.
    ledger->markPrompted("mic", QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5, 500), Qt::UTC));
    const QVariant stored = NimbDefaults::suite("ledger-tests")->value("stored");
    QCOMPARE(stored.typeId(), int(QMetaType::QVariantMap));
    const QVariant seconds = stored.toMap().value("mic");
    QCOMPARE(seconds.typeId(), int(QMetaType::Double));
    QCOMPARE(seconds.toDouble(), 1767323045.5);

    // Whole-number seconds written by someone else count as numbers too.
    NimbDefaults::suite("ledger-tests")->setValue("stored", QVariantMap{{"cam", qlonglong(1767323045)}});
    QCOMPARE(ledger->promptedAt("cam"), std::optional<QDateTime>(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), Qt::UTC)));
}

void TestPermissionCenter::ledgerForeignValue_data()
{
    QTest::addColumn<QVariant>("stored");
    // One bad value spoils the whole map: the number stored for mic is valid, yet the test expects
    // mic to count as not prompted.
    QTest::newRow("one text value") << QVariant(QVariantMap{{"mic", 1.0}, {"cam", QString("yesterday")}});
    // QVariant can convert true to the number 1, so being convertible is not enough to count as a
    // time.
    QTest::newRow("one Boolean value") << QVariant(QVariantMap{{"mic", 1.0}, {"cam", true}});
    QTest::newRow("not a map") << QVariant(QString("mic"));
    QTest::newRow("a list") << QVariant(QVariantList{1.0, 2.0});
}

void TestPermissionCenter::ledgerForeignValue()
{
    QFETCH(QVariant, stored);
    // All rows use the same key. Writing the row's value first also replaces the claim that the
    // row before it left there.
    NimbDefaults::suite("ledger-tests")->setValue("foreign", stored);
    auto ledger = makeLedger("foreign");
    QVERIFY(!ledger->hasPrompted("mic"));
    QVERIFY(!ledger->hasPrompted("cam"));
    // A claim still works over a foreign value and puts a proper map in its place, in which cam
    // does not appear.
    QVERIFY(ledger->claimOneTimePrompt("mic"));
    QVERIFY(ledger->hasPrompted("mic"));
    QVERIFY(!ledger->hasPrompted("cam"));
}

void TestPermissionCenter::ledgerConcurrentClaims()
{
    auto ledger = makeLedger("concurrent");
    for (int round = 0; round < 10; ++round) {
        // Each round needs a fresh key, because a key that has been claimed would leave no winner
        // in the next round.
        const QString key = QStringLiteral("prompt%1").arg(round);
        std::atomic<int> winners{0};
        std::vector<std::thread> threads;
        // The count must equal the number of threads started below; with fewer threads, all of
        // them would wait for ever.
        std::latch ready(8);
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] {
                // Holds every thread until the eighth has arrived, so that the claims overlap as
                // closely as possible.
                ready.arrive_and_wait();
                if (ledger->claimOneTimePrompt(key))
                    ++winners;
            });
        // All threads are joined before the check, because a failing QCOMPARE returns at once and
        // destroying a joinable std::thread ends the program. The threads also use the locals of
        // this round by reference.
        for (auto &t : threads)
            t.join();
        // Zero winners would mean a lost claim, and two or more would mean that the check and the
        // write are not one atomic step.
        QCOMPARE(winners.load(), 1);
    }
}

NIMB_TEST_GUILESS_MAIN(TestPermissionCenter)
#include "tst_permissioncenter.moc"
