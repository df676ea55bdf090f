#include "core/Localization.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace quelvar;
using test::writeFile;

// The shipped string tables: every language holds the same keys with the same placeholders, no
// key is defined twice, no line is malformed, no text names another system's tools or places,
// and every key the code looks up literally exists.
namespace {

struct LanguageTable {
    QString code;
    QHash<QString, QString> texts;
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// The table of every language folder under `root`; malformed lines and keys defined twice (in one
// file or across the files of a language) are added to `faults`.
QList<LanguageTable> readTables(const QString& root, QStringList& faults)
{
    QList<LanguageTable> tables;
    const QDir rootDir(root);
    for (const QString& code : rootDir.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        LanguageTable table{code, {}};
        QHash<QString, QString> fileOfKey;
        const QDir folder(rootDir.filePath(code));
        for (const QString& name : folder.entryList({QStringLiteral("*.strings")}, QDir::Files, QDir::Name)) {
            const QString file = code + u'/' + name;
            QFile input(folder.filePath(name));
            if (!input.open(QIODevice::ReadOnly)) {
                faults.append(file + QStringLiteral(": unreadable"));
                continue;
            }
            QStringList errors;
            const QHash<QString, QString> texts = StringTable::parse(QString::fromUtf8(input.readAll()), &errors);
            for (const QString& error : std::as_const(errors))
                faults.append(file + QStringLiteral(": ") + error);
            for (const QString& key : sorted(texts.keys())) {
                if (fileOfKey.contains(key))
                    faults.append(QStringLiteral("%1: key %2 is already defined in %3").arg(file, key, fileOfKey[key]));
                fileOfKey.insert(key, file);
                table.texts.insert(key, texts[key]);
            }
        }
        tables.append(table);
    }
    return tables;
}

// The placeholders %1…%99 a text uses.
QStringList placeholders(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("%(\\d{1,2})"));
    QSet<QString> found;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(text))
        found.insert(QStringLiteral("%") + QString::number(match.captured(1).toInt()));
    return sorted(found.values());
}

// Every table compared with the development language's: keys the one lacks and the other has,
// and keys whose texts use different placeholders.
QStringList compareTables(const QList<LanguageTable>& tables)
{
    QStringList faults;
    const auto reference = std::find_if(tables.cbegin(), tables.cend(), [](const LanguageTable& table) {
        return table.code == QLatin1String(Localization::kDevelopmentLanguage);
    });
    if (reference == tables.cend())
        return {QStringLiteral("no table of the development language")};
    const auto missing = [](const LanguageTable& in, const LanguageTable& from) {
        QStringList keys;
        for (auto it = from.texts.cbegin(); it != from.texts.cend(); ++it) {
            if (!in.texts.contains(it.key()))
                keys.append(it.key());
        }
        return sorted(keys);
    };
    for (const LanguageTable& table : tables) {
        if (table.code == reference->code)
            continue;
        if (const QStringList keys = missing(table, *reference); !keys.isEmpty())
            faults.append(QStringLiteral("%1 lacks: %2").arg(table.code, keys.join(QStringLiteral(", "))));
        if (const QStringList keys = missing(*reference, table); !keys.isEmpty())
            faults.append(QStringLiteral("%1 lacks: %2").arg(reference->code, keys.join(QStringLiteral(", "))));
        for (const QString& key : sorted(table.texts.keys())) {
            if (!reference->texts.contains(key))
                continue;
            const QStringList ours = placeholders(table.texts[key]);
            const QStringList theirs = placeholders(reference->texts[key]);
            if (ours != theirs)
                faults.append(QStringLiteral("%1: placeholders differ (%2: %3, %4: %5)")
                                  .arg(key, reference->code, theirs.join(u' '), table.code, ours.join(u' ')));
        }
    }
    return faults;
}

// Percent signs spaced the one way each language writes them ("20%" in English, "20 %" in Czech),
// so that no two notices of a language disagree.
QStringList percentSpacing(const QList<LanguageTable>& tables)
{
    static const QHash<QString, bool> spacedIn{{QStringLiteral("en"), false}, {QStringLiteral("cs"), true}};
    // A number or placeholder, then the sign with or without a space; not a placeholder "%2".
    static const QRegularExpression spaced(QStringLiteral("\\d[ \\x{00A0}]%(?!\\d)"));
    static const QRegularExpression unspaced(QStringLiteral("\\d%(?!\\d)"));
    QStringList faults;
    for (const LanguageTable& table : tables) {
        const auto spacing = spacedIn.constFind(table.code);
        if (spacing == spacedIn.cend())
            continue;
        const QRegularExpression& wrong = *spacing ? unspaced : spaced;
        for (const QString& key : sorted(table.texts.keys())) {
            if (wrong.match(table.texts[key]).hasMatch())
                faults.append(QStringLiteral("%1: %2 spaces its percent sign otherwise").arg(table.code, key));
        }
    }
    return faults;
}

