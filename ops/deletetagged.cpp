// The tagged deletes of a file window: its tagged files for good, to the Trash or washed (in an
// archive window through the archive layer's hooks), and in directory-entries mode its tagged
// directories with their contents; the question both ask first and the start of their walks.
#include <string>

#include "core/dircmds.h"
#include "core/errorlog.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "core/startup.h"
#include "core/upkeep.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/wash.h"
#include "ops/deletes.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
#include "ops/opsupport.h"
#include "ops/uphooks.h"
#include "platform/checkedfolders.h"
#include "platform/time.h"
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
#include "views/filelist.h"
#include "views/panels.h"
#include "views/tagging.h"

using Text = std::u16string;

TaggedDeleteMode OpsAskTaggedDeleteMode(const TAGGEDDELETEKEYS& keys, BYTE* force) {
  for (;;) {
    if (keys.offerRecycle) conPutText(gyCmd1, COL_TOGGLE_VALUE, gHistToggles.fRecycleDeletes ? "yes" : "no ", gAttrFrames);
    if (keys.offerForce) conPutText(gyCmd2, COL_FORCE_LEVEL, ForceLevelText(*force), gAttrFrames);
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
      ShowHelp(HELP_TOPIC_DELETE_TAGGED);
    } else if (key == KEY_F4 && keys.offerRecycle) {
      histSetToggle(&HISTTOGGLES::fRecycleDeletes, !gHistToggles.fRecycleDeletes);
    } else if (key == KEY_F2 && keys.offerForce) {
      *force = BYTE((*force + 1) & 3);
    } else if (gConsoleOptions.fBeep) {
      uiBeep();
    }
  }
}

LONG OpsStartTaggedWalk(int* row, int* col) {
  const LONG cursor = FileCursorKey(KEY_HOME, row, col);
  SetBusy(1);
  LONG count = 0;
  for (LONG i = 0; i < gView.count; ++i)
    if (OpsTaggedMatching(gView.list->apEntries[i])) ++count;
  ShowProgress(ProgressMode::Start, count);
  MarkTaggedPending();
  return cursor;
}

