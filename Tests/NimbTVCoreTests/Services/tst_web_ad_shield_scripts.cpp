// The ad shield's page scripts in a real browser engine: small pages served
// from 127.0.0.1, the scripts run in an isolated world as the web player runs
// them (the cleaner and the subframe script as user scripts, the others
// evaluated), and their effects read back from the page.

#include "NimbLoopbackHttpServer.h"
#include "NimbTestMain.h"
#include "TVWebBroadcastAdShield.h"

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include <unistd.h>

using namespace TVWebBroadcastAdShield;

namespace {

// Upper limit in milliseconds for a page load, a script's answer or a polled condition. The waits
// end as soon as their condition holds, so a passing run rarely comes near it.
constexpr int kWaitMs = 15000;
// An isolated world shares the document with the page but has its own JavaScript globals. A marker
// attribute set here is visible to the page, while a window property set here is not.
constexpr quint32 kShieldWorld = QWebEngineScript::ApplicationWorld;

// Wraps the fragment in a standards-mode document. The zero body margin removes the browser's
// default offset, so positions follow from the sizes in the fragment alone.
QByteArray page(const QByteArray &body)
{
    return "<!doctype html><html><head><meta charset=\"utf-8\"><style>body{margin:0}</style></head><body>" + body
        + "</body></html>";
}

// Builds a script bound to the shield's world, so that it shares its globals with the other
// scripts there and with the default world of run().
QWebEngineScript userScript(const QString &name, const QString &source, QWebEngineScript::InjectionPoint point,
                            bool subframes)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setInjectionPoint(point);
    script.setWorldId(kShieldWorld);
    script.setRunsOnSubFrames(subframes);
    return script;
}

} // namespace

