#pragma once
// A channel list brought into a profile: read from a file the user chose or from
// bytes that were downloaded or pasted, then merged into the profile's channels.
//
// Bytes stay bytes: a file goes through TVM3UParser::parseFile, bytes in memory
// through TVM3UParser::parseUTF8; neither becomes one QString on the way. Lines
// that are not UTF-8 are read with U+FFFD in place of their bad bytes and counted
// by the parser's own pass, and so are the texts it cut for their length; the
// import sentence tells the user how many. A list in UTF-16 with a byte-order
// mark is read; one in UTF-16 without a mark or in UTF-32 is refused.
//
// A list larger than `backgroundBytes` is read on a thread of a pool (the global
// one unless the caller gives another), so the window's thread keeps drawing
// while it is read; a smaller one is read at once on the calling thread, and the
// returned task has then already finished. The merge runs on the caller's
// thread, against the channels as they are when the list is ready.
//
// A local file of any size is read: a regular file is mapped and read in place
// (read again whole into memory only if another process cuts it short
// meanwhile), so the import's 2,000-entry limit decides what becomes channels,
// not the file's size. A caller may still pass a cap in bytes.
//
// Errors: nothing throws. A file that is missing, not a regular file, unreadable
// or larger than a cap given, a list that is not UTF-8 text, and a list without a
// single channel (empty, not a playlist, one HLS stream) give a
// TVPlaylistImportError with its English and Turkish sentence; such a read is
// never merged.
// Threading: readFileNow, readBytesNow and merge run on any thread; the tasks
// must be awaited on a thread with a running event loop, where they resume.

#include "NimbLanguage.h"
#include "TVChannelImport.h"
#include "TVM3UParser.h"
#include "TVPlaylistDownload.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <limits>
#include <optional>

class QThreadPool;

struct TVPlaylistImportError
{
    enum class Kind {
        unreadableFile, // missing, not a regular file, unreadable, or larger than a cap given
        notUTF8Text,    // in an encoding the parser does not read (UTF-16 without a byte-order mark, UTF-32)
        noChannels,     // read, but no channel in it
    };

    Kind kind = Kind::noChannels;

    // The toast's sentence.
    QString description(NimbLanguage language) const;

    friend bool operator==(const TVPlaylistImportError &, const TVPlaylistImportError &) = default;
};

// A channel list as read, before it meets a profile.
struct TVPlaylistRead
{
    TVM3UEntryList entries{};
    qsizetype linesWithInvalidUTF8 = 0; // lines read with U+FFFD in place of bytes that are not UTF-8
    qsizetype textsCut = 0;             // texts cut or left out for their length (TVM3UParseResult)
    // The entries past the import's limit: counted, never made (`entries` holds
    // at most TVChannelImport::playlistEntryLimit).
    qsizetype entriesBeyondLimit = 0;
    std::optional<TVPlaylistImportError> error{};

    bool ok() const { return !error; }
};

// A read list merged into channels, and what the user is told about it.
struct TVPlaylistImportResult
{
    TVChannelImport::PlaylistMerge merge{};
    TVChannelImport::ImportMessage message{};
};

namespace TVPlaylistImport {

// Lists larger than this (in bytes) are read off the calling thread.
inline constexpr qint64 backgroundBytes = qint64(1) << 20;

// No cap on a file's size.
inline constexpr qint64 anySize = std::numeric_limits<qint64>::max();

// The file at `path` (refused above `maxBytes`), or bytes in memory, read now on
// the calling thread, up to the import's entry limit (the rest only counted).
TVPlaylistRead readFileNow(const QString &path, qint64 maxBytes = anySize);
TVPlaylistRead readBytesNow(QByteArrayView bytes);

// The same, on a thread of `pool` (QThreadPool::globalInstance() when null) for a
// list larger than backgroundBytes.
QCoro::Task<TVPlaylistRead> readFile(QString path, qint64 maxBytes = anySize,
                                     QThreadPool *pool = nullptr);
QCoro::Task<TVPlaylistRead> readBytes(QByteArray bytes, QThreadPool *pool = nullptr);

// The entries of a read appended to `channels` (TVChannelImport::mergePlaylist),
// those past the limit counted with the ones the read did not make.
TVChannelImport::PlaylistMerge mergeRead(QList<TVChannel> channels, const TVPlaylistRead &read,
                                         const QDateTime &importedAt);

// The entries of a read within the import's limit appended to `channels`
// (TVChannelImport::mergePlaylist), and the import sentence, which adds a note
// when texts were cut for their length and one when lines were not UTF-8. A
// failed read adds nothing; its sentence is the error's.
TVPlaylistImportResult merge(QList<TVChannel> channels, const TVPlaylistRead &read, const QDateTime &importedAt);

// The import sentence for a merge of a list with that many damaged lines and
// texts cut.
TVChannelImport::ImportMessage message(const TVChannelImport::PlaylistMerge &merge, qsizetype linesWithInvalidUTF8,
                                      qsizetype textsCut = 0);

} // namespace TVPlaylistImport
