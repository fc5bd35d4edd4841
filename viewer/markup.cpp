/*
 * Splits markup into tokens and rewrites XML and JSON as indented, styled text with folds.
 * vwFormatXml asks vwNextMarkupToken for the token at a position, copies it with the stCopy
 * functions and goes on at the token's end, while a stack of open elements checks the nesting.
 * vwFormatJson does the same with a state machine, a stack of containers and the vwScanJson
 * functions. Both write to the STYLEDTEXT as they read, so a result of 0 can leave part of the
 * output in it.
 */
#include "viewer/markup.h"
#include "viewer/syntaxchars.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Deliberately wide: anything above the space that isn't a markup delimiter counts, so digits,
// colons and non-ASCII letters pass at any place in a name.
bool isNameUnit(WCHAR u) {
  if (u <= 32) return false;
  switch (u) {
    case u'<': case u'>': case u'/': case u'=': case u'"': case u'\'': case u'?': case u'!': return false;
    default: return true;
  }
}

// Tests the bound before each read, so `at` may lie at or beyond the end. `s` must be ASCII, since
// its chars are widened one by one.
bool startsWith(const WCHAR* text, ULONGLONG length, ULONGLONG at, const char* s) {
  for (; *s; ++s, ++at)
    if (at >= length || text[at] != WCHAR(*s)) return false;
  return true;
}

// The first index in [from, last) where `s` begins, or `length`.
ULONGLONG find(const WCHAR* text, ULONGLONG length, ULONGLONG from, const char* s, ULONGLONG last = ~0ull) {
  // `last` limits only where a match begins; the match itself may run past it. Callers recognise a
  // failed search by a result that isn't below `length`.
  for (ULONGLONG i = from; i < length && i < last; ++i)
    if (text[i] == WCHAR(*s) && startsWith(text, length, i, s)) return i;
  return length;
}

// Returns `from` itself when no name stands there, which callers test as an empty name.
ULONGLONG nameEnd(const WCHAR* text, ULONGLONG length, ULONGLONG from) {
  while (from < length && isNameUnit(text[from])) ++from;
  return from;
}

// Returns the kind so that a caller can fill in the token and return in one statement.
int setToken(MARKUPTOKEN* t, int kind, ULONGLONG end) {
  t->kind = kind;
  t->end = end;
  return kind;
}

ULONGLONG nextLt(const WCHAR* text, ULONGLONG length, ULONGLONG from) {
  while (from < length && text[from] != u'<') ++from;
  return from;
}

// The attribute part of a start tag from `i`: the tag's kind and end.
int startTag(const WCHAR* text, ULONGLONG length, ULONGLONG i, MARKUPTOKEN* t, bool lenient) {
  const ULONGLONG p = t->start;
  // In lenient mode a tag that never closes turns everything from its '<' to the end into text.
  auto restIsText = [&] { return setToken(t, MK_TEXT, length); };
  for (;;) {
    // Kept to check in strict mode that blanks came before the attribute: in a="1"b="2" the second
    // name starts right at `before`, and the tag is malformed.
    const ULONGLONG before = i;
    while (i < length && vwIsMarkupBlank(text[i])) ++i;
    if (i >= length) return lenient ? restIsText() : setToken(t, MK_MALFORMED, p);
    if (text[i] == u'>') return setToken(t, MK_START, i + 1);
    if (text[i] == u'/' && i + 1 < length && text[i + 1] == u'>') return setToken(t, MK_EMPTY, i + 2);
    // Strict attributes need a name, '=' and a quoted value without '<'; blanks may surround the
    // '='.
    if (!lenient) {
      if (!isNameUnit(text[i]) || i == before) return setToken(t, MK_MALFORMED, p);
      i = nameEnd(text, length, i);
      while (i < length && vwIsMarkupBlank(text[i])) ++i;
      if (i >= length || text[i] != u'=') return setToken(t, MK_MALFORMED, p);
      ++i;
      while (i < length && vwIsMarkupBlank(text[i])) ++i;
      if (i >= length || (text[i] != u'"' && text[i] != u'\'')) return setToken(t, MK_MALFORMED, p);
      const WCHAR quote = text[i++];
      while (i < length && text[i] != quote && text[i] != u'<') ++i;
      if (i >= length || text[i] != quote) return setToken(t, MK_MALFORMED, p);
      ++i;
      continue;
    }
    // A stray '/' or '=' is stepped over; the name loop below wouldn't move past a '=', and the
    // scan would stand still.
    if (text[i] == u'/' || text[i] == u'=') {
      ++i;
      continue;
    }
    while (i < length && !vwIsMarkupBlank(text[i]) && text[i] != u'=' && text[i] != u'>' &&
           !(text[i] == u'/' && i + 1 < length && text[i + 1] == u'>'))
      ++i;
    ULONGLONG j = i;
    while (j < length && vwIsMarkupBlank(text[j])) ++j;
    if (j >= length) return restIsText();
    // An attribute without a value. `i` is still at the end of its name, so the next round skips
    // the blanks again and finds the next attribute.
    if (text[j] != u'=') continue;
    ++j;
    while (j < length && vwIsMarkupBlank(text[j])) ++j;
    if (j >= length) return restIsText();
    if (text[j] == u'"' || text[j] == u'\'') {
      const WCHAR quote = text[j++];
      while (j < length && text[j] != quote) ++j;
      if (j >= length) return restIsText();
      // A quoted value may contain '>' without ending the tag.
      i = j + 1;
    } else {
      while (j < length && !vwIsMarkupBlank(text[j]) && text[j] != u'>') ++j;
      // An unquoted value runs to a blank or '>', so in <a href=x/> the slash belongs to the value
      // and the tag is a start tag, not an empty one.
      i = j;
    }
  }
}

}  // namespace

