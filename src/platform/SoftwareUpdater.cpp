// The updater's change signal is a Qt signal; this unit gives it a home for moc.
#include "platform/SoftwareUpdater.h"
