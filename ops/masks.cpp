// The mask engine: the forms a mask can take, tried in a fixed order, then the general wildcard
// rules (overlay, insertion, deletion), the quoted search-and-replace and the regular-expression
// masks.
#include "ops/masks.h"

#include <string>
#include <string_view>

#include "core/regex.h"
#include "platform/charcase.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/edit.h"

namespace {

using Text = std::u16string;
using View = std::u16string_view;

void put(const Text& text, WCHAR* out) {
  if (text.size() > size_t(kMaskNameChars)) {
    out[0] = 0;
    return;
  }
  text.copy(out, text.size());
  out[text.size()] = 0;
}

bool has(View text, WCHAR c) { return text.find(c) != View::npos; }

// Positions of the three double quotes of a quoted mask (npos where one is missing).
struct Quotes {
  size_t second = View::npos, third = View::npos;
  bool complete() const { return third != View::npos; }
};
Quotes quotesOf(View mask) {
  Quotes q;
  if (mask.empty() || mask[0] != u'"') return q;
  q.second = mask.find(u'"', 1);
  if (q.second != View::npos) q.third = mask.find(u'"', q.second + 1);
  return q;
}

// The flags of a quoted mask: the characters after the third quote up to '|' or the end.
View flagsOf(View mask, const Quotes& q) {
  View flags = mask.substr(q.third + 1);
  return flags.substr(0, flags.find(u'|'));
}

// Case change of a part of the result by the U, L, W flags (U wins over L, L over W).
int caseModeOf(View flags) {
  int mode = 0;
  for (WCHAR c : flags) {
    WCHAR u = c >= u'a' && c <= u'z' ? WCHAR(c - 32) : c;
    int m = u == u'U' ? 1 : u == u'L' ? 2 : u == u'W' ? 3 : 0;
    if (m && (!mode || m < mode)) mode = m;
  }
  return mode;
}
void changeCase(Text& text, int mode, size_t begin, size_t end) {
  if (mode && end > begin) uiChangeCase(text.data(), mode, 0, int(begin), int(end), 1);
}

// The count flag: n the first n hits, -n the last n, 0 all. Regular-expression masks take one
// digit; search-and-replace masks a number.
int countOf(View flags) {
  for (size_t i = 0; i < flags.size(); ++i) {
    bool minus = flags[i] == u'-';
    size_t d = minus ? i + 1 : i;
    if (d < flags.size() && flags[d] >= u'0' && flags[d] <= u'9') {
      int n = 0;
      while (d < flags.size() && flags[d] >= u'0' && flags[d] <= u'9' && n < 100000) n = n * 10 + (flags[d++] - u'0');
      return minus ? -n : n;
    }
  }
  return 0;
}

bool flag(View flags, WCHAR letter) {
  for (WCHAR c : flags)
    if (c == letter || c == letter + 32) return true;
  return false;
}

bool isLetter(WCHAR c) { return c && IsCharAlphaW(c); }

// "find"replacement"flags: plain search and replace over the parts the flags choose.
Text searchReplace(View name, View mask) {
  Quotes q = quotesOf(mask);
  if (!q.complete()) return Text();
  View find = mask.substr(1, q.second - 1);
  View replacement = mask.substr(q.second + 1, q.third - q.second - 1);
  View flags = flagsOf(mask, q);
  bool fx = flag(flags, u'X'), fe = flag(flags, u'E'), fb = flag(flags, u'B');
  bool fn = flag(flags, u'N') || (!fe && !fb && !fx);
  bool withCase = flag(flags, u'C'), words = flag(flags, u'S');
  int count = countOf(flags);
  size_t dot = name.rfind(u'.');
  if (dot == View::npos) dot = name.size();
  auto equalAt = [&](size_t pos) {
    if (find.empty() || pos + find.size() > name.size()) return false;
    for (size_t i = 0; i < find.size(); ++i) {
      WCHAR a = name[pos + i], b = find[i];
      if (!withCase) {
        CharUpperBuffW(&a, 1);
        CharUpperBuffW(&b, 1);
      }
      if (a != b) return false;
    }
    return true;
  };
  auto partAllows = [&](size_t pos) {
    size_t end = pos + find.size();
    bool inName = end <= dot, inExt = dot < name.size() && pos > dot;
    bool both = pos != dot;
    bool anywhere = !(pos == dot && dot + 1 == name.size());
    return (fn && inName) || (fe && inExt) || (fb && both) || (fx && anywhere);
  };
  auto wordAllows = [&](size_t pos) {
    if (!words) return true;
    size_t end = pos + find.size();
    return !(pos > 0 && isLetter(name[pos - 1])) && !(end < name.size() && isLetter(name[end]));
  };
  // For "-n" the qualifying hits are counted from the end so that only the last n go.
  int skip = 0;
  if (count < 0) {
    int total = 0;
    for (size_t pos = 0; pos < name.size();)
      if (equalAt(pos) && partAllows(pos)) {
        ++total;
        pos += find.size();
      } else {
        ++pos;
      }
    skip = total + count > 0 ? total + count : 0;
  }
  Text out;
  int replaced = 0, seen = 0;
  for (size_t pos = 0; pos < name.size();) {
    if (equalAt(pos) && partAllows(pos) && wordAllows(pos) && (count <= 0 || replaced < count)) {
      if (seen++ >= skip) {
        out += replacement;
        ++replaced;
      } else {
        out += name.substr(pos, find.size());
      }
      pos += find.size();
    } else {
      out += name[pos++];
    }
  }
  int mode = caseModeOf(flags);
  size_t outDot = out.rfind(u'.');
  if (outDot == Text::npos) outDot = out.size();
  if (fn || fb || fx) changeCase(out, mode, 0, outDot);
  if (fe || fb || fx) changeCase(out, mode, outDot, out.size());
  return out;
}

// Reserve of a '*': what the consuming characters after it leave of the part.
int reserveFor(View maskPart, size_t partLength, int depth) {
  int n = int(partLength);
  for (WCHAR c : maskPart) {
    if (c == u'<') ++depth;
    else if (c == u'>') --depth;
    else if (c == u'?') --n;
    else if (c != u'*' && depth <= 0) --n;
  }
  return n < 0 ? 0 : n;
}

// Walks one part of the mask against one part of the name.
void walkPart(View maskPart, View part, int reserve, int& depth, Text& out) {
  size_t p = 0;
  for (WCHAR c : maskPart) {
    switch (c) {
      case u'*':
        while (p < part.size() && reserve > 0) {
          out += part[p++];
          --reserve;
        }
        break;
      case u'?':
        if (p < part.size()) out += part[p++];
        break;
      case u'/':
        if (p < part.size()) ++p;
        break;
      case u'<':
        ++depth;
        break;
      case u'>':
        --depth;
        break;
      default:
        out += c;
        if (depth <= 0 && p < part.size()) ++p;
    }
  }
}

// The mask's split point: its last '.' outside an insertion (a '.' followed by a '>' before any
// '<' lies inside one).
size_t maskSplit(View mask) {
  size_t dot = mask.rfind(u'.');
  while (dot != View::npos) {
    size_t close = mask.find(u'>', dot), open = mask.find(u'<', dot);
    bool inside = close != View::npos && (open == View::npos || open > close);
    if (!inside) return dot;
    dot = dot ? mask.rfind(u'.', dot - 1) : View::npos;
  }
  return View::npos;
}

Text generalWildcard(View name, View mask) {
  size_t split = maskSplit(mask);
  View maskName = mask.substr(0, split);
  View maskExt = split == View::npos ? View() : mask.substr(split + 1);
  size_t dot = name.rfind(u'.');
  View stem = name.substr(0, dot);
  View ext = dot == View::npos ? View() : name.substr(dot + 1);
  Text out;
  int depth = 0;
  walkPart(maskName, stem, has(maskName, u'*') ? reserveFor(maskName, stem.size(), 0) : 0, depth, out);
  if (!maskExt.empty()) {
    out += u'.';
    int reserve = has(maskExt, u'*') && depth <= 0 ? reserveFor(maskExt, ext.size(), depth) : 0;
    walkPart(maskExt, ext, reserve, depth, out);
  }
  if (!out.empty() && out.back() == u'.') out.pop_back();
  return out;
}

bool noneOf(View text, View chars) { return text.find_first_of(chars) == View::npos; }

// A result a name cannot hold: control characters and the characters Windows refuses.
bool validNameText(View text) {
  for (WCHAR c : text)
    if (c < 0x20 || has(u"\"*/:<>?\\|", c)) return false;
  return true;
}

// The matcher of the current regular-expression rename mask, kept while the pattern and case flag
// it was compiled for stay the same.
REGEXMATCHER* gpRenameRegex = nullptr;
Text gCachedPattern;
bool gCachedCase = false;

bool compileRename(View pattern, bool withCase) {
  if (gpRenameRegex && gCachedPattern == pattern && gCachedCase == withCase) return true;
  if (gpRenameRegex) FreeRegexMatcher(gpRenameRegex);
  gCachedPattern = Text(pattern);
  gCachedCase = withCase;
  gpRenameRegex = CreateRegexMatcher(gCachedPattern.c_str(), withCase, RX_UTF16);
  return gpRenameRegex != nullptr;
}

}  // namespace

