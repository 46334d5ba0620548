/*
 * Tests the YouTubeSubscriptionsParser at three levels: splitting one row into fields, turning CSV
 * text into entries, and reading a file from disk with its error kinds. The text cases fix which
 * rows are dropped without stopping the parse, and how the address of a kept row is normalised to
 * end in "/videos". The file cases write real files into a temporary folder and also check the
 * error message in both languages.
 */
#include "NimbTestMain.h"
#include "TVSubscriptionsImport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using Entries = QList<YouTubeSubscriptionEntry>;
// Makes the list usable as a table column, which is how the expected entries reach parseCSV().
Q_DECLARE_METATYPE(Entries)

namespace {

YouTubeSubscriptionEntry entry(const QString &id, const QString &url, const QString &title)
{
    return YouTubeSubscriptionEntry{id, url, title};
}

const QString header = "Channel Id,Channel Url,Channel Title";

} // namespace

class TestSubscriptionsImport : public QObject
{
    Q_OBJECT
private slots:
    void parseCSV_data();
    void parseCSV();
    void splitRow_data();
    void splitRow();
    void readFile_data();
    void readFile();
};

void TestSubscriptionsImport::parseCSV_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Entries>("expected");

    // The addresses here end in "/videos" and those in the body below do not: the parser adds the
    // suffix. Entries keep the order of the rows.
    const Entries exported{entry("UCa", "http://www.youtube.com/channel/UCa/videos", "TRT Haber"),
                           entry("UCb", "http://www.youtube.com/channel/UCb/videos", "Spor Saati")};
    const QString body = "UCa,http://www.youtube.com/channel/UCa,TRT Haber\nUCb,http://www.youtube.com/channel/UCb,Spor Saati\n";

    QTest::newRow("export with header") << header + "\n" + body << exported;
    // The first row is dropped only if it is a header, so an export without one loses no channel.
    QTest::newRow("without header") << body << exported;
    // Bare CR must end a line as well. The body is const and replace() works in place, hence the
    // QString copy.
    QTest::newRow("BOM and CR line ends") << QString(QChar(0xFEFF)) + header + "\r" + QString(body).replace('\n', '\r')
                                          << exported;
    QTest::newRow("CRLF line ends") << header + "\r\n" + QString(body).replace("\n", "\r\n") << exported;
    // The mark is removed wherever it stands, not just at the start; otherwise the id would hold
    // an invisible character and differ from "UCa".
    QTest::newRow("BOM inside a field") << "UC" + QString(QChar(0xFEFF)) + "a,http://www.youtube.com/channel/UCa,TRT Haber\n"
                                                  "UCb,http://www.youtube.com/channel/UCb,Spor Saati"
                                        << exported;
    QTest::newRow("header in capitals") << "CHANNEL ID,Channel Url,Channel Title\n" + body << exported;
    QTest::newRow("quoted title keeps its comma")
        << header + "\nUCq,https://youtube.com/channel/UCq,\"Haber, Spor ve Daha\"\n"
        << Entries{entry("UCq", "https://youtube.com/channel/UCq/videos", "Haber, Spor ve Daha")};
    // A quote only switches quoting on or off and is never output, so a doubled quote does not
    // become a literal one: "Say ""hi""" gives Say hi.
    QTest::newRow("doubled quotes vanish") << "UCq,https://y/UCq,\"Say \"\"hi\"\"\""
                                           << Entries{entry("UCq", "https://y/UCq/videos", "Say hi")};
    // The quote and the accent after it form one visible character, which is not a plain quote.
    // Quoting never starts, so the comma splits the field and "y" becomes an ignored fourth
    // column.
    QTest::newRow("quote with a combining mark is text")
        << QString::fromUtf8("UCq,https://y/UCq,\"\u0301x,y")
        << Entries{entry("UCq", "https://y/UCq/videos", QString::fromUtf8("\"\u0301x"))};
    QTest::newRow("address without scheme skipped") << "UCs,www.youtube.com/channel/UCs,NoScheme\n" + body << exported;
    // The scheme is matched without regard to case, but the address is stored as written.
    QTest::newRow("scheme in capitals kept") << "UCc,HTTPS://WWW.YOUTUBE.COM/channel/UCc,Caps"
                                             << Entries{entry("UCc", "HTTPS://WWW.YOUTUBE.COM/channel/UCc/videos", "Caps")};
    QTest::newRow("trailing slashes removed") << "UCt,https://y/c/UCt//,T"
                                              << Entries{entry("UCt", "https://y/c/UCt/videos", "T")};
    QTest::newRow("videos suffix kept") << "UCv,https://y/c/UCv/videos,T"
                                        << Entries{entry("UCv", "https://y/c/UCv/videos", "T")};
    // Unlike the scheme, the suffix is compared by exact case, so "/Videos" does not count as
    // already present.
    QTest::newRow("capital Videos gets a second suffix") << "UCv,https://y/c/UCv/Videos,T"
                                                         << Entries{entry("UCv", "https://y/c/UCv/Videos/videos", "T")};
    QTest::newRow("first row of an id wins") << "UCd,https://y/1,First\nUCd,https://y/2,Second"
                                             << Entries{entry("UCd", "https://y/1/videos", "First")};
    QTest::newRow("ids differ by letter case") << "UCd,https://y/1,First\nucd,https://y/2,Second"
                                               << Entries{entry("UCd", "https://y/1/videos", "First"),
                                                          entry("ucd", "https://y/2/videos", "Second")};
    // An id counts as seen only when its row is accepted; marking it earlier would lose the valid
    // second row.
    QTest::newRow("skipped row does not take its id") << "UCd,y/1,NoScheme\nUCd,https://y/2,Second"
                                                      << Entries{entry("UCd", "https://y/2/videos", "Second")};
    // Trimming has to come before the address is normalised: with the trailing space still there,
    // the final slash would not be found.
    QTest::newRow("fields trimmed") << "  UCw \t,  https://y/w/ ,  Wide Title  "
                                    << Entries{entry("UCw", "https://y/w/videos", "Wide Title")};
    QTest::newRow("extra columns ignored") << "UCx,https://y/x,Title,extra,more"
                                           << Entries{entry("UCx", "https://y/x/videos", "Title")};
    // A row needs at least three fields, so an id and address without a title give nothing.
    QTest::newRow("two fields, blank and space lines skipped") << "UCa,https://y/a\n\n   \n\t\n" << Entries();
    QTest::newRow("empty id or title skipped") << ",https://y/a,Title\nUCe,https://y/e,  \n" << Entries();
    QTest::newRow("empty text") << "" << Entries();
    QTest::newRow("header only") << header + "\r\n" << Entries();
}

