/*
 * Recognises markup, JSON and program code, turns such a file into styled text and makes that text
 * the viewer's data. vwLoadSyntaxView weighs the limits and the user's requests, then
 * vwBuildSyntaxText reads the file, decodes it to UTF-16 and hands it to the formatter of its
 * type. vwBuildFoldedView derives the shown text from the result, and vwToggleFold derives it
 * again after a fold changes. The shown arrays are either those of gViewSyntax.text or separate
 * heap copies; vwIsStyledText tells which, and has to be asked before the styled text is freed.
 */
#include "viewer/session.h"
#include "viewer/syntax.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "core/neighbours.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/sysinfo.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "viewer/autoview.h"
#include "viewer/gather.h"
#include "viewer/lexers.h"
#include "viewer/load.h"
#include "viewer/markup.h"
#include "viewer/state.h"
#include "viewer/styled.h"
#include "viewer/syntaxdefs.h"
#include "viewer/theme.h"
#include "viewer/syntaxchars.h"

namespace {

// Black on bright white: the text colour of a coloured file on a light background.
constexpr BYTE kSyntaxLightAttr = 0xF0;
// Above 1 MiB, colouring under autoview is put off until the user rests on the file.
constexpr ULONGLONG kDeferAbove = 0x100000;
constexpr ULONGLONG kFormattingMessageAbove = 16 * 1024 * 1024;

const char* const kHtmlExtensions[] = {".htm", ".html", ".xhtml", ".xht", ".hta", ".shtml", ".shtm"};
const char* const kJsonExtensions[] = {".json",    ".jsonc",    ".jsonl", ".ndjson",      ".geojson",
                                       ".topojson", ".har",     ".webmanifest", ".ipynb", ".avsc"};

BYTE lowerByte(BYTE b) { return b >= 'A' && b <= 'Z' ? BYTE(b + 32) : b; }

// The extension of the viewed file ('.' included), or null.
const WCHAR* viewExtension() {
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = gViewerSession.szPath; *p; ++p) {
    // A dot in a folder name does not count: "C:\a.b\readme" has no extension.
    if (*p == u'.') dot = p;
    else if (*p == u'\\') dot = nullptr;
  }
  return dot;
}

// Only the file's side is lowered, so the list entries must be in lower case. Both strings must
// end together: ".htm" does not match ".html".
template <size_t N>
bool extensionIn(const char* const (&list)[N]) {
  const WCHAR* ext = viewExtension();
  if (!ext) return false;
  for (const char* e : list) {
    size_t i = 0;
    while (e[i] && ext[i] && asciiLower(ext[i]) == WCHAR(e[i])) ++i;
    if (!e[i] && !ext[i]) return true;
  }
  return false;
}

