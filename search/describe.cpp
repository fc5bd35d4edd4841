// Describing one file by its type: link targets, HTML titles, Internet shortcuts, MP3 tags,
// program versions and the printable start of any other file.
#include <algorithm>
#include <cstring>
#include <string>

#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/wstr.h"
#include "search/describe.h"

namespace {

// Turns a file into a short text telling what it is, chosen by attribute, then by extension and
// last by the bytes it holds. DescribeFileByType opens the file, reads a bounded piece and hands
// the bytes to a parser that works on memory alone and gives OEM bytes cut to the caller's buffer.
// putOem then lays them over the caller's blank field, where places not written stay blank. No
// state is kept between calls, which the worker threads of search/desccache.cpp rely on.
constexpr size_t kLineBytes = 256;
// Sizes the read as well: 50 lines of 256 bytes make a block of 12800 bytes, and a title that
// starts further in is not found.
constexpr int kHtmlLines = 50;
constexpr size_t kBlock = 256;
// A tag's header can claim nearly 256 MiB in its 28 size bits; this bounds the memory and the
// read.
constexpr size_t kMaxId3Tag = 256 * 1024;
constexpr BYTE kMarker = 0xFA;  // a run of control bytes (a middle dot in code page 437)

// Lines as a line reader of kLineBytes gives them: up to and with a line feed, at most 255 bytes.
struct LineReader {
  const BYTE* p;
  size_t size;
  size_t at = 0;
  // A longer line comes in pieces: 300 bytes without a line feed are given as 255 and then 45. The
  // line feed stays on the line, so callers strip it.
  bool next(std::string* line) {
    if (at >= size) return false;
    size_t start = at;
    while (at < size && at - start < kLineBytes - 1) {
      if (p[at++] == '\n') break;
    }
    line->assign(reinterpret_cast<const char*>(p + start), at - start);
    return true;
  }
};

// Setting bit 0x20 on both sides folds ASCII letters: 'T' (0x54) and 't' (0x74) both compare as
// 0x74. The result is npos when the word does not occur.
size_t findNoCase(const std::string& s, const char* word, size_t from = 0) {
  size_t n = strlen(word);
  for (size_t i = from; i + n <= s.size(); ++i) {
    size_t k = 0;
    while (k < n && (s[i + k] | 0x20) == (word[k] | 0x20)) ++k;
    if (k == n) return i;
  }
  return std::string::npos;
}

size_t finish(const std::string& text, char* out, size_t cap) {
  // One byte is kept for the NUL, so cap must be at least 1; longer text is cut without notice.
  size_t n = std::min(text.size(), cap - 1);
  memcpy(out, text.data(), n);
  out[n] = 0;
  return n;
}

// UTF-16 of an ID3 frame's text to OEM, unconvertible characters as '.'.
void appendWide(std::string* out, const std::u16string& wide) {
  for (char16_t c : wide) {
    if (!c) break;
    char b = 0;
    BOOL usedDefault = FALSE;
    int n = WideCharToMultiByte(437, 0, &c, 1, &b, 1, ".", &usedDefault);
    *out += (n == 1 && !usedDefault) ? b : '.';
  }
}

// AppendId3Frame: encoding 0 bytes (Latin-1), 1 UTF-16 with a byte-order mark, 2 UTF-16BE,
// 3 UTF-8.
void appendId3Text(std::string* out, const BYTE* p, size_t n) {
  if (n == 0) return;
  BYTE encoding = p[0];
  ++p, --n;
  std::u16string wide;
  if (encoding == 1 || encoding == 2) {
    bool big = encoding == 2;
    if (n >= 2 && ((p[0] == 0xFE && p[1] == 0xFF) || (p[0] == 0xFF && p[1] == 0xFE))) {
      // A byte-order mark overrides the order the encoding byte implies: FE FF 00 41 is 'A' even
      // under encoding 1. Without a mark, encoding 1 is read low byte first.
      big = p[0] == 0xFE;
      p += 2, n -= 2;
    }
    for (size_t i = 0; i + 1 < n; i += 2) wide += char16_t(big ? (p[i] << 8 | p[i + 1]) : (p[i] | p[i + 1] << 8));
  } else if (encoding == 3) {
    // UTF-8 never yields more UTF-16 units than it has bytes, so n + 1 is room enough. A failed
    // conversion leaves the text empty.
    wide.resize(n + 1);
    int m = MultiByteToWideChar(CP_UTF8, 0, reinterpret_cast<const char*>(p), int(n), wide.data(), int(n + 1));
    wide.resize(m > 0 ? size_t(m) : 0);
  } else {
    // Latin-1 bytes equal their code points. Encoding values above 3 end up here too.
    for (size_t i = 0; i < n; ++i) wide += char16_t(p[i]);
  }
  appendWide(out, wide);
}

}  // namespace

