/*
 * Picks the language a view's texts are in and announces when it may have changed. An
 * application-language change and a new override both end in languageChanged, but only the first
 * raises the revision.
 */
#include "NimbLanguageAwareUIState.h"

#include "NimbText.h"

NimbLanguageAwareUIState::NimbLanguageAwareUIState(QObject *parent)
    : QObject(parent)
{
    // Queued: the revision rises after the announcement has returned; the
    // connection dies with this object.
    connect(NimbLanguageNotifier::instance(), &NimbLanguageNotifier::languageDidChange, this,
            [this] {
                // The count rises before the signals go out, so a slot that reads languageRevision
                // gets the new value.
                ++m_languageRevision;
                emit languageRevisionChanged();
                emit languageChanged();
            },
            Qt::QueuedConnection);
}

void NimbLanguageAwareUIState::setLanguageOverride(std::optional<NimbLanguage> language)
{
    // Setting the override it already has emits nothing, so bindings that write the value back
    // come to rest.
    if (m_languageOverride == language)
        return;
    m_languageOverride = language;
    emit languageOverrideChanged();
    emit languageChanged();
}

QString NimbLanguageAwareUIState::languageOverrideCode() const
{
    return m_languageOverride ? m_languageOverride->rawValue() : QString();
}

void NimbLanguageAwareUIState::setLanguageOverrideCode(const QString &code)
{
    setLanguageOverride(NimbLanguage::fromRawValue(code));
}

NimbLanguage NimbLanguageAwareUIState::language() const
{
    return m_languageOverride.value_or(NimbLanguage::current());
}

QString NimbLanguageAwareUIState::t(const QString &en, const QString &tr) const
{
    return nimbText(en, tr, language());
}
