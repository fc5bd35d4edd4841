// The "LOG FTP/MTP:" dialog: an FTP or FTPS site, a phone or camera, or a network share on a
// free drive letter; the certificate box and the network messages of the FTP layer.
#include "commands/macros.h"
#include "commands/remotesite.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "commands/logdisk.h"
#include "core/histfile.h"
#include "core/neighbours.h"
#include "fs/ftp.h"
#include "fs/pathsvc.h"
#include "fs/remote.h"
#include "platform/heap.h"
#include "platform/message.h"
#include "platform/pathmap.h"
#include "platform/threads.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/questions.h"
#include "ui/screen.h"

namespace {

constexpr WORD kSiteFieldColumn = 13;

// The keystroke log gets the site in its display form: the field's keys are not logged, and its
// text may hold a password.
void logSiteText(const WCHAR* shown) {
  if (gKeyLog.fOpen && gCommandHooks.keyLogRecorder) gCommandHooks.keyLogRecorder(3, 0, 0, wideToUtf8(shown).c_str());
}
constexpr WORD kOkColumn = 61;
constexpr WORD kCancelColumn = 69;
constexpr int kPasswordWidth = 59;
constexpr int kShareUserWidth = 39;
constexpr const WCHAR* kOkLabel = u"\u25C4\u2500\u2518 OK";

// The thread the dialog draws on: the certificate box is drawn there only.
std::atomic<DWORD> gdwScreenThread{0};

// A wide buffer that is cleared when it goes (passwords and the texts that may hold one).
struct SecretText {
  std::vector<WCHAR> chars;
  explicit SecretText(size_t n) : chars(n, 0) {}
  ~SecretText() { SecureZeroMemory(chars.data(), chars.size() * sizeof(WCHAR)); }
  WCHAR* data() { return chars.data(); }
  void clear() { SecureZeroMemory(chars.data(), chars.size() * sizeof(WCHAR)); }
};

// QDRFTP.CRT beside QDR.HST, else beside the program.
void certStorePath(WCHAR* out) {
  std::u16string folder;
  if (gszHistFile[0]) {
    folder = gszHistFile;
    size_t slash = folder.find_last_of(u"\\/");
    folder.resize(slash == std::u16string::npos ? 0 : slash + 1);
  } else {
    folder = gszProgramDir;
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  }
  std::u16string path = folder + u"QDRFTP.CRT";
  if (path.size() > 259) path.clear();  // no file rather than another one
  wcscpy(out, path.c_str());
}

void putLabel(WORD col, WORD hotLength, KEYCODE key, const WCHAR* text) {
  uiPutKeyLabel(gyMsg, col, 0, hotLength, key, text);
}

// A field of `width` blanks edited at (row, col); the text without its trailing blanks goes to
// `out`. The ending key.
KEYCODE editField(WORD row, WORD col, int width, char inputClass, WORD kind, WORD help, SecretText& out) {
  SecretText field(static_cast<size_t>(width) + 3);
  std::fill(field.data(), field.data() + width, u' ');
  int offer = inputClass == '*' ? 1 : 0;
  KEYCODE key = EditInputLine(row, col, field.data(), inputClass, kind, inputClass == '*' ? 1 : 2, 0, offer, 0, help);
  size_t n = wcsnlen(field.data(), static_cast<size_t>(width) + 2);
  while (n && field.data()[n - 1] == u' ') --n;
  out.clear();
  std::copy(field.data(), field.data() + std::min(n, out.chars.size() - 1), out.data());
  return key;
}

// "Password for TEXT:" on the second prompt row and a masked field after it: false on Esc.
bool askPassword(const WCHAR* forText, SecretText& password) {
  uiClearHotSpots(1);
  putLabel(kOkColumn, 3, KEY_ENTER, kOkLabel);
  putLabel(kCancelColumn, 3, KEY_ESC, u"Esc Cancel");
  std::u16string prompt = qformat(u"Password for %.60s:", forText);
  conPutTextW(gyCmd2, 1, prompt.c_str(), gAttrFrames);
  KEYCODE key = editField(gyCmd2, WORD(1 + prompt.size() + 2), kPasswordWidth, '*', 0, 0, password);
  if (key == KEY_ESC) password.clear();
  return key != KEY_ESC;
}

// The provider's message, else the system's text for the code: line ends become blanks, and
// trailing blanks go.
std::u16string failureText(const WCHAR* message, DWORD error) {
  std::u16string text(message ? message : u"");
  if (text.empty()) {
    WCHAR system[301] = {0};
    FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, system, 300,
                   nullptr);
    text = system;
  }
  std::replace(text.begin(), text.end(), u'\r', u' ');
  std::replace(text.begin(), text.end(), u'\n', u' ');
  text.erase(text.find_last_not_of(u' ') + 1);
  return text;
}

