// Deleting the cursor entry after its question: a file for good, to the Trash or washed, a
// directory in directory-entries mode, in an archive window an entry through the archive layer's
// hooks; and the step of a tagged delete that answers an entry's errors.
#include <string>

#include "core/dircmds.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/wash.h"
#include "ops/deletes.h"
#include "ops/fileops.h"
#include "ops/opsupport.h"
#include "ops/uphooks.h"
#include "platform/checkedfolders.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/hooks.h"

namespace {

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

// Deletes the entry from its archive, the archive's read-only attribute lifted for it where its
// owner agrees: done, cancelled at the read-only question, or skipped when the entry stayed (the
// archive layer showed why).
CmdResult deleteFromArchive(LONG index) {
  const CmdResult writable = gOpsUpHooks.checkArchiveWritable ? gOpsUpHooks.checkArchiveWritable(0) : CmdSkipped();
  if (writable.isCancelled() || writable.isFailed()) return CmdCancelled();
  const CmdResult deleted = gOpsUpHooks.deleteFromArchive(index);
  if (writable.isDone()) (void)gOpsUpHooks.checkArchiveWritable(1);
  return deleted.isDone() ? CmdDone() : CmdSkipped();
}

// Washes or deletes the entry (a directory with its contents), its read-only bit lifted first
// and put back when it stays; an error is answered by the user. Done; failed with the error
// answered other than Retry; skipped when the entry stayed after errors answered where they came
// (a wash's, or the parts of a directory passed over).
CmdResult deleteFromDisk(const DELETEREQUEST& request, DeleteReport& report) {
  ENTRYHEAD* const e = gView.list->apEntries[request.index];
  const bool dir = request.directories;
  WCHAR path[2050];
  GetEntryPathStatic(path, e);
  // The entry is reached through its directories as the log found them, never through a link
  // that took one's place since.
  CheckedFolders checked;
  OpsCheckWayToEntry(e);
  if (request.wash) report.washing(e);
  const DWORD before = (e->wAttrib & FILE_ATTRIBUTE_READONLY) ? liftReadOnly(path) : INVALID_FILE_ATTRIBUTES;
  if (request.wash && !dir) {
    if (qioWipeFile(path, e->qwSize, EntryParent(e)->pdi->wClusterSize) == 1) return CmdDone();
    putBack(path, before);
    return CmdSkipped();
  }
  SetBusy(1);
  for (;;) {
    const int code = dir ? DeleteDirNode(static_cast<SUBDIRINFO*>(e), request.recycle, report)
                         : int(qioDeletePath(path, request.recycle, false));
    if (code == 0) break;
    SetLastAnswer(code == ERR_ANSWER_SKIP ? code : report.error(path[0], code, path));
    if (gnLastAnswer != ERR_ANSWER_RETRY) {
      putBack(path, before);
      SetBusy(0);
      return code == ERR_ANSWER_SKIP ? CmdSkipped() : CmdFailed(DWORD(code));
    }
  }
  ForgetLastAnswer();
  if (dir && gConfig.bAutoRefresh != 1) OpsRereadDirFacts(EntryParent(e));
  SetBusy(0);
  return CmdDone();
}

}  // namespace

TaggedStep OpsDeleteAnswered(const WCHAR* path, bool lift, LONG index, DeleteReport& report,
                             const std::function<int()>& remove) {
  for (;;) {
    const DWORD before = lift ? liftReadOnly(path) : INVALID_FILE_ATTRIBUTES;
    const int code = remove();
    if (code == 0) return TaggedStep::Deleted;
    // An entry that stayed keeps its attributes.
    if (qioGetAttributes(path) != INVALID_FILE_ATTRIBUTES) putBack(path, before);
    report.stayed(index);
    if (code == ERR_ANSWER_CANCEL || code == ERR_ANSWER_NEXT || code == ERR_ANSWER_SKIP || code == ERR_ANSWER_RETRY) {
      SetLastAnswer(code);
    } else {
      SetLastAnswer(report.error(path[0], code, path));
    }
    if (gnLastAnswer == ERR_ANSWER_CANCEL) return TaggedStep::Stop;
    if (gnLastAnswer != ERR_ANSWER_RETRY) return TaggedStep::PassedOver;
  }
}

bool OpsArchiveCanDelete() {
  return gOpsUpHooks.deleteFromArchive && (!gArchiverHooks.canDelete || gArchiverHooks.canDelete());
}

CmdResult RunDeleteEntry(const DELETEREQUEST& request, DeleteReport& report) {
  return request.inArchive ? deleteFromArchive(request.index) : deleteFromDisk(request, report);
}
