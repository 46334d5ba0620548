/*
 * Derives a header pill's label, tooltip, warning mark and colours from the account store. Nothing
 * derived is cached: the store's accountChanged, a store swap and a language change all lead to
 * pillChanged, after which a view reads the getters again. balanceText decides for both label and
 * tooltip whether there is a balance to show, while the store's health status drives the tones.
 * Without a store the pill takes the disconnected look.
 */
#include "NimbCreditsHeaderPillUIState.h"

#include "NimbCreditsUIFormatter.h"
#include "NimbViewBinding.h"

NimbCreditsHeaderPillUIState::NimbCreditsHeaderPillUIState(QObject *parent)
    : NimbLanguageAwareUIState(parent)
{
    connect(this, &NimbLanguageAwareUIState::languageChanged, this, &NimbCreditsHeaderPillUIState::pillChanged);
}

void NimbCreditsHeaderPillUIState::setStore(NimbCreditsAccountStore *store)
{
    const bool changed = NimbViewBinding::rebind(m_store, store, this, [this](NimbCreditsAccountStore *next) {
        connect(next, &NimbCreditsAccountStore::accountChanged, this, &NimbCreditsHeaderPillUIState::pillChanged);
    });
    if (!changed)
        return;
    emit storeChanged();
    emit pillChanged();
}

void NimbCreditsHeaderPillUIState::setPopoverPresented(bool presented)
{
    if (m_isPopoverPresented == presented)
        return;
    m_isPopoverPresented = presented;
    emit isPopoverPresentedChanged();
}

std::optional<QString> NimbCreditsHeaderPillUIState::balanceText() const
{
    // Being signed in is not enough: until a profile is present, the label and the tooltip use
    // their fallback texts.
    if (!m_store || !m_store->isSignedIn() || !m_store->profile())
        return std::nullopt;
    // In English, 12.5 available credits give "12.5 cr" and 250 give "250 cr".
    return NimbCreditsUIFormatter::creditsWithUnit(m_store->profile()->creditsAvailable(), language());
}

QString NimbCreditsHeaderPillUIState::pillLabel() const
{
    return balanceText().value_or(t(QStringLiteral("Credits"), QStringLiteral("Kredi")));
}

QString NimbCreditsHeaderPillUIState::tooltipText() const
{
    const QString host = NimbCreditsDefaults::portalHost();
    const std::optional<QString> balance = balanceText();
    if (!balance)
        return t(QStringLiteral("Connect your ") + host + QStringLiteral(" shared credits wallet"),
                 host + QStringLiteral(" ortak kredi cüzdanınızı bağlayın"));
    // A balance exists only with a store and a profile, so the dereferences from here on need no
    // test of their own.
    const std::optional<QString> &email = m_store->profile()->email;
    QString text = *balance + QStringLiteral(" · ") + (email ? *email : host);
    const QList<NimbBudgetWarning> warnings = m_store->budgetWarnings();
    if (!warnings.isEmpty())
        text += QStringLiteral(" — ") + warnings.first().message;
    return text;
}

bool NimbCreditsHeaderPillUIState::showsWarningSymbol() const
{
    if (!m_store || !m_store->isSignedIn())
        return false;
    // One source is enough. The low-balance flag needs a profile, while the other two count even
    // without one.
    return (m_store->profile() && m_store->profile()->lowBalance) || !m_store->budgetWarnings().isEmpty()
           || m_store->hasWarningOrAlert();
}

QString NimbCreditsHeaderPillUIState::statusTone() const
{
    return NimbCreditsUIFormatter::healthTone(m_store ? m_store->healthStatus() : NimbCreditsHealth::disconnected);
}

QString NimbCreditsHeaderPillUIState::symbolTone() const
{
    // There are just two tones, so a healthy account whose symbol shows for a budget warning still
    // gets "warning".
    return m_store && m_store->healthStatus() == NimbCreditsHealth::critical ? QStringLiteral("danger")
                                                                             : QStringLiteral("warning");
}

QString NimbCreditsHeaderPillUIState::borderTone() const
{
    const NimbCreditsHealthStatus status = m_store ? m_store->healthStatus() : NimbCreditsHealth::disconnected;
    // Only these two states colour the border; a healthy account has a "success" dot but keeps the
    // subtle border.
    if (status == NimbCreditsHealth::warning || status == NimbCreditsHealth::critical)
        return NimbCreditsUIFormatter::healthTone(status);
    return QStringLiteral("borderSubtle");
}

double NimbCreditsHeaderPillUIState::borderOpacity() const
{
    // These cases must match those in borderTone: the coloured borders are partly transparent and
    // the subtle one is fully opaque.
    const NimbCreditsHealthStatus status = m_store ? m_store->healthStatus() : NimbCreditsHealth::disconnected;
    if (status == NimbCreditsHealth::warning)
        return 0.55;
    if (status == NimbCreditsHealth::critical)
        return 0.65;
    return 1.0;
}

void NimbCreditsHeaderPillUIState::appeared()
{
    if (m_store)
        m_store->refreshIfStale(staleAfterSeconds);
}
