#pragma once

#include <QByteArray>
#include <QString>

namespace quelvar::MonitorText {

// A text the kernel keeps in a fixed buffer: the bytes up to the first NUL, read as UTF-8 with
// invalid sequences replaced by U+FFFD.
QString fromKernelBytes(const QByteArray& bytes);

// User-perceived characters (grapheme clusters) of `text`.
qsizetype characterCount(const QString& text);

// The length in UTF-16 code units of the first `count` user-perceived characters of `text` (all
// of it when it has fewer). A cut there never splits a surrogate pair or a cluster.
qsizetype prefixLength(const QString& text, qsizetype count);

} // namespace quelvar::MonitorText
