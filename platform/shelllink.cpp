// The shell link object: the binary shortcut format and the desktop-entry form read, the
// desktop-entry form written.
#include "platform/shelllink.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/codepage.h"
#include "platform/fileimpl.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"

namespace {

using fileimpl::errorAt;

// A shortcut file larger than this is not one (the binary form holds a few kilobytes).
constexpr size_t kMaxLinkFile = 1 << 20;

// ---- The binary form ----

constexpr size_t kHeaderSize = 0x4C;
// Compared with bytes 4 to 19 of the file. A mismatch is not an error in itself: the bytes are
// then read as a desktop entry.
constexpr BYTE kLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                   0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
// Bits of the header's flag word at 0x14. Those from 0x1 to 0x40 say which parts follow the
// header, and the parts lie in the file in this order; kIsUnicode instead sets the width of the
// counted texts.
constexpr DWORD kHasIdList = 0x1;
constexpr DWORD kHasLinkInfo = 0x2;
constexpr DWORD kHasName = 0x4;
constexpr DWORD kHasRelativePath = 0x8;
constexpr DWORD kHasWorkingDir = 0x10;
constexpr DWORD kHasArguments = 0x20;
constexpr DWORD kHasIconLocation = 0x40;
constexpr DWORD kIsUnicode = 0x80;
// These two bits belong to a different word, the one at offset 8 of the link information, so their
// values may repeat those above.
constexpr DWORD kVolumeAndLocalPath = 0x1;
constexpr DWORD kNetworkAndSuffix = 0x2;
// The 8-bit texts of the format are in the writer's ANSI page; the common Western one is taken.
constexpr UINT kLinkAnsiPage = 1252;

// Bounds-checked little-endian reads over the file's bytes.
class Bytes {
 public:
  // Keeps a view and copies nothing, so the file's bytes must outlive this object.
  explicit Bytes(std::string_view data) : data_(data) {}
  size_t size() const { return data_.size(); }
  // Subtracting after the first test avoids an overflowing sum: with 100 bytes, at 90 and count
  // 20, 20 <= 10 fails.
  bool has(size_t at, size_t count) const { return at <= data_.size() && count <= data_.size() - at; }
  // A read outside the data gives 0, so a caller that must tell a missing field from a zero one
  // asks has() first. The low byte comes first: 34 12 reads as 0x1234.
  DWORD u16(size_t at) const { return has(at, 2) ? byte(at) | byte(at + 1) << 8 : 0; }
  DWORD u32(size_t at) const { return has(at, 4) ? u16(at) | u16(at + 2) << 16 : 0; }
  // An 8-bit text ending at a NUL (or at `end`).
  std::u16string ansiz(size_t at, size_t end) const {
    // An `end` beyond the file gives an empty text here, whereas widez stops at the end of the
    // data.
    if (at >= end || end > data_.size()) return {};
    size_t stop = data_.find('\0', at);
    if (stop == std::string_view::npos || stop > end) stop = end;
    return ansi(data_.substr(at, stop - at));
  }
  // A UTF-16 text ending at a NUL unit (or at `end`).
  std::u16string widez(size_t at, size_t end) const {
    std::u16string text;
    // Steps by whole units, so an odd last byte is left out.
    for (; at + 2 <= end && at + 2 <= data_.size(); at += 2) {
      WCHAR unit = static_cast<WCHAR>(u16(at));
      if (unit == 0) break;
      text += unit;
    }
    return text;
  }
  // A counted text of the string data (units or bytes), advancing `at`; false when it leaves the file.
  bool counted(size_t& at, bool unicode, std::u16string& out) const {
    // The count is in characters, not bytes: a count of 5 in Unicode takes 10 bytes and moves `at`
    // by 12 in all. On failure `at` may already have passed the count, so the caller has to give
    // up.
    if (!has(at, 2)) return false;
    size_t count = u16(at);
    at += 2;
    size_t bytes = unicode ? count * 2 : count;
    if (!has(at, bytes)) return false;
    out = unicode ? widez(at, at + bytes) : ansi(data_.substr(at, bytes));
    // Moves by the full counted length even when widez stopped earlier at a NUL; otherwise the
    // next text would be read from the wrong place.
    at += bytes;
    return true;
  }

