// The worker of the copy and move of tagged entries: every tagged matching entry through the
// one-entry worker with one shared state, the progress total and its estimate, the error log,
// partial untag marks, the folders the path mode makes below the destination, a move's batch
// across file systems, and a new destination when the disk fills up. What it shows and asks goes
// to its report (ops/copytaggeddialog.cpp).
#include <optional>
#include <string>
#include <vector>

#include "core/errorlog.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "fs/copy.h"
#include "fs/faultpath.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "launch/expand.h"
#include "ops/copymove.h"
#include "ops/copytagged.h"
#include "ops/deletes.h"
#include "ops/dircopy.h"
#include "ops/fileops.h"
#include "ops/opsupport.h"
#include "ops/renamemask.h"
#include "platform/checkedfolders.h"
#include "platform/copyahead.h"
#include "platform/heldfolders.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/progress.h"
#include "views/filelist.h"
#include "views/fileview.h"
#include "views/tagging.h"

using Text = std::u16string;

namespace {

constexpr int kNetworkNameGone = 64;  // the destination's volume is not read again
constexpr QWORD kLargeDiskBytes = 200000000;

// One run's settings, from the request; the destination and the state change as the run goes.
struct TaggedRun {
  explicit TaggedRun(const COPYTAGGEDREQUEST& r) : request(r), state(r.state), where(r.where), number(r.number), step(r.step) {
    if (r.dirs) {
      copyWorker = CopyDirTree;
      moveWorker = MoveDirTree;
    }
  }

  const COPYTAGGEDREQUEST& request;
  decltype(&CopyOneFile) copyWorker = CopyOneFile;  // the directory workers in directory-entries mode
  decltype(&MoveOneFile) moveWorker = MoveOneFile;
  COPYSTATE state;
  TAGGEDDESTINATION where;
  LONG number;
  short step;
  const bool move = request.move;
  // A copy of files neither renames nor deletes the folders it copies between, so its walk holds
  // them open (each file looked up, opened and named relative to them).
  const bool holdsFolders = !request.move && !request.dirs;

  // The folder below the destination an entry's directory gives by the path mode.
  Text subPath(const SUBDIRINFO* dir) const {
    const Text d = dir->pszFullName;
    if (!request.keepPaths || dir->wLevel == 0) return Text();
    if (where.pathMode != 1 && d.starts_with(where.strip)) return d.substr(where.strip.size());
    if (where.pathMode == 3 && d + u"\\" == where.strip) return Text();
    return d.substr(3);
  }

  // The mask the worker gets for an entry: the case change, or the mask with its fields and
  // sequence. Empty when the sequence ran out.
  Text maskFor(const ENTRYHEAD* e, LONG index, bool& firstNumbered) {
    if (request.caseMode) {
      WCHAR name[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(name, e);
      return ChangeNameCase(Text(name).substr(0, 255), request.nameMode, request.extMode);
    }
    WCHAR expanded[kMaskNameChars + 1];
    const WCHAR* mask = request.prepared;
    if (request.perEntry) {
      (void)ApplyNameMask(expanded, request.prepared, &step, index, nullptr);
      mask = expanded;
    }
    if (number < 0) return mask;
    if (!firstNumbered) {
      number = NextSequenceNumber(number, step);
      if (number < 0) return Text();
    }
    firstNumbered = false;
    WCHAR filled[kMaskNameChars + 1];
    return FormatSequenceName(mask, number, filled) == 0 ? Text(filled) : Text(mask);
  }
};

// The Alt forms outside the directory view take the files folder by folder, so that each folder
// below the destination is made once and filled in one go: the pane's file order groups the
// list by path for the run (unless the options say not to) and gets its own setting back at the
// end.
class PathSortForRun {
 public:
  void begin(bool keepPaths) {
    SORTREC rec = gaSort[gUi.pane].file;
    if (!keepPaths || gaUiPane[gUi.pane].viewMode == VIEW_DIRECTORY || gConfig.fSkipPathSort || rec.fByPath) return;
    rec.fByPath = 1;
    SetFileSort(gUi.pane, rec);
    switched_ = true;
    SortFileList();
  }
  ~PathSortForRun() {
    if (!switched_) return;
    SORTREC rec = gaSort[gUi.pane].file;
    rec.fByPath = 0;
    SetFileSort(gUi.pane, rec);
    SortFileList();
  }

