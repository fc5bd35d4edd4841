// The locator: the program named at the start of a command line, or a data file, looked for in
// the program's own folders and along the search paths.
#include "fs/pathsvc.h"

#include <algorithm>
#include <string>
#include <vector>

#include "fs/qio.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/textcompare.h"
#include "platform/wstr.h"

WCHAR gszStartDir[520];
WCHAR gszProgramDir[PATH_BUFFER_CHARS];
WCHAR gszDataDir[PATH_BUFFER_CHARS];
WCHAR gszToolsDir[PATH_BUFFER_CHARS];

void qioSetToolsDir(std::u16string_view folder) {
  const size_t n = std::min(folder.size(), std::size(gszToolsDir) - 1);
  std::copy_n(folder.begin(), n, gszToolsDir);
  gszToolsDir[n] = 0;
}
WCHAR gszComSpec[MAX_PATH + 1];
WCHAR gszProgramFilesDir[MAX_PATH + 1];

MODELHOOKS gModelHooks = {};
FILEUPHOOKS gFileUpHooks = {};

namespace {

// The result of the last search (main thread only).
WCHAR gszFound[QDR_MAX_PATH + 1];

enum class Want { Program, DataFile };

// A file of that path exists; a program without an extension must also be executable.
bool exists(const std::u16string& path, bool mustExecute) {
  if (path.empty() || path.size() > QDR_MAX_PATH) return false;
  struct _stat64 st;
  if (qioStat(path.c_str(), &st) != 0 || (st.st_mode & _S_IFDIR)) return false;
  return !mustExecute || ((st.st_mode & _S_IFREG) && (st.st_mode & 0111));
}

const WCHAR* found(const std::u16string& path) {
  wcscpy(gszFound, path.c_str());
  return gszFound;
}

std::u16string withBackslash(std::u16string folder) {
  if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/') folder += u'\\';
  return folder;
}

// A name with a drive or a UNC name is taken as it stands.
bool isAbsolute(std::u16string_view path) {
  return (path.size() >= 2 && path[1] == u':') || path.starts_with(u"\\\\");
}

// The entries of a search-path variable as drive folders; relative ones are left out.
std::vector<std::u16string> pathEntries(const WCHAR* variable) {
  std::u16string value(4096, u'\0');
  DWORD n = GetEnvironmentVariableW(variable, value.data(), DWORD(value.size()));
  if (n == 0 || n >= value.size()) return {};
  value.resize(n);
  // The system's own list separates host folders with ':'; a list written for the program uses ';'.
  bool hostList = value.find(u';') == std::u16string::npos && value.starts_with(u"/");
  WCHAR separator = hostList ? u':' : u';';
  std::vector<std::u16string> out;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(separator, start);
    if (end == std::u16string::npos) end = value.size();
    std::u16string entry = value.substr(start, end - start);
    start = end + 1;
    if (entry.size() >= 2 && entry.front() == u'"' && entry.back() == u'"') entry = entry.substr(1, entry.size() - 2);
    if (entry.size() > QDR_MAX_PATH) continue;
    if (entry.starts_with(u"/")) entry = hostToDrivePath(wideToUtf8(entry));
    if (entry.size() >= 3 && entry[1] == u':' && entry[2] == u'\\') out.push_back(entry);
  }
  return out;
}

// The folders searched for a name, in order.
std::vector<std::u16string> searchFolders(Want want) {
  std::vector<std::u16string> folders;
  std::u16string data(gszDataDir), program(gszProgramDir);
  if (want == Want::DataFile) {
    if (gszProgramFilesDir[0] && FindTextNoCase(gszStartDir, gszProgramFilesDir)) folders.push_back(data);
    folders.push_back(gszStartDir);
    if (const WCHAR* tree = gModelHooks.currentTreeDir ? gModelHooks.currentTreeDir() : nullptr; tree && tree[0])
      folders.push_back(withBackslash(tree));
  }
  folders.push_back(data);
  if (_wcsicmp(program.c_str(), data.c_str()) != 0) folders.push_back(program);
  if (gszToolsDir[0]) {
    WCHAR tools[QDR_MAX_PATH + 1];
    ResolveTypedPath(tools, gszToolsDir);
    if (tools[0]) folders.push_back(withBackslash(tools));
  }
  return folders;
}

