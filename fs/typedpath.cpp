// Typed paths: %NAME% references, relative and drive-relative forms, "\.." steps and the names
// stored on disk.
#include "fs/pathsvc.h"

#include <string>

#include "fs/qnt.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

std::atomic<LONG> gnViewerLineNumber{0};

void PublishViewerLineNumber(LONG line) { gnViewerLineNumber.store(line); }

namespace {

constexpr size_t kValueCapacity = 1024;
constexpr size_t kMaxName = 1023;

// The value of a referenced name, or false when it is unknown (or too long to be a name).
bool referenceValue(std::u16string_view name, std::u16string& value) {
  if (name.empty() || name.size() > kMaxName) return false;
  std::u16string key(name);
  if (_wcsicmp(key.c_str(), u"#QTLine") == 0) {
    // The viewer's line counter publishes the value; without a viewer the wait ends empty.
    for (DWORD waited = 0; gnViewerLineNumber.load() == -1; waited += 100) {
      if (waited >= kLineNumberWaitMs) {
        value.clear();
        return true;
      }
      Sleep(100);
    }
  }
  WCHAR buffer[kValueCapacity + 1];
  SetLastError(ERROR_SUCCESS);
  DWORD n = GetEnvironmentVariableW(key.c_str(), buffer, DWORD(std::size(buffer)));
  if (n == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return false;
  if (n > kValueCapacity) return false;  // a value that does not fit stays a reference
  value.assign(buffer, n);
  return true;
}

// The end of the reference that starts after `pos` (the position of its '%'): the index of the
// closing '%', or npos when a blank or the end comes first.
size_t referenceEnd(std::u16string_view text, size_t pos) {
  for (size_t i = pos + 1; i < text.size(); ++i) {
    if (text[i] == u'%') return i;
    if (text[i] == u' ') break;
  }
  return std::u16string_view::npos;
}

// Expands every reference of the text; true when one was replaced.
bool expandAll(std::u16string_view text, std::u16string& out) {
  bool replaced = false;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != u'%') {
      out += text[i++];
      continue;
    }
    size_t close = referenceEnd(text, i);
    if (close == std::u16string_view::npos) {
      out += text.substr(i, 2);  // the '%' and the character after it
      i += 2;
      continue;
    }
    std::u16string value;
    if (referenceValue(text.substr(i + 1, close - i - 1), value)) {
      out += value;
      replaced = true;
    } else {
      out += text.substr(i, close - i + 1);
    }
    i = close + 1;
  }
  return replaced;
}

// Copies at most QDR_MAX_PATH characters; false (out empty, last error 206) for a longer text.
bool putBounded(WCHAR* out, const std::u16string& text) {
  if (text.size() > QDR_MAX_PATH) {
    out[0] = 0;
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  wcscpy(out, text.c_str());
  return true;
}

std::u16string currentTreeDirectory() {
  if (const WCHAR* tree = gModelHooks.currentTreeDir ? gModelHooks.currentTreeDir() : nullptr; tree && tree[0]) return tree;
  std::u16string start(gszStartDir);
  if (start.size() > 3 && start.back() == u'\\') start.pop_back();
  return start;
}

std::u16string joinFolder(std::u16string folder, std::u16string_view rest) {
  if (folder.empty() || folder.back() != u'\\') folder += u'\\';
  return folder + std::u16string(rest);
}

// A name mask holds two or more ':' after its drive part.
bool isNameMask(std::u16string_view text) {
  size_t from = text.size() >= 2 && text[1] == u':' ? 2 : 0;
  size_t colons = 0;
  for (size_t i = from; i < text.size(); ++i) colons += text[i] == u':';
  return colons >= 2;
}

// Makes the text absolute; true when it changed.
bool makeAbsolute(std::u16string& path) {
  if (path.starts_with(u"\\\\")) return false;
  if (path.starts_with(u"\\")) {
    WCHAR letter = gModelHooks.currentDriveLetter ? gModelHooks.currentDriveLetter() : 0;
    if (!letter) letter = gszStartDir[0];
    path = std::u16string(1, letter) + u':' + path;
    return true;
  }
  if (path.starts_with(u"..\\")) {
    path = joinFolder(currentTreeDirectory(), path);
    return true;
  }
  bool hasDrive = path.size() >= 2 && path[1] == u':';
  if (path.starts_with(u".\\") || (!hasDrive && path.find(u'\\') != std::u16string::npos)) {
    std::u16string_view rest(path);
    if (rest.starts_with(u".\\")) rest.remove_prefix(2);
    path = joinFolder(currentTreeDirectory(), rest);
    return true;
  }
  if (hasDrive && path.size() > 2 && path[2] != u'\\') {
    std::u16string base(path.substr(0, 2));
    if (const WCHAR* saved = gModelHooks.driveSavedPath ? gModelHooks.driveSavedPath(path[0]) : nullptr; saved && saved[0])
      base = saved;
    path = joinFolder(base, std::u16string_view(path).substr(2));
    return true;
  }
  return false;
}

// A host path in its drive form, by the drive that maps it; false for any other text. A '\\'
// counts as a separator too, as callers append one to a folder.
bool hostPathToDrive(std::u16string& path) {
  if (!IsHostPathText(path)) return false;
  std::u16string host = path;
  if (host.starts_with(u"~")) {
    WCHAR home[kValueCapacity + 1];
    DWORD n = GetEnvironmentVariableW(u"HOME", home, DWORD(std::size(home)));
    if (n == 0 || n > kValueCapacity || home[0] != u'/') return false;
    host = std::u16string(home, n) + host.substr(1);
  }
  for (WCHAR& c : host)
    if (c == u'\\') c = u'/';
  path = hostToDrivePath(wideToUtf8(host));
  return true;
}

// Removes every "\.." step with the folder before it; true when one was removed.
bool collapseParents(std::u16string& path) {
  bool changed = false;
  for (size_t pos = path.find(u"\\.."); pos != std::u16string::npos; pos = path.find(u"\\..", pos)) {
    size_t after = pos + 3;
    if (after < path.size() && path[after] != u'\\') {
      pos = after;  // a name that only starts with two dots
      continue;
    }
    size_t before = pos ? path.rfind(u'\\', pos - 1) : std::u16string::npos;
    if (before == std::u16string::npos) break;
    path.erase(before, after - before);
    changed = true;
    pos = before;
  }
  return changed;
}

}  // namespace

