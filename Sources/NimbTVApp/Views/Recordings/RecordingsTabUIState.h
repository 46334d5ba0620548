#pragma once
// RecordingsTabUIState: the sidebar's recordings tab in the form QML binds
// to. Its own state is only the duration chosen in the chips (0, "Manual",
// each time the tab is made); everything else is read from the view model and
// its recorder: which panel shows (missing ffmpeg, recording, idle), the
// badges, the running recording's figures, the container chips, the folder
// line and the saved recordings, of which `files` lists the first 50.
//
// Every action is one view-model operation, with two of the tab's own: the
// copy button writes the clipboard and asks for a toast, and "Show in File
// Manager" of a file that is gone rescans the folder and says so instead of
// asking the file manager.
//
// Threading: GUI thread.

#include "RecordingUIState.h"

#include "TVRecordedFile.h"

#include <QAbstractListModel>
#include <QList>

// The rows of the saved recordings card: the first `maxRows` files of the
// view model's list, in its order (newest first).
class RecordedFilesModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ANONYMOUS
public:
    enum Roles { TitleRole = Qt::UserRole + 1, ExtensionRole, DetailRole };
    static constexpr int maxRows = 50;

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setFiles(const QList<TVRecordedFile> &files);
    const QList<TVRecordedFile> &files() const { return m_files; }

private:
    QList<TVRecordedFile> m_files;
};

class RecordingsTabUIState : public RecordingUIState
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int selectedDurationMinutes READ selectedDurationMinutes WRITE setSelectedDurationMinutes NOTIFY
                   selectedDurationMinutesChanged)
    // label, minutes, selected.
    Q_PROPERTY(QVariantList durationChips READ durationChips NOTIFY changed)
    Q_PROPERTY(QString recordButtonLabel READ recordButtonLabel NOTIFY changed)
    // "missingFFmpeg", "recording" or "idle".
    Q_PROPERTY(QString panel READ panel NOTIFY changed)
    Q_PROPERTY(QString qualityBadge READ qualityBadge NOTIFY changed)
    Q_PROPERTY(QString formatBadge READ formatBadge NOTIFY changed)
    Q_PROPERTY(bool hasRecordableBroadcast READ hasRecordableBroadcast NOTIFY changed)
    Q_PROPERTY(QString broadcastName READ broadcastName NOTIFY changed)
    Q_PROPERTY(QString recordingChannelName READ recordingChannelName NOTIFY changed)
    // "Normal · MP4" of the running recording.
    Q_PROPERTY(QString activeSummary READ activeSummary NOTIFY changed)
    // "(-14:40)"; empty for an open-ended recording.
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY changed)
    Q_PROPERTY(QString recordedSizeText READ recordedSizeText NOTIFY changed)
    Q_PROPERTY(QString lastErrorMessage READ lastErrorMessage NOTIFY changed)
    // label, raw, selected, tooltip.
    Q_PROPERTY(QVariantList formatChips READ formatChips NOTIFY changed)
    Q_PROPERTY(QString formatDescription READ formatDescription NOTIFY changed)
    Q_PROPERTY(QString folderText READ folderText NOTIFY changed)
    Q_PROPERTY(bool showsResetFolder READ showsResetFolder NOTIFY changed)
    Q_PROPERTY(QString savedTitle READ savedTitle NOTIFY changed)
    Q_PROPERTY(int savedCount READ savedCount NOTIFY changed)
    Q_PROPERTY(bool isRefreshing READ isRefreshing NOTIFY changed)
    Q_PROPERTY(RecordedFilesModel *files READ files CONSTANT)

public:
    explicit RecordingsTabUIState(QObject *parent = nullptr);

    int selectedDurationMinutes() const { return m_selectedDurationMinutes; }
    void setSelectedDurationMinutes(int minutes);
    QVariantList durationChips() const;
    QString recordButtonLabel() const { return recordButtonLabelFor(m_selectedDurationMinutes, language()); }
    QString panel() const;
    QString qualityBadge() const;
    QString formatBadge() const;
    bool hasRecordableBroadcast() const;
    QString broadcastName() const;
    QString recordingChannelName() const;
    QString activeSummary() const;
    QString remainingText() const;
    QString recordedSizeText() const;
    QString lastErrorMessage() const;
    QVariantList formatChips() const;
    QString formatDescription() const;
    QString folderText() const;
    bool showsResetFolder() const;
    QString savedTitle() const;
    int savedCount() const;
    bool isRefreshing() const;
    RecordedFilesModel *files() const { return m_files; }

    // The start button: a recording for the chosen duration (the view model
    // reports when nothing can be recorded).
    Q_INVOKABLE void start() { record(m_selectedDurationMinutes); }
    // The stop button always passes 0: while recording the call stops.
    Q_INVOKABLE void stop() { record(0); }
    Q_INVOKABLE void copyInstallCommand();
    Q_INVOKABLE void resetFolder();
    Q_INVOKABLE void refresh();
    // Row actions, by row of `files`; rows out of range do nothing.
    Q_INVOKABLE void play(int row);
    Q_INVOKABLE void reveal(int row);
    Q_INVOKABLE void trash(int row);

    // Rules, for the tests.
    // "Start Recording (Ctrl+Shift+R)" below 1 minute, else "Start Recording (30 min)".
    static QString recordButtonLabelFor(int minutes, NimbLanguage language);
    // Manual, 15m, 30m, 60m, 120m.
    static QVariantList durationChipsFor(int selectedMinutes, NimbLanguage language);
    static QString panelFor(bool isAvailable, bool isRecording);
    static QString remainingTextFor(const std::optional<QString> &remaining);

signals:
    void selectedDurationMinutesChanged();

private:
    std::optional<TVRecordedFile> fileAt(int row) const;
    void syncFiles();

    int m_selectedDurationMinutes = 0;
    RecordedFilesModel *m_files;
};
