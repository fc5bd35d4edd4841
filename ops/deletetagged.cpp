// The tagged deletes of a file window: its tagged files for good, to the Trash or washed (in an
// archive window through the archive layer's hooks), and in directory-entries mode its tagged
// directories with their contents.
#include <string>

#include "core/dircmds.h"
#include "core/errorlog.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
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
#include "ui/busy.h"
#include "ui/errors.h"
#include "views/filelist.h"
#include "views/tagging.h"

using Text = std::u16string;

namespace {

// What a tagged delete does with an entry by its read-only, system and hidden attributes and the
// run's force level: one the level covers goes at once; for any other the report asks. `forced`
// is set when the user let it go this once; `force` keeps the level as the user set it.
TaggedStep protection(ENTRYHEAD* e, BYTE& force, bool confirmEach, DeleteReport& report, bool& forced) {
  forced = false;
  if (ForceCovers(force, OpsReadOnly(e->wAttrib), OpsSysHidden(e->wAttrib))) return TaggedStep::Deleted;
  switch (report.protectedEntry(e, force, confirmEach)) {
    case StepAnswer::Cancel: return TaggedStep::Stop;
    case StepAnswer::Retry: return TaggedStep::Deleted;  // the level as the question left it covers the entry
    case StepAnswer::Done: forced = true; return TaggedStep::Deleted;
    default: return TaggedStep::PassedOver;
  }
}

// The entry's own question and delete in a run that asks for each entry.
TaggedStep askedEach(LONG index, BYTE force, bool& confirmEach, bool& recycle, DeleteReport& report) {
  switch (report.askEach(index, force, confirmEach, recycle)) {
    case StepAnswer::Cancel: return TaggedStep::Stop;
    case StepAnswer::Done: return TaggedStep::Deleted;
    default: return TaggedStep::PassedOver;
  }
}

// Starts the walk of a tagged delete: the cursor Home, busy mode, the progress line over the
// tagged matching entries, each of them marked pending.
void startWalk(DeleteReport& report, ListWalkGap* gap) {
  report.walkStarts(gap);
  SetBusy(1);
  LONG count = 0;
  for (LONG i = 0; i < gView.count; ++i)
    if (OpsTaggedMatching(gView.list->apEntries[i])) ++count;
  report.progress(ProgressMode::Start, count);
  MarkTaggedPending();
}

// What a tagged delete of files or of directories carries through its walk: the request, its
// report, the answers the run may change (force level, a question for each entry, the Trash) and
// the count deleted.
struct TaggedDeleteRun {
  TaggedDeleteRun(const DELETEREQUEST& r, DeleteReport& rep)
      : request(r), report(rep), force(r.force), confirmEach(r.confirmEach), recycle(r.recycle) {}

  const DELETEREQUEST& request;
  DeleteReport& report;
  BYTE force;
  bool confirmEach;
  bool recycle;
  LONG deleted = 0;
};

// One tagged delete of files: the request's answers, and the walk's place. Deleted entries leave
// the list through a gap at the walk's place, closed by the report when it shows the list.
struct FileDeleteRun : TaggedDeleteRun {
  using TaggedDeleteRun::TaggedDeleteRun;

  bool lifted = false;  // only an attribute the user lifted is set back
  ListWalkGap gap;
  QioFolderDeletes folders;
  CheckedFolders checked;  // each file reached through its directories as the log found them

  // In an archive window lets the archive layer lift the archive's read-only attribute: false
  // when it refused.
  bool openArchive() {
    if (!request.inArchive || !gOpsUpHooks.checkArchiveWritable) return true;
    const CmdResult writable = gOpsUpHooks.checkArchiveWritable(0);
    if (writable.isCancelled() || writable.isFailed()) return false;
    lifted = writable.isDone();
    return true;
  }

  // An archive whose archiver deletes every tagged entry in one command: 1 done, -1 cancelled, 0
  // when the entries are to go one by one.
  int deletedByArchiver() {
    if (!request.inArchive || confirmEach || !gOpsUpHooks.deleteTaggedFromArchive) return 0;
    const CmdResult r = gOpsUpHooks.deleteTaggedFromArchive(request.row, request.col);
    if (r.isSkipped() || r.isFailed()) return 0;
    if (lifted) (void)gOpsUpHooks.checkArchiveWritable(1);
    report.listChanged();
    return r.isDone() ? 1 : -1;
  }

  // Opens the error log and starts the walk.
  void start() {
    ErrorLog(ERRLOG_START, gView.list->anTagEntries[gUi.pane], 0, "Ctrl-Delete", nullptr);
    startWalk(report, &gap);
  }

