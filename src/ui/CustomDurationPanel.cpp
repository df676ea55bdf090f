/*
 * Opens one window for choosing a custom duration and hands the chosen value to the session
 * callback. Requests arrive as notifications or direct calls; a visible window is brought forward,
 * otherwise a fresh model and QML window are made. Activating, cancelling, a change of language
 * and a request that finds a hidden window all go through closePanel(), which drops the window
 * together with its model.
 */
#include "ui/CustomDurationPanel.h"

#include "core/AppState.h"
#include "foundation/LocalizedText.h"
#include "views/CustomDurationSheetModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

namespace quelvar {

CustomDurationPanel::CustomDurationPanel(QQmlEngine& engine, const Clock& clock,
                                         std::function<void(const Duration&)> startSession, QTimeZone zone, QObject* parent)
    : QObject(parent)
    , m_engine(engine)
    , m_clock(clock)
    , m_startSession(std::move(startSession))
    , m_zone(std::move(zone))
{
    NotificationCenter& center = NotificationCenter::shared();
    QPointer<CustomDurationPanel> self(this);
    m_showRequests = NotificationObservation(center, center.addObserver(QString::fromLatin1(showRequest), [self](const Notification&) {
        if (self)
            self->showCustomDurationPicker();
    }));
    m_languageChanges =
        NotificationObservation(center, center.addObserver(QString::fromLatin1(Localization::languageChanged), [self](const Notification&) {
            if (self)
                self->handleLanguageChangedForPanel();
        }));
}

CustomDurationPanel::~CustomDurationPanel()
{
    // Null when no panel is open, and deleting null does nothing; the model goes with the window
    // as its child.
    delete m_window.data();
}

std::function<void(const Duration&)> CustomDurationPanel::startingManualSession(AppState& state)
{
    // Holds the state weakly, so a call made after the state is gone starts nothing.
    return [weak = QPointer<AppState>(&state)](const Duration& duration) {
        if (AppState* const live = weak.data())
            live->activateManualSession(duration, false);
    };
}

void CustomDurationPanel::showCustomDurationPicker()
{
    if (m_window && m_window->isVisible()) {
        m_window->raise();
        m_window->requestActivate();
        return;
    }
    // A panel closed with its title-bar button is replaced.
    closePanel();

    auto* const model = new CustomDurationSheetModel(m_clock, m_zone);
    QPointer<CustomDurationPanel> self(this);
    model->setOnActivate([self](const Duration& duration) {
        CustomDurationPanel* const panel = self.data();
        if (!panel)
            return;
        // The session starts first; the panel closes after.
        if (panel->m_startSession)
            panel->m_startSession(duration);
        panel->closePanel();
    });
    model->setOnCancel([self] {
        if (self)
            self->closePanel();
    });

    QQmlComponent component(&m_engine, QUrl(QStringLiteral("qrc:/qt/qml/Quelvar/CustomDurationPanel.qml")));
    QObject* const created = component.createWithInitialProperties({{QStringLiteral("sheetModel"), QVariant::fromValue(model)}});
    auto* const window = qobject_cast<QQuickWindow*>(created);
    // Creation can give null or an object that is no window. The model has no parent yet, so it is
    // deleted by hand; m_window stays null and the next request tries again.
    if (!window) {
        m_log.error("Cannot open the custom-duration panel: %{public}s", component.errorString());
        delete created;
        delete model;
        return;
    }
    model->setParent(window);
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);

    if (const QScreen* const screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        // On an area of 1920 by 1040 at 0,0 the centre is 959,519, so a window of 400 by 300 has
        // its corner put at 759,369.
        window->setPosition(area.center() - QPoint(window->width() / 2, window->height() / 2));
    }
    window->show();
    window->raise();
    // The program lives in the tray, so its panel must ask to come in front of the active program.
    window->requestActivate();
    m_window = window;
}

void CustomDurationPanel::handleLanguageChangedForPanel()
{
    closePanel();
}

void CustomDurationPanel::closePanel()
{
    QQuickWindow* const window = m_window.data();
    // Cleared before close(), so a call that comes back here while the window closes finds nothing
    // left to do.
    m_window = nullptr;
    if (!window)
        return;
    window->close();
    // Its buttons may be what called us.
    window->deleteLater();
}

} // namespace quelvar
