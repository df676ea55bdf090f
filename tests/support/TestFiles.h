#pragma once

#include <QByteArray>
#include <QString>

namespace quelvar::test {

// The whole file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Writes `contents`, creating the folder when missing; fails the running test when it cannot.
void writeFile(const QString& path, const QByteArray& contents);

} // namespace quelvar::test
