#include "support/ScreenSaverMock.h"

#include "support/DBusMockBus.h"

#include <QtDebug>

namespace quelvar::test::ScreenSaverMock {

const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");

bool start(DBusMockBus& bus)
{
    if (!bus.startObject(kService, kPath, kService))
        return false;
    const QList<QStringList> methods{
        {QStringLiteral("Inhibit"), QStringLiteral("ss"), QStringLiteral("u"),
         QStringLiteral("self.held = getattr(self, 'held', {}); self.count = getattr(self, 'count', 0) + 1; "
                        "self.held[self.count] = args[0] + '|' + args[1]; ret = dbus.UInt32(self.count)")},
        {QStringLiteral("UnInhibit"), QStringLiteral("u"), QString(),
         QStringLiteral("getattr(self, 'held', {}).pop(int(args[0]), None)")},
        {QStringLiteral("HeldInhibits"), QString(), QStringLiteral("as"),
         QStringLiteral("ret = sorted(getattr(self, 'held', {}).values())")},
        {QStringLiteral("InhibitCalls"), QString(), QStringLiteral("u"),
         QStringLiteral("ret = dbus.UInt32(getattr(self, 'count', 0))")},
    };
    for (const QStringList& method : methods) {
        const auto reply = bus.mock(kService, kPath, QStringLiteral("AddMethod"),
                                    {QString(), method[0], method[1], method[2], method[3]});
        if (reply.type() != QDBusMessage::ReplyMessage) {
            qWarning("ScreenSaverMock: cannot add %s: %s", qPrintable(method[0]), qPrintable(reply.errorMessage()));
            return false;
        }
    }
    return true;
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