size_t HtmlTitleFromBytes(const BYTE* data, size_t size, char* out, size_t cap) {
  LineReader lines{data, size};
  std::string line, title;
  for (int i = 0; i < kHtmlLines && lines.next(&line); ++i) {
    size_t tag = findNoCase(line, "<TITLE>");
    if (tag == std::string::npos) continue;
    std::string rest = line.substr(tag + 7);
    // With nothing behind the tag on its line, the title is taken from the following line; if
    // there is none, the result is empty.
    if (rest.find_first_not_of("\r\n") == std::string::npos && !lines.next(&rest)) return finish("", out, cap);
    size_t start = rest.find_first_not_of(" \t");
    rest = start == std::string::npos ? "" : rest.substr(start);
    // The title runs to the next '<', over the following line's start when it continues there.
    size_t end = rest.find('<');
    std::string next;
    if (end == std::string::npos && lines.next(&next)) {
      rest += next;
      end = rest.find('<');
    }
    // Without a '<' by now, end is npos and all that was read counts as title. Line ends inside it
    // become spaces: "My\r\n" followed by "page</TITLE>" gives "My  page" with two spaces.
    title = rest.substr(0, end);
    while (!title.empty() && (title.back() == '\t' || title.back() == '\n' || title.back() == '\r')) title.pop_back();
    for (char& c : title)
      if (c == '\n' || c == '\r') c = ' ';
    break;
  }
  return finish(title, out, cap);
}

size_t UrlFromBytes(const BYTE* data, size_t size, char* out, size_t cap) {
  LineReader lines{data, size};
  std::string line;
  while (lines.next(&line)) {
    // Only a line that begins with the key counts, in either case, so "BASEURL=" is passed over.
    // The first match ends the search.
    if (line.size() < 4 || findNoCase(line.substr(0, 4), "URL=") != 0) continue;
    std::string url = line.substr(4);
    while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
    return finish(url, out, cap);
  }
  return finish("", out, cap);
}

size_t Id3v2FromBytes(const BYTE* data, size_t size, char* out, size_t cap) {
  if (size < 10 || memcmp(data, "ID3", 3) != 0) return finish("", out, cap);
  // The order of the output, whatever order the frames have in the tag. For each of these the
  // first frame that gives text wins.
  static const char* const kOrder[] = {"TPE1", "TIT2", "TRCK", "TALB", "TDRC"};
  std::string fields[5], year, comments;
  size_t at = 10;
  while (at + 10 <= size) {
    const BYTE* f = data + at;
    if (f[0] == 0) break;  // padding
    size_t length = size_t(f[4]) << 24 | size_t(f[5]) << 16 | size_t(f[6]) << 8 | f[7];
    // Written as a subtraction because the loop condition keeps size - at - 10 from going below
    // zero, while a sum could wrap on a huge length. What was collected before such a frame is
    // still shown.
    if (length > size - at - 10) break;  // a frame that claims more than the file holds
    std::string text;
    for (int i = 0; i < 5; ++i) {
      if (memcmp(f, kOrder[i], 4) == 0 && fields[i].empty()) appendId3Text(&fields[i], f + 10, length);
    }
    if (memcmp(f, "TYER", 4) == 0 && year.empty()) appendId3Text(&year, f + 10, length);
    if (memcmp(f, "COMM", 4) == 0 && length > 4) {
      // Encoding, language, a short description ended by NUL (two bytes in UTF-16), the text.
      const BYTE* p = f + 10;
      BYTE encoding = p[0];
      // Starts behind the encoding byte and three language bytes. For encoding 0, "eng", "d", NUL,
      // "hi", the loop stops at the NUL at 5 and the text starts at 6.
      size_t i = 4;
      bool wide = encoding == 1 || encoding == 2;
      while (i < length && (wide ? (i + 1 < length && (p[i] || p[i + 1])) : p[i])) i += wide ? 2 : 1;
      i += wide ? 2 : 1;
      if (i < length) {
        // The encoding byte is put in front again because appendId3Text expects it there. Several
        // COMM frames run together in comments.
        std::string body(1, char(encoding));
        body.append(reinterpret_cast<const char*>(p + i), length - i);
        appendId3Text(&comments, reinterpret_cast<const BYTE*>(body.data()), body.size());
      }
    }
    at += 10 + length;
  }
  // TYER only stands in when TDRC gave nothing.
  if (fields[4].empty()) fields[4] = year;
  std::string text;
  // Empty fields leave no separator: TPE1 "A", TIT2 "B" and comment "c" give "A\B\c".
  for (const std::string& field : fields)
    if (!field.empty()) text += field + '\\';
  text += comments;
  return finish(text, out, cap);
}

