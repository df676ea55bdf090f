/*
 * Fetches the calls a mock has recorded for one method and decodes them into plain argument lists,
 * in the order the mock returns them.
 */
#include "support/MockMethodCalls.h"

#include "support/DBusMockBus.h"

#include <QDBusArgument>
#include <QDBusVariant>

namespace quelvar::test {

QList<QVariantList> mockMethodCalls(DBusMockBus& bus, const QString& busName, const QString& path, const QString& method)
{
    QList<QVariantList> calls;
    const QDBusMessage reply = bus.mock(busName, path, QStringLiteral("GetMethodCalls"), {method});
    const auto recorded = reply.arguments().value(0).value<QDBusArgument>();
    recorded.beginArray();
    while (!recorded.atEnd()) {
        quint64 stamp = 0;
        QVariantList arguments;
        recorded.beginStructure();
        // The stamp precedes the arguments, so it is read and discarded.
        recorded >> stamp >> arguments;
        recorded.endStructure();
        for (QVariant& argument : arguments) {
            // Unwrapping turns a variant holding 5 into a plain 5; other values stay untouched.
            if (argument.canConvert<QDBusVariant>())
                argument = argument.value<QDBusVariant>().variant();
        }
        calls.append(arguments);
    }
    recorded.endArray();
    return calls;
}

} // namespace quelvar::test
