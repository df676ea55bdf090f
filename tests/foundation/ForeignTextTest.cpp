/*
 * Feeds hostile and overlong strings to ForeignText and compares its two outputs. The log form
 * must keep every control character readable as an escape, while the notice form drops it or turns
 * it into a space. Each hostile row is checked twice, against its expected strings and against a
 * separate list of unsafe characters, so a wrong expectation can't let one through. Shortening has
 * its own table, because the two forms count their limit differently.
 */
#include "foundation/ForeignText.h"
#include "support/TestRegistry.h"

#include <QTest>
#include <QUrl>

#include <algorithm>

using namespace quelvar;

namespace {

// A character that could break a line, move a terminal's cursor or reorder what is shown.
bool isUnsafe(QChar c)
{
    // Looking at single UTF-16 units is enough, as all these characters lie below the surrogate
    // range. Line feed and tab count as unsafe too, through the first comparison.
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029 || u == 0x061c || u == 0x200e || u == 0x200f
        || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
}

bool hasUnsafe(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), isUnsafe);
}

// Takes its text from a u"" literal, whose implicit view ends at the first NUL; a string with an
// embedded NUL has to be built with an explicit length.
QString u16(std::u16string_view text)
{
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

} // namespace

class ForeignTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Text from outside as the log writes it and as a notice shows it.
    void hostileText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<QString>("noticed");

        // Markup and entities are expected back unchanged: neither form escapes HTML.
        const QString plain = QStringLiteral("Work — Práce 😀 <b>&amp;</b>");
        QTest::newRow("ordinary text is left alone") << plain << plain << plain;
        // Only the ESC is dropped from the notice; the "[31m" after it is ordinary text and stays.
        QTest::newRow("terminal colour sequence") << QStringLiteral("A\x1b[31mRED") << QStringLiteral("A\\x1b[31mRED")
                                                  << QStringLiteral("A[31mRED");
        QTest::newRow("forged line") << QStringLiteral("x\r\n2025-01-01 error Forged: y") << QStringLiteral("x\\r\\n2025-01-01 error Forged: y")
                                     << QStringLiteral("x 2025-01-01 error Forged: y");
        // The length 3 is given so that the NUL and the C after it reach the test.
        QTest::newRow("NUL does not cut the rest") << QStringView(u"B\0C", 3).toString() << QStringLiteral("B\\x00C") << QStringLiteral("BC");
        // Tab, VT and FF separate words and become spaces in the notice, while DEL vanishes. In
        // the log, tab has a short escape and the others get two hex digits.
        QTest::newRow("tab, VT, FF, DEL") << QStringLiteral("a\tb\vc\fd\x7f") << QStringLiteral("a\\tb\\x0bc\\x0cd\\x7f")
                                          << QStringLiteral("a b c d");
        // From here on escapes have four hex digits. NEL is a line break and becomes a space, CSI
        // is simply removed.
        QTest::newRow("C1 CSI and NEL") << u16(u"a\u009b31mb\u0085c") << QStringLiteral("a\\u009b31mb\\u0085c") << QStringLiteral("a31mb c");
        QTest::newRow("line and paragraph separators") << u16(u"a\u2028b\u2029c") << QStringLiteral("a\\u2028b\\u2029c")
                                                       << QStringLiteral("a b c");
        QTest::newRow("right-to-left override") << u16(u"invoice\u202Efdp.exe") << QStringLiteral("invoice\\u202efdp.exe")
                                                << QStringLiteral("invoicefdp.exe");
        QTest::newRow("every other bidi control")
            << u16(u"\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069h\u200Ei\u200Fj\u061Ck")
            << QStringLiteral("\\u202aa\\u202bb\\u202cc\\u202dd\\u2066e\\u2067f\\u2068g\\u2069h\\u200ei\\u200fj\\u061ck")
            << QStringLiteral("abcdefghijk");
        // Without the doubling, typed text such as \x1b would look in the log just like an escaped
        // ESC. A notice has no escapes, so it leaves backslashes alone.
        QTest::newRow("a backslash cannot forge an escape") << QStringLiteral("a\\x1b\\n") << QStringLiteral("a\\\\x1b\\\\n")
                                                            << QStringLiteral("a\\x1b\\n");
        // What a percent-encoded link decodes to: undecodable bytes stay visible.
        const QString undecodable = QUrl::fromPercentEncoding("W%ff%c3%28k");
        // The bad bytes have already become U+FFFD when the text arrives, and that is an ordinary
        // visible character.
        QTest::newRow("invalid UTF-8") << undecodable << undecodable << undecodable;
        QTest::newRow("unpaired surrogate") << QString(QChar(0xd800)) + QStringLiteral("x") << QStringLiteral("\\ud800x")
                                            << u16(u"\uFFFDx");
        // Breaks at either end are trimmed. The middle run of line feed, ESC, line feed and tab
        // gives one space, so a removed character doesn't split a run in two.
        QTest::newRow("breaks at the ends and in a run") << QStringLiteral("\r\nname\n\x1b\n\tend\n") << QStringLiteral("\\r\\nname\\n\\x1b\\n\\tend\\n")
                                                         << QStringLiteral("name end");
        QTest::newRow("nothing visible") << QStringLiteral("\x01\x02") << QStringLiteral("\\x01\\x02") << QString();
    }

    void hostileText()
    {
        QFETCH(QString, text);
        QFETCH(QString, logged);
        QFETCH(QString, noticed);
        const QString log = ForeignText::escapedForLog(text);
        // The limit of 1000 is longer than any row, so nothing is shortened here.
        const QString notice = ForeignText::forNotice(text, 1000);
        QCOMPARE(log, logged);
        QCOMPARE(notice, noticed);
        QVERIFY(!hasUnsafe(log));
        QVERIFY(!hasUnsafe(notice));
    }

    // A log line and a notice both shorten a long text without splitting a character; the log
    // says how much it left out.
    void longText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("maxLength");
        QTest::addColumn<QString>("noticed");
        QTest::addColumn<QString>("logged");
        QTest::newRow("fits") << QStringLiteral("abcd") << qsizetype(4) << QStringLiteral("abcd") << QStringLiteral("abcd");
        // With a limit of 4, the notice counts its ellipsis and keeps 3 characters. The log keeps
        // all 4 and adds its remark on top.
        QTest::newRow("cut") << QStringLiteral("abcde") << qsizetype(4) << u16(u"abc\u2026") << u16(u"abcd \u2026 (1 more)");
        // The emoji takes units 2 and 3. The notice has room for 3 units, which would split it, so
        // it falls back to 2; the log's cut at 4 comes just after it, leaving 2 units.
        QTest::newRow("not inside a pair") << u16(u"ab😀cd") << qsizetype(4) << u16(u"ab\u2026") << u16(u"ab😀 \u2026 (2 more)");
        QTest::newRow("not inside an accented letter") << u16(u"abe\u0301cd") << qsizetype(4) << u16(u"ab\u2026")
                                                       << u16(u"abe\u0301 \u2026 (2 more)");
        // Here the log's cut at 4 falls between the e and its accent and goes back to 3, so 3
        // units are reported as left out.
        QTest::newRow("inside an accented letter") << u16(u"abce\u0301d") << qsizetype(4) << u16(u"abc\u2026")
                                                   << u16(u"abc \u2026 (3 more)");
        // Qt 6.4's grapheme finder puts boundaries inside surrogate pairs once these scripts came before.
        for (const auto& [script, letters] : {std::pair{"Thai", u"\u0E44\u0E17\u0E22"}, std::pair{"Tibetan", u"\u0F56\u0F7C\u0F51"},
                 std::pair{"Myanmar", u"\u1019\u103C\u1014\u103A"}, std::pair{"Khmer", u"\u1781\u17D2\u1798\u17C2\u179A"}}) {
            // The limit leaves 4 units after the letters: for the notice one emoji and the
            // ellipsis, for the log two emoji. The third emoji and the x are the 3 left out.
            const QString before = u16(letters);
            QTest::addRow("not inside a pair after %s", script)
                << before + u16(u"😀😀😀x") << before.size() + 4 << before + u16(u"😀\u2026") << before + u16(u"😀😀 \u2026 (3 more)");
        }
        // The notice removes the ESCs first, and the single letter left fits. The log counts them,
        // keeps 2 units and leaves the ESC raw: bounding doesn't escape.
        QTest::newRow("removed characters do not count") << QStringLiteral("a\x1b\x1b\x1b\x1b") << qsizetype(2) << QStringLiteral("a")
                                                         << u16(u"a\u001b \u2026 (3 more)");
    }

    void longText()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, maxLength);
        QFETCH(QString, noticed);
        QFETCH(QString, logged);
        QCOMPARE(ForeignText::forNotice(text, maxLength), noticed);
        QCOMPARE(ForeignText::boundedForLog(text, maxLength), logged);
    }

    void tenKilobytes()
    {
        // Escaping alone never shortens, so the ESC behind 10240 letters must still come out. The
        // notice is exactly 200 long, ellipsis included.
        const QString text = QString(10 * 1024, QLatin1Char('x')) + QStringLiteral("\x1b");
        QCOMPARE(ForeignText::escapedForLog(text), QString(10 * 1024, QLatin1Char('x')) + QStringLiteral("\\x1b"));
        const QString notice = ForeignText::forNotice(text, 200);
        QCOMPARE(notice.size(), 200);
        QVERIFY(notice.endsWith(QChar(0x2026)));
    }
};

QUELVAR_TEST(ForeignTextTest);
#include "ForeignTextTest.moc"
