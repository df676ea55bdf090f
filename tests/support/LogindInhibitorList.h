#pragma once

#include <QStringList>

namespace quelvar::test {

class DBusMockBus;

// logind's list of inhibitors on a test's private bus, each as "what|who|why|mode", in logind's
// order; empty when logind does not answer.
QStringList logindInhibitors(DBusMockBus& bus);

} // namespace quelvar::test