namespace {

constexpr ULONGLONG kPaintEveryMs = 100;

// Whether a tagged matching entry lies on a local fixed drive (the Trash is then offered).
bool anyTaggedOnLocalFixedDrive() {
  for (LONG i = 0; i < gView.count; ++i) {
    const ENTRYHEAD* e = gView.list->apEntries[i];
    if (OpsTaggedMatching(e) && OpsOnLocalFixedDrive(EntryParent(e))) return true;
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
  CheckedFolders checked;  // each file reached through its directories as the log found them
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
        histSetToggle(&HISTTOGGLES::fRecycleDeletes, (gConfig.bRecycleBin & 1) ? 1 : 0);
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
    const CmdResult writable = gArcDeleteHooks.checkWritable(0);
    if (writable.isCancelled() || writable.isFailed()) return false;
    lifted = writable.isDone();
    return true;
  }

  // Blanks both command rows and writes the run's title; names follow it.
  void drawTitle() {
    nameColumn = wash ? 9 : 10;
    conClearBox(gyCmd1, 0, gyCmd2, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, title(), gAttrFrames);
  }

  // An archive whose archiver deletes every tagged entry in one command: 1 done, -1 cancelled, 0
  // when the entries are to go one by one.
  int deletedByArchiver() {
    if (!arc || confirmEach || !gArcDeleteHooks.deleteTagged) return 0;
    const CmdResult r = gArcDeleteHooks.deleteTagged(row, col);
    if (r.isSkipped() || r.isFailed()) return 0;
    if (lifted) (void)gArcDeleteHooks.checkWritable(1);
    DrawFileList(*row, *col, -1);
    return r.isDone() ? 1 : -1;
  }

  // Opens the error log and starts the walk: cursor, busy mode, progress line, pending marks.
  void start() {
    ErrorLog(ERRLOG_START, gView.list->anTagEntries[gUi.pane], 0, "Ctrl-Delete", nullptr);
    cursor = OpsStartTaggedWalk(row, col);
    const bool slowDrive = gView.count && EntryParent(gView.list->apEntries[0])->pdi->cDrive <= 'B';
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
    conPutTextW(gyCmd1, nameColumn, OpsShownNameMarked(gView.list->apEntries[index], gnCols - nameColumn).c_str(),
                gAttrDirectory);
    paintedAt = GetTickCount64();
    shownAt = index;
  }

  // Walks the list and deletes each tagged entry; a deleted one leaves it.
  void walk() {
    for (LONG index = 0; index < gView.count; ++index) {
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
    const bool ro = (e->wAttrib & FILE_ATTRIBUTE_READONLY) != 0;
    const bool needForce = !ForceCovers(force, ro, (e->wAttrib & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN)) != 0);
    if (!paced || confirmEach || needForce || GetTickCount64() - paintedAt >= kPaintEveryMs) paint(index);
    if ((confirmEach || needForce) && !arc) {
      if (gaUiPane[gUi.pane].autoview && gOpsUpHooks.autoviewEntry) gOpsUpHooks.autoviewEntry(index);
      if (QaapActive() && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(1, '-', 0x40, '-', int(index), u"");
    }
    bool forced = false;
    const ProtectedStep protection = OpsProtectedEntry(e, &force, confirmEach, row, col, &forced);
    if (protection == ProtectedStep::Stop) return TaggedStep::Stop;
    if (protection == ProtectedStep::PassedOver) return TaggedStep::PassedOver;
    if (confirmEach) return OpsConfirmEachDelete(index, force, confirmEach, all, title());
    if (arc) return gArcDeleteHooks.deleteEntry(index).isDone() ? TaggedStep::Deleted : TaggedStep::PassedOver;
    return deleteFromDisk(e, index, forced || (force && ro));
  }

  // Washes or deletes the file (to the Trash when in use), its read-only bit lifted first when
  // `lift`; an error is answered by the user.
  TaggedStep deleteFromDisk(ENTRYHEAD* e, LONG index, bool lift) {
    WCHAR path[2050];
    GetEntryPathStatic(path, e);
    OpsCheckWayToEntry(e);
    const bool recycle = offerRecycle && gHistToggles.fRecycleDeletes;
    auto redraw = [&] {
      listDue = true;
      paint(index);
    };
    return OpsDeleteAnswered(path, lift, redraw, [&] {
      if (wash) {
        // The wash reports its own failure: the answer given there stands (one that neither
        // retries nor ends the run passes the file over).
        gnLastErrorAnswer = 0;
        if (qioWipeFile(path, e->qwSize, EntryParent(e)->pdi->wClusterSize) == 1) return 0;
        const int answer = gnLastErrorAnswer;
        if (!answer) return 1;
        return answer == ERR_ANSWER_CANCEL || answer == ERR_ANSWER_RETRY || answer == ERR_ANSWER_NEXT ? answer
                                                                                                     : ERR_ANSWER_SKIP;
      }
      return int(recycle ? qioDeletePath(path, true, false) : folders.deleteFile(path));
    });
  }

  // Takes a deleted file out of the model and the list, counts it, and marks what is due on
  // the screen.
  void dropDeleted(ENTRYHEAD* e, LONG index) {
    gnLastAnswer = 0;
    ShowProgress(ProgressMode::AddBytes, 1);
    OpsRemoveGoneFile(reinterpret_cast<FILEINFO*>(e), index, gap);
    ++deleted;
    statsDue = true;
    if (deleted % 20 == 0 || gView.count < 20 || confirmEach || !paced) listDue = true;
    if (!paced || confirmEach) settle();
  }

  // Ends the run: the screen settled on the last entry handled, the progress line, busy mode and
  // the error log closed, the archive's attribute set back, the list drawn.
  void finish() {
    settle();
    if (lastAt >= 0 && lastAt != shownAt) cursor = MoveFileCursorTo(row, col, lastAt, cursor, nullptr);
    ShowProgress(ProgressMode::End, 0);
    OpsReadChangedVolumes();
    SetBusy(0);
    ErrorLog(ERRLOG_END, 0, 0, "Delete", nullptr);
    if (lifted) (void)gArcDeleteHooks.checkWritable(1);
    DrawFileList(*row, *col, -1);
  }
};

}  // namespace

CmdResult DeleteTaggedFiles(int* row, int* col) {
  if (!gView.list) return CmdSkipped();
  FileDeleteRun run(row, col);
  if (run.arc && !OpsArchiveCanDelete()) {
    if (gConsoleOptions.fBeep) uiBeep();
    return CmdCancelled();
  }
  if (!run.ask() || !run.openArchive()) return CmdCancelled();
  run.drawTitle();
  if (const int done = run.deletedByArchiver()) return done > 0 ? CmdDone() : CmdCancelled();
  run.start();
  run.walk();
  run.finish();
  return CmdDone();
}

namespace {

// One tagged delete of directories: the answers of its question and the walk's place.
struct DirDeleteRun {
  DirDeleteRun(int* r, int* c) : row(r), col(c) {}

