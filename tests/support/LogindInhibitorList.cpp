/*
 * Asks logind on the test bus for its inhibitors and flattens each returned structure into one
 * string that tests can compare directly.
 */
#include "support/LogindInhibitorList.h"

#include "support/DBusMockBus.h"
#include "support/SystemBusNames.h"

#include <QDBusArgument>

namespace quelvar::test {

QStringList logindInhibitors(DBusMockBus& bus)
{
    const QDBusMessage reply = bus.call(kLogindService, kLogindPath, kLogindManager, QStringLiteral("ListInhibitors"));
    QStringList result;
    if (reply.type() != QDBusMessage::ReplyMessage)
        return result;
    const auto argument = reply.arguments().value(0).value<QDBusArgument>();
    argument.beginArray();
    while (!argument.atEnd()) {
        QString what, who, why, mode;
        quint32 uid = 0, pid = 0;
        argument.beginStructure();
        // Fields must be read in the order they were marshalled; uid and pid are consumed too, but
        // left out of the text.
        argument >> what >> who >> why >> mode >> uid >> pid;
        argument.endStructure();
        result.append(QStringList{what, who, why, mode}.join(QLatin1Char('|')));
    }
    argument.endArray();
    return result;
}

} // namespace quelvar::test
