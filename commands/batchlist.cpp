// Batch lists: Ctrl+B writes one expanded line per tagged entry into a file or onto the clipboard,
// Alt+B runs one expanded line for the cursor entry through a command file.
//
// The lines are /bin/sh lines: every name in them comes quoted by the expander (QUOTE_SHELL), and
// they end in "\n" (a "\r" would become part of each line's last word). The command file of Alt+B
// holds the line's host bytes (UTF-8 names as they are on disk).
#include "commands/batchlist.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>

#include "commands/clipnames.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/upkeep.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "launch/expand.h"
#include "launch/run.h"
#include "ops/destprompt.h"
#include "ops/opsupport.h"
#include "ops/replaceprompt.h"
#include "platform/codepage.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/clipboard.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"

namespace {

constexpr int kListFieldChars = 120;
constexpr size_t kLineChars = 2051;  // 2,050 characters and the terminator
const char* const kEncodingNames[3] = {"OEM ", "ANSI", "Uni "};

using Text = std::u16string;

// The field blank, or holding the newest entry of a history list.
void presetField(WCHAR* field, WORD kind, bool preset) {
  OpsFillField(field, u"", kListFieldChars);
  if (!preset) return;
  std::lock_guard<std::recursive_timed_mutex> lock(gcsHistory);
  HISTLIST* list = histListOfKind(kind);
  if (!list || list->n == 0) return;
  const WCHAR* text = list->items[0] + 1;
  for (int i = 0; i < kListFieldChars && text[i]; ++i) field[i] = text[i];
}

// The current directory, set to a folder for the time of a command and back afterwards (a folder
// on a mounted remote drive is never made current: it is left as it is).
class CurrentFolder {
 public:
  explicit CurrentFolder(const WCHAR* folder) {
    saved_ = GetCurrentDirectoryW(MAX_PATH_CHARS + 1, savedPath_) != 0;
    if (folder) (void)qioSetCurrentDirectoryW(folder);
  }
  ~CurrentFolder() {
    if (saved_) (void)qioSetCurrentDirectoryW(savedPath_);
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  WCHAR savedPath_[MAX_PATH_CHARS + 2] = {};
  bool saved_ = false;
};

// One expanded line in the chosen encoding, ended by "\n".
std::string encodeLine(const Text& line, int encoding) {
  if (encoding == 2) {
    std::string bytes;
    for (char16_t c : line) bytes += char(c & 0xFF), bytes += char(c >> 8);
    return bytes + std::string("\n\0", 2);
  }
  // The line holds its names' characters (a byte that is not UTF-8 as U+DC80 + byte, which no code
  // page has: it becomes the fallback byte).
  const Text& wide = line;
  std::string bytes(wide.size() * 2 + 1, '\0');
  char fallback = char(0xB7);
  int n = WideCharToMultiByte(encoding == 0 ? CP_OEMCP : CP_ACP, 0, wide.c_str(), int(wide.size()), bytes.data(),
                              int(bytes.size()), &fallback, nullptr);
  bytes.resize(size_t(n > 0 ? n : 0));
  return bytes + "\n";
}

// The bytes written, back as the clipboard's text.
Text decodeForClipboard(const std::string& bytes, int encoding) {
  if (encoding == 2) {
    Text text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += char16_t(BYTE(bytes[i]) | BYTE(bytes[i + 1]) << 8);
    return text;
  }
  Text text(bytes.size() + 1, u'\0');
  int n = MultiByteToWideChar(encoding == 0 ? CP_OEMCP : CP_ACP, 0, bytes.data(), int(bytes.size()), text.data(),
                              int(text.size()));
  text.resize(size_t(n > 0 ? n : 0));
  return text;
}

// The file name prompt: the name typed, or empty after Esc.
Text askFileName() {
  uiDrawBatchFilePrompt();
  WCHAR field[kListFieldChars + 2];
  presetField(field, HIST_BATCHNAME, gConfig.fHighlightDefault);
  for (;;) {
    KEYCODE key = EditInputLine(gyCmd1, 17, field, 'x', HIST_BATCHNAME, 2, 0, 1, 0, 0);
    if (key == KEY_ESC) return {};
    if (key == KEY_ENTER) return OpsFieldText(field);
  }
}

// The line mask prompt: the mask typed (empty after Esc) and the encoding chosen with F4.
Text askLineMask(int* encoding) {
  conClearBox(gyCmd2, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyCmd2, 6, "line mask:", gAttrFrames);
  conPutText(gyMsg, 0, "Enter line mask", gAttrFrames);
  uiPutKeyLabel(gyMsg, 21, 0, 2, KEY_F1, u"F1 Help");
  uiPutKeyLabel(gyMsg, 30, 0, 2, KEY_F4, u"F4 (    )");
  WCHAR field[kListFieldChars + 2];
  presetField(field, HIST_BATCHMASK, gConfig.fHighlightDefault);
  *encoding = 0;
  bool first = true;
  for (;;) {
    conPutText(gyMsg, 34, kEncodingNames[*encoding], gAttrHotKey);
    KEYCODE key = EditInputLine(gyCmd2, 17, field, 'x', HIST_BATCHMASK, 2, 0, first ? 1 : 0, EditFKey(4), 0);
    first = false;
    for (size_t i = wcsnlen(field, kListFieldChars); i < size_t(kListFieldChars); ++i) field[i] = u' ';
    field[kListFieldChars] = 0;
    if (key == KEY_F4) *encoding = (*encoding + 1) % 3;
    if (key == KEY_ESC) return {};
    if (key == KEY_ENTER) return OpsFieldText(field);
  }
}

void showError(const char* text) {
  uiEndMacroOnError();
  ShowErrorText(0, text);
}

// Where the list goes: a file (opened for writing or appending) or the clipboard.
struct Target {
  bool clipboard = false;
  WCHAR path[MAX_PATH_CHARS + 2] = {};
  bool append = false;
  bool created = false;
};

// Asks what to do about the target; 1 go on, 0 cancelled or refused, 2 an existing file kept.
int chooseTarget(const Text& typed, Target* t) {
  if (_wcsicmp(typed.c_str(), u"CLIP:") == 0) {
    t->clipboard = true;
    ClipboardText(3, nullptr, 0, 0, nullptr);
    return 1;
  }
  WCHAR expanded[kLineChars];
  if (ExpandCommandParameters(0, expanded, kLineChars, typed.c_str(), 0, QUOTE_OFF) != 0 || !expanded[0]) {
    showError("Cannot create file");
    return 0;
  }
  if (IsHostPathText(expanded)) {
    // A host path names the file where it is.
    WCHAR resolved[QDR_MAX_PATH + 1] = {};
    (void)ResolveTypedPath(resolved, expanded);
    if (!resolved[0]) {
      showError("Cannot create file");
      return 0;
    }
    wcsncpy(t->path, resolved, MAX_PATH_CHARS);
    t->path[MAX_PATH_CHARS] = 0;
  } else if (!qioGetFullPathNameW(expanded, MAX_PATH_CHARS + 1, t->path, nullptr)) {
    wcsncpy(t->path, expanded, MAX_PATH_CHARS);
  }
  const DWORD attributes = qioGetFileAttributesW(t->path);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    WCHAR folder[MAX_PATH_CHARS + 2];
    wcscpy(folder, t->path);
    if (WCHAR* slash = wcsrchr(folder, u'\\')) slash[1] = 0;
    if (AskDestinationPath(folder, DEST_WRITER, nullptr, nullptr, nullptr, 0, 0).answer == StepAnswer::Cancel) return 0;
    t->created = true;
    return 1;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    showError("A directory with this name already exists");
    return 0;
  }
  DIRFILEREC existing{};
  (void)qioGetFileInfo(t->path, &existing);
  const int answer = AskReplaceExisting(0, nullptr, t->path, -1, &existing, 0, 1);
  if (answer != 'A' && answer != 'Y') return 2;
  t->append = answer == 'A';
  const DWORD protect = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  if (attributes & protect) (void)qioSetFileAttributesW(t->path, attributes & ~protect);
  return 1;
}

// A failed write: "Disk Full" for a full volume, else the error reporter with the path.
void reportWriteError(DWORD code, const WCHAR* path) {
  if (code == ERR_NOT_ENOUGH_SPACE || code == ERROR_DISK_FULL || code == ERROR_HANDLE_DISK_FULL) {
    showError("Disk Full");
  } else {
    (void)ReportError(path[0], int(code), path);
  }
  uiRaiseAbort();
}

DWORD errnoCode() { return winErrorFromErrno(errno); }

// Cuts the file back to `length` bytes (the whole lines written).
void cutAfterWholeLines(const WCHAR* path, long length) {
  HANDLE h = qioCreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER at;
  at.QuadPart = length;
  if (SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) (void)qioSetEndOfFile(h);
  (void)qioCloseHandle(h);
}

}  // namespace

