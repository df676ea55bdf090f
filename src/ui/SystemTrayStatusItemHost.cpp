#include "ui/SystemTrayStatusItemHost.h"

#include "views/SymbolTable.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QPalette>
#include <QPixmap>
#include <QScreen>

namespace quelvar {

SystemTrayStatusItemHost::SystemTrayStatusItemHost(QObject* parent)
    : StatusItemHost(parent)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, &SystemTrayStatusItemHost::handleActivation);
    if (!QSystemTrayIcon::isSystemTrayAvailable())
        m_log.info("No system tray on this desktop: the status item is not shown; links and desktop requests still reach Quelvar");
}

SystemTrayStatusItemHost::~SystemTrayStatusItemHost()
{
    m_icon.hide();
}

bool SystemTrayStatusItemHost::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

qreal SystemTrayStatusItemHost::devicePixelRatio() const
{
    const QScreen* const screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

void SystemTrayStatusItemHost::setIcon(const TemplateImage& icon)
{
    // The drawing is a mask; the panel's text colour is the best guess of what shows on it.
    const QColor ink = QGuiApplication::palette().color(QPalette::WindowText);
    QImage image = icon.isTemplate ? SymbolTable::tinted(icon.image, ink) : icon.image;
    m_icon.setIcon(QIcon(QPixmap::fromImage(std::move(image))));
    // Shown once it has an icon: a tray item without one is refused.
    if (!m_shown && isAvailable()) {
        m_icon.show();
        m_shown = true;
    }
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
