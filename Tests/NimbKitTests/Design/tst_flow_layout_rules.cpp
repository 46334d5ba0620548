// The wrapping row layout's sizing and placement, including where the two
// deliberately disagree (placement tolerates half a point of overshoot).
#include "NimbFlowLayoutRules.h"
#include "NimbTestMain.h"

#include <QtTest>

#include <limits>

using Sizes = QList<QSizeF>;
using Points = QList<QPointF>;
// Lets an optional width travel through the QVariant-based test table. An empty optional means an
// open width, which is not the same as a width of 0.
Q_DECLARE_METATYPE(std::optional<qreal>)

class TestFlowLayoutRules : public QObject
{
    Q_OBJECT
private slots:
    void sizing_data();
    void sizing();
    void placement_data();
    void placement();
};

// A finite width is returned unchanged, whether the rows fill it or not. An open or infinite one
// yields the width of the single row.
void TestFlowLayoutRules::sizing_data()
{
    QTest::addColumn<std::optional<qreal>>("width");
    QTest::addColumn<Sizes>("sizes");
    QTest::addColumn<QSizeF>("expected");
    const qreal inf = std::numeric_limits<qreal>::infinity();
    // spacing 4, line spacing 6 in every row
    QTest::newRow("empty, finite width") << std::optional<qreal>(120) << Sizes {} << QSizeF(120, 0);
    QTest::newRow("empty, open width") << std::optional<qreal>() << Sizes {} << QSizeF(0, 0);
    // 50 + 4 + 60 + 4 + 70 = 188, and the row is as tall as its tallest item, 12.
    QTest::newRow("open width never wraps, no trailing spacing")
        << std::optional<qreal>() << Sizes { { 50, 10 }, { 60, 12 }, { 70, 8 } } << QSizeF(188, 12);
    QTest::newRow("infinite width is open")
        << std::optional<qreal>(inf) << Sizes { { 50, 10 }, { 60, 12 } } << QSizeF(114, 12);
    QTest::newRow("finite width answers its own width")
        << std::optional<qreal>(500) << Sizes { { 20, 10 } } << QSizeF(500, 10);
    // The first two items take 40 + 4 + 40 = 84. The third would end at 128, past 100, and starts
    // a second row.
    QTest::newRow("two rows: 20 + 6 + 5")
        << std::optional<qreal>(100) << Sizes { { 40, 10 }, { 40, 20 }, { 40, 5 } } << QSizeF(100, 31);
    // A row accepts its first item whatever its width, so no empty row or line spacing is added
    // above it.
    QTest::newRow("too wide first subview stays on its row")
        << std::optional<qreal>(30) << Sizes { { 80, 10 } } << QSizeF(30, 10);
    // Three rows of 10 with two gaps of 6 make 42.
    QTest::newRow("zero width: a row each")
        << std::optional<qreal>(0) << Sizes { { 10, 10 }, { 10, 10 }, { 10, 10 } } << QSizeF(0, 42);
    QTest::newRow("exact fit stays") << std::optional<qreal>(84) << Sizes { { 40, 10 }, { 40, 10 } } << QSizeF(84, 10);
    // 40 + 4 + 40.3 = 84.3 is over 84, and sizing has no tolerance, so the height is 10 + 6 + 10 =
    // 26.
    QTest::newRow("overshoot of 0.3 wraps when sizing")
        << std::optional<qreal>(84) << Sizes { { 40, 10 }, { 40.3, 10 } } << QSizeF(84, 26);
}

void TestFlowLayoutRules::sizing()
{
    QFETCH(std::optional<qreal>, width);
    QFETCH(Sizes, sizes);
    QFETCH(QSizeF, expected);
    QCOMPARE(NimbFlowLayoutRules::sizeThatFits(width, sizes, 4, 6), expected);
}

void TestFlowLayoutRules::placement_data()
{
    QTest::addColumn<QRectF>("bounds");
    QTest::addColumn<Sizes>("sizes");
    QTest::addColumn<Points>("expected");
    QTest::newRow("one row from the bounds' origin")
        << QRectF(10, 20, 200, 50) << Sizes { { 40, 10 }, { 30, 12 } } << Points { { 10, 20 }, { 54, 20 } };
    // The second row starts at 20 + 6 = 26, measured from the taller neighbour and not from the
    // first item. The fourth item fits behind the third, at 40 + 4 = 44.
    QTest::newRow("wrap below the tallest of the row")
        << QRectF(0, 0, 100, 50) << Sizes { { 40, 10 }, { 40, 20 }, { 40, 5 }, { 10, 5 } }
        << Points { { 0, 0 }, { 44, 0 }, { 0, 26 }, { 44, 26 } };
    // 84.3 lies within 84 + 0.5, so the same items that wrap when sized share a row here.
    QTest::newRow("overshoot of 0.3 stays when placing")
        << QRectF(0, 0, 84, 50) << Sizes { { 40, 10 }, { 40.3, 10 } } << Points { { 0, 0 }, { 44, 0 } };
    // 84.6 exceeds 84.5, so the item moves down to 10 + 6 = 16.
    QTest::newRow("overshoot of 0.6 wraps")
        << QRectF(0, 0, 84, 50) << Sizes { { 40, 10 }, { 40.6, 10 } } << Points { { 0, 0 }, { 0, 16 } };
    QTest::newRow("too wide first subview overflows its row")
        << QRectF(0, 0, 30, 50) << Sizes { { 80, 10 }, { 10, 10 } } << Points { { 0, 0 }, { 0, 16 } };
}

void TestFlowLayoutRules::placement()
{
    QFETCH(QRectF, bounds);
    QFETCH(Sizes, sizes);
    QFETCH(Points, expected);
    QCOMPARE(NimbFlowLayoutRules::placements(bounds, sizes, 4, 6), expected);
}

NIMB_TEST_GUILESS_MAIN(TestFlowLayoutRules)
#include "tst_flow_layout_rules.moc"
