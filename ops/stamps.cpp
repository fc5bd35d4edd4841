// The stamp commands: the tree's current directory, the file window's cursor entry and its tagged
// entries get new written, created or accessed times by one prompt. After every change the
// times are read back: the model records what the disk holds, and a time the file system did
// not keep (a creation time, a second off FAT's two-second grid) is reported.
#include "ops/stamps.h"

#include <cstring>
#include <string>

#include "core/errorlog.h"
#include "core/filelist.h"
#include "core/model.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "fs/scan.h"
#include "ops/deletes.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
#include "ops/opsupport.h"
#include "platform/checkedfolders.h"
#include "platform/winerror.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "views/tagging.h"

using Text = std::u16string;

namespace {

constexpr int kStampEntryTime[] = {ENTRYTIME_WRITTEN, ENTRYTIME_CREATED, ENTRYTIME_ACCESSED, ENTRYTIME_ALL};

// The written, created and accessed times of a path read back, compared with the times set:
// 0 when the kinds changed hold what was asked, 50 when the file system kept another time (a
// creation time Linux cannot set, a second off FAT's grid). A remote drive is not asked again.
int stampTimesKept(const WCHAR* path, int kind, FILETIME wanted) {
  if (rdrvIsRemotePath(path)) return 0;
  FILETIME held[3];
  if (!qioGetFileTimes(path, &held[0], &held[1], &held[2])) return int(GetLastError() ? GetLastError() : ERROR_GEN_FAILURE);
  auto same = [&](int k) {
    return held[k].dwLowDateTime == wanted.dwLowDateTime && held[k].dwHighDateTime == wanted.dwHighDateTime;
  };
  const bool kept = kind == ENTRYTIME_ALL ? same(ENTRYTIME_WRITTEN) && same(ENTRYTIME_ACCESSED) : same(kind);
  return kept ? 0 : int(ERROR_NOT_SUPPORTED);
}

// Sets one time (or all three) of a directory by path or of list entry `index`, reads it back and
// reports a refusal; the entry records the disk's time. The reporter's answer, 0 after a success.
// In a tagged run the codes ERR_ANSWER_CANCEL, ERR_ANSWER_NEXT and ERR_ANSWER_SKIP are answers as they are.
int stampSetTimeKept(int kind, const Text& path, LONG index, FILETIME time, bool tagged, StampReport& report) {
  for (;;) {
    // By path: the entry then takes the disk's own time below, not the time asked for.
    int err = int(SetEntryTimes(kind, path.c_str(), time));
    if (err == 0) err = stampTimesKept(path.c_str(), kind, time);
    if (index >= 0) {
      if (FILEINFO* f = OpsListFile(index); f && !f->isDirectory()) (void)OpsRereadEntry(f, path);
    }
    if (err == 0) {
      ForgetLastErrorAnswer();
      return 0;
    }
    int answer = err;
    if (!tagged || (err != ERR_ANSWER_CANCEL && err != ERR_ANSWER_NEXT && err != ERR_ANSWER_SKIP)) {
      answer = report.error(WORD(path[0]), err, path.c_str());
    }
    KeepLastErrorAnswer(answer);
    if (answer != ERR_ANSWER_RETRY) return answer;
  }
}

// After a stamp the archive attribute by the option: set on an entry without it, or the
// recorded attributes written back when the disk shows others. The entry records the disk's.
void stampSettleArchive(ENTRYHEAD* e, const Text& path, WORD recorded) {
  const DWORD now = qioGetAttributes(path.c_str());
  if (now == INVALID_FILE_ATTRIBUTES) return;
  DWORD wanted = gConfig.bNoArchiveOnRename == 0 ? now | FILE_ATTRIBUTE_ARCHIVE : recorded;
  if ((wanted & 0x127) != (now & 0x127)) (void)qioSetFileAttributesW(path.c_str(), wanted);
  const DWORD held = rdrvIsRemotePath(path.c_str()) ? wanted : qioGetAttributes(path.c_str());
  if (held != INVALID_FILE_ATTRIBUTES) e->wAttrib = WORD(held);
}

// The times changed for one item: set-to changes the kind once from the written time; adjust and
// increment each selected time from its own.
template <typename Each>
void stampForEachKind(int mode, int kind, Each each) {
  if (mode == STAMP_SET) {
    each(kStampEntryTime[kind], 0);
    return;
  }
  for (int k = 0; k < 3; ++k)
    if (kind == 3 || kind == k) each(k, k);
}

// What one tagged entry's stamp came to.
enum class StampStep { Stamped, PassedOver, Stop };

// One tagged stamp run: the prompt's answer, the walk's place, and in increment mode the times
// the previous entry got.
struct TaggedStamp {
  TaggedStamp(const STAMPREQUEST& request, StampReport& r)
      : options(request.options), values(request.values), mode(request.mode), protection(request.protection), report(r) {}

