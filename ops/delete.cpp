// Deleting the cursor entry after its question: a file for good, to the Trash or washed, a
// directory in directory-entries mode, in an archive window an entry through the archive layer's
// hooks; and the steps of the tagged deletes that ask for each entry or answer its errors.
#include <cstring>
#include <string>

#include "core/dircmds.h"
#include "core/errorlog.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/startup.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/wash.h"
#include "ops/deletes.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
#include "ops/opsupport.h"
#include "ops/replaceprompt.h"
#include "platform/checkedfolders.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/panels.h"
#include "views/tagging.h"

using Text = std::u16string;

ARCDELETEHOOKS gArcDeleteHooks;

namespace {


bool sysHidden(DWORD a) { return (a & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN)) != 0; }
bool readOnly(DWORD a) { return (a & FILE_ATTRIBUTE_READONLY) != 0; }

// The entry's name cut to `width` with the truncation mark.
Text shownName(const ENTRYHEAD* e, int width) {
  WCHAR name[PATH_BUFFER_CHARS], shown[kGridCols + 2];
  GetEntryDisplayName(name, e);
  FitTextMarked(shown, name, -1, width > 0 ? width : 1);
  return shown;
}

// Takes the read-only bit off the file for its delete; the attributes to put back when the delete
// fails (INVALID_FILE_ATTRIBUTES: nothing was changed).
DWORD liftReadOnly(const WCHAR* path) {
  const DWORD a = qioGetAttributes(path);
  if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_READONLY)) return INVALID_FILE_ATTRIBUTES;
  return qioSetAttributes(path, a & ~FILE_ATTRIBUTE_READONLY) ? a : INVALID_FILE_ATTRIBUTES;
}
void putBack(const WCHAR* path, DWORD before) {
  if (before != INVALID_FILE_ATTRIBUTES) (void)qioSetAttributes(path, before);
}

// The read-only, system and hidden refusal of the single-entry command: true when O overrides it.
bool refusalOverridden(bool dir, const Text& name, const char* info, DWORD a) {
  uiClearHotSpots(1);
  conPutText(gyCmd1, 0, "DELETE", gAttrFrames);
  conPutText(gyCmd1, 7, dir ? "directory:" : "file:", gAttrFrames);
  conPutTextW(gyCmd1, dir ? 18 : 13, name.c_str(), gAttrDirectory);
  conPutText(gyCmd2, 13, info, gAttrFrames);
  std::string text = "Error: File is ";
  if (readOnly(a)) text += "read-only/";
  if (a & FILE_ATTRIBUTE_SYSTEM) text += "system/";
  if (a & FILE_ATTRIBUTE_HIDDEN) text += "hidden";
  if (text.back() == '/') text.pop_back();
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, text.c_str(), gAttrFrames);
  uiShowRetrySkipHints('N', 0);
  if (gConsoleOptions.fBeep) uiBeep();
  for (;;) {
    const KEYCODE key = kbdGetKey(0, 1);
    if (key == 'O') return true;
    if (key == KEY_ENTER || key == KEY_ESC) return false;
  }
}

}  // namespace

bool OpsArchiveCanDelete() {
  return gArcDeleteHooks.deleteEntry && (!gArchiverHooks.canDelete || gArchiverHooks.canDelete());
}

TaggedStep OpsConfirmEachDelete(LONG index, BYTE force, bool& confirmEach, int& all, const char* title) {
  SetBusy(0);
  const CmdResult r = DeleteEntry(index, force, &all);
  conClearBox(gyCmd2, 36, gyCmd2, gxLast, gAttrFrames);
  conPutText(gyCmd1, 0, title, gAttrFrames);
  SetBusy(1);
  if (all) confirmEach = false;
  if (r.isCancelled()) return TaggedStep::Stop;
  return r.isDone() ? TaggedStep::Deleted : TaggedStep::PassedOver;
}

TaggedStep OpsDeleteAnswered(const WCHAR* path, bool lift, const std::function<void()>& redraw,
                              const std::function<int()>& remove) {
  for (;;) {
    const DWORD before = lift ? liftReadOnly(path) : INVALID_FILE_ATTRIBUTES;
    const int code = remove();
    if (code == 0) return TaggedStep::Deleted;
    // An entry that stayed keeps its attributes.
    if (qioGetAttributes(path) != INVALID_FILE_ATTRIBUTES) putBack(path, before);
    redraw();
    if (code == ERR_ANSWER_CANCEL || code == ERR_ANSWER_NEXT || code == ERR_ANSWER_SKIP || code == ERR_ANSWER_RETRY) {
      gnLastAnswer = code;
    } else {
      gnLastAnswer = ReportError(path[0], code, path);
    }
    if (gnLastAnswer == ERR_ANSWER_CANCEL) return TaggedStep::Stop;
    if (gnLastAnswer != ERR_ANSWER_RETRY) return TaggedStep::PassedOver;
  }
}

namespace {

// The delete of one list entry after its question: what it shows and what the answer chose.
struct EntryDelete {
  EntryDelete(LONG i, int* a, bool inArchive) : index(i), all(a), arc(inArchive) {
    snprintf(info, sizeof info, "%s", FormatEntryInfo(e->qwSize, e->wAttrib, e->stWritten.dwDate, e->stWritten.dwTime, 0));
  }

  LONG index;
  int* all;  // a step of a run that offers All
  const bool arc;
  const bool dir = gafDirEntries[gUi.pane] != 0;
  ENTRYHEAD* const e = gView.list->apEntries[index];
  const Text name = shownName(e, gnCols - 13);
  char info[96];
  bool offerRecycle = false, wash = false;

