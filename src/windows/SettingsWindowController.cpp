#include "windows/SettingsWindowController.h"

#include "core/WelcomeTour.h"
#include "platform/ApplicationActivation.h"
#include "services/LoginItemService.h"
#include "services/NotificationService.h"
#include "views/SettingsNavigation.h"
#include "views/ViewEngine.h"

#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace quelvar {

namespace {

const QUrl kWindowSource(QStringLiteral("qrc:/qt/qml/Quelvar/SettingsWindow.qml"));

} // namespace

SettingsWindowController::SettingsWindowController(QObject* state, NotificationService* notifications,
                                                   ApplicationActivation* activation, ViewEngineProvider engine,
                                                   QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_notifications(notifications)
    , m_activation(activation)
    , m_version(WelcomeTour::bundleVersion())
    , m_engine(std::move(engine))
{
    NotificationCenter& center = NotificationCenter::shared();
    m_requests = NotificationObservation(center, center.addObserver(QString::fromLatin1(showSettingsNotification),
                                                                    [this](const Notification& request) {
                                                                        showSettings(SettingsTabs::requested(request.userInfo));
                                                                    }));
}

SettingsWindowController::~SettingsWindowController()
{
    m_requests.reset();
    // Forgotten first, so that its hiding on the way out is no close to act on. Its views refer to
    // the objects handed to them: it goes first.
    const QPointer<QQuickWindow> window = m_window;
    m_window = nullptr;
    delete window;
    delete m_navigation;
    delete m_launchAtLogin;
}

void SettingsWindowController::setLoginItemService(LoginItemService& service)
{
    m_loginItem = LaunchAtLoginToggle::through(&service);
}

void SettingsWindowController::showSettings(std::optional<SettingsTab> tab)
{
    if (isOpen()) {
        // A sheet holds the user in the middle of an edit: the page stays under it.
        if (tab && !hasAttachedSheet())
            m_navigation->setTab(*tab);
        bringToFront();
        return;
    }
    build(tab);
}

bool SettingsWindowController::isOpen() const
{
    // A minimised window is still open: building another beside it would leave two windows, of
    // which only the newer hears page requests.
    return m_window && m_navigation && (m_window->isVisible() || m_window->windowStates().testFlag(Qt::WindowMinimized));
}

bool SettingsWindowController::hasAttachedSheet() const
{
    const SettingsNavigation* const navigation = m_navigation;
    if (navigation && navigation->openSheets() > 0)
        return true;
    // Popups belong to the item they are declared in, while their own items are drawn elsewhere
    // (on the window's overlay): look through the items of the content for their popups.
    QList<QQuickItem*> items{m_window->contentItem()};
    while (!items.isEmpty()) {
        const QQuickItem* item = items.takeLast();
        for (const QObject* object : item->children()) {
            if (object->inherits("QQuickPopup") && object->property("modal").toBool() && object->property("visible").toBool())
                return true;
        }
        items += item->childItems();
    }
    return false;
}

void SettingsWindowController::bringToFront()
{
    if (m_window->windowStates().testFlag(Qt::WindowMinimized))
        m_window->setWindowStates(m_window->windowStates() & ~Qt::WindowMinimized);
    m_window->show();
    m_window->raise();
    m_window->requestActivate();
    if (ApplicationActivation* const activation = m_activation)
        activation->activateIgnoringOtherApps();
}

void SettingsWindowController::build(std::optional<SettingsTab> tab)
{
    QQmlEngine* const engine = m_engine ? m_engine() : nullptr;
    if (!engine) {
        m_log.error("Cannot show the settings window: no view engine");
        return;
    }
    auto* const navigation = new SettingsNavigation(tab.value_or(SettingsTab::general));
    auto* const launchAtLogin = new LaunchAtLoginToggle(m_loginItem, m_notifications.data());
    // Handed to the views, yet the controller's to delete.
    QQmlEngine::setObjectOwnership(navigation, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(launchAtLogin, QQmlEngine::CppOwnership);

    QQuickWindow* const window = ViewEngine::createWindow(*engine, kWindowSource,
        {
            {QStringLiteral("appState"), QVariant::fromValue(m_state.data())},
            {QStringLiteral("navigation"), QVariant::fromValue(navigation)},
            {QStringLiteral("launchAtLogin"), QVariant::fromValue(launchAtLogin)},
            {QStringLiteral("version"), m_version},
            {QStringLiteral("activation"), QVariant::fromValue<QObject*>(m_activation.data())},
        },
        m_log, QStringLiteral("the settings window"));
    if (!window) {
        delete navigation;
        delete launchAtLogin;
        return;
    }
    m_window = window;
    m_navigation = navigation;
    m_launchAtLogin = launchAtLogin;
    window->setFlags(window->flags() | Qt::Window);
    window->resize(kWidth, kHeight);
    window->setMinimumSize(QSize(kMinimumWidth, kMinimumHeight));
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        window->setPosition(centredOrigin(screen->availableGeometry(), window->size()));
    // Nothing of a closed window carries over, so it is let go of however it closed.
    connect(window, &QWindow::visibleChanged, this, [this, window](bool visible) {
        if (!visible && window == m_window)
            release();
    });
    bringToFront();
}

void SettingsWindowController::release()
{
    // Its views may be what closed it: it and what it shows go once they have let go.
    m_window->deleteLater();
    m_navigation->deleteLater();
    m_launchAtLogin->deleteLater();
    m_window = nullptr;
    m_navigation = nullptr;
    m_launchAtLogin = nullptr;
}

QPoint SettingsWindowController::centredOrigin(const QRect& available, const QSize& size)
{
    return {std::max(available.x(), available.x() + (available.width() - size.width()) / 2),
            std::max(available.y(), available.y() + (available.height() - size.height()) / 2)};
}

} // namespace quelvar