void showConnecting(const WCHAR* what) {
  uiClearHotSpots(1);
  conPutTextW(gyCmd1, 0, qformat(u"Connecting to %.200s ...", what).c_str(), gAttrFrames);
}

// The letter of a drive whose root is the mount of a share the system has mounted, or 0.
WCHAR mountedShareLetter(const WCHAR* path) {
  HostPath host;
  if (pathToHost(path, host) != 0) return 0;
  std::string mount = host.path.substr(0, host.rootLen);
  DWORD used = GetLogicalDrives();
  for (int i = 0; i < 26; ++i)
    if ((used & (1u << i)) && drvHostRoot(WCHAR(u'A' + i)) == mount) return WCHAR(u'A' + i);
  return 0;
}

bool isRefusal(DWORD error) {
  // Access denied, invalid password, logon failure, account restriction, bad user name.
  return error == ERROR_ACCESS_DENIED || error == 86 || error == 1326 || error == 1327 || error == 2202;
}

}  // namespace

int AskTrustCertificate(const WCHAR* host, const WCHAR* subject, const WCHAR* issuer, const WCHAR* fingerprint,
                        const WCHAR* reason) {
  if (GetCurrentThreadId() != gdwScreenThread) return 0;  // another thread never draws
  int c = gnCols / 2;
  WORD left = WORD(c - 38), right = WORD(c + 38), text = WORD(c - 34);
  CHAR_INFO* saved = conSaveRect(8, left, 16, right);
  conClearBox(8, left, 16, right, gAttrBar);
  conClearBox(9, WORD(c - 36), 15, WORD(c + 36), gAttrNormal);
  conPutTextW(9, text, qformat(u"The certificate of %.50s is not trusted:", host).c_str(), gAttrNormal);
  conPutTextW(10, text, qformat(u"%.68s", reason).c_str(), gAttrNormal);
  conPutTextW(11, text, qformat(u"Issued to %.26s by %.26s", subject, issuer).c_str(), gAttrNormal);
  conPutTextW(12, text, qformat(u"SHA-1 %.62s", fingerprint).c_str(), gAttrNormal);
  conPutText(14, text, "A Accept this time    S Accept and save    Esc Refuse", gAttrNormal);
  // The clock thread reads the keyboard while busy: the box takes it back for its answer.
  bool busy = gfBusy != 0;
  if (busy) SetBusy(0);
  uiBeep();
  KEYCODE key;
  do key = kbdGetKey(0, 1);
  while (key != 'A' && key != 'S' && key != KEY_ESC);
  if (busy) SetBusy(1);
  if (saved) conRestoreRect(8, left, 16, right, saved);
  return key == 'S' ? 2 : key == 'A' ? 1 : 0;
}

KEYCODE ShowNetMessage(const WCHAR* text) { return ShowErrorTextW(0, text); }

int MapNetworkShare(WCHAR* path) {
  std::replace(path, path + wcslen(path), u'/', u'\\');
  for (size_t n = wcslen(path); n > 2 && path[n - 1] == u'\\'; --n) path[n - 1] = 0;
  const WCHAR* server = path + 2;
  const WCHAR* slash = server[0] && server[0] != u'\\' ? wcschr(server, u'\\') : nullptr;
  if (!slash || slash[1] == 0 || slash[1] == u'\\') {
    ShowErrorTextW(0, u"Not a share - \\\\server\\share[\\path]");
    return -1;
  }
  if (WCHAR mounted = mountedShareLetter(path)) {
    ListDriveLetters(0);
    return mounted;
  }
  char letter = rdrvFreeDriveLetter();
  if (!letter) {
    ShowErrorTextW(0, u"No drive letter is free");
    return 0;
  }
  SecretText user(kShareUserWidth + 1), password(kPasswordWidth + 1);
  for (;;) {
    showConnecting(path);
    SetBusy(1);
    WCHAR message[301];
    bool credentials = user.data()[0] != 0;
    DWORD error = MapNetworkDrive(WCHAR(letter), path, credentials ? user.data() : nullptr,
                                  credentials ? password.data() : nullptr, message);
    SetBusy(0);
    password.clear();
    if (error == 0) {
      ListDriveLetters(0);
      return letter;
    }
    if (!isRefusal(error)) {
      std::u16string text = failureText(message, error);
      ShowErrorTextW(0, qformat(u"%.80s: %.200s", path, text.c_str()).c_str());
      return -1;
    }
    uiClearHotSpots(1);
    putLabel(kOkColumn, 3, KEY_ENTER, kOkLabel);
    putLabel(kCancelColumn, 3, KEY_ESC, u"Esc Cancel");
    std::u16string prompt = qformat(u"%.60s refused - user:", path);
    conPutTextW(gyCmd1, 0, prompt.c_str(), gAttrFrames);
    KEYCODE key = editField(gyCmd1, WORD(prompt.size() + 1), kShareUserWidth, 'x', 0, 0, user);
    if (key == KEY_ESC || !user.data()[0]) return 0;
    if (!askPassword(user.data(), password)) return 0;
  }
}

