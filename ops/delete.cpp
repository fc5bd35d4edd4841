// Deleting files: the cursor entry after its question, and the tagged files of a file window for
// good, to the Trash or washed; in an archive window through the archive layer's hooks.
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
#include "platform/time.h"
#include "platform/winerror.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/neighbours.h"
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
void (*gpfnAutoviewEntry)(LONG index) = nullptr;

namespace {

constexpr int kNotDeleted = 13, kCancelled = 27, kNo = 'N';
constexpr ULONGLONG kPaintEveryMs = 100;

// An archive window whose archiver can delete entries (the archive layer installed its hooks).
bool archiveCanDelete() {
  return gArcDeleteHooks.deleteEntry && (!gpfnArcCanDelete || gpfnArcCanDelete(gpArchiverCurrent));
}

bool sysHidden(DWORD a) { return (a & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN)) != 0; }
bool readOnly(DWORD a) { return (a & FILE_ATTRIBUTE_READONLY) != 0; }

// The entry's name cut to `width` with the truncation mark.
Text shownName(const ENTRYHEAD* e, int width) {
  WCHAR name[1025], shown[kGridCols + 2];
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
  if (gfBeep) uiBeep();
  for (;;) {
    const KEYCODE key = kbdGetKey(0, 1);
    if (key == 'O') return true;
    if (key == KEY_ENTER || key == KEY_ESC) return false;
  }
}

}  // namespace

TaggedStep OpsConfirmEachDelete(LONG index, BYTE force, bool& confirmEach, int& all, const char* title) {
  SetBusy(0);
  const int r = DeleteEntry(index, force, &all);
  conClearBox(gyCmd2, 36, gyCmd2, gxLast, gAttrFrames);
  conPutText(gyCmd1, 0, title, gAttrFrames);
  SetBusy(1);
  if (all) confirmEach = false;
  if (r == kCancelled) return TaggedStep::Stop;
  return r == 0 ? TaggedStep::Deleted : TaggedStep::PassedOver;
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
    if (code == ERR_ANSWER_CANCEL || code == ERR_ANSWER_NEXT || code == ERR_ANSWER_SKIP) {
      gnLastAnswer = code;
    } else {
      SetErrorPath(path);
      gnLastAnswer = ReportError(path[0], code);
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
  const bool dir = gafDirEntries[gwPane] != 0;
  ENTRYHEAD* const e = gpFileList->apEntries[index];
  const Text name = shownName(e, gnCols - 13);
  char info[96];
  bool offerRecycle = false, wash = false;

  // Draws the question: the entry, its description, and the Trash where it is offered.
  void drawQuestion() {
    uiDrawDeletePrompt(all != nullptr);
    offerRecycle = !arc && OpsOnLocalFixedDrive(e->psiParent);
    if (offerRecycle) {
      uiPutRecycleBinLabel(0);
      if (!all) gfRecycleDeletes = (gConfig.bRecycleBin & 1) ? 1 : 0;
    }
    conPutTextW(gyCmd1, dir ? 18 : 13, name.c_str(), gAttrDirectory);
    conPutText(gyCmd2, 13, info, gAttrFrames);
  }

  // Reads keys until one answers: 'Y' (All too), kNo or kCancelled. F4 turns the Trash flag (on,
  // it turns washing off), F6 washing.
  KEYCODE readAnswer() {
    for (;;) {
      if (offerRecycle) conPutText(gyCmd2, 75, gfRecycleDeletes ? "yes" : "no ", gAttrFrames);
      if (gnCols >= 96) conClearBox(gyCmd2, 81, gyCmd2, 93, gAttrFrames);
      const KEYCODE key = kbdGetKey(0, 1);
      if (key == KEY_F1) {
        ShowHelp(74);
      } else if (key == KEY_F4 && offerRecycle) {
        gfRecycleDeletes = !gfRecycleDeletes;
        if (gfRecycleDeletes) wash = false;
      } else if (key == KEY_F6 && !arc) {
        wash = !wash;
      } else if (key == 'A' && all) {
        *all = 1;
        return 'Y';
      } else if (key == KEY_ENTER || key == 'N') {
        return kNo;
      } else if (key == 'Y' || key == KEY_ESC) {
        return key == 'Y' ? 'Y' : kCancelled;
      } else if (key != 'A' && gfBeep) {
        uiBeep();
      }
    }
  }

  // Deletes the entry from its archive, the archive's read-only attribute lifted for it where its
  // owner agrees: 0, kNotDeleted or kCancelled.
  int deleteFromArchive() const {
    const int writable = gArcDeleteHooks.checkWritable ? gArcDeleteHooks.checkWritable(0) : 0;
    if (writable == -1) return kCancelled;
    const int deleted = gArcDeleteHooks.deleteEntry(index);
    if (writable == 1) gArcDeleteHooks.checkWritable(1);
    return deleted ? 0 : kNotDeleted;
  }

  // Washes or deletes the entry (a directory with its contents), its read-only bit lifted first
  // and put back when it stays; an error is answered by the user. 0 or kNotDeleted.
  int deleteFromDisk() const {
    WCHAR path[2050];
    GetEntryPathStatic(path, e);
    if (wash) {
      conPutText(gyCmd1, 0, "WASHING file: ", gAttrFrames);
      conPutTextW(gyCmd1, 14, shownName(e, gnCols - 14).c_str(), gAttrDirectory);
    }
    const DWORD before = readOnly(e->wAttrib) ? liftReadOnly(path) : INVALID_FILE_ATTRIBUTES;
    if (wash && !dir) {
      if (qioWipeFile(path, e->qwSize, e->psiParent->pdi->wClusterSize) == 1) return 0;
      putBack(path, before);
      return kNotDeleted;
    }
    SetBusy(1);
    const bool recycle = offerRecycle && gfRecycleDeletes;
    for (;;) {
      const int code = dir ? DeleteDirNode(static_cast<SUBDIRINFO*>(e), recycle) : int(qioDeletePath(path, recycle, false));
      if (code == 0) break;
      SetErrorPath(path);
      gnLastAnswer = code == ERR_ANSWER_SKIP ? code : ReportError(path[0], code);
      if (gnLastAnswer != ERR_ANSWER_RETRY) {
        putBack(path, before);
        SetBusy(0);
        return kNotDeleted;
      }
    }
    gnLastAnswer = 0;
    if (dir && gConfig.bAutoRefresh != 1) OpsRereadDirFacts(e->psiParent);
    SetBusy(0);
    return 0;
  }
};

}  // namespace

