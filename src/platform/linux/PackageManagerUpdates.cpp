// The updates' stand-in is a QObject; this unit gives it a home for moc.
#include "platform/linux/PackageManagerUpdates.h"
