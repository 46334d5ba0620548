/*
 * Reads a channel list from a file or from memory, merges it into a profile's channels and words
 * the result for the user. The tasks readFile and readBytes do small lists on the spot and hand
 * larger ones to a thread pool; either way the work is done by readFileNow or readBytesNow, whose
 * parser result becomes a TVPlaylistRead in fromParse. A finished read then goes to merge, which
 * either appends its entries or reports its error.
 */
#include "TVPlaylistImport.h"

#include "NimbText.h"

#include <QFile>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <utility>

// The switch has no default, so compilers that check enum switches can point out a new Kind
// without a sentence. The empty return is reached only by a value outside the enumerators.
QString TVPlaylistImportError::description(NimbLanguage language) const
{
    switch (kind) {
    case Kind::unreadableFile:
        return nimbText(QStringLiteral("Could not read M3U playlist file."), QStringLiteral("M3U dosyası okunamadı."),
                        language);
    case Kind::notUTF8Text:
        return nimbText(QStringLiteral("Could not read M3U playlist file: it is not UTF-8 text."),
                        QStringLiteral("M3U dosyası okunamadı: UTF-8 metin değil."), language);
    case Kind::noChannels:
        return nimbText(QStringLiteral("No valid IPTV channels found in M3U file."),
                        QStringLiteral("M3U içinde geçerli IPTV kanalı bulunamadı."), language);
    }
    return {};
}

