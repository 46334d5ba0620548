// Programme feedback: restart, favourite and "not for me".

#include "TVServicesController.h"

#include "NimbText.h"
#include "TVSlotPlayer.h"

#include <algorithm>

void TVServicesController::restartCurrentProgram()
{
    // A live stream is not sought at all; the user is only told that it is already at the live
    // edge.
    if (m_primarySlot->isLiveStream()) {
        showToast(nimbText(QStringLiteral("Live broadcast is already at live edge."),
                           QStringLiteral("Canlı yayın zaten en güncel anda."), m_language));
        return;
    }
    m_primarySlot->seek(0);
    showToast(nimbText(QStringLiteral("Restarted from 00:00"), QStringLiteral("Program 00:00'dan başlatıldı"),
                       m_language));
}

void TVServicesController::likeCurrentProgram()
{
    const std::optional<TVProgram> program = activeProgram();
    if (!program)
        return;
    // Without a reader callback the favourites count as empty, so the programme is treated as not
    // yet saved.
    QList<TVProgram> favorites = m_in.favoritePrograms ? m_in.favoritePrograms() : QList<TVProgram>();
    // One pass both tests and removes: a count above zero means the programme was a favourite, and
    // any duplicates with the same id go with it.
    const qsizetype removed
        = favorites.removeIf([&program](const TVProgram &favorite) { return favorite.id == program->id; });
    if (removed > 0) {
        if (m_in.storeFavoritePrograms)
            m_in.storeFavoritePrograms(favorites);
        showToast(nimbText(QStringLiteral("Removed from Favorites"), QStringLiteral("Favorilerden çıkarıldı"),
                           m_language));
    } else {
        // Added at the front, so the newest favourite comes first.
        favorites.prepend(*program);
        if (m_in.storeFavoritePrograms)
            m_in.storeFavoritePrograms(favorites);
        showToast(nimbText(QStringLiteral("Saved to Favorite Programs"),
                           QStringLiteral("Favori Programlara kaydedildi"), m_language));
    }
    // Both outcomes change the favourites, so the save is requested after either branch.
    emit librarySaveRequested();
}

void TVServicesController::dislikeAndSkipCurrentProgram()
{
    const std::optional<TVProgram> program = activeProgram();
    if (!program)
        return;
    // Recorded before the channel is touched, so the dislike holds even when the programme stays
    // in its channel below.
    if (m_in.recordDislikedVideoID)
        m_in.recordDislikedVideoID(program->id);

    const std::optional<QUuid> channelID = activeProfile().activeChannelID;
    if (channelID && !profiles().isEmpty()) {
        writeBackActiveProfile([&](TVProfile &profile) {
            for (TVChannel &channel : profile.channels) {
                if (channel.id != *channelID)
                    continue;
                // The last programme of a channel stays: a channel is never left empty.
                if (channel.programs.size() < 2)
                    return;
                channel.programs.removeIf([&program](const TVProgram &p) { return p.id == program->id; });
                // The shorter list may end before the old index. With three programmes and index
                // 2, removing one leaves two, and min(2, 1) moves the index to 1. The outer max
                // keeps it from going below 0.
                channel.currentProgramIndex
                    = std::max<qint64>(0, std::min<qint64>(channel.currentProgramIndex, channel.programs.size() - 1));
                return;
            }
        });
    }
    showToast(nimbText(QStringLiteral("Skipped — won't suggest again"),
                       QStringLiteral("Geçildi — bir daha önerilmeyecek"), m_language));
    // Sent whether or not a programme was removed, so playback is asked to move on in either case.
    emit nextProgramRequested();
}
