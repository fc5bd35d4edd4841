// Loading QDR.INI into the record being edited, saving it, and the prompt before leaving.
#include "cfg/options.h"

#include <algorithm>
#include <cstring>

#include "cfg/console.h"
#include "cfg/keys.h"
#include "platform/console.h"
#include "platform/fileapi.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/shellfolders.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

// Loads the option file into gCfg, brings it up to the current version, and writes it back.
// cfgInitFolders must run first, since both the search in cfgLoadIni and the target chosen by
// cfgSavePath depend on its folders. Loading passes the bytes to cfgApplyIniBytes, which fills the
// record being edited and keeps a copy as loaded. cfgConfirmExit compares the two to find unsaved
// changes, and cfgSaveIni writes the edited one.
CfgState gCfg;

// Record offsets of the colour bytes, in the same order as kCfgDefaultColors and CfgState's
// colors; the three must change together.
const WORD kCfgColorOffsets[CFG_COLOR_COUNT] = {0x20, 0x21, 0x22, 0x24, 0x25, 0x26, 0x27,
                                                0x29, 0x2A, 0x2F, 0x30, 0x31, 0x49};
const BYTE kCfgDefaultColors[CFG_COLOR_COUNT] = {0x1E, 0x1B, 0x70, 0x1A, 0x18, 0x1F, 0x1F,
                                                 0x3E, 0x3E, 0x1E, 0x70, 0x3F, 0x70};

