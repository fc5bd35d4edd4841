// Attribute changes: the one item of a window (the tree's current directory, with F4 its logged
// branch, or the file window's cursor entry) and the tagged entries of a file list. After every
// change the attributes are read back: the model records what the disk holds, and a change the
// file system did not keep is reported.
#include "ops/attributes.h"

#include <string>

#include "core/errorlog.h"
#include "core/filelist.h"
#include "core/model.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "ops/fileops.h"
#include "ops/opsupport.h"
#include "ops/replaceprompt.h"
#include "platform/checkedfolders.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/formats.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/keytable.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/tagging.h"

using Text = std::u16string;

namespace {

constexpr DWORD kAttrChangeable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;
constexpr int kAttrFieldChars = 8;
constexpr size_t kAttrMaxPath = 1024;


bool attrVolumeRoot(const SUBDIRINFO* node) { return node->psiParent == node || node->wLevel == 0; }

// Sets the new attributes on one item until it sticks or the reporter's answer lets it go; the
// item records what the disk holds. The reporter's answer (0 after a success).
int attrApplyToItem(const Text& path, DWORD wanted, WORD* recorded) {
  for (;;) {
    DWORD held = INVALID_FILE_ATTRIBUTES;
    const int err = SetAttributesKept(path.c_str(), wanted, &held);
    if (held != INVALID_FILE_ATTRIBUTES) *recorded = WORD(held);
    if (err == 0) return gnLastErrorAnswer = 0;
    const int answer = ReportError(WORD(path[0]), err, path.c_str());
    gnLastErrorAnswer = answer;
    if (answer != ERR_ANSWER_RETRY) return answer;
  }
}

// The prompt of the one-item command: the change text, or empty when it was left. `f4` is the
// branch flag of the tree window (null in the file window).
Text attrAskChanges(int* f4, WORD helpTopic) {
  WCHAR field[kAttrFieldChars + 3];
  for (int i = 0; i < kAttrFieldChars; ++i) field[i] = u' ';
  field[kAttrFieldChars] = 0;
  bool preset = true;
  for (;;) {
    if (f4) conPutText(gyCmd2, COL_TOGGLE_VALUE, *f4 ? "yes" : "no ", gAttrFrames);
    const KEYCODE key = EditInputLine(gyCmd2, 21, field, 'X', HIST_ATTRIB, 2, 0, preset, f4 ? EditFKey(4) : 0,
                                      helpTopic);
    preset = false;
    if (key == KEY_F4 && f4) *f4 = !*f4;
    else if (key == KEY_ESC) return Text();
    else if (key == KEY_ENTER) {
      Text typed = field;
      while (!typed.empty() && typed.back() == u' ') typed.pop_back();
      return typed.empty() ? Text(u" ") : typed;  // Enter on blanks changes nothing, but runs
    }
  }
}

void attrShowInfo(WORD col, const char* info) { conPutText(gyCmd1, col, info, gAttrNormal); }

}  // namespace

ATTRCHANGES ParseAttributeChanges(const WCHAR* text, bool withTemporary) {
  struct Letter {
    WCHAR letter;
    WORD bit;
  };
  static const Letter kLetters[] = {{u'R', FILE_ATTRIBUTE_READONLY},
                                    {u'A', FILE_ATTRIBUTE_ARCHIVE},
                                    {u'S', FILE_ATTRIBUTE_SYSTEM},
                                    {u'H', FILE_ATTRIBUTE_HIDDEN},
                                    {u'T', FILE_ATTRIBUTE_TEMPORARY}};
  ATTRCHANGES c;
  for (const Letter& l : kLetters) {
    if (l.letter == u'T' && !withTemporary) continue;
    for (size_t i = 0; text[i]; ++i) {
      if (towupper(text[i]) != l.letter) continue;
      if (i > 0 && text[i - 1] == u'+') c.set |= l.bit;
      if (i > 0 && text[i - 1] == u'-') c.clear |= l.bit;
      break;
    }
  }
  return c;
}

