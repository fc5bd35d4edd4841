// The archive window's extract, view and open commands (keys e, v, Alt+V, o, Alt+O, Ctrl+E, Alt+E).
#include <stdlib.h>

#include <algorithm>

#include "archive/arcwindow.h"
#include "archive/listparse.h"
#include "archive/openarchive.h"
#include "archive/password.h"
#include "commands/archiveops.h"
#include "commands/arcextract.h"
#include "commands/launching.h"
#include "core/filelist.h"
#include "core/neighbours.h"
#include "core/upkeep.h"
#include "fs/packdate.h"
#include "fs/pathsvc.h"
#include "fs/qnt.h"
#include "ops/destprompt.h"
#include "ops/forcersh.h"
#include "ops/masks.h"
#include "ops/opsupport.h"
#include "ops/renamemask.h"
#include "ops/replaceprompt.h"
#include "platform/fileapi.h"
#include "platform/pathmap.h"
#include "platform/textcompare.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"

namespace {

constexpr WORD kTargetHistory = 29;

}  // namespace

std::u16string ArchiveEntryPath(const ENTRYHEAD* entry, std::u16string* name) {
  WCHAR display[MAX_NAME_CHARS + 1];
  GetEntryDisplayName(display, entry);
  // The name as the archive holds it: a trailing dot or blank is part of it.
  const std::u16string own = display;
  if (name) *name = own;
  std::u16string path = own;
  for (const SUBDIRINFO* dir = EntryParent(entry); dir && dir->psiParent != dir && dir->wLevel > 0; dir = dir->psiParent)
    path = std::u16string(dir->pszName) + u"/" + path;
  return path;
}

