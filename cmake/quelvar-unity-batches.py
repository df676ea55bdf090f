#!/usr/bin/env python3
"""Forms the unity batches of one target so that no batch holds two sources that would meet.

A unity build compiles several sources as one translation unit, so what a source keeps to itself
(its unnamed namespace, its static functions and variables, its macros) becomes visible to the
sources after it in the batch. Two files with a helper of the same name then fail to compile, or
worse, compile: a helper of another file may be the better overload of a call, a macro may change
the code after it, a file's constant may be shadowed by a local of the next one. So two sources go
into one batch only when neither names, anywhere in its code, a name the other keeps to itself.

    quelvar-unity-batches.py --batch-size N --plan PLAN
        PLAN has a line "<batches file>\t<source>" for each source of each target; each batches
        file gets "<batch>\t<source>" a line, and a source that meets every batch is left out, to
        be compiled on its own.
    quelvar-unity-batches.py --check FILE --target NAME [--stamp FILE]
        checks the batches written at configure time against the sources as they are now; when a
        source has since taken a name its batch also uses, names the two files and the name, fails,
        and touches FILE, so that the next build runs CMake, which forms the batches anew.

Declarations are found as this code base writes them: what a namespace holds is not indented, and
a declaration that goes on over more lines indents the lines after its first.
"""
import argparse
import pathlib
import re
import sys

WORD = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")
COMMENT_OR_LITERAL = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
KEYWORDS = {
    "alignas", "auto", "bool", "char", "char16_t", "char32_t", "class", "const", "consteval",
    "constexpr", "constinit", "double", "enum", "explicit", "extern", "float", "friend", "inline",
    "int", "long", "mutable", "namespace", "noexcept", "operator", "short", "signed", "static",
    "struct", "template", "thread_local", "typename", "union", "unsigned", "using", "virtual",
    "void", "volatile", "return", "override", "final", "std", "if", "for", "while", "switch",
}


def code_of(text):
    """The source without comments and literals (a literal keeps its quotes, empty)."""
    def blank(match):
        token = match.group(0)
        if token.startswith("/"):
            return "\n" * token.count("\n") or " "
        return '""'
    return COMMENT_OR_LITERAL.sub(blank, text)


def declared_name(line):
    """The name a declaration at the start of a line introduces, or None."""
    line = line.strip()
    if not line or line[0] in "{}#)]:;,.&|+-*/<>=?!~%^[" or line.startswith(("template", "public", "private", "protected")):
        return None
    match = re.match(r"(?:struct|class|union|enum(?:\s+(?:class|struct))?|concept)\s+([A-Za-z_]\w*)(\s*<[^{;]*>)?", line)
    if match:  # a specialisation is known by its arguments too
        return match.group(1) + re.sub(r"\s+", "", match.group(2) or "")
    match = re.match(r"using\s+([A-Za-z_]\w*)\s*=", line)
    if match:
        return match.group(1)
    if line.startswith("using ") or line.startswith("namespace"):
        return None
    match = re.match(r"([A-Z][A-Z0-9_]+)\s*\(\s*([A-Za-z_]\w*)", line)
    if match:  # a macro that defines something, e.g. Q_LOGGING_CATEGORY(name, ...)
        return match.group(2)
    head = re.split(r"[(={;\[]", line, maxsplit=1)[0]
    head = re.sub(r"<[^<>]*>", " ", re.sub(r"<[^<>]*>", " ", head))
    if "::" in head.split()[-1] if head.split() else False:
        return None  # a member defined out of its class
    if "operator" in head:
        found = re.search(r"operator\s*(\S+)", line)
        return "operator" + found.group(1).split("(")[0] if found else None
    words = [w for w in WORD.findall(head) if w not in KEYWORDS]
    return words[-1] if words else None


def own_names(code, header=False):
    """The names a source keeps to itself: what its unnamed namespaces and its file-level static
    declarations declare, and its macros. Top-level declarations start at the line's start. For a
    header, what it declares in any namespace."""
    names = set()
    depth = 0
    namespace_depths = []  # (depth inside the namespace, whether it is unnamed)
    for line in code.splitlines():
        stripped = line.strip()
        if stripped.startswith("#"):
            match = re.match(r"#\s*define\s+([A-Za-z_]\w*)", stripped)
            if match:
                names.add(match.group(1))
            continue
        if depth == 0 and line[:1].isupper():
            match = re.match(r"([A-Z][A-Z0-9_]+)\s*\((.*)\)", stripped)
            if match:  # e.g. Q_DECLARE_METATYPE(T): a second one of the same in a batch is an error
                names.add(match.group(1) + "(" + re.sub(r"\s+", "", match.group(2)) + ")")
        innermost = namespace_depths[-1] if namespace_depths else (0, False)
        at_namespace_level = depth == innermost[0] and (header or innermost[1])
        starts_declaration = line[:1] not in ("", " ", "\t")  # a continuation is indented
        # A header may declare a name again (a forward declaration, a function's); it defines it once.
        # Its functions are overloads of each other's, found by their arguments' types.
        only_declares = header and stripped.endswith(";") and "=" not in stripped and "{" not in stripped
        first = re.search(r"[(={;\[]", stripped)
        only_declares = only_declares or (header and first is not None and first.group(0) == "("
                                          and not re.match(r"(struct|class|union|enum|using)\b", stripped))
        if starts_declaration and not only_declares and (at_namespace_level or (depth == 0 and stripped.startswith("static "))):
            name = declared_name(stripped[len("static "):] if stripped.startswith("static ") else stripped)
            if name:
                names.add(name)
        match = re.match(r"(?:inline\s+)?namespace(\s+[\w:]+)?\s*\{", stripped)
        if match:
            namespace_depths.append((depth + 1, match.group(1) is None))
        for char in line:
            if char == "{":
                depth += 1
            elif char == "}":
                if namespace_depths and depth == namespace_depths[-1][0]:
                    namespace_depths.pop()
                depth -= 1
    return names