int LogRemoteSiteDialog(WCHAR* siteText) {
  gdwScreenThread = GetCurrentThreadId();
  WCHAR store[260];
  certStorePath(store);
  ftpSetCertStore(store);
  uiClearHotSpots(1);
  conPutText(gyCmd1, 0, "LOG FTP/MTP:", gAttrFrames);
  conPutTextW(gyCmd2, 2, u"ftp://[user@]host[:port][/path]  ftpes://  ftps://  mtp://[phone]  \\\\server\\share[\\path]",
              gAttrFrames);
  putLabel(42, 1, KEY_UP, u"\u2191 History");
  putLabel(60, 2, KEY_F1, u"F1 Help");
  putLabel(kCancelColumn, 3, KEY_ESC, u"Esc Cancel");

  int width = gnCols - 14;
  SecretText field(static_cast<size_t>(width) + 3);
  std::fill(field.data(), field.data() + width, u' ');
  size_t offered = std::min<size_t>(wcslen(siteText), static_cast<size_t>(std::max(gnCols - 15, 0)));
  std::copy(siteText, siteText + offered, field.data());
  SecureZeroMemory(siteText, 1025 * sizeof(WCHAR));
  KEYCODE key = EditInputLine(gyCmd1, kSiteFieldColumn, field.data(), 'x', HIST_FTPSITE, 2, 0, 1, 0, HELP_TOPIC_LOG_PROMPT);
  if (key != KEY_ENTER) return 0;
  size_t n = wcsnlen(field.data(), static_cast<size_t>(width) + 2);
  while (n && field.data()[n - 1] == u' ') --n;
  field.data()[n] = 0;
  const WCHAR* text = field.data();
  if (n == 0) return 0;

  if ((text[0] == u'\\' && text[1] == u'\\') || (text[0] == u'/' && text[1] == u'/')) {
    logSiteText(text);
    wcsncpy(siteText, text, 1024);
    siteText[1024] = 0;
    int letter = MapNetworkShare(siteText);
    if (letter >= 0) siteText[0] = 0;
    return std::max(letter, 0);
  }

  bool phone = rdrvIsMtpUrl(text);
  std::vector<WCHAR> display(FTP_DISPLAY_CHARS, 0);
  if (phone) {
    wcsncpy(display.data(), text, FTP_DISPLAY_CHARS - 1);
  } else {
    if (!ftpParseUrl(text, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr)) {
      ShowErrorTextW(0, u"Not an FTP site - ftp://[user@]host[:port][/path]");
      wcsncpy(siteText, text, 1024);
      siteText[1024] = 0;
      return 0;
    }
    ftpDisplayUrl(text, display.data());
    if (wcscmp(display.data(), text) != 0) {
      histRemoveFtpSite(text);
      histAddItem(HIST_FTPSITE, display.data());
    }
  }

  logSiteText(display.data());

  SecretText password(kPasswordWidth + 1);
  if (!phone && ftpUrlNeedsPassword(text) && !askPassword(display.data(), password)) return 0;

  char letter = rdrvFreeDriveLetter();
  if (!letter) {
    ShowErrorTextW(0, u"No drive letter is free");
    return 0;
  }
  showConnecting(display.data());
  SetBusy(1);
  WCHAR message[301] = {0};
  DWORD error = rdrvMount(letter, text, password.data()[0] ? password.data() : nullptr, message);
  SetBusy(0);
  password.clear();
  field.clear();
  if (error == 0) {
    ListDriveLetters(0);
    return letter;
  }
  std::u16string why = failureText(message, error);
  ShowErrorTextW(0, qformat(phone ? u"%.300s" : u"FTP %.300s", why.c_str()).c_str());
  wcsncpy(siteText, display.data(), 1024);
  siteText[1024] = 0;
  return 0;
}
