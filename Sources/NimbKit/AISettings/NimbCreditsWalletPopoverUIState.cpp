/*
 * Supplies the texts and actions of a wallet popover from the account store. showsWallet is the
 * gate for the balance, dollar, e-mail and held texts: each is empty unless a signed-in profile
 * exists, which also makes their dereferences valid. Account, store and language changes all end
 * in walletChanged, the cue to read the getters again. The actions forward to the store and do
 * nothing without one.
 */
#include "NimbCreditsWalletPopoverUIState.h"

#include "NimbCreditsHeaderPillUIState.h"
#include "NimbCreditsUIFormatter.h"
#include "NimbViewBinding.h"

NimbCreditsWalletPopoverUIState::NimbCreditsWalletPopoverUIState(QObject *parent)
    : NimbLanguageAwareUIState(parent)
{
    // The texts are built in the current language at each read, so a language change has to
    // announce them like an account change.
    connect(this, &NimbLanguageAwareUIState::languageChanged, this, &NimbCreditsWalletPopoverUIState::walletChanged);
}

void NimbCreditsWalletPopoverUIState::setStore(NimbCreditsAccountStore *store)
{
    const bool changed = NimbViewBinding::rebind(m_store, store, this, [this](NimbCreditsAccountStore *next) {
        connect(next, &NimbCreditsAccountStore::accountChanged, this, &NimbCreditsWalletPopoverUIState::walletChanged);
    });
    if (!changed)
        return;
    emit storeChanged();
    emit walletChanged();
}

bool NimbCreditsWalletPopoverUIState::showsWallet() const
{
    return m_store && m_store->isSignedIn() && m_store->profile();
}

QString NimbCreditsWalletPopoverUIState::balanceText() const
{
    if (!showsWallet())
        return QString();
    return NimbCreditsUIFormatter::creditsWithUnit(m_store->profile()->creditsAvailable(), language());
}

QString NimbCreditsWalletPopoverUIState::dollarText() const
{
    if (!showsWallet())
        return QString();
    // For example, 12500000 micros read "≈ $12.50"; the dollar format is the same in every
    // language.
    return QStringLiteral("≈ ") + NimbCreditsUIFormatter::dollarsText(m_store->profile()->availableMicros);
}

QString NimbCreditsWalletPopoverUIState::email() const
{
    return showsWallet() ? m_store->profile()->emailText() : QString();
}

QString NimbCreditsWalletPopoverUIState::heldText() const
{
    // The test is on raw micros, so zero and negative holds stay hidden while a hold of a single
    // micro already shows the text.
    if (!showsWallet() || m_store->profile()->heldMicros < 1)
        return QString();
    // The amount comes without its unit word, unlike the balance: 3 held credits read "· Held: 3"
    // in English.
    return QStringLiteral("· ") + t(QStringLiteral("Held"), QStringLiteral("Bloke")) + QStringLiteral(": ")
           + NimbCreditsUIFormatter::formatCredits(m_store->profile()->creditsHeld(), language());
}

QString NimbCreditsWalletPopoverUIState::statusTone() const
{
    // This does not pass through showsWallet, so a store without a profile still shows its own
    // health.
    return NimbCreditsUIFormatter::healthTone(m_store ? m_store->healthStatus() : NimbCreditsHealth::disconnected);
}

QString NimbCreditsWalletPopoverUIState::introText() const
{
    // The host stands at a different place in each language, so each sentence is assembled
    // separately around it.
    const QString host = NimbCreditsDefaults::portalHost();
    return t(QStringLiteral("Connect your ") + host
                 + QStringLiteral(" account once to share Quenvaris AI credits and per-app spending limits across all "
                                  "Quenvaris apps."),
             QStringLiteral("Tek seferde ") + host
                 + QStringLiteral(" hesabınızı bağlayarak tüm Quenvaris uygulamalarında ortak AI kredisi ve uygulama "
                                  "bazlı harcama limiti kullanın."));
}

void NimbCreditsWalletPopoverUIState::appeared()
{
    // Sharing the pill's limit of 300 seconds keeps both views agreed on when account data is
    // stale.
    if (m_store)
        m_store->refreshIfStale(NimbCreditsHeaderPillUIState::staleAfterSeconds);
}

void NimbCreditsWalletPopoverUIState::refresh()
{
    // Unlike appeared, this asks for a refresh whatever the age of the data.
    if (m_store)
        m_store->refresh();
}

void NimbCreditsWalletPopoverUIState::signOut()
{
    if (m_store)
        m_store->signOut();
}

void NimbCreditsWalletPopoverUIState::openTopUpPage()
{
    // The page is requested in the language of this popover, which the store is told at each call.
    if (m_store)
        m_store->openTopUpPage(language());
}

void NimbCreditsWalletPopoverUIState::openBudgetsPage()
{
    if (m_store)
        m_store->openBudgetsPage(language());
}
