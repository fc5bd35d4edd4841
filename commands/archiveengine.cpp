// The ARCHIVE command's built-in road: the archive's path, the replace question, the password, the
// list of files with the names they get inside, the engine's run, the self-extracting program
// and the time of the newest member.
//
// Nothing is written under the archive's name until the new archive is whole: the engine writes
// beside it and renames over it, and the self-extracting program is put together in an exclusive
// temporary file beside it, flushed, then renamed over it. The temporary files take names that
// are free: a file that stood under such a name is never replaced nor removed.
#include <cstring>

#include <string>
#include <vector>

#include "archive/arcchoice.h"
#include "archive/szupdate.h"
#include "commands/archiveops.h"
#include "commands/arcaskpass.h"
#include "commands/openarchive.h"
#include "core/filelist.h"
#include "core/upkeep.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/screen.h"


namespace {

using Text = std::u16string;

// Cuts the trailing blanks of a field in place.
void trimField(WCHAR* field) {
  size_t n = wcslen(field);
  while (n > 0 && field[n - 1] == u' ') field[--n] = 0;
}

// The archive's full path: a name with a drive or beginning with '\' as it is, else in the work
// folder; a name part without '.' gets the format's extension.
Text archivePath(const WCHAR* name, int format) {
  Text path = name[0] == u'\\' || (name[0] && name[1] == u':') ? Text(name) : Text(gszArcWorkDir) + name;
  const size_t slash = path.rfind(u'\\');
  if (path.find(u'.', slash == Text::npos ? 0 : slash) == Text::npos) path += Text(u".") + arcFormatExtension(format);
  return path;
}

// The files to add and their names inside the archive.
struct ItemList {
  std::vector<Text> sources, names;
  std::vector<ARCADDITEM> items;
};

// The path part a file of folder `dir` keeps inside the archive in `mode`; `cut` for the relative
// and current modes.
Text pathPart(const Text& dir, int mode, size_t cut) {
  Text part;
  if (mode == ARC_PATHS_FULL) {
    part = dir.size() >= 2 && dir[1] == u':' ? dir.substr(2) : dir;
  } else if (mode == ARC_PATHS_RELATIVE || mode == ARC_PATHS_CURRENT) {
    if (dir.size() > cut) part = dir.substr(cut);
  }
  part.erase(0, part.find_first_not_of(u'\\'));
  if (!part.empty() && part.back() == u'\\') part.pop_back();
  return part;
}

ItemList listItems(int mode, LONG index) {
  ItemList list;
  Text work = gszArcWorkDir;
  if (!work.empty() && work.back() == u'\\') work.pop_back();
  size_t cut = work.size();
  if (mode == ARC_PATHS_CURRENT && gView.psi && gView.psi->psiParent != gView.psi && gView.psi->pszName) {
    const size_t own = wcslen(gView.psi->pszName) + 1;
    cut = cut > own ? cut - own : 0;
  }
  for (LONG i = 0; i < gView.count; ++i) {
    Text dir, name;
    if (!ArchiveSourceEntry(i, index, dir, name)) continue;
    list.sources.push_back(dir + (dir.empty() || dir.back() != u'\\' ? u"\\" : u"") + name);
    const Text part = pathPart(dir, mode, cut);
    list.names.push_back(part.empty() ? name : part + u"\\" + name);
  }
  for (size_t i = 0; i < list.sources.size(); ++i)
    list.items.push_back({list.sources[i].c_str(), list.names[i].c_str()});
  return list;
}

// The self-extracting program: the module (whose execute bits the copy keeps) and then the 7z
// archive, in an exclusive temporary file beside the archive that is flushed and renamed over it
// only when whole. 0, or 7 when anything failed (nothing is left then).
int writeSelfExtractor(const WCHAR* module, const Text& sevenZip, const Text& archive) {
  // The module is copied under the first name beside the archive that is free (the copy never
  // replaces a name that stands).
  Text temporary;
  for (unsigned n = 0; temporary.empty() && n < 100; ++n) {
    const Text name = qioNameBeside(archive.c_str(), u".qtmp", n);
    if (qioCopyFileW(module, name.c_str(), TRUE)) temporary = name;
    else if (GetLastError() != ERROR_FILE_EXISTS && GetLastError() != ERROR_ALREADY_EXISTS) return 7;
  }
  if (temporary.empty()) return 7;
  HANDLE out = qioCreateFileW(temporary.c_str(), FILE_APPEND_DATA, 0, OPEN_EXISTING, 0);
  HANDLE in = qioCreateFileW(sevenZip.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
  bool ok = out != INVALID_HANDLE_VALUE && in != INVALID_HANDLE_VALUE;
  std::vector<char> block(64 * 1024);
  while (ok) {
    DWORD got = 0, written = 0;
    if (!ReadFile(in, block.data(), DWORD(block.size()), &got, nullptr)) ok = false;
    if (!ok || got == 0) break;
    ok = qioWriteFile(out, block.data(), got, &written) && written == got;
  }
  ok = ok && FlushFileBuffers(out);
  if (in != INVALID_HANDLE_VALUE) (void)qioCloseHandle(in);
  if (out != INVALID_HANDLE_VALUE) ok = qioCloseHandle(out) && ok;
  if (ok && qioMoveFileExW(temporary.c_str(), archive.c_str(), MOVEFILE_REPLACE_EXISTING)) return 0;
  (void)qioDeleteFileW(temporary.c_str());
  return 7;
}

// Tells the outcome of a run (szUpdateArchive's result): done when written, cancelled by Esc, else
// failed: ERROR_NOT_SUPPORTED without a writer for the format, ERROR_WRITE_FAULT when the archive
// cannot be written, ERROR_GEN_FAILURE when the engine failed.
CmdResult reportOutcome(int result, const Text& archive, DWORD unreadable) {
  if (result == 0) {
    AddNewFileToTree(archive.c_str());
    if (unreadable) {
      char text[80];
      snprintf(text, sizeof text, "%u file%s could not be read, left out", unsigned(unreadable),
               unreadable == 1 ? "" : "s");
      ShowErrorText(0, text);
    }
    return CmdDone();
  }
  if (result == 5) return CmdCancelled();
  char text[40];
  if (result == 7) snprintf(text, sizeof text, "Cannot write the archive");
  else if (result == 6) snprintf(text, sizeof text, "7-Zip cannot write this format");
  else snprintf(text, sizeof text, "7-Zip failed [%d]", result);
  ShowErrorText(0, text);
  return CmdFailed(result == 7 ? ERROR_WRITE_FAULT : result == 6 ? ERROR_NOT_SUPPORTED : ERROR_GEN_FAILURE);
}

}  // namespace

ArcPasswordFields::~ArcPasswordFields() { explicit_bzero(this, sizeof *this); }

void ArcPasswordFields::clear() {
  explicit_bzero(this, sizeof *this);
  for (size_t i = 0; i < kPasswordChars; ++i) typed[i] = confirm[i] = u' ';
}

bool AskArcPasswordTwice(ArcPasswordFields& f) {
  for (;;) {
    f.clear();
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyMsg, 4, "Password:", gAttrFrames);
    if (EditInputLine(gyMsg, 14, f.typed, '*', HIST_NONE, 1, 0, 1, 0, 0) == KEY_ESC) return false;
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyMsg, 4, "Confirm:", gAttrFrames);
    if (EditInputLine(gyMsg, 13, f.confirm, '*', HIST_NONE, 1, 0, 1, 0, 0) == KEY_ESC) return false;
    trimField(f.typed);
    trimField(f.confirm);
    if (!wcscmp(f.typed, f.confirm)) return true;
    ShowErrorText(0, "Passwords don't match!");
  }
}

