/*
 * Turns a file address, size and date into display values. The constructor derives path, name,
 * extension and title once, without reading the disk; size and date become text only on request,
 * in the two formatters.
 */
#include "TVRecordedFile.h"

#include "NimbByteFormatter.h"

#include <QFileInfo>
#include <QLocale>

namespace {
constexpr qsizetype kStampLength = 16; // "-" + "yyyyMMdd-HHmmss"
}

TVRecordedFile::TVRecordedFile(const QUrl &fileUrl, qint64 sizeBytes, const QDateTime &date)
    : id(fileUrl.toLocalFile())
    , url(fileUrl)
    , fileSizeBytes(qMax<qint64>(0, sizeBytes))
    , createdAt(date)
{
    const QFileInfo info(id);
    fileName = info.fileName();
    // Only the last dot starts the extension: "News.2024.mp4" keeps
    // "News.2024" as its name.
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // A dot at index 0 starts no extension, so ".mp4" stays whole as the base name.
    const QString baseName = dot > 0 ? fileName.left(dot) : fileName;
    fileExtension = dot > 0 ? fileName.mid(dot + 1).toUpper() : QString();
    displayTitle = prettyTitle(baseName);
}

QString TVRecordedFile::formattedSize() const
{
    return NimbByteFormatter::format(fileSizeBytes);
}

QString TVRecordedFile::formattedDate() const
{
    return QLocale().toString(createdAt.toLocalTime(), QLocale::ShortFormat);
}

QString TVRecordedFile::prettyTitle(const QString &baseName)
{
    // Work on code points so that a character outside the BMP counts once.
    const QList<uint> points = baseName.toUcs4();
    // A name of exactly 16 code points is kept, as cutting it would leave no title.
    if (points.size() <= kStampLength)
        return baseName;
    const qsizetype stampStart = points.size() - kStampLength;
    if (points[stampStart] != uint('-'))
        return baseName;
    // Only the characters are checked, not the date: "News-20240131-201500" has 20 code points, so
    // the stamp starts at 4 and "News" remains.
    for (qsizetype i = stampStart + 1; i < points.size(); ++i) {
        const char32_t c = points[i];
        if (c != U'-' && !QChar::isNumber(c))
            return baseName;
    }
    const QString rest = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), stampStart)
                             .trimmed();
    return rest.isEmpty() ? baseName : rest;
}
