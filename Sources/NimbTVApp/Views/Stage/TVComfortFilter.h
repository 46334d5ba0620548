#pragma once
// The picture comfort filters of a video surface (brightness, contrast,
// saturation, warmth) worked out from the comfort settings, and the state
// object the QML video surface binds its colour shader to.
//
// TVComfortFilterPlan decides what runs: a colour correction (saturation, then
// brightness added, then contrast around mid grey) when any of the three is more
// than 0.01 from neutral (0, 1, 1), and a warming (a white-point shift from
// 6500 K towards 6500 - 4500 * warmth kelvin) when warmth is above 0.01;
// neither means no filter at all. TVComfortFilterUIState re-plans only when the
// settings' rounded signature ("%.2f|%.2f|%.2f|%.2f": warmth, brightness,
// contrast, saturation) changes, so values that differ only past the second
// decimal leave the running filter untouched.
//
// Threading: the plan is a pure value (any thread); the state object lives on
// the GUI thread.

#include <QObject>
#include <QString>
#include <QVector3D>
#include <QtQml/qqmlregistration.h>

struct TVComfortFilterPlan
{
    static constexpr double neutralKelvin = 6500.0;

    bool colorCorrection = false;
    bool warming = false;
    double brightness = 0.0;
    double contrast = 1.0;
    double saturation = 1.0;
    double targetNeutralKelvin = neutralKelvin;

    bool isActive() const { return colorCorrection || warming; }

    static TVComfortFilterPlan make(double brightness, double contrast, double saturation, double warmth);
    static QString signature(double brightness, double contrast, double saturation, double warmth);

    // Per-channel gains that move the white point from 6500 K to the target
    // (1, 1, 1 without warming). Blackbody colours by the usual curve fit.
    QVector3D warmthGains() const;
    // Effective shader values: neutral where a stage does not run.
    double shaderBrightness() const { return colorCorrection ? brightness : 0.0; }
    double shaderContrast() const { return colorCorrection ? contrast : 1.0; }
    double shaderSaturation() const { return colorCorrection ? saturation : 1.0; }

    friend bool operator==(const TVComfortFilterPlan &, const TVComfortFilterPlan &) = default;
};

class TVComfortFilterUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT

    // Inputs, bound from the comfort settings.
    Q_PROPERTY(double brightness READ brightness WRITE setBrightness NOTIFY inputsChanged)
    Q_PROPERTY(double contrast READ contrast WRITE setContrast NOTIFY inputsChanged)
    Q_PROPERTY(double saturation READ saturation WRITE setSaturation NOTIFY inputsChanged)
    Q_PROPERTY(double warmTint READ warmTint WRITE setWarmTint NOTIFY inputsChanged)

    // Outputs, changed only when the signature changes.
    Q_PROPERTY(bool active READ active NOTIFY filterChanged)
    Q_PROPERTY(double shaderBrightness READ shaderBrightness NOTIFY filterChanged)
    Q_PROPERTY(double shaderContrast READ shaderContrast NOTIFY filterChanged)
    Q_PROPERTY(double shaderSaturation READ shaderSaturation NOTIFY filterChanged)
    Q_PROPERTY(QVector3D warmthGains READ warmthGains NOTIFY filterChanged)
    Q_PROPERTY(QString signature READ signature NOTIFY filterChanged)
    // How many times the filter was rebuilt (diagnostics and tests).
    Q_PROPERTY(int rebuildCount READ rebuildCount NOTIFY filterChanged)

public:
    explicit TVComfortFilterUIState(QObject *parent = nullptr);

    double brightness() const { return m_brightness; }
    double contrast() const { return m_contrast; }
    double saturation() const { return m_saturation; }
    double warmTint() const { return m_warmTint; }
    void setBrightness(double value);
    void setContrast(double value);
    void setSaturation(double value);
    void setWarmTint(double value);

    const TVComfortFilterPlan &plan() const { return m_plan; }
    bool active() const { return m_plan.isActive(); }
    double shaderBrightness() const { return m_plan.shaderBrightness(); }
    double shaderContrast() const { return m_plan.shaderContrast(); }
    double shaderSaturation() const { return m_plan.shaderSaturation(); }
    QVector3D warmthGains() const { return m_plan.warmthGains(); }
    QString signature() const { return m_signature; }
    int rebuildCount() const { return m_rebuildCount; }

signals:
    void inputsChanged();
    void filterChanged();

private:
    void setInput(double &field, double value);
    void apply();

    double m_brightness = 0.0;
    double m_contrast = 1.0;
    double m_saturation = 1.0;
    double m_warmTint = 0.0;
    TVComfortFilterPlan m_plan;
    QString m_signature; // empty until the first application
    int m_rebuildCount = 0;
};
