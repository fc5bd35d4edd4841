// Code page conversions: own tables for 437 and 1252, the UTF-8 codec of wstr, iconv for the rest.
#include "platform/codepage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include <iconv.h>

#include "platform/winerror.h"
#include "platform/wstr.h"

// Converts text between 8-bit code pages and UTF-16, with UTF-16 as the pivot for conversions
// between two 8-bit pages. A page number is first resolved to a Page, which names one of three
// codecs; decode and encode then dispatch on it and build the complete result in a string. The
// public functions validate their arguments, measure that string against the caller's buffer and
// copy or cut it, except that UTF-8 decoding with enough room writes straight to the destination.
// The state shared between calls is constant tables, two of them built on first use, while an
// iconv descriptor lives for one conversion.
static_assert(std::endian::native == std::endian::little, "iconv's UTF-16LE is taken as char16_t");

namespace {

constexpr UINT kOemPage = 437;
// Both CP_ACP and CP_THREAD_ACP resolve to this number, and GetACP reports it, so the two answers
// stay in step.
constexpr UINT kAnsiPage = 65001;
// Stands in for an unmappable character when the caller names no default, and is what GetCPInfo
// reports.
constexpr char kDefaultByte = '?';

// Page 437, bytes 0x80-0xFF.
constexpr WCHAR kOem437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Page 1252, bytes 0x80-0x9F (0xA0-0xFF are Latin-1). The five bytes the page leaves unassigned
// map to the C1 controls of the same value, as Windows does.
constexpr WCHAR kAnsi1252C1[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

// A single-byte page held as a table, with its reverse sorted for lookups.
struct BytePage {
  // Indexed by the byte as an unsigned value; a plain char would have to be converted first, since
  // it may be negative.
  std::array<WCHAR, 256> toWide{};
  std::vector<std::pair<WCHAR, char>> fromWide;

  // HighOf is called just for bytes 0x80 to 0xFF, so a callback may index a 128-entry table with b
  // - 0x80. The lower half is plain ASCII, controls included.
  template <class HighOf>
  explicit BytePage(HighOf high) {
    for (int b = 0; b < 256; ++b) toWide[b] = b < 0x80 ? WCHAR(b) : high(b);
    for (int b = 0; b < 256; ++b) fromWide.emplace_back(toWide[b], char(b));
    // find does a binary search, so the pairs must be in order of their wide character before the
    // page is used.
    std::sort(fromWide.begin(), fromWide.end());
  }
  bool find(WCHAR c, char* out) const {
    // The comparison looks at the wide character alone. Where char is signed, bytes from 0x80 up
    // are negative and sort before '\0', so comparing whole pairs would step past the match:
    // U+00C7 is stored with byte 0x80, which is -128.
    auto it = std::lower_bound(fromWide.begin(), fromWide.end(), std::pair<WCHAR, char>(c, '\0'),
                               [](const auto& a, const auto& b) { return a.first < b.first; });
    // lower_bound gives the first entry not below c, which may belong to a larger character, hence
    // the equality test. On a miss the output is left untouched.
    if (it == fromWide.end() || it->first != c) return false;
    *out = it->second;
    return true;
  }
};

const BytePage& oemPage() {
  // A function-local static is built once, on first use, even when threads race to it. It then
  // lives until exit, so a Page can hold a plain pointer to it.
  static const BytePage page([](int b) { return kOem437High[b - 0x80]; });
  return page;
}
const BytePage& ansi1252Page() {
  static const BytePage page([](int b) { return b < 0xA0 ? kAnsi1252C1[b - 0x80] : WCHAR(b); });
  return page;
}

// Pages converted by iconv, with the facts GetCPInfo gives about them.
struct IconvPage {
  UINT number;
  const char* name;
  UINT maxCharSize;
  // Unused pairs stay zero. Page 932 fills two of the three pairs, 0x81-0x9F and 0xE0-0xFC.
  BYTE leadBytes[6];  // ranges in pairs
};
constexpr IconvPage kIconvPages[] = {
    {37, "IBM037", 1, {}},          {500, "IBM500", 1, {}},         {737, "CP737", 1, {}},
    {775, "CP775", 1, {}},          {850, "IBM850", 1, {}},         {852, "IBM852", 1, {}},
    {855, "IBM855", 1, {}},         {857, "IBM857", 1, {}},         {860, "IBM860", 1, {}},
    {861, "IBM861", 1, {}},         {862, "IBM862", 1, {}},         {863, "IBM863", 1, {}},
    {865, "IBM865", 1, {}},         {866, "IBM866", 1, {}},         {869, "IBM869", 1, {}},
    {874, "CP874", 1, {}},          {1026, "IBM1026", 1, {}},       {1140, "IBM1140", 1, {}},
    {1250, "CP1250", 1, {}},        {1251, "CP1251", 1, {}},        {1253, "CP1253", 1, {}},
    {1254, "CP1254", 1, {}},        {1255, "CP1255", 1, {}},        {1256, "CP1256", 1, {}},
    {1257, "CP1257", 1, {}},        {1258, "CP1258", 1, {}},        {10000, "MACINTOSH", 1, {}},
    {20127, "US-ASCII", 1, {}},     {20866, "KOI8-R", 1, {}},       {21866, "KOI8-U", 1, {}},
    {28591, "ISO-8859-1", 1, {}},   {28592, "ISO-8859-2", 1, {}},   {28593, "ISO-8859-3", 1, {}},
    {28594, "ISO-8859-4", 1, {}},   {28595, "ISO-8859-5", 1, {}},   {28596, "ISO-8859-6", 1, {}},
    {28597, "ISO-8859-7", 1, {}},   {28598, "ISO-8859-8", 1, {}},   {28599, "ISO-8859-9", 1, {}},
    {28603, "ISO-8859-13", 1, {}},  {28605, "ISO-8859-15", 1, {}},
    {932, "CP932", 2, {0x81, 0x9F, 0xE0, 0xFC}},
    {936, "CP936", 2, {0x81, 0xFE}},
    {949, "CP949", 2, {0x81, 0xFE}},
    {950, "CP950", 2, {0x81, 0xFE}},
    {20932, "EUC-JP", 3, {}},       {51932, "EUC-JP", 3, {}},       {51949, "EUC-KR", 2, {}},
    {50220, "ISO-2022-JP", 5, {}},  {54936, "GB18030", 4, {}},
};

enum class Codec { Utf8, Bytes, Iconv };
// The result of resolving a number. The codec decides which pointer is set: bytes for Bytes, iconv
// for Iconv, neither for Utf8. Both point to static data, so a Page can be copied freely.
struct Page {
  Codec codec;
  UINT number;
  const BytePage* bytes = nullptr;
  const IconvPage* iconv = nullptr;
};

// Replaces the symbolic numbers by real ones first, then looks for a codec, so CP_ACP ends up with
// the UTF-8 codec and CP_OEMCP with the 437 table. Returns false for an unknown number and leaves
// the output page as it was.
bool resolvePage(UINT codePage, Page* page) {
  switch (codePage) {
    case CP_ACP:
    case CP_THREAD_ACP: codePage = kAnsiPage; break;
    case CP_OEMCP: codePage = kOemPage; break;
    case CP_MACCP: codePage = 10000; break;
  }
  if (codePage == CP_UTF8) {
    *page = Page{Codec::Utf8, codePage};
    return true;
  }
  if (codePage == kOemPage || codePage == 1252) {
    *page = Page{Codec::Bytes, codePage, codePage == kOemPage ? &oemPage() : &ansi1252Page()};
    return true;
  }
  for (const IconvPage& p : kIconvPages)
    if (p.number == codePage) {
      *page = Page{Codec::Iconv, codePage, nullptr, &p};
      return true;
    }
  return false;
}

// RAII for an iconv descriptor.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(cd_);
  }
  // A copy would close the same descriptor twice.
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  // Advances the pointers and lowers the counts by what was consumed and produced, even when it
  // returns size_t(-1). A null input asks iconv to write out anything pending and return to its
  // initial state.
  size_t operator()(char** in, size_t* inLeft, char** out, size_t* outLeft) {
    return iconv(cd_, in, inLeft, out, outLeft);
  }