const WCHAR* IsRegexRenameMask(const WCHAR* text) {
  View mask(text);
  Quotes q = quotesOf(mask);
  if (!q.complete()) return nullptr;
  View flags = flagsOf(mask, q);
  for (size_t i = 0; i < flags.size(); ++i)
    if (flags[i] == u'R' || flags[i] == u'r') return text + q.third + 1;
  return nullptr;
}

const WCHAR* MaskAlternativeEnd(const WCHAR* text) {
  const WCHAR* p = text;
  if (*p == u'"') {
    int quotes = 0;
    while (*p && quotes < 3) quotes += *p++ == u'"';
  }
  while (*p && *p != u'|') ++p;
  return p;
}

int ApplyRegexMask(const WCHAR* name, const WCHAR* mask, WCHAR* out) {
  out[0] = 0;
  View m(mask);
  Quotes q = quotesOf(m);
  if (!q.complete()) return -1;
  View flags = flagsOf(m, q);
  bool fx = flag(flags, u'X'), fe = flag(flags, u'E') || flag(flags, u'B');
  bool fn = flag(flags, u'N') || flag(flags, u'B') || (!flag(flags, u'E') && !fx);
  int count = 0;
  for (size_t i = 0; i < flags.size(); ++i)
    if (flags[i] >= u'1' && flags[i] <= u'9') count = (i && flags[i - 1] == u'-') ? -(flags[i] - u'0') : flags[i] - u'0';
  if (!compileRename(m.substr(1, q.second - 1), flag(flags, u'C'))) return -1;
  Text replacement(m.substr(q.second + 1, q.third - q.second - 1));
  WCHAR piece[kMaskNameChars + 1];
  auto replace = [&](View subject, Text& into) {
    Text s(subject);
    if (RegexReplaceAll(gpRenameRegex, s.c_str(), replacement.c_str(), count, piece) < 0) return false;
    into += piece;
    return true;
  };
  View n(name);
  size_t dot = n.rfind(u'.');
  Text result;
  int mode = caseModeOf(flags);
  if (fx || dot == View::npos) {
    View subject = (dot != View::npos && dot + 1 == n.size()) ? n.substr(0, dot) : n;
    if (!replace(subject, result)) return -1;
    changeCase(result, mode, 0, result.size());
  } else {
    if (fn ? !replace(n.substr(0, dot), result) : (result += n.substr(0, dot), false)) return -1;
    size_t stemEnd = result.size();
    result += u'.';
    if (fe ? !replace(n.substr(dot + 1), result) : (result += n.substr(dot + 1), false)) return -1;
    if (fn) changeCase(result, mode, 0, stemEnd);
    if (fe) changeCase(result, mode, stemEnd + 1, result.size());
  }
  if (result.size() > size_t(kMaskNameChars) || !validNameText(result)) return -1;
  put(result, out);
  return 0;
}

