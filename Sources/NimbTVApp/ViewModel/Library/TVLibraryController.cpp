// The library's state and persistence: construction from the file read at
// start, the published setters (each compares before it emits), the stage's
// channel within the active profile and its save, the snapshot written to the
// library file, the histories and the undo of a library removal.

#include "TVLibraryController.h"

#include "NimbAppLogger.h"
#include "NimbJson.h"
#include "NimbText.h"
#include "TVGuideHelper.h"
#include "TVProfileStore.h"

#include <QTimer>

#include <limits>

namespace {

// In memory a history keeps every id until the next launch; only the library
// file is capped (makeLibrarySnapshot).
constexpr qsizetype unboundedHistory = std::numeric_limits<qsizetype>::max();

// A stored history as the controller holds it: file order, each id once at its
// last place (files written before the histories were ordered may repeat ids).
QStringList historyFromFile(const QStringList &ids)
{
    // Replaying the ids one by one through the same function that records a new one gives a loaded
    // history the same order and uniqueness as a live one: a stored a, b, a becomes b, a.
    QStringList history;
    history.reserve(ids.size());
    for (const QString &id : ids)
        TVLibrarySnapshot::recordHistoryID(history, id, unboundedHistory);
    return history;
}

// Inserts `element` at its old position unless an element with its id is back.
template <typename T>
bool restoreElement(QList<T> &list, qint64 index, const T &element)
{
    // An element that is already back makes the undo fail without touching the list, so undoing
    // twice can't leave two elements with one id.
    for (const T &existing : std::as_const(list)) {
        if (existing.id == element.id)
            return false;
    }
    // The list may have shrunk since the removal: an old index of 5 is out of range for a list
    // that now holds 2, and QList::insert requires an index from 0 to the size.
    list.insert(TVDeletedItem::clampedPosition(index, list.size()), element);
    return true;
}

} // namespace

