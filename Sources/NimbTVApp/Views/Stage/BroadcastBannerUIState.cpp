/*
 * Builds the text, accent colour, logo and status flags of a broadcast banner from either the
 * active world channel or, failing that, the active channel of the profile. Signals from the
 * controllers and the primary player slot lead to refresh, which clears the fields, fills in one
 * variant and emits changed once. When neither source applies, the variant stays empty. The
 * favorite and pin actions work only on a world channel, and they pass it to the world controller
 * instead of editing the banner's own fields.
 */
#include "BroadcastBannerUIState.h"

#include "NimbProductPalette.h"
#include "NimbText.h"
#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "TVLibraryController.h"
#include "TVChromeUIState.h"
#include "TVServicesController.h"
#include "TVSlotPlayer.h"
#include "WorldIPTVChannel.h"
#include "WorldIPTVChannelSelection.h"
#include "WorldIPTVCountry.h"
#include "WorldIPTVCountryLineup.h"
#include "WorldIPTVPopularityEngine.h"
#include "TVWorldController.h"

#include <algorithm>

namespace {

// The accent for world channels and for an empty banner; a profile channel replaces it with its
// own colour.
constexpr quint32 worldCyan = 0x38E8FF;

// Keeps a rating between 1 and 5, so 0 becomes 1 and 9 becomes 5.
int clampedStars(int stars)
{
    return std::clamp(stars, 1, 5);
}

} // namespace

BroadcastBannerUIState::BroadcastBannerUIState(QObject *parent) : QObject(parent)
{
    // Puts the fields into their cleared state before any view model is linked.
    refresh();
}

void BroadcastBannerUIState::setViewModelObject(QObject *object)
{
    // A null pointer or an object of another type ends up as null, which leads to an empty banner.
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void BroadcastBannerUIState::setViewModel(NimbTVViewModel *viewModel)
{
    // A false result from relink leaves the present connections and fields untouched.
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        m_link.keep(connect(viewModel, &VM::languageChanged, this, &BroadcastBannerUIState::refresh));
        // The controllers used from here on aren't checked for null, so they must exist before the
        // view model is linked.
        for (const auto signal : { &TVStageController::activeChannelChanged, &TVStageController::activeProgramChanged,
                 &TVStageController::liveBroadcastTitleChanged, &TVStageController::activeWorldChannelChanged,
                 &TVStageController::activeWorldStreamIndexChanged, &TVStageController::isTuningChanged,
                 &TVStageController::currentChapterChanged })
            m_link.keep(connect(viewModel->stage(), signal, this, &BroadcastBannerUIState::refresh));
        for (const auto signal : { &TVWorldController::worldFavoriteChannelIDsChanged,
                 &TVWorldController::worldCountriesByCodeChanged, &TVWorldController::worldFilteredCacheChanged,
                 &TVWorldController::worldLocalHealthOverridesChanged })
            m_link.keep(connect(viewModel->world(), signal, this, &BroadcastBannerUIState::refresh));
        m_link.keep(connect(viewModel->services(), &TVServicesController::settingsChanged, this,
                            &BroadcastBannerUIState::refresh));
        for (const auto signal : { &TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged,
                 &TVLibraryController::xmltvScheduleIndexChanged })
            m_link.keep(connect(viewModel->library(), signal, this, &BroadcastBannerUIState::refresh));
        // The remaining seconds are watched as well as the preset, so the sleep badge is read
        // again while the timer counts down.
        for (const auto signal : {&TVChromeUIState::sleepPresetChanged, &TVChromeUIState::sleepRemainingSecondsChanged})
            m_link.keep(connect(viewModel->chrome(), signal, this, &BroadcastBannerUIState::refresh));
        // The banner describes the primary slot and takes it from the stage when linking. A signal
        // added to refresh's inputs has to be added to one of these lists too, or the banner would
        // show old values.
        for (const auto signal : {&TVSlotPlayer::isLiveStreamChanged, &TVSlotPlayer::programChanged,
                                  &TVSlotPlayer::errorMessageChanged, &TVSlotPlayer::isPlayingChanged,
                                  &TVSlotPlayer::isReconnectingChanged})
            m_link.keep(connect(viewModel->stage()->primarySlot(), signal, this, &BroadcastBannerUIState::refresh));
    }
    // Also runs for a null view model, so the old channel's data is gone before viewModelChanged
    // is emitted.
    refresh();
    emit viewModelChanged();
}

