/*
 * Checks AgentDetection with made-up input, from raw argument records to the text of the menu, so
 * no agent has to run. arguments() splits a record into words; interpreter(), syntax() and
 * script() work out what an interpreter was told to run; agent() turns name, path and arguments
 * into an agent's name. sessions() then folds helper processes into the ones that started them,
 * and menuTitles() writes one line per agent. The larger tests are tables whose rows pair a rule
 * with its near misses, so a change to one rule tends to show in a row next to it.
 */
#include "core/AgentDetection.h"
#include "support/TestRegistry.h"

#include <QLocale>
#include <QTest>
#include <QtEndian>

using namespace quelvar;
using namespace quelvar::AgentDetection;

namespace {

const QString kNone; // no agent, no script

// Splits at spaces and drops empty pieces, so an empty line gives an empty list. No single
// argument in these tables can contain a space.
QStringList words(const char* line)
{
    return QString::fromUtf8(line).split(u' ', Qt::SkipEmptyParts);
}

// The bytes of a literal, NULs included.
template <size_t N>
QByteArray bytes(const char (&text)[N])
{
    // The array of a literal ends with one NUL that the language adds. Leaving it off keeps just
    // the NULs written out, so a literal of two \0 gives two bytes.
    return QByteArray(text, N - 1);
}

// A process-arguments record: count, executable path, padding, then the arguments.
QByteArray record(qint32 count, const QByteArray& path, const QByteArray& rest)
{
    // The count goes in as four little-endian bytes whatever the host's byte order: a count of 1
    // becomes 01 00 00 00.
    const qint32 littleEndian = qToLittleEndian(count);
    return QByteArray(reinterpret_cast<const char*>(&littleEndian), 4) + path + rest;
}

AgentProcess process(qint32 pid, qint32 ppid, const char* agent, std::optional<QString> project = std::nullopt)
{
    return AgentProcess{pid, ppid, QString::fromUtf8(agent), std::move(project)};
}

} // namespace

class AgentDetectionTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void recognisesAgents_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("custom");
        QTest::addColumn<QString>("expected");

        const QStringList none;
        // Expected comes before custom here so that custom can default to an empty list; the row
        // itself is filled in column order, custom first.
        const auto row = [&](const char* tag, const char* name, const char* path, const char* arguments,
                             const QString& expected, const QStringList& custom = {}) {
            QTest::newRow(tag) << QString::fromUtf8(name) << QString::fromUtf8(path) << words(arguments) << custom << expected;
        };
        const QString claude = QStringLiteral("Claude Code");
        const QString codex = QStringLiteral("Codex");
        const QString gemini = QStringLiteral("Gemini CLI");
        const QString aider = QStringLiteral("Aider");
        const QString goose = QStringLiteral("Goose");

        // Names.
        row("command name", "claude", "/usr/local/bin/claude", "", claude);
        row("name in upper case", "Claude", "", "", claude);
        // The process name says nothing, so the last part of the executable path decides.
        row("name from the executable", "MainThread", "/home/u/.local/bin/cursor-agent", "", QStringLiteral("Cursor Agent"));
        // A separator followed by a version still leaves the agent's name; the near misses below
        // show that a bare separator, or none, does not.
        row("versioned", "claude-1.0.20", "", "", claude);
        row("versioned with underscore", "qwen_2", "", "", QStringLiteral("Qwen Code"));
        // The process name is cut to 15 characters, the most that Linux keeps, so the suffix has
        // to be recognised from an incomplete word.
        row("platform suffix", "codex-x86_64-ap", "/opt/codex/codex-x86_64-apple-darwin", "", codex);
        row("platform suffix after @", "amp@arm64", "", "", QStringLiteral("Amp"));
        // Here the executable is named after its version, and the folder above "versions" tells
        // the agent.
        row("own versions folder", "2.0.14", "/home/u/.local/share/claude/versions/2.0.14", "", claude);
        // The folder claudex comes first and does not match, but it must not end the search
        // through the path.
        row("versions folder after a near miss", "1.0", "/opt/claudex/claude/versions/1.0", "", claude);
        // The name fits one agent and the package folder another. The order of the catalogue
        // settles it, not whether the name or the path matched.
        row("first catalogue match wins", "kiro-cli", "/opt/node_modules/@openai/codex/kiro-cli", "", codex);
        // Near misses.
        row("word after the dash", "claude-code", "/usr/bin/claude-code", "", kNone);
        row("no separator", "amplify", "/usr/bin/amplify", "", kNone);
        row("separator only", "claude-", "", "", kNone);
        row("prefix of the name", "xclaude", "", "", kNone);
        row("versions folder of another", "2.0.14", "/home/u/.local/share/claudette/versions/2.0.14", "", kNone);
        // A package has to match a whole path component, so codex-tools is not codex.
        row("package name as a prefix", "node", "/usr/bin/node", "node /lib/node_modules/@openai/codex-tools/x.js", kNone);
        // Arguments are looked at only under a known interpreter, and bash is not one. Otherwise
        // any shell line that mentions an agent would count.
        row("arguments of a non-interpreter ignored", "bash", "/bin/bash", "bash /usr/bin/env claude", kNone);
        // Scripts under interpreters.
        row("node package path", "node", "/usr/bin/node", "node /opt/homebrew/lib/node_modules/@google/gemini-cli/dist/index.js", gemini);
        row("bun package path", "bun", "/usr/bin/bun", "bun run /opt/homebrew/lib/node_modules/@google/gemini-cli/dist/index.js", gemini);
        row("bun x", "bun", "/usr/bin/bun", "bun x codex", codex);
        // The value is attached to -c, so the option takes no further word and codex is the
        // script.
        row("bun attached config", "bun", "/usr/bin/bun", "bun -cbunfig.toml codex", codex);
        // --cwd takes /srv as its value; without that rule /srv would pass for the script.
        row("bun valued long option", "bun", "/usr/bin/bun", "bun --cwd /srv /opt/claude.js", claude);
        // The word after -e is program text, not a script, so nothing is recognised even though it
        // reads like an agent.
        row("bun inline code", "bun", "/usr/bin/bun", "bun -e codex", kNone);
        row("deno after run", "deno", "/usr/bin/deno", "deno run --allow-all /lib/node_modules/@google/gemini-cli/dist/index.js", gemini);
        row("deno valued option", "deno", "/usr/bin/deno", "deno run --config deno.json /x/codex.ts", codex);
        row("node script without extension", "node22", "/usr/bin/node22", "node22 /usr/lib/codex.js", codex);
        row("node valued option", "node", "/usr/bin/node", "node --require tsx /x/codex.mjs", codex);
        // After an equals sign the option is complete and must not swallow the next word as well.
        row("node value after equals", "node", "/usr/bin/node", "node --require=tsx /x/codex.mjs", codex);
        // For node, -ep is not read as -e and -p together but skipped as one unknown option, so
        // codex is the script.
        row("node does not cluster", "node", "/usr/bin/node", "node -ep codex", codex);
        row("node inline code", "node", "/usr/bin/node", "node -e codex", kNone);
        row("node known by its path", "MainThread", "/usr/bin/node", "node /x/codex.js", codex);
        row("python module", "python3.12", "/usr/bin/python3.12", "python3.12 -m aider.main", aider);
        row("python module attached", "python3", "/usr/bin/python3", "python3 -maider", aider);
        // B and u are plain flags; m at the end of the cluster takes the next word as the module.
        row("python clustered flags before module", "python3", "/usr/bin/python3", "python3 -Bum aider", aider);
        row("python inline code", "python3", "/usr/bin/python3", "python3 -c import aider", kNone);
        row("python valued option", "python", "/usr/bin/python", "python -W ignore /usr/local/bin/aider", aider);
        // W takes the rest of its cluster, "ignore", as its value, so the next word is already the
        // script.
        row("python value in the cluster", "python", "/usr/bin/python", "python -Wignore /usr/local/bin/aider", aider);
        row("python after --", "python", "/usr/bin/python", "python -- /usr/local/bin/aider", aider);
        // A lone dash reads the program from standard input, so the word after it is only an
        // argument to that program.
        row("python from standard input", "python", "/usr/bin/python", "python - aider", kNone);
        row("ruby value in the cluster", "ruby", "/usr/bin/ruby", "ruby -rbundler/setup /x/goose.rb", goose);
        // x takes a value only when it is attached, so goose is the script and not the value.
        row("ruby attached flag", "ruby", "/usr/bin/ruby", "ruby -x goose other", goose);
        row("ruby inline code", "ruby", "/usr/bin/ruby", "ruby -e goose", kNone);
        row("interpreter without arguments", "node", "/usr/bin/node", "", kNone);
        // Application bundles and custom names.
        row("application bundle", "claude", "/Applications/Claude.app/Contents/MacOS/claude", "", kNone);
        // The catalogue leaves application bundles out, as the row above shows, but a name the
        // user gave still applies to them.
        row("application bundle, custom name", "claude", "/Applications/Claude.app/Contents/MacOS/claude", "",
            QStringLiteral("Claude"), {QStringLiteral("Claude")});
        // Custom names are trimmed and compared without regard to case, and the result keeps the
        // user's spelling.
        row("custom name with spaces", "my agent", "", "", QStringLiteral("My Agent"), {QStringLiteral("  My Agent ")});
        // The blank entry is passed over and must not match everything. Custom names accept a
        // version suffix just as the catalogue's do.
        row("custom name versioned", "helper-2", "", "", QStringLiteral("helper"), {QStringLiteral(" "), QStringLiteral("helper")});
        row("catalogue before custom", "claude", "", "", claude, {QStringLiteral("claude")});
        row("custom near miss", "helperx", "", "", kNone, {QStringLiteral("helper")});
    }

    void recognisesAgents()
    {
        QFETCH(QString, name);
        QFETCH(QString, path);
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, custom);
        QFETCH(QString, expected);
        // No agent is mapped to kNone, so the near misses and the hits share one comparison.
        QCOMPARE(agent(name, path, arguments, custom).value_or(kNone), expected);
    }

    void walksInterpreterCommandLines_data()
    {
        QTest::addColumn<QString>("interpreter");
        QTest::addColumn<QStringList>("arguments");
        // A row fills in at most one of module and path; with both empty, script() has to find
        // nothing.
        QTest::addColumn<QString>("module"); // expected module name, or empty
        QTest::addColumn<QString>("path"); // expected script path, or empty

        const auto row = [](const char* tag, const char* key, const char* line, const char* module, const char* path) {
            QTest::newRow(tag) << QString::fromLatin1(key) << words(line) << QString::fromUtf8(module) << QString::fromUtf8(path);
        };
        row("interpreter alone", "python", "python", "", "");
        row("-- at the end", "python", "python --", "", "");
        // After -- the next word is the script even if it looks like an option.
        row("-- takes the next word", "python", "python -- -m", "", "-m");
        row("valued option at the end", "node", "node --require", "", "");
        row("valued short option at the end", "python", "python -X", "", "");
        row("module flag at the end", "python", "python -m", "", "");
        row("module of dots only", "python", "python -m ...", "", "");
        // Leading dots are dropped and only the first part of the dotted name is kept, so .pkg.mod
        // gives pkg.
        row("module after leading dots", "python", "python -m .pkg.mod", "pkg", "");
        row("valued then module", "python", "python -X dev -m aider", "aider", "");
        // The module flag belongs to python's syntax. Ruby's skips -m as an unknown option, which
        // makes goose the script.
        row("module flag unknown to ruby", "ruby", "ruby -m goose", "", "goose");
        // Only the first "run" is a subcommand; the second is a script that happens to have that
        // name.
        row("subcommand skipped once", "deno", "deno run run", "", "run");
        // --watch takes no value, and an option ahead of the subcommand does not stop the
        // subcommand from being skipped.
        row("subcommand after an option", "bun", "bun --watch run app.ts", "", "app.ts");
        row("second subcommand is the script", "bun", "bun run x", "", "x");
        row("subcommand only", "bun", "bun run", "", "");
        row("long inline option with value", "node", "node --eval=1", "", "");
        // Unlike -ep in the table above, -pe is known to node's syntax as inline code, so no
        // script is found.
        row("print-eval cluster of node", "node", "node -pe 1", "", "");
        row("options only", "node", "node --inspect --trace-warnings", "", "");
    }

    void walksInterpreterCommandLines()
    {
        QFETCH(QString, interpreter);
        QFETCH(QStringList, arguments);
        QFETCH(QString, module);
        QFETCH(QString, path);
        const auto found = script(arguments, syntaxes().value(interpreter));
        if (!module.isEmpty())
            QCOMPARE(found, (Script{Script::Kind::moduleName, module}));
        else if (!path.isEmpty())
            QCOMPARE(found, (Script{Script::Kind::path, path}));
        else
            QCOMPARE(found, std::nullopt);
    }

    void namesInterpretersAndPathComponents()
    {
        QCOMPARE(interpreter(QStringLiteral("python3.12")), QStringLiteral("python"));
        QCOMPARE(interpreter(QStringLiteral("Node22")), QStringLiteral("node"));
        QCOMPARE(interpreter(QStringLiteral("bun")), QStringLiteral("bun"));
        // Only digits and dots may follow the name; python3-config is a different program.
        QCOMPARE(interpreter(QStringLiteral("python3-config")), std::nullopt);
        // With the version taken away no name is left, so this must not match an interpreter.
        QCOMPARE(interpreter(QStringLiteral("3.12")), std::nullopt);
        QCOMPARE(interpreter(QString()), std::nullopt);
        // The executable path names the interpreter when the process name does not.
        QVERIFY(syntax(QStringLiteral("MainThread"), QStringLiteral("/usr/bin/python3")) == &*syntaxes().constFind("python"));
        QVERIFY(!syntax(QStringLiteral("bash"), QStringLiteral("/bin/bash")));

        // A slash at the end does not make the last component empty.
        QCOMPARE(lastComponent(QStringLiteral("/usr/lib/node/")), QStringLiteral("node"));
        QCOMPARE(lastComponent(QStringLiteral("cli.js")), QStringLiteral("cli.js"));
        QCOMPARE(lastComponent(QStringLiteral("//a//b")), QStringLiteral("b"));
        QCOMPARE(lastComponent(QStringLiteral("///")), QString());
        QCOMPARE(lastComponent(QString()), QString());
    }

    void readsArgumentRecords_data()
    {
        QTest::addColumn<QByteArray>("buffer");
        QTest::addColumn<QStringList>("expected");

        // After the path's NUL come three empty strings and three words, more than the count of 3,
        // so the empty ones are padding and are skipped.
        QTest::newRow("arguments after padding") << record(3, "/usr/bin/node", bytes("\0\0\0\0node\0--inspect\0/x/cli.js\0"))
                                                 << QStringList{"node", "--inspect", "/x/cli.js"};
        // The count, not the end of the buffer, ends the arguments, which keeps the environment
        // out of them.
        QTest::newRow("environment after the arguments")
            << record(1, "/usr/bin/node", bytes("\0node\0HOME=/root\0")) << QStringList{"node"};
        QTest::newRow("last argument without terminator")
            << record(2, "/usr/bin/node", bytes("\0node\0cli.js")) << QStringList{"node", "cli.js"};
        // As read from the kernel: the path's NUL, then exactly the arguments.
        QTest::newRow("empty arguments first") << record(4, "/usr/bin/node", bytes("\0\0\0/opt/agent/cli.js\0--resume\0"))
                                               << QStringList{"", "", "/opt/agent/cli.js", "--resume"};
        // One NUL follows the path's own and the count is 1, so the strings match the count
        // exactly and the empty one is a real argument.
        QTest::newRow("only an empty argument") << record(1, "/usr/bin/node", bytes("\0\0")) << QStringList{""};
        QTest::newRow("count beyond the strings") << record(5, "/p", bytes("\0a\0b\0")) << QStringList{"a", "b"};
        // A decoder that takes U+FEFF for a byte order mark would drop it. The literal is split
        // before the "a" because a hex escape would otherwise take that letter in as another
        // digit.
        QTest::newRow("U+FEFF opening an argument kept") << record(2, "/p", bytes("\0\xEF\xBB\xBF" "a\0\xEF\xBB\xBF\0"))
                                                         << QStringList{QStringLiteral("\uFEFFa"), QStringLiteral("\uFEFF")};
        QTest::newRow("invalid UTF-8 repaired") << record(1, "/p", bytes("\0a\xff" "b\0")) << QStringList{QStringLiteral("a\uFFFDb")};
        // E2 82 opens a three-byte character whose last byte is not there; each of the two bytes
        // becomes its own U+FFFD.
        QTest::newRow("character cut at the end repaired") << record(1, "/p", bytes("\0a\xE2\x82"))
                                                           << QStringList{QStringLiteral("a\uFFFD\uFFFD")};
        QTest::newRow("empty") << QByteArray() << QStringList();
        QTest::newRow("shorter than the count") << bytes("\x01\0\0") << QStringList();
        QTest::newRow("count only") << record(1, "", "") << QStringList();
        QTest::newRow("path without terminator") << record(1, "/usr/bin/node", "") << QStringList();
        // Two empty strings follow the path's NUL but the count is 1, so they are padding with no
        // argument after it.
        QTest::newRow("padding to the end") << record(1, "/usr/bin/node", bytes("\0\0\0")) << QStringList();
        QTest::newRow("count of zero") << record(0, "/p", bytes("\0a\0")) << QStringList();
        QTest::newRow("negative count") << record(-1, "/p", bytes("\0a\0")) << QStringList();
    }

    void readsArgumentRecords()
    {
        QFETCH(QByteArray, buffer);
        QFETCH(QStringList, expected);
        QCOMPARE(arguments(buffer), expected);
    }

    void collapsesHelpersIntoSessions()
    {
        QCOMPARE(sessions({}), QList<AgentProcess>());
        const QList<AgentProcess> found{
            process(40, 1, "Codex"),
            process(12, 40, "Claude Code"), // another agent started by Codex: its own session
            process(11, 1, "Claude Code"),
            process(13, 11, "Claude Code"), // a helper of 11
            process(14, 13, "Claude Code"), // and its helper
            process(11, 99, "Duplicate"), // a repeated pid: the first one counts as the parent
            process(15, 77, "Claude Code"), // parent not an agent
            process(16, 11, "Duplicate"),
        };
        // 13 and 14 are gone, since each has a parent of the same agent. The second record of pid
        // 11 does not replace the first as a parent, so 16 differs from its parent's agent and
        // stays. The result is ordered by agent name and then by pid: 11, 12, 15, then 40, then 11
        // and 16.
        QCOMPARE(sessions(found), (QList<AgentProcess>{process(11, 1, "Claude Code"), process(12, 40, "Claude Code"),
                                      process(15, 77, "Claude Code"), process(40, 1, "Codex"), process(11, 99, "Duplicate"), process(16, 11, "Duplicate")}));
    }

    void titlesOneLinePerAgent()
    {
        // The order of the project names depends on the default locale, so it is fixed here
        // instead of being taken from the machine.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QCOMPARE(menuTitles({}), QStringList());

        const QString longName = QStringLiteral("a-very-long-project-name"); // 24 characters
        const QString twenty = QStringLiteral("exactly-twenty-chars"); // 20 characters
        // Characters of two code units (a surrogate pair) and of two code points.
        const QString faces = QStringLiteral("\U0001F600").repeated(11) + QStringLiteral("e\u0301").repeated(10);
        // The name has 11 + 10 = 21 characters as a reader counts them. Cut to 20 it keeps 11 + 8
        // = 19 and the ellipsis, and no pair or accent is split.
        const QString facesCut = QStringLiteral("\U0001F600").repeated(11) + QStringLiteral("e\u0301").repeated(8) + u'…';
        // Thai before the pairs: Qt's grapheme finder then also stops inside them.
        const QString thaiFaces = QStringLiteral("\u0E44\u0E17\u0E22") + QStringLiteral("\U0001F600").repeated(20);
        // Three Thai letters and 20 faces make 23 characters; 3 + 16 = 19 remain, plus the
        // ellipsis.
        const QString thaiFacesCut = QStringLiteral("\u0E44\u0E17\u0E22") + QStringLiteral("\U0001F600").repeated(16) + u'…';

        const QList<AgentProcess> found{
            process(1, 0, "amp"),
            process(2, 0, "Codex", QStringLiteral("e")),
            process(3, 0, "Codex", QStringLiteral("c")),
            process(4, 0, "Codex", QStringLiteral("B")),
            process(5, 0, "Codex", QStringLiteral("d")),
            process(6, 0, "Codex", QStringLiteral("a")),
            process(7, 0, "Codex", QStringLiteral("a")),
            process(8, 0, "Codex"),
            process(9, 0, "Claude Code", longName),
            process(10, 0, "Claude Code", twenty),
            process(11, 0, "Aider", faces),
            process(12, 0, "Cline", thaiFaces),
        };
        // Codex has seven processes but five different projects: "a" occurs twice and one process
        // has none. Three are named and +2 stands for d and e. Projects sort by locale, which puts
        // B between a and c, while agents sort by code unit. The 24-character name is cut to 19
        // and an ellipsis, the one of 20 stays whole, and a single process gets no count.
        QCOMPARE(menuTitles(found), (QStringList{
                                        QStringLiteral("Aider — ") + facesCut,
                                        QStringLiteral("Claude Code ×2 — a-very-long-project…, exactly-twenty-chars"),
                                        QStringLiteral("Cline — ") + thaiFacesCut,
                                        QStringLiteral("Codex ×7 — a, B, c +2"),
                                        QStringLiteral("amp"), // code-unit order: lower case after upper
                                    }));
        // The default locale is shared by the whole process, so it is set to the C locale again
        // for whatever runs next.
        QLocale::setDefault(QLocale::c());
    }
};

QUELVAR_TEST(AgentDetectionTest);
#include "AgentDetectionTest.moc"
