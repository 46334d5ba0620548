#pragma once
// WorldGlobe3DUIState: the 3-D atlas's own state and what it reads of the view
// model in the form its stage and drawer show.
//
// It owns the globe's switches (auto-spin, country names, clouds), the country
// under the pointer, the pending focus request, the latest zoom step and the
// drawer's display limit, and it keeps what the scene bridge last applied of
// the two one-shot requests (the country it last swung to, the id of the last
// zoom step), so that each request acts once however often the atlas redraws.
// A zoom step is never cleared: a step with a new id is a new step. A focus
// request is cleared by the bridge once applied.
//
// Derived for the views: the telemetry pill's country (hovered first, then the
// selected one), the home chip, the Global and All World chips, the drawer's
// header and its category chips (All and the catalog's first twelve). Chip
// presses, Show More and Reset Filters call the view model's world operations;
// the drawer's Reset Filters keeps the selected country.
//
// Made with the 3-D atlas and dropped with it: each opening of the globe starts
// with every switch on, no requests and 80 listed channels. Any change of the
// world filter, from here or from another view, lists 80 again.
//
// Threading: GUI thread (created by the atlas view or a test).
// Ownership: the chip model is a child; the view model is not owned.
// Error contract: nothing throws; without a view model every derived value is
// empty and every action does nothing.

#include "ViewModelLink.h"

#include <optional>

#include <QAbstractListModel>
#include <QObject>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

class NimbRecordListModel;
class NimbTVViewModel;
struct WorldIPTVCountry;

class WorldGlobe3DUIState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // Anything other than the view model (a stand-in in a test) counts as none.
    Q_PROPERTY(QObject *viewModel READ viewModelObject WRITE setViewModelObject NOTIFY viewModelChanged)

    Q_PROPERTY(bool autoSpin READ autoSpin WRITE setAutoSpin NOTIFY autoSpinChanged)
    Q_PROPERTY(bool showCountryNames READ showCountryNames WRITE setShowCountryNames NOTIFY showCountryNamesChanged)
    Q_PROPERTY(bool showClouds READ showClouds WRITE setShowClouds NOTIFY showCloudsChanged)
    // Empty = none.
    Q_PROPERTY(QString hoveredCountryCode READ hoveredCountryCodeText WRITE setHoveredCountryCodeText NOTIFY
                   hoveredCountryCodeChanged)
    Q_PROPERTY(QString focusRequestCode READ focusRequestCodeText WRITE setFocusRequestCodeText NOTIFY
                   focusRequestCodeChanged)
    // The latest zoom step: its id (empty while there is none) and its delta.
    Q_PROPERTY(QString zoomTriggerID READ zoomTriggerIDText NOTIFY zoomDeltaTriggerChanged)
    Q_PROPERTY(double zoomTriggerDelta READ zoomTriggerDelta NOTIFY zoomDeltaTriggerChanged)
    Q_PROPERTY(int displayLimit READ displayLimit WRITE setDisplayLimit NOTIFY displayLimitChanged)

    // The country code the view model's filter selects (empty = none).
    Q_PROPERTY(QString selectedCountryCode READ selectedCountryCode NOTIFY countriesChanged)

    // The telemetry pill: the hovered country, else the selected one, else none
    // (the drag hint shows).
    Q_PROPERTY(bool pillHasCountry READ pillHasCountry NOTIFY countriesChanged)
    Q_PROPERTY(bool pillIsHovered READ pillIsHovered NOTIFY countriesChanged)
    Q_PROPERTY(QString pillFlag READ pillFlag NOTIFY countriesChanged)
    Q_PROPERTY(QString pillName READ pillName NOTIFY countriesChanged)
    // "<catalog channel count> live channels · Drag to spin, scroll to zoom".
    Q_PROPERTY(QString pillCountLine READ pillCountLine NOTIFY countriesChanged)

    // The home chip's country (from the language and the locale) and label.
    Q_PROPERTY(QString homeCode READ homeCode NOTIFY countriesChanged)
    Q_PROPERTY(QString homeLabel READ homeLabel NOTIFY countriesChanged)
    // The Global chip shows while the catalog has "INT"; selected while the filter's country is "INT".
    Q_PROPERTY(bool showsGlobalChip READ showsGlobalChip NOTIFY countriesChanged)
    Q_PROPERTY(bool globalSelected READ globalSelected NOTIFY countriesChanged)
    // The All World chip shows while the filter has a country (known or not).
    Q_PROPERTY(bool showsAllWorldChip READ showsAllWorldChip NOTIFY countriesChanged)

    // The drawer's header: the selected country's flag and name, or the globe and "All World Channels".
    Q_PROPERTY(QString headerFlag READ headerFlag NOTIFY countriesChanged)
    Q_PROPERTY(QString headerTitle READ headerTitle NOTIFY countriesChanged)
    // "<count of the filtered list> channels".
    Q_PROPERTY(QString headerCountLine READ headerCountLine NOTIFY headerCountLineChanged)
    // categoryID (empty for All), title, symbol, selected.
    Q_PROPERTY(QAbstractListModel *categoryChips READ categoryChips CONSTANT)

