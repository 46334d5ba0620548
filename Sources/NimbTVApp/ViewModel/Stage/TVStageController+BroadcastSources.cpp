// The broadcast sources of the main stage: the ways the broadcast on screen can
// be watched (the world channel's mirrors, the profile channel's addresses, the
// official web player, the YouTube Live search), which of them plays, the
// picker's badge, and a switch to a chosen source or to the next one. The list
// comes from the source resolver; what a switch does to the stage is decided
// here.

#include "TVStageController.h"

#include "NimbText.h"
#include "TVBroadcastSourceResolver.h"
#include "TVSlotPlayer.h"
#include "WorldIPTVCountry.h"
#include "YouTubeDiscoveryService.h"

namespace {

// "src_" + the FNV-1a 64-bit hash of the address's UTF-8 bytes, unsigned: the
// same address gives the same programme id in every run.
QString directSourceProgramID(const QString &address)
{
    quint64 hash = 14695981039346656037ull;
    for (const char byte : address.toUtf8()) {
        // The cast stops a byte of 0x80 or above from being sign-extended where char is signed:
        // 0xC3 would otherwise flip the upper 56 bits of the hash as well.
        hash ^= quint8(byte);
        // The product wraps modulo 2^64, which is well defined for an unsigned type and is what
        // the hash expects.
        hash *= 1099511628211ull;
    }
    return QStringLiteral("src_") + QString::number(hash);
}

} // namespace

// Builds the list afresh on each call. An active world channel takes precedence, and the profile
// channel is then not looked up, so the resolver gets no profile. Without one, the profile channel
// is passed together with its linked world channel, if it has one.
QList<TVBroadcastSourceOption> TVStageController::activeBroadcastSources() const
{
    std::optional<WorldIPTVChannel> world = m_activeWorldChannel;
    std::optional<TVChannel> profile;
    if (!world) {
        profile = activeChannel();
        if (profile)
            world = linkedWorldChannel(*profile);
    }
    if (!world && !profile)
        return {};
    // The search is offered when the discovery service is available, and also without it when the
    // channel itself points to YouTube, by its fallback or its source kind.
    const bool youTube = m_discovery->isAvailable() || (world && world->hasYouTubeFallback())
        || (profile && profile->sourceKind == TVChannelSourceKind::youtubeLive);
    // The resolver offers the official web player only for an http or https page.
    return TVBroadcastSourceResolver::resolveSources(world, profile, youTube, m_language);
}

std::optional<QString> TVStageController::activeBroadcastSourceID() const
{
    // A running programme settles whether YouTube is playing, even when its answer is no. The
    // channel's source kind stands in when there is no programme, and then counts only with
    // neither a web page nor a world channel active.
    const std::optional<TVProgram> program = activeProgram();
    bool youTubeLive = false;
    if (program)
        youTubeLive = program->sourceKind == TVChannelSourceKind::youtubeLive;
    else if (const auto channel = activeChannel())
        youTubeLive = channel->sourceKind == TVChannelSourceKind::youtubeLive && !m_activeWebBroadcastURL
            && !m_activeWorldChannel;
    const QList<TVBroadcastSourceOption> options = activeBroadcastSources();
    const std::optional<QString> id = TVBroadcastSourceResolver::activeSourceID(
        options, m_activeWebBroadcastURL, m_primarySlot->currentStreamURL(), youTubeLive);
    // With nothing playing the resolver names the first source; on a single
    // stage without a web page that is not the web player, whatever the order.
    if (id && !m_activeWebBroadcastURL && m_in.multiviewLayout() == MultiviewLayout::single) {
        const auto option = std::find_if(options.cbegin(), options.cend(),
            [&](const TVBroadcastSourceOption &candidate) { return candidate.id == *id; });
        if (option != options.cend() && std::holds_alternative<TVOfficialWebSource>(option->kind))
            return std::nullopt;
    }
    return id;
}

// With three sources and no match the text is "Sources (3)"; a match whose short label is "2"
// gives "Source 2/3". The web player and the YouTube search have fixed texts without a count.
QString TVStageController::activeBroadcastSourceBadge() const
{
    const QList<TVBroadcastSourceOption> options = activeBroadcastSources();
    if (options.isEmpty())
        return t(QStringLiteral("Source"), QStringLiteral("Kaynak"));
    const std::optional<QString> id = activeBroadcastSourceID();
    // The id was worked out from a separately built list and may be absent, so the predicate tests
    // it before comparing; no id and an unmatched id both end in the plain count.
    const auto active = std::find_if(options.cbegin(), options.cend(),
        [&](const TVBroadcastSourceOption &option) { return id && option.id == *id; });
    const QString count = QString::number(options.size());
    if (active == options.cend())
        return t(QStringLiteral("Sources (") + count + u')', QStringLiteral("Kaynaklar (") + count + u')');
    if (std::holds_alternative<TVOfficialWebSource>(active->kind))
        return t(QStringLiteral("Source: Web"), QStringLiteral("Kaynak: Web"));
    if (std::holds_alternative<TVYouTubeLiveSource>(active->kind))
        return t(QStringLiteral("Source: YT"), QStringLiteral("Kaynak: YT"));
    const QString tail = u' ' + active->shortLabel + u'/' + count;
    return t(QStringLiteral("Source") + tail, QStringLiteral("Kaynak") + tail);
}

