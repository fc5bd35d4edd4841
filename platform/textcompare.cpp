// Text comparison: canonical decomposition and folding through utf8proc, then code point order.
#include "platform/textcompare.h"

#include <string>

#include <utf8proc.h>

#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

// Orders UTF-16 texts by their folded code points. A FoldedText per side refills a small buffer
// one source code point at a time, and the comparison loops pull from both sides in step until
// they differ or both end. The end marker lies below every code point, so a prefix sorts first:
// "ab" against "abc" compares -1 with 'c'.
constexpr int32_t kEnd = -1;

// Walks a UTF-16 text and hands out its folded code points one at a time, without allocating:
// ASCII folds inline, other code points go through utf8proc one at a time.
class FoldedText {
 public:
  FoldedText(const WCHAR* s, size_t n, DWORD flags) : p_(s), end_(s + n) {
    options_ = utf8proc_option_t(UTF8PROC_DECOMPOSE);
    if (flags & NORM_IGNORENONSPACE) options_ = utf8proc_option_t(options_ | UTF8PROC_STRIPMARK);
    if (flags & NORM_IGNORECASE) options_ = utf8proc_option_t(options_ | UTF8PROC_CASEFOLD);
    lowerAscii_ = (flags & NORM_IGNORECASE) != 0;
  }

  int32_t peek() {
    if (pos_ == len_) fill();
    return pos_ < len_ ? buf_[pos_] : kEnd;
  }
  int32_t next() {
    int32_t c = peek();
    if (c != kEnd) ++pos_;
    return c;
  }

 private:
  // Called only once the buffer is used up. At the end of the text it leaves both indexes at 0, so
  // peek keeps returning kEnd however often it is asked.
  void fill() {
    pos_ = len_ = 0;
    while (p_ < end_) {
      int32_t cp = *p_++;
      if (cp < 0x80) {
        if (lowerAscii_ && cp >= 'A' && cp <= 'Z') cp += 32;
        buf_[0] = cp;
        len_ = 1;
        return;
      }
      // The bound check comes before the read of the second unit: a count that cuts a pair in half
      // leaves a lone high surrogate.
      if (isHighSurrogate(char32_t(cp)) && p_ < end_ && isLowSurrogate(*p_))
        cp = int32_t(joinSurrogates(char32_t(cp), *p_++));
      if (cp >= 0xD800 && cp <= 0xDFFF) {  // an unpaired surrogate stands for itself
        buf_[0] = cp;
        len_ = 1;
        return;
      }
      int boundclass = UTF8PROC_BOUNDCLASS_START;
      utf8proc_ssize_t n = utf8proc_decompose_char(cp, buf_, kBuf, options_, &boundclass);
      // utf8proc returns a negative error, or the size it needs when the buffer is too small;
      // either way the code point then stands unfolded.
      if (n < 0 || n > kBuf) {
        buf_[0] = cp;
        n = 1;
      }
      if (n > 0) {
        len_ = int(n);
        return;
      }
      // n == 0: a dropped mark; go on with the next code point.
    }
  }

  static constexpr int kBuf = 24;
  const WCHAR* p_;
  const WCHAR* end_;
  utf8proc_option_t options_;
  bool lowerAscii_;
  utf8proc_int32_t buf_[kBuf];
  int pos_ = 0;
  int len_ = 0;
};

int sign(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

int compareFolded(const WCHAR* a, size_t na, const WCHAR* b, size_t nb, DWORD flags) {
  FoldedText fa(a, na, flags), fb(b, nb, flags);
  for (;;) {
    int32_t ca = fa.next(), cb = fb.next();
    if (ca != cb) return sign(ca, cb);
    if (ca == kEnd) return 0;
  }
}

bool isDigit(int32_t c) { return c >= '0' && c <= '9'; }

// Reads a run of digits without its leading zeros.
std::string digitRun(FoldedText& t) {
  // A run of zeros gives an empty string, which ranks below every other number.
  std::string run;
  while (isDigit(t.peek())) {
    char c = char(t.next());
    if (run.empty() && c == '0') continue;
    run += c;
  }
  return run;
}

// Needs at least one null argument, so a non-null a means that b is null.
int nullOrder(LPCWSTR a, LPCWSTR b) { return a ? 1 : (b ? -1 : 0); }

}  // namespace

int CompareStringW(LCID, DWORD flags, LPCWSTR a, int cchA, LPCWSTR b, int cchB) {
  if (!a || !b || (flags & ~(NORM_IGNORECASE | NORM_IGNORENONSPACE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t na = cchA < 0 ? wcslen(a) : size_t(cchA);
  size_t nb = cchB < 0 ? wcslen(b) : size_t(cchB);
  // Shifts -1, 0, 1 to 1, 2, 3, which keeps 0 free for failure.
  return compareFolded(a, na, b, nb, flags) + CSTR_EQUAL;
}

int lstrcmpW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return nullOrder(a, b);
  return compareFolded(a, wcslen(a), b, wcslen(b), 0);
}

int lstrcmpiW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return nullOrder(a, b);
  return compareFolded(a, wcslen(a), b, wcslen(b), NORM_IGNORECASE);
}

int StrCmpLogicalW(LPCWSTR a, LPCWSTR b) {
  if (!a || !b) return nullOrder(a, b);
  FoldedText fa(a, wcslen(a), NORM_IGNORECASE), fb(b, wcslen(b), NORM_IGNORECASE);
  for (;;) {
    int32_t ca = fa.peek(), cb = fb.peek();
    if (isDigit(ca) && isDigit(cb)) {
      std::string ra = digitRun(fa), rb = digitRun(fb);
      // Without leading zeros the longer run is the larger number, and equal lengths compare as
      // text; "9" against "10" is decided by 1 < 2 digits.
      if (ra.size() != rb.size()) return ra.size() < rb.size() ? -1 : 1;
      if (int c = ra.compare(rb)) return c < 0 ? -1 : 1;
      continue;
    }
    if (ca != cb) return sign(ca, cb);
    if (ca == kEnd) return 0;
    fa.next();
    fb.next();
  }
}

const WCHAR* FindTextNoCase(const WCHAR* text, const WCHAR* what) {
  int n = int(wcslen(what));
  for (const WCHAR* p = text;; ++p) {
    // Fewer than n units remain before the terminator, so no later window can fit either.
    if (int(wcsnlen(p, size_t(n))) < n) return n == 0 ? p : nullptr;
    if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | NORM_IGNORENONSPACE, p, n, what, n) == CSTR_EQUAL)
      return p;
  }
}