int ApplyWildcardMask(const WCHAR* name, const WCHAR* maskText, WCHAR* out) {
  Text maskHeld(maskText);
  View n(name);
  // The dot ApplyMaskList appends to a name without an extension does not count here.
  View bare = n.size() > 1 && n.back() == u'.' && n.find(u'.', 1) == n.size() - 1 ? n.substr(0, n.size() - 1) : n;
  if (gConfig.fLeadingDotStar && !maskHeld.empty() && maskHeld[0] == u'.' && n != View(maskHeld) && bare != View(maskHeld))
    maskHeld = u"*" + maskHeld;
  View mask(maskHeld);
  bool quoted = !mask.empty() && mask[0] == u'"';
  if (IsRegexRenameMask(maskHeld.c_str())) return ApplyRegexMask(name, maskHeld.c_str(), out);
  size_t dot = n.rfind(u'.');
  View extWithDot = dot == View::npos ? View() : n.substr(dot);
  Text result;
  if (mask == u"*.*") {
    result = Text(n);
  } else if (!quoted && noneOf(mask, u"*?/<")) {
    result = Text(mask);
    if (!result.empty() && result.back() == u'.' && !result.ends_with(u"..")) result.pop_back();
  } else if (mask.starts_with(u"*.*<") && mask.ends_with(u">")) {
    result = Text(n) + Text(mask.substr(4, mask.size() - 5));
  } else if (mask.size() > 3 && mask.ends_with(u"*.*") && !quoted && noneOf(mask, u"/<?")) {
    size_t k = mask.size() - 3;
    result = Text(mask.substr(0, k));
    size_t from = dot != View::npos && dot < k ? dot : k;
    if (from < n.size()) result += n.substr(from);
  } else if (mask.starts_with(u"*.") && !has(mask, u'?') && !has(mask.substr(2), u'*') && noneOf(mask, u"/<")) {
    result = Text(n.substr(0, dot));
    if (mask.size() > 2) result += u"." + Text(mask.substr(2));
  } else if (mask.size() >= 2 && mask.back() == u'*' && mask[mask.size() - 2] == u'.' &&
             mask.find(u'*') == mask.size() - 1 && noneOf(mask, u"?/<") && !quoted) {
    result = Text(mask.substr(0, mask.size() - 2));
    if (extWithDot.size() > 1) result += extWithDot;
  } else if (quoted) {
    result = searchReplace(n, mask);
  } else {
    result = generalWildcard(n, mask);
  }
  put(result, out);
  return 0;
}

