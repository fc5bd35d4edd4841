// Saved volume files: any bytes are read as a file to load and to merge, once as a whole image and
// once as a file read in small pieces (the reader's window then moves inside records, lines and
// the trailer), the second with every file array built on the reading thread; both readings must
// agree. Then the bytes go the way a file takes at start-up: written to a file on a drive of its
// own and restored as the program restores one (the file read in pieces from disk, the panes
// restored, the tree built and the bar placed from the file's first line and bar row), and every
// volume is shown as a disk switch shows it. The key handed to the tree loop and every
// remembered view key must open a window, and every bar must stand on the tree. Whatever was
// taken is released again, so every input starts from an empty ring.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "commands/commandhooks.h"
#include "commands/qlogfile.h"
#include "core/layout.h"
#include "core/ring.h"
#include "core/treelines.h"
#include "fuzz_support.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "views/filelayout.h"
#include "views/treecursor.h"
#include "views/viewhooks.h"
#include "windows/startup.h"
#include "windows/treeloop.h"
#include "windows/windowhooks.h"

namespace {

std::string gFilePath;  // the host file the restored inputs are written to (Q:\IN.QLOG)

void releaseAll() {
  while (gnDisks && gpdiFirst) ReleaseVolume(gpdiFirst);
  gView.pdi = nullptr;
  gView.psi = nullptr;
  for (PANEINFO& pane : gaPane) pane = PANEINFO{};
  gUi.split = FALSE;
  gUi.pane = 0;
  gnPendingKeys = 0;
}

// An error line waits for a key, and a pane filter the file holds that is not valid is shown with
// its error and asked for again until the prompt is left: the keys are taken last pushed first, so
// four Enters answer the first error lines and prompts, and the Escs behind them leave every
// prompt that comes again. releaseAll drops what is left.
void answerWaits() {
  for (int i = 0; i < 16; ++i) kbdPushKey(KEY_ESC);
  for (int i = 0; i < 4; ++i) kbdPushKey(KEY_ENTER);
}

bool opensWindow(LONG key) { return key == 0 || QlogViewOfKey(key) != 0; }

// The tree window's position stands on the current volume's tree.
void checkPosition() {
  if (!gView.pdi) return;
  LONG top = gwTreeTopRow;
  if (gTree.offset < 0 || gTree.bar < top || gTree.offset + gTree.bar > top + gView.pdi->nDirs) std::abort();
}

// What start-up does with a volume file, then a disk switch to every restored volume.
void restoreAtStartUp(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(gFilePath.c_str(), "wb");
  if (!f) std::abort();
  if (size && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  wcsncpy(gszQlogFile, u"Q:\\IN.QLOG", QDR_MAX_PATH);
  answerWaits();
  gTree = TREELOOP{};
  KEYCODE first = 0;
  if (!RestoreSavedVolumes(&first)) {
    releaseAll();
    return;
  }
  if (first != WindowAction::Refresh && !opensWindow(first)) std::abort();
  if (!gUi.split) checkPosition();
  DISKINFO* v = gpdiFirst;
  for (WORD i = 0; v && i < gnDisks; ++i, v = v->pdiNext) {
    for (int p = 0; p < 2; ++p)
      if (!opensWindow(v->anViewKey[p])) std::abort();
    gView.pdi = v;
    gView.psi = v->psiRoot;
    gTree.offset = v->Offset[gUi.pane];
    gTree.bar = v->yBar[gUi.pane];
    RebuildAndLocate();
    checkPosition();
  }
  releaseAll();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  char dir[] = "/tmp/qdrfuzzqlog.XXXXXX";
  if (!mkdtemp(dir)) std::abort();
  gFilePath = std::string(dir) + "/IN.QLOG";
  std::atexit([] {
    std::remove(gFilePath.c_str());
    std::remove(gFilePath.substr(0, gFilePath.rfind('/')).c_str());
  });
  setenv("QDRDRIVES", (std::string("Q=") + dir).c_str(), 1);
  setenv("QDR_AUTODRIVES", "0", 1);
  drvReloadTable();
  // A headless terminal of 100 x 30 with the program's layout and hooks.
  conHeadlessReset(100, 30);
  ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
  ghConIn = GetStdHandle(STD_INPUT_HANDLE);
  gfTerminal = 1;
  gnRows = 30;
  gnCols = 100;
  gyLast = 29;
  gxLast = 99;
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  gyTreeEnd = gySplitRow;
  gwTreeWidth = 77;
  gwLevelIndent = 3;
  InstallViewHooks();
  InstallCommandHooks();
  InstallWindowHooks();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const BYTE> bytes(data, size);
  int fLoad = size && (data[size / 2] & 1);
  answerWaits();
  bool whole = DecodeQlog(bytes, fLoad) == QlogRead::Restored;
  releaseAll();
  size_t at = 0, piece = 1 + (size ? data[size - 1] % 97 : 0);
  QlogReadFn read = [&](BYTE* to, size_t room) {
    size_t n = std::min({room, piece, size - at});
    if (n) std::memcpy(to, data + at, n);
    at += n;
    return n;
  };
  gnQlogBuilders = -1;
  answerWaits();
  bool pieces = DecodeQlog(size, read, fLoad) == QlogRead::Restored;
  gnQlogBuilders = 0;
  releaseAll();
  if (whole != pieces) std::abort();
  if (whole) restoreAtStartUp(data, size);
  return 0;
}
