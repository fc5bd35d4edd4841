// The clipboard: the store, and the terminal's and the desktop's clipboards for text.
#include "platform/clipboard.h"

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "platform/spawn.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

// Given to each tool's run separately, as desktopText tries them in turn.
constexpr DWORD kReadLimitMs = 1000;

std::mutex gLock;  // guards everything below
std::condition_variable gFree;
// A flag rather than a held mutex, because the clipboard stays open across several calls while
// gLock is taken only within each.
bool gOpen = false;
// This and gListChanged cover the current opening only: OpenClipboard clears them,
// SetClipboardData sets them, and CloseClipboard sends out only what they mark.
bool gTextChanged = false;
bool gListChanged = false;
bool gDesktopTools = true;
std::map<UINT, std::vector<BYTE>> gStore;
std::vector<HGLOBAL> gHandedOut;  // blocks GetClipboardData gave out, freed at the next change or close

// Needs gLock held. Handles from GetClipboardData are dead after this, so a caller must copy what
// it wants before it empties or closes the clipboard.
void dropHandedOut() {
  for (HGLOBAL h : gHandedOut) GlobalFree(h);
  gHandedOut.clear();
}

HGLOBAL blockOf(const void* bytes, size_t n) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
  if (h) std::memcpy(GlobalLock(h), bytes, n);
  return h;
}

// Takes whole units up to the first null, or all of them when there is none. An odd last byte is
// dropped: 7 bytes give 3 units.
std::u16string storedText() {
  auto it = gStore.find(CF_UNICODETEXT);
  if (it == gStore.end() || it->second.size() < 2) return {};
  std::u16string text(it->second.size() / 2, u'\0');
  std::memcpy(text.data(), it->second.data(), text.size() * 2);
  return text.substr(0, text.find(u'\0'));
}

// The desktop's clipboard text, or false when no tool answered.
bool desktopText(std::u16string& text) {
  if (!gDesktopTools || !procHasGraphicalSession()) return false;
  // The first tool that succeeds decides, even if its text is empty; the later ones are then not
  // run.
  const std::vector<std::vector<std::string>> tools = {
      {"wl-paste", "-n"}, {"xclip", "-o", "-selection", "clipboard"}, {"xsel", "-ob"}};
  std::string out;
  for (const auto& tool : tools) {
    if (!procRunCapture(tool, kReadLimitMs, out)) continue;
    text = utf8ToWide(out);
    return true;
  }
  return false;
}

// The paths of a stored file list.
std::vector<std::u16string> storedFileList() {
  std::vector<std::u16string> paths;
  auto it = gStore.find(CF_HDROP);
  if (it == gStore.end() || it->second.size() < sizeof(DROPFILES)) return paths;
  DROPFILES head;
  std::memcpy(&head, it->second.data(), sizeof head);
  // The offset comes from the block itself, so it must lie past the header and within the block
  // before the subtraction below; otherwise that would wrap around.
  if (head.pFiles < sizeof head || head.pFiles > it->second.size()) return paths;
  std::u16string all((it->second.size() - head.pFiles) / 2, u'\0');
  std::memcpy(all.data(), it->second.data() + head.pFiles, all.size() * 2);
  // An empty string ends the list: "a", null, "b", null, null gives "a" at 0 and "b" at 2, and the
  // null at 4 stops the loop.
  for (size_t at = 0; at < all.size() && all[at];) {
    size_t end = all.find(u'\0', at);
    if (end == std::u16string::npos) end = all.size();
    paths.push_back(all.substr(at, end - at));
    at = end + 1;
  }
  return paths;
}

// A URI list ("file://" and the host path, percent-encoded, one a line) of drive paths.
std::string uriList(const std::vector<std::u16string>& paths) {
  std::string out;
  for (const auto& path : paths) {
    HostPath host;
    if (pathToHost(path.c_str(), host) != 0) continue;
    out += "file://";
    // Taken as unsigned because isalnum is undefined for negative values; it also keeps the hex at
    // two digits. A space becomes "%20".
    for (unsigned char c : host.path) {
      if (std::isalnum(c) || std::strchr("/-._~", c)) {
        out += char(c);
      } else {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", c);
        out += hex;
      }
    }
    out += "\r\n";
  }
  return out;
}

