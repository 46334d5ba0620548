// Setters of the published state: each stores a changed value and sends the
// member's own signal; an unchanged value is left alone. The toast's message
// is announced every time, a repeated one too (each is shown anew).
// Nothing else happens here; saving is the caller's business.

#include "NimbTVViewModel.h"

#include "TVSlotPlayer.h"

// Stores and signals only. The world search index is built for one language, so the next
// recomputation of the world list finds the old index unfit and asks for a new one.
void NimbTVViewModel::storeLanguage(NimbLanguage value)
{
    // Without this test, a listener that writes the same value back would set off a further signal
    // each time.
    if (m_language == value)
        return;
    // Stored before the signal, as in the other setters: a directly connected slot that reads the
    // member during the signal must find the new value.
    m_language = value;
    emit languageChanged();
}

void NimbTVViewModel::setIsWorldAtlas3DMode(bool value)
{
    if (m_isWorldAtlas3DMode == value)
        return;
    m_isWorldAtlas3DMode = value;
    emit isWorldAtlas3DModeChanged();
}

void NimbTVViewModel::setSelectedSidebarTab(TVSidebarTab value)
{
    if (m_selectedSidebarTab == value)
        return;
    m_selectedSidebarTab = value;
    emit selectedSidebarTabChanged();
}

void NimbTVViewModel::setChannelsViewScope(TVChannelsViewScope value)
{
    if (m_channelsViewScope == value)
        return;
    m_channelsViewScope = value;
    emit channelsViewScopeChanged();
}

void NimbTVViewModel::setSelectedCategoryGroup(const std::optional<QString> &value)
{
    // No group and an empty group name are different values here: going from nullopt to an engaged
    // empty string is a change and is signalled.
    if (m_selectedCategoryGroup == value)
        return;
    m_selectedCategoryGroup = value;
    emit selectedCategoryGroupChanged();
}

void NimbTVViewModel::setIsRefreshingGuide(bool value)
{
    if (m_isRefreshingGuide == value)
        return;
    m_isRefreshingGuide = value;
    emit isRefreshingGuideChanged();
}

void NimbTVViewModel::setIsCompactMiniTV(bool value)
{
    if (m_isCompactMiniTV == value)
        return;
    m_isCompactMiniTV = value;
    emit isCompactMiniTVChanged();
}

void NimbTVViewModel::setIsFullScreen(bool value)
{
    if (m_isFullScreen == value)
        return;
    m_isFullScreen = value;
    emit isFullScreenChanged();
}

void NimbTVViewModel::setIsSecondScreenModeActive(bool value)
{
    if (m_isSecondScreenModeActive == value)
        return;
    m_isSecondScreenModeActive = value;
    emit isSecondScreenModeActiveChanged();
}

void NimbTVViewModel::setSecondScreenName(const QString &value)
{
    // QString compares a null and an empty string as equal, so going from one to the other sends
    // nothing.
    if (m_secondScreenName == value)
        return;
    m_secondScreenName = value;
    emit secondScreenNameChanged();
}

void NimbTVViewModel::setIsAirPlayPickerActive(bool value)
{
    if (m_isAirPlayPickerActive == value)
        return;
    m_isAirPlayPickerActive = value;
    emit isAirPlayPickerActiveChanged();
}

void NimbTVViewModel::setConnectedGamepadName(const std::optional<QString> &value)
{
    // The optional is compared as a whole: a name appearing, disappearing or being replaced by
    // another counts as a change.
    if (m_connectedGamepadName == value)
        return;
    m_connectedGamepadName = value;
    emit connectedGamepadNameChanged();
}

void NimbTVViewModel::setToastMessage(const std::optional<QString> &value)
{
    // Clearing with nullopt is announced as well, even when no message was set.
    m_toastMessage = value;
    emit toastMessageChanged();
}

void NimbTVViewModel::setToastIsError(bool value)
{
    if (m_toastIsError == value)
        return;
    m_toastIsError = value;
    emit toastIsErrorChanged();
}

void NimbTVViewModel::setToastCanUndo(bool value)
{
    if (m_toastCanUndo == value)
        return;
    m_toastCanUndo = value;
    emit toastCanUndoChanged();
}

// Raised by dismissUndoBanner. A new deletion lowers it, and so does an undo that leaves the stack
// empty.
void NimbTVViewModel::setIsUndoBannerDismissed(bool value)
{
    if (m_isUndoBannerDismissed == value)
        return;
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
    // A string that fromRawValue does not recognise changes nothing and sends no signal; the
    // previous language stays.
    if (const auto language = NimbLanguage::fromRawValue(raw))
        storeLanguage(*language);
}

QString NimbTVViewModel::selectedSidebarTabQml() const
{
    // The string form is the one sidebarTabFromRaw reads back in the setter below.
    return rawValue(m_selectedSidebarTab);
}

void NimbTVViewModel::setSelectedSidebarTabQml(const QString &raw)
{
    // Goes through the typed setter, so writing the tab that is already selected sends no signal.
    if (const auto tab = sidebarTabFromRaw(raw))
        setSelectedSidebarTab(*tab);
}

QString NimbTVViewModel::channelsViewScopeQml() const
{
    return rawValue(m_channelsViewScope);
}

void NimbTVViewModel::setChannelsViewScopeQml(const QString &raw)
{
    // An unknown string keeps the present scope instead of falling back to a default one.
    if (const auto scope = channelsViewScopeFromRaw(raw))
        setChannelsViewScope(*scope);
}

