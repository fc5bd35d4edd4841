/*
 * Builds the colouring data of the syntax view from Notepad++ language and style XML files, and
 * turns theme colours into console attributes. A small forward scanner picks elements and
 * attributes straight out of the UTF-16 text, without an XML tree. An extension lookup loads the
 * language list on first use. For markup text, vwLoadSyntaxTheme takes the style set for a light
 * or dark console background and copies its colours into numbered slots, which vwSlotAttribute
 * then maps to one of 16 colours; the theme must be loaded before slots are asked for. Everything
 * shared lives in gSyntaxDefs until vwResetSyntaxDefinitions releases it.
 */
#include "viewer/session.h"
#include "viewer/syntaxdefs.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/neighbours.h"
#include "fs/qio.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/process.h"
#include "platform/wstr.h"
#include "viewer/lexers.h"
#include "viewer/state.h"
#include "viewer/syntaxtheme.h"
#include "viewer/syntaxchars.h"

// Owns the languages, the three markup entries and their style sets; its styleSet member only
// borrows one of those sets.
SYNTAXDEFS gSyntaxDefs;

namespace {

// Larger than any index, so "not found" also acts as infinity: wordsEnd relies on this when it
// takes the minimum with a missing next element.
constexpr ULONGLONG kNpos = ~0ull;
// The limit also keeps the size within the DWORD and int casts of vwReadDefinitionFile.
constexpr ULONGLONG kMaxDefinitionFile = 16 * 1024 * 1024;

// The position of a name is its class index in the keyword lists and in keywordStyle, so "type1"
// is class 2. Reordering the names would move words to other classes.
const char* const kKeywordClassNames[kKeywordClasses] = {
    "instre1", "instre2", "type1", "type2", "type3", "type4", "type5", "type6", "type7",
    "substyle1", "substyle2", "substyle3", "substyle4", "substyle5", "substyle6", "substyle7", "substyle8"};

// The style names that can serve a category, between bars and in order of preference, and the
// index of the category to borrow from when no name is defined (-1 for none).
struct Category {
  const char* names;
  int fallback;
};
// A fallback must point to an earlier row, because resolveStyles settles the rows from the top.
// Raw strings (row 8) fall back to row 7, which itself may already have taken its style from row
// 5.
const Category kCategories[kStyleCategories] = {
    {"|COMMENT|COMMENT BLOCK|BLOCK COMMENT|COMMENTBLOCK|COMMENT STREAM|COMMENT LINE|LINE COMMENT|", -1},
    {"|COMMENT LINE|LINE COMMENT|COMMENTLINE|", 0},
    {"|COMMENT DOC|COMMENTDOC|", 0},
    {"|COMMENT LINE DOC|", 1},
    {"|COMMENT DOC KEYWORD|", 2},
    {"|STRING|DOUBLE QUOTED STRING|DOUBLE STRING|STRING DOUBLE|STRING2|CHARACTER|", -1},
    {"|CHARACTER|CHAR|SINGLE QUOTED STRING|SINGLE STRING|STRING SINGLE|", 5},
    {"|VERBATIM|", 5},
    {"|STRINGRAW|STRING RAW|", 7},
    {"|NUMBER|NUMBERS|HEXNUMBER|", -1},
    {"|OPERATOR|OPERATORS|", -1},
    {"|PREPROCESSOR|DIRECTIVE|", -1},
    {"|REGEX|", 5},
};
// Used for keyword class 0 only when no style of the language claimed that class through its
// keywordClass attribute.
const char* const kKeywordFallback = "|INSTRUCTION WORD|KEYWORD|KEYWORDS|KEYWORD1|WORD|";
const char* const kMarkupNames[3] = {"xml", "html", "json"};
// One row for each name in kMarkupNames. Column s feeds markupSlotStyle[s], which
// vwLoadSyntaxTheme publishes as slot s + 1.
const char* const kMarkupSlotNames[3][7] = {
    {"|TAG|", "|TAG|", "|ATTRIBUTE|", "|DOUBLE STRING|SINGLE STRING|", "|COMMENT|", "|XML START|CDATA|", "|ENTITY|"},
    {"|TAG|", "|TAG|", "|ATTRIBUTE|", "|DOUBLE STRING|SINGLE STRING|", "|COMMENT|", "|SGML COMMAND|CDATA|",
     "|ENTITY|"},
    {"|OPERATOR|", "|NUMBER|", "|PROPERTY NAME|", "|STRING|", "|LINE COMMENT|BLOCK COMMENT|", "|KEYWORD|",
     "|ESCAPE SEQUENCE|"},
};

// The default scheme of the console's 16 colours.
constexpr DWORD kConsolePalette[16] = {0x0C0C0C, 0x0037DA, 0x13A10E, 0x3A96DD, 0xC50F1F, 0x881798,
                                       0xC19C00, 0xCCCCCC, 0x767676, 0x3B78FF, 0x16C60C, 0x61D6D6,
                                       0xE74856, 0xB4009E, 0xF9F1A5, 0xF2F2F2};

bool isSpace(WCHAR u) { return u == u' ' || (u >= 9 && u <= 13) || u == 0x85 || u == 0xA0 || u == 0x3000; }
bool equalsNoCase(const WCHAR* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (asciiLower(*a) != asciiLower(WCHAR(*b))) return false;
  return !*a && !*b;
}
bool equalsExact(const WCHAR* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (*a != WCHAR(*b)) return false;
  return !*a && !*b;
}
// Brightness from 0 to 255, with red in the high byte; the weights add up to 1000. For 0xC50F1F it
// is (299*197 + 587*15 + 114*31) / 1000 = 71.
DWORD luma(DWORD rgb) { return (299 * (rgb >> 16 & 0xFF) + 587 * (rgb >> 8 & 0xFF) + 114 * (rgb & 0xFF)) / 1000; }

// ---- The scanner ----

struct Text {
  const WCHAR* p;
  ULONGLONG n;
  bool at(ULONGLONG i, const char* s) const {
    for (; *s; ++s, ++i)
      if (i >= n || p[i] != WCHAR(*s)) return false;
    return true;
  }
  bool at(ULONGLONG i, const char* s1, const char* s2) const {
    if (!at(i, s1)) return false;
    return at(i + strlen(s1), s2);
  }
  // Past a comment at i ("<!--" ... "-->"); kNpos when it is not closed.
  ULONGLONG skipComment(ULONGLONG i) const {
    // Starts after the four units of "<!--", so the opening dashes cannot also serve as the
    // closing ones.
    for (ULONGLONG k = i + 4; k + 2 < n; ++k)
      if (p[k] == u'-' && p[k + 1] == u'-' && p[k + 2] == u'>') return k + 3;
    return kNpos;
  }
};

// Remembers the last answer of a forward search, so that a search from inside the stretch it
// already crossed answers at once (many unclosed elements would otherwise each scan to the end).
struct SearchMemo {
  // A from of kNpos marks an empty memo, while a result of kNpos is a real answer: nothing was
  // found up to the end.
  ULONGLONG from = kNpos, result = kNpos;
};

// The start of the element `name` at or after from (before `to`): "<" name then a blank, '>' or
// '/'; comments skipped. kNpos when none.
ULONGLONG findElement(const Text& t, ULONGLONG from, ULONGLONG to, const char* name, SearchMemo* memo) {
  // The earlier search found nothing between its start and its result, so a start inside that
  // stretch has the same answer. A remembered element at or past `to` counts as none for this
  // caller.
  if (memo && memo->from != kNpos && from >= memo->from && from <= memo->result)
    return memo->result == kNpos || memo->result >= to ? kNpos : memo->result;
  ULONGLONG found = kNpos;
  for (ULONGLONG i = from; i < to; ++i) {
    if (t.p[i] != u'<') continue;
    if (t.at(i, "<!--")) {
      const ULONGLONG e = t.skipComment(i);
      // An unclosed comment swallows the rest of the text, so no element can follow it.
      if (e == kNpos) break;
      // The loop's own increment then lands on the first unit after the comment.
      i = e - 1;
      continue;
    }
    if (!t.at(i + 1, name)) continue;
    const ULONGLONG after = i + 1 + strlen(name);
    if (after < t.n && (isSpace(t.p[after]) || t.p[after] == u'>' || t.p[after] == u'/')) {
      found = i;
      break;
    }
  }
  // A search with a nearer limit says nothing about the text beyond it, so only searches to the
  // very end are remembered.
  if (memo && to == t.n) *memo = {from, found};
  return found;
}

// The index of the '>' ending the tag that starts at `at` (the length when none).
ULONGLONG tagEnd(const Text& t, ULONGLONG at) {
  for (ULONGLONG i = at; i < t.n; ++i)
    if (t.p[i] == u'>') return i;
  return t.n;
}
// True for a tag closed with "/>", whose content must not be searched for; `end` is the index from
// tagEnd, and an unfinished tag gives false.
bool isEmptyElement(const Text& t, ULONGLONG end) { return end < t.n && end > 0 && t.p[end - 1] == u'/'; }

// The start of "</" name followed by a unit that is no letter or digit, from `from` (comments
// skipped); the length when none.
ULONGLONG contentEnd(const Text& t, ULONGLONG from, const char* name, SearchMemo* memo) {
  // As in findElement, but "none" is the text length here, so the result can be used directly as
  // an end. A memo belongs to one element name and one text.
  if (memo->from != kNpos && from >= memo->from && from <= memo->result) return memo->result;
  const ULONGLONG n = strlen(name);
  ULONGLONG found = t.n;
  for (ULONGLONG i = from; i < t.n; ++i) {
    if (t.p[i] != u'<') continue;
    if (t.at(i, "<!--")) {
      const ULONGLONG e = t.skipComment(i);
      if (e == kNpos) break;
      i = e - 1;
      continue;
    }
    if (t.at(i, "</", name) && (i + 2 + n >= t.n || !isAsciiAlnum(t.p[i + 2 + n]))) {
      found = i;
      break;
    }
  }
  *memo = {from, found};
  return found;
}

// The end of the words of a keyword element whose content starts at `from`: its end tag, but
// never past the start of the next element of its name (`next`, kNpos for none) or its parent's
// end. An element without its end tag so keeps to its own words; reaching to the next end tag of
// its name instead would give each of many such elements the words of all that follow, lists
// that grow with the square of the file.
ULONGLONG wordsEnd(const Text& t, ULONGLONG from, const char* name, SearchMemo* memo, ULONGLONG next,
                   ULONGLONG parentEnd) {
  const ULONGLONG end = std::min({contentEnd(t, from, name, memo), next, parentEnd});
  // When the keyword tag itself runs past its parent's end, the minimum lies before `from`.
  // Raising it to `from` gives an empty range; a reversed one would underflow the length in
  // vwAddKeywords.
  return std::max(end, from);
}

// Copies the five references decoded, at most size - 1 units.
void copyDecoded(WCHAR* out, size_t size, const WCHAR* p, ULONGLONG n) {
  static const struct {
    const char* ref;
    WCHAR unit;
  } kRefs[] = {{"&lt;", u'<'}, {"&gt;", u'>'}, {"&amp;", u'&'}, {"&quot;", u'"'}, {"&apos;", u'\''}};
  const Text t{p, n};
  size_t o = 0;
  // One unit is kept for the closing zero. Decoding is a single pass: "&amp;lt;" gives "&lt;" and
  // not "<", because the scan goes on after the reference it replaced. Other references are copied
  // as they stand.
  for (ULONGLONG i = 0; i < n && o + 1 < size; ++i) {
    WCHAR u = p[i];
    if (u == u'&') {
      for (const auto& r : kRefs)
        if (t.at(i, r.ref)) {
          u = r.unit;
          i += strlen(r.ref) - 1;
          break;
        }
    }
    out[o++] = u;
  }
  out[o] = 0;
}

// The attribute `name` of the tag [tagStart, end): 1 and its value (decoded, cut to size - 1).
bool attribute(const Text& t, ULONGLONG tagStart, ULONGLONG end, const char* name, WCHAR* out, size_t size) {
  // The output is emptied first, so callers may ignore the result and test the text. True with an
  // empty text means the attribute is there but has no value.
  out[0] = 0;
  const ULONGLONG n = strlen(name);
  for (ULONGLONG i = tagStart; i + 1 < end; ++i) {
    // The blank in front keeps "name" from matching the tail of a longer attribute name, and the
    // '=' must follow at once, which rules out longer names that begin the same way.
    if (!isSpace(t.p[i]) || !t.at(i + 1, name)) continue;
    const ULONGLONG eq = i + 1 + n;
    if (eq + 1 >= end || t.p[eq] != u'=' || (t.p[eq + 1] != u'"' && t.p[eq + 1] != u'\'')) continue;
    const WCHAR quote = t.p[eq + 1];
    ULONGLONG v = eq + 2, ve = v;
    while (ve < end && t.p[ve] != quote) ++ve;
    copyDecoded(out, size, t.p + v, ve - v);
    return true;
  }
  return false;
}

// Reads "FF8000" as 0xFF8000, red in the high byte. It stops at the first unit that is no hex
// digit, and of a longer number only the last six digits remain.
DWORD hexValue(const WCHAR* s) {
  DWORD v = 0;
  for (; *s; ++s) {
    const WCHAR u = asciiLower(*s);
    if (u >= u'0' && u <= u'9') v = v << 4 | DWORD(u - u'0');
    else if (u >= u'a' && u <= u'f') v = v << 4 | DWORD(u - u'a' + 10);
    else break;
  }
  return v & 0xFFFFFF;
}
// Text without digits gives 0, so a caller that must tell a missing number from zero checks the
// text itself.
long decimalValue(const WCHAR* s) {
  while (isSpace(*s)) ++s;
  bool negative = *s == u'-';
  if (*s == u'-' || *s == u'+') ++s;
  long v = 0;
  // Capping at each step keeps the next multiplication far inside the range of a 32-bit long,
  // however many digits follow.
  for (; *s >= u'0' && *s <= u'9'; ++s) v = std::min(v * 10 + (*s - u'0'), 1000000L);
  return negative ? -v : v;
}

int keywordClass(const WCHAR* name) {
  for (int k = 0; k < kKeywordClasses; ++k)
    if (equalsExact(name, kKeywordClassNames[k])) return k;
  return -1;
}

// ---- Files ----

bool programFolder(WCHAR* out) {
  // A folder already set in gSyntaxDefs takes the place of the one the running program was started
  // from.
  if (gSyntaxDefs.programFolder[0]) {
    qswprintf(out, 260, u"%s", gSyntaxDefs.programFolder);
    return true;
  }
  WCHAR path[520];
  const DWORD n = GetModuleFileNameW(nullptr, path, 520);
  // A path cut to the 520-unit buffer returns 520 and is refused here together with those too long
  // for the 260-unit output.
  if (n == 0 || n >= 260) return false;
  WCHAR* slash = nullptr;
  for (WCHAR* p = path; *p; ++p)
    if (*p == u'\\') slash = p;
  if (!slash) return false;
  *slash = 0;
  qswprintf(out, 260, u"%s", path);
  return true;
}

// Kind 0 is the program's folder, 1 is Notepad++ under APPDATA, 2 is "syntax" below the program's
// folder. The output holds 260 units.
bool folderOfKind(int kind, WCHAR* out) {
  if (kind == 0) return programFolder(out);
  if (kind == 1) {
    WCHAR appData[300];
    const DWORD n = GetEnvironmentVariableW(u"APPDATA", appData, 300);
    // Adding "\Notepad++" takes 10 units and a zero, so 247 still fits in 260. A value too long
    // for appData returns the size it needs, which is over 247 as well.
    if (n == 0 || n > 247) return false;
    qswprintf(out, 260, u"%s\\Notepad++", appData);
    return true;
  }
  WCHAR program[260];
  if (!programFolder(program) || wcslen(program) + 7 >= 260) return false;
  qswprintf(out, 260, u"%s\\syntax", program);
  return true;
}

struct Candidate {
  int kind;
  const WCHAR* name;
};

// Splits the pairs into the two parallel arrays that vwFindNotepadFile takes; N follows from the
// table, so a table can grow without other changes.
template <size_t N>
bool findFile(WCHAR* out, const Candidate (&list)[N]) {
  int kinds[N];
  const WCHAR* names[N];
  for (size_t i = 0; i < N; ++i) {
    kinds[i] = list[i].kind;
    names[i] = list[i].name;
  }
  return vwFindNotepadFile(out, kinds, names, int(N)) != 0;
}

// Order is priority, as the first existing file wins: the program's folder, then APPDATA, then
// "syntax", and in each the user's file before its model.
const Candidate kLanguageFiles[] = {{0, u"langs.xml"}, {0, u"langs.model.xml"}, {1, u"langs.xml"},
                                    {1, u"langs.model.xml"}, {2, u"langs.xml"}, {2, u"langs.model.xml"}};
const Candidate kLightStyleFiles[] = {{0, u"stylers.xml"}, {0, u"stylers.model.xml"}, {1, u"stylers.xml"},
                                      {1, u"stylers.model.xml"}, {2, u"stylers.xml"}, {2, u"stylers.model.xml"}};
const Candidate kProgramStyleFiles[] = {{0, u"stylers.xml"}, {0, u"stylers.model.xml"}};
// The dark theme comes first. The ordinary style files stay as a last resort, so a dark console
// still gets colours when no dark theme is found.
const Candidate kDarkStyleFiles[] = {{1, u"themes\\DarkModeDefault.xml"}, {2, u"themes\\DarkModeDefault.xml"},
                                     {0, u"stylers.xml"}, {0, u"stylers.model.xml"}, {1, u"stylers.xml"},
                                     {1, u"stylers.model.xml"}, {2, u"stylers.xml"}, {2, u"stylers.model.xml"}};

// The lists must be lower case with a blank at both ends, as vwInNameList looks for the name
// between blanks.
LEXERFN lexerFor(const WCHAR* name) {
  if (vwInNameList(u" powershell ", name)) return vwLexPowerShell;
  if (vwInNameList(u" actionscript c cpp cs go java javascript javascript.js objc rc swift typescript ", name))
    return vwLexCFamily;
  return vwLexGeneric;
}

// Turns the style names into ids once, so that colouring can work by index. `names` is needed only
// during this call.
void resolveStyles(STYLESET* set, const WCHAR (*names)[32], const char* languageName) {
  if (set->keywordStyle[0] == kNoStyle) set->keywordStyle[0] = vwStyleIdByName(names, set->styles, kKeywordFallback);
  for (int c = 0; c < kStyleCategories; ++c) {
    BYTE id = vwStyleIdByName(names, set->styles, kCategories[c].names);
    // The borrowed entry is already final here because fallbacks point to lower rows; it may
    // itself be kNoStyle.
    if (id == kNoStyle && kCategories[c].fallback >= 0) id = set->categoryStyle[kCategories[c].fallback];
    set->categoryStyle[c] = id;
  }
  const BYTE def = vwStyleIdByName(names, set->styles, "|DEFAULT|");
  set->defaultStyle = def == kNoStyle ? 0 : def;
  for (int m = 0; m < 3; ++m)
    if (languageName && !strcmp(languageName, kMarkupNames[m]))
      for (int s = 0; s < 7; ++s) set->markupSlotStyle[s] = vwStyleIdByName(names, set->styles, kMarkupSlotNames[m][s]);
  for (KEYWORDLIST& list : set->keywords) vwSortKeywords(&list);
}

// The id tables are filled with kNoStyle and not with zero, since 0 is a valid style id. The
// caller owns the set.
STYLESET* newStyleSet() {
  auto* set = new (std::nothrow) STYLESET();
  if (!set) return nullptr;
  memset(set->styles, 0, sizeof set->styles);
  memset(set->categoryStyle, kNoStyle, sizeof set->categoryStyle);
  memset(set->keywordStyle, kNoStyle, sizeof set->keywordStyle);
  memset(set->markupSlotStyle, kNoStyle, sizeof set->markupSlotStyle);
  return set;
}

// The markup language the name stands for ("xml", "html", "json", any case), or null.
const char* markupName(const WCHAR* name) {
  for (const char* m : kMarkupNames)
    if (equalsNoCase(name, m)) return m;
  return nullptr;
}

}  // namespace