 private:
  iconv_t cd_;
};

// ---- Decoding ----

// Bytes of an iconv page to UTF-16; a byte that starts no character becomes U+FFFD.
bool iconvDecode(const IconvPage& page, std::string_view in, std::u16string& out, bool* valid) {
  Converter convert("UTF-16LE", page.name);
  // False here means that iconv offers no such converter, which callers report as a bad parameter;
  // malformed input does not end the conversion.
  if (!convert.ok()) return false;
  *valid = true;
  out.clear();
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char16_t chunk[512];
  // op is the byte position where iconv stopped, so the distance is halved to get UTF-16 units.
  auto drain = [&](char* op) { out.append(chunk, size_t(op - reinterpret_cast<char*>(chunk)) / 2); };
  while (il > 0) {
    char* op = reinterpret_cast<char*>(chunk);
    size_t ol = sizeof chunk;
    size_t r = convert(&ip, &il, &op, &ol);
    drain(op);
    // E2BIG means that the chunk is full: it has just been drained, and the next round goes on
    // from ip. Other errors mark a malformed or incomplete sequence. One byte is skipped and
    // decoding resumes at the next, so a lone lead byte 0x81 at the end of page 932 text gives one
    // U+FFFD.
    if (r == size_t(-1) && errno != E2BIG) {
      *valid = false;
      out.push_back(0xFFFD);
      ++ip;
      --il;
    }
  }
  char* op = reinterpret_cast<char*>(chunk);
  size_t ol = sizeof chunk;
  // Some converters hold back a character to combine it with the one after it; without this flush
  // the last character could be lost.
  convert(nullptr, nullptr, &op, &ol);
  drain(op);
  return true;
}

