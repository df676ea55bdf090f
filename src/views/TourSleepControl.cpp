#include "views/TourSleepControl.h"

namespace quelvar {

TourSleepControl::TourSleepControl(QObject* state, Access access, QObject* parent)
    : QObject(parent)
    , m_access(std::move(access))
{
    m_state.follow(state, {QStringLiteral("isDavivUzadaduInstallInProgress")}, this, "refresh()");
}

bool TourSleepControl::isInstalled() const
{
    return m_access.isInstalled && m_access.isInstalled();
}

bool TourSleepControl::isInstalling() const
{
    return m_state.read("isDavivUzadaduInstallInProgress").toBool();
}

void TourSleepControl::install()
{
    if (isInstalled() || isInstalling() || !m_access.install)
        return;
    m_access.install();
}

} // namespace quelvar
