// Wide-string functions and the wide formatter.
#include "platform/wstr.h"

#include <climits>
#include <cstdio>
#include <vector>
#include <cstring>
#include <utf8proc.h>

namespace {

WCHAR asciiUpper(WCHAR c) { return (c >= u'a' && c <= u'z') ? WCHAR(c - 32) : c; }
WCHAR asciiLower(WCHAR c) { return (c >= u'A' && c <= u'Z') ? WCHAR(c + 32) : c; }

bool inSet(WCHAR c, const WCHAR* set) {
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

// Output sink that counts what it could not store, so the caller learns about a cut.
struct Sink {
  WCHAR* buf;
  size_t cap;
  size_t len = 0;
  bool cut = false;
  void put(WCHAR c) {
    if (len + 1 < cap)
      buf[len++] = c;
    else
      cut = true;
  }
  void put(const WCHAR* s, size_t n) {
    for (size_t i = 0; i < n && !cut; ++i) put(s[i]);
  }
  // `count` copies of c; stops at the first that does not fit, so a huge width costs nothing.
  void repeat(WCHAR c, size_t count) {
    for (size_t i = 0; i < count && !cut; ++i) put(c);
  }
};

void padded(Sink& out, const WCHAR* s, size_t n, int width, bool left) {
  size_t fill = width > 0 && size_t(width) > n ? size_t(width) - n : 0;
  if (!left) out.repeat(u' ', fill);
  out.put(s, n);
  if (left) out.repeat(u' ', fill);
}

// One more decimal digit of a width or precision; stays at INT_MAX instead of overflowing.
int readDigit(int value, WCHAR digit) {
  int d = digit - u'0';
  return value > (INT_MAX - d) / 10 ? INT_MAX : value * 10 + d;
}

bool appendFromUtf8(std::u16string& out, std::string_view s);
bool appendWide(std::string& out, std::u16string_view s);

}  // namespace

size_t wcslen(const WCHAR* s) {
  const WCHAR* p = s;
  while (*p) ++p;
  return size_t(p - s);
}
size_t wcsnlen(const WCHAR* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}
WCHAR* wcscpy(WCHAR* dst, const WCHAR* src) {
  WCHAR* d = dst;
  while ((*d++ = *src++)) {
  }
  return dst;
}
WCHAR* wcsncpy(WCHAR* dst, const WCHAR* src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}
WCHAR* wcscat(WCHAR* dst, const WCHAR* src) {
  wcscpy(dst + wcslen(dst), src);
  return dst;
}
WCHAR* wcsncat(WCHAR* dst, const WCHAR* src, size_t n) {
  WCHAR* d = dst + wcslen(dst);
  size_t i = 0;
  for (; i < n && src[i]; ++i) d[i] = src[i];
  d[i] = 0;
  return dst;
}
int wcscmp(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return int(*a) - int(*b);
}
int wcsncmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (; n; --n, ++a, ++b) {
    if (*a != *b) return int(*a) - int(*b);
    if (!*a) return 0;
  }
  return 0;
}
int _wcsicmp(const WCHAR* a, const WCHAR* b) {
  for (;; ++a, ++b) {
    WCHAR x = asciiLower(*a), y = asciiLower(*b);
    if (x != y || !x) return int(x) - int(y);
  }
}
int _wcsnicmp(const WCHAR* a, const WCHAR* b, size_t n) {
  for (; n; --n, ++a, ++b) {
    WCHAR x = asciiLower(*a), y = asciiLower(*b);
    if (x != y || !x) return int(x) - int(y);
  }
  return 0;
}
WCHAR* wcschr(const WCHAR* s, WCHAR c) {
  for (;; ++s) {
    if (*s == c) return const_cast<WCHAR*>(s);
    if (!*s) return nullptr;
  }
}
WCHAR* wcsrchr(const WCHAR* s, WCHAR c) {
  const WCHAR* hit = nullptr;
  for (;; ++s) {
    if (*s == c) hit = s;
    if (!*s) return const_cast<WCHAR*>(hit);
  }
}
WCHAR* wcsstr(const WCHAR* hay, const WCHAR* needle) {
  size_t n = wcslen(needle);
  if (!n) return const_cast<WCHAR*>(hay);
  for (; *hay; ++hay)
    if (*hay == *needle && wcsncmp(hay, needle, n) == 0) return const_cast<WCHAR*>(hay);
  return nullptr;
}
WCHAR* wcspbrk(const WCHAR* s, const WCHAR* set) {
  for (; *s; ++s)
    if (inSet(*s, set)) return const_cast<WCHAR*>(s);
  return nullptr;
}
size_t wcsspn(const WCHAR* s, const WCHAR* set) {
  size_t n = 0;
  while (s[n] && inSet(s[n], set)) ++n;
  return n;
}
size_t wcscspn(const WCHAR* s, const WCHAR* set) {
  size_t n = 0;
  while (s[n] && !inSet(s[n], set)) ++n;
  return n;
}
WCHAR* _wcsupr(WCHAR* s) {
  for (WCHAR* p = s; *p; ++p) *p = asciiUpper(*p);
  return s;
}
WCHAR* _wcslwr(WCHAR* s) {
  for (WCHAR* p = s; *p; ++p) *p = asciiLower(*p);
  return s;
}

