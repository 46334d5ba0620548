#include "MultiviewSlotPlanner.h"
#include "NimbTestMain.h"

#include <QTest>

// Channels are written as letter + health mark: "A?" unknown, "B~" checking,
// "C+" healthy, "D-" dead. Ids derive from the letter.
namespace {

QUuid idOf(QChar letter)
{
    return QUuid::createUuidV5(QUuid(), QString(letter));
}

QList<TVChannel> profile(const QString &written)
{
    QList<TVChannel> channels;
    for (const QString &item : written.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        TVChannel channel;
        channel.id = idOf(item[0]);
        channel.name = item.left(1);
        switch (item.at(1).toLatin1()) {
        case '+': channel.healthStatus = TVChannelHealthStatus::healthy; break;
        case '-': channel.healthStatus = TVChannelHealthStatus::dead; break;
        case '~': channel.healthStatus = TVChannelHealthStatus::checking; break;
        default: channel.healthStatus = TVChannelHealthStatus::unknown; break;
        }
        channels.append(channel);
    }
    return channels;
}

QString names(const QList<TVChannel> &channels)
{
    QString out;
    for (const TVChannel &channel : channels)
        out += channel.name;
    return out;
}

QSet<QUuid> ids(const QString &letters)
{
    QSet<QUuid> set;
    for (QChar letter : letters)
        set.insert(idOf(letter));
    return set;
}

std::optional<QUuid> optionalID(const QString &letter)
{
    if (letter.isEmpty())
        return std::nullopt;
    return idOf(letter[0]);
}

// A world channel with one stream (or none), an optional catalog health text, a
// stream marked healthy when `verified`, and its own popularity score.
WorldIPTVChannel world(const QString &id, const QString &country, const QString &catalogHealth = {},
                       bool hasStream = true, bool verified = false, qint64 score = 50)
{
    WorldIPTVChannel channel;
    channel.id = id;
    channel.name = id;
    channel.countryCode = country;
    if (!catalogHealth.isEmpty())
        channel.healthStatus = catalogHealth;
    if (hasStream) {
        WorldIPTVStream stream;
        stream.url = QStringLiteral("http://127.0.0.1/%1.m3u8").arg(id);
        if (verified)
            stream.healthStatus = QStringLiteral("healthy");
        channel.streams.append(stream);
    }
    channel.popularityScore = score;
    return channel;
}

// Stands in for the catalog's popularity engine: the channel's own score,
// lowered by a local dead override, so the test can see what was passed in.
int scoreOf(const WorldIPTVChannel &channel, std::optional<TVChannelHealthStatus> local)
{
    const int base = int(channel.popularityScore.value_or(10));
    return local == TVChannelHealthStatus::dead ? base / 2 : base;
}

QStringList worldIDs(const QList<WorldIPTVChannel> &channels)
{
    QStringList out;
    for (const WorldIPTVChannel &channel : channels)
        out << channel.id;
    return out;
}

} // namespace

class TestMultiviewSlotPlanner : public QObject
{
    Q_OBJECT

private slots:
    void profileOrder_data()
    {
        QTest::addColumn<QString>("channels");
        QTest::addColumn<QString>("startingFrom");
        QTest::addColumn<QString>("excluded");
        QTest::addColumn<QString>("expected");
        QTest::newRow("after B, all unknown") << "A? B? C? D?" << "B" << "" << "CDAB";
        QTest::newRow("healthy first, dead last") << "A- B? C? D+" << "B" << "" << "DCBA";
        QTest::newRow("checking ranks with unknown") << "A~ B? C+ D~" << "" << "" << "CABD";
        QTest::newRow("no start begins at A") << "A? B? C? D?" << "" << "" << "ABCD";
        QTest::newRow("unknown start begins at A") << "A? B? C? D?" << "Z" << "" << "ABCD";
        QTest::newRow("start at last wraps to A") << "A? B? C? D?" << "D" << "" << "ABCD";
        QTest::newRow("excluded healthy never offered") << "A? B+ C? D?" << "A" << "B" << "CDA";
        QTest::newRow("start channel excluded") << "A? B? C? D?" << "B" << "BD" << "CA";
        QTest::newRow("empty list") << "" << "A" << "" << "";
        QTest::newRow("everything excluded") << "A+ B-" << "" << "AB" << "";
    }

