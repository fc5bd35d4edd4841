// The option record and its file QDR.INI: a 280-byte record followed by up to seven
// length-prefixed 8-bit command strings. The record stays in gConfig for the whole run and is
// read in place by offset. This is the file's codec, shared by the program and the option editor:
// DecodeIniBytes reads a file's bytes into gConfig, brings older versions up to date, fills
// defaults for a missing or foreign file and clamps values; EncodeIniBytes and WriteIniFile write
// it back. Applying the options to the running program is the reader's work above (core).
//
// Problems in the settings files (a foreign or damaged file, a line that cannot be read) never
// stop the program: what cannot be read keeps its default, and the problem is collected with its
// file and line for the reader to show.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// The record as stored (little-endian). Booleans are 0 or non-zero.
struct CONFIGREC {
  char achMagic[2];  // "QT"
  BYTE bVersion;     // '2' to '?', compared as a byte
  BYTE bZero;
  WORD wRows;  // 25-200; 0x7FFF current size; 0 largest; 1-24 largest + n; 65536 - n largest - n
  WORD wLogMethod;
  WORD wDateFormat;
  BYTE bScrollChar;  // 176 selects block glyphs
  BYTE fPrintHeaders;
  BYTE fTime12;
  BYTE bNoRootFiles;  // 0 log the files of the disk root
  BYTE fEnterViews;
  BYTE fSpaceInvertsTag;
  BYTE bRecycleBin;  // 0 none, 1 delete, 2 prune, 3 both
  BYTE fConfirmQuit;
  BYTE fLeadingDotStar;
  BYTE fColumnLines;
  BYTE bFixedBar;
  BYTE bPruneConfirm;
  BYTE fInclusiveCompare;  // "<" and ">" include the date or size
  BYTE fSkipPathSort;
  BYTE fBriefHeadings;
  BYTE bHideDirs;
  BYTE fAtOmitsHistory;
  BYTE bOverrideAttribs;
  BYTE bDateProtection;
  BYTE fHighlightDefault;
  BYTE fTrailingStarAll;  // a trailing "*" without "." means "*.*"
  BYTE fNoEditReadOnly;
  BYTE bAttrNormal;
  BYTE bAttrFrames;
  BYTE bAttrBar;
  char cThousands;
  BYTE bAttrGlobal;
  BYTE bUnused25;
  BYTE bAttrTagN;
  BYTE bAttrTagG;
  BYTE fLongTags;
  BYTE bAttrMenu;
  BYTE bAttrHistory;
  BYTE bNoArchiveOnRename;  // 0 sets +A, 2 does not
  BYTE bUnused2C;
  BYTE fHistoryWraps;
  BYTE fHistoryOneChar;
  BYTE bAttrDirectory;
  BYTE bAttrVHitO;
  BYTE bAttrVHitC;
  BYTE bUnused32;
  BYTE bTabCaseMode;
  BYTE bNoModeDetection;
  BYTE fCondensedTree;
  BYTE bSearchSkipHit;
  BYTE fRestoreAfterCtrl;
  BYTE fKeepFilePosition;
  BYTE fKeepLastView;
  BYTE bEmptyWindowAccess;
  BYTE fSpellSearch;
  BYTE fReassignPlusMinus;
  BYTE fReassignLessGreater;
  BYTE fReassignBrackets;
  BYTE bUnused3F;
  BYTE bAutoRefresh;  // 0 always, 1 no, 2 after a write
  BYTE fRestoreAfterSort;
  BYTE bNoEmptyTargetPrompt;
  BYTE fShowEditPrompt;
  BYTE bSearchHitOffset;  // percent, 0-100
  BYTE fErrorLog;
  BYTE fLogRetries;
  BYTE bWindowSizing;
  BYTE fPromptOnCompletion;
  BYTE bAttrBrowse;
  char achLegacyAltViewer[28];  // versions '1' and earlier
  BYTE bRefreshOnTab;
  BYTE fSplitSortDifferent;
  BYTE fEbcdic;
  BYTE fTreespecTabNavigates;
  BYTE fSwapTab;
  BYTE bCmpIdentical;
  BYTE fCmpUnique;
  BYTE fCmpNewer;
  BYTE fCmpOlder;
  BYTE bCmpBinary;
  BYTE bCmpCaseInsensitive;
  BYTE bCmpRemembered;
  BYTE bSplitStats;
  BYTE fHistoryBookmarks;
  BYTE bErrorTimeout;
  char cErrorDefault;
  char cSearchErrorDefault;
  BYTE bCmpSize;
  BYTE fTreeSortByNumber;
  BYTE fTrailingQuestionExact;
  BYTE fRightClickTags;
  BYTE fF5Refreshes;
  BYTE fOwnTimeZone;
  BYTE bUnused7D;
  WORD wSyntaxLimit;
  char szLegacyEditor[55];  // versions '1' and earlier
  char szLegacyViewer[64];
  BYTE fViewFromCurrent;
  BYTE fMenuCloses;
  BYTE fExecuteCloses;
  BYTE fPartialUntag;
  BYTE fFilePagingLikeTree;
  BYTE bCopyAttribModes;
  BYTE fCtrlUpDownTags;
  BYTE fNoFileColours;
  BYTE fBookmarksWrap;
  WORD wCols;  // 96-1024; 80-95 read as 96; codes as for rows
  BYTE fSwapLogKeys;
  BYTE fRestoreAfterF3;
  BYTE bArchiveListOutput;
  BYTE bNoMatchWindowAccess;
  BYTE fKiloIs1000;
  BYTE bRefreshOnEnter;
  BYTE fIgnoreHour;
  BYTE fIgnoreTwoSeconds;
  BYTE fAnsiSort;
  BYTE fF2F11Everywhere;
  BYTE bRefreshOnExit;
  BYTE bDefaultPathMode;
  BYTE fRelativeAfterCompare;
  BYTE bUnused10F;
  WORD wFileDisplay;
  WORD wSortMethod;
  WORD wSortOrder;
  BYTE bDirEntersSmall;  // 0: Enter on a directory bypasses the small file window
  BYTE bUnused117;
};
static_assert(sizeof(CONFIGREC) == 280);
static_assert(offsetof(CONFIGREC, wRows) == 0x04 && offsetof(CONFIGREC, bScrollChar) == 0x0A);
static_assert(offsetof(CONFIGREC, bAttrNormal) == 0x20 && offsetof(CONFIGREC, bAttrHistory) == 0x2A);
static_assert(offsetof(CONFIGREC, bAutoRefresh) == 0x40 && offsetof(CONFIGREC, bAttrBrowse) == 0x49);
static_assert(offsetof(CONFIGREC, bRefreshOnTab) == 0x66 && offsetof(CONFIGREC, bSplitStats) == 0x72);
static_assert(offsetof(CONFIGREC, fTreeSortByNumber) == 0x78 && offsetof(CONFIGREC, wSyntaxLimit) == 0x7E);
static_assert(offsetof(CONFIGREC, szLegacyEditor) == 0x80 && offsetof(CONFIGREC, szLegacyViewer) == 0xB7);
static_assert(offsetof(CONFIGREC, fViewFromCurrent) == 0xF7 && offsetof(CONFIGREC, bCopyAttribModes) == 0xFC);
static_assert(offsetof(CONFIGREC, wCols) == 0x100 && offsetof(CONFIGREC, fAnsiSort) == 0x10A);
static_assert(offsetof(CONFIGREC, wFileDisplay) == 0x110 && offsetof(CONFIGREC, bDirEntersSmall) == 0x116);