int WriteBatchList(int* row, int* col) {
  const Text typed = askFileName();
  if (typed.empty()) return 0;
  Target target;
  CurrentFolder current(CurrentDirPath());
  const int chosen = chooseTarget(typed, &target);
  if (chosen != 1) return chosen == 2 ? 1 : 0;
  int encoding = 0;
  const Text mask = askLineMask(&encoding);
  if (mask.empty()) return 0;

  FILE* file = nullptr;
  if (!target.clipboard) {
    file = qioFopen(target.path, target.append ? u"ab" : u"wb");
    if (!file) {
      showError("Cannot create file");
      return 0;
    }
  }
  LONG tagged = 0;
  for (LONG i = 0; gView.list && i < gView.count; ++i) {
    const BYTE f = gView.list->apEntries[i]->abPaneFlags[gUi.pane];
    if ((f & PF_TAGBITS) && (f & PF_MATCH)) ++tagged;
  }
  const LONG perPage = std::max<LONG>(1, gaPane[gUi.pane].nPerPage);
  const LONG step = tagged > perPage ? std::max<LONG>(1, 4 * (tagged / perPage)) : 20;
  LONG cursor = FileCursorKey(KEY_HOME, row, col);
  DrawFileList(*row, *col, -1);
  uiSetTaggedOperation(1);
  SetBusy(1);
  ShowProgress(ProgressMode::Start, tagged);
  std::string clip;
  // The end of the last whole line on disk: a line the volume took only in part is cut off again,
  // so that the list never ends in a shortened command.
  long kept = file ? ftell(file) : 0;
  bool cut = false;
  LONG handled = -1;
  for (LONG i = 0; gView.list && i < gView.count && !gfAbort; ++i) {
    if (!(gView.list->apEntries[i]->abPaneFlags[gUi.pane] & PF_TAGBITS)) continue;
    handled = i;
    if (i % step == 0) cursor = MoveFileCursorTo(row, col, i, cursor, nullptr);
    WCHAR line[kLineChars];
    if (DWORD e = ExpandCommandParameters(DWORD(i), line, kLineChars, mask.c_str(), 1, QUOTE_SHELL)) {
      reportWriteError(e, target.clipboard ? u"CLIP:" : target.path);
      break;
    }
    const std::string bytes = encodeLine(line, encoding);
    if (target.clipboard) {
      clip += bytes;
    } else if (fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() || fflush(file) != 0) {
      const DWORD e = errnoCode();
      cut = true;
      reportWriteError(e, target.path);
      break;
    } else {
      kept = ftell(file);
    }
    ShowProgress(ProgressMode::ItemDone, 1);
  }
  if (file && fclose(file) != 0 && !cut) cut = true, reportWriteError(errnoCode(), target.path);
  if (cut) cutAfterWholeLines(target.path, kept);
  if (target.clipboard) {
    const Text text = decodeForClipboard(clip, encoding);
    ClipboardText(1, text.c_str(), int(text.size()) + 1, 0, nullptr);
  }
  ShowProgress(ProgressMode::End, 0);
  // The cursor stays on the last entry handled.
  if (handled >= 0 && handled != cursor) (void)MoveFileCursorTo(row, col, handled, cursor, nullptr);
  SetBusy(0);
  if (!target.clipboard && gConfig.bAutoRefresh != 1) AddNewFileToTree(target.path);
  return 1;
}

