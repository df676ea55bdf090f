#include "monitors/MonitorText.h"

#include "foundation/CharacterBoundaries.h"

namespace quelvar::MonitorText {

QString fromKernelBytes(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

qsizetype characterCount(const QString& text)
{
    CharacterBoundaries boundaries(text);
    qsizetype count = 0;
    while (boundaries.next() > 0)
        ++count;
    return count;
}

qsizetype prefixLength(const QString& text, qsizetype count)
{
    CharacterBoundaries boundaries(text);
    qsizetype end = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype next = boundaries.next();
        if (next < 0)
            return text.size();
        end = next;
    }
    return end;
}

} // namespace quelvar::MonitorText
