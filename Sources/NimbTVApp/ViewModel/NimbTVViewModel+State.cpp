// Setters of the published state: each sends the object-level change signal,
// stores the value (also when it is unchanged) and sends the member's own
// signal. The toast's announce every message, a repeated one too.
// Nothing else happens here; saving is the caller's business.

#include "NimbTVViewModel.h"

#include "TVSlotPlayer.h"

void NimbTVViewModel::storeLanguage(NimbLanguage value)
{
    emit objectWillChange();
    m_language = value;
    emit languageChanged();
}

void NimbTVViewModel::setIsWorldAtlas3DMode(bool value)
{
    emit objectWillChange();
    m_isWorldAtlas3DMode = value;
    emit isWorldAtlas3DModeChanged();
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

