// Field sections of rename masks, sequence numbers and the mask check.
#include "ops/renamemask.h"

#include <string>
#include <string_view>

#include "core/filelist.h"
#include "core/model.h"
#include "core/regex.h"
#include "fs/packdate.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "ops/masks.h"
#include "platform/charcase.h"
#include "platform/codepage.h"
#include "platform/winerror.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "settings/formats.h"
#include "settings/options.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

using Text = std::u16string;
using View = std::u16string_view;

// Folds A to Z alone; other letters pass unchanged, which is enough for the field words.
WCHAR lower(WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c + 32) : c; }
bool digit(WCHAR c) { return c >= u'0' && c <= u'9'; }
// `word` must be given in lower case, since only the text is folded. A word that runs past the end
// of the text is no match, so callers need no length check.
bool startsWithCi(View text, size_t at, View word) {
  if (at + word.size() > text.size()) return false;
  for (size_t i = 0; i < word.size(); ++i)
    if (lower(text[at + i]) != word[i]) return false;
  return true;
}

void append(Text& out, const char* format, unsigned value) {
  char buffer[16];
  snprintf(buffer, sizeof buffer, format, value);
  for (const char* p = buffer; *p; ++p) out += WCHAR(*p);
}

// Here no entry can be the subject, so the directory in gView.psi takes its place.
bool inTreeWindow() { return !gView.list && !gafDirEntries[gUi.pane] && !gaPane[gUi.pane].fInFileWindow; }

// The local time of one of a file's stamps ('a', 'w' or 'c'); false when the file cannot be read.
bool fileTime(const WCHAR* path, WCHAR selector, LOCALDATETIME* out) {
  WIN32_FIND_DATAW fd;
  HANDLE h = qioFindFirstFileW(path, &fd);
  // The failure is reported here, and *out stays untouched, so run() goes on with the current
  // time.
  if (h == INVALID_HANDLE_VALUE) {
    (void)ReportError(WORD(path[0]), int(GetLastError()), path);
    return false;
  }
  (void)qioFindClose(h);
  // Anything but 'a' or 'c' means the last write time.
  FILETIME ft = selector == u'a' ? fd.ftLastAccessTime : selector == u'c' ? fd.ftCreationTime : fd.ftLastWriteTime;
  FILETIME local;
  SYSTEMTIME st;
  if (!FileTimeToLocalFileTime(&ft, &local) || !FileTimeToSystemTime(&local, &st)) return false;
  *out = LOCALDATETIME{BYTE(st.wHour), BYTE(st.wMinute), BYTE(st.wSecond), BYTE(st.wMilliseconds / 10),
                       BYTE(st.wDay),  BYTE(st.wMonth),  st.wYear,          0, BYTE(st.wDayOfWeek)};
  return true;
}

// 1 March 2024 gives 59 + 1 + 1 = 61: the days before March, the day itself and the leap day,
// which counts from March on.
unsigned dayOfYear(const LOCALDATETIME& t) {
  static const unsigned before[] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  unsigned y = t.wYear;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  // A month outside 1 to 12 is taken as January, which keeps the table index in range.
  unsigned m = t.bMonth >= 1 && t.bMonth <= 12 ? t.bMonth : 1;
  return before[m - 1] + t.bDay + (leap && m > 2 ? 1 : 0);
}

// The last component of a path ("X:" for a root).
Text lastName(View path) {
  // "C:\Dir\" loses its trailing backslash, while the three characters of a root "C:\" are left
  // for the next line to handle.
  if (path.size() > 3 && path.back() == u'\\') path.remove_suffix(1);
  if (path.size() <= 3) return Text(path.substr(0, 2));
  // Without a backslash rfind gives npos, and npos + 1 is 0, so the whole text is the name.
  return Text(path.substr(path.rfind(u'\\') + 1));
}

// The label is held in the OEM code page. A null disk or a failed conversion gives an empty text.
Text volumeLabel(const DISKINFO* pdi) {
  if (!pdi) return Text();
  WCHAR wide[260];
  int n = MultiByteToWideChar(CP_OEMCP, 0, pdi->szLabel, -1, wide, 260);
  return n > 0 ? Text(wide) : Text();
}

