#pragma once
// What the record control reads of the view model and its recorder, in the
// form QML binds to, and the operations its buttons and menu call.
//
// RecordingUIState holds the view model through a ViewModelLink and turns
// every change the recording views care about (settings, language, the
// recorder's state and one-second progress) into one `changed` signal; the
// record control (DVRRecordControlUIState) and the recordings tab
// (RecordingsTabUIState) build on it. The texts are computed here by static
// rules the tests reach; every action is one view-model operation, which
// reports what cannot be done (no ffmpeg, nothing on the stage) itself.
//
// Threading: GUI thread.

#include "NimbLanguage.h"
#include "TVComfortSettings.h"
#include "ViewModelLink.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class NimbTVViewModel;
class TVRecorderService;

class RecordingUIState : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY changed)
    Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY changed)

public:
    explicit RecordingUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const { return m_link.get(); }
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);

    bool isRecording() const;
    QString elapsedText() const;

    // Starts a recording of what the stage shows for that many minutes (0:
    // until stopped); while one runs the same call stops it.
    Q_INVOKABLE void record(int minutes);
    // Raw values ("mkv"); unknown ones change nothing.
    Q_INVOKABLE void chooseFormat(const QString &raw);
    Q_INVOKABLE void chooseFolder();
    Q_INVOKABLE void openFolder();

signals:
    void viewModelChanged();
    void changed();

protected:
    const TVComfortSettings &settings() const;
    TVRecorderService *recorder() const;
    NimbLanguage language() const;

private:
    ViewModelLink m_link;
};

class DVRRecordControlUIState : public RecordingUIState
{
    Q_OBJECT
    QML_ELEMENT
    // Recording face.
    Q_PROPERTY(QString sizeText READ sizeText NOTIFY changed)
    Q_PROPERTY(QString stopTooltip READ stopTooltip NOTIFY changed)
    // Idle face and its menu.
    Q_PROPERTY(QString replayText READ replayText NOTIFY changed)
    Q_PROPERTY(QString rewindTitle READ rewindTitle NOTIFY changed)
    Q_PROPERTY(QString rewindToggleText READ rewindToggleText NOTIFY changed)
    // text, minutes, marked.
    Q_PROPERTY(QVariantList bufferEntries READ bufferEntries NOTIFY changed)
    Q_PROPERTY(QString qualityTitle READ qualityTitle NOTIFY changed)
    // text, raw, marked.
    Q_PROPERTY(QVariantList qualityEntries READ qualityEntries NOTIFY changed)
    Q_PROPERTY(QString formatTitle READ formatTitle NOTIFY changed)
    Q_PROPERTY(QVariantList formatEntries READ formatEntries NOTIFY changed)

public:
    explicit DVRRecordControlUIState(QObject *parent = nullptr);

    QString sizeText() const;
    QString stopTooltip() const;
    QString replayText() const;
    QString rewindTitle() const;
    QString rewindToggleText() const;
    QVariantList bufferEntries() const;
    QString qualityTitle() const;
    QVariantList qualityEntries() const;
    QString formatTitle() const;
    QVariantList formatEntries() const;

    // 0 asks for the whole rewind buffer.
    Q_INVOKABLE void saveReplay(int seconds);
    Q_INVOKABLE void toggleRewindBuffer();
    Q_INVOKABLE void setBufferMinutes(int minutes);
    // Raw values ("low"); unknown ones change nothing.
    Q_INVOKABLE void chooseQuality(const QString &raw);
    Q_INVOKABLE void showMyRecordings();

    // Rules, for the tests.
    // "· 38 MB" once a byte is written; empty before.
    static QString sizeTextFor(qint64 bytes, const QString &formattedSize);
    static QString stopTooltipFor(TVRecordingFormat format, NimbLanguage language);
    static QString replayTextFor(qint64 bufferMinutes, NimbLanguage language);
    static QString rewindTitleFor(qint64 bufferMinutes, NimbLanguage language);
    static QString rewindToggleTextFor(bool enabled, NimbLanguage language);
    // 2, 5, 10, 15 and 30 minutes; the current length marked.
    static QVariantList bufferEntriesFor(qint64 bufferMinutes, NimbLanguage language);
    static QVariantList qualityEntriesFor(TVRecordingQuality current, NimbLanguage language);
    static QVariantList formatEntriesFor(TVRecordingFormat current, NimbLanguage language);
};
