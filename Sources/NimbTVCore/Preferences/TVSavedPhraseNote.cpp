/*
 * Carries saved phrase notes between memory, JSON and Markdown, and words the errors of a failed
 * read. exportJSON collects the toJson object of each note into one array. readJSON goes the other
 * way: it parses the bytes, checks for an array, then hands the elements to fromJson and stops at
 * the first that fails. Its error record holds a kind and an index, which description later turns
 * into text for the user. exportMarkdown is one-way and takes its heading times from
 * formattedTimestamp.
 */
#include "TVSavedPhraseNote.h"

#include "NimbJson.h"
#include "NimbText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringList>

#include <cmath>
#include <limits>

namespace {

// Turns NaN and both infinities into 0 but lets negative numbers through, so -5 stays -5 on the
// JSON path, while make would store 0.
double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

} // namespace

TVSavedPhraseNote TVSavedPhraseNote::make(const QUuid &id, const QDateTime &createdAt, const QString &channelName,
                                          const QString &programTitle, const QString &programWatchURL,
                                          double timestampSeconds, const QString &primaryText,
                                          const QString &secondaryText, const QString &userComment)
{
    TVSavedPhraseNote note;
    note.id = id;
    note.createdAt = createdAt;
    note.channelName = channelName;
    note.programTitle = programTitle;
    note.programWatchURL = programWatchURL;
    // -3, NaN and infinity all become 0; 75.5 is stored with its fraction, which is dropped only
    // when formattedTimestamp shows it.
    note.timestampSeconds = std::isfinite(timestampSeconds) && timestampSeconds > 0 ? timestampSeconds : 0.0;
    note.primaryText = primaryText;
    note.secondaryText = secondaryText;
    note.userComment = userComment;
    return note;
}

std::optional<TVSavedPhraseNote> TVSavedPhraseNote::fromJson(const QJsonObject &object, QString *error)
{
    NimbJson::Reader reader(object);
    TVSavedPhraseNote note;
    // The value_or fallbacks here and below only let the remaining reads go on after a failed key.
    // These placeholders never reach the caller, because reader.ok() is tested before the note is
    // returned.
    note.id = reader.required<QUuid>(QStringLiteral("id")).value_or(QUuid());
    note.createdAt = reader.required<QDateTime>(QStringLiteral("createdAt")).value_or(QDateTime());
    note.channelName = reader.required<QString>(QStringLiteral("channelName")).value_or(QString());
    note.programTitle = reader.required<QString>(QStringLiteral("programTitle")).value_or(QString());
    note.programWatchURL = reader.required<QString>(QStringLiteral("programWatchURL")).value_or(QString());
    note.timestampSeconds = finiteOrZero(reader.required<double>(QStringLiteral("timestampSeconds")).value_or(0.0));
    note.primaryText = reader.required<QString>(QStringLiteral("primaryText")).value_or(QString());
    note.secondaryText = reader.required<QString>(QStringLiteral("secondaryText")).value_or(QString());
    note.userComment = reader.required<QString>(QStringLiteral("userComment")).value_or(QString());

    // One test covers all the reads above, so it has to stay after the last of them. On success
    // *error is left untouched, so callers should judge by the returned optional.
    if (!reader.ok()) {
        if (error)
            *error = reader.error();
        return std::nullopt;
    }
    return note;
}

QJsonObject TVSavedPhraseNote::toJson() const
{
    // The key names must match those in fromJson exactly: one key it can't find fails the note,
    // and with it the whole file in readJSON. Since createdAt is written without fractions of a
    // second, a note created between two whole seconds doesn't compare equal to itself after a
    // round trip.
    return QJsonObject{
        {QStringLiteral("id"), NimbJson::uuidText(id)},
        {QStringLiteral("createdAt"), NimbJson::dateText(createdAt)},
        {QStringLiteral("channelName"), channelName},
        {QStringLiteral("programTitle"), programTitle},
        {QStringLiteral("programWatchURL"), programWatchURL},
        {QStringLiteral("timestampSeconds"), finiteOrZero(timestampSeconds)},
        {QStringLiteral("primaryText"), primaryText},
        {QStringLiteral("secondaryText"), secondaryText},
        {QStringLiteral("userComment"), userComment},
    };
}

QString TVSavedPhraseNote::formattedTimestamp() const
{
    qint64 s = 0;
    // NaN, infinite and negative positions skip the cast and leave s at 0. The cast cuts rather
    // than rounds, so 75.9 becomes 75 and shows as 01:15.
    if (std::isfinite(timestampSeconds) && timestampSeconds > 0) {
        // Beyond the range of qint64 the conversion would be undefined.
        s = timestampSeconds >= 9.2233720368547758e18 ? std::numeric_limits<qint64>::max()
                                                      : static_cast<qint64>(timestampSeconds);
    }
    // 3599 is the last value in the short form, 59:59; 3600 gives 1:00:00. The casts are needed
    // because asprintf reads its arguments by the format, and %lld expects a long long.
    if (s < 3600)
        return QString::asprintf("%02lld:%02lld", static_cast<long long>(s / 60), static_cast<long long>(s % 60));
    // For 3725: 3725 / 3600 is 1, the remaining 125 / 60 is 2, and 3725 % 60 is 5, giving 1:02:05.
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                             static_cast<long long>((s % 3600) / 60), static_cast<long long>(s % 60));
}

