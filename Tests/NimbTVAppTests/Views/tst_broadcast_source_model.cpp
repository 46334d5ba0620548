// The stage's source picker reads the sources of what plays through
// TVBroadcastSourceListModel: rows follow the channel and mirror on the stage,
// the playing one is marked, and choosing a row (or the next) switches the stage;
// a channel with an official web player has a web row that opens it.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "TVBroadcastSourceListModel.h"
#include "TVMultiviewController.h"
#include "TVSlotPlayer.h"
#include "TVWorldController.h"
#include "WorldIPTVCountry.h"

#include <NimbTestMain.h>

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// The id goes into the URL path and, upper-cased, becomes the name: "abc" gives a channel named
// "ABC". Without a webPage the channel carries only its streams. The country is always DE, which
// the flag check of the twin test relies on.
WorldIPTVChannel mirrored(const QString &id, int mirrors, const std::optional<QString> &webPage = std::nullopt)
{
    QList<WorldIPTVStream> streams;
    for (int i = 0; i < mirrors; ++i) {
        WorldIPTVStream s;
        s.url = u"http://127.0.0.1:9/%1/%2.m3u8"_s.arg(id).arg(i);
        streams << s;
    }
    return WorldIPTVChannel::make(id, id.toUpper(), {}, u"DE"_s, { u"general"_s }, std::nullopt, std::nullopt, streams,
        std::nullopt, webPage, std::nullopt, false, std::nullopt, std::nullopt);
}

// Reads the kinds in row order, so one comparison checks the number of sources, their kinds and
// their order.
QStringList kinds(const TVBroadcastSourceListModel &model)
{
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out << model.data(model.index(row), TVBroadcastSourceListModel::KindRole).toString();
    return out;
}

// One flag per row, so comparing the list also proves that no second row stays marked after a
// switch.
QList<bool> activeMarks(const TVBroadcastSourceListModel &model)
{
    QList<bool> marks;
    for (int row = 0; row < model.rowCount(); ++row)
        marks << model.data(model.index(row), TVBroadcastSourceListModel::IsActiveRole).toBool();
    return marks;
}

} // namespace