// Fills out with the whole text and reports malformed input through valid, not through the return
// value. The return value is false when the page has no working converter.
bool decode(const Page& page, std::string_view in, std::u16string& out, bool* valid) {
  switch (page.codec) {
    case Codec::Utf8: *valid = utf8ToWideChecked(in, out); return true;
    case Codec::Bytes:
      out.clear();
      for (unsigned char b : in) out.push_back(page.bytes->toWide[b]);
      *valid = true;
      return true;
    case Codec::Iconv: return iconvDecode(*page.iconv, in, out, valid);
  }
  return false;
}

// ---- Encoding ----

struct EncodeResult {
  // Cleared when iconv cannot open the page; the output string is then left untouched.
  bool pageKnown = true;
  bool usedDefault = false;
  bool invalidInput = false;  // an unpaired surrogate
  bool cut = false;           // stopped at `limit` bytes
};

// UTF-16 units of an iconv page; characters it cannot hold become the default byte. At most
// `limit` bytes are produced, ending at a whole character (iconv never splits one).
void iconvEncode(const IconvPage& page, std::u16string_view in, char defaultByte, size_t limit, std::string& out,
                 EncodeResult& result) {
  Converter convert(page.name, "UTF-16LE");
  if (!convert.ok()) {
    result.pageKnown = false;
    return;
  }
  // The first guess is 8 bytes a unit plus 16, capped by the limit: 3 units give 40 bytes, or 10
  // under a limit of 10. The buffer grows from there if that is too little.
  std::string buf(std::min(limit, in.size() * 8 + 16), '\0');
  char* ip = reinterpret_cast<char*>(const_cast<char16_t*>(in.data()));
  size_t il = in.size() * 2;
  char* op = buf.data();
  size_t ol = buf.size();
  // Doubles the buffer up to the limit and returns false once the limit is reached. Resizing may
  // move the storage, so op is rebuilt from its offset and ol from the new size.
  auto grow = [&] {
    if (buf.size() >= limit) return false;
    size_t done = size_t(op - buf.data());
    buf.resize(std::min(limit, buf.size() * 2));
    op = buf.data() + done;
    ol = buf.size() - done;
    return true;
  };
  while (il > 0) {
    if (convert(&ip, &il, &op, &ol) != size_t(-1)) break;
    if (errno == E2BIG) {
      // iconv has already moved ip past the characters it wrote, so the retry neither repeats nor
      // loses any.
      if (grow()) continue;
      result.cut = true;
      break;
    }
    // A character the page cannot hold, or an unpaired surrogate: the default byte, from the
    // initial shift state.
    const char16_t* unit = reinterpret_cast<const char16_t*>(ip);
    // il counts bytes, so 4 are needed before unit[1] may be read. A whole pair is skipped as one
    // character and yields one default byte.
    size_t units = (il >= 4 && isHighSurrogate(unit[0]) && isLowSurrogate(unit[1])) ? 2 : 1;
    if (units == 1 && (isHighSurrogate(unit[0]) || isLowSurrogate(unit[0]))) result.invalidInput = true;
    // The reset may itself write an escape sequence, so the check for one free byte comes after
    // it.
    if (convert(nullptr, nullptr, &op, &ol) == size_t(-1) || (ol == 0 && !grow())) {
      result.cut = true;
      break;
    }
    *op++ = defaultByte;
    --ol;
    result.usedDefault = true;
    ip += units * 2;
    il -= units * 2;
  }
  // A page with shift states, such as 50220, must end in its initial state, and the bytes for that
  // are written here.
  if (!result.cut && convert(nullptr, nullptr, &op, &ol) == size_t(-1)) result.cut = true;
  buf.resize(size_t(op - buf.data()));
  out = std::move(buf);
}

