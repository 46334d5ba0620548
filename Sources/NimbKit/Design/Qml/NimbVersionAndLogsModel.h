#pragma once
// NimbVersionAndLogsModel: the state and actions behind the versions-and-logs
// sheet. It reads the application's release log from the bundle (or the
// fallback records) and the newest lines of its runtime log at the chosen
// minimum level; it copies the newest lines to the clipboard, shows the log
// in the file manager and clears the log files. One model per shown sheet:
// a new sheet starts at "All" with the copy button reading "Copy".
//
// The logger is NimbAppLogger::shared(appName) unless one is set from C++.
// Reads and clears run on the GUI thread under the logger's own lock; the
// file stays near its 2 MiB limit and only its newest lines are decoded.
//
// Threading: GUI thread.

#include "NimbAppLogger.h"
#include "NimbLanguage.h"
#include "NimbLogEntryListModel.h"
#include "NimbReleaseRecordListModel.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class NimbVersionAndLogsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString appName READ appName WRITE setAppName NOTIFY appNameChanged)
    Q_PROPERTY(QString language READ languageCode WRITE setLanguageCode NOTIFY languageChanged)
    Q_PROPERTY(QString shortVersion READ shortVersion WRITE setShortVersion NOTIFY versionChanged)
    Q_PROPERTY(QString buildNumber READ buildNumber WRITE setBuildNumber NOTIFY versionChanged)
    Q_PROPERTY(QString minimumLevel READ minimumLevel WRITE setMinimumLevel NOTIFY minimumLevelChanged)
    Q_PROPERTY(int minimumLevelIndex READ minimumLevelIndex NOTIFY minimumLevelChanged)
    Q_PROPERTY(QStringList levelTitles READ levelTitles NOTIFY languageChanged)
    Q_PROPERTY(bool copiedToast READ copiedToast NOTIFY copiedToastChanged)
    Q_PROPERTY(QString logFileName READ logFileName NOTIFY appNameChanged)
    // The raw id of the suite application named appName, or "" for none.
    Q_PROPERTY(QString brandApp READ brandApp NOTIFY appNameChanged)
    Q_PROPERTY(NimbLogEntryListModel *entries READ entries CONSTANT)
    Q_PROPERTY(NimbReleaseRecordListModel *releases READ releases CONSTANT)

public:
    explicit NimbVersionAndLogsModel(QObject *parent = nullptr);

    static constexpr int shownEntries = 120;
    static constexpr int copiedEntries = 250;

    QString appName() const { return m_appName; }
    void setAppName(const QString &name);
    QString languageCode() const { return m_language.rawValue(); }
    void setLanguageCode(const QString &code);
    QString shortVersion() const { return m_version.shortVersion; }
    void setShortVersion(const QString &value);
    QString buildNumber() const { return m_version.buildNumber; }
    void setBuildNumber(const QString &value);
    QString minimumLevel() const { return m_minimumLevel.rawValue(); }
    // Stores the level and reloads the entries (the releases stay); an unknown
    // level is ignored.
    void setMinimumLevel(const QString &raw);
    int minimumLevelIndex() const;
    QStringList levelTitles() const;
    bool copiedToast() const { return m_copiedToast; }
    QString logFileName() const;
    QString brandApp() const;
    NimbLogEntryListModel *entries() { return &m_entries; }
    NimbReleaseRecordListModel *releases() { return &m_releases; }

    // For callers that hold their own logger (tests, other folders); not owned.
    void setLogger(NimbAppLogger *logger);
    // Shown when the bundle has no release log for appName.
    void setFallbackReleases(QList<NimbReleaseLogRecord> records) { m_fallbackReleases = std::move(records); }

    Q_INVOKABLE void reloadAll();
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setMinimumLevelIndex(int index);
    // The newest 250 lines at the level, oldest first, replace the clipboard;
    // the copy button reads "Copied" from then on.
    Q_INVOKABLE void copyToClipboard();
    Q_INVOKABLE void revealLogFolder();
    // Deletes the log file and its rotated copies, then reloads.
    Q_INVOKABLE void clearLogs();

signals:
    void appNameChanged();
    void languageChanged();
    void versionChanged();
    void minimumLevelChanged();
    void copiedToastChanged();

private:
    NimbAppLogger *logger() const;

    QString m_appName;
    NimbLanguage m_language;
    NimbAppVersion m_version;
    NimbLogLevel m_minimumLevel = NimbLogLevel::debug;
    bool m_copiedToast = false;
    NimbAppLogger *m_logger = nullptr;
    QList<NimbReleaseLogRecord> m_fallbackReleases;
    NimbLogEntryListModel m_entries;
    NimbReleaseRecordListModel m_releases;
};
