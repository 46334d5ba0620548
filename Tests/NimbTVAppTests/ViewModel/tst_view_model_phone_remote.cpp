// The phone remote as the computer shows it: started and stopped by the view
// model, commands posted over TCP on 127.0.0.1 and their replies, the PIN lock
// holding against the phone; and when the server switches itself off after a
// run of wrong codes, the view model stops showing the address and code and
// says why in an error toast.

#include "TVServicesControllerTestAccess.h"
#include "TVStageController.h"
#include "ViewModelOpsFixture.h"
#include "TVLibraryController.h"

#include "TVPinHash.h"
#include "TVMultiviewController.h"

#include <NimbTestMain.h>

#include <QTcpSocket>
#include <QTest>

// Most tests here go over a real socket: startOnLoopback brings the server up, post sends one
// command and turns the JSON reply back into a state record, and the test compares that record
// with the view model. post reads the port and code from the running server, so the start has to
// come first. stateListsFollowTheLibrary leaves the network out and builds the records directly.
// Tests make their own fixture, but the language and the PIN hashing default are static settings
// that outlive it.
class TestViewModelPhoneRemote : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this before each data row as well as before each plain test.
    // switchedOffRemoteIsShown leaves Turkish set, and the English texts compared elsewhere would
    // fail without this reset.
    void init() { NimbLanguage::setCurrent(NimbLanguage::en); }
    void switchedOffRemoteIsShown_data();
    void switchedOffRemoteIsShown();
    void startAndStop();
    void commandReplies_data();
    void commandReplies();
    void statusBadgesReachThePhone_data();
    void statusBadgesReachThePhone();
    void profileSwitchKeepsTheLock();
    void mosaicLaunchKeepsTheLock();
    void stateListsFollowTheLibrary_data();
    void stateListsFollowTheLibrary();
};

namespace {

// Starts the remote through the view model on 127.0.0.1 and waits until it runs.
bool startOnLoopback(ops::Fixture &fx)
{
    // The address has to be set before the start. startAndStop relies on it when it expects the
    // shown URL to begin with 127.0.0.1.
    fx.phone->setListenAddress(QHostAddress::LocalHost, QStringLiteral("127.0.0.1"));
    fx.vm->services()->startPhoneRemote();
    // Waiting runs the event loop, so a start that finishes later is still seen. After 5 seconds
    // the result is false, which callers turn into a test failure.
    return QTest::qWaitFor([&] { return fx.vm->services()->isPhoneRemoteRunning(); }, 5000);
}

// Posts one command with the shown code and returns the state record of the reply.
std::optional<PhoneRemoteStateSnapshot> post(ops::Fixture &fx, const QString &action, const QString &value)
{
    // The result is empty when the connection fails, the status is not 200 or the header has no
    // end. A caller can therefore tell a failed request from a reply without a message.
    PhoneRemoteCommand command;
    command.action = action;
    command.value = value;
    // Serialised before the header is written, because Content-Length needs the size in bytes of
    // exactly this body.
    const QByteArray body = command.toJson();
    const QByteArray host = "127.0.0.1:" + QByteArray::number(fx.phone->port());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, fx.phone->port());
    // This blocks without running the event loop. It still succeeds on a listening port, because
    // the kernel completes the handshake before the server accepts the connection.
    if (!socket.waitForConnected(5000))
        return std::nullopt;
    // The code travels in its own header here, while switchedOffRemoteIsShown puts it in the
    // query. "Connection: close" matters to the loop below, which takes the disconnect as the end
    // of the reply.
    socket.write("POST /api/cmd HTTP/1.1\r\nHost: " + host + "\r\nX-NimbTV-Token: " + fx.vm->services()->phoneRemotePIN().toUtf8()
                 + "\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n" + body);
    // The reply can arrive in pieces, so they are gathered while qWaitFor runs the event loop. The
    // wait's own result is dropped: after a timeout the checks on the received bytes decide.
    QByteArray received;
    (void)QTest::qWaitFor([&] {
        received += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    }, 5000);
    // Takes what is still buffered when the wait ends, whether by disconnect or by timeout.
    received += socket.readAll();
    // Position of the blank line between header and body. With a header of 120 bytes, split is 120
    // and the JSON starts at 124, past the four separator bytes.
    const qsizetype split = received.indexOf("\r\n\r\n");
    if (!received.startsWith("HTTP/1.1 200") || split < 0)
        return std::nullopt;
    return PhoneRemoteStateSnapshot::fromJson(received.mid(split + 4));
}

