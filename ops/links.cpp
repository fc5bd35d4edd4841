// The make-link worker: the one-link makers, and the links of the make-link commands made from
// the record their dialog gathered (ops/linksdialog.cpp), each entered into the tree when its
// directory is logged; questions and errors go to the command's LinkReport.
#include "ops/links.h"

#include <string>

#include "core/filelist.h"
#include "core/model.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "ops/deletes.h"
#include "ops/forcersh.h"
#include "ops/masks.h"
#include "ops/opsupport.h"
#include "ops/renamemask.h"
#include "ops/replaceprompt.h"
#include "platform/shelllink.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/errors.h"

using Text = std::u16string;

int gFileLinkKind = LINK_SHORTCUT;
int gDirLinkKind = LINK_SHORTCUT;

namespace {

constexpr size_t kShortcutPathLimit = 260;  // a shortcut's path stays below this
constexpr size_t kLinkPathLimit = 1025;     // the other links' paths

bool endsWithLnk(const Text& name) {
  return name.size() >= 4 && _wcsicmp(name.c_str() + name.size() - 4, u".lnk") == 0;
}

// Enters a link made into its logged directory (unless refreshing is off). A shortcut is a new
// file; a link to a file is listed as the directory's listing shows it (by its target), so its
// directory is read again.
void enterIntoTree(const Text& link, int kind, bool directory) {
  if (gConfig.bAutoRefresh == 1) return;
  if (directory) {
    (void)MakeDirectoryPath((link + u"\\").c_str(), nullptr, 0);
  } else if (kind == LINK_SHORTCUT) {
    (void)AddNewFileToTree(link.c_str());
  } else {
    const size_t slash = link.rfind(u'\\');
    const Text folder = link.substr(0, slash == Text::npos ? 0 : std::max<size_t>(slash, 3));
    NoteDirChanged(link.substr(0, 3).c_str(), folder.c_str(), 1);
  }
}

}  // namespace

const char* LinkKindWord(int kind) {
  static const char* const kWords[] = {"SHORTCUT", "SYMLINK", "JUNCTION", "HARDLINK"};
  return kind >= 0 && kind <= 3 ? kWords[kind] : kWords[0];
}

int NextLinkKind(int kind, bool directory) {
  if (directory) return kind == LINK_SHORTCUT ? LINK_JUNCTION : kind == LINK_JUNCTION ? LINK_SYMLINK : LINK_SHORTCUT;
  return kind == LINK_SHORTCUT ? LINK_SYMLINK : kind == LINK_SYMLINK ? LINK_HARDLINK : LINK_SHORTCUT;
}

int CreateLinkOfKind(int kind, const WCHAR* target, const WCHAR* link, bool directory, LinkReport& report) {
  if (qioGetAttributes(link) != INVALID_FILE_ATTRIBUTES) return ERROR_ALREADY_EXISTS;
  if (kind != LINK_SYMLINK && kind != LINK_JUNCTION && kind != LINK_HARDLINK) return ERROR_INVALID_PARAMETER;
  const DWORD err = qioCreateLink(kind, target, link, directory);
  if (err == ERROR_NOT_SUPPORTED && kind == LINK_JUNCTION && !rdrvIsRemotePath(link)) {
    // A junction to a network drive; a file system without links answers for itself below.
    WCHAR root[4] = {target[0], u':', u'\\', 0};
    if (target[0] && target[1] == u':' && qioGetDriveTypeW(root) == DRIVE_REMOTE) {
      report.refused("A junction can only point to a folder on a local drive");
      return ERR_ANSWER_SKIP;
    }
  }
  // Not supported here means the file system holds no links (FAT, exFAT): the caller reports 50
  // with the link path. No privilege is ever needed, so nothing is elevated.
  return int(err);
}

