/*
 * Holds the switches, counts and feedback text that a web player's controls show, and announces
 * each change. Two switches start from the stored defaults and are written back only by the toggle
 * methods. The shield toggle also raises the reload generation, which tells a listener to load the
 * page again, while the video focus toggle changes its switch without a reload. The plain setters
 * stay silent when the value is unchanged, so bindings see real changes only.
 */
#include "TVWebBroadcastUIState.h"

#include "NimbDefaults.h"
#include "TVWebBroadcastAdShield.h"

#include <QVariant>

namespace Shield = TVWebBroadcastAdShield;

TVWebBroadcastUIState::TVWebBroadcastUIState(QObject *parent) : TVWebBroadcastUIState(false, parent) {}

// A forced video focus wins over a stored false, and nothing is written back here, so the user's
// stored choice survives.
TVWebBroadcastUIState::TVWebBroadcastUIState(bool forceVideoFocus, QObject *parent)
    : QObject(parent),
      m_forceVideoFocus(forceVideoFocus),
      m_isAdShieldEnabled(storedSwitch(Shield::enabledDefaultsKey)),
      m_isVideoFocusEnabled(forceVideoFocus || storedSwitch(Shield::videoFocusDefaultsKey))
{
}

// Both switches are on unless a clear false is stored: a missing key, a number or a text such as
// "0" or "False" all give true.
bool TVWebBroadcastUIState::storedSwitch(const QString &key)
{
    const QVariant stored = NimbDefaults::standard()->value(key);
    // The store's text format keeps a Boolean as "true" or "false".
    if (stored.typeId() == QMetaType::Bool)
        return stored.toBool();
    if (stored.typeId() == QMetaType::QString) {
        const QString text = stored.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return true;
}

void TVWebBroadcastUIState::setForceVideoFocus(bool force)
{
    if (force == m_forceVideoFocus)
        return;
    m_forceVideoFocus = force;
    emit forceVideoFocusChanged();
    // Forcing turns focus on without storing it; releasing the force leaves focus as it stands.
    if (force)
        setVideoFocusEnabled(true);
}

void TVWebBroadcastUIState::toggleAdShield(const QString &feedbackOn, const QString &feedbackOff)
{
    m_isAdShieldEnabled = !m_isAdShieldEnabled;
    // The new state is stored and announced before the generation goes up, so a listener that
    // reloads on reloadGenerationChanged already reads the new shield state.
    NimbDefaults::standard()->setValue(Shield::enabledDefaultsKey, m_isAdShieldEnabled);
    emit isAdShieldEnabledChanged();
    // Zeroed before the reload is announced, so that counts from the old page do not carry over
    // and new ones are not wiped afterwards.
    setBlockedCosmeticCount(0);
    setBlockedNavigationCount(0);
    setLoading(true);
    // A counter rather than a flag: switching off and on again gives two distinct values, so each
    // toggle is seen as a new reload request.
    ++m_reloadGeneration;
    emit reloadGenerationChanged();
    setLastActionFeedback(m_isAdShieldEnabled ? feedbackOn : feedbackOff);
}

void TVWebBroadcastUIState::toggleVideoFocus(const QString &feedbackOn, const QString &feedbackOff)
{
    // Goes through the setter so that the change is announced, then stores the result; the
    // feedback text is chosen by the new state.
    setVideoFocusEnabled(!m_isVideoFocusEnabled);
    NimbDefaults::standard()->setValue(Shield::videoFocusDefaultsKey, m_isVideoFocusEnabled);
    setLastActionFeedback(m_isVideoFocusEnabled ? feedbackOn : feedbackOff);
}

void TVWebBroadcastUIState::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void TVWebBroadcastUIState::setShieldCompiling(bool compiling)
{
    if (compiling == m_isShieldCompiling)
        return;
    m_isShieldCompiling = compiling;
    emit isShieldCompilingChanged();
}

void TVWebBroadcastUIState::setBlockedCosmeticCount(qint64 count)
{
    if (count == m_blockedCosmeticCount)
        return;
    m_blockedCosmeticCount = count;
    emit blockedCosmeticCountChanged();
}

void TVWebBroadcastUIState::setBlockedNavigationCount(qint64 count)
{
    if (count == m_blockedNavigationCount)
        return;
    m_blockedNavigationCount = count;
    emit blockedNavigationCountChanged();
}

void TVWebBroadcastUIState::setVideoFocusEnabled(bool enabled)
{
    if (enabled == m_isVideoFocusEnabled)
        return;
    m_isVideoFocusEnabled = enabled;
    emit isVideoFocusEnabledChanged();
}

void TVWebBroadcastUIState::setLastActionFeedback(const QString &text)
{
    // Setting the same text twice in a row emits nothing, so a view that shows feedback on the
    // signal reacts to the first only.
    if (text == m_lastActionFeedback)
        return;
    m_lastActionFeedback = text;
    emit lastActionFeedbackChanged();
}
