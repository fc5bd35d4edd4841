// HTML reduced to plain text over the lenient markup tokenizer.
#include <cstring>
#include <string>

#include "platform/codepage.h"
#include "platform/wstr.h"
#include "viewer/docformats.h"
#include "viewer/markup.h"

namespace {

// Elements whose start or end ends a line.
constexpr const char* kBlockNames[] = {"p",     "div",   "br",      "li",      "tr",      "h1",       "h2",
                                       "h3",    "h4",    "h5",      "h6",      "table",   "ul",       "ol",
                                       "dl",    "dt",    "dd",      "pre",     "hr",      "title",    "blockquote",
                                       "section", "article", "header", "footer", "address", "caption", "form",
                                       "center", "nav",   "aside",   "main",    "figure",  "figcaption", "body"};

// Names are stored without the ampersand and semicolon. A value is a single UTF-16 unit, so a
// character above 0xFFFF cannot be listed here and is reached only through a numeric reference.
struct ENTITY {
  const char* name;
  WCHAR value;
};
constexpr ENTITY kEntities[] = {
    {"amp", u'&'},      {"lt", u'<'},        {"gt", u'>'},       {"quot", u'"'},      {"apos", u'\''},
    {"nbsp", 0xA0},     {"copy", 0xA9},      {"reg", 0xAE},      {"trade", 0x2122},   {"hellip", 0x2026},
    {"mdash", 0x2014},  {"ndash", 0x2013},   {"lsquo", 0x2018},  {"rsquo", 0x2019},   {"ldquo", 0x201C},
    {"rdquo", 0x201D},  {"laquo", 0xAB},     {"raquo", 0xBB},    {"bull", 0x2022},    {"middot", 0xB7},
    {"euro", 0x20AC},   {"pound", 0xA3},     {"yen", 0xA5},      {"cent", 0xA2},      {"sect", 0xA7},
    {"para", 0xB6},     {"deg", 0xB0},       {"plusmn", 0xB1},   {"times", 0xD7},     {"divide", 0xF7},
    {"shy", 0xAD},      {"iexcl", 0xA1},     {"iquest", 0xBF},   {"auml", 0xE4},      {"ouml", 0xF6},
    {"uuml", 0xFC},     {"Auml", 0xC4},      {"Ouml", 0xD6},     {"Uuml", 0xDC},      {"szlig", 0xDF},
    {"eacute", 0xE9},   {"egrave", 0xE8},    {"ecirc", 0xEA},    {"aacute", 0xE1},    {"agrave", 0xE0},
    {"acirc", 0xE2},    {"ccedil", 0xE7},    {"oacute", 0xF3},   {"uacute", 0xFA},    {"iacute", 0xED},
    {"ntilde", 0xF1},   {"Eacute", 0xC9},    {"thinsp", 0x2009}, {"ensp", 0x2002},    {"emsp", 0x2003},
};

// Only the document's letters are folded to lower case, so `name` must be passed in lower case.
// Comparing lengths first keeps "p" from matching "pre".
bool nameIs(const WCHAR* text, const MARKUPTOKEN& t, const char* name) {
  const size_t n = strlen(name);
  if (t.nameEnd - t.nameStart != n) return false;
  for (size_t i = 0; i < n; ++i) {
    WCHAR c = text[t.nameStart + i];
    if (c >= u'A' && c <= u'Z') c = WCHAR(c + 32);
    if (c != WCHAR(name[i])) return false;
  }
  return true;
}

bool isBlock(const WCHAR* text, const MARKUPTOKEN& t) {
  for (const char* name : kBlockNames)
    if (nameIs(text, t, name)) return true;
  return false;
}

// Appends one character of the text with runs of blanks made one space: a space is dropped at
// the start, after a space or a line end, and before a line end.
struct Compactor {
  TEXTBUF* out;
  // A blank is owed rather than written: it goes out only once a visible character follows, so "a
  // \n b" becomes "a b" and trailing blanks vanish.
  bool pendingSpace = false;
  bool atLineStart = true;
  void put(WCHAR c) {
    // Line breaks and no-break spaces in the source count as plain blanks, also inside a pre
    // element; only lineEnd() writes a line break.
    if (c == u'\t' || c == u' ' || c == 0xA0 || c == u'\r' || c == u'\n' || c == u'\f') {
      if (!atLineStart) pendingSpace = true;
      return;
    }
    if (pendingSpace) TextBufAppend(out, u" ", 1);
    pendingSpace = false;
    atLineStart = false;
    TextBufAppend(out, &c, 1);
  }
  void putUnits(const WCHAR* units, size_t n) {
    for (size_t i = 0; i < n; ++i) put(units[i]);
  }
  // Ends the line; consecutive block boundaries make no empty lines.
  void lineEnd() {
    pendingSpace = false;
    if (atLineStart) return;
    TextBufAppend(out, u"\n", 1);
    atLineStart = true;
  }
};

// Decodes the character references of a text token into the compactor.
void appendText(Compactor& c, const WCHAR* text, ULONGLONG from, ULONGLONG to) {
  for (ULONGLONG i = from; i < to; ++i) {
    if (text[i] != u'&') {
      c.put(text[i]);
      continue;
    }
    // The length covers the whole reference with its ampersand and semicolon: "&amp;" gives 5, so
    // the name has 3 characters. Under 3 there is no room for a name, and the ampersand is kept as
    // text.
    const ULONGLONG length = vwEntityLength(text, to, i);
    if (length < 3) {
      c.put(u'&');
      continue;
    }
    const WCHAR* name = text + i + 1;
    const size_t n = size_t(length - 2);
    const LONG value = HtmlEntityValue(name, n);
    if (value < 0) {
      // Only the ampersand is written here and the loop goes on behind it, so an unknown reference
      // such as "&foo;" appears in the text as it was typed.
      c.put(u'&');
      continue;
    }
    // Values past 0xFFFF need two units. Neither half counts as a blank in put(), so the pair
    // stays together.
    if (value >= 0x10000) {
      const SURROGATEPAIR pair = surrogatePair(char32_t(value));
      const WCHAR units[2] = {pair.high, pair.low};
      c.putUnits(units, 2);
    } else if (value == 0xA0) {
      c.put(u' ');
    } else if (value) {
      c.put(WCHAR(value));
    }
    // Moves to the semicolon; the loop's own increment steps past it. A reference with value 0 is
    // skipped here too, having written nothing.
    i += length - 1;
  }
}

// The position after the end tag of a raw-text element (script, style), or the text's end.
ULONGLONG skipRawText(const WCHAR* text, ULONGLONG length, ULONGLONG from, const char* name) {
  const size_t n = strlen(name);
  // The bound leaves room for "</" and the whole name, so the comparison below never reads past
  // the text.
  for (ULONGLONG i = from; i + 2 + n <= length; ++i) {
    if (text[i] != u'<' || text[i + 1] != u'/') continue;
    bool same = true;
    for (size_t k = 0; k < n && same; ++k) {
      WCHAR c = text[i + 2 + k];
      if (c >= u'A' && c <= u'Z') c = WCHAR(c + 32);
      same = c == WCHAR(name[k]);
    }
    if (!same) continue;
    // Blanks or other characters between the name and the closing bracket are passed over, as in
    // "</script >".
    for (ULONGLONG j = i + 2 + n; j < length; ++j)
      if (text[j] == u'>') return j + 1;
    return length;
  }
  // Without an end tag the rest of the document counts as script or style and is dropped.
  return length;
}

}  // namespace

