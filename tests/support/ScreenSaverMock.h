#pragma once

#include <QString>
#include <QStringList>

namespace quelvar::test {

class DBusMockBus;

// The desktop's screen saver (org.freedesktop.ScreenSaver) as a bare dbusmock object, since
// dbusmock has no template for it: Inhibit hands out increasing cookies and remembers who asked,
// UnInhibit forgets. Two extra methods let a test look inside.
namespace ScreenSaverMock {

extern const QString kService;
extern const QString kPath;

// Starts the mock on `bus`; false (with a warning) when it does not come up.
bool start(DBusMockBus& bus);
// The live inhibits as "application|reason", sorted.
QStringList heldInhibits(DBusMockBus& bus);
// How many times Inhibit was called.
uint inhibitCalls(DBusMockBus& bus);

} // namespace ScreenSaverMock

} // namespace quelvar::test