 private:
  // Unchecked, so callers test the range first. The cast keeps bytes from 0x80 up from being
  // sign-extended over the higher bits.
  DWORD byte(size_t at) const { return static_cast<BYTE>(data_[at]); }
  static std::u16string ansi(std::string_view text) {
    if (text.empty()) return {};
    // Code page 1252 has one byte per character, so one unit per byte is room enough; a failed
    // conversion ends as an empty text.
    std::u16string out(text.size(), u'\0');
    int n = MultiByteToWideChar(kLinkAnsiPage, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                static_cast<int>(out.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
  }
  std::string_view data_;
};

// "a" + "\" + "b" with one separator between them.
std::u16string joinPath(std::u16string a, std::u16string_view b) {
  // An empty second part adds no separator, so a complete path is returned as it is.
  if (b.empty()) return a;
  if (!a.empty() && a.back() != u'\\') a += u'\\';
  while (!b.empty() && b.front() == u'\\') b.remove_prefix(1);
  return a + std::u16string(b);
}

// The target named by the link information: the local path or the network share, each with the
// common suffix. Empty when the structure leaves the file or names neither.
std::u16string linkInfoTarget(const Bytes& in, size_t at) {
  // Offsets in this structure count from its own start, hence the `at +` in front of each.
  DWORD size = in.u32(at);
  DWORD headerSize = in.u32(at + 4);
  // 0x1C bytes hold the seven fixed fields read below; a smaller header would make the offsets
  // come from other data.
  if (size < 0x1C || !in.has(at, size) || headerSize < 0x1C || headerSize > size) return {};
  size_t end = at + size;
  DWORD flags = in.u32(at + 8);
  DWORD localOffset = in.u32(at + 16), networkOffset = in.u32(at + 20), suffixOffset = in.u32(at + 24);
  // A header of 0x24 bytes or more has two further offsets, at 28 and 32, to UTF-16 texts. These
  // are preferred when not zero, as the 8-bit texts depend on a code page.
  bool wide = headerSize >= 0x24;
  std::u16string suffix = wide && in.u32(at + 32) != 0 ? in.widez(at + in.u32(at + 32), end)
                                                       : in.ansiz(at + suffixOffset, end);
  // Offset 0 means there is no suffix; without this the structure's own first bytes would be taken
  // as text.
  if (suffixOffset == 0 && !wide) suffix.clear();
  if (flags & kVolumeAndLocalPath) {
    std::u16string local = wide && in.u32(at + 28) != 0 ? in.widez(at + in.u32(at + 28), end)
                                                        : in.ansiz(at + localOffset, end);
    // An empty local path falls through to the network share.
    if (!local.empty()) return suffix.empty() ? local : joinPath(local, suffix);
  }
  if ((flags & kNetworkAndSuffix) && networkOffset != 0) {
    // The network block has its own size and its offsets count from `net`; it must end inside the
    // link information.
    size_t net = at + networkOffset;
    DWORD netSize = in.u32(net);
    if (netSize < 0x14 || net + netSize > end) return {};
    DWORD nameOffset = in.u32(net + 8);
    // A name offset above 0x14 shows that the block's header is long enough to hold the UTF-16
    // name offset at 20.
    std::u16string share = nameOffset > 0x14 && in.u32(net + 20) != 0 ? in.widez(net + in.u32(net + 20), net + netSize)
                                                                        : in.ansiz(net + nameOffset, net + netSize);
    if (!share.empty()) return joinPath(share, suffix);
  }
  return {};
}

// A relative target ("..\docs\a.txt") taken against the shortcut's folder, "." and ".." resolved
// as text without climbing above the folder's root.
std::u16string resolveRelative(std::u16string_view folder, std::u16string_view relative) {
  // With folder "C:\work\links\" and "..\docs\a.txt", the base becomes "C:\work\links", ".." cuts
  // it to "C:\work", and the other parts make "C:\work\docs\a.txt".
  std::u16string base(folder);
  while (base.size() > 3 && base.back() == u'\\') base.pop_back();
  size_t rootLen = base.size() >= 2 && base[1] == u':' ? 3 : 0;
  size_t start = 0;
  // The `<=` allows a last round with an empty part, which is ignored; start then passes the end
  // and the loop stops.
  while (start <= relative.size()) {
    size_t stop = relative.find(u'\\', start);
    if (stop == std::u16string_view::npos) stop = relative.size();
    std::u16string_view part = relative.substr(start, stop - start);
    if (part == u"..") {
      size_t cut = base.rfind(u'\\');
      if (cut != std::u16string::npos && cut + 1 > rootLen) base.resize(cut + 1 == rootLen ? rootLen : cut);
    } else if (!part.empty() && part != u".") {
      base = joinPath(base, part);
    }
    start = stop + 1;
  }
  return base;
}

// ---- The desktop-entry form ----

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  // Lets hostPathOfUrl tell a malformed escape from a digit of value 0.
  return -1;
}

// A value's escapes (\s \n \t \r \\) undone.
std::string unescapeValue(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    char next = value[++i];
    // A character without a special meaning stands for itself, which also turns a doubled
    // backslash into one.
    out += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
  }
  return out;
}

// Undone by unescapeValue. Line breaks must be escaped because an entry's value ends with its
// line; spaces inside are written plainly.
std::string escapeValue(std::string_view value) {
  std::string out;
  for (char c : value) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else out += c;
  }
  return out;
}