TVLibraryController::TVLibraryController(TVProfileStore *store, XtreamAndXMLTVService *xtreamService,
                                         YouTubeDiscoveryService *discovery, const TVLibrarySnapshot &snapshot,
                                         QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_xtreamService(xtreamService)
    , m_discovery(discovery)
    , m_language(NimbLanguage::current())
    , m_clock([] { return QDateTime::currentDateTimeUtc(); })
    , m_timers(TVTimerSource::system())
{
    // The members are filled directly and not through the setters, so loading emits no signals and
    // schedules no save.
    m_profiles = snapshot.profiles;
    m_activeProfileID = snapshot.activeProfileID;
    m_watchedVideoIDs = historyFromFile(snapshot.watchedVideoIDs);
    m_dislikedVideoIDs = historyFromFile(snapshot.dislikedVideoIDs);
    m_favoritePrograms = snapshot.favoritePrograms;
    m_scheduleRules = snapshot.scheduleRules;
    m_scheduledRecordings = snapshot.scheduledRecordings;
    m_savedNotes = snapshot.savedNotes;
    m_xmltvURLString = snapshot.xmltvURLString;
    m_syncFolderPath = snapshot.syncFolderPath;
    // The stage has to be set before the first refreshActiveProfileFacts below, which reads the
    // active profile with the stage's channel laid over it. With no profiles it keeps its default
    // value.
    if (!m_profiles.isEmpty())
        m_stage = TVStageChannel::of(m_profiles.at(activeProfileIndex()));

    // A tune saves no library of its own: the channel it moved the stage to
    // reaches the file with the save this timer runs, one per burst of zaps.
    m_stageSaveTimer = new QTimer(this);
    m_stageSaveTimer->setSingleShot(true);
    m_stageSaveTimer->setInterval(stageSaveDelayMs);
    connect(m_stageSaveTimer, &QTimer::timeout, this, [this] { persistLibrary(0); });

    // What the views read of the active profile follows it, ahead of everything
    // else that follows the profiles (the sidebar's search reads its groups).
    for (auto signal : {&TVLibraryController::profilesChanged, &TVLibraryController::activeProfileIDChanged,
                        &TVLibraryController::stageChannelChanged})
        connect(this, signal, this, &TVLibraryController::refreshActiveProfileFacts);
    // The connections above only report later changes, so the facts are filled once by hand. Qt
    // calls slots in the order they were connected, which is why the list and the search below are
    // connected after them.
    refreshActiveProfileFacts();

    // The rules' card list follows the rules and the profiles' names.
    m_scheduleRulesModel = new TVScheduleRuleListModel(this);
    const auto refreshCardList = [this] { m_scheduleRulesModel->setRules(m_scheduleRules, m_profiles); };
    for (auto signal : {&TVLibraryController::scheduleRulesChanged, &TVLibraryController::profilesChanged})
        connect(this, signal, this, refreshCardList);
    refreshCardList();

    // The sidebar's search follows the profiles after the facts above (it reads
    // the active profile's groups); it runs its first search now.
    m_sidebarSearch = new TVSidebarSearchController(*this, this);
    m_sidebarSearch->setLanguage(m_language);
}

TVLibraryController::~TVLibraryController() = default;

void TVLibraryController::setClock(std::function<QDateTime()> clock, std::shared_ptr<TVTimerSource> timers)
{
    // The clock is replaced in any case, the timer source only when one is given; a null `timers`
    // keeps the present one. A schedule loop is refreshed only if one is already running, so
    // setting the clock never starts one.
    m_clock = std::move(clock);
    if (timers)
        m_timers = std::move(timers);
    if (m_scheduleLoopTask)
        refreshScheduleLoop();
}

void TVLibraryController::setLanguage(NimbLanguage language)
{
    m_language = language;
    m_sidebarSearch->setLanguage(language);
}

void TVLibraryController::tearDown()
{
    m_stageSaveTimer->stop(); // the caller's flush writes the stage's channel
    cancelTask(m_scheduleLoopTask);
    // With the handle empty, a later setClock sees no running loop and does not refresh it.
    m_scheduleLoopTask.reset();
}

QString TVLibraryController::t(const QString &en, const QString &tr) const
{
    return nimbText(en, tr, m_language);
}

QDateTime TVLibraryController::now() const
{
    return m_clock();
}

void TVLibraryController::requestTune(const QUuid &id, std::optional<int> programIndex, bool fromBeginning)
{
    emit channelTuneRequested(id, programIndex, fromBeginning);
}

QList<MultiviewMosaicPreset> TVLibraryController::mosaicPresets() const
{
    // The presets live outside this class and are reached through hooks. With no hook set, reading
    // gives an empty list and writing does nothing.
    return m_in.mosaicPresets ? m_in.mosaicPresets() : QList<MultiviewMosaicPreset>{};
}

void TVLibraryController::setMosaicPresets(const QList<MultiviewMosaicPreset> &presets)
{
    if (m_in.setMosaicPresets)
        m_in.setMosaicPresets(presets);
}

NimbAppLogger &TVLibraryController::logger() const
{
    return NimbAppLogger::shared(QStringLiteral("NimbTV"));
}

// ---------------------------------------------------------------------------
// The profiles and the stage

int TVLibraryController::activeProfileIndex() const
{
    // An id that matches no profile gives 0, so the first profile stands in for the active one. An
    // empty list gives 0 as well, and callers must test for that before they index with it.
    for (qsizetype i = 0; i < m_profiles.size(); ++i) {
        if (m_profiles.at(i).id == m_activeProfileID)
            return int(i);
    }
    return 0;
}

// The stage's channel is kept in m_stage and the held list may lag behind it after a tune. Reading
// the list here brings it up to date first, without a signal, since the move itself was already
// announced by recordStageChannel. The result refers to the member, so a caller that needs the old
// state across a later write must copy it.
const QList<TVProfile> &TVLibraryController::profiles() const
{
    if (!m_profiles.isEmpty()) {
        const int active = activeProfileIndex();
        if (TVStageChannel::of(m_profiles.at(active)) != m_stage)
            m_stage.recordIn(const_cast<QList<TVProfile> &>(m_profiles)[active]);
    }
    return m_profiles;
}

// Gives a copy with the stage's channel laid over it and leaves the held list as it is, unlike
// profiles(). With no profiles it falls back to the first profile of the clean default library, so
// callers get a usable value, but that profile is not part of m_profiles.
TVProfile TVLibraryController::activeProfile() const
{
    if (m_profiles.isEmpty())
        return TVLibrarySnapshot::cleanDefault().profiles.value(0);
    TVProfile profile = m_profiles.at(activeProfileIndex());
    m_stage.recordIn(profile);
    return profile;
}

void TVLibraryController::setProfiles(const QList<TVProfile> &value)
{
    // Compared with the list as held: reading profiles() would record the
    // stage first and hide a write that drops the stage's channel.
    if (value == m_profiles)
        return;
    // The copy is taken before the list is replaced, because m_stage.followingWrite needs the
    // active profile as it was and as it has become.
    const TVProfile before = m_profiles.isEmpty() ? TVProfile{} : m_profiles.at(activeProfileIndex());
    m_profiles = value;
    // The stage follows what the write did to the active profile (another
    // profile when the active one is gone); the list then holds the stage's.
    TVStageChannel stage;
    if (!m_profiles.isEmpty()) {
        const int index = activeProfileIndex();
        const TVProfile &after = m_profiles.at(index);
        // If the active id is no longer in the new list, activeProfileIndex gives 0 and `after` is
        // another profile. The old stage means nothing there, so the stage is read from that
        // profile instead.
        stage = after.id == before.id ? m_stage.followingWrite(before, after) : TVStageChannel::of(after);
        if (TVStageChannel::of(after) != stage)
            stage.recordIn(m_profiles[index]);
    }
    const bool moved = stage != m_stage;
    m_stage = stage;
    // List and stage are both in place before the first signal goes out, so a slot of
    // profilesChanged that reads activeProfile() never sees the new profiles with the old stage.
    emit profilesChanged();
    if (moved)
        emit stageChannelChanged();
}

void TVLibraryController::setActiveProfileID(const QUuid &value)
{
    if (value == m_activeProfileID)
        return;
    // The profile left keeps the channels it was on; the one entered brings its own.
    if (!m_profiles.isEmpty()) {
        // This has to happen before m_activeProfileID changes, as activeProfileIndex looks it up.
        // Done later, the channel of the profile being left would be written into the one entered.
        const int left = activeProfileIndex();
        if (TVStageChannel::of(m_profiles.at(left)) != m_stage)
            m_stage.recordIn(m_profiles[left]);
    }
    m_activeProfileID = value;
    // An unknown id is accepted, and the stage then comes from the first profile, in line with
    // activeProfileIndex.
    const TVStageChannel entered
        = m_profiles.isEmpty() ? TVStageChannel{} : TVStageChannel::of(m_profiles.at(activeProfileIndex()));
    const bool moved = entered != m_stage;
    m_stage = entered;
    emit activeProfileIDChanged();
    if (moved)
        emit stageChannelChanged();
}

// Takes a tune into the stage alone: the profile list is not written and profilesChanged is not
// emitted, so zapping doesn't refresh all that follows the profiles. The list catches up in
// profiles(), setActiveProfileID or setProfiles, and the file through profilesForWriting.
void TVLibraryController::recordStageChannel(const TVStageChannel &stage)
{
    if (stage == m_stage)
        return;
    m_stage = stage;
    emit stageChannelChanged();
    // The first move of a burst sets the save's time; later ones never put it off.
    if (!m_stageSaveTimer->isActive())
        m_stageSaveTimer->start();
}

// The common way to change the active profile: the change gets a copy, the result is renumbered,
// put into a copy of the list and published through setProfiles, then saved. Without profiles the
// change is never called, so callers must not count on values it sets.
void TVLibraryController::writeBackActiveProfile(const std::function<void(TVProfile &)> &change)
{
    if (m_profiles.isEmpty())
        return;
    const int index = activeProfileIndex();
    // Starts from activeProfile() and not from the held entry, so the change sees the channel the
    // stage is on now.
    TVProfile profile = activeProfile();
    change(profile);
    profile.channels = TVGuideHelper::renumbered(profile.channels);
    // setProfiles compares its argument with m_profiles. An edit made in the member itself would
    // look like no change and emit nothing, so a copy is edited.
    auto profiles = m_profiles;
    profiles[index] = profile;
    setProfiles(profiles);
    persistLibrary(0.25);
}

QVariantMap TVLibraryController::profileSummaryQml(const TVProfile &profile)
{
    // A missing id becomes an invalid QVariant, which QML reads as undefined.
    const auto idText = [](const std::optional<QUuid> &id) {
        return id ? QVariant(NimbJson::uuidText(*id)) : QVariant();
    };
    return {
        {QStringLiteral("id"), NimbJson::uuidText(profile.id)},
        {QStringLiteral("name"), profile.name},
        {QStringLiteral("iconName"), profile.iconName},
        {QStringLiteral("accentHex"), profile.accentHex},
        {QStringLiteral("hasPIN"), profile.isPINProtected()},
        {QStringLiteral("channelCount"), int(profile.channels.size())},
        {QStringLiteral("activeChannelID"), idText(profile.activeChannelID)},
        {QStringLiteral("lastChannelID"), idText(profile.lastChannelID)},
    };
}

void TVLibraryController::refreshActiveProfileFacts()
{
    // Works out the facts anew on each call and announces only the parts that differ. A rename,
    // for instance, changes the summary but not the channel count, so bindings on the count stay
    // quiet.
    const TVProfile profile = activeProfile();
    TVActiveProfileFacts next = TVActiveProfileFacts::of(profile, profileSummaryQml(profile));
    // The new record is stored before any signal is sent, so a slot that reads a property gets the
    // new value.
    const TVActiveProfileFacts before = std::exchange(m_activeProfileFacts, std::move(next));
    const TVActiveProfileFacts &after = m_activeProfileFacts;
    // Which property each part of the record feeds.
    const std::pair<bool, void (TVLibraryController::*)()> changes[] = {
        {before.summary != after.summary, &TVLibraryController::activeProfileChanged},
        {before.channelCount != after.channelCount, &TVLibraryController::channelCountChanged},
        {before.iptvChannelCount != after.iptvChannelCount, &TVLibraryController::iptvChannelCountChanged},
        {before.deadIPTVChannelCount != after.deadIPTVChannelCount,
            &TVLibraryController::deadIPTVChannelCountChanged},
        {before.categoryGroups != after.categoryGroups, &TVLibraryController::availableCategoryGroupsChanged},
    };
    // The table was filled completely before this loop, so a slot that causes another refresh
    // can't alter which of these signals are still to be sent.
    for (const auto &[changed, signal] : changes) {
        if (changed)
            emit(this->*signal)();
    }
}

QVariantList TVLibraryController::profilesQml() const
{
    QVariantList list;
    list.reserve(m_profiles.size());
    // The active entry is summed up from activeProfile(), so its channel ids are those of the
    // stage even while the held list lags behind. With no profiles the index is -1 and matches no
    // entry.
    const int active = m_profiles.isEmpty() ? -1 : activeProfileIndex();
    for (qsizetype i = 0; i < m_profiles.size(); ++i)
        list.append(profileSummaryQml(i == active ? activeProfile() : m_profiles.at(i)));
    return list;
}

// ---------------------------------------------------------------------------
// Persistence

QList<TVProfile> TVLibraryController::profilesForWriting() const
{
    // The copy shares its data with m_profiles until something is written to it. The stage's
    // channel and the health states below go into the copy only, so saving does not alter what the
    // views show.
    QList<TVProfile> profiles = m_profiles;
    // The active profile is on the stage's channels.
    if (!profiles.isEmpty()) {
        const int active = activeProfileIndex();
        if (TVStageChannel::of(profiles.at(active)) != m_stage)
            m_stage.recordIn(profiles[active]);
    }
    // A check under way can't continue after a restart, so a channel that is being checked is
    // saved with the status the hook supplies. Without the hook the statuses are written as they
    // are.
    if (!m_in.savedHealthStatus)
        return profiles;
    // Nothing is copied unless a channel is under check.
    for (qsizetype p = 0; p < profiles.size(); ++p) {
        // Reading goes through at(), which never detaches. The non-const profiles[p] further down
        // copies the shared data, and is therefore reached only for a channel that is being
        // checked.
        const QList<TVChannel> &channels = profiles.at(p).channels;
        for (qsizetype c = 0; c < channels.size(); ++c) {
            if (channels.at(c).healthStatus == TVChannelHealthStatus::checking) {
                TVChannel &channel = profiles[p].channels[c];
                channel.healthStatus = m_in.savedHealthStatus(channel);
            }
        }
    }
    return profiles;
}

TVLibrarySnapshot TVLibraryController::makeLibrarySnapshot() const
{
    // The hook fills the snapshot first and the members are assigned afterwards, so for the fields
    // this class holds its own values win over anything the hook has put there.
    TVLibrarySnapshot snapshot;
    if (m_in.completeSnapshot)
        m_in.completeSnapshot(snapshot); // settings, mosaics, the world's lists
    snapshot.profiles = profilesForWriting();
    snapshot.activeProfileID = m_activeProfileID;
    snapshot.watchedVideoIDs = m_watchedVideoIDs;
    snapshot.dislikedVideoIDs = m_dislikedVideoIDs;
    snapshot.favoritePrograms = m_favoritePrograms;
    snapshot.scheduleRules = m_scheduleRules;
    snapshot.scheduledRecordings = m_scheduledRecordings;
    snapshot.savedNotes = m_savedNotes;
    snapshot.xmltvURLString = m_xmltvURLString;
    snapshot.syncFolderPath = m_syncFolderPath;
    // The newest watched and disliked ids, the first favourites and notes, the
    // world favourites sorted.
    return snapshot.limitedForSaving();
}

// The snapshot is taken now, and the delay applies only to handing it on to the file: changes made
// after this call need a call of their own. The sync folder's bundle is handled on each call and
// is not given the delay.
void TVLibraryController::persistLibrary(double debounceSeconds)
{
    m_store->saveAsync(makeLibrarySnapshot(), debounceSeconds);
    writeSyncFolderBundleIfConfigured();
}

// ---------------------------------------------------------------------------
// Published setters

void TVLibraryController::setWatchedVideoIDs(const QStringList &value)
{
    if (m_watchedVideoIDs == value)
        return;
    m_watchedVideoIDs = value;
    emit watchedVideoIDsChanged();
}

void TVLibraryController::setDislikedVideoIDs(const QStringList &value)
{
    if (m_dislikedVideoIDs == value)
        return;
    m_dislikedVideoIDs = value;
    emit dislikedVideoIDsChanged();
}

void TVLibraryController::recordWatchedVideoID(const QString &id)
{
    // The history is changed in a copy because the setter compares with the member; changed in
    // place, the two would be equal and no signal would go out. Nothing is saved here: the id
    // reaches the file with the next persistLibrary.
    QStringList watched = m_watchedVideoIDs;
    TVLibrarySnapshot::recordHistoryID(watched, id, unboundedHistory);
    setWatchedVideoIDs(watched);
}

void TVLibraryController::recordDislikedVideoID(const QString &id)
{
    QStringList disliked = m_dislikedVideoIDs;
    TVLibrarySnapshot::recordHistoryID(disliked, id, unboundedHistory);
    setDislikedVideoIDs(disliked);
}

void TVLibraryController::setFavoritePrograms(const QList<TVProgram> &value)
{
    if (m_favoritePrograms == value)
        return;
    m_favoritePrograms = value;
    emit favoriteProgramsChanged();
}

void TVLibraryController::setScheduleRules(const QList<TVScheduleRule> &value)
{
    if (m_scheduleRules == value)
        return;
    m_scheduleRules = value;
    emit scheduleRulesChanged();
}

void TVLibraryController::setScheduledRecordings(const QList<ScheduledDVRRule> &value)
{
    if (m_scheduledRecordings == value)
        return;
    m_scheduledRecordings = value;
    emit scheduledRecordingsChanged();
}

void TVLibraryController::setSavedNotes(const QList<TVSavedPhraseNote> &value)
{
    if (m_savedNotes == value)
        return;
    m_savedNotes = value;
    emit savedNotesChanged();
}

void TVLibraryController::setXmltvURLString(const std::optional<QString> &value)
{
    if (m_xmltvURLString == value)
        return;
    m_xmltvURLString = value;
    emit xmltvURLStringChanged();
}

void TVLibraryController::setSyncFolderPath(const std::optional<QString> &value)
{
    if (m_syncFolderPath == value)
        return;
    m_syncFolderPath = value;
    emit syncFolderPathChanged();
}

void TVLibraryController::setActiveCatchUpDigest(const std::optional<BroadcastCatchUpDigest> &value)
{
    if (m_activeCatchUpDigest == value)
        return;
    m_activeCatchUpDigest = value;
    emit activeCatchUpDigestChanged();
}

QVariant TVLibraryController::activeCatchUpDigestQml() const
{
    if (!m_activeCatchUpDigest)
        return {};
    return QVariantMap{{QStringLiteral("title"), m_activeCatchUpDigest->title},
                       {QStringLiteral("chapterPoints"), m_activeCatchUpDigest->chapterPoints},
                       {QStringLiteral("keySentences"), m_activeCatchUpDigest->keySentences}};
}

void TVLibraryController::setActiveCatchUpDigestQml(const QVariant &value)
{
    // QML can only clear the digest. Any other value is ignored, as the digest itself is set from
    // C++ through setActiveCatchUpDigest.
    if (value.isNull() || !value.isValid())
        setActiveCatchUpDigest(std::nullopt);
}

void TVLibraryController::setXmltvScheduleIndex(const TVXMLTVScheduleIndex &value)
{
    // Loading a guide equal to the one held emits nothing, so the views are not rebuilt for it.
    // showGuideSoFar and dropGuideSoFar come through here as well.
    if (m_xmltvScheduleIndex == value)
        return;
    m_xmltvScheduleIndex = value;
    emit xmltvScheduleIndexChanged();
}

void TVLibraryController::setIsLoadingXMLTV(bool value)
{
    if (m_isLoadingXMLTV == value)
        return;
    m_isLoadingXMLTV = value;
    emit isLoadingXMLTVChanged();
}

void TVLibraryController::setIsLoadingXtream(bool value)
{
    if (m_isLoadingXtream == value)
        return;
    m_isLoadingXtream = value;
    emit isLoadingXtreamChanged();
}

// Two empty values count as the same, and so do two prompts with one id. The ids are compared only
// when both sides hold a prompt, because the first half of the test has already failed otherwise.
void TVLibraryController::setPendingPINPrompt(const std::optional<PendingPINPrompt> &value)
{
    // Prompts carry an action: one is another when its id differs.
    const bool same = m_pendingPINPrompt.has_value() == value.has_value()
        && (!value || m_pendingPINPrompt->id == value->id);
    if (same)
        return;
    m_pendingPINPrompt = value;
    emit pendingPINPromptChanged();
}

// ---------------------------------------------------------------------------
// Undo of a library removal

bool TVLibraryController::restoreDeletion(const TVDeletedItem &item)
{
    const auto &payload = item.payload;
    if (const auto *channels = std::get_if<TVDeleted::Channels>(&payload)) {
        auto profiles = m_profiles;
        // The profile is found by id and not by position, since profiles may have been added or
        // removed after the deletion.
        const auto it = std::find_if(profiles.begin(), profiles.end(),
                                     [&](const TVProfile &p) { return p.id == channels->profileID; });
        if (it == profiles.end())
            return false;
        it->channels = TVDeletionUndoStack::restoreChannels(channels->entries, it->channels);
        if (channels->wasActiveChannelID) {
            // The former active channel is marked active again only if it is really in the
            // restored list, so the profile never gets an activeChannelID from here that names no
            // channel of its own.
            const bool present = std::any_of(it->channels.cbegin(), it->channels.cend(), [&](const TVChannel &c) {
                return c.id == *channels->wasActiveChannelID;
            });
            if (present)
                it->activeChannelID = channels->wasActiveChannelID;
        }
        // The profiles are published before a tune is requested, so a receiver that looks the
        // channel up works on the restored list. The tune is asked for only when the channels
        // belong to the active profile; for another profile the stage is left alone.
        setProfiles(profiles);
        persistLibrary(0.25);
        if (m_activeProfileID == channels->profileID && channels->wasActiveChannelID)
            requestTune(*channels->wasActiveChannelID);
        return true;
    }
    if (const auto *profile = std::get_if<TVDeleted::Profile>(&payload)) {
        auto profiles = m_profiles;
        if (!restoreElement(profiles, profile->index, profile->profile))
            return false;
        // The profile has to be in the list before it is made active. In the other order
        // activeProfileIndex would not find its id, and the stage would be taken from the first
        // profile.
        setProfiles(profiles);
        if (profile->wasActive)
            setActiveProfileID(profile->profile.id);
        persistLibrary(0.25);
        return true;
    }
    if (const auto *rule = std::get_if<TVDeleted::ScheduleRule>(&payload)) {
        auto rules = m_scheduleRules;
        if (!restoreElement(rules, rule->index, rule->rule))
            return false;
        setScheduleRules(rules);
        persistLibrary(0.25);
        // The schedule loop is refreshed after the rules are in place, so that it takes the
        // restored rule into account. Restored recordings below need the same step; notes don't.
        refreshScheduleLoop();
        return true;
    }
    if (const auto *dvr = std::get_if<TVDeleted::ScheduledDVR>(&payload)) {
        auto rules = m_scheduledRecordings;
        if (!restoreElement(rules, dvr->index, dvr->rule))
            return false;
        setScheduledRecordings(rules);
        persistLibrary(0.25);
        refreshScheduleLoop();
        return true;
    }
    // Notes follow the same pattern as the rules: edit a copy, publish it through the setter so
    // that the signal goes out, then save.
    if (const auto *note = std::get_if<TVDeleted::PhraseNote>(&payload)) {
        auto notes = m_savedNotes;
        if (!restoreElement(notes, note->index, note->note))
            return false;
        setSavedNotes(notes);
        persistLibrary(0.25);
        return true;
    }
    return false;
}

QCoro::Task<bool> TVLibraryController::populateChannelIfNeeded(QUuid channelID, bool forceRefresh)
{
    // Filling a channel is done by a hook from outside. Without one the answer is false, the same
    // as a hook's own false, so callers can't tell the two apart.
    if (!m_in.populateChannel)
        co_return false;
    co_return co_await m_in.populateChannel(channelID, forceRefresh);
}