int SetAttributesKept(const WCHAR* path, DWORD wanted, DWORD* held) {
  *held = INVALID_FILE_ATTRIBUTES;
  const BOOL ok = qioSetFileAttributesW(path, wanted);
  const DWORD err = ok ? 0 : GetLastError();
  if (rdrvIsRemotePath(path)) {
    if (ok) *held = wanted;
    return ok ? 0 : int(err ? err : ERROR_GEN_FAILURE);
  }
  *held = qioGetAttributes(path);
  if (!ok) return int(err ? err : ERROR_GEN_FAILURE);
  if (*held == INVALID_FILE_ATTRIBUTES) return int(GetLastError() ? GetLastError() : ERROR_FILE_NOT_FOUND);
  return (*held & kAttrChangeable) == (wanted & kAttrChangeable) ? 0 : int(ERROR_NOT_SUPPORTED);
}

CmdResult AttributesCommand(SUBDIRINFO* node, LONG cursor) {
  uiClearHotSpots(0);
  uiDrawAttributesPrompt();
  const WORD w = FourDigitYearColumns();
  Text path;
  DWORD start = 0;
  int f4 = 0;
  ENTRYHEAD* entry = nullptr;
  if (node) {
    conPutText(gyCmd1, 15, "path", gAttrFrames);
    WCHAR shown[1100];
    Text name = node->pszFullName;
    FitTextMarked(shown, name.data(), -1, 32 - w);
    conPutTextW(gyCmd1, 21, shown, gAttrNormal);
    path = node->pszFullName;
    if (path.size() > kAttrMaxPath + 1) {
      (void)ReportError(WORD(path[0]), ERROR_FILENAME_EXCED_RANGE, nullptr);
      return CmdFailed(ERROR_FILENAME_EXCED_RANGE);
    }
    if (!attrVolumeRoot(node)) {
      DIRFILEREC rec{};
      if (DWORD err = qioGetFileInfo(path.c_str(), &rec)) {
        (void)ReportError(WORD(path[0]), int(err), path.c_str());
        return CmdFailed(err);
      }
      start = rec.wAttributes;
      attrShowInfo(WORD(54 - w), FormatEntryInfo(0, start, rec.dateWritten, rec.timeWritten, 0) + 12);
    }
    uiPutKeyLabel(gyCmd2, 40, 0, 2, KEY_F4, u"F4 Apply to logged subdirectories (   )");
  } else {
    entry = gView.list && cursor >= 0 && cursor < gView.count ? gView.list->apEntries[cursor] : nullptr;
    if (!entry) return CmdSkipped();
    WCHAR name[MAX_NAME_CHARS + 1], shown[MAX_NAME_CHARS + 4];
    GetEntryDisplayName(name, entry);
    FitTextMarked(shown, name, -1, 21 - w);
    conPutTextW(gyCmd1, 21, shown, gAttrNormal);
    attrShowInfo(WORD(42 - w), FormatEntryInfo(entry->qwSize, entry->wAttrib, entry->stWritten.dwDate,
                                           entry->stWritten.dwTime, 0));
    WCHAR full[kAttrMaxPath + 2];
    if (!GetEntryPath(full, entry)) {
      (void)ReportError(WORD(gView.pdi ? gView.pdi->cDrive : 'C'), ERROR_FILENAME_EXCED_RANGE, nullptr);
      return CmdFailed(ERROR_FILENAME_EXCED_RANGE);
    }
    path = full;
    start = qioGetAttributes(path.c_str());
    if (start == INVALID_FILE_ATTRIBUTES) start = entry->wAttrib;
  }
  const Text typed = attrAskChanges(node ? &f4 : nullptr, commandHelpTopic());
  if (typed.empty()) return CmdCancelled();
  const ATTRCHANGES changes = ParseAttributeChanges(typed.c_str(), true);
  // Each item is reached through its directories as the log found them.
  CheckedFolders checked;
  OpsCheckWayToEntry(node ? static_cast<const ENTRYHEAD*>(node) : entry);
  if (node) {
    if (!attrVolumeRoot(node)) attrApplyToItem(path, ApplyAttributeChanges(WORD(start), changes), &node->wAttrib);
    if (f4) {
      for (SUBDIRINFO* n = node->psiChild; n && n->wLevel > node->wLevel; n = n->psiChild ? n->psiChild : n->psiNext) {
        if (n->bFilesRead != FILES_READ) continue;
        const Text sub = n->pszFullName;
        if (sub.size() > kAttrMaxPath) continue;
        const DWORD attributes = qioGetAttributes(sub.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        OpsCheckWayTo(n);
        if (attrApplyToItem(sub, ApplyAttributeChanges(WORD(attributes), changes), &n->wAttrib) == ERR_ANSWER_CANCEL) break;
      }
    }
  } else {
    attrApplyToItem(path, ApplyAttributeChanges(WORD(start), changes), &entry->wAttrib);
  }
  return CmdDone();
}

CmdResult AttributesTagged(int* row, int* col) {
  uiClearHotSpots(0);
  uiDrawAttributesTaggedPrompt();
  WCHAR field[kAttrFieldChars + 3];
  for (int i = 0; i < kAttrFieldChars; ++i) field[i] = u' ';
  field[kAttrFieldChars] = 0;
  KEYCODE key;
  bool preset = true;
  do {
    key = EditInputLine(gyCmd2, 21, field, 'X', HIST_ATTRIB, 2, 0, preset, 0, commandHelpTopic());
    preset = false;
  } while (key != KEY_ENTER && key != KEY_ESC);
  Text typed = field;
  while (!typed.empty() && typed.back() == u' ') typed.pop_back();
  if (key == KEY_ESC || typed.empty()) return CmdCancelled();
  const ATTRCHANGES changes = ParseAttributeChanges(typed.c_str(), false);

  const LONG tagged = gView.list ? gView.list->anTagEntries[gUi.pane] : 0;
  ErrorLog(ERRLOG_START, tagged, 0, "Ctrl-Attribute", nullptr);
  LONG cursor = FileCursorKey(KEY_HOME, row, col);
  SetBusy(1);
  ShowProgress(ProgressMode::Start, tagged);
  MarkTaggedPending();
  // Each entry is reached through its directories as the log found them.
  CheckedFolders checked;
  for (LONG i = 0; gView.list && i < gView.count; ++i) {
    if (AskCancelOperation()) break;
    ENTRYHEAD* e = gView.list->apEntries[i];
    if (!e || !(e->abPaneFlags[gUi.pane] & PF_TAGBITS) || !(e->abPaneFlags[gUi.pane] & PF_MATCH)) continue;
    if (e->isDirectory() && attrVolumeRoot(static_cast<SUBDIRINFO*>(e))) continue;
    OpsCheckWayToEntry(e);
    cursor = MoveFileCursorTo(row, col, i, cursor, nullptr);
    WCHAR full[kAttrMaxPath + 2];
    if (!GetEntryPath(full, e)) {
      const int answer = ReportError(WORD(gView.pdi ? gView.pdi->cDrive : 'C'), ERROR_FILENAME_EXCED_RANGE, nullptr);
      gnLastErrorAnswer = answer;
      if (answer == ERR_ANSWER_CANCEL) {
        gfAbort = 1;
        break;
      }
      continue;
    }
    const Text path = full;
    const WORD wanted = ApplyAttributeChanges(e->wAttrib, changes);
    if (wanted != e->wAttrib) {
      for (;;) {
        DWORD held = INVALID_FILE_ATTRIBUTES;
        const int err = SetAttributesKept(path.c_str(), wanted, &held);
        if (held != INVALID_FILE_ATTRIBUTES) e->wAttrib = WORD(held);
        int answer = err;
        if (err == 0) {
          gnLastErrorAnswer = 0;
          DrawFileList(*row, *col, i);
          e->abPaneFlags[gUi.pane] &= BYTE(~PF_NOTDONE);
          break;
        }
        DrawFileList(*row, *col, i);
        if (err != ERR_ANSWER_CANCEL && err != ERR_ANSWER_NEXT && err != ERR_ANSWER_SKIP) {
          answer = ReportError(WORD(path[0]), err, path.c_str());
        }
        gnLastErrorAnswer = answer;
        if (answer == ERR_ANSWER_RETRY) continue;
        if (answer == ERR_ANSWER_CANCEL) gfAbort = 1;
        if (!gConfig.fPartialUntag) e->abPaneFlags[gUi.pane] &= BYTE(~PF_NOTDONE);
        break;
      }
    }
    ShowProgress(ProgressMode::AddBytes, 1);
  }
  ShowProgress(ProgressMode::End, 0);
  SetBusy(0);
  ErrorLog(ERRLOG_END, 0, 0, "Attribute", nullptr);
  return CmdDone();
}