// ---- Keyword lists ----

void vwAddKeywords(KEYWORDLIST* list, const WCHAR* text, ULONGLONG start, ULONGLONG end) {
  std::u16string copy;
  copy.resize(end - start + 1);
  copyDecoded(copy.data(), copy.size(), text + start, end - start);
  // Decoding can only shorten the text; this drops the unused tail, which would otherwise become
  // part of the last word.
  copy.resize(std::char_traits<char16_t>::length(copy.data()));
  for (char16_t& u : copy) u = asciiLower(u);
  size_t i = 0;
  auto isBreak = [](char16_t u) { return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n'; };
  while (i < copy.size()) {
    while (i < copy.size() && isBreak(copy[i])) ++i;
    size_t e = i;
    while (e < copy.size() && !isBreak(copy[e])) ++e;
    // vwIsKeyword refuses words of 128 units or more, so storing them would be useless.
    if (e > i && e - i < 128) {
      try {
        list->words.emplace_back(copy, i, e - i);
      } catch (const std::bad_alloc&) {
        break;
      }
      list->sorted = false;
    }
    i = e;
  }
}

// Duplicates stay in the list; they do not disturb the binary search.
void vwSortKeywords(KEYWORDLIST* list) {
  if (list->sorted) return;
  std::sort(list->words.begin(), list->words.end());
  list->sorted = true;
}

// Compares without regard to ASCII case, as the stored words are in lower case. An unsorted list
// answers 0, because a binary search in it could miss words.
int vwIsKeyword(const KEYWORDLIST* list, const WCHAR* text, ULONGLONG start, ULONGLONG end) {
  if (list->words.empty() || end <= start || end - start >= 128 || !list->sorted) return 0;
  char16_t word[128];
  for (ULONGLONG i = start; i < end; ++i) word[i - start] = asciiLower(text[i]);
  return std::binary_search(list->words.begin(), list->words.end(), std::u16string_view(word, end - start),
                            [](const auto& a, const auto& b) { return std::u16string_view(a) < std::u16string_view(b); });
}

// Puts a blank on each side of the lower-cased name, so "C" becomes " c " and is not found inside
// " cpp ". The list must itself be lower case and begin and end with a blank.
int vwInNameList(const WCHAR* list, const WCHAR* name) {
  const size_t n = wcslen(name);
  // 44 units, two blanks and the zero make 47, which fits the 48-unit buffer.
  if (n > 44) return 0;
  WCHAR framed[48];
  framed[0] = u' ';
  for (size_t i = 0; i < n; ++i) framed[1 + i] = asciiLower(name[i]);
  framed[n + 1] = u' ';
  framed[n + 2] = 0;
  return wcsstr(list, framed) != nullptr;
}

// The order of the bar list outranks the order of ids: the first name is tried against the defined
// styles before the second is looked at. If several styles share a name, the lowest id wins.
BYTE vwStyleIdByName(const WCHAR (*names)[32], const STYLEDEF* styles, const char* barList) {
  const char* p = barList;
  if (*p == '|') ++p;
  while (*p) {
    const char* bar = strchr(p, '|');
    if (!bar) break;
    const size_t n = size_t(bar - p);
    for (int id = 0; id < 256; ++id) {
      if (!styles[id].defined) continue;
      const WCHAR* s = names[id];
      size_t k = 0;
      while (k < n && s[k] && asciiLower(s[k]) == asciiLower(WCHAR(p[k]))) ++k;
      // Both must end together, so "COMMENT" does not take a style named "COMMENT LINE".
      if (k == n && !s[n]) return BYTE(id);
    }
    p = bar + 1;
  }
  return kNoStyle;
}

// ---- Files ----

int vwFindNotepadFile(WCHAR* out, const int* kinds, const WCHAR* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    WCHAR folder[260];
    if (!folderOfKind(kinds[i], folder)) continue;
    if (wcslen(folder) + 1 + wcslen(names[i]) + 1 > 260) continue;
    WCHAR path[260];
    qswprintf(path, 260, u"%s\\%s", folder, names[i]);
    const DWORD attributes = qioGetFileAttributesW(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    qswprintf(out, 260, u"%s", path);
    return 1;
  }
  return 0;
}

// Returns zero-terminated UTF-16 that the caller frees, or null for a file that is missing, empty,
// too large or not read in full.
WCHAR* vwReadDefinitionFile(const WCHAR* path, ULONGLONG* length) {
  *length = 0;
  HANDLE h = qioCreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return nullptr;
  LARGE_INTEGER size{};
  char* bytes = nullptr;
  DWORD got = 0;
  // The order matters: the size is checked before it is used for the allocation and cast for the
  // read. `bytes` stays null if an earlier step fails, which free accepts.
  const bool ok = qioGetFileSizeEx(h, &size) && size.QuadPart > 0 && ULONGLONG(size.QuadPart) <= kMaxDefinitionFile &&
                  (bytes = static_cast<char*>(malloc(size_t(size.QuadPart)))) &&
                  ReadFile(h, bytes, DWORD(size.QuadPart), &got, nullptr) && got == DWORD(size.QuadPart);
  (void)qioCloseHandle(h);
  if (!ok) {
    free(bytes);
    return nullptr;
  }
  int skip = got >= 3 && BYTE(bytes[0]) == 0xEF && BYTE(bytes[1]) == 0xBB && BYTE(bytes[2]) == 0xBF ? 3 : 0;
  const int n = int(got) - skip;
  WCHAR* text = nullptr;
  if (n > 0) {
    // UTF-8 never yields more units than it has bytes (four bytes give at most two), so n units
    // and one for the zero are enough.
    text = static_cast<WCHAR*>(malloc((size_t(n) + 1) * sizeof(WCHAR)));
    int units = text ? MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes + skip, n, text, n) : 0;
    // Strict UTF-8 comes first, since invalid bytes make it fail; such a file is then read in the
    // system's ANSI code page.
    if (text && units <= 0) units = MultiByteToWideChar(CP_ACP, 0, bytes + skip, n, text, n);
    if (units <= 0) {
      free(text);
      text = nullptr;
    } else {
      text[units] = 0;
      *length = ULONGLONG(units);
    }
  }
  free(bytes);
  return text;
}

