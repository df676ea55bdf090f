#include "foundation/CharacterBoundaries.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace quelvar {

namespace {

// How far after a place the finders must see for their answer there to be the whole text's: the
// grapheme rules look one character ahead, and the scripts' own rules a syllable.
constexpr qsizetype kSettlingContext = 64;
// What the finders see of a text at first.
constexpr qsizetype kFirstCoverage = 256;

bool hasRulesOfItsOwn(QChar::Script script)
{
    return (script >= QChar::Script_Devanagari && script <= QChar::Script_Sinhala) || script == QChar::Script_Thai
        || script == QChar::Script_Tibetan || script == QChar::Script_Myanmar || script == QChar::Script_Khmer;
}

// How a character joins its neighbours into user-perceived characters: the classes of Unicode's
// grapheme-break property that the letters and marks of those scripts have.
enum class GraphemeBreak { other, extend, spacingMark, prepend };

struct GraphemeBreakRange {
    char32_t first;
    char32_t last;
    GraphemeBreak value;
};

// Where the property differs from what the general category suggests (a nonspacing or enclosing
// mark extends, a spacing mark is a spacing mark, anything else stands alone): vowel and length
// marks that extend though they are spacing marks, spacing marks of Myanmar that stand alone, a
// letter that joins what follows it, and Thai SARA AM, a letter that is a spacing mark.
constexpr std::array kGraphemeBreakExceptions{
    GraphemeBreakRange{0x09BE, 0x09BE, GraphemeBreak::extend},
    GraphemeBreakRange{0x09D7, 0x09D7, GraphemeBreak::extend},
    GraphemeBreakRange{0x0B3E, 0x0B3E, GraphemeBreak::extend},
    GraphemeBreakRange{0x0B57, 0x0B57, GraphemeBreak::extend},
    GraphemeBreakRange{0x0BBE, 0x0BBE, GraphemeBreak::extend},
    GraphemeBreakRange{0x0BD7, 0x0BD7, GraphemeBreak::extend},
    GraphemeBreakRange{0x0CC2, 0x0CC2, GraphemeBreak::extend},
    GraphemeBreakRange{0x0CD5, 0x0CD6, GraphemeBreak::extend},
    GraphemeBreakRange{0x0D3E, 0x0D3E, GraphemeBreak::extend},
    GraphemeBreakRange{0x0D4E, 0x0D4E, GraphemeBreak::prepend},
    GraphemeBreakRange{0x0D57, 0x0D57, GraphemeBreak::extend},
    GraphemeBreakRange{0x0DCF, 0x0DCF, GraphemeBreak::extend},
    GraphemeBreakRange{0x0DDF, 0x0DDF, GraphemeBreak::extend},
    GraphemeBreakRange{0x0E33, 0x0E33, GraphemeBreak::spacingMark},
    GraphemeBreakRange{0x102B, 0x102C, GraphemeBreak::other},
    GraphemeBreakRange{0x1038, 0x1038, GraphemeBreak::other},
    GraphemeBreakRange{0x1062, 0x1064, GraphemeBreak::other},
    GraphemeBreakRange{0x1067, 0x106D, GraphemeBreak::other},
    GraphemeBreakRange{0x1083, 0x1083, GraphemeBreak::other},
    GraphemeBreakRange{0x1087, 0x108C, GraphemeBreak::other},
    GraphemeBreakRange{0x108F, 0x108F, GraphemeBreak::other},
    GraphemeBreakRange{0x109A, 0x109C, GraphemeBreak::other},
    GraphemeBreakRange{0xAA7B, 0xAA7B, GraphemeBreak::other},
    GraphemeBreakRange{0xAA7D, 0xAA7D, GraphemeBreak::other},
};

GraphemeBreak graphemeBreak(char32_t point)
{
    const auto exception = std::find_if(kGraphemeBreakExceptions.begin(), kGraphemeBreakExceptions.end(),
                                        [point](const GraphemeBreakRange& range) { return point <= range.last; });
    if (exception != kGraphemeBreakExceptions.end() && point >= exception->first)
        return exception->value;
    switch (QChar::category(point)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
        return GraphemeBreak::extend;
    case QChar::Mark_SpacingCombining:
        return GraphemeBreak::spacingMark;
    default:
        return GraphemeBreak::other;
    }
}

// A character of a script without rules of its own that joins its neighbours as `point` does. A
// code point beyond the BMP (none of them is a mark) stays two code units.
std::u16string_view standIn(char32_t point)
{
    if (QChar::requiresSurrogates(point))
        return u"\U00010000";
    switch (graphemeBreak(point)) {
    case GraphemeBreak::extend:
        return u"\u0301";
    case GraphemeBreak::spacingMark:
        return u"\u1B04";
    case GraphemeBreak::prepend:
        return u"\u0600";
    case GraphemeBreak::other:
        break;
    }
    return u"a";
}

// The text with every letter and mark of those scripts replaced; empty when it holds none.
QString withoutOwnRules(const QString& text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t point = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        if (hasRulesOfItsOwn(QChar::script(point))) {
            if (plain.isEmpty())
                plain = text;
            // A stand-in is as long as what it stands for, so it is written in place.
            const std::u16string_view replacement = standIn(point);
            for (qsizetype unit = 0; unit < qsizetype(replacement.size()); ++unit)
                plain[i + unit] = QChar(replacement[size_t(unit)]);
        }
        i += pair ? 1 : 0;
    }
    return plain;
}

} // namespace

