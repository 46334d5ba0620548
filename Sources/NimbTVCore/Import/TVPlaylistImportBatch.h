#pragma once
// Many playlist files brought in at once (a thousand documents handed over by
// the command line, or a burst of launches): the files are read one after
// another off the window's thread in batches, and each batch is merged into a
// profile in one write with one sentence for the user.
//
// A batch ends after `maxFiles` files or as soon as the entries read reach the
// import's entry limit, so however many files wait, a batch holds at most one
// large list beside a few small ones, and the memory of a batch is given back
// before the next is read.
//
// Errors: nothing throws. A file that cannot be read is counted; when no file
// of a batch gave a channel, the sentence is the first file's own error.
// Threading: pure functions on values, any thread.

#include "TVPlaylistImport.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace TVPlaylistImportBatch {

// Files read per batch at most.
inline constexpr qsizetype maxFiles = 64;

// The files at the front of `paths` that make the next batch, read now on the
// calling thread in order; they are removed from `paths`.
QList<TVPlaylistRead> readNext(QStringList &paths, qsizetype fileLimit = maxFiles,
                               qsizetype entryLimit = TVChannelImport::playlistEntryLimit);

// Every read of a batch appended to `channels` in order, each within the
// import's entry limit, and one sentence for the batch: a batch of one file
// says what that file's own import says; several add up their channels, and
// name the files that could not be read.
TVPlaylistImportResult merge(QList<TVChannel> channels, const QList<TVPlaylistRead> &reads,
                             const QDateTime &importedAt);

} // namespace TVPlaylistImportBatch
