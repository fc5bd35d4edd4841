// The program's hooks installed, a headless screen, and a file window listing one folder of a
// logged volume: the ground of the benchmarks that run file-window commands.
#pragma once

#include "bench/turns.h"
#include "commands/commandhooks.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/ring.h"
#include "core/startup.h"
#include "core/tree.h"
#include "views/filelist.h"
#include "windows/windowhooks.h"

namespace bench {

// Logs the volume `letter` (mapped by QDRDRIVES) and lists `folder` of it in pane 0's file window.
inline bool openFolderWindow(WCHAR letter, const WCHAR* folder) {
  InstallCoreHooks();
  InstallCommandHooks();
  InstallWindowHooks();
  openHeadlessScreen();
  DISKINFO* pdi = nullptr;
  if (AddVolume(letter, 1, &pdi, 1) != 0 || !LogVolume(0)) return false;
  gView.psi = FindNodeByPath(folder, nullptr, 1);
  if (!gView.psi) return false;
  gaPane[0].fInFileWindow = 1;
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  BuildDirFileList(FALSE);
  return true;
}

}  // namespace bench