void TestSubscriptionsImport::parseCSV()
{
    QFETCH(QString, text);
    QFETCH(Entries, expected);
    const Entries parsed = YouTubeSubscriptionsParser::parseCSV(text);
    // A failed QCOMPARE leaves the function, so the indexing of expected below stays in range.
    QCOMPARE(parsed.size(), expected.size());
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        QCOMPARE(parsed.at(i).channelID, expected.at(i).channelID);
        QCOMPARE(parsed.at(i).channelURL, expected.at(i).channelURL);
        QCOMPARE(parsed.at(i).title, expected.at(i).title);
    }
}

void TestSubscriptionsImport::splitRow_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("fields");
    // An empty line gives a list with one empty field, not an empty list.
    QTest::newRow("empty line is one field") << "" << QStringList{""};
    QTest::newRow("trailing comma") << "a,b," << QStringList{"a", "b", ""};
    QTest::newRow("quoted comma") << "\"a,b\",c" << QStringList{"a,b", "c"};
    QTest::newRow("quotes mid-field") << "x\"y,z\"w,v" << QStringList{"xy,zw", "v"};
    // An unclosed quote is no error; the rest of the line, commas included, becomes the last
    // field.
    QTest::newRow("unclosed quote swallows the rest") << "a,\"b,c" << QStringList{"a", "b,c"};
    // The flag takes four UTF-16 units, so a split that handled units carelessly could break it.
    QTest::newRow("emoji and Turkish intact") << QString::fromUtf8("🇹🇷 Kanal,şğü") << QStringList{QString::fromUtf8("🇹🇷 Kanal"), QString::fromUtf8("şğü")};
}