void TVStageController::cycleToNextBroadcastSource()
{
    const auto next
        = TVBroadcastSourceResolver::nextSourceOption(activeBroadcastSources(), activeBroadcastSourceID());
    if (!next) {
        toast(t(QStringLiteral("No alternative source available for this channel."),
            QStringLiteral("Bu kanal için alternatif yayın kaynağı bulunmuyor.")));
        return;
    }
    switchActiveBroadcastSource(*next);
}

// The id is looked up in a freshly built list, so one that is no longer offered does nothing. The
// loop keeps that temporary list alive, which keeps `option` valid during the switch; returning at
// once stops a second switch on a duplicate id.
void TVStageController::switchActiveBroadcastSourceID(const QString &id)
{
    for (const TVBroadcastSourceOption &option : activeBroadcastSources()) {
        if (option.id == id) {
            switchActiveBroadcastSource(option);
            return;
        }
    }
}

QString TVStageController::stageDisplayName() const
{
    if (m_activeWorldChannel)
        return m_activeWorldChannel->name;
    if (const auto channel = activeChannel())
        return channel->name;
    return m_activeWebBroadcastTitle.value_or(QStringLiteral("Live TV"));
}

// Each source kind has its own branch that returns, the web player and YouTube first. The std::get
// further down relies on this: it throws if the option holds anything but an IPTV stream.
void TVStageController::switchActiveBroadcastSource(const TVBroadcastSourceOption &option)
{
    // Taken before any state is cleared: the IPTV path drops the web title that stageDisplayName()
    // falls back on, and a later call could answer "Live TV" instead.
    const QString name = stageDisplayName();
    m_failover.reconnectAttemptCount = 0;

    if (const auto *youTube = std::get_if<TVYouTubeLiveSource>(&option.kind)) {
        if (m_activeWorldChannel) {
            tuneWorldChannelViaYouTubeLive(*m_activeWorldChannel);
            return;
        }
        // A profile channel: a world channel made for the search, which then plays as one.
        const std::optional<TVChannel> profile = activeChannel();
        // The EPG id is preferred; without one, a channel named "Foo" gets "yt_Foo". A missing or
        // empty country code becomes "TR" below.
        const QString id = profile && profile->epgChannelID && !profile->epgChannelID->isEmpty()
            ? *profile->epgChannelID
            : QStringLiteral("yt_") + name;
        const QString country = profile && profile->countryCode && !profile->countryCode->isEmpty()
            ? *profile->countryCode
            : QStringLiteral("TR");
        tuneWorldChannelViaYouTubeLive(WorldIPTVChannel::make(id, name, {}, country, {}, std::nullopt,
            profile ? profile->logoURLString : std::nullopt, {}, youTube->query, std::nullopt, std::nullopt, false,
            std::nullopt, std::nullopt));
        return;
    }
    if (const auto *web = std::get_if<TVOfficialWebSource>(&option.kind)) {
        const QUrl address(web->urlString, QUrl::StrictMode);
        // Strict parsing still accepts a relative address such as "live/one" as valid, so the
        // scheme is tested too. A refused address leaves the stage's page and stream as they were.
        if (!address.isValid() || address.scheme().isEmpty())
            return;
        if (m_activeWorldChannel) {
            openOfficialWebBroadcast(*m_activeWorldChannel);
            return;
        }
        clearMainStageForWebPage();
        const std::optional<TVChannel> profile = activeChannel();
        // A flag is made from a country code of exactly two characters; otherwise the page title
        // is the bare name. The toast leaves the flag out in either case.
        const QString prefix = profile && profile->countryCode && profile->countryCode->size() == 2
            ? WorldIPTVCountryHelper::flag(*profile->countryCode) + u' '
            : QString();
        showMainStageWebPage(address, prefix + name);
        toast(t(QStringLiteral("✓ ") + name + QStringLiteral(" · Official Web Player"),
            QStringLiteral("✓ ") + name + QStringLiteral(" · Resmi Web Oynatıcı")));
        return;
    }

    const auto &iptv = std::get<TVIPTVStreamSource>(option.kind);
    // A blank quality counts as missing. Name "Foo", label "2", quality "720p" and host "cdn" give
    // "✓ Foo · Source 2 (720p · cdn)"; without quality and host the bracket reads "(HLS)".
    const QString quality = iptv.quality && !iptv.quality->trimmed().isEmpty() ? *iptv.quality : QStringLiteral("HLS");
    const QString host = option.hostLabel ? QStringLiteral(" · ") + *option.hostLabel : QString();
    const auto switched = [&] {
        toast(t(QStringLiteral("✓ ") + name + QStringLiteral(" · Source ") + option.shortLabel + QStringLiteral(" (")
                + quality + host + u')',
            QStringLiteral("✓ ") + name + QStringLiteral(" · Kaynak ") + option.shortLabel + QStringLiteral(" (")
                + quality + host + u')'));
    };
    setActiveWebBroadcastURL(std::nullopt);
    setActiveWebBroadcastTitle(std::nullopt);
    // The index must fall inside the active channel's current stream list: with two streams, 0 and
    // 1 pass. A missing index, or a 2 from an older list, goes on to direct play by the option's
    // own address.
    if (m_activeWorldChannel && iptv.worldStreamIndex && *iptv.worldStreamIndex >= 0
        && *iptv.worldStreamIndex < m_activeWorldChannel->streams.size()) {
        // A copy, so that the tune does not work through a reference into m_activeWorldChannel,
        // which may be reassigned meanwhile.
        const WorldIPTVChannel channel = *m_activeWorldChannel;
        const int index = int(*iptv.worldStreamIndex);
        const QUrl mirror(channel.streams.at(index).url, QUrl::StrictMode);
        tuneWorldChannel(channel, index, false, 0);
        // A mirror the tune refused has had its own error toast.
        if (mirror.isValid() && !mirror.scheme().isEmpty())
            switched();
        return;
    }

    // Played directly: an address of the profile channel, or of its catalog twin.
    const QUrl address(iptv.urlString, QUrl::StrictMode);
    // Direct play also asks for a host, which the mirror and web checks do not, so a file address
    // without one is turned down here.
    if (!address.isValid() || address.scheme().isEmpty() || address.host().isEmpty()) {
        toast(t(name + QStringLiteral(": this source has no playable address."),
                  name + QStringLiteral(": bu kaynağın oynatılabilir adresi yok.")),
            true);
        return;
    }
    // Must precede loadOnStage(): a tune still pending from an earlier choice could otherwise
    // replace this source after it has loaded.
    cancelPendingMainStageTunes();
    setIsTuning(false);
    clearProgramOverlays();

    std::optional<QString> thumbnail = m_activeWorldChannel ? m_activeWorldChannel->logoURLString : std::nullopt;
    const std::optional<TVChannel> profile = activeChannel();
    // The profile's logo fills in when no world channel is active or the active one has no logo.
    if (!thumbnail && profile)
        thumbnail = profile->logoURLString;
    const TVProgram program = TVProgram::make({ .id = directSourceProgramID(iptv.urlString),
        .title = name,
        .creator = option.hostLabel.value_or(QStringLiteral("IPTV")),
        .durationSeconds = 0,
        .isLive = true,
        .thumbnailURLString = thumbnail,
        .directStreamURLString = iptv.urlString,
        .sourceKind = TVChannelSourceKind::iptvStream,
        .httpHeaders = iptv.httpHeaders });
    ResolvedBroadcastStream stream;
    // Programme and stream carry the same id, derived from the address, and the same request
    // headers, so the two describe one source.
    stream.programID = program.id;
    stream.streamURL = address;
    stream.title = name;
    stream.creator = program.creator;
    stream.isLive = true;
    // Looks for the text anywhere in the address, in any letter case: "LIVE.M3U8?x=1" counts as
    // adaptive, "live.ts" does not.
    stream.isHLSAdaptive = iptv.urlString.toLower().contains(QStringLiteral(".m3u8"));
    stream.isAudioOnly = settings().radioModeGlobal;
    stream.httpHeaders = iptv.httpHeaders;
    stream.resolvedAt = now();
    // While a world channel is active the stream is loaded without a profile channel id, so it is
    // not attributed to the profile's channel.
    const std::optional<QUuid> channelID = m_activeWorldChannel ? std::nullopt : activeChannelID();
    loadOnStage(stream, channelID, program, std::nullopt);
    emit bannerRequested(false);
    switched();
}
