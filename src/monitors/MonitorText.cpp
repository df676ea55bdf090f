#include "monitors/MonitorText.h"

#include "foundation/CharacterBoundaries.h"
#include "foundation/TextParsing.h"

namespace quelvar::MonitorText {

QString fromKernelBytes(const QByteArray& bytes)
{
    const qsizetype nul = bytes.indexOf('\0');
    // A name that opens with U+FEFF is another name, not one behind a byte-order mark.
    return TextParsing::decodedUtf8(nul < 0 ? bytes : bytes.left(nul));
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