// The text needs no terminator; running out of its count before the prefix ends is a mismatch.
bool beginsNoCase(const char* chars, size_t count, const char* s) {
  for (size_t i = 0; s[i]; ++i)
    if (i >= count || lowerByte(BYTE(chars[i])) != lowerByte(BYTE(s[i]))) return false;
  return true;
}
bool begins(const char* chars, size_t count, const char* s) {
  const size_t n = strlen(s);
  return count >= n && memcmp(chars, s, n) == 0;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The unit order of a text without a byte-order mark: 1 little-endian, 2 big-endian, 0 8-bit.
int guessUtf16(const BYTE* b, ULONGLONG n) {
  if (n < 2) return 0;
  // An ASCII first character next to a zero byte gives the order away: 3C 00 is little-endian, 00
  // 3C big-endian. A text starting with any other character counts as 8-bit.
  if (b[0] >= 1 && b[0] <= 0x7F && b[1] == 0) return 1;
  if (b[0] == 0 && b[1] >= 1 && b[1] <= 0x7F) return 2;
  return 0;
}

// The decimal number after a prefix of the charset name, or 0.
UINT numberAfter(const WCHAR* name, const char* prefix) {
  size_t i = 0;
  for (; prefix[i]; ++i)
    if (asciiLower(name[i]) != WCHAR(prefix[i])) return 0;
  if (!name[i]) return 0;
  UINT v = 0;
  for (; name[i]; ++i) {
    // One character that is not a digit voids the number, so "windows-31j" gives 0 and the caller
    // goes on to its other names.
    if (name[i] < u'0' || name[i] > u'9') return 0;
    // The cap keeps a long row of digits from overflowing.
    v = std::min<UINT>(v * 10 + UINT(name[i] - u'0'), 1000000);
  }
  return v;
}

// The name of a code page written after `at` (a quote, or characters of a name), at most 39.
void charsetName(const BYTE* b, ULONGLONG end, ULONGLONG at, bool quoted, WCHAR* out) {
  size_t o = 0;
  // Either form stops at 39 characters, which leaves room for the terminator in the callers'
  // arrays of 40.
  if (quoted) {
    for (ULONGLONG i = at; i < end && b[i] != '"' && b[i] != '\'' && o < 39; ++i) out[o++] = WCHAR(b[i]);
  } else {
    for (ULONGLONG i = at; i < end && o < 39; ++i) {
      const BYTE c = b[i];
      if (!((c >= '0' && c <= '9') || (lowerByte(c) >= 'a' && lowerByte(c) <= 'z') || c == '-' || c == '_' ||
            c == '.' || c == ':'))
        break;
      out[o++] = WCHAR(c);
    }
  }
  out[o] = 0;
}

// The code page named in the XML declaration, or 0 when the first 256 bytes hold none before "?>"
// or the name is unknown. encoding="windows-1251" gives 1251. The name must be quoted.
UINT declaredXmlCodePage(const BYTE* b, ULONGLONG n) {
  const ULONGLONG end = std::min<ULONGLONG>(n, 256);
  for (ULONGLONG i = 0; i + 8 <= end; ++i) {
    if (b[i] == '?' && i + 1 < end && b[i + 1] == '>') return 0;
    if (memcmp(b + i, "encoding", 8) != 0) continue;
    ULONGLONG k = i + 8;
    while (k < end && (isBlank(char(b[k])) || b[k] == '=')) ++k;
    if (k >= end || (b[k] != '"' && b[k] != '\'')) return 0;
    WCHAR name[40];
    charsetName(b, end, k + 1, true, name);
    return vwCodePageOfCharset(name);
  }
  return 0;
}

// Looks for "charset" in the first 4096 bytes, in any case, and reads the name after the blanks,
// quotes and equals signs. UTF-8 is the answer both for no name and for one that
// vwCodePageOfCharset does not know; "utf-8" itself takes that second way.
UINT htmlCodePage(const BYTE* b, ULONGLONG n) {
  const ULONGLONG end = std::min<ULONGLONG>(n, 4096);
  for (ULONGLONG i = 0; i + 7 <= end; ++i) {
    if (!beginsNoCase(reinterpret_cast<const char*>(b + i), size_t(end - i), "charset")) continue;
    ULONGLONG k = i + 7;
    while (k < end && (isBlank(char(b[k])) || b[k] == '"' || b[k] == '\'' || b[k] == '=')) ++k;
    WCHAR name[40];
    charsetName(b, end, k, false, name);
    // The word may stand where no name follows, as in charset>; the search then goes on to the
    // next one.
    if (!name[0]) continue;
    const UINT cp = vwCodePageOfCharset(name);
    return cp ? cp : CP_UTF8;
  }
  return CP_UTF8;
}

// Reads the whole file from its start; false on a short or failed read. The file is rewound.
bool readWhole(HANDLE file, BYTE* block, ULONGLONG size) {
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(file, zero, nullptr, FILE_BEGIN)) return false;
  ULONGLONG done = 0;
  while (done < size) {
    DWORD got = 0;
    // ReadFile counts in a DWORD, so a large file is read in pieces of at most 1 GiB.
    const DWORD want = DWORD(std::min<ULONGLONG>(size - done, 0x40000000));
    if (!ReadFile(file, block + done, want, &got, nullptr) || got == 0) break;
    done += got;
  }
  (void)SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
  return done == size;
}

