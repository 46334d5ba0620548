// The services around the stage: construction, the inputs and the published
// state's setters. Each service's operations are in a file of their own:
// +Updates.cpp (the update check and install), +PhoneRemote.cpp, +Health.cpp
// (the IPTV health check and purge), +Recordings.cpp (recording, the
// recordings list and the recordings folder), +Comfort.cpp (the recording,
// performance and comfort settings) and +Feedback.cpp (programme feedback).

#include "TVServicesController.h"

#include <type_traits>

#include "NimbText.h"
#include "PhoneRemoteServer.h"

#include <QJsonObject>

namespace {

// What an input the facade has not wired reads as: an empty value.
template <typename Input, typename Value = std::invoke_result_t<const Input &>>
Value inputOr(const Input &input)
{
    // Calling an empty std::function throws std::bad_function_call, so it is tested first. Value()
    // is then an empty optional, an empty list or a default-constructed profile, depending on the
    // reader.
    return input ? input() : Value();
}

// Stores `value` and emits `changed` only when it differs.
template <typename T>
void assign(TVServicesController *self, T &member, const T &value, void (TVServicesController::*changed)())
{
    // Needs operator== on the stored type. A setter called again with the same value emits
    // nothing, so callers need not compare first.
    if (member == value)
        return;
    // Stored before the signal goes out, because directly connected slots run inside the emit and
    // read the new value through the getter.
    member = value;
    emit(self->*changed)();
}

} // namespace

// ---------------------------------------------------------------------------
// Construction, inputs and state

