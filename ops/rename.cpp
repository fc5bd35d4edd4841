// Renaming the entries of a file window: the cursor entry and each tagged entry, by a name, a mask
// or a change of letter case, in its own directory on disk and in the model. What the runs ask
// and show goes to the report (the prompts and the screen are in renamedialog.cpp).
#include "ops/rename.h"

#include <algorithm>
#include <string>

#include "core/dircmds.h"
#include "core/errorlog.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "fs/copy.h"
#include "fs/qnt.h"
#include "ops/copymove.h"
#include "ops/deletes.h"
#include "ops/forcersh.h"
#include "ops/masks.h"
#include "ops/opsupport.h"
#include "ops/renamemask.h"
#include "platform/checkedfolders.h"
#include "platform/winerror.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "views/tagging.h"

using Text = std::u16string;

namespace {

// The directory part of an entry's path (ending with '\').
Text directoryPart(const Text& path) {
  const size_t slash = path.rfind(u'\\');
  return slash == Text::npos ? Text() : path.substr(0, slash + 1);
}

// The new names of a tagged run: by the mask (each entry's fields filled in, which may turn the
// step; the sequence number moved on after the first entry) or by the case modes.
struct TaggedNames {
  const RENAMEREQUEST& request;
  RenameReport& report;
  LONG number = request.number;
  short step = request.step;
  bool firstNumbered = true;