  STAMPOPTIONS options;
  const STAMPVALUES values;
  const int mode;
  const bool protection;
  StampReport& report;
  bool directories = gafDirEntries[gUi.pane] != 0;
  CheckedFolders checked;  // each entry reached through its directories as the log found them
  bool climbing = false;  // increment mode: each entry starts from the times the previous one got
  FILETIME carried[3];

  // Draws the run's rows, opens the error log and starts the walk: cursor, busy mode, progress
  // line, pending marks.
  void start() {
    report.runStarts();
    const LONG taggedCount = gView.list ? gView.list->anTagEntries[gUi.pane] : 0;
    ErrorLog(ERRLOG_START, taggedCount, 0, "Ctrl-New date", nullptr);
    report.walkStarts();
    SetBusy(1);
    report.progress(ProgressMode::Start, taggedCount);
    MarkTaggedPending();
  }

  // The entry's path and its own times (or those the previous entry got): false when it is
  // passed over (a volume root, a path or times that cannot be read; the answer of the times'
  // error box is then the last answer). The entry records the disk's attributes.
  bool readEntry(ENTRYHEAD* e, Text& path, FILETIME own[3]) const {
    ForgetLastErrorAnswer();
    if (e->isDirectory() && (static_cast<SUBDIRINFO*>(e)->psiParent == e)) return false;
    OpsCheckWayToEntry(e);
    WCHAR full[kStampMaxPath + 2];
    if (!GetEntryPathStatic(full, e)) return false;
    path = full;
    if (climbing) {
      memcpy(own, carried, sizeof carried);
    } else if (!qioGetFileTimes(path.c_str(), &own[0], &own[1], &own[2])) {
      return false;
    }
    if (const DWORD a = qioGetAttributes(path.c_str()); a != INVALID_FILE_ATTRIBUTES) e->wAttrib = WORD(a);
    return true;
  }

  // A protected entry the force level does not cover asks: whether it is stamped.
  StampStep protectedEntry(const ENTRYHEAD* e) {
    const bool readOnly = e->wAttrib & FILE_ATTRIBUTE_READONLY;
    const bool sysHidden = e->wAttrib & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    if (!protection || !(readOnly || sysHidden) || ForceCovers(options.bForce, readOnly, sysHidden))
      return StampStep::Stamped;
    switch (report.protectedEntry(e, options.bForce)) {
      case StepAnswer::Cancel: return StampStep::Stop;
      case StepAnswer::Done: return StampStep::Stamped;
      default: return StampStep::PassedOver;
    }
  }

  // Stamps the entry's times of the kind, each shown, the first after its question when asked:
  // `answer` the last time's reporter answer, `got` the times the entry now has.
  StampStep stampTimes(const Text& path, LONG i, const FILETIME own[3], FILETIME got[3], int& answer) {
    bool asked = false, skip = false, stop = false;
    memcpy(got, own, 3 * sizeof(FILETIME));
    stampForEachKind(mode, options.bKind, [&](int kind, int from) {
      // The answer of the box at one of the times holds for the entry's others.
      if (skip || stop || answer) return;
      const FILETIME next = ApplyStampValues(own[from], mode, values, options);
      report.newTime(next);
      if (options.fConfirm && !asked) {
        asked = true;
        const StepAnswer yes = report.confirmEntry(directories, options.fConfirm);
        if (yes == StepAnswer::Cancel) stop = true;
        else if (yes != StepAnswer::Done) skip = true;
        if (skip || stop) return;
      }
      answer = stampSetTimeKept(kind, path, i, next, true, report);
      if (kind == ENTRYTIME_ALL) got[0] = got[1] = got[2] = next;
      else got[from] = next;
    });
    return stop ? StampStep::Stop : skip ? StampStep::PassedOver : StampStep::Stamped;
  }