  // Walks the list and deletes each tagged entry; a deleted one leaves it.
  void walk() {
    for (LONG index = 0; index < gView.count; ++index) {
      if (report.stopAsked()) break;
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
    const bool ro = OpsReadOnly(e->wAttrib);
    report.entry(index, confirmEach || !ForceCovers(force, ro, OpsSysHidden(e->wAttrib)));
    bool forced = false;
    const TaggedStep protectionStep = protection(e, force, confirmEach, report, forced);
    if (protectionStep != TaggedStep::Deleted) return protectionStep;
    if (confirmEach) return askedEach(index, force, confirmEach, recycle, report);
    if (request.inArchive) return gOpsUpHooks.deleteFromArchive(index).isDone() ? TaggedStep::Deleted : TaggedStep::PassedOver;
    return deleteFromDisk(e, index, forced || (force && ro));
  }

  // Washes or deletes the file (to the Trash when in use), its read-only bit lifted first when
  // `lift`; an error is answered by the user.
  TaggedStep deleteFromDisk(ENTRYHEAD* e, LONG index, bool lift) {
    WCHAR path[2050];
    GetEntryPathStatic(path, e);
    OpsCheckWayToEntry(e);
    return OpsDeleteAnswered(path, lift, index, report, [&] {
      if (request.wash) {
        // The wash reports its own failure: the answer given there stands (one that neither
        // retries nor ends the run passes the file over).
        ForgetLastErrorAnswer();
        if (qioWipeFile(path, e->qwSize, EntryParent(e)->pdi->wClusterSize) == 1) return 0;
        const int answer = gnLastErrorAnswer;
        if (!answer) return 1;
        return answer == ERR_ANSWER_CANCEL || answer == ERR_ANSWER_RETRY || answer == ERR_ANSWER_NEXT ? answer
                                                                                                     : ERR_ANSWER_SKIP;
      }
      return int(recycle ? qioDeletePath(path, true, false) : folders.deleteFile(path));
    });
  }

  // Takes a deleted file out of the model and the list and counts it.
  void dropDeleted(ENTRYHEAD* e, LONG index) {
    ForgetLastAnswer();
    report.progress(ProgressMode::AddBytes, 1);
    OpsRemoveGoneFile(reinterpret_cast<FILEINFO*>(e), index, gap);
    ++deleted;
    report.deleted(deleted, confirmEach);
  }

  // Ends the run: the progress line, busy mode and the error log closed, the archive's attribute
  // set back, the list shown.
  void finish() {
    report.walkEnds();
    report.progress(ProgressMode::End, 0);
    OpsReadChangedVolumes();
    SetBusy(0);
    ErrorLog(ERRLOG_END, 0, 0, "Delete", nullptr);
    if (lifted) (void)gOpsUpHooks.checkArchiveWritable(1);
    report.listChanged();
  }
};

}  // namespace

CmdResult RunDeleteTaggedFiles(const DELETEREQUEST& request, DeleteReport& report) {
  FileDeleteRun run(request, report);
  if (!run.openArchive()) return CmdCancelled();
  report.runStarts();
  if (const int done = run.deletedByArchiver()) return done > 0 ? CmdDone() : CmdCancelled();
  run.start();
  run.walk();
  run.finish();
  return CmdDone();
}

namespace {

// One tagged delete of directories: the request's answers and the walk's place.
struct DirDeleteRun : TaggedDeleteRun {
  using TaggedDeleteRun::TaggedDeleteRun;

  bool stopped = false;  // the walk ended before the last tagged directory
  CheckedFolders checked;  // each directory reached as the log found it, its attributes too

  // Opens the error log, sorts a branch-wide list by depth, and starts the walk.
  void start() {
    report.runStarts();
    ErrorLog(ERRLOG_START, gView.list->anTagEntries[gUi.pane], 0, "Ctrl-Delete", nullptr);
    if (gaUiPane[gUi.pane].viewMode >= VIEW_BRANCH) {
      SortFileListByDepth();
      report.listChanged();
    }
    startWalk(report, nullptr);
  }

  // Walks the list and deletes each tagged directory; a deleted one leaves it.
  void walk() {
    for (LONG index = 0; index < gView.count; ++index) {
      if (report.stopAsked()) {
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
    report.entry(index, true);
    bool forced = false;
    const TaggedStep protectionStep = protection(e, force, confirmEach, report, forced);
    if (protectionStep != TaggedStep::Deleted) return protectionStep;
    const bool ro = OpsReadOnly(e->wAttrib);
    const Text path = node->pszFullName;
    OpsCheckWayToEntry(e);
    if (confirmEach) return askedEach(index, force, confirmEach, recycle, report);
    return OpsDeleteAnswered(path.c_str(), forced || (force && ro), index, report,
                          [&] { return DeleteDirNode(node, recycle, report); });
  }

  // Takes a deleted directory out of the tree and the list and counts it.
  void dropDeleted(LONG index) {
    ForgetLastAnswer();
    report.progress(ProgressMode::AddBytes, 1);
    DropListedDirectory(index, 0);
    ++deleted;
    report.deleted(deleted, confirmEach);
  }

  // Ends the run: the progress line, busy mode and the error log closed, the list shown.
  void finish() {
    report.progress(ProgressMode::End, 0);
    SetBusy(0);
    ErrorLog(ERRLOG_END, 0, 0, "Delete", nullptr);
    report.listChanged();
  }

  // How the walk ended: done when a directory went; else cancelled when it was stopped, skipped
  // when every directory was passed over or stayed after its errors.
  CmdResult outcome() const {
    if (deleted > 0) return CmdDone();
    return stopped ? CmdCancelled() : CmdSkipped();
  }
};

}  // namespace

CmdResult RunDeleteTaggedDirs(const DELETEREQUEST& request, DeleteReport& report) {
  DirDeleteRun run(request, report);
  run.start();
  run.walk();
  run.finish();
  return run.outcome();
}