// ---- Languages ----

void vwReadLanguages(const WCHAR* p, ULONGLONG n) {
  const Text t{p, n};
  SearchMemo languageEnds, keywordsEnds, languages;
  ULONGLONG pos = 0;
  for (;;) {
    const ULONGLONG start = findElement(t, pos, n, "Language", &languages);
    if (start == kNpos) break;
    const ULONGLONG te = tagEnd(t, start);
    pos = te + 1;
    WCHAR name[40], ext[200];
    attribute(t, start, te, "name", name, 40);
    attribute(t, start, te, "ext", ext, 200);
    // An entry without a name or extensions could never be looked up. The names xml, html and json
    // are served by gSyntaxDefs.markup instead.
    if (!name[0] || !ext[0] || vwInNameList(u" normal xml html json json5 searchresult ", name)) continue;
    try {
      gSyntaxDefs.languages.emplace_back();
    } catch (const std::bad_alloc&) {
      break;
    }
    LANGDEF& lang = gSyntaxDefs.languages.back();
    qswprintf(lang.name, 40, u"%s", name);
    WCHAR framed[256];
    // Blanks on both sides let vwInNameList match whole extensions: "cpp cxx" is stored as " cpp
    // cxx ".
    qswprintf(framed, 256, u" %s ", ext);
    for (WCHAR* q = framed; *q; ++q) *q = asciiLower(*q);
    qswprintf(lang.extensions, 256, u"%s", framed);
    attribute(t, start, te, "commentLine", lang.commentLine, 16);
    attribute(t, start, te, "commentStart", lang.commentStart, 16);
    attribute(t, start, te, "commentEnd", lang.commentEnd, 16);
    // A block comment start without an end is dropped, so the two are either both set or the start
    // is empty.
    if (!lang.commentEnd[0]) lang.commentStart[0] = 0;
    lang.lexer = lexerFor(lang.name);
    if (isEmptyElement(t, te) || te >= n) continue;
    const ULONGLONG end = contentEnd(t, te + 1, "Language", &languageEnds);
    // Stays inside this language's content. The next element is located before the words are read,
    // because it also limits them.
    for (ULONGLONG ks = findElement(t, te + 1, end, "Keywords", nullptr); ks != kNpos;) {
      const ULONGLONG ke = tagEnd(t, ks);
      const ULONGLONG next = findElement(t, ke + 1, end, "Keywords", nullptr);
      WCHAR className[16];
      attribute(t, ks, ke, "name", className, 16);
      const int c = keywordClass(className);
      // The first element that brings words for a class wins; a later one of the same class in
      // this language is ignored.
      if (c >= 0 && lang.keywords[c].words.empty() && !isEmptyElement(t, ke) && ke < n)
        vwAddKeywords(&lang.keywords[c], p, ke + 1, wordsEnd(t, ke + 1, "Keywords", &keywordsEnds, next, end));
      ks = next;
    }
    for (KEYWORDLIST& list : lang.keywords) vwSortKeywords(&list);
    // Goes on after the content just read; the maximum ensures the position never moves back.
    pos = std::max(pos, end);
  }
}