CharacterBoundaries::CharacterBoundaries(const QString& text)
    : m_text(text)
{
    reach(0);
}

qsizetype CharacterBoundaries::next()
{
    for (;;) {
        m_finder->setPosition(m_lastReturned);
        qsizetype position = m_finder->toNextBoundary();
        while (position > 0 && isSettled(position) && !keeps(position))
            position = m_finder->toNextBoundary();
        if (position > 0 && !isSettled(position)) {
            reach(position);
            continue;
        }
        if (position > 0)
            m_lastReturned = position;
        return position;
    }
}

qsizetype CharacterBoundaries::atOrBefore(qsizetype position)
{
    if (position <= 0)
        return 0;
    if (position >= m_text.size())
        return m_text.size();
    reach(position);
    m_finder->setPosition(position);
    if (m_finder->isAtBoundary() && keeps(position))
        return position;
    do
        position = m_finder->toPreviousBoundary();
    while (position > 0 && !keeps(position));
    return std::max<qsizetype>(position, 0);
}

void CharacterBoundaries::reach(qsizetype position)
{
    if (m_finder && isSettled(position))
        return;
    // At least twice as far each time, so a walk through the whole text costs what one look at
    // all of it would.
    m_covered = std::min(m_text.size(), std::max({position + kSettlingContext, 2 * m_covered, kFirstCoverage}));
    const QString covered = m_text.left(m_covered);
    m_finder.emplace(QTextBoundaryFinder::Grapheme, covered);
    const QString plain = withoutOwnRules(covered);
    if (plain.isEmpty())
        m_plainFinder.reset();
    else
        m_plainFinder.emplace(QTextBoundaryFinder::Grapheme, plain);
}

bool CharacterBoundaries::isSettled(qsizetype position) const
{
    return m_covered == m_text.size() || position <= m_covered - kSettlingContext;
}

bool CharacterBoundaries::keeps(qsizetype position)
{
    if (splitsPair(position))
        return false;
    if (!m_plainFinder || position >= m_text.size())
        return true;
    m_plainFinder->setPosition(position);
    return m_plainFinder->isAtBoundary();
}

bool CharacterBoundaries::splitsPair(qsizetype position) const
{
    return position > 0 && position < m_text.size() && m_text.at(position - 1).isHighSurrogate()
        && m_text.at(position).isLowSurrogate();
}

} // namespace quelvar