size_t Id3v1FromBytes(const BYTE* data, size_t size, char* out, size_t cap) {
  if (size < 128) return finish("", out, cap);
  const BYTE* tag = data + size - 128;
  if (memcmp(tag, "TAG", 3) != 0) return finish("", out, cap);
  // A field ends at its first NUL or at its full width; trailing spaces go, and an empty field
  // adds no backslash.
  auto field = [&](size_t offset, size_t n) {
    std::string s(reinterpret_cast<const char*>(tag + offset), n);
    s.resize(strnlen(s.c_str(), n));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s.empty() ? s : s + '\\';
  };
  std::string track;
  // A zero at 125 with a value at 126 marks a track number: 7 gives "7\". That same zero ends the
  // comment field, which starts at 97, so the track byte never shows as comment text.
  if (tag[126] != 0 && tag[125] == 0) track = std::to_string(tag[126]) + '\\';
  std::string text = field(33, 30) + field(3, 30) + track + field(63, 30) + field(93, 4) + field(97, 30);
  return finish(text, out, cap);
}

size_t PrintableFromBytes(const BYTE* data, size_t size, char* out, size_t cap) {
  size_t i = 0;
  while (i < size && (data[i] == ' ' || data[i] == '\b' || data[i] == '\t' || data[i] == '\r')) ++i;
  std::string text;
  bool inRun = false;
  for (; i < size; ++i) {
    BYTE b = data[i];
    // A NUL is dropped without ending a run, so 41 00 42 00 reads "AB" and 01 00 02 gives a single
    // marker.
    if (b == 0) continue;
    if (b < 0x20 || b == 0x7F) {
      if (!inRun) text += char(kMarker);
      inRun = true;
      continue;
    }
    inRun = false;
    text += char(b);
  }
  return finish(text, out, cap);
}

namespace {

// An open file read without changing its access time where the file system allows it.
struct DescFile {
  // Closed by the destructor, so a DescFile must not be copied. Callers test h before reading.
  HANDLE h = INVALID_HANDLE_VALUE;
  ULONGLONG size = 0;
  explicit DescFile(const WCHAR* path) {
    h = qioCreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                       0);
    if (h == INVALID_HANDLE_VALUE) return;
    const FILETIME keepAccess{0xFFFFFFFF, 0xFFFFFFFF};
    (void)SetFileTime(h, nullptr, &keepAccess, nullptr);
    LARGE_INTEGER s{};
    // If the size cannot be had it stays 0, and every read then gives 0 bytes.
    if (GetFileSizeEx(h, &s)) size = ULONGLONG(s.QuadPart);
  }
  ~DescFile() {
    if (h != INVALID_HANDLE_VALUE) (void)qioCloseHandle(h);
  }
  // Up to n bytes at offset; the count read.
  size_t read(ULONGLONG offset, BYTE* buffer, size_t n) {
    if (offset >= size) return 0;
    n = size_t(std::min<ULONGLONG>(n, size - offset));
    LARGE_INTEGER to;
    to.QuadPart = LONGLONG(offset);
    DWORD got = 0;
    // A failed seek or read counts as 0 bytes, which the parsers take as an empty file.
    if (!SetFilePointerEx(h, to, nullptr, FILE_BEGIN) || !ReadFile(h, buffer, DWORD(n), &got, nullptr)) return 0;
    return got;
  }
};

const WCHAR* extensionOf(const WCHAR* path) {
  const WCHAR* slash = wcsrchr(path, '\\');
  const WCHAR* name = slash ? slash + 1 : path;
  const WCHAR* dot = wcsrchr(name, '.');
  // "a.tar.gz" gives "gz". A dot in a folder's name does not count, and a name whose only dot
  // comes first, such as ".profile", has no extension.
  return dot && dot != name ? dot + 1 : u"";
}

bool isExt(const WCHAR* ext, const char16_t* want) { return _wcsicmp(ext, want) == 0; }

// OEM text over the start of the blank field.
void putOem(WCHAR* text, const char* oem, size_t n) {
  // No bytes leave the field blank. No NUL is written either; the caller ends the field.
  if (!n) return;
  WCHAR wide[DESC_TEXT_CHARS];
  int m = MultiByteToWideChar(437, 0, oem, int(std::min<size_t>(n, DESC_TEXT_CHARS)), wide, DESC_TEXT_CHARS);
  if (m > 0) memcpy(text, wide, size_t(m) * sizeof(WCHAR));
}

}  // namespace

