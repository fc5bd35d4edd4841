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
#include "platform/checkedfolders.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "views/tagging.h"

using Text = std::u16string;

namespace {

constexpr DWORD kAttrChangeable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_TEMPORARY;

// Sets the new attributes on one item until it sticks or the reporter's answer lets it go; the
// item records what the disk holds. The reporter's answer (0 after a success).
int attrApplyToItem(const Text& path, DWORD wanted, WORD* recorded, AttributesReport& report) {
  for (;;) {
    DWORD held = INVALID_FILE_ATTRIBUTES;
    const int err = SetAttributesKept(path.c_str(), wanted, &held);
    if (held != INVALID_FILE_ATTRIBUTES) *recorded = WORD(held);
    if (err == 0) {
      ForgetLastErrorAnswer();
      return 0;
    }
    const int answer = KeepLastErrorAnswer(report.error(WORD(path[0]), err, path.c_str()));
    if (answer != ERR_ANSWER_RETRY) return answer;
  }
}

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

CmdResult RunAttributes(const ATTRIBUTESREQUEST& request, AttributesReport& report) {
  SUBDIRINFO* const node = request.node;
  const ATTRCHANGES changes = request.changes;
  // Each item is reached through its directories as the log found them.
  CheckedFolders checked;
  OpsCheckWayToEntry(node ? static_cast<const ENTRYHEAD*>(node) : request.entry);
  if (node) {
    if (!AttrVolumeRoot(node))
      (void)attrApplyToItem(request.path, ApplyAttributeChanges(WORD(request.start), changes), &node->wAttrib, report);
    if (request.branch) {
      for (SUBDIRINFO* n = node->psiChild; n && n->wLevel > node->wLevel; n = n->psiChild ? n->psiChild : n->psiNext) {
        if (n->bFilesRead != FILES_READ) continue;
        const Text sub = n->pszFullName;
        if (sub.size() > kAttrMaxPath) continue;
        const DWORD attributes = qioGetAttributes(sub.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) continue;
        OpsCheckWayTo(n);
        if (attrApplyToItem(sub, ApplyAttributeChanges(WORD(attributes), changes), &n->wAttrib, report) == ERR_ANSWER_CANCEL)
          break;
      }
    }
  } else {
    (void)attrApplyToItem(request.path, ApplyAttributeChanges(WORD(request.start), changes), &request.entry->wAttrib,
                          report);
  }
  return CmdDone();
}

CmdResult RunAttributesTagged(const ATTRIBUTESREQUEST& request, AttributesReport& report) {
  const ATTRCHANGES changes = request.changes;
  const LONG tagged = gView.list ? gView.list->anTagEntries[gUi.pane] : 0;
  ErrorLog(ERRLOG_START, tagged, 0, "Ctrl-Attribute", nullptr);
  report.walkStarts();
  SetBusy(1);
  report.progress(ProgressMode::Start, tagged);
  MarkTaggedPending();
  // Each entry is reached through its directories as the log found them.
  CheckedFolders checked;
  for (LONG i = 0; gView.list && i < gView.count; ++i) {
    if (report.stopAsked()) break;
    ENTRYHEAD* e = gView.list->apEntries[i];
    if (!e || !(e->abPaneFlags[gUi.pane] & PF_TAGBITS) || !(e->abPaneFlags[gUi.pane] & PF_MATCH)) continue;
    if (e->isDirectory() && AttrVolumeRoot(static_cast<SUBDIRINFO*>(e))) continue;
    OpsCheckWayToEntry(e);
    report.entry(i);
    WCHAR full[kAttrMaxPath + 2];
    if (!GetEntryPath(full, e)) {
      const WORD drive = WORD(gView.pdi ? gView.pdi->cDrive : 'C');
      const int answer = KeepLastErrorAnswer(report.error(drive, ERROR_FILENAME_EXCED_RANGE, nullptr));
      if (answer == ERR_ANSWER_CANCEL) {
        uiRaiseAbort();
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
          ForgetLastErrorAnswer();
          report.entryChanged(i);
          e->abPaneFlags[gUi.pane] &= BYTE(~PF_NOTDONE);
          break;
        }
        report.entryChanged(i);
        if (err != ERR_ANSWER_CANCEL && err != ERR_ANSWER_NEXT && err != ERR_ANSWER_SKIP) {
          answer = report.error(WORD(path[0]), err, path.c_str());
        }
        KeepLastErrorAnswer(answer);
        if (answer == ERR_ANSWER_RETRY) continue;
        if (answer == ERR_ANSWER_CANCEL) uiRaiseAbort();
        if (!gConfig.fPartialUntag) e->abPaneFlags[gUi.pane] &= BYTE(~PF_NOTDONE);
        // A file gone from the disk leaves the list and the model; the next entry takes its index.
        if (OpsRemoveIfGone(e, i)) {
          report.entryGone();
          --i;
        }
        break;
      }
    }
    report.progress(ProgressMode::AddBytes, 1);
  }
  report.progress(ProgressMode::End, 0);
  SetBusy(0);
  ErrorLog(ERRLOG_END, 0, 0, "Attribute", nullptr);
  return CmdDone();
}