// Orders folds by first line, and on the same line the one reaching further comes first.
// vwBuildFoldedView relies on this to meet an enclosing block before those inside it.
bool vwCompareFolds(const FOLDREC& a, const FOLDREC& b) {
  if (a.marker != b.marker) return a.marker < b.marker;
  return a.lastLineEnd > b.lastLineEnd;
}

// A last line without a line feed ends at the length of the text.
ULONGLONG afterLineFeed(const STYLEDTEXT& st, ULONGLONG from) {
  for (ULONGLONG i = from; i < st.length; ++i)
    if (st.text[i] == u'\n') return i + 1;
  return st.length;
}

// Fills firstLineEnd and lastLineEnd of every record. The lines are looked up in the order of
// their positions, so each stretch of text is searched for its line feed once, however many
// records begin or end on one long line (a record per unit of the line would otherwise search it
// once each). False when there is no memory for the look-up.
bool fillLineEnds(STYLEDTEXT& st) {
  std::vector<std::pair<ULONGLONG, ULONGLONG*>> lines;
  try {
    // Two entries per record. Reserving here keeps the emplace_back calls below from allocating,
    // so they cannot throw outside the try.
    lines.reserve(2 * st.foldCount);
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (ULONGLONG k = 0; k < st.foldCount; ++k) {
    // The entries point into st.folds, so the records must not be moved or sorted until their
    // fields are filled.
    lines.emplace_back(st.folds[k].marker, &st.folds[k].firstLineEnd);
    lines.emplace_back(st.folds[k].lastLine, &st.folds[k].lastLineEnd);
  }
  std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  // A position before the last answer lies on the line that answer ends: no line feed between.
  ULONGLONG end = 0;
  for (const auto& [from, field] : lines) {
    if (from >= end) end = afterLineFeed(st, from);
    *field = end;
  }
  return true;
}

// Undoes the colours of a coloured file. The text attribute is restored only inside a running
// view, where attrBase has been set.
void useBaseColour() {
  if (gViewRun.nesting > 0) gViewDisplay.attrText = gViewDisplay.attrBase;
  vwAdjustPaletteForTheme(0);
}

}  // namespace

UINT vwCodePageOfCharset(const WCHAR* name) {
  // The ISO parts lie in a row in the Windows numbering: iso-8859-1 is 28591, iso-8859-15 is
  // 28605. The other prefixes carry the code page itself, as in cp866. Whether the system has the
  // code page is not checked here; vwDecodeForSyntax copes with a failed conversion.
  if (const UINT n = numberAfter(name, "iso-8859-")) return 28590 + n;
  for (const char* prefix : {"windows-", "cp", "ibm"})
    if (const UINT n = numberAfter(name, prefix)) return n;
  static const struct {
    const char* name;
    UINT cp;
  } kTable[] = {{"us-ascii", 20127}, {"ascii", 20127},   {"latin1", 28591}, {"shift_jis", 932},
                {"sjis", 932},       {"gb2312", 936},    {"gbk", 936},      {"big5", 950},
                {"euc-kr", 949},     {"ks_c_5601-1987", 949}, {"koi8-r", 20866}, {"koi8-u", 21866},
                {"gb18030", 54936}};
  for (const auto& row : kTable) {
    size_t i = 0;
    while (row.name[i] && name[i] && asciiLower(name[i]) == WCHAR(row.name[i])) ++i;
    if (!row.name[i] && !name[i]) return row.cp;
  }
  return 0;
}