public:
    struct ZoomTrigger
    {
        QUuid id;
        double delta = 0;
        friend bool operator==(const ZoomTrigger &, const ZoomTrigger &) = default;
    };

    static constexpr int displayStep = 80;
    static constexpr int categoryChipLimit = 12;
    // A zoom button's step of the camera distance (zoom in brings the camera closer).
    static constexpr double zoomStep = 0.35;
    static constexpr qreal drawerMinimumWidth = 280;
    static constexpr qreal drawerMaximumWidth = 365;
    static constexpr qreal drawerWidthShare = 0.3;

    explicit WorldGlobe3DUIState(QObject *parent = nullptr);

    NimbTVViewModel *viewModel() const;
    void setViewModel(NimbTVViewModel *viewModel);
    QObject *viewModelObject() const;
    void setViewModelObject(QObject *object);

    bool autoSpin() const { return m_autoSpin; }
    void setAutoSpin(bool on);
    bool showCountryNames() const { return m_showCountryNames; }
    void setShowCountryNames(bool on);
    bool showClouds() const { return m_showClouds; }
    void setShowClouds(bool on);

    const std::optional<QString> &hoveredCountryCode() const { return m_hoveredCountryCode; }
    void setHoveredCountryCode(const std::optional<QString> &code);
    QString hoveredCountryCodeText() const { return m_hoveredCountryCode.value_or(QString()); }
    void setHoveredCountryCodeText(const QString &code);

    const std::optional<QString> &focusRequestCode() const { return m_focusRequestCode; }
    void setFocusRequestCode(const std::optional<QString> &code);
    QString focusRequestCodeText() const { return m_focusRequestCode.value_or(QString()); }
    void setFocusRequestCodeText(const QString &code);

    const std::optional<ZoomTrigger> &zoomDeltaTrigger() const { return m_zoomDeltaTrigger; }
    void setZoomDeltaTrigger(const std::optional<ZoomTrigger> &trigger);
    QString zoomTriggerIDText() const;
    double zoomTriggerDelta() const { return m_zoomDeltaTrigger ? m_zoomDeltaTrigger->delta : 0; }

    int displayLimit() const { return m_displayLimit; }
    void setDisplayLimit(int limit);

    // What the scene bridge last applied (kept here, not in the bridge, so a
    // redraw that remakes the bridge does not apply a request again).
    const std::optional<QString> &lastFocusApplied() const { return m_lastFocusApplied; }
    void setLastFocusApplied(const std::optional<QString> &code) { m_lastFocusApplied = code; }
    const std::optional<QUuid> &lastZoomID() const { return m_lastZoomID; }
    void setLastZoomID(const std::optional<QUuid> &id) { m_lastZoomID = id; }

    QString selectedCountryCode() const;
    bool pillHasCountry() const { return pillCountry() != nullptr; }
    bool pillIsHovered() const { return hoveredCountry() != nullptr; }
    QString pillFlag() const;
    QString pillName() const;
    QString pillCountLine() const;
    QString homeCode() const;
    QString homeLabel() const;
    bool showsGlobalChip() const;
    bool globalSelected() const;
    bool showsAllWorldChip() const { return !selectedCountryCode().isEmpty(); }
    QString headerFlag() const;
    QString headerTitle() const;
    QString headerCountLine() const;
    QAbstractListModel *categoryChips() const;

    // Zoom in / out: a new step (fresh id) of −0.35 / +0.35.
    Q_INVOKABLE void zoomIn();
    Q_INVOKABLE void zoomOut();
    // Show More: 80 more channels.
    Q_INVOKABLE void showMore();
    // The home chip: selects the home country and asks the globe to turn to
    // it, also when it is selected already.
    Q_INVOKABLE void goHome();
    // The Global chip ("INT") and the All World chip (no country).
    Q_INVOKABLE void selectGlobal();
    Q_INVOKABLE void selectAllWorld();
    // A click on a country of the globe.
    Q_INVOKABLE void selectCountry(const QString &code);
    // A category chip (empty = All).
    Q_INVOKABLE void selectCategory(const QString &categoryID);
    // Reset Filters: every filter field back to its default but the country.
    Q_INVOKABLE void resetFiltersKeepingCountry();

    // The drawer's width for the width W the atlas offers: 0.3 W within 280 ... 365.
    Q_INVOKABLE static qreal drawerWidth(qreal offeredWidth);
    // Starts the one build of the globe's earth textures unless it is done or
    // running, so they are usually there before the user turns to the globe.
    // The world atlas calls it each time it opens.
    Q_INVOKABLE static void prewarmGlobeTextures();

signals:
    void viewModelChanged();
    void autoSpinChanged();
    void showCountryNamesChanged();
    void showCloudsChanged();
    void hoveredCountryCodeChanged();
    void focusRequestCodeChanged();
    void zoomDeltaTriggerChanged();
    void displayLimitChanged();
    // The catalog's countries, the filter, the hover or the language changed.
    void countriesChanged();
    void headerCountLineChanged();

private:
    const WorldIPTVCountry *countryFor(const std::optional<QString> &code) const;
    const WorldIPTVCountry *hoveredCountry() const { return countryFor(m_hoveredCountryCode); }
    const WorldIPTVCountry *activeCountry() const;
    const WorldIPTVCountry *pillCountry() const;
    void refreshCategories();
    void zoomBy(double delta);

    ViewModelLink m_link;
    bool m_autoSpin = true;
    bool m_showCountryNames = true;
    bool m_showClouds = true;
    std::optional<QString> m_hoveredCountryCode;
    std::optional<QString> m_focusRequestCode;
    std::optional<ZoomTrigger> m_zoomDeltaTrigger;
    int m_displayLimit = displayStep;
    std::optional<QString> m_lastFocusApplied;
    std::optional<QUuid> m_lastZoomID;
    NimbRecordListModel *m_categoryChips;
};
