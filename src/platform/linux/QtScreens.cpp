/*
 * Forwards Qt's screen-added and screen-removed signals as one notice without details; the count
 * is asked of Qt on each call, so no cached number can go stale.
 */
#include "platform/linux/QtScreens.h"

#include <QGuiApplication>
#include <QScreen>

namespace quelvar {

QtScreens::QtScreens(QObject* parent)
    : Screens(parent)
{
    if (!qGuiApp)
        return;
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &Screens::screenParametersChanged);
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &Screens::screenParametersChanged);
}

int QtScreens::screenCount() const
{
    return qGuiApp ? static_cast<int>(QGuiApplication::screens().size()) : 0;
}

} // namespace quelvar