def local_headers(path, found=None):
    """The headers beside `path` that it includes, directly or through each other: what they
    declare is compiled where the source is, and two such headers may declare one name."""
    found = set() if found is None else found
    folder = path.parent
    text = path.read_text(encoding="utf-8", errors="replace")
    for include in re.findall(r'^\s*#\s*include\s*"([^"]+)"', text, re.M):
        for candidate in (folder / include, folder.parent / include):
            if candidate.is_file() and candidate.parent == folder and candidate not in found:
                found.add(candidate)
                local_headers(candidate, found)
    return found


def unqualified_names(code):
    """The names in `code` that another file's helper could stand for: not a member (after "." or
    "->") and not qualified (after "::")."""
    names = set()
    for match in WORD.finditer(code):
        before = code[max(0, match.start() - 2):match.start()].rstrip()
        if not before.endswith((".", "->", "::")):
            names.add(match.group(0))
    return names


def read_sources(paths):
    """For each source: the names it keeps to itself, the names it uses (its local headers'
    included), and which of its local headers declare each name they declare."""
    sources = {}
    headers = {}
    for path in paths:
        code = code_of(pathlib.Path(path).read_text(encoding="utf-8", errors="replace"))
        words = unqualified_names(code)
        declared = {}
        for header in local_headers(pathlib.Path(path)):
            if header not in headers:
                header_code = code_of(header.read_text(encoding="utf-8", errors="replace"))
                headers[header] = (own_names(header_code, header=True), unqualified_names(header_code))
            header_names, header_words = headers[header]
            words |= header_words
            for name in header_names:
                declared.setdefault(name, set()).add(header)
        sources[path] = (own_names(code), words, declared)
    return sources


def meeting(sources, a, b):
    """A name one of two sources keeps to itself and the other names too, or None. A file-level
    declaration made by both (a type declared to Qt's meta-type system) meets as well, and so does
    a name that local headers of the two declare, unless both have it from the same headers."""
    own_a, words_a, declared_a = sources[a]
    own_b, words_b, declared_b = sources[b]
    shared = (own_a & words_b) | (own_b & words_a) | {name for name in own_a & own_b if "(" in name}
    shared |= {name for name in declared_a.keys() & declared_b.keys() if declared_a[name] != declared_b[name]}
    return min(shared) if shared else None


def form_batches(sources, batch_size):
    batches = []
    alone = []
    for path in sources:
        for batch in batches:
            if len(batch) < batch_size and all(meeting(sources, path, other) is None for other in batch):
                batch.append(path)
                break
        else:
            batches.append([path])
    kept = []
    for batch in batches:
        (alone if len(batch) == 1 else kept).append(batch)
    return kept, [batch[0] for batch in alone]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--batch-size", type=int, default=16)
    parser.add_argument("--plan")
    parser.add_argument("--check")
    parser.add_argument("--target")
    parser.add_argument("--stamp")
    args = parser.parse_args()

    if args.check:
        batches = {}
        for line in pathlib.Path(args.check).read_text().splitlines():
            batch, path = line.split("\t", 1)
            batches.setdefault(batch, []).append(path)
        failed = False
        for batch, paths in batches.items():
            sources = read_sources(paths)
            for i, a in enumerate(paths):
                for b in paths[i + 1:]:
                    name = meeting(sources, a, b)
                    if name:
                        print(f"unity build of {args.target}: {a} and {b} are compiled as one (batch {batch}), "
                              f"and one keeps `{name}` to itself while the other names it too; "
                              f"the next build runs CMake again, which forms the batches anew.", file=sys.stderr)
                        failed = True
        if failed:
            pathlib.Path(args.check).touch()  # CMake runs again when the batches file is newer
            return 1
        if args.stamp:
            pathlib.Path(args.stamp).write_text("")
        return 0

    # The plan: "<batches file>\t<source>" a line, the sources of each target under its file.
    plan = {}
    for line in pathlib.Path(args.plan).read_text().splitlines():
        output, path = line.split("\t", 1)
        plan.setdefault(output, []).append(path)
    for output, paths in plan.items():
        batches, _ = form_batches(read_sources(paths), args.batch_size)
        lines = [f"{index}\t{path}" for index, batch in enumerate(batches) for path in batch]
        content = "\n".join(lines) + ("\n" if lines else "")
        output = pathlib.Path(output)
        if not output.exists() or output.read_text() != content:
            output.write_text(content)
    return 0

if __name__ == "__main__":
    sys.exit(main())
