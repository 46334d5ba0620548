/*
 * Checks the JSON writer against two references: exact expected bytes, and Qt's own parser, which
 * must read the text back to an equal value. A row's value goes through appendValue() at indent
 * level 0, is compared with its bytes where these are given, and is then parsed. The later slots
 * cover what single values can't show: a whole document with its final newline, and an array put
 * together by joinArray() from pieces rendered one by one.
 */
#include "NimbTestMain.h"
#include "TVJsonText.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <limits>

class TestJsonText : public QObject
{
    Q_OBJECT

private slots:
    void valuesSurviveQtsParser_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QByteArray>("text"); // the rendered value; empty: not checked

        QTest::newRow("quote and backslash") << QJsonValue("say \"hi\" \\ bye") << QByteArray(R"("say \"hi\" \\ bye")");
        QTest::newRow("control characters") << QJsonValue(QString::fromUtf8("a\tb\nc\x01\x1f\r\b\f"))
                                            << QByteArray(R"("a\tb\nc\u0001\u001f\r\b\f")");
        QTest::newRow("slash stays") << QJsonValue("https://a/b") << QByteArray(R"("https://a/b")");
        QTest::newRow("Turkish and emoji") << QJsonValue(QString::fromUtf8("Çocuk İzle 📺")) << QByteArray("\"Çocuk İzle 📺\"");
        QTest::newRow("two-byte and three-byte") << QJsonValue(QString::fromUtf8("é€")) << QByteArray("\"é€\"");
        // Half a surrogate pair has no UTF-8 form, so it must be written as an escape to survive,
        // unlike the complete pair of the emoji above, which stays as plain UTF-8.
        QTest::newRow("lone high surrogate") << QJsonValue(QString(QChar(0xD83D)) + "x") << QByteArray(R"("\ud83dx")");
        QTest::newRow("lone low surrogate") << QJsonValue(QString(QChar(0xDC00))) << QByteArray(R"("\udc00")");
        // A whole double is written without a decimal point or exponent, the same as an integer.
        QTest::newRow("integral double") << QJsonValue(1800.0) << QByteArray("1800");
        QTest::newRow("fraction") << QJsonValue(3725.5) << QByteArray("3725.5");
        QTest::newRow("shortest form") << QJsonValue(0.1) << QByteArray("0.1");
        QTest::newRow("negative") << QJsonValue(-2.25) << QByteArray("-2.25");
        QTest::newRow("large integer") << QJsonValue(qint64(1) << 62) << QByteArray("4611686018427387904");
        QTest::newRow("qint64 max") << QJsonValue(std::numeric_limits<qint64>::max()) << QByteArray("9223372036854775807");
        QTest::newRow("huge double") << QJsonValue(1e300) << QByteArray("1e+300");
        // The smallest positive double. No text is given, so only the way back through the parser
        // is checked: it must not come back as zero.
        QTest::newRow("tiny double") << QJsonValue(5e-324) << QByteArray();
        QTest::newRow("booleans and null") << QJsonValue(QJsonArray{true, false, QJsonValue()}) << QByteArray("[\n  true,\n  false,\n  null\n]");
        QTest::newRow("empty containers") << QJsonValue(QJsonObject{{"a", QJsonArray()}, {"b", QJsonObject()}})
                                          << QByteArray("{\n  \"a\": [],\n  \"b\": {}\n}");
        // QJsonObject keeps its keys sorted, so "a" is written before "z" although "z" is given
        // first.
        QTest::newRow("nesting")
            << QJsonValue(QJsonObject{{"z", 1}, {"a", QJsonArray{QJsonObject{{"k", "v"}}}}})
            << QByteArray("{\n  \"a\": [\n    {\n      \"k\": \"v\"\n    }\n  ],\n  \"z\": 1\n}");
    }

    void valuesSurviveQtsParser()
    {
        QFETCH(QJsonValue, value);
        QFETCH(QByteArray, text);
        QByteArray rendered;
        TVJsonText::appendValue(rendered, value, 0);
        if (!text.isEmpty())
            QCOMPARE(rendered, text);
        // A QJsonDocument holds an array or an object at its top, so a bare string or number is
        // wrapped in brackets before parsing.
        const QJsonDocument parsed = QJsonDocument::fromJson("[" + rendered + "]");
        QVERIFY2(!parsed.isNull(), rendered.constData());
        QCOMPARE(parsed.array().first(), value);
    }

    void nonFiniteNumbersBecomeNull()
    {
        QByteArray rendered;
        // JSON has no way to write infinity; null keeps the rest of the text parseable.
        TVJsonText::appendValue(rendered, QJsonValue(std::numeric_limits<double>::infinity()), 0);
        QCOMPARE(rendered, QByteArray("null"));
    }

    void wholeDocumentsMatchQtsReading()
    {
        const QJsonObject object{{"b", QJsonArray{1, 2.5, "x"}}, {"a", QJsonObject{{"d", true}, {"c", QJsonValue()}}}};
        const QByteArray text = TVJsonText::document(object);
        QVERIFY(text.endsWith("}\n"));
        QCOMPARE(QJsonDocument::fromJson(text).object(), object);
    }

    void joinedPiecesEqualTheWholeArray()
    {
        const QJsonArray array{QJsonObject{{"n", 1}}, QJsonObject{{"n", 2}}, "three"};
        QByteArray whole;
        // The array sits at level 3, so its elements have to be rendered at level 4. joinArray()
        // is given the array's own level and takes the pieces as already indented; other levels
        // would change the whitespace and break the match.
        TVJsonText::appendValue(whole, array, 3);
        QList<QByteArray> pieces;
        for (const QJsonValue &element : array) {
            QByteArray piece;
            TVJsonText::appendValue(piece, element, 4);
            pieces << piece;
        }
        QByteArray joined;
        TVJsonText::joinArray(joined, pieces, 3);
        QCOMPARE(joined, whole);
        QByteArray empty;
        // No pieces must give the short form, without a line break between the brackets, as
        // appendValue() writes an empty array.
        TVJsonText::joinArray(empty, {}, 3);
        QCOMPARE(empty, QByteArray("[]"));
    }
};

NIMB_TEST_GUILESS_MAIN(TestJsonText)
#include "tst_json_text.moc"
