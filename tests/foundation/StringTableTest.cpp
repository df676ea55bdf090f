#include "foundation/StringTable.h"
#include "support/LogCapture.h"
#include "support/TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace quelvar;

namespace {

void writeTable(const QString& root, const QString& code, const QByteArray& contents)
{
    QVERIFY(QDir().mkpath(root + u'/' + code));
    QFile file(root + u'/' + code + QStringLiteral("/area.strings"));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

} // namespace

// A table read ahead on a worker must read exactly as a table read when asked for.
class StringTableTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { StringTable::forgetReadAhead(); }

    // Taken once: a second load reads the files as they are now, not the old reading.
    void readAheadIsTakenOnce()
    {
        QTemporaryDir root;
        writeTable(root.path(), QStringLiteral("xx"), "k = one\n");
        StringTable::readAhead(QStringLiteral("xx"), root.path());
        QCOMPARE(*StringTable::load(QStringLiteral("xx"), root.path()).find(QStringLiteral("k")), QStringLiteral("one"));

        writeTable(root.path(), QStringLiteral("xx"), "k = two\n");
        QCOMPARE(*StringTable::load(QStringLiteral("xx"), root.path()).find(QStringLiteral("k")), QStringLiteral("two"));
    }

    // Another language or another root is read as asked, whatever was read ahead.
    void readAheadOfAnotherTableIsNotTaken()
    {
        QTemporaryDir root;
        QTemporaryDir otherRoot;
        writeTable(root.path(), QStringLiteral("xx"), "k = xx\n");
        writeTable(root.path(), QStringLiteral("yy"), "k = yy\n");
        writeTable(otherRoot.path(), QStringLiteral("xx"), "k = other\n");

        StringTable::readAhead(QStringLiteral("xx"), root.path());
        const StringTable yy = StringTable::load(QStringLiteral("yy"), root.path());
        QCOMPARE(yy.languageCode(), QStringLiteral("yy"));
        QCOMPARE(*yy.find(QStringLiteral("k")), QStringLiteral("yy"));
        QCOMPARE(*StringTable::load(QStringLiteral("xx"), otherRoot.path()).find(QStringLiteral("k")), QStringLiteral("other"));
        QCOMPARE(*StringTable::load(QStringLiteral("xx"), root.path()).find(QStringLiteral("k")), QStringLiteral("xx"));
    }

    // A reading ahead that found no table (it ran before the tables were there) is not served.
    void readAheadThatFoundNothingIsReadAgain()
    {
        QTemporaryDir root;
        StringTable::readAhead(QStringLiteral("xx"), root.path());
        writeTable(root.path(), QStringLiteral("xx"), "k = late\n");
        const StringTable table = StringTable::load(QStringLiteral("xx"), root.path());
        QVERIFY(table.isValid());
        QCOMPARE(*table.find(QStringLiteral("k")), QStringLiteral("late"));
    }

    // What is wrong with a table read ahead is logged when it is taken, once, like a direct read.
    void problemsOfAReadAheadAreLoggedWhenTaken()
    {
        QTemporaryDir root;
        writeTable(root.path(), QStringLiteral("xx"), "k = one\nbroken line\n");
        test::LogCapture log;
        StringTable::readAhead(QStringLiteral("xx"), root.path());
        StringTable::forgetReadAhead();
        QVERIFY(log.texts(QStringLiteral("Localization")).isEmpty());

        StringTable::readAhead(QStringLiteral("xx"), root.path());
        QVERIFY(StringTable::load(QStringLiteral("xx"), root.path()).isValid());
        const QStringList lines = log.texts(QStringLiteral("Localization"));
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.constFirst().contains(QStringLiteral("line 2: expected")), qPrintable(lines.constFirst()));
    }
};

QUELVAR_TEST(StringTableTest);
#include "StringTableTest.moc"
