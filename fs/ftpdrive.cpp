// FTP drives: the address grammar and its display form, opening a site as a drive, the provider
// table, and the trusted-certificate file with the decision that consults it.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fs/ftp.h"
#include "fs/ftpsession.h"
#include "fs/pathsvc.h"
#include "fs/remote.h"
#include "platform/heap.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

// The host path of the trusted-certificate file is derived from this on each use. An empty first
// character means that no store is set, so nothing is looked up or saved.
WCHAR gszCertStore[260];

namespace {

using View = std::u16string_view;
constexpr size_t npos = View::npos;
// Counted in UTF-8 bytes, not in characters: percentDecode applies it to the decoded bytes and
// again to the text they read as.
constexpr size_t kMaxDecodedBytes = 2044;
constexpr size_t kMaxCertLine = 511;

// A parsed address. The password is cleared when the record goes.
struct SiteAddress {
  int mode = 1;
  // User, password and path are held decoded; the host is held as written, without its brackets.
  std::u16string user, password, host, path;
  // Stays 0 until an address names a port; parseAddress then fills in the default of the scheme,
  // and portNamed remembers which case it was.
  int port = 0;
  bool portNamed = false;
  // Doing this in the destructor covers every early return of the functions that hold a parsed
  // address.
  ~SiteAddress() {
    if (!password.empty()) SecureZeroMemory(password.data(), password.size() * sizeof(WCHAR));
  }
};

// Gives -1 for anything that is no hex digit, which percentDecode tests before it combines two
// digits.
int hexValue(WCHAR c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// %XX escapes into their bytes, everything else into its UTF-8; the bytes read as UTF-8. False
// when the bytes or the result would not fit, or hold a NUL.
bool percentDecode(View in, size_t maxChars, std::u16string& out) {
  // Bytes are gathered first and read as text only at the end, because one character may be spread
  // over several escapes: %C3%A9 is a single letter.
  std::string bytes;
  size_t run = 0;  // start of the pending text without escapes
  // Plain text is converted in whole runs, not character by character, since the two halves of a
  // surrogate pair only make valid UTF-8 together.
  auto flush = [&](size_t end) {
    if (end > run) bytes += wideToUtf8(in.substr(run, end - run));
  };
  for (size_t i = 0; i < in.size(); ++i) {
    // A percent sign without two hex digits after it is ordinary text, so "100%" stays as it is.
    if (in[i] != u'%' || i + 2 >= in.size() || hexValue(in[i + 1]) < 0 || hexValue(in[i + 2]) < 0) continue;
    flush(i);
    bytes += static_cast<char>(hexValue(in[i + 1]) * 16 + hexValue(in[i + 2]));
    // For "a%2Fb" the escape is found at 1: "a" is flushed, "/" is added, i moves to 3 and the
    // next run starts at 4, so the last flush adds "b".
    i += 2;
    run = i + 1;
  }
  flush(in.size());
  // A %00 would end the text early: such an address names nothing.
  bool fits = bytes.size() <= kMaxDecodedBytes && bytes.find('\0') == std::string::npos;
  if (fits) out = utf8ToWide(bytes);
  SecureZeroMemory(bytes.data(), bytes.size());
  // maxChars is compared with the decoded length, so an escape counts as what it stands for and
  // not as three characters.
  if (!fits || out.size() > maxChars) return false;
  // Bytes that are not UTF-8 read as U+FFFD, which takes three: the limit holds for the text as
  // it reads, so that the display form, which writes that text, reads back.
  std::string reads = wideToUtf8(out);
  fits = reads.size() <= kMaxDecodedBytes;
  SecureZeroMemory(reads.data(), reads.size());
  return fits;
}

bool isBlank(WCHAR c) { return c == u' ' || c == u'\t'; }

// The decimal number at the start of `text` (0 when there is none); false when it is negative or
// above 65535.
bool readPort(View text, int* port) {
  size_t i = 0;
  while (i < text.size() && isBlank(text[i])) ++i;
  // The sign is skipped here and judged after the digits: "-0" passes as 0, "-5" is refused.
  bool negative = i < text.size() && text[i] == u'-';
  if (negative || (i < text.size() && text[i] == u'+')) ++i;
  long value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    // Checking after each digit also keeps the value from overflowing, however many digits follow.
    if (value > 65535) return false;
  }
  if (negative && value > 0) return false;
  *port = static_cast<int>(value);
  // What follows the digits is ignored, and no digits at all give 0, which parseAddress takes as
  // "no port named".
  return true;
}

struct Scheme {
  const WCHAR* text;
  int mode;
  int port;
};
constexpr Scheme kSchemes[] = {{u"ftp://", 1, 21}, {u"ftpes://", 2, 21}, {u"ftps://", 3, 990}};

const Scheme& schemeOfMode(int mode) {
  for (const Scheme& s : kSchemes)
    if (s.mode == mode) return s;
  return kSchemes[0];
}

// Splits the address from the left: scheme, user and password, host and port, path. On false the
// record may be partly filled and must not be used.
bool parseAddress(const WCHAR* url, SiteAddress& a) {
  if (!url) return false;
  while (isBlank(*url)) ++url;
  View rest(url);
  bool schemed = false;
  for (const Scheme& s : kSchemes) {
    size_t n = wcslen(s.text);
    if (_wcsnicmp(url, s.text, n) == 0) {
      a.mode = s.mode;
      rest.remove_prefix(n);
      schemed = true;
      break;
    }
  }
  // Any other scheme is refused here; otherwise "http" would be taken for a host name.
  if (!schemed && rest.find(u"://") != npos) return false;

  size_t slash = rest.find(u'/');
  size_t limit = slash == npos ? rest.size() : slash;
  // The last @ before the first slash ends the user part, so "a@b@host/x@y" has the user "a@b" and
  // the @ in the path is left alone. The test of limit keeps limit - 1 from wrapping round when
  // nothing stands before the slash.
  size_t at = limit ? rest.rfind(u'@', limit - 1) : npos;
  if (at != npos) {
    View userPart = rest.substr(0, at);
    // The first colon separates the two, so a password may contain colons: "u:p:q" is user "u"
    // with password "p:q". The split comes before decoding, so an escaped colon stays part of the
    // user name.
    size_t colon = userPart.find(u':');
    if (!percentDecode(userPart.substr(0, colon), FTP_USER_CHARS - 1, a.user)) return false;
    if (colon != npos && !percentDecode(userPart.substr(colon + 1), FTP_USER_CHARS - 1, a.password)) return false;
    rest.remove_prefix(at + 1);
  }

  // Searched again because removing the user part has shifted every position in rest.
  slash = rest.find(u'/');
  View hostPart = rest.substr(0, slash);
  View portText;
  bool hasPort = false;
  // Inside brackets colons belong to the host; after the closing one only a port may follow.
  if (!hostPart.empty() && hostPart[0] == u'[') {
    size_t close = hostPart.find(u']');
    if (close == npos) return false;
    a.host = hostPart.substr(1, close - 1);
    View after = hostPart.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != u':') return false;
      portText = after.substr(1);
      hasPort = true;
    }
  } else {
    size_t colon = hostPart.find(u':');
    a.host = hostPart.substr(0, colon);
    if (colon != npos) {
      portText = hostPart.substr(colon + 1);
      hasPort = true;
    }
  }
  while (!a.host.empty() && isBlank(a.host.back())) a.host.pop_back();
  if (a.host.empty() || a.host.size() > FTP_HOST_CHARS - 1) return false;
  if (hasPort && !readPort(portText, &a.port)) return false;
  // ":0" and a bare ":" count as no port. A port equal to the default still counts as named, so
  // the display form keeps it.
  a.portNamed = a.port != 0;
  if (!a.portNamed) a.port = schemeOfMode(a.mode).port;

  if (slash != npos) {
    // The slash itself belongs to the path. Trailing slashes and blanks go before the path's own
    // limit is tested and so do not count towards it: "/pub//" becomes "/pub", while "/" stays.
    if (!percentDecode(rest.substr(slash), FTP_DISPLAY_CHARS, a.path)) return false;
    while (a.path.size() > 1 && (a.path.back() == u'/' || isBlank(a.path.back()))) a.path.pop_back();
    if (a.path.size() > FTP_PATH_CHARS - 1) return false;
  }
  return true;
}

