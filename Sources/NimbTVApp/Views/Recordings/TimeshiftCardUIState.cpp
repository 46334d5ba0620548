/*
 * Turns the timeshift settings and the service's state into the texts, flags and button rows the
 * card shows. Settings, language and service signals all funnel into changed, which makes QML read
 * the properties again and also runs refresh() to rebuild both row lists. The static overloads do
 * the formatting from plain values, and the members of the same name feed them the current ones.
 * Without a view model or a timeshift service, fixed fallbacks are shown.
 */
#include "TimeshiftCardUIState.h"

#include "NimbTVViewModel.h"
#include "TVStageController.h"
#include "NimbText.h"
#include "TVServicesController.h"
#include "TVTimeshiftService.h"

#include <algorithm>

TimeshiftCardUIState::TimeshiftCardUIState(QObject *parent)
    : QObject(parent),
      m_presetChips(new NimbRecordListModel({"minutes", "title", "isSelected"}, this)),
      m_quickClips(new NimbRecordListModel({"seconds", "title"}, this))
{
    // Connected before anything outside can connect, so with direct connections the rows are
    // rebuilt before other handlers of changed run.
    connect(this, &TimeshiftCardUIState::changed, this, &TimeshiftCardUIState::refresh);
    // No signal has fired yet, so the first rows are filled here from the fallbacks: the current
    // language and 5 minutes, which marks the 5 minute chip as selected.
    refresh();
}

void TimeshiftCardUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void TimeshiftCardUIState::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        m_link.keep(connect(viewModel, &NimbTVViewModel::languageChanged, this, &TimeshiftCardUIState::changed));
        m_link.keep(connect(viewModel->services(), &TVServicesController::settingsChanged, this,
                            &TimeshiftCardUIState::changed));
        // The service may be null even with a view model; the settings and language connections
        // above still keep the card up to date then.
        if (TVTimeshiftService *timeshift = viewModel->timeshift())
            for (auto signal : {&TVTimeshiftService::isBufferingChanged, &TVTimeshiftService::bufferedSecondsChanged,
                                &TVTimeshiftService::maxBufferMinutesChanged,
                                &TVTimeshiftService::bufferDiskBytesChanged})
                m_link.keep(connect(timeshift, signal, this, &TimeshiftCardUIState::changed));
    }
    emit viewModelChanged();
    // This also runs refresh(), so the chips and clips take on the new view model's language and
    // buffer length, or the fallbacks after unlinking.
    emit changed();
}

NimbLanguage TimeshiftCardUIState::language() const
{
    return viewModel() ? viewModel()->language() : NimbLanguage::current();
}

const QList<int> &TimeshiftCardUIState::presetMinutes()
{
    static const QList<int> minutes{2, 5, 10, 15, 30};
    return minutes;
}

const QList<int> &TimeshiftCardUIState::quickClipSeconds()
{
    static const QList<int> seconds{30, 60, 180};
    return seconds;
}

QString TimeshiftCardUIState::stepperText(int minutes, NimbLanguage language)
{
    return QString::number(minutes) + QLatin1Char(' ') + nimbText(QStringLiteral("min"), QStringLiteral("dk"), language);
}

QString TimeshiftCardUIState::presetTitle(int minutes, NimbLanguage language)
{
    return QString::number(minutes) + QLatin1Char(' ') + nimbText(QStringLiteral("m"), QStringLiteral("dk"), language);
}

QString TimeshiftCardUIState::statusText(bool isBuffering, const QString &buffered, const QString &maximum,
                                       const QString &diskUsage, NimbLanguage language)
{
    // The three texts are ignored when not buffering, which lets statusText() pass empty ones when
    // there is no service.
    if (!isBuffering)
        return nimbText(QStringLiteral("Temp cache: 0 MB (auto-cleaned on exit)"),
                        QStringLiteral("Geçici önbellek: 0 MB (çıkışta silinir)"), language);
    return buffered + QStringLiteral(" / ") + maximum + QStringLiteral(" · ") + diskUsage;
}

