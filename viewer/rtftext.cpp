// The text of an RTF document: groups, control words and symbols, skipped destinations, bytes
// in the document's code page and Unicode characters with their fallbacks.
#include <cstring>
#include <string>
#include <vector>

#include "viewer/docformats.h"

namespace {

// Destinations whose text is not document text.
constexpr const char* kSkippedDestinations[] = {
    "fonttbl",  "colortbl",   "stylesheet", "info",      "pict",        "object",       "themedata",
    "colorschememapping", "datastore", "latentstyles", "listtable", "listoverridetable", "rsidtbl",
    "generator", "xmlnstbl",  "mmathPr",    "fldinst",   "bkmkstart",   "bkmkend",      "filetbl",
    "revtbl",   "pgdsctbl",   "wgrffmtfilter", "falt",   "panose",      "datafield",    "docvar",
    "nonshppict", "header",   "footer",     "headerl",   "headerr",     "headerf",      "footerl",
    "footerr",  "footerf",    "private",    "userprops", "xe",          "tc",           "template",
    "blipuid",  "objdata",    "fontemb",    "fontfile",  "passwordhash", "protusertbl", "listpicture",
    "shpinst",  "sp",         "sn",         "sv"};

// A control word and the UTF-16 text that takes its place, matched exactly, case included.
struct SYMBOL {
  const char* word;
  const char16_t* text;
};
constexpr SYMBOL kWordText[] = {
    {"par", u"\n"},       {"line", u"\n"},      {"sect", u"\n"},       {"page", u"\n"},     {"row", u"\n"},
    {"tab", u"\t"},       {"cell", u"\t"},      {"emdash", u"\u2014"}, {"endash", u"\u2013"},
    {"lquote", u"\u2018"}, {"rquote", u"\u2019"}, {"ldblquote", u"\u201C"}, {"rdblquote", u"\u201D"},
    {"bullet", u"\u2022"}, {"emspace", u" "},    {"enspace", u" "},     {"qmspace", u" "}};

// State scoped by braces: an inner group starts with a copy of it, and its closing brace brings
// the outer values back.
struct GROUP {
  bool skip;
  int uc;  // fallback bytes after \uN
};

// Deeper groups get no entry of their own, so nested input cannot grow the stack without limit.
constexpr size_t kMaxDepth = 4096;

// One pass over the input, `at` being the next unread byte. Bytes gather in `pending`; whatever is
// appended directly must flush first, or it would land ahead of earlier text.
struct RtfReader {
  TEXTBUF* out;
  std::string_view in;
  size_t at = 0;
  UINT codePage = 1252;
  std::vector<GROUP> groups{GROUP{false, 1}};
  std::string pending;   // bytes of the code page not yet converted
  size_t fallback = 0;   // bytes still to skip after a \uN
  // Open groups beyond kMaxDepth; they share the state of the deepest entry.
  size_t depthOverflow = 0;

  GROUP& group() { return groups.back(); }
  // Converts the gathered run in one call, so both bytes of a double-byte character, such as 82 A0
  // in code page 932, arrive together.
  void flush() {
    if (pending.empty()) return;
    TextBufAppendBytes(out, reinterpret_cast<const BYTE*>(pending.data()), pending.size(), codePage);
    pending.clear();
  }
  void emit(const char16_t* text) {
    flush();
    TextBufAppend(out, text, std::char_traits<char16_t>::length(text));
  }
  // Takes one text byte, literal or from \'hh; a byte owed as fallback is dropped first, even in a
  // skipped group.
  void byte(char b) {
    if (fallback) {
      --fallback;
      return;
    }
    if (!group().skip) pending += b;
  }

  static bool skipped(std::string_view word) {
    for (const char* d : kSkippedDestinations)
      if (word == d) return true;
    return false;
  }