  int* row;
  int* col;
  BYTE force = gConfig.bOverrideAttribs;
  bool offerRecycle = true, recycle = false, confirmEach = false;
  const ENTRYHEAD* first = nullptr;  // the first tagged matching directory
  LONG cursor = 0, deleted = 0;
  int all = 0;
  bool stopped = false;  // the walk ended before the last tagged directory
  CheckedFolders checked;  // each directory reached as the log found it, its attributes too

  // Draws the question with what it offers and reads the answer: false when nothing is tagged
  // (`first` stays null) or the question was cancelled.
  bool ask() {
    uiDrawDeleteTaggedPrompt();
    uiPutKeyLabel(gyCmd2, 45, 0, 2, KEY_F2, u"F2 Force delete of RSH dirs (no  )");
    for (LONG i = 0; i < gView.count; ++i) {
      const ENTRYHEAD* e = gView.list->apEntries[i];
      if (!OpsTaggedMatching(e)) continue;
      if (!first) first = e;
      if (static_cast<const SUBDIRINFO*>(e)->pdi->bDriveType != DRIVE_FIXED) offerRecycle = false;
    }
    if (!first) return false;
    if (offerRecycle) {
      uiPutRecycleBinLabel(1);
      histSetToggle(&HISTTOGGLES::fRecycleDeletes, (gConfig.bRecycleBin & 1) ? 1 : 0);
    }
    switch (OpsAskTaggedDeleteMode({offerRecycle, true, false}, &force)) {
      case TaggedDeleteMode::ConfirmEach: confirmEach = true; return true;
      case TaggedDeleteMode::NoQuestion: return true;
      case TaggedDeleteMode::Wash:
      case TaggedDeleteMode::Cancel: break;
    }
    return false;
  }

  // A delete for good without a question per directory wants the typed confirmation: false
  // when it was not given.
  bool confirmedForGood() {
    recycle = offerRecycle && gHistToggles.fRecycleDeletes;
    if (confirmEach || recycle) return true;
    conClearBox(gyCmd1, 55, gyCmd1, 78, gAttrFrames);
    conClearBox(gyCmd2, 45, gyCmd2, 78, gAttrFrames);
    conPutText(gyCmd2, 0, "You are about to PERMANENTLY delete all tagged directories and their contents", gAttrFrames);
    conClearBox(gyMsg, 13, gyMsg, 78, gAttrFrames);
    WCHAR name[PATH_BUFFER_CHARS];
    GetEntryDisplayName(name, first);
    if (OpsTypedConfirmation(name, 5)) return true;
    if (gConsoleOptions.fBeep) uiBeep();
    return false;
  }

  // Writes the title, opens the error log, sorts a branch-wide list by depth, and starts the walk.
  void start() {
    conClearBox(gyCmd1, 0, gyCmd2, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, "DELETING: ", gAttrFrames);
    ErrorLog(ERRLOG_START, gView.list->anTagEntries[gUi.pane], 0, "Ctrl-Delete", nullptr);
    if (gaUiPane[gUi.pane].viewMode >= VIEW_BRANCH) {
      SortFileListByDepth();
      DrawFileList(*row, *col, -1);
    }
    cursor = OpsStartTaggedWalk(row, col);
  }