// The target needs room for the text and its terminator, which callers ensure through the limits
// checked beforehand. A null target means that the caller does not want this part.
void copyOut(const std::u16string& from, WCHAR* to) {
  if (!to) return;
  std::copy(from.begin(), from.end(), to);
  to[from.size()] = 0;
}

// The characters that would read differently in an address are written as escapes.
std::u16string escaped(const std::u16string& text, View special) {
  std::u16string out;
  for (WCHAR c : text) {
    if (special.find(c) == npos) {
      out += c;
      continue;
    }
    // High digit first, so "@" (0x40) becomes %40. Two digits are enough because the callers pass
    // only ASCII characters as special.
    static const char hex[] = "0123456789ABCDEF";
    out += u'%';
    out += static_cast<WCHAR>(hex[(c >> 4) & 15]);
    out += static_cast<WCHAR>(hex[c & 15]);
  }
  return out;
}

// Builds the address without the password, in a form that parseAddress splits the same way again.
// The host must not be empty, which parseAddress guarantees.
std::u16string displayOf(const SiteAddress& a) {
  std::u16string out = schemeOfMode(a.mode).text;
  if (!a.user.empty()) out += escaped(a.user, u"%:@/") + u"@";
  // Brackets for an IPv6 address, and for any host that would read as one without them.
  if (a.host.find(u':') != npos || a.host[0] == u'[') out += u"[" + a.host + u"]";
  else out += a.host;
  if (a.portNamed) out += u":" + utf8ToWide(std::to_string(a.port));
  // Only the percent sign needs an escape here: after the first slash, colons and @ no longer
  // separate anything.
  out += escaped(a.path, u"%");
  return out;
}