int DeleteEntry(LONG index, BYTE force, int* all) {
  if (!gpFileList || index < 0 || index >= gFMax) return kCancelled;
  const bool arc = InArchiveWindow();
  if (arc && !archiveCanDelete()) {
    if (gfBeep) uiBeep();
    return kCancelled;
  }
  EntryDelete one(index, all, arc);
  const WORD a = one.e->wAttrib;
  if (!all && !ForceCovers(force, readOnly(a), sysHidden(a)) && !refusalOverridden(one.dir, one.name, one.info, a))
    return kCancelled;
  one.drawQuestion();
  const KEYCODE answer = one.readAnswer();
  conClearBox(gyCmd2, 13, gyCmd2, gxLast, gAttrFrames);
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  if (answer != 'Y') return answer;
  return arc ? one.deleteFromArchive() : one.deleteFromDisk();
}

TaggedDeleteMode OpsAskTaggedDeleteMode(const TAGGEDDELETEKEYS& keys, BYTE* force) {
  for (;;) {
    if (keys.offerRecycle) conPutText(gyCmd1, 75, gfRecycleDeletes ? "yes" : "no ", gAttrFrames);
    if (keys.offerForce) conPutText(gyCmd2, 74, ForceLevelText(*force), gAttrFrames);
    const KEYCODE key = kbdGetKey(0, 1);
    if (key == KEY_ENTER || key == 'Y') {
      return TaggedDeleteMode::ConfirmEach;
    } else if (key == 'N') {
      return TaggedDeleteMode::NoQuestion;
    } else if (key == 'W' && keys.offerWash) {
      return TaggedDeleteMode::Wash;
    } else if (key == KEY_ESC) {
      return TaggedDeleteMode::Cancel;
    } else if (key == KEY_F1) {
      ShowHelp(46);
    } else if (key == KEY_F4 && keys.offerRecycle) {
      gfRecycleDeletes = !gfRecycleDeletes;
    } else if (key == KEY_F2 && keys.offerForce) {
      *force = BYTE((*force + 1) & 3);
    } else if (gfBeep) {
      uiBeep();
    }
  }
}

LONG OpsStartTaggedWalk(int* row, int* col) {
  const LONG cursor = FileCursorKey(KEY_HOME, row, col);
  SetBusy(1);
  LONG count = 0;
  for (LONG i = 0; i < gFMax; ++i)
    if (OpsTaggedMatching(gpFileList->apEntries[i])) ++count;
  ShowProgress(0, count);
  MarkTaggedPending();
  return cursor;
}

