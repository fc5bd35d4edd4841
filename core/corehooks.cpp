// The hooks the layers below the model declare, installed here at start: what they read of the
// tree and the panes, and the services of this layer they call.
#include "core/startup.h"

#include "core/dircmds.h"
#include "core/errorlog.h"
#include "core/filelist.h"
#include "core/filespec.h"
#include "core/histfile.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "fs/packdate.h"
#include "fs/pathsvc.h"
#include "fs/wash.h"
#include "platform/wstr.h"
#include "ui/closing.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

const WCHAR* currentTreeDir() { return gView.psi ? gView.psi->pszFullName : nullptr; }

WCHAR currentDriveLetter() { return gView.pdi ? WCHAR(gView.pdi->cDrive) : 0; }

const WCHAR* driveSavedPath(WCHAR letter) {
  const DISKINFO* pdi = FindVolumeByLetter(letter);
  return pdi ? pdi->szSavedPathname[gUi.pane] : nullptr;
}

void saveHistoryFile() { histSaveFile(0, currentTreeDir(), 0, 0, 0); }

void reloadHistoryFile() {
  histFreeAll();
  histLoadFile(0);
}

void forgetRingPath(const WCHAR* path) { DirHistoryHook(9, 0, path); }

void logErrorEntry(int code, int answer, const char* text, const WCHAR* path) {
  ErrorLog(ERRLOG_ENTRY, code, answer, text, path);
}

// ---- The line editor's aids ----

bool editEntry(int which, EDITENTRY* out) {
  const ENTRYHEAD* e = nullptr;
  if (which == 0) {
    LONG i = gaPane[gUi.pane].nCursor;
    if (gView.list && i >= 0 && i < gView.count) e = gView.list->apEntries[i];
  } else if (gUi.split) {
    e = gaPane[1 - gUi.pane].pCursorEntry;
  }
  if (!e) return false;
  WCHAR name[PATH_BUFFER_CHARS];
  int n = GetEntryDisplayName(name, e);
  out->name.assign(name, size_t(n > 0 ? n : 0));
  out->size = e->qwSize;
  out->date = utf8ToWide(qioFormatDate(e->stWritten.dwDate));
  return true;
}

std::u16string editPaneText(int pane, EditPaneText what) {
  switch (what) {
    case EDIT_PANE_PATH: return gaPane[pane].szPath;
    case EDIT_PANE_SPELL_TEXT: return gaPane[pane].szFileSearchText;
    case EDIT_PANE_FILESPEC: return gaszSpecText[pane];
  }
  return {};
}

std::u16string editBrowseTree(const WCHAR* start) {
  SUBDIRINFO* node = BrowseTreeForDirHook(9, start);
  if (gScreenState == SCREEN_APP_MENU) gfTreeRepaint = 1;
  return node && node->pszFullName ? node->pszFullName : u"";
}

std::u16string editPickRingPath() {
  const WCHAR* path = reinterpret_cast<const WCHAR*>(DirHistoryHook(7, 0, nullptr));
  return path ? path : u"";
}

std::u16string editCompleteDirectory(const WCHAR* query, int length, bool backwards) {
  SUBDIRINFO* node = FindNodeByPrefix(query, length, backwards);
  return node && node->pszFullName ? node->pszFullName : u"";
}

const EDITAIDS kEditAids = {
    editEntry,
    [] { return gView.list != nullptr; },
    editPaneText,
    [] { return std::u16string(ViewedPath()); },
    [] { return InArchiveWindow() && gView.pdi ? std::u16string(gView.pdi->szRemoteName) : std::u16string(); },
    editBrowseTree,
    editPickRingPath,
    editCompleteDirectory,
    nullptr,  // the mask check belongs to the rename masks, which install it themselves
};

// The close-time work of a console close, hang-up or termination: the history with the current
// directory, the run's temporary folder, and the companion program told.
void closeRunWork() {
  histSaveFile(1, gView.psi ? gView.psi->pszFullName : nullptr, 0, 0, 0);
  RemoveSessionTempDir();
  if (QaapActive() && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(2, '-', 'Q', '-', 0, u"");
}

}  // namespace

void InstallCoreHooks() {
  auto checkNameMask = gEditAids.checkNameMask;
  gEditAids = kEditAids;
  gEditAids.checkNameMask = checkNameMask;
  gHistHooks.saveFile = saveHistoryFile;
  gHistHooks.reloadFile = reloadHistoryFile;
  gHistHooks.forgetRingPath = forgetRingPath;
  gModelHooks = MODELHOOKS{
      .currentTreeDir = currentTreeDir,
      .currentDriveLetter = currentDriveLetter,
      .driveSavedPath = driveSavedPath,
      .storeCurrentDiskFree = [](QWORD freeBytes) {
        if (gView.pdi) gView.pdi->qwFree = freeBytes;
      },
  };
  gCoreHooks = COREHOOKS{
      .currentDirectory = [] {
        const WCHAR* dir = currentTreeDir();
        return dir ? dir : u"";
      },
      .logErrorEntry = logErrorEntry,
      .closeWork = closeRunWork,
      .consoleClosing = uiConsoleClosing,
  };
}

COREUPHOOKS gCoreUpHooks;
int (*gpfnRunExternalViewer)(int, int, const WCHAR*, LONG, int) = nullptr;

int RunExternalViewer(int kind, int noRememberedMode, const WCHAR* path, LONG listIndex, int returnKeys) {
  if (gpfnRunExternalViewer) gpfnRunExternalViewer(kind, noRememberedMode, path, listIndex, returnKeys);
  return 0;
}