  // One tagged entry: read, shown, its protection settled, stamped, and its marks and the
  // progress line brought up to date. False when the run ends. A file gone from the disk leaves
  // the list and the model: `i` is then the index before the entry that took its place.
  bool stampEntry(ENTRYHEAD* e, LONG& i) {
    Text path;
    FILETIME own[3];
    if (!readEntry(e, path, own)) {
      // Cancel in the box of the times raises the Esc flag as at a stamp: the run asks whether to stop.
      if (gnLastErrorAnswer == ERR_ANSWER_CANCEL) uiRaiseAbort();
      if (OpsRemoveIfGone(e, i)) {
        report.entryGone();
        --i;
      }
      return true;
    }
    report.entry(e, i);
    const StampStep protectedStep = protectedEntry(e);
    if (protectedStep != StampStep::Stamped) return protectedStep != StampStep::Stop;
    const WORD recorded = e->wAttrib;
    int answer = 0;
    FILETIME got[3];
    const StampStep step = stampTimes(path, i, own, got, answer);
    if (step != StampStep::Stamped) return step != StampStep::Stop;
    if (mode == STAMP_INCREMENT) {
      memcpy(carried, got, sizeof carried);
      climbing = true;
    }
    if (answer == 0) stampSettleArchive(e, path, recorded);
    report.entryChanged(i);
    // A stamp that failed or was skipped keeps the pending mark for a partial untag.
    if (answer == 0) e->abPaneFlags[gUi.pane] &= BYTE(~PF_NOTDONE);
    if (answer == ERR_ANSWER_CANCEL) uiRaiseAbort();
    report.progress(ProgressMode::AddBytes, 1);
    return true;
  }
};

}  // namespace

CmdResult RunStamp(const STAMPREQUEST& request, StampReport& report) {
  const Text& path = request.path;
  const int mode = request.mode;
  const STAMPOPTIONS& options = request.options;
  // The item is reached through its directories as the log found them, never through a link
  // that took one's place.
  CheckedFolders checked;
  ENTRYHEAD* const e = request.entry;
  if (!e) {
    OpsCheckWayTo(request.node);
    stampForEachKind(mode, options.bKind, [&](int kind, int from) {
      (void)stampSetTimeKept(kind, path, -1, ApplyStampValues(request.times[from], mode, request.values, options), false,
                             report);
    });
    return CmdDone();
  }
  OpsCheckWayToEntry(e);
  if (const DWORD a = qioGetAttributes(path.c_str()); a != INVALID_FILE_ATTRIBUTES) e->wAttrib = WORD(a);
  const WORD recorded = e->wAttrib;
  int answer = 0;
  stampForEachKind(mode, options.bKind, [&](int kind, int from) {
    if (answer) return;  // the box's answer at one time holds for the others
    answer = stampSetTimeKept(kind, path, request.index, ApplyStampValues(request.times[from], mode, request.values, options),
                              false, report);
  });
  if (answer == 0) stampSettleArchive(e, path, recorded);
  return CmdDone();
}

CmdResult RunStampTagged(const STAMPREQUEST& request, StampReport& report) {
  TaggedStamp run(request, report);
  run.start();
  for (LONG i = 0; gView.list && i < gView.count; ++i) {
    if (report.stopAsked()) break;
    ENTRYHEAD* e = gView.list->apEntries[i];
    if (!OpsTaggedMatching(e)) continue;
    if (!run.stampEntry(e, i)) break;
  }
  report.progress(ProgressMode::End, 0);
  SetBusy(0);
  ErrorLog(ERRLOG_END, 0, 0, "Timestamp", nullptr);
  return CmdDone();
}