// The limit matters to the Iconv codec alone. The other two produce the full text, and the caller
// cuts it.
void encode(const Page& page, std::u16string_view in, char defaultByte, size_t limit, std::string& out,
            EncodeResult& result) {
  switch (page.codec) {
    case Codec::Utf8:
      result.invalidInput = !wideToUtf8Checked(in, out);
      // The UTF-8 codec can represent every valid character, so a replacement happens just when
      // the input held an unpaired surrogate.
      result.usedDefault = result.invalidInput;
      return;
    case Codec::Bytes:
      out.clear();
      for (size_t i = 0; i < in.size(); ++i) {
        char b;
        if (!page.bytes->find(in[i], &b)) {
          b = defaultByte;
          result.usedDefault = true;
          // One default per character.
          if (isHighSurrogate(in[i]) && i + 1 < in.size() && isLowSurrogate(in[i + 1])) ++i;
        }
        out.push_back(b);
      }
      return;
    case Codec::Iconv: iconvEncode(*page.iconv, in, defaultByte, limit, out, result); return;
  }
}

// Returning 0 serves both kinds of caller: it is the failure count of the conversions and FALSE
// for the BOOL functions.
int failWith(DWORD code) {
  SetLastError(code);
  return 0;
}

// With -1 the terminator is part of the text, so "ab" has length 3 and the converted result is
// terminated too. An explicit count is taken as it is, with no terminator added. Callers reject 0
// and anything below -1 beforehand.
size_t sourceLength(const char* s, int n) { return n == -1 ? strlen(s) + 1 : size_t(n); }
size_t sourceLength(const WCHAR* s, int n) { return n == -1 ? wcslen(s) + 1 : size_t(n); }

// Whole characters that fit in `room` units: never half of a surrogate pair or a UTF-8 sequence.
size_t wholeUnits(const std::u16string& s, size_t room) {
  if (room >= s.size()) return s.size();
  // If the last unit that fits is a high surrogate, its partner would be left out, so both are
  // dropped: room 5 with a high surrogate at index 4 gives 4.
  return room > 0 && isHighSurrogate(s[room - 1]) ? room - 1 : room;
}
size_t wholeUtf8Bytes(const std::string& s, size_t room) {
  // The loop below looks at the first byte left out. While that is a continuation byte the cut is
  // inside a character, so it moves back. For 61 C3 A9 and room 2, A9 moves it to 1, where C3
  // starts a character, and 1 is returned.
  if (room >= s.size()) return s.size();
  while (room > 0 && (static_cast<unsigned char>(s[room]) & 0xC0) == 0x80) --room;
  return room;
}

}  // namespace

int MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR src, int srcBytes, LPWSTR dst, int dstChars) {
  if (!src || srcBytes == 0 || srcBytes < -1 || dstChars < 0 || (!dst && dstChars != 0))
    return failWith(ERROR_INVALID_PARAMETER);
  Page page;
  if (!resolvePage(codePage, &page)) return failWith(ERROR_INVALID_PARAMETER);
  const std::string_view in(src, sourceLength(src, srcBytes));
  bool valid = true;
  // UTF-8 never gives more units than bytes: with room for as many, it is decoded in place.
  if (page.codec == Codec::Utf8 && dst && size_t(dstChars) >= in.size()) {
    const size_t n = utf8ToWideInto(in, dst, &valid);
    if (!valid && (flags & MB_ERR_INVALID_CHARS)) return failWith(ERROR_NO_UNICODE_TRANSLATION);
    return int(n);
  }
  std::u16string wide;
  if (!decode(page, in, wide, &valid))
    return failWith(ERROR_INVALID_PARAMETER);
  // Tested before the size query, so a caller asking for the size of malformed text under this
  // flag gets the error too.
  if (!valid && (flags & MB_ERR_INVALID_CHARS)) return failWith(ERROR_NO_UNICODE_TRANSLATION);
  if (dstChars == 0) return int(wide.size());
  if (wide.size() > size_t(dstChars)) {
    // Whole characters and a terminator, for callers that use the buffer without looking.
    size_t n = wholeUnits(wide, size_t(dstChars) - 1);
    std::copy_n(wide.data(), n, dst);
    dst[n] = 0;
    return failWith(ERROR_INSUFFICIENT_BUFFER);
  }
  std::copy(wide.begin(), wide.end(), dst);
  return int(wide.size());
}

int WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR src, int srcChars, LPSTR dst, int dstBytes,
                        LPCSTR defaultChar, BOOL* usedDefaultChar) {
  if (!src || srcChars == 0 || srcChars < -1 || dstBytes < 0 || (!dst && dstBytes != 0))
    return failWith(ERROR_INVALID_PARAMETER);
  // Tests the number as passed, before resolving, which is why CP_ACP gets through although it
  // resolves to the same codec.
  if (codePage == CP_UTF8 && (defaultChar || usedDefaultChar)) return failWith(ERROR_INVALID_PARAMETER);
  Page page;
  if (!resolvePage(codePage, &page)) return failWith(ERROR_INVALID_PARAMETER);
  std::u16string_view in(src, sourceLength(src, srcChars));
  char defaultByte = defaultChar ? defaultChar[0] : kDefaultByte;
  std::string bytes;
  EncodeResult result;
  encode(page, in, defaultByte, SIZE_MAX, bytes, result);
  if (!result.pageKnown) return failWith(ERROR_INVALID_PARAMETER);
  if (page.codec == Codec::Utf8 && result.invalidInput && (flags & WC_ERR_INVALID_CHARS))
    return failWith(ERROR_NO_UNICODE_TRANSLATION);
  // Set before the size query returns, so a caller can learn of replacements without supplying a
  // buffer.
  if (usedDefaultChar) *usedDefaultChar = result.usedDefault ? TRUE : FALSE;
  if (dstBytes == 0) return int(bytes.size());
  if (bytes.size() > size_t(dstBytes)) {
    // dstBytes is at least 1 here, as 0 returned above, so the subtraction cannot wrap. One byte
    // is kept for the terminator.
    size_t room = size_t(dstBytes) - 1;
    size_t n;
    // Character boundaries in an iconv page cannot be found reliably by looking back through the
    // bytes, so the text is encoded again with the room as its limit. In a table page each byte is
    // a character and any cut will do.
    if (page.codec == Codec::Iconv) {
      EncodeResult partial;
      encode(page, in, defaultByte, room, bytes, partial);
      n = bytes.size();
    } else {
      n = page.codec == Codec::Utf8 ? wholeUtf8Bytes(bytes, room) : room;
    }
    std::copy_n(bytes.data(), n, dst);
    dst[n] = 0;
    return failWith(ERROR_INSUFFICIENT_BUFFER);
  }
  std::copy(bytes.begin(), bytes.end(), dst);
  return int(bytes.size());
}

