# Finds the writes to globals in the program's C++ sources, for scripts/check-layers.sh and
# scripts/arch-measures.sh. A write is an assignment (`name =`, `name[i] =`, `name.field =`,
# `name.*member =`, compound assignments), `++`/`--`, a copy, fill or reordering into it (wcscpy,
# memcpy, memset, the program's CopyPathLimited, std::copy into it, std::fill, std::sort, the program's
# MergeSortList, ... with it as the destination or the range), a release of the block it points
# to (free, realloc) or a call of a changing
# member function (clear, assign, push_back, exchange, an atomic's store, ...). A write through a local alias counts
# as a write to the global: a reference to a part of it, or a pointer to or into one (`auto& l =
# g.list;`, `FILELIST* pl = g.list;`, `T* p = &g.m;`), not to const, in its block, while the
# pointer is not set to point elsewhere; such a write counts when it lands in the global or in a
# record one of its pointers names (see writes()). Comments, strings and character literals are
# blanked first (line breaks kept).
import os
import re

ID = r"[A-Za-z_]\w*"
CHAIN = r"(?:\s*(?:\[(?:[^\[\]]|\[[^\[\]]*\])*\]|\.\*?\s*\w+|->\*?\s*\w+))*"
ASSIGN = re.compile(r"(?<![\w.>:])(?:::)?(" + ID + ")" + CHAIN + r"\s*(?:[-+*/%&|^]|<<|>>)?=(?!=)")
POSTINC = re.compile(r"(?<![\w.>])(" + ID + ")" + CHAIN + r"\s*(?:\+\+|--)")
PREINC = re.compile(r"(?:\+\+|--)\s*(?:::)?(" + ID + ")")
COPIER = (r"\b(?<![.>])(?:(?:wcs|str|wmem|mem|lstr)n?(?:cpy|cat|move|set)n?|CopyPathLimited|(?:std::)?(?:sort|"
          r"stable_sort|partial_sort|nth_element|reverse|rotate|shuffle|fill|fill_n|qsort|free|realloc)|MergeSortList)\s*\(")
COPY = re.compile(COPIER + r"\s*&?\s*(?:::)?(" + ID + ")"
                  r"|\bq?s?w?n?printf\s*\(\s*&?\s*(?:::)?(" + ID + ")")
# Copies whose destination is their third argument (std::copy(first, last, out), std::copy_n(from,
# n, out), ...).
COPY_TO_THIRD = re.compile(r"(?<![\w.>])(?:std::)?(?:copy|copy_n|copy_if|copy_backward|move|move_backward)\s*\(")
# A character buffer handed to a call as its first argument: the callee may fill it. Counted only in
# the folder that defines the buffer, where its own helpers write it; elsewhere it counts as a read.
FIRSTARG = re.compile(r"(::)?\b\w+\s*\(\s*&?\s*(?:::)?(" + ID + r")\s*[,)]")
BUFFER = re.compile(r"^(?!\s*(?:extern|static|return|using|typedef)\b)[\w:<>, ]*?[\w>*&]\s+(" + ID + r")\s*(?:\[[^\]]*\])+\s*(?:=|\{|;)", re.M)
METHOD = re.compile(r"(?<![\w.>])(" + ID + ")" + CHAIN + r"(?:\.|->)(?:clear|assign|append|push_back|"
                    r"emplace_back|pop_back|insert|emplace|erase|resize|reset|swap|exchange|store|fetch_add|"
                    r"fetch_sub|fetch_and|fetch_or|fetch_xor|compare_exchange_weak|compare_exchange_strong)\s*\(")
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


MEMBER_ARRAY = re.compile(r"(" + ID + r")\s*(?:\[[^\[\];]*\])+\s*(?:=[^;]*)?;")


def array_members(folders):
    """The names of the members that the records of the folders' headers declare as arrays: a
    pointer set to one points at its elements, in the record itself."""
    arrays = set()
    for _, _, text in sources(folders, (".h", ".hpp")):
        for m in STRUCT.finditer(text):
            arrays.update(MEMBER_ARRAY.findall(re.sub(r"\{[^{}]*\}", "", _body(text, m.end() - 1))))
    return arrays


