/*
 * Holds the sheet's settings and fills two list models from them: m_releases from the bundle's
 * release log, m_entries from the runtime log. Setting the name or the logger loads nothing; the
 * owner calls reloadAll() afterwards, while a new minimum level refreshes the entries by itself.
 * Each log action goes through logger(), and does nothing when there is neither an application
 * name nor a logger set from C++.
 */
#include "NimbVersionAndLogsModel.h"

#include "NimbAppIdentity.h"
#include "NimbBundle.h"
#include "NimbText.h"
#include "NimbVersionLogsRules.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

NimbVersionAndLogsModel::NimbVersionAndLogsModel(QObject *parent)
    : QObject(parent)
    , m_language(NimbLanguage::current())
    , m_version(NimbAppVersion::current(NimbBundle::main(), QStringLiteral("1.0.0"), QStringLiteral("100")))
{ }

void NimbVersionAndLogsModel::setAppName(const QString &name)
{
    if (m_appName == name)
        return;
    m_appName = name;
    emit appNameChanged();
}

void NimbVersionAndLogsModel::setLanguageCode(const QString &code)
{
    // An unknown code selects the current language instead of being ignored, so it can still
    // change the language.
    const NimbLanguage language = NimbLanguage::fromRawValue(code).value_or(NimbLanguage::current());
    if (language == m_language)
        return;
    m_language = language;
    // The release texts follow the language.
    m_releases.setRecords(m_releases.records(), m_language);
    emit languageChanged();
}

void NimbVersionAndLogsModel::setShortVersion(const QString &value)
{
    if (m_version.shortVersion == value)
        return;
    m_version.shortVersion = value;
    emit versionChanged();
}

void NimbVersionAndLogsModel::setBuildNumber(const QString &value)
{
    if (m_version.buildNumber == value)
        return;
    m_version.buildNumber = value;
    emit versionChanged();
}

void NimbVersionAndLogsModel::setMinimumLevel(const QString &raw)
{
    const auto level = NimbLogLevel::fromRawValue(raw);
    if (!level)
        return;
    // There is no check for an equal level: choosing the same one again also reloads the entries,
    // picking up newer lines.
    m_minimumLevel = *level;
    emit minimumLevelChanged();
    refresh();
}

int NimbVersionAndLogsModel::minimumLevelIndex() const
{
    const auto &segments = NimbVersionLogsRules::levelSegments();
    for (qsizetype i = 0; i < segments.size(); ++i)
        if (segments[i].level == m_minimumLevel)
            return int(i);
    // Falls back to the first segment, "All", when no segment has the level.
    return 0;
}

void NimbVersionAndLogsModel::setMinimumLevelIndex(int index)
{
    const auto &segments = NimbVersionLogsRules::levelSegments();
    if (index < 0 || index >= segments.size())
        return;
    // Goes through the raw value so that index and name share one path for storing, notifying and
    // reloading.
    setMinimumLevel(segments[index].level.rawValue());
}

QStringList NimbVersionAndLogsModel::levelTitles() const
{
    QStringList titles;
    for (const auto &segment : NimbVersionLogsRules::levelSegments())
        titles << nimbText(segment.englishTitle, segment.turkishTitle, m_language);
    return titles;
}

QString NimbVersionAndLogsModel::logFileName() const
{
    // Depends on the name alone: an empty name gives "" even when a logger is set.
    return m_appName.isEmpty() ? QString() : QFileInfo(logger()->currentLogFilePath()).fileName();
}

QString NimbVersionAndLogsModel::brandApp() const
{
    const auto identity = NimbAppIdentities::resolve(m_appName);
    return identity ? NimbAppIdentities::rawValue(*identity) : QString();
}

void NimbVersionAndLogsModel::setLogger(NimbAppLogger *logger)
{
    m_logger = logger;
    // logFileName is read from the logger and notifies through this signal, so bindings to it must
    // update although the name is the same.
    emit appNameChanged();
}

NimbAppLogger *NimbVersionAndLogsModel::logger() const
{
    // A set logger wins over the shared one. It is held as a plain pointer, so it must outlive its
    // use here or be replaced first; setting nullptr returns to the shared logger.
    return m_logger ? m_logger : &NimbAppLogger::shared(m_appName);
}

void NimbVersionAndLogsModel::reloadAll()
{
    QList<NimbReleaseLogRecord> records = NimbReleaseLogReader::loadBundled(m_appName, NimbBundle::main());
    // The fallback is copied, not moved, so that a later reload can use it again.
    if (records.isEmpty())
        records = m_fallbackReleases;
    m_releases.setRecords(std::move(records), m_language);
    refresh();
}

void NimbVersionAndLogsModel::refresh()
{
    if (m_appName.isEmpty() && !m_logger)
        return;
    m_entries.setEntries(logger()->recentEntries(shownEntries, m_minimumLevel));
}

void NimbVersionAndLogsModel::copyToClipboard()
{
    if (m_appName.isEmpty() && !m_logger)
        return;
    // Reads the log anew with its own limit, so the copied text can hold more lines than the 120
    // in the list.
    const QString text = logger()->exportPlainText(copiedEntries, m_minimumLevel);
    if (QClipboard *clipboard = QGuiApplication::clipboard()) {
        clipboard->clear();
        clipboard->setText(text);
    }
    // The flag is never reset in this model, so the signal fires on the first copy only.
    if (!m_copiedToast) {
        m_copiedToast = true;
        emit copiedToastChanged();
    }
}

void NimbVersionAndLogsModel::revealLogFolder()
{
    if (m_appName.isEmpty() && !m_logger)
        return;
    logger()->revealInFinder();
}

void NimbVersionAndLogsModel::clearLogs()
{
    if (m_appName.isEmpty() && !m_logger)
        return;
    logger()->clear();
    // Without this the list would go on showing the deleted lines.
    refresh();
}