// The state's lists as names: channels, profiles (the active one marked "*")
// and mosaic presets.
QStringList listNames(const PhoneRemoteStateSnapshot &state)
{
    // The bars are added even around empty lists, so the sections stay apart: an active profile
    // "Kids" without channels, next to "Home" and with no mosaics, gives "|", "Home", "Kids*",
    // "|".
    QStringList out;
    for (const PhoneRemoteChannelSummary &c : state.channels)
        out << c.name;
    out << QStringLiteral("|");
    for (const PhoneRemoteProfileSummary &p : state.profiles)
        out << p.name + (p.isActive ? QStringLiteral("*") : QString());
    out << QStringLiteral("|");
    for (const PhoneRemoteMosaicSummary &m : state.mosaics)
        out << m.name;
    return out;
}

// The active profile "Kids", locked with 2468, and `home` (named "Home" here,
// given an id when it has none) unlocked.
TVLibrarySnapshot lockedKidsAndHome(TVProfile &home)
{
    // Keeps hashing cheap for the tests. It comes before setPIN so that the lower default is
    // already in force when the code is set.
    TVPinHash::setDefaultIterations(TVPinHash::minimumIterations);
    TVLibrarySnapshot seed = ops::library({});
    // A copy of the seeded profile that keeps its id. The library's active profile therefore
    // becomes the locked one without touching the active id.
    TVProfile kids = seed.profiles.first();
    kids.name = QStringLiteral("Kids");
    kids.setPIN(QStringLiteral("2468"));
    // `home` is both input and output: the caller may fill in channels or an id beforehand, and
    // reads the id back afterwards to address the profile.
    if (home.id.isNull())
        home.id = QUuid::createUuid();
    home.name = QStringLiteral("Home");
    // The result of make is written back, so the caller holds the same values that go into the
    // seed.
    home = TVProfile::make(home);
    seed.profiles = {kids, home};
    return seed;
}

} // namespace

void TestViewModelPhoneRemote::startAndStop()
{
    // One channel is enough, since this test never tunes anything.
    ops::Fixture fx(ops::library({ ops::channel(QStringLiteral("Haber")) }));
    QVERIFY(startOnLoopback(fx));
    QVERIFY(fx.vm->services()->phoneRemoteURL()->startsWith(QStringLiteral("http://127.0.0.1:")));
    // The code on the screen must be the one the server checks, otherwise a phone typing it would
    // be refused.
    QCOMPARE(fx.vm->services()->phoneRemotePIN(), fx.phone->currentPIN());
    QCOMPARE(fx.vm->services()->phoneRemotePIN().size(), 4);
    QVERIFY(fx.vm->services()->phoneRemoteQRImage());
    QCOMPARE(fx.vm->services()->phoneRemoteQRImage()->size(), QSize(190, 190));
    // The text is the English one, which depends on the reset in init.
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(QStringLiteral("Phone Wi-Fi Remote ready — scan QR code")));

    // On a running remote the toggle means stop. Nothing waits afterwards, so the server and the
    // view model must both have changed by the time the call returns.
    fx.vm->services()->togglePhoneRemote();
    QVERIFY(!fx.phone->isRunning());
    QVERIFY(!fx.vm->services()->isPhoneRemoteRunning());
    // Address, QR image and code have to vanish together; a leftover would invite a phone to a
    // server that no longer listens.
    QVERIFY(!fx.vm->services()->phoneRemoteURL() && !fx.vm->services()->phoneRemoteQRImage());
    QVERIFY(fx.vm->services()->phoneRemotePIN().isEmpty());
}