// Only this module writes the record: the option editor starts it from its own defaults
// (SetConfigRecord), a log that must leave the root's files alone or read them says so for its
// length (RootFilesScope), the copy prompt keeps its attribute toggles (RememberCopyAttribModes).
extern CONFIGREC gConfig;

// Puts `record` in force as the option record; a file decoded next is read over it.
void SetConfigRecord(const CONFIGREC& record);
// The attribute toggles of the copy prompt, the default of its next showing (bCopyAttribModes).
void RememberCopyAttribModes(BYTE modes);
// Logs in the scope read the disk root's files (noRootFiles 0) or leave them out (1), whatever
// the options say; the option comes back when the scope ends.
class RootFilesScope {
 public:
  explicit RootFilesScope(BYTE noRootFiles);
  RootFilesScope(const RootFilesScope&) = delete;
  RootFilesScope& operator=(const RootFilesScope&) = delete;
  ~RootFilesScope();

 private:
  BYTE saved_;
};

// A problem found in a settings file: the file, the line (0 when the file has no lines) and what
// was wrong.
struct SettingsProblem {
  std::u16string file;
  int line;
  std::u16string text;
};
using SettingsProblems = std::vector<SettingsProblem>;

// Reads a whole settings file (at most `limit` bytes); false when it cannot be opened.
[[nodiscard]] bool ReadSettingsFile(const WCHAR* path, std::vector<BYTE>* bytes, size_t limit);

// The most bytes an option file holds: the record and seven strings of up to 255 bytes.
constexpr size_t INI_MAX_BYTES = sizeof(CONFIGREC) + 7 * 256;
constexpr int INI_STRINGS = 7;

// What DecodeIniBytes found besides the record: whether the file was present and began with "QT",
// whether the whole record was there, its version byte, and the command strings the version has
// (editor, second editor, viewer, second viewer, compare, second compare, tools folder).
struct INIDECODED {
  bool present;
  bool good;
  bool whole;
  BYTE version;
  int nStrings;
  std::string strings[INI_STRINGS];
};

// The strings a record of this version carries after it: none before '2', four before '5', six
// before ':', else seven.
int IniStringCount(BYTE version);
// Reads `count` length-prefixed strings from the file's bytes after the record; false when the
// bytes end inside one (the strings read whole are kept, the others left as they were).
[[nodiscard]] bool DecodeIniStrings(std::span<const BYTE> fileBytes, int count, std::string* out);

// Whether a record version is older than `limit` (versions are compared as bytes, '2' to '?').
inline bool IniVersionBelow(BYTE version, char limit) { return version < BYTE(limit); }

// Reads an option file's bytes (`present` false for a missing file) into gConfig: a foreign or
// missing file gives the defaults, a short one keeps what it lacks from the defaults (at start-up)
// or the previous values; older versions are brought up to date and values clamped. Problems are
// named with `fileName`.
INIDECODED DecodeIniBytes(std::span<const BYTE> bytes, bool present, int startUp, const WCHAR* fileName,
                          SettingsProblems* problems);
// The file's bytes for a record and its strings (at most 255 bytes each; INI_STRINGS of them).
std::vector<BYTE> EncodeIniBytes(const CONFIGREC& record, std::span<const std::string> strings);
// Writes the file through a work file renamed over the old one (ReplaceFileBytes, settings/savefile.h);
// a Windows error code, 0 on success.
[[nodiscard]] DWORD WriteIniFile(const WCHAR* path, const CONFIGREC& record, std::span<const std::string> strings);