// Each test builds its own fixture and model, so nothing carries over between tests. The model is
// declared after the fixture and is therefore destroyed first, while the view model it was given
// still exists.
class TestBroadcastSourceModel : public QObject
{
    Q_OBJECT

private slots:
    void rowsFollowTheStageAndChoosingSwitches()
    {
        ops::Fixture fx(ops::library({}));
        fx.vm->storeLanguage(NimbLanguage::en);
        TVBroadcastSourceListModel model;
        model.setViewModel(fx.vm.get());
        // With an empty library nothing plays, so there are no rows and the badge has no counter.
        QCOMPARE(model.count(), 0);
        QCOMPARE(model.badge(), u"Source"_s);

        const WorldIPTVChannel channel = mirrored(u"abc"_s, 3);
        fx.vm->stage()->tuneWorldChannel(channel, 0);
        // Checked straight after tuning, without waiting: the model has to update before the call
        // returns to the test.
        QCOMPARE(model.count(), 3);
        QCOMPARE(model.data(model.index(1), TVBroadcastSourceListModel::KindRole).toString(), u"iptv"_s);
        QCOMPARE(model.data(model.index(1), TVBroadcastSourceListModel::HostLabelRole).toString(), u"127.0.0.1"_s);
        QCOMPARE(activeMarks(model), QList<bool>({ true, false, false }));
        // The badge counts from one while the stream index counts from zero, so index 0 of three
        // mirrors reads 1/3.
        QCOMPARE(model.badge(), u"Source 1/3"_s);
        QCOMPARE(model.activeSourceID(), model.data(model.index(0), TVBroadcastSourceListModel::SourceIDRole).toString());

        // Created after the first tune, so the spy counts only what the choice below emits.
        QSignalSpy changed(&model, &TVBroadcastSourceListModel::sourcesChanged);
        model.choose(model.data(model.index(2), TVBroadcastSourceListModel::SourceIDRole).toString());
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), 2);
        // The index alone could move without the picture following, so the player's URL is
        // compared too.
        QCOMPARE(fx.vm->stage()->primarySlot()->currentStreamURL(), std::optional(QUrl(channel.streams.at(2).url)));
        QCOMPARE(activeMarks(model), QList<bool>({ false, false, true }));
        QCOMPARE(model.badge(), u"Source 3/3"_s);
        QVERIFY(!changed.isEmpty());

        model.chooseNext(); // wraps to the first
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), 0);
        QCOMPARE(activeMarks(model), QList<bool>({ true, false, false }));

        model.choose(u"iptv:http://127.0.0.1:9/elsewhere.m3u8"_s); // not listed: nothing
        // Index 0 was already playing, so an unknown ID must leave both the stage and its mirror
        // as they were.
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), 0);

        fx.vm->storeLanguage(NimbLanguage::tr);
        // Only the wording follows the language; the position stays 1/3.
        QCOMPARE(model.badge(), u"Kaynak 1/3"_s);

        fx.vm->stage()->tuneWorldChannel(mirrored(u"one"_s, 1), 0);
        // The rows of the old channel are replaced, not added to: one row, not four.
        QCOMPARE(model.count(), 1);
        QCOMPARE(activeMarks(model), QList<bool>({ true }));
    }

    // The web row of a world channel on the stage: choosing it opens the
    // official web player (the badge says so and the row is marked); choosing
    // a stream row closes it again. A page that is no web page has no row.
    void webRowOfAWorldChannel_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("expectedKinds");
        // The web row comes after both mirrors, which is why the test below addresses it as row 2.
        QTest::newRow("https page") << u"https://tv.example.invalid/abc"_s
                                    << QStringList({ u"iptv"_s, u"iptv"_s, u"web"_s });
        QTest::newRow("file page: no web row") << u"file:///tmp/abc.html"_s << QStringList({ u"iptv"_s, u"iptv"_s });
    }

    void webRowOfAWorldChannel()
    {
        QFETCH(QString, page);
        QFETCH(QStringList, expectedKinds);
        ops::Fixture fx(ops::library({}));
        fx.vm->storeLanguage(NimbLanguage::en);
        TVBroadcastSourceListModel model;
        model.setViewModel(fx.vm.get());
        const WorldIPTVChannel channel = mirrored(u"abc"_s, 2, page);
        fx.vm->stage()->tuneWorldChannel(channel, 0);
        QCOMPARE(kinds(model), expectedKinds);
        // Without a web row there is no row 2, so the steps below have nothing to choose.
        if (!expectedKinds.contains(u"web"_s))
            return;
        QCOMPARE(model.data(model.index(2), TVBroadcastSourceListModel::TitleRole).toString(),
            u"Official Web Player · tv.example.invalid"_s);

        model.choose(model.data(model.index(2), TVBroadcastSourceListModel::SourceIDRole).toString());
        QCOMPARE(fx.vm->stage()->activeWebBroadcastURL(), std::optional(QUrl(page)));
        // The page takes the place of the stream: the primary slot must hold no URL while the web
        // player is open.
        QVERIFY(!fx.vm->stage()->primarySlot()->currentStreamURL());
        QCOMPARE(activeMarks(model), QList<bool>({ false, false, true }));
        QCOMPARE(model.badge(), u"Source: Web"_s);
        fx.vm->storeLanguage(NimbLanguage::tr);
        QCOMPARE(model.badge(), u"Kaynak: Web"_s);

        // Row 1 rather than the mirror tuned at first, so the test shows that the chosen stream
        // plays and not merely that the earlier one came back.
        model.choose(model.data(model.index(1), TVBroadcastSourceListModel::SourceIDRole).toString());
        QVERIFY(!fx.vm->stage()->activeWebBroadcastURL());
        QCOMPARE(fx.vm->stage()->primarySlot()->currentStreamURL(), std::optional(QUrl(channel.streams.at(1).url)));
        QCOMPARE(activeMarks(model), QList<bool>({ false, true, false }));
    }

    // A profile channel whose catalog twin has a web player lists it; choosing
    // it shows the page on the stage (the main tile of a wall) titled with the
    // channel's flag and name, without making the twin the stage's world channel.
    void webRowOfAProfileChannelsTwin_data()
    {
        QTest::addColumn<bool>("dual");
        QTest::newRow("single: the stage") << false;
        QTest::newRow("dual: the main tile") << true;
    }

    void webRowOfAProfileChannelsTwin()
    {
        QFETCH(bool, dual);
        TVChannel own = ops::channel(u"Abc"_s);
        // The guide ID and country equal the catalog channel's id and country, and the names
        // differ only in case: "Abc" here, "ABC" there.
        own.epgChannelID = u"abc"_s;
        own.countryCode = u"DE"_s;
        ops::Fixture fx(ops::library({ own }, own.id));
        fx.vm->storeLanguage(NimbLanguage::en);
        WorldIPTVCatalogSnapshot catalog;
        catalog.channels = { mirrored(u"abc"_s, 1, u"https://tv.example.invalid/abc"_s) };
        // The catalog is in place before the model gets its view model, so the twin is already
        // known when the rows are first read.
        fx.vm->world()->setWorldCatalog(catalog);
        TVBroadcastSourceListModel model;
        model.setViewModel(fx.vm.get());
        // The twin has a single mirror, so the other iptv row is the profile channel's own source;
        // the web page comes last.
        QCOMPARE(kinds(model), QStringList({ u"iptv"_s, u"iptv"_s, u"web"_s }));
        // The layout changes after the rows were read, so the choice below has to go by the layout
        // in force when it is made.
        if (dual)
            fx.vm->multiview()->storeMultiviewLayout(MultiviewLayout::dual);

        model.choose(model.data(model.index(2), TVBroadcastSourceListModel::SourceIDRole).toString());
        const QUrl page(u"https://tv.example.invalid/abc"_s);
        if (dual) {
            // On a wall the page belongs to tile 0 and the stage's own web URL stays unset; in the
            // single layout it is the other way round, with the stage holding the page.
            QVERIFY(!fx.vm->stage()->activeWebBroadcastURL());
            QCOMPARE(fx.vm->multiview()->multiviewWebURLs().value(0), page);
        } else {
            QCOMPARE(fx.vm->stage()->activeWebBroadcastURL(), std::optional(page));
            // The title uses the profile channel's spelling "Abc", not the twin's "ABC".
            QCOMPARE(fx.vm->stage()->activeWebBroadcastTitle(), std::optional(WorldIPTVCountryHelper::flag(u"DE"_s) + u" Abc"_s));
            QCOMPARE(model.badge(), u"Source: Web"_s);
        }
        // Holds in both layouts: opening the twin's page must not turn the profile channel into a
        // world channel.
        QVERIFY(!fx.vm->stage()->activeWorldChannel());
        QCOMPARE(fx.vm->toastMessage(), std::optional(u"✓ Abc · Official Web Player"_s));
    }
};

NIMB_TEST_GUILESS_MAIN(TestBroadcastSourceModel)
#include "tst_broadcast_source_model.moc"