// Each test registers its own pages on the shared server, opens them with openPage(), runs shield
// scripts through run() and mostly reads their effects through page_(). The server and the profile
// are set up once, so a new test needs a path of its own.
class TestWebAdShieldScripts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    NimbLoopbackHttpServer m_server;
    // Created at the end of initTestCase, so it stays null when setup stops early; deleting it in
    // cleanupTestCase is then a no-op.
    QWebEngineProfile *m_profile = nullptr;

    // A fresh page with the web player's media settings, loaded from `path`.
    QWebEnginePage *openPage(const QString &path, const QList<QWebEngineScript> &scripts = {})
    {
        // The test object is the parent, so cleanupTestCase can find a page that is still alive.
        // Tests hold the page in a unique_ptr, whose delete also detaches it from this parent.
        auto *p = new QWebEnginePage(m_profile, this);
        // With the default policy the engine may refuse play() until the user has clicked
        // something, and no one clicks in this test.
        p->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
        // Scripts have to be in the collection before the load starts, or a DocumentCreation
        // script would miss its moment in this document.
        for (const QWebEngineScript &script : scripts)
            p->scripts().insert(script);
        // The spy is connected before load() is called, so the signal cannot slip past it.
        QSignalSpy loaded(p, &QWebEnginePage::loadFinished);
        p->load(m_server.url(path));
        // Checks two things: that loadFinished arrived in time, and that its bool argument reports
        // success. Either failure gives a null page, which callers must check before use.
        if (!loaded.wait(kWaitMs) || !loaded.first().first().toBool()) {
            delete p;
            return nullptr;
        }
        return p;
    }

    // Evaluates in the given world and waits for the result.
    static QVariant run(QWebEnginePage *p, const QString &source, quint32 world = kShieldWorld)
    {
        QVariant result;
        bool done = false;
        // runJavaScript returns at once and delivers its value through the callback later, so the
        // result is carried out through the captured locals.
        p->runJavaScript(source, world, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        // qWaitFor keeps the event loop turning, without which the callback could not run. The
        // text returned on timeout differs from what the tests expect, so the comparison fails
        // with a readable value.
        if (!QTest::qWaitFor([&] { return done; }, kWaitMs))
            return QStringLiteral("<no answer>");
        return result;
    }
    // Evaluates as the page's own code would. It sees the page's globals and the attributes the
    // shield sets on elements, but not the shield's window properties.
    static QVariant page_(QWebEnginePage *p, const QString &source)
    {
        return run(p, source, QWebEngineScript::MainWorld);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(m_server.listen());
        // ffmpeg makes the clip for the autoplay test, yet its absence is handled here and so
        // affects the whole test case, not only that test.
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty())
            NIMB_SKIP_MISSING("ffmpeg is not installed");
        const QString clip = m_dir.filePath(QStringLiteral("clip.webm"));
        QProcess make;
        // Twenty seconds of 320x180 test picture at 25 frames a second, 500 frames without sound.
        // VP8 in WebM is chosen because Qt WebEngine plays it even when built without proprietary
        // codecs.
        make.start(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                            QStringLiteral("testsrc=size=320x180:rate=25"), QStringLiteral("-t"), QStringLiteral("20"),
                            QStringLiteral("-c:v"), QStringLiteral("libvpx"), QStringLiteral("-b:v"),
                            QStringLiteral("300k"), QStringLiteral("-y"), clip});
        // False both when ffmpeg could not start and when it ran for more than two minutes; the
        // exit code is only meaningful after this check.
        QVERIFY(make.waitForFinished(120000));
        QCOMPARE(make.exitCode(), 0);
        QFile file(clip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        m_server.route(QStringLiteral("/clip.webm"), NimbLoopbackHttpServer::Response::ok(file.readAll(), "video/webm"));
        m_profile = new QWebEngineProfile(this); // off the record
    }

    // Of the five elements two must be hidden: the ad by its class and the fixed cookie bar. The
    // banner around a video, the cookie note in the normal flow and the plain content must stay.
    void cleanerHidesAdsButNeverAPlayerAndReportsItsCount()
    {
        // withPlayer has an ad-like class on purpose, to show that the video inside outweighs it.
        // The two cookie elements are both 500x60, but only the bar has a fixed position.
        m_server.route(QStringLiteral("/cleaner.html"), NimbLoopbackHttpServer::Response::ok(page(
            "<div class=\"ad-slot\" id=\"ad\">ad</div>"
            "<div class=\"ad-banner\" id=\"withPlayer\"><video width=\"320\" height=\"180\"></video></div>"
            "<div id=\"cookie-bar\" style=\"position:fixed;bottom:0;left:0;width:500px;height:60px\">cookies</div>"
            "<div class=\"cookie-note\" style=\"width:500px;height:60px\">in the flow</div>"
            "<div id=\"content\">news</div>"), "text/html"));
        // The web player's side of the report: a stub object in the shield's world.
        const QString stub = QStringLiteral(
            "window.%1 = { postMessage: function (o) { (window.__posted = window.__posted || []).push(o); } };")
            .arg(scriptMessageHandlerName);
        // The stub goes in at document creation and the cleaner at document ready, so the handler
        // exists by the time the cleaner reports. Both live in the shield's world, otherwise the
        // cleaner would not find the stub.
        std::unique_ptr<QWebEnginePage> p(openPage(QStringLiteral("/cleaner.html"), {
            userScript(QStringLiteral("stub"), stub, QWebEngineScript::DocumentCreation, false),
            userScript(QStringLiteral("cleaner"), cosmeticCleanerUserScriptSource(), QWebEngineScript::DocumentReady, false),
        }));
        QVERIFY(p);
        // Compares the whole history of messages, not just the last one, so a repeated or
        // intermediate report would show as an extra entry. The empty array stands in until the
        // first message is posted.
        QTRY_COMPARE_WITH_TIMEOUT(run(p.get(), QStringLiteral("JSON.stringify(window.__posted || [])")).toString(),
                                  QStringLiteral("[{\"hiddenCount\":2}]"), kWaitMs);
        QCOMPARE(page_(p.get(), QStringLiteral("document.getElementById('ad').getAttribute('data-nimbtv-hidden')")),
                 QVariant(QStringLiteral("1")));
        QCOMPARE(page_(p.get(), QStringLiteral("document.getElementById('cookie-bar').getAttribute('data-nimbtv-hidden')")),
                 QVariant(QStringLiteral("1")));
        QCOMPARE(page_(p.get(), QStringLiteral("document.getElementById('withPlayer').hasAttribute('data-nimbtv-hidden')")),
                 QVariant(false));
        QCOMPARE(page_(p.get(), QStringLiteral("document.querySelector('.cookie-note').hasAttribute('data-nimbtv-hidden')")),
                 QVariant(false));
        QCOMPARE(page_(p.get(), QStringLiteral("getComputedStyle(document.getElementById('content')).display")),
                 QVariant(QStringLiteral("block")));
        // One style sheet, and one cleaner per document however often it runs.
        QCOMPARE(page_(p.get(), QStringLiteral("document.querySelectorAll('#nimbtv-ad-shield-style').length")),
                 QVariant(1));
        // Runs the cleaner again in the same document. The history checked below must still hold
        // one entry of 2 followed by one of 3, so the rerun may not report the old count again.
        run(p.get(), cosmeticCleanerUserScriptSource());
        // An ad added later is caught by the watch and the count grows.
        page_(p.get(), QStringLiteral("var d = document.createElement('div'); d.className = 'adbox'; d.id = 'late';"
                                      "document.body.appendChild(d); true"));
        QTRY_COMPARE_WITH_TIMEOUT(run(p.get(), QStringLiteral("JSON.stringify(window.__posted)")).toString(),
                                  QStringLiteral("[{\"hiddenCount\":2},{\"hiddenCount\":3}]"), kWaitMs);
        QCOMPARE(page_(p.get(), QStringLiteral("document.getElementById('late').getAttribute('data-nimbtv-hidden')")),
                 QVariant(QStringLiteral("1")));
        // Nothing of the shield's world leaks into the page's own.
        QCOMPARE(page_(p.get(), QStringLiteral("typeof window.__nimbTVAdShieldInstalled")),
                 QVariant(QStringLiteral("undefined")));
    }

    // Covers lifting, repeating and undoing the focus on one page, then a second page where
    // nothing qualifies and the script must answer false.
    void videoFocusLiftsAPlayerAndIsUndone()
    {
        // The 199 px wide player comes before the box in document order, so taking the first match
        // without looking at its size would pick the wrong element.
        m_server.route(QStringLiteral("/focus.html"), NimbLoopbackHttpServer::Response::ok(page(
            "<header style=\"height:80px\">site</header>"
            "<div class=\"video-js\" id=\"narrow\" style=\"width:199px;height:300px\"></div>"
            "<div id=\"box\" style=\"margin:40px;width:640px;height:360px\">"
            "<video id=\"v\" style=\"display:block;width:640px;height:360px\"></video></div>"
            "<p style=\"height:2000px\">text</p>"), "text/html"));
        // Each candidate fails in its own way: a player only 119 px high, a video only 199 px
        // wide, and an iframe of ample size that has no real address.
        m_server.route(QStringLiteral("/nofocus.html"), NimbLoopbackHttpServer::Response::ok(page(
            "<div class=\"video-js\" style=\"width:640px;height:119px\"></div>"
            "<video style=\"width:199px;height:300px\"></video>"
            "<iframe src=\"about:blank\" style=\"width:640px;height:360px\"></iframe>"), "text/html"));
        std::unique_ptr<QWebEnginePage> p(openPage(QStringLiteral("/focus.html")));
        QVERIFY(p);
        // The lifted box is compared with this size below, so the test does not depend on the size
        // the engine gives a page without a view.
        const QString viewport = page_(p.get(), QStringLiteral("window.innerWidth + 'x' + window.innerHeight")).toString();
        QCOMPARE(run(p.get(), videoFocusScriptSource(true)), QVariant(true));
        // The narrow player is passed over; the video's parent, as large as it, is lifted.
        QCOMPARE(page_(p.get(), QStringLiteral("document.querySelector('[data-nimbtv-focus-target]').id")),
                 QVariant(QStringLiteral("box")));
        QCOMPARE(page_(p.get(), QStringLiteral("document.body.getAttribute('data-nimbtv-focus-ancestor')")),
                 QVariant(QStringLiteral("1")));
        // The rectangle is relative to the viewport. Unlifted, the box would start at 40,420:
        // header 80, narrow player 300 and its own margin 40 add up to the top. Lifted, it must
        // start at 0,0 and fill the viewport.
        QCOMPARE(page_(p.get(), QStringLiteral("var r = document.getElementById('box').getBoundingClientRect();"
                                               "r.left + ',' + r.top + ' ' + r.width + 'x' + r.height")).toString(),
                 QStringLiteral("0,0 ") + viewport);
        QCOMPARE(page_(p.get(), QStringLiteral("getComputedStyle(document.querySelector('header')).visibility")),
                 QVariant(QStringLiteral("hidden")));
        // A second run starts from scratch: one style element, one target.
        QCOMPARE(run(p.get(), videoFocusScriptSource(true)), QVariant(true));
        // Both counts are read in one string: a second style element would give "2 1", and a mark
        // left on an older target "1 2".
        QCOMPARE(page_(p.get(), QStringLiteral("document.querySelectorAll('#nimbtv-video-focus-style').length + ' '"
                                               "+ document.querySelectorAll('[data-nimbtv-focus-target]').length")),
                 QVariant(QStringLiteral("1 1")));

        QCOMPARE(run(p.get(), videoFocusScriptSource(false)), QVariant(true));
        // One selector covers the style element and the three marker attributes, so anything the
        // undo leaves behind makes the count non-zero.
        QCOMPARE(page_(p.get(), QStringLiteral(
                     "document.querySelectorAll('#nimbtv-video-focus-style, [data-nimbtv-focus-target],"
                     " [data-nimbtv-focus-ancestor], [data-nimbtv-video-focus]').length")),
                 QVariant(0));
        // Without the injected style the inline 640x360 applies again, which shows that the script
        // did not overwrite the element's own style for good.
        QCOMPARE(page_(p.get(), QStringLiteral("var r = document.getElementById('box').getBoundingClientRect();"
                                               "r.width + 'x' + r.height")),
                 QVariant(QStringLiteral("640x360")));

        std::unique_ptr<QWebEnginePage> none(openPage(QStringLiteral("/nofocus.html")));
        QVERIFY(none);
        QCOMPARE(run(none.get(), videoFocusScriptSource(true)), QVariant(false));
        // A failed search must not leave the page half switched: the attribute on the root element
        // has to be absent as well.
        QCOMPARE(page_(none.get(), QStringLiteral("document.documentElement.hasAttribute('data-nimbtv-video-focus')")),
                 QVariant(false));
    }

    void autoplayStartsTheVideoThenReportsItPlaying()
    {
        // The clip loops, so it cannot run out after its 20 seconds and turn a playing video into
        // an ended one while the test is still polling.
        m_server.route(QStringLiteral("/player.html"), NimbLoopbackHttpServer::Response::ok(page(
            "<div class=\"video-js\" style=\"width:640px;height:360px\">"
            "<video id=\"v\" src=\"/clip.webm\" loop style=\"width:640px;height:360px\"></video></div>"), "text/html"));
        std::unique_ptr<QWebEnginePage> p(openPage(QStringLiteral("/player.html")));
        QVERIFY(p);
        QCOMPARE(run(p.get(), setMediaMutedScriptSource(true)), QVariant(true));
        // Attempts as the web player makes them, until one finds the video playing.
        QStringList results;
        // Each evaluation of the condition makes a new attempt and appends its answer; the left
        // side runs first, so last() has an entry to read. The macro evaluates the condition again
        // after it first holds, and by then the answer is "already_playing", which is why both
        // words are accepted.
        QTRY_VERIFY_WITH_TIMEOUT(
            (results << run(p.get(), autoPlayLiveStreamScriptSource()).toString()).last() == QLatin1String("playing")
                || results.last() == QLatin1String("already_playing"),
            kWaitMs);
        // The video is paused at the first call, so that call can only start it; playing is
        // reported by a later one.
        QCOMPARE(results.first(), QStringLiteral("attempted"));
        QCOMPARE(page_(p.get(), QStringLiteral("var v = document.getElementById('v'); !v.paused && v.muted")),
                 QVariant(true));
        QCOMPARE(run(p.get(), autoPlayLiveStreamScriptSource()), QVariant(QStringLiteral("already_playing")));
        QCOMPARE(run(p.get(), autoPlayLiveStreamScriptSource()), QVariant(QStringLiteral("already_playing")));
    }

    // Only the third button may be clicked. The first has a play button's class but is labelled
    // Pause, and the second has a play label but measures just 10x10. No video is present, so no
    // attempt can end in playing.
    void autoplayClicksAPlayButtonAtMostTwice()
    {
        m_server.route(QStringLiteral("/buttons.html"), NimbLoopbackHttpServer::Response::ok(page(
            "<button aria-label=\"Pause\" class=\"vjs-big-play-button\" style=\"width:60px;height:60px\""
            " onclick=\"window.pauses=(window.pauses||0)+1\">II</button>"
            "<button aria-label=\"Oynat\" id=\"tiny\" style=\"width:10px;height:10px\""
            " onclick=\"window.tinyClicks=(window.tinyClicks||0)+1\"></button>"
            "<button aria-label=\"Play\" id=\"play\" style=\"width:60px;height:60px\""
            " onclick=\"window.plays=(window.plays||0)+1\">&#9654;</button>"), "text/html"));
        std::unique_ptr<QWebEnginePage> p(openPage(QStringLiteral("/buttons.html")));
        QVERIFY(p);
        QStringList results;
        // Two runs use up the clicks and two more show that the limit holds: the answer changes
        // from "clicked_play" to "attempted".
        for (int i = 0; i < 4; ++i)
            results << run(p.get(), autoPlayLiveStreamScriptSource()).toString();
        QCOMPARE(results, (QStringList{QStringLiteral("clicked_play"), QStringLiteral("clicked_play"),
                                       QStringLiteral("attempted"), QStringLiteral("attempted")}));
        // The inline onclick handlers count in the page's own world, so the counters are read
        // there. The order is play, pause, tiny: "2,0,0".
        QCOMPARE(page_(p.get(), QStringLiteral("[window.plays || 0, window.pauses || 0, window.tinyClicks || 0].join()")),
                 QVariant(QStringLiteral("2,0,0")));
        QCOMPARE(page_(p.get(), QStringLiteral("document.getElementById('play').getAttribute('data-nimbtv-play-clicks')")),
                 QVariant(QStringLiteral("2")));
    }

    void muteSetsEveryMediaElement()
    {
        m_server.route(QStringLiteral("/media.html"), NimbLoopbackHttpServer::Response::ok(page(
            "<video id=\"v\"></video><audio id=\"a\"></audio>"), "text/html"));
        std::unique_ptr<QWebEnginePage> p(openPage(QStringLiteral("/media.html")));
        QVERIFY(p);
        // Gives one "muted:volume" pair per element, video first, for example
        // "true:0.25,true:0.5".
        const QString state = QStringLiteral(
            "['v', 'a'].map(function (id) { var m = document.getElementById(id); return m.muted + ':' + m.volume; }).join()");
        // Two different volumes show that muting leaves each one alone. Both values are exact in
        // binary, so their text form compares reliably.
        page_(p.get(), QStringLiteral("document.getElementById('v').volume = 0.25; document.getElementById('a').volume = 0.5; true"));
        QCOMPARE(run(p.get(), setMediaMutedScriptSource(true)), QVariant(true));
        QCOMPARE(page_(p.get(), state), QVariant(QStringLiteral("true:0.25,true:0.5")));
        // The script returns the state it was asked for, so false is success here. Unmuting also
        // raises both volumes to 1 instead of restoring 0.25 and 0.5.
        QCOMPARE(run(p.get(), setMediaMutedScriptSource(false)), QVariant(false));
        QCOMPARE(page_(p.get(), state), QVariant(QStringLiteral("false:1,false:1")));
        // The last requested state is also kept as a flag in the shield's world, which is why
        // run() reads it and not page_().
        QCOMPARE(run(p.get(), QStringLiteral("window.__nimbTVForceMuted")), QVariant(false));
    }

    void subframeScriptActsOnlyInFrames()
    {
        // The same button is placed in the main page and in the frame, so the only difference the
        // script can act on is where it runs.
        const QByteArray button = "<button aria-label=\"Play\" id=\"play\" style=\"width:60px;height:60px\">&#9654;</button>";
        m_server.route(QStringLiteral("/frame.html"), NimbLoopbackHttpServer::Response::ok(page(button), "text/html"));
        m_server.route(QStringLiteral("/framed.html"), NimbLoopbackHttpServer::Response::ok(page(
            button + "<iframe id=\"f\" src=\"/frame.html\" style=\"width:320px;height:200px\"></iframe>"), "text/html"));
        // Running on subframes adds the frames but does not leave out the main frame, so the
        // script itself has to tell them apart.
        std::unique_ptr<QWebEnginePage> p(openPage(QStringLiteral("/framed.html"), {
            userScript(QStringLiteral("subframe"), subframeAutoPlayUserScriptSource(), QWebEngineScript::DocumentReady, true),
        }));
        QVERIFY(p);
        // Reading contentDocument works because both pages come from the same origin. The result
        // moves from 'no frame yet' through null to "1" and "2" as the frame loads and its button
        // is clicked.
        const QString frameClicks = QStringLiteral(
            "var b = document.getElementById('f').contentDocument.getElementById('play');"
            "b ? b.getAttribute('data-nimbtv-play-clicks') : 'no frame yet'");
        // Two attempts in the frame (neither finds a video playing), then none.
        QTRY_COMPARE_WITH_TIMEOUT(page_(p.get(), frameClicks), QVariant(QStringLiteral("2")), kWaitMs);
        // Reaching 2 does not prove that the clicking has stopped, so the test waits another
        // second and a half for a possible third click.
        QTest::qWait(1500);
        QCOMPARE(page_(p.get(), frameClicks), QVariant(QStringLiteral("2")));
        QCOMPARE(page_(p.get(), QStringLiteral("document.getElementById('play').hasAttribute('data-nimbtv-play-clicks')")),
                 QVariant(false));
        // In the main frame the script must give up before it sets its own scheduling flag, not
        // merely before it clicks.
        QCOMPARE(run(p.get(), QStringLiteral("typeof window.__nimbTVSubframeAutoPlayScheduled")),
                 QVariant(QStringLiteral("undefined")));
    }

    void cleanupTestCase()
    {
        // Pages go before their profile.
        const auto pages = findChildren<QWebEnginePage *>();
        // findChildren returned a separate list, so deleting the pages, which changes the object's
        // children, does not disturb the loop.
        qDeleteAll(pages);
        delete m_profile;
        m_profile = nullptr;
    }
};

int main(int argc, char *argv[])
{
    NimbTestEnvironment::install();
    // Chromium refuses to run its sandbox as root; only this test process
    // (run as root under CI) goes without it.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Qt WebEngine needs shared OpenGL contexts, and the attribute only takes effect if it is set
    // before the application object is built.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QGuiApplication app(argc, argv);
    // Declared after the application, so it is destroyed first, while Qt is still running.
    TestWebAdShieldScripts tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_web_ad_shield_scripts.moc"