// ---- The trusted-certificate file ----

std::string trimmed(std::string_view line) {
  // Only the end is trimmed; a line that starts with a blank keeps it and so matches no entry.
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ' || line.back() == '\t'))
    line.remove_suffix(1);
  return std::string(line);
}

bool sameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return tolower(static_cast<unsigned char>(x)) == tolower(static_cast<unsigned char>(y));
         });
}

// False when no store is set or its path has no host form; `out` is written only on success.
bool storeHostPath(std::string& out) {
  if (!gszCertStore[0]) return false;
  HostPath host;
  if (pathToHost(gszCertStore, host) != 0) return false;
  out = host.path;
  return true;
}

// The line goes to the end of the file, which is created for its owner alone if need be. A short
// write or a failing close counts as not saved, so that the caller can tell the user.
bool appendLine(const std::string& hostPath, const std::string& line) {
  int fd = open(hostPath.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::string text = line + "\r\n";
  bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(fd) == 0 && ok;
}

// ---- The provider ----

FTPSESSION* sessionOf(void* ctx) { return static_cast<FTPSESSION*>(ctx); }

// The buffer must hold 300 characters, as longer text is cut at 299 plus the terminator. A null
// text gives an empty message.
void setMessage(WCHAR* message, const char* text) {
  if (!message) return;
  std::u16string wide = utf8ToWide(text ? text : "");
  size_t n = std::min<size_t>(wide.size(), 299);
  std::copy(wide.begin(), wide.begin() + static_cast<ptrdiff_t>(n), message);
  message[n] = 0;
}

}  // namespace

// Every context passed in is the FTPSESSION that ftpConnectDrive stored in pCtx. The initialisers
// go by position, so their order must follow the members of RDRVOPS.
const RDRVOPS gFtpOps = {
    [](void* c) { ftpQuit(sessionOf(c)); },
    [](void* c) { return ftpLastMessage(sessionOf(c)); },
    [](void* c) { return ftpFsName(sessionOf(c)); },
    [](void* c, const WCHAR* folder, RDRVENTRY** entries, DWORD* count) {
      return ftpListFolder(sessionOf(c), folder, entries, count);
    },
    ftpFreeListing,
    [](void* c, const WCHAR* path, HANDLE local, LONGLONG expected, RDRVPROGRESSFN pfn, void* data) {
      return ftpRetrieve(sessionOf(c), path, local, expected, pfn, data);
    },
    [](void* c, const WCHAR* path, HANDLE local, LONGLONG size, RDRVPROGRESSFN pfn, void* data) {
      return ftpStore(sessionOf(c), path, local, size, pfn, data);
    },
    [](void* c, const WCHAR* path) { return ftpDeleteFile(sessionOf(c), path); },
    [](void* c, const WCHAR* path) { return ftpRemoveFolder(sessionOf(c), path); },
    [](void* c, const WCHAR* path) { return ftpCreateFolder(sessionOf(c), path); },
    [](void* c, const WCHAR* from, const WCHAR* to) { return ftpRename(sessionOf(c), from, to); },
    [](void* c, const WCHAR* path, FILETIME ft) { return ftpSetFileTime(sessionOf(c), path, ft); },
    DRIVE_REMOTE,
    7,
    nullptr,
};

