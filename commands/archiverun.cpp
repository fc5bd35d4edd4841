// Running archiver programs, in the foreground or with a background thread that only waits.
#include "commands/archiverun.h"

#include <cstring>
#include <mutex>
#include <thread>

#include "archive/archiver.h"
#include "core/upkeep.h"
#include "fs/pathsvc.h"
#include "launch/run.h"
#include "launch/shellwords.h"
#include "platform/charcase.h"
#include "platform/console.h"
#include "platform/fileapi.h"
#include "platform/pathmap.h"
#include "platform/spawn.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/screen.h"

namespace {

// What a background run hands to the main thread.
struct FINISHEDRUN {
  int code;
  std::u16string newArchive;
  std::u16string listFile;
};

std::mutex gFinishedLock;
std::vector<FINISHEDRUN> gFinished;

void deleteListFile(const std::u16string& listFile) {
  if (!listFile.empty()) (void)DeleteFileW(listFile.c_str());
}

// The ARCHIVE command's ending on the main thread: the error, or the new archive in the tree.
CmdResult finishRun(int code, const std::u16string& newArchive, const std::u16string& listFile) {
  deleteListFile(listFile);
  if (code != 0) {
    char text[64];
    std::snprintf(text, sizeof text, "Archiver returned [%d]", code);
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    ShowErrorText(0, text);
    return CmdFailed(DWORD(code));
  }
  if (!newArchive.empty() && AddNewFileToTree(newArchive.c_str()) == 2) {
    // The archiver wrote the extension that was added for it in its own case (lower case), or
    // wrote the name without it.
    const size_t dot = newArchive.rfind(u'.');
    const size_t slash = newArchive.rfind(u'\\');
    if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) {
      std::u16string lower = newArchive;
      CharLowerBuffW(lower.data() + dot, DWORD(lower.size() - dot));
      if (lower == newArchive || AddNewFileToTree(lower.c_str()) == 2) (void)AddNewFileToTree(newArchive.substr(0, dot).c_str());
    }
  }
  return CmdDone();
}

// The numbered archiver error with the program word in brackets, and a key.
void showArchiverError(const char* message, const std::u16string& line) {
  std::string host = lineToHost(line);
  std::string word;
  size_t begin = 0, end = 0;
  std::u16string program = FirstCommandWord(host, word, begin, end) ? lineFromHost(word) : line;
  uiClearHotSpots(1);
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, message, gAttrFrames);
  WCHAR fitted[1100] = {};
  FitPathMiddle(fitted, program.c_str(), 78);
  std::u16string shown = fitted;
  while (!shown.empty() && shown.back() == u' ') shown.pop_back();
  conPutTextW(gyCmd2, 0, (u"[" + shown + u"]").c_str(), gAttrFrames);
  uiPutKeyLabel(gyMsg, COL_HINT_OK, 0, 3, 13, u"\u25C4\u2500\u2518 OK");
  uiBeep();
  (void)kbdGetKey(0, 0);
}

}  // namespace

DWORD ArchiverArgv(const ARCHIVERRUN& run, std::vector<std::string>& argv, std::string& program) {
  argv.clear();
  std::vector<std::string> words;
  if (SplitCommandWords(lineToHost(run.line), words) != 0 || words.empty()) return ERROR_INVALID_PARAMETER;
  program = words[0];
  // A host path (as normalised commands name the program) is looked up in drive form, a name
  // along the search path.
  std::u16string word = lineFromHost(words[0]);
  const WCHAR* found = qioLocateProgram(word[0] == u'/' ? hostToDrivePath(words[0]).c_str() : word.c_str());
  HostPath host;
  if (!found || pathToHost(found, host) != 0) return ERROR_FILE_NOT_FOUND;
  argv.push_back(host.path);
  argv.insert(argv.end(), words.begin() + 1, words.end());
  argv.insert(argv.end(), run.words.begin(), run.words.end());
  return 0;
}

WORD RunArchiverCommand(int display, const ARCHIVERRUN& run) {
  std::vector<std::string> argv;
  std::string program;
  const DWORD rc = ArchiverArgv(run, argv, program);
  if (rc == ERROR_INVALID_PARAMETER) {
    const int busy = gfBusy;
    ShowErrorText(busy, "Cannot parse Archiver command");
    return 5;
  }
  if (rc != 0) argv = {program};  // the runner tells "Unable to find:" with the word
  return RunProgramWords(argv, run.folder.empty() ? nullptr : run.folder.c_str(), display, ARCHIVER_NICENESS);
}

CmdResult ArchiverRunThread(ARCHIVERRUN run) {
  // A hidden archiver leaves the screen as it stands: busy mode shows that it works. Its end comes
  // before the outcome is told (the message waits for a key).
  const int display = gHistToggles.fArcDisplayOutput;
  if (!display) SetBusy(1);
  const WORD code = RunArchiverCommand(display, run);
  if (!display) SetBusy(0);
  return finishRun(code, run.newArchive, run.listFile);
}

CmdResult StartArchiverRun(ARCHIVERRUN run, int background) {
  char message[80] = {};
  if (arcArchiverError(run.line.c_str(), message) == -1) {
    showArchiverError(message, run.line);
    deleteListFile(run.listFile);
    return CmdFailed(ERROR_FILE_NOT_FOUND);
  }
  if (background) {
    std::vector<std::string> argv;
    std::string program;
    int pid = -1;
    DWORD rc = ArchiverArgv(run, argv, program);
    if (rc == ERROR_INVALID_PARAMETER) {
      ShowErrorText(0, "Cannot parse Archiver command");
      deleteListFile(run.listFile);
      return CmdFailed(rc);
    }
    if (rc == 0) rc = SpawnProgramWords(argv, run.folder.empty() ? nullptr : run.folder.c_str(), ARCHIVER_NICENESS, &pid);
    if (rc != 0) {
      (void)finishRun(int(rc), run.newArchive, run.listFile);
      return CmdFailed(rc);
    }
    // The thread only waits: the screen and the model are the main thread's.
    std::thread([pid, newArchive = run.newArchive, listFile = run.listFile] {
      const int code = procWaitChild(pid) & 0xFFFF;
      // The key reader is woken before the result is posted, both under the lock: once the main
      // thread holds the result, this thread touches nothing of the program any more.
      std::lock_guard<std::mutex> lock(gFinishedLock);
      if (ghConIn) {
        INPUT_RECORD wake{};
        wake.EventType = MENU_EVENT;
        wake.Event.MenuEvent.dwCommandId = kWakeCommandId;
        DWORD written;
        WriteConsoleInputW(ghConIn, &wake, 1, &written);
      }
      gFinished.push_back({code, newArchive, listFile});
    }).detach();
    return CmdDone();
  }
  SavedScreen screen(0);
  return ArchiverRunThread(std::move(run));
}

void ArchiverRunFollowUp() {
  static bool running = false;  // the error's own key wait reads keys too
  if (running) return;
  running = true;
  for (;;) {
    FINISHEDRUN done;
    {
      std::lock_guard<std::mutex> lock(gFinishedLock);
      if (gFinished.empty()) break;
      done = std::move(gFinished.front());
      gFinished.erase(gFinished.begin());
    }
    SavedScreen rows(gyCmd1);  // the rows the message covers, put back when it is answered
    (void)finishRun(done.code, done.newArchive, done.listFile);
  }
  running = false;
}

ARCHIVERRUN::~ARCHIVERRUN() {
  for (std::string& word : words) explicit_bzero(word.data(), word.size());
}
