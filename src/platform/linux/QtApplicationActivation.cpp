/*
 * Relays Qt's change to the active state as didBecomeActive, and brings one visible top-level
 * window forward on request; without a QGuiApplication both do nothing.
 */
#include "platform/linux/QtApplicationActivation.h"

#include <QGuiApplication>
#include <QWindow>

namespace quelvar {

QtApplicationActivation::QtApplicationActivation(QObject* parent)
    : ApplicationActivation(parent)
{
    if (!qGuiApp)
        return;
    // With `this` as context, Qt drops the connection when this object is destroyed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            Q_EMIT didBecomeActive();
    });
}

void QtApplicationActivation::activateIgnoringOtherApps()
{
    if (!qGuiApp)
        return;
    const auto windows = QGuiApplication::topLevelWindows();
    for (QWindow* window : windows) {
        if (!window->isVisible())
            continue;
        window->raise();
        window->requestActivate();
        return;
    }
}

} // namespace quelvar