// Words no text a user sees may hold: they send a Linux user after tools and places this system
// does not have, or show an error code, which here would be a number the program made up rather
// than one a service gave. Letter case is ignored; "Mac " keeps its space so that "machine"
// passes.
const QList<QRegularExpression>& foreignWords()
{
    static const QList<QRegularExpression> words{
        QRegularExpression(QStringLiteral("pmset"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("macOS"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("\\bMac "), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("menu[ -]bar"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("\\bpanel\\w* nabídek"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("\\bsudo\\b|System Events|OSStatus|Sparkle|IOKit"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("error code|kód chyby"), QRegularExpression::CaseInsensitiveOption),
    };
    return words;
}

// Every text of every table that holds one of the foreign words, except the keys in `exempt`.
QStringList foreignWordFaults(const QList<LanguageTable>& tables, const QSet<QString>& exempt = {})
{
    QStringList faults;
    for (const LanguageTable& table : tables) {
        for (const QString& key : sorted(table.texts.keys())) {
            if (exempt.contains(key))
                continue;
            for (const QRegularExpression& word : foreignWords()) {
                if (const QRegularExpressionMatch match = word.match(table.texts[key]); match.hasMatch())
                    faults.append(QStringLiteral("%1: %2 says \"%3\"").arg(table.code, key, match.captured()));
            }
        }
    }
    return faults;
}

// Keys passed to L() or localizedFormat() as a literal, in any of these spellings:
//   L("key"   L(u"key"_s   L(QStringLiteral("key")   L(QString::fromUtf8("key")   L(QString::fromLatin1("key")
// A literal followed by "+" is the prefix of a key built at run time ("settings.icon." + style):
// `prefixes` receives those, and some key of every table must begin with each. A key built
// entirely at run time (a stored localisation key) is not seen here; those lookups are covered by
// the tests of their owners.
QStringList literalKeys(const QString& source, QStringList* prefixes = nullptr)
{
    static const QString call = QStringLiteral("\\b(?:L|localizedFormat)\\(\\s*");
    // Keys are dotted lower snake case words; anything else in quotes (a placeholder in a comment)
    // is not a key.
    static const QString wrapped = QStringLiteral("(?:QStringLiteral|QString::fromUtf8|QString::fromLatin1)\\(\\s*\"([A-Za-z0-9_.]+)\"\\s*\\)");
    static const QString bare = QStringLiteral("u?\"([A-Za-z0-9_.]+)\"(?:_s)?");
    // Group 1 or 2 is the literal; group 3 is what follows it: "," or ")" for a whole key, "+" for
    // a prefix.
    static const QRegularExpression pattern(call + QStringLiteral("(?:") + wrapped + u'|' + bare + QStringLiteral(")\\s*([,)+])"));
    QStringList keys;
    for (const QRegularExpressionMatch& match : pattern.globalMatch(source)) {
        const QString literal = match.captured(1).isEmpty() ? match.captured(2) : match.captured(1);
        if (match.captured(3) == QLatin1String("+")) {
            if (prefixes)
                prefixes->append(literal);
        } else {
            keys.append(literal);
        }
    }
    return keys;
}

// Literal keys of every source file (C++ and QML) under `folder`, each with the first file using
// it; key prefixes likewise in `prefixes`.
QHash<QString, QString> literalKeysInSources(const QString& folder, QHash<QString, QString>& prefixes)
{
    QHash<QString, QString> fileOfKey;
    QDirIterator it(folder, {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.qml")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString relative = QDir(folder).relativeFilePath(path);
        QStringList filePrefixes;
        for (const QString& key : literalKeys(QString::fromUtf8(file.readAll()), &filePrefixes)) {
            if (!fileOfKey.contains(key))
                fileOfKey.insert(key, relative);
        }
        for (const QString& prefix : std::as_const(filePrefixes)) {
            if (!prefixes.contains(prefix))
                prefixes.insert(prefix, relative);
        }
    }
    return fileOfKey;
}

} // namespace

class StringTablesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shippedTablesAreComplete()
    {
        QStringList faults;
        const QList<LanguageTable> tables = readTables(QStringLiteral(":/strings"), faults);
        QStringList codes;
        for (const LanguageTable& table : tables)
            codes.append(table.code);
        QVERIFY2(codes.contains(QStringLiteral("en")) && codes.contains(QStringLiteral("cs")), qPrintable(codes.join(u' ')));
        faults += compareTables(tables);
        faults += percentSpacing(tables);
        faults += foreignWordFaults(tables);

        QHash<QString, QString> prefixes;
        const QHash<QString, QString> used = literalKeysInSources(QStringLiteral(QUELVAR_SOURCE_DIR "/src"), prefixes);
        // Guards the scan itself: a wrong folder or pattern would otherwise pass with nothing found.
        QVERIFY(used.contains(QStringLiteral("app.system_name.legacy")));
        for (const QString& key : sorted(used.keys())) {
            for (const LanguageTable& table : tables) {
                if (!table.texts.contains(key))
                    faults.append(QStringLiteral("%1 uses %2, which %3 lacks").arg(used[key], key, table.code));
            }
        }
        for (const QString& prefix : sorted(prefixes.keys())) {
            for (const LanguageTable& table : tables) {
                const QStringList keys = table.texts.keys();
                if (std::none_of(keys.cbegin(), keys.cend(), [&](const QString& key) { return key.startsWith(prefix); }))
                    faults.append(QStringLiteral("%1 builds keys from %2, and %3 has none").arg(prefixes[prefix], prefix, table.code));
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The checks find each kind of fault and name it, so a broken table cannot pass unnoticed.
    void reportsEveryFault()
    {
        QTemporaryDir root;
        writeFile(root.filePath(QStringLiteral("en/a.strings")), "shared = %1 of %2\nonly.en = E\nbroken line\n");
        writeFile(root.filePath(QStringLiteral("en/b.strings")), "only.en = again\n");
        writeFile(root.filePath(QStringLiteral("cs/a.strings")), "shared = %2 z %3\nonly.cs = C\nbare = %1%\nspaced = 10 %\n");
        // A placeholder after a spaced sign is no percent sign of its own.
        writeFile(root.filePath(QStringLiteral("en/c.strings")), "spaced = 10 %\nbare = %1% or %1 %1\n");
        // Words of another system, in any letter case; a machine is no "Mac ".
        writeFile(root.filePath(QStringLiteral("en/d.strings")),
                  "tool = Run PMSET first\nsystem = Needs macOS\nmodel = This Mac is ready\nbar = Shown in the Menu bar\nfine = The machine sleeps\n"
                  "grant = Asks Sudo (error code -600)\n");
        writeFile(root.filePath(QStringLiteral("cs/d.strings")),
                  "tool = x\nsystem = x\nmodel = x\nbar = Ikona na panelu nabídek\nfine = Panel nabídek\ngrant = Selhalo (kód chyby 5)\n");
        QStringList faults;
        const QList<LanguageTable> tables = readTables(root.path(), faults);
        faults += compareTables(tables);
        faults += percentSpacing(tables);
        faults += foreignWordFaults(tables, {QStringLiteral("fine")});
        QCOMPARE(faults, (QStringList{
                             "en/a.strings: line 3: expected \"key = text\"",
                             "en/b.strings: key only.en is already defined in en/a.strings",
                             "cs lacks: only.en",
                             "en lacks: only.cs",
                             "shared: placeholders differ (en: %1 %2, cs: %2 %3)",
                             "cs: bare spaces its percent sign otherwise",
                             "en: spaced spaces its percent sign otherwise",
                             "cs: bar says \"panelu nabídek\"",
                             "cs: grant says \"kód chyby\"",
                             "en: bar says \"Menu bar\"",
                             "en: grant says \"Sudo\"",
                             "en: grant says \"error code\"",
                             "en: model says \"Mac \"",
                             "en: system says \"macOS\"",
                             "en: tool says \"PMSET\"",
                         }));
    }

    void findsLiteralKeys_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("prefixes");
        QTest::newRow("plain") << "return L(\"menu.quit\");" << QStringList{"menu.quit"} << QStringList{};
        QTest::newRow("QStringLiteral with arguments") << "L( QStringLiteral(\"a.b\"), n)" << QStringList{"a.b"} << QStringList{};
        QTest::newRow("u literal") << "L(u\"a.c\"_s)" << QStringList{"a.c"} << QStringList{};
        QTest::newRow("fromUtf8") << "L(QString::fromUtf8(\"a.d\"))" << QStringList{"a.d"} << QStringList{};
        QTest::newRow("localizedFormat") << "localizedFormat(QStringLiteral(\"a.e\"), {1})" << QStringList{"a.e"} << QStringList{};
        QTest::newRow("several, other calls ignored")
            << "URL(\"x\"); L(\"k1\") + L(\"k2\"); log.error(\"Missing\"); qL(\"no\")" << QStringList{"k1", "k2"} << QStringList{};
        QTest::newRow("built at run time") << "L(profile.localizationKey)" << QStringList{} << QStringList{};
        QTest::newRow("prefix of a built key")
            << "L(QStringLiteral(\"settings.icon.\") + rawValue()); L(u\"a.f\"_s + x)" << QStringList{} << QStringList{"settings.icon.", "a.f"};
    }

    void findsLiteralKeys()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, prefixes);
        QStringList foundPrefixes;
        QCOMPARE(literalKeys(source, &foundPrefixes), keys);
        QCOMPARE(foundPrefixes, prefixes);
    }
};

QUELVAR_TEST(StringTablesTest);
#include "StringTablesTest.moc"
