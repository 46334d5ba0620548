// Profiles and their PIN locks: switch, create (optionally filled from starter
// topics) and delete with an undo record; setting and removing a profile's
// PIN, leaving a locked profile through the PIN prompt, and checking what the
// user typed. switchProfile itself asks no PIN; callers that must honour a
// lock go through requestSwitchProfile or performCrossProfileGuarded.
//
// PINs are four digits. Digits of any script are read as their ASCII value, so
// a PIN set or typed in full-width or Arabic-Indic digits is the same PIN. The
// profile keeps only a salted hash (TVPinHash); the prompt holds that hash and
// verification runs in constant time. After pinAttemptsBeforeLockout wrong
// PINs in a row the prompt refuses every PIN for pinLockoutBaseSeconds,
// doubling with each further run of wrong PINs; the count and the end of the
// lock-out live in the user-defaults store, so a restart does not reset them.

#include "TVLibraryController.h"

#include "NimbAppLogger.h"

#include "NimbDefaults.h"
#include "NimbText.h"
#include "TVPinHash.h"
#include "WorldIPTVCatalogService.h"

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

// ---------------------------------------------------------------------------
// Profiles

void TVLibraryController::switchProfile(const QUuid &id)
{
    const auto it
        = std::find_if(m_profiles.cbegin(), m_profiles.cend(), [&](const TVProfile &p) { return p.id == id; });
    if (it == m_profiles.cend() || m_activeProfileID == id)
        return;
    emit singleLayoutRequested();
    setActiveProfileID(id);
    emit categoryGroupResetRequested();
    persistLibrary(0.25);

    const TVProfile profile = activeProfile();
    std::optional<QUuid> channelID;
    if (profile.activeChannelID) {
        for (const TVChannel &channel : profile.channels) {
            if (channel.id == *profile.activeChannelID) {
                channelID = channel.id;
                break;
            }
        }
    }
    if (!channelID && !profile.channels.isEmpty())
        channelID = profile.channels.first().id;
    if (channelID)
        requestTune(*channelID);
    else
        emit stageClearRequested();
    toast(t(QStringLiteral("Profile: ") + profile.name, QStringLiteral("Profil: ") + profile.name));
}

void TVLibraryController::createProfileNamed(const QString &name, const QString &iconName, const QString &accentHex)
{
    createProfile(name, iconName, accentHex);
}

void TVLibraryController::createProfile(const QString &name, const QString &iconName, const QString &accentHex,
    const QList<std::pair<QString, bool>> &initialTopics)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return;
    // The new profile becomes the active one: leaving a locked profile needs its PIN.
    QPointer<TVLibraryController> self(this);
    leaveActiveProfileGuarded([self, trimmed, iconName, accentHex, initialTopics] {
        if (!self)
            return;
        TVProfile fields;
        fields.id = QUuid::createUuid();
        fields.name = trimmed;
        fields.iconName = iconName;
        fields.accentHex = accentHex;
        const TVProfile profile = TVProfile::make(fields);
        auto profiles = self->m_profiles;
        profiles.append(profile);
        self->setProfiles(profiles);
        self->setActiveProfileID(profile.id);
        self->persistLibrary(0.25);
        for (qsizetype i = 0; i < initialTopics.size(); ++i)
            self->addChannels(initialTopics.at(i).first, initialTopics.at(i).second, i == 0);
    });
}

void TVLibraryController::deleteProfile(const QUuid &id)
{
    if (m_profiles.size() < 2) {
        toast(t(QStringLiteral("At least one TV profile is required."),
            QStringLiteral("En az bir TV profili bulunmalıdır.")));
        return;
    }
    const auto it
        = std::find_if(m_profiles.cbegin(), m_profiles.cend(), [&](const TVProfile &p) { return p.id == id; });
    if (it == m_profiles.cend())
        return;
    QList<QUuid> owners { id };
    if (m_activeProfileID != id)
        owners.append(m_activeProfileID);
    const QString name = it->name;
    QPointer<TVLibraryController> self(this);
    runAfterPINs(owners, QStringLiteral("delete ") + quoted(name), quoted(name) + QStringLiteral(" profilini silmek"),
        [self, id] {
            if (self)
                self->performDeleteProfile(id);
        });
}

void TVLibraryController::performDeleteProfile(const QUuid &id)
{
    // The profiles may have changed while a PIN was asked: check again.
    if (m_profiles.size() < 2) {
        toast(t(QStringLiteral("At least one TV profile is required."),
            QStringLiteral("En az bir TV profili bulunmalıdır.")));
        return;
    }
    auto profiles = m_profiles;
    const auto it = std::find_if(profiles.begin(), profiles.end(), [&](const TVProfile &p) { return p.id == id; });
    if (it == profiles.end())
        return;
    const qsizetype index = std::distance(profiles.begin(), it);
    const TVProfile removed = *it;
    profiles.erase(it);
    const bool wasActive = m_activeProfileID == id;
    setProfiles(profiles);
    if (wasActive) {
        const TVProfile &next = profiles.first();
        setActiveProfileID(next.id);
        if (!next.channels.isEmpty())
            requestTune(next.channels.first().id);
        else
            emit stageClearRequested();
    }
    persistLibrary(0.25);
    TVDeleted::Profile item;
    item.index = index;
    item.profile = removed;
    item.wasActive = wasActive;
    emit deletionRecorded(
        TVDeletedItem { item }, removed.name + QStringLiteral(" profile"), removed.name + QStringLiteral(" profili"));
}