namespace {

std::u16string lastPartOf(const WCHAR* path) {
  const WCHAR* cut = wcsrchr(path, u'\\');
  return cut ? cut + 1 : path;
}

std::u16string withoutBackslash(std::u16string folder) {
  while (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  if (folder.size() == 3 && folder.back() == u'\\') folder.pop_back();  // "X:\" -> "X:"
  return folder;
}

// The password of an encrypted archive, asked when none is known: false on Esc.
bool havePassword() {
  if (!gfArchiveEncrypted || gszArchivePassword[0]) return true;
  return AskArchivePassword() != 0;
}

// The failure of a run on the message line ("Error: " and the text, a key); the password goes,
// since it may have been the cause. Esc answers true.
bool reportFailure(ArcBackEnd backEnd, int result) {
  std::string text = ArchiveExtractErrorText(backEnd, result, gfArchiveEncrypted);
  // The error line says "Error: " itself: the text's own "Error - " would say it twice.
  if (text.rfind("Error - ", 0) == 0) text.erase(0, 8);
  ClearArchivePassword();
  return ShowErrorText(gfBusy, text.c_str()) == KEY_ESC;
}

// Why an entry was not written, for the user.
std::u16string refusalReason(DWORD err) {
  static const struct {
    DWORD err;
    const char* why;
  } kReasons[] = {
      {ERROR_INVALID_NAME, "a name that leaves the destination"},
      {ERROR_INVALID_PARAMETER, "read as an option by the archiver"},
      {ERROR_CANT_ACCESS_FILE, "a link, not a file"},
      {ERROR_ACCESS_DENIED, "a link or a file stands in the way"},
      {ERROR_FILENAME_EXCED_RANGE, "path too long"},
      {ERROR_DISK_FULL, "not enough space on the disk"},
      {ERROR_NOT_SUPPORTED, "a hard link: no data of its own"},
      {ERROR_FILE_NOT_FOUND, "not written"},
      {ERROR_ALREADY_EXISTS, "written over by a later entry of the same name"},
      {ERROR_CRC, "CRC failed"},
      {ERROR_INVALID_DATA, "data error"},
      {ERROR_READ_FAULT, "unavailable data"},
      {ERROR_HANDLE_EOF, "unexpected end of the archive"},
      {ERROR_BAD_LENGTH, "data after the end of the entry"},
      {ERROR_FILE_INVALID, "not an archive"},
      {ERROR_FILE_CORRUPT, "headers error"},
      {ERROR_INVALID_FUNCTION, "unsupported method"},
  };
  for (const auto& r : kReasons)
    if (r.err == err) return utf8ToWide(r.why);
  return u"not written [" + utf8ToWide(std::to_string(err)) + u"]";
}

// Each entry that was not written, with its reason, one message each; Esc ends the messages.
void reportRefused(const ARCEXTRACTOUTCOME& outcome) {
  for (const auto& [path, err] : outcome.refused) {
    const std::u16string text = u"Not extracted: " + path + u" (" + refusalReason(err) + u")";
    if (ShowErrorTextW(gfBusy, text.c_str()) == KEY_ESC) return;
  }
}

// What a finished run tells: nothing after Esc, else the failure of the run and each entry left
// out. The engine's one run for all entries fails for all: an entry it did not write is told by
// that failure. The other back-ends run once per entry, and their codes name no entry: each entry
// not written is told by its name after the failure.
void reportOutcome(ArcBackEnd backEnd, const ARCEXTRACTOUTCOME& outcome) {
  if (outcome.cancelled) return;
  if (outcome.result && reportFailure(backEnd, outcome.result)) return;
  const bool toldByFailure = outcome.result && backEnd == ArcBackEnd::Engine;
  ARCEXTRACTOUTCOME told;
  for (const auto& refusal : outcome.refused)
    if (!toldByFailure || refusal.second != ERROR_FILE_NOT_FOUND) told.refused.push_back(refusal);
  reportRefused(told);
}

// How a run that wrote nothing ended: cancelled by Esc; failed with the back-end's first failure
// (its own code: the engine's, the library's or the archiver's exit code), else with the reason
// the entry was not written.
CmdResult unwritten(const ARCEXTRACTOUTCOME& outcome) {
  if (outcome.cancelled) return CmdCancelled();
  if (outcome.result) return CmdFailed(DWORD(outcome.result));
  return CmdFailed(outcome.refused.empty() ? ERROR_FILE_NOT_FOUND : outcome.refused.front().second);
}

// "name as target" on the first prompt row once a mask made a new name: the name cut to 26
// columns at column 14, "as" behind it (at most at column 41), the target up to column 75.
void showExtractAs(const std::u16string& name, const std::u16string& target) {
  WCHAR shown[80] = {}, shownTarget[80] = {};
  std::u16string nameCopy = name, targetCopy = target;
  const int length = FitTextMarked(shown, nameCopy.data(), -1, 26);
  const WORD asColumn = WORD(std::min(length + 15, 41));
  conClearBox(gyCmd1, WORD(asColumn - 1), gyCmd1, gxLast, gAttrFrames);
  conPutTextW(gyCmd1, 14, shown, gAttrFrames);
  conPutText(gyCmd1, asColumn, "as", gAttrFrames);
  FitTextMarked(shownTarget, targetCopy.data(), -1, 76 - (asColumn + 3));
  conPutTextW(gyCmd1, WORD(asColumn + 3), shownTarget, gAttrFrames);
}

// The destination prompt of the extract commands, asked from the disk and directory that were
// current when the archive window opened (a relative path is read from there), not from the
// archive's own volume, which is current again afterwards.
DestAnswer askExtractDestination(WCHAR* dest) {
  DISKINFO* const disk = gView.pdi;
  SUBDIRINFO* const dir = gView.psi;
  DISKINFO* const originDisk = ArchiveOriginDisk();
  SUBDIRINFO* const originDir = ArchiveOriginDir();
  if (originDisk && originDir) {
    SetCurrentPlace(originDisk, originDir);
  }
  const DestAnswer asked =
      AskDestinationPath(dest, DEST_EXTRACT, nullptr, nullptr, nullptr, -1, HELP_TOPIC_DESTINATION_DRIVE);
  SetCurrentPlace(disk, dir);
  return asked;
}

// The engine's index of an entry's item, when the window read the entries through the engine.
uint32_t entryItem(const ENTRYHEAD* entry) {
  return gOpenArchive.fEngineOrdinals && entry->dwOrdinal ? entry->dwOrdinal - 1 : kSzNoItem;
}

// The folder is read again when the window closes (the pane's own) or noted as changed.
void noteDestination(const std::u16string& folder) {
  NoteDirChanged(nullptr, withoutBackslash(folder).c_str(), 0);
}

ARCEXTRACTJOB jobFor(const std::u16string& destination, int withPaths) {
  ARCEXTRACTJOB job;
  job.backEnd = ChooseArchiveBackEnd();
  job.def = gOpenArchive.pArchiver;
  job.withPaths = withPaths;
  job.display = gfArchiveMultiVolume;
  job.destination = withoutBackslash(destination);
  return job;
}

// The file at `path` as a listing record; false when none is there.
bool targetRecord(const std::u16string& path, DIRFILEREC& rec) {
  rec = DIRFILEREC{};
  return qioGetFileInfo(path.c_str(), &rec) == 0;
}

// A fresh folder below the run's temporary folder for an opened entry (it stays until the run's
// folder goes at exit).
bool freshOpenFolder(std::u16string& folder) {
  HostPath host;
  if (!gszRunTempDir[0] || pathToHost(gszRunTempDir, host) != 0) return false;
  std::string pattern = host.path + "/tmpXXXXXX";
  if (!mkdtemp(pattern.data())) return false;
  folder = hostToDrivePath(pattern);
  return true;
}

}  // namespace

CmdResult ExtractArchiveFile(LONG index, int viewKind, int openKind) {
  if (!gView.list || index < 0 || index >= gView.count) return CmdSkipped();
  const ENTRYHEAD* entry = gView.list->apEntries[index];
  if (!entry || entry->isDirectory()) return CmdSkipped();
  std::u16string name;
  const std::u16string path = ArchiveEntryPath(entry, &name);
  std::u16string folder, targetName = name;
  const bool plain = !viewKind && !openKind;
  if (plain) {
    bool haveFolder = false;
    for (;;) {
      uiDrawExtractPrompt();
      WCHAR shown[80] = {};
      std::u16string nameCopy = name;
      FitTextMarked(shown, nameCopy.data(), 0, 65);
      conPutTextW(gyCmd1, 14, shown, gAttrFrames);
      conPutText(gyCmd2, 10, "as:", gAttrFrames);
      WCHAR answer[PATH_BUFFER_CHARS] = {};
      wcsncpy(answer, name.c_str(), QDR_MAX_PATH);
      if (EditInputLine(gyCmd2, 14, answer, 'x', kTargetHistory, 2, 0, 1, 0, HELP_TOPIC_RENAME) == KEY_ESC)
        return CmdCancelled();
      targetName = name;
      // The field gives the preset name back without its trailing blanks: that text is the name.
      if (answer[0] && name != answer && OpsFieldText(name.c_str()) != answer) {
        // The mask's fields for this entry and its sequence number, then the mask itself.
        WCHAR made[kMaskNameChars + 1] = {};
        ExpandAndApplyMask(name.c_str(), answer, index, nullptr, made);
        if (!made[0]) return CmdSkipped();
        targetName = made;
        showExtractAs(name, targetName);
      }
      if (!haveFolder) {
        uiDrawExtractToLine();
        WCHAR dest[PATH_BUFFER_CHARS] = {};
        if (askExtractDestination(dest).answer == StepAnswer::Cancel) return CmdCancelled();
        folder = withoutBackslash(dest);
        haveFolder = true;
      }
      const std::u16string target = folder + u"\\" + targetName;
      DIRFILEREC rec;
      if (!targetRecord(target, rec)) break;
      if (rec.wAttributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN)) {
        ShowErrorText(0, "Destination file is system/hidden");
        return CmdSkipped();
      }
      if (rec.wAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        ShowErrorText(0, "filename exists as a directory");
        return CmdSkipped();
      }
      WCHAR asked[PATH_BUFFER_CHARS] = {};
      wcsncpy(asked, target.c_str(), QDR_MAX_PATH);
      const int answerKey = AskReplaceExisting(14, name.c_str(), asked, index, &rec, 'N', 0);
      if (answerKey == REPLACE_RENAME_SOURCE) continue;  // a new name, the same folder
      if (answerKey == 'S') {
        // A new name for the new file: the old one stays.
        targetName = lastPartOf(asked);
        break;
      }
      if (answerKey != 'Y' && answerKey != 'T') return CmdCancelled();
      break;  // the old file stays until the new one replaces it whole
    }
  } else if (viewKind) {
    folder = gszRunTempDir;
  } else if (!freshOpenFolder(folder)) {
    const DWORD err = GetLastError();
    (void)ReportError(gszRunTempDir[0], int(err), nullptr);
    return CmdFailed(err);
  }
  if (int err = CheckFatLimit((folder + u"\\" + targetName).c_str(), entry->qwSize)) {
    (void)ReportError(folder[0], err, nullptr);
    return CmdFailed(DWORD(err));
  }
  if (!havePassword()) return CmdCancelled();
  ARCEXTRACTJOB job = jobFor(folder, 0);
  ARCENTRY item{path, targetName, plain && targetName == name ? DWORD(entry->wAttrib) : 0, entry->stWritten,
                entryItem(entry)};
  SetBusy(1);
  ARCEXTRACTOUTCOME outcome = ExtractArchiveEntries(job, {item});
  SetBusy(0);
  if (outcome.result || outcome.written.empty()) {
    reportOutcome(job.backEnd, outcome);
    return unwritten(outcome);
  }
  reportRefused(outcome);  // another entry of the archive under the same name
  const std::u16string written = outcome.written.front().target;
  if (viewKind) {
    (void)RunExternalViewer(viewKind, 0, written.c_str(), index, 0);
    (void)DeleteFileW(written.c_str());
    return CmdDone();
  }
  if (openKind) {
    (void)OpenFileCommand(index, written.c_str(), 0, openKind == 2);
    return CmdDone();
  }
  noteDestination(folder);
  return CmdDone();
}