UINT GetACP() { return kAnsiPage; }
UINT GetOEMCP() { return kOemPage; }

BOOL GetCPInfo(UINT codePage, CPINFO* info) {
  Page page;
  if (!info || !resolvePage(codePage, &page)) return failWith(ERROR_INVALID_PARAMETER);
  *info = CPINFO{};
  info->DefaultChar[0] = BYTE(kDefaultByte);
  info->MaxCharSize = page.codec == Codec::Utf8 ? 4 : page.codec == Codec::Bytes ? 1 : page.iconv->maxCharSize;
  // Copies 6 bytes into the 12 zeroed ones, so the list keeps its closing pair of zeros even if
  // all three ranges are used.
  if (page.codec == Codec::Iconv) std::copy(std::begin(page.iconv->leadBytes), std::end(page.iconv->leadBytes), info->LeadByte);
  return TRUE;
}

// ---- OEM <-> ANSI ----

namespace {

// Converts `n` bytes between two pages into at most `room` bytes (whole characters), filling
// what is left of the room with zeros.
void convertBytes(UINT from, UINT to, const char* src, size_t n, char* dst, size_t room) {
  // The results of resolvePage are not checked: the callers pass CP_OEMCP and CP_ACP, which both
  // resolve.
  Page inPage, outPage;
  resolvePage(from, &inPage);
  resolvePage(to, &outPage);
  std::u16string wide;
  bool valid;
  decode(inPage, std::string_view(src, n), wide, &valid);
  std::string bytes;
  EncodeResult result;
  encode(outPage, wide, kDefaultByte, SIZE_MAX, bytes, result);
  // Going to UTF-8 can lengthen the text. OEM bytes 82 41 become C3 A9 41, and with a room of 2
  // the first character alone is kept. The other way, C3 A9 becomes 82 followed by one zero.
  size_t keep = outPage.codec == Codec::Utf8 ? wholeUtf8Bytes(bytes, room) : std::min(room, bytes.size());
  // The result was built in its own string, so src and dst may be the same buffer.
  std::memmove(dst, bytes.data(), keep);
  std::memset(dst + keep, 0, room - keep);
}

// The string forms: the source's length is the room, and a terminator follows.
BOOL convertString(UINT from, UINT to, LPCSTR src, LPSTR dst) {
  if (!src || !dst) return failWith(ERROR_INVALID_PARAMETER);
  size_t n = strlen(src);
  // The destination needs n + 1 bytes. When the result is shorter than the source, the zeros that
  // fill the room end the string early.
  convertBytes(from, to, src, n, dst, n);
  dst[n] = 0;
  return TRUE;
}

// Zero bytes inside the range are converted like any others and no terminator is added. A length
// of 0 writes nothing and succeeds, provided both pointers are non-null.
BOOL convertBuffer(UINT from, UINT to, LPCSTR src, LPSTR dst, DWORD length) {
  if (!src || !dst) return failWith(ERROR_INVALID_PARAMETER);
  convertBytes(from, to, src, length, dst, length);
  return TRUE;
}

}  // namespace

BOOL OemToCharA(LPCSTR src, LPSTR dst) { return convertString(CP_OEMCP, CP_ACP, src, dst); }
BOOL OemToCharBuffA(LPCSTR src, LPSTR dst, DWORD length) { return convertBuffer(CP_OEMCP, CP_ACP, src, dst, length); }
BOOL CharToOemA(LPCSTR src, LPSTR dst) { return convertString(CP_ACP, CP_OEMCP, src, dst); }
BOOL CharToOemBuffA(LPCSTR src, LPSTR dst, DWORD length) { return convertBuffer(CP_ACP, CP_OEMCP, src, dst, length); }