namespace {

// Versions are characters compared by code: after '9' come ':', ';', '<', '=', '>' and '?'.
constexpr BYTE kCurrentVersion = '?';

// The defaults a missing file or a file of the wrong kind gets over the bytes read: what QDR64
// runs with when it has no option file, so that saving one changed option changes nothing else
// (the initial file display mode is the long name).
struct FieldDefault {
  WORD offset;
  BYTE width;
  WORD value;
};
// The colour offsets are left out here; cfgApplyIniBytes fills them from kCfgDefaultColors.
constexpr FieldDefault kFieldDefaults[] = {
    {0x04, 2, 43},  {0x06, 2, 0},   {0x08, 2, 1},   {0x0A, 1, 176}, {0x0B, 1, 0},   {0x0C, 1, 0},  {0x0D, 1, 0},
    {0x0E, 1, 0},   {0x0F, 1, 0},   {0x10, 1, 3},   {0x11, 1, 1},   {0x12, 1, 0},   {0x13, 1, 0},  {0x14, 1, 0},
    {0x15, 1, 0},   {0x16, 1, 0},   {0x17, 1, 0},   {0x18, 1, 0},   {0x19, 1, 2},   {0x1A, 1, 0},  {0x1B, 1, 0},
    {0x1C, 1, 1},   {0x1D, 1, 1},   {0x23, 1, ','}, {0x28, 1, 0},   {0x2B, 1, 0},   {0x2C, 1, 0},  {0x3A, 1, 0},
    {0x79, 1, 0},   {0x7A, 1, 0},   {0x7C, 1, 0},   {0xF7, 1, 0},   {0xF8, 1, 0},   {0xFC, 1, 2},  {0x100, 2, 96},
    {0x102, 1, 0},  {0x104, 1, 1},  {0x105, 1, 0},  {0x110, 2, 0},  {0x112, 2, 0},  {0x114, 2, 0}, {0x116, 1, 0},
};

template <size_t N>
std::string fieldText(const char (&field)[N]) {
  // The field need not end in a zero: when it is full, all N characters are taken.
  return std::string(field, size_t(std::find(field, field + N, '\0') - field));
}

// Colours from a valid record.
void colorsFromRecord(CfgState& s, BYTE version) {
  CONFIGREC& r = s.edit.rec;
  // A zero colour byte counts as not set. The colours read without this helper are taken as they
  // are, even when zero.
  auto orDefault = [](BYTE value, BYTE fallback) { return value ? value : fallback; };
  s.colors[COLOR_TAGN] = orDefault(r.bAttrTagN, 0x1F);
  s.colors[COLOR_TAGG] = orDefault(r.bAttrTagG, 0x1F);
  s.colors[COLOR_BAR] = r.bAttrBar;
  s.colors[COLOR_MENU] = orDefault(r.bAttrMenu, 0x3E);
  s.colors[COLOR_HISTORY] = orDefault(r.bAttrHistory, 0x3E);
  s.colors[COLOR_FRAMES] = r.bAttrFrames;
  s.colors[COLOR_GLOBAL] = r.bAttrGlobal;
  s.colors[COLOR_NORMAL] = r.bAttrNormal;
  s.colors[COLOR_SPARE] = r.bUnused25;
  if (version > '2') {
    // The fallbacks here use the normal and bar colours, so those must be assigned first.
    s.colors[COLOR_DIRECTORY] = orDefault(r.bAttrDirectory, s.colors[COLOR_NORMAL]);
    s.colors[COLOR_VHITO] = orDefault(r.bAttrVHitO, s.colors[COLOR_BAR]);
    s.colors[COLOR_VHITC] = orDefault(r.bAttrVHitC, 0x3F);
    s.colors[COLOR_BROWSE] = orDefault(r.bAttrBrowse, s.colors[COLOR_BAR]);
  } else {
    // Up to version '2' the browse colour follows the bar, in the record too, so that a save
    // writes it. The directory and hit colours keep the defaults the caller put in.
    s.colors[COLOR_BROWSE] = r.bAttrBrowse = s.colors[COLOR_BAR];
  }
}

// Values out of their range after reading, whatever the file was.
void checkValues(CONFIGREC& r) {
  // Widths from 80 to 95 are raised to 96; values outside that range pass unchanged.
  if (r.wCols >= 80 && r.wCols <= 95) r.wCols = 96;
  if (r.wDateFormat > 5) r.wDateFormat = 0;
  if (r.bOverrideAttribs > 3) r.bOverrideAttribs = 0;
  if (r.bDateProtection > 3) r.bDateProtection = 0;
  if (r.bPruneConfirm > 2) r.bPruneConfirm = 0;
  if (r.bNoArchiveOnRename > 2) r.bNoArchiveOnRename = 0;
  if (r.bUnused2C > 3) r.bUnused2C = 0;
  if (r.bNoMatchWindowAccess > 2) r.bNoMatchWindowAccess = 0;
  if (r.bEmptyWindowAccess > 2) r.bEmptyWindowAccess = 0;
  // Comes after both range checks: with 2 for the empty window and 7 for no match, the 7 first
  // becomes 0 and then the 2 does too.
  if (r.bEmptyWindowAccess > r.bNoMatchWindowAccess) r.bEmptyWindowAccess = r.bNoMatchWindowAccess;
  if (r.bSearchHitOffset > 100) r.bSearchHitOffset = 0;
  if (r.bWindowSizing > 2) r.bWindowSizing = 0;
  if (r.bCmpSize > 3) r.bCmpSize = 0;
}

// Upgrades by version: `version` is 0 for a missing file or one of the wrong kind.
void upgrade(CONFIGREC& r, BYTE version) {
  // Version 0 is below every version character, so a missing file goes through all the resets.
  auto below = [version](char v) { return version < BYTE(v); };
  if (below('9')) r.bErrorTimeout = 0;
  if (!r.cErrorDefault) r.cErrorDefault = 'C';
  if (!r.cSearchErrorDefault) r.cSearchErrorDefault = 'C';
  if (r.fErrorLog > 2) r.fErrorLog = 0;
  if (r.fLogRetries > 1) r.fLogRetries = 0;
  if (r.bAutoRefresh > 2) r.bAutoRefresh = 2;
  if (below('<')) {
    r.fTreespecTabNavigates = r.fSwapTab = 0;
    r.bCmpIdentical = 0;
    r.fCmpUnique = r.fCmpNewer = 1;
    r.fCmpOlder = r.bCmpBinary = 0;
    r.bCmpCaseInsensitive = 1;
    r.bCmpRemembered = r.bSplitStats = r.fHistoryBookmarks = r.bCmpSize = 0;
    r.fTrailingQuestionExact = r.fRightClickTags = 0;
  }
  if (below('>')) r.bSearchHitOffset = 0;
  if (below('?')) {
    r.fEbcdic = 0;
    r.bUnused7D = 0;
    r.wSyntaxLimit = 0;
  }
  // Zero stands for no limit given, whether read from the file or just cleared above, and becomes
  // 200.
  if (r.wSyntaxLimit == 0) r.wSyntaxLimit = 200;
}

std::u16string envText(const char16_t* name) {
  WCHAR value[1025] = {};
  DWORD n = GetEnvironmentVariableW(name, value, 1024);
  // A value that does not fit makes the call return the size it needs, which is over the limit;
  // such a variable counts as unset.
  return n > 0 && n < 1024 ? std::u16string(value, n) : std::u16string();
}

std::u16string withBackslash(std::u16string folder) {
  // An empty folder stays empty; a lone backslash would mean the root.
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder;
}

// The folders of a search path variable (host paths separated by ':').
std::vector<std::u16string> searchFolders(const char16_t* variable) {
  std::vector<std::u16string> folders;
  std::string host = wideToUtf8(envText(variable));
  size_t at = 0;
  while (at <= host.size()) {
    size_t end = host.find(':', at);
    // The last folder has no ':' after it. Empty parts are skipped, so "/a::/b" gives two folders.
    if (end == std::string::npos) end = host.size();
    if (end > at) folders.push_back(withBackslash(hostToDrivePath(host.substr(at, end - at))));
    at = end + 1;
  }
  return folders;
}

// A path argument in host form ("/home/...") is taken to the program's drive form.
std::u16string drivePathOf(const std::u16string& argument) {
  if (!argument.empty() && argument[0] == u'/') return hostToDrivePath(wideToUtf8(argument));
  return argument;
}

}  // namespace

