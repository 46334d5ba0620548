/*
 * Turns four comfort settings into shader values. A setter stores its input and calls apply(),
 * which builds a new plan only when the rounded signature differs from the last one. The plan
 * decides which stages run, and warmthGains() derives the channel gains from two blackbody colours
 * when asked.
 */
#include "TVComfortFilter.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double neutralTolerance = 0.01;

// Blackbody colour of a temperature, 0...255 per channel (curve fit valid for
// 1000...40000 K).
QVector3D kelvinToRGB(double kelvin)
{
    // Works in hundreds of kelvin, 10 to 400 after the clamp; the branches below keep each
    // logarithm and power on a positive argument.
    const double t = std::clamp(kelvin, 1000.0, 40000.0) / 100.0;
    double r;
    double g;
    double b;
    if (t <= 66) {
        r = 255;
        g = 99.4708025861 * std::log(t) - 161.1195681661;
    } else {
        r = 329.698727446 * std::pow(t - 60, -0.1332047592);
        g = 288.1221695283 * std::pow(t - 60, -0.0755148492);
    }
    if (t >= 66)
        b = 255;
    else if (t <= 19)
        b = 0;
    else
        b = 138.5177312231 * std::log(t - 10) - 305.0447927307;
    return QVector3D(float(std::clamp(r, 0.0, 255.0)), float(std::clamp(g, 0.0, 255.0)),
                     float(std::clamp(b, 0.0, 255.0)));
}

} // namespace

TVComfortFilterPlan TVComfortFilterPlan::make(double brightness, double contrast, double saturation, double warmth)
{
    TVComfortFilterPlan plan;
    plan.colorCorrection = std::abs(brightness) > neutralTolerance || std::abs(contrast - 1.0) > neutralTolerance ||
                           std::abs(saturation - 1.0) > neutralTolerance;
    plan.warming = warmth > neutralTolerance;
    // One value off neutral carries all three over unrounded: contrast 1.2 with brightness 0.005
    // keeps the 0.005.
    if (plan.colorCorrection) {
        plan.brightness = brightness;
        plan.contrast = contrast;
        plan.saturation = saturation;
    }
    // Warmth 0.5 gives 6500 - 2250 = 4250 K.
    if (plan.warming)
        plan.targetNeutralKelvin = neutralKelvin - 4500.0 * warmth;
    return plan;
}

QString TVComfortFilterPlan::signature(double brightness, double contrast, double saturation, double warmth)
{
    return QString::asprintf("%.2f|%.2f|%.2f|%.2f", warmth, brightness, contrast, saturation);
}

QVector3D TVComfortFilterPlan::warmthGains() const
{
    if (!warming)
        return QVector3D(1, 1, 1);
    const QVector3D from = kelvinToRGB(neutralKelvin);
    const QVector3D to = kelvinToRGB(targetNeutralKelvin);
    // Dividing by the 6500 K colour makes that point exactly 1, and the cap keeps a channel from
    // being brightened. Warmth 1 means 2000 K, with gains of about (1, 0.54, 0.06).
    auto gain = [](float target, float source) { return source > 0 ? std::min(target / source, 1.0f) : 1.0f; };
    return QVector3D(gain(to.x(), from.x()), gain(to.y(), from.y()), gain(to.z(), from.z()));
}

TVComfortFilterUIState::TVComfortFilterUIState(QObject *parent) : QObject(parent)
{
    // The stored signature is still empty, so this builds the neutral plan and rebuildCount starts
    // at 1.
    apply();
}

void TVComfortFilterUIState::setInput(double &field, double value)
{
    if (field == value)
        return;
    field = value;
    // Sent for every changed input, even one too small to alter the signature and so the filter.
    emit inputsChanged();
    apply();
}

void TVComfortFilterUIState::setBrightness(double value)
{
    setInput(m_brightness, value);
}

void TVComfortFilterUIState::setContrast(double value)
{
    setInput(m_contrast, value);
}

void TVComfortFilterUIState::setSaturation(double value)
{
    setInput(m_saturation, value);
}

void TVComfortFilterUIState::setWarmTint(double value)
{
    setInput(m_warmTint, value);
}

void TVComfortFilterUIState::apply()
{
    const QString signature = TVComfortFilterPlan::signature(m_brightness, m_contrast, m_saturation, m_warmTint);
    // Brightness going from 0.101 to 0.104 stays "0.10", so the plan keeps 0.101.
    if (signature == m_signature)
        return;
    m_signature = signature;
    m_plan = TVComfortFilterPlan::make(m_brightness, m_contrast, m_saturation, m_warmTint);
    ++m_rebuildCount;
    emit filterChanged();
}
