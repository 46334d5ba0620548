/*
 * Reads waiting playlist files in bounded batches and folds each batch into one channel list with
 * one message. readNext takes paths off the front of the caller's queue and returns their reads;
 * merge then passes the channel list through those reads in order. The two share no state. A
 * failed read stays in the batch, where merge counts it.
 */
#include "TVPlaylistImportBatch.h"

#include <utility>

namespace TVPlaylistImportBatch {

QList<TVPlaylistRead> readNext(QStringList &paths, qsizetype fileLimit, qsizetype entryLimit)
{
    QList<TVPlaylistRead> reads;
    qsizetype entries = 0;
    qsizetype taken = 0;
    // The limits are tested before a read, so the file that crosses entryLimit is still taken
    // whole: with a limit of 100 and files of 60, 50 and 10 entries, two are read and the third
    // waits.
    while (taken < paths.size() && taken < std::max<qsizetype>(fileLimit, 1) && entries < entryLimit) {
        reads << TVPlaylistImport::readFileNow(paths.at(taken++));
        entries += reads.last().entries.size() + reads.last().entriesBeyondLimit;
    }
    paths.remove(0, taken);
    return reads;
}

TVPlaylistImportResult merge(QList<TVChannel> channels, const QList<TVPlaylistRead> &reads,
                             const QDateTime &importedAt)
{
    if (reads.size() == 1)
        return TVPlaylistImport::merge(std::move(channels), reads.first(), importedAt);

    TVPlaylistImportResult result;
    TVChannelImport::PlaylistMerge &total = result.merge;
    total.channels = std::move(channels);
    qsizetype invalidLines = 0;
    qsizetype textsCut = 0;
    qsizetype unreadable = 0;
    const TVPlaylistRead *firstFailure = nullptr;
    for (const TVPlaylistRead &read : reads) {
        if (!read.ok()) {
            ++unreadable;
            if (!firstFailure)
                firstFailure = &read;
            continue;
        }
        // The list moves into mergeRead and comes back in one.channels, so each read is merged
        // into what the earlier ones left.
        TVChannelImport::PlaylistMerge one = TVPlaylistImport::mergeRead(std::move(total.channels), read, importedAt);
        total.channels = std::move(one.channels);
        total.entriesRead += one.entriesRead;
        total.entriesDropped += one.entriesDropped;
        total.added += one.added;
        total.duplicates += one.duplicates;
        if (!total.firstNewChannelID)
            total.firstNewChannelID = one.firstNewChannelID;
        invalidLines += read.linesWithInvalidUTF8;
        textsCut += read.textsCut;
    }
    if (unreadable == reads.size()) {
        // Nothing came in: the sentence is why, as for a single file.
        const TVPlaylistImportError &error = *firstFailure->error;
        // No read reached mergeRead, so total.channels still holds the list as it was passed in.
        result.message = {error.description(NimbLanguage::en), error.description(NimbLanguage::tr), true};
        return result;
    }
    result.message = TVPlaylistImport::message(total, invalidLines, textsCut);
    if (unreadable > 0) {
        const QString count = QString::number(unreadable);
        result.message.en += unreadable == 1 ? QStringLiteral(" 1 file could not be read.")
                                             : QStringLiteral(" %1 files could not be read.").arg(count);
        result.message.tr += QStringLiteral(" %1 dosya okunamadı.").arg(count);
    }
    return result;
}

} // namespace TVPlaylistImportBatch
