// The Open command: a file opened by its type. The program's own files are taken in (macros,
// command lists, saved volumes, application menus); a handler script "<ext>.BAT" of the data,
// program or tools folder gets the file in the argument slots it reads; anything else goes to the
// desktop's association (xdg-open). A file of a remote drive is opened through a local working
// copy. Shortcuts and symbolic links are followed to their targets.
#include <atomic>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands/launching.h"
#include "commands/qlist.h"
#include "commands/qlogfile.h"
#include "core/filelist.h"
#include "core/model.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "launch/expand.h"
#include "launch/opencopy.h"
#include "launch/run.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/process.h"
#include "platform/shellfolders.h"
#include "platform/shelllink.h"
#include "platform/spawn.h"
#include "platform/sync.h"
#include "platform/threads.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/questions.h"
#include "ui/screen.h"

std::atomic<int> gnShellOpenThreads{0};
WCHAR gszPendingCursorName[MAX_PATH + 1];

std::u16string TakePendingCursorName() {
  std::u16string name = gszPendingCursorName;
  gszPendingCursorName[0] = 0;
  return name;
}

namespace {

using Text = std::u16string;

constexpr KEYCODE kSavedVolumeKey = keyAltChar(u'Z');

// The error of the last shell open that failed on its thread, for the main thread to tell.
std::atomic<DWORD> gdwShellOpenFailure{0};

Text folderOfPath(const Text& path) {
  const size_t slash = path.find_last_of(u'\\');
  return slash == Text::npos ? Text() : path.substr(0, slash + 1);
}

Text nameOfPath(const Text& path) {
  const size_t slash = path.find_last_of(u'\\');
  return slash == Text::npos ? path : path.substr(slash + 1);
}

// The text after the last '.' of the name; empty without one.
Text extensionOf(const Text& path) {
  const Text name = nameOfPath(path);
  const size_t dot = name.find_last_of(u'.');
  return dot == Text::npos ? Text() : name.substr(dot + 1);
}

bool sameNoCase(const Text& a, const char16_t* b) { return _wcsicmp(a.c_str(), b) == 0; }

// Tells a failure a shell-open thread left, on the main thread: the error line with its key wait.
void tellShellOpenFailure() {
  if (const DWORD error = gdwShellOpenFailure.exchange(0)) {
    char text[64];
    std::snprintf(text, sizeof text, "Unable to open file: [%d]", int(error));
    ShowErrorText(0, text);
  }
}

// Opens the path by the desktop's association and waits for xdg-open: a failure is left for the
// main thread, which alone draws.
DWORD ShellOpenThread(LPVOID parameter) {
  const std::unique_ptr<Text> path(static_cast<Text*>(parameter));
  const Text folder = path->size() > 1 && (*path)[1] == u':' ? folderOfPath(*path) : Text();
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
  info.lpFile = path->c_str();
  info.lpDirectory = folder.empty() ? nullptr : folder.c_str();
  info.nShow = 1;
  if (!ShellExecuteExW(&info)) gdwShellOpenFailure = GetLastError();
  --gnShellOpenThreads;
  return 0;
}

// Waits for running shell opens, in steps of 50 ms up to `ms`, then tells a failure.
void awaitShellOpens(DWORD ms) {
  for (DWORD waited = 0; gnShellOpenThreads > 0 && waited < ms; waited += 50) Sleep(50);
  tellShellOpenFailure();
}

// The desktop's association. With a graphical session xdg-open starts the program on a thread of
// its own; without one it can only start a terminal program (a mailcap viewer, less), so it runs
// waited in the program's terminal. True when the opener was waited for (its file may go).
bool openByAssociation(const Text& file, const Text& folder, bool longWait) {
  if (procHasGraphicalSession()) {
    ++gnShellOpenThreads;
    HANDLE thread = CreateThread(nullptr, 0, ShellOpenThread, new Text(file), 0, nullptr);
    if (!thread) {
      --gnShellOpenThreads;
      gdwShellOpenFailure = GetLastError();
    } else {
      (void)CloseHandle(thread);
    }
    // xdg-open answers at once when nothing opens the type; Office documents are waited for
    // longer, as a caller running a list of them asks.
    awaitShellOpens(longWait ? 5000 : 500);
    return false;
  }
  const Text line = u"xdg-open " + CommandLineQuote(file.c_str());
  const WORD rc = RunProgram(1, 1, 1, 0, line.c_str(), folder.empty() ? nullptr : folder.c_str());
  if (rc == 3 || rc == 4) {
    gdwShellOpenFailure = ERROR_NO_ASSOCIATION;
    tellShellOpenFailure();
  }
  return gfProgramWaited != 0;
}

// The handler script for an extension: "<ext>.BAT" in the data folder, the program folder or the
// tools folder, its name compared without case. Empty when there is none.
Text findHandler(const Text& extension) {
  const Text wanted = extension + u".BAT";
  std::vector<Text> folders = {gszDataDir, gszProgramDir};
  if (gszToolsDir[0]) {
    WCHAR tools[QDR_MAX_PATH + 1];
    ResolveTypedPath(tools, gszToolsDir);
    Text folder = tools[0] ? tools : gszToolsDir;
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    folders.push_back(folder);
  }
  for (const Text& folder : folders) {
    if (folder.empty()) continue;
    WIN32_FIND_DATAW fd;
    HANDLE find = qioFindFirstFile((folder + u"*").c_str(), &fd);
    if (find == INVALID_HANDLE_VALUE) continue;
    Text found;
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && sameNoCase(fd.cFileName, wanted.c_str()))
        found = folder + fd.cFileName;
    } while (found.empty() && qioFindNextFileW(find, &fd));
    (void)qioFindClose(find);
    if (!found.empty()) return found;
  }
  return {};
}

