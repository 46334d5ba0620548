#pragma once
// One media file of the recordings folder, as the recordings list shows it.
//
// Value record; any thread. The title is recovered from the file name: the
// recorder names files "<channel stem>-yyyyMMdd-HHmmss.<ext>", and prettyTitle()
// strips that time stamp again. Never fails.

#include <QDateTime>
#include <QString>
#include <QUrl>
#include <QtGlobal>

struct TVRecordedFile
{
    QString id;            // the file's full path
    QUrl url;              // the file
    QString fileName;      // last path component, with extension
    QString displayTitle;  // prettyTitle() of the file name without its extension
    QString fileExtension; // upper case: "MP4", "MKV", "TS", "MOV"
    qint64 fileSizeBytes = 0; // never below 0
    QDateTime createdAt;   // the date the list is sorted by (UTC)

    TVRecordedFile() = default;
    // Builds the record of a file; a negative size is raised to 0.
    TVRecordedFile(const QUrl &url, qint64 fileSizeBytes, const QDateTime &createdAt);

    // The size as a short file-style byte count ("12.3 MB").
    QString formattedSize() const;
    // The date in the user's locale, short date and short time.
    QString formattedDate() const;

    // The readable title of a file name without extension: a trailing
    // "-" + 15 characters of digits or "-" (the recorder's time stamp) is
    // removed when something other than white space remains before it.
    static QString prettyTitle(const QString &baseName);

    friend bool operator==(const TVRecordedFile &, const TVRecordedFile &) = default;
};
