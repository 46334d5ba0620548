/*
 * Gathers signals from the view model, its stage, services and recorder into one changed signal,
 * on which QML reads the record control's texts and menu entries again. setViewModel makes the
 * connections. The getters store nothing: they fetch current values through recorder(), settings()
 * and language(), which stay usable without a view model, and mostly pass them to static functions
 * that build the wording. Actions do nothing without a view model; with one they call its stage or
 * services, and the display then follows the connected signals.
 */
#include "RecordingUIState.h"

#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "NimbText.h"
#include "TVRecorderService.h"
#include "TVServicesController.h"

#include <QVariantMap>

using namespace Qt::StringLiterals;

RecordingUIState::RecordingUIState(QObject *parent)
    : QObject(parent)
{
}

void RecordingUIState::setViewModelObject(QObject *object)
{
    // The cast gives null for an object of another type, so assigning one reaches setViewModel as
    // an unlink.
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void RecordingUIState::setViewModel(NimbTVViewModel *viewModel)
{
    // When relink returns false, nothing is connected or emitted, which keeps this class from
    // connecting the same signals a second time.
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        using VM = NimbTVViewModel;
        m_link.keep(connect(viewModel, &VM::languageChanged, this, &RecordingUIState::changed));
        m_link.keep(connect(viewModel->stage(), &TVStageController::currentBroadcastDisplayNameChanged, this,
                            &RecordingUIState::changed));
        // The pointers in one braced list must share a single type for the loop to compile, so a
        // signal with other parameters, or from another class, needs its own connect.
        for (const auto signal : {&TVServicesController::settingsChanged, &TVServicesController::recordedFilesChanged,
                                  &TVServicesController::isRefreshingRecordingsChanged})
            m_link.keep(connect(viewModel->services(), signal, this, &RecordingUIState::changed));
        // The recorder may be null. The connections above still stand then, and isRecording()
        // reads false.
        if (TVRecorderService *rec = viewModel->recorder()) {
            using R = TVRecorderService;
            m_link.keep(connect(rec, &R::isRecordingChanged, this, &RecordingUIState::changed));
            for (const auto signal : {&R::elapsedSecondsChanged, &R::recordedBytesChanged,
                                      &R::recordingChannelNameChanged, &R::activeFormatChanged,
                                      &R::activeQualityChanged, &R::lastErrorMessageChanged,
                                      &R::formattedRemainingChanged})
                m_link.keep(connect(rec, signal, this, &RecordingUIState::changed));
        }
    }
    // viewModelChanged goes first, so a listener such as the recordings tab can ask for a folder
    // scan before changed makes the bindings read their values.
    emit viewModelChanged();
    emit changed();
}

TVRecorderService *RecordingUIState::recorder() const
{
    return viewModel() ? viewModel()->recorder() : nullptr;
}

NimbLanguage RecordingUIState::language() const
{
    return viewModel() ? viewModel()->language() : NimbLanguage::current();
}

bool RecordingUIState::isRecording() const
{
    return recorder() && recorder()->isRecording();
}

QString RecordingUIState::elapsedText() const
{
    // Without a recorder the text is a zero duration in the recorder's own format, so the display
    // keeps its shape instead of going blank.
    return recorder() ? recorder()->formattedElapsed() : TVRecorderService::formatDuration(0);
}

void RecordingUIState::record(int minutes)
{
    if (NimbTVViewModel *vm = viewModel())
        vm->services()->toggleDVRRecording(minutes);
}

// ---------------------------------------------------------------------------

DVRRecordControlUIState::DVRRecordControlUIState(QObject *parent)
    : RecordingUIState(parent)
{
}

const TVComfortSettings &RecordingUIState::settings() const
{
    // The function returns a reference, so the fallback must outlive the call; a static object
    // does, a local one would dangle.
    static const TVComfortSettings defaults;
    return viewModel() ? viewModel()->services()->settings() : defaults;
}

