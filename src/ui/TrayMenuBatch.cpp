#include "ui/TrayMenuBatch.h"

#include <QAction>
#include <QMenu>

namespace quelvar {

TrayMenuBatch::TrayMenuBatch(QMenu& menu)
    : m_menu(&menu)
{
    QObject* const exported = exportedCopy(menu);
    // Held back already: an outer batch announces.
    if (!exported || exported->signalsBlocked())
        return;
    m_exported = exported;
    exported->blockSignals(true);
}

TrayMenuBatch::~TrayMenuBatch()
{
    if (!m_exported)
        return;
    QAction* last = nullptr;
    if (m_menu && !m_menu->actions().isEmpty()) {
        last = m_menu->actions().constLast();
        // Taken out unannounced, so that putting it back is the one announcement.
        m_menu->removeAction(last);
    }
    m_exported->blockSignals(false);
    if (last)
        m_menu->addAction(last);
}

QObject* TrayMenuBatch::exportedCopy(QMenu& menu)
{
    // The platform's copy of a menu is a QPlatformMenu, a QObject (its only base) whose class Qt
    // keeps out of its public headers; the one a StatusNotifierItem host reads is Qt's D-Bus
    // menu. Other platform menus announce nothing to a panel and are left alone.
    auto* copy = reinterpret_cast<QObject*>(menu.platformMenu());
    return copy && copy->inherits("QDBusPlatformMenu") ? copy : nullptr;
}

TrayMenuSettling::TrayMenuSettling(Scheduler& scheduler)
    : m_scheduler(scheduler)
{
}

TrayMenuSettling::~TrayMenuSettling()
{
    announceNow();
}

void TrayMenuSettling::changing(QMenu& menu)
{
    if (m_held)
        return;
    m_held.emplace(menu);
    m_release = TimerHandle(m_scheduler, m_scheduler.scheduleOnce(kSettleSeconds, [this] { announceNow(); }));
}

void TrayMenuSettling::announceNow()
{
    m_release.reset();
    m_held.reset();
}

} // namespace quelvar