// Rewrites a mask in one pass. Text outside sections is copied; a section ":yyyy:" becomes a
// literal such as "<2024>"; a sequence number becomes a format such as "%03u", with its start in
// `first` and its increment in `step`. With `entry` null the mask is being prepared for a whole
// run, and sections that depend on the entry keep their colons so that a later pass can fill them.
// The first three members are set by position in ApplyNameMask, so their order matters.
struct Expander {
  // Only a view: the text must outlive the Expander and end in a null, because run() hands
  // pointers into it to functions that take no length.
  View mask;
  LONG index;
  const WCHAR* path;
  short step = 1;
  // Stays -1 when the mask holds no sequence number.
  LONG first = -1;
  ENTRYHEAD* entry = nullptr;
  bool zeroLeftOut = false;  // the '0' of "0x" was left out just before
  LOCALDATETIME now{};
  LOCALDATETIME time{};
  Text out;

  bool hasList() const { return ViewHasFileList(); }
  // Walks the whole list at each call; without a list the count is 0.
  LONG taggedCount() const {
    if (!gView.list) return 0;
    LONG n = 0;
    for (LONG i = 0; i < gView.count; ++i)
      if (gView.list->apEntries[i] && IsTagged(gView.list->apEntries[i], gUi.pane)) ++n;
    return n;
  }

  // A field inside a section at position i; returns the characters consumed (0: none matched).
  size_t field(size_t i) {
    auto put2 = [&](unsigned v) { append(out, "%02u", v); };
    if (startsWithCi(mask, i, u"%j6")) {
      // With no entry there is no rename subject yet, so the field's own text goes out unchanged.
      if (!entry) {
        out += u"%j6";
      } else {
        // Panes are numbered 0 and 1, so the XOR picks the other one. Its directory is the parent
        // of its cursor entry, or the directory it shows when there is none.
        const PANEINFO& other = gaPane[gUi.pane ^ 1];
        const SUBDIRINFO* d = other.pCursorEntry ? EntryParent(other.pCursorEntry) : other.psiShown;
        out += d ? lastName(d->pszFullName) : Text();
      }
      return 3;
    }
    if (startsWithCi(mask, i, u"%6")) {
      // An entry gives the name of its directory; in the tree window the subject is itself a
      // directory, so its parent's name is used.
      if (entry)
        out += lastName(EntryParent(entry)->pszFullName);
      else if (inTreeWindow() && gView.psi)
        out += lastName(gView.psi->psiParent->pszFullName);
      else
        out += u"%6";
      return 2;
    }
    if (startsWithCi(mask, i, u"%v")) {
      if (entry)
        out += volumeLabel(EntryParent(entry)->pdi);
      else if (!hasList())
        out += volumeLabel(gView.pdi);
      else
        out += u"%v";
      return 2;
    }
    // The order of these tests matters: "yyyy" must come before "yy", "tt" before "t", and "dd"
    // before the count-down "d" below, or the shorter word would take the longer one's first
    // letters. Each return appends the value and gives the number of mask characters used.
    if (startsWithCi(mask, i, u"yyyy")) return append(out, "%04u", time.wYear), 4;
    if (startsWithCi(mask, i, u"jjj")) return append(out, "%03u", dayOfYear(time)), 3;
    if (startsWithCi(mask, i, u"mm")) return put2(time.bMonth), 2;
    if (startsWithCi(mask, i, u"dd")) return put2(time.bDay), 2;
    // 2024 gives 24 and 1999 gives 99.
    if (startsWithCi(mask, i, u"yy")) return put2(time.wYear > 1999 ? time.wYear - 2000 : time.wYear - 1900), 2;
    if (startsWithCi(mask, i, u"cc")) return put2(time.wYear / 100), 2;
    if (startsWithCi(mask, i, u"hh")) return put2(time.bHour), 2;
    if (startsWithCi(mask, i, u"nn")) return put2(time.bMinute), 2;
    if (startsWithCi(mask, i, u"ss")) return put2(time.bSecond), 2;
    if (startsWithCi(mask, i, u"tt")) return put2(time.bHundredths), 2;
    if (startsWithCi(mask, i, u"t")) return put2(time.bHundredths / 10), 1;
    if (hasList() && (startsWithCi(mask, i, u"x") || startsWithCi(mask, i, u"0x"))) {
      // "0x" is one less: prepared for a run its '0' was left out before the 'x' came here.
      const bool less = mask[i] == u'0' || zeroLeftOut;
      // With 10 tagged files "x" writes 10. "0x" writes 9 while a run is prepared, and 09 when an
      // entry is given, as the zero is then written too.
      LONG n = taggedCount() - (less ? 1 : 0);
      if (less && entry) out += u'0';
      append(out, "%u", unsigned(n < 0 ? 0 : n));
      return mask[i] == u'0' ? 2 : 1;
    }
    if (startsWithCi(mask, i, u"d")) {
      // Turns the direction round and keeps the size, so a step of 5 set earlier in the mask
      // becomes -5.
      step = short(-step);
      // "d" or "d0" before "x": a count-down from the number of tagged files.
      size_t j = i + 1;
      bool zero = j < mask.size() && mask[j] == u'0';
      if (zero) ++j;
      if (hasList() && j < mask.size() && lower(mask[j]) == u'x') {
        LONG n = taggedCount() - (zero ? 1 : 0);
        if (n < 0) n = 0;
        // With 12 tagged files and a step of -1, "dx" runs from 12 down to 1 and "d0x" from 11
        // down to 0.
        first = n;
        int width = 0;
        // Counts the decimal digits of the start: 12 gives "%02u", so later numbers keep the same
        // width. A start of 0 gives no digits and is set to width 1 below.
        for (LONG v = n; v; v /= 10) ++width;
        append(out, "%%0%uu", unsigned(width ? width : 1));
        return j + 1 - i;
      }
      return 1;
    }
    return 0;
  }

