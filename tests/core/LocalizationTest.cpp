/*
 * Checks how texts are looked up and filled in, how table lines are parsed, how a system language
 * is resolved, and how a language switch changes table and locale. Localization keeps its table,
 * locale, table root and language provider as state shared by the whole process, so each test
 * installs what it needs and cleanup puts the English state back. The switching tests set the
 * provider first, then start counting notifications and log lines, and only then call
 * updateBundle.
 */
#include "core/Localization.h"
#include "foundation/NotificationCenter.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quelvar;

namespace {

// Counts the language-change notifications posted while it lives.
class LanguageChangeCounter {
public:
    LanguageChangeCounter()
        : m_observation(NotificationCenter::shared(),
                        NotificationCenter::shared().addObserver(Localization::languageChanged,
                                                                 [this](const Notification&) { ++m_count; }))
    {
    }
    int count() const { return m_count; }

private:
    // Declared before the observation, so it is initialized before the observer is registered and
    // destroyed after the observation has ended.
    int m_count = 0;
    NotificationObservation m_observation;
};

} // namespace

class LocalizationTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls this after each test function and each data row, also after a failed one. The
    // table root is reset before the load because the load reads it; in the other order, English
    // would be looked for in a test's temporary directory.
    void cleanup()
    {
        Localization::setPseudoLocalization(false);
        Localization::setTableRoot({});
        Localization::setPreferredLanguagesProvider({});
        Localization::setBundle(StringTable::load(QStringLiteral("en"), Localization::tableRoot()), QLocale(QStringLiteral("en")));
    }

    void fillsPlaceholdersOnceInTheSelectedLocale()
    {
        // The second argument is itself the text "%1". Filled in one pass, it stays as it is;
        // chained QString::arg calls would take it for a placeholder and put 2.5 there. The Czech
        // locale gives the decimal comma in "2,5".
        Localization::setBundle(StringTable(QStringLiteral("cs"), {{QStringLiteral("k"), QStringLiteral("%2 z %1 (%3)")}}),
                                QLocale(QStringLiteral("cs")));
        QCOMPARE(L(QStringLiteral("k"), 1234567, QStringLiteral("%1"), 2.5), QStringLiteral("%1 z 1234567 (2,5)"));
    }

    // A key one language lacks shows bare in that language, without its arguments, and logs once
    // per lookup.
    void missingKeyIsLoggedAndShownBare()
    {
        // The table has one unrelated key, so each lookup below misses.
        Localization::setBundle(StringTable(QStringLiteral("cs"), {{QStringLiteral("only.en"), QStringLiteral("x")}}),
                                QLocale(QStringLiteral("cs")));
        test::LogCapture log;
        QCOMPARE(L(QStringLiteral("error.assertion_failed"), -536870199), QStringLiteral("error.assertion_failed"));
        QCOMPARE(L(QStringLiteral("error.assertion_failed")), QStringLiteral("error.assertion_failed"));
        QVERIFY(log.contains(QStringLiteral("Missing localization for key: error.assertion_failed"), LogLevel::error));
        QCOMPARE(log.count(QStringLiteral("Missing localization for key: error.assertion_failed")), 2);
    }

    void pseudoLocalizationShowsKeyAndArguments()
    {
        // Arguments go in parentheses after the key, and a key without arguments gets no
        // parentheses. No table text is needed for either.
        Localization::setPseudoLocalization(true);
        QCOMPARE(L(QStringLiteral("duration.until"), QStringLiteral("08:30")), QStringLiteral("duration.until(08:30)"));
        QCOMPARE(L(QStringLiteral("duration.1h")), QStringLiteral("duration.1h"));
    }

    void parsesTableLines()
    {
        QStringList errors;
        // The doubled backslash puts a literal backslash and n into the table line, which the
        // parser turns into a line break. Spaces around key and value are dropped, and only the
        // first equals sign separates, so c gets "x = y". The comment and the blank line are
        // skipped silently; "broken line" has no equals sign and is the one error.
        const auto texts = StringTable::parse(QStringLiteral("# comment\n a.b = One\\nTwo \n\nbroken line\nc = x = y\n"), &errors);
        QCOMPARE(texts.value(QStringLiteral("a.b")), QStringLiteral("One\nTwo"));
        QCOMPARE(texts.value(QStringLiteral("c")), QStringLiteral("x = y"));
        QCOMPARE(errors.size(), 1);
    }

    void resolvesSystemLanguageCode_data()
    {
        QTest::addColumn<QStringList>("preferred");
        QTest::addColumn<QStringList>("supported");
        QTest::addColumn<QString>("expected");
        const QStringList ours{QStringLiteral("cs"), QStringLiteral("en")};
        // The user's order decides: de-DE is passed over as unsupported, and cs-CZ comes before
        // en-US.
        QTest::newRow("first supported in order") << QStringList{"de-DE", "cs-CZ", "en-US"} << ours << "cs";
        // The fallback is returned as given, without being checked against the supported list.
        QTest::newRow("none supported: fallback, even unsupported") << QStringList{"de-DE", "fr-FR"} << ours << "fallback";
        QTest::newRow("no preferred languages") << QStringList{} << ours << "fallback";
        // The language ends at the underscore too, so territory and encoding are ignored.
        QTest::newRow("POSIX form") << QStringList{"cs_CZ.UTF-8"} << ours << "cs";
        QTest::newRow("bare code, other case") << QStringList{"fr", "EN"} << ours << "en";
        // The CS here is a region. Only the language part, en, is compared, and that is not in the
        // list.
        QTest::newRow("region is not a match") << QStringList{"en-CS"} << QStringList{"cs"} << "fallback";
        // QLocale would turn the unknown language into "C"; read from the text it stays "xx".
        QTest::newRow("unknown language") << QStringList{"xx-YY", "en"} << QStringList{"xx", "en"} << "xx";
        // Nothing stands before the hyphen, so there is no language part to compare and the whole
        // "-x" is used.
        QTest::newRow("no language subtag: the identifier itself") << QStringList{"-x"} << QStringList{"-x"} << "-x";
    }

    void resolvesSystemLanguageCode()
    {
        QFETCH(QStringList, preferred);
        QFETCH(QStringList, supported);
        QFETCH(QString, expected);
        QCOMPARE(Localization::resolvedSystemLanguageCode(preferred, supported, QStringLiteral("fallback")), expected);
    }

    // Each switch selects the table and the locale of its language and announces itself once.
    void switchesLanguage_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<QStringList>("systemLanguages");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QLocale::Language>("localeLanguage");
        const QStringList czechFirst{"cs-CZ", "en-US"};
        // The system languages of the two explicit rows deliberately name the other language, so a
        // switch that followed the system would fail.
        QTest::newRow("cs") << AppLanguage::cs << QStringList{"en-US"} << "cs" << QLocale::Czech;
        QTest::newRow("en") << AppLanguage::en << czechFirst << "en" << QLocale::English;
        QTest::newRow("system, Czech first") << AppLanguage::system << czechFirst << "cs" << QLocale::Czech;
        QTest::newRow("system, German then English") << AppLanguage::system << QStringList{"de-DE", "en-GB"} << "en"
                                                      << QLocale::English;
        // With nothing supported, table and locale both become English; the locale does not stay
        // German.
        QTest::newRow("system, nothing supported") << AppLanguage::system << QStringList{"de-DE"} << "en"
                                                   << QLocale::English;
    }

    void switchesLanguage()
    {
        QFETCH(AppLanguage, language);
        QFETCH(QStringList, systemLanguages);
        QFETCH(QString, table);
        QFETCH(QLocale::Language, localeLanguage);
        // Must be installed before the switch, because the system choice is resolved from this
        // list. It captures a copy, so the function stays valid after this test has returned.
        Localization::setPreferredLanguagesProvider([systemLanguages] { return systemLanguages; });
        LanguageChangeCounter changes;
        test::LogCapture log;

        Localization::updateBundle(language);

        QCOMPARE(changes.count(), 1);
        QCOMPARE(Localization::bundle().languageCode(), table);
        QCOMPARE(Localization::locale().language(), localeLanguage);
        // A language code alone could belong to an empty table; finding a real key shows that the
        // texts were loaded.
        QVERIFY(Localization::bundle().find(QStringLiteral("app.system_name.legacy")));
        QVERIFY(log.texts(QStringLiteral("Localization")).isEmpty());
    }

    // Without a table for the language, the development-language table is shown while the locale
    // still follows the chosen language; only a language the user picked explicitly is logged.
    void missingTableFallsBackToMainTable_data()
    {
        QTest::addColumn<AppLanguage>("language");
        QTest::addColumn<bool>("logged");
        QTest::newRow("explicit") << AppLanguage::cs << true;
        QTest::newRow("system") << AppLanguage::system << false;
    }

    void missingTableFallsBackToMainTable()
    {
        QFETCH(AppLanguage, language);
        QFETCH(bool, logged);
        // A table root with English only, so Czech is a supported language whose table cannot be
        // found.
        QTemporaryDir root;
        QVERIFY(QDir(root.path()).mkpath(QStringLiteral("en")));
        QFile english(root.filePath(QStringLiteral("en/app.strings")));
        QVERIFY(english.open(QIODevice::WriteOnly));
        english.write("greeting = Hello\n");
        // Closing writes the buffered line to disk before updateBundle reads the file.
        english.close();
        Localization::setTableRoot(root.path());
        // Makes the system row resolve to Czech as well, so both rows miss the same table and
        // differ only in whether the language was picked explicitly.
        Localization::setPreferredLanguagesProvider([] { return QStringList{QStringLiteral("cs-CZ")}; });
        // Confirms the starting condition: if a Czech table were found, the fallback would not be
        // exercised.
        QVERIFY(!Localization::lprojBundle(QStringLiteral("cs")));
        LanguageChangeCounter changes;
        test::LogCapture log;

        Localization::updateBundle(language);

        QCOMPARE(L(QStringLiteral("greeting")), QStringLiteral("Hello"));
        QCOMPARE(Localization::locale().language(), QLocale::Czech);
        QCOMPARE(changes.count(), 1);
        const QString line = QStringLiteral("Missing cs.lproj bundle — falling back to main bundle");
        QCOMPARE(log.contains(line, LogLevel::error), logged);
        // Counts all lines of this category, so the explicit row allows no second message and the
        // system row allows none at any level.
        QCOMPARE(log.texts(QStringLiteral("Localization")).size(), logged ? 1 : 0);
    }
};

QUELVAR_TEST(LocalizationTest);
#include "LocalizationTest.moc"