NimbLanguage BroadcastBannerUIState::language() const
{
    const NimbTVViewModel *vm = m_link.get();
    return vm ? vm->language() : NimbLanguage::en;
}

std::optional<int> BroadcastBannerUIState::worldDialNumber(const WorldIPTVChannel &channel,
                                                         const WorldIPTVChannelSelection &filtered)
{
    // The number is the place in the filtered selection, counted from 1, so the third entry gives
    // 3. It can therefore change when the filter does. A channel outside the selection gets its
    // number from the country lineup instead.
    for (qsizetype i = 0; i < filtered.size(); ++i)
        if (filtered.at(i).id == channel.id)
            return int(i + 1);
    return WorldIPTVCountryLineup::channelDialRank(channel.name, channel.altNames, channel.countryCode);
}

QString BroadcastBannerUIState::numberBadgeText(std::optional<int> number)
{
    // Pads to two digits: 7 gives "07" and 123 stays "123". No number gives an empty string.
    return number ? QString::asprintf("%02d", *number) : QString();
}

QString BroadcastBannerUIState::streamCounterText(int playingIndex, qsizetype streamCount)
{
    // A counter is of use only when there is a choice, so fewer than two streams give an empty
    // text. The index counts from 0, so index 0 of three streams reads "1/3".
    if (streamCount < 2)
        return {};
    return QString::asprintf("%lld/%lld", qlonglong(playingIndex) + 1, qlonglong(streamCount));
}

QString BroadcastBannerUIState::liveText() const
{
    return nimbText(QStringLiteral("● LIVE"), QStringLiteral("● CANLI"), language());
}

QString BroadcastBannerUIState::reconnectingText() const
{
    return nimbText(QStringLiteral("● RECONNECTING"), QStringLiteral("● YENİDEN BAĞLANILIYOR"), language());
}

QString BroadcastBannerUIState::restartText() const
{
    return nimbText(QStringLiteral("Restart 00:00"), QStringLiteral("Baştan İzle"), language());
}

QString BroadcastBannerUIState::favoriteHelp() const
{
    return nimbText(QStringLiteral("World Favorite"), QStringLiteral("Favoriye Ekle"), language());
}

QString BroadcastBannerUIState::pinText() const
{
    // Depends on m_isPinned, which refresh sets only for a world channel, so in the other cases
    // the text is "Pin".
    return m_isPinned ? nimbText(QStringLiteral("Pinned"), QStringLiteral("Eklendi"), language())
                      : nimbText(QStringLiteral("Pin"), QStringLiteral("Ekle"), language());
}

QString BroadcastBannerUIState::guideLine(const NimbTVViewModel &vm)
{
    const auto schedule = vm.stage()->xmltvScheduleForActiveBroadcast();
    // A schedule can exist without an entry for the present moment. Both cases give an empty
    // string, which refresh takes as a sign to use other detail text.
    if (!schedule || !schedule->now)
        return {};
    return schedule->now->formattedTimeRange() + QStringLiteral(" · ") + schedule->now->title;
}

