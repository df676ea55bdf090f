/*
 * Names the coding agent behind a process from its name, path and argument vector, then folds the
 * hits into sessions and menu lines. agent() is the hub: it collects candidate names and paths,
 * gets an interpreter's grammar from syntax(), lets script() walk the arguments with it, and
 * passes the lower-cased candidates to matches(), first for the catalogue and then for the custom
 * names. arguments() decodes a raw record into the vector that agent() takes, and menuTitles()
 * expects the list that sessions() returns. The shared state is a few function-local static
 * tables, filled on first use and constant afterwards.
 */
#include "core/AgentDetection.h"

#include "foundation/TextParsing.h"
#include "monitors/MonitorText.h"

#include <QCollator>
#include <QMap>
#include <QtEndian>

#include <algorithm>

namespace quelvar::AgentDetection {

namespace {

QSet<QString> setOf(std::initializer_list<const char*> words)
{
    QSet<QString> set;
    set.reserve(qsizetype(words.size()));
    for (const char* word : words)
        set.insert(QString::fromLatin1(word));
    return set;
}

QStringList listOf(std::initializer_list<const char*> words)
{
    QStringList list;
    list.reserve(qsizetype(words.size()));
    for (const char* word : words)
        list.append(QString::fromLatin1(word));
    return list;
}

// The code point at `index`, a surrogate pair read as one.
char32_t codePointAt(QStringView text, qsizetype index)
{
    // An index outside the text gives 0, which is neither a digit nor a dot, so the tests made on
    // the result simply fail.
    if (index < 0 || index >= text.size())
        return 0;
    const QChar unit = text.at(index);
    if (unit.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(unit, text.at(index + 1));
    return unit.unicode();
}

// The file name without its extension ("cli.js" gives "cli"); a name that is only an extension
// (".bashrc") or ends in a dot stays whole.
QString withoutExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // The first test covers both no dot (-1) and a leading dot (0). The last dot decides, so
    // "cli.test.js" gives "cli.test".
    if (dot <= 0 || dot == fileName.size() - 1)
        return fileName;
    return fileName.left(dot);
}

// `name` is `command` followed by "-", "_" or "@" and a version number or a platform token
// ("claude-1.0.20", "codex-aarch64-apple-darwin").
bool isSuffixedForm(const QString& name, const QString& command)
{
    // The name must be at least two units longer than the command, one for the separator and one
    // for the suffix; "codex-" is refused here, and the reads below stay in range.
    if (name.size() <= command.size() + 1 || !name.startsWith(command))
        return false;
    const QChar separator = name.at(command.size());
    if (separator != u'-' && separator != u'_' && separator != u'@')
        return false;
    const QStringView suffix = QStringView(name).mid(command.size() + 1);
    // One leading digit is enough: "claude-1.0.20" passes, while "claude-helper" goes on to the
    // platform tokens and fails there.
    if (QChar::isNumber(codePointAt(suffix, 0)))
        return true;
    return std::any_of(platformTokens().cbegin(), platformTokens().cend(),
        [&](const QString& token) { return suffix.startsWith(token); });
}

// Whether `text` contains `before` + `middle` + `after`, without building that text: the scan
// asks this for every process and every agent.
bool containsFramed(QStringView text, QStringView before, QStringView middle, QStringView after)
{
    if (middle.isEmpty())
        return text.contains(before.toString() + after.toString());
    // The search resumes one unit further on, so a wrongly framed hit does not hide a later one.
    // In "/claude-x/claude/versions/1" the "claude" at 1 is followed by "-x", and the one at 10
    // fits.
    for (qsizetype at = text.indexOf(middle); at >= 0; at = text.indexOf(middle, at + 1)) {
        // The position test comes first because the left frame would otherwise start before the
        // text.
        if (at >= before.size() && text.mid(at - before.size(), before.size()) == before
            && text.mid(at + middle.size()).startsWith(after))
            return true;
    }
    return false;
}

// Projects longer than this many characters are cut in a menu line.
constexpr qsizetype kProjectCharacterLimit = 20;
// Further projects of an agent appear as a "+N" count.
constexpr qsizetype kProjectsShown = 3;

QString shortProject(const QString& project)
{
    if (MonitorText::characterCount(project) <= kProjectCharacterLimit)
        return project;
    // One character of the limit is kept for the ellipsis: a project of 25 characters becomes 19
    // plus "…", 20 in all. prefixLength() turns the character count into the length that left()
    // needs.
    return project.left(MonitorText::prefixLength(project, kProjectCharacterLimit - 1)) + u'…';
}

} // namespace

const QList<CodingAgent>& catalog()
{
    // Commands and packages must be written in lower case, because matches() compares them as they
    // stand with lowered names and paths. An entry with no packages can still be found by name or
    // by its versions folder.
    static const QList<CodingAgent> agents = [] {
        const auto entry = [](const char* name, const char* command, std::initializer_list<const char*> packages) {
            return CodingAgent{QString::fromLatin1(name), {QString::fromLatin1(command)}, listOf(packages)};
        };
        return QList<CodingAgent>{
            entry("Claude Code", "claude", {"@anthropic-ai/claude-code"}),
            entry("Codex", "codex", {"@openai/codex"}),
            entry("Gemini CLI", "gemini", {"@google/gemini-cli"}),
            entry("Aider", "aider", {}),
            entry("OpenCode", "opencode", {"opencode-ai"}),
            entry("Cursor Agent", "cursor-agent", {}),
            entry("Amp", "amp", {"@sourcegraph/amp"}),
            entry("Goose", "goose", {}),
            entry("Droid", "droid", {}),
            entry("Copilot CLI", "copilot", {"@github/copilot"}),
            entry("Qwen Code", "qwen", {"@qwen-code/qwen-code"}),
            entry("Crush", "crush", {"@charmland/crush"}),
            entry("Cline", "cline", {"cline"}),
            entry("Auggie", "auggie", {"@augmentcode/auggie"}),
            entry("Kiro", "kiro-cli", {}),
        };
    }();
    return agents;
}

const QStringList& platformTokens()
{
    static const QStringList tokens = listOf({"darwin", "macos", "apple", "aarch64", "arm64", "x86_64", "x64", "universal"});
    return tokens;
}

const QHash<QString, Syntax>& syntaxes()
{
    // The option sets decide how far script() skips. An option that takes a separate value but is
    // missing from `valued` passes for a plain flag, and its value is then read as the script.
    static const QHash<QString, Syntax> table = [] {
        QHash<QString, Syntax> grammars;

        Syntax python;
        python.valued = setOf({"-W", "-X", "--check-hash-based-pycs"});
        python.inlineCode = setOf({"-c"});
        // script() looks for this flag inside clusters, so a grammar that sets it must also set
        // `clustered`.
        python.moduleFlag = QStringLiteral("-m");
        python.clustered = true;
        grammars.insert(QStringLiteral("python"), python);

        Syntax ruby;
        ruby.valued = setOf({"-r", "-I", "-C", "-X", "-E", "--encoding", "--external-encoding", "--internal-encoding",
            "--enable", "--disable", "--dump", "--backtrace-limit", "--crash-report", "--parser"});
        // Listing these stops the cluster walk at the option. In "-Ke app.rb" the "e" belongs to
        // -K; without the entry it would be read as -e, and the script would be lost.
        ruby.attached = setOf({"-0", "-F", "-i", "-K", "-T", "-W", "-x"});
        ruby.inlineCode = setOf({"-e"});
        ruby.clustered = true;
        grammars.insert(QStringLiteral("ruby"), ruby);

        Syntax node;
        node.valued = setOf({"-r", "--require", "--import", "--loader", "--experimental-loader", "-C", "--conditions",
            "--input-type", "--experimental-default-type", "--experimental-policy", "--policy-integrity",
            "--experimental-package-map", "--experimental-sea-config", "--build-snapshot-config", "--snapshot-blob",
            "--title", "--env-file", "--env-file-if-exists", "--watch-path", "--watch-kill-signal", "--disable-warning",
            "--redirect-warnings", "--unhandled-rejections", "--disable-proto", "--dns-result-order",
            "--network-family-autoselection-attempt-timeout", "--max-http-header-size", "--icu-data-dir",
            "--openssl-config", "--tls-cipher-list", "--tls-keylog", "--use-largepages", "--secure-heap",
            "--secure-heap-min", "--v8-pool-size", "--max-old-space-size-percentage", "--allow-fs-read",
            "--allow-fs-write", "--localstorage-file", "--diagnostic-dir", "--inspect-port", "--debug-port",
            "--inspect-publish-uid", "--cpu-prof-dir", "--cpu-prof-interval", "--cpu-prof-name", "--heap-prof-dir",
            "--heap-prof-interval", "--heap-prof-name", "--heapsnapshot-near-heap-limit", "--heapsnapshot-signal",
            "--report-dir", "--report-directory", "--report-filename", "--report-signal", "--trace-event-categories",
            "--trace-event-file-pattern", "--trace-require-module", "--test-concurrency", "--test-coverage-branches",
            "--test-coverage-exclude", "--test-coverage-functions", "--test-coverage-include", "--test-coverage-lines",
            "--test-global-setup", "--test-isolation", "--experimental-test-isolation", "--experimental-test-tag-filter",
            "--test-name-pattern", "--test-random-seed", "--test-reporter", "--test-reporter-destination",
            "--test-rerun-failures", "--test-shard", "--test-skip-pattern", "--test-timeout"});
        // Node's grammar leaves `clustered` off, so short options are looked up whole and the
        // combined "-pe" needs its own entry.
        node.inlineCode = setOf({"-e", "--eval", "-p", "--print", "-pe", "--run"});
        grammars.insert(QStringLiteral("node"), node);

        Syntax bun;
        bun.valued = setOf({"--cwd", "-r", "--preload", "--require", "--import", "--conditions", "--env-file",
            "--install", "--tsconfig-override", "-d", "--define", "-l", "--loader", "--main-fields", "--extension-order",
            "--drop", "--feature", "--jsx-factory", "--jsx-fragment", "--jsx-import-source", "--jsx-runtime", "--port",
            "-F", "--filter", "--shell", "--elide-lines", "--watch-kill-signal", "--cpu-prof-dir", "--cpu-prof-interval",
            "--cpu-prof-name", "--heap-prof-dir", "--heap-prof-interval", "--heap-prof-name", "--fetch-preconnect",
            "--max-http-header-size", "--dns-result-order", "--redirect-warnings", "--disable-warning", "--title",
            "--unhandled-rejections", "--console-depth", "--user-agent", "--cron-title", "--cron-period"});
        // An attached option does not use up the next argument: after a bare "-c", the word that
        // follows is still a candidate for the script.
        bun.attached = setOf({"-c"});
        bun.inlineCode = setOf({"-e", "--eval", "-p", "--print"});
        bun.clustered = true;
        bun.subcommands = setOf({"run", "x"});
        grammars.insert(QStringLiteral("bun"), bun);

        Syntax deno;
        // Without clustering, "-L" is looked up as a whole argument: "-L debug main.ts" skips two
        // arguments and arrives at main.ts.
        deno.valued = setOf({"-c", "--config", "--import-map", "--cert", "--location", "--seed", "--ext", "-L", "--log-level"});
        deno.subcommands = setOf({"run"});
        grammars.insert(QStringLiteral("deno"), deno);

        return grammars;
    }();
    return table;
}

std::optional<QString> interpreter(const QString& name)
{
    QString key = name.toLower();
    // Version numbers follow the interpreter's name: "python3.12", "node22".
    while (!key.isEmpty()) {
        // Index where the last code point starts, so that a digit stored as a surrogate pair is
        // removed whole and not cut in half.
        const qsizetype last = key.size() >= 2 && key.back().isLowSurrogate() && key.at(key.size() - 2).isHighSurrogate()
            ? key.size() - 2
            : key.size() - 1;
        const char32_t character = codePointAt(key, last);
        // "python3.12" loses "2", "1", "." and "3" in turn and stops at "n". A name made of digits
        // and dots alone ends up empty and is not found in the table.
        if (character != U'.' && !QChar::isNumber(character))
            break;
        key.truncate(last);
    }
    if (!syntaxes().contains(key))
        return std::nullopt;
    return key;
}

QString lastComponent(const QString& path)
{
    // One past the last character that is not a slash: 8 for "/usr/bin/", where the slash search
    // then gives a begin of 5 and the result "bin".
    const qsizetype end = [&] {
        qsizetype i = path.size();
        while (i > 0 && path.at(i - 1) == u'/')
            --i;
        return i;
    }();
    // Without a slash the search gives -1, so the component begins at 0 and is the whole text.
    const qsizetype begin = path.lastIndexOf(u'/', end - 1) + 1;
    // When end is 0 the search above started from -1, which Qt counts from the end of the text;
    // begin means nothing then and is not used.
    return end == 0 ? QString() : path.mid(begin, end - begin);
}

const Syntax* syntax(const QString& name, const QString& path)
{
    std::optional<QString> key = interpreter(name);
    // The path helps when a process shows another name than its program's, such as a node script
    // that has set its own title.
    if (!key)
        key = interpreter(lastComponent(path));
    if (!key)
        return nullptr;
    const auto it = syntaxes().constFind(*key);
    // The pointer leads into the static table, so it stays valid after the call and the caller
    // does not own it.
    return it == syntaxes().cend() ? nullptr : &*it;
}

std::optional<Script> script(const QStringList& arguments, const Syntax& syntax)
{
    const qsizetype count = arguments.size();
    if (count < 2)
        return std::nullopt;
    // Stays true until one subcommand has been skipped; options before that do not change it.
    bool subcommandAllowed = !syntax.subcommands.isEmpty();
    qsizetype i = 1;
    while (i < count) {
        const QString& argument = arguments.at(i);
        const qsizetype next = i + 1;
        // Everything after "--" is an operand, so the next argument is the script even when it
        // starts with a dash.
        if (argument == u"--") {
            if (next >= count)
                return std::nullopt;
            return Script{Script::Kind::path, arguments.at(next)};
        }
        if (argument == u"-")
            return std::nullopt; // the program comes from standard input
        if (!argument.startsWith(u'-')) {
            // Just one subcommand is skipped: in "bun run run" the second "run" is taken as the
            // script.
            if (subcommandAllowed && syntax.subcommands.contains(argument)) {
                subcommandAllowed = false;
                i = next;
                continue;
            }
            return Script{Script::Kind::path, argument};
        }

        // Here the argument is one option, looked up whole up to its "=".
        if (argument.startsWith(u"--") || !syntax.clustered) {
            const qsizetype equals = argument.indexOf(u'=');
            const QString name = equals < 0 ? argument : argument.left(equals);
            if (syntax.inlineCode.contains(name))
                return std::nullopt;
            // A value after "=" is already inside this argument. "--require=hook.js cli.js" moves
            // on by one and "--require hook.js cli.js" by two; both arrive at cli.js.
            if (syntax.valued.contains(name) && equals < 0) {
                if (next >= count)
                    return std::nullopt;
                i = next + 1;
            } else {
                // Options the grammar does not list land here too and are taken as flags without a
                // value.
                i = next;
            }
            continue;
        }

        // A cluster of short options: each character is a flag until one takes the rest, or the
        // next argument, as its value.
        qsizetype resume = next;
        // Starts at 1 to pass the dash. In Python's "-Im" the "I" is not listed and counts as a
        // flag, then "m" names the module.
        for (qsizetype k = 1; k < argument.size(); ++k) {
            const QString flag = QStringLiteral("-") + argument.at(k);
            const QString rest = argument.mid(k + 1);
            if (syntax.inlineCode.contains(flag))
                return std::nullopt;
            if (syntax.moduleFlag && flag == *syntax.moduleFlag) {
                if (rest.isEmpty() && next >= count)
                    return std::nullopt;
                // The module may be joined to the flag or come next: "-maider.main" and "-m
                // aider.main" both give "aider", the top-level package, which is what can equal a
                // command name.
                const QString text = rest.isEmpty() ? arguments.at(next) : rest;
                const QStringList pieces = text.split(u'.', Qt::SkipEmptyParts);
                if (pieces.isEmpty())
                    return std::nullopt;
                return Script{Script::Kind::moduleName, pieces.first()};
            }
            // "-Wignore" carries its value, so the walk goes on at the next argument; a bare "-W"
            // takes that argument as its value and resumes after it. Either way the cluster ends,
            // as its remaining characters are no flags.
            if (syntax.valued.contains(flag)) {
                if (rest.isEmpty()) {
                    if (next >= count)
                        return std::nullopt;
                    resume = next + 1;
                }
                break;
            }
            if (syntax.attached.contains(flag))
                break;
        }
        i = resume;
    }
    // The options ran out before a script, as in an interactive session.
    return std::nullopt;
}

bool matches(const QStringList& commands, const QStringList& packages, const QStringList& names, const QStringList& paths)
{
    for (const QString& command : commands) {
        for (const QString& name : names) {
            if (name == command || isSuffixedForm(name, command))
                return true;
        }
        // An agent that installs itself under its own versions folder.
        for (const QString& path : paths) {
            // The program there may be named for its version alone, as in
            // "/opt/claude/versions/1.0.20", so its file name would say nothing.
            if (containsFramed(path, u"/", command, u"/versions/"))
                return true;
        }
    }
    for (const QString& package : packages) {
        for (const QString& path : paths) {
            // The closing slash makes the package a whole folder name:
            // "/node_modules/@openai/codex-extra/" is not taken for "@openai/codex".
            if (containsFramed(path, u"/node_modules/", package, u"/"))
                return true;
        }
    }
    return false;
}

std::optional<QString> agent(const QString& name, const QString& path, const QStringList& arguments, const QStringList& custom)
{
    // A process can show a title of its own, so the executable's file name and, where arguments
    // were read, the name it was started under count as well.
    QStringList names{name, lastComponent(path)};
    QStringList paths{path};
    if (!arguments.isEmpty()) {
        names.append(lastComponent(arguments.first()));
        paths.append(arguments.first());
    }
    const Syntax* grammar = syntax(name, path);
    if (grammar) {
        // With no script found, the interpreter is still judged by its own names and paths.
        if (const auto run = script(arguments, *grammar)) {
            if (run->kind == Script::Kind::path) {
                const QString fileName = lastComponent(run->text);
                names.append(fileName);
                // Both forms are kept: "aider.py" needs its extension removed to equal a command,
                // while in "codex-1.2" the part after the dot belongs to the version.
                names.append(withoutExtension(fileName));
                // The script's path is what ties "node
                // .../node_modules/@openai/codex/bin/codex.js" to its package, since the
                // interpreter's own path does not name it.
                paths.append(run->text);
            } else {
                names.append(run->text);
            }
        }
    }
    const auto lowered = [](const QStringList& texts) {
        QStringList result;
        result.reserve(texts.size());
        for (const QString& text : texts) {
            if (!text.isEmpty())
                result.append(text.toLower());
        }
        return result;
    };
    names = lowered(names);
    paths = lowered(paths);

    // An application bundle's main program is never taken for a command-line agent. The test is
    // made on the path as it is: its folder names are capitalised.
    const bool applicationBundle = !grammar && path.contains(u".app/Contents/MacOS/");
    // Just the catalogue is skipped for a bundle; a custom name can still match its program. An
    // interpreter that lives in a bundle is judged in full, because of what it runs.
    if (!applicationBundle) {
        for (const CodingAgent& entry : catalog()) {
            if (matches(entry.commands, entry.packages, names, paths))
                return entry.name;
        }
    }
    // Custom names come after the catalogue, so a process that fits both gets the catalogue's
    // name. They match by name, by suffixed form and by versions folder, but have no packages.
    for (const QString& customName : custom) {
        const QString trimmed = customName.trimmed();
        // A blank entry is skipped. The comparison uses the lowered form, while the result keeps
        // the user's capitals.
        if (!trimmed.isEmpty() && matches({trimmed.toLower()}, {}, names, paths))
            return trimmed;
    }
    return std::nullopt;
}

QStringList arguments(const QByteArray& procArgs)
{
    const qsizetype size = procArgs.size();
    // The record starts with a four-byte argument count, followed by the executable's path and a
    // NUL.
    if (size < 4)
        return {};
    const qint32 count = qFromLittleEndian<qint32>(procArgs.constData());
    // The search starts behind the count, whose own bytes can be zero: a count of 3 is stored as
    // 03 00 00 00.
    const qsizetype pathEnd = procArgs.indexOf('\0', 4);
    if (pathEnd < 0)
        return {};
    // The path's own NUL may be followed by padding, which reads like empty arguments; but when the
    // rest holds exactly `count` strings there is no padding (nor anything after the arguments),
    // and arguments that are empty are kept as the process was given them.
    qsizetype offset = pathEnd + 1;
    const QByteArrayView rest(procArgs.constData() + offset, size - offset);
    // A last string without its NUL counts as one more.
    const qsizetype strings = rest.count('\0') + (rest.endsWith('\0') ? 0 : 1);
    // With a count of 2, "\0\0node\0cli.js\0" holds four strings, so the two leading NULs are
    // skipped as padding. With a count of 3, "node\0\0x\0" holds exactly three, and the empty one
    // in the middle is an argument.
    if (rest.isEmpty() || strings != count) {
        while (offset < size && procArgs.at(offset) == '\0')
            ++offset;
    }
    // The count is signed and comes from the record, so zero and negative values end here.
    if (offset >= size || count <= 0)
        return {};
    QStringList result;
    // Stops at the count, so strings that follow the arguments are left out. A record that ends
    // early gives fewer arguments than it announced.
    while (result.size() < count && offset < size) {
        qsizetype end = procArgs.indexOf('\0', offset);
        if (end < 0)
            end = size;
        result.append(TextParsing::decodedUtf8(QByteArrayView(procArgs.constData() + offset, end - offset)));
        offset = end + 1;
    }
    return result;
}

QList<AgentProcess> sessions(const QList<AgentProcess>& processes)
{
    // Holds pointers into `processes`, which must not change while the map is in use. For a
    // repeated pid the first entry stands.
    QHash<qint32, const AgentProcess*> byPID;
    byPID.reserve(processes.size());
    for (const AgentProcess& process : processes)
        if (!byPID.contains(process.pid))
            byPID.insert(process.pid, &process);

    QList<AgentProcess> kept;
    for (const AgentProcess& process : processes) {
        const auto parent = byPID.constFind(process.ppid);
        // The parent is looked up among all processes given, not among those kept, so a chain 100,
        // 101, 102 of one agent shrinks to 100 although 101 is dropped as well. A child that runs
        // another agent stays as its own session.
        if (parent != byPID.cend() && (*parent)->agent == process.agent)
            continue; // a helper of its parent's session
        kept.append(process);
    }
    // The pid settles ties within an agent, so the result does not depend on the order of the
    // input, provided that pids are distinct.
    std::stable_sort(kept.begin(), kept.end(), [](const AgentProcess& a, const AgentProcess& b) {
        if (a.agent != b.agent)
            return a.agent < b.agent;
        return a.pid < b.pid;
    });
    return kept;
}

QStringList menuTitles(const QList<AgentProcess>& sessions)
{
    // The map points into `sessions`, which must outlive it. Its key order is the same as the
    // agent order that sessions() sorts by.
    QMap<QString, QList<const AgentProcess*>> byAgent; // in plain code-unit order of the name
    for (const AgentProcess& session : sessions)
        byAgent[session.agent].append(&session);

    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);