// Judges by extension and by the first characters. A known language extension wins before the text
// is looked at. Otherwise the type rests on up to 63 characters after any byte-order mark and
// leading blanks, taking just the low byte of each unit in UTF-16.
int vwSyntaxTypeOfText(const BYTE* b, ULONGLONG count) {
  if (vwLanguageByExtension()) return ST_CODE;
  ULONGLONG start = 0, step = 1;
  if (count >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    start = 3;
  } else if (count >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
    start = 2;
    step = 2;
  } else if (count >= 2 && b[0] == 0xFE && b[1] == 0xFF) {
    // The mark takes two bytes and the low byte of a big-endian unit comes second: in FE FF 00 3C
    // the "<" is at offset 3.
    start = 3;
    step = 2;
  } else if (const int order = guessUtf16(b, count)) {
    start = order == 1 ? 0 : 1;
    step = 2;
  }
  ULONGLONG i = start;
  while (i < count && isBlank(char(b[i]))) i += step;
  char chars[64];
  size_t n = 0;
  for (; i < count && n < 63; i += step) chars[n++] = char(b[i]);
  if (!n) return ST_NONE;
  const char first = chars[0];
  // A slash can open a comment in a JSON file, but counts only together with a JSON extension.
  // Without one, the next non-blank character decides: {"a" is JSON, while the INI heading [main]
  // is not.
  if (first == '/' || first == '[' || first == '{') {
    if (extensionIn(kJsonExtensions)) return ST_JSON;
    size_t k = 1;
    while (k < n && isBlank(chars[k])) ++k;
    const char next = k < n ? chars[k] : 0;
    if (first == '{' && (next == '"' || next == '}')) return ST_JSON;
    if (first == '[' && (next == '{' || next == '[' || next == '"' || next == ']')) return ST_JSON;
    return ST_NONE;
  }
  if (first == '<') {
    if (extensionIn(kHtmlExtensions)) return ST_HTML;
    // Tested before the XML forms, because "<!DOCTYPE html" would also match the plain "<!DOCTYPE"
    // there.
    if (beginsNoCase(chars, n, "<!DOCTYPE html") || beginsNoCase(chars, n, "<html")) return ST_HTML;
    if (begins(chars, n, "<?xml") || begins(chars, n, "<!--") || begins(chars, n, "<!DOCTYPE") ||
        begins(chars, n, "<?"))
      return ST_XML;
    // A tag name must follow, so text such as "<3" or "< 5" stays plain.
    if (n > 1 && ((lowerByte(BYTE(chars[1])) >= 'a' && lowerByte(BYTE(chars[1])) <= 'z') || chars[1] == '_')) return ST_XML;
  }
  return ST_NONE;
}

int vwGetSyntaxType(HANDLE file) {
  LARGE_INTEGER zero{};
  (void)SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
  BYTE head[64];
  DWORD got = 0;
  // A failed read counts as an empty head; the extension can still make the file code.
  if (!ReadFile(file, head, sizeof head, &got, nullptr)) got = 0;
  (void)SetFilePointerEx(file, zero, nullptr, FILE_BEGIN);
  return vwSyntaxTypeOfText(head, got);
}

// Decodes the file to a zero-terminated UTF-16 buffer that the caller frees. UTF-16 is recognised
// first, by its mark or by guessUtf16; then come a UTF-8 mark, the XML declaration and, for HTML,
// the charset name. With none of these the text is tried as UTF-8. Null means no memory, nothing
// to decode or a text too long to convert.
WCHAR* vwDecodeForSyntax(const BYTE* b, ULONGLONG n, int html, ULONGLONG* units) {
  *units = 0;
  int order = 0;
  ULONGLONG skip = 0;
  if (n > 1) {
    if (b[0] == 0xFF && b[1] == 0xFE) order = 1, skip = 2;
    else if (b[0] == 0xFE && b[1] == 0xFF) order = 2, skip = 2;
    else order = guessUtf16(b, n);
  }
  if (order) {
    // An odd last byte is dropped: 7 bytes with a mark give 2 units.
    const ULONGLONG count = (n - skip) / 2;
    auto* text = static_cast<WCHAR*>(malloc((count + 1) * sizeof(WCHAR)));
    if (!text) return nullptr;
    for (ULONGLONG i = 0; i < count; ++i) {
      const BYTE lo = b[skip + 2 * i], hi = b[skip + 2 * i + 1];
      text[i] = order == 1 ? WCHAR(lo | hi << 8) : WCHAR(hi | lo << 8);
    }
    text[count] = 0;
    *units = count;
    return text;
  }
  UINT cp = CP_UTF8;
  if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    skip = 3;
  } else if (n > 5 && memcmp(b, "<?xml", 5) == 0) {
    if (const UINT declared = declaredXmlCodePage(b, n)) cp = declared;
  } else if (html) {
    cp = htmlCodePage(b, n);
  }
  const ULONGLONG count = n - skip;
  // MultiByteToWideChar takes its lengths as int and rejects a length of zero.
  if (count == 0 || count > 0x7FFFFFFF) return nullptr;
  auto* text = static_cast<WCHAR*>(malloc((count + 1) * sizeof(WCHAR)));
  if (!text) return nullptr;
  const auto* src = reinterpret_cast<const char*>(b + skip);
  // The strict flag makes text that is not valid UTF-8 fail instead of filling with replacement
  // characters, and the next line then reads it as Windows-1252.
  int got = MultiByteToWideChar(cp, cp == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0, src, int(count), text, int(count));
  if (got <= 0) got = MultiByteToWideChar(1252, 0, src, int(count), text, int(count));
  if (got <= 0) {
    free(text);
    return nullptr;
  }
  text[got] = 0;
  *units = ULONGLONG(got);
  return text;
}

