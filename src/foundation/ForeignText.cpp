#include "foundation/ForeignText.h"

#include "foundation/CharacterBoundaries.h"

#include <algorithm>

namespace quelvar::ForeignText {

namespace {

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f);
}

// Characters that end a line or a paragraph somewhere: in a terminal, an editor or a viewer.
bool isBreak(char16_t c)
{
    return (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Marks and overrides that reorder how the text around them is shown.
bool isBidiControl(char16_t c)
{
    return c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) || (c >= 0x2066 && c <= 0x2069);
}

// Whether a code unit may need more than copying; a surrogate is fine only with its partner.
bool needsAttention(char16_t c)
{
    return c == u'\\' || isControl(c) || isBreak(c) || isBidiControl(c) || QChar::isSurrogate(c);
}

bool startsPair(const QString& text, qsizetype i)
{
    return QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode());
}

QString hex(char16_t c, int digits)
{
    return QString::number(c, 16).rightJustified(digits, QLatin1Char('0'));
}

QString logEscape(char16_t c)
{
    switch (c) {
    case u'\\':
        return QStringLiteral("\\\\");
    case u'\n':
        return QStringLiteral("\\n");
    case u'\r':
        return QStringLiteral("\\r");
    case u'\t':
        return QStringLiteral("\\t");
    default:
        return c < 0x80 ? QStringLiteral("\\x") + hex(c, 2) : QStringLiteral("\\u") + hex(c, 4);
    }
}

// Cut at a user-perceived character boundary, so no pair or combining sequence is split.
QString shortened(QString text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    if (maxLength < 1)
        return {};
    const qsizetype cut = CharacterBoundaries(text).atOrBefore(maxLength - 1); // room for the ellipsis
    text.truncate(cut);
    text += QChar(0x2026);
    return text;
}

} // namespace

QString escapedForLog(const QString& text)
{
    const auto first = std::find_if(text.cbegin(), text.cend(), [](QChar c) { return needsAttention(c.unicode()); });
    if (first == text.cend())
        return text; // the usual case: no copy
    QString out;
    out.reserve(text.size() + 16);
    qsizetype i = first - text.cbegin();
    out += QStringView(text).left(i);
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (startsPair(text, i)) {
            out += text[i];
            out += text[++i];
        } else if (needsAttention(c)) {
            out += logEscape(c);
        } else {
            out += text[i];
        }
    }
    return out;
}

QString boundedForLog(const QString& text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    const qsizetype cut = maxLength < 1 ? 0 : CharacterBoundaries(text).atOrBefore(maxLength);
    return text.left(cut) + QStringLiteral(" \u2026 (%1 more)").arg(text.size() - cut);
}

QString forNotice(const QString& text, qsizetype maxLength)
{
    QString out;
    out.reserve(text.size());
    bool inBreak = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (startsPair(text, i)) {
            out += text[i];
            out += text[++i];
        } else if (isBreak(c)) {
            if (!inBreak)
                out += QLatin1Char(' ');
            inBreak = true;
            continue;
        } else if (isControl(c) || isBidiControl(c)) {
            continue; // removed, and a run of breaks around it stays one space
        } else if (QChar::isSurrogate(c)) {
            out += QChar(QChar::ReplacementCharacter);
        } else {
            out += text[i];
        }
        inBreak = false;
    }
    return shortened(out.trimmed(), maxLength);
}

} // namespace quelvar::ForeignText