void vwLoadLanguages() {
  // Set before the attempt, so a missing or unreadable file is not searched for again at each
  // lookup. Only vwResetSyntaxDefinitions allows another try.
  gSyntaxDefs.loaded = 1;
  WCHAR path[260];
  if (!findFile(path, kLanguageFiles)) return;
  ULONGLONG n = 0;
  WCHAR* text = vwReadDefinitionFile(path, &n);
  if (!text) return;
  vwReadLanguages(text, n);
  free(text);
}

// The first language in file order that lists the extension, or null. The pointer is valid only
// until vwResetSyntaxDefinitions clears the languages.
LANGDEF* vwLanguageOfPath(const WCHAR* path) {
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = path; *p; ++p) {
    if (*p == u'.') dot = p;
    else if (*p == u'\\') dot = nullptr;
  }
  if (!dot || !dot[1] || wcslen(dot) > 32) return nullptr;
  if (!gSyntaxDefs.loaded) vwLoadLanguages();
  for (LANGDEF& lang : gSyntaxDefs.languages)
    if (vwInNameList(lang.extensions, dot + 1)) return &lang;
  return nullptr;
}

LANGDEF* vwLanguageByExtension() { return vwLanguageOfPath(gViewerSession.szPath); }

// ---- Style sets ----

int vwIsDarkStyleFile(const WCHAR* p, ULONGLONG n) {
  const Text t{p, n};
  for (ULONGLONG pos = 0;;) {
    const ULONGLONG s = findElement(t, pos, n, "WidgetStyle", nullptr);
    if (s == kNpos) return 0;
    const ULONGLONG te = tagEnd(t, s);
    pos = te + 1;
    WCHAR id[16], back[16];
    attribute(t, s, te, "styleID", id, 16);
    if (decimalValue(id) != 32 || !id[0]) continue;
    return attribute(t, s, te, "bgColor", back, 16) && back[0] && luma(hexValue(back)) < 128;
  }
}

