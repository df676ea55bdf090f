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
// reports it on a copy where those letters and marks are replaced by stand-ins of scripts without
// such rules, each joining its neighbours as the character it stands for does (its grapheme-break
// property); the scripts' own clusters (a Khmer consonant with its subscript) stay whole. No place
// is ever inside a surrogate pair.
//
// The finder works on the whole of the text it is given, and on a long unbroken Thai text its
// cost grows faster than the text. So it is given only the beginning of the text, as far as the
// places asked for reach plus some context after them, and a longer beginning when that is not
// enough: cutting a text of megabytes near its start costs what its start costs.
class CharacterBoundaries {
public:
    explicit CharacterBoundaries(const QString& text);

    // The next boundary after the last one returned (the first after the start at first), or -1
    // past the end.
    qsizetype next();
    // The last boundary at or before `position` (0 at the latest).
    qsizetype atOrBefore(qsizetype position);

private:
    // Makes the finders cover the text so far that `position` is settled.
    void reach(qsizetype position);
    // Whether the finders' answer at `position` is the one the whole text would give.
    bool isSettled(qsizetype position) const;
    // Whether a place the finder reports is kept.
    bool keeps(qsizetype position);
    bool splitsPair(qsizetype position) const;

    QString m_text;
    // The finders look at the text up to here.
    qsizetype m_covered = 0;
    std::optional<QTextBoundaryFinder> m_finder;
    // On the copy with stand-ins, only for a text that holds letters of those scripts.
    std::optional<QTextBoundaryFinder> m_plainFinder;
    qsizetype m_lastReturned = 0;
};

} // namespace quelvar
