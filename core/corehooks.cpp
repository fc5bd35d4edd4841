// The hooks the layers below the model declare, installed here at start: what they read of the
// tree and the panes, and the services of this layer they call.
#include "core/startup.h"

#include "core/dircmds.h"
#include "core/errorlog.h"
#include "core/histfile.h"
#include "core/model.h"
#include "core/ring.h"
#include "fs/pathsvc.h"
#include "ui/errors.h"

namespace {

const WCHAR* currentTreeDir() { return psiCurrent ? psiCurrent->pszFullName : nullptr; }

WCHAR currentDriveLetter() { return pdiCurrent ? WCHAR(pdiCurrent->cDrive) : 0; }

const WCHAR* driveSavedPath(WCHAR letter) {
  const DISKINFO* pdi = FindVolumeByLetter(letter);
  return pdi ? pdi->szSavedPathname[gwPane] : nullptr;
}

void saveHistoryFile() { histSaveFile(0, currentTreeDir(), 0, 0, 0); }

void reloadHistoryFile() {
  histFreeAll();
  histLoadFile(0);
}

void forgetRingPath(const WCHAR* path) { DirHistory(9, 0, path); }

void logErrorEntry(int code, int answer, const char* text, const WCHAR* path) {
  ErrorLog(ERRLOG_ENTRY, code, answer, text, path);
}

}  // namespace

void InstallCoreHooks() {
  gHistHooks = {saveHistoryFile, reloadHistoryFile, [] { DrivePickerList(0); }, forgetRingPath};
  gpfnCurrentTreeDir = currentTreeDir;
  gpfnCurrentDriveLetter = currentDriveLetter;
  gpfnDriveSavedPath = driveSavedPath;
  gpfnLogErrorEntry = logErrorEntry;
}
