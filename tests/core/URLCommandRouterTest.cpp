/*
 * Checks how an address becomes a URLCommand, without running the command. Rows in parse_data()
 * pair an address with the command expected, built by the small helpers above the class, and
 * parse() compares the two field by field. The rows settle what the host selects, how the query is
 * split and decoded, and which item wins when several are given. A value that cannot be used is
 * kept as text in the result, so that a caller can report it. schemeOf() is tested separately,
 * with the letter case of the scheme kept.
 */
#include "core/URLCommandRouter.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

namespace {

// The three helpers leave the fields they do not name at their defaults. parse() compares those as
// well, so a stray word or text in the result fails the row.
URLCommand activate(URLActivation activation) { return {URLCommand::Kind::activate, activation, {}}; }
URLCommand toggle(URLActivation activation) { return {URLCommand::Kind::toggle, activation, {}}; }
URLCommand unknown(const QString& word) { return {URLCommand::Kind::unknown, {}, word}; }

} // namespace

Q_DECLARE_METATYPE(quelvar::URLCommand)

class URLCommandRouterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parse_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<URLCommand>("expected");
        using A = URLActivation;
        // No query means no limit on the time, not an error.
        QTest::newRow("bare activate") << "mirtel://activate" << activate(A::makeIndefinite());
        QTest::newRow("seconds") << "mirtel://activate?duration=90" << activate(A::makeDuration(90));
        QTest::newRow("fraction") << "mirtel://activate?duration=1.5" << activate(A::makeDuration(1.5));
        // The longest duration accepted: 10 x 365.25 x 86400 = 315576000 s. One second more,
        // 315576001, is among the invalid ones below.
        QTest::newRow("ten years") << "mirtel://activate?duration=315576000" << activate(A::makeDuration(315576000));
        // Nothing from the query reaches the result, so even the valid duration leaves the
        // activation at its default.
        QTest::newRow("deactivate ignores arguments") << "mirtel://deactivate?duration=5"
                                                      << URLCommand{URLCommand::Kind::deactivate, {}, {}};
        QTest::newRow("fragment is not the query") << "mirtel://activate#duration=5" << activate(A::makeIndefinite());
        // Only the host part between '@' and ':' is the command word.
        QTest::newRow("user and port are not the host") << "mirtel://me@activate:80?duration=5" << activate(A::makeDuration(5));

        // Words are compared with their letter case; no host is the empty word.
        QTest::newRow("capital word") << "mirtel://Activate" << unknown("Activate");
        // Without "//" the address has no host; "activate" is then a path and does not count as
        // the word.
        QTest::newRow("no host") << "mirtel:activate" << unknown("");
        QTest::newRow("empty host") << "mirtel://?duration=5" << unknown("");
        QTest::newRow("other word") << "mirtel://sleep" << unknown("sleep");
        // %69 is the letter i. The host is decoded before it is compared, so the word is
        // "activate".
        QTest::newRow("percent-encoded word") << "mirtel://act%69vate" << activate(A::makeIndefinite());

        // Invalid durations keep their raw (decoded) text.
        for (const char* raw : {"0", "-5", "abc", "", "inf", "nan", "1e400", "1e300", " 30", "+5", "1,5", "315576001"})
            QTest::addRow("invalid duration '%s'", raw)
                << QStringLiteral("mirtel://activate?duration=") + QString::fromLatin1(raw).replace(QStringLiteral(" "), QStringLiteral("%20"))
                << activate(A::makeInvalidDuration(QString::fromLatin1(raw)));

        // Precedence: profile, then duration, then until.
        QTest::newRow("profile wins") << "mirtel://activate?duration=60&profile=Work" << activate(A::makeProfile("Work"));
        // A duration that cannot be read still takes its place in the order. Falling through to
        // until would hide the mistake.
        QTest::newRow("bad duration wins over until") << "mirtel://activate?duration=abc&until=10:00"
                                                     << activate(A::makeInvalidDuration("abc"));
        // The time is handed on as text; this step neither checks it nor works out a date.
        QTest::newRow("until") << "mirtel://activate?until=7:30" << activate(A::makeUntil("7:30"));
        // %20 becomes a space, but '+' stays a plus, unlike in form encoding.
        QTest::newRow("decoded profile, plus kept") << "mirtel://activate?profile=Deep%20Work+1" << activate(A::makeProfile("Deep Work+1"));
        // "profile=" has a value, the empty one, and therefore counts as given. "profile" without
        // '=' has none and removes the item instead.
        QTest::newRow("empty profile is a profile") << "mirtel://activate?profile=" << activate(A::makeProfile(""));

        // A U+FEFF that opens a name or a value belongs to it, as anywhere else.
        QTest::newRow("profile opening with U+FEFF") << "mirtel://activate?profile=%EF%BB%BFWork"
                                                     << activate(A::makeProfile(QStringLiteral("\uFEFFWork")));
        // The mark is kept in the value, so the text is not a plain number and comes back as an
        // invalid duration with the mark in it.
        QTest::newRow("duration opening with U+FEFF") << "mirtel://activate?duration=%EF%BB%BF60"
                                                      << activate(A::makeInvalidDuration(QStringLiteral("\uFEFF60")));
        // The name with the mark in front is not "profile", so that item is ignored and the
        // duration applies.
        QTest::newRow("name opening with U+FEFF is another name")
            << "mirtel://activate?%EF%BB%BFprofile=Work&duration=60" << activate(A::makeDuration(60));
        // Bytes that are no UTF-8 become U+FFFD, a sequence cut at the end included; nothing is dropped.
        QTest::newRow("invalid UTF-8 replaced") << "mirtel://activate?profile=%FFWork%E2%82"
                                                << activate(A::makeProfile(QStringLiteral("\uFFFDWork\uFFFD\uFFFD")));
        // A '%' is an escape only before two hexadecimal digits; any other '%' is itself.
        QTest::newRow("stray '%' makes another name") << "mirtel://activate?%G0rofile=Work" << activate(A::makeIndefinite());
        // Each pair holds the raw text and its decoded form. In "%%41" the first '%' is followed
        // by "%4" and stays, then %41 becomes A, giving "%A". In "%25%2" the decoded '%' is not
        // read again together with what follows, giving "%%2".
        for (const auto& [raw, text] : {std::pair{u"%zz", u"%zz"}, std::pair{u"a% 0", u"a% 0"}, std::pair{u"%%41", u"%A"},
                 std::pair{u"%\u00e91", u"%\u00e91"}, std::pair{u"100%", u"100%"}, std::pair{u"%4", u"%4"}, std::pair{u"%25%2", u"%%2"}})
            QTest::addRow("stray '%%' in '%s'", qPrintable(QString::fromUtf16(raw)))
                << QStringLiteral("mirtel://activate?profile=") + QString::fromUtf16(raw) << activate(A::makeProfile(QString::fromUtf16(text)));

        // Items apply in order: a later value replaces, an item without a value removes.
        QTest::newRow("later wins") << "mirtel://activate?duration=60&duration=120" << activate(A::makeDuration(120));
        // The second item takes back the 60 s, which leaves an activation without a limit.
        QTest::newRow("value-less removes") << "mirtel://activate?duration=60&duration" << activate(A::makeIndefinite());
        // Removing a profile that was not set does nothing, and it does not count as a profile
        // when the order of precedence is applied.
        QTest::newRow("removed then set") << "mirtel://activate?profile&duration=60" << activate(A::makeDuration(60));
        QTest::newRow("empty items") << "mirtel://activate?&&duration=60&" << activate(A::makeDuration(60));

        // Toggling reads the duration only.
        QTest::newRow("toggle with profile") << "mirtel://toggle?profile=Work" << toggle(A::makeIndefinite());
        QTest::newRow("toggle with until") << "mirtel://toggle?until=7:30" << toggle(A::makeIndefinite());
        // The profile would win under activate; here it is passed over and the duration is used.
        QTest::newRow("toggle with duration") << "mirtel://toggle?profile=Work&duration=30" << toggle(A::makeDuration(30));
        // The bad value is reported as such and does not turn into a toggle without a limit.
        QTest::newRow("toggle with bad duration") << "mirtel://toggle?duration=0" << toggle(A::makeInvalidDuration("0"));
    }

    // Comparing field by field makes a failure name the part that differs. The kinds are cast to
    // int so that QCOMPARE can print them.
    void parse()
    {
        QFETCH(QString, url);
        QFETCH(URLCommand, expected);
        const URLCommand command = URLCommandRouter::parse(url);
        QCOMPARE(int(command.kind), int(expected.kind));
        QCOMPARE(int(command.activation.kind), int(expected.activation.kind));
        QCOMPARE(command.activation.seconds, expected.activation.seconds);
        QCOMPARE(command.activation.text, expected.activation.text);
        QCOMPARE(command.word, expected.word);
    }

    void scheme_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ours") << "mirtel://activate" << "mirtel";
        QTest::newRow("case kept") << "MIRTEL://activate" << "MIRTEL";
        // Only what stands before the first colon is the scheme; the same letters later in the
        // address do not make it ours.
        QTest::newRow("other") << "https://example.org/mirtel://x" << "https";
        // A null QString stands for "no scheme" in the expected column, which scheme() turns into
        // a check for an empty optional.
        QTest::newRow("none") << "activate" << QString();
    }

    void scheme()
    {
        QFETCH(QString, url);
        QFETCH(QString, expected);
        QCOMPARE(URLCommandRouter::schemeOf(url).value_or(QString()), expected);
        // Needed beside the comparison above, because QString treats null and empty as equal: an
        // optional holding an empty string would pass that one.
        QCOMPARE(URLCommandRouter::schemeOf(url).has_value(), !expected.isNull());
    }
};

QUELVAR_TEST(URLCommandRouterTest);
#include "URLCommandRouterTest.moc"