void SetArchiveTimeNewest(const WCHAR* archive, const ARCADDITEM* items, DWORD count) {
  ULONGLONG newest = 0;
  FILETIME time{};
  for (DWORD i = 0; i < count; ++i) {
    WIN32_FILE_ATTRIBUTE_DATA d;
    if (!qioGetFileAttributesExW(items[i].source, GetFileExInfoStandard, &d)) continue;
    const ULONGLONG t = ULONGLONG(d.ftLastWriteTime.dwHighDateTime) << 32 | d.ftLastWriteTime.dwLowDateTime;
    if (t > newest) newest = t, time = d.ftLastWriteTime;
  }
  if (newest == 0) return;
  HANDLE h = qioCreateFileW(archive, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return;
  (void)qioSetFileTime(h, nullptr, nullptr, &time);
  (void)qioCloseHandle(h);
}

CmdResult ArchiveWithEngine(const WCHAR* name, int pathsMode, int encrypt, int level, LONG index) {
  const int format = gArcFormat;
  if (format < 1 || format > ARC_FORMAT_LAST || !gView.psi || !name || !*name) return CmdSkipped();
  const WCHAR* module = format == ARC_FORMAT_SFX ? arcFindSfxModule() : nullptr;
  Text work = gView.psi->pszFullName;
  if (work.empty() || work.back() != u'\\') work += u'\\';
  if (work.size() >= std::size(gszArcWorkDir)) return CmdFailed(ERROR_FILENAME_EXCED_RANGE);
  wcscpy(gszArcWorkDir, work.c_str());
  const Text archive = archivePath(name, format);

  if (qioGetAttributes(archive.c_str()) != INVALID_FILE_ATTRIBUTES) {
    conClearBox(gyCmd2, 0, gyMsg, gxLast, gAttrFrames);
    uiClearRowHotSpots(gyMsg);
    conPutText(gyMsg, 0, "Warning: Replace existing archive?", gAttrFrames);
    if (AskYesNoAll(gyMsg, 0, HELP_TOPIC_ARCHIVE) != u'Y') return CmdCancelled();
  }
  ArcPasswordFields password;
  if (encrypt && !AskArcPasswordTwice(password)) return CmdCancelled();

  ItemList list = listItems(pathsMode, index);
  if (list.items.empty()) return CmdSkipped();
  // A self-extracting program's 7z archive goes under a name this run took beside it.
  Text target = archive;
  if (module) {
    HANDLE reserved = qioCreateNewBeside(archive.c_str(), u".7z.$$$", target);
    if (reserved == INVALID_HANDLE_VALUE) return reportOutcome(7, archive, 0);
    (void)qioCloseHandle(reserved);
  }
  DWORD unreadable = 0;
  SetBusy(1);
  int result = szArchiveFiles(target.c_str(), arcFormatTypeWord(format), level, encrypt ? password.typed : nullptr,
                              gfArcZipCrypto && format == ARC_FORMAT_ZIP ? u"ZipCrypto" : nullptr,
                              list.items.data(), DWORD(list.items.size()), &unreadable);
  SetBusy(0);
  if (module) {
    if (result == 0) result = writeSelfExtractor(module, target, archive);
    (void)qioDeleteFileW(target.c_str());
  }
  if (result == 0 && gfArcTimeNewest) SetArchiveTimeNewest(archive.c_str(), list.items.data(), DWORD(list.items.size()));
  return reportOutcome(result, archive, unreadable);
}

CmdResult ArchiveWithEngineChoice(const WCHAR* name, int pathsMode, LONG index) {
  const int encrypt = gfArcEncrypt && gArcFormat >= ARC_FORMAT_ZIP && gArcFormat <= ARC_FORMAT_SFX;
  const CmdResult result = ArchiveWithEngine(name, pathsMode, encrypt, arcEngineLevel(gArcLevel), index);
  if (result.isDone())
    histAddItem(HIST_ARCCMD,
                arcEngineCommandText(gArcFormat, gArcLevel, encrypt, gfArcZipCrypto, gfArcTimeNewest).c_str());
  return result;
}