int CreateShortcutFile(const WCHAR* target, WCHAR* link, BYTE* policy, BYTE* force, LinkReport& report) {
  if (wcschr(target, u'\\')) {
    Text path = link;
    const size_t slash = path.rfind(u'\\');
    const Text name = path.substr(slash == Text::npos ? 0 : slash + 1);
    bool holdsLnk = false;
    for (size_t i = 0; i + 4 <= name.size() && !holdsLnk; ++i) holdsLnk = _wcsnicmp(name.c_str() + i, u".lnk", 4) == 0;
    if (!holdsLnk) {
      const size_t dot = name.rfind(u'.');
      path = dot == Text::npos ? path + u".lnk" : path.substr(0, path.size() - name.size() + dot) + u".lnk";
      if (path.size() >= kShortcutPathLimit) return ERROR_FILENAME_EXCED_RANGE;
      wcscpy(link, path.c_str());
    }
    if (qioGetAttributes(link) != INVALID_FILE_ATTRIBUTES) {
      if (*policy == 'V') return ERR_ANSWER_SKIP;
      DIRFILEREC rec{};
      if (DWORD err = qioGetFileInfo(link, &rec)) return int(err);
      const bool readOnly = rec.wAttributes & FILE_ATTRIBUTE_READONLY;
      const bool sysHidden = rec.wAttributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
      if ((readOnly || sysHidden) && !ForceCovers(*force, readOnly, sysHidden) &&
          !report.replaceProtected(link, readOnly, sysHidden, force, char(*policy)))
        return ERR_ANSWER_SKIP;
      int answer = 'Y';
      if (*policy == 'N') {
        answer = report.replaceExisting(target, link, rec);
        if (answer == KEY_ESC) return ERR_ANSWER_CANCEL;
        if (answer == REPLACE_RENAME_SOURCE) return REPLACE_RENAME_SOURCE;
        if (answer == 'V') *policy = 'V';
        if (answer == 'V' || answer == 'N') return ERR_ANSWER_SKIP;
        if (answer == 'A') *policy = 'Y';
      }
      if ((answer == 'Y' || answer == 'O' || (answer != 'A' && answer != 'S' && answer != 'T')) &&
          (readOnly || sysHidden))
        (void)qioSetFileAttributesW(link, rec.wAttributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM |
                                                               FILE_ATTRIBUTE_HIDDEN));
    }
  }
  IShellLinkW shortcut;
  Text folder = target;
  const size_t slash = folder.rfind(u'\\');
  folder.resize(slash == Text::npos ? 0 : slash + 1);
  (void)shortcut.SetPath(target);
  (void)shortcut.SetDescription(target);
  (void)shortcut.SetWorkingDirectory(folder.c_str());
  const HRESULT hr = shortcut.Save(link, TRUE);
  return hr == S_OK ? 0 : int(hr & 0xFFFF ? hr & 0xFFFF : ERROR_GEN_FAILURE);
}

namespace {

// How the making of a link ended by its code: done, passed over or cancelled at a question, else
// failed with the error, reported with the link's path.
CmdResult linkMade(const WCHAR* link, int r, LinkReport& report) {
  if (r == 0) return CmdDone();
  if (r == ERR_ANSWER_SKIP) return CmdSkipped();
  if (r == ERR_ANSWER_CANCEL) return CmdCancelled();
  (void)report.failed(WORD(link[0]), r, link);
  return CmdFailed(DWORD(r));
}

// The one link of the single command.
LinkOutcome makeOneLink(const LINKREQUEST& request, LinkReport& report) {
  Text link = request.link;
  if (request.kind != LINK_SHORTCUT) {
    const int r = link.size() >= kLinkPathLimit
                      ? int(ERROR_FILENAME_EXCED_RANGE)
                      : CreateLinkOfKind(request.kind, request.source.c_str(), link.c_str(), request.directory, report);
    if (r == 0) enterIntoTree(link, request.kind, request.directory);
    return {linkMade(link.c_str(), r, report)};
  }
  if (!endsWithLnk(link)) link += u".lnk";
  if (link.size() >= kShortcutPathLimit) {
    (void)report.failed(WORD(link[0]), ERROR_FILENAME_EXCED_RANGE, nullptr);
    return {CmdFailed(ERROR_FILENAME_EXCED_RANGE)};
  }
  WCHAR linkBuffer[kShortcutPathLimit + 8];
  wcscpy(linkBuffer, link.c_str());
  BYTE policy = request.policy, force = request.force;
  const int r = CreateShortcutFile(request.source.c_str(), linkBuffer, &policy, &force, report);
  if (r == REPLACE_RENAME_SOURCE) return {CmdDone(), StepAnswer::AskNewName};
  if (r == 0) enterIntoTree(linkBuffer, LINK_SHORTCUT, false);
  return {linkMade(linkBuffer, r, report)};
}

// One run of links for the tagged entries: the request, the replace settings as the run changes
// them, and the sequence's place.
struct TaggedLinks {
  const LINKREQUEST& request;
  LinkReport& report;
  BYTE policy = request.policy, force = request.force;
  LONG number = request.number;
  short step = request.step;
  bool first = true;

