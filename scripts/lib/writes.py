# Finds the writes to globals in the program's C++ sources, for scripts/check-layers.sh and
# scripts/arch-measures.sh. A write is an assignment (`name =`, `name[i] =`, `name.field =`,
# `name.*member =`, compound assignments), `++`/`--`, a copy or fill into it (wcscpy, memcpy,
# memset, the program's CopyPathLimited, ... with it as the destination) or a call of a changing
# member function (clear, assign, push_back, exchange, ...). Comments, strings and character
# literals are blanked first (line breaks kept).
import os
import re

ID = r"[A-Za-z_]\w*"
CHAIN = r"(?:\s*(?:\[(?:[^\[\]]|\[[^\[\]]*\])*\]|\.\*?\s*\w+|->\*?\s*\w+))*"
ASSIGN = re.compile(r"(?<![\w.>:])(?:::)?(" + ID + ")" + CHAIN + r"\s*(?:[-+*/%&|^]|<<|>>)?=(?!=)")
POSTINC = re.compile(r"(?<![\w.>])(" + ID + ")" + CHAIN + r"\s*(?:\+\+|--)")
PREINC = re.compile(r"(?:\+\+|--)\s*(?:::)?(" + ID + ")")
COPY = re.compile(r"\b(?:(?:wcs|str|wmem|mem|lstr)n?(?:cpy|cat|move|set)n?|CopyPathLimited)"
                  r"\s*\(\s*&?\s*(?:::)?(" + ID + ")"
                  r"|\bs?w?n?printf\s*\(\s*&?\s*(?:::)?(" + ID + ")")
# A character buffer handed to a call as its first argument: the callee may fill it. Counted only in
# the folder that defines the buffer, where its own helpers write it; elsewhere it counts as a read.
FIRSTARG = re.compile(r"(::)?\b\w+\s*\(\s*&?\s*(?:::)?(" + ID + r")\s*[,)]")
BUFFER = re.compile(r"^(?!\s*(?:extern|static|return|using|typedef)\b)[\w:<>, ]*?[\w>*&]\s+(" + ID + r")\s*(?:\[[^\]]*\])+\s*(?:=|\{|;)", re.M)
METHOD = re.compile(r"(?<![\w.>])(" + ID + ")" + CHAIN + r"(?:\.|->)(?:clear|assign|append|push_back|"
                    r"emplace_back|pop_back|insert|emplace|erase|resize|reset|swap|exchange)\s*\(")
# A type (and '*' or '&') before the name: a declaration with an initializer, not a write.
DECLARATION = re.compile(r"(?:[\w>]\s*[*&]+|[\w>])\s*$")
NOISE = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
EXTERN = re.compile(r"^[ \t]*extern[ \t]+(?!\"C\")([^;]*);", re.M)
STRUCT = re.compile(r"\bstruct\s+(" + ID + r")\s*\{")


def sources(folders, exts):
    """(folder, file, text without comments and literals) for each source of the folders."""
    for d in sorted(folders):
        for path, dirs, names in os.walk(d):
            dirs.sort()
            for name in sorted(names):
                if name.endswith(exts):
                    f = os.path.join(path, name)
                    yield d, f, NOISE.sub(lambda m: "\n" * m.group(0).count("\n"), open(f, errors="replace").read())


def _body(text, start):
    depth = 0
    for i in range(start, len(text)):
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        if depth == 0:
            return text[start + 1:i]
    return ""


def header_globals(folders):
    """(name, folder, file:line) for each global a header of the folders declares extern. Hooks
    are left out: function pointers and records made only of function pointers."""
    hooktables, decls = set(), []
    for d, f, text in sources(folders, (".h", ".hpp")):
        for m in STRUCT.finditer(text):
            members = [s.strip() for s in re.sub(r"\{[^{}]*\}", "", _body(text, m.end() - 1)).split(";")]
            members = [s for s in members if s and not s.startswith(("using", "static", "//"))]
            if members and all("(*" in s for s in members):
                hooktables.add(m.group(1))
        for m in EXTERN.finditer(text):
            if "(" in m.group(1):
                continue  # a function, or a function pointer: a hook
            decl = re.sub(r"\[[^\]]*\]|=[^,]*", "", m.group(1))
            types = re.findall(ID, decl.split(",")[0])[:-1]
            if types and types[-1] in hooktables:
                continue
            for part in decl.split(","):
                n = re.search("(" + ID + r")\s*$", part)
                if n:
                    decls.append((n.group(1), d, "%s:%d" % (f, text.count("\n", 0, m.start()) + 1)))
    return decls


def writes(text, names):
    """{(name, offset)} for each write in the text to one of the names (a set)."""
    found = set()
    for m in ASSIGN.finditer(text):
        before = text[text.rfind("\n", 0, m.start()) + 1:m.start()]
        word = re.search(r"(\w+)\s*$", before)
        if not DECLARATION.search(before) or (word and word.group(1) in ("return", "else", "do", "case")):
            found.add((m.group(1), m.start(1)))
    for rx in (POSTINC, PREINC, METHOD):
        found.update((m.group(1), m.start(1)) for m in rx.finditer(text))
    for m in COPY.finditer(text):
        g = 1 if m.group(1) else 2
        found.add((m.group(g), m.start(g)))
    buffers = {m.group(1) for m in BUFFER.finditer(text)} & names
    for m in FIRSTARG.finditer(text):
        # Not a constructor: `std::u16string(buffer)` or `Rows rows(buffer)` reads it.
        before = re.search(r"(\w+)\s*$", text[text.rfind("\n", 0, m.start()) + 1:m.start()])
        if m.group(2) in buffers and not m.group(1) and not (before and before.group(1) not in ("return", "else", "do")):
            found.add((m.group(2), m.start(2)))
    return {w for w in found if w[0] in names}


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1
