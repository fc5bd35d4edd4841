// The saved-volumes dialog and the loading of a saved volume file: reading the whole file, the
// checks of its frame, and writing a snapshot through a work file.
#include "commands/qlogdialog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>
#include <string>
#include <vector>

#include "commands/qlogfile.h"
#include "core/histfile.h"
#include "core/model.h"
#include "core/options.h"
#include "core/sort.h"
#include "core/upkeep.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "launch/opencopy.h"
#include "ops/destprompt.h"
#include "ops/replaceprompt.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/savefile.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"

namespace {

constexpr WORD kNameColumn = 14;
constexpr size_t kNameCells = 255;  // the name field's width; a longer name shown widens it

// Whether the typed name is the name shown: the drive letter without case, the rest exactly (a
// name that differs only in case is another file here, and is asked about like any other).
bool isShownName(const WCHAR* typed, const WCHAR* shown) {
  return towupper(typed[0]) == towupper(shown[0]) && (!typed[0] || wcscmp(typed + 1, shown + 1) == 0);
}


// The file's name, size, attributes and time on the first prompt row, when it exists.
void showFileFacts(const WCHAR* path) {
  conClearBox(gyCmd1, kNameColumn, gyCmd1, gxLast, gAttrFrames);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!qioGetFileAttributesExW(path, GetFileExInfoStandard, &data)) return;
  WCHAR shown[kGridCols + 1];
  FitPathMiddle(shown, path, std::max(10, int(gnCols) - kNameColumn - 40));
  conPutTextW(gyCmd1, kNameColumn, shown, gAttrFrames);
  QWORD size = (QWORD(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const char* facts = FormatEntryInfoFileTime(size, data.dwFileAttributes, data.ftLastWriteTime);
  conPutText(gyCmd1, WORD(kNameColumn + wcslen(shown) + 1), facts, gAttrFrames);
}

void drawMenu(const WCHAR* path) {
  uiClearHotSpots(1);
  conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyCmd1, 0, "QLOG VOLUMES:", gAttrFrames);
  conPutText(gyCmd2, 0, "Save current info to file or load/merge saved file", gAttrFrames);
  showFileFacts(path);
  uiPutKeyLabel(gyMsg, 15, 0, 1, 'l', u"Load");
  uiPutKeyLabel(gyMsg, 21, 0, 1, 'm', u"Merge");
  uiPutKeyLabel(gyMsg, 28, 9, 1, 'q', u"save and Quit");
  uiPutKeyLabel(gyMsg, 43, 9, 1, 'r', u"save and Resume");
  uiPutKeyLabel(gyMsg, 60, 0, 2, KEY_F1, u"F1 Help");
  uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
}

// The action a key of the menu asks for, and whether it takes the name shown without editing.
struct MenuAction {
  char action;  // 'L', 'M', 'Q', 'R', or 0
  bool atOnce;
};

MenuAction actionOfKey(KEYCODE key) {
  switch (key) {
    case 'L': case 'M': case 'Q': case 'R': return {char(key), false};
    case keyAlt('L'): return {'L', true};
    case keyAlt('M'): return {'M', true};
    case keyAlt('R'): return {'R', true};
    case keyAlt('Q'): case keyAlt('Z'): case 'Z': return {'Q', true};
    default: return {0, false};
  }
}

const char* actionText(char action) {
  switch (action) {
    case 'L': return "Load saved info from this file";
    case 'M': return "Merge current info with this file";
    case 'R': return "Save current info to file";
    default: return "Save current info to file and quit";
  }
}

std::u16string trimmed(const WCHAR* field) {
  std::u16string text = field;
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

// A typed name other than the one shown: resolved, a bare name put into the current directory;
// an existing file must be replaced by consent; a missing folder may be made. False: give up.
bool confirmTarget(WCHAR (&path)[PATH_BUFFER_CHARS], WORD help) {
  std::u16string typed = path;
  if (typed.size() < 2 || typed[1] != u':' || typed.find_first_of(u"\\/") == std::u16string::npos) {
    // A bare name goes into the current directory.
    if (typed.find_first_of(u"\\/") == std::u16string::npos && !(typed.size() > 1 && typed[1] == u':')) {
      std::u16string dir = gView.psi ? gView.psi->pszFullName : u"";
      if (!dir.empty() && dir.back() != u'\\') dir += u'\\';
      typed = dir + typed;
    }
  }
  WCHAR resolved[PATH_BUFFER_CHARS];
  // A resolved text that differs is the answer; only a failed resolution keeps the text as typed.
  if (!ResolveTypedPath(resolved, typed.c_str()) && !resolved[0]) wcsncpy(resolved, typed.c_str(), QDR_MAX_PATH);
  resolved[QDR_MAX_PATH] = 0;
  wcscpy(path, resolved);
  if (qioGetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) {
    DIRFILEREC existing{};
    (void)qioGetFileInfo(path, &existing);
    return AskReplaceExisting(0, nullptr, path, -1, &existing, 0, 0) == 'Y';
  }
  WCHAR folder[PATH_BUFFER_CHARS];
  wcscpy(folder, path);
  if (WCHAR* slash = wcsrchr(folder, u'\\')) slash[1] = 0;
  if (qioGetFileAttributesW(folder) != INVALID_FILE_ATTRIBUTES) return true;
  return AskDestinationPath(folder, 6, nullptr, nullptr, nullptr, 0, help).answer != StepAnswer::Cancel;
}

// A named file that cannot be read: the central reporter names it and says why, with or without a
// disk logged, since the user asked for this file.
void reportUnloadable(const WCHAR* path, DWORD error) {
  (void)ReportError(WORD(path[0]), int(error ? error : ERROR_FILE_NOT_FOUND), path);
}

// After Esc raised the abort flag: the question on the error line; Esc stops, any other key goes
// on.
bool goOnAfterEsc(const char* question) {
  if (!gfAbort) return true;
  if (ShowErrorText(1, question) == KEY_ESC) return false;
  uiClearAbort();
  return true;
}

}  // namespace

void QlogDefaultPath(WCHAR (&path)[PATH_BUFFER_CHARS]) {
  std::u16string folder;
  if (gszHistFile[0]) {
    folder = gszHistFile;
    size_t slash = folder.rfind(u'\\');
    folder.resize(slash == std::u16string::npos ? 0 : slash + 1);
  }
  if (folder.empty()) {
    folder = gszDataDir;
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  }
  folder += u"TEMP.QLOG";
  wcsncpy(path, folder.c_str(), QDR_MAX_PATH);
  path[QDR_MAX_PATH] = 0;
}

DWORD SaveQlogFile(const WCHAR* path, int fResort) {
  if (fResort) ResortChangedDirs(1);
  SetBusy(1);
  bool historyCut = false;
  // Esc while saving asks whether to go on; a stopped save leaves the file as it was.
  const QlogGoOnFn goOn = [] { return goOnAfterEsc("QLOG saving interrupted!  Continue?"); };
  DWORD error =
      ReplaceFileFrom(path, [&](const FileBytesWriter& write) { return WriteQlog(write, &historyCut, goOn); });
  SetBusy(0);
  if (!error && historyCut) ShowErrorText(0, "Oldest directory bookmarks not saved: too long for the volumes file");
  return error;
}

void NameQlogFile(const WCHAR* typed) {
  if (!ResolveTypedPath(gszQlogFile, typed) && !gszQlogFile[0]) wcsncpy(gszQlogFile, typed, QDR_MAX_PATH);
  gszQlogFile[QDR_MAX_PATH] = 0;
}

int LoadQlogFile(LONG* pFirst, WORD* pBar, int fLoad) {
  WCHAR path[PATH_BUFFER_CHARS];
  bool named = gszQlogFile[0] != 0;
  if (named) {
    wcscpy(path, gszQlogFile);
    gszQlogFile[0] = 0;
  } else {
    QlogDefaultPath(path);
  }
  // A file opened from a remote drive came as a working copy, which is given back once read.
  auto releaseWorkingCopy = [&] {
    if (named && LocalWorkingCopyUses(path) > 0) (void)ReleaseLocalWorkingCopy(path);
  };
  // The file is read in pieces as the reader goes: it never needs the whole file at once.
  std::unique_ptr<FILE, int (*)(FILE*)> file(qioFopen(path, u"rb"), &std::fclose);
  struct _stat64 st {};
  if (!file || qioStat(path, &st) != 0) {
    releaseWorkingCopy();
    // The stream does not say why: the file system does.
    DWORD error = GetLastError();
    if (qioGetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) error = GetLastError();
    if (named) reportUnloadable(path, error);
    else if (gnDisks) ShowErrorText(0, "Cannot load volumes file");
    return 0;
  }
  SetBusy(1);
  LONG nodes = 0;
  bool readError = false;
  QlogReadFn read = [&](BYTE* to, size_t room) {
    size_t got = std::fread(to, 1, room, file.get());
    readError = readError || std::ferror(file.get());
    return got;
  };
  // Esc while loading asks whether to go on; a stopped load takes nothing of the file.
  const QlogGoOnFn goOn = [] { return goOnAfterEsc("QLOG loading interrupted!  Continue?"); };
  QlogRead result = DecodeQlog(size_t(st.st_size), read, fLoad, &nodes, goOn);
  file.reset();
  releaseWorkingCopy();
  if (result == QlogRead::Stopped) {
    SetBusy(0);
    return 0;
  }
  if (result != QlogRead::Restored) {
    SetBusy(0);
    if (readError) {
      if (gnDisks) ShowErrorText(0, "Cannot load volumes file");
    } else {
      conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
      ShowErrorText(0, "Invalid volumes file - cannot load");
    }
    return 0;
  }
  if (gView.pdi) {
    if (pFirst) *pFirst = gaPane[0].psiShown ? gView.pdi->Offset[0] : 0;
    if (pBar) *pBar = gaPane[0].psiShown ? gView.pdi->yBar[0] : 0;
  }
  if (!named) (void)qioDeleteFileW(path);
  kbdClearPendingKeys();
  kbdEndMacro();
  SetBusy(0);
  return 1;
}

int QlogVolumesDialog(LONG* pFirst, WORD* pBar, int fResort) {
  WORD help = pFirst ? HELP_TOPIC_QLOG_TREE : HELP_TOPIC_QLOG_FILES;
  if (gszQlogFile[0]) return LoadQlogFile(pFirst, pBar, 1) ? 'L' : 0;
  WCHAR shownName[PATH_BUFFER_CHARS];
  QlogDefaultPath(shownName);
  bool first = true;
  for (;;) {
    drawMenu(shownName);
    KEYCODE key = kbdGetKey(0, 1);
    if (key == KEY_F1) {
      ShowHelp(help);
      continue;
    }
    if (key == KEY_ESC) return 0;
    MenuAction menu = actionOfKey(key);
    if (!menu.action) {
      if (gConsoleOptions.fBeep) uiBeep();
      continue;
    }
    // The editor takes the field's width from the text it is given: the name, padded.
    WCHAR field[1027];
    size_t length = wcslen(shownName);
    wcscpy(field, shownName);
    for (size_t i = length; i < kNameCells; ++i) field[i] = u' ';
    field[std::max(length, kNameCells)] = 0;
    if (!menu.atOnce) {
      conClearBox(gyCmd2, 0, gyMsg, gxLast, gAttrFrames);
      conClearBox(gyCmd1, kNameColumn, gyCmd1, gxLast, gAttrFrames);
      conPutText(gyMsg, 0, actionText(menu.action), gAttrFrames);
      uiShowHistoryHints();
      key = EditInputLine(gyCmd1, kNameColumn, field, 'x', HIST_QLOG, 2, 0, first, 0, help);
      first = false;
      if (key != KEY_ENTER) continue;
    }
    std::u16string name = trimmed(field);
    if (name.empty()) return 0;
    WCHAR path[PATH_BUFFER_CHARS];
    wcsncpy(path, name.c_str(), QDR_MAX_PATH);
    path[QDR_MAX_PATH] = 0;
    if (menu.action == 'L' || menu.action == 'M') {
      NameQlogFile(path);
      return LoadQlogFile(pFirst, pBar, menu.action == 'L') ? menu.action : 0;
    }
    if (!isShownName(path, shownName) && !confirmTarget(path, help)) return 0;
    for (;;) {
      DWORD error = SaveQlogFile(path, fResort);
      if (!error) {
        if (menu.action == 'R' && gConfig.bAutoRefresh != 1) (void)AddNewFileToTree(path);
        return menu.action;
      }
      if (error == ERROR_CANCELLED) return 'R';
      if (error == ERROR_DISK_FULL || error == ERR_NOT_ENOUGH_SPACE) {
        ShowErrorText(0, "Disk Full");
        return 'R';
      }
      int answer = ReportError(WORD(path[0]), int(error), nullptr);
      if (answer == ERR_ANSWER_RETRY) continue;
      if (answer == ERR_ANSWER_NEXT) break;
      return 0;
    }
  }
}
