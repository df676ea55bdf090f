#include "foundation/CharacterBoundaries.h"

#include <algorithm>

namespace quelvar {

CharacterBoundaries::CharacterBoundaries(const QString& text)
    : m_text(text)
    , m_finder(QTextBoundaryFinder::Grapheme, m_text)
{
}

qsizetype CharacterBoundaries::next()
{
    qsizetype position = m_finder.toNextBoundary();
    while (position > 0 && splitsPair(position))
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
    if (m_finder.isAtBoundary() && !splitsPair(position))
        return position;
    do
        position = m_finder.toPreviousBoundary();
    while (position > 0 && splitsPair(position));
    return std::max<qsizetype>(position, 0);
}

bool CharacterBoundaries::splitsPair(qsizetype position) const
{
    return position > 0 && position < m_text.size() && m_text.at(position - 1).isHighSurrogate()
        && m_text.at(position).isLowSurrogate();
}

} // namespace quelvar