    void profileOrder()
    {
        QFETCH(QString, channels);
        QFETCH(QString, startingFrom);
        QFETCH(QString, excluded);
        const QList<TVChannel> result = MultiviewSlotPlanner::orderedPlayableProfileChannels(
            profile(channels), optionalID(startingFrom), ids(excluded));
        QTEST(names(result), "expected");
    }

    void zap_data()
    {
        QTest::addColumn<QString>("channels");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("delta");
        QTest::addColumn<QString>("occupied");
        QTest::addColumn<QString>("expected");
        QTest::newRow("forward to free C") << "A? B? C?" << "B" << 1 << "" << "C";
        QTest::newRow("C shown elsewhere: A") << "A? B? C?" << "B" << 1 << "C" << "A";
        QTest::newRow("C elsewhere, A dead: C anyway") << "A- B? C?" << "B" << 1 << "C" << "C";
        QTest::newRow("A and C dead: neighbour C") << "A- B? C-" << "B" << 1 << "" << "C";
        QTest::newRow("backward neighbour when all dead") << "A- B? C-" << "B" << -1 << "" << "A";
        QTest::newRow("backward without current: last usable")
            << "A? B? C? D-" << "" << -1 << "C" << "B";
        QTest::newRow("backward without current: last") << "A? B? C?" << "" << -1 << "" << "C";
        QTest::newRow("forward without current: first") << "A? B? C?" << "" << 1 << "" << "A";
        QTest::newRow("unknown current moves like none") << "A- B? C?" << "Z" << 1 << "" << "B";
        QTest::newRow("delta 0 moves forward") << "A? B? C?" << "A" << 0 << "" << "B";
        QTest::newRow("delta 5 moves one") << "A? B? C? D?" << "A" << 5 << "" << "B";
        QTest::newRow("delta -3 moves one back") << "A? B? C? D?" << "A" << -3 << "" << "D";
        QTest::newRow("skips dead") << "A? B- C- D?" << "A" << 1 << "" << "D";
        QTest::newRow("all others dead, no current: first") << "A- B-" << "" << 1 << "" << "A";
        QTest::newRow("single channel is current") << "A?" << "A" << 1 << "" << "A";
        QTest::newRow("single dead channel") << "A-" << "" << -1 << "A" << "A";
    }

    void zap()
    {
        QFETCH(QString, channels);
        QFETCH(QString, current);
        QFETCH(int, delta);
        QFETCH(QString, occupied);
        const std::optional<TVChannel> next =
            MultiviewSlotPlanner::nextChannelForSlot(profile(channels), optionalID(current), delta, ids(occupied));
        QVERIFY(next.has_value());
        QTEST(next->name, "expected");
    }

    void zapEmptyListYieldsNothing()
    {
        QVERIFY(!MultiviewSlotPlanner::nextChannelForSlot({}, idOf('A'), 1, {}).has_value());
    }

