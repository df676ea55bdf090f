// The registry's notifications are Qt signals; this unit gives them a home for moc.
#include "platform/RunningApplications.h"