void BroadcastBannerUIState::refresh()
{
    // Everything is reset first because the branches below set only the fields they need and some
    // return early. A field left out here would carry its value over from the previous channel.
    m_variant.clear();
    m_numberText.clear();
    m_accent = nimbColorFromHex(worldCyan);
    m_name.clear();
    m_logoURL.clear();
    m_fallbackSymbol.clear();
    m_fitMode = QStringLiteral("fitLogo");
    m_flag.clear();
    m_stars = 1;
    m_showsLive = false;
    m_showsRestart = false;
    m_showsReconnecting = false;
    m_qualityText.clear();
    m_streamCounterText.clear();
    m_detailText.clear();
    m_detailIsGuide = false;
    m_sleepText.clear();
    m_isTuning = false;
    m_chapterText.clear();
    m_upNextText.clear();
    m_isFavorite = false;
    m_isPinned = false;

    const NimbTVViewModel *vm = m_link.get();
    if (!vm) {
        // Each early return emits changed itself, so the cleared banner is also announced.
        emit changed();
        return;
    }
    const NimbLanguage lang = vm->language();
    m_isTuning = vm->stage()->isTuning();
    // Between a failure and the next attempt nothing plays: the banner says
    // the stream is being reconnected rather than live.
    const TVSlotPlayer *slot = vm->stage()->primarySlot();
    const bool reconnecting = slot->isReconnecting();

    // A world channel wins over the profile channel, and this branch returns before the profile is
    // looked at.
    if (const std::optional<WorldIPTVChannel> &world = vm->stage()->activeWorldChannel()) {
        m_variant = QStringLiteral("world");
        m_numberText = numberBadgeText(worldDialNumber(*world, vm->world()->worldFilteredCache()));
        m_name = world->name;
        m_logoURL = world->logoURLString.value_or(QString());
        m_fallbackSymbol = world->symbolName();
        m_flag = WorldIPTVCountryHelper::flag(world->countryCode);
        m_stars = clampedStars(vm->world()->popularityStars(*world));
        // For a world channel these two flags are exact opposites, so one of the badges always
        // shows.
        m_showsReconnecting = reconnecting;
        m_showsLive = !reconnecting;
        // The index may not lead to a stream, and a stream may have no quality; either way the
        // text stays empty.
        if (const auto stream = world->stream(vm->stage()->activeWorldStreamIndex()))
            m_qualityText = stream->quality.value_or(QString()).trimmed();
        m_streamCounterText = streamCounterText(vm->stage()->activeWorldStreamIndex(), world->streams.size());
        if (const QString guide = guideLine(*vm); !guide.isEmpty()) {
            m_detailText = guide;
            m_detailIsGuide = true;
        } else {
            // The country table may not contain this code; the bare country code then stands in
            // for the name.
            const auto country = vm->world()->worldCountriesByCode().constFind(world->countryCode);
            const QString countryName = country != vm->world()->worldCountriesByCode().cend()
                ? WorldIPTVCountryHelper::localizedName(country->code, country->name, lang)
                : world->countryCode;
            // Without a guide entry the line shows flag, country and category, and m_detailIsGuide
            // stays false.
            m_detailText = m_flag + u' ' + countryName + QStringLiteral(" · ")
                + WorldIPTVCategory::localizedName(world->primaryCategoryID(), std::nullopt, lang);
        }
        m_isFavorite = vm->world()->worldFavoriteChannelIDs().contains(world->id);
        m_isPinned = vm->world()->isWorldChannelPinnedInActiveProfile(*world);
        emit changed();
        return;
    }

    const std::optional<int> index = vm->stage()->activeChannelIndex();
    // Held as a local copy because channel below is a reference into its list and is used to the
    // end of the method.
    const TVProfile profile = vm->library()->activeProfile();
    // The index comes from the stage and the list from the library, so it is checked against the
    // list before at() is called. With two channels, an index of 2 leaves the banner empty.
    if (!index || *index < 0 || *index >= profile.channels.size()) {
        emit changed();
        return;
    }
    const TVChannel &channel = profile.channels.at(*index);
    m_variant = QStringLiteral("profile");
    m_numberText = channel.formattedNumber();
    m_accent = nimbColorFromHexString(channel.accentHex);
    m_name = channel.name;
    m_fallbackSymbol = channel.symbolName;
    // The channel's own logo comes first, then the current programme's thumbnail. With neither,
    // the URL stays empty and the symbol set above remains.
    if (channel.logoURLString && !channel.logoURLString->isEmpty()) {
        m_logoURL = *channel.logoURLString;
    } else if (const auto program = channel.currentProgram()) {
        m_logoURL = program->thumbnailURLString.value_or(QString());
        // A thumbnail fills the frame instead of being fitted like a logo, except on a channel
        // whose source is an IPTV stream.
        if (channel.sourceKind != TVChannelSourceKind::iptvStream)
            m_fitMode = QStringLiteral("fillCover");
    }
    m_stars = clampedStars(WorldIPTVPopularityEngine::starsForSavedChannel(channel));
    // A channel that failed and stopped retrying is off the air: nothing may claim it is live.
    const bool offAir = slot->errorMessage().has_value() && !slot->isPlaying() && !slot->isBuffering() && !reconnecting;
    // An error alone doesn't make a channel off air: it must also be neither playing, buffering
    // nor reconnecting. While reconnecting, both the live and the restart badges are held back.
    m_showsReconnecting = reconnecting;
    m_showsLive = !offAir && !reconnecting && (channel.isLiveChannel() || slot->isLiveStream());
    // Reads m_showsLive, so it must come after that line. Restart is offered only when the banner
    // isn't live and the live-like sync setting is on; an off-air channel can still show it.
    m_showsRestart = !m_showsLive && !reconnecting && vm->services()->settings().liveLikeSyncEnabled;
    // The sleep badge is filled in for profile channels only; the world branch leaves it empty.
    m_sleepText = vm->chrome()->sleepBadge().value_or(QString());
    // A live stream's own programme is named after the channel: with a guide
    // entry for now, the banner says what is on instead.
    if (const QString guide = guideLine(*vm); !guide.isEmpty()) {
        m_detailText = guide;
        m_detailIsGuide = true;
    } else if (const auto program = vm->stage()->activeProgram())
        m_detailText = program->title;
    else
        m_detailText = nimbText(QStringLiteral("Tuning broadcast..."), QStringLiteral("Yayın ayarlanıyor..."), lang);
    // A current chapter takes the place of the "Up Next" text, so at most one of the two is set.
    if (const auto &chapter = vm->stage()->currentChapter())
        m_chapterText = chapter->title;
    else if (const auto next = channel.nextProgram())
        m_upNextText = nimbText(QStringLiteral("Up Next:"), QStringLiteral("Sıradaki:"), lang) + u' ' + next->title;
    emit changed();
}

void BroadcastBannerUIState::toggleFavorite()
{
    NimbTVViewModel *vm = m_link.get();
    // With no active world channel there is nothing to mark, so profile channels are ignored.
    if (!vm || !vm->stage()->activeWorldChannel())
        return;
    const WorldIPTVChannel channel = *vm->stage()->activeWorldChannel(); // the operation may replace the active one
    vm->world()->toggleWorldFavorite(channel);
}

void BroadcastBannerUIState::pin()
{
    NimbTVViewModel *vm = m_link.get();
    if (!vm || !vm->stage()->activeWorldChannel())
        return;
    // A copy, so the channel passed on stays valid if the active one is replaced during the call.
    // The new pin state reaches the banner through a later refresh.
    const WorldIPTVChannel channel = *vm->stage()->activeWorldChannel();
    vm->world()->pinWorldChannelToActiveProfile(channel, false);
}

void BroadcastBannerUIState::restart()
{
    // Unlike the two actions above, this asks for no world channel; it is forwarded whenever a
    // view model is linked.
    if (NimbTVViewModel *vm = m_link.get())
        vm->services()->restartCurrentProgram();
}
