// The road from the file window's archive keys to the archive window or the viewer.
#include "archive/openarchive.h"
#include "commands/openarchive.h"
#include "commands/uphooks.h"

#include <array>
#include <string>
#include <vector>

#include "archive/archiver.h"
#include "archive/arctype.h"
#include "archive/arcwindow.h"
#include "archive/password.h"
#include "archive/szextract.h"
#include "archive/szread.h"
#include "commands/archiveops.h"
#include "core/filelist.h"
#include "core/filespec.h"
#include "core/logging.h"
#include "core/neighbours.h"
#include "core/options.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/remote.h"
#include "launch/opencopy.h"
#include "launch/run.h"
#include "launch/shellwords.h"
#include "platform/fileapi.h"
#include "platform/sync.h"
#include "platform/textcompare.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/keybars.h"
#include "ui/hooks.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "viewer/load.h"
#include "views/frame.h"

int gfArchiveOnRemovable = 0;
WCHAR gszArchiveWorkPath[PATH_BUFFER_CHARS];
WCHAR gszArcWorkDir[QDR_MAX_PATH + 2];
WCHAR gszArcNewArchive[PATH_BUFFER_CHARS];

namespace openarchive {

using Text = std::u16string;

// An inner tar is being opened: a second level is not unwrapped, and the tar's definition
// loses its delete command for the time (the tar is a temporary file).
bool gfOpeningInnerTar = false;
// The RAR library's failure was told in this run.
bool gfRarMessageShown = false;

// The program a definition's list command runs (its first word without its folders), or "".
std::string listProgram(const ARCHIVERDEF* def) {
  std::string word;
  size_t begin = 0, end = 0;
  if (!def || !FirstCommandWord(lineToHost(def->pszList), word, begin, end)) return "";
  return word.substr(word.find_last_of('/') + 1);
}

// The ZIP library's status for a library file without a version.
constexpr WORD kZipNoVersion = 1813;

// What the user is told when a reading library did not bind, in the words of this system: the
// library's file, what was wrong with it, and for RAR the program that reads the archive instead
// (a ZIP archive is read by the program's own reader either way).
std::string libraryFailureText(bool rar, WORD status, const ARCHIVERDEF* def) {
  std::string text = rar ? (status == 3   ? "libunrar.so.5 lacks a function"
                            : status == 4 ? "libunrar.so.5 is older than 4"
                                          : "No RAR library libunrar.so.5")
                         : (status == 3 || status == kZipNoVersion ? "libqdrunzip.so.6 gives no version"
                                                                  : "libqdrunzip.so.6 is not version 6.x");
  const std::string program = rar ? listProgram(def) : "";
  return text + (program.empty() ? "" : "; " + program + " reads the archive");
}

struct FileStamp {
  ULONGLONG size = 0;
  FILETIME written{};
  bool operator==(const FileStamp& o) const {
    return size == o.size && written.dwLowDateTime == o.written.dwLowDateTime &&
           written.dwHighDateTime == o.written.dwHighDateTime;
  }
};

// Size and last write of a file; zeros when they cannot be had.
FileStamp stampOf(const WCHAR* path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  FileStamp s;
  if (!qioGetFileAttributesExW(path, GetFileExInfoStandard, &data)) return s;
  s.size = (ULONGLONG(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  s.written = data.ftLastWriteTime;
  return s;
}

Text entryPath(LONG index) {
  WCHAR path[QDR_MAX_PATH + 2];
  if (!gView.list || index < 0 || index >= gView.count || !GetEntryPath(path, gView.list->apEntries[index])) return {};
  return path;
}

// The drive letter of a path with an optional "\\?\" or "\\.\" prefix (0 for none).
WCHAR driveLetterOf(const Text& path) {
  size_t at = path.starts_with(u"\\\\?\\") || path.starts_with(u"\\\\.\\") ? 4 : 0;
  return path.size() > at + 1 && path[at + 1] == u':' ? WCHAR(towupper(path[at])) : 0;
}

// Writes the changed working copy back over the remote file, again while the answer is Retry.
bool copyBack(const Text& copy, const Text& remote) {
  for (;;) {
    if (qioCopyFileExW(copy.c_str(), remote.c_str(), nullptr, nullptr, nullptr, 0)) return true;
    const DWORD error = GetLastError();
    if (ReportError(driveLetterOf(remote), int(error), remote.c_str()) != ERR_ANSWER_RETRY) return false;
  }
}

bool isDocument(const Text& path) {
  static constexpr std::array<const char16_t*, 27> kDocuments{
      u".docx", u".docm", u".dotx", u".dotm", u".xlsx", u".xlsm", u".xltx", u".xltm", u".pptx",
      u".pptm", u".potx", u".potm", u".ppsx", u".ppsm", u".pdf",  u".doc",  u".dot",  u".xls",
      u".xlt",  u".ppt",  u".pot",  u".pps",  u".eml",  u".msg",  u".odt",  u".ods",  u".odp"};
  const size_t dot = path.rfind(u'.');
  if (dot != Text::npos && path.find(u'\\', dot) == Text::npos) {
    const Text ext = path.substr(dot);
    for (const char16_t* d : kDocuments)
      if (lstrcmpiW(ext.c_str(), d) == 0) return true;
  }
  return IsMsiFile(nullptr, path.c_str()) != MSI_NONE;
}

bool typeIs(const ARCHIVERDEF* def, const char16_t* word) { return lstrcmpiW(def->pszType.c_str(), word) == 0; }

// Shows a file in the viewer of the kind: the built-in one, else the configured program.
KEYCODE showFile(int builtInViewer, int kind, const WCHAR* path, LONG index, int returnKeys) {
  if (builtInViewer) return KEYCODE(ViewFile(0, 0, path ? 0 : 1, int(index), path, 0, returnKeys));
  RunExternalViewer(kind, 0, path, index, returnKeys);
  return 0;
}

// The box of an archiver whose list command failed, with its return code; a key removes it.
void showCannotAccess(int returnCode) {
  CHAR_INFO* saved = conSaveRect(8, 17, 13, 62);
  conClearBox(8, 17, 13, 62, gAttrBar);
  conClearBox(9, 18, 12, 61, gAttrNormal);
  const std::u16string bar(42, u'\u2500');
  conPutTextW(9, 19, bar.c_str(), gAttrNormal);
  conPutText(10, 19, "Archive Cannot be Accessed", gAttrNormal);
  conPutText(11, 19, "Return Code:", gAttrNormal);
  char code[24];
  std::snprintf(code, sizeof code, "[%d]", returnCode);
  conPutText(11, 42, code, gAttrNormal);
  conPutTextW(12, 19, bar.c_str(), gAttrNormal);
  uiBeep();
  (void)kbdGetKey(0, 0);
  conRestoreRect(8, 17, 13, 62, saved);
}

// "May be a multi-volume ZIP." over the middle of the screen: true when Enter says the last
// volume is in the drive (the current directory is then read again).
bool askLastVolume() {
  const int centre = gnCols / 2;
  const WORD left = WORD(std::max(0, centre - 21)), right = WORD(std::min<int>(gxLast, centre + 22));
  CHAR_INFO* saved = conSaveRect(8, left, 14, right);
  conClearBox(8, left, 14, right, gAttrBar);
  conClearBox(9, WORD(left + 1), 13, WORD(right - 1), gAttrNormal);
  const WORD x = WORD(std::max(0, centre - 20));
  const std::u16string bar(size_t(right - left - 2), u'\u2500');
  conPutTextW(9, x, bar.c_str(), gAttrNormal);
  conPutText(10, x, "May be a multi-volume ZIP.", gAttrNormal);
  conPutText(11, x, "Please insert last volume,", gAttrNormal);
  conPutText(12, x, "and press Enter", gAttrNormal);
  conPutTextW(13, x, bar.c_str(), gAttrNormal);
  if (gView.pdi) MarkCurrentDiskChanged();
  const KEYCODE key = kbdGetKey(0, 0);
  conRestoreRect(8, left, 14, right, saved);
  if (key != KEY_ENTER) return false;
  if (gView.psi && qioReadNewDir(gView.psi, 0, 1)) RereadDirKeepTags(gView.psi, 0, 0);
  return true;
}

// In autoview, quick scrolling does not open every archive it passes: a key that arrives within
// 100 ms ends the open with that key.
KEYCODE keyWhileScrolling(LONG index) {
  if (!gaUiPane[gUi.pane].autoview || index <= 0 || index >= gView.count - 1) return 0;
  for (int i = 0; i < 5; ++i) {
    if (KEYCODE key = kbdPoll(0)) return key;
    Sleep(20);
  }
  return 0;
}

// The folder and name of the archive's list entry (gszArcWorkDir, gszArcNewArchive).
void noteEntryFolder(LONG index) {
  gszArcWorkDir[0] = gszArcNewArchive[0] = 0;
  if (!gView.list || index < 0 || index >= gView.count) return;
  const ENTRYHEAD* e = gView.list->apEntries[index];
  const Text path = entryPath(index);
  const size_t slash = path.rfind(u'\\');
  if (slash != Text::npos) qswprintf(gszArcWorkDir, std::size(gszArcWorkDir), u"%s", path.substr(0, slash + 1).c_str());
  GetEntryDisplayName(gszArcNewArchive, e);
}

// The list-output file of the run's temporary folder.
Text listOutputPath() { return Text(gszRunTempDir) + u"\\QDR.$$$"; }

// Runs the definition's list command over the archive into the list-output file: the list
// command's words (POSIX quoting, no expansion), then the archive's path as a word of its own, in
// the archive's folder. The return code (87 for a command that does not split into words).
int runListCommand(const ARCHIVERDEF* def, const Text& archive, int builtInViewer) {
  std::vector<std::string> words;
  if (SplitCommandWords(lineToHost(def->pszList), words) != 0 || words.empty()) return int(ERROR_INVALID_PARAMETER);
  HostPath host;
  if (pathToHost(archive.c_str(), host) != 0) return int(ERROR_PATH_NOT_FOUND);
  words.push_back(host.path);
  if (gaUiPane[gUi.pane].autoview && !builtInViewer) DrawScreenFrame(1);
  QaapTellState('h');
  SetBusy(1);
  const WORD code = RunProgramToFile(words, gszArcWorkDir[0] ? gszArcWorkDir : nullptr, listOutputPath().c_str());
  SetBusy(0);
  QaapTellState('w');
  if (builtInViewer) ShowKeyBar(0, 1);
  return code;
}

// The archive window over the entries (the list output when no reader serves): the pane's file
// specification is set aside meanwhile. 0 when no reader could open the archive (the file is
// then shown in the built-in viewer).
KEYCODE buildWindow(LONG index, int returnKeys) {
  SavedScreen screen(0);  // at another size afterwards, the windows redraw at their next read
  CopyFileSpecSlot(2, gUi.pane);
  ResetFileSpecSlot(gUi.pane);
  const int shown =
      gCommandsUpHooks.buildArchiveWindow ? gCommandsUpHooks.buildArchiveWindow(listOutputPath().c_str(), index) : 0;
  CopyFileSpecSlot(gUi.pane, 2);
  KEYCODE r = 0;
  if (!shown) r = showFile(1, 0, nullptr, index, returnKeys);
  screen.restore();
  return r;
}

}  // namespace openarchive


KEYCODE OpenArchive(int builtInViewer, int kind, LONG index, int returnKeys) {
  using namespace openarchive;
  const Text entry = entryPath(index);
  if (entry.empty()) return 0;
  if (gszArchiveWorkPath[0] || !(gnRemoteDrives > 0 && rdrvIsRemotePath(entry.c_str())))
    return OpenArchiveUnwrapTar(builtInViewer, kind, index, returnKeys);
  // A remote archive is read (and changed) through a local working copy.
  if (!GetLocalWorkingCopy(entry.c_str(), gszArchiveWorkPath)) {
    gszArchiveWorkPath[0] = 0;
    return 0;
  }
  const Text copy = gszArchiveWorkPath;
  const FileStamp before = stampOf(copy.c_str());
  const KEYCODE r = OpenArchiveUnwrapTar(builtInViewer, kind, index, returnKeys);
  gszArchiveWorkPath[0] = 0;
  if (!(stampOf(copy.c_str()) == before) && !copyBack(copy, entry)) {
    // The change lives only in the working copy: it stays, and the user is told where.
    ShowErrorTextW(0, qformat(u"The changed archive was not written back; it is kept in %s", copy.c_str()).c_str());
    return r;
  }
  (void)ReleaseLocalWorkingCopy(copy.c_str());
  return r;
}

KEYCODE OpenArchiveUnwrapTar(int builtInViewer, int kind, LONG index, int returnKeys) {
  using namespace openarchive;
  const Text path = gszArchiveWorkPath[0] ? Text(gszArchiveWorkPath) : entryPath(index);
  if (kind != 0 || gfOpeningInnerTar || !gszRunTempDir[0] || path.empty())
    return OpenArchiveFile(builtInViewer, kind, index, returnKeys);
  if (!arcBindEngine()) return OpenArchiveFile(builtInViewer, 0, index, returnKeys);
  std::u16string inner;
  if (!szSingleTarName(path.c_str(), inner)) return OpenArchiveFile(builtInViewer, kind, index, returnKeys);
  WCHAR folder[MAX_PATH];
  if (!CreateTempFolderW(gszRunTempDir, u"tar", folder)) return OpenArchiveFile(builtInViewer, 0, index, returnKeys);
  const Text tar = Text(folder) + u"\\" + inner;
  SavedScreen screen(0);
  uiClearAbort();
  const WCHAR* names[] = {inner.c_str()};
  const int extracted = szExtractItems(path.c_str(), folder, 1, names, 0);
  screen.restore();
  const bool present = GetFileAttributesW(tar.c_str()) != INVALID_FILE_ATTRIBUTES;
  KEYCODE r = 0;
  if (extracted == 0 && present) {
    const Text kept = gszArchiveWorkPath;
    qswprintf(gszArchiveWorkPath, std::size(gszArchiveWorkPath), u"%s", tar.c_str());
    gfOpeningInnerTar = true;
    r = OpenArchiveFile(builtInViewer, 0, index, returnKeys);
    gfOpeningInnerTar = false;
    qswprintf(gszArchiveWorkPath, std::size(gszArchiveWorkPath), u"%s", kept.c_str());
    (void)qioSetFileAttributesW(tar.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
  if (present) (void)qioDeleteFileW(tar.c_str());
  (void)qioRemoveDirectoryW(folder);
  if (extracted == 0 && present) return r;
  if (extracted == 5) {
    uiClearAbort();
    return 0;
  }
  return OpenArchiveFile(builtInViewer, 0, index, returnKeys);
}

KEYCODE OpenArchiveFile(int builtInViewer, int kind, LONG index, int returnKeys) {
  using namespace openarchive;
  SetBusy(1);
  ForgetArchiveMultiVolume();
  const Text path = gszArchiveWorkPath[0] ? Text(gszArchiveWorkPath) : entryPath(index);
  SetOpenArchivePath(path.c_str());
  noteEntryFolder(index);
  // Outside programs started for an archive on a removable medium run in the plain console
  // (the drive of the list entry: a working copy of a remote archive lies in the run's folder).
  const Text entry = entryPath(index);
  const WCHAR root[] = {driveLetterOf(entry.empty() ? path : entry), u':', u'\\', 0};
  const UINT driveType = root[0] ? qioGetDriveTypeW(root) : 0;
  gfArchiveOnRemovable = driveType == DRIVE_REMOVABLE || driveType == DRIVE_CDROM;
  struct Done {
    ~Done() {
      gfArchiveOnRemovable = 0;
      ForgetArchiveMultiVolume();
    }
  } done;

  const bool listing = kind != 0;
  bool toViewer = false;  // the file itself goes to the viewer, no definition looked for
  if (listing) {
    toViewer = isDocument(path) || (kind == 1 && !builtInViewer && gszViewer[0]) || (kind == 2 && gszAltViewer[0]);
  } else {
    (void)arcBindEngine();
    (void)arcBindZipLibrary();
    (void)arcBindRarLibrary();
  }
  char message[160] = "";
  ARCHIVERDEF* def = nullptr;
  if (!toViewer) {
    def = FindArchiverForFile(gOpenArchive.szPath, gpArchiverFirst, message, listing ? 0 : gArcZipLibrary.usable(),
                              listing ? 0 : gArcRarLibrary.usable(), listing ? 0 : gArcEngine.usable(), kind);
  }
  SetOpenArchiver(def);
  // An unwrapped tar is a temporary file: nothing is deleted from it.
  struct DeleteAside {
    ARCHIVERDEF* def;
    std::u16string command;
    ~DeleteAside() {
      if (def) def->pszDelete = command;
    }
  } aside{gfOpeningInnerTar ? def : nullptr, def ? def->pszDelete : std::u16string()};
  if (aside.def) aside.def->pszDelete.clear();
  bool haveListing = false;
  const Text listFile = listOutputPath();
  if (listing && !def && !toViewer && (message[0] || arcTypeBySignature())) {
    const int written = arcBindEngine() ? WriteArchiveListing(listFile.c_str()) : 0;
    haveListing = written == 1;
    if (written) message[0] = 0;
  }
  SetBusy(0);
  if (message[0]) ShowErrorText(0, message);
  if (!def) {
    ForgetOpenArchivePath();
    KEYCODE r = 0;
    if (haveListing) {
      r = showFile(builtInViewer, kind, listFile.c_str(), -1, returnKeys);
      (void)qioDeleteFileW(listFile.c_str());
    } else {
      r = showFile(builtInViewer, kind, nullptr, index, returnKeys);
    }
    return r;
  }
  const bool rar = typeIs(def, u"RAR"), zip = typeIs(def, u"ZIP");
  const bool inProcess = typeIs(def, u"ARJ") || (typeIs(def, u"7z") && gArcEngine.usable()) || zip ||
                         (rar && (gArcRarLibrary.usable() || gArcEngine.usable()));
  if (!listing && rar && !gArcRarLibrary.usable() && !gArcEngine.usable() && !gfRarMessageShown) {
    ShowErrorText(0, libraryFailureText(true, gArcRarLibrary.status, def).c_str());
    gfRarMessageShown = true;
    arcLibraryFailureShown(gArcRarLibrary);
  }
  if (zip && (gArcZipLibrary.status == 3 || gArcZipLibrary.status == 4 ||
              gArcZipLibrary.status == kZipNoVersion)) {
    ShowErrorText(0, libraryFailureText(false, gArcZipLibrary.status, def).c_str());
    arcLibraryFailureShown(gArcZipLibrary);
  }
  if (gfArchiveMultiVolume && !askLastVolume()) return 0;
  if (KEYCODE key = keyWhileScrolling(index)) return key;

  if (!listing) {
    bool viaReader = inProcess;
    if (!viaReader && gArcEngine.usable()) {
      ARCOPENINFO info;
      viaReader = szOpenArchive(gOpenArchive.szPath, &info) == 0;
      szCloseArchive();
    }
    if (viaReader) return buildWindow(index, returnKeys);
  }
  // The archiver's own list command.
  int code = 1;
  if (def != gpArchiverBuiltIn && !def->pszList.empty()) code = runListCommand(def, path, builtInViewer);
  const bool succeeded = code == 0 || builtInViewer || ((zip || rar) && code == 1);
  if (succeeded) {
    if (!listing) return buildWindow(index, returnKeys);
    const KEYCODE r = builtInViewer && code != 0 ? showFile(builtInViewer, kind, nullptr, index, returnKeys)
                                                 : showFile(builtInViewer, kind, listFile.c_str(), -1, returnKeys);
    (void)qioDeleteFileW(listFile.c_str());
    return r;
  }
  (void)qioDeleteFileW(listFile.c_str());
  if (listing && (code == 3 || code == 9)) return showFile(builtInViewer, kind, nullptr, index, returnKeys);
  showCannotAccess(code);
  RunExternalViewer(kind, 0, nullptr, index, returnKeys);
  return 0;
}
