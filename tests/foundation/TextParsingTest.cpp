/*
 * Runs the integer parser and the double parser over one table of texts and compares each result
 * with what the row expects. Qt Test calls the slot ending in _data first, then the slot of the
 * same name once for every row. A row holds a text and two expected values, so a text that is a
 * number but no integer needs no table of its own.
 */
#include "foundation/TextParsing.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

class TextParsingTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // An invalid QVariant stands for "absent".
    void parsesOnlyWholeCLocaleNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QVariant>("integer");
        QTest::addColumn<QVariant>("number");

        const QVariant absent;
        QTest::newRow("integer") << "42" << QVariant(qint64(42)) << QVariant(42.0);
        QTest::newRow("negative") << "-7" << QVariant(qint64(-7)) << QVariant(-7.0);
        // A double cannot hold 2^63 - 1, so this literal rounds to 2^63. This row and the next
        // therefore expect the same double, while only this one has an integer.
        QTest::newRow("largest integer") << "9223372036854775807" << QVariant(qint64(9223372036854775807LL))
                                         << QVariant(9223372036854775807.0);
        QTest::newRow("integer overflow") << "9223372036854775808" << absent << QVariant(9223372036854775808.0);
        QTest::newRow("fraction") << "3.25" << absent << QVariant(3.25);
        QTest::newRow("exponent") << "-1e3" << absent << QVariant(-1000.0);
        // The largest double is about 1.8e308. A text beyond it must come back as absent, not as
        // infinity.
        QTest::newRow("double overflow") << "1e400" << absent << absent;
        QTest::newRow("empty") << "" << absent << absent;
        QTest::newRow("leading space") << " 42" << absent << absent;
        QTest::newRow("trailing space") << "42 " << absent << absent;
        QTest::newRow("leading plus") << "+42" << absent << absent;
        QTest::newRow("thousands separator") << "1,000" << absent << absent;
        QTest::newRow("decimal comma") << "3,5" << absent << absent;
        QTest::newRow("trailing text") << "12abc" << absent << absent;
        QTest::newRow("full-width digit") << QString::fromUtf8("4\uFF12") << absent << absent;
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("\u0661\u0662") << absent << absent;
        QTest::newRow("nan") << "nan" << absent << absent;
        QTest::newRow("inf") << "inf" << absent << absent;
        QTest::newRow("negative infinity") << "-infinity" << absent << absent;
        QTest::newRow("hex integer") << "0x1A" << absent << absent;
        QTest::newRow("hex float") << "0x1p3" << absent << absent;
    }
    void parsesOnlyWholeCLocaleNumbers()
    {
        QFETCH(QString, text);
        QFETCH(QVariant, integer);
        QFETCH(QVariant, number);

        const std::optional<qint64> parsedInteger = TextParsing::parseInteger(text);
        // Presence is compared before the value, so a text wrongly accepted fails here and the
        // optional is dereferenced only when it holds something.
        QCOMPARE(parsedInteger.has_value(), integer.isValid());
        if (parsedInteger)
            QCOMPARE(*parsedInteger, integer.toLongLong());

        const std::optional<double> parsedNumber = TextParsing::parseDouble(text);
        QCOMPARE(parsedNumber.has_value(), number.isValid());
        if (parsedNumber)
            QCOMPARE(*parsedNumber, number.toDouble());
    }
};

QUELVAR_TEST(TextParsingTest);
#include "TextParsingTest.moc"