  // The words handled before the skip test also count in skipped groups: \bin data there must
  // still be jumped over.
  void controlWord(std::string_view word, bool hasParam, long param) {
    if (word == "ansicpg" && hasParam && param > 0) {
      // Bytes gathered so far belong to the previous code page.
      flush();
      codePage = UINT(param);
      return;
    }
    if (word == "uc" && hasParam && param >= 0) {
      group().uc = int(param > 16 ? 16 : param);
      return;
    }
    if (word == "u" && hasParam) {
      if (!group().skip) {
        const WCHAR unit = WCHAR(param < 0 ? param + 65536 : param);
        flush();
        TextBufAppend(out, &unit, 1);
      }
      fallback = size_t(group().uc);
      return;
    }
    if (word == "bin" && hasParam && param > 0) {
      const size_t n = size_t(param);
      // Raw data may hold braces and backslashes, so it is never parsed. Comparing with the bytes
      // left keeps a huge count from running past the end.
      at = n < in.size() - at ? at + n : in.size();
      return;
    }
    if (skipped(word)) {
      group().skip = true;
      return;
    }
    if (group().skip) return;
    for (const SYMBOL& s : kWordText)
      if (word == s.word) {
        emit(s.text);
        return;
      }
  }

  void run() {
    bool starGroup = false;  // "\*" seen at the start of this group
    while (at < in.size()) {
      const char c = in[at++];
      if (c == '{') {
        flush();
        // Fallback bytes are not sought across a brace.
        fallback = 0;
        if (groups.size() >= kMaxDepth) {
          ++depthOverflow;
          continue;
        }
        const GROUP inner = group();
        groups.push_back(inner);
        starGroup = false;
        continue;
      }
      if (c == '}') {
        flush();
        fallback = 0;
        // Braces beyond the limit close first. The outermost entry is never popped, so group()
        // stays valid when closing braces outnumber opening ones.
        if (depthOverflow) --depthOverflow;
        else if (groups.size() > 1) groups.pop_back();
        continue;
      }
      // Bare line ends only wrap the source and are not text.
      if (c == '\r' || c == '\n') continue;
      if (c != '\\') {
        byte(c);
        continue;
      }
      if (at >= in.size()) break;
      const char d = in[at];
      if ((d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z')) {
        const size_t start = at;
        while (at < in.size() && at - start < 32 &&
               ((in[at] >= 'a' && in[at] <= 'z') || (in[at] >= 'A' && in[at] <= 'Z')))
          ++at;
        const std::string_view word = in.substr(start, at - start);
        bool hasParam = false, negative = false;
        long param = 0;
        if (at < in.size() && in[at] == '-') {
          negative = true;
          ++at;
        }
        while (at < in.size() && in[at] >= '0' && in[at] <= '9') {
          hasParam = true;
          // Stops growing at nine digits, at most 999999999, which fits a 32-bit long.
          if (param < 100000000) param = param * 10 + (in[at] - '0');
          ++at;
        }
        if (negative) param = -param;
        // One space ends the word and belongs to it; a second one is text.
        if (at < in.size() && in[at] == ' ') ++at;
        if (starGroup) {
          // An ignorable destination this reader does not know is skipped whole.
          group().skip = true;
          starGroup = false;
        }
        const size_t skipBefore = fallback;
        controlWord(word, hasParam, param);
        if (skipBefore && word != "u" && fallback) --fallback;
        continue;
      }
      ++at;
      switch (d) {
        case '\'': {
          if (at + 2 <= in.size()) {
            auto hex = [](char h) {
              return h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : h >= 'A' && h <= 'F' ? h - 'A' + 10 : -1;
            };
            const int hi = hex(in[at]), lo = hex(in[at + 1]);
            // On bad digits `at` stays put, and the characters after the quote are read as
            // ordinary text.
            if (hi >= 0 && lo >= 0) {
              at += 2;
              byte(char(hi * 16 + lo));
            }
          }
          break;
        }
        case '*':
          starGroup = true;
          break;
        case '~':
          if (!group().skip) emit(u"\u00A0");
          break;
        case '_':
          if (!group().skip) emit(u"\u2011");
          break;
        // An optional hyphen shows nothing.
        case '-':
          break;
        // A backslash before a line end acts as \par; of a CR LF pair, the LF is then dropped as a
        // bare line end.
        case '\r':
        case '\n':
          if (!group().skip) emit(u"\n");
          break;
        default:
          byte(d);  // \\, \{ and \} stand for themselves
          break;
      }
    }
    flush();
  }
};

}  // namespace

// Appends to what `text` already holds; `rtf` must stay valid during the call, as the reader only
// views it.
void RtfTextAppend(TEXTBUF* text, std::string_view rtf) {
  RtfReader reader{text, rtf};
  reader.run();
}
