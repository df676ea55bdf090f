#include "windows/WelcomeTourWindowController.h"

#include "core/AppState.h"
#include "core/WelcomeTourModel.h"
#include "foundation/UserDefaults.h"
#include "platform/ApplicationActivation.h"
#include "platform/TrayPresence.h"
#include "services/DavivUzadaduServiceProtocol.h"
#include "views/ViewEngine.h"
#include "windows/SettingsWindowController.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QScreen>

namespace quelvar {

namespace {

const QUrl kWindowSource(QStringLiteral("qrc:/qt/qml/Quelvar/WelcomeTourWindow.qml"));

} // namespace

WelcomeTourWindowController::WelcomeTourWindowController(AppState& state, UserDefaults& defaults,
                                                         ApplicationActivation* activation, ViewEngineProvider engine,
                                                         QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_defaults(defaults)
    , m_activation(activation)
    , m_engine(std::move(engine))
    , m_loginItem(LaunchAtLoginToggle::through(state.loginItemService()))
    , m_sleepControl{[&state] { return state.davivUzadadu().isInstalled(); }, [&state] { state.installDavivUzadadu(); },
                     [&state] { return state.davivUzadadu().needsInstallation(); }}
{
    NotificationCenter& center = NotificationCenter::shared();
    m_requests = NotificationObservation(center, center.addObserver(QString::fromLatin1(showWelcomeTourNotification),
                                                                    [this](const Notification&) { handleShowRequest(); }));
}

WelcomeTourWindowController::~WelcomeTourWindowController()
{
    m_requests.reset();
    // The shell is going away with the controller: a window closed now is no hand-over.
    m_onClose = nullptr;
    // Forgotten first, so that its hiding on the way out is no close of the open tour.
    const QPointer<QQuickWindow> window = m_window;
    m_window = nullptr;
    delete window;
}

bool WelcomeTourWindowController::showIfNeeded(const QString& version)
{
    const std::optional<WelcomeTour::Occasion> occasion =
        WelcomeTour::pendingOccasion(m_defaults, version, m_state.hasSeenOnboarding());
    if (!occasion)
        return false;
    m_defaults.setString(QString::fromLatin1(WelcomeTour::lastSeenVersionKey), version);
    if (m_window) {
        // A second window would orphan the first, whose close would then hand over twice.
        bringToFront();
        return true;
    }
    return show(*occasion, version);
}

void WelcomeTourWindowController::handleShowRequest()
{
    if (m_window) {
        bringToFront();
        return;
    }
    show(WelcomeTour::Occasion::requested(), WelcomeTour::bundleVersion());
}

bool WelcomeTourWindowController::show(const WelcomeTour::Occasion& occasion, const QString& version)
{
    QQmlEngine* const engine = m_engine ? m_engine() : nullptr;
    if (!engine) {
        m_log.error("Cannot show the welcome tour window: no view engine");
        return false;
    }
    // The steps are fixed for the life of the tour: a battery plugged in later adds none.
    auto* model = new WelcomeTourModel(occasion, version, m_state.batteryState().hasBattery);
    const QPointer<WelcomeTourWindowController> self(this);
    model->setCloseAction([self] {
        if (self)
            self->closeWindow();
    });
    model->setOpenSettingsAction([self] {
        if (!self)
            return;
        self->closeWindow();
        // No page: the settings window opens on General, or an open one stays where it is.
        NotificationCenter::shared().post(QString::fromLatin1(SettingsWindowController::showSettingsNotification));
    });
    // The last step tells of the icon's clicks only while a tray shows it, and else how Quelvar is
    // reached without one.
    const TrayPresence* const trays = m_trays;
    const auto followTrays = [model, trays] {
        model->setTrayShowsIcon(!trays || trays->state() == TrayPresence::State::present);
    };
    followTrays();
    if (trays)
        connect(trays, &TrayPresence::changed, model, followTrays);
    model->setReachedDoneAction([self] {
        if (WelcomeTourWindowController* const controller = self.data())
            controller->m_state.setHasSeenOnboarding(true);
    });
    auto* launchAtLogin = new LaunchAtLoginToggle(m_loginItem, &m_state.notificationService(), nullptr,
                                                  QStringLiteral("WelcomeTour"));
    auto* sleepControl = new TourSleepControl(&m_state, m_sleepControl);
    for (QObject* object : std::initializer_list<QObject*>{model, launchAtLogin, sleepControl})
        QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);

    QQuickWindow* const window = ViewEngine::createWindow(*engine, kWindowSource,
        {
            {QStringLiteral("appState"), QVariant::fromValue<QObject*>(&m_state)},
            {QStringLiteral("tour"), QVariant::fromValue<QObject*>(model)},
            {QStringLiteral("launchAtLogin"), QVariant::fromValue(launchAtLogin)},
            {QStringLiteral("sleepControl"), QVariant::fromValue(sleepControl)},
        },
        m_log, QStringLiteral("the welcome tour window"));
    if (!window) {
        delete model;
        delete launchAtLogin;
        delete sleepControl;
        return false;
    }
    // The window's objects go with it, after its views.
    model->setParent(window);
    launchAtLogin->setParent(window);
    sleepControl->setParent(window);
    m_window = window;
    m_model = model;

    window->setFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    const QSize size(kWidth, kHeight);
    window->resize(size);
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        window->setPosition(SettingsWindowController::centredOrigin(screen->availableGeometry(), size));
    // Every way of closing ends here: the close button, the window manager, the tour's buttons.
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (!visible)
            windowHidden(window);
    });
    bringToFront();
    return true;
}

void WelcomeTourWindowController::closeWindow()
{
    if (m_window)
        m_window->close();
}

void WelcomeTourWindowController::windowHidden(QQuickWindow* window)
{
    // Only the open window's first hiding counts, so the shell hears of each window once.
    if (window != m_window)
        return;
    m_window = nullptr;
    m_model = nullptr;
    window->deleteLater();
    if (m_onClose)
        m_onClose();
}

void WelcomeTourWindowController::bringToFront()
{
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    if (ApplicationActivation* const activation = m_activation)
        activation->activateIgnoringOtherApps();
}

} // namespace quelvar