# A local name for a part of a global, declared inside a function: `T& r = g.m;`, `T* p = g.m;`,
# `T* p = &g.m;`, `T& r = *g.m;`, `auto p = g.m;`, its value perhaps chosen (`c ? g.m : nullptr`) or
# cast (`static_cast<T*>(g.m)`). Group 1 the type, 2 the '*'s and '&'s (none with `auto`), 3 the
# local's name; the initializer follows.
ALIAS = re.compile(r"(?:^|(?<=[;{}(]))\s*((?:const\s+)?" + ID + r"\b(?:::\w+\b)*(?:<[^;{}()<>]*>)?(?:\s+const\b)?)"
                   r"(\s*(?:[*&]\s*(?:const\b\s*)?)+|\s+)(" + ID + r")\b\s*=(?!=)", re.M)
CAST = re.compile(r"^(?:static|reinterpret|const)_cast\s*<[^<>]*>\s*\((.*)\)$", re.S)
PART = re.compile(r"^[*&]?\s*(?:::)?(" + ID + ")" + CHAIN + r"\s*$")
FILL = re.compile(COPIER + r"\s*$")
NOT_A_TYPE = ("return", "else", "case", "delete", "throw", "goto", "do")


def _initializer(text, start):
    """The initializer from the offset to the end of its statement (or of a condition's
    declaration), or None when it holds braces (a lambda, a list)."""
    depth = 0
    for i in range(start, len(text)):
        c = text[i]
        if c in "([":
            depth += 1
        elif c in ")]":
            depth -= 1
            if depth < 0:
                return text[start:i]
        elif c == "{" or c == "}":
            return None
        elif c in ";," and depth == 0:
            return text[start:i]
    return None


def _values(init):
    """The expressions an initializer may take its value from: the branches of `?:`, a cast's operand."""
    depth, parts, start = 0, [], 0
    for i, c in enumerate(init):
        depth += {"(": 1, "[": 1, ")": -1, "]": -1}.get(c, 0)
        if depth == 0 and c in "?:" and init[i - 1:i + 1] != "::" and init[i:i + 2] != "::":
            parts.append(init[start:i])
            start = i + 1
    parts.append(init[start:])
    values = []
    for v in (v.strip() for v in (parts[1:] if len(parts) > 1 else parts)):
        m = CAST.match(v)
        values.append(m.group(1).strip() if m else v)
    return values


def _scope_end(text, start):
    """Where the block that holds the offset closes."""
    depth = 0
    for i in range(start, len(text)):
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        if depth < 0:
            return i
    return len(text)


def _aliases(text, names, arrays):
    """[(local, global, pointer, hops, start, end)] for each local declared as a reference to, or a
    pointer into, a part of one of the globals (or of an earlier such local), in scope from start to
    the end of its block. hops: how many pointers the way from the global to what the local names
    (a reference: the part; a pointer: what it points at) goes through. A reference or pointer to
    const is left out, and so is a copy by value (a number, a record)."""
    found, known = [], {n: (n, False, 0, 0, len(text)) for n in names}
    for m in ALIAS.finditer(text):
        typ, decl, local = m.group(1), re.sub(r"\s", "", m.group(2)), m.group(3)
        if typ in NOT_A_TYPE or typ.startswith("const ") or typ.endswith(" const"):
            continue
        if not decl and typ != "auto":
            continue  # a copy by value
        init = _initializer(text, m.end())
        if init is None:
            continue
        for v in _values(init):
            part = PART.match(v)
            if not part or part.group(1) not in known:
                continue
            glob, pointer, base, lo, hi = known[part.group(1)]
            if not lo <= m.start() < hi:
                continue
            chain = v[part.end(1):]
            if pointer and not chain.strip() and not v.startswith(("*", "&")):
                hops = base  # a copy of the pointer: it points where that one does
            else:
                hops = _landing(pointer, base, chain) + (v.startswith("*") and 1)
                # A pointer set to a part's value (`auto p = g.m` is one when the part is one; else
                # a copy, which no write reaches through) points one step further; set to a part's
                # address, or to an array member (its first element), at the part.
                member = re.search(r"(?:\.|->)\s*(" + ID + r")\s*$", chain)
                if "&" not in decl and not v.startswith("&") and not (member and member.group(1) in arrays):
                    hops += 1
            start = m.end() + len(init)
            end = _scope_end(text, start)
            found.append((local, glob, "&" not in decl, hops, start, end))
            known[local] = (glob, "&" not in decl, hops, start, end)
            break
    return found