// Fills a set made by newStyleSet: first the styles and words of the first LexerType with the
// language's name, then the global background, and last resolveStyles, which needs the collected
// names.
void vwReadStyleSet(STYLESET* set, const WCHAR* languageName, const WCHAR* p, ULONGLONG n) {
  auto* names = static_cast<WCHAR(*)[32]>(calloc(256, sizeof(WCHAR[32])));
  if (!names) return;
  const Text t{p, n};
  SearchMemo lexers, wordsEnds, lexerEnds;
  ULONGLONG pos = 0;
  for (;;) {
    const ULONGLONG s = findElement(t, pos, n, "LexerType", &lexers);
    if (s == kNpos) break;
    const ULONGLONG te = tagEnd(t, s);
    pos = te + 1;
    WCHAR name[40];
    attribute(t, s, te, "name", name, 40);
    if (_wcsicmp(name, languageName) != 0 || !name[0]) continue;
    if (isEmptyElement(t, te) || te >= n) break;
    const ULONGLONG end = contentEnd(t, te + 1, "LexerType", &lexerEnds);
    for (ULONGLONG ws = findElement(t, te + 1, end, "WordsStyle", nullptr), next; ws != kNpos; ws = next) {
      const ULONGLONG we = tagEnd(t, ws);
      next = findElement(t, we + 1, end, "WordsStyle", nullptr);
      WCHAR value[32];
      attribute(t, ws, we, "styleID", value, 16);
      const long id = decimalValue(value);
      // The id indexes 256-entry tables and is stored in a BYTE.
      if (id < 0 || id > 255) continue;
      STYLEDEF& style = set->styles[id];
      attribute(t, ws, we, "name", names[id], 32);
      if (attribute(t, ws, we, "fgColor", value, 16) && value[0]) style.rgbFore = hexValue(value);
      if (attribute(t, ws, we, "bgColor", value, 16) && value[0]) {
        style.rgbBack = hexValue(value);
        style.backPresent = 1;
      }
      // Only the lowest bit means bold: "3" is bold, "2" is not.
      if (attribute(t, ws, we, "fontStyle", value, 16)) style.bold = int(decimalValue(value) & 1);
      style.defined = 1;
      // A missing attribute empties `value`, so the text left from fontStyle cannot be mistaken
      // for a class name.
      attribute(t, ws, we, "keywordClass", value, 16);
      const int c = keywordClass(value);
      if (c < 0) continue;
      // The first style that names a class colours it, but the words of later ones still join the
      // class.
      if (set->keywordStyle[c] == kNoStyle) set->keywordStyle[c] = BYTE(id);
      if (!isEmptyElement(t, we) && we < n)
        vwAddKeywords(&set->keywords[c], p, we + 1, wordsEnd(t, we + 1, "WordsStyle", &wordsEnds, next, end));
    }
    break;
  }
  for (ULONGLONG g = 0;;) {
    const ULONGLONG s = findElement(t, g, n, "WidgetStyle", nullptr);
    if (s == kNpos) break;
    const ULONGLONG te = tagEnd(t, s);
    g = te + 1;
    WCHAR id[16], back[16];
    attribute(t, s, te, "styleID", id, 16);
    if (!id[0] || decimalValue(id) != 32) continue;
    if (attribute(t, s, te, "bgColor", back, 16) && back[0]) {
      set->rgbGlobalBack = hexValue(back);
      set->globalBackPresent = 1;
    }
    break;
  }
  char ascii[40] = {};
  // resolveStyles compares plain char names. Units outside ASCII become '?', and the zeroed buffer
  // keeps its terminator after at most 39 units.
  for (int i = 0; i < 39 && languageName[i]; ++i) ascii[i] = char(asciiLower(languageName[i]) < 128 ? asciiLower(languageName[i]) : '?');
  resolveStyles(set, names, ascii);
  free(names);
}

