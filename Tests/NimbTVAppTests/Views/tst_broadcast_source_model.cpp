// The stage's source picker reads the sources of what plays through
// TVBroadcastSourceListModel: rows follow the channel and mirror on the stage,
// the playing one is marked, and choosing a row (or the next) switches the stage.

#include "../ViewModel/ViewModelOpsFixture.h"
#include "TVStageController.h"
#include "TVBroadcastSourceListModel.h"
#include "TVSlotPlayer.h"

#include <NimbTestMain.h>

#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

WorldIPTVChannel mirrored(const QString &id, int mirrors)
{
    QList<WorldIPTVStream> streams;
    for (int i = 0; i < mirrors; ++i) {
        WorldIPTVStream s;
        s.url = u"http://127.0.0.1:9/%1/%2.m3u8"_s.arg(id).arg(i);
        streams << s;
    }
    return WorldIPTVChannel::make(id, id.toUpper(), {}, u"DE"_s, { u"general"_s }, std::nullopt, std::nullopt, streams,
        std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt);
}

QList<bool> activeMarks(const TVBroadcastSourceListModel &model)
{
    QList<bool> marks;
    for (int row = 0; row < model.rowCount(); ++row)
        marks << model.data(model.index(row), TVBroadcastSourceListModel::IsActiveRole).toBool();
    return marks;
}

} // namespace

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
        QCOMPARE(model.count(), 0);
        QCOMPARE(model.badge(), u"Source"_s);

        const WorldIPTVChannel channel = mirrored(u"abc"_s, 3);
        fx.vm->stage()->tuneWorldChannel(channel, 0);
        QCOMPARE(model.count(), 3);
        QCOMPARE(model.data(model.index(1), TVBroadcastSourceListModel::KindRole).toString(), u"iptv"_s);
        QCOMPARE(model.data(model.index(1), TVBroadcastSourceListModel::HostLabelRole).toString(), u"127.0.0.1"_s);
        QCOMPARE(activeMarks(model), QList<bool>({ true, false, false }));
        QCOMPARE(model.badge(), u"Source 1/3"_s);
        QCOMPARE(model.activeSourceID(), model.data(model.index(0), TVBroadcastSourceListModel::SourceIDRole).toString());

        QSignalSpy changed(&model, &TVBroadcastSourceListModel::sourcesChanged);
        model.choose(model.data(model.index(2), TVBroadcastSourceListModel::SourceIDRole).toString());
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), 2);
        QCOMPARE(fx.vm->stage()->primarySlot()->currentStreamURL(), std::optional(QUrl(channel.streams.at(2).url)));
        QCOMPARE(activeMarks(model), QList<bool>({ false, false, true }));
        QCOMPARE(model.badge(), u"Source 3/3"_s);
        QVERIFY(!changed.isEmpty());

        model.chooseNext(); // wraps to the first
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), 0);
        QCOMPARE(activeMarks(model), QList<bool>({ true, false, false }));

        model.choose(u"iptv:http://127.0.0.1:9/elsewhere.m3u8"_s); // not listed: nothing
        QCOMPARE(fx.vm->stage()->activeWorldStreamIndex(), 0);

        fx.vm->storeLanguage(NimbLanguage::tr);
        QCOMPARE(model.badge(), u"Kaynak 1/3"_s);

        fx.vm->stage()->tuneWorldChannel(mirrored(u"one"_s, 1), 0);
        QCOMPARE(model.count(), 1);
        QCOMPARE(activeMarks(model), QList<bool>({ true }));
    }
};

NIMB_TEST_GUILESS_MAIN(TestBroadcastSourceModel)
#include "tst_broadcast_source_model.moc"
