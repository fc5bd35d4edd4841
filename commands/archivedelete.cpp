// Deleting entries of the open archive through its definition's delete command.
#include "archive/openarchive.h"
#include "commands/archivedelete.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "archive/arcchoice.h"
#include "archive/arcitem.h"
#include "archive/archiver.h"
#include "archive/arcwindow.h"
#include "archive/listparse.h"
#include "archive/password.h"
#include "archive/szengine.h"
#include "archive/szread.h"
#include "commands/arcextract.h"
#include "commands/archiveops.h"
#include "commands/archiverun.h"
#include "commands/openarchive.h"
#include "core/filelist.h"
#include "core/model.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/remote.h"
#include "ops/deletes.h"
#include "ops/opsupport.h"
#include "platform/codepage.h"
#include "platform/pathmap.h"
#include "platform/textcompare.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/panels.h"

namespace {

using Text = std::u16string;
using NameSet = std::unordered_set<Text>;

// An entry path as the readers and the model give it, compared in one form: '/' between
// folders, no leading separator.
Text comparable(Text path) {
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  const size_t lead = path.find_first_not_of(u'/');
  path.erase(0, lead == Text::npos ? path.size() : lead);
  return path;
}

// The entry path handed to the archiver: with the separator the archive's own names use.
Text archiverPath(Text path) {
  if (gOpenArchive.fBackslashPaths)
    for (char16_t& c : path)
      if (c == u'/') c = u'\\';
  return path;
}

// The names the archive holds now, read by the reader the window read it with: the engine where
// the window's reading left gOpenArchive.fEngineExtracts set, else the in-process reader of the type. False
// when the archive cannot be read completely, or the window read the archiver's list output.
bool readArchiveNames(NameSet& names) {
  static const ARCREADER kEngine{u"", szOpenArchive, szReadItem, szReaderClose};
  const ARCHIVERDEF* def = gOpenArchive.pArchiver;
  if (!def) return false;
  auto typeIs = [&](const char16_t* word) { return lstrcmpiW(def->pszType.c_str(), word) == 0; };
  const bool engine = gOpenArchive.fEngineExtracts && gArcEngine.usable() && szIsEngineLoaded();
  ARCOPENINFO info;
  const ARCREADER* reader = nullptr;
  if (typeIs(u"ARJ")) {
    reader = arcReaderForType(u"ARJ");
  } else if (typeIs(u"ZIP")) {
    info.formatHint = 1;
    reader = engine ? &kEngine : arcReaderForType(u"ZIP");
  } else if (typeIs(u"RAR")) {
    info.formatHint = 3;
    reader = engine ? &kEngine : gArcRarLibrary.usable() ? arcReaderForType(u"RAR") : nullptr;
  } else if (engine) {
    if (typeIs(u"7Z")) info.formatHint = 7;
    reader = &kEngine;
  }
  if (!reader) return false;
  if (reader->open(gOpenArchive.szPath, &info) != 0) {
    if (reader == &kEngine && (info.flags & ARCOPEN_PASSWORD)) szCloseArchive();
    return false;
  }
  ARCSCRATCH scratch{};
  DWORD read = 0;
  for (; !info.itemCount || read < info.itemCount; ++read) {
    ARCITEM item;
    if (reader->next(&item, &scratch, read) != 0) break;
    names.insert(comparable(item.name));
  }
  const bool whole = !info.itemCount || read == info.itemCount;
  const bool locked = read == 0 && (info.flags & ARCOPEN_PASSWORD);
  reader->close(&info);
  return whole && !locked;
}

LONG listSlotOf(const ENTRYHEAD* e) {
  for (LONG i = 0; gView.list && i < gView.count; ++i)
    if (gView.list->apEntries[i] == e) return i;
  return -1;
}

// Takes the file entries of the archive volume that the archive no longer holds out of the model
// and the list, except `keep` (the caller's entry at list slot `keepSlot`, which the caller
// removes) and entries listed before it, whose removal would move the caller's entry in the list.
void dropVanished(const NameSet& present, const ENTRYHEAD* keep, LONG keepSlot) {
  if (!gView.pdi || !gView.pdi->psiRoot) return;
  std::vector<FILEINFO*> gone;
  SUBDIRINFO* root = gView.pdi->psiRoot;
  for (SUBDIRINFO* n = root; n; n = NextInBranch(n, root))
    for (FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f)
      if (!IsEntryDeleted(f) && f != keep && !present.count(comparable(ArchiveEntryPath(f)))) gone.push_back(f);
  for (FILEINFO* f : gone) {
    const LONG slot = listSlotOf(f);
    if (slot >= 0 && slot < keepSlot) continue;
    OpsRemoveGoneFile(f, slot);
  }
}

// The definition's delete command cut before the two characters ahead of its list word
// (" @list" goes); `prefix` and `listName` get the character before "list" and the text from
// "list" on. False when the command has no list word.
bool cutBeforeList(Text& command, char16_t* prefix = nullptr, Text* listName = nullptr) {
  const size_t list = command.find(u"list");
  if (list == Text::npos) return false;
  if (prefix) *prefix = list > 0 ? command[list - 1] : 0;
  if (listName) *listName = command.substr(list);
  command.resize(list >= 2 ? list - 2 : 0);
  return true;
}

// The "Jar" archivers take the password on their delete command line: asked when an archive with
// encrypted entries has none yet. False on Esc.
bool jarArchive() { return gfArchiveEncrypted && gOpenArchive.pArchiver->pszName.starts_with(u"Jar"); }
bool passwordReady() { return !jarArchive() || gszArchivePassword[0] || AskArchivePassword(); }

// The run of the delete command: the password words of a "Jar" archive, then the archive's host
// path; in the archive's folder unless that lies on a remote drive. 0, or the error of the
// archive's path that has no host form.
DWORD prepareRun(ARCHIVERRUN& run, const Text& command) {
  run.line = command;
  if (jarArchive()) ArchivePasswordWords(run.words);
  HostPath archive;
  if (const DWORD err = pathToHost(gOpenArchive.szPath, archive)) return err;
  run.words.push_back(archive.path);
  if (gszArcWorkDir[0] && !(gnRemoteDrives > 0 && rdrvIsRemotePath(gszArcWorkDir))) run.folder = gszArcWorkDir;
  return 0;
}

// The list file's bytes before its first line: the byte-order mark of a UTF-16 list.
std::string listFileStart(int encoding) { return encoding == 'W' ? std::string("\xFF\xFE", 2) : std::string(); }

// Appends the list line of the entry `path` of the open archive; false (the reason shown) when the
// name cannot be carried by a list line.
bool appendListLine(const ARCHIVERDEF* def, int encoding, const Text& path, std::string& bytes) {
  std::string line;
  if (!ArchiveListFileLineExact(lineFromHost(arcNameToHost(archiverPath(path))), arcNameFlag(def, u"Q"), encoding, line))
    return false;
  bytes += line;
  return true;
}

// What a run with a list file came to: the archiver's exit code, or the error that kept it from
// running (the list file that cannot be written is shown).
struct ListRun {
  DWORD error = 0;
  WORD code = 0;
};

// Runs the delete command, cut before its list word, with a list file of `listBytes` named from
// `prefix` and `listName`; the list file is gone afterwards.
ListRun runWithListFile(const Text& command, char16_t prefix, const Text& listName, const std::string& listBytes) {
  const Text listFile = Text(gszRunTempDir) + u"\\" + listName + u".$$$";
  (void)qioDeleteFileW(listFile.c_str());
  HANDLE out = qioCreateFileW(listFile.c_str(), GENERIC_WRITE, 0, CREATE_NEW, 0);
  DWORD written = 0;
  const bool ok = out != INVALID_HANDLE_VALUE && qioWriteFile(out, listBytes.data(), DWORD(listBytes.size()), &written) &&
                  written == listBytes.size();
  if (out != INVALID_HANDLE_VALUE) (void)qioCloseHandle(out);
  HostPath listHost;
  const DWORD listError = ok ? pathToHost(listFile.c_str(), listHost) : ERROR_WRITE_FAULT;
  if (listError != 0) {
    (void)qioDeleteFileW(listFile.c_str());
    ShowErrorTextW(0, (u"Cannot open " + listFile).c_str());
    return {listError, 0};
  }
  ARCHIVERRUN run;
  if (const DWORD err = prepareRun(run, command)) {
    (void)qioDeleteFileW(listFile.c_str());
    return {err, 0};
  }
  run.words.push_back(lineToHost(Text(1, prefix)) + listHost.path);
  SetBusy(1);
  const WORD code = RunArchiverCommand(gfArchiveMultiVolume, run);
  SetBusy(0);
  (void)qioDeleteFileW(listFile.c_str());
  return {0, code};
}

// The failure of a run on the message row, with a key: a wrong password of an archive with
// encrypted entries is forgotten. Esc raises gfAbort when `escAborts`.
void showRunFailure(WORD code, bool escAborts) {
  char text[64];
  if (gfArchiveEncrypted) {
    ClearArchivePassword();
    uiClearHotSpots(0);
    std::snprintf(text, sizeof text, "Error - Incorrect password?");
  } else {
    std::snprintf(text, sizeof text, "Error - Archiver returned [%d]", int(code));
  }
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, text, gAttrFrames);
  uiPutKeyLabel(gyMsg, COL_HINT_OK, 0, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
  if (gConsoleOptions.fBeep) uiBeep();
  if (kbdGetKey(0, 1) == KEY_ESC && escAborts) uiRaiseAbort();
  uiClearRowHotSpots(gyMsg);
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
}

// Asks the error reporter about a failure with the archive file: true to try again.
bool retryArchiveError(DWORD code) {
  return ReportError(gOpenArchive.szPath[0], int(code), gOpenArchive.szPath) == ERR_ANSWER_RETRY;
}

CmdResult setArchiveAttributes(DWORD attributes) {
  for (;;) {
    if (qioSetFileAttributesW(gOpenArchive.szPath, attributes)) return CmdDone();
    if (const DWORD err = GetLastError(); !retryArchiveError(err)) return CmdFailed(err);
  }
}

// "Archive is read-only" with the Override offer: true for O.
bool overrideReadOnly() {
  SavedScreen rows(gyCmd1);
  if (gConsoleOptions.fBeep) uiBeep();
  uiPushHotSpots();
  conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, "Archive is read-only", gAttrFrames);
  uiShowRetrySkipHints('N', 0);
  const KEYCODE key = kbdGetKey(0, 1);
  uiPopHotSpots();
  rows.restore();
  return key == u'O';
}

}  // namespace