// Kind 1 is the dark set and 0 the light one. The caller stores the result in
// lang->styleSets[kind], from where vwResetSyntaxDefinitions deletes it.
STYLESET* vwLoadStyleSet(LANGDEF* lang, int kind) {
  // Marked before anything can fail, so callers that check the mark do not read the files again
  // after a failure.
  lang->styleSetTried[kind] = 1;
  STYLESET* set = newStyleSet();
  if (!set) return nullptr;
  // The set works on copies, as vwReadStyleSet adds the style file's own words and the light and
  // dark sets must not mix theirs.
  for (int k = 0; k < kKeywordClasses; ++k) set->keywords[k] = lang->keywords[k];
  WCHAR path[260];
  WCHAR* text = nullptr;
  ULONGLONG n = 0;
  if (kind == 1 && findFile(path, kProgramStyleFiles)) {
    text = vwReadDefinitionFile(path, &n);
    // The program folder's own style file goes before the dark theme only if its background really
    // is dark.
    if (text && !vwIsDarkStyleFile(text, n)) {
      free(text);
      text = nullptr;
    }
  }
  if (!text && (kind == 1 ? findFile(path, kDarkStyleFiles) : findFile(path, kLightStyleFiles)))
    text = vwReadDefinitionFile(path, &n);
  if (text) {
    vwReadStyleSet(set, lang->name, text, n);
    free(text);
  } else {
    static const WCHAR kNoNames[256][32] = {};
    const char* m = markupName(lang->name);
    // With no styles defined, the lookups give kNoStyle, the default style becomes 0 and the
    // copied keywords are still sorted.
    resolveStyles(set, kNoNames, m);
  }
  return set;
}