QString TimeshiftCardUIState::saveBufferTitle(int minutes, NimbLanguage language)
{
    const QString m = QString::number(minutes);
    return nimbText(QStringLiteral("Save Last ") + m + QStringLiteral("m as Permanent Clip (Ctrl+Shift+B)"),
                    QStringLiteral("Son ") + m + QStringLiteral(" dk'yı Kalıcı Klip Kaydet (Ctrl+Shift+B)"), language);
}

QString TimeshiftCardUIState::quickClipTitle(int seconds, NimbLanguage language)
{
    if (seconds < 60)
        return nimbText(QStringLiteral("Last %1s").arg(seconds), QStringLiteral("Son %1 sn").arg(seconds), language);
    // Whole division: 60 gives 1 and 180 gives 3, while 30 took the seconds branch above.
    const QString m = QString::number(seconds / 60);
    return nimbText(QStringLiteral("Last ") + m + QStringLiteral("m"), QStringLiteral("Son ") + m + QStringLiteral(" dk"),
                    language);
}

double TimeshiftCardUIState::fillBarWidth(double available, double fillProgress)
{
    // The progress is clamped before scaling and the minimum applied last. For 200 available, 0.5
    // gives 100, 1.2 gives 200 and 0.01 gives 4 instead of 2.
    return std::max(4.0, available * std::clamp(fillProgress, 0.0, 1.0));
}

bool TimeshiftCardUIState::isEnabled() const
{
    return viewModel() && viewModel()->services()->settings().timeshiftEnabled;
}

int TimeshiftCardUIState::bufferMinutes() const
{
    // The fallback of 5 is also one of presetMinutes(), so a chip is selected without a view
    // model.
    return viewModel() ? int(viewModel()->services()->settings().timeshiftBufferMinutes) : 5;
}

QString TimeshiftCardUIState::stepperText() const
{
    return stepperText(bufferMinutes(), language());
}

QString TimeshiftCardUIState::statusText() const
{
    const TVTimeshiftService *timeshift = viewModel() ? viewModel()->timeshift() : nullptr;
    if (!timeshift)
        return statusText(false, {}, {}, {}, language());
    return statusText(timeshift->isBuffering(), timeshift->formattedBufferedDuration(),
                      timeshift->formattedMaxDuration(), timeshift->formattedDiskUsage(), language());
}

bool TimeshiftCardUIState::showsClearButton() const
{
    const TVTimeshiftService *timeshift = viewModel() ? viewModel()->timeshift() : nullptr;
    // Depends on the bytes on disk, not on isBuffering(), so the button can show while buffering
    // is off.
    return timeshift && timeshift->bufferDiskBytes() > 0;
}

QString TimeshiftCardUIState::saveBufferTitle() const
{
    // Uses the configured buffer length, so the title names that figure even when less has been
    // buffered so far.
    return saveBufferTitle(bufferMinutes(), language());
}

void TimeshiftCardUIState::refresh()
{
    const NimbLanguage lang = language();
    // The selected chip is an exact match: a buffer of 10 marks the third chip, while 7 marks
    // none.
    const int current = bufferMinutes();
    QList<QVariantMap> chips;
    for (int minutes : presetMinutes())
        chips.append({{QStringLiteral("minutes"), minutes},
                      {QStringLiteral("title"), presetTitle(minutes, lang)},
                      {QStringLiteral("isSelected"), minutes == current}});
    m_presetChips->setRecords(chips);
    QList<QVariantMap> clips;
    // The lengths are fixed, but the titles depend on the language, so these rows are rebuilt too.
    for (int seconds : quickClipSeconds())
        clips.append({{QStringLiteral("seconds"), seconds}, {QStringLiteral("title"), quickClipTitle(seconds, lang)}});
    m_quickClips->setRecords(clips);
}

void TimeshiftCardUIState::saveClip(int seconds)
{
    // 30 is passed on as a length of 30; 0 and negative values become nullopt. Without a view
    // model the call does nothing.
    if (NimbTVViewModel *vm = viewModel())
        vm->stage()->saveReplayClip(seconds > 0 ? std::optional<int>(seconds) : std::nullopt);
}