// Just these four count as blank; a no-break space, for example, is ordinary text.
bool vwIsMarkupBlank(WCHAR u) { return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n'; }

// Reads the one token that begins at `p`. In strict mode an error gives MK_MALFORMED with the end
// at `p`, so a caller must stop there or it would loop. Lenient mode doesn't give that kind: it
// falls back to text, comment or declaration, and its tokens end after `p`. `scan` may be null;
// otherwise it must be kept for calls on the same text.
int vwNextMarkupToken(const WCHAR* text, ULONGLONG length, ULONGLONG p, MARKUPTOKEN* t, int lenientFlag,
                      MARKUPSCAN* scan) {
  const bool lenient = lenientFlag != 0;
  t->kind = MK_END;
  // The name range starts out empty; it is filled only for tags and processing instructions.
  t->start = t->end = t->nameStart = t->nameEnd = p;
  if (p >= length) return MK_END;
  if (text[p] != u'<') return setToken(t, MK_TEXT, nextLt(text, length, p + 1));
  const WCHAR next = p + 1 < length ? text[p + 1] : 0;
  // A '<' that can't begin markup, as in "a < b", is text in lenient mode. The search goes on from
  // p + 1 so that this '<' doesn't stop it at once.
  if (lenient && !isAsciiLetter(next) && next != u'!' && next != u'?' &&
      !(next == u'/' && p + 2 < length && isAsciiLetter(text[p + 2])))
    return setToken(t, MK_TEXT, nextLt(text, length, p + 1));
  // Comments and CDATA also begin with "<!", so they must be tested before the declarations below.
  if (startsWith(text, length, p, "<!--")) {
    // Searching from p + 4 keeps the opening dashes from closing the comment: "<!-->" is still
    // open.
    const ULONGLONG e = find(text, length, p + 4, "-->");
    if (e < length) return setToken(t, MK_COMMENT, e + 3);
    return lenient ? setToken(t, MK_COMMENT, length) : setToken(t, MK_MALFORMED, p);
  }
  if (startsWith(text, length, p, "<![CDATA[")) {
    const ULONGLONG e = find(text, length, p + 9, "]]>");
    if (e < length) return setToken(t, MK_CDATA, e + 3);
    // An unclosed section isn't given as MK_CDATA because stCopyCdata counts on the three units of
    // "]]>" at the token's end.
    return lenient ? setToken(t, MK_COMMENT, length) : setToken(t, MK_MALFORMED, p);
  }
  if (next == u'!') {
    WCHAR quote = 0;
    // Counts square brackets, so a '>' inside the internal subset doesn't end the declaration: in
    // <!DOCTYPE a [<!ENTITY b "c">]> the first '>' is met at depth 1 and the second, at depth 0,
    // ends it. Brackets and '>' inside quotes are ignored.
    LONGLONG depth = 0;
    for (ULONGLONG i = p + 2; i < length; ++i) {
      const WCHAR u = text[i];
      if (quote) {
        if (u == quote) quote = 0;
      } else if (u == u'"' || u == u'\'') {
        quote = u;
      } else if (u == u'[') {
        ++depth;
      } else if (u == u']') {
        --depth;
      } else if (u == u'>' && depth <= 0) {
        return setToken(t, MK_DECL, i + 1);
      }
    }
    return lenient ? setToken(t, MK_DECL, length) : setToken(t, MK_MALFORMED, p);
  }
  if (next == u'?') {
    // An earlier failed search has shown that no "?>" begins at or after noPiCloseFrom, so this
    // one stops there. Without that, a text with many unclosed "<?" would be read to its end for
    // each of them.
    const ULONGLONG e = find(text, length, p + 2, "?>", scan ? scan->noPiCloseFrom : length);
    if (e >= length) {
      if (scan) scan->noPiCloseFrom = std::min(scan->noPiCloseFrom, p + 2);
      if (!lenient) return setToken(t, MK_MALFORMED, p);
      // An instruction without "?>" ends at the next '>' in lenient mode, or at the end of the
      // text.
      const ULONGLONG gt = find(text, length, p + 2, ">");
      return setToken(t, MK_COMMENT, gt < length ? gt + 1 : length);
    }
    t->nameStart = p + 2;
    t->nameEnd = std::min(nameEnd(text, length, p + 2), e);
    if (t->nameEnd > t->nameStart) return setToken(t, MK_PI, e + 2);
    // "<?" without a name after it is passed over as a comment in lenient mode and is an error in
    // strict mode.
    t->nameStart = t->nameEnd = p;
    return lenient ? setToken(t, MK_COMMENT, e + 2) : setToken(t, MK_MALFORMED, p);
  }
  if (next == u'/') {
    t->nameStart = p + 2;
    t->nameEnd = nameEnd(text, length, p + 2);
    ULONGLONG gt;
    if (lenient) {
      // Lenient mode ignores whatever stands between the name and '>'; strict mode allows only
      // blanks there.
      gt = find(text, length, t->nameEnd, ">");
      if (gt >= length) {
        t->nameStart = t->nameEnd = p;
        return setToken(t, MK_TEXT, length);
      }
    } else {
      gt = t->nameEnd;
      while (gt < length && vwIsMarkupBlank(text[gt])) ++gt;
    }
    if (t->nameEnd > t->nameStart && gt < length && text[gt] == u'>') return setToken(t, MK_ENDTAG, gt + 1);
    t->nameStart = t->nameEnd = p;
    return setToken(t, MK_MALFORMED, p);
  }
  t->nameStart = p + 1;
  t->nameEnd = nameEnd(text, length, p + 1);
  if (t->nameEnd == t->nameStart) {
    t->nameStart = t->nameEnd = p;
    return setToken(t, MK_MALFORMED, p);
  }
  const int kind = startTag(text, length, t->nameEnd, t, lenient);
  // The tag became text or an error, so its name is taken back.
  if (kind != MK_START && kind != MK_EMPTY) t->nameStart = t->nameEnd = p;
  return kind;
}

// Gives the length including '&' and ';', so "&amp;" is 5, or 0 if there is no entity. At most 11
// units may stand between the two, "&;" doesn't count, and the name isn't checked against any
// list.
ULONGLONG vwEntityLength(const WCHAR* text, ULONGLONG end, ULONGLONG at) {
  if (at >= end || text[at] != u'&') return 0;
  for (ULONGLONG i = at + 1; i < end && i <= at + 12; ++i) {
    const WCHAR u = text[i];
    if (u == u';') return i > at + 1 ? i + 1 - at : 0;
    if (vwIsMarkupBlank(u) || u == u'&') return 0;
  }
  return 0;
}

void stCopyText(STYLEDTEXT* st, const WCHAR* text, ULONGLONG from, ULONGLONG to) {
  for (ULONGLONG i = from; i < to && !st->failed; ++i) {
    if (const ULONGLONG n = vwEntityLength(text, to, i)) {
      // An entity is copied undecoded in its own style; n - 1 is added because the loop adds the
      // last one.
      stCopyRange(st, text, i, i + n, 7);
      i += n - 1;
    } else {
      i = stCopyChar(st, text, i, to, 0);
    }
  }
}

// Puts each source line that isn't blank on its own output line at `level`, trimmed on both sides.
// Blank lines vanish.
void stCopyTextLines(STYLEDTEXT* st, const WCHAR* text, ULONGLONG from, ULONGLONG to, ULONGLONG level) {
  ULONGLONG i = from;
  while (i < to && !st->failed) {
    ULONGLONG e = i;
    while (e < to && text[e] != u'\r' && text[e] != u'\n') ++e;
    ULONGLONG a = i, b = e;
    while (a < b && vwIsMarkupBlank(text[a])) ++a;
    while (b > a && vwIsMarkupBlank(text[b - 1])) --b;
    if (a < b) {
      stIndentLine(st, level);
      stCopyText(st, text, a, b);
    }
    // Steps over one line break unit. For "\r\n" the line feed then gives an empty line, which is
    // dropped.
    i = e + 1;
  }
}

// Copies what stands between a tag's name and its close. With `keep` the blanks and line breaks
// stay as they are; without it a run of blanks becomes one space, blanks at the end go, and other
// control characters turn into spaces, so the tag fits on one line.
void stCopyAttributes(STYLEDTEXT* st, const WCHAR* text, ULONGLONG from, ULONGLONG to, bool instruction, bool keep) {
  auto plain = [&](ULONGLONG a, ULONGLONG b, BYTE slot) {
    if (keep) {
      stCopyRange(st, text, a, b, slot);
    } else {
      for (ULONGLONG k = a; k < b; ++k) stAppend(st, text[k] < 32 ? u' ' : text[k], slot);
    }
  };
  ULONGLONG i = from;
  while (i < to && !st->failed) {
    ULONGLONG j = i;
    while (j < to && vwIsMarkupBlank(text[j])) ++j;
    if (keep) stCopyRange(st, text, i, j, 0);
    else if (j < to) stAppend(st, u' ', 0);
    i = j;
    if (i >= to) break;
    // Something that can't begin a name is copied up to the next blank. At least one unit is
    // taken, since blanks were skipped above.
    if (!isNameUnit(text[i])) {
      ULONGLONG e = i;
      while (e < to && !vwIsMarkupBlank(text[e])) ++e;
      plain(i, e, instruction ? 6 : 0);
      i = e;
      continue;
    }
    const ULONGLONG e = nameEnd(text, to, i);
    plain(i, e, 3);
    ULONGLONG m = e;
    while (m < to && vwIsMarkupBlank(text[m])) ++m;
    // A name without a value: the blanks after it are left for the next round, which writes them.
    if (m >= to || text[m] != u'=') {
      i = e;
      continue;
    }
    if (keep) stCopyRange(st, text, e, m, 0);
    stAppend(st, u'=', 1);
    ULONGLONG v = m + 1;
    const ULONGLONG afterEquals = v;
    while (v < to && vwIsMarkupBlank(text[v])) ++v;
    if (keep) stCopyRange(st, text, afterEquals, v, 0);
    ULONGLONG ve = v;
    if (v < to && (text[v] == u'"' || text[v] == u'\'')) {
      const WCHAR quote = text[v];
      ve = v + 1;
      while (ve < to && text[ve] != quote) ++ve;
      // Takes in the closing quote; a value that lacks one runs to the end of the range.
      if (ve < to) ++ve;
    } else {
      while (ve < to && !vwIsMarkupBlank(text[ve])) ++ve;
    }
    plain(v, ve, 4);
    i = ve;
  }
}

void stCopyTag(STYLEDTEXT* st, const WCHAR* text, const MARKUPTOKEN& t, bool keep) {
  if (t.kind == MK_PI) {
    stAppend(st, u'<', 1);
    stAppend(st, u'?', 1);
    stCopyRange(st, text, t.nameStart, t.nameEnd, 6);
    // The range stops before "?>", which is appended separately below.
    stCopyAttributes(st, text, t.nameEnd, t.end - 2, true, keep);
    stAppend(st, u'?', 1);
    stAppend(st, u'>', 1);
    return;
  }
  stAppend(st, u'<', 1);
  if (t.kind == MK_ENDTAG) stAppend(st, u'/', 1);
  stCopyRange(st, text, t.nameStart, t.nameEnd, 2);
  if (t.kind == MK_START || t.kind == MK_EMPTY) {
    // Leaves out "/>" or ">", so that stCopyAttributes doesn't take the slash for an attribute.
    const ULONGLONG close = t.kind == MK_EMPTY ? t.end - 2 : t.end - 1;
    stCopyAttributes(st, text, t.nameEnd, close, false, keep);
    if (t.kind == MK_EMPTY) stAppend(st, u'/', 1);
  }
  stAppend(st, u'>', 1);
}

// The token must be a closed section: 9 units are "<![CDATA[" and the last 3 are "]]>". The
// content is copied without looking for entities.
void stCopyCdata(STYLEDTEXT* st, const WCHAR* text, const MARKUPTOKEN& t) {
  stCopyRange(st, text, t.start, t.start + 9, 6);
  stCopyRange(st, text, t.start + 9, t.end - 3, 0);
  stCopyRange(st, text, t.end - 3, t.end, 6);
}

// ---- XML ----

namespace {

// Compares unit by unit, so names that differ in case don't match, as XML requires.
bool sameName(const WCHAR* text, ULONGLONG a, ULONGLONG ae, ULONGLONG b, ULONGLONG be) {
  if (ae - a != be - b) return false;
  for (ULONGLONG i = 0; i < ae - a; ++i)
    if (text[a + i] != text[b + i]) return false;
  return true;
}

bool onlyBlanks(const WCHAR* text, ULONGLONG from, ULONGLONG to) {
  for (ULONGLONG i = from; i < to; ++i)
    if (!vwIsMarkupBlank(text[i])) return false;
  return true;
}

// The name range points into the source text, but lineStart is a position in the output: the line
// that holds the start tag, where the element's fold begins.
struct OpenElement {
  ULONGLONG nameStart, nameEnd, lineStart;
};

}  // namespace

// Returns nonzero only when the whole text was read, all elements were closed and there was at
// least one root. More than one root is accepted.
int vwFormatXml(const WCHAR* text, ULONGLONG length, STYLEDTEXT* st) {
  std::vector<OpenElement> stack;
  ULONGLONG roots = 0;
  ULONGLONG pos = 0;
  MARKUPTOKEN t{};
  for (;;) {
    if (st->failed) return 0;
    const int kind = vwNextMarkupToken(text, length, pos, &t, 0);
    const ULONGLONG depth = stack.size();
    switch (kind) {
      case MK_END:
        return depth == 0 && roots > 0 && !st->failed;
      case MK_MALFORMED:
        return 0;
      case MK_TEXT:
        if (!onlyBlanks(text, t.start, t.end)) {
          // Text outside an element isn't XML, so formatting is given up.
          if (depth == 0) return 0;
          stCopyTextLines(st, text, t.start, t.end, depth);
        }
        pos = t.end;
        break;
      case MK_ENDTAG: {
        if (depth == 0) return 0;
        const OpenElement top = stack.back();
        if (!sameName(text, t.nameStart, t.nameEnd, top.nameStart, top.nameEnd)) return 0;
        stack.pop_back();
        // `depth` was taken before the pop, so depth - 1 is the level of the matching start tag.
        stIndentLine(st, depth - 1);
        stCopyTag(st, text, t, false);
        stAddFold(st, top.lineStart);
        pos = t.end;
        break;
      }
      case MK_COMMENT:
      case MK_DECL:
        stIndentLine(st, depth);
        // Copied unchanged; only the start of a comment or declaration is indented, not its
        // further lines.
        stCopyRange(st, text, t.start, t.end, kind == MK_COMMENT ? 5 : 6);
        pos = t.end;
        break;
      case MK_CDATA:
        if (depth == 0) return 0;
        stIndentLine(st, depth);
        stCopyCdata(st, text, t);
        pos = t.end;
        break;
      case MK_PI:
        stIndentLine(st, depth);
        stCopyTag(st, text, t, false);
        pos = t.end;
        break;
      case MK_START:
      case MK_EMPTY: {
        if (depth == 0) ++roots;
        stIndentLine(st, depth);
        stCopyTag(st, text, t, false);
        pos = t.end;
        if (kind == MK_EMPTY) break;
        auto matchingEnd = [&](const MARKUPTOKEN& e) {
          return e.kind == MK_ENDTAG && sameName(text, e.nameStart, e.nameEnd, t.nameStart, t.nameEnd);
        };
        // Looks up to two tokens ahead to keep short elements on one line. Nothing is written
        // unless the end tag matches; otherwise `pos` stays after the start tag and the main loop
        // reads these tokens again.
        MARKUPTOKEN n1{}, n2{};
        vwNextMarkupToken(text, length, pos, &n1, 0);
        if (matchingEnd(n1)) {
          stCopyTag(st, text, n1, false);
          pos = n1.end;
          break;
        }
        if (n1.kind == MK_TEXT || n1.kind == MK_CDATA) {
          vwNextMarkupToken(text, length, n1.end, &n2, 0);
          if (matchingEnd(n2)) {
            ULONGLONG a = n1.start, b = n1.end;
            if (n1.kind == MK_TEXT) {
              while (a < b && vwIsMarkupBlank(text[a])) ++a;
              while (b > a && vwIsMarkupBlank(text[b - 1])) --b;
            }
            // Text is measured after trimming, so blank content gives <a></a>. A CDATA section
            // isn't trimmed, and its 12 marker units count towards the 200.
            bool oneLine = b - a <= 200;
            for (ULONGLONG i = a; oneLine && i < b; ++i)
              if (text[i] == u'\r' || text[i] == u'\n') oneLine = false;
            if (oneLine) {
              if (n1.kind == MK_TEXT) stCopyText(st, text, a, b);
              else stCopyCdata(st, text, n1);
              stCopyTag(st, text, n2, false);
              pos = n2.end;
              break;
            }
          }
        }
        // The failed look ahead wrote nothing, so st->lineStart is still the line of the start
        // tag.
        stack.push_back({t.nameStart, t.nameEnd, st->lineStart});
        break;
      }
      default:
        return 0;
    }
  }
}

// ---- JSON ----

LONGLONG vwScanJsonString(const WCHAR* text, ULONGLONG end, ULONGLONG start) {
  auto isHex = [](WCHAR u) { return isAsciiDigit(u) || (u >= u'a' && u <= u'f') || (u >= u'A' && u <= u'F'); };
  ULONGLONG i = start + 1;
  while (i < end) {
    const WCHAR u = text[i];
    // A raw line break is refused, but other control characters pass; stCopyJsonString shows them
    // as spaces.
    if (u == u'\r' || u == u'\n') return -1;
    if (u == u'"') return LONGLONG(i + 1);
    if (u != u'\\') {
      ++i;
      continue;
    }
    if (i + 1 >= end) return -1;
    const WCHAR e = text[i + 1];
    if (e == u'u') {
      if (i + 5 >= end) return -1;
      for (int k = 2; k < 6; ++k)
        if (!isHex(text[i + k])) return -1;
      i += 6;
    } else if (e == u'"' || e == u'\\' || e == u'/' || e == u'b' || e == u'f' || e == u'n' || e == u'r' || e == u't') {
      i += 2;
    } else {
      return -1;
    }
  }
  return -1;
}

// Returns the position after the number, or -1 if it isn't a valid JSON number.
LONGLONG vwScanJsonNumber(const WCHAR* text, ULONGLONG end, ULONGLONG start) {
  ULONGLONG i = start;
  if (i < end && text[i] == u'-') ++i;
  if (i >= end || !isAsciiDigit(text[i])) return -1;
  // No digit may follow a leading zero: "012" stops after the 0 and is refused by the last test
  // below.
  if (text[i] == u'0') {
    ++i;
  } else {
    while (i < end && isAsciiDigit(text[i])) ++i;
  }
  if (i < end && text[i] == u'.') {
    ++i;
    if (i >= end || !isAsciiDigit(text[i])) return -1;
    while (i < end && isAsciiDigit(text[i])) ++i;
  }
  if (i < end && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    if (i < end && (text[i] == u'+' || text[i] == u'-')) ++i;
    if (i >= end || !isAsciiDigit(text[i])) return -1;
    while (i < end && isAsciiDigit(text[i])) ++i;
  }
  // A number must not run into a letter, digit or point, so "12ab" and "1.2.3" are errors as a
  // whole.
  if (i < end && (isAsciiLetter(text[i]) || isAsciiDigit(text[i]) || text[i] == u'.')) return -1;
  return LONGLONG(i);
}

// 0 can mean "no keyword" because a match ends at least four units after `start`. A longer word
// such as "nullx" isn't a keyword.
ULONGLONG vwScanJsonKeyword(const WCHAR* text, ULONGLONG end, ULONGLONG start) {
  for (const char* word : {"true", "false", "null"}) {
    if (!startsWith(text, end, start, word)) continue;
    const ULONGLONG e = start + strlen(word);
    if (e < end && (isAsciiLetter(text[e]) || isAsciiDigit(text[e]))) return 0;
    return e;
  }
  return 0;
}

namespace {

void stCopyJsonString(STYLEDTEXT* st, const WCHAR* text, ULONGLONG from, ULONGLONG to, BYTE slot) {
  for (ULONGLONG i = from; i < to && !st->failed;) {
    if (text[i] == u'\\' && i + 2 < to) {
      const ULONGLONG e = std::min(to, i + (text[i + 1] == u'u' ? 6 : 2));
      for (; i < e; ++i) stAppend(st, text[i] < 32 ? u' ' : text[i], 7);
    } else {
      stAppend(st, text[i] < 32 ? u' ' : text[i], slot);
      ++i;
    }
  }
}

// Comments (JSONC) before the next token, placed at `level`: the position of the next token, or
// -1 for an unclosed block comment.
LONGLONG stCopyJsonComments(STYLEDTEXT* st, const WCHAR* text, ULONGLONG end, ULONGLONG pos, ULONGLONG level,
                            bool* pending) {
  for (;;) {
    // Tells a comment on a line of its own from one that follows something on the same line.
    bool sawLineFeed = false;
    while (pos < end && (text[pos] == u' ' || text[pos] == u'\t' || text[pos] == u'\r' || text[pos] == u'\n')) {
      if (text[pos] == u'\n') sawLineFeed = true;
      ++pos;
    }
    if (pos + 1 >= end || text[pos] != u'/' || (text[pos + 1] != u'/' && text[pos + 1] != u'*')) return LONGLONG(pos);
    const bool line = text[pos + 1] == u'/';
    ULONGLONG e;
    if (line) {
      e = pos + 2;
      while (e < end && text[e] != u'\r' && text[e] != u'\n') ++e;
    } else {
      e = find(text, end, pos + 2, "*/");
      if (e >= end) return -1;
      e += 2;
    }
    // `pending` means that the last thing written was a line comment. Whatever comes next must
    // begin a new line, or it would become part of that comment.
    if (sawLineFeed || *pending) stIndentLine(st, level);
    else if (st->length > st->contentStart) stAppend(st, u' ', 0);
    stCopyRange(st, text, pos, e, 5);
    *pending = line;
    pos = e;
  }
}

// At '[': whether the array's elements all fit on the current line (see vwFormatJson).
bool vwJsonShortArray(const WCHAR* text, ULONGLONG end, ULONGLONG pos, ULONGLONG lineLength) {
  // Accepts only strings, numbers and keywords. A nested container, a comment, a trailing comma or
  // an empty array gives false.
  ULONGLONG i = pos + 1, sum = 0;
  auto skipBlanks = [&] {
    while (i < end && vwIsMarkupBlank(text[i])) ++i;
  };
  skipBlanks();
  for (;;) {
    if (i >= end) return false;
    LONGLONG e;
    const WCHAR u = text[i];
    if (u == u'"') e = vwScanJsonString(text, end, i);
    else if (u == u'-' || isAsciiDigit(u)) e = vwScanJsonNumber(text, end, i);
    else if (const ULONGLONG k = vwScanJsonKeyword(text, end, i)) e = LONGLONG(k);
    else e = -1;
    if (e < 0) return false;
    // Two units are added per element for the comma and space. [1, 2, 3] adds 3 + 3 + 3: on a line
    // of 71 it reaches 80 and fits, on one of 72 it doesn't.
    sum += ULONGLONG(e) - i + 2;
    if (sum + lineLength > 80) return false;
    i = ULONGLONG(e);
    skipBlanks();
    if (i >= end) return false;
    if (text[i] == u']') return true;
    if (text[i] != u',') return false;
    ++i;
    skipBlanks();
  }
}

// hasMembers decides whether the closing bracket gets its own line: an empty container stays "{}"
// or "[]".
struct JsonContainer {
  WCHAR opener;
  bool hasMembers;
  ULONGLONG lineStart;
};

}  // namespace

int vwFormatJson(const WCHAR* text, ULONGLONG length, STYLEDTEXT* st) {
  // KEY and ARRAY_VALUE follow a comma as well as the opening bracket, and both accept the closing
  // one, so a trailing comma is allowed. VALUE is for the top level and for what follows a colon.
  enum { VALUE, ARRAY_VALUE, KEY, COLON, AFTER_VALUE };
  int state = VALUE;
  std::vector<JsonContainer> stack;
  bool inlineArray = false, pending = false, firstValue = true;
  ULONGLONG pos = 0;
  for (;;) {
    const ULONGLONG depth = stack.size();
    const LONGLONG next = stCopyJsonComments(st, text, length, pos, depth, &pending);
    if (next < 0 || st->failed) return 0;
    pos = ULONGLONG(next);
    // The text must end right after a complete top-level value, so an empty text fails.
    if (pos >= length) return depth == 0 && state == AFTER_VALUE && !st->failed;
    const WCHAR c = text[pos];
    auto close = [&]() -> bool {
      if (stack.empty()) return false;
      const JsonContainer top = stack.back();
      // The closing bracket must be of the same sort as the one that opened the container.
      if ((top.opener == u'{') != (c == u'}')) return false;
      if ((top.hasMembers && !inlineArray) || pending) stIndentLine(st, depth - 1);
      stAppend(st, c, 1);
      stAddFold(st, top.lineStart);
      stack.pop_back();
      state = AFTER_VALUE;
      // A short array holds no containers, so no outer array can be inline at this point.
      inlineArray = false;
      ++pos;
      return true;
    };
    switch (state) {
      case COLON:
        if (c != u':') return 0;
        if (pending) stIndentLine(st, depth);
        stAppend(st, u':', 1);
        stAppend(st, u' ', 0);
        state = VALUE;
        ++pos;
        break;
      case AFTER_VALUE:
        // Another top-level value may follow the first, as in JSON Lines. `continue` takes the
        // same character again as a value and skips the reset of `pending`, which that value still
        // needs.
        if (depth == 0) {
          state = VALUE;
          continue;
        }
        if (c == u',') {
          if (pending) stIndentLine(st, depth);
          stAppend(st, u',', 1);
          state = stack.back().opener == u'{' ? KEY : ARRAY_VALUE;
          ++pos;
        } else if (c == u']' || c == u'}') {
          if (!close()) return 0;
        } else {
          return 0;
        }
        break;
      case KEY: {
        if (c == u'}') {
          if (!close()) return 0;
          break;
        }
        if (c != u'"') return 0;
        const LONGLONG e = vwScanJsonString(text, length, pos);
        if (e < 0) return 0;
        stack.back().hasMembers = true;
        stIndentLine(st, depth);
        stCopyJsonString(st, text, pos, ULONGLONG(e), 3);
        state = COLON;
        pos = ULONGLONG(e);
        break;
      }
      default: {
        if (c == u']') {
          if (state != ARRAY_VALUE || !close()) return 0;
          break;
        }
        if (c == u'}') return 0;
        if (depth == 0) {
          // Top-level values after the first each begin a new line.
          if (!firstValue || pending) stIndentLine(st, 0);
          firstValue = false;
        } else if (state == ARRAY_VALUE) {
          if (inlineArray) {
            // Within a short array a space goes before each element but the first.
            if (stack.back().hasMembers) stAppend(st, u' ', 0);
          } else {
            stIndentLine(st, depth);
          }
          stack.back().hasMembers = true;
        } else if (pending) {
          stIndentLine(st, depth);
        }
        if (c == u'{' || c == u'[') {
          // Measured before the bracket is appended, so the line length doesn't include it.
          inlineArray = c == u'[' && vwJsonShortArray(text, length, pos, st->length - st->contentStart);
          stack.push_back({c, false, st->lineStart});
          stAppend(st, c, 1);
          state = c == u'{' ? KEY : ARRAY_VALUE;
          ++pos;
          break;
        }
        LONGLONG e;
        BYTE slot;
        if (c == u'"') {
          e = vwScanJsonString(text, length, pos);
          slot = 4;
        } else if (c == u'-' || isAsciiDigit(c)) {
          e = vwScanJsonNumber(text, length, pos);
          slot = 2;
        } else {
          // Turns the keyword scanner's 0 into the -1 that the other two use for failure.
          const ULONGLONG k = vwScanJsonKeyword(text, length, pos);
          e = k ? LONGLONG(k) : -1;
          slot = 6;
        }
        if (e < 0) return 0;
        if (slot == 4) stCopyJsonString(st, text, pos, ULONGLONG(e), 4);
        else stCopyRange(st, text, pos, ULONGLONG(e), slot);
        state = AFTER_VALUE;
        pos = ULONGLONG(e);
        break;
      }
    }
    // Something has been written since the comment, so a new line is no longer owed.
    pending = false;
  }
}