namespace {

// Whether a tagged matching entry lies on a local fixed drive (the Trash is then offered).
bool anyTaggedOnLocalFixedDrive() {
  for (LONG i = 0; i < gFMax; ++i) {
    const ENTRYHEAD* e = gpFileList->apEntries[i];
    if (OpsTaggedMatching(e) && OpsOnLocalFixedDrive(e->psiParent)) return true;
  }
  return false;
}

// One tagged delete of files: the answers of its question, the walk's place, and the pacing of
// its screen. Deleted entries leave the list through a gap at the walk's place, and a run that
// asks nothing follows on the screen at most every kPaintEveryMs: the list closed up and drawn
// again when a redraw came due (every 20th file), the statistics, the cursor and the name row.
// Before anything that waits for the user or is handed the list (a question, an error, the
// autoview, Esc) and at the end the screen is brought up to date at once. Washing, archives and
// drives A: and B: show every file.
struct FileDeleteRun {
  FileDeleteRun(int* r, int* c) : row(r), col(c), arc(InArchiveWindow()) {}

  int* row;
  int* col;
  const bool arc;
  bool offerRecycle = false, confirmEach = false, wash = false;
  bool lifted = false;  // only an attribute the user lifted is set back
  bool paced = false;
  BYTE force = 0;
  WORD nameColumn = 10;
  LONG cursor = 0, deleted = 0;
  int all = 0;
  ListWalkGap gap;
  QioFolderDeletes folders;
  ULONGLONG paintedAt = 0;
  bool listDue = false, statsDue = false;
  LONG shownAt = -1, lastAt = -1;

  const char* title() const { return wash ? "WASHING: " : "DELETING: "; }

  // Draws the question with what it offers and reads the answer: false when it was cancelled.
  bool ask() {
    uiDrawDeleteTaggedPrompt();
    if (!arc) {
      uiPutKeyLabel(gyCmd2, 44, 0, 2, KEY_F2, u"F2 Force delete of RSH files (no  )");
      offerRecycle = anyTaggedOnLocalFixedDrive();
      if (offerRecycle) {
        uiPutRecycleBinLabel(1);
        gfRecycleDeletes = (gConfig.bRecycleBin & 1) ? 1 : 0;
      }
    }
    force = gConfig.bOverrideAttribs;
    switch (OpsAskTaggedDeleteMode({offerRecycle, !arc, gfWipeAlt && !arc}, &force)) {
      case TaggedDeleteMode::ConfirmEach: confirmEach = true; return true;
      case TaggedDeleteMode::Wash: wash = true; return true;
      case TaggedDeleteMode::NoQuestion: return true;
      case TaggedDeleteMode::Cancel: break;
    }
    return false;
  }

  // In an archive window lets the archive layer lift the archive's read-only attribute: false
  // when it refused.
  bool openArchive() {
    if (!arc || !gArcDeleteHooks.checkWritable) return true;
    const int writable = gArcDeleteHooks.checkWritable(0);
    if (writable == -1) return false;
    lifted = writable == 1;
    return true;
  }

  // Blanks both command rows and writes the run's title; names follow it.
  void drawTitle() {
    nameColumn = wash ? 9 : 10;
    conClearBox(gyCmd1, 0, gyCmd2, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, title(), gAttrFrames);
  }

  // An archive whose archiver deletes every tagged entry in one command: 1 done, -1 failed, 0
  // when the entries are to go one by one.
  int deletedByArchiver() {
    if (!arc || confirmEach || !gArcDeleteHooks.deleteTagged) return 0;
    const int done = gArcDeleteHooks.deleteTagged(row, col);
    if (done != 0) {
      if (lifted) gArcDeleteHooks.checkWritable(1);
      DrawFileList(*row, *col, -1);
    }
    return done;
  }

  // Opens the error log and starts the walk: cursor, busy mode, progress line, pending marks.
  void start() {
    ErrorLog(ERRLOG_START, gpFileList->anTagEntries[gwPane], 0, "Ctrl-Delete", nullptr);
    cursor = OpsStartTaggedWalk(row, col);
    const bool slowDrive = gFMax && gpFileList->apEntries[0]->psiParent->pdi->cDrive <= 'B';
    paced = !arc && !wash && !slowDrive;
  }

  // Brings the screen up to date: the list closed up, the statistics and the list when due.
  void settle() {
    gap.Close();
    if (statsDue) UpdateDirStatistics();
    if (listDue) DrawFileList(*row, *col, -1);
    statsDue = listDue = false;
  }

  // Shows the entry at `index`: the screen settled, the cursor on it, its name on the first row.
  void paint(LONG index) {
    settle();
    cursor = MoveFileCursorTo(row, col, index, cursor, nullptr);
    conClearBox(gyCmd1, WORD(nameColumn + 1), gyCmd1, gxLast, gAttrFrames);
    conPutTextW(gyCmd1, nameColumn, OpsShownNameMarked(gpFileList->apEntries[index], gnCols - nameColumn).c_str(),
                gAttrDirectory);
    paintedAt = GetTickCount64();
    shownAt = index;
  }