  // Two states steer the loop: `inSection` is set between a pair of colons, and `keepWhole` copies
  // such a section untouched. `time` is the current time except within a section whose selector
  // read a file's stamp.
  void run() {
    size_t i = 0;
    bool inSection = false, keepWhole = false, atAlternative = true;
    time = now;
    while (i < mask.size()) {
      WCHAR c = mask[i];
      if (atAlternative && !inSection) {
        atAlternative = false;
        // A regular-expression alternative is copied as it stands, with its '|', since colons and
        // digits in a pattern are not fields. The test is made just at the start of an
        // alternative.
        if (IsRegexRenameMask(mask.data() + i)) {
          const WCHAR* end = MaskAlternativeEnd(mask.data() + i);
          size_t stop = size_t(end - mask.data());
          out += mask.substr(i, stop - i + (stop < mask.size() ? 1 : 0));
          // May point one past the end after the last alternative; the loop condition then ends
          // the run.
          i = stop + 1;
          atAlternative = true;
          continue;
        }
      }
      if (!inSection) {
        if (c == u'|') atAlternative = true;
        if (c != u':') {
          out += c;
          ++i;
          continue;
        }
        // An opening colon: a time-source selector, or a section kept for the per-entry pass.
        inSection = true;
        keepWhole = false;
        WCHAR s = i + 1 < mask.size() ? lower(mask[i + 1]) : 0;
        // Exactly two c's are the century field, not a selector: ":cc:" is the century of the
        // current time, while ":ccc:" selects the creation time and then writes its century.
        bool century = s == u'c' && i + 2 < mask.size() && lower(mask[i + 2]) == u'c' &&
                       !(i + 3 < mask.size() && lower(mask[i + 3]) == u'c');
        bool selector = (s == u'a' || s == u'w' || s == u'c') && !century;
        size_t skip = 1;
        if (selector) {
          if (entry || path || inTreeWindow()) {
            Text subject;
            // A path handed in goes before the entry's own path.
            if (path) {
              subject = path;
            } else if (entry) {
              WCHAR full[2050];
              GetEntryPath(full, entry);
              subject = full;
            } else if (gView.psi) {
              subject = gView.psi->pszFullName;
            }
            // If the stamp cannot be read, `time` still holds the current time.
            if (!subject.empty()) fileTime(subject.c_str(), s, &time);
            skip = 2;
          } else {
            // No file to read a stamp from yet: the section waits for the pass that has an entry.
            keepWhole = true;
          }
        } else if (!entry && (gafDirEntries[gUi.pane] || hasList())) {
          // These fields differ from entry to entry. Only the start of the section is looked at,
          // so one further in does not keep the section.
          keepWhole = startsWithCi(mask, i + 1, u"%6") || startsWithCi(mask, i + 1, u"%v") || startsWithCi(mask, i + 1, u"%j6");
        }
        out += keepWhole ? u':' : u'<';
        // A kept section must keep its selector letter too, so only the colon is passed over.
        if (keepWhole) skip = 1;
        i += skip;
        continue;
      }
      if (c == u':') {
        out += keepWhole ? u':' : u'>';
        inSection = false;
        // A selector holds for its own section alone.
        time = now;
        ++i;
        continue;
      }
      if (keepWhole) {
        out += c;
        ++i;
        continue;
      }
      // Sequence numbers are read only while no entry is given. With an entry, digits are copied,
      // or taken as part of "0x" by field().
      if (digit(c) && !entry) {
        if (c == u'0' && i + 1 < mask.size() && lower(mask[i + 1]) == u'x' && hasList()) {
          // Drops the zero and tells field() that the "x" coming next means one less.
          zeroLeftOut = true;
          ++i;
          continue;
        }
        size_t j = i;
        unsigned long long value = 0;
        while (j < mask.size() && digit(mask[j]) && j - i < 11) value = value * 10 + (mask[j++] - u'0');
        WCHAR after = j < mask.size() ? lower(mask[j]) : 0;
        // Digits before 'd' or 'i' are a step, not a start: ":5i100:" counts 100, 105, 110, and
        // ":5d100:" counts 100, 95, 90.
        if (after == u'd' || after == u'i') {
          // A step past what a step holds is taken as the largest one, never wrapped round.
          long size = long(std::min<unsigned long long>(value, 0x7FFF));
          step = short(after == u'd' ? -size : size);
          i = j + 1;
          continue;
        }
        // Leading zeros set the width: "001" gives "%03u" and a start of 1.
        append(out, "%%0%uu", unsigned(j - i));
        first = LONG(value > 0x7FFFFFFF ? 0x7FFFFFFF : value);
        i = j;
        continue;
      }
      // A literal inside a section is copied up to its '>' without looking for fields; an unclosed
      // one runs to the end of the mask.
      if (c == u'<') {
        size_t close = mask.find(u'>', i);
        size_t stop = close == View::npos ? mask.size() : close + 1;
        out += mask.substr(i, stop - i);
        i = stop;
        continue;
      }
      const size_t used = field(i);
      // The dropped zero counts just for the field directly after it.
      zeroLeftOut = false;
      if (used) {
        i += used;
        continue;
      }
      out += c;
      ++i;
    }
    // A mask with a single star at its end and no dot gets an extension part: "abc*" becomes
    // "abc*.*", while "a*.txt" stays.
    if (gConfig.fTrailingStarAll) {
      size_t stars = 0;
      for (WCHAR ch : out) stars += ch == u'*';
      if (stars == 1 && out.find(u'.') == Text::npos && !out.empty() && out.back() == u'*') out += u".*";
    }
  }
};

