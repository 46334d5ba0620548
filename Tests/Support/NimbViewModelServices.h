#pragma once
// The ten real engine services a NimbTVViewModel is built on, made for a test
// or a benchmark over a library file and a scratch folder of its choosing, and
// the view model on top of them. Nothing reaches the network: no yt-dlp unless
// one is named, SponsorBlock at a closed loopback port unless another address
// is named, and the library helpers switch the start-up checks off.
// Header-only: include it only from targets that link the view model.

#include "NimbTVViewModel.h"

#include "IPTVHealthService.h"
#include "SponsorBlockService.h"
#include "PhoneRemoteServer.h"
#include "TVProfileStore.h"
#include "TVRecorderService.h"
#include "TVTimeshiftService.h"
#include "NimbTVUpdateService.h"
#include "WorldIPTVCatalogService.h"
#include "XtreamAndXMLTVService.h"
#include "YouTubeDiscoveryService.h"
#include "TVGStreamer.h"
#include "TVMultiviewController.h"
#include "TVPipelineReaper.h"

#include <QDir>
#include <QString>
#include <QUrl>

#include <gst/gst.h>

#include <memory>
#include <optional>

// One default profile holding `channels`, with every start-up network check off.
inline TVLibrarySnapshot nimbOfflineLibrary(const QList<TVChannel> &channels)
{
    TVLibrarySnapshot snapshot = TVLibrarySnapshot::cleanDefault();
    snapshot.profiles.first().channels = channels;
    snapshot.profiles.first() = TVProfile::make(snapshot.profiles.first());
    snapshot.settings.autoCheckUpdatesOnLaunch = false;
    snapshot.settings.autoUpdateChannelCatalogOnLaunch = false;
    snapshot.settings.autoDownloadAppUpdateOnLaunch = false;
    return snapshot;
}

// Writes `snapshot` as the library file at `path` (its folder is created).
inline void nimbWriteLibrary(const QString &path, const TVLibrarySnapshot &snapshot)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    TVProfileStore seeder(path);
    seeder.flushSync(snapshot);
}

struct NimbViewModelServicesOptions
{
    std::optional<QUrl> sponsorBlockURL{}; // absent: a closed loopback port
    std::optional<QUrl> ytDlpURL{};        // absent: no yt-dlp
    // Where the catalog service looks for the open directory and the free-TV
    // playlist; absent: a closed loopback port, so a sync never leaves the machine.
    std::optional<WorldIPTVOpenSourceEndpoints> worldEndpoints{};
    std::optional<QUrl> ffmpegURL{};       // absent: the recorder has no ffmpeg
    QString timeshiftFFmpegPath{};         // empty: no live rewind buffer
    // GStreamer started as the application starts it, on a thread of its own
    // (a pipeline waits for it); otherwise it is ready before the services.
    bool gstreamerInBackground = false;
};

class NimbViewModelServices
{
public:
    using Options = NimbViewModelServicesOptions;

    // The store reads `libraryPath`; the catalog cache, update and timeshift
    // folders go under `scratchFolder`.
    NimbViewModelServices(const QString &libraryPath, const QString &scratchFolder, Options options = {})
        : libraryPath(libraryPath)
    {
        if (options.gstreamerInBackground)
            TVGStreamer::startInitialization();
        else
            gst_init(nullptr, nullptr);
        const QDir scratch(scratchFolder);
        store = std::make_unique<TVProfileStore>(libraryPath);
        discovery = std::make_unique<YouTubeDiscoveryService>(options.ytDlpURL);
        sponsorBlock = std::make_unique<SponsorBlockService>(
            options.sponsorBlockURL.value_or(QUrl(QStringLiteral("http://127.0.0.1:9"))));
        phone = std::make_unique<PhoneRemoteServer>();
        health = std::make_unique<IPTVHealthService>();
        xtream = std::make_unique<XtreamAndXMLTVService>();
        const QUrl closed(QStringLiteral("http://127.0.0.1:9/"));
        world = std::make_unique<WorldIPTVCatalogService>(
            scratch.filePath(QStringLiteral("world-cache.json")), nullptr,
            options.worldEndpoints.value_or(WorldIPTVOpenSourceEndpoints{closed, closed}));
        updates = std::make_unique<NimbTVUpdateService>(nullptr, scratch.filePath(QStringLiteral("updates")));
        recorder = std::make_unique<TVRecorderService>(options.ffmpegURL);
        timeshift = std::make_unique<TVTimeshiftService>(options.timeshiftFFmpegPath,
                                                         scratch.filePath(QStringLiteral("timeshift")));
    }

    // What the test serves its streams from usually outlives the services:
    // every pipeline is stopped before the services and the test's servers go,
    // as GStreamer's HLS demuxer must not see them vanish while it stops.
    ~NimbViewModelServices()
    {
        tearDownViewModel();
        TVPipelineReaper::waitForIdle(30000);
    }

    // Builds `vm` on the services; video goes to sinks from `videoSinks`, or to
    // fakesinks, and the video of multiview tiles to fake video sinks. The
    // fakesinks keep to the clock as a screen does: one that does not lets a
    // live or rewound stream race to the newest segment it can fetch.
    NimbTVViewModel *makeViewModel(TVPlaybackBackend::SinkFactory videoSinks = {})
    {
        if (!videoSinks)
            videoSinks = [] {
                GstElement *sink = gst_element_factory_make("fakesink", nullptr);
                if (sink)
                    g_object_set(sink, "sync", TRUE, nullptr);
                return sink;
            };
        vm = std::make_unique<NimbTVViewModel>(store.get(), discovery.get(), sponsorBlock.get(), phone.get(),
                                               health.get(), xtream.get(), world.get(), updates.get(),
                                               recorder.get(), timeshift.get(), std::move(videoSinks));
        // Multiview tiles draw nowhere either.
        vm->multiview()->setSecondaryVideoSinkFactory([](int) { return gst_element_factory_make("fakevideosink", nullptr); });
        return vm.get();
    }

    void tearDownViewModel()
    {
        if (vm)
            vm->tearDown();
        vm.reset();
    }

    QString libraryPath;
    std::unique_ptr<TVProfileStore> store;
    std::unique_ptr<YouTubeDiscoveryService> discovery;
    std::unique_ptr<SponsorBlockService> sponsorBlock;
    std::unique_ptr<PhoneRemoteServer> phone;
    std::unique_ptr<IPTVHealthService> health;
    std::unique_ptr<XtreamAndXMLTVService> xtream;
    std::unique_ptr<WorldIPTVCatalogService> world;
    std::unique_ptr<NimbTVUpdateService> updates;
    std::unique_ptr<TVRecorderService> recorder;
    std::unique_ptr<TVTimeshiftService> timeshift;
    std::unique_ptr<NimbTVViewModel> vm;
};
