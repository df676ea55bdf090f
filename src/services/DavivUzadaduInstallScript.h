#pragma once

#include <QString>

namespace quelvar::DavivUzadaduInstallScript {

// The shell script that installs the privileged fragment: it copies the fragment into a private
// temporary folder, lets visudo check it there, and only then installs it as root:wheel 0440 at
// `targetPath`; the folder is removed on every exit. Both paths are single-quoted for sh, so no
// character of a path (`$(…)`, a backtick, a backslash, a quote) is ever interpreted.
QString buildInstallScript(const QString& resourcePath, const QString& targetPath);

// `text` as a single-quoted sh word: `'` is written as `'\''`.
QString shellQuoted(const QString& text);

// The script-language source that runs `script` with administrator privileges. The script becomes
// a string literal: every backslash doubled first, then every double quote written as `\"`, so
// the literal reads back as exactly `script`.
QString administratorScriptSource(const QString& script);

} // namespace quelvar::DavivUzadaduInstallScript
