/*
 * Fills the quality and format pickers from the view model's settings and language, and passes a
 * pick back as the raw string of its row. Language and settings signals lead to changed(), which
 * runs refresh() to rebuild both lists. The choose methods do not mark the picked row themselves:
 * isSelected is recomputed from the settings at the next refresh. Without a view model the rows
 * are still listed, with none selected.
 */
#include "RecordingQualityCardUIState.h"

#include "NimbTVViewModel.h"
#include "NimbText.h"
#include "TVServicesController.h"

RecordingQualityCardUIState::RecordingQualityCardUIState(QObject *parent)
    : QObject(parent),
      m_qualities(new NimbRecordListModel({"raw", "title", "caption", "estimate", "isSelected"}, this)),
      m_formats(new NimbRecordListModel({"raw", "title", "tooltip", "isSelected"}, this))
{
    // Connected before any outside handler can be, so on a direct emit the rows are already
    // rebuilt when later connected handlers run.
    connect(this, &RecordingQualityCardUIState::changed, this, &RecordingQualityCardUIState::refresh);
    // Nothing has emitted changed() yet, so the first fill needs its own call.
    refresh();
}

void RecordingQualityCardUIState::setViewModelObject(QObject *object)
{
    setViewModel(qobject_cast<NimbTVViewModel *>(object));
}

void RecordingQualityCardUIState::setViewModel(NimbTVViewModel *viewModel)
{
    if (!m_link.relink(viewModel))
        return;
    if (viewModel) {
        m_link.keep(connect(viewModel, &NimbTVViewModel::languageChanged, this, &RecordingQualityCardUIState::changed));
        m_link.keep(connect(viewModel->services(), &TVServicesController::settingsChanged, this,
                            &RecordingQualityCardUIState::changed));
    }
    emit viewModelChanged();
    // Also emitted when the view model is taken away: refresh() then clears the selection and
    // returns to the current language.
    emit changed();
}

QString RecordingQualityCardUIState::shortEstimate(TVRecordingQuality quality, NimbLanguage language)
{
    switch (quality) {
    case TVRecordingQuality::low:
        return nimbText(QStringLiteral("720p · ~9MB/m"), QStringLiteral("720p · ~9MB/dk"), language);
    case TVRecordingQuality::normal:
        return nimbText(QStringLiteral("1080p · ~21MB/m"), QStringLiteral("1080p · ~21MB/dk"), language);
    // The highest quality has no fixed size to quote and leaves the switch for the shared return
    // below. With no default label, compilers can warn when a new quality is not handled here.
    case TVRecordingQuality::high:
        break;
    }
    return nimbText(QStringLiteral("Original"), QStringLiteral("Orijinal"), language);
}

QString RecordingQualityCardUIState::selectedEstimate() const
{
    const NimbTVViewModel *vm = viewModel();
    // Without a view model the estimate is that of the normal quality, although refresh() marks no
    // row as selected then.
    const TVRecordingQuality quality = vm ? vm->services()->settings().recordingQuality : TVRecordingQuality::normal;
    return localizedEstimate(quality, vm ? vm->language() : NimbLanguage::current());
}

QString RecordingQualityCardUIState::formatBadge() const
{
    const NimbTVViewModel *vm = viewModel();
    // Gives the same upper-case text as the title of the selected format row, with mp4 standing in
    // when there is no view model.
    return rawValue(vm ? vm->services()->settings().recordingFormat : TVRecordingFormat::mp4).toUpper();
}

// Rebuilds every row instead of patching the old and new selection, because a language change
// alters titles and captions too. The "raw" value of a row is the key that chooseQuality() or
// chooseFormat() turns back into the enum.
void RecordingQualityCardUIState::refresh()
{
    const NimbTVViewModel *vm = viewModel();
    const NimbLanguage lang = vm ? vm->language() : NimbLanguage::current();
    QList<QVariantMap> qualities;
    for (TVRecordingQuality quality : allRecordingQualities())
        qualities.append({{QStringLiteral("raw"), rawValue(quality)},
                          {QStringLiteral("title"), localizedTitle(quality, lang)},
                          {QStringLiteral("caption"), shortEstimate(quality, lang)},
                          {QStringLiteral("estimate"), localizedEstimate(quality, lang)},
                          {QStringLiteral("isSelected"), vm && vm->services()->settings().recordingQuality == quality}});
    m_qualities->setRecords(qualities);
    QList<QVariantMap> formats;
    for (TVRecordingFormat format : allRecordingFormats())
        formats.append({{QStringLiteral("raw"), rawValue(format)},
                        {QStringLiteral("title"), rawValue(format).toUpper()},
                        {QStringLiteral("tooltip"), localizedDescription(format, lang)},
                        {QStringLiteral("isSelected"), vm && vm->services()->settings().recordingFormat == format}});
    m_formats->setRecords(formats);
}

void RecordingQualityCardUIState::chooseQuality(const QString &raw)
{
    // A string that matches no quality gives an empty optional, and the setting stays as it was.
    const std::optional<TVRecordingQuality> quality = recordingQualityFromRaw(raw);
    if (NimbTVViewModel *vm = viewModel(); vm && quality)
        vm->services()->setRecordingQuality(*quality);
}

void RecordingQualityCardUIState::chooseFormat(const QString &raw)
{
    // Works like chooseQuality(): both the view model and a recognised format are needed before
    // anything is set.
    const std::optional<TVRecordingFormat> format = recordingFormatFromRaw(raw);
    if (NimbTVViewModel *vm = viewModel(); vm && format)
        vm->services()->setRecordingFormat(*format);
}
