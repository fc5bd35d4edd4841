// Mail: the header block with its encoded words, charset names, and the body of a MIME message
// (parts, transfer encodings).
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "viewer/docformats.h"
#include "viewer/session.h"
#include "viewer/state.h"

namespace {

// The headers come out in this order, whatever their order in the message; AppendMimeHeaders looks
// each one up separately and leaves out a missing one.
constexpr const char* kMimeHeaderNames[] = {"From", "To", "Cc", "Date", "Subject"};

bool blank(char c) { return c == ' ' || c == '\t'; }

void appendUtf8(TEXTBUF* text, const char* from, const char* to) {
  TextBufAppendBytes(text, reinterpret_cast<const BYTE*>(from), ULONGLONG(to - from), CP_UTF8);
}

// Returns -1 for anything but a hex digit, so the decoders test both digits for >= 0 before they
// combine them.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// -1 marks a character outside the alphabet, which DecodeEncodedWordText skips; this lets it read
// a base64 body straight across its line breaks.
int base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The casts matter: tolower is undefined for negative values other than EOF, and a plain char
// above 127 can be negative.
bool startsNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (tolower(static_cast<unsigned char>(text[i])) != tolower(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

// A positive decimal number that makes up the whole text, or 0.
UINT wholeNumber(const char* text) {
  if (!*text) return 0;
  unsigned long n = 0;
  for (const char* p = text; *p; ++p) {
    // The limit is tested before the multiplication, so n stays at or below 1000009 and can't
    // overflow.
    if (*p < '0' || *p > '9' || n > 100000) return 0;
    n = n * 10 + unsigned(*p - '0');
  }
  return UINT(n);
}

}  // namespace

// Matches the lower-cased name exactly against a table and computes the numbered families. The
// name needs no terminating zero; at most 31 characters of it are used.
UINT CharsetToCodePage(const char* name, size_t count) {
  char lower[32];
  size_t n = 0;
  // A '*' ends the name because a language tag may follow it: "utf-8*en" is looked up as "utf-8".
  for (size_t i = 0; i < count && n < 31 && name[i] != '*'; ++i)
    lower[n++] = char(tolower(static_cast<unsigned char>(name[i])));
  lower[n] = 0;
  struct ROW {
    const char* name;
    UINT page;
  };
  static constexpr ROW kNamed[] = {{"utf-8", 65001},  {"utf8", 65001},      {"us-ascii", 20127},
                                   {"koi8-r", 20866}, {"koi8-u", 21866},    {"shift_jis", 932},
                                   {"iso-2022-jp", 50220}, {"gb2312", 936}, {"gbk", 936},
                                   {"big5", 950},     {"ks_c_5601-1987", 949}, {"euc-kr", 949}};
  for (int pass = 0; pass < 2; ++pass) {
    // The numbered forms stand in the table between us-ascii and koi8-r.
    for (const ROW& row : kNamed) {
      if (pass == 0 && row.page != 65001 && row.page != 20127) continue;
      if (pass == 1 && (row.page == 65001 || row.page == 20127)) continue;
      if (!strcmp(lower, row.name)) return row.page;
    }
    if (pass == 0) {
      // The ISO pages are 28590 plus the part number, so "iso-8859-15" gives 28605. A tail that
      // isn't all digits, as in "iso-8859-8-i", makes wholeNumber return 0, and the name ends at
      // the default.
      if (!strncmp(lower, "iso-8859-", 9))
        if (UINT v = wholeNumber(lower + 9)) return 28590 + v;
      if (!strncmp(lower, "windows-", 8))
        if (UINT v = wholeNumber(lower + 8)) return v;
      // Unlike the two forms above, this one takes the leading digits and ignores what follows
      // them.
      if (!strncmp(lower, "cp", 2) && lower[2] >= '0' && lower[2] <= '9') {
        UINT v = 0;
        for (const char* p = lower + 2; *p >= '0' && *p <= '9' && v < 100000; ++p) v = v * 10 + UINT(*p - '0');
        return v;
      }
    }
  }
  // An unknown or empty name is read as Western European text, and the caller gets no sign that
  // the name wasn't recognised.
  return 1252;
}

// Decodes Q text or, for any other letter, base64. Neither writes more bytes than it reads
// characters, so an output buffer of `count` bytes is enough; AppendHeaderValue and decodeTransfer
// size theirs that way.
size_t DecodeEncodedWordText(const char* text, size_t count, char letter, BYTE* output) {
  size_t out = 0;
  if (letter == 'Q' || letter == 'q') {
    for (size_t i = 0; i < count; ++i) {
      // An underscore stands for a space in Q text, since an encoded word can't contain blanks.
      if (text[i] == '_') output[out++] = ' ';
      else if (text[i] == '=' && i + 2 < count && hexDigit(text[i + 1]) >= 0 && hexDigit(text[i + 2]) >= 0) {
        // "=E9" gives 14 * 16 + 9 = 233. A '=' without two hex digits after it is copied as it
        // stands.
        output[out++] = BYTE(hexDigit(text[i + 1]) * 16 + hexDigit(text[i + 2]));
        i += 2;
      } else output[out++] = BYTE(text[i]);
    }
    return out;
  }
  // Only the low `pending` bits are still to be written; the BYTE cast cuts off older ones above
  // them. For "TWFu" the values 19, 22, 5, 46 leave 6, 4, 2 and 0 bits pending and give "Man".
  unsigned bits = 0, pending = 0;
  for (size_t i = 0; i < count && text[i] != '='; ++i) {
    const int v = base64Value(static_cast<unsigned char>(text[i]));
    if (v < 0) continue;
    bits = (bits << 6) | unsigned(v);
    pending += 6;
    if (pending >= 8) {
      pending -= 8;
      output[out++] = BYTE(bits >> pending);
    }
  }
  return out;
}

void AppendHeaderValue(TEXTBUF* text, const char* first, const char* end) {
  const char* plain = first;  // start of the ordinary text not yet appended
  // Blanks alone between two encoded words aren't part of the text, so "=?utf-8?Q?a?=
  // =?utf-8?Q?b?=" gives "ab". Before the first word they are kept.
  bool afterWord = false;
  const char* p = first;
  while (p < end) {
    if (!(p[0] == '=' && end - p >= 8 && p[1] == '?')) {
      ++p;
      continue;
    }
    // "=?" charset "?" letter "?" text "?="
    const char* charset = p + 2;
    const char* q = charset;
    while (q < end && *q != '?' && !blank(*q)) ++q;
    // The q + 3 test stands before the reads of q[1] and q[2] and keeps them inside the value.
    if (q == charset || q + 3 >= end || *q != '?' || (q[1] != 'B' && q[1] != 'b' && q[1] != 'Q' && q[1] != 'q') ||
        q[2] != '?') {
      // Not a word after all: `plain` stays where it is, so these characters are appended later
      // unchanged.
      ++p;
      continue;
    }
    const char letter = q[1];
    const char* data = q + 3;
    const char* e = data;
    while (e + 1 < end && !(e[0] == '?' && e[1] == '=') && !blank(*e)) ++e;
    if (e + 1 >= end || e[0] != '?' || e[1] != '=') {
      ++p;
      continue;
    }
    bool gapOnly = true;
    for (const char* g = plain; g < p; ++g)
      if (!blank(*g)) gapOnly = false;
    if (!(gapOnly && afterWord)) appendUtf8(text, plain, p);
    std::string decoded(size_t(e - data), '\0');
    const size_t n = DecodeEncodedWordText(data, size_t(e - data), letter, reinterpret_cast<BYTE*>(decoded.data()));
    TextBufAppendBytes(text, reinterpret_cast<const BYTE*>(decoded.data()), n,
                       CharsetToCodePage(charset, size_t(q - charset)));
    afterWord = true;
    p = plain = e + 2;
  }
  appendUtf8(text, plain, end);
}

namespace {

// The value of the first header line named `name` in the header section, or false.
bool findHeader(const char* bytes, size_t count, std::string_view name, std::string& value) {
  const char* end = bytes + count;
  const char* line = bytes;
  while (line < end) {
    // An empty line ends the header section, so body text that looks like a header isn't found.
    if (*line == '\r' || *line == '\n') return false;
    const char* stop = line;
    for (;;) {
      const char* lf = static_cast<const char*>(memchr(stop, '\n', size_t(end - stop)));
      if (!lf) {
        stop = end;
        break;
      }
      // A line that begins with a blank continues the one before it. The loop ends with `stop` at
      // the start of the next header or at the end.
      stop = lf + 1;
      if (stop >= end || !blank(*stop)) break;
    }
    const std::string_view logical(line, size_t(stop - line));
    // The size test makes logical[name.size()] valid. The first matching header wins; a later one
    // of the same name isn't read.
    if (logical.size() > name.size() && logical[name.size()] == ':' && startsNoCase(logical, name)) {
      value.clear();
      // Unfolding removes the line breaks but keeps the blank that began the continuation, so
      // "a\r\n b" becomes "a b".
      for (char c : logical.substr(name.size() + 1))
        if (c != '\r' && c != '\n') value += c;
      size_t a = 0, b = value.size();
      while (a < b && blank(value[a])) ++a;
      while (b > a && blank(value[b - 1])) --b;
      value = value.substr(a, b - a);
      return true;
    }
    line = stop;
  }
  return false;
}

}  // namespace

void AppendMimeHeaders(TEXTBUF* text, const char* bytes, size_t count) {
  std::string value;
  for (const char* name : kMimeHeaderNames) {
    if (!findHeader(bytes, count, name, value)) continue;
    appendUtf8(text, name, name + strlen(name));
    TextBufAppend(text, u": ", 2);
    AppendHeaderValue(text, value.data(), value.data() + value.size());
    TextBufAppend(text, u"\r\n", 2);
  }
}

void AppendMimeHeadersFromFile(TEXTBUF* text) {
  std::string bytes;
  if (!docReadFile(gViewerSession.szPath, 65536, bytes, false)) return;
  AppendMimeHeaders(text, bytes.data(), bytes.size());
}

// ---- MIME bodies ----

namespace {

// Bounds the recursion of findPart. The message itself is depth 0, and parts more than eight
// levels down are passed over.
constexpr int kMimeDepth = 8;

// Both are views into the message and hold no copy, so they are valid only while that text lives.
struct MIMEPART {
  std::string_view headers, body;
};

// Splits an entity into its header section and its body (after the first empty line).
MIMEPART splitEntity(std::string_view entity) {
  // `at` stays at the start of a line. An entity that begins with an empty line has no headers;
  // one without an empty line is all headers and has an empty body.
  size_t at = 0;
  while (at < entity.size()) {
    if (entity[at] == '\n') return {entity.substr(0, at), entity.substr(at + 1)};
    if (entity[at] == '\r' && at + 1 < entity.size() && entity[at + 1] == '\n')
      return {entity.substr(0, at), entity.substr(at + 2)};
    const size_t lf = entity.find('\n', at);
    if (lf == std::string_view::npos) return {entity, {}};
    at = lf + 1;
  }
  return {entity, {}};
}

// An absent header and an empty one both give "".
std::string headerValue(std::string_view headers, std::string_view name) {
  std::string value;
  findHeader(headers.data(), headers.size(), name, value);
  return value;
}

// The media type of a Content-Type value, lower-cased.
std::string mediaType(const std::string& contentType) {
  std::string type;
  for (char c : contentType) {
    if (c == ';' || blank(c)) break;
    type += char(tolower(static_cast<unsigned char>(c)));
  }
  return type;
}

// A parameter of a header value ("name=value" or name="value"), or "".
std::string parameter(const std::string& value, std::string_view name) {
  size_t at = value.find(';');
  while (at != std::string::npos) {
    size_t p = at + 1;
    while (p < value.size() && blank(value[p])) ++p;
    // The '=' must follow the name directly, so "charset" doesn't match a parameter called
    // "charsets".
    if (startsNoCase(std::string_view(value).substr(p), name) && p + name.size() < value.size() &&
        value[p + name.size()] == '=') {
      p += name.size() + 1;
      std::string result;
      if (p < value.size() && value[p] == '"') {
        for (++p; p < value.size() && value[p] != '"'; ++p) result += value[p];
      } else {
        for (; p < value.size() && value[p] != ';' && !blank(value[p]); ++p) result += value[p];
      }
      return result;
    }
    at = value.find(';', p);
  }
  return {};
}

// An encoding other than these two, or none at all, passes the body through unchanged.
std::string decodeTransfer(std::string_view body, const std::string& encoding) {
  std::string out;
  std::string enc;
  for (char c : encoding) enc += char(tolower(static_cast<unsigned char>(c)));
  if (enc == "base64") {
    out.resize(body.size());
    out.resize(DecodeEncodedWordText(body.data(), body.size(), 'B', reinterpret_cast<BYTE*>(out.data())));
  } else if (enc == "quoted-printable") {
    out.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
      if (body[i] != '=') {
        out += body[i];
        continue;
      }
      if (i + 2 < body.size() && hexDigit(body[i + 1]) >= 0 && hexDigit(body[i + 2]) >= 0) {
        out += char(hexDigit(body[i + 1]) * 16 + hexDigit(body[i + 2]));
        i += 2;
        continue;
      }
      // A soft line break: '=' at the end of a line (blanks may follow it).
      size_t j = i + 1;
      while (j < body.size() && blank(body[j])) ++j;
      if (j < body.size() && body[j] == '\r') ++j;
      if (j < body.size() && body[j] == '\n') {
        // `j` is at the line feed and the loop's ++i steps past it, so "ab=\r\ncd" gives "abcd".
        i = j;
        continue;
      }
      // A '=' with nothing but blanks after it up to the end of the body is dropped as well.
      if (j >= body.size()) break;
      out += '=';
    }
  } else {
    out.assign(body);
  }
  return out;
}

// The parts of a multipart body.
std::vector<std::string_view> splitParts(std::string_view body, const std::string& boundary) {
  std::vector<std::string_view> parts;
  // With an empty boundary, any line that begins with "--" would count as a delimiter.
  if (boundary.empty()) return parts;
  const std::string delimiter = "--" + boundary;
  // npos means that no delimiter has been met yet; text before the first one belongs to no part.
  size_t at = 0, partStart = std::string_view::npos;
  while (at < body.size()) {
    const size_t lineEnd = std::min(body.find('\n', at), body.size());
    std::string_view line = body.substr(at, lineEnd - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.substr(0, delimiter.size()) == delimiter) {
      if (partStart != std::string_view::npos) {
        size_t partEnd = at;
        // The line break before the delimiter belongs to it.
        if (partEnd > partStart && body[partEnd - 1] == '\n') --partEnd;
        if (partEnd > partStart && body[partEnd - 1] == '\r') --partEnd;
        parts.push_back(body.substr(partStart, partEnd - partStart));
      }
      // The closing delimiter has "--" after the boundary; whatever follows it is ignored.
      if (line.substr(delimiter.size(), 2) == "--") return parts;
      partStart = lineEnd + 1 <= body.size() ? lineEnd + 1 : body.size();
    }
    at = lineEnd + 1;
  }
  // A body cut off before its closing delimiter still yields its last part.
  if (partStart != std::string_view::npos && partStart < body.size()) parts.push_back(body.substr(partStart));
  return parts;
}

// Finds the first part of `wanted` type ("text/plain" or "text/html") at any depth.
bool findPart(std::string_view entity, const char* wanted, int depth, MIMEPART& found, std::string& contentType,
              std::string& encoding) {
  // Searches depth first in message order and enters only multipart entities. The three results
  // are written only when a part is found.
  if (depth > kMimeDepth) return false;
  const MIMEPART part = splitEntity(entity);
  const std::string type = headerValue(part.headers, "Content-Type");
  std::string media = mediaType(type);
  if (media.empty()) media = "text/plain";
  if (media.compare(0, 10, "multipart/") == 0) {
    // The boundary is read from `type`, not from the lower-cased `media`, because boundaries are
    // case-sensitive.
    for (std::string_view inner : splitParts(part.body, parameter(type, "boundary")))
      if (findPart(inner, wanted, depth + 1, found, contentType, encoding)) return true;
    return false;
  }
  if (media != wanted) return false;
  const std::string disposition = headerValue(part.headers, "Content-Disposition");
  if (startsNoCase(disposition, "attachment")) return false;
  found = part;
  contentType = type;
  encoding = headerValue(part.headers, "Content-Transfer-Encoding");
  return true;
}

}  // namespace

// The whole tree is searched for plain text before HTML is tried, so plain text wins even if it
// comes later. Returns 0, with nothing appended, when neither is found.
int MimeMessageText(TEXTBUF* text, std::string_view message) {
  for (const char* wanted : {"text/plain", "text/html"}) {
    MIMEPART part;
    std::string type, encoding;
    if (!findPart(message, wanted, 0, part, type, encoding)) continue;
    const std::string body = decodeTransfer(part.body, encoding);
    const std::string charset = parameter(type, "charset");
    // A missing charset means UTF-8 here, while a name that isn't recognised becomes 1252.
    const UINT page = charset.empty() ? CP_UTF8 : CharsetToCodePage(charset.data(), charset.size());
    // "text/" has five characters, so index 5 is the 'p' of plain or the 'h' of html.
    if (wanted[5] == 'h') HtmlBytesTextAppend(text, body, page);
    else TextBufAppendBytes(text, reinterpret_cast<const BYTE*>(body.data()), body.size(), page);
    return 1;
  }
  return 0;
}
