#pragma once

#include <QList>
#include <QString>
#include <QVariantList>

namespace quelvar::test {

class DBusMockBus;

// The arguments of each call of `method` that the dbusmock object at `path` of `busName` received,
// oldest first (its GetMethodCalls), with variants unwrapped.
QList<QVariantList> mockMethodCalls(DBusMockBus& bus, const QString& busName, const QString& path, const QString& method);

} // namespace quelvar::test
