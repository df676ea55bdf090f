/*
 * Answers the closed-lid step's questions afresh on each read, from the functions in Access and
 * the observed state, and keeps no copy of the answers. The texts and the offer build on
 * isInstalled() and needsInstallation().
 */
#include "views/TourSleepControl.h"

#include "views/SleepControlWording.h"

namespace quelvar {

TourSleepControl::TourSleepControl(QObject* state, Access access, QObject* parent)
    : QObject(parent)
    , m_access(std::move(access))
{
    // Property and slot are named as text, so the compiler won't notice if either is renamed.
    m_state.follow(state, {QStringLiteral("isDavivUzadaduInstallInProgress")}, this, "refresh()");
}

bool TourSleepControl::isInstalled() const
{
    // A missing function counts as not installed.
    return m_access.isInstalled && m_access.isInstalled();
}

bool TourSleepControl::isInstalling() const
{
    return m_state.read("isDavivUzadaduInstallInProgress").toBool();
}

bool TourSleepControl::needsInstallation() const
{
    return !m_access.needsInstallation || m_access.needsInstallation();
}

bool TourSleepControl::offersInstall() const
{
    return needsInstallation() && !isInstalled();
}

QString TourSleepControl::statusText() const
{
    return SleepControlWording::status(isInstalled(), needsInstallation());
}

QString TourSleepControl::explainerText() const
{
    return SleepControlWording::explainer(needsInstallation());
}

QString TourSleepControl::keepAwakeCaption() const
{
    return SleepControlWording::keepAwakeCaption(needsInstallation());
}

void TourSleepControl::install()
{
    // Checked again here, since QML can call this whatever the button shows.
    if (!offersInstall() || isInstalling() || !m_access.install)
        return;
    m_access.install();
}

} // namespace quelvar