  // Walks the list and deletes each tagged directory; a deleted one leaves it.
  void walk() {
    for (LONG index = 0; index < gView.count; ++index) {
      if (AskCancelOperation()) {
        stopped = true;
        break;
      }
      ENTRYHEAD* e = gView.list->apEntries[index];
      if (!OpsTaggedMatching(e)) continue;
      const TaggedStep step = deleteEntry(e, index);
      if (step == TaggedStep::Stop) {
        stopped = true;
        break;
      }
      if (step == TaggedStep::PassedOver) continue;
      dropDeleted(index);
      --index;  // the next entry now stands at this index
    }
  }

  // One tagged directory: shown, its protection settled, then deleted with its contents after
  // its own question or at once.
  TaggedStep deleteEntry(ENTRYHEAD* e, LONG index) {
    auto* node = static_cast<SUBDIRINFO*>(e);
    cursor = MoveFileCursorTo(row, col, index, cursor, nullptr);
    conClearBox(gyCmd1, 11, gyCmd1, gxLast, gAttrFrames);
    conPutTextW(gyCmd1, 10, OpsShownNameMarked(e, gnCols - 10).c_str(), gAttrDirectory);
    bool forced = false;
    const ProtectedStep protection = OpsProtectedEntry(e, &force, confirmEach, row, col, &forced);
    if (protection == ProtectedStep::Stop) return TaggedStep::Stop;
    if (protection == ProtectedStep::PassedOver) return TaggedStep::PassedOver;
    const bool ro = (e->wAttrib & FILE_ATTRIBUTE_READONLY) != 0;
    const Text path = node->pszFullName;
    OpsCheckWayToEntry(e);
    if (confirmEach) return OpsConfirmEachDelete(index, force, confirmEach, all, "DELETING: ");
    return OpsDeleteAnswered(path.c_str(), forced || (force && ro), [&] { DrawFileList(*row, *col, -1); },
                             [&] { return DeleteDirNode(node, recycle); });
  }

  // Takes a deleted directory out of the tree and the list and counts it; the list is drawn
  // again unless a quiet run on a hard disk's directory view lets it wait.
  void dropDeleted(LONG index) {
    gnLastAnswer = 0;
    ShowProgress(ProgressMode::AddBytes, 1);
    DropListedDirectory(index, 0);
    UpdateDirStatistics();
    ++deleted;
    const bool quiet = deleted % 20 != 0 && gView.count >= 20 && !confirmEach && gView.pdi && gView.pdi->cDrive >= 'C' &&
                       gaUiPane[gUi.pane].viewMode == VIEW_DIRECTORY;
    if (!quiet) DrawFileList(*row, *col, -1);
  }

  // Ends the run: the progress line, busy mode and the error log closed, the list drawn.
  void finish() {
    ShowProgress(ProgressMode::End, 0);
    SetBusy(0);
    ErrorLog(ERRLOG_END, 0, 0, "Delete", nullptr);
    DrawFileList(*row, *col, -1);
  }

  // How the walk ended: done when a directory went; else cancelled when it was stopped, skipped
  // when every directory was passed over or stayed after its errors.
  CmdResult outcome() const {
    if (deleted > 0) return CmdDone();
    return stopped ? CmdCancelled() : CmdSkipped();
  }
};

}  // namespace

CmdResult DeleteTaggedDirs(int* row, int* col) {
  if (!gView.list) return CmdSkipped();
  if (gaUiPane[gUi.pane].viewMode == VIEW_BRANCH && gView.psi && OpsTaggedMatching(gView.psi)) {
    uiClearHotSpots(1);
    OpsRefuseWithOk("Cannot delete current directory in Branch mode", 53);
    return CmdSkipped();
  }
  DirDeleteRun run(row, col);
  if (!run.ask()) return run.first ? CmdCancelled() : CmdSkipped();
  if (!run.confirmedForGood()) return CmdCancelled();
  run.start();
  run.walk();
  run.finish();
  return run.outcome();
}
