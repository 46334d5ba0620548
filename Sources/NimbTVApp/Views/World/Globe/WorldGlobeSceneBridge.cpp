/*
 * Feeds an embedded globe from the atlas's state, in one direction per pass. Replacing the
 * controller or the state goes through relink(), which drops the old connections and tries make();
 * that waits until a view model exists. From then on m_made lets update() through, and each pass
 * runs syncGlobe(), applyFocus() and applyZoom() in that order. Clicks and hovers travel back
 * through the controller's two signals.
 */
#include "WorldGlobeSceneBridge.h"

#include "GlobeLabelState.h"
#include "InteractiveGlobeController.h"
#include "NimbTVViewModel.h"
#include "TVWorldController.h"
#include "WorldGlobe3DUIState.h"
#include "WorldIPTVCatalogSnapshot.h"

#include <QTimer>

WorldGlobeSceneBridge::WorldGlobeSceneBridge(QObject *parent) : QObject(parent) {}

void WorldGlobeSceneBridge::setController(InteractiveGlobeController *controller)
{
    if (m_controller == controller)
        return;
    m_controller = controller;
    // Relinking comes before the signal, so its handlers meet a globe already made, if it can be.
    relink();
    emit controllerChanged();
}

void WorldGlobeSceneBridge::setUi(WorldGlobe3DUIState *ui)
{
    if (m_ui == ui)
        return;
    m_ui = ui;
    relink();
    emit uiChanged();
}

void WorldGlobeSceneBridge::setLabelState(GlobeLabelState *state)
{
    if (m_labelState == state)
        return;
    m_labelState = state;
    // Before the globe is made the label state is only stored; make() hands it over.
    if (m_controller && m_made)
        m_controller->setLabelState(state);
    emit labelStateChanged();
}

void WorldGlobeSceneBridge::setGlobeVisible(bool visible)
{
    if (m_globeVisible == visible)
        return;
    m_globeVisible = visible;
    update();
    emit globeVisibleChanged();
}

// A new globe or a new state: the globe is made afresh.
void WorldGlobeSceneBridge::relink()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_connections))
        disconnect(connection);
    m_connections.clear();
    m_made = false;
    // A code left from the previous state would make applyFocus() skip the same request on the new
    // one.
    m_focusBeingCleared.reset();
    if (!m_controller || !m_ui)
        return;
    using UI = WorldGlobe3DUIState;
    for (const auto signal : {&UI::autoSpinChanged, &UI::showCountryNamesChanged, &UI::showCloudsChanged,
                              &UI::focusRequestCodeChanged, &UI::zoomDeltaTriggerChanged, &UI::countriesChanged})
        m_connections << connect(m_ui, signal, this, &WorldGlobeSceneBridge::update);
    // The globe is made once the state reads a view model, so that it opens on the selection.
    m_connections << connect(m_ui, &UI::viewModelChanged, this, [this] {
        if (m_made)
            update();
        else
            make();
    });
    m_connections << connect(m_controller, &InteractiveGlobeController::countrySelected, this,
                             [this](const QString &code) {
                                 // The connection belongs to the controller and this object, so it
                                 // can outlive the state; hence the check.
                                 if (m_ui)
                                     m_ui->selectCountry(code);
                             });
    m_connections << connect(m_controller, &InteractiveGlobeController::countryHovered, this,
                             [this](const QString &code) {
                                 if (m_ui)
                                     m_ui->setHoveredCountryCodeText(code);
                             });
    make();
}

std::optional<QString> WorldGlobeSceneBridge::selectedCountryCode() const
{
    // An empty code becomes nullopt, so "no selection" has one form when compared with the last
    // focus.
    const QString code = m_ui ? m_ui->selectedCountryCode() : QString();
    return code.isEmpty() ? std::nullopt : std::optional(code);
}

void WorldGlobeSceneBridge::syncGlobe()
{
    // Both callers have checked m_ui and m_controller. The view model may have gone since make(),
    // which leaves an empty country list and the current language.
    NimbTVViewModel *vm = m_ui->viewModel();
    QList<WorldIPTVCountry> countries; // the catalog's, in its order (shared, not copied)
    if (vm && vm->world()->worldCatalog())
        countries = vm->world()->worldCatalog()->countries;
    m_controller->syncBeaconsIfNeeded(countries, vm ? vm->language() : NimbLanguage::current(),
                                      selectedCountryCode());
    m_controller->setOptions(m_ui->autoSpin(), m_ui->showClouds(), m_ui->showCountryNames(), m_globeVisible);
}

void WorldGlobeSceneBridge::make()
{
    if (!m_controller || !m_ui || !m_ui->viewModel())
        return;
    m_controller->setLabelState(m_labelState);
    syncGlobe();
    // The globe opens turned to the selection, without a swing.
    if (const auto selected = selectedCountryCode()) {
        m_controller->focusCountry(*selected, false);
        // Recorded so that applyFocus() below does not swing to the country the globe already
        // faces.
        m_ui->setLastFocusApplied(selected);
    }
    m_made = true;
    applyFocus();
    applyZoom();
}

void WorldGlobeSceneBridge::update()
{
    if (!m_controller || !m_ui || !m_made)
        return;
    syncGlobe();
    applyFocus();
    applyZoom();
}

void WorldGlobeSceneBridge::applyFocus()
{
    if (const auto request = m_ui->focusRequestCode()) {
        if (m_focusBeingCleared == request)
            return;
        m_controller->focusCountry(*request, true);
        // A request for JP while FR is selected records JP, so a later pass without a request
        // swings to FR if it is still selected.
        m_ui->setLastFocusApplied(request);
        m_focusBeingCleared = request;
        // The request is used up; it goes on the next turn, not during this update.
        QTimer::singleShot(0, this, [this, applied = *request] {
            // If US replaced JP before this runs, both checks fail for JP and US stays pending
            // until its own timer.
            if (m_focusBeingCleared == applied)
                m_focusBeingCleared.reset();
            if (m_ui && m_ui->focusRequestCode() == applied)
                m_ui->setFocusRequestCode(std::nullopt);
        });
        return;
    }
    const auto selected = selectedCountryCode();
    if (selected == m_ui->lastFocusApplied())
        return;
    // A vanished selection is recorded too, so choosing the same country again swings to it.
    m_ui->setLastFocusApplied(selected);
    if (selected)
        m_controller->focusCountry(*selected, true);
}

void WorldGlobeSceneBridge::applyZoom()
{
    const auto &trigger = m_ui->zoomDeltaTrigger();
    // The id, not the delta, marks a step as used: two equal steps with different ids both move
    // the camera.
    if (!trigger || m_ui->lastZoomID() == trigger->id)
        return;
    m_ui->setLastZoomID(trigger->id);
    m_controller->zoomBy(trigger->delta);
}
