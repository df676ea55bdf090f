#pragma once

#include "core/AgentProcess.h"
#include "core/CodingAgent.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Recognises coding-agent tools among running processes by their names and paths, and turns the
// processes found into sessions and menu lines. Pure functions over texts: it reads no process
// table and keeps no state; the tables are built once, on first use, and never change.
//
// A process is an agent when one of the names it goes by is an agent's command (or a versioned or
// platform-suffixed form of it), when one of its paths lies in the agent's own versions folder, or
// when one lies inside the agent's package under a node_modules folder. For a script run by an
// interpreter (python, ruby, node, bun, deno) the script or module is found by walking the
// interpreter's own command-line grammar, so its name and path count too.
namespace quelvar::AgentDetection {

// The command-line grammar of one interpreter.
struct Syntax {
    // Options that take a value: attached (after "=", or the rest of a short-option cluster) or
    // the next argument.
    QSet<QString> valued;
    // Short options whose value can only be the rest of their own cluster.
    QSet<QString> attached;
    // Options that run code given on the command line: with one of them there is no script.
    QSet<QString> inlineCode;
    // The flag that names a module to run.
    std::optional<QString> moduleFlag;
    // Short options may be combined behind one dash, and a value may follow its option there.
    bool clustered = false;
    // Words that may stand before the script and are skipped once.
    QSet<QString> subcommands;
};

// What an interpreter runs: a module by name, or a script file.
struct Script {
    enum class Kind { moduleName, path };
    Kind kind = Kind::path;
    QString text;

    bool operator==(const Script&) const = default;
};

// The recognised agents, searched in this order (the first match wins).
const QList<CodingAgent>& catalog();
// Suffixes of release builds named for a platform ("codex-aarch64-apple-darwin").
const QStringList& platformTokens();
// The interpreters whose scripts are recognised, by lower-case name.
const QHash<QString, Syntax>& syntaxes();

// The interpreter key of a process or file name ("python3.12" and "Node22" name "python" and
// "node"); absent for anything else.
std::optional<QString> interpreter(const QString& name);
// The last component of a path; "" when it has none (empty, or only slashes).
QString lastComponent(const QString& path);
// The grammar of the interpreter that `name` or else `path` names; null for other processes.
const Syntax* syntax(const QString& name, const QString& path);
// The script or module that an interpreter's argument vector runs (element 0 is the interpreter);
// absent when it runs none that can be named (inline code, standard input, options only).
std::optional<Script> script(const QStringList& arguments, const Syntax& syntax);
// Whether a process going by `names` and `paths` is the agent with these commands and packages.
// All inputs lower-case.
bool matches(const QStringList& commands, const QStringList& packages, const QStringList& names, const QStringList& paths);
// The agent that one process is: a catalogue name, or the user's custom name as they wrote it
// (without surrounding white space); absent when it is none. `arguments` is empty unless the
// process is an interpreter.
std::optional<QString> agent(const QString& name, const QString& path, const QStringList& arguments, const QStringList& custom);
// The arguments inside a process-arguments record (see ProcessList::argumentRecord); empty when
// the record is malformed.
QStringList arguments(const QByteArray& procArgs);
// One entry per agent session: a child that runs the same agent as its parent is part of the
// parent's session. Sorted by agent, then pid.
QList<AgentProcess> sessions(const QList<AgentProcess>& processes);
// One menu line per agent, in agent order: "Codex ×2 — api, web, docs +2".
QStringList menuTitles(const QList<AgentProcess>& sessions);

} // namespace quelvar::AgentDetection