// The handler script's text, up to the first 64 KiB.
std::string handlerText(const Text& path) {
  std::string text;
  if (FILE* f = qioFopen(path.c_str(), u"rb")) {
    char block[4096];
    size_t n;
    while (text.size() < (64u << 10) && (n = fread(block, 1, sizeof block, f)) > 0) text.append(block, n);
    fclose(f);
  }
  return text;
}

}  // namespace

Text HandlerParameterTemplate(std::string_view script) {
  bool used[9] = {};
  const bool all = script.find("$@") != std::string_view::npos || script.find("$*") != std::string_view::npos;
  int highest = 0;
  for (int n = 1; n <= 8; ++n) {
    const char plain[3] = {'$', char('0' + n), 0};
    const char braced[5] = {'$', '{', char('0' + n), '}', 0};
    used[n] = all || script.find(plain) != std::string_view::npos || script.find(braced) != std::string_view::npos;
    if (used[n]) highest = n;
  }
  if (highest == 0) return u"%1";
  Text templ;
  for (int n = 1; n <= highest; ++n) {
    if (n > 1) templ += u' ';
    if (used[n]) templ += u'%';
    templ += char16_t(u'0' + n);
  }
  return templ;
}

namespace {

// Runs the handler script for the file; a line that cannot be built is reported.
void runHandler(const Text& handler, const Text& file, const Text& folder, LONG index, int asTagged) {
  const Text templ = HandlerParameterTemplate(handlerText(handler));
  Text expansion;
  const bool entry = index >= 0;
  if (DWORD e = ExpandCommandText(entry ? DWORD(index) : EXPAND_NO_ENTRY, entry ? u"" : file, templ, 0, QUOTE_SHELL,
                                  expansion)) {
    (void)ReportError(file.size() > 1 && file[1] == u':' ? WORD(file[0]) : 0, int(e), file.c_str());
    return;
  }
  const Text line = Text(asTagged ? u"START " : u"") + CommandLineQuote(handler.c_str()) + u" " + expansion;
  RunProgram(1, !asTagged, !asTagged, 0, line.c_str(), folder.empty() ? nullptr : folder.c_str());
}

// qsrch.$$$ in the user's temporary folder: the search history's texts, newest first, at most
// 64, one a line (OEM). Written to a fresh work file of its own and renamed into place, so a
// name planted there (a link) is replaced, never written through.
void writeSearchTerms() {
  const Text folder = TempFolderFromVariables({u"QTEMP", u"TEMP", u"TMP"});
  if (folder.empty()) return;
  std::string lines;
  {
    std::lock_guard lock(gcsHistory);
    const HISTLIST* list = histListOfKind(HIST_SEARCH);
    for (WORD i = 0; list && i < list->n && i < 64; ++i) {
      const WCHAR* text = histShownText(HIST_SEARCH, list->items[i]);
      char oem[HIST_MAX_TEXT * 2 + 1];
      const int bytes = WideCharToMultiByte(CP_OEMCP, 0, text, int(wcslen(text)), oem, int(sizeof oem - 1), nullptr, nullptr);
      lines.append(oem, size_t(bytes > 0 ? bytes : 0));
      lines += "\r\n";
    }
  }
  WCHAR work[1200];
  qswprintf(work, std::size(work), u"%sqsrch.%lu.qtmp", folder.c_str(), static_cast<unsigned long>(GetCurrentProcessId()));
  const Text target = folder + u"qsrch.$$$";
  (void)qioDeleteFileW(work);  // a work file a killed run of ours left
  HANDLE h = qioCreateFileW(work, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return;
  DWORD written = 0;
  const bool ok = qioWriteFile(h, lines.data(), DWORD(lines.size()), &written) && written == lines.size();
  if (!qioCloseHandle(h) || !ok || !qioMoveFileExW(work, target.c_str(), MOVEFILE_REPLACE_EXISTING)) (void)qioDeleteFileW(work);
}

// The table viewer for .DBF files, when QDR_VDBF.EXE is on the search path: true when it ran.
bool runTableViewer(const Text& file, const Text& folder) {
  const WCHAR* viewer = qioLocateProgram(u"QDR_VDBF.EXE");
  if (!viewer) return false;
  Text line = CommandLineQuote(viewer) + u" -z " + CommandLineQuote(file.c_str());
  {
    std::lock_guard lock(gcsHistory);
    const HISTLIST* list = histListOfKind(HIST_SEARCH);
    if (list && list->n) line += u" " + CommandLineQuote(histShownText(HIST_SEARCH, list->items[0]));
  }
  RunProgram(1, 1, 1, 0, line.c_str(), folder.empty() ? nullptr : folder.c_str());
  return true;
}

}  // namespace

KEYCODE OpenFileCommand(LONG cursor, const WCHAR* path, int waitOffice, int asTagged) {
  tellShellOpenFailure();
  Text file;
  LONG index = -1;
  if (path && path[0]) {
    file = path;
  } else if (gView.list && cursor >= 0 && cursor < gView.count) {
    WCHAR entryPath[QDR_MAX_PATH + 2];
    if (!GetEntryPath(entryPath, gView.list->apEntries[cursor])) return 0;
    file = entryPath;
  }
  if (file.empty()) return 0;
  // The handler's %-parameters come from the list entry when the file is one.
  if (gView.list && cursor >= 0 && cursor < gView.count) {
    WCHAR entryPath[QDR_MAX_PATH + 2];
    if (GetEntryPath(entryPath, gView.list->apEntries[cursor]) && file == entryPath) index = cursor;
  }
  Text folder = folderOfPath(file);
  // A file of a remote drive opens through a local working copy; what opened it and was not
  // waited for keeps its use for the run.
  Text copy;
  if (gnRemoteDrives > 0 && rdrvIsRemotePath(file.c_str())) {
    WCHAR local[PATH_BUFFER_CHARS];
    if (!GetLocalWorkingCopy(file.c_str(), local)) return 0;
    copy = file = local;
    folder = folderOfPath(file);
    index = -1;
  }
  auto releaseCopy = [&] {
    if (!copy.empty()) (void)ReleaseLocalWorkingCopy(copy.c_str());
  };
  const Text extension = extensionOf(file);
  if (sameNoCase(extension, u"QTM")) {
    const int keys = gCommandHooks.loadMacro ? gCommandHooks.loadMacro((u"@" + file).c_str()) : (uiBeep(), 0);
    if (keys < 1) ShowKeyBar(0, 1);
    releaseCopy();
    return 0;
  }
  if (sameNoCase(extension, u"QLS")) {
    const KEYCODE r = RunQlistFile(nullptr, 0, 0, nullptr, file.c_str());
    if (r) ShowKeyBar(0, 1);
    releaseCopy();
    return r;
  }
  if (sameNoCase(extension, u"QLOG")) {
    qswprintf(gszQlogFile, std::size(gszQlogFile), u"%s", file.c_str());
    return kSavedVolumeKey;
  }
  const bool table = sameNoCase(extension, u"DBF");
  if (table) writeSearchTerms();
  if (!extension.empty()) {
    const Text handler = findHandler(extension);
    if (!handler.empty()) {
      runHandler(handler, file, folder, index, asTagged);
      if (!asTagged && gfProgramWaited) releaseCopy();
      return gConfig.bAutoRefresh == 1 ? 0 : WindowAction::Reread;
    }
  }
  if (sameNoCase(extension, u"QAM")) {
    const KEYCODE r = ApplicationMenu(gView.count ? cursor : -1, file.c_str());
    releaseCopy();
    return waitOffice ? r : 0;
  }
  if (table && runTableViewer(file, folder)) {
    if (gfProgramWaited) releaseCopy();
    return 0;
  }
  const bool office = waitOffice && (sameNoCase(extension, u"doc") || sameNoCase(extension, u"xls"));
  if (openByAssociation(file, folder, office)) releaseCopy();
  return 0;
}

void OpenTaggedFiles() {
  if (!gView.list) return;
  const WORD pane = gUi.pane;
  auto tagged = [pane](LONG i) {
    const ENTRYHEAD* e = gView.list->apEntries[i];
    return e && (e->abPaneFlags[pane] & PF_TAGBITS) && (e->abPaneFlags[pane] & PF_MATCH);
  };
  LONG count = 0;
  for (LONG i = 0; i < gView.count; ++i) count += tagged(i);
  if (count > 5) {
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyMsg, 0, "Open application program for each tagged file?", gAttrFrames);
    if (AskYesNoAll(gyMsg, 0) != 'Y') return;
  }
  for (LONG i = 0; i < gView.count && gView.list; ++i)
    if (tagged(i) && OpenFileCommand(i, nullptr, 1, 1) == KEY_ESC) break;
}

