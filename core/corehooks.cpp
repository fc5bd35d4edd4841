// The hooks the layers below the model declare, installed here at start: what they read of the
// tree and the panes, and the services of this layer they call.
#include "core/startup.h"

#include "core/dircmds.h"
#include "core/errorlog.h"
#include "core/filelist.h"
#include "core/histfile.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "fs/pathsvc.h"
#include "fs/wash.h"
#include "ui/closing.h"
#include "ui/errors.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

WCHAR currentDriveLetter() { return gView.pdi ? WCHAR(gView.pdi->cDrive) : 0; }

const WCHAR* driveSavedPath(WCHAR letter) {
  const DISKINFO* pdi = FindVolumeByLetter(letter);
  return pdi ? pdi->szSavedPathname[gUi.pane] : nullptr;
}

void logErrorEntry(int code, int answer, const char* text, const WCHAR* path) {
  ErrorLog(ERRLOG_ENTRY, code, answer, text, path);
}

// The close-time work of a console close, hang-up or termination: the history with the current
// directory, the run's temporary folder, and the companion program told.
void closeRunWork() {
  histSaveFile(1, CurrentDirPath(), 0, 0, 0);
  RemoveSessionTempDir();
  if (QaapActive() && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(2, '-', 'Q', '-', 0, u"");
}

}  // namespace

void InstallCoreHooks() {
  gModelHooks = MODELHOOKS{
      .currentTreeDir = CurrentDirPath,
      .currentDriveLetter = currentDriveLetter,
      .driveSavedPath = driveSavedPath,
      .storeCurrentDiskFree = [](QWORD freeBytes) {
        if (gView.pdi) gView.pdi->qwFree = freeBytes;
      },
      .hasFileList = ViewHasFileList,
  };
  gCoreHooks = COREHOOKS{
      .currentDirectory = [] {
        const WCHAR* dir = CurrentDirPath();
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