// Asks that eight times the file size fit in three quarters of the free physical memory, and of
// the free address space where that is known. With 4 GiB free, a file may have up to 384 MiB. If
// the system gives no figures, 64 MiB is the limit.
int vwEnoughMemory(ULONGLONG size) {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  if (!GlobalMemoryStatusEx(&status) || !status.ullAvailPhys) return size <= 64ull * 1024 * 1024;
  if (8 * size > status.ullAvailPhys / 4 * 3) return 0;
  if (status.ullAvailVirtual && 8 * size > status.ullAvailVirtual / 4 * 3) return 0;
  return 1;
}

// Copies program text unit by unit with the slots vwColorCode gives, and pairs its marks into
// folds with a stack: 1 opens a block, 2 closes the innermost one. A close without an open is
// ignored, and a block left open gets no fold. Both arrays of vwColorCode are freed here.
int vwCopyCodeText(const WCHAR* text, ULONGLONG n, STYLEDTEXT* out) {
  BYTE* marks = nullptr;
  BYTE* slots = vwColorCode(text, n, &marks);
  if (!slots) return 0;
  // The copy's length is known: the styled text gets exactly that room, so that it never grows
  // by half (which would hold both blocks) while the text, its slots and marks are all in memory.
  stReserve(out, out->length + stCopiedLength(text, n));
  std::vector<ULONGLONG> open;
  for (ULONGLONG i = 0; i < n && !out->failed; ++i) {
    if (marks[i] == 1) {
      try {
        // Taken before the unit is copied, so the fold starts on the line that holds the opening
        // unit.
        open.push_back(out->lineStart);
      } catch (const std::bad_alloc&) {
        break;
      }
    }
    const ULONGLONG last = stCopyChar(out, text, i, n, slots[i]);
    if (marks[i] == 2 && !open.empty()) {
      stAddFold(out, open.back());
      open.pop_back();
    }
    // When CR LF was consumed as a pair, the loop must continue after the LF.
    i = last;
  }
  free(slots);
  free(marks);
  return !out->failed;
}

// Writes the styled text of one type and, on success, stores it in gViewSyntax.text. That store
// overwrites the old block without freeing it, so vwFreeSyntaxBuffers must have run before. On
// failure nothing is stored and the local arrays are freed.
int vwBuildStyledText(int type, const WCHAR* text, ULONGLONG n) {
  STYLEDTEXT st;
  stInit(&st, n);
  stAppend(&st, 0xFEFF, 0);
  st.lineStart = st.length;
  stAppend(&st, u' ', 0);
  st.contentStart = st.length;
  int ok = 0;
  try {
    switch (type) {
      case ST_HTML:
        ok = vwFormatHtml(text, n, &st);
        // The formatter gave up on the markup, so its source is shown as raw text. After a memory
        // failure or Esc a second try would be useless, since appends are ignored once failed is
        // set.
        if (!ok && !st.failed) {
          stRestart(&st);
          ok = vwFormatHtmlRawText(text, n, &st);
        }
        break;
      case ST_JSON: ok = vwFormatJson(text, n, &st); break;
      case ST_CODE: ok = vwCopyCodeText(text, n, &st); break;
      default: ok = vwFormatXml(text, n, &st); break;
    }
  } catch (const std::bad_alloc&) {
    ok = 0;  // a formatter's stack could not grow: the file is shown plain
  }
  // A source ending in a line break leaves a last line with nothing but its marker column, which
  // is cut off. For "a" CR LF the length goes from 6 to 5. The first line, at unit 1, is kept.
  if (st.length == st.contentStart && st.lineStart >= 2) st.length = st.lineStart;
  if (!ok || st.failed || st.length < 3) {
    stFree(&st);
    return 0;
  }
  // These terminators lie past the length, in the two spare units each array has beyond its
  // capacity.
  st.text[st.length] = 0;
  st.styles[st.length] = 0;
  stShrink(&st);
  // The line ends must be known before the sort, which compares lastLineEnd.
  if (!fillLineEnds(st)) {
    stFree(&st);
    return 0;
  }
  std::sort(st.folds, st.folds + st.foldCount, vwCompareFolds);
  // The three arrays now belong to gViewSyntax.text; the local copy must not be freed.
  gViewSyntax.text = st;
  return 1;
}