QString DVRRecordControlUIState::sizeText() const
{
    // The raw byte count decides whether anything shows, while the recorder's formatted text
    // supplies the wording.
    return recorder() ? sizeTextFor(recorder()->recordedBytes(), recorder()->formattedRecordedSize()) : QString();
}

QString DVRRecordControlUIState::stopTooltip() const
{
    // With a recorder the tooltip names its active format and not the stored one, because
    // chooseFormat can change the setting while a recording runs.
    return stopTooltipFor(recorder() ? recorder()->activeFormat() : settings().recordingFormat, language());
}

QString DVRRecordControlUIState::replayText() const
{
    return replayTextFor(settings().timeshiftBufferMinutes, language());
}

QString DVRRecordControlUIState::rewindTitle() const
{
    return rewindTitleFor(settings().timeshiftBufferMinutes, language());
}

QString DVRRecordControlUIState::rewindToggleText() const
{
    return rewindToggleTextFor(settings().timeshiftEnabled, language());
}

QVariantList DVRRecordControlUIState::bufferEntries() const
{
    return bufferEntriesFor(settings().timeshiftBufferMinutes, language());
}

QString DVRRecordControlUIState::qualityTitle() const
{
    const QString title = localizedTitle(settings().recordingQuality, language());
    return nimbText(u"Quality: "_s + title, u"Kalite: "_s + title, language());
}

QVariantList DVRRecordControlUIState::qualityEntries() const
{
    return qualityEntriesFor(settings().recordingQuality, language());
}

QString DVRRecordControlUIState::formatTitle() const
{
    // The word is the same in both languages, so this skips nimbText; a stored mkv gives "Format:
    // MKV".
    return u"Format: "_s + rawValue(settings().recordingFormat).toUpper();
}

QVariantList DVRRecordControlUIState::formatEntries() const
{
    return formatEntriesFor(settings().recordingFormat, language());
}

void DVRRecordControlUIState::saveReplay(int seconds)
{
    // Zero and negative values both become an empty optional, so 30 asks for thirty seconds and 0
    // or -5 sets no length.
    if (NimbTVViewModel *vm = viewModel())
        vm->stage()->saveReplayClip(seconds > 0 ? std::optional<int>(seconds) : std::nullopt);
}

void DVRRecordControlUIState::toggleRewindBuffer()
{
    // The setting is read at the moment of the call, so the toggle inverts the stored state and
    // not what a menu showed earlier.
    if (NimbTVViewModel *vm = viewModel())
        vm->stage()->setTimeshiftEnabled(!vm->services()->settings().timeshiftEnabled);
}

void DVRRecordControlUIState::setBufferMinutes(int minutes)
{
    if (NimbTVViewModel *vm = viewModel())
        vm->stage()->setTimeshiftBufferMinutes(minutes);
}

void DVRRecordControlUIState::chooseQuality(const QString &raw)
{
    // An unknown raw value yields an empty optional, so the stored quality is left alone. The raw
    // strings in qualityEntriesFor are the ones meant to come back here.
    if (NimbTVViewModel *vm = viewModel())
        if (const auto quality = recordingQualityFromRaw(raw))
            vm->services()->setRecordingQuality(*quality);
}

void RecordingUIState::chooseFormat(const QString &raw)
{
    if (NimbTVViewModel *vm = viewModel())
        if (const auto format = recordingFormatFromRaw(raw))
            vm->services()->setRecordingFormat(*format);
}

void RecordingUIState::chooseFolder()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->services()->presentChooseRecordingFolderPanel();
}

void RecordingUIState::openFolder()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->services()->revealRecordingsFolderInFileManager();
}

void DVRRecordControlUIState::showMyRecordings()
{
    if (NimbTVViewModel *vm = viewModel())
        vm->services()->openRecordingsSidebar();
}

QString DVRRecordControlUIState::sizeTextFor(qint64 bytes, const QString &formattedSize)
{
    return bytes > 0 ? u"· "_s + formattedSize : QString();
}