namespace {

// Reads a shortcut file through the shell-link object: its target and arguments (a link whose
// arguments cannot be read is not followed).
bool readShortcut(const Text& path, Text& target, Text& arguments) {
  IShellLinkW link;
  if (link.Load(path.c_str(), 0) != S_OK) return false;
  WCHAR text[MAX_PATH + 1];
  if (link.GetPath(text, int(std::size(text)), nullptr, 0) != S_OK) return false;
  target = text;
  if (link.GetArguments(text, int(std::size(text))) != S_OK) return false;
  arguments = text;
  return true;
}

bool pathExists(const Text& path) { return qioGetAttributes(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

}  // namespace

KEYCODE FollowShortcut(LONG cursor) {
  if (!gView.list || cursor < 0 || cursor >= gView.count) return 0;
  const ENTRYHEAD* e = gView.list->apEntries[cursor];
  WCHAR entryPath[QDR_MAX_PATH + 2];
  if (!e || !GetEntryPath(entryPath, e)) return 0;
  const Text path = entryPath;
  Text target;
  const DWORD attributes = qioGetAttributes(path.c_str());
  const bool link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
                    !(gnRemoteDrives > 0 && rdrvIsRemotePath(path.c_str()));
  if (link) {
    // A symbolic link: its text, relative to the link's own folder.
    WCHAR text[1026];
    qswprintf(text, std::size(text), u"%s", path.c_str());
    qioGetReparseTarget(text, std::size(text));
    if (path == text) return 0;
    target = text;
    const bool absolute = (target.size() > 1 && target[1] == u':') || (!target.empty() && target[0] == u'\\');
    if (!absolute) target = folderOfPath(path) + target;
  } else if (sameNoCase(extensionOf(path), u"LNK")) {
    Text arguments;
    if (!readShortcut(path, target, arguments)) {
      uiBeep();
      return 0;
    }
    // A link to the desktop's file browser names its folder in the arguments.
    Text lower = target;
    for (auto& c : lower) c = c < 0x80 ? char16_t(std::tolower(int(c))) : c;
    if (lower.find(u"explorer.exe") != Text::npos) target = arguments;
  } else {
    return 0;
  }
  WCHAR resolved[QDR_MAX_PATH + 1];
  ResolveTypedPath(resolved, target.c_str());
  if (resolved[0]) target = resolved;
  if (target.empty()) return 0;
  if (!pathExists(target)) {
    uiBeep();
    const Text name = nameOfPath(target);
    if (name.find(u'.') == Text::npos) return 0;
    target = folderOfPath(target);
    if (target.size() > 3 && target.back() == u'\\') target.pop_back();
    if (target.empty() || !pathExists(target)) return 0;
  }
  const DWORD kind = qioGetAttributes(target.c_str());
  if (kind & FILE_ATTRIBUTE_DIRECTORY) {
    gszPendingCursorName[0] = 0;
    if (target.size() > 3 && target.back() == u'\\') target.pop_back();
  } else {
    qswprintf(gszPendingCursorName, std::size(gszPendingCursorName), u"%s", nameOfPath(target).c_str());
    target = folderOfPath(target);
    if (target.size() > 3) target.pop_back();
  }
  SetJumpPath(target.c_str());
  return WindowAction::ShowShortcutTarget;
}
