/*
 * Reads a CSV list of channel subscriptions into entries of id, address and title, and words the
 * error when that fails. readFile loads and decodes the file and passes the text to parseCSV,
 * which breaks it into lines and has splitRow cut each into fields. Rows that don't fit are
 * skipped silently, so bad content becomes an error only when the bytes aren't UTF-8 or no row is
 * left.
 */
#include "TVSubscriptionsImport.h"

#include "NimbText.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <utility>

namespace {

const QString videosSuffix = QStringLiteral("/videos");

// Removes every '/' from both ends.
QString withoutOuterSlashes(const QString &text)
{
    // Text made only of slashes gives an empty string: begin runs up to end, and the second loop
    // then has nothing to do.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char('/'))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char('/'))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

namespace YouTubeSubscriptionsParser {

// Commas inside quotes stay in the field and the quotes themselves are dropped: a,"b, c",d gives
// the three fields a, then b, c with its comma, then d.
QStringList splitRow(const QString &line)
{
    QStringList fields;
    QString field;
    bool quoted = false;
    // Whole user-perceived characters: a quote or comma carrying a combining mark
    // is text, not syntax.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
    qsizetype start = 0;
    while (start < line.size()) {
        qsizetype end = finder.toNextBoundary();
        // The finder returns -1 when it has no further boundary. Taking the rest of the line then
        // makes sure that start moves forward and the loop ends.
        if (end <= start)
            end = line.size();
        const QStringView character = QStringView(line).mid(start, end - start);
        if (character == u"\"")
            quoted = !quoted;
        else if (character == u"," && !quoted)
            fields.append(std::exchange(field, QString()));
        else
            field.append(character);
        start = end;
    }
    // No comma follows the last field, so it is added here; even an empty line gives one empty
    // field.
    fields.append(field);
    return fields;
}

QList<YouTubeSubscriptionEntry> parseCSV(const QString &text)
{
    QString normalized = text;
    // trimmed doesn't remove this character, so a mark at the start of the text would otherwise
    // become part of the first id.
    normalized.remove(QChar(0xFEFF));
    // Pairs are replaced first, so that one line end doesn't turn into two; the next call handles
    // carriage returns standing alone.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(QLatin1Char('\r'), QLatin1Char('\n'));

    QList<YouTubeSubscriptionEntry> entries;
    QSet<QString> takenIDs;
    for (const QString &rawLine : normalized.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.isEmpty())
            continue;
        const QStringList fields = splitRow(line);
        if (fields.size() < 3)
            continue;
        const QString id = fields.at(0).trimmed();
        QString address = fields.at(1).trimmed();
        const QString title = fields.at(2).trimmed();

        if (id.toLower() == QLatin1String("channel id"))
            continue; // the export's header row
        // Only the start is tested, ignoring case, so both http and https pass. The address keeps
        // its own spelling.
        if (!address.toLower().startsWith(QLatin1String("http")))
            continue;
        if (id.isEmpty() || title.isEmpty())
            continue;
        if (takenIDs.contains(id))
            continue; // the first row with an id wins
        // The id is claimed only after the checks above, so an incomplete row doesn't block a
        // later good row with the same id.
        takenIDs.insert(id);

        // An address ending in /abc/ becomes /abc/videos; the outer slashes go first so that no
        // double slash appears. One already ending in /videos is kept.
        if (!address.endsWith(videosSuffix))
            address = withoutOuterSlashes(address) + videosSuffix;
        entries.append(YouTubeSubscriptionEntry{id, address, title});
    }
    return entries;
}

std::optional<QList<YouTubeSubscriptionEntry>> readFile(const QString &path, TVSubscriptionsImportError *error)
{
    const auto failed = [&](TVSubscriptionsImportError::Kind kind) {
        if (error)
            *error = TVSubscriptionsImportError{kind, path};
        return std::nullopt;
    };

    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return failed(TVSubscriptionsImportError::Kind::unreadable);
    const QByteArray bytes = file.readAll();
    // readAll has no failure result and returns whatever it got, so without this test a partly
    // read file would pass as complete.
    if (file.error() != QFileDevice::NoError)
        return failed(TVSubscriptionsImportError::Kind::unreadable);

    QStringDecoder decoder(QStringDecoder::Utf8);
    // Storing the result as a QString is what runs the decoding, as decode returns a lazy object.
    // With auto, hasError would be asked before any byte had been looked at.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return failed(TVSubscriptionsImportError::Kind::notText);

    QList<YouTubeSubscriptionEntry> entries = parseCSV(text);
    if (entries.isEmpty())
        return failed(TVSubscriptionsImportError::Kind::noChannels);
    return entries;
}

} // namespace YouTubeSubscriptionsParser

QString TVSubscriptionsImportError::description(NimbLanguage language) const
{
    // Messages show the file name without its folders.
    const QString name = QFileInfo(path).fileName();
    switch (kind) {
    case Kind::unreadable:
        return nimbText(QStringLiteral("The file \u201C%1\u201D could not be opened."),
                        QStringLiteral("\u201C%1\u201D dosyası açılamadı."), language)
            .arg(name);
    case Kind::notText:
        return nimbText(QStringLiteral("The file \u201C%1\u201D is not a text (CSV) file."),
                        QStringLiteral("\u201C%1\u201D dosyası bir metin (CSV) dosyası değil."), language)
            .arg(name);
    case Kind::noChannels:
        return nimbText(QStringLiteral("No YouTube channels were found in \u201C%1\u201D. Choose the subscriptions.csv file from your YouTube export."),
                        QStringLiteral("\u201C%1\u201D içinde YouTube kanalı bulunamadı. YouTube dışa aktarımınızdaki subscriptions.csv dosyasını seçin."),
                        language)
            .arg(name);
    }
    return {};
}