int ApplyMaskList(const WCHAR* name, const WCHAR* maskList, WCHAR* out) {
  Text current(name);
  const WCHAR* p = maskList;
  WCHAR result[kMaskNameChars + 1];
  result[0] = 0;
  for (;;) {
    const WCHAR* end = MaskAlternativeEnd(p);
    Text mask(p, size_t(end - p));
    mask.erase(mask.find_last_not_of(u' ') + 1);
    // A name without an extension is given an empty one for the mask, and that dot goes again
    // afterwards; a name that ends in a dot of its own keeps it ("notes." is not "notes").
    const bool given = current.size() < 2 || current.find(u'.', 1) == Text::npos;
    if (given) current += u'.';
    const bool ownDot = !given && current.back() == u'.';
    if (ApplyWildcardMask(current.c_str(), mask.c_str(), result) < 0 || !result[0]) {
      out[0] = 0;
      return 0;
    }
    Text r(result);
    if (r.back() == u'.' && !ownDot && !(r.size() >= 3 && r.ends_with(u".."))) r.pop_back();
    current = r;
    if (!*end) break;
    p = end + 1;
  }
  // A name never holds a drive colon: such a result gives no name and the caller reports it.
  if (current.find(u':') != Text::npos) current.clear();
  put(current, out);
  return 0;
}