// The rows run on new fixtures, so their sequences begin at the defaults: volume 0.85, speed 1×,
// timers off, subtitles on. Both lists need the same length, because the reply is looked up by the
// command's index.
void TestViewModelPhoneRemote::commandReplies_data()
{
    // Commands as "action" or "action:value"; an empty reply means none.
    QTest::addColumn<QStringList>("commands");
    QTest::addColumn<QStringList>("replies");
    // 0.85 plus 0.10 gives 95%. The next step would reach 105% and is held at 100%.
    QTest::newRow("volume up from 0.85") << QStringList{"vol_up", "vol_up"} << QStringList{"95%", "100%"};
    // The third reply is 54% and not 55%. This fits a float that lands just under 0.55 after three
    // subtractions and is cut to a whole percent; rounding it instead would change this row.
    QTest::newRow("volume down from 0.85")
        << QStringList{"vol_down", "vol_down", "vol_down"} << QStringList{"75%", "65%", "54%"};
    // The fourth press wraps round to normal speed, so the row covers the full cycle.
    QTest::newRow("speed cycle") << QStringList{"speed", "speed", "speed", "speed"}
                                 << QStringList{"1.25×", "1.5×", "2×", "1×"};
    QTest::newRow("sleep cycle") << QStringList{"sleep", "sleep", "sleep", "sleep", "sleep"}
                                 << QStringList{"15:00", "30:00", "60:00", "End", "Sleep OFF"};
    QTest::newRow("subtitles") << QStringList{"subtitles", "subtitles"} << QStringList{"CC OFF", "CC ON"};
    // Numbers are padded to two digits. "x" and "2.5" are not whole numbers and get no message. 99
    // is echoed although the library has three channels, and commandReplies checks that the
    // channel tuned by 3 stays on.
    QTest::newRow("channel numbers") << QStringList{"ch_num:3", "ch_num:x", "ch_num:2.5", "ch_num:99"}
                                     << QStringList{"CH 03", "", "", "CH 99"};
    QTest::newRow("auto-zap cycle") << QStringList{"autozap", "autozap", "autozap", "autozap", "autozap", "autozap"}
                                    << QStringList{"Auto 05:00", "Auto 10:00", "Auto 15:00", "Auto 30:00",
                                                   "Auto · End", "Auto OFF"};
    // Nothing plays: the recorder stays off and says so.
    QTest::newRow("rec with nothing tuned") << QStringList{"rec"} << QStringList{"REC STOP"};
    // None of these is a failed request: the phone still gets a state record, just without a
    // message. The last value is a well-formed id that belongs to no preset.
    QTest::newRow("unknown word and empty values")
        << QStringList{"nope", "profile_switch:not-a-uuid", "ch_num:", "mosaic_launch:not-a-uuid",
                       "mosaic_launch:" + QUuid::createUuid().toString(QUuid::WithoutBraces)}
        << QStringList{"", "", "", "", ""};
}

void TestViewModelPhoneRemote::commandReplies()
{
    QFETCH(QStringList, commands);
    QFETCH(QStringList, replies);
    // Three channels, so that "ch_num:3" has a last channel to tune and 99 lies outside the list.
    ops::Fixture fx(ops::library({ ops::channel(QStringLiteral("One")), ops::channel(QStringLiteral("Two")),
                                   ops::channel(QStringLiteral("Three")) }));
    QVERIFY(startOnLoopback(fx));
    for (qsizetype i = 0; i < commands.size(); ++i) {
        // "ch_num:3" splits into "ch_num" and "3". A command without a colon, such as "vol_up",
        // gets an empty value.
        const QString action = commands.at(i).section(QLatin1Char(':'), 0, 0);
        const QString value = commands.at(i).section(QLatin1Char(':'), 1);
        const std::optional<PhoneRemoteStateSnapshot> state = post(fx, action, value);
        // Checked apart from the message, because an empty expected reply would otherwise look the
        // same as a request that failed.
        QVERIFY2(state, qPrintable(commands.at(i)));
        QCOMPARE(state->message.value_or(QString()), replies.at(i));
    }
    // Runs after the whole row, so channel 3 must have survived the two unreadable numbers and the
    // 99 that followed it.
    if (commands.first() == QLatin1String("ch_num:3")) {
        QCOMPARE(fx.vm->stage()->activeChannel()->name, QStringLiteral("Three"));
        const std::optional<PhoneRemoteStateSnapshot> state = post(fx, QStringLiteral("state"), QString());
        QCOMPARE(state->activeChannelNumber, 3);
        QCOMPARE(state->activeChannelLabel, QStringLiteral("CH 03 · Three"));
        QCOMPARE(state->channels.size(), 3);
    }
}

// The last badge in each row has to be the empty one, since the test relies on the cycle being
// back at its start after the final press.
void TestViewModelPhoneRemote::statusBadgesReachThePhone_data()
{
    // One command pressed again and again; after each press the state the
    // phone receives carries this badge ("" when the feature is off).
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("badges");
    QTest::newRow("auto-zap") << "en" << "autozap"
                              << QStringList{"Auto 05:00", "Auto 10:00", "Auto 15:00", "Auto 30:00", "Auto · End", ""};
    // The countdown badges read the same in both languages; just the end-of-programme badge is
    // translated.
    QTest::newRow("auto-zap in Turkish") << "tr" << "autozap"
                                         << QStringList{"Auto 05:00", "Auto 10:00", "Auto 15:00", "Auto 30:00",
                                                        "Oto · Son", ""};
    QTest::newRow("sleep timer") << "en" << "sleep" << QStringList{"15:00", "30:00", "60:00", "End", ""};
}