    QStringList lines;
    for (auto it = byAgent.cbegin(); it != byAgent.cend(); ++it) {
        QString title = it.key();
        // Counts sessions, not projects: two sessions in one folder give "×2" and a single project
        // name.
        if (it->size() >= 2)
            title += QStringLiteral(" ×") + QString::number(it->size());

        QStringList projects;
        for (const AgentProcess* session : *it) {
            // Names are compared exactly here, so "API" and "api" are both listed. A session
            // without a project adds to the count but not to this list.
            if (session->project && !projects.contains(*session->project))
                projects.append(*session->project);
        }
        if (projects.isEmpty()) {
            lines.append(title);
            continue;
        }
        // Names that the collator finds equal keep the order in which their sessions came.
        std::stable_sort(projects.begin(), projects.end(),
            [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        QStringList shown;
        // Names are shortened after sorting and removing duplicates, so both of those steps work
        // on the full names.
        for (qsizetype i = 0; i < std::min(projects.size(), kProjectsShown); ++i)
            shown.append(shortProject(projects.at(i)));
        QString text = shown.join(u", ");
        // With five projects, three are named and " +2" follows.
        if (projects.size() > kProjectsShown)
            text += QStringLiteral(" +") + QString::number(projects.size() - kProjectsShown);
        lines.append(title + QStringLiteral(" — ") + text);
    }
    return lines;
}

} // namespace quelvar::AgentDetection