    void worldChannels_data()
    {
        QTest::addColumn<QList<WorldIPTVChannel>>("catalog");
        QTest::addColumn<QString>("preferred");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<QStringList>("localHealthy");
        QTest::addColumn<QStringList>("localDead");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("preferred country compared upper-cased")
            << QList{world("de1", "DE", {}, true, true, 90), world("tr1", "TR", {}, true, false, 10)}
            << "tr" << QStringList{} << QStringList{} << QStringList{} << 5 << QStringList{"tr1", "de1"};
        QTest::newRow("catalog dead offered only with local healthy")
            << QList{world("a", "TR", "dead"), world("b", "TR", "dead")}
            << "TR" << QStringList{} << QStringList{"b"} << QStringList{} << 5 << QStringList{"b"};
        QTest::newRow("local dead beats catalog healthy")
            << QList{world("a", "TR", "healthy"), world("b", "TR")}
            << "TR" << QStringList{} << QStringList{} << QStringList{"a"} << 5 << QStringList{"b"};
        QTest::newRow("no streams, excluded never offered")
            << QList{world("a", "TR", {}, false, true, 99), world("b", "TR"), world("c", "TR")}
            << "TR" << QStringList{"c"} << QStringList{"a"} << QStringList{} << 5 << QStringList{"b"};
        QTest::newRow("healthy before popular, then score")
            << QList{world("pop", "TR", {}, true, false, 95), world("ok", "TR", {}, true, true, 20),
                     world("mid", "TR", {}, true, false, 60), world("local", "TR", {}, true, false, 15)}
            << "TR" << QStringList{} << QStringList{"local"} << QStringList{} << 10
            << QStringList{"ok", "local", "pop", "mid"};
        QTest::newRow("equal rank keeps catalog order")
            << QList{world("x", "US", {}, true, false, 40), world("y", "US", {}, true, false, 40),
                     world("z", "US", {}, true, false, 40)}
            << "TR" << QStringList{} << QStringList{} << QStringList{} << 10 << QStringList{"x", "y", "z"};
        QTest::newRow("limit 3 of five, preferred first")
            << QList{world("u1", "US", {}, true, true, 99), world("t1", "TR", {}, true, false, 10),
                     world("u2", "US"), world("t2", "TR", {}, true, false, 30), world("u3", "US")}
            << "TR" << QStringList{} << QStringList{} << QStringList{} << 3 << QStringList{"t2", "t1", "u1"};
        QTest::newRow("degraded catalog text still offered")
            << QList{world("a", "TR", "degraded")}
            << "TR" << QStringList{} << QStringList{} << QStringList{} << 1 << QStringList{"a"};
        QTest::newRow("limit 0") << QList{world("a", "TR")} << "TR" << QStringList{} << QStringList{}
                                 << QStringList{} << 0 << QStringList{};
        QTest::newRow("negative limit") << QList{world("a", "TR")} << "TR" << QStringList{} << QStringList{}
                                        << QStringList{} << -2 << QStringList{};
        QTest::newRow("empty catalog") << QList<WorldIPTVChannel>{} << "TR" << QStringList{} << QStringList{}
                                       << QStringList{} << 4 << QStringList{};
    }

    void worldChannels()
    {
        QFETCH(QList<WorldIPTVChannel>, catalog);
        QFETCH(QString, preferred);
        QFETCH(QStringList, excluded);
        QFETCH(QStringList, localHealthy);
        QFETCH(QStringList, localDead);
        QFETCH(int, limit);

        QHash<QString, TVChannelHealthStatus> overrides;
        for (const QString &id : localHealthy)
            overrides.insert(id, TVChannelHealthStatus::healthy);
        for (const QString &id : localDead)
            overrides.insert(id, TVChannelHealthStatus::dead);

        const QList<WorldIPTVChannel> result = MultiviewSlotPlanner::nextPlayableWorldChannels(
            catalog, preferred, QSet<QString>(excluded.begin(), excluded.end()), overrides, limit, scoreOf);
        QTEST(worldIDs(result), "expected");
    }

    void worldScoreReceivesTheLocalOverride()
    {
        QList<std::optional<TVChannelHealthStatus>> seen;
        const auto recordingScore = [&seen](const WorldIPTVChannel &, std::optional<TVChannelHealthStatus> local) {
            seen << local;
            return 50;
        };
        MultiviewSlotPlanner::nextPlayableWorldChannels({world("a", "TR"), world("b", "TR")}, "TR", {},
                                                        {{"b", TVChannelHealthStatus::checking}}, 5, recordingScore);
        QCOMPARE(seen.size(), 2);
        QVERIFY(!seen[0].has_value());
        QCOMPARE(seen[1], std::optional(TVChannelHealthStatus::checking));
    }
};

NIMB_TEST_GUILESS_MAIN(TestMultiviewSlotPlanner)
#include "tst_multiview_slot_planner.moc"