// The two kinds of quoted mask take different flag letters, in either case. No flags at all are
// valid. In a regex mask a '-' must stand before a digit.
bool quotedFlagsValid(View flags, bool regex) {
  for (size_t i = 0; i < flags.size(); ++i) {
    WCHAR c = flags[i], u = c >= u'a' && c <= u'z' ? WCHAR(c - 32) : c;
    if (c == u'-') {
      if (regex && !(i + 1 < flags.size() && digit(flags[i + 1]))) return false;
      continue;
    }
    if (regex ? View(u"NEBXIRLUWC123456789").find(u) != View::npos : View(u"123456789BCEILNSUWX").find(u) != View::npos)
      continue;
    if (!regex && c == u'0') continue;  // counts above 9 ("12") are what the engine takes
    return false;
  }
  return true;
}

// Checks a mask without quotes: split at the last dot, counts of colons and stars on both sides,
// then a walk through the sections of the name part. The field words accepted here must stay in
// step with Expander, or a mask would pass and then not be expanded.
bool checkUnquoted(View m) {
  if (m.find(u'"') != View::npos) return false;
  // The last '.' and whether it stands inside a section or a literal.
  size_t dot = View::npos;
  bool dotInSection = false, dotInLiteral = false;
  {
    int colons = 0, depth = 0;
    for (size_t i = 0; i < m.size(); ++i) {
      if (m[i] == u':') ++colons;
      else if (m[i] == u'<') ++depth;
      else if (m[i] == u'>') --depth;
      else if (m[i] == u'.') {
        dot = i;
        // An odd number of colons so far means a section is open.
        dotInSection = colons % 2 == 1;
        dotInLiteral = depth > 0;
      }
    }
  }
  if (dot != View::npos && dotInSection) return false;
  // A last dot inside "<...>" is literal text, so the whole mask then counts as the name.
  bool split = dot != View::npos && !dotInLiteral;
  View name = split ? m.substr(0, dot) : m;
  View ext = split ? m.substr(dot + 1) : View();
  auto count = [](View t, WCHAR c) { return size_t(std::count(t.begin(), t.end(), c)); };
  if (count(name, u':') % 2 || count(ext, u':') % 2) return false;
  if (!dotInLiteral && count(name, u'*') > 1) return false;
  // More than one star in the extension passes only when a '<' follows the first star.
  if (count(ext, u'*') > 1) {
    size_t star = ext.find(u'*');
    if (ext.find(u'<', star) == View::npos) return false;
  }
  if (count(name, u':')) {
    int depth = 0;
    bool section = false, fields = false;
    // The depth at which a literal was opened within a section, and the depth at which the current
    // section was opened; -1 for none. Together they refuse crossed pairs such as "<a:yyyy>b:" and
    // ":dd<a:b>".
    int literalAtOpen = -1, sectionAtDepth = -1;
    for (size_t i = 0; i < name.size();) {
      WCHAR c = name[i];
      if (c == u'<') {
        if (section) literalAtOpen = depth;
        ++depth;
        ++i;
        continue;
      }
      if (c == u'>') {
        if (section && sectionAtDepth >= depth) return false;  // a section opened inside the literal is open
        --depth;
        if (literalAtOpen >= depth) literalAtOpen = -1;
        ++i;
        continue;
      }
      if (c == u':') {
        if (section && literalAtOpen >= 0) return false;  // a literal opened inside the section is open
        section = !section;
        sectionAtDepth = section ? depth : -1;
        ++i;
        // Passes over the time selector by the same rule as run(), so that "cc" alone is left to
        // be read as a field.
        if (section && i < name.size() && View(u"aAcCwW").find(name[i]) != View::npos &&
            !(lower(name[i]) == u'c' && i + 1 < name.size() && lower(name[i + 1]) == u'c' &&
              !(i + 2 < name.size() && lower(name[i + 2]) == u'c')))
          ++i;
        continue;
      }
      // Text outside a section, or in a literal inside one, is free and not checked.
      if (!section || depth > sectionAtDepth) {
        ++i;
        continue;
      }
      // "tt" needs no word of its own, as it passes as "t" twice.
      static const View kFields[] = {u"%j6", u"%6", u"%v", u"yyyy", u"jjj", u"mm", u"dd", u"yy", u"cc", u"hh",
                                     u"nn",  u"ss", u"t",  u"x"};
      size_t used = 0;
      for (View f : kFields)
        if (startsWithCi(name, i, f)) {
          used = f.size();
          break;
        }
      // A lone 'd' must stand before a digit or an "x", and an 'i' before a digit, so a step has
      // to come ahead of its start number.
      if (!used && lower(c) == u'd' && i + 1 < name.size() && (digit(name[i + 1]) || lower(name[i + 1]) == u'x')) used = 1;
      if (!used && lower(c) == u'i' && i + 1 < name.size() && digit(name[i + 1])) used = 1;
      if (!used && digit(c)) used = 1;
      if (used) {
        fields = true;
        i += used;
        continue;
      }
      // A letter that belongs to no field makes the mask invalid; other characters in a section
      // are copied later.
      if (IsCharAlphaW(c)) return false;
      ++i;
    }
    // Sections and literals must be closed by the end, and at least one field found: "a::" is
    // refused.
    if (section || depth > 0 || !fields) return false;
  }
  if (gView.list && ext.find(u'\\') != View::npos) return false;
  if (!name.empty() && name.find_first_not_of(u'/') == View::npos) return false;
  return true;
}

}  // namespace

