#include "foundation/CharacterBoundaries.h"

#include <algorithm>

namespace quelvar {

namespace {

bool hasRulesOfItsOwn(QChar::Script script)
{
    return (script >= QChar::Script_Devanagari && script <= QChar::Script_Sinhala) || script == QChar::Script_Thai
        || script == QChar::Script_Tibetan || script == QChar::Script_Myanmar || script == QChar::Script_Khmer;
}

// A character of a script without rules of its own that joins what comes before it as `point`
// does: a combining mark, a spacing mark (Thai SARA AM is one, though a letter by category), or a
// letter. A code point beyond the BMP stays two code units.
QString standIn(char32_t point)
{
    if (QChar::requiresSurrogates(point))
        return QStringLiteral("\U00010000");
    if (point == 0x0E33)
        return QStringLiteral("\u1B04");
    switch (QChar::category(point)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
        return QStringLiteral("\u0301");
    case QChar::Mark_SpacingCombining:
        return QStringLiteral("\u1B04");
    default:
        return QStringLiteral("a");
    }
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
            plain.replace(i, pair ? 2 : 1, standIn(point));
        }
        i += pair ? 1 : 0;
    }
    return plain;
}

} // namespace

CharacterBoundaries::CharacterBoundaries(const QString& text)
    : m_text(text)
    , m_finder(QTextBoundaryFinder::Grapheme, m_text)
    , m_plainText(withoutOwnRules(m_text))
{
    if (!m_plainText.isEmpty())
        m_plainFinder.emplace(QTextBoundaryFinder::Grapheme, m_plainText);
}

qsizetype CharacterBoundaries::next()
{
    qsizetype position = m_finder.toNextBoundary();
    while (position > 0 && !keeps(position))
        position = m_finder.toNextBoundary();
    return position;
}

qsizetype CharacterBoundaries::atOrBefore(qsizetype position)
{
    if (position <= 0)
        return 0;
    if (position >= m_text.size())
        return m_text.size();
    m_finder.setPosition(position);
    if (m_finder.isAtBoundary() && keeps(position))
        return position;
    do
        position = m_finder.toPreviousBoundary();
    while (position > 0 && !keeps(position));
    return std::max<qsizetype>(position, 0);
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