// text must be a blank field of DESC_TEXT_CHARS characters and gets no NUL. The result is 0 only
// when the file was found but could not be opened; a missing file or a folder gives 1 and a blank
// field.
int DescribeFileByType(const WCHAR* path, WORD attributes, QWORD size, WCHAR* text) {
  char oem[DESC_TEXT_CHARS + 1];
  if (attributes & 0x400) {
    WCHAR target[QDR_MAX_PATH + 1];
    // The buffer goes in holding the entry's own path and is then shown in brackets; the entry
    // itself is not opened.
    wcsncpy(target, path, QDR_MAX_PATH);
    target[QDR_MAX_PATH] = 0;
    qioGetReparseTarget(target, QDR_MAX_PATH + 1);
    WCHAR shown[DESC_TEXT_CHARS + 1];
    int n = qswprintf(shown, DESC_TEXT_CHARS + 1, u"[%s]", target);
    if (n < 0) n = DESC_TEXT_CHARS;
    memcpy(text, shown, size_t(n) * sizeof(WCHAR));
    return 1;
  }
  WIN32_FIND_DATAW fd;
  HANDLE find = qioFindFirstFile(path, &fd);
  if (find == INVALID_HANDLE_VALUE) return 1;
  (void)qioFindClose(find);
  // Tests the attributes found on disk now, not those the caller passed.
  if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return 1;

  const WCHAR* ext = extensionOf(path);
  DescFile file(path);
  if (file.h == INVALID_HANDLE_VALUE) return 0;
  BYTE block[kHtmlLines * kLineBytes];
  size_t n = 0;
  if (isExt(ext, u"HTM") || isExt(ext, u"HTML")) {
    n = file.read(0, block, sizeof block);
    putOem(text, oem, HtmlTitleFromBytes(block, n, oem, sizeof oem));
    return 1;
  }
  if (isExt(ext, u"URL")) {
    n = file.read(0, block, sizeof block);
    putOem(text, oem, UrlFromBytes(block, n, oem, sizeof oem));
    return 1;
  }
  if (isExt(ext, u"MP3") || isExt(ext, u"WAV")) {
    n = file.read(0, block, 10);
    if (n == 10 && memcmp(block, "ID3", 3) == 0) {
      // The tag's size is syncsafe: seven bits a byte.
      size_t tagSize = size_t(block[6] & 0x7F) << 21 | size_t(block[7] & 0x7F) << 14 |
                       size_t(block[8] & 0x7F) << 7 | (block[9] & 0x7F);
      // The size leaves out the header's own 10 bytes: size bytes 00 00 02 01 mean 2 * 128 + 1 =
      // 257, so 267 bytes are read. The parser gets the count really read, which is less in a
      // shortened file.
      std::string tag(std::min<size_t>(tagSize + 10, kMaxId3Tag), '\0');
      size_t got = file.read(0, reinterpret_cast<BYTE*>(tag.data()), tag.size());
      putOem(text, oem, Id3v2FromBytes(reinterpret_cast<const BYTE*>(tag.data()), got, oem, sizeof oem));
    } else if (file.size >= 128) {
      n = file.read(file.size - 128, block, 128);
      putOem(text, oem, Id3v1FromBytes(block, n, oem, sizeof oem));
    }
    return 1;
  }
  ULONGLONG offset = 0;
  bool doc = isExt(ext, u"DOC") || isExt(ext, u"DOT");
  // From 1537 bytes on, at least 257 follow offset 1280, so the first read there can fill its
  // 256-byte block.
  if (doc && file.size >= 1537) offset = 1280;
  n = file.read(offset, block, kBlock);
  // Blocks that open with two bytes below 8 or two from 0x80 up are taken as no text and passed
  // over, at most 7 of them: from 1280 the last block tried is at 3072. At the end of the file n
  // becomes 0 and the field stays blank.
  for (int skips = 0; doc && n >= 2 && skips < 7; ++skips) {
    bool low = block[0] < 8 && block[1] < 8, high = block[0] >= 0x80 && block[1] >= 0x80;
    if (!low && !high) break;
    offset += kBlock;
    n = file.read(offset, block, kBlock);
  }
  if (n >= 2 && block[0] == 'M' && block[1] == 'Z') {
    WCHAR version[80], description[257];
    // Without version text the program falls through and is shown by its printable start.
    if (GetVersionResourceText(path, version, description) == 0) {
      WCHAR shown[DESC_TEXT_CHARS + 1];
      int m = qswprintf(shown, DESC_TEXT_CHARS + 1, u"%s (%s)", description, version);
      if (m < 0) m = DESC_TEXT_CHARS;
      memcpy(text, shown, size_t(m) * sizeof(WCHAR));
      return 1;
    }
  }
  if (n >= 6 && findNoCase(std::string(reinterpret_cast<const char*>(block), 6), "<HTML>") == 0) {
    // Read again from the start, since block holds only 256 bytes and, for a document, may come
    // from further in.
    n = file.read(0, block, sizeof block);
    putOem(text, oem, HtmlTitleFromBytes(block, n, oem, sizeof oem));
    return 1;
  }
  putOem(text, oem, PrintableFromBytes(block, n, oem, sizeof oem));
  return 1;
}