// The terminal gets the text in every case. The desktop gets one form: the URI list if a tool
// starts for it, otherwise the text. Called without gLock, so slow tools don't hold up other
// threads.
void sendOut(const std::u16string& text, const std::string& uris) {
  conCopyToTerminalClipboard(text);
  if (!gDesktopTools || !procHasGraphicalSession()) return;
  if (!uris.empty()) {
    for (const auto& tool : std::vector<std::vector<std::string>>{
             {"wl-copy", "--type", "text/uri-list"}, {"xclip", "-selection", "clipboard", "-t", "text/uri-list"}})
      if (procSpawnDetached(tool, &uris)) return;
  }
  // Host bytes a text holds (a path that is not valid UTF-8) reach the tool as they are.
  std::string bytes = lineToHost(text);
  for (const auto& tool : std::vector<std::vector<std::string>>{
           {"wl-copy"}, {"xclip", "-selection", "clipboard"}, {"xsel", "-ib"}})
    if (procSpawnDetached(tool, &bytes)) return;
}

}  // namespace

BOOL OpenClipboard(HWND) {
  std::unique_lock lock(gLock);
  // The wait gives up gLock, so the holder can get in to close. It does not know which thread
  // holds the clipboard: one that opens it twice without closing waits on itself.
  gFree.wait(lock, [] { return !gOpen; });
  gOpen = true;
  gTextChanged = gListChanged = false;
  return TRUE;
}

BOOL CloseClipboard() {
  std::u16string text;
  std::string uris;
  bool send;
  {
    std::lock_guard lock(gLock);
    if (!gOpen) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    dropHandedOut();
    // EmptyClipboard sets neither flag, so emptying alone sends nothing out.
    send = gTextChanged || gListChanged;
    if (gTextChanged) text = storedText();
    if (gListChanged) {
      std::vector<std::u16string> paths = storedFileList();
      uris = uriList(paths);
      // Without a text, the terminal gets the paths as this system writes them, one a line.
      if (!gTextChanged)
        for (const auto& path : paths) {
          HostPath host;
          text += (pathToHost(path.c_str(), host) == 0 ? utf8ToWide(host.path) : path) + u"\n";
        }
    }
    gOpen = false;
  }
  // One waiter is enough, since only one can have the clipboard open next.
  gFree.notify_one();
  if (send) sendOut(text, uris);
  return TRUE;
}

BOOL EmptyClipboard() {
  std::lock_guard lock(gLock);
  if (!gOpen) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  dropHandedOut();
  gStore.clear();
  return TRUE;
}

// On success the bytes are copied and the caller's block is freed, so the returned handle only
// signals success and must not be used. On failure the block still belongs to the caller.
HANDLE SetClipboardData(UINT format, HANDLE data) {
  std::lock_guard lock(gLock);
  if (!gOpen || !data) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  auto* bytes = static_cast<const BYTE*>(GlobalLock(data));
  gStore[format].assign(bytes, bytes + GlobalSize(data));
  GlobalFree(data);
  if (format == CF_UNICODETEXT) gTextChanged = true;
  if (format == CF_HDROP) gListChanged = true;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  std::lock_guard lock(gLock);
  if (!gOpen) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  std::u16string text;
  bool isText = format == CF_UNICODETEXT || format == CF_TEXT || format == CF_OEMTEXT;
  // Text set during this opening has not been sent out yet, so it comes from the store; otherwise
  // the desktop is asked first and the store serves when no tool answers.
  if (isText && !gTextChanged && desktopText(text)) {
    text += u'\0';
  } else if (isText) {
    if (!gStore.count(CF_UNICODETEXT)) return nullptr;
    text = storedText() + u'\0';
  } else {
    auto it = gStore.find(format);
    if (it == gStore.end()) return nullptr;
    HGLOBAL h = blockOf(it->second.data(), it->second.size());
    if (h) gHandedOut.push_back(h);
    return h;
  }
  HGLOBAL h = nullptr;
  if (format == CF_UNICODETEXT) {
    h = blockOf(text.data(), text.size() * 2);
  } else {
    UINT page = format == CF_OEMTEXT ? CP_OEMCP : CP_ACP;
    // The first call only measures, the second converts. The size includes the null added above,
    // so the converted text ends with one too.
    int n = WideCharToMultiByte(page, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string bytes(size_t(std::max(n, 0)), '\0');
    WideCharToMultiByte(page, 0, text.data(), int(text.size()), bytes.data(), n, nullptr, nullptr);
    h = blockOf(bytes.data(), bytes.size());
  }
  if (h) gHandedOut.push_back(h);
  return h;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  std::lock_guard lock(gLock);
  // The 8-bit text forms are converted from the stored wide text on reading, so their presence
  // depends on that entry.
  if (format == CF_TEXT || format == CF_OEMTEXT) format = CF_UNICODETEXT;
  return gStore.count(format) ? TRUE : FALSE;
}

void clipUseDesktopTools(bool use) {
  std::lock_guard lock(gLock);
  gDesktopTools = use;
}
