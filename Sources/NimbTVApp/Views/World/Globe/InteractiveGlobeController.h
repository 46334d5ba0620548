#pragma once
// The state and behaviour of the interactive globe, apart from drawing: the
// turn (yaw inside pitch) and camera distance, the 60 Hz animation timer that
// runs only while something moves (drag, inertia, idle spin, focus swing, zoom
// step), pointer handling passed in from the view in item pixels (origin top
// left), picking, the selected and hovered countries with their markers and
// outlines, the beacon table, the earth textures and the label emission.
//
// InteractiveGlobeView.qml binds its scene to the properties here. The label
// state is held weakly. The texture request started by a view-created
// controller holds the controller through a QPointer. GUI thread only.

#include "GlobeBeaconLayout.h"
#include "GlobeLabelState.h"
#include "GlobeMotion.h"
#include "GlobePicking.h"
#include "NimbLanguage.h"
#include "WorldGlobeTextureEngine.h"
#include "WorldIPTVCountry.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQmlParserStatus>
#include <QTimer>
#include <QVector3D>
#include <qqmlintegration.h>

#include <optional>

class InteractiveGlobeController : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(double yaw READ yaw NOTIFY anglesChanged)
    Q_PROPERTY(double pitch READ pitch NOTIFY anglesChanged)
    Q_PROPERTY(double cloudYaw READ cloudYaw NOTIFY anglesChanged)
    Q_PROPERTY(double cameraDistance READ cameraDistance NOTIFY cameraDistanceChanged)
    Q_PROPERTY(double cameraZ READ cameraZ NOTIFY cameraZChanged)
    Q_PROPERTY(bool texturesApplied READ texturesApplied NOTIFY texturesChanged)
    Q_PROPERTY(bool cloudsShown READ cloudsShown NOTIFY cloudsShownChanged)
    Q_PROPERTY(bool animating READ animating NOTIFY animatingChanged)
    Q_PROPERTY(QString selectedCode READ selectedCode NOTIFY selectedCodeChanged)
    Q_PROPERTY(QString hoveredCode READ hoveredCode NOTIFY hoveredCodeChanged)
    Q_PROPERTY(QVector3D selectedMarkerPosition READ selectedMarkerPosition NOTIFY selectedCodeChanged)
    Q_PROPERTY(bool selectedMarkerVisible READ selectedMarkerVisible NOTIFY selectedCodeChanged)
    Q_PROPERTY(QVector3D hoveredMarkerPosition READ hoveredMarkerPosition NOTIFY hoverMarkerChanged)
    Q_PROPERTY(bool hoveredMarkerVisible READ hoveredMarkerVisible NOTIFY hoverMarkerChanged)
    Q_PROPERTY(QString selectedOutlineCode READ selectedOutlineCode NOTIFY outlinesChanged)
    Q_PROPERTY(QString hoveredOutlineCode READ hoveredOutlineCode NOTIFY outlinesChanged)
    Q_PROPERTY(QImage diffuseImage READ diffuseImage NOTIFY texturesChanged)
    Q_PROPERTY(QImage normalImage READ normalImage NOTIFY texturesChanged)
    Q_PROPERTY(QImage specularImage READ specularImage NOTIFY texturesChanged)
    Q_PROPERTY(QImage emissionImage READ emissionImage NOTIFY texturesChanged)
    Q_PROPERTY(QImage cloudsImage READ cloudsImage NOTIFY texturesChanged)
    Q_PROPERTY(int beaconCount READ beaconCount NOTIFY beaconsChanged)
    Q_PROPERTY(int cursorShape READ cursorShape NOTIFY cursorShapeChanged)
    Q_PROPERTY(GlobeLabelState *labelState READ labelState WRITE setLabelState NOTIFY labelStateChanged)