int RunBatchLine(unsigned cursor) {
  uiDrawBatchLinePrompt();
  WCHAR field[kListFieldChars + 2];
  presetField(field, HIST_BATCHLINE, true);
  KEYCODE key;
  do {
    key = EditInputLine(gyCmd1, 17, field, 'x', HIST_BATCHLINE, 2, 0, 1, 0, 0);
  } while (key != KEY_ESC && key != KEY_ENTER);
  if (key == KEY_ESC) return 0;
  const Text mask = OpsFieldText(field);

  WCHAR commandFile[MAX_PATH_CHARS + 2];
  qswprintf(commandFile, MAX_PATH_CHARS + 2, u"%s\\qdr%04x.cmd", gszRunTempDir, unsigned(GetCurrentProcessId()));
  FILE* file = qioFopen(commandFile, u"wb");
  if (!file) {
    showError("Cannot create temporary batch file");
    return 0;
  }
  const ENTRYHEAD* entry = gView.list && LONG(cursor) < gView.count ? gView.list->apEntries[cursor] : nullptr;
  const SUBDIRINFO* entryDir = entry ? EntryParent(entry) : nullptr;
  const WCHAR* entryFolder = entryDir ? entryDir->pszFullName : CurrentDirPath();
  WCHAR line[kLineChars];
  DWORD expandError;
  {
    CurrentFolder current(entryFolder);
    expandError = ExpandCommandParameters(DWORD(cursor), line, kLineChars, mask.c_str(), 1, QUOTE_SHELL);
  }
  const std::string bytes = expandError ? std::string() : lineToHost(line) + "\n";
  const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  if (fclose(file) != 0 || !written || expandError) {
    showError("Cannot create temporary batch file");
    return 0;
  }
  const Text command = CommandLineQuote(commandFile);
  (void)RunShellCommand(1, 1, 1, 0, command.c_str(), CurrentDirPath());
  if (gConfig.bAutoRefresh == 0 && entryFolder) NoteDirChanged(entryFolder, entryFolder, 1);
  return 1;
}