// The host path of a "file:" URL ("file:///a/b%20c" or "file://localhost/a"), or empty.
std::string hostPathOfUrl(std::string_view url) {
  constexpr std::string_view kScheme = "file://";
  // The length is tested first because the view need not end in a NUL; the scheme matches in
  // either case.
  if (url.size() < kScheme.size() || strncasecmp(url.data(), kScheme.data(), kScheme.size()) != 0) return {};
  url.remove_prefix(kScheme.size());
  if (url.substr(0, 9) == "localhost") url.remove_prefix(9);
  if (url.empty() || url.front() != '/') return {};
  std::string path;
  for (size_t i = 0; i < url.size(); ++i) {
    int hi = 0, lo = 0;
    // "%20" gives hi 2 and lo 0, joined to 0x20, a space. A '%' without two hex digits behind it
    // is copied as it stands.
    if (url[i] == '%' && i + 2 < url.size() && (hi = hexDigit(url[i + 1])) >= 0 && (lo = hexDigit(url[i + 2])) >= 0) {
      path += static_cast<char>(hi << 4 | lo);
      i += 2;
    } else if (url[i] == '?' || url[i] == '#') {
      // An unescaped '?' or '#' ends the path; "%3F" was decoded by the branch above and stays
      // part of the name.
      break;
    } else {
      path += url[i];
    }
  }
  // "%00" can put a NUL into the path, and a C string would end there and name another file, so
  // the whole URL is refused.
  if (path.find('\0') != std::string::npos) return {};
  return path;
}

