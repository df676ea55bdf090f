#include "support/ScreenSaverMock.h"

#include "support/DBusMockBus.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtDebug>

namespace quelvar::test::ScreenSaverMock {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

namespace {

// A template, rather than methods added once the mock is up: the mock takes the bus name before
// it loads a template but answers no call until it has, so a program that asks the screen saver
// the moment its name appears finds the methods there, as it would with a real one.
const char* const kTemplate = R"py(import dbus

BUS_NAME = 'org.freedesktop.ScreenSaver'
MAIN_OBJ = '/org/freedesktop/ScreenSaver'
MAIN_IFACE = 'org.freedesktop.ScreenSaver'
SYSTEM_BUS = False


def load(mock, parameters):
    mock.AddMethods(MAIN_IFACE, [
        ('Inhibit', 'ss', 'u',
         "self.held = getattr(self, 'held', {}); self.count = getattr(self, 'count', 0) + 1; "
         "self.held[self.count] = args[0] + '|' + args[1]; ret = dbus.UInt32(self.count)"),
        ('UnInhibit', 'u', '', "getattr(self, 'held', {}).pop(int(args[0]), None)"),
        ('HeldInhibits', '', 'as', "ret = sorted(getattr(self, 'held', {}).values())"),
        ('InhibitCalls', '', 'u', "ret = dbus.UInt32(getattr(self, 'count', 0))"),
    ])
)py";

// The template's file, written once per test process; the mock reads it again after taking the
// name, so it stays until the process ends.
QString templatePath()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("screensaver.py"));
        QFile out(file);
        if (!folder.isValid() || !out.open(QIODevice::WriteOnly) || out.write(kTemplate) < 0) {
            qWarning("ScreenSaverMock: cannot write the template to %s", qPrintable(file));
            return QString();
        }
        return file;
    }();
    return path;
}

} // namespace

bool start(DBusMockBus& bus)
{
    const QString path = templatePath();
    return !path.isEmpty() && bus.startTemplate(path, kService);
}

QStringList heldInhibits(DBusMockBus& bus)
{
    return bus.call(kService, kPath, kService, QStringLiteral("HeldInhibits")).arguments().value(0).toStringList();
}

uint inhibitCalls(DBusMockBus& bus)
{
    return bus.call(kService, kPath, kService, QStringLiteral("InhibitCalls")).arguments().value(0).toUInt();
}

} // namespace quelvar::test::ScreenSaverMock