  // The link's name for the entry named `name` at `index`: false when the sequence ran out.
  bool targetFor(const WCHAR* name, LONG index, Text& target) {
    Text mask = request.mask;
    if (request.perEntry) {
      WCHAR expanded[kMaskNameChars + 1];
      (void)ApplyNameMask(expanded, request.mask.c_str(), &step, index, nullptr);
      mask = expanded;
    }
    if (number >= 0 && !first) {
      number = NextSequenceNumber(number, step);
      if (number < 0) return false;
    }
    first = false;
    target = OpsApplyMask(name, SequenceMaskFilled(mask.c_str(), number).c_str());
    if (request.kind == LINK_SHORTCUT && !endsWithLnk(target)) target += u".lnk";
    return true;
  }

  // Makes the link of one entry, asking what to do after an error; the run ends on a cancel.
  void makeOne(ENTRYHEAD* e, const Text& target, Text link) {
    const int kind = request.kind;
    WCHAR full[QDR_MAX_PATH + 2];
    const bool sourceOk = GetEntryPath(full, e) != 0;
    for (;;) {
      int r;
      if (!sourceOk || target.empty() || link.size() >= (kind == LINK_SHORTCUT ? kShortcutPathLimit : kLinkPathLimit)) {
        const StepAnswer answer = report.tooLong(WORD(sourceOk ? link[0] : EntryParent(e)->pszFullName[0]));
        if (answer == StepAnswer::Retry) continue;
        if (answer == StepAnswer::Cancel) uiRaiseAbort();
        break;
      }
      if (kind == LINK_SHORTCUT) {
        WCHAR linkBuffer[kShortcutPathLimit + 8];
        wcscpy(linkBuffer, link.c_str());
        r = CreateShortcutFile(full, linkBuffer, &policy, &force, report);
        link = linkBuffer;
      } else {
        r = CreateLinkOfKind(kind, full, link.c_str(), request.directory, report);
      }
      if (r == 0) {
        e->abPaneFlags[gUi.pane] &= BYTE(~PF_NOTDONE);
        enterIntoTree(link, kind, request.directory);
        break;
      }
      if (r == ERR_ANSWER_CANCEL) {
        uiRaiseAbort();
        break;
      }
      if (r == ERR_ANSWER_SKIP) break;
      const Text where = kind == LINK_SHORTCUT ? request.destination : link;
      const StepAnswer answer = report.failed(WORD(request.destination[0]), r, where.c_str());
      if (answer == StepAnswer::Retry) continue;
      if (answer == StepAnswer::Cancel) uiRaiseAbort();
      break;
    }
  }

  // Marks the tagged entries pending, then makes a link for each in list order until the run is
  // cancelled.
  void walk() {
    for (LONG i = 0; gView.list && i < gView.count; ++i) {
      ENTRYHEAD* e = gView.list->apEntries[i];
      if (OpsTaggedMatching(e)) e->abPaneFlags[gUi.pane] |= PF_NOTDONE;
    }
    (void)RefreshTargetDir(request.destination.c_str(), 0, nullptr, nullptr, 0, nullptr, 0);
    for (LONG i = 0; gView.list && i < gView.count && !gfAbort; ++i) {
      ENTRYHEAD* e = gView.list->apEntries[i];
      if (!OpsTaggedMatching(e)) continue;
      WCHAR name[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(name, e);
      report.entry(i, name);
      Text target;
      if (!targetFor(name, i, target)) break;
      const Text link = request.destination + target;
      report.linkPath(link);
      makeOne(e, target, link);
    }
  }
};

}  // namespace

LinkOutcome RunLinks(const LINKREQUEST& request, LinkReport& report) {
  if (!request.tagged) return makeOneLink(request, report);
  TaggedLinks run{request, report};
  run.walk();
  return {CmdDone()};
}