// Each output may be null when the caller does not need it. On 0 none of them has been written.
int ftpParseUrl(const WCHAR* pszUrl, WCHAR* pszUser, WCHAR* pszPassword, WCHAR* pszHost, int* pnPort, int* pnMode,
                WCHAR* pszPath) {
  SiteAddress a;
  if (!parseAddress(pszUrl, a)) return 0;
  copyOut(a.user, pszUser);
  copyOut(a.password, pszPassword);
  copyOut(a.host, pszHost);
  copyOut(a.path, pszPath);
  if (pnPort) *pnPort = a.port;
  if (pnMode) *pnMode = a.mode;
  return 1;
}

// 1 only for a named user without a password in the address. An address that cannot be parsed, one
// without a user, and the two customary guest names all give 0.
int ftpUrlNeedsPassword(const WCHAR* pszUrl) {
  SiteAddress a;
  if (!parseAddress(pszUrl, a) || a.user.empty() || !a.password.empty()) return 0;
  return _wcsicmp(a.user.c_str(), u"anonymous") != 0 && _wcsicmp(a.user.c_str(), u"ftp") != 0 ? 1 : 0;
}

void ftpDisplayUrl(const WCHAR* pszUrl, WCHAR* pszOut) {
  SiteAddress a;
  std::u16string text = parseAddress(pszUrl, a) ? displayOf(a) : std::u16string(pszUrl ? pszUrl : u"");
  // Cut to leave room for the terminator, so pszOut must hold FTP_DISPLAY_CHARS characters.
  text.resize(std::min(text.size(), FTP_DISPLAY_CHARS - 1));
  copyOut(text, pszOut);
}

std::u16string ftpAnonymousPassword() {
  const char* setting = getenv("QDR_FTP_ANONYMOUS_PASSWORD");
  // A variable that is set but empty counts as not set.
  return utf8ToWide(setting && *setting ? setting : "guest@");
}

void ftpSetCertStore(const WCHAR* pszStore) {
  wcsncpy(gszCertStore, pszStore, 259);
  // wcsncpy writes no terminator when the source fills all 259 places.
  gszCertStore[259] = 0;
}

// `line` has the form that ftpCheckCertStore builds: host, one space, fingerprint. Case and blanks
// at the end of a stored line do not matter.
bool ftpCertTextHolds(std::string_view text, const std::string& line) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // The carriage return goes before the length test, so it does not count towards the limit;
    // other trailing blanks do.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.size() > kMaxCertLine) continue;  // a line over 511 characters is ignored whole
    if (sameText(trimmed(raw), line)) return true;
  }
  return false;
}

bool ftpCertStoreHolds(const char* pszHostPath, const std::string& line) {
  FILE* f = fopen(pszHostPath, "rbe");
  // A file that cannot be opened, such as one not created yet, is treated as holding no entries.
  if (!f) return false;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  return ftpCertTextHolds(text, line);
}

// Installed by ftpConnectDrive as the session's certificate decision. The store is asked first,
// and the user only when it has no matching line; without a prompt hook the answer is 0, a
// refusal.
int ftpCheckCertStore(FTPSESSION* pSession, const WCHAR* pszSubject, const WCHAR* pszIssuer,
                      const WCHAR* pszFingerprint, const WCHAR* pszReason) {
  std::string line = wideToUtf8(pSession->wszHost) + " " + wideToUtf8(pszFingerprint);
  std::string store;
  bool haveStore = storeHostPath(store);
  if (haveStore && ftpCertStoreHolds(store.c_str(), line)) return 1;
  if (!gFileUpHooks.certPrompt) return 0;
  int answer = gFileUpHooks.certPrompt(pSession->wszHost, pszSubject, pszIssuer, pszFingerprint, pszReason);
  // Only answer 2 with a store set tries to save. A failed save is reported but does not change
  // the answer, so the certificate is still accepted for this session.
  if (answer == 2 && gszCertStore[0] && !(haveStore && appendLine(store, line)) && gFileUpHooks.remoteNotify) {
    std::u16string text = qformat(u"The certificate could not be saved in %s", gszCertStore);
    gFileUpHooks.remoteNotify(text.c_str());
  }
  return answer;
}

