#include "ui/SystemTrayStatusItemHost.h"

#include "ui/TrayIconEngine.h"
#include "ui/TrayMenuPlacement.h"

#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QScreen>

namespace quelvar {

SystemTrayStatusItemHost::SystemTrayStatusItemHost(const PanelAppearance* panel, const TrayPresence* trays, QObject* parent)
    : StatusItemHost(parent)
    , m_panel(panel)
    , m_trays(trays)
{
    if (m_panel)
        connect(m_panel, &PanelAppearance::changed, this, [this] {
            if (m_template)
                showIcon();
        });
    // From the event loop: a tray is told of from inside the desktop's own event stream.
    if (m_trays)
        connect(m_trays, &TrayPresence::changed, this, &SystemTrayStatusItemHost::makeIconOnceATrayIsThere, Qt::QueuedConnection);
    makeIconOnceATrayIsThere();
}

SystemTrayStatusItemHost::~SystemTrayStatusItemHost()
{
    if (m_icon)
        m_icon->hide();
}

void SystemTrayStatusItemHost::makeIconOnceATrayIsThere()
{
    if (m_icon)
        return;
    const TrayPresence::State trays = m_trays ? m_trays->state() : TrayPresence::State::present;
    if (trays == TrayPresence::State::absent && !std::exchange(m_toldNoTray, true))
        m_log.info("No system tray on this desktop yet: the status item shows once one comes up; links and desktop requests still reach Quelvar");
    if (trays != TrayPresence::State::present)
        return;
    if (m_toldNoTray)
        m_log.info("A system tray came up: the status item shows in it");
    m_icon = new QSystemTrayIcon(this);
    connect(m_icon, &QSystemTrayIcon::activated, this, &SystemTrayStatusItemHost::handleActivation);
    m_icon->setToolTip(m_toolTip);
    m_icon->setContextMenu(m_menu);
    if (m_template)
        showIcon();
}

bool SystemTrayStatusItemHost::isAvailable() const
{
    // Asked only once a tray is there: the question settles Qt's kind of tray for good.
    if (!m_icon)
        return false;
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemTrayStatusItemHost::setIcon(const TemplateImage& icon)
{
    m_template = icon;
    showIcon();
}

void SystemTrayStatusItemHost::showIcon()
{
    if (!m_icon)
        return;
    const PanelAppearance::Reading panel = m_panel ? m_panel->reading() : PanelAppearance::Reading{};
    m_icon->setIcon(QIcon(new TrayIconEngine(*m_template, panel)));
    // Shown once it has an icon: a tray item without one is refused. Shown even if the tray has
    // gone again, so that Qt adds it to the next one (a panel restarted).
    if (!m_shown) {
        m_icon->show();
        m_shown = true;
    }
}

void SystemTrayStatusItemHost::setToolTip(const QString& text)
{
    m_toolTip = text;
    if (m_icon)
        m_icon->setToolTip(text);
}

void SystemTrayStatusItemHost::setMenu(QMenu* menu)
{
    if (m_menu)
        m_menu->removeEventFilter(this);
    m_menu = menu;
    // An XEmbed tray has Qt pop the menu up at the click, over the item; it is moved as it shows.
    if (menu)
        menu->installEventFilter(this);
    if (m_icon)
        m_icon->setContextMenu(menu);
}

void SystemTrayStatusItemHost::openMenu()
{
    if (std::exchange(m_trayOpensMenu, false))
        return;
    QMenu* const menu = m_menu;
    if (menu && !menu->isVisible())
        menu->popup(QCursor::pos());
}

bool SystemTrayStatusItemHost::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched == m_menu)
        placeMenu(*m_menu);
    return StatusItemHost::eventFilter(watched, event);
}

void SystemTrayStatusItemHost::placeMenu(QMenu& menu) const
{
    QList<TrayMenuPlacement::Screen> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens.append({screen->geometry(), screen->availableGeometry()});
    menu.move(TrayMenuPlacement::position(geometry(), QCursor::pos(), menu.size(), screens));
}

QRect SystemTrayStatusItemHost::geometry() const
{
    return m_icon ? m_icon->geometry() : QRect();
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
