#pragma once
// The state of the memory application's offload progress banner, derived from
// its live progress record on every change: the accent (success once the run
// is summed up, else danger or warning for the exact pressure words "critical"
// and "warning", else violet), a spinner while running, the step badge
// ("STEP s/t", "DONE"), the phase title, the byte counts while running towards
// a target, the percentage (rounded half away from zero, not held: 1.5 shows
// 150 %), a Cancel button while running or a close button afterwards (each only
// when the host gave its action), the detail line and four fixed step pills.
// The bar's fill never passes its track.
//
// Threading: GUI thread. Ownership: the host's.

#include "NimbOffloadStepPill.h"
#include "NimbSuiteViewState.h"
#include "NimbVarroOffloadLiveProgress.h"

#include <QList>
#include <QVariantList>

#include <functional>

class NimbOffloadProgressBannerUIState : public NimbSuiteViewState
{
    Q_OBJECT
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY compactChanged)
    Q_PROPERTY(QString accentTint READ accentTint NOTIFY contentChanged)
    Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY contentChanged)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY contentChanged)
    Q_PROPERTY(QString phaseTitle READ phaseTitle NOTIFY contentChanged)
    Q_PROPERTY(QString bytesText READ bytesText NOTIFY contentChanged)
    Q_PROPERTY(QString percentText READ percentText NOTIFY contentChanged)
    Q_PROPERTY(QString button READ button NOTIFY contentChanged)
    Q_PROPERTY(QString cancelTitle READ cancelTitle NOTIFY contentChanged)
    Q_PROPERTY(QString detailText READ detailText NOTIFY contentChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY contentChanged)
    Q_PROPERTY(QVariantList pills READ pillValues NOTIFY contentChanged)
public:
    explicit NimbOffloadProgressBannerUIState(QObject *parent = nullptr);

    void setProgress(const NimbVarroOffloadLiveProgress &progress);
    const NimbVarroOffloadLiveProgress &progress() const { return m_progress; }
    bool compact() const { return m_compact; }
    void setCompact(bool compact);
    // The host's actions; a button shows only for an action the host gave.
    void setOnCancel(std::function<void()> onCancel);
    void setOnDismiss(std::function<void()> onDismiss);

    QString accentTint() const { return m_accentTint; }
    bool showsSpinner() const { return m_progress.isRunning; }
    QString badgeText() const { return m_badgeText; }
    QString phaseTitle() const { return m_phaseTitle; }
    // Empty when the counts are not shown.
    QString bytesText() const { return m_bytesText; }
    QString percentText() const { return m_percentText; }
    // "cancel", "close" or "" (no button).
    QString button() const { return m_button; }
    QString cancelTitle() const { return m_cancelTitle; }
    // Empty: no detail line.
    QString detailText() const { return m_detailText; }
    double fraction() const { return m_progress.fractionCompleted; }
    const QList<NimbOffloadStepPill> &pills() const { return m_pills; }
    QVariantList pillValues() const;

    // The bar's fill on a track `trackWidth` wide: the fraction of the track, at
    // least 6 points for any fraction above 0, at most the track.
    Q_INVOKABLE double fillWidth(double trackWidth) const;
    // Step pill columns: as many 135-point columns (6 apart) as fit, at least one.
    Q_INVOKABLE static int pillColumns(double width);

    Q_INVOKABLE void refresh() override;
    Q_INVOKABLE void cancel();
    Q_INVOKABLE void dismiss();

signals:
    void compactChanged();
    void contentChanged();

private:
    NimbVarroOffloadLiveProgress m_progress;
    bool m_compact = false;
    std::function<void()> m_onCancel, m_onDismiss;
    QString m_accentTint, m_badgeText, m_phaseTitle, m_bytesText, m_percentText, m_button, m_cancelTitle,
        m_detailText;
    QList<NimbOffloadStepPill> m_pills;
};
