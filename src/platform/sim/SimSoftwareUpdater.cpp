// The simulated updater is a QObject; this unit gives it a home for moc.
#include "platform/sim/SimSoftwareUpdater.h"