  // The new name of the entry at `index`; `stop` when a count-down ran out and no new start was
  // given.
  Text nameFor(LONG index, const ENTRYHEAD* e, bool& stop) {
    if (!request.maskMode) {
      WCHAR name[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(name, e);
      return ChangeNameCase(Text(name).substr(0, MAX_NAME_CHARS), request.nameMode, request.extMode);
    }
    WCHAR expanded[kMaskNameChars + 1];
    const WCHAR* mask = request.mask.c_str();
    if (request.perEntry) {
      (void)ApplyNameMask(expanded, mask, &step, index, nullptr);
      mask = expanded;
    }
    if (number >= 0 && !firstNumbered) {
      number = SequenceNumberAfter(number, step);
      if (number < 0) number = report.sequenceStart();
      if (number < 0) {
        stop = true;
        return Text();
      }
    }
    firstNumbered = false;
    return SequenceMaskFilled(mask, number);
  }
};

}  // namespace

RenameResult RunRename(const RENAMEREQUEST& request, RenameReport& report) {
  const LONG index = request.index;
  ENTRYHEAD* entry = gView.list && index >= 0 && index < gView.count ? gView.list->apEntries[index] : nullptr;
  if (!entry) return {StepAnswer::Next, ERROR_FILE_NOT_FOUND};
  // The entry is reached through its directories as the log found them, never through a link
  // that took one's place (nor is a directory that became a link renamed).
  CheckedFolders checked;
  OpsCheckWayToEntry(entry);
  const bool directory = gafDirEntries[gUi.pane] && entry->isDirectory();
  WCHAR nameBuffer[MAX_NAME_CHARS + 1];
  GetEntryDisplayName(nameBuffer, entry);
  const Text oldName = nameBuffer;
  report.entry(oldName);
  WCHAR pathBuffer[QDR_MAX_PATH + 2];
  if (!GetEntryPath(pathBuffer, entry)) return {report.pathTooLong()};
  const Text oldPath = directory ? Text(static_cast<SUBDIRINFO*>(entry)->pszFullName) : Text(pathBuffer);
  // The move below gives the renamed file the attributes its entry holds: they are read again
  // first, so that attributes changed by another program are not set back. A file that is gone
  // is reported by the move.
  if (!directory) (void)OpsRereadEntry(static_cast<FILEINFO*>(entry), oldPath);
  const DWORD attributes = entry->wAttrib;
  const Text folder = directoryPart(oldPath);
  // A rename never moves: a target that is empty, names another folder or holds a character
  // names cannot hold is an invalid name.
  const Text& typed = request.text;
  const bool namesFolder = typed.find(u'\\') != Text::npos && typed.find(u'"') == Text::npos;
  const Text target = namesFolder ? Text() : typed == oldName ? oldName : OpsApplyMask(oldName.c_str(), typed.c_str());
  if (!IsValidTargetName(target))
    return {report.error(0, ERROR_INVALID_NAME, nullptr) == ERR_ANSWER_CANCEL ? StepAnswer::Cancel : StepAnswer::Skip};
  const Text newPath = folder + target;
  if (newPath.size() > QDR_MAX_PATH) return {report.pathTooLong()};
  const bool differ = newPath != oldPath;
  report.newName(target);
  const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
  const bool sysHidden = attributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
  if (differ && ProtectionGuardsAttributes() && !ForceCovers(*request.force, readOnly, sysHidden)) {
    const StepAnswer answer = report.protectedEntry(oldName, target, readOnly, sysHidden, *request.force);
    if (answer != StepAnswer::Done) return {answer};
  }
  for (;;) {
    if (differ && *request.confirm) {
      const StepAnswer answer = report.confirmEntry(directory, *request.confirm);
      if (answer != StepAnswer::Done) return {answer};
    }
    DWORD newAttributes = attributes;
    const int err = qioMoveFileWithProgress(oldPath.c_str(), newPath.c_str(), OpsCopySource(OpsListFile(index)), 0,
                                            request.attributeFlags, &newAttributes, nullptr);
    // The entry takes the name its file has on the disk now.
    auto takeName = [&](const Text& name, const Text& path) {
      if (directory) {
        SetEntryName(name.c_str(), entry);
        auto* node = static_cast<SUBDIRINFO*>(entry);
        node->wNameWidth = WORD(std::max<size_t>(name.size() + 1, 14));
        node->bChangeBits |= NC_RESORT;
        RenameSubtreePaths(oldPath.c_str(), path.c_str(), node);
      } else {
        OpsEntryTakesName(static_cast<FILEINFO*>(entry), name, path);
      }
    };
    if (err == 0) {
      ForgetLastErrorAnswer();
      if (differ) takeName(target, newPath);
      return {StepAnswer::Done};
    }
    // A change of case that could neither finish nor go back left the file under a temporary
    // name: the report names it, and the entry takes it; the rename is not tried again.
    const Text leftAt = qioMoveLeftSourceAt();
    if (!leftAt.empty()) takeName(leftAt.substr(folder.size()), leftAt);
    const int answer =
        KeepLastErrorAnswer(report.error(WORD(oldPath[0]), err, leftAt.empty() ? oldPath.c_str() : leftAt.c_str()));
    if (answer == ERR_ANSWER_CANCEL) return {StepAnswer::Cancel};
    if (answer != ERR_ANSWER_RETRY || !leftAt.empty()) return {StepAnswer::Next, DWORD(err)};
  }
}

CmdResult RunRenameTagged(const RENAMEREQUEST& request, RenameReport& report) {
  const LONG taggedCount = gView.list ? gView.list->anTagEntries[gUi.pane] : 0;
  ErrorLog(ERRLOG_START, taggedCount, 0, "Ctrl-Rename", nullptr);
  report.runStarts();
  SetBusy(1);
  report.progress(ProgressMode::Start, gView.list ? taggedCount : 1);
  MarkTaggedPending();
  TaggedNames names{request, report};
  for (LONG i = 0; gView.list && i < gView.count; ++i) {
    if (report.stopAsked()) break;
    ENTRYHEAD* e = gView.list->apEntries[i];
    if (!OpsTaggedMatching(e)) continue;
    if (gafDirEntries[gUi.pane] && e->isDirectory() && static_cast<SUBDIRINFO*>(e)->psiParent == e) continue;
    report.walkTo(i);
    bool stop = false;
    const Text newName = names.nameFor(i, e, stop);
    if (stop) break;
    RENAMEREQUEST one = request;
    one.index = i;
    one.text = newName;
    const RenameResult r = newName.empty() ? RenameResult{StepAnswer::Skip} : RunRename(one, report);
    const bool done = r.answer == StepAnswer::Done;
    // A file gone from the disk leaves the list and the model; the next entry takes its index.
    const bool gone = !done && OpsRemoveIfGone(e, i);
    if (gone) report.entryGone();
    if (r.answer == StepAnswer::Cancel) break;
    if (done) report.renamed(i);
    // A file the rename did not reach stays pending when only successes are untagged.
    if (!gone && (done || !gConfig.fPartialUntag)) MarkViewEntry(i, gUi.pane, PF_NOTDONE, false);
    report.progress(ProgressMode::ItemDone, 1);
    if (gone) --i;
  }
  report.progress(ProgressMode::End, 0);
  SetBusy(0);
  ErrorLog(ERRLOG_END, 0, 0, "Rename", nullptr);
  return CmdDone();
}
