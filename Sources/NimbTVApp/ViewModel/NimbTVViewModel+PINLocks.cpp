// Profile PIN locks: setting and removing a profile's PIN, leaving a locked
// profile through the PIN prompt, and checking what the user typed.
//
// PINs are four digits. Digits of any script are read as their ASCII value, so
// a PIN set or typed in full-width or Arabic-Indic digits is the same PIN. The
// profile keeps only a salted hash (TVPinHash); the prompt holds that hash and
// verification runs in constant time. After pinAttemptsBeforeLockout wrong
// PINs in a row the prompt refuses every PIN for pinLockoutBaseSeconds,
// doubling with each further run of wrong PINs; the count and the end of the
// lock-out live in the user-defaults store, so a restart does not reset them.

#include "NimbTVViewModel.h"

#include "NimbDefaults.h"
#include "NimbText.h"
#include "TVPinHash.h"

#include <cmath>

namespace {

const QString kFailedAttemptsKey = QStringLiteral("com.quenvaris.tvPINFailedAttempts");
const QString kLockoutUntilKey = QStringLiteral("com.quenvaris.tvPINLockoutUntil");

// ASCII digits of every decimal digit in `text`. With `strict`, any other
// character makes the whole text no PIN.
std::optional<QString> asciiDigits(const QString &text, bool strict)
{
    QString digits;
    for (const char32_t scalar : text.toUcs4()) {
        const int value = QChar::digitValue(scalar);
        if (value >= 0 && QChar::category(scalar) == QChar::Number_DecimalDigit)
            digits.append(QChar(u'0' + value));
        else if (strict)
            return std::nullopt;
    }
    if (digits.size() != 4)
        return std::nullopt;
    return digits;
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

std::optional<QString> NimbTVViewModel::normalizedPIN(const QString &typed)
{
    return asciiDigits(typed, false);
}

void NimbTVViewModel::setProfilePIN(const QUuid &profileID, const QString &pin)
{
    setProfilePIN(profileID, pin.isEmpty() ? std::nullopt : std::optional<QString>(pin));
}

void NimbTVViewModel::setProfilePIN(const QUuid &profileID, const std::optional<QString> &pin)
{
    const auto it
        = std::find_if(m_profiles.cbegin(), m_profiles.cend(), [&](const TVProfile &p) { return p.id == profileID; });
    if (it == m_profiles.cend())
        return;
    // Changing or removing an existing lock needs that lock's PIN first.
    QPointer<NimbTVViewModel> self(this);
    runAfterPINs({ profileID }, QStringLiteral("change its PIN lock"), QStringLiteral("PIN kilidini değiştirmek"),
        [self, profileID, pin] {
            if (self)
                self->applyProfilePIN(profileID, pin);
        });
}

void NimbTVViewModel::applyProfilePIN(const QUuid &profileID, const std::optional<QString> &pin)
{
    auto profiles = m_profiles;
    const auto it
        = std::find_if(profiles.begin(), profiles.end(), [&](const TVProfile &p) { return p.id == profileID; });
    if (it == profiles.end())
        return;
    const std::optional<QString> digits = pin ? normalizedPIN(*pin) : std::nullopt;
    if (digits) {
        it->setPIN(*digits);
        setProfiles(profiles);
        showToast(t(QStringLiteral("4-digit PIN lock enabled on ") + it->name,
            it->name + QStringLiteral(" profili 4 haneli PIN ile kilitlendi")));
    } else {
        it->pinCode.reset();
        setProfiles(profiles);
        showToast(t(
            QStringLiteral("PIN lock removed from ") + it->name, it->name + QStringLiteral(" PIN kilidi kaldırıldı")));
    }
    persistLibrary(0.25);
}

void NimbTVViewModel::runAfterPINs(
    QList<QUuid> owners, const QString &whatEn, const QString &whatTr, std::function<void()> action)
{
    while (!owners.isEmpty()) {
        const QUuid ownerID = owners.takeFirst();
        const auto it
            = std::find_if(m_profiles.cbegin(), m_profiles.cend(), [&](const TVProfile &p) { return p.id == ownerID; });
        if (it == m_profiles.cend() || !it->isPINProtected())
            continue;
        QPointer<NimbTVViewModel> self(this);
        PendingPINPrompt prompt;
        prompt.id = QUuid::createUuid();
        prompt.title = t(QStringLiteral("Enter 4-digit PIN of ") + quoted(it->name) + QStringLiteral(" to ") + whatEn,
            whatTr + QStringLiteral(" için ") + quoted(it->name)
                + QStringLiteral(" profilinin 4 haneli PIN kodunu girin"));
        prompt.expectedPIN = *it->pinCode;
        prompt.onUnlocked = [self, owners, whatEn, whatTr, action] {
            if (self)
                self->runAfterPINs(owners, whatEn, whatTr, action);
        };
        setPendingPINPrompt(prompt);
        return;
    }
    action();
}

void NimbTVViewModel::requestSwitchProfile(const QUuid &id)
{
    if (id == m_activeProfileID)
        return;
    QPointer<NimbTVViewModel> self(this);
    leaveActiveProfileGuarded([self, id] {
        if (self)
            self->switchProfile(id);
    });
}

bool NimbTVViewModel::refusePINWhileLockedOut()
{
    const auto defaults = NimbDefaults::standard();
    const QDateTime until = QDateTime::fromString(defaults->value(kLockoutUntilKey).toString(), Qt::ISODate);
    if (!until.isValid())
        return false;
    const qint64 left = now().secsTo(until);
    if (left <= 0)
        return false;
    const QString seconds = QString::number(left);
    showToast(t(QStringLiteral("Too many wrong PINs. Try again in ") + seconds + QStringLiteral(" s."),
                  QStringLiteral("Çok fazla hatalı PIN. ") + seconds + QStringLiteral(" sn sonra tekrar deneyin.")),
        true);
    return true;
}

bool NimbTVViewModel::verifyPendingPIN(const QString &typed)
{
    if (!m_pendingPINPrompt)
        return false;
    if (refusePINWhileLockedOut())
        return false;

    const std::optional<QString> digits = asciiDigits(typed, true);
    const bool matches = digits && TVPinHash::verify(m_pendingPINPrompt->expectedPIN, *digits);
    const auto defaults = NimbDefaults::standard();
    if (matches) {
        defaults->remove(kFailedAttemptsKey);
        defaults->remove(kLockoutUntilKey);
        const std::function<void()> unlocked = m_pendingPINPrompt->onUnlocked;
        setPendingPINPrompt(std::nullopt);
        if (unlocked)
            unlocked();
        return true;
    }

    const int failures = defaults->value(kFailedAttemptsKey, 0).toInt() + 1;
    defaults->setValue(kFailedAttemptsKey, failures);
    if (failures % pinAttemptsBeforeLockout == 0) {
        // 30 s after the first run of wrong PINs, then 60 s, 120 s, ... (capped at a day).
        const int run = std::min(failures / pinAttemptsBeforeLockout - 1, 12);
        const qint64 seconds = std::min<qint64>(qint64(pinLockoutBaseSeconds) << run, 86400);
        defaults->setValue(kLockoutUntilKey, now().addSecs(seconds).toString(Qt::ISODate));
        defaults->sync();
        refusePINWhileLockedOut();
        return false;
    }
    defaults->sync();
    showToast(t(QStringLiteral("Incorrect PIN"), QStringLiteral("Hatalı PIN")), true);
    return false;
}