long wcstol(const WCHAR* s, WCHAR** end, int base) {
  unsigned long long v = 0;
  const WCHAR* p = s;
  while (iswspace(*p)) ++p;
  bool neg = false;
  if (*p == u'-' || *p == u'+') neg = (*p++ == u'-');
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = (*p == u'0') ? 8 : 10;
  }
  const WCHAR* digits = p;
  for (;; ++p) {
    int d;
    if (*p >= u'0' && *p <= u'9')
      d = *p - u'0';
    else if (asciiLower(*p) >= u'a' && asciiLower(*p) <= u'z')
      d = asciiLower(*p) - u'a' + 10;
    else
      break;
    if (d >= base) break;
    if (v < (1ull << 62)) v = v * unsigned(base) + unsigned(d);
  }
  if (end) *end = const_cast<WCHAR*>(p == digits ? s : p);
  long long r = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
  return static_cast<long>(r);
}
unsigned long wcstoul(const WCHAR* s, WCHAR** end, int base) {
  return static_cast<unsigned long>(wcstol(s, end, base));
}
int _wtoi(const WCHAR* s) { return static_cast<int>(wcstol(s, nullptr, 10)); }
long long _wtoi64(const WCHAR* s) { return wcstol(s, nullptr, 10); }

WCHAR towupper(WCHAR c) {
  if (c < 0x80) return asciiUpper(c);
  // ß has no simple uppercase mapping; utf8proc alone turns it into U+1E9E.
  if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xDF) return c;
  utf8proc_int32_t u = utf8proc_toupper(c);
  return u <= 0xFFFF ? WCHAR(u) : c;
}
WCHAR towlower(WCHAR c) {
  if (c < 0x80) return asciiLower(c);
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  utf8proc_int32_t l = utf8proc_tolower(c);
  return l <= 0xFFFF ? WCHAR(l) : c;
}
bool iswdigit(WCHAR c) { return c >= u'0' && c <= u'9'; }
bool iswspace(WCHAR c) { return c == u' ' || (c >= 9 && c <= 13) || c == 0xA0 || c == 0x3000; }
bool iswalpha(WCHAR c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
  if (c >= 0xD800 && c <= 0xDFFF) return false;
  utf8proc_category_t cat = utf8proc_category(c);
  return cat >= UTF8PROC_CATEGORY_LU && cat <= UTF8PROC_CATEGORY_LO;
}
bool iswalnum(WCHAR c) { return iswdigit(c) || iswalpha(c); }