QString DVRRecordControlUIState::stopTooltipFor(TVRecordingFormat format, NimbLanguage language)
{
    const QString ext = rawValue(format).toUpper();
    // The extension is placed inside both sentences because the word order differs; for mkv the
    // English text is "Stop Recording & Save MKV (Ctrl+Shift+R)".
    return nimbText(u"Stop Recording & Save "_s + ext + u" (Ctrl+Shift+R)"_s,
                    u"Kaydı Durdur ve "_s + ext + u" Olarak Kaydet (Ctrl+Shift+R)"_s, language);
}

QString DVRRecordControlUIState::replayTextFor(qint64 bufferMinutes, NimbLanguage language)
{
    const QString n = QString::number(bufferMinutes);
    return nimbText(u"Save Last "_s + n + u" Min (Replay · Ctrl+Shift+B)"_s,
                    u"Son "_s + n + u" Dakikayı Kaydet (Ctrl+Shift+B)"_s, language);
}

QString DVRRecordControlUIState::rewindTitleFor(qint64 bufferMinutes, NimbLanguage language)
{
    const QString n = QString::number(bufferMinutes);
    return nimbText(u"Rewind Buffer: "_s + n + u" min"_s, u"Geri Sarma Tamponu: "_s + n + u" dk"_s, language);
}

QString DVRRecordControlUIState::rewindToggleTextFor(bool enabled, NimbLanguage language)
{
    return enabled ? nimbText(u"✓ Enabled (Auto Buffer)"_s, u"✓ Açık (Otomatik Tampon)"_s, language)
                   : nimbText(u"Turn On Rewind Buffer"_s, u"Geri Sarma Tamponunu Aç"_s, language);
}

namespace {

// Puts the check mark into the text itself. The entry lists also carry the same state as a
// separate flag, so QML need not parse the text.
QString marked(bool isCurrent, const QString &text)
{
    return isCurrent ? u"✓ "_s + text : text;
}

} // namespace

QVariantList DVRRecordControlUIState::bufferEntriesFor(qint64 bufferMinutes, NimbLanguage language)
{
    QVariantList entries;
    // A stored length outside this list marks no entry: with 10 the third reads "✓ 10 Minutes",
    // with 7 all five stay plain.
    for (const int minutes : {2, 5, 10, 15, 30}) {
        const QString text = QString::number(minutes) + u' ' + nimbText(u"Minutes"_s, u"Dakika"_s, language);
        entries << QVariantMap{{u"text"_s, marked(minutes == bufferMinutes, text)},
                               {u"minutes"_s, minutes},
                               {u"marked"_s, minutes == bufferMinutes}};
    }
    return entries;
}

QVariantList DVRRecordControlUIState::qualityEntriesFor(TVRecordingQuality current, NimbLanguage language)
{
    QVariantList entries;
    for (const TVRecordingQuality quality : allRecordingQualities()) {
        // Title and estimate are both localized, while the raw value below is not, so choosing an
        // entry works the same in either language.
        const QString text = localizedTitle(quality, language) + u" — "_s + localizedEstimate(quality, language);
        entries << QVariantMap{{u"text"_s, marked(quality == current, text)},
                               {u"raw"_s, rawValue(quality)},
                               {u"marked"_s, quality == current}};
    }
    return entries;
}

QVariantList DVRRecordControlUIState::formatEntriesFor(TVRecordingFormat current, NimbLanguage language)
{
    QVariantList entries;
    // The entry order is that of allRecordingFormats(), and exactly the entries equal to the
    // current format get the mark.
    for (const TVRecordingFormat format : allRecordingFormats())
        entries << QVariantMap{{u"text"_s, marked(format == current, localizedDescription(format, language))},
                               {u"raw"_s, rawValue(format)},
                               {u"marked"_s, format == current}};
    return entries;
}
