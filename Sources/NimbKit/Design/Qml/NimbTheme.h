#pragma once
// NimbTheme: the glass tokens, product tones and the TV window's own stage
// colours for QML, as one singleton (`import NimbKit` ... `NimbTheme.surface2`).
// The main window's palette is deepIndigo; `accent` is its accent colour.
//
// Threading: GUI thread (created by the QML engine). Constant values only.

#include "NimbProductPalette.h"

#include <QColor>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

class NimbTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

    Q_PROPERTY(QColor surface1 READ surface1 CONSTANT)
    Q_PROPERTY(QColor surface2 READ surface2 CONSTANT)
    Q_PROPERTY(QColor surface3 READ surface3 CONSTANT)
    Q_PROPERTY(QColor borderSubtle READ borderSubtle CONSTANT)
    Q_PROPERTY(QColor borderStrong READ borderStrong CONSTANT)
    Q_PROPERTY(QColor textPrimary READ textPrimary CONSTANT)
    Q_PROPERTY(QColor textSecondary READ textSecondary CONSTANT)
    Q_PROPERTY(QColor textMuted READ textMuted CONSTANT)
    Q_PROPERTY(QColor success READ success CONSTANT)
    Q_PROPERTY(QColor warning READ warning CONSTANT)
    Q_PROPERTY(QColor danger READ danger CONSTANT)
    Q_PROPERTY(QColor accentViolet READ accentViolet CONSTANT)
    Q_PROPERTY(QColor accentCyan READ accentCyan CONSTANT)

    // The TV window's palette (deepIndigo) and its stage colours.
    Q_PROPERTY(QString paletteName READ paletteName CONSTANT)
    Q_PROPERTY(QColor accent READ accent CONSTANT)
    Q_PROPERTY(QColor stageCyan READ stageCyan CONSTANT)
    Q_PROPERTY(QColor recordRed READ recordRed CONSTANT)
    Q_PROPERTY(QColor shieldGreen READ shieldGreen CONSTANT)
    Q_PROPERTY(QColor toastNavy READ toastNavy CONSTANT)

public:
    explicit NimbTheme(QObject *parent = nullptr)
        : QObject(parent)
    { }

    QColor surface1() const { return NimbGlassTokens::surface1(); }
    QColor surface2() const { return NimbGlassTokens::surface2(); }
    QColor surface3() const { return NimbGlassTokens::surface3(); }
    QColor borderSubtle() const { return NimbGlassTokens::borderSubtle(); }
    QColor borderStrong() const { return NimbGlassTokens::borderStrong(); }
    QColor textPrimary() const { return NimbGlassTokens::textPrimary(); }
    QColor textSecondary() const { return NimbGlassTokens::textSecondary(); }
    QColor textMuted() const { return NimbGlassTokens::textMuted(); }
    QColor success() const { return NimbGlassTokens::success(); }
    QColor warning() const { return NimbGlassTokens::warning(); }
    QColor danger() const { return NimbGlassTokens::danger(); }
    QColor accentViolet() const { return NimbGlassTokens::accentViolet(); }
    QColor accentCyan() const { return NimbGlassTokens::accentCyan(); }

    static constexpr NimbProductPalette windowPalette = NimbProductPalette::deepIndigo;
    QString paletteName() const { return NimbPalette::rawValue(windowPalette); }
    QColor accent() const { return NimbPalette::accentColor(windowPalette); }
    QColor stageCyan() const { return nimbColorFromHex(0x38E8FF); }
    QColor recordRed() const { return nimbColorFromHex(0xFF4D6D); }
    QColor shieldGreen() const { return nimbColorFromHex(0x2CE6A8); }
    QColor toastNavy() const { return nimbColorFromHex(0x101838, 0.94); }

    // A tone's accent; an unknown name gives an invalid colour.
    Q_INVOKABLE QColor accentColorOf(const QString &paletteName) const;
    // A tone's three ground colours (top left, middle, bottom right); empty for an unknown name.
    Q_INVOKABLE QVariantList groundStopsOf(const QString &paletteName) const;
    Q_INVOKABLE QColor fromHex(quint32 hex, double opacity = 1.0) const { return nimbColorFromHex(hex, opacity); }
    Q_INVOKABLE QColor fromHexString(const QString &text) const { return nimbColorFromHexString(text); }
    // `color` with its alpha replaced by `opacity`.
    Q_INVOKABLE QColor withOpacity(const QColor &color, double opacity) const;
};