// ---- Colours ----

DWORD vwConsoleRgb(int code) { return kConsolePalette[code & 15]; }

// The background is in bits 4 to 7 of the attribute: 0x07 has background 0, brightness 12, so the
// result is 1. It also serves as the `kind` index of the style sets.
int vwIsDarkBackground() { return luma(kConsolePalette[(gViewDisplay.attrText >> 4) & 15]) < 128; }

// Types 1 to 3 match the order of kMarkupNames. Returns 0 when no set could be made or it has no
// style for a slot; the slots are then undefined and vwSlotAttribute returns the base.
int vwLoadSyntaxTheme(int type) {
  if (type < 1 || type > 3) return 0;
  const int kind = vwIsDarkBackground();
  LANGDEF& lang = gSyntaxDefs.markup[type - 1];
  if (!lang.name[0])
    for (int i = 0; kMarkupNames[type - 1][i]; ++i) lang.name[i] = WCHAR(kMarkupNames[type - 1][i]);
  if (!lang.styleSetTried[kind]) lang.styleSets[kind] = vwLoadStyleSet(&lang, kind);
  STYLESET* set = lang.styleSets[kind];
  if (!set) return 0;
  // Cleared first, so that a slot the new theme lacks does not keep the colour of the previous
  // one.
  for (int& d : gSyntaxDefs.slotDefined) d = 0;
  bool any = false;
  for (int s = 1; s <= 7; ++s) {
    const BYTE id = set->markupSlotStyle[s - 1];
    if (id == kNoStyle) continue;
    gSyntaxDefs.slotDefined[s] = 1;
    gSyntaxDefs.slotRgb[s] = set->styles[id].rgbFore;
    gSyntaxDefs.slotBold[s] = set->styles[id].bold;
    any = true;
  }
  if (!any) return 0;
  gSyntaxDefs.styleSet = set;
  return 1;
}

