#pragma once
// A saved moment of a broadcast (the subtitle lines on screen, where and when it
// was) and its exports: a Markdown document and a JSON document, written by the
// caller to "NimbTV-Notes.md" / "NimbTV-Notes.json". A JSON export can be read
// back; a damaged file gives a bilingual error and no notes.
//
// Threading: plain values and pure functions, usable from any thread.

#include "NimbLanguage.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

struct TVSavedPhraseNote
{
    QUuid id;
    QDateTime createdAt;
    QString channelName;
    QString programTitle;
    QString programWatchURL; // may be empty
    double timestampSeconds = 0;
    QString primaryText;     // may be empty
    QString secondaryText;   // may be empty
    QString userComment;     // may be empty; the one field edited in place

    // Stores the values as given, except that a timestampSeconds below 0 or not
    // finite is stored as 0.
    static TVSavedPhraseNote make(const QUuid &id, const QDateTime &createdAt, const QString &channelName,
                                  const QString &programTitle, const QString &programWatchURL,
                                  double timestampSeconds, const QString &primaryText, const QString &secondaryText,
                                  const QString &userComment);

    // All nine keys required (texts may be empty). A negative timestampSeconds is
    // kept as read; only a non-finite one becomes 0.
    static std::optional<TVSavedPhraseNote> fromJson(const QJsonObject &object, QString *error = nullptr);
    // All nine keys; createdAt as ISO-8601 UTC with whole seconds. A non-finite
    // timestampSeconds (possible only by assignment) is written as 0, since JSON
    // has no such number and the note would no longer decode.
    QJsonObject toJson() const;

    // "01:15" below one hour, "1:02:05" from one hour on (hours unpadded and
    // unlimited). Negative and non-finite positions show as 00:00.
    QString formattedTimestamp() const;

    bool operator==(const TVSavedPhraseNote &) const = default;
};

// Why a notes file could not be read.
struct TVNotesFileError
{
    enum class Kind {
        notJSON,     // not a JSON document at all
        notAList,    // JSON, but not an array of notes
        invalidNote, // one note lacks a key or has a wrong value
    };
    Kind kind = Kind::notJSON;
    int noteIndex = -1; // 0-based, for invalidNote
    QString detail;     // the parser's or decoder's own (English) message

    QString description(NimbLanguage language = NimbLanguage::current()) const;
    bool operator==(const TVNotesFileError &) const = default;
};

namespace TVPhraseNoteExporter {

// The notes in the order given, as one Markdown text joined with line feeds.
QString exportMarkdown(const QList<TVSavedPhraseNote> &notes);
// A pretty-printed UTF-8 JSON array of the notes, keys in alphabetical order.
QByteArray exportJSON(const QList<TVSavedPhraseNote> &notes);
// Reads an exportJSON document back. All or nothing: any damaged note fails the
// whole file (nothing returned, *error set).
std::optional<QList<TVSavedPhraseNote>> readJSON(const QByteArray &bytes, TVNotesFileError *error = nullptr);

} // namespace TVPhraseNoteExporter
