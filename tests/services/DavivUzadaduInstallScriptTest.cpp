#include "services/DavivUzadaduInstallScript.h"
#include "support/TestFiles.h"
#include "support/TestRegistry.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace quelvar;
using namespace quelvar::DavivUzadaduInstallScript;

namespace {

const QString prefix = QStringLiteral("do shell script \"");
const QString suffix = QStringLiteral("\" with administrator privileges");

struct ShellRun {
    int exitCode = -1;
    QByteArray errors;
};

ShellRun runShell(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess shell;
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/sh"), arguments);
    if (!shell.waitForFinished(10000))
        return {};
    return {shell.exitCode(), shell.readAllStandardError()};
}

// Reads a script-language string literal back as its parser would: `\\` and `\"` stand for
// themselves, an unescaped quote ends it. Absent when the source is not one literal between the
// expected words.
std::optional<QString> readLiteral(const QString& source)
{
    if (!source.startsWith(prefix))
        return std::nullopt;
    QString text;
    for (qsizetype i = prefix.size(); i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == u'"')
            return source.mid(i) == suffix ? std::optional<QString>(text) : std::nullopt;
        if (c == u'\\') {
            if (++i == source.size())
                return std::nullopt;
            text += source[i];
            continue;
        }
        text += c;
    }
    return std::nullopt;
}

} // namespace

// The installation script carries file paths into a shell that runs as root: no character of a
// path may run anything, and the script must reach the shell exactly as built.
class DavivUzadaduInstallScriptTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void plainPathsGiveTheThreeLines()
    {
        QCOMPARE(buildInstallScript(QStringLiteral("/Applications/Q.app/fragment.sudoers"), QStringLiteral("/etc/sudoers.d/f")),
            QStringLiteral("t=\"$(mktemp -d /var/tmp/mirtel.XXXXXX)\" || exit 1\n"
                           "trap 'rm -rf \"$t\"' EXIT\n"
                           "cp '/Applications/Q.app/fragment.sudoers' \"$t/fragment\" && /usr/sbin/visudo -cf \"$t/fragment\" && "
                           "/usr/bin/install -S -o root -g wheel -m 0440 \"$t/fragment\" '/etc/sudoers.d/f'"));
    }

    void hostilePathsStayInert()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString marker = folder.filePath(QStringLiteral("x"));
        const QString tricks = QStringLiteral("a$(touch %1)b\"c'd`touch %1`e\\f\\\"g$HOME;touch %1|'").arg(marker);
        const QString resource = QStringLiteral("/Apps/") + tricks + QStringLiteral("/fragment.sudoers");
        const QString target = QStringLiteral("/etc/sudoers.d/") + tricks;
        const QString script = buildInstallScript(resource, target);

        const auto syntax = runShell({QStringLiteral("-n"), QStringLiteral("-c"), script});
        QVERIFY2(syntax.exitCode == 0, syntax.errors.constData());

        // Evaluated whole, with the temporary folder and every command stubbed: each stub records
        // the arguments it was given, one a line, and succeeds. The check and the installation
        // are called by their full paths, which a shell function cannot stand in for, so they
        // become the stubs' names here; nothing else of the script changes.
        const QString visudo = QStringLiteral("/usr/sbin/visudo ");
        const QString install = QStringLiteral("/usr/bin/install ");
        QCOMPARE(script.count(visudo), 1);
        QCOMPARE(script.count(install), 1);
        QString stubbed = script;
        stubbed.replace(visudo, QStringLiteral("visudo ")).replace(install, QStringLiteral("install "));
        const QString stubs = QStringLiteral(
            "mktemp() { mkdir \"$STUB_DIR/t\" && printf '%s\\n' \"$STUB_DIR/t\"; }\n"
            "record() { name=$1; shift; printf '%s\\n' \"$@\" > \"$STUB_DIR/$name\"; }\n"
            "cp() { record cp \"$@\"; }\n"
            "visudo() { record visudo \"$@\"; }\n"
            "install() { record install \"$@\"; }\n");
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("STUB_DIR"), folder.path());
        const auto evaluation = runShell({QStringLiteral("-c"), stubs + stubbed}, environment);
        QVERIFY2(evaluation.exitCode == 0, evaluation.errors.constData());

        QVERIFY(!QFile::exists(marker));
        const auto received = [&](const QString& command) {
            return QString::fromUtf8(test::readFile(folder.filePath(command))).split(u'\n', Qt::SkipEmptyParts);
        };
        const QString fragment = folder.filePath(QStringLiteral("t/fragment"));
        QCOMPARE(received(QStringLiteral("cp")), QStringList({resource, fragment}));
        QCOMPARE(received(QStringLiteral("visudo")), QStringList({QStringLiteral("-cf"), fragment}));
        QCOMPARE(received(QStringLiteral("install")),
            QStringList({"-S", "-o", "root", "-g", "wheel", "-m", "0440", fragment, target}));
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("t")))); // the trap removed it
    }

    void theScriptLiteralReadsBackAsTheScript_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << QStringLiteral("/Applications/Quelvar.app/fragment.sudoers");
        QTest::newRow("quotes") << QStringLiteral("/a\"b'c/f.sudoers");
        QTest::newRow("backslashes") << QStringLiteral("/a\\b\\\\\"c\\/f.sudoers");
        QTest::newRow("substitutions") << QStringLiteral("/$(id)`id`/f.sudoers");
    }

    void theScriptLiteralReadsBackAsTheScript()
    {
        QFETCH(QString, path);
        const QString script = buildInstallScript(path, QStringLiteral("/etc/sudoers.d/mirtel-davivuzadadu"));
        QCOMPARE(readLiteral(administratorScriptSource(script)), std::optional<QString>(script));
    }

    void shellQuotingRoundTrips_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("single quotes") << QStringLiteral("'it''s'");
        QTest::newRow("everything") << QStringLiteral("$(x) `y` \\z \"q\" 'r' \n\t*?~");
    }

    void shellQuotingRoundTrips()
    {
        QFETCH(QString, text);
        QProcess shell;
        shell.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("printf '%s' ") + shellQuoted(text)});
        QVERIFY(shell.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(shell.readAllStandardOutput()), text);
    }
};

QUELVAR_TEST(DavivUzadaduInstallScriptTest);
#include "DavivUzadaduInstallScriptTest.moc"