void TestViewModelPhoneRemote::statusBadgesReachThePhone()
{
    QFETCH(QString, language);
    QFETCH(QString, action);
    QFETCH(QStringList, badges);
    ops::Fixture fx(ops::library({ ops::channel(QStringLiteral("One")), ops::channel(QStringLiteral("Two")) }));
    // Set through the view model before the remote starts. The dereference needs a known language
    // code, which the rows supply with "en" and "tr".
    fx.vm->storeLanguage(*NimbLanguage::fromRawValue(language));
    QVERIFY(startOnLoopback(fx));
    // Picks the field that belongs to the pressed command. Anything other than "autozap" reads the
    // sleep label, so a third kind of row would need its own case here.
    const auto badgeOf = [&](const PhoneRemoteStateSnapshot &state) {
        return action == QLatin1String("autozap") ? state.autoZapLabel : state.sleepLabel;
    };
    QCOMPARE(badgeOf(*post(fx, QStringLiteral("state"), QString())), QString());
    // After this loop the feature is off again, which lets the presses below count from the start
    // of the cycle.
    for (const QString &badge : badges) {
        const std::optional<PhoneRemoteStateSnapshot> state = post(fx, action, QString());
        QVERIFY(state);
        QCOMPARE(badgeOf(*state), badge);
    }
    // The last-but-one preset again: a plain state request shows it too.
    for (qsizetype i = 0; i < badges.size() - 1; ++i)
        post(fx, action, QString());
    // For auto-zap six badges mean five presses, ending on "Auto · End"; for sleep five badges
    // mean four presses, ending on "End". Neither text counts down, so time passing between the
    // requests cannot alter it.
    const std::optional<PhoneRemoteStateSnapshot> state = post(fx, QStringLiteral("state"), QString());
    QVERIFY(state);
    QCOMPARE(badgeOf(*state), badges.at(badges.size() - 2));
}

void TestViewModelPhoneRemote::profileSwitchKeepsTheLock()
{
    TVProfile home;
    // This call also gives `home` its id, which the request below needs.
    const TVLibrarySnapshot seed = lockedKidsAndHome(home);
    ops::Fixture fx(seed);
    QVERIFY(startOnLoopback(fx));
    // The id is sent in upper case without braces, so the command must accept that spelling and
    // not just Qt's default one.
    const std::optional<PhoneRemoteStateSnapshot> state =
        post(fx, QStringLiteral("profile_switch"), home.id.toString(QUuid::WithoutBraces).toUpper());
    QVERIFY(state);
    // The reply names the profile still active, not the one asked for. The phone's request has
    // merely opened a prompt on the computer.
    QCOMPARE(state->message, std::optional<QString>(QStringLiteral("Kids")));
    QCOMPARE(state->profileName, QStringLiteral("Kids"));
    QVERIFY(fx.vm->library()->pendingPINPrompt());
    // The PIN belongs to Kids, the profile being left; Home has none. Accepting it completes the
    // waiting switch, as the next state record shows.
    QVERIFY(fx.vm->library()->verifyPendingPIN(QStringLiteral("2468")));
    QCOMPARE(post(fx, QStringLiteral("state"), QString())->profileName, QStringLiteral("Home"));
}