QString TVNotesFileError::description(NimbLanguage language) const
{
    // There is no default case, so a compiler can warn when a new kind lacks a text. The empty
    // string at the end is reached only by a value outside the enumeration.
    switch (kind) {
    case Kind::notJSON:
        return nimbText(QStringLiteral("The notes file is not a valid JSON document."),
                        QStringLiteral("Not dosyası geçerli bir JSON belgesi değil."), language);
    case Kind::notAList:
        return nimbText(QStringLiteral("The notes file does not contain a list of notes."),
                        QStringLiteral("Not dosyası bir not listesi içermiyor."), language);
    // noteIndex counts from 0 and people count from 1, so index 0 reads as note 1. The number is
    // filled in after the language is chosen, so both texts need their %1.
    case Kind::invalidNote:
        return nimbText(QStringLiteral("Note %1 in the file is incomplete or damaged."),
                        QStringLiteral("Dosyadaki %1. not eksik ya da bozuk."), language)
            .arg(noteIndex + 1);
    }
    return {};
}

namespace TVPhraseNoteExporter {

// The heading of a note is written even when its title or channel is empty, and the optional lines
// follow in a fixed order. An empty list still yields the document title.
QString exportMarkdown(const QList<TVSavedPhraseNote> &notes)
{
    QStringList lines;
    lines << QStringLiteral("# NimbTV \u2014 Saved Phrases & Broadcast Notes") << QString();
    for (const TVSavedPhraseNote &note : notes) {
        lines << QStringLiteral("## [") + note.formattedTimestamp() + QStringLiteral("] ") + note.programTitle
                     + QStringLiteral(" (") + note.channelName + QLatin1Char(')');
        // Only a zero-length field is left out; text is copied as it stands.
        if (!note.primaryText.isEmpty())
            lines << QStringLiteral("> ") + note.primaryText;
        if (!note.secondaryText.isEmpty())
            lines << QStringLiteral("> _") + note.secondaryText + QLatin1Char('_');
        if (!note.userComment.isEmpty())
            lines << QStringLiteral("- Note: ") + note.userComment;
        if (!note.programWatchURL.isEmpty())
            lines << QStringLiteral("- Link: ") + note.programWatchURL;
        // The empty entry puts a blank line between notes. After the last note it makes the joined
        // text end in a single line feed.
        lines << QString();
    }
    return lines.join(QLatin1Char('\n'));
}

// An empty list gives an empty array, which readJSON accepts and returns as an empty list,
// distinct from nullopt.
QByteArray exportJSON(const QList<TVSavedPhraseNote> &notes)
{
    QJsonArray array;
    for (const TVSavedPhraseNote &note : notes)
        array.append(note.toJson());
    // QJsonObject keeps its keys sorted, so every object is written in key order.
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

std::optional<QList<TVSavedPhraseNote>> readJSON(const QByteArray &bytes, TVNotesFileError *error)
{
    // Fills *error when the caller passed one and returns nullopt, so each failure exit below is a
    // single return statement.
    const auto failed = [error](TVNotesFileError::Kind kind, int index, const QString &detail) {
        if (error)
            *error = TVNotesFileError{kind, index, detail};
        return std::nullopt;
    };

    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    // Empty input ends here too, since it is no JSON document. The index -1 says that no
    // particular note is to blame.
    if (parseError.error != QJsonParseError::NoError)
        return failed(TVNotesFileError::Kind::notJSON, -1, parseError.errorString());
    if (!document.isArray())
        return failed(TVNotesFileError::Kind::notAList, -1, QStringLiteral("the document is not an array"));

    const QJsonArray array = document.array();
    QList<TVSavedPhraseNote> notes;
    notes.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        // toObject would turn a number or string into an empty object, and the detail would then
        // speak of a key instead of the wrong shape.
        if (!array.at(i).isObject())
            return failed(TVNotesFileError::Kind::invalidNote, int(i), QStringLiteral("not an object"));
        QString detail;
        const auto note = TVSavedPhraseNote::fromJson(array.at(i).toObject(), &detail);
        // Notes already collected are dropped with the local list. If the elements at 2 and 4 are
        // both damaged, only index 2 is reported.
        if (!note)
            return failed(TVNotesFileError::Kind::invalidNote, int(i), detail);
        notes.append(*note);
    }
    return notes;
}

} // namespace TVPhraseNoteExporter
