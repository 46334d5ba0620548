// The symbol names the engine hands the views (a world category's symbol, the
// symbol suggested for a new channel) against the kit's symbol table: a name
// the table does not know draws an empty square in the atlas, the world tab,
// the globe drawer and the channel list.

#include "NimbSymbolImageProvider.h"
#include "NimbTestEnvironment.h"
#include "NimbTestMain.h"
#include "TVChannel.h"
#include "TVGuideHelper.h"
#include "WorldIPTVCountry.h"

#include <QDir>
#include <QPainter>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestViewSymbols : public QObject
{
    Q_OBJECT
private slots:
    void symbolsResolve_data();
    void symbolsResolve();
};

void TestViewSymbols::symbolsResolve_data()
{
    QTest::addColumn<QString>("symbol");

    // Every category the catalog names, and one it does not (the default symbol).
    for (const QString &id : WorldIPTVCategory::knownIDs())
        QTest::addRow("category %s", qPrintable(id)) << WorldIPTVCategory::symbolName(id);
    QTest::newRow("unknown category") << WorldIPTVCategory::symbolName(u"no-such-category"_s);

    // A new channel's symbol: by its kind, and by the words of a topic.
    const struct
    {
        const char *text;
        TVChannelSourceKind kind;
    } channels[] = {
        {"live news", TVChannelSourceKind::youtubeLive},
        {"http://127.0.0.1/a.m3u8", TVChannelSourceKind::iptvStream},
        {"https://www.twitch.tv/someone", TVChannelSourceKind::twitchOrExternalLive},
        {"/home/user/Videos", TVChannelSourceKind::localFolder},
        {"space telescope", TVChannelSourceKind::youtubeInterest},
        {"tech talks", TVChannelSourceKind::youtubeInterest},
        {"lofi music", TVChannelSourceKind::youtubeInterest},
        {"world news", TVChannelSourceKind::youtubeInterest},
        {"nature documentaries", TVChannelSourceKind::youtubeInterest},
        {"gaming", TVChannelSourceKind::youtubeInterest},
        {"futbol", TVChannelSourceKind::youtubeHandleOrPlaylist},
        {"yemek tarifleri", TVChannelSourceKind::youtubeInterest},
        {"sinema", TVChannelSourceKind::youtubeInterest},
        {"araba", TVChannelSourceKind::youtubeInterest},
        {"cats", TVChannelSourceKind::youtubeInterest},
    };
    for (const auto &c : channels)
        QTest::addRow("channel \"%s\" (%s)", c.text, qPrintable(rawValue(c.kind)))
            << TVGuideHelper::suggestedSymbol(QString::fromUtf8(c.text), c.kind);
}

void TestViewSymbols::symbolsResolve()
{
    QFETCH(QString, symbol);
    QVERIFY(!symbol.isEmpty());
    const NimbSymbolPaths::Symbol *drawn = NimbSymbolPaths::find(symbol);
    QVERIFY2(drawn, qPrintable(symbol + u" is not in the symbol table"_s));
    QVERIFY2(!drawn->path.isEmpty(), qPrintable(symbol));
    // Drawn as the views draw it: something shows. (Kept, white on the dark
    // ground of the views, for a look at the whole set.)
    const QImage image = NimbSymbolImageProvider::imageFor(symbol + u"/FFFFFFFF/1.6"_s, 48);
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 128 ? 1 : 0;
    QVERIFY2(inked > 40, qPrintable(symbol));
    QImage shown(image.size(), QImage::Format_ARGB32);
    shown.fill(QColor(10, 16, 38));
    QPainter(&shown).drawImage(0, 0, image);
    shown.save(QDir(NimbTestEnvironment::screenshotDir()).filePath(u"symbol-%1.png"_s.arg(symbol)));
}

NIMB_TEST_GUILESS_MAIN(TestViewSymbols)
#include "tst_view_symbols.moc"