// A mosaic whose channels live in another profile leaves the locked active
// profile only after its PIN is typed on the computer.
void TestViewModelPhoneRemote::mosaicLaunchKeepsTheLock()
{
    TVProfile home;
    // Filled in before lockedKidsAndHome copies the profile into the seed, so the ids used by the
    // preset below match channels stored in the library.
    home.channels = {ops::channel(QStringLiteral("N1")), ops::channel(QStringLiteral("N2"))};
    TVLibrarySnapshot seed = lockedKidsAndHome(home);
    const MultiviewMosaicPreset wall = MultiviewMosaicPreset::make(QUuid::createUuid(), QStringLiteral("News wall"),
        MultiviewLayout::dual, {home.channels.at(0).id, home.channels.at(1).id}, QStringLiteral("#FF8800"));
    seed.mosaicPresets = {wall};
    ops::Fixture fx(seed);
    QVERIFY(startOnLoopback(fx));

    const std::optional<PhoneRemoteStateSnapshot> state
        = post(fx, QStringLiteral("mosaic_launch"), wall.id.toString(QUuid::WithoutBraces).toUpper());
    QVERIFY(state);
    // The message names the mosaic even though its launch is on hold, so the profile and the
    // layout are what prove that nothing has opened yet.
    QCOMPARE(state->message, std::optional<QString>(QStringLiteral("News wall")));
    QCOMPARE(state->profileName, QStringLiteral("Kids"));
    // The enum values are compared as int so that a failure prints the numbers.
    QCOMPARE(int(fx.vm->multiview()->multiviewLayout()), int(MultiviewLayout::single));
    QVERIFY(fx.vm->library()->pendingPINPrompt());
    // A wrong PIN must neither open the mosaic nor discard the request, because the right PIN two
    // steps later still has to complete it.
    QVERIFY(!fx.vm->library()->verifyPendingPIN(QStringLiteral("1357")));
    QCOMPARE(int(fx.vm->multiview()->multiviewLayout()), int(MultiviewLayout::single));
    // One correct entry finishes both halves: the switch to Home and the held launch, which then
    // puts the preset's first channel on the main stage.
    QVERIFY(fx.vm->library()->verifyPendingPIN(QStringLiteral("2468")));
    QCOMPARE(post(fx, QStringLiteral("state"), QString())->profileName, QStringLiteral("Home"));
    QCOMPARE(int(fx.vm->multiview()->multiviewLayout()), int(MultiviewLayout::dual));
    QCOMPARE(fx.vm->stage()->activeChannelID(), std::optional<QUuid>(home.channels.at(0).id));
}

void TestViewModelPhoneRemote::switchedOffRemoteIsShown_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    QTest::newRow("English") << QStringLiteral("en")
                             << QStringLiteral("Phone remote turned off after too many wrong codes.");
    QTest::newRow("Turkish") << QStringLiteral("tr")
                             << QStringLiteral("Çok fazla yanlış kod denendiği için telefon kumandası kapatıldı.");
}