namespace {

// One conversion of a format: its flags, width, precision, argument size and letter.
struct FormatSpec {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  int width = 0;
  int prec = -1;  // none
  enum { kDefault, kShort, kLong32, kLong64, kSize, kNarrow, kWide } size = kDefault;
  WCHAR conv = 0;
};

// The arguments the conversions take in turn; a record, so that every step walks the same list.
struct FormatArgs {
  va_list ap;
};

// The flags after '%': '-', '+', ' ', '0', '#'.
const WCHAR* readFlags(const WCHAR* f, FormatSpec& spec) {
  for (;; ++f) {
    if (*f == u'-') spec.left = true;
    else if (*f == u'+') spec.plus = true;
    else if (*f == u' ') spec.space = true;
    else if (*f == u'0') spec.zero = true;
    else if (*f == u'#') spec.alt = true;
    else return f;
  }
}

// The width: digits, or '*' for an argument (a negative one means '-' and its size).
const WCHAR* readWidth(const WCHAR* f, FormatArgs& args, FormatSpec& spec) {
  if (*f == u'*') {
    int width = va_arg(args.ap, int);
    if (width < 0) spec.left = true, width = width == INT_MIN ? INT_MAX : -width;
    spec.width = width;
    return f + 1;
  }
  while (iswdigit(*f)) spec.width = readDigit(spec.width, *f++);
  return f;
}

// The precision after '.': digits, or '*' for an argument.
const WCHAR* readPrecision(const WCHAR* f, FormatArgs& args, FormatSpec& spec) {
  if (*f != u'.') return f;
  ++f;
  spec.prec = 0;
  if (*f == u'*') {
    spec.prec = va_arg(args.ap, int);
    if (spec.prec < 0) spec.prec = -1;  // a negative precision counts as none
    return f + 1;
  }
  while (iswdigit(*f)) spec.prec = readDigit(spec.prec, *f++);
  return f;
}

// The argument size: h and hh (narrow), l (32 bits), ll and I64 (64 bits), I32, z and I (size_t),
// w (wide).
const WCHAR* readArgumentSize(const WCHAR* f, FormatSpec& spec) {
  if (*f == u'h') {
    ++f;
    spec.size = FormatSpec::kNarrow;  // %hd, %hs, %hc
    if (*f == u'h') ++f;
  } else if (*f == u'l') {
    ++f;
    spec.size = FormatSpec::kLong32;
    if (*f == u'l') ++f, spec.size = FormatSpec::kLong64;
  } else if (*f == u'I' && f[1] == u'6' && f[2] == u'4') {
    f += 3;
    spec.size = FormatSpec::kLong64;
  } else if (*f == u'I' && f[1] == u'3' && f[2] == u'2') {
    f += 3;
    spec.size = FormatSpec::kLong32;
  } else if (*f == u'z' || *f == u'I') {
    ++f;
    spec.size = FormatSpec::kSize;
  } else if (*f == u'w') {
    ++f;
    spec.size = FormatSpec::kWide;
  }
  return f;
}

// A conversion from its flags to its letter (0 at the format's end); `f` is left on the letter.
const WCHAR* readSpec(const WCHAR* f, FormatArgs& args, FormatSpec& spec) {
  f = readFlags(f, spec);
  f = readWidth(f, args, spec);
  f = readPrecision(f, args, spec);
  f = readArgumentSize(f, spec);
  spec.conv = *f;
  return f;
}

// %s and %S: a narrow (UTF-8) or wide string by the letter and size, cut to the precision.
void formatString(Sink& out, FormatArgs& args, const FormatSpec& spec) {
  const bool narrow = spec.conv == u's' ? spec.size == FormatSpec::kNarrow
                                        : spec.size != FormatSpec::kLong32 && spec.size != FormatSpec::kWide;
  std::u16string tmp;
  const WCHAR* s;
  size_t n;
  if (narrow) {
    const char* ns = va_arg(args.ap, const char*);
    appendFromUtf8(tmp, ns ? std::string_view(ns) : std::string_view("(null)"));
    s = tmp.data();
    n = tmp.size();
  } else {
    s = va_arg(args.ap, const WCHAR*);
    if (!s) s = u"(null)";
    n = wcslen(s);
  }
  if (spec.prec >= 0 && size_t(spec.prec) < n) n = size_t(spec.prec);
  padded(out, s, n, spec.width, spec.left);
}

// %c and %C: one character (%hc a narrow one).
void formatChar(Sink& out, FormatArgs& args, const FormatSpec& spec) {
  WCHAR c = WCHAR(va_arg(args.ap, int));
  if (spec.conv == u'c' && spec.size == FormatSpec::kNarrow) c = WCHAR(static_cast<unsigned char>(c));
  padded(out, &c, 1, spec.width, spec.left);
}

// The integer argument of the size the conversion names, as its magnitude; *neg when a signed
// conversion got a negative value.
unsigned long long integerArgument(FormatArgs& args, const FormatSpec& spec, bool* neg) {
  const bool isSigned = spec.conv == u'd' || spec.conv == u'i';
  unsigned long long v;
  if (spec.conv == u'p') {
    v = reinterpret_cast<uintptr_t>(va_arg(args.ap, void*));
  } else if (spec.size == FormatSpec::kLong64) {
    long long x = va_arg(args.ap, long long);
    v = static_cast<unsigned long long>(x);
    if (isSigned && x < 0) *neg = true, v = 0ull - v;
  } else if (spec.size == FormatSpec::kSize) {
    size_t x = va_arg(args.ap, size_t);
    v = x;
    if (isSigned && static_cast<ptrdiff_t>(x) < 0) *neg = true, v = 0ull - v;
  } else {
    int x = va_arg(args.ap, int);
    if (spec.size == FormatSpec::kNarrow) x = isSigned ? int(short(x)) : int(static_cast<unsigned short>(x));
    if (isSigned && x < 0) *neg = true, v = 0ull - static_cast<unsigned long long>(static_cast<long long>(x));
    else v = unsigned(x);
  }
  return v;
}

// %d %i %u %x %X %o %p: the number in its base with sign or base prefix, zeros for the precision
// or the 0 flag, and blanks to the width.
void formatInteger(Sink& out, FormatArgs& args, const FormatSpec& spec) {
  const WCHAR conv = spec.conv;
  const bool isSigned = conv == u'd' || conv == u'i';
  const bool alt = spec.alt || conv == u'p';
  bool neg = false;
  unsigned long long v = integerArgument(args, spec, &neg);
  unsigned base = (conv == u'x' || conv == u'X' || conv == u'p') ? 16 : conv == u'o' ? 8 : 10;
  const char* dig = conv == u'X' ? "0123456789ABCDEF" : "0123456789abcdef";
  bool zeroValue = v == 0;
  WCHAR digits[32];
  int nd = 0;
  do {
    digits[nd++] = WCHAR(dig[v % base]);
    v /= base;
  } while (v);
  if (spec.prec == 0 && zeroValue) nd = 0;  // an explicit precision of 0 prints no digit for 0
  // Sign or base prefix, as C writes them: '#' gives "0x" only to a value other than 0 and
  // makes an octal number start with a 0; '+' wins over ' '.
  WCHAR prefix[3];
  int prefixLength = 0;
  if (neg) prefix[prefixLength++] = u'-';
  else if (isSigned && spec.plus) prefix[prefixLength++] = u'+';
  else if (isSigned && spec.space) prefix[prefixLength++] = u' ';
  if (conv == u'p' || (alt && base == 16 && !zeroValue)) {
    prefix[prefixLength++] = u'0';
    prefix[prefixLength++] = conv == u'X' ? u'X' : u'x';
  }
  size_t zeros = spec.prec > nd ? size_t(spec.prec - nd) : 0;
  if (alt && base == 8 && !zeros && (nd == 0 || digits[nd - 1] != u'0')) zeros = 1;
  // The 0 flag pads with zeros after the prefix; '-' or a precision turns it off.
  const size_t width = size_t(spec.width);
  size_t body = size_t(prefixLength) + zeros + size_t(nd);
  if (spec.zero && !spec.left && spec.prec < 0 && width > body) zeros += width - body, body = width;
  size_t fill = width > body ? width - body : 0;
  if (!spec.left) out.repeat(u' ', fill);
  out.put(prefix, size_t(prefixLength));
  out.repeat(u'0', zeros);
  while (nd) out.put(digits[--nd]);
  if (spec.left) out.repeat(u' ', fill);
}

// %f %F %e %E %g %G through the C formatter, as much as still fits (the rest counts as cut).
void formatFloat(Sink& out, FormatArgs& args, const FormatSpec& spec) {
  double d = va_arg(args.ap, double);
  char format[32];
  std::snprintf(format, sizeof format, "%%%s%s%s%s%s*.*%c", spec.left ? "-" : "", spec.plus ? "+" : "",
                spec.space ? " " : "", spec.zero ? "0" : "", spec.alt ? "#" : "", char(spec.conv));
  int precision = spec.prec < 0 ? 6 : spec.prec;
  size_t room = out.cap - out.len;
  std::vector<char> nb(room + 1);
  int n = std::snprintf(nb.data(), nb.size(), format, spec.width, precision, d);
  for (int i = 0; i < n && size_t(i) < room; ++i) out.put(WCHAR(nb[size_t(i)]));
  if (n < 0 || size_t(n) >= room) out.cut = true;
}

// One conversion written; an unknown letter is written as it stands, with its '%'.
void formatConversion(Sink& out, FormatArgs& args, const FormatSpec& spec) {
  switch (spec.conv) {
    case u's': case u'S': formatString(out, args, spec); break;
    case u'c': case u'C': formatChar(out, args, spec); break;
    case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': case u'p': formatInteger(out, args, spec); break;
    case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': formatFloat(out, args, spec); break;
    case u'n': (void)va_arg(args.ap, void*); break;  // never written: a format must not write memory
    default:
      out.put(u'%');
      out.put(spec.conv);
      break;
  }
}

}  // namespace