std::string urlOfHostPath(std::string_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  // The bytes must be unsigned, both for isalnum and so that c >> 4 stays within 0 to 15. A
  // two-byte UTF-8 letter becomes two escapes: C3 A9 gives "%C3%A9".
  for (unsigned char c : path) {
    if (isalnum(c) || strchr("/-._~!$&'()*+,;=:@", c) != nullptr) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  return url;
}

// Values with the entry's backslash escapes undone; the URL still has its percent escapes, which
// hostPathOfUrl decodes.
struct DesktopLink {
  std::string url;
  std::string comment;
};

// The Link entry's URL and comment of the main group, or false when the text is not a Link entry.
bool readDesktopEntry(std::string_view text, DesktopLink& out) {
  // A UTF-8 byte order mark would otherwise hide the '[' of the first group.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  bool inMain = false, isLink = false, sawMain = false;
  while (!text.empty()) {
    size_t stop = text.find('\n');
    std::string_view line = text.substr(0, stop);
    text.remove_prefix(stop == std::string_view::npos ? text.size() : stop + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      if (sawMain) break;  // only the first group is the entry
      inMain = line == "[Desktop Entry]";
      // The first group must be the entry itself, so a file that opens with another group is
      // refused.
      if (!inMain) return false;
      sawMain = true;
      continue;
    }
    // A key before the first group header also means this is not a desktop entry.
    if (!inMain) return false;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
    while (!key.empty() && key.back() == ' ') key.remove_suffix(1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    // Keys match exactly, so a translated "Comment[de]" is ignored; when a key is repeated, its
    // last line wins.
    if (key == "Type") isLink = value == "Link";
    else if (key == "URL") out.url = unescapeValue(value);
    else if (key == "Comment") out.comment = unescapeValue(value);
  }
  // Judged after the loop because Type may come after URL.
  return sawMain && isLink;
}

// A text that is too long is cut and still reported as S_OK: "notes" with cch 4 gives "not" and
// the terminator.
HRESULT copyOut(const std::u16string& text, LPWSTR buffer, int cch) {
  if (buffer == nullptr || cch <= 0) return HresultFromWin32(ERROR_INVALID_PARAMETER);
  size_t n = std::min(text.size(), static_cast<size_t>(cch - 1));
  std::memcpy(buffer, text.data(), n * sizeof(WCHAR));
  buffer[n] = 0;
  return S_OK;
}

}  // namespace

// Stores the text unchecked, null counting as empty. Save is what maps the path to the host, and
// it refuses an empty one.
HRESULT IShellLinkW::SetPath(LPCWSTR path) {
  path_ = path != nullptr ? path : u"";
  return S_OK;
}
HRESULT IShellLinkW::SetDescription(LPCWSTR text) {
  description_ = text != nullptr ? text : u"";
  return S_OK;
}
// Kept in memory for GetWorkingDirectory; Save writes no line for it, nor for the arguments.
HRESULT IShellLinkW::SetWorkingDirectory(LPCWSTR folder) {
  folder_ = folder != nullptr ? folder : u"";
  return S_OK;
}
HRESULT IShellLinkW::SetArguments(LPCWSTR arguments) {
  arguments_ = arguments != nullptr ? arguments : u"";
  return S_OK;
}

HRESULT IShellLinkW::GetPath(LPWSTR buffer, int cch, WIN32_FIND_DATAW* data, DWORD) {
  // The find data is reset and then receives the target's last name component; the file itself is
  // not looked at.
  if (data != nullptr) {
    *data = WIN32_FIND_DATAW{};
    size_t cut = path_.rfind(u'\\');
    std::u16string name = path_.substr(cut == std::u16string::npos ? 0 : cut + 1);
    copyOut(name, data->cFileName, MAX_PATH);
  }
  HRESULT hr = copyOut(path_, buffer, cch);
  // An empty path still leaves a terminated empty string in the buffer, but answers 1 instead of
  // S_OK.
  return hr == S_OK && path_.empty() ? 1 /* S_FALSE */ : hr;
}
HRESULT IShellLinkW::GetDescription(LPWSTR buffer, int cch) { return copyOut(description_, buffer, cch); }
HRESULT IShellLinkW::GetWorkingDirectory(LPWSTR buffer, int cch) { return copyOut(folder_, buffer, cch); }
HRESULT IShellLinkW::GetArguments(LPWSTR buffer, int cch) { return copyOut(arguments_, buffer, cch); }

// Old values are dropped before parsing, so a failed load does not bring them back. The header
// decides between the two forms; `folder` matters just for a binary link with a relative target.
HRESULT IShellLinkW::LoadFromBytes(std::string_view bytes, std::u16string_view folder) {
  *this = IShellLinkW{};
  Bytes in(bytes);
  if (in.size() >= kHeaderSize && in.u32(0) == kHeaderSize && std::memcmp(bytes.data() + 4, kLinkClassId, 16) == 0) {
    DWORD flags = in.u32(0x14);
    size_t at = kHeaderSize;
    // The list is skipped unread by its 16-bit length plus the 2 bytes of that length. A length
    // leading out of the file is caught by the range checks of the later reads.
    if (flags & kHasIdList) at += 2 + in.u16(at);
    if (flags & kHasLinkInfo) {
      if (!in.has(at, 4)) return E_SHELLLINK_FORMAT;
      path_ = linkInfoTarget(in, at);
      // Skips by the structure's own size even when no target was found in it, since a relative
      // path may still follow.
      at += in.u32(at);
    }
    bool unicode = (flags & kIsUnicode) != 0;
    std::u16string relative;
    // The table follows the file's order. A text that is present must be read even if it is not
    // wanted, as its length tells where the next begins; the icon location is therefore read and
    // dropped.
    const std::pair<DWORD, std::u16string*> strings[] = {{kHasName, &description_},
                                                         {kHasRelativePath, &relative},
                                                         {kHasWorkingDir, &folder_},
                                                         {kHasArguments, &arguments_},
                                                         {kHasIconLocation, nullptr}};
    for (const auto& [flag, target] : strings) {
      std::u16string text;
      if ((flags & flag) && !in.counted(at, unicode, text)) return E_SHELLLINK_FORMAT;
      if (target != nullptr) *target = std::move(text);
    }
    // The relative path is a fallback for when the link information named no target.
    if (path_.empty() && !relative.empty()) path_ = resolveRelative(folder, relative);
    return path_.empty() ? E_SHELLLINK_FORMAT : S_OK;
  }
  DesktopLink entry;
  if (!readDesktopEntry(bytes, entry)) return E_SHELLLINK_FORMAT;
  std::string host = hostPathOfUrl(entry.url);
  if (host.empty()) return E_SHELLLINK_FORMAT;
  path_ = hostToDrivePath(host);
  description_ = utf8ToWide(entry.comment);
  size_t cut = path_.rfind(u'\\');
  // The entry has no working folder, so the target's own is taken with its final separator:
  // "C:\a\b.txt" gives "C:\a\".
  if (cut != std::u16string::npos) folder_ = path_.substr(0, cut + 1);
  return S_OK;
}

HRESULT IShellLinkW::Load(LPCWSTR path, DWORD) {
  HostPath host;
  if (DWORD err = pathToHost(path, host); err != 0) return HresultFromWin32(err);
  int fd = open(host.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return HresultFromWin32(errorAt(errno, host.path));
  struct stat st {};
  std::string bytes;
  DWORD err = 0;
  if (fstat(fd, &st) != 0) {
    err = errorAt(errno, host.path);
  } else if (S_ISDIR(st.st_mode)) {
    // Opening a folder for reading succeeds on Linux, so it has to be recognised here.
    err = ERROR_ACCESS_DENIED;
  } else if (static_cast<uint64_t>(st.st_size) > kMaxLinkFile) {
    err = ERROR_FILE_CORRUPT;
  } else {
    char chunk[8192];
    ssize_t got;
    // The size is tested again while reading, as a file may grow or deliver more than fstat
    // reported; reading stops after the chunk that passes the limit.
    while (bytes.size() <= kMaxLinkFile && (got = read(fd, chunk, sizeof chunk)) != 0) {
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        err = errorAt(errno, host.path);
        break;
      }
      bytes.append(chunk, static_cast<size_t>(got));
    }
  }
  close(fd);
  if (err != 0) return HresultFromWin32(err);
  std::u16string folder(path);
  size_t cut = folder.rfind(u'\\');
  // "C:\links\a.lnk" leaves "C:\links\", the base for a relative target; a path without a
  // separator leaves nothing.
  folder.resize(cut == std::u16string::npos ? 0 : cut + 1);
  return LoadFromBytes(bytes, folder);
}

// Writes the entry to a new file beside the link, flushes it and renames it over the link, so a
// reader finds either the old file or the complete new one.
HRESULT IShellLinkW::Save(LPCWSTR path, BOOL) {
  if (path_.empty() || path == nullptr) return HresultFromWin32(ERROR_INVALID_PARAMETER);
  HostPath target, link;
  if (DWORD err = pathToHost(path_.c_str(), target); err != 0) return HresultFromWin32(err);
  if (DWORD err = pathToHost(path, link); err != 0) return HresultFromWin32(err);
  std::u16string name(path);
  // Without a separator rfind gives npos, and npos + 1 wraps to 0, so nothing is erased.
  name.erase(0, name.rfind(u'\\') + 1);
  // "Report.LNK" is shown as "Report"; a name that is just ".lnk" is kept.
  if (size_t dot = name.rfind(u'.'); dot != std::u16string::npos && dot > 0 && _wcsicmp(name.c_str() + dot, u".lnk") == 0)
    name.resize(dot);
  std::string text = "[Desktop Entry]\nType=Link\nName=" + escapeValue(wideToUtf8(name)) + "\n";
  if (!description_.empty()) text += "Comment=" + escapeValue(wideToUtf8(description_)) + "\n";
  text += "URL=" + urlOfHostPath(target.path) + "\n";

  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = fileimpl::tempNameBeside(link.path);
    // O_EXCL refuses a name that is already taken, and the loop then asks for another, up to 16
    // times. Other errors end it at once.
    fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) return HresultFromWin32(errorAt(errno, link.path, ErrnoOp::CreateNew));
  DWORD err = 0;
  // One write may store just part of the text, so `done` counts what has gone out.
  for (size_t done = 0; done < text.size() && err == 0;) {
    ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) err = errorAt(errno, link.path);
    else done += static_cast<size_t>(put);
  }
  // The data must reach the disk before the rename, or a crash could leave the link's name on an
  // incomplete file. EINVAL means this file cannot be synced and is let pass.
  if (err == 0 && fsync(fd) != 0 && errno != EINVAL) err = errorAt(errno, link.path);
  // The descriptor is closed after an error too, and close can itself report a late write error;
  // the first error is the one kept.
  if (close(fd) != 0 && err == 0) err = errorAt(errno, link.path);
  if (err == 0 && rename(tmp.c_str(), link.path.c_str()) != 0) err = errorAt(errno, link.path, ErrnoOp::NameChange);
  // On failure the temporary file goes and an existing link stays as it was.
  if (err != 0) unlink(tmp.c_str());
  return HresultFromWin32(err);
}
