#include "ui/SettingsWindowController.h"

#include "core/WelcomeTour.h"
#include "platform/ApplicationActivation.h"
#include "services/LoginItemService.h"
#include "services/NotificationService.h"
#include "views/SettingsNavigation.h"
#include "views/ViewEngine.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>

namespace quelvar {

namespace {

const QUrl kWindowSource(QStringLiteral("qrc:/qt/qml/Quelvar/SettingsWindow.qml"));

} // namespace

SettingsWindowController::SettingsWindowController(QObject* state, NotificationService* notifications,
                                                   ApplicationActivation* activation, QObject* parent)
    : QObject(parent)
    , m_state(state)
    , m_notifications(notifications)
    , m_activation(activation)
    , m_version(WelcomeTour::bundleVersion())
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
    // The window's views refer to the engine: they go first.
    delete m_window;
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
    // Nothing of a closed window carries over. Its objects go once the views let go of them.
    if (m_window)
        m_window->deleteLater();
    if (m_navigation)
        m_navigation->deleteLater();
    if (m_launchAtLogin)
        m_launchAtLogin->deleteLater();

    if (!m_engine) {
        m_engine = std::make_unique<QQmlEngine>();
        ViewEngine::prepare(*m_engine);
    }
    m_navigation = new SettingsNavigation(tab.value_or(SettingsTab::general));
    m_launchAtLogin = new LaunchAtLoginToggle(m_loginItem, m_notifications.data());
    // Handed to the views, yet the controller's to delete.
    QQmlEngine::setObjectOwnership(m_navigation, QQmlEngine::CppOwnership);
    QQmlEngine::setObjectOwnership(m_launchAtLogin, QQmlEngine::CppOwnership);

    QQmlComponent component(m_engine.get(), kWindowSource);
    QObject* created = component.createWithInitialProperties({
        {QStringLiteral("appState"), QVariant::fromValue(m_state.data())},
        {QStringLiteral("navigation"), QVariant::fromValue(m_navigation.data())},
        {QStringLiteral("launchAtLogin"), QVariant::fromValue(m_launchAtLogin.data())},
        {QStringLiteral("version"), m_version},
        {QStringLiteral("activation"), QVariant::fromValue<QObject*>(m_activation.data())},
    });
    auto* window = qobject_cast<QQuickWindow*>(created);
    if (!window) {
        m_log.error("Cannot build the settings window: %s", component.errorString());
        delete created;
        return;
    }
    m_window = window;
    window->setFlags(window->flags() | Qt::Window);
    window->resize(kWidth, kHeight);
    window->setMinimumSize(QSize(kMinimumWidth, kMinimumHeight));
    if (const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen())
        window->setPosition(centredOrigin(screen->availableGeometry(), window->size()));
    bringToFront();
}

QPoint SettingsWindowController::centredOrigin(const QRect& available, const QSize& size)
{
    return {std::max(available.x(), available.x() + (available.width() - size.width()) / 2),
            std::max(available.y(), available.y() + (available.height() - size.height()) / 2)};
}

} // namespace quelvar