// Takes the name without ampersand and semicolon, not necessarily null-terminated; -1 means
// unknown or malformed. "#65" and "#x41" both give 65.
LONG HtmlEntityValue(const WCHAR* name, size_t length) {
  if (!length) return -1;
  if (name[0] == u'#') {
    ULONGLONG v = 0;
    size_t i = 1;
    const bool hex = length > 1 && (name[1] == u'x' || name[1] == u'X');
    if (hex) ++i;
    // "#" and "#x" alone have no digits and are refused.
    if (i >= length) return -1;
    for (; i < length; ++i) {
      const WCHAR c = name[i];
      int d = -1;
      if (c >= u'0' && c <= u'9') d = c - u'0';
      else if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
      else if (hex && c >= u'A' && c <= u'F') d = c - u'A' + 10;
      if (d < 0) return -1;
      v = v * (hex ? 16 : 10) + ULONGLONG(d);
      // Checked after each digit, so the value stays small enough that no number of digits can
      // overflow it.
      if (v > 0x10FFFF) return -1;
    }
    // A surrogate code is no character by itself and becomes the replacement character.
    if (v >= 0xD800 && v <= 0xDFFF) return 0xFFFD;
    return LONG(v);
  }
  for (const ENTITY& e : kEntities) {
    // Named references match by exact case, since "auml" and "Auml" are different letters.
    if (strlen(e.name) != length) continue;
    bool same = true;
    for (size_t i = 0; i < length && same; ++i) same = name[i] == WCHAR(e.name[i]);
    if (same) return e.value;
  }
  return -1;
}

void HtmlTextAppend(TEXTBUF* text, const WCHAR* html, ULONGLONG length) {
  Compactor c{text};
  ULONGLONG at = 0;
  MARKUPTOKEN t{};
  MARKUPSCAN scan;
  while (at < length) {
    const int kind = vwNextMarkupToken(html, length, at, &t, 1, &scan);
    // A token that does not advance ends the loop, which would otherwise never finish.
    if (kind == MK_END || t.end <= at) break;
    // Set before the switch because the script and style case moves it further.
    at = t.end;
    switch (kind) {
      case MK_TEXT:
        appendText(c, html, t.start, t.end);
        break;
      case MK_CDATA:
        // The opening mark takes 9 characters and the closing one 3, so anything shorter than 12
        // has no valid range between them.
        if (t.end - t.start >= 12) appendText(c, html, t.start + 9, t.end - 3);
        break;
      case MK_START:
        if (nameIs(html, t, "script") || nameIs(html, t, "style")) {
          at = skipRawText(html, length, t.end, nameIs(html, t, "script") ? "script" : "style");
          break;
        }
        [[fallthrough]];
      case MK_EMPTY:
      case MK_ENDTAG:
        // Start and end tags both end the line, yet "<p>a</p><p>b</p>" gives just two lines. Table
        // cells only ask for a space, so a row's cells stay on one line.
        if (isBlock(html, t)) c.lineEnd();
        else if (nameIs(html, t, "td") || nameIs(html, t, "th")) c.put(u' ');
        break;
      default:
        break;
    }
  }
  // The text ends with its last line's end.
  if (text->cchText && text->pText[text->cchText - 1] != u'\n') TextBufAppend(text, u"\n", 1);
}

// Decodes into a temporary buffer that is freed on both paths; when decoding fails, `text` is left
// untouched.
void HtmlBytesTextAppend(TEXTBUF* text, std::string_view html, UINT codePage) {
  TEXTBUF wide{};
  if (!TextBufAppendBytes(&wide, reinterpret_cast<const BYTE*>(html.data()), html.size(), codePage)) {
    TextBufFree(&wide);
    return;
  }
  HtmlTextAppend(text, wide.pText, wide.cchText);
  TextBufFree(&wide);
}