// Picks a console colour by hue instead of nearest distance. For 0x569CD6 the largest part is
// blue, 214, with a spread of 128; the hue is 60*(86-156)/128 + 240 = 208, which is blue (1), and
// 214 is bright enough to make it 9.
int vwRgbToConsoleColor(DWORD rgb) {
  const int r = int(rgb >> 16 & 0xFF), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
  const int mx = std::max({r, g, b}), mn = std::min({r, g, b}), delta = mx - mn;
  // Little spread counts as grey and goes by brightness alone: 0x808080 gives 128 and so 8. Black
  // needs its own test, since 0 < 0 is false and the hue would divide by zero.
  if (mx == 0 || 100 * delta < 12 * mx) {
    const DWORD l = luma(rgb);
    return l < 64 ? 0 : l < 150 ? 8 : l < 217 ? 7 : 15;
  }
  int hue;
  if (mx == r) hue = 60 * (g - b) / delta;
  else if (mx == g) hue = 60 * (b - r) / delta + 120;
  else hue = 60 * (r - g) / delta + 240;
  if (hue < 0) hue += 360;
  int normal;
  if (hue < 20 || hue > 329) normal = 4;
  else if (hue < 75) normal = 6;
  else if (hue < 165) normal = 2;
  else if (hue < 200) normal = 3;
  else if (hue < 255) normal = 1;
  else normal = 5;
  // The bright variant starts at 55 percent of 255, that is from a largest part of 141.
  return 100 * mx >= 14025 ? normal + 8 : normal;
}

// Keeps the background of `base` and changes only the foreground. Where no slot colour applies or
// none would be readable, `base` comes back unchanged.
WORD vwSlotAttribute(int slot, BYTE base) {
  if (slot <= 0 || slot == 8 || slot >= kStyleSlots || !gSyntaxDefs.slotDefined[slot]) return base;
  const int back = (base >> 4) & 15, fore = base & 15;
  int c = vwRgbToConsoleColor(gSyntaxDefs.slotRgb[slot]);
  if (gSyntaxDefs.slotBold[slot] && c >= 1 && c <= 7) c += 8;
  // A colour clashes if it is too close to the background in brightness, or so close to the plain
  // text colour that the two could hardly be told apart.
  auto clashes = [&](int code) {
    if (code == back) return true;
    const long lc = long(luma(kConsolePalette[code])), lb = long(luma(kConsolePalette[back]));
    if (std::labs(lc - lb) < 60) return true;
    const DWORD a = kConsolePalette[code], f = kConsolePalette[fore];
    const long dr = long(a >> 16 & 0xFF) - long(f >> 16 & 0xFF), dg = long(a >> 8 & 0xFF) - long(f >> 8 & 0xFF),
               db = long(a & 0xFF) - long(f & 0xFF);
    return 3 * dr * dr + 4 * dg * dg + 2 * db * db < 13000;
  };
  if (clashes(c)) {
    if (c == 0 || c == 7 || c == 8 || c == 15) return base;
    // Tries the other brightness of the same hue once. On base 0x07, a slot colour of 0x000080
    // gives 1, whose brightness 57 is only 45 from the background's 12; its partner 9 has 117 and
    // passes, so the result is 0x09.
    c ^= 8;
    if (clashes(c)) return base;
  }
  return WORD((back * 16 + c) & 0xFF);
}

// The background of the default style goes before the global one. Without either, the result is 0
// and `rgb` is left alone.
int vwThemeBackground(DWORD* rgb) {
  const STYLESET* set = gSyntaxDefs.styleSet;
  if (!set) return 0;
  const STYLEDEF& def = set->styles[set->defaultStyle];
  if (def.defined && def.backPresent) {
    *rgb = def.rgbBack;
    return 1;
  }
  if (set->globalBackPresent) {
    *rgb = set->rgbGlobalBack;
    return 1;
  }
  return 0;
}

// Frees the style sets and returns to the unloaded state, so the next lookup reads the files
// again. Pointers to languages or style sets obtained earlier are invalid afterwards.
void vwResetSyntaxDefinitions() {
  for (LANGDEF& lang : gSyntaxDefs.languages)
    for (STYLESET* set : lang.styleSets) delete set;
  gSyntaxDefs.languages.clear();
  for (LANGDEF& lang : gSyntaxDefs.markup) {
    // The markup entries are not removed like the languages, so their pointers and tried marks
    // must be reset, or the next theme load would use deleted sets.
    for (STYLESET*& set : lang.styleSets) {
      delete set;
      set = nullptr;
    }
    lang.styleSetTried[0] = lang.styleSetTried[1] = 0;
  }
  gSyntaxDefs.loaded = 0;
  gSyntaxDefs.styleSet = nullptr;
  for (int& d : gSyntaxDefs.slotDefined) d = 0;
}
