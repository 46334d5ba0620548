#pragma once
// StatsOverlayUIState: the figures of the stats overlay. While `active` (the
// overlay is on screen) it reads the focused player's telemetry snapshot at
// once and then once a second, whichever player is focused at that moment;
// while inactive it reads nothing. `rows` are the eight label and value
// texts; the audio-processing row follows the view model's settings at once.
//
// Threading: GUI thread.

#include "NimbLanguage.h"
#include "TVSlotPlayer.h"
#include "ViewModelLink.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

struct TVAudioDSPConfig;
class QTimer;

class StatsOverlayUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)
    Q_PROPERTY(bool active READ isActive WRITE setActive NOTIFY activeChanged)
    // label, value; eight rows.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(QString title READ title NOTIFY rowsChanged)

public:
    static constexpr int pollIntervalMs = 1000;

    explicit StatsOverlayUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const { return m_link.get(); }
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const { return m_link.object(); }
    void setViewModelObject(QObject *object);

    bool isActive() const { return m_active; }
    void setActive(bool active);
    QVariantList rows() const;
    QString title() const;
    const TVStreamTelemetrySnapshot &stats() const { return m_stats; }
    // How many snapshots all overlays of the process have read so far.
    static int snapshotReads();

    // The close button.
    Q_INVOKABLE void close();

    // Rules, for the tests.
    static QVariantList rowsFor(const TVStreamTelemetrySnapshot &stats, bool audioProcessingActive,
                                NimbLanguage language);
    static QString bitrateText(double indicatedMbps, double observedMbps);
    // Normaliser or night mode on, or a boost at least 0.01 away from 1.
    static bool isAudioProcessingActive(const TVAudioDSPConfig &config);

signals:
    void viewModelChanged();
    void activeChanged();
    void rowsChanged();

private:
    void read();
    NimbLanguage language() const;

    ViewModelLink m_link;
    bool m_active = false;
    TVStreamTelemetrySnapshot m_stats;
    QTimer *m_timer;
};