// Returns the start of the sequence, or -1 without one. A negative or out-of-range `listIndex`
// leaves the entry null, which prepares the mask for a run. `out` needs room for kMaskNameChars +
// 1 characters, and a longer result is cut.
LONG ApplyNameMask(WCHAR* out, const WCHAR* mask, short* pStep, LONG listIndex, const WCHAR* path) {
  Text held(mask);
  Expander e{held, listIndex, path};
  if (listIndex >= 0 && gView.list && listIndex < gView.count) e.entry = gView.list->apEntries[listIndex];
  // Read once, so all sections of one mask that use the current time agree.
  qioGetLocalDateTime(&e.now);
  e.run();
  if (pStep) *pStep = e.step;
  if (e.out.size() > size_t(kMaskNameChars)) e.out.resize(kMaskNameChars);
  e.out.copy(out, e.out.size());
  out[e.out.size()] = 0;
  return e.first;
}

// Fills every "%0Nu" with the same number: "img%03u" and 7 give "img007". A '%' that starts no
// such format is copied.
int FormatSequenceName(const WCHAR* text, LONG number, WCHAR* out) {
  Text result;
  for (const WCHAR* p = text; *p;) {
    if (p[0] == u'%' && p[1] == u'0' && digit(p[2])) {
      const WCHAR* q = p + 2;
      unsigned width = 0;
      while (digit(*q)) width = width * 10 + unsigned(*q++ - u'0');
      if (*q == u'u') {
        char format[16];
        snprintf(format, sizeof format, "%%0%uu", width > 40 ? 40 : width);
        append(result, format, unsigned(number));
        p = q + 1;
        continue;
      }
    }
    result += *p++;
  }
  // A result that is too long gives an empty `out` and -1, not a cut name, since cutting could
  // make different numbers end in the same name.
  if (result.size() > size_t(kMaskNameChars)) {
    out[0] = 0;
    return -1;
  }
  result.copy(out, result.size());
  out[result.size()] = 0;
  return 0;
}

