/*
 * Shows one window for entering a custom duration and hands the result to a callback. A
 * notification opens it: a visible window is brought forward, otherwise a new window and model are
 * made on the provider's engine. Activating, cancelling and a language change all end in
 * closePanel, which forgets the window at once and deletes it later.
 */
#include "windows/CustomDurationPanel.h"

#include "core/AppState.h"
#include "foundation/LocalizedText.h"
#include "views/CustomDurationSheetModel.h"

#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>

namespace quelvar {

CustomDurationPanel::CustomDurationPanel(ViewEngineProvider engine, const Clock& clock,
                                         std::function<void(const Duration&)> startSession, QTimeZone zone, QObject* parent)
    : QObject(parent)
    , m_engine(std::move(engine))
    , m_clock(clock)
    , m_startSession(std::move(startSession))
    , m_zone(std::move(zone))
{
    NotificationCenter& center = NotificationCenter::shared();
    // The callbacks hold a guarded pointer, so one that runs after the panel is gone does nothing.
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
    // The window goes at once, and the model with it as its child, while this panel's members
    // still exist.
    delete m_window.data();
}

std::function<void(const Duration&)> CustomDurationPanel::startingManualSession(AppState& state)
{
    // Holds the state weakly: once it is destroyed, a chosen duration starts nothing.
    return [weak = QPointer<AppState>(&state)](const Duration& duration) {
        if (AppState* const live = weak.data())
            live->activateManualSession(duration, false);
    };
}

void CustomDurationPanel::showCustomDurationPicker()
{
    if (m_window && m_window->isVisible()) {
        // Some window managers minimise any window, whatever it asks for: it comes back too.
        m_window->show();
        m_window->raise();
        m_window->requestActivate();
        return;
    }
    // A panel closed with its title-bar button is replaced.
    closePanel();
    QQmlEngine* const engine = m_engine ? m_engine() : nullptr;
    if (!engine) {
        m_log.error("Cannot show the custom-duration panel: no view engine");
        return;
    }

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

    QQmlEngine::setObjectOwnership(model, QQmlEngine::CppOwnership);
    QQuickWindow* const window = ViewEngine::createWindow(*engine, QUrl(QStringLiteral("qrc:/qt/qml/Quelvar/CustomDurationPanel.qml")),
        {{QStringLiteral("sheetModel"), QVariant::fromValue(model)}}, m_log, QStringLiteral("the custom-duration panel"));
    if (!window) {
        // No window took the model as its child, so it has to be freed here.
        delete model;
        return;
    }
    model->setParent(window);

    if (const QScreen* const screen = window->screen()) {
        const QRect area = screen->availableGeometry();
        // On a 1920 by 1040 area at the origin the centre is (959, 519), so a 400 by 300 window
        // goes to (759, 369).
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
    // An open window is dropped, not retranslated, and its entries go with it; the next show
    // request builds a new one.
    closePanel();
}

void CustomDurationPanel::closePanel()
{
    QQuickWindow* const window = m_window.data();
    // Cleared before close(), so a nested call during it finds no window and returns.
    m_window = nullptr;
    if (!window)
        return;
    window->close();
    // Its buttons may be what called us.
    window->deleteLater();
}

} // namespace quelvar
