// Every request to view a file: the user's own viewer program when QDR.INI names one for the
// kind asked (Viewer, Alt-Viewer), else the built-in viewer; and the "VIEW file:" prompt.
//
// The command line is built by the %-parameter expander in its sh mode: the file goes to the
// viewer program as one argument in host form, whatever its name holds.
#include <cstring>
#include <string>
#include <utility>

#include "core/filelist.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "core/options.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/remote.h"
#include "launch/expand.h"
#include "launch/opencopy.h"
#include "launch/run.h"
#include "launch/toolcmd.h"
#include "ops/opsupport.h"
#include "platform/codepage.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "viewer/external.h"
#include "viewer/load.h"

namespace {

constexpr size_t kTemplateUnits = 260;

// The folder part of a path, with its backslash.
std::u16string folderPartOf(const std::u16string& path) {
  const size_t slash = path.find_last_of(u'\\');
  return slash == std::u16string::npos ? std::u16string() : path.substr(0, slash + 1);
}

int builtInViewer(int noModeMemory, int listEntry, LONG fileIndex, const WCHAR* path, int returnKeys) {
  const ScreenStateScope shown(SCREEN_VIEWER);
  const int autoview = uiSetAutoview(gUi.pane, 0);
  ViewFile(0, noModeMemory, listEntry, int(fileIndex), path, 0, returnKeys);
  uiSetAutoview(gUi.pane, autoview);
  return 0;
}

int externalViewer(int kind, WCHAR* path, bool listEntry, LONG fileIndex) {
  // A file on a remote drive is viewed through its local working copy.
  std::u16string copy, copyFolder;
  if (gnRemoteDrives > 0 && rdrvIsRemotePath(path)) {
    WCHAR target[PATH_BUFFER_CHARS];
    if (!GetLocalWorkingCopy(path, target)) return 0;
    copy = target;
    copyFolder = folderPartOf(copy);
    qswprintf(path, PATH_BUFFER_CHARS, u"%s", target);
    listEntry = false;
    fileIndex = -1;
  }
  char* command = kind == 1 ? gszViewer : gszAltViewer;
  ShortenCommandProgram(command, TOOL_COMMAND_CHARS);
  std::string templ = command;
  bool named = false;
  for (size_t i = 1; i + 1 < templ.size() && !named; ++i) named = templ[i] == '%' && templ[i + 1] >= '1' && templ[i + 1] <= '8';
  if (!named) templ += listEntry ? " %4.%5" : " %1";
  WCHAR wide[kTemplateUnits + 1];
  const int n = MultiByteToWideChar(CP_UTF8, 0, templ.data(), int(templ.size()), wide, int(kTemplateUnits));
  wide[n > 0 ? n : 0] = 0;
  std::u16string line;
  const DWORD index = listEntry ? DWORD(fileIndex) : EXPAND_NO_ENTRY;
  if (DWORD e = ExpandCommandText(index, listEntry ? u"" : path, wide, 0, QUOTE_SHELL, line)) {
    (void)ReportError(vwDriveOf(path), int(e), path);
    return 0;
  }
  std::u16string folder;
  if (!copyFolder.empty()) {
    folder = copyFolder;
  } else if (InArchiveWindow() && gszRunTempDir[0]) {
    folder = std::u16string(gszRunTempDir) + u"\\";
  } else if (listEntry && gView.list && fileIndex >= 0 && fileIndex < gView.count) {
    WCHAR entryPath[PATH_BUFFER_CHARS];
    if (GetEntryPath(entryPath, gView.list->apEntries[fileIndex])) folder = folderPartOf(entryPath);
  }
  RunProgram(1, 0, 1, 0, line.c_str(), folder.empty() ? nullptr : folder.c_str());
  // A viewer that was not waited for still reads its copy: its use stays for the run.
  if (!copy.empty() && gfProgramWaited) (void)ReleaseLocalWorkingCopy(copy.c_str());
  return 0;
}

}  // namespace

int vwRunExternalViewer(int kind, int noModeMemory, const WCHAR* path, LONG fileIndex, int returnKeys) {
  WCHAR file[QDR_MAX_PATH + 2];
  bool listEntry = false;
  if (path) {
    if (wcslen(path) > 1024) {
      (void)ReportError(vwDriveOf(path), ERROR_BAD_PATHNAME, u"");
      return 0;
    }
    qswprintf(file, 1026, u"%s", path);
  } else {
    if (!gView.list || fileIndex < 0 || fileIndex >= gView.count || !GetEntryPath(file, gView.list->apEntries[fileIndex])) {
      (void)ReportError(WORD(gView.pdi ? gView.pdi->cDrive : 0), ERROR_BAD_PATHNAME, u"");
      return 0;
    }
    listEntry = true;
  }
  const bool external = (kind == 1 && gszViewer[0]) || (kind == 2 && gszAltViewer[0]);
  if (!external) return builtInViewer(noModeMemory, listEntry ? 1 : 0, fileIndex, file, returnKeys);
  return externalViewer(kind, file, listEntry, fileIndex);
}

KEYCODE ViewFileByName(const WCHAR* folder, int fAlternate) {
  conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
  uiClearHotSpots(0);
  conPutText(gyCmd1, 0, "VIEW file:", gAttrFrames);
  conPutText(gyMsg, 0, "Enter name of file to view", gAttrFrames);
  uiShowHistoryHints();
  WCHAR field[1026];
  OpsFillField(field, u"", 1024);
  const KEYCODE key = EditInputLine(gyCmd1, 11, field, 0x78, HIST_FILENAME, 2, 0, 1, 0, HELP_TOPIC_TREE_PROMPTS);
  const std::u16string typed = OpsFieldText(field);
  if (key != KEY_ENTER || typed.empty()) return key;
  WCHAR resolved[PATH_BUFFER_CHARS];
  ResolveTypedPath(resolved, typed.c_str());
  if (!resolved[0]) {
    (void)ReportError(0, int(GetLastError() ? GetLastError() : ERROR_FILENAME_EXCED_RANGE), typed.c_str());
    return 0;
  }
  std::u16string path = resolved;
  if (path.find(u'\\') == std::u16string::npos) {
    std::u16string base = folder ? folder : u"";
    if (!base.empty() && base.back() != u'\\') base += u'\\';
    path = base + path;
  }
  return KEYCODE(RunExternalViewer(fAlternate ? 2 : 1, 0, path.c_str(), -1, 0));
}