 private:
  bool switched_ = false;
};

// Flushes the tagged move's batch of copies across file systems and deletes their sources (all
// of them with `end`, and the batch closes). A source that stayed is reported with its path, and
// its folder and its target's are marked changed, so that the model takes what the disk holds.
// False when the user cancelled the run at a report.
bool settleMoveBatch(bool end, CopyTaggedReport& report) {
  const std::vector<MOVEBATCHFAILURE> failures = end ? qioEndMoveBatch() : qioFlushMoveBatch();
  bool goOn = true;
  for (const MOVEBATCHFAILURE& f : failures) {
    for (const Text& path : {f.source, f.target}) {
      Text dir = path.substr(0, path.rfind(u'\\'));
      if (dir.size() == 2) dir += u'\\';
      NoteDirChanged(dir.c_str(), dir.c_str(), 0);
    }
    if (!goOn) continue;
    if (report.error(0, f.error, f.source.c_str()) == StepAnswer::Cancel) goOn = false;
  }
  return goOn;
}

// What the passes of a run share (a full disk may start a pass to a new destination).
struct TaggedWalk {
  bool setUp = false;  // the first pass has started the run
  bool aborted = false, rebuild = false, firstNumbered = true;
  LONG index = 0;  // the list entry the walk stands at
  LONG done = 0;
  int last = 0;  // how the last entry ended: 0 done, its error, or -1 for an answer without one
  // The folders the walk made below the destination for the entries' paths, each after its parent.
  std::vector<Text> madeFolders;
};

// How the handling of one entry leaves the walk.
enum class EntryEnd { Next, Stop, NewDestination };

// One entry of the walk with its target.
struct EntryCopy {
  ENTRYHEAD* e = nullptr;
  WCHAR fileDest[QDR_MAX_PATH + 2];
  WCHAR name[MAX_NAME_CHARS + 1];
  bool sameLetter = false, quickMoves = false;
  int moved = 0;
};

// Whether the walk has the copies of its small files made ahead by workers: a copy of files into
// one local folder (no paths kept, no destination per entry) by the system's copy.
bool copiesAhead(const TaggedRun& run, bool expands) {
  return run.holdsFolders && !run.request.keepPaths && !expands && gfUseCopyApi &&
         !(gnRemoteDrives && rdrvIsRemotePath(run.where.dest));
}

// Offers the copies of the tagged files from `offered` on that the worker will make without a
// question first (small files, no confirmation, no sequence names) to the workers, while they
// take more; `offered` moves past those looked at.
void offerAhead(const TaggedRun& run, LONG& offered) {
  constexpr WORD kNotAhead = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ENCRYPTED;
  if (!CopyAheadRoom()) return;
  for (; offered < gView.count; ++offered) {
    ENTRYHEAD* e = gView.list->apEntries[offered];
    if (!OpsTaggedMatching(e) || (e->wAttrib & kNotAhead) || !CopiesBeforeLooking(e->qwSize, run.state)) continue;
    WCHAR path[QDR_MAX_PATH + 2];
    if (!GetEntryPath(path, e)) continue;
    OpsCheckWayToEntry(e);  // the source is reached as the run reaches it
    if (!CopyAheadOffer(path, run.where.dest, e->qwSize)) return;
  }
}

// The first pass's list: a directory moved with one below it takes that one along, so in the
// branch views the upper one goes first; the walk starts at the list's first entry.
void prepareList(const COPYTAGGEDREQUEST& request, CopyTaggedReport& report) {
  const bool resorted = request.dirs && request.move && gaUiPane[gUi.pane].viewMode >= VIEW_BRANCH;
  if (resorted) SortFileListByDepth();
  report.walkStarts(resorted);
}

// The start of the run: the progress total (files for a move on one volume or a list without
// sizes, else bytes), the estimate, the error log, the titles, the pending marks and a move's
// batch.
void startRun(const TaggedRun& run, CopyTaggedReport& report) {
  LONG count = 0;
  QWORD bytes = 0;
  for (LONG i = 0; i < gView.count; ++i) {
    if (!OpsTaggedMatching(gView.list->apEntries[i])) continue;
    ++count;
    bytes += gView.list->apEntries[i]->qwSize;
  }
  const bool sameVolume = run.move && gView.psi && !qioIsOtherVolume(gView.psi->pszFullName, run.where.dest) &&
                          gaUiPane[gUi.pane].viewMode != VIEW_GLOBAL;
  const bool byCount = sameVolume || gView.list->aqwTagListBytes[gUi.pane] == 0;
  const LONGLONG total = byCount ? count : LONGLONG(bytes) + 70000LL * count;
  report.progress(ProgressMode::Start, total ? total : count);
  EstimatorStart(count, byCount ? 0 : (bytes ? double(bytes) : count));
  ErrorLog(ERRLOG_START, gView.list->anTagEntries[gUi.pane], 0, run.request.logName, nullptr);
  report.titles();
  RefreshTargetDir(run.where.dest, 0, nullptr, nullptr, 0, nullptr, 0);
  MarkTaggedPending();
  if (run.move) qioBeginMoveBatch();
}

// The entry's destination folder: the destination with its "|" expanded for the entry (values in
// drive form, unquoted: the copy opens it itself), and below it what the path mode keeps of the
// entry's folder, made when missing. Nothing when the entry goes on to the worker.
std::optional<EntryEnd> entryDestination(const TaggedRun& run, TaggedWalk& w, EntryCopy& c, bool expands,
                                         bool& madeDest, CopyTaggedReport& report) {
  wcscpy(c.fileDest, run.where.dest);
  if (expands) {
    Text text = run.where.dest;
    text.erase(text.find(u'|'), 1);
    if (int err = int(ExpandCommandParameters(DWORD(w.index), c.fileDest, std::size(c.fileDest), text.c_str(), 0,
                                              QUOTE_OFF))) {
      w.last = err;
      return report.error(0, err, nullptr) == StepAnswer::Cancel ? EntryEnd::Stop : EntryEnd::Next;
    }
    madeDest = false;
  }
  report.entry(w.index);
  GetEntryDisplayName(c.name, c.e);
  const Text sub = run.subPath(EntryParent(c.e));
  LONG madeResult = -1;
  if (!sub.empty()) {
    // The folders missing below the destination, the deepest first: those there afterwards are
    // the walk's own.
    std::vector<Text> missing;
    const size_t base = wcslen(c.fileDest);
    for (Text p = Text(c.fileDest) + sub; p.size() > base && qioGetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES;
         p.resize(p.rfind(u'\\') == Text::npos ? 0 : p.rfind(u'\\')))
      missing.push_back(p);
    madeResult = MakeDirectoryPath(c.fileDest, sub.c_str(), 1);
    for (auto made = missing.rbegin(); made != missing.rend(); ++made)
      if (qioGetFileAttributesW(made->c_str()) != INVALID_FILE_ATTRIBUTES) w.madeFolders.push_back(*made);
    Text withSub = Text(c.fileDest) + sub + u"\\";
    wcscpy(c.fileDest, withSub.substr(0, QDR_MAX_PATH).c_str());
  } else if (!madeDest) {
    madeResult = MakeDirectoryPath(c.fileDest, nullptr, 1);
    madeDest = true;
  }
  if (madeResult == ERR_ANSWER_CANCEL) {
    uiRaiseAbort();
    return EntryEnd::Next;
  }
  if (madeResult > 0) return EntryEnd::Next;  // reported by the maker: the entry stays pending
  return std::nullopt;
}

// The worker on the entry under `mask`, again while it answers retry: its result.
CopyResult runWorker(TaggedRun& run, TaggedWalk& w, EntryCopy& c, const Text& mask) {
  RestartProgressTimer();
  const SUBDIRINFO* sourceDir = EntryParent(c.e);
  c.sameLetter = towupper(sourceDir->pszFullName[0]) == towupper(c.fileDest[0]);
  // A move within one large disk is quick enough that drawing the list after each file would
  // be most of its work (the report draws it less often there).
  c.quickMoves = c.sameLetter && sourceDir->pdi && sourceDir->pdi->qwCapacity >= kLargeDiskBytes;
  for (;;) {
    KEYCODE redraw = 0;
    const CopyResult r = run.move ? run.moveWorker(w.index, c.fileDest, c.name, mask.c_str(), run.state, &c.moved,
                                                   run.request.row, run.request.col)
                                  : run.copyWorker(w.index, c.fileDest, c.name, mask.c_str(), run.state, &redraw);
    if (redraw == WindowAction::Refresh) w.rebuild = true;
    if (r.answer != StepAnswer::Retry) return r;
  }
}

// An entry the worker handled: counted, a move's batch settled when full, a moved entry's mark
// or place in the list followed, the list shown as often as a move needs.
EntryEnd entryHandled(TaggedRun& run, TaggedWalk& w, const EntryCopy& c, QWORD size, CopyTaggedReport& report) {
  EstimatorFileDone(double(size), !(run.move && c.sameLetter));
  if (!run.move) {
    ++w.done;
    return EntryEnd::Next;
  }
  if (qioMoveBatchFull() && !settleMoveBatch(false, report)) {
    w.aborted = true;
    return EntryEnd::Stop;
  }
  if (!c.moved && !run.state.confirm) return EntryEnd::Next;  // passed over: the file stays pending
  ++w.done;
  if (c.moved) {
    if (w.index < gView.count && gView.list->apEntries[w.index] == c.e) {
      c.e->abPaneFlags[gUi.pane] &= BYTE(~PF_NOTDONE);  // renamed in place
    } else {
      --w.index;  // the entry left the list: the next one now stands at this index
    }
  }
  report.moved(w.done, run.state.confirm != 0, c.quickMoves);
  return EntryEnd::Next;
}

// After a "not found" was reported for an entry: whether its source file is gone from the disk.
bool sourceGone(const EntryCopy& c, int error) {
  return (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) && OpsEntryGone(c.e);
}

// An entry the worker did not handle: a skip marks a copy done unless only successes are; an
// error is reported, and its answer retries, cancels, goes on, or (a full disk answered with
// Next) asks for a new destination. A source found gone leaves the list and the counts unless
// the answer tries it again.
EntryEnd entryFailed(const TaggedRun& run, TaggedWalk& w, const EntryCopy& c, QWORD size, const CopyResult& result,
                     CopyTaggedReport& report) {
  if (result.answer == StepAnswer::Cancel) {
    w.aborted = true;
    return EntryEnd::Stop;
  }
  if (!result.error && (result.answer == StepAnswer::Next || result.answer == StepAnswer::Skip)) {
    if (result.answer == StepAnswer::Skip && !run.move && !gConfig.fPartialUntag)
      MarkViewEntry(w.index, gUi.pane, PF_NOTDONE, false);
    return EntryEnd::Next;
  }
  int r = int(result.error);
  if (result.answer == StepAnswer::AskNewName) {
    // A target path too long has no new name to ask for here: reported, the file stays pending.
    r = ERROR_FILENAME_EXCED_RANGE;
    WCHAR path[QDR_MAX_PATH + 2];
    if (GetEntryPath(path, c.e)) qioSetFaultPath(path);
  }
  if (run.move) report.listChanged();
  const StepAnswer answer = report.fault(r);
  const bool gone = answer != StepAnswer::Retry && sourceGone(c, r);
  if (gone) {
    RemoveDeletedEntry(w.index);
    --w.index;  // the next entry now stands at this index
    report.entryGone();
  }
  if (answer == StepAnswer::Next && (r == ERR_NOT_ENOUGH_SPACE || r == ERROR_DISK_FULL)) {
    SetBusy(0);
    return EntryEnd::NewDestination;
  }
  if (answer == StepAnswer::Cancel) {
    w.aborted = true;
    return EntryEnd::Stop;
  }
  report.errorAnswered();
  if (answer == StepAnswer::Retry) {
    --w.index;
    return EntryEnd::Next;
  }
  if (run.move && c.sameLetter) report.progress(ProgressMode::ItemDone, 1);
  else report.progress(ProgressMode::CountFile, LONGLONG(size));
  report.progress(ProgressMode::Redraw, 0);
  report.titles();
  // A copy the user chose to leave out counts as handled, unless only successes are.
  if (answer != StepAnswer::Next && !gone && !run.move && !gConfig.fPartialUntag)
    MarkViewEntry(w.index, gUi.pane, PF_NOTDONE, false);
  return EntryEnd::Next;
}

// One tagged entry: its destination folder, its target name, the worker, and its result.
EntryEnd copyEntry(TaggedRun& run, TaggedWalk& w, ENTRYHEAD* e, bool expands, bool& madeDest,
                   CopyTaggedReport& report) {
  EntryCopy c;
  c.e = e;
  if (std::optional<EntryEnd> end = entryDestination(run, w, c, expands, madeDest, report)) return *end;
  const Text mask = run.maskFor(e, w.index, w.firstNumbered);
  if (mask.empty()) return EntryEnd::Stop;
  const QWORD size = e->qwSize;
  const CopyResult r = runWorker(run, w, c, mask);
  w.last = r.answer == StepAnswer::Done ? 0 : r.error ? int(r.error) : -1;
  return r.answer == StepAnswer::Done ? entryHandled(run, w, c, size, report) : entryFailed(run, w, c, size, r, report);
}

// The tagged matching entries from the walk's index on: true when a full disk asks for a new
// destination.
bool copyTaggedEntries(TaggedRun& run, TaggedWalk& w, CopyTaggedReport& report) {
  const bool expands = wcschr(run.where.dest, u'|') != nullptr;
  bool madeDest = false;
  std::optional<HeldFolders> held;
  if (run.holdsFolders) held.emplace();
  std::optional<CopyAhead> ahead;
  if (copiesAhead(run, expands)) ahead.emplace(CopyAheadWorkersToStart());
  LONG offered = w.index;  // the entries before it were offered to the workers or passed over
  unsigned drops = CopyAheadDrops();
  for (; w.index < gView.count; ++w.index) {
    if (report.stopAsked()) {
      w.aborted = true;
      return false;
    }
    ENTRYHEAD* e = gView.list->apEntries[w.index];
    if (!OpsTaggedMatching(e)) continue;
    OpsCheckWayToEntry(e);
    if (ahead) {
      // Copies dropped (before a look at the free space) are offered again from the next entry.
      if (CopyAheadDrops() != drops) offered = w.index + 1;
      offered = std::max(offered, w.index);
      offerAhead(run, offered);
      drops = CopyAheadDrops();
    }
    const EntryEnd end = copyEntry(run, w, e, expands, madeDest, report);
    // After anything but a copy made (the list may have lost an entry, or the entry is tried
    // again) the copies ahead start again from the next entry.
    if (ahead && w.last) CopyAheadDrop();
    if (end == EntryEnd::Stop) return false;
    if (end == EntryEnd::NewDestination) return true;
  }
  return false;
}

// The end of the run: a move's batch settled, the progress line closed, the list rebuilt where a
// worker asked for it, the volumes read again and the log closed.
void finishRun(const TaggedRun& run, TaggedWalk& w, WCHAR firstLetter, CopyTaggedReport& report) {
  if (run.move && !settleMoveBatch(true, report)) w.aborted = true;
  // A folder the walk made for files that then did not go (each refused or passed over) is not
  // left behind: removed when it is empty, the deepest first, and taken out of the tree.
  for (auto made = w.madeFolders.rbegin(); made != w.madeFolders.rend(); ++made) {
    if (!qioRemoveDirectoryW(made->c_str())) continue;
    if (SUBDIRINFO* node = FindNodeByPath(made->c_str(), nullptr, 1)) RemoveGoneBranch(node);
  }
  if (run.move) report.listChanged();
  report.ending(w.aborted);
  if (w.rebuild && !gaUiPane[gUi.pane].taggedOnly) RebuildFileList();
  OpsRefreshVolumeFigures(true);
  OpsReadChangedVolumes();
  const WCHAR* dest = run.where.dest;
  if (w.done && (towupper(dest[0]) != towupper(firstLetter) || gaUiPane[gUi.pane].viewMode == VIEW_GLOBAL) &&
      w.last != kNetworkNameGone) {
    if (DISKINFO* pdi = FindVolumeByLetter(towupper(dest[0]))) (void)ReadVolumeInfo(pdi);
  }
  report.ended();
  SetBusy(0);
  ErrorLog(ERRLOG_END, 0, 0, run.move ? "Move" : "Copy", nullptr);
}

}  // namespace

CmdResult RunCopyTagged(const COPYTAGGEDREQUEST& request, CopyTaggedReport& report) {
  TaggedRun run(request);
  // Each entry is reached through its directories as the log found them (a move's sources go at
  // the end of its batch: the scope lasts the whole run).
  CheckedFolders checked;
  PathSortForRun pathSort;
  TaggedWalk w;
  const WCHAR firstLetter = gView.count ? EntryParent(gView.list->apEntries[0])->pszFullName[0] : 0;
  // The passes: the first to the request's destination, each after it to the new one a full
  // disk answered with Next asked for.
  for (bool newDestination = true; newDestination;) {
    if (w.setUp && report.newDestination(run.where, run.state) == StepAnswer::Cancel) {
      w.aborted = true;
      break;
    }
    pathSort.begin(request.keepPaths);
    if (!w.setUp) prepareList(request, report);
    SetBusy(1);
    if (!w.setUp) {
      w.setUp = true;
      startRun(run, report);
    } else {
      report.titles();
      RefreshTargetDir(run.where.dest, 0, nullptr, nullptr, 0, nullptr, 0);
    }
    newDestination = copyTaggedEntries(run, w, report);
  }
  finishRun(run, w, firstLetter, report);
  return CmdDone();
}
