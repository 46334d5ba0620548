#pragma once
// The state of the quick-actions strip: capsule buttons that fire the most used
// commands of the memory (NimbVarro), process (NimbSkarn) and system-monitor
// (NimbTelvo) applications. A group shows only for an application that is not
// the host and whose command-line tool is found or that is installed; with no
// group the strip takes no space. The frozen-application and problematic-process
// counts come from the summary and status the host hands over. Compact: no
// header, no background, and no buttons that open a full screen.
//
// Three headless commands are executed (tool first) and report the result's
// summary, else the button's success text, else "<App> CLI is unavailable";
// six window commands are delivered (launching the target when needed) and
// report the button's success text, or a failure text naming why.
//
// refresh() works out the groups again; the host calls it when it redraws, and
// every input change calls it. The availability answers are reused for up to a
// second (NimbSuiteAvailabilityCache), since the host may redraw every frame.
//
// Threading: GUI thread. Ownership: the host's. Errors: reported through the
// feedback callback only.

#include "NimbSkarnLiveStatus.h"
#include "NimbSuiteAvailabilityCache.h"
#include "NimbSuiteActionChip.h"
#include "NimbSuiteApp.h"
#include "NimbSuiteViewState.h"
#include "NimbVirtualMemorySummary.h"

#include <QList>
#include <QVariantList>

#include <optional>

class NimbSuiteQuickActionsUIState : public NimbSuiteViewState
{
    Q_OBJECT
    Q_PROPERTY(QString currentApp READ currentAppName WRITE setCurrentAppName NOTIFY currentAppChanged)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(bool isShown READ isShown NOTIFY contentChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY contentChanged)
    Q_PROPERTY(QVariantList chips READ chipValues NOTIFY contentChanged)
public:
    explicit NimbSuiteQuickActionsUIState(NimbSuiteApp currentApp = NimbSuiteApp::nimbTV, QObject *parent = nullptr);

    NimbSuiteApp currentApp() const { return m_currentApp; }
    void setCurrentApp(NimbSuiteApp app);
    QString currentAppName() const { return NimbSuiteApps::rawValue(m_currentApp); }
    void setCurrentAppName(const QString &rawValue);
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    // Only frozenAppCount is read.
    void setVmSummary(const std::optional<NimbVirtualMemorySummary> &summary);
    // Only problematicCount is read.
    void setSkarnStatus(const std::optional<NimbSkarnLiveStatus> &status);

    bool isShown() const { return !m_chips.isEmpty(); }
    QString headerTitle() const { return m_headerTitle; }
    const QList<NimbSuiteActionChip> &chips() const { return m_chips; }
    QVariantList chipValues() const;

    // Whether an application's group is shown (not the host; tool found or
    // installed, by an answer at most a second old).
    bool isEligible(NimbSuiteApp app);

    Q_INVOKABLE void refresh() override;
    // What an executed button reports: the result's summary, else the success
    // text for a success and the unavailable text for a failure.
    static QString executedMessage(const NimbSuiteCommandResult &result, const QString &success,
                                   const QString &unavailable);

    // Runs the button with that id; unknown ids do nothing.
    Q_INVOKABLE void trigger(const QString &chipId);

signals:
    void currentAppChanged();
    void compactChanged();
    void contentChanged();

private:
    NimbSuiteApp m_currentApp;
    bool m_compact = false;
    std::optional<NimbVirtualMemorySummary> m_vmSummary;
    std::optional<NimbSkarnLiveStatus> m_skarnStatus;
    NimbSuiteAvailabilityCache m_availability;
    QList<NimbSuiteActionChip> m_chips;
    QString m_headerTitle;
};
