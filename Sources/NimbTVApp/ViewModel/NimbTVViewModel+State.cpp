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

void NimbTVViewModel::setSidebarChannelSearch(const QString &value)
{
    emit objectWillChange();
    m_sidebarChannelSearch = value;
    emit sidebarChannelSearchChanged();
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