TVServicesController::TVServicesController(Services services, NimbAppLogger &logger, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_logger(&logger)
{
    // The phone remote switches itself off after too many wrong codes: the
    // screen stops showing its address and says why.
    if (m_services.phoneServer)
        connect(m_services.phoneServer, &PhoneRemoteServer::switchedOff, this, [this](const QString &message) {
            // The published state is cleared before the toast, so whoever reacts to the message no
            // longer finds an address or code on show.
            clearPhoneRemoteState();
            showToast(message, true);
        });
}

// Stops nothing by itself: the phone server is not owned here, and only tearDown() stops it and
// restores the health verdicts. The owner has to call tearDown() first.
TVServicesController::~TVServicesController() = default;

void TVServicesController::tearDown()
{
    restoreInterruptedHealthVerdicts();
    if (m_services.phoneServer)
        m_services.phoneServer->stop();
}

// The language is read at the time of the call. Texts already stored, such as the update summary,
// keep their old language after setLanguage().
QString TVServicesController::t(const QString &en, const QString &tr) const
{
    return nimbText(en, tr, m_language);
}

void TVServicesController::showToast(const QString &message, bool isError, bool allowUndo)
{
    emit toastRequested(message, isError, allowUndo);
}

// Not an optional, unlike the channel and programme readers: without a wired input the caller gets
// a default-constructed profile and cannot tell the difference.
TVProfile TVServicesController::activeProfile() const
{
    return inputOr(m_in.activeProfile);
}

std::optional<TVChannel> TVServicesController::activeChannel() const
{
    return inputOr(m_in.activeChannel);
}

std::optional<TVProgram> TVServicesController::activeProgram() const
{
    return inputOr(m_in.activeProgram);
}

QList<TVProfile> TVServicesController::profiles() const
{
    return inputOr(m_in.profiles);
}

std::optional<WorldIPTVChannel> TVServicesController::stageWorldChannel() const
{
    return inputOr(m_in.stageWorldChannel);
}

std::optional<QUrl> TVServicesController::stageWebPage() const
{
    return inputOr(m_in.stageWebPage);
}

TVSlotPlayer *TVServicesController::focusedSlot() const
{
    // The primary slot stands in both when no reader is wired and when the reader returns null.
    // The result can still be null before setPrimarySlot() was called.
    TVSlotPlayer *slot = m_in.focusedSlot ? m_in.focusedSlot() : nullptr;
    return slot ? slot : m_primarySlot;
}

QList<TVSlotPlayer *> TVServicesController::secondarySlots() const
{
    return inputOr(m_in.secondarySlots);
}

// Each call asks the reader again and returns a value of its own, so two calls around a wait may
// see different catalogs. Copy what is needed out of the result; a reference into the temporary
// dangles after the statement.
std::optional<WorldIPTVCatalogSnapshot> TVServicesController::worldCatalog() const
{
    return inputOr(m_in.worldCatalog);
}

std::optional<QString> TVServicesController::catalogURL() const
{
    return inputOr(m_in.catalogURL);
}

QList<MultiviewMosaicPreset> TVServicesController::mosaicPresets() const
{
    return inputOr(m_in.mosaicPresets);
}

QDateTime TVServicesController::now() const
{
    // Does not go through inputOr, whose empty value would be an invalid QDateTime; the fallback
    // is the system clock in UTC.
    return m_in.now ? m_in.now() : QDateTime::currentDateTimeUtc();
}

// The exception is only looked into by the wired function. Without one, the same general sentence
// is given for whatever error came in.
QString TVServicesController::discoveryFailureText(const std::exception_ptr &error) const
{
    if (m_in.discoveryFailureText)
        return m_in.discoveryFailureText(error);
    return t(QStringLiteral("The stream could not be opened."), QStringLiteral("Yayın açılamadı."));
}

void TVServicesController::writeBackActiveProfile(const ProfileChange &change)
{
    // Without a wired writer the change is dropped and its function never runs, so callers must
    // not rely on side effects inside it.
    if (m_in.writeBackActiveProfile)
        m_in.writeBackActiveProfile(change);
}

void TVServicesController::setIsCheckingUpdates(bool value)
{
    // More than a display value: runUpdateCheck and checkForUpdatesNow test the same member to
    // refuse a second check.
    assign(this, m_isCheckingUpdates, value, &TVServicesController::isCheckingUpdatesChanged);
}

// An empty optional means no step is running; QML reads it as an empty string.
void TVServicesController::setUpdateStatusStep(const std::optional<QString> &value)
{
    assign(this, m_updateStatusStep, value, &TVServicesController::updateStatusStepChanged);
}

void TVServicesController::setUpdateSummaryMessage(const std::optional<QString> &value)
{
    assign(this, m_updateSummaryMessage, value, &TVServicesController::updateSummaryMessageChanged);
}

void TVServicesController::setUpdateLastCheckedAt(const std::optional<QDateTime> &value)
{
    assign(this, m_updateLastCheckedAt, value, &TVServicesController::updateLastCheckedAtChanged);
}

// Finding the same release again emits nothing, which is why runUpdateCheck resets the banner in a
// separate call.
void TVServicesController::setAvailableAppUpdate(const std::optional<NimbTVAppReleaseInfo> &value)
{
    assign(this, m_availableAppUpdate, value, &TVServicesController::availableAppUpdateChanged);
}

// Set independently of the release on offer, so the two can disagree; runInstall compares the path
// before it uses the file.
void TVServicesController::setDownloadedAppUpdateFileURL(const std::optional<QUrl> &value)
{
    assign(this, m_downloadedAppUpdateFileURL, value, &TVServicesController::downloadedAppUpdateFileURLChanged);
}

// One flag serves both the download during a check and the whole install, so either one holds off
// a new install.
void TVServicesController::setIsDownloadingOrInstallingAppUpdate(bool value)
{
    assign(this, m_isDownloadingOrInstallingAppUpdate, value, &TVServicesController::isDownloadingOrInstallingAppUpdateChanged);
}

void TVServicesController::setSettings(const TVComfortSettings &value)
{
    // The settings are compared as a whole, so a change in one field sends the one settingsChanged
    // signal for all of them. storeSetting passes a changed copy through here and then asks for
    // the save.
    assign(this, m_settings, value, &TVServicesController::settingsChanged);
}

QVariantMap TVServicesController::settingsQml() const
{
    // Built anew on each read, with the keys that toJson() writes; renaming a key there changes
    // what the views can look up.
    return m_settings.toJson().toVariantMap();
}

// Written from both sides: the views may set it through the property, and a check that finds an
// update sets it back to false.
void TVServicesController::setIsUpdateBannerDismissed(bool value)
{
    assign(this, m_isUpdateBannerDismissed, value, &TVServicesController::isUpdateBannerDismissedChanged);
}

void TVServicesController::setIsPhoneRemoteRunning(bool value)
{
    assign(this, m_isPhoneRemoteRunning, value, &TVServicesController::isPhoneRemoteRunningChanged);
}

void TVServicesController::setPhoneRemoteURL(const std::optional<QString> &value)
{
    assign(this, m_phoneRemoteURL, value, &TVServicesController::phoneRemoteURLChanged);
}

void TVServicesController::setPhoneRemotePIN(const QString &value)
{
    assign(this, m_phoneRemotePIN, value, &TVServicesController::phoneRemotePINChanged);
}

void TVServicesController::setPhoneRemoteQRImage(const std::optional<QImage> &value)
{
    // QImage compares by content, so drawing an identical code again does not make the views
    // reload it.
    assign(this, m_phoneRemoteQRImage, value, &TVServicesController::phoneRemoteQRImageChanged);
}

void TVServicesController::setIsCheckingIPTVHealth(bool value)
{
    assign(this, m_isCheckingIPTVHealth, value, &TVServicesController::isCheckingIPTVHealthChanged);
}

void TVServicesController::setIptvLatenciesMs(const TVLatencyMap &value)
{
    // The whole map is replaced and compared, so results gathered into one map before the call
    // cost a single signal.
    assign(this, m_iptvLatenciesMs, value, &TVServicesController::iptvLatenciesMsChanged);
}

void TVServicesController::setRecordedFiles(const QList<TVRecordedFile> &value)
{
    // Lists compare element by element, so a rescan that finds the same recordings in the same
    // order leaves the views alone.
    assign(this, m_recordedFiles, value, &TVServicesController::recordedFilesChanged);
}

void TVServicesController::setIsRefreshingRecordings(bool value)
{
    assign(this, m_isRefreshingRecordings, value, &TVServicesController::isRefreshingRecordingsChanged);
}