const BYTE* vwBuildSyntaxText(HANDLE file, ULONGLONG size, ULONGLONG* viewBytes, const BYTE** viewStyles) {
  *viewBytes = 0;
  *viewStyles = nullptr;
  // Releases the earlier styled text first, so no view may still be reading from it.
  vwFreeSyntaxBuffers();
  if (size < 4) return nullptr;
  const int type = vwGetSyntaxType(file);
  if (!type || !vwEnoughMemory(size)) return nullptr;
  auto* bytes = static_cast<BYTE*>(malloc(size_t(size)));
  if (!bytes) return nullptr;
  if (!readWhole(file, bytes, size)) {
    free(bytes);
    return nullptr;
  }
  ULONGLONG n = 0;
  WCHAR* text = vwDecodeForSyntax(bytes, size, type == ST_HTML, &n);
  // The raw bytes are dropped before formatting starts, to keep the peak memory down.
  free(bytes);
  if (!text) return nullptr;
  text[n] = 0;
  const int built = vwBuildStyledText(type, text, n);
  free(text);
  if (!built) return nullptr;
  const BYTE* view = vwBuildFoldedView(viewBytes, viewStyles);
  if (!view) {
    vwFreeSyntaxBuffers();
    return nullptr;
  }
  // Set once the view exists, so a failed build leaves no type behind.
  gViewSyntax.type = type;
  return view;
}

// Produces the text with folded blocks left out, and notes in viewPos where each marker ended up.
// With nothing folded it returns the styled text's own arrays and copies nothing; otherwise the
// caller receives two new heap arrays. Allocation comes before any viewPos changes, so after a
// failure the records still describe the view on screen.
const BYTE* vwBuildFoldedView(ULONGLONG* viewBytes, const BYTE** viewStyles) {
  STYLEDTEXT& st = gViewSyntax.text;
  bool anyFolded = false;
  for (ULONGLONG k = 0; k < st.foldCount; ++k) anyFolded = anyFolded || st.folds[k].folded;
  if (!anyFolded) {
    for (ULONGLONG k = 0; k < st.foldCount; ++k) st.folds[k].viewPos = LONGLONG(st.folds[k].marker);
    *viewStyles = st.styles;
    *viewBytes = st.length * 2;
    return reinterpret_cast<const BYTE*>(st.text);
  }
  auto* text = static_cast<WCHAR*>(malloc((st.length + 1) * sizeof(WCHAR)));
  auto* styles = static_cast<BYTE*>(malloc(st.length + 1));
  if (!text || !styles) {
    free(text);
    free(styles);
    return nullptr;
  }
  // a is the next free unit of the view, b the first source unit not yet dealt with.
  ULONGLONG a = 0, b = 0;
  auto copy = [&](ULONGLONG from, ULONGLONG to) {
    memcpy(text + a, st.text + from, (to - from) * sizeof(WCHAR));
    memcpy(styles + a, st.styles + from, to - from);
    a += to - from;
  };
  for (ULONGLONG k = 0; k < st.foldCount; ++k) {
    FOLDREC& f = st.folds[k];
    if (f.marker < b) {
      f.viewPos = -1;
      continue;
    }
    copy(b, f.marker);
    f.viewPos = LONGLONG(a);
    b = f.marker;
    if (f.folded) {
      copy(f.marker, f.firstLineEnd);
      text[f.viewPos] = u'+';
      b = f.lastLineEnd;
    }
  }
  copy(b, st.length);
  text[a] = 0;
  styles[a] = 0;
  *viewStyles = styles;
  *viewBytes = a * 2;
  return reinterpret_cast<const BYTE*>(text);
}

