// The menu's Enter, Ctrl+Enter, Alt+X and Alt+V: the current item's script generated as
// QDR_MENU.BAT in the run's folder, then run, started in a window of its own, or shown.
#include <cstring>

#include "core/filelist.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "launch/menubatch.h"
#include "launch/menufile.h"
#include "launch/run.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/version.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"

namespace {

constexpr int kAnswerChars = 1024;
constexpr WORD kMenuPromptHelp = 7;

// A #QTSET prompt on the command lines: the prompt, then the answer edited after it, or on the
// second line when the prompt is long.
MenuPromptAnswer askMenuPrompt(const std::u16string& prompt, bool masked) {
  uiClearHotSpots(1);
  int width = gnCols, length = int(prompt.size());
  WORD row = gyCmd1, col;
  if (length <= width - 4) {
    conPutTextW(gyCmd1, 0, prompt.c_str(), gAttrFrames);
    col = WORD(length + 1);
  } else {
    conPutTextWN(gyCmd1, 0, prompt.c_str(), width, gAttrFrames);
    row = gyCmd2;
    col = 1;
    if (length > width - 1) {
      std::u16string tail = u"..." + prompt.substr(size_t(length - (width - 11)));
      conPutTextW(gyCmd2, 0, tail.c_str(), gAttrFrames);
      col = WORD(width - 8);
    }
  }
  uiShowOkHelpHints();
  std::u16string field(kAnswerChars + 2, u' ');
  field[kAnswerChars] = 0;
  SetBusy(0);
  KEYCODE key = EditInputLine(row, col, field.data(), masked ? '*' : 'x', masked ? HIST_MENUSECRET : HIST_MENUVAR, 2, 0,
                              1, 0, kMenuPromptHelp);
  SetBusy(1);
  std::u16string answer(field.c_str());
  while (!answer.empty() && answer.back() == u' ') answer.pop_back();
  return {key, answer};
}

// The script's path: the run's folder, a time stamp in start mode, "QDR_MENU.BAT".
std::u16string scriptPath(bool start) {
  std::u16string path = std::u16string(gszRunTempDir) + u"\\";
  if (start) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    WCHAR stamp[40];
    qswprintf(stamp, std::size(stamp), u"%4d%02d%02d%02d%02d%02d%02d-", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
              t.wSecond, t.wMilliseconds / 10);
    path += stamp;
  }
  return path + u"QDR_MENU.BAT";
}

// Removes the last script and writes the new one, created anew for this user alone.
bool writeScript(const std::u16string& path, const std::string& text) {
  (void)qioDeleteFileW(path.c_str());
  HANDLE h = CreatePrivateFileW(path.c_str());
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr) && written == text.size();
  if (!CloseHandle(h) || !ok) {
    (void)qioDeleteFileW(path.c_str());
    return false;
  }
  return true;
}

std::u16string workingFolder(LONG fileIndex) {
  if (fileIndex >= 0 && gView.list && fileIndex < gView.count && gView.list->apEntries[fileIndex] &&
      EntryParent(gView.list->apEntries[fileIndex]))
    return EntryParent(gView.list->apEntries[fileIndex])->pszFullName;
  return gView.psi ? std::u16string(gView.psi->pszFullName) : std::u16string();
}

}  // namespace

MenuScriptWords CurrentMenuScriptWords() {
  MenuScriptWords w;
  std::u16string home = gszProgramDir;
  if (home.size() > 1 && home.back() == u'\\') home.pop_back();
  w.drive = home.substr(0, 1);
  std::string exe = platformExecutablePath();
  w.exe = nameFromHost(exe.substr(exe.rfind('/') + 1));
  w.home = home;
  w.menu = gszMenuPath;
  w.temp = gszRunTempDir;
  w.tools = gszToolsDir;
  w.version = kProgramVersion;
  return w;
}

int GenerateMenuBatch(LONG row, LONG fileIndex, int screenState, int fView, int fStart) {
  LONG current = gwMenuTop + row;
  if (current < 0 || size_t(current) >= gpMenuLines.size()) return 0;
  const MENUITEM* item = gpMenuLines[size_t(current)];
  if (!item || !item->pFirstLine) return 0;

  MenuBatchRequest rq;
  for (const MENULINE* l = item->pFirstLine; l; l = l->pNext) rq.lines.push_back(l->pszText);
  rq.fileIndex = fileIndex;
  rq.screenState = screenState;
  rq.start = fStart || MenuScriptStartMode(rq.lines);
  rq.scriptPath = scriptPath(rq.start);
  rq.words = CurrentMenuScriptWords();
  rq.ask = askMenuPrompt;

  uiClearHotSpots(1);
  conPutText(gyMsg, 0, "Generating batch script...", gAttrFrames);
  uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
  SetBusy(1);
  MenuBatch b = BuildMenuBatch(rq);
  SetBusy(0);
  int result = b.exit ? 1 : 0;
  if (b.stopped) {
    if (!b.error.empty()) ShowErrorTextW(0, b.error.c_str());
    return result;
  }
  const std::u16string& path = rq.scriptPath;
  if (!writeScript(path, b.text)) {
    std::u16string message = u"Cannot create file: [" + path + u"]";
    ShowErrorTextW(0, message.c_str());
    return result;
  }
  // A secure script may hold a masked answer: it goes once it has been read.
  auto dropSecure = [&] {
    if (b.secure) (void)qioDeleteFileW(path.c_str());
  };
  if (b.lastPrompt == KEY_ESC) {
    dropSecure();
    return result;
  }
  std::u16string folder = workingFolder(fileIndex);
  if (fView || b.view) {
    RunExternalViewer(1, 0, path.c_str(), -1, 0);
    dropSecure();
    return result;
  }
  if (b.exit) (void)WriteMenuFile(int(row));
  const std::u16string args = u" %1 %2 %3 %4 %5 %6 %7 %8 %9";
  if (rq.start) {
    // The script removes itself when the window running it has read it.
    std::u16string command = u"START " + b.startOptions + u" " + CommandLineQuote(path.c_str()) + args;
    (void)RunShellCommand(0, 0, 0, 0, command.c_str(), folder.empty() ? nullptr : folder.c_str());
    return result;
  }
  std::u16string command = u"/bin/sh " + CommandLineQuote(path.c_str()) + args;
  (void)RunShellCommand(1, 1, 1, 0, command.c_str(), folder.empty() ? nullptr : folder.c_str());
  dropSecure();
  return result;
}