const WCHAR* searchPathVariables(Want want, const std::u16string& name, bool mustExecute) {
  for (const WCHAR* variable : {u"PATH", u"DPATH", u"XPATH"}) {
    if (want == Want::Program && wcscmp(variable, u"PATH") != 0) break;
    for (const auto& folder : pathEntries(variable))
      if (exists(withBackslash(folder) + name, mustExecute)) return found(withBackslash(folder) + name);
  }
  return nullptr;
}

const WCHAR* locateName(const std::u16string& name, Want want) {
  if (name.empty()) return nullptr;
  // Without an extension: the name as it stands (a program must be executable), then the
  // extensions a command line may leave out.
  bool noExtension = name.find(u'.') == std::u16string::npos;
  if (noExtension) {
    for (const WCHAR* ext : {u"", u".EXE", u".COM", u".BAT", u".CMD"}) {
      std::u16string tried = name + ext;
      bool mustExecute = want == Want::Program && !ext[0];
      if (isAbsolute(tried)) {
        if (exists(tried, mustExecute)) return found(tried);
        continue;
      }
      for (const auto& folder : searchFolders(want))
        if (exists(folder + tried, mustExecute)) return found(folder + tried);
      if (const WCHAR* hit = searchPathVariables(want, tried, mustExecute)) return hit;
    }
    return nullptr;
  }
  if (isAbsolute(name)) return exists(name, false) ? found(name) : nullptr;
  for (const auto& folder : searchFolders(want))
    if (exists(folder + name, false)) return found(folder + name);
  return searchPathVariables(want, name, false);
}

// The program name at the start of a command line.
std::u16string programName(std::u16string_view text) {
  if (text.size() >= 6 && _wcsnicmp(text.data(), u"START ", 6) == 0 && text.find(u'/') == std::u16string_view::npos) {
    text.remove_prefix(6);
    if (text.starts_with(u"\"\" ")) text.remove_prefix(3);
  }
  std::u16string copy(text.substr(0, 260));
  if (!copy.empty() && copy[0] == u'"') {
    size_t close = copy.find(u'"', 1);
    return copy.substr(1, close == std::u16string::npos ? std::u16string::npos : close - 1);
  }
  size_t blank = copy.find(u' ');
  if (blank == std::u16string::npos) return copy;
  bool inExtension = false;
  for (size_t i = blank >= 4 ? blank - 4 : 0; i < copy.size(); ++i) {
    WCHAR c = copy[i];
    if (c == u'.') {
      if (inExtension) return copy.substr(0, i);
      inExtension = true;
    } else if (c == u'\\' && inExtension) {
      inExtension = false;  // the dot belonged to a folder's name
    } else if (c == u' ') {
      WCHAR next = i + 1 < copy.size() ? copy[i + 1] : 0;
      if (inExtension || next == u'-' || next == u'\\' || next == u'%') return copy.substr(0, i);
    }
  }
  return copy;
}

}  // namespace

const WCHAR* qioLocateProgram(const WCHAR* pszCommand) {
  if (!pszCommand) return nullptr;
  return locateName(programName(pszCommand), Want::Program);
}

const WCHAR* qioLocateDataFile(const WCHAR* pszName) {
  if (!pszName) return nullptr;
  std::u16string_view name(pszName);
  if (name.size() >= 3 && name[1] == u':' && name[2] == u'\\') return pszName;
  std::u16string quoted = name.find(u' ') != std::u16string_view::npos && name.find(u'"') == std::u16string_view::npos
                              ? u"\"" + std::u16string(name) + u"\""
                              : std::u16string(name);
  return locateName(programName(quoted), Want::DataFile);
}

const WCHAR* qioSearchPathVar(const WCHAR* pszVariable, const WCHAR* pszName) {
  for (const auto& folder : pathEntries(pszVariable))
    if (exists(withBackslash(folder) + pszName, false)) return found(withBackslash(folder) + pszName);
  return nullptr;
}