void ExpandAndApplyMask(const WCHAR* name, const WCHAR* typed, LONG listIndex, const WCHAR* path, WCHAR* out) {
  WCHAR expanded[kMaskNameChars + 1];
  LONG number = ApplyNameMask(expanded, typed, nullptr, listIndex, path);
  // Without a sequence the expanded mask is used as it is.
  if (number >= 0) {
    WCHAR formatted[kMaskNameChars + 1];
    if (FormatSequenceName(expanded, number, formatted) < 0) {
      out[0] = 0;
      return;
    }
    wcscpy(expanded, formatted);
  }
  ApplyMaskList(name, expanded, out);
}

// An empty result means the filled mask was too long; RenameCommand then skips the entry.
Text SequenceMaskFilled(const WCHAR* expanded, LONG number) {
  if (number < 0) return expanded;
  WCHAR filled[kMaskNameChars + 1];
  return FormatSequenceName(expanded, number, filled) == 0 ? Text(filled) : Text();
}

LONG SequenceNumberAfter(LONG current, short step) {
  // Added in 64 bits, so the sum itself cannot overflow. A count-down that falls below 0 gives -1:
  // 3 with a step of -5 has no next number.
  const LONGLONG next = LONGLONG(current) + step;
  return next >= 0 ? LONG(next) : -1;
}

// When a count-down has run out the user is asked for a new start; -1 then means the question was
// left with Esc.
LONG NextSequenceNumber(LONG current, short step) {
  const LONG next = SequenceNumberAfter(current, step);
  return next >= 0 ? next : AskSequenceStart();
}

namespace {

// The fault of a quoted regular-expression alternative whose flags start at flags (empty: none).
std::string regexMaskFault(const WCHAR* mask, const WCHAR* flags) {
  View m(mask);
  View f(flags);
  // The flags end at the '|' that starts the next alternative.
  f = f.substr(0, f.find(u'|'));
  if (!quotedFlagsValid(f, true)) return "Invalid Mask";
  size_t second = m.find(u'"', 1);
  View pattern = m.substr(1, second - 1);
  if (pattern.empty()) return "Regex: the pattern is empty";
  if (!gPcre16.hModule) return "A regex rename needs the PCRE2 DLLs";
  Text p(pattern);
  char error[160];
  bool withCase = f.find_first_of(u"cC") != View::npos;
  // Compiled only to learn whether the pattern is valid and to get the error text; the code is
  // freed at once.
  void* code = CompileRegex(&gPcre16, p.c_str(), withCase, RX_UTF16, error, sizeof error);
  if (!code) return std::string("Regex: ") + error;
  gPcre16.code_free(code);
  return std::string();
}

}  // namespace

// An empty text means the mask is valid. The regex form is tested first, because its pattern may
// hold colons and angle brackets that the counts below would refuse.
std::string NameMaskFault(const WCHAR* mask) {
  View m(mask);
  if (const WCHAR* flags = IsRegexRenameMask(mask)) return regexMaskFault(mask, flags);
  auto count = [&](WCHAR c) { return size_t(std::count(m.begin(), m.end(), c)); };
  bool valid = count(u':') % 2 == 0 && count(u'<') == count(u'>');
  if (valid && !m.empty() && m[0] == u'"') {
    // The plain quoted form needs three quotes, around the two texts and before the flags:
    // "old"new"flags.
    size_t second = m.find(u'"', 1), third = second == View::npos ? second : m.find(u'"', second + 1);
    valid = third != View::npos && m.find_first_of(u":</*?\\") == View::npos &&
            quotedFlagsValid(m.substr(third + 1), false);
  } else if (valid) {
    valid = checkUnquoted(m);
  }
  return valid ? std::string() : "Invalid Mask";
}
