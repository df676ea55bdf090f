#include "ui/SystemTrayStatusItemHost.h"

#include "ui/TrayIconEngine.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>

namespace quelvar {

SystemTrayStatusItemHost::SystemTrayStatusItemHost(const PanelAppearance* panel, QObject* parent, TrayProbe trayProbe)
    : StatusItemHost(parent)
    , m_panel(panel)
    , m_trayProbe(std::move(trayProbe))
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, &SystemTrayStatusItemHost::handleActivation);
    if (m_panel)
        connect(m_panel, &PanelAppearance::changed, this, [this] {
            if (m_template)
                showIcon();
        });
}

SystemTrayStatusItemHost::~SystemTrayStatusItemHost()
{
    m_icon.hide();
}

bool SystemTrayStatusItemHost::isAvailable() const
{
    return m_trayProbe();
}

qreal SystemTrayStatusItemHost::devicePixelRatio() const
{
    const QScreen* const screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

void SystemTrayStatusItemHost::setIcon(const TemplateImage& icon)
{
    m_template = icon;
    showIcon();
}

void SystemTrayStatusItemHost::showIcon()
{
    const PanelAppearance::Reading panel = m_panel ? m_panel->reading() : PanelAppearance::Reading{};
    m_icon.setIcon(QIcon(new TrayIconEngine(*m_template, panel)));
    // Shown once it has an icon: a tray item without one is refused. Where there is no tray yet,
    // Qt shows it when one appears; whether there is one now is asked once start-up is over,
    // only to say so.
    if (std::exchange(m_shown, true))
        return;
    m_icon.show();
    QMetaObject::invokeMethod(this, [this] {
        if (!isAvailable())
            m_log.info("No system tray on this desktop: the status item is not shown until one appears; links and "
                       "desktop requests still reach Quelvar");
    }, Qt::QueuedConnection);
}

void SystemTrayStatusItemHost::setToolTip(const QString& text)
{
    m_icon.setToolTip(text);
}

void SystemTrayStatusItemHost::setMenu(QMenu* menu)
{
    m_menu = menu;
    m_icon.setContextMenu(menu);
}

void SystemTrayStatusItemHost::openMenu()
{
    if (std::exchange(m_trayOpensMenu, false))
        return;
    QMenu* const menu = m_menu;
    if (menu && !menu->isVisible())
        menu->popup(QCursor::pos());
}

QRect SystemTrayStatusItemHost::geometry() const
{
    return m_icon.geometry();
}

void SystemTrayStatusItemHost::handleActivation(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger: {
        const bool control = QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier);
        Q_EMIT clicked(StatusItemClick{StatusItemClick::Button::left, control});
        break;
    }
    case QSystemTrayIcon::Context:
        m_trayOpensMenu = true;
        Q_EMIT clicked(StatusItemClick{StatusItemClick::Button::right, false});
        m_trayOpensMenu = false;
        break;
    case QSystemTrayIcon::DoubleClick:
    case QSystemTrayIcon::MiddleClick:
    case QSystemTrayIcon::Unknown:
        break;
    }
}

} // namespace quelvar
