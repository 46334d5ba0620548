// Setters of the published state: each sends the object-level change signal,
// stores the value (also when it is unchanged) and sends the member's own
// signal. The setters a tune goes through (the stage, its flags and overlays,
// the watch history) send nothing for a value they already hold; the toast's
// announce every message, a repeated one too.
// Nothing else happens here; saving is the caller's business.

#include "NimbTVViewModel.h"

#include "TVSlotPlayer.h"

void NimbTVViewModel::storeLanguage(NimbLanguage value)
{
    emit objectWillChange();
    m_language = value;
    emit languageChanged();
}

void NimbTVViewModel::setProfiles(const QList<TVProfile> &value)
{
    emit objectWillChange();
    const TVProfile before = m_profiles.isEmpty() ? TVProfile{} : m_profiles.at(activeProfileIndex());
    m_profiles = value;
    // The stage follows what the write did to the active profile (another
    // profile when the active one is gone); the list then holds the stage's.
    TVStageChannel stage;
    if (!m_profiles.isEmpty()) {
        const int index = activeProfileIndex();
        const TVProfile &after = m_profiles.at(index);
        stage = after.id == before.id ? m_stage.followingWrite(before, after) : TVStageChannel::of(after);
        if (TVStageChannel::of(after) != stage)
            stage.recordIn(m_profiles[index]);
    }
    const bool moved = stage != m_stage;
    m_stage = stage;
    emit profilesChanged();
    if (moved)
        emit activeChannelChanged();
}

void NimbTVViewModel::setActiveProfileID(const QUuid &value)
{
    emit objectWillChange();
    // The profile left keeps the channels it was on; the one entered brings its own.
    if (!m_profiles.isEmpty()) {
        const int left = activeProfileIndex();
        if (TVStageChannel::of(m_profiles.at(left)) != m_stage)
            m_stage.recordIn(m_profiles[left]);
    }
    m_activeProfileID = value;
    const TVStageChannel entered = m_profiles.isEmpty() ? TVStageChannel{}
                                                        : TVStageChannel::of(m_profiles.at(activeProfileIndex()));
    const bool moved = entered != m_stage;
    m_stage = entered;
    emit activeProfileIDChanged();
    if (moved)
        emit activeChannelChanged();
}

void NimbTVViewModel::setWatchedVideoIDs(const QStringList &value)
{
    if (m_watchedVideoIDs == value)
        return;
    emit objectWillChange();
    m_watchedVideoIDs = value;
    emit watchedVideoIDsChanged();
}

void NimbTVViewModel::setDislikedVideoIDs(const QStringList &value)
{
    emit objectWillChange();
    m_dislikedVideoIDs = value;
    emit dislikedVideoIDsChanged();
}

void NimbTVViewModel::setFavoritePrograms(const QList<TVProgram> &value)
{
    emit objectWillChange();
    m_favoritePrograms = value;
    emit favoriteProgramsChanged();
}

void NimbTVViewModel::setScheduleRules(const QList<TVScheduleRule> &value)
{
    emit objectWillChange();
    m_scheduleRules = value;
    emit scheduleRulesChanged();
}

void NimbTVViewModel::setScheduledRecordings(const QList<ScheduledDVRRule> &value)
{
    emit objectWillChange();
    m_scheduledRecordings = value;
    emit scheduledRecordingsChanged();
}

void NimbTVViewModel::setSavedNotes(const QList<TVSavedPhraseNote> &value)
{
    emit objectWillChange();
    m_savedNotes = value;
    emit savedNotesChanged();
}

void NimbTVViewModel::setXmltvURLString(const std::optional<QString> &value)
{
    emit objectWillChange();
    m_xmltvURLString = value;
    emit xmltvURLStringChanged();
}

void NimbTVViewModel::setSyncFolderPath(const std::optional<QString> &value)
{
    emit objectWillChange();
    m_syncFolderPath = value;
    emit syncFolderPathChanged();
}

void NimbTVViewModel::setSidebarChannelSearch(const QString &value)
{
    emit objectWillChange();
    m_sidebarChannelSearch = value;
    emit sidebarChannelSearchChanged();
}

void NimbTVViewModel::setActiveCatchUpDigest(const std::optional<BroadcastCatchUpDigest> &value)
{
    emit objectWillChange();
    m_activeCatchUpDigest = value;
    emit activeCatchUpDigestChanged();
}

QVariant NimbTVViewModel::activeCatchUpDigestQml() const
{
    if (!m_activeCatchUpDigest)
        return {};
    return QVariantMap{{QStringLiteral("title"), m_activeCatchUpDigest->title},
                       {QStringLiteral("chapterPoints"), m_activeCatchUpDigest->chapterPoints},
                       {QStringLiteral("keySentences"), m_activeCatchUpDigest->keySentences}};
}