void ExtractTaggedArchiveFiles(int* row, int* col, int fWithPaths) {
  (void)row, (void)col;
  if (!gView.list) return;
  if (fWithPaths && gOpenArchive.fHasPaths) uiDrawDupExtractTaggedPrompt();
  else uiDrawExtractTaggedPrompt();
  WCHAR dest[PATH_BUFFER_CHARS] = {};
  const DestAnswer asked = askExtractDestination(dest);
  if (asked.answer == StepAnswer::Cancel) return;
  const std::u16string folder = withoutBackslash(dest);
  // Into a folder that stood the replace policy is asked once; a new folder asks for each file.
  BYTE policy = 'N';
  BYTE force = gConfig.bOverrideAttribs;
  if (!asked.missing && uiAskReplaceExisting(0, 0, &policy, &force) == KEY_ESC) return;
  if (!havePassword()) return;
  std::vector<ARCENTRY> items;
  std::vector<LONG> indexes;
  for (LONG i = 0; i < gView.count; ++i) {
    ENTRYHEAD* entry = gView.list->apEntries[i];
    if (!entry || entry->isDirectory() || !(entry->abPaneFlags[gUi.pane] & PF_TAGBITS)) continue;
    std::u16string name;
    const std::u16string path = ArchiveEntryPath(entry, &name);
    std::u16string target = name;
    if (fWithPaths) {
      target = path;
      for (char16_t& c : target)
        if (c == u'/') c = u'\\';
    }
    const std::u16string full = folder + u"\\" + target;
    DIRFILEREC rec;
    if (targetRecord(full, rec)) {
      if (policy == 'V' || (rec.wAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
      const bool readOnly = rec.wAttributes & FILE_ATTRIBUTE_READONLY;
      const bool sysHidden = rec.wAttributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
      if ((readOnly || sysHidden) && !ForceCovers(force, readOnly, sysHidden)) {
        const int a = AskForceRsh(FORCE_REPLACE, full.c_str(), name.c_str(), readOnly, sysHidden, &force, policy);
        if (a == ERR_ANSWER_CANCEL) return;
        if (a != 'Y' && a != ERR_ANSWER_RETRY) continue;
      }
      if (policy == 'N') {
        WCHAR asked[PATH_BUFFER_CHARS] = {};
        wcsncpy(asked, full.c_str(), QDR_MAX_PATH);
        const int a = AskReplaceExisting(12, name.c_str(), asked, i, &rec, 'N', 0);
        if (a == KEY_ESC) return;
        if (a == 'A') policy = 'Y';
        if (a == 'V') policy = 'V';
        if (a == 'O') policy = 'O';
        if (a == 'N' || a == 'V') continue;
      }
      const bool later = entry->stWritten.dwDate > rec.dateWritten ||
                         (entry->stWritten.dwDate == rec.dateWritten && entry->stWritten.dwTime > rec.timeWritten);
      const bool same = entry->stWritten.dwDate == rec.dateWritten && entry->stWritten.dwTime == rec.timeWritten &&
                        entry->qwSize == rec.qwSize;
      if ((policy == 'O' && !later) || (policy == 'D' && same)) continue;
    }
    items.push_back({path, target, DWORD(entry->wAttrib), entry->stWritten, entryItem(entry)});
    indexes.push_back(i);
  }
  if (items.empty()) return;
  uiClearHotSpots(1);
  conPutText(gyCmd1, 0, "EXTRACTING:", gAttrFrames);
  uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
  ARCEXTRACTJOB job = jobFor(folder, fWithPaths);
  SetBusy(1);
  ARCEXTRACTOUTCOME outcome = ExtractArchiveEntries(job, items);
  SetBusy(0);
  // Entries written are done; the others stay tagged as pending.
  for (const auto& w : outcome.written) MarkViewEntry(indexes[w.entry], gUi.pane, PF_NOTDONE, false);
  reportOutcome(job.backEnd, outcome);
  if (!outcome.written.empty()) noteDestination(folder);
}