  // Walks the list and deletes each tagged entry; a deleted one leaves it.
  void walk() {
    for (LONG index = 0; index < gFMax; ++index) {
      if (gfAbort) settle();
      if (AskCancelOperation()) break;
      ENTRYHEAD* e = gap.Entry(index);
      if (!OpsTaggedMatching(e)) continue;
      const TaggedStep step = deleteEntry(e, index);
      if (step == TaggedStep::Stop) break;
      if (step == TaggedStep::PassedOver) continue;
      dropDeleted(e, index);
      --index;  // the next entry now stands at this index
    }
  }

  // One tagged entry: shown, its protection settled, then deleted as the run's answers say.
  TaggedStep deleteEntry(ENTRYHEAD* e, LONG index) {
    lastAt = index;
    const bool ro = readOnly(e->wAttrib);
    const bool needForce = !ForceCovers(force, ro, sysHidden(e->wAttrib));
    if (!paced || confirmEach || needForce || GetTickCount64() - paintedAt >= kPaintEveryMs) paint(index);
    if ((confirmEach || needForce) && !arc) {
      if (gafAutoview[gwPane] && gpfnAutoviewEntry) gpfnAutoviewEntry(index);
      if (gfQaapActive && gpfnQaapExchange) gpfnQaapExchange(1, '-', 0x40, '-', int(index), u"");
    }
    bool forced = false;
    const ProtectedStep protection = OpsProtectedEntry(e, &force, confirmEach, row, col, &forced);
    if (protection == ProtectedStep::Stop) return TaggedStep::Stop;
    if (protection == ProtectedStep::PassedOver) return TaggedStep::PassedOver;
    if (confirmEach) return OpsConfirmEachDelete(index, force, confirmEach, all, title());
    if (arc) return gArcDeleteHooks.deleteEntry(index) ? TaggedStep::Deleted : TaggedStep::PassedOver;
    return deleteFromDisk(e, index, forced || (force && ro));
  }

  // Washes or deletes the file (to the Trash when in use), its read-only bit lifted first when
  // `lift`; an error is answered by the user.
  TaggedStep deleteFromDisk(ENTRYHEAD* e, LONG index, bool lift) {
    WCHAR path[2050];
    GetEntryPathStatic(path, e);
    const bool recycle = offerRecycle && gfRecycleDeletes;
    auto redraw = [&] {
      listDue = true;
      paint(index);
    };
    return OpsDeleteAnswered(path, lift, redraw, [&] {
      if (wash) return qioWipeFile(path, e->qwSize, e->psiParent->pdi->wClusterSize) == 1 ? 0 : 1;
      return int(recycle ? qioDeletePath(path, true, false) : folders.deleteFile(path));
    });
  }

  // Takes a deleted file out of the model and the list, counts it, and marks what is due on
  // the screen.
  void dropDeleted(ENTRYHEAD* e, LONG index) {
    gnLastAnswer = 0;
    ShowProgress(1, 1);
    OpsRemoveGoneFile(reinterpret_cast<FILEINFO*>(e), index, gap);
    ++deleted;
    statsDue = true;
    if (deleted % 20 == 0 || gFMax < 20 || confirmEach || !paced) listDue = true;
    if (!paced || confirmEach) settle();
  }

  // Ends the run: the screen settled on the last entry handled, the progress line, busy mode and
  // the error log closed, the archive's attribute set back, the list drawn.
  void finish() {
    settle();
    if (lastAt >= 0 && lastAt != shownAt) cursor = MoveFileCursorTo(row, col, lastAt, cursor, nullptr);
    ShowProgress(4, 0);
    OpsReadChangedVolumes();
    SetBusy(0);
    ErrorLog(ERRLOG_END, 0, 0, "Delete", nullptr);
    if (lifted) gArcDeleteHooks.checkWritable(1);
    DrawFileList(*row, *col, -1);
  }
};

}  // namespace

int DeleteTaggedFiles(int* row, int* col) {
  if (!gpFileList) return 0;
  FileDeleteRun run(row, col);
  if (run.arc && !archiveCanDelete()) {
    if (gfBeep) uiBeep();
    return 0;
  }
  if (!run.ask() || !run.openArchive()) return 0;
  run.drawTitle();
  if (const int done = run.deletedByArchiver()) return done > 0 ? 1 : 0;
  run.start();
  run.walk();
  run.finish();
  return 1;
}