  // Draws the question: the entry, its description, and the Trash where it is offered.
  void drawQuestion() {
    uiDrawDeletePrompt(all != nullptr);
    offerRecycle = !arc && OpsOnLocalFixedDrive(EntryParent(e));
    if (offerRecycle) {
      uiPutRecycleBinLabel(0);
      if (!all) histSetToggle(&HISTTOGGLES::fRecycleDeletes, (gConfig.bRecycleBin & 1) ? 1 : 0);
    }
    conPutTextW(gyCmd1, dir ? 18 : 13, name.c_str(), gAttrDirectory);
    conPutText(gyCmd2, 13, info, gAttrFrames);
  }

  // Reads keys until one answers: 'Y' (All too), 'N' (Enter too) or Esc. F4 turns the Trash flag
  // (on, it turns washing off), F6 washing.
  KEYCODE readAnswer() {
    for (;;) {
      if (offerRecycle) conPutText(gyCmd2, COL_TOGGLE_VALUE, gHistToggles.fRecycleDeletes ? "yes" : "no ", gAttrFrames);
      if (gnCols >= 96) conClearBox(gyCmd2, 81, gyCmd2, 93, gAttrFrames);
      const KEYCODE key = kbdGetKey(0, 1);
      if (key == KEY_F1) {
        ShowHelp(HELP_TOPIC_DELETE_FILE);
      } else if (key == KEY_F4 && offerRecycle) {
        histSetToggle(&HISTTOGGLES::fRecycleDeletes, !gHistToggles.fRecycleDeletes);
        if (gHistToggles.fRecycleDeletes) wash = false;
      } else if (key == KEY_F6 && !arc) {
        wash = !wash;
      } else if (key == 'A' && all) {
        *all = 1;
        return 'Y';
      } else if (key == KEY_ENTER || key == 'N') {
        return 'N';
      } else if (key == 'Y' || key == KEY_ESC) {
        return key;
      } else if (key != 'A' && gConsoleOptions.fBeep) {
        uiBeep();
      }
    }
  }

  // Deletes the entry from its archive, the archive's read-only attribute lifted for it where its
  // owner agrees: done, cancelled at the read-only question, or skipped when the entry stayed (the
  // archive layer showed why).
  CmdResult deleteFromArchive() const {
    const CmdResult writable = gArcDeleteHooks.checkWritable ? gArcDeleteHooks.checkWritable(0) : CmdSkipped();
    if (writable.isCancelled() || writable.isFailed()) return CmdCancelled();
    const CmdResult deleted = gArcDeleteHooks.deleteEntry(index);
    if (writable.isDone()) (void)gArcDeleteHooks.checkWritable(1);
    return deleted.isDone() ? CmdDone() : CmdSkipped();
  }

  // Washes or deletes the entry (a directory with its contents), its read-only bit lifted first
  // and put back when it stays; an error is answered by the user. Done; failed with the error
  // answered other than Retry; skipped when the entry stayed after errors answered where they came
  // (a wash's, or the parts of a directory passed over).
  CmdResult deleteFromDisk() const {
    WCHAR path[2050];
    GetEntryPathStatic(path, e);
    // The entry is reached through its directories as the log found them, never through a link
    // that took one's place since.
    CheckedFolders checked;
    OpsCheckWayToEntry(e);
    if (wash) {
      conPutText(gyCmd1, 0, "WASHING file: ", gAttrFrames);
      conPutTextW(gyCmd1, 14, shownName(e, gnCols - 14).c_str(), gAttrDirectory);
    }
    const DWORD before = readOnly(e->wAttrib) ? liftReadOnly(path) : INVALID_FILE_ATTRIBUTES;
    if (wash && !dir) {
      if (qioWipeFile(path, e->qwSize, EntryParent(e)->pdi->wClusterSize) == 1) return CmdDone();
      putBack(path, before);
      return CmdSkipped();
    }
    SetBusy(1);
    const bool recycle = offerRecycle && gHistToggles.fRecycleDeletes;
    for (;;) {
      const int code = dir ? DeleteDirNode(static_cast<SUBDIRINFO*>(e), recycle) : int(qioDeletePath(path, recycle, false));
      if (code == 0) break;
      gnLastAnswer = code == ERR_ANSWER_SKIP ? code : ReportError(path[0], code, path);
      if (gnLastAnswer != ERR_ANSWER_RETRY) {
        putBack(path, before);
        SetBusy(0);
        return code == ERR_ANSWER_SKIP ? CmdSkipped() : CmdFailed(DWORD(code));
      }
    }
    gnLastAnswer = 0;
    if (dir && gConfig.bAutoRefresh != 1) OpsRereadDirFacts(EntryParent(e));
    SetBusy(0);
    return CmdDone();
  }
};

}  // namespace

CmdResult DeleteEntry(LONG index, BYTE force, int* all) {
  if (!gView.list || index < 0 || index >= gView.count) return CmdCancelled();
  const bool arc = InArchiveWindow();
  if (arc && !OpsArchiveCanDelete()) {
    if (gConsoleOptions.fBeep) uiBeep();
    return CmdCancelled();
  }
  EntryDelete one(index, all, arc);
  const WORD a = one.e->wAttrib;
  if (!all && !ForceCovers(force, readOnly(a), sysHidden(a)) && !refusalOverridden(one.dir, one.name, one.info, a))
    return CmdCancelled();
  one.drawQuestion();
  const KEYCODE answer = one.readAnswer();
  conClearBox(gyCmd2, 13, gyCmd2, gxLast, gAttrFrames);
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  if (answer != 'Y') return answer == 'N' ? CmdSkipped() : CmdCancelled();
  return arc ? one.deleteFromArchive() : one.deleteFromDisk();
}
