#pragma once

#include <QString>
#include <QTextBoundaryFinder>

namespace quelvar {

// The places where `text` may be cut without splitting a user-perceived character. Qt 6.4's
// grapheme finder, once Thai, Tibetan, Myanmar or Khmer text came before, also reports places
// inside a surrogate pair; a cut there leaves half a character (a lone surrogate), so those are
// never returned.
class CharacterBoundaries {
public:
    explicit CharacterBoundaries(const QString& text);

    // The next boundary after the last one returned (the first after the start at first), or -1
    // past the end.
    qsizetype next();
    // The last boundary at or before `position` (0 at the latest).
    qsizetype atOrBefore(qsizetype position);

private:
    bool splitsPair(qsizetype position) const;

    QString m_text;
    QTextBoundaryFinder m_finder;
};

} // namespace quelvar