// Gives direct access to the record's bytes by file offset; the offset must lie inside the record,
// as nothing checks it.
BYTE& cfgByte(CONFIGREC& rec, WORD offset) { return reinterpret_cast<BYTE*>(&rec)[offset]; }

BYTE cfgByte(const CONFIGREC& rec, WORD offset) { return reinterpret_cast<const BYTE*>(&rec)[offset]; }

WORD cfgWord(const CONFIGREC& rec, WORD offset) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&rec) + offset;
  // Low byte first, whatever the alignment: the bytes 0x2C 0x01 give 300.
  return WORD(p[0] | p[1] << 8);
}

void cfgSetWord(CONFIGREC& rec, WORD offset, WORD value) {
  BYTE* p = reinterpret_cast<BYTE*>(&rec) + offset;
  p[0] = BYTE(value);
  p[1] = BYTE(value >> 8);
}

bool cfgUnderProgramFiles(const std::u16string& folder) {
  WCHAR programs[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, 0, programs) != S_OK) return false;
  std::u16string root(programs);
  // Cutting at " (" turns "C:\Program Files (x86)" into "C:\Program Files", which is a prefix of
  // both program folders.
  root = root.substr(0, root.find(u" ("));
  // An empty root would match every folder.
  if (root.empty()) return false;
  return folder.size() >= root.size() && _wcsnicmp(folder.c_str(), root.c_str(), root.size()) == 0;
}

void cfgInitFolders() {
  WCHAR buffer[PATH_BUFFER_CHARS] = {};
  DWORD n = GetCurrentDirectoryW(QDR_MAX_PATH, buffer);
  gCfg.currentDir = std::u16string(buffer, n < 1024 ? n : 0);
  // A drive root such as "C:\" has three characters and already ends in a backslash; longer paths
  // come without one.
  if (gCfg.currentDir.size() > 3) gCfg.currentDir += u'\\';
  // This variable takes precedence over the folder the program was started from.
  std::u16string home = envText(u"#QTHome");
  if (!home.empty()) {
    gCfg.homeDir = withBackslash(home);
  } else {
    n = GetModuleFileNameW(nullptr, buffer, QDR_MAX_PATH);
    std::u16string program(buffer, n < 1024 ? n : 0);
    size_t slash = program.rfind(u'\\');
    gCfg.homeDir = slash == std::u16string::npos ? gCfg.currentDir : program.substr(0, slash + 1);
  }
  // QDR64 keeps its data in the same folder when it is installed under the programs folder.
  WCHAR appData[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, appData) == S_OK && appData[0])
    gCfg.profileDir = withBackslash(appData) + u"quadrell\\";
  // Needs both folders, so it comes last. Without a profile folder it stays false and the home
  // folder is used.
  gCfg.homeUnderPrograms = !gCfg.profileDir.empty() && cfgUnderProgramFiles(gCfg.homeDir);
}