int qvswprintf(WCHAR* buf, size_t cap, const WCHAR* fmt, va_list ap) {
  Sink out{buf, cap};
  if (cap == 0) return -1;
  FormatArgs args;
  va_copy(args.ap, ap);
  for (const WCHAR* f = fmt; *f; ++f) {
    if (*f != u'%') {
      out.put(*f);
    } else if (*++f == u'%') {
      out.put(u'%');
    } else {
      FormatSpec spec;
      f = readSpec(f, args, spec);
      if (!spec.conv) break;
      formatConversion(out, args, spec);
    }
  }
  va_end(args.ap);
  out.buf[out.len] = 0;
  return out.cut ? -1 : int(out.len);
}

int qswprintf(WCHAR* buf, size_t cap, const WCHAR* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = qvswprintf(buf, cap, fmt, ap);
  va_end(ap);
  return r;
}
int wvsprintfW(WCHAR* buf, const WCHAR* fmt, va_list ap) {
  int r = qvswprintf(buf, 1025, fmt, ap);
  return r < 0 ? int(wcslen(buf)) : r;
}
int wsprintfW(WCHAR* buf, const WCHAR* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int r = wvsprintfW(buf, fmt, ap);
  va_end(ap);
  return r;
}
std::u16string qformat(const WCHAR* fmt, ...) {
  std::u16string out(256, u'\0');
  for (;;) {
    va_list ap;
    va_start(ap, fmt);
    int r = qvswprintf(out.data(), out.size() + 1, fmt, ap);
    va_end(ap);
    if (r >= 0) {
      out.resize(size_t(r));
      return out;
    }
    out.resize(out.size() * 2);
  }
}

void appendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

namespace {

// A run of units written where the caller made room.
struct UnitRun {
  char16_t* at;
  void push_back(char16_t c) { *at++ = c; }
};

// One UTF-8 sequence at s[i] (i < s.size()): its code point, U+FFFD for a sequence that is not
// UTF-8 (a byte that cannot begin one alone; one that could with the continuation bytes it has).
struct Utf8Sequence {
  char32_t cp;
  size_t next;  // where the next sequence begins
  bool valid;
};
Utf8Sequence decodeUtf8Sequence(std::string_view s, size_t i) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  char32_t cp;
  int need;
  if (c < 0x80) return {c, i + 1, true};
  if (c >= 0xC2 && c <= 0xDF) cp = c & 0x1F, need = 1;
  else if (c >= 0xE0 && c <= 0xEF) cp = c & 0x0F, need = 2;
  else if (c >= 0xF0 && c <= 0xF4) cp = c & 0x07, need = 3;
  else return {0xFFFD, i + 1, false};
  size_t j = i + 1;
  bool ok = true;
  for (int k = 0; k < need; ++k, ++j) {
    if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) {
      ok = false;
      break;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
  }
  if (ok && ((need == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
             (need == 3 && (cp < 0x10000 || cp > 0x10FFFF))))
    ok = false;
  if (!ok) return {0xFFFD, j > i + 1 ? j : i + 1, false};
  return {cp, j, true};
}

// UTF-8 decoded onto `out` (anything with push_back of a unit); false when some sequence was not
// UTF-8 (U+FFFD stands for it). Never more units than bytes.
template <class Out>
bool decodeUtf8(Out& out, std::string_view s) {
  bool valid = true;
  for (size_t i = 0; i < s.size();) {
    const Utf8Sequence q = decodeUtf8Sequence(s, i);
    valid = valid && q.valid;
    if (q.cp >= 0x10000) {
      const SURROGATEPAIR pair = surrogatePair(q.cp);
      out.push_back(pair.high);
      out.push_back(pair.low);
    } else {
      out.push_back(char16_t(q.cp));
    }
    i = q.next;
  }
  return valid;
}

// Both codecs return false when they had to put U+FFFD in place of invalid input.
bool appendFromUtf8(std::u16string& out, std::string_view s) { return decodeUtf8(out, s); }

bool appendWide(std::string& out, std::u16string_view s) {
  bool valid = true;
  for (size_t i = 0; i < s.size(); ++i) {
    char32_t cp = s[i];
    if (isHighSurrogate(cp) && i + 1 < s.size() && isLowSurrogate(s[i + 1])) {
      cp = joinSurrogates(cp, s[i + 1]);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
      valid = false;
    }
    appendUtf8(out, cp);
  }
  return valid;
}
}  // namespace

