#pragma once
// The state of the virtual-memory gauge card: a header (title, a state badge
// ACTIVE/STANDBY in the status colour, "NimbVarro Live" while the memory
// application's status is merged, the effective capacity while any virtual
// memory is allocated), up to three buttons for the memory application (shown
// when its tool is found or it is installed; "Disk Lab" only when installed;
// "Thaw (N)" only with frozen applications), two gauges (physical RAM in the
// host's accent, virtual RAM in the status colour) and four figure tiles (swap,
// pools, sparse disks, RAM disk or frozen applications).
//
// Status colour: danger under critical pressure, violet while a pool, sparse
// disk or RAM disk is active, cyan while swap holds something, else success.
// Colours are names of the suite views' palette ("accent" is the host's accent).
//
// The two executed commands report the result's summary (the button's success
// text for an empty summary of a success); Disk Lab is delivered, launching the
// memory application in front when needed, and reports nothing.
//
// Threading: GUI thread. Ownership: the host's.

#include "NimbSuiteApp.h"
#include "NimbSuiteViewState.h"
#include "NimbVirtualMemorySummary.h"
#include "NimbVirtualMemoryTile.h"

#include <QList>
#include <QVariantList>

class NimbVirtualMemoryGaugeUIState : public NimbSuiteViewState
{
    Q_OBJECT
    Q_PROPERTY(QString sourceApp READ sourceAppName WRITE setSourceAppName NOTIFY sourceAppChanged)
    Q_PROPERTY(QString title READ title NOTIFY contentChanged)
    Q_PROPERTY(QString stateBadge READ stateBadge NOTIFY contentChanged)
    Q_PROPERTY(QString statusTint READ statusTint NOTIFY contentChanged)
    Q_PROPERTY(bool showsLiveBadge READ showsLiveBadge NOTIFY contentChanged)
    Q_PROPERTY(QString capacityBadge READ capacityBadge NOTIFY contentChanged)
    Q_PROPERTY(bool showsButtons READ showsButtons NOTIFY contentChanged)
    Q_PROPERTY(QString offloadTitle READ offloadTitle NOTIFY contentChanged)
    Q_PROPERTY(bool showsThaw READ showsThaw NOTIFY contentChanged)
    Q_PROPERTY(QString thawTitle READ thawTitle NOTIFY contentChanged)
    Q_PROPERTY(bool showsDiskLab READ showsDiskLab NOTIFY contentChanged)
    Q_PROPERTY(QString physicalTitle READ physicalTitle NOTIFY contentChanged)
    Q_PROPERTY(QString physicalValue READ physicalValue NOTIFY contentChanged)
    Q_PROPERTY(double physicalFraction READ physicalFraction NOTIFY contentChanged)
    Q_PROPERTY(QString virtualTitle READ virtualTitle NOTIFY contentChanged)
    Q_PROPERTY(QString virtualValue READ virtualValue NOTIFY contentChanged)
    Q_PROPERTY(double virtualFraction READ virtualFraction NOTIFY contentChanged)
    Q_PROPERTY(QVariantList tiles READ tileValues NOTIFY contentChanged)
public:
    explicit NimbVirtualMemoryGaugeUIState(NimbSuiteApp sourceApp = NimbSuiteApp::nimbTV, QObject *parent = nullptr);

    // Smallest gauge and tile columns, and the gap between gauge columns.
    static constexpr double gaugeColumnWidth = 260;
    static constexpr double gaugeColumnGap = 14;
    static constexpr double tileColumnWidth = 155;
    static constexpr double tileColumnGap = 8;

    void setSummary(const NimbVirtualMemorySummary &summary);
    const NimbVirtualMemorySummary &summary() const { return m_summary; }
    NimbSuiteApp sourceApp() const { return m_sourceApp; }
    QString sourceAppName() const { return NimbSuiteApps::rawValue(m_sourceApp); }
    void setSourceAppName(const QString &rawValue);

    QString title() const { return m_title; }
    QString stateBadge() const { return m_stateBadge; }
    QString statusTint() const { return m_statusTint; }
    bool showsLiveBadge() const { return m_summary.isNimbVarroRunning; }
    QString capacityBadge() const { return m_capacityBadge; }
    bool showsButtons() const { return m_showsButtons; }
    QString offloadTitle() const { return m_offloadTitle; }
    bool showsThaw() const { return m_showsButtons && m_summary.frozenAppCount >= 1; }
    QString thawTitle() const { return m_thawTitle; }
    bool showsDiskLab() const { return m_showsDiskLab; }
    QString physicalTitle() const { return m_physicalTitle; }
    QString physicalValue() const { return m_physicalValue; }
    double physicalFraction() const { return m_summary.physicalUsedPercent() / 100; }
    QString virtualTitle() const { return m_virtualTitle; }
    QString virtualValue() const { return m_virtualValue; }
    double virtualFraction() const { return m_summary.virtualUsedPercent() / 100; }
    const QList<NimbVirtualMemoryTile> &tiles() const { return m_tiles; }
    QVariantList tileValues() const;

    // A gauge bar's fill: the fraction (held to 0...1) of the width, at least
    // 4 points for any fraction above 0, never wider than the bar.
    Q_INVOKABLE static double barFillWidth(double fraction, double width);
    // Gauges side by side only when two 260-point columns and their gap fit.
    Q_INVOKABLE static int gaugeColumns(double width);
    // The header's wide arrangement (title group, at least 8 points, buttons)
    // fits; otherwise the buttons go under the title group.
    Q_INVOKABLE static bool headerFitsOneRow(double titleGroupWidth, double buttonsWidth, double width);
    // As many 155-point tile columns (8 apart) as fit, at least one.
    Q_INVOKABLE static int tileColumns(double width);

    // What an executed button reports: the success text for a success with an
    // empty summary, else the result's summary unchanged.
    static QString executedMessage(const NimbSuiteCommandResult &result, const QString &success);

    Q_INVOKABLE void refresh() override;
    Q_INVOKABLE void smartOffload();
    Q_INVOKABLE void thawAll();
    Q_INVOKABLE void openDiskLab();

signals:
    void sourceAppChanged();
    void contentChanged();

private:
    void executeVarro(NimbSuiteCommandKind kind, const QString &successEN, const QString &successTR);

    NimbSuiteApp m_sourceApp;
    NimbVirtualMemorySummary m_summary;
    QString m_title, m_stateBadge, m_statusTint, m_capacityBadge, m_offloadTitle, m_thawTitle;
    bool m_showsButtons = false;
    bool m_showsDiskLab = false;
    QString m_physicalTitle, m_physicalValue, m_virtualTitle, m_virtualValue;
    QList<NimbVirtualMemoryTile> m_tiles;
};
