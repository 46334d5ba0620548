#pragma once
// The view model over the real engine services and a library file in a folder
// the test chooses, so that a second view model can be opened on the same file.
// Nothing reaches the network: yt-dlp only when a test names a tool of its own,
// SponsorBlock pointed at a closed loopback port, start-up checks switched off
// in the seeded library, video into a fakesink.

#include "NimbViewModelServices.h"

#include "TVSlotPlayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <optional>

namespace vmcore {

inline TVProgram program(const QString &id, double seconds = 600, bool isLive = false)
{
    TVProgram p;
    p.id = id;
    p.title = QStringLiteral("Show ") + id;
    p.creator = QStringLiteral("Maker");
    p.durationSeconds = seconds;
    p.isLive = isLive;
    return TVProgram::make(p);
}

inline TVChannel channel(const QString &name, QList<TVProgram> programs = {},
                         TVChannelSourceKind kind = TVChannelSourceKind::youtubeInterest)
{
    return TVChannel::make({.id = QUuid::createUuid(), .name = name, .sourceKind = kind,
                            .queryOrURL = name, .programs = programs});
}

// One profile holding `channels`, start-up network checks off.
inline TVLibrarySnapshot library(const QList<TVChannel> &channels) { return nimbOfflineLibrary(channels); }

inline void writeLibrary(const QString &path, const TVLibrarySnapshot &snapshot) { nimbWriteLibrary(path, snapshot); }

class Fixture : public NimbViewModelServices
{
public:
    explicit Fixture(const QString &libraryPath, std::optional<QUrl> ytDlp = std::nullopt)
        : NimbViewModelServices(libraryPath, QFileInfo(libraryPath).absolutePath(), {.ytDlpURL = ytDlp})
    {
        makeViewModel();
    }

    // What a fresh store reads from the file right now.
    TVLibrarySnapshot fileLibrary() const
    {
        return TVProfileStore::loadFromDisk(libraryPath).snapshot.value_or(TVLibrarySnapshot{});
    }
};

} // namespace vmcore
