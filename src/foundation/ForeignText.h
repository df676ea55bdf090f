#pragma once

#include <QString>

namespace quelvar::ForeignText {

// Text the program did not write itself (links, profile and network names, process names, other
// programs' reasons, D-Bus arguments) leaves the program at two places, each with one rule.

// The log: every character that could break a line, move the cursor or reorder what a reader sees
// is written as an escape, so one event is one line and nothing is lost:
//   \ -> \\      LF -> \n     CR -> \r     TAB -> \t
//   other C0 controls and DEL -> \xHH (NUL -> \x00, ESC -> \x1b)
//   C1 controls, U+2028/U+2029, the bidirectional controls (U+061C, U+200E/F, U+202A-E,
//   U+2066-9) and unpaired surrogates -> \uHHHH
// Hex digits are lower case. Everything else, U+FFFD for undecodable bytes included, stays as
// it is. The backslash is escaped too, so no text can forge an escape.
QString escapedForLog(const QString& text);

// What a log line holds of one piece of such text: up to `maxLength` UTF-16 units, cut at a
// character boundary, followed by " … (N more)" with the number of units left out, so a link of
// megabytes costs the log a few kilobytes and the reader still sees that it was longer. Logger
// bounds every text argument of a line so, at kLogArgumentLength.
QString boundedForLog(const QString& text, qsizetype maxLength);
constexpr qsizetype kLogArgumentLength = 2048;

// A notification: one paragraph of visible text. Line breaks, tabs and separators (CR, LF, TAB,
// VT, FF, U+0085, U+2028, U+2029) become one space per run; every other control (C0, DEL, C1,
// NUL included) and every bidirectional control is removed; an unpaired surrogate becomes U+FFFD;
// white space at either end is dropped. A result longer than `maxLength` UTF-16 units is cut at a
// character boundary and ends in "…" (at most `maxLength` units with it).
QString forNotice(const QString& text, qsizetype maxLength);

} // namespace quelvar::ForeignText
