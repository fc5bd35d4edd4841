// The menu's actions. Each hands the object's absolute host path to the program it starts as an
// argument of its own, never through a shell, so that no name is read as an option or a command.
#include "qshell/actions.h"

#include <cstring>

#include "platform/clipboard.h"
#include "platform/console.h"
#include "platform/fileapi.h"
#include "platform/heap.h"
#include "platform/message.h"
#include "platform/msgbox.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "qshell/screen.h"
#include "qshell/trace.h"

namespace {

// A failed action is told in a box with the system's text for its code.
void reportFailure(DWORD code) {
  ShellTrace("action failed: %u", unsigned(code));
  WCHAR text[512];
  if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                      DWORD(std::size(text)), nullptr))
    qswprintf(text, std::size(text), u"Error %u", unsigned(code));
  MessageBoxW(nullptr, text, u"QSHELL", MB_OK);
}

// Starts a program for the user. One that needs the terminal gets it and is waited for; any
// other is left running on its own.
void startProgram(std::vector<std::string> argv, const std::string& folder, bool needsTerminal) {
  if (!needsTerminal) {
    if (!procSpawnDetached(argv, nullptr)) reportFailure(ERROR_FILE_NOT_FOUND);
    return;
  }
  ChildSpec spec;
  spec.argv = std::move(argv);
  spec.argv[0] = procFindProgram(spec.argv[0]);
  if (spec.argv[0].empty()) {
    reportFailure(ERROR_FILE_NOT_FOUND);
    return;
  }
  spec.env = platformEnvironmentBlock();
  spec.folder = folder;
  shellCloseScreen();
  conHandOverTerminal();
  int pid = 0;
  DWORD rc = procSpawnChild(spec, &pid);
  if (rc == 0) {
    conChildRunning(pid);
    (void)procWaitChild(pid);
    conChildRunning(0);
  }
  conTakeBackTerminal(true);
  if (rc != 0) reportFailure(rc);
}

// The desktop's opener for a host path: on its own in a graphical session; without one a
// text-mode opener needs the terminal.
void openWithDesktop(const std::string& path, const std::string& folder) {
  startProgram({"xdg-open", path}, folder, !procHasGraphicalSession());
}

// The host path as text: on the clipboard, and from there in the terminal's and the desktop's.
void copyPath(const std::string& path) {
  std::u16string text = lineFromHost(path);
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
  if (!block) return;
  std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(WCHAR));
  GlobalUnlock(block);
  (void)OpenClipboard(nullptr);
  EmptyClipboard();
  if (!SetClipboardData(CF_UNICODETEXT, block)) GlobalFree(block);
  CloseClipboard();
}

void moveToTrash(const std::string& path) {
  std::u16string from = hostToDrivePath(path);
  from.push_back(u'\0');  // the list ends with an empty name
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
  if (int rc = SHFileOperationW(&op); rc != 0) reportFailure(DWORD(rc));
}

}  // namespace

void OpenWithApplication(const DesktopApp& app, const SHELLITEM& item) {
  ShellTrace("open with %s", app.id.c_str());
  startProgram(ExecArguments(app, item.path), item.folder, app.terminal);
}

void RunShellAction(ShellAction action, const SHELLITEM& item) {
  switch (action) {
    case ShellAction::Open: openWithDesktop(item.path, item.folder); break;
    case ShellAction::OpenFolder: openWithDesktop(item.folder, item.folder); break;
    case ShellAction::CopyPath: copyPath(item.path); break;
    case ShellAction::Trash: moveToTrash(item.path); break;
    case ShellAction::Properties: ShowProperties(item); break;
  }
}