void TestViewModelPhoneRemote::switchedOffRemoteIsShown()
{
    QFETCH(QString, language);
    QFETCH(QString, message);
    // Set before the fixture is built, so that everything from the start to the toast runs in the
    // row's language.
    NimbLanguage::setCurrent(*NimbLanguage::fromRawValue(language));
    ops::Fixture fx(ops::library({ ops::channel(QStringLiteral("Haber")) }));
    fx.phone->setListenAddress(QHostAddress::LocalHost, QStringLiteral("127.0.0.1"));
    std::optional<PhoneRemoteReadyResult> ready;
    // Started on the server itself, past the view model, so the shown address and code are filled
    // in by hand below. The result is checked without waiting, so the callback has to run inside
    // start.
    fx.phone->start(0, {}, {}, [&](const PhoneRemoteReadyResult &r) { ready = r; });
    QVERIFY(ready && ready->address);
    // What the screen shows while the remote runs.
    TVServicesControllerTestAccess::showPhoneRemote(*fx.vm->services(), ready->address, fx.phone->currentPIN());

    const QByteArray host = "127.0.0.1:" + QByteArray::number(fx.phone->port());
    // A guess that is certain to be wrong: 1000, or 1001 when 1000 happens to be the real code.
    const QByteArray wrong = fx.phone->currentPIN() == QLatin1String("1000") ? "1001" : "1000";
    // The constant bounds the number of guesses, and the loop ends sooner if the server is already
    // off.
    for (int i = 0; i < PhoneRemoteServer::kWrongCodesBeforeSwitchOff && fx.phone->isRunning(); ++i) {
        QTcpSocket socket;
        // A few guesses per address, so no address is locked out first.
        socket.bind(QHostAddress(QStringLiteral("127.0.6.%1").arg(1 + i / 4)));
        socket.connectToHost(QHostAddress::LocalHost, fx.phone->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET /api/state?token=" + wrong + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
        // Waiting runs the event loop so the guess gets handled. A disconnect counts as well as a
        // reply, since the server may close the connection when it switches off.
        QTRY_VERIFY_WITH_TIMEOUT(
            socket.state() == QAbstractSocket::UnconnectedState || socket.bytesAvailable() > 0, 10000);
    }
    QVERIFY(!fx.phone->isRunning());
    // Read without a wait: the notice has to be up as soon as the server has stopped.
    QCOMPARE(fx.vm->toastMessage(), std::optional<QString>(message));
    QVERIFY(fx.vm->toastIsError());
    QVERIFY(!fx.vm->services()->isPhoneRemoteRunning());
    QVERIFY(!fx.vm->services()->phoneRemoteURL());
    QVERIFY(fx.vm->services()->phoneRemotePIN().isEmpty());
}

// The class is declared in a source file, so its generated meta-object code has to be included
// here for the Q_OBJECT parts to link.
NIMB_TEST_GUILESS_MAIN(TestViewModelPhoneRemote)
#include "tst_view_model_phone_remote.moc"

void TestViewModelPhoneRemote::stateListsFollowTheLibrary_data()
{
    // A change to the library, and the state's lists after it ("Home" is the
    // seeded profile).
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("lists");
    QTest::newRow("channel moved") << "move" << QStringList{"Two", "One", "|", "Home*", "|"};
    QTest::newRow("channel removed") << "remove" << QStringList{"Two", "|", "Home*", "|"};
    // A new profile becomes the active one and has no channels yet, so the channel section is
    // empty.
    QTest::newRow("profile created") << "create" << QStringList{"|", "Home", "Kids*", "|"};
    QTest::newRow("profile switched back") << "switch" << QStringList{"One", "Two", "|", "Home*", "Kids", "|"};
    QTest::newRow("mosaic preset saved") << "mosaic" << QStringList{"One", "Two", "|", "Home*", "|", "Wall"};
}

// The lists (the bulk of a state record) are built once and shared by the
// records that follow, until the library changes: the next record then shows
// the change.
void TestViewModelPhoneRemote::stateListsFollowTheLibrary()
{
    QFETCH(QString, change);
    QFETCH(QStringList, lists);
    TVLibrarySnapshot seed = ops::library({ops::channel(QStringLiteral("One")), ops::channel(QStringLiteral("Two"))});
    seed.profiles.first().name = QStringLiteral("Home");
    ops::Fixture fx(seed);
    const QUuid home = fx.vm->library()->activeProfileID();
    // Built without a message, because this test looks at the lists alone.
    const PhoneRemoteStateSnapshot before = fx.vm->services()->buildPhoneRemoteSnapshot(std::nullopt);
    QCOMPARE(listNames(before), (QStringList{"One", "Two", "|", "Home*", "|"}));
    const PhoneRemoteStateSnapshot again = fx.vm->services()->buildPhoneRemoteSnapshot(std::nullopt);
    // Equal addresses show that both records share one buffer; equal contents would also pass
    // after a rebuild. `before` stays alive, so its memory cannot be reused for a new list at the
    // same address.
    QCOMPARE(again.channels.constData(), before.channels.constData());
    QCOMPARE(again.profiles.constData(), before.profiles.constData());

    const QList<TVChannel> channels = fx.channels();
    if (change == QLatin1String("move")) {
        // An offset of -1 moves the second channel up one place, giving Two, One.
        fx.vm->library()->moveChannel(channels.at(1).id, -1);
    } else if (change == QLatin1String("remove")) {
        fx.vm->library()->removeChannel(channels.at(0).id);
    } else if (change == QLatin1String("create") || change == QLatin1String("switch")) {
        fx.vm->library()->createProfileNamed(QStringLiteral("Kids"), QStringLiteral("star"), QStringLiteral("#FF0000"));
        if (change == QLatin1String("switch")) {
            // Waits for the new profile to be listed, then builds a record while Kids is active.
            // Switching back must then replace lists that were made for Kids.
            QTRY_COMPARE(fx.vm->library()->profiles().size(), 2);
            QCOMPARE(listNames(fx.vm->services()->buildPhoneRemoteSnapshot(std::nullopt)),
                     (QStringList{"|", "Home", "Kids*", "|"}));
            fx.vm->library()->switchProfile(home);
        }
    } else {
        fx.vm->multiview()->saveCurrentMultiviewAsPreset(QStringLiteral("Wall"));
    }
    // Rebuilds the record until the lists match or the wait runs out, so a change that arrives
    // later through the event loop is accepted.
    QTRY_COMPARE(listNames(fx.vm->services()->buildPhoneRemoteSnapshot(std::nullopt)), lists);
    const PhoneRemoteStateSnapshot after = fx.vm->services()->buildPhoneRemoteSnapshot(std::nullopt);
    // Sharing must resume after the change: two records built in a row use the same channel buffer
    // again.
    QCOMPARE(fx.vm->services()->buildPhoneRemoteSnapshot(std::nullopt).channels.constData(), after.channels.constData());
}
