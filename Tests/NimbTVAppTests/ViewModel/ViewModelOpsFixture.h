#pragma once
// A view model built on the real engine services, over a library written into a
// temporary folder first. Nothing reaches the network: no yt-dlp (unless a test
// names a tool), SponsorBlock pointed at a loopback address, the start-up
// update and catalog checks switched off in the seeded library, video into a
// fakesink.

#include "NimbViewModelServices.h"

#include "TVSlotPlayer.h"
#include "TVLibraryController.h"
#include "NimbAppLogger.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <optional>

namespace ops {

inline TVChannel channel(const QString &name, TVChannelSourceKind kind = TVChannelSourceKind::iptvStream,
                         QList<TVProgram> programs = {}, QString queryOrURL = {})
{
    if (queryOrURL.isEmpty())
        queryOrURL = QStringLiteral("http://127.0.0.1:9/") + name + QStringLiteral(".m3u8");
    return TVChannel::make({.id = QUuid::createUuid(), .name = name, .sourceKind = kind,
                            .queryOrURL = queryOrURL, .programs = programs});
}

inline TVProgram program(const QString &id, bool isLive = false,
                         TVChannelSourceKind kind = TVChannelSourceKind::youtubeInterest)
{
    TVProgram p;
    p.id = id;
    p.title = QStringLiteral("Programme ") + id;
    p.creator = QStringLiteral("Creator");
    p.durationSeconds = isLive ? 0 : 600;
    p.isLive = isLive;
    p.sourceKind = kind;
    return TVProgram::make(p);
}

// Three IPTV channels judged healthy, dead and not yet, all at `address`
// (told apart by a query): at an address that never answers, a health check
// keeps them "checking" for as long as a test needs.
inline QList<TVChannel> judgedChannels(const QString &address)
{
    const QList<TVChannelHealthStatus> verdicts
        = {TVChannelHealthStatus::healthy, TVChannelHealthStatus::dead, TVChannelHealthStatus::unknown};
    QList<TVChannel> channels;
    for (qsizetype i = 0; i < verdicts.size(); ++i) {
        TVChannel c = channel(QStringLiteral("Judged %1").arg(i), TVChannelSourceKind::iptvStream, {},
                              address + QStringLiteral("?n=%1").arg(i));
        c.healthStatus = verdicts.at(i);
        channels << c;
    }
    return channels;
}

inline QList<TVChannelHealthStatus> healthOf(const QList<TVChannel> &channels)
{
    QList<TVChannelHealthStatus> out;
    for (const TVChannel &c : channels)
        out << c.healthStatus;
    return out;
}

// Whether the view model logged a warning (or worse) containing `part` lately.
inline bool loggedWarning(NimbTVViewModel &vm, const QString &part)
{
    const auto entries = vm.logger().recentEntries(50, NimbLogLevel::warn);
    return std::any_of(entries.begin(), entries.end(), [&](const NimbLogEntry &e) { return e.message.contains(part); });
}

// A library of one profile with these channels (and no active channel unless given).
inline TVLibrarySnapshot library(QList<TVChannel> channels, std::optional<QUuid> activeChannel = std::nullopt)
{
    TVLibrarySnapshot snapshot = nimbOfflineLibrary(channels);
    snapshot.profiles.first().activeChannelID = activeChannel;
    return snapshot;
}

using Options = NimbViewModelServices::Options;

// The library is written into a fresh temporary folder before the services
// open it.
struct SeededFolder
{
    explicit SeededFolder(const TVLibrarySnapshot &seed)
    {
        libraryFile = dir.filePath(QStringLiteral("library.json"));
        nimbWriteLibrary(libraryFile, seed);
    }
    QTemporaryDir dir;
    QString libraryFile;
};

class Fixture : private SeededFolder, public NimbViewModelServices
{
public:
    explicit Fixture(const TVLibrarySnapshot &seed, Options options = {})
        : SeededFolder(seed), NimbViewModelServices(libraryFile, SeededFolder::dir.path(), options)
    {
        makeViewModel();
        // Every toast shown, in order: a tuned channel that fails soon after an
        // import replaces the import's toast, so a test asks whether its toast
        // was shown rather than whether it is still on screen.
        QObject::connect(vm.get(), &NimbTVViewModel::toastMessageChanged, vm.get(), [this] {
            if (const std::optional<QString> message = vm->toastMessage())
                shownToasts.append({*message, vm->toastIsError()});
        });
        QObject::connect(vm.get(), &NimbTVViewModel::toastIsErrorChanged, vm.get(), [this] {
            if (!shownToasts.isEmpty())
                shownToasts.last().isError = vm->toastIsError();
        });
    }

    struct ShownToast
    {
        QString message;
        bool isError = false;
    };
    QList<ShownToast> shownToasts;

    // Whether this message was shown as a toast, and if so whether as an error.
    std::optional<bool> toastShown(const QString &message) const
    {
        for (const ShownToast &toast : shownToasts)
            if (toast.message == message)
                return toast.isError;
        return std::nullopt;
    }

    // The library as the file on disk holds it after every pending save.
    TVLibrarySnapshot savedLibrary()
    {
        store->flushSync();
        TVProfileStore reader(libraryPath);
        return reader.currentSnapshot();
    }

    QList<TVChannel> savedChannels() { return savedLibrary().profiles.first().channels; }
    QList<TVChannel> channels() const { return vm->library()->activeProfile().channels; }

    using SeededFolder::dir;
};

inline QStringList names(const QList<TVChannel> &channels)
{
    QStringList out;
    for (const TVChannel &c : channels)
        out << c.name;
    return out;
}

} // namespace ops