bool IsHostPathText(std::u16string_view text) {
  if (text.starts_with(u"/")) return true;
  return text.starts_with(u"~") && (text.size() == 1 || text[1] == u'/' || text[1] == u'\\');
}

std::u16string TypedHostPathToDrive(std::u16string_view text) {
  if (!IsHostPathText(text)) return {};
  WCHAR drive[QDR_MAX_PATH + 1];
  if (!ResolveTypedPath(drive, std::u16string(text).c_str()) || !drive[0]) return {};
  std::u16string out = drive;
  if ((text.back() == u'/' || text.back() == u'\\') && out.back() != u'\\') out += u'\\';
  return out;
}

int ExpandEnvReferences(WCHAR* pszOut, const WCHAR* pszText) {
  std::u16string out;
  bool replaced = expandAll(pszText, out);
  if (out.size() > QDR_MAX_PATH) {
    out.resize(QDR_MAX_PATH);
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
  }
  wcscpy(pszOut, out.c_str());
  return replaced;
}

int ExpandEnvReferenceAt(const WCHAR** ppszText, WCHAR** ppszOut) {
  std::u16string_view text(*ppszText - 1);  // from the '%'
  WCHAR*& out = *ppszOut;
  size_t close = referenceEnd(text, 0);
  if (close == std::u16string_view::npos) {
    *out++ = u'%';
    if (**ppszText) *out++ = *(*ppszText)++;
    return 0;
  }
  std::u16string value;
  if (referenceValue(text.substr(1, close - 1), value)) {
    for (WCHAR c : value) *out++ = c;
    *ppszText += close - 1;  // onto the closing '%'
    return 1;
  }
  for (WCHAR c : text.substr(0, close + 1)) *out++ = c;
  *ppszText += close;
  return 0;
}

int ResolveTypedPath(WCHAR* pszOut, const WCHAR* pszTyped) {
  std::u16string expanded;
  bool changed = expandAll(pszTyped, expanded);

  std::u16string path = expanded;
  if (!path.empty() && path[0] == u'"') {
    path.erase(0, 1);
    path = path.substr(0, path.find(u'"'));
  }
  bool host = hostPathToDrive(path);
  changed |= host;
  if (!host && isNameMask(path) && gFileUpHooks.expandNameMask) {
    if (!putBounded(pszOut, path)) return 0;
    gFileUpHooks.expandNameMask(pszOut);
    path = pszOut;
    changed = true;
  }
  changed |= makeAbsolute(path);
  changed |= collapseParents(path);
  if (!putBounded(pszOut, path)) return 0;
  if (path.find(u'~') != std::u16string::npos) {
    WCHAR longPath[QDR_MAX_PATH + 1];
    if (qioTruePathName(pszOut, longPath, true)) wcscpy(pszOut, longPath);
  }
  return changed;
}