void NimbTVViewModel::setActiveCatchUpDigestQml(const QVariant &value)
{
    // Only the view model builds digests: a view's write can only close one.
    if (value.isNull() || !value.isValid())
        setActiveCatchUpDigest(std::nullopt);
}

void NimbTVViewModel::setXmltvScheduleIndex(const TVXMLTVScheduleIndex &value)
{
    emit objectWillChange();
    m_xmltvScheduleIndex = value;
    emit xmltvScheduleIndexChanged();
}

void NimbTVViewModel::setIsLoadingXMLTV(bool value)
{
    emit objectWillChange();
    m_isLoadingXMLTV = value;
    emit isLoadingXMLTVChanged();
}

void NimbTVViewModel::setIsLoadingXtream(bool value)
{
    emit objectWillChange();
    m_isLoadingXtream = value;
    emit isLoadingXtreamChanged();
}

void NimbTVViewModel::setPendingPINPrompt(const std::optional<PendingPINPrompt> &value)
{
    emit objectWillChange();
    m_pendingPINPrompt = value;
    emit pendingPINPromptChanged();
}

void NimbTVViewModel::setActiveWorldChannel(const std::optional<WorldIPTVChannel> &value)
{
    if (m_activeWorldChannel == value)
        return;
    emit objectWillChange();
    m_activeWorldChannel = value;
    emit activeWorldChannelChanged();
}

void NimbTVViewModel::setActiveWorldStreamIndex(int value)
{
    if (m_activeWorldStreamIndex == value)
        return;
    emit objectWillChange();
    m_activeWorldStreamIndex = value;
    emit activeWorldStreamIndexChanged();
}

void NimbTVViewModel::setLastWorldChannel(const std::optional<WorldIPTVChannel> &value)
{
    emit objectWillChange();
    m_lastWorldChannel = value;
    emit lastWorldChannelChanged();
}

void NimbTVViewModel::setIsWorldAtlas3DMode(bool value)
{
    emit objectWillChange();
    m_isWorldAtlas3DMode = value;
    emit isWorldAtlas3DModeChanged();
}

void NimbTVViewModel::setActiveWebBroadcastURL(const std::optional<QUrl> &value)
{
    if (m_activeWebBroadcastURL == value)
        return;
    emit objectWillChange();
    m_activeWebBroadcastURL = value;
    emit activeWebBroadcastURLChanged();
}

void NimbTVViewModel::setActiveWebBroadcastTitle(const std::optional<QString> &value)
{
    if (m_activeWebBroadcastTitle == value)
        return;
    emit objectWillChange();
    m_activeWebBroadcastTitle = value;
    emit activeWebBroadcastTitleChanged();
}

void NimbTVViewModel::setActiveChapters(const QList<TVChapter> &value)
{
    if (m_activeChapters == value)
        return;
    emit objectWillChange();
    m_activeChapters = value;
    emit activeChaptersChanged();
}

void NimbTVViewModel::setCurrentChapter(const std::optional<TVChapter> &value)
{
    if (m_currentChapter == value)
        return;
    emit objectWillChange();
    m_currentChapter = value;
    emit currentChapterChanged();
}

void NimbTVViewModel::setAvailableSubtitles(const QList<TVSubtitleTrackInfo> &value)
{
    if (m_availableSubtitles == value)
        return;
    emit objectWillChange();
    m_availableSubtitles = value;
    emit availableSubtitlesChanged();
}

void NimbTVViewModel::setPrimarySubtitleID(const std::optional<QString> &value)
{
    if (m_primarySubtitleID == value)
        return;
    emit objectWillChange();
    m_primarySubtitleID = value;
    emit primarySubtitleIDChanged();
}

void NimbTVViewModel::setSecondarySubtitleID(const std::optional<QString> &value)
{
    if (m_secondarySubtitleID == value)
        return;
    emit objectWillChange();
    m_secondarySubtitleID = value;
    emit secondarySubtitleIDChanged();
}

void NimbTVViewModel::setPrimarySubtitleCues(const QList<TVSubtitleCue> &value)
{
    if (m_primarySubtitleCues == value)
        return;
    emit objectWillChange();
    m_primarySubtitleCues = value;
    emit primarySubtitleCuesChanged();
}

void NimbTVViewModel::setSecondarySubtitleCues(const QList<TVSubtitleCue> &value)
{
    if (m_secondarySubtitleCues == value)
        return;
    emit objectWillChange();
    m_secondarySubtitleCues = value;
    emit secondarySubtitleCuesChanged();
}