def _landing(pointer, hops, chain):
    """How many pointers away from the global a member chain after a local leads: a reference's
    chain from its part, a pointer's (`->f`, `[i]`) from what it points at."""
    steps = chain.count("->")
    if pointer and chain.lstrip().startswith("->"):
        steps -= 1  # the pointer's own step, counted in hops
    return hops + steps


def _through(text, at, name):
    """Whether the write at the offset reaches through the pointer named there (`p->f =`, `p[i] =`,
    `*p =`, a fill of `p`) rather than setting the pointer itself (`p = q`, `p++`)."""
    after = text[at + len(name):].lstrip()
    before = text[:at].rstrip()
    return (after.startswith(("->", "[")) or bool(re.search(r"(?:^|[;{}(,=!&|?:])\s*\*$", before))
            or bool(FILL.search(before)))


def writes(text, names, arrays=frozenset()):
    """{(name, offset)} for each write in the text to one of the names (a set), also through a local
    alias of a part of one: a reference, or a pointer until it is set to point elsewhere. Through an
    alias, a write counts when it lands in the global or in a record one of its pointers names (a
    list, a volume, a directory the global points at): a record reached further on (an entry of that
    list, a directory's parent) is one that many ways lead to, which its own code writes. arrays:
    the record members that are arrays (array_members)."""
    aliases = _aliases(text, names, arrays)
    raw = _direct_writes(text, names | {a[0] for a in aliases}, names)
    found = {w for w in raw if w[0] in names}
    for local, glob, pointer, hops, start, end in aliases:
        for at in sorted(at for n, at in raw if n == local and start <= at < end):
            if pointer and not _through(text, at, local):
                break  # the pointer points elsewhere from here on
            if _landing(pointer, hops, re.match(CHAIN, text[at + len(local):]).group(0)) <= 1:
                found.add((glob, at))
    return found


def _direct_writes(text, names, buffers):
    """{(name, offset)} for each write in the text to one of the names by the name itself, and to
    one of the buffers (names too) by a call it is handed to (FIRSTARG)."""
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
    for m in COPY_TO_THIRD.finditer(text):
        third = _argument(text, m.end(), 2)
        if third:
            found.add(third)
    filled = {m.group(1) for m in BUFFER.finditer(text)} & buffers
    for m in FIRSTARG.finditer(text):
        # Not a constructor: `std::u16string(buffer)` or `Rows rows(buffer)` reads it.
        before = re.search(r"(\w+)\s*$", text[text.rfind("\n", 0, m.start()) + 1:m.start()])
        if m.group(2) in filled and not m.group(1) and not (before and before.group(1) not in ("return", "else", "do")):
            found.add((m.group(2), m.start(2)))
    return {w for w in found if w[0] in names}


def _argument(text, start, index):
    """(name, offset) of the global named first in argument `index` (from 0) of the call whose
    argument list begins at `start`, or None."""
    depth, k, begin = 0, 0, start
    for i in range(start, len(text)):
        c = text[i]
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                break
            depth -= 1
        elif c == "," and depth == 0:
            if k == index:
                break
            k, begin = k + 1, i + 1
    else:
        return None
    if k != index:
        return None
    m = re.match(r"\s*&?\s*(?:::)?(" + ID + ")", text[begin:i])
    return (m.group(1), begin + m.start(1)) if m else None


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1
