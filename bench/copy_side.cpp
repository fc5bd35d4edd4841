// The program's side of copy_bench, in a process of its own: copy_bench starts it for every turn
// and times it as it times cp, which also runs in a process of its own.
//
//   copy_side tagged ROOT WORKERS   the small files of ROOT/src/small by Ctrl-Copy in a file
//                                   window (CopyMoveTaggedFiles with its keys typed, the model's
//                                   upkeep included) into the empty folder ROOT/qdr; WORKERS the
//                                   threads that make copies ahead (0: the program's default)
//   copy_side big ROOT              ROOT/src/big.dat to ROOT/qdr/big.dat by qioCopyFileWithProgress
//
// ROOT is drive B:. The side first makes itself ready (for the tagged copy: B: logged, the files
// tagged), writes "ready" to descriptor 3, waits for a byte on its standard input, copies, and
// writes "<0 or 1 for success> <processor milliseconds of the copy, all threads> <its clock
// milliseconds>" to descriptor 3.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench/turns.h"
#include "commands/commandhooks.h"
#include "core/filelist.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/ring.h"
#include "core/startup.h"
#include "core/tree.h"
#include "fs/copy.h"
#include "ops/copymove.h"
#include "ops/fileops.h"
#include "ops/opsupport.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "settings/options.h"
#include "ui/errors.h"
#include "ui/screen.h"
#include "views/filelist.h"
#include "views/tagging.h"
#if __has_include("platform/copyahead.h")
#include "platform/copyahead.h"
#define QDR_COPY_AHEAD 1
#endif

namespace {

constexpr int kReport = 3;

void say(const char* text) {
  if (write(kReport, text, strlen(text)) < 0) _exit(3);
}

double processorMillis() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// Types keys into the headless console as a person at the keyboard does.
void typeKeys(std::u16string_view keys) {
  for (WCHAR c : keys) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    r.Event.KeyEvent.wRepeatCount = 1;
    WORD vk = c >= u'a' && c <= u'z' ? WORD(c - 32) : c >= u'A' && c <= u'Z' ? c : 0;
    if (c == 13 || c == 27) vk = c;
    r.Event.KeyEvent.wVirtualKeyCode = vk;
    r.Event.KeyEvent.uChar.UnicodeChar = c;
    r.Event.KeyEvent.dwControlKeyState = c >= u'A' && c <= u'Z' ? SHIFT_PRESSED : 0;
    DWORD written;
    WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &r, 1, &written);
  }
}

DWORD keysWaiting() {
  DWORD n = 0;
  GetNumberOfConsoleInputEvents(GetStdHandle(STD_INPUT_HANDLE), &n);
  return n;
}

// B: logged (the destination there and empty), a file window on src\small with every file
// tagged, the hooks the program installs at start: the state a person starts the Ctrl-Copy from.
bool readyTagged() {
  InstallCoreHooks();
  InstallCommandHooks();
  bench::openHeadlessScreen();
  // The replace question is asked for an empty destination too, so the typed keys always fit.
  gConfig.bNoEmptyTargetPrompt = 0;
  DISKINFO* pdi = nullptr;
  if (AddVolume(u'B', 1, &pdi, 1) != 0 || !LogVolume(0)) return false;
  gView.psi = FindNodeByPath(u"B:\\src\\small", nullptr, 1);
  if (!gView.psi) return false;
  gaPane[0].fInFileWindow = 1;
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  BuildDirFileList(FALSE);
  for (LONG i = 0; i < gView.count; ++i) TagEntry(nullptr, i);
  return gView.count > 0;
}

bool copyTagged(const std::string& root) {
  typeKeys(u"\rB:\\qdr\ry");
  int row = 0, col = 0;
  gfTaggedOperation = 1;  // as the file window sets it around its tagged commands
  const bool ran = CopyMoveTaggedFiles(0, 0, &row, &col, 0).isDone();
  gfTaggedOperation = 0;
  return ran && keysWaiting() == 0 && bench::filesIn(root + "/qdr") == bench::filesIn(root + "/src/small");
}

bool copyBig() {
  DWORD attributes;
  PACKEDSTAMP stamp{};
  return qioCopyFileWithProgress(u"B:\\src\\big.dat", u"B:\\qdr\\big.dat", {}, 0, 0, 0, &attributes, &stamp) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string kind = argv[1], root = argv[2];
  setenv("QDRDRIVES", ("B=" + root).c_str(), 1);
  drvReloadTable();
  const bool tagged = kind == "tagged";
#ifdef QDR_COPY_AHEAD
  if (tagged && argc > 3) gnCopyAheadWorkers = atoi(argv[3]);
#endif
  if (tagged && !readyTagged()) return 1;
  say("ready\n");
  char go;
  if (read(0, &go, 1) != 1) return 1;
  const double cpu = processorMillis();
  const auto start = bench::Clock::now();
  const bool ok = tagged ? copyTagged(root) : copyBig();
  char line[96];
  snprintf(line, sizeof line, "%d %.3f %.3f\n", ok ? 1 : 0, processorMillis() - cpu, bench::millisSince(start));
  say(line);
  _exit(0);  // nothing of the run needs tearing down
}