void NimbTVViewModel::setActivePrimaryCue(const std::optional<TVSubtitleCue> &value)
{
    if (m_activePrimaryCue == value)
        return;
    emit objectWillChange();
    m_activePrimaryCue = value;
    emit activePrimaryCueChanged();
}

void NimbTVViewModel::setActiveSecondaryCue(const std::optional<TVSubtitleCue> &value)
{
    if (m_activeSecondaryCue == value)
        return;
    emit objectWillChange();
    m_activeSecondaryCue = value;
    emit activeSecondaryCueChanged();
}

void NimbTVViewModel::setSponsorSegments(const QList<SponsorSegment> &value)
{
    if (m_sponsorSegments == value)
        return;
    emit objectWillChange();
    m_sponsorSegments = value;
    emit sponsorSegmentsChanged();
}

void NimbTVViewModel::setSelectedSidebarTab(TVSidebarTab value)
{
    emit objectWillChange();
    m_selectedSidebarTab = value;
    emit selectedSidebarTabChanged();
}

void NimbTVViewModel::setChannelsViewScope(TVChannelsViewScope value)
{
    emit objectWillChange();
    m_channelsViewScope = value;
    emit channelsViewScopeChanged();
}

void NimbTVViewModel::setSelectedCategoryGroup(const std::optional<QString> &value)
{
    emit objectWillChange();
    m_selectedCategoryGroup = value;
    emit selectedCategoryGroupChanged();
}

void NimbTVViewModel::setIsTuning(bool value)
{
    if (m_isTuning == value)
        return;
    emit objectWillChange();
    m_isTuning = value;
    emit isTuningChanged();
}

void NimbTVViewModel::setIsRefreshingGuide(bool value)
{
    emit objectWillChange();
    m_isRefreshingGuide = value;
    emit isRefreshingGuideChanged();
}

void NimbTVViewModel::setIsCompactMiniTV(bool value)
{
    emit objectWillChange();
    m_isCompactMiniTV = value;
    emit isCompactMiniTVChanged();
}

void NimbTVViewModel::setIsFullScreen(bool value)
{
    emit objectWillChange();
    m_isFullScreen = value;
    emit isFullScreenChanged();
}

void NimbTVViewModel::setIsSecondScreenModeActive(bool value)
{
    emit objectWillChange();
    m_isSecondScreenModeActive = value;
    emit isSecondScreenModeActiveChanged();
}

void NimbTVViewModel::setSecondScreenName(const QString &value)
{
    emit objectWillChange();
    m_secondScreenName = value;
    emit secondScreenNameChanged();
}

void NimbTVViewModel::setIsAirPlayPickerActive(bool value)
{
    emit objectWillChange();
    m_isAirPlayPickerActive = value;
    emit isAirPlayPickerActiveChanged();
}

void NimbTVViewModel::setConnectedGamepadName(const std::optional<QString> &value)
{
    emit objectWillChange();
    m_connectedGamepadName = value;
    emit connectedGamepadNameChanged();
}

void NimbTVViewModel::setToastMessage(const std::optional<QString> &value)
{
    emit objectWillChange();
    m_toastMessage = value;
    emit toastMessageChanged();
}

void NimbTVViewModel::setToastIsError(bool value)
{
    emit objectWillChange();
    m_toastIsError = value;
    emit toastIsErrorChanged();
}

void NimbTVViewModel::setToastCanUndo(bool value)
{
    emit objectWillChange();
    m_toastCanUndo = value;
    emit toastCanUndoChanged();
}

void NimbTVViewModel::setIsUndoBannerDismissed(bool value)
{
    emit objectWillChange();
    m_isUndoBannerDismissed = value;
    emit isUndoBannerDismissedChanged();
}

// ---- QML forms of the enumerated members ----

QString NimbTVViewModel::languageQml() const
{
    return m_language.rawValue();
}

void NimbTVViewModel::setLanguageQml(const QString &raw)
{
    if (const auto language = NimbLanguage::fromRawValue(raw))
        storeLanguage(*language);
}

QString NimbTVViewModel::selectedSidebarTabQml() const
{
    return rawValue(m_selectedSidebarTab);
}

void NimbTVViewModel::setSelectedSidebarTabQml(const QString &raw)
{
    if (const auto tab = sidebarTabFromRaw(raw))
        setSelectedSidebarTab(*tab);
}

QString NimbTVViewModel::channelsViewScopeQml() const
{
    return rawValue(m_channelsViewScope);
}

void NimbTVViewModel::setChannelsViewScopeQml(const QString &raw)
{
    if (const auto scope = channelsViewScopeFromRaw(raw))
        setChannelsViewScope(*scope);
}