namespace TVPlaylistImport {

namespace {

TVPlaylistRead refused(TVPlaylistImportError::Kind kind)
{
    TVPlaylistRead read;
    read.error = TVPlaylistImportError{kind};
    return read;
}

// The counts are copied even when the read ends in an error. The encoding is tested before
// emptiness, so an unreadable list that also yields no entries is reported as an encoding problem,
// not as a list without channels.
TVPlaylistRead fromParse(TVM3UParseResult parsed)
{
    TVPlaylistRead read;
    read.linesWithInvalidUTF8 = parsed.linesWithInvalidUTF8;
    read.textsCut = parsed.textsCut;
    read.entriesBeyondLimit = parsed.entriesBeyondLimit;
    if (parsed.unreadableEncoding)
        read.error = TVPlaylistImportError{TVPlaylistImportError::Kind::notUTF8Text};
    else if (parsed.entryList.isEmpty())
        read.error = TVPlaylistImportError{TVPlaylistImportError::Kind::noChannels};
    // Moved last, because the emptiness test above still needs the list.
    read.entries = std::move(parsed.entryList);
    return read;
}

// Whether the file may be read at all: a regular file within the cap.
bool withinCap(const QFileInfo &info, qint64 maxBytes)
{
    // isFile is false for a missing path and for a directory, so both are refused here. With the
    // default cap, anySize, the size test cannot fail.
    return info.isFile() && info.size() <= maxBytes;
}

QThreadPool *poolOrGlobal(QThreadPool *pool)
{
    return pool ? pool : QThreadPool::globalInstance();
}

} // namespace

TVPlaylistRead readFileNow(const QString &path, qint64 maxBytes)
{
    // Checked here as well as in readFile: this function can be called directly, and on a pool
    // thread it runs later, when the file may have changed.
    if (path.isEmpty() || !withinCap(QFileInfo(path), maxBytes))
        return refused(TVPlaylistImportError::Kind::unreadableFile);
    // The parser gives nothing for a file it cannot open, as for one without
    // channels: opening it here first tells the two apart.
    if (QFile file(path); !file.open(QIODevice::ReadOnly))
        return refused(TVPlaylistImportError::Kind::unreadableFile);
    return fromParse(TVM3UParser::parseFileWithin(path, TVChannelImport::playlistEntryLimit));
}

TVPlaylistRead readBytesNow(QByteArrayView bytes)
{
    return fromParse(TVM3UParser::parseUTF8Within(bytes, TVChannelImport::playlistEntryLimit));
}

QCoro::Task<TVPlaylistRead> readFile(QString path, qint64 maxBytes, QThreadPool *pool)
{
    // The limit is inclusive: a file of exactly 1,048,576 bytes is still read on the calling
    // thread. The path and pool are taken by value, so they stay valid in the coroutine while it
    // is suspended.
    const QFileInfo info(path);
    // A small list, and a file refused anyway, are done with at once.
    if (path.isEmpty() || !withinCap(info, maxBytes) || info.size() <= backgroundBytes)
        co_return readFileNow(path, maxBytes);
    // A named local: GCC 12 mishandles temporaries inside a co_await expression
    // of a lambda-carrying future.
    QFuture<TVPlaylistRead> reading
        = QtConcurrent::run(poolOrGlobal(pool), [path, maxBytes] { return readFileNow(path, maxBytes); });
    TVPlaylistRead read = co_await reading;
    co_return read;
}

QCoro::Task<TVPlaylistRead> readBytes(QByteArray bytes, QThreadPool *pool)
{
    if (bytes.size() <= backgroundBytes)
        co_return readBytesNow(bytes);
    // The bytes move into the lambda, which keeps the buffer alive for the view that readBytesNow
    // reads through.
    QFuture<TVPlaylistRead> reading
        = QtConcurrent::run(poolOrGlobal(pool), [bytes = std::move(bytes)] { return readBytesNow(bytes); });
    TVPlaylistRead read = co_await reading;
    co_return read;
}

TVChannelImport::ImportMessage message(const TVChannelImport::PlaylistMerge &merge, qsizetype linesWithInvalidUTF8,
                                      qsizetype textsCut)
{
    // The notes follow in a fixed order, cut texts and then damaged lines. Each begins with a
    // space, so it can be appended straight to the sentence before it.
    TVChannelImport::ImportMessage message = TVChannelImport::playlistImportMessage(merge);
    TVChannelImport::appendTextsCut(message, textsCut);
    if (linesWithInvalidUTF8 <= 0)
        return message;
    // Bytes that are not UTF-8 were read as U+FFFD: say so, the rest came in.
    const QString lines = QString::number(linesWithInvalidUTF8);
    message.en += linesWithInvalidUTF8 == 1
        ? QStringLiteral(" 1 line was not valid UTF-8; its unreadable characters show as \uFFFD.")
        : QStringLiteral(" %1 lines were not valid UTF-8; their unreadable characters show as \uFFFD.").arg(lines);
    message.tr += QStringLiteral(" %1 satır geçerli UTF-8 değildi; okunamayan karakterler \uFFFD olarak görünüyor.")
                      .arg(lines);
    return message;
}

TVChannelImport::PlaylistMerge mergeRead(QList<TVChannel> channels, const TVPlaylistRead &read,
                                         const QDateTime &importedAt)
{
    TVChannelImport::PlaylistMerge merge = TVChannelImport::mergePlaylist(std::move(channels), read.entries, importedAt);
    // The read holds no more entries than the import's limit, so the merge finds none to drop
    // itself. For a list of 2,500, it merges 2,000 and the 500 the parser only counted are added
    // here.
    merge.entriesDropped += read.entriesBeyondLimit;
    return merge;
}

TVPlaylistImportResult merge(QList<TVChannel> channels, const TVPlaylistRead &read, const QDateTime &importedAt)
{
    TVPlaylistImportResult result;
    if (!read.ok()) {
        // Nothing to add: the channels stay as they are, and the sentence is the error's.
        result.merge.channels = std::move(channels);
        // A read that is not ok has its error set, so it can be dereferenced here. The final true
        // marks the message as an error.
        result.message = {read.error->description(NimbLanguage::en), read.error->description(NimbLanguage::tr), true};
        return result;
    }
    result.merge = mergeRead(std::move(channels), read, importedAt);
    // Needs the merge from the line above, whose counts it puts into words.
    result.message = message(result.merge, read.linesWithInvalidUTF8, read.textsCut);
    return result;
}

} // namespace TVPlaylistImport