qint64 TVLibraryController::healAllProfilesWithCatalog(const WorldIPTVCatalogSnapshot &snapshot)
{
    if (m_profiles.isEmpty())
        return 0;
    QList<TVProfile> profiles = m_profiles;
    qint64 total = 0;
    for (TVProfile &profile : profiles) {
        const WorldIPTVHealResult healed
            = WorldIPTVCatalogService::healSavedChannels(profile.channels, snapshot, m_language);
        if (healed.healedCount >= 1) {
            profile.channels = healed.channels;
            total += healed.healedCount;
        }
    }
    if (total > 0) {
        setProfiles(profiles);
        persistLibrary(0.25);
    }
    return total;
}

bool TVLibraryController::addProfile(const TVProfile &profile)
{
    auto profiles = m_profiles;
    profiles.append(profile);
    setProfiles(profiles);
    // Leaving a PIN-locked profile needs its PIN: the new profile is kept, and
    // the user switches to it through the profile switch.
    const bool locked = activeProfile().isPINProtected() && profiles.size() > 1;
    if (!locked)
        setActiveProfileID(profile.id);
    persistLibrary(0.25);
    return !locked;
}

// ---------------------------------------------------------------------------
// PIN locks

std::optional<QString> TVLibraryController::normalizedPIN(const QString &typed)
{
    return asciiDigits(typed, false);
}

void TVLibraryController::setProfilePIN(const QUuid &profileID, const QString &pin)
{
    setProfilePIN(profileID, pin.isEmpty() ? std::nullopt : std::optional<QString>(pin));
}

void TVLibraryController::setProfilePIN(const QUuid &profileID, const std::optional<QString> &pin)
{
    const auto it
        = std::find_if(m_profiles.cbegin(), m_profiles.cend(), [&](const TVProfile &p) { return p.id == profileID; });
    if (it == m_profiles.cend())
        return;
    // Changing or removing an existing lock needs that lock's PIN first.
    QPointer<TVLibraryController> self(this);
    runAfterPINs({ profileID }, QStringLiteral("change its PIN lock"), QStringLiteral("PIN kilidini değiştirmek"),
        [self, profileID, pin] {
            if (self)
                self->applyProfilePIN(profileID, pin);
        });
}

void TVLibraryController::applyProfilePIN(const QUuid &profileID, const std::optional<QString> &pin)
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
        toast(t(QStringLiteral("4-digit PIN lock enabled on ") + it->name,
            it->name + QStringLiteral(" profili 4 haneli PIN ile kilitlendi")));
    } else {
        it->pinCode.reset();
        setProfiles(profiles);
        toast(t(QStringLiteral("PIN lock removed from ") + it->name, it->name + QStringLiteral(" PIN kilidi kaldırıldı")));
    }
    persistLibrary(0.25);
}

void TVLibraryController::runAfterPINs(
    QList<QUuid> owners, const QString &whatEn, const QString &whatTr, std::function<void()> action)
{
    while (!owners.isEmpty()) {
        const QUuid ownerID = owners.takeFirst();
        const auto it
            = std::find_if(m_profiles.cbegin(), m_profiles.cend(), [&](const TVProfile &p) { return p.id == ownerID; });
        if (it == m_profiles.cend() || !it->isPINProtected())
            continue;
        QPointer<TVLibraryController> self(this);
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

void TVLibraryController::requestSwitchProfile(const QUuid &id)
{
    if (id == m_activeProfileID)
        return;
    QPointer<TVLibraryController> self(this);
    leaveActiveProfileGuarded([self, id] {
        if (self)
            self->switchProfile(id);
    });
}

bool TVLibraryController::refusePINWhileLockedOut()
{
    const auto defaults = NimbDefaults::standard();
    const QDateTime until = QDateTime::fromString(defaults->value(kLockoutUntilKey).toString(), Qt::ISODate);
    if (!until.isValid())
        return false;
    const qint64 left = now().secsTo(until);
    if (left <= 0)
        return false;
    const QString seconds = QString::number(left);
    toast(t(QStringLiteral("Too many wrong PINs. Try again in ") + seconds + QStringLiteral(" s."),
              QStringLiteral("Çok fazla hatalı PIN. ") + seconds + QStringLiteral(" sn sonra tekrar deneyin.")),
        true);
    return true;
}

bool TVLibraryController::verifyPendingPIN(const QString &typed)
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
    toast(t(QStringLiteral("Incorrect PIN"), QStringLiteral("Hatalı PIN")), true);
    return false;
}

// ---------------------------------------------------------------------------
// The guard of every change that leaves the active profile

void TVLibraryController::performCrossProfileGuarded(const QUuid &targetProfileID, std::function<void()> action)
{
    if (m_activeProfileID == targetProfileID) {
        action();
        return;
    }
    QPointer<TVLibraryController> self(this);
    leaveActiveProfileGuarded([self, targetProfileID, action] {
        if (self)
            self->switchProfileAndRun(targetProfileID, action);
    });
}

void TVLibraryController::leaveActiveProfileGuarded(std::function<void()> leave)
{
    const TVProfile leaving = activeProfile();
    if (m_profiles.isEmpty() || !leaving.isPINProtected()) {
        leave();
        return;
    }
    // The PIN asked is the one of the profile being left, never the target's.
    const QString name = quoted(leaving.name);
    setPendingPINPrompt(PendingPINPrompt { QUuid::createUuid(),
        t(QStringLiteral("Enter 4-digit PIN to exit ") + name,
            name + QStringLiteral(" profilinden çıkmak için 4 haneli PIN girin")),
        *leaving.pinCode, std::move(leave) });
}

void TVLibraryController::switchProfileAndRun(const QUuid &targetProfileID, const std::function<void()> &action)
{
    // A plain change of the active profile: what plays next is the action's call.
    setActiveProfileID(targetProfileID);
    emit categoryGroupResetRequested();
    persistLibrary(0.25);
    action();
}