void TestSubscriptionsImport::splitRow()
{
    QFETCH(QString, line);
    QTEST(YouTubeSubscriptionsParser::splitRow(line), "fields");
}

void TestSubscriptionsImport::readFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes"); // empty name: no file is written
    QTest::addColumn<int>("errorKind");    // -1: reads
    QTest::addColumn<int>("entries");

    // The kinds are held as int so that one column can also carry -1 for success.
    const int unreadable = int(TVSubscriptionsImportError::Kind::unreadable);
    const int notText = int(TVSubscriptionsImportError::Kind::notText);
    const int noChannels = int(TVSubscriptionsImportError::Kind::noChannels);
    // The literals are broken after the hex escapes because the "C" of "Channel" and the "e" after
    // "\xA7" are hex digits and would be read as part of the escape.
    QTest::newRow("export with BOM and CRLF")
        << "subscriptions.csv"
        << QByteArray("\xEF\xBB\xBF" "Channel Id,Channel Url,Channel Title\r\nUCa,http://www.youtube.com/channel/UCa,"
                      "T\xC3\xBCrk\xC3\xA7" "e Kanal\r\n")
        << -1 << 1;
    QTest::newRow("missing file") << "" << QByteArray() << unreadable << 0;
    QTest::newRow("folder") << "folder.csv" << QByteArray() << unreadable << 0;
    // The length is given because the data holds a zero byte; without it QByteArray would stop
    // after 10 of the 12 bytes. 0xFF never occurs in UTF-8.
    QTest::newRow("binary") << "photo.csv" << QByteArray("\x89PNG\r\n\x1a\n\xff\xfe\x00\x01", 12) << notText << 0;
    QTest::newRow("header only") << "subscriptions.csv" << QByteArray("Channel Id,Channel Url,Channel Title\n")
                                 << noChannels << 0;
    // Zero bytes are still readable text, so the error is about missing channels, not about the
    // file.
    QTest::newRow("empty file") << "subscriptions.csv" << QByteArray() << noChannels << 0;
}

void TestSubscriptionsImport::readFile()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(int, errorKind);
    QFETCH(int, entries);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString path = dir.filePath(name.isEmpty() ? "absent.csv" : name);
    // The row is recognised by this exact name, so the two must change together.
    if (name == "folder.csv") {
        QVERIFY(QDir(dir.path()).mkdir(name));
    } else if (!name.isEmpty()) {
        // The file object ends with this block, which flushes and closes it before readFile()
        // opens the path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    TVSubscriptionsImportError error;
    const auto read = YouTubeSubscriptionsParser::readFile(path, &error);
    if (errorKind < 0) {
        QVERIFY(read);
        QCOMPARE(read->size(), entries);
        // These values belong to the one row that succeeds; another readable row would need its
        // own expected title and id.
        QCOMPARE(read->first().title, QString::fromUtf8("Türkçe Kanal"));
        QCOMPARE(read->first().channelID, QString("UCa")); // the BOM is gone
        return;
    }
    QVERIFY(!read);
    QCOMPARE(int(error.kind), errorKind);
    const QString fileName = QFileInfo(path).fileName();
    const QString english = error.description(NimbLanguage::en);
    const QString turkish = error.description(NimbLanguage::tr);
    QVERIFY2(english.contains(fileName), qPrintable(english));
    QVERIFY2(turkish.contains(fileName), qPrintable(turkish));
    // Catches a message that was left untranslated, which the file name checks alone would let
    // through.
    QVERIFY(english != turkish);
}

NIMB_TEST_GUILESS_MAIN(TestSubscriptionsImport)
#include "tst_subscriptions_import.moc"