CmdResult CheckArchiveWritable(int restore) {
  DWORD attributes;
  while ((attributes = qioGetFileAttributesW(gOpenArchive.szPath)) == INVALID_FILE_ATTRIBUTES)
    if (const DWORD err = GetLastError(); !retryArchiveError(err)) return CmdFailed(err);
  if (restore) return setArchiveAttributes(attributes | FILE_ATTRIBUTE_READONLY);
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) return CmdSkipped();
  if (!overrideReadOnly()) return CmdCancelled();
  return setArchiveAttributes(attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

CmdResult DeleteFromArchive(LONG index) {
  const ARCHIVERDEF* def = gOpenArchive.pArchiver;
  if (!def || !gView.list || index < 0 || index >= gView.count) return CmdSkipped();
  if (def->pszDelete.empty()) {
    if (gConsoleOptions.fBeep) uiBeep();
    return CmdSkipped();
  }
  ENTRYHEAD* e = gView.list->apEntries[index];
  const Text item = ArchiveEntryPath(e);
  Text command = def->pszDelete, listName;
  char16_t prefix = 0;
  const bool listWord = cutBeforeList(command, &prefix, &listName);
  // The name is a word of its own after the switches: one beginning with '-' would be read as
  // one, so it goes in a list file, where the command takes one.
  const bool dashed = !item.empty() && item[0] == u'-';
  if (item.empty() || (dashed && !listWord)) {
    ShowErrorText(0, "A name beginning with '-' cannot be handed to the archiver");
    return CmdSkipped();
  }
  if (!passwordReady()) return CmdCancelled();
  WORD code = 0;
  if (dashed) {
    const int encoding = ArchiveListFileEncoding(def);
    std::string listBytes = listFileStart(encoding);
    if (!appendListLine(def, encoding, item, listBytes)) return CmdSkipped();
    const ListRun r = runWithListFile(command, prefix, listName, listBytes);
    if (r.error) return CmdFailed(r.error);
    code = r.code;
  } else {
    ARCHIVERRUN run;
    if (const DWORD err = prepareRun(run, command)) return CmdFailed(err);
    run.words.push_back(arcNameToHost(archiverPath(item)));
    SetBusy(1);
    code = RunArchiverCommand(gfArchiveMultiVolume, run);
    SetBusy(0);
  }
  bool gone = code == 0;
  NameSet present;
  if (readArchiveNames(present)) {
    gone = !present.count(comparable(item));
    dropVanished(present, e, index);
    UpdateDirStatistics();
  }
  if (code == 0 || gone) UpdateArchiveFileInfo();
  if (code != 0) showRunFailure(code, true);
  if (gone) return CmdDone();
  return code != 0 ? CmdFailed(code) : CmdSkipped();
}

CmdResult DeleteTaggedFromArchive(int* row, int* col) {
  const ARCHIVERDEF* def = gOpenArchive.pArchiver;
  if (!def || !gView.list) return CmdSkipped();
  Text command = def->pszDelete, listName;
  char16_t prefix = 0;
  if (!cutBeforeList(command, &prefix, &listName)) return CmdSkipped();
  if (!passwordReady()) return CmdCancelled();
  const int encoding = ArchiveListFileEncoding(def);
  std::string listBytes = listFileStart(encoding);
  std::vector<FILEINFO*> tagged;
  LONG cursor = FileCursorKey(KEY_HOME, row, col);
  for (LONG i = 0; i < gView.count; ++i) {
    ENTRYHEAD* e = gView.list->apEntries[i];
    if (!OpsTaggedMatching(e)) continue;
    cursor = MoveFileCursorTo(row, col, i, cursor, nullptr);
    if (!appendListLine(def, encoding, ArchiveEntryPath(e), listBytes)) return CmdSkipped();
    tagged.push_back(static_cast<FILEINFO*>(e));
  }
  // Nothing tagged ends the command as a run that deleted everything would.
  if (tagged.empty()) return CmdDone();

  const ListRun r = runWithListFile(command, prefix, listName, listBytes);
  if (r.error) return CmdFailed(r.error);
  const WORD code = r.code;

  const LONG before = gView.count;
  NameSet present;
  if (readArchiveNames(present)) {
    dropVanished(present, nullptr, -1);
  } else if (code == 0) {
    for (FILEINFO* f : tagged) OpsRemoveGoneFile(f, -1);
  }
  if (gView.count != before) {
    (void)FileCursorKey(KEY_HOME, row, col);
    UpdateDirStatistics();
  }
  if (code == 0 || gView.count != before) UpdateArchiveFileInfo();
  if (code != 0) {
    showRunFailure(code, false);
    return CmdFailed(code);
  }
  return CmdDone();
}

void UpdateArchiveFileInfo() {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!InArchiveWindow() || !gView.pdi || !qioGetFileAttributesExW(gOpenArchive.szPath, GetFileExInfoStandard, &data)) return;
  SetCurrentDiskFree((QWORD(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}