Utf8Step utf8FirstStep(std::string_view s) {
  const Utf8Sequence q = decodeUtf8Sequence(s, 0);
  return {q.next, q.cp >= 0x10000 ? 2 : 1};
}

size_t utf8ToWideInto(std::string_view s, char16_t* out, bool* valid) {
  UnitRun run{out};
  *valid = decodeUtf8(run, s);
  return size_t(run.at - out);
}

std::u16string utf8ToWide(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  appendFromUtf8(out, s);
  return out;
}

std::string wideToUtf8(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  appendWide(out, s);
  return out;
}

bool utf8ToWideChecked(std::string_view s, std::u16string& out) {
  out.clear();
  out.reserve(s.size());
  return appendFromUtf8(out, s);
}

bool wideToUtf8Checked(std::u16string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  return appendWide(out, s);
}

std::u16string lineFromHost(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  size_t i = 0;
  while (i < bytes.size()) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    int need = c < 0x80 ? 0 : (c >= 0xC2 && c <= 0xDF) ? 1 : (c >= 0xE0 && c <= 0xEF) ? 2 : (c >= 0xF0 && c <= 0xF4) ? 3 : -1;
    char32_t cp = need == 0 ? c : need == 1 ? (c & 0x1F) : need == 2 ? (c & 0x0F) : (c & 0x07);
    bool ok = need >= 0 && i + size_t(need) < bytes.size();
    if (ok && need > 0) {
      for (int k = 1; ok && k <= need; ++k) {
        unsigned char cc = static_cast<unsigned char>(bytes[i + size_t(k)]);
        if ((cc & 0xC0) != 0x80) ok = false;
        cp = (cp << 6) | (cc & 0x3F);
      }
      // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
      if (ok && ((need == 2 && cp < 0x800) || (need == 3 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                 (cp >= 0xD800 && cp <= 0xDFFF)))
        ok = false;
    }
    if (!ok) {
      out.push_back(char16_t(0xDC00 + c));
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      const SURROGATEPAIR pair = surrogatePair(cp);
      out.push_back(pair.high);
      out.push_back(pair.low);
    } else {
      out.push_back(char16_t(cp));
    }
    i += size_t(need) + 1;
  }
  return out;
}

std::string lineToHost(std::u16string_view line) {
  std::string out;
  out.reserve(line.size());
  for (size_t i = 0; i < line.size(); ++i) {
    char32_t cp = line[i];
    if (cp >= 0xDC80 && cp <= 0xDCFF) {
      out += char(cp - 0xDC00);
      continue;
    }
    if (isHighSurrogate(cp) && i + 1 < line.size() && isLowSurrogate(line[i + 1])) {
      cp = joinSurrogates(cp, line[i + 1]);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;  // a lone surrogate no byte gave
    }
    appendUtf8(out, cp);
  }
  return out;
}