public:
    static constexpr double kFieldOfView = 39;

    explicit InteractiveGlobeController(QObject *parent = nullptr);
    ~InteractiveGlobeController() override;

    void classBegin() override { }
    // Created by a view: asks the texture engine for the earth textures.
    void componentComplete() override;

    // Cached textures are applied at once; else a task waits for the one build.
    void requestEarthTextures();
    void applyEarthTextures(const WorldGlobeTextureEngine::EarthMaterialTextures &textures);

    GlobeLabelState *labelState() const { return m_labelState; }
    void setLabelState(GlobeLabelState *state);

    void syncBeaconsIfNeeded(
        const QList<WorldIPTVCountry> &countries, NimbLanguage language, const std::optional<QString> &selectedCode);
    Q_INVOKABLE void setOptions(bool autoSpin, bool showClouds, bool showLabels, bool visible);
    // Selects the country (empty: none) and turns it to the centre, swinging when animated.
    Q_INVOKABLE void focusCountry(const QString &code, bool animated);
    // Adds to the camera distance within the zoom range; the camera glides there.
    Q_INVOKABLE void zoomBy(double delta);

    // Pointer input from the view, item pixels, origin top left.
    Q_INVOKABLE void setViewSize(double width, double height);
    Q_INVOKABLE void pointerPressed(double x, double y);
    Q_INVOKABLE void pointerMoved(double x, double y);
    Q_INVOKABLE void pointerReleased(double x, double y);
    Q_INVOKABLE void pointerExited();
    // deltaY: wheel lines (positive away from the user) or, when precise, pixels.
    Q_INVOKABLE void wheel(double deltaY, bool precise);

    // The country under a point, labels first; empty when none.
    Q_INVOKABLE QString countryAt(double x, double y) const;

    double yaw() const { return m_spin.yaw; }
    double pitch() const { return m_spin.pitch; }
    double cloudYaw() const { return m_cloudYaw; }
    double cameraDistance() const { return m_cameraDistance; }
    double cameraZ() const { return m_cameraZ; }
    bool texturesApplied() const { return m_texturesApplied; }
    bool cloudsShown() const { return m_showClouds && m_texturesApplied; }
    bool animating() const { return m_timer.isActive(); }
    QString selectedCode() const { return m_selectedCode.value_or(QString()); }
    QString hoveredCode() const { return m_hoveredCode.value_or(QString()); }
    QVector3D selectedMarkerPosition() const { return m_selectedMarker.value_or(QVector3D()); }
    bool selectedMarkerVisible() const { return m_selectedMarker.has_value(); }
    QVector3D hoveredMarkerPosition() const { return m_hoveredMarker.value_or(QVector3D()); }
    bool hoveredMarkerVisible() const { return m_hoveredMarker.has_value(); }
    QString selectedOutlineCode() const { return m_selectedOutlineCode; }
    QString hoveredOutlineCode() const { return m_hoveredOutlineCode; }
    const QImage &diffuseImage() const { return m_textures.diffuse; }
    const QImage &normalImage() const { return m_textures.normal; }
    const QImage &specularImage() const { return m_textures.specular; }
    const QImage &emissionImage() const { return m_textures.emission; }
    const QImage &cloudsImage() const { return m_textures.clouds; }
    int beaconCount() const { return int(m_beacons.size()); }
    const QList<GlobeBeaconLayout::Beacon> &beacons() const { return m_beacons; }
    int beaconBuilds() const { return m_beaconBuilds; }
    int cursorShape() const { return m_cursorShape; }
    const QList<GlobeProjectedCountryLabel> &lastEmittedLabels() const { return m_lastEmittedLabels; }
    const QHash<QString, QString> &localizedNames() const { return m_localizedNames; }
    // The angles on screen.
    GlobeMotion::Spin activeAngles() const { return m_spin; }

    // One animation tick; the timer calls it every 1/60 s.
    void stepAnimation();

signals:
    void countrySelected(const QString &code);
    void countryHovered(const QString &code);
    void anglesChanged();
    void cameraDistanceChanged();
    void cameraZChanged();
    void texturesChanged();
    void cloudsShownChanged();
    void animatingChanged();
    void selectedCodeChanged();
    void hoveredCodeChanged();
    void hoverMarkerChanged();
    void outlinesChanged();
    void beaconsChanged();
    void cursorShapeChanged();
    void labelStateChanged();

private:
    double now() const;
    bool focusRunning() const;
    void refreshTimerState();
    void startTimer();
    void stopTimer();
    void setCursorShape(Qt::CursorShape shape);
    void setCloudsVisibilityInputs(bool showClouds, bool texturesApplied);
    void updateSelectedCountryAppearance(const std::optional<QString> &code);
    void updateHoveredAppearance(const std::optional<QString> &code);
    void setHovered(const std::optional<QString> &code);
    void emitProjectedLabels();
    void advanceZoomGlide();
    GlobePicking::View pickingView() const;
    std::optional<QString> hitTestCountry(QPointF point) const;
    QCoro::Task<void> awaitEarthTextures();

    QPointer<GlobeLabelState> m_labelState;
    QElapsedTimer m_clock;
    QTimer m_timer;

    QPointF m_lastDragPoint;
    QPointF m_lastDragStep;
    double m_lastDragEventTime = 0; // of the last press or move
    double m_lastDragStepStart = 0; // of the event before the last step
    double m_totalDragDistance = 0;
    bool m_isDragging = false;
    GlobeMotion::Spin m_spin;
    double m_cloudYaw = 0;
    bool m_autoSpinEnabled = true;
    bool m_isHoveredOverBeacon = false;
    bool m_isViewVisible = true;
    bool m_showClouds = true;
    bool m_showLabels = true;
    std::optional<double> m_focusAnimatingUntil;
    std::optional<GlobeMotion::FocusSwing> m_focusSwing;
    double m_focusStart = 0;

    double m_cameraDistance = GlobeMotion::kInitialDistance;
    double m_cameraZ = GlobeMotion::kInitialDistance;
    std::optional<double> m_zoomGlideStart;
    double m_zoomGlideFrom = GlobeMotion::kInitialDistance;

    double m_viewWidth = 0;
    double m_viewHeight = 0;
    int m_cursorShape = Qt::ArrowCursor;

    bool m_texturesApplied = false;
    bool m_texturesRequested = false;
    WorldGlobeTextureEngine::EarthMaterialTextures m_textures;

    std::optional<QString> m_selectedCode;
    std::optional<QString> m_hoveredCode;
    std::optional<QVector3D> m_selectedMarker;
    std::optional<QVector3D> m_hoveredMarker;
    QString m_selectedOutlineCode;
    QString m_hoveredOutlineCode;

    QList<WorldIPTVCountry> m_cachedCountries;
    QHash<QString, QString> m_localizedNames;
    QList<GlobePicking::CountryPoint> m_cachedCountryCoords;
    std::optional<size_t> m_lastCountriesSignature;
    QList<GlobeBeaconLayout::Beacon> m_beacons;
    int m_beaconBuilds = 0;
    QList<GlobeProjectedCountryLabel> m_lastEmittedLabels;
};