const BYTE* vwToggleFold(ULONGLONG index, ULONGLONG* viewBytes, const BYTE** viewStyles) {
  *viewBytes = 0;
  *viewStyles = nullptr;
  STYLEDTEXT& st = gViewSyntax.text;
  for (ULONGLONG k = 0; k < st.foldCount; ++k) {
    FOLDREC& f = st.folds[k];
    // The index counts units of the shown text. When two blocks begin on one line, the sort order
    // makes the wider one answer.
    if (f.viewPos != LONGLONG(index)) continue;
    f.folded = !f.folded;
    if (const BYTE* view = vwBuildFoldedView(viewBytes, viewStyles)) return view;
    // The flag goes back so that the records keep matching the view still shown.
    f.folded = !f.folded;
    *viewBytes = 0;
    *viewStyles = nullptr;
    return nullptr;
  }
  return nullptr;
}

// The viewer's fold click: the line at `line` of the shown text.
const BYTE* vwToggleFold(const BYTE* line, ULONGLONG* newSize) {
  // Replaces gViewFile.start and the styles only. The new byte count goes out through newSize, and
  // gViewFile.end and gViewFile.size still describe the old view on return. Pointers into the old
  // text must be taken anew.
  if (!gViewSyntax.view || !gViewFile.start || line < gViewFile.start) return nullptr;
  const BYTE* styles = nullptr;
  const BYTE* view = vwToggleFold(ULONGLONG(line - gViewFile.start) / 2, newSize, &styles);
  if (!view) return nullptr;
  // The old copies are freed only after the new view has been built, so a failure leaves the
  // screen's data intact.
  if (!vwIsStyledText(gViewFile.start)) free(const_cast<BYTE*>(gViewFile.start));
  if (!vwIsStyledText(gViewSyntax.styles)) free(const_cast<BYTE*>(gViewSyntax.styles));
  gViewFile.start = view;
  gViewSyntax.styles = styles;
  return view;
}

// Compares with the starts of the two arrays, so it answers for a whole block, not for a pointer
// into the middle of one.
int vwIsStyledText(const void* p) {
  return p && (p == static_cast<const void*>(gViewSyntax.text.text) || p == static_cast<const void*>(gViewSyntax.text.styles));
}

void vwFreeSyntaxBuffers() { stFree(&gViewSyntax.text); }

void vwFreeSyntaxView() {
  // Separate copies go first: vwFreeSyntaxBuffers zeroes the pointers vwIsStyledText compares
  // with, after which a shared array would look like a copy and be freed twice.
  if (gViewSyntax.styles && !vwIsStyledText(gViewSyntax.styles)) free(const_cast<BYTE*>(gViewSyntax.styles));
  gViewSyntax.styles = nullptr;
  if (gViewSyntax.view && gViewFile.start && !vwIsStyledText(gViewFile.start)) free(const_cast<BYTE*>(gViewFile.start));
  vwFreeSyntaxBuffers();
  gViewSyntax.view = 0;
  gViewSyntax.type = 0;
}