// Fills `s` from the file's bytes; `present` is false when there was no file to read. It works
// through the shared gConfig, whose former contents are lost.
void cfgApplyIniBytes(std::span<const BYTE> bytes, bool present, CfgState& s) {
  // The shared codec reads the record over one that holds the default colours and zeros, and
  // the strings the version has; the editor's own defaults, upgrades and checks follow.
  CONFIGREC start{};
  for (int i = 0; i < CFG_COLOR_COUNT; ++i) cfgByte(start, kCfgColorOffsets[i]) = kCfgDefaultColors[i];
  // Must come before the decoding, so that options a short file lacks keep these values.
  SetConfigRecord(start);
  SettingsProblems problems;
  INIDECODED d = DecodeIniBytes(bytes, present, 0, u"QDR.INI", &problems);
  CONFIGREC& r = s.edit.rec;
  r = gConfig;
  s.edit.strings = {};
  s.needsUpgrade = false;
  s.problem.clear();
  for (int i = 0; i < CFG_COLOR_COUNT; ++i) s.colors[size_t(i)] = kCfgDefaultColors[i];
  // From here on, 0 stands for a missing file as well as one of the wrong kind.
  BYTE version = d.good ? d.version : 0;
  // A missing file gets no message here; cfgLoadIni adds one when the path was given by the user.
  if (present && !d.good)
    s.problem = "is not an option file: the defaults are shown; F3 replaces it";
  else if (d.good && !d.whole)
    s.problem = "is cut short: options it lacks have their defaults";
  else if (d.good && !problems.empty())
    s.problem = "is cut short: the missing program strings are empty";
  if (d.good) {
    if (version < '4') r.bCopyAttribModes = 2;
    s.needsUpgrade = version < kCurrentVersion;
    colorsFromRecord(s, version);
    // Older versions have fewer strings; the others stay empty from the reset above.
    for (int i = 0; i < d.nStrings; ++i) s.edit.strings[size_t(i)] = d.strings[i];
  } else {
    // A missing file or one of another kind: the editor's defaults, the default colours.
    for (const FieldDefault& fd : kFieldDefaults) {
      if (fd.width == 2)
        cfgSetWord(r, fd.offset, fd.value);
      else
        cfgByte(r, fd.offset) = BYTE(fd.value);
    }
    for (int i = 0; i < CFG_COLOR_COUNT; ++i) cfgByte(r, kCfgColorOffsets[i]) = kCfgDefaultColors[i];
  }
  upgrade(r, version);
  // Files before version '2' have no strings after the record; their program names sit in fixed
  // fields inside it.
  if (version < '2') {
    s.edit.strings[STR_EDITOR] = fieldText(r.szLegacyEditor);
    s.edit.strings[STR_VIEWER] = fieldText(r.szLegacyViewer);
    s.edit.strings[STR_ALT_VIEWER] = fieldText(r.achLegacyAltViewer);
    r.bOverrideAttribs = r.bNoArchiveOnRename = r.bUnused2C = 0;
  }
  checkValues(r);
  // The copy is taken before the version is raised, so an older file already differs from the
  // edited record and cfgConfirmExit asks even when the user changed nothing.
  s.loaded = s.edit;
  r.bVersion = kCurrentVersion;
  gCfgEditAttr = s.colors[COLOR_NORMAL];
}

void cfgLoadIni(const std::u16string& pathArgument) {
  std::vector<BYTE> bytes;
  gCfg.iniPath.clear();
  if (!pathArgument.empty()) {
    // The file named on the command line is the one edited: when it does not exist yet it starts
    // from the defaults and saving creates it there, never in a file found elsewhere.
    gCfg.iniPath = drivePathOf(pathArgument);
    // A file that cannot be read still goes through cfgApplyIniBytes to get the defaults. The
    // message must be set afterwards, because that call clears it.
    bool present = ReadSettingsFile(gCfg.iniPath.c_str(), &bytes, INI_MAX_BYTES);
    cfgApplyIniBytes(bytes, present, gCfg);
    if (!present)
      gCfg.problem = GetFileAttributesW(gCfg.iniPath.c_str()) == INVALID_FILE_ATTRIBUTES
                         ? "does not exist yet: the defaults are shown; F3 creates it"
                         : "cannot be read: the defaults are shown; F3 replaces it";
    SetConsoleTitleW(gCfg.iniPath.c_str());
    return;
  }
  std::vector<std::u16string> candidates;
  // Candidates in order of preference: the current folder, the profile or home folder, then the
  // folders of DPATH and PATH. The current folder is left out when it is under the programs
  // folder.
  if (!cfgUnderProgramFiles(gCfg.currentDir)) candidates.push_back(gCfg.currentDir + u"QDR.INI");
  candidates.push_back((gCfg.homeUnderPrograms ? gCfg.profileDir : gCfg.homeDir) + u"QDR.INI");
  for (const char16_t* variable : {u"DPATH", u"PATH"})
    for (const std::u16string& folder : searchFolders(variable)) candidates.push_back(folder + u"QDR.INI");
  for (const std::u16string& path : candidates) {
    // The first file that can be read wins. When none can, iniPath stays empty and cfgSavePath
    // picks the place for a new file.
    if (ReadSettingsFile(path.c_str(), &bytes, INI_MAX_BYTES)) {
      gCfg.iniPath = path;
      break;
    }
  }
  cfgApplyIniBytes(bytes, !gCfg.iniPath.empty(), gCfg);
  if (!gCfg.iniPath.empty()) SetConsoleTitleW(gCfg.iniPath.c_str());
}