// Parses, connects and lists the start folder once before filling in the drive, so a drive is
// handed out only for a folder that can be read. On an error pDrive is left untouched.
DWORD ftpConnectDrive(const WCHAR* pszUrl, const WCHAR* pszPassword, REMOTEDRIVE* pDrive, WCHAR* pszMessage) {
  setMessage(pszMessage, "");
  SiteAddress a;
  if (!parseAddress(pszUrl, a)) return ERROR_BAD_NETPATH;
  if (pszPassword && *pszPassword) {
    if (wcslen(pszPassword) > FTP_USER_CHARS - 1) return ERROR_BAD_NETPATH;
    // The password from the address is wiped before the assignment, which may move the string to
    // another buffer.
    SecureZeroMemory(a.password.data(), a.password.size() * sizeof(WCHAR));
    a.password = pszPassword;
  }
  std::u16string display = displayOf(a);
  const std::u16string& start = a.path;
  int tls = 0;
  if (!ftpBindLibraries(&tls)) return ERROR_NOT_SUPPORTED;
  if (!tls) {
    if (a.mode != 1) return ERROR_NOT_SUPPORTED;
    a.mode = 0;
  }
  FTPSESSION* s = ftpAllocSession();
  if (!s) return ERROR_NOT_ENOUGH_MEMORY;
  copyOut(a.host, s->wszHost);
  copyOut(a.user.empty() ? std::u16string(u"anonymous") : a.user, s->wszUser);
  std::u16string anonymous = a.password.empty() ? ftpAnonymousPassword() : std::u16string();
  // The fallback password comes from a setting of any length, so it is cut to fit the session;
  // a.password has been checked against the same limit.
  copyOut(a.password.empty() ? anonymous.substr(0, FTP_USER_CHARS - 1) : a.password, s->wszPassword);
  SecureZeroMemory(a.password.data(), a.password.size() * sizeof(WCHAR));
  s->dwPort = static_cast<DWORD>(a.port);
  s->dwMode = static_cast<DWORD>(a.mode);
  // Must be set before ftpConnect, whose handshakes may need the decision.
  s->pfnCertDecision = ftpCheckCertStore;
  DWORD err = ftpConnect(s);
  // An address without a path starts in the folder the session reports, which is why this is read
  // after connecting.
  std::u16string folder = start.empty() ? std::u16string(s->wszFolder) : start;
  if (!err) {
    RDRVENTRY* entries = nullptr;
    DWORD count = 0;
    err = ftpListFolder(s, folder.c_str(), &entries, &count);
    if (!err) ftpFreeListing(entries, count);
  }
  if (!err) {
    // A slash in the user name stands as %2F here and the host has none, so a slash after the
    // scheme can only begin the path.
    size_t afterScheme = display.find(u"://") + 3;
    if (display.find(u'/', afterScheme) == npos) display += folder;
    if (display.size() >= std::size(pDrive->wszUrl) || folder.size() >= std::size(pDrive->wszRoot)) {
      snprintf(s->achReply, sizeof s->achReply, "The address is too long for a drive");
      err = ERROR_BAD_NETPATH;
    }
  }
  if (err) {
    // The reply text lives in the session, so it is copied out before ftpQuit ends it.
    setMessage(pszMessage, s->achReply);
    ftpQuit(s);
    return err;
  }
  pDrive->pOps = &gFtpOps;
  // From here the drive owns the session; it is ended through the first entry of gFtpOps.
  pDrive->pCtx = s;
  copyOut(a.host, pDrive->wszLabel);
  copyOut(folder, pDrive->wszRoot);
  copyOut(display, pDrive->wszUrl);
  return 0;
}
