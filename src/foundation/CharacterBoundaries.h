#pragma once

#include <QString>
#include <QTextBoundaryFinder>

#include <optional>

namespace quelvar {

// The places where `text` may be cut without splitting a user-perceived character.
//
// Qt 6.4's grapheme finder applies rules of their own to Indic scripts (Devanagari to Sinhala),
// Thai, Tibetan, Myanmar and Khmer, and takes the spaces, marks, digits and emoji beside such
// letters into the same run: there it reports a place after almost every code unit, inside a
// surrogate pair and before a combining mark, an emoji modifier or the second half of a flag. A
// name's marks were then one character or several depending on whether such a letter stood
// beside them. So in a text that holds such letters a place counts only when the finder also
// reports it on a copy where those letters are replaced by stand-ins of a script without such
// rules; the scripts' own clusters (a Khmer consonant with its subscript) stay whole. No place is
// ever inside a surrogate pair.
class CharacterBoundaries {
public:
    explicit CharacterBoundaries(const QString& text);

    // The next boundary after the last one returned (the first after the start at first), or -1
    // past the end.
    qsizetype next();
    // The last boundary at or before `position` (0 at the latest).
    qsizetype atOrBefore(qsizetype position);

private:
    // Whether a place the finder reports is kept.
    bool keeps(qsizetype position);
    bool splitsPair(qsizetype position) const;

    QString m_text;
    QTextBoundaryFinder m_finder;
    // The copy with stand-ins, only for a text that holds letters of those scripts.
    QString m_plainText;
    std::optional<QTextBoundaryFinder> m_plainFinder;
};

} // namespace quelvar