// Changes the edited record itself and returns a reference to it, not a copy.
const CONFIGREC& cfgRecordToSave(CfgOptions& options) {
  CONFIGREC& r = options.rec;
  r.achMagic[0] = 'Q';
  r.achMagic[1] = 'T';
  r.bVersion = kCurrentVersion;
  // The names an old file kept in these fields were copied to the strings on loading, so clearing
  // them loses nothing there.
  std::memset(r.achLegacyAltViewer, 0, sizeof r.achLegacyAltViewer);
  std::memset(r.szLegacyViewer, 0, sizeof r.szLegacyViewer);
  std::memset(r.szLegacyEditor, 0, sizeof r.szLegacyEditor);
  return r;
}

std::u16string cfgSavePath() {
  if (gCfg.iniPath.empty()) return (gCfg.homeUnderPrograms ? gCfg.profileDir : gCfg.homeDir) + u"QDR.INI";
  // Under the programs folder the user's file goes to the profile folder instead.
  if (!gCfg.profileDir.empty() && cfgUnderProgramFiles(gCfg.iniPath)) return gCfg.profileDir + u"QDR.INI";
  return gCfg.iniPath;
}

bool cfgSaveIni() {
  std::u16string path = cfgSavePath();
  // The second test is needed because an empty profile folder is a prefix of any path. The folder
  // is created without its trailing backslash.
  if (path.rfind(gCfg.profileDir, 0) == 0 && !gCfg.profileDir.empty())
    (void)CreateDirectoryW(gCfg.profileDir.substr(0, gCfg.profileDir.size() - 1).c_str(), nullptr);  // may exist
  if (WriteIniFile(path.c_str(), cfgRecordToSave(gCfg.edit), gCfg.edit.strings) == ERROR_SUCCESS) {
    // Updated on success alone, so after a save that went to the profile folder the next one goes
    // there too.
    gCfg.iniPath = path;
    return true;
  }
  CfgRect saved = cfgSaveRect(33, 33, CFG_COLS - 1);
  cfgFillBox(33, 0, 33, CFG_COLS - 1, CFG_PLAIN);
  // The path's end when it does not fit before the key.
  std::u16string shown = path.size() > 44 ? u"..." + path.substr(path.size() - 41) : path;
  cfgPutWideText(33, 1, u"[" + shown + u"] could not be saved!", CFG_PLAIN);
  cfgPutLabels(33, {{69, "Esc", CFG_BRIGHT}, {73, "Cancel", CFG_PLAIN}});
  cfgBeep();
  cfgGetKey();
  cfgRestoreRect(saved);
  return false;
}

// Returns F3 to save and leave, Esc to leave without saving, and 0 to stay; the caller does the
// saving. With row 33 it returns Esc at once when nothing differs from what was loaded, while any
// other row makes it ask regardless.
int cfgConfirmExit(int row) {
  if (row == 33 && std::memcmp(&gCfg.edit.rec, &gCfg.loaded.rec, sizeof(CONFIGREC)) == 0 &&
      gCfg.edit.strings == gCfg.loaded.strings)
    return cfgkey::Esc;
  CfgRect saved = cfgSaveRect(row, 33, CFG_COLS - 1);
  cfgFillBox(row, 0, 33, CFG_COLS - 1, CFG_PLAIN);
  if (gCfg.needsUpgrade)
    cfgPutLabels(33, {{1, "Configuration file needs upgrading!", CFG_PLAIN}, {44, "F3", CFG_BRIGHT},
                      {47, "Upgrade & exit", CFG_PLAIN}});
  else
    cfgPutLabels(33, {{1, "You have unsaved changes!", CFG_PLAIN}, {47, "F3", CFG_BRIGHT},
                      {50, "Save & exit", CFG_PLAIN}});
  cfgPutLabels(33, {{63, "Q", CFG_BRIGHT}, {64, "uit", CFG_PLAIN}, {69, "Esc", CFG_BRIGHT}, {73, "Cancel", CFG_PLAIN}});
  int answer = -1;
  // The user's Esc means stay and gives 0, while Q gives the Esc code. Keys that are not offered
  // are ignored.
  while (answer < 0) {
    CFGKEY key = cfgGetKeyUpper(true);
    if (key == cfgkey::F3)
      answer = cfgkey::F3;
    else if (key == 'Q')
      answer = cfgkey::Esc;
    else if (key == cfgkey::Esc || key == 0)
      answer = 0;
  }
  cfgRestoreRect(saved);
  return answer;
}