bool vwLoadSyntaxView(HANDLE file, ULONGLONG size) {
  int type = vwGetSyntaxType(file);
  gViewSyntax.candidate = type != ST_NONE;
  const WORD option = gConfig.wSyntaxLimit;
  // The option is in MiB: 0 stands for 200, and 0xFFFF lifts the limit altogether. A value of 50
  // allows 52428800 bytes.
  const ULONGLONG limit = ULONGLONG(option ? option : 200) << 20;
  gViewSyntax.tooBig = type && option != 0xFFFF && size > limit;
  const bool barred = gViewSyntax.tooBig && !gViewSyntax.force;
  // Deferral is for a view the user has made no syntax request in; any toggle means the colouring
  // is wanted now or not at all.
  if (type && vwAutoviewOn() && !gViewSyntax.toggled && !gViewSyntax.off && !gViewFile.rawBytes && size > kDeferAbove && !barred) {
    gViewSyntax.deferred = 1;
    gViewSyntax.deferTick = GetTickCount();
  }
  if (barred || gViewSyntax.deferred) type = ST_NONE;
  const bool wanted = !gViewSyntax.off && !gViewFile.rawBytes;
  // On a light background a coloured file gets its own text colour; other files return to the
  // colour the view began with.
  if (gViewRun.nesting > 0) gViewDisplay.attrText = type && wanted && !vwIsDarkBackground() ? kSyntaxLightAttr : gViewDisplay.attrBase;
  if (type != ST_NONE && type != ST_CODE && wanted) {
    gViewSyntax.theme = vwLoadSyntaxTheme(type);
    // Without a theme, markup and JSON use the fixed foregrounds of vwStyleAttribute, which go
    // with the view's own colour.
    if (!gViewSyntax.theme && gViewRun.nesting > 0) gViewDisplay.attrText = gViewDisplay.attrBase;
  }
  if (!gViewSyntax.candidate || !wanted || barred || gViewSyntax.deferred) return false;
  if (size > kFormattingMessageAbove && !vwAutoviewOn()) {
    conClearBox(gyMsg, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
    conPutText(gyMsg, 0, "Formatting for View...", gAttrFrames);
  }
  gViewSyntax.styles = nullptr;
  gViewSyntax.type = 0;
  ULONGLONG bytes = 0;
  const BYTE* styles = nullptr;
  const BYTE* view = vwBuildSyntaxText(file, size, &bytes, &styles);
  if (!view) {
    // Esc may have ended the build; the request is cleared so that it does not also stop the plain
    // view that follows.
    uiClearAbort();
    useBaseColour();
    gViewSyntax.theme = 0;
    return false;
  }
  gViewSyntax.styles = styles;
  gViewSyntax.view = 1;
  if (gViewRun.nesting > 0 && (gViewSyntax.type == ST_CODE || gViewSyntax.theme) && gViewDisplay.attrText == kSyntaxLightAttr)
    vwAdjustPaletteForTheme(1);
  gViewFile.start = view;
  gViewFile.end = view + bytes;
  // Both fields hold the byte count plus 1: a view of 10 bytes gives 11.
  gViewFile.size = gViewFile.limit = bytes + 1;
  return true;
}

// The word for the type, set right in eight columns, or null outside a syntax view. Code files
// show their extension in capitals: ".py" gives six blanks and "PY", and a file without one gives
// "CODE". The code word lives in a static buffer that the next such call overwrites.
const char* vwSyntaxCharsetWord() {
  if (!gViewSyntax.view) return nullptr;
  switch (gViewSyntax.type) {
    case ST_HTML: return "    HTML";
    case ST_JSON: return "    JSON";
    case ST_XML: return "     XML";
    default: break;
  }
  static char word[9];
  const WCHAR* ext = viewExtension();
  char upper[9] = "CODE";
  if (ext && ext[1]) {
    size_t i = 0;
    for (; ext[1 + i] && i < 8; ++i) {
      const WCHAR u = ext[1 + i];
      upper[i] = u >= u'a' && u <= u'z' ? char(u - 32) : u < 128 ? char(u) : '?';
    }
    upper[i] = 0;
  }
  snprintf(word, sizeof word, "%8.8s", upper);
  return word;
}

bool vwSyntaxDeferralDue() {
  // Unsigned subtraction stays right when the tick count wraps round to zero.
  const DWORD waited = GetTickCount() - gViewSyntax.deferTick;
  if (waited >= 1000) return !kbdWaitKey(0);
  // Waits out the rest of one second: after 300 ms it waits up to 700 more. A key in that time
  // makes the answer false, so paging quickly through files does not start the colouring.
  return !kbdWaitKey(1000 - waited);
}
