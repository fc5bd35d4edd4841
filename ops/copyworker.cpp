// The copy and move of one file list entry: the target name, the checks that stand between the
// source and the target (a path too long, the file itself, an existing target by the replace
// policy, read-only, system and hidden files), the copy or move, and the model afterwards. What it
// shows and asks goes to its report (ops/copydialog.cpp).
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/upkeep.h"
#include "fs/copy.h"
#include "fs/faultpath.h"
#include "fs/packdate.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "ops/copymove.h"
#include "ops/forcersh.h"
#include "ops/masks.h"
#include "ops/opsupport.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/errors.h"
#include "views/panels.h"
#include "views/tagging.h"

using Text = std::u16string;

namespace {

constexpr DWORD kSysHidden = FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN;

// The written stamp of a listing record.
PACKEDSTAMP writtenStamp(const DIRFILEREC& r) { return {r.dateWritten, r.timeWritten}; }

// The source is later than the target (Older), or the two differ (Diff).
bool policyReplaces(BYTE policy, const FILEINFO* source, const DIRFILEREC& target) {
  PACKEDSTAMP s = source->stWritten, t = writtenStamp(target);
  const int order = qioCompareStampsConfigured(&s, &t);
  if (policy == 'O') return order == 1;
  return order != 0 || source->qwSize != target.qwSize;
}

// A file passed over still counts on the progress line.
void passOver(CopyReport& report, const Text& source, const Text& target, QWORD size) {
  if (towupper(source[0]) == towupper(target[0])) report.itemDone();
  else report.counted(size);
}

// "Copy this file?" / "Move this file?": nothing to go on, else the worker's result.
std::optional<CopyResult> confirmThisFile(CopyReport& report, COPYSTATE& state) {
  const StepAnswer answer = report.confirmNew(state);
  if (answer == StepAnswer::Done) return std::nullopt;
  return CopyResult{answer};
}

// The answer about a protected item as the worker's step: nothing to act on it, Done to pass it
// over (`passOver` has counted it), else the worker's result.
std::optional<CopyResult> protectionAnswer(StepAnswer answer, const std::function<void()>& passOver) {
  if (answer == StepAnswer::Done) return std::nullopt;
  if (answer != StepAnswer::Skip) return CopyResult{answer};
  passOver();
  return CopyResult{};
}

// Clears the read-only bit of an existing target before it is replaced: 0 or the error.
int clearReadOnly(const Text& path, DWORD attributes) {
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return 0;
  if (qioSetAttributes(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) return 0;
  const int err = int(GetLastError());
  qioSetFaultPath(path.c_str());
  return err;
}

// What both workers settle before the byte work.
struct Prepared {
  FILEINFO* entry = nullptr;
  Text source, target, targetName;
  QWORD modelSize = 0;
  // The target was just found not to exist: the first look for it is spared. The copy or move
  // still takes the name only where none is there.
  bool targetMissing = false;
  // The target was not looked at: whether it is the file itself is decided once the copy finds
  // its name taken.
  bool itselfLater = false;
};

// The file onto itself: nothing to go on (a single copy answered Rename Seq), else the worker's
// result (Done: a move passes the file over).
std::optional<CopyResult> ontoItself(CopyReport& report, bool move, COPYSTATE& state) {
  const StepAnswer answer = report.ontoItself(state, false);
  if (answer == StepAnswer::Done) return std::nullopt;
  if (answer == StepAnswer::Cancel) return CopyResult{StepAnswer::Cancel};
  return CopyResult{move ? StepAnswer::Done : StepAnswer::Skip};
}

// Steps shared by the two workers: the paths, the file onto itself, the fresh source facts.
// Nothing when ready, else the worker's result.
std::optional<CopyResult> prepare(const COPYREQUEST& r, CopyReport& report, Prepared& p) {
  const bool move = r.move;
  COPYSTATE& state = *r.state;
  p.entry = OpsListFile(r.index);
  if (!p.entry) return CopyResultOf(ERROR_FILE_NOT_FOUND);
  p.modelSize = p.entry->qwSize;
  const WORD drive = WORD(EntryParent(p.entry)->pszFullName[0]);
  WCHAR path[QDR_MAX_PATH + 2];
  if (!GetEntryPath(path, p.entry)) return CopyResult{report.error(drive, ERR_PATH_TOO_LONG, nullptr)};
  p.source = path;
  // The last file's target goes: a report before this file's target is known must not pair it
  // with another file's.
  report.source(p.source);
  if (!move) {
    // The copy looks at the source again before anything else.
    if (int err = OpsRereadEntry(p.entry, p.source)) return CopyResultOf(err);
  }
  p.targetName = wcscmp(r.mask, r.name) == 0 ? Text(r.name) : OpsApplyMask(r.name, r.mask);
  if (p.targetName.empty()) {
    // No name came out of the mask: the file is skipped, never counted as done.
    return CopyResult{report.error(0, ERROR_INVALID_NAME, nullptr) == StepAnswer::Cancel ? StepAnswer::Cancel
                                                                                        : StepAnswer::Skip};
  }
  p.target = Text(r.dest) + p.targetName;
  if (p.target.size() > QDR_MAX_PATH) {
    const StepAnswer answer = report.error(drive, ERR_PATH_TOO_LONG, p.target.c_str());
    return CopyResult{answer == StepAnswer::Retry ? StepAnswer::AskNewName : answer};
  }
  report.target(p.target);
  if (!move && CopiesBeforeLooking(p.entry->qwSize, state)) {
    // The copy asks nothing before it writes: its first try never replaces, and the engine
    // refuses a taken name, so a small file goes straight to the copy; the check against the file
    // itself and the questions about the target wait for a target found taken (three looks at the
    // disk spared per file).
    p.itselfLater = p.targetMissing = true;
  } else if (state.policy != 'R' && OpsSameFile(p.source, p.target, &p.targetMissing)) {
    if (std::optional<CopyResult> answer = ontoItself(report, move, state)) return answer;
  }
  if (move) {
    if (int err = OpsRereadEntry(p.entry, p.source)) return CopyResultOf(err);
  }
  return std::nullopt;
}

// The target path with the next sequence name while the name is taken.
void nextFreeTarget(Prepared& p, const WCHAR* dest) {
  do {
    p.targetName = NextSequenceTarget(p.targetName);
    p.target = Text(dest) + p.targetName;
  } while (qioGetAttributes(p.target.c_str()) != INVALID_FILE_ATTRIBUTES);
}

// The written stamp the target really got (a disk may round the source's time, FAT to two
// seconds), so that the model keeps what the disk holds: read from the disk only where the copy
// did not tell it (a move by rename).
void takeTargetStamp(const Text& target, PACKEDSTAMP& stamp) {
  if (stamp.dwDate) return;
  DIRFILEREC written{};
  if (qioGetFileInfo(target.c_str(), &written) == 0) stamp = writtenStamp(written);
}

// A move across drives whose source could not go keeps the complete copy that replaced the
// target: the model takes the target as the disk now holds it.
void noteKeptTarget(const Text& target, const WCHAR* dest, FILEINFO* entry, const DIRFILEREC& before) {
  DIRFILEREC now{};
  if (qioGetFileInfo(target.c_str(), &now) != 0) return;
  PACKEDSTAMP was = writtenStamp(before), kept = writtenStamp(now);
  if (now.qwSize == before.qwSize && std::memcmp(&was, &kept, sizeof kept) == 0) return;
  FILEINFO* slot = entry;
  (void)RefreshTargetDir(OpsDirOf(dest).c_str(), 0, &slot, target.c_str(), now.wAttributes, &kept, 0);
}

// "Src" at the replace question gave the file a new name in the target's folder: the name the
// model takes, and the path shown again.
void takeChosenTarget(CopyReport& report, Prepared& p, int how) {
  if (how != 'S') return;
  p.targetName = p.target.substr(p.target.rfind(u'\\') + 1);
  report.targetChosen(p.target);
}

}  // namespace

CopyResult CopyResultOf(int code) {
  switch (code) {
    case 0: return {StepAnswer::Done};
    case ERR_ANSWER_CANCEL: return {StepAnswer::Cancel};
    case ERR_ANSWER_RETRY: return {StepAnswer::Retry};
    case ERR_ANSWER_NEXT: return {StepAnswer::Next};
    case ERR_ANSWER_SKIP: return {StepAnswer::Skip};
    default: return {StepAnswer::Next, DWORD(code)};
  }
}

int ReporterAnswerOf(StepAnswer answer) {
  switch (answer) {
    case StepAnswer::Cancel: return ERR_ANSWER_CANCEL;
    case StepAnswer::Retry: return ERR_ANSWER_RETRY;
    case StepAnswer::Next: return ERR_ANSWER_NEXT;
    case StepAnswer::Skip: return ERR_ANSWER_SKIP;
    case StepAnswer::Done:
    case StepAnswer::AskNewName: break;
  }
  return 0;
}

bool CopiesBeforeLooking(QWORD size, const COPYSTATE& state) {
  // Copying a file of at most this many bytes again costs less than the looks it spares.
  constexpr QWORD kCheckAfterBytes = 1 << 20;
  return size <= kCheckAfterBytes && state.policy != 'R' && !state.confirm;
}

namespace {

CopyResult copyFile(const COPYREQUEST& request, CopyReport& report) {
  const LONG index = request.index;
  const WCHAR* dest = request.dest;
  COPYSTATE& state = *request.state;
  Prepared p;
  if (std::optional<CopyResult> r = prepare(request, report, p)) return *r;
  DWORD attributes = 0;
  PACKEDSTAMP stamp{};
  bool yes = false;
  int result = 0;
  DWORD oldTargetAttributes = INVALID_FILE_ATTRIBUTES;
  for (bool missing = p.targetMissing;; missing = false) {
    DIRFILEREC t{};
    bool exists = !missing && qioGetFileInfo(p.target.c_str(), &t) == 0;
    if (!exists) {
      if (state.confirm) {
        if (std::optional<CopyResult> r = confirmThisFile(report, state)) return *r;
      }
      result = qioCopyFileWithProgress(p.source.c_str(), p.target.c_str(), OpsCopySource(OpsListFile(index)),
                                       state.policy == 'Y' && !p.itselfLater, 0, state.toggles, &attributes, &stamp);
      if (result != ERROR_FILE_EXISTS || qioGetFileInfo(p.target.c_str(), &t) != 0) break;
      if (p.itselfLater) {
        p.itselfLater = false;
        if (OpsSameFile(p.source, p.target))
          if (std::optional<CopyResult> r = ontoItself(report, false, state)) return *r;
      }
    }
    if (t.wAttributes & FILE_ATTRIBUTE_DIRECTORY) return CopyResultOf(ERROR_ALREADY_EXISTS);
    if (state.policy == 'R') {
      nextFreeTarget(p, dest);
      report.target(p.target);
      continue;
    }
    if (state.policy == 'V' || ((state.policy == 'O' || state.policy == 'D') && !policyReplaces(state.policy, p.entry, t))) {
      report.counted(state.policy == 'V' ? p.modelSize : p.entry->qwSize);
      return {};
    }
    const bool readOnly = t.wAttributes & FILE_ATTRIBUTE_READONLY, sysHidden = t.wAttributes & kSysHidden;
    if (!ForceCovers(state.force, readOnly, sysHidden)) {
      const StepAnswer answer = report.protectedItem(FORCE_REPLACE, dest, p.targetName.c_str(), readOnly, sysHidden,
                                                     state, char(state.policy));
      if (std::optional<CopyResult> r =
              protectionAnswer(answer, [&] { passOver(report, p.source, p.target, p.entry->qwSize); }))
        return *r;
    }
    if (state.policy == 'N') {
      int how;
      if (const StepAnswer r = report.replace(p.source, p.target, t, state, how); r != StepAnswer::Done) return {r};
      takeChosenTarget(report, p, how);
      yes = true;
    } else {
      yes = yes || state.policy == 'Y' || state.policy == 'O' || state.policy == 'D';
    }
    if (!yes) return {StepAnswer::Skip};
    if (qioGetFileInfo(p.target.c_str(), &t) == 0) {
      oldTargetAttributes = t.wAttributes;
      if (int err = clearReadOnly(p.target, t.wAttributes)) return CopyResultOf(err);
    }
    result = qioCopyFileWithProgress(p.source.c_str(), p.target.c_str(), OpsCopySource(OpsListFile(index)), 1, 0, state.toggles, &attributes,
                                     &stamp);
    break;
  }
  if (result) {
    if (oldTargetAttributes != INVALID_FILE_ATTRIBUTES && (oldTargetAttributes & FILE_ATTRIBUTE_READONLY))
      (void)qioSetAttributes(p.target.c_str(), oldTargetAttributes);
    return CopyResultOf(result);
  }
  takeTargetStamp(p.target, stamp);
  FILEINFO* slot = p.entry;
  const Text dir = OpsDirOf(dest);
  // A link is copied as the file it names, so its copy is entered at the size the copy has (the
  // model takes the new entry's size from the source's entry, which is the link's own).
  const QWORD linkSize = p.entry->qwSize;
  DIRFILEREC copied{};
  const bool link = (p.entry->wAttrib & FILE_ATTRIBUTE_REPARSE_POINT) && qioGetFileInfo(p.target.c_str(), &copied) == 0;
  if (link) p.entry->qwSize = copied.qwSize;
  if (RefreshTargetDir(dir.c_str(), 0, &slot, p.target.c_str(), attributes, &stamp, 0) == 2 && request.redraw)
    *request.redraw = WindowAction::Refresh;
  if (link) slot->qwSize = linkSize;
  if (gfTaggedOperation && gView.list) slot->abPaneFlags[gUi.pane] &= BYTE(~PF_NOTDONE);
  if (towupper(p.source[0]) == towupper(p.target[0])) OpsRefreshVolumeFigures(false);
  return {};
}

CopyResult moveFile(const COPYREQUEST& request, CopyReport& report) {
  const LONG index = request.index;
  const WCHAR* dest = request.dest;
  COPYSTATE& state = *request.state;
  int* moved = request.moved;
  if (moved) *moved = 0;
  Prepared p;
  if (std::optional<CopyResult> r = prepare(request, report, p)) return *r;
  DIRFILEREC t{};
  bool exists = !p.targetMissing && qioGetFileInfo(p.target.c_str(), &t) == 0;
  if (exists && state.policy == 'R') {
    nextFreeTarget(p, dest);
    report.target(p.target);
    exists = false;
  }
  if (exists) {
    if (t.wAttributes & FILE_ATTRIBUTE_DIRECTORY) return CopyResultOf(ERROR_ALREADY_EXISTS);
    if (state.policy == 'V' || ((state.policy == 'O' || state.policy == 'D') && !policyReplaces(state.policy, p.entry, t))) {
      passOver(report, p.source, p.target, p.entry->qwSize);
      return {};
    }
  } else if (state.confirm) {
    if (std::optional<CopyResult> r = confirmThisFile(report, state)) return *r;
  }
  const DWORD sourceAttributes = p.entry->wAttrib;
  {
    const bool readOnly = sourceAttributes & FILE_ATTRIBUTE_READONLY, sysHidden = sourceAttributes & kSysHidden;
    if (!ForceCovers(state.force, readOnly, sysHidden)) {
      const StepAnswer answer = report.protectedItem(FORCE_MOVE, dest, p.targetName.c_str(), readOnly, sysHidden,
                                                     state, exists ? char(state.policy) : 'N');
      if (std::optional<CopyResult> r =
              protectionAnswer(answer, [&] { passOver(report, p.source, p.target, p.entry->qwSize); }))
        return *r;
    }
  }
  // The source's read-only bit would stop the deletion of a source copied across file systems;
  // it is given back on failure (and the moved file gets it back from the entry's attributes).
  const bool sourceReadOnly = sourceAttributes & FILE_ATTRIBUTE_READONLY;
  auto restoreSource = [&] {
    if (sourceReadOnly) (void)qioSetAttributes(p.source.c_str(), sourceAttributes);
  };
  if (sourceReadOnly && !qioSetAttributes(p.source.c_str(), sourceAttributes & ~DWORD{FILE_ATTRIBUTE_READONLY})) {
    qioSetFaultPath(p.source.c_str());
    return CopyResultOf(int(GetLastError()));
  }
  // A change of case that could neither finish nor go back left the file under a temporary name
  // (the report names it): the entry takes that name.
  auto takeLeftName = [&] {
    const Text& leftAt = qioMoveLeftSourceAt();
    if (!leftAt.empty()) OpsEntryTakesName(p.entry, leftAt.substr(leftAt.rfind(u'\\') + 1), leftAt);
  };
  DWORD attributes = 0;
  PACKEDSTAMP stamp{};
  int result = 0;
  if (!exists) {
    result = qioMoveFileWithProgress(p.source.c_str(), p.target.c_str(), OpsCopySource(OpsListFile(index)), state.policy == 'Y', state.toggles,
                                     &attributes, &stamp);
    if (result == ERROR_ACCESS_DENIED || result == ERROR_FILE_EXISTS || result == ERROR_ALREADY_EXISTS)
      exists = qioGetFileInfo(p.target.c_str(), &t) == 0;
    if (!exists && result) {
      restoreSource();
      takeLeftName();
      return CopyResultOf(result);
    }
  }
  if (exists) {
    // One rename over the target, or the engine's complete copy renamed over it: the old target
    // is never deleted first, so a failure leaves it as it was.
    bool yes = false;
    const bool readOnly = t.wAttributes & FILE_ATTRIBUTE_READONLY, sysHidden = t.wAttributes & kSysHidden;
    CopyResult r;
    if (!ForceCovers(state.force, readOnly, sysHidden)) {
      const StepAnswer answer = report.protectedItem(FORCE_MOVE_TARGET, dest, p.targetName.c_str(), readOnly,
                                                     sysHidden, state, char(state.policy));
      if (answer == StepAnswer::Skip) {
        passOver(report, p.source, p.target, p.entry->qwSize);
        restoreSource();
        return {};
      }
      if (answer != StepAnswer::Done) r.answer = answer;
      else yes = true;
    }
    const auto going = [&r] { return r.answer == StepAnswer::Done; };
    if (going() && state.policy == 'N') {
      int how;
      r.answer = report.replace(p.source, p.target, t, state, how);
      if (going()) takeChosenTarget(report, p, how);
      yes = true;
    } else if (going()) {
      yes = yes || state.policy == 'Y' || state.policy == 'O' || state.policy == 'D';
    }
    if (going() && !yes) r.answer = StepAnswer::Skip;
    if (going() && qioGetFileInfo(p.target.c_str(), &t) == 0) r = CopyResultOf(clearReadOnly(p.target, t.wAttributes));
    if (going())
      r = CopyResultOf(qioMoveFileWithProgress(p.source.c_str(), p.target.c_str(), OpsCopySource(OpsListFile(index)), 1,
                                               state.toggles, &attributes, &stamp));
    if (!going()) {
      restoreSource();
      takeLeftName();
      noteKeptTarget(p.target, dest, p.entry, t);
      return r;
    }
  }
  takeTargetStamp(p.target, stamp);
  OpsEntryMoved(index, p.entry, dest, p.target, p.targetName, attributes, stamp);
  OpsRefreshVolumeFigures(false);
  if (moved) *moved = 1;
  return {};
}

}  // namespace

CopyResult RunCopyFile(const COPYREQUEST& request, CopyReport& report) {
  return request.move ? moveFile(request, report) : copyFile(request, report);
}
