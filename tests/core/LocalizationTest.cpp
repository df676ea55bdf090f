#include "core/Localization.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QTest>

using namespace quelvar;

class LocalizationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        Localization::setPseudoLocalization(false);
        Localization::setBundle(StringTable::load(QStringLiteral("en")), QLocale(QStringLiteral("en")));
    }

    void fillsPlaceholdersOnceInTheSelectedLocale()
    {
        Localization::setBundle(StringTable(QStringLiteral("cs"), {{QStringLiteral("k"), QStringLiteral("%2 z %1 (%3)")}}),
                                QLocale(QStringLiteral("cs")));
        QCOMPARE(L(QStringLiteral("k"), 1234567, QStringLiteral("%1"), 2.5), QStringLiteral("%1 z 1\u00a0234\u00a0567 (2,5)"));
    }

    void missingKeyIsLoggedAndShownBare()
    {
        test::LogCapture log;
        QCOMPARE(L(QStringLiteral("no.such_key"), 42), QStringLiteral("no.such_key"));
        QVERIFY(log.contains(QStringLiteral("Missing localization for key: no.such_key"), LogLevel::error));
    }

    void pseudoLocalizationShowsKeyAndArguments()
    {
        Localization::setPseudoLocalization(true);
        QCOMPARE(L(QStringLiteral("duration.until"), QStringLiteral("08:30")), QStringLiteral("duration.until(08:30)"));
        QCOMPARE(L(QStringLiteral("duration.1h")), QStringLiteral("duration.1h"));
    }

    void parsesTableLines()
    {
        QStringList errors;
        const auto texts = StringTable::parse(QStringLiteral("# comment\n a.b = One\\nTwo \n\nbroken line\nc = x = y\n"), &errors);
        QCOMPARE(texts.value(QStringLiteral("a.b")), QStringLiteral("One\nTwo"));
        QCOMPARE(texts.value(QStringLiteral("c")), QStringLiteral("x = y"));
        QCOMPARE(errors.size(), 1);
    }
};

QUELVAR_TEST(LocalizationTest);
#include "LocalizationTest.moc"
