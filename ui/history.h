// The command history: one list of answers per history kind, the flag prefix of search entries,
// the history file QDR.HST with the exit batch files, the history window and the settings of other
// windows that QDR.HST remembers (the toggles).
//
// Invariants: an entry is a heap string whose first character is its mark (' ' unmarked, U+25A0
// marked, 'A'..'Z' or '0'..'9' a bookmark, which is also a mark) followed by its text; index 0 of
// a list is the newest entry; a list holds at most 64 unmarked entries plus any number of marked
// ones. The lists are changed only by the main thread, under gcsHistory, and read by another
// thread only under it.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/wintypes.h"

// ---- History kinds (every prompt passes one to the line editor) ----
constexpr WORD HIST_NONE = 0;  // a field without a history
constexpr WORD HIST_ATTRIB = 1;
constexpr WORD HIST_VOLNAME = 2;
constexpr WORD HIST_PAGELINES = 3;
constexpr WORD HIST_TREESPEC_EDIT = 4;
constexpr WORD HIST_ARCCMD = 5;
constexpr WORD HIST_ARCNAME = 6;
constexpr WORD HIST_BATCHMASK = 7;
constexpr WORD HIST_BATCHNAME = 8;
constexpr WORD HIST_FILEPOS = 9;
constexpr WORD HIST_DIRPOS = 10;
constexpr WORD HIST_DIRNAME = 11;
constexpr WORD HIST_DESTPATH = 12;
constexpr WORD HIST_LINKDEST = 13;
constexpr WORD HIST_DATETIME = 14;
constexpr WORD HIST_FILENAME = 15;
constexpr WORD HIST_FILESPEC = 16;
constexpr WORD HIST_BATCHLINE = 17;
constexpr WORD HIST_MENUITEM = 18;
constexpr WORD HIST_MENUVAR = 19;
constexpr WORD HIST_MENUSECRET = 20;  // a masked menu-script answer: kept nowhere
constexpr WORD HIST_MENULINE = 21;
constexpr WORD HIST_OFFSET = 22;
constexpr WORD HIST_PRINTER = 23;
constexpr WORD HIST_SEARCH = 24;
constexpr WORD HIST_TREESPEC = 25;
constexpr WORD HIST_FOLDERS = 26;
constexpr WORD HIST_COMPARE = 27;
constexpr WORD HIST_SAVEFILE = 28;
constexpr WORD HIST_TARGET = 29;
constexpr WORD HIST_EXECUTE = 30;
constexpr WORD HIST_DRIVES = 31;
constexpr WORD HIST_ASSIST = 32;
constexpr WORD HIST_MENUFILE = 33;
constexpr WORD HIST_DATEADJUST = 34;
constexpr WORD HIST_MACRO = 35;
constexpr WORD HIST_REPEAT = 36;
constexpr WORD HIST_TREESEARCH = 37;
constexpr WORD HIST_QLIST = 38;
constexpr WORD HIST_MACROFILE = 39;
constexpr WORD HIST_FILESEARCH = 40;
constexpr WORD HIST_QLOG = 41;
constexpr WORD HIST_DIRPATHS = 43;
constexpr WORD HIST_TOLERANCE = 44;
constexpr WORD HIST_LOGFILE = 45;
constexpr WORD HIST_DIRSPEC = 46;
constexpr WORD HIST_FTPSITE = 47;

constexpr WCHAR HIST_MARK_NONE = u' ';
constexpr WCHAR HIST_MARK_INS = 0x25A0;
// Unmarked entries a list keeps before the oldest is dropped.
constexpr WORD HIST_MAX_UNMARKED = 64;
// Entries a list holds at most, marked ones included: the most its 16-bit count can tell.
constexpr WORD HIST_MAX_ENTRIES = 0xFFFF;
// Longest entry text the file, the labels and the search prefix handle.
constexpr size_t HIST_MAX_TEXT = 1024;

// One list: items[0 .. n-1], index 0 the newest; nLines counts the QDR.HST lines of the list's
// code seen by the first reading pass.
struct HISTLIST {
  WCHAR** items;
  WORD n;
  WORD nLines;
  WORD nCapacity;
};

// Number of lists that QDR.HST keeps.
constexpr int HIST_SAVED_LISTS = 38;
// The saved lists in the order QDR.HST writes them (before and after the directory-path lines).
extern HISTLIST gaHistLists[HIST_SAVED_LISTS];
// Lists that are never saved: the directory paths (10 slots), the drive picker (30) and the
// special folders (17).
extern HISTLIST gHistDirPaths;
extern HISTLIST gHistDrives;
extern HISTLIST gHistFolders;

// Guards every list and entry; the main thread holds it while it changes them, another thread
// while it reads them.
extern std::recursive_timed_mutex gcsHistory;

// The list of a kind (kinds 26, 31 and 43 give the picker lists), or null for a kind without one.
HISTLIST* histListOfKind(WORD kind);
// The two-letter QDR.HST code of a saved list.
const char* histListCode(const HISTLIST* list);

void histAddItem(WORD kind, const WCHAR* text);
void histFreeAll();
void histFreeList(HISTLIST* list);
// Sort codes 1138 text ascending, 1139 text descending, 1140 mark ascending, 1141 mark descending.
void histSortAll(int sortCode);
// qsort comparator over entry pointers, by gbHistSortMode.
int histCompareEntries(const void* a, const void* b);
void histDeleteUnmarked(HISTLIST* list);
int histCompareDateItems(const WCHAR* newText, const WCHAR* stored);
bool histKindHasLabels(WORD kind);
// `label` receives at most 20 characters and the terminator.
void histGetItemLabel(WORD kind, const WCHAR* text, WCHAR* label);
int histFindLabel(WORD kind, const WCHAR* filter, WCHAR* label);
void histRemoveFtpSite(const WCHAR* site);
// Appends a new entry (mark and text) to a list's end; used by the file reader and the pickers.
// False (nothing added) when the list already holds HIST_MAX_ENTRIES entries.
bool histAppendEntry(HISTLIST* list, WCHAR mark, const WCHAR* text, size_t length);
// A new heap entry of mark and text.
[[nodiscard]] WCHAR* histNewEntry(WCHAR mark, const WCHAR* text, size_t length);

// An entry that is being freed (replacement null) or replaced: the history window's saved order
// follows it. Called under gcsHistory by every operation that frees an entry.
void histForgetEntry(const WCHAR* entry, WCHAR* replacement);
void histFreeEntry(WCHAR* entry);
// Frees a list's oldest entries (its first) until it holds at most `most`.
void histKeepNewest(HISTLIST* list, int most);

// The comparator mode of the sort: 0 none, 1 text ascending, 2 text descending, 3 mark ascending,
// 4 mark descending.
extern BYTE gbHistSortMode;
// The variable name of the menu-script prompt being answered (at most 255 characters; set by the
// menu script generator); kind-19 entries are stored as name=answer.
extern WCHAR gszMenuVarName[256];
void histSetMenuVarName(const WCHAR* name);

// ---- Search entries (kind 24): a mode character U+FDD0 + flags, an optional label between two
// U+FFFE, then the search text. Flags: 0x01 And/or, 0x06 the search-for value, 0x08 the value
// is present, 0x10 regular expression.
constexpr WCHAR HIST_MODE_BASE = 0xFDD0;
constexpr WCHAR HIST_LABEL_MARK = 0xFFFE;
inline bool histIsModeChar(WCHAR c) { return c >= 0xFDD0 && c <= 0xFDEF; }

// The search prompts' mode, 0 plain, 1 And/or, 2 regular expression: set through histSetSearchMode
// and stepped by histNextSearchMode; histLeaveRegexMode takes a regular expression back to plain
// text (a hex search has none).
extern BYTE gbSearchMode;
void histSetSearchMode(BYTE mode);
void histLeaveRegexMode();
// Whether regular expressions can be used: set by the regular-expression engine (core/regex.h) when
// it binds the PCRE2 libraries at start; the search modes skip mode 2 without it.
extern int gfRegexAvailable;
void histSetRegexAvailable(int available);
extern BYTE gbSearchFor;   // 0-3, the search-for choice of the prompts (histSetSearchFor)
void histSetSearchFor(BYTE searchFor);

const WCHAR* histSkipItemPrefix(const WCHAR* text);
void histCopySearchLabel(const WCHAR* text, WCHAR* label);
const char* histSearchModeLabel();
void histNextSearchMode(int flag);
void histStripSearchLabel(WCHAR* text, int pad);
// Takes the search modes of a text's mode prefix (with `takeModes` also for a blank text) and
// strips the prefix and label; true when gbSearchMode or gbSearchFor changed, which the prompt
// shows.
bool histApplySearchPrefix(WCHAR* text, int takeModes, int pad);
void histAddSearchItem(const WCHAR* text);

// ---- What the history file (core/histfile.h) and the history window share ----
// The directory that was current when QDR.HST was last written (its "PN=" line): set by the
// history file as it reads and writes that line, emptied once start-up has used it.
extern WCHAR gszLastDirectory[PATH_BUFFER_CHARS];
void histSetLastDirectory(const WCHAR* path);
// Set while the close-time work of a console close runs: a failed save is then not reported.
extern std::atomic<int> gfHistClosing;

// What the history window asks of the layers above it, set whole at start by InstallCommandHooks
// (commands/commandhooks.h): save QDR.HST now (F3), free the lists and read it again (F4), rebuild
// the drive picker's list (its F3), and forget a path of the directory ring when its entry is
// deleted. Unset, the keys do nothing.
struct HISTHOOKS {
  void (*saveFile)();
  void (*reloadFile)();
  void (*refreshDrives)();
  void (*forgetRingPath)(const WCHAR* path);
};
extern HISTHOOKS gHistHooks;

// ---- Toggles: settings of other windows kept in the last line of QDR.HST, one record that the
// history file's reader fills whole. Each field belongs to the window that uses it and changes it as
// the user toggles; the record lives here so that the dependencies point down (the divider value
// lives with the screen). All start at 0 until QDR.HST (or its defaults) is read. ----
struct HISTTOGGLES {
  BYTE fRecycleDeletes = 0;       // deletions go to the Recycle Bin
  BYTE bCmpListIdentical = 0;     // file-list compare: 0 no, 1 date and size, 2 date, 3 size, 4 name
  BYTE fCmpListUnique = 0, fCmpListNewer = 0, fCmpListOlder = 0, fCmpListNoCase = 0;
  BYTE bCmpListBinary = 0;        // 0 no, 1 same, 2 differ
  BYTE bCmpListSize = 0;          // 0 none, 1 differ, 2 smaller, 3 larger
  BYTE bCmpBranchIdentical = 0, fCmpBranchUnique = 0, fCmpBranchNewer = 0, fCmpBranchOlder = 0;
  BYTE bCmpBranchBinary = 0, fCmpBranchNoCase = 0, bCmpBranchSize = 0;
  BYTE bMaskCaseName = 0, bMaskCaseExt = 0;  // case change of masks: 0 none, 1 upper, 2 lower, 3 words
  BYTE bViewTabWidth = 0;         // 1-8
  BYTE bViewReturnMode = 0;       // 1 alpha, 2 dump, 3 hex, 4 wrap, 5 junk
  BYTE bViewCharSet = 0;
  BYTE fMenuTreeLines = 0;
  BYTE fArcDisplayOutput = 0;     // the ARCHIVE dialog's "Display output" of external archivers
  BYTE nArcArchiverPos = 0;       // the last archiver used, its position among those that add (1 the head), 0 none
  BYTE bTreeSizeColumn = 0;       // 0 none, 1-8
  BYTE bLogAllMode = 0;           // 0 all, 1 local, 2 local fixed, 3 all fixed, 4 network
  BYTE fMakeDirJump = 0;
  BYTE fLogSkipJunctions = 0;
  BYTE bPrintWrap = 0;            // 0, 75, 80 or 132
  BYTE fPrintMargin = 0;
  BYTE bGatherGap = 0;            // the viewer's gather gap (0-2)
  BYTE bFileWindowWidth = 0;      // 3 or more
  BYTE fLfcCase = 0, fLfcWhite = 0, fLfcEmpty = 0, fLfcDiff = 0, fLfcLineNumbers = 0, fLfcReturns = 0, fLfcSplit = 0;
  BYTE bLfcTab = 0, fLfcOem = 0, bLfcBlockSize = 0;  // tab and block size 1-9
  BYTE abLfcColours[5] = {};      // frame, identical, line numbers, matching, differing
};
extern HISTTOGGLES gHistToggles;  // written only by ui/: the rest set a toggle through these
void histSetToggle(BYTE HISTTOGGLES::*toggle, BYTE value);
void histSetLfcColour(size_t index, BYTE value);  // index 0-4, as abLfcColours

// The toggles line as characters from the settings (52 of them), and the settings from such a
// line (shorter lines leave the rest at their defaults).
void histTogglesToText(char (&text)[52]);
void histTogglesFromText(const char* text, size_t length);

// ---- The history window ----
// While it is open: the flag, the row of its first inner key line and its left column (the key
// bars draw its Ctrl and Shift bars there).
extern int gfHistWindowOpen;
extern WORD gyHistKeyLine;
extern WORD gxHistLeft;
extern WORD gwHistKind;
extern BYTE gbHistFilterMode;  // 0 all, 1 marked, 2 bookmarked, 3 Ins-marked, 4 unmarked
extern int gfHistSearchMode;
// A view of a list: borrowed entry pointers.
struct HISTVIEW {
  std::vector<WCHAR*> items;
  bool fActive = false;
};
// The entries that pass the mark filter and the search (while active).
extern HISTVIEW gaHistView;
// The list's order when the window opened; a freed entry's slot is null.
extern HISTVIEW gaHistSavedOrder;
void histViewClear(HISTVIEW* view);
void histViewCopy(HISTVIEW* view, const HISTLIST* list);
void histFilterView(const HISTLIST* list, const WCHAR* searchText);
// The text the window shows of an entry: kind 19 the answer, kind 24 without mode and label.
const WCHAR* histShownText(WORD kind, const WCHAR* entry);
// Opens the list of a kind (or answers at once for F3 and bookmark keys): the chosen text, or
// null. Kinds 26 and 31 take the box's inner width as the starting key.
const WCHAR* histShowListWindow(WORD row, WORD col, WORD kind, int startKey, const WCHAR* promptText);
// The entry lines of a view: index `first` on the lowest of `lines` lines below the top frame row.
void histDrawWindowLines(WORD kind, const HISTVIEW* view, WORD topRow, int first, WORD left, int width, int lines);
// The maintenance menu: a sort, delete, read or write code, or 0. A preset code only asks its
// question.
[[nodiscard]] int histMaintenanceMenu(WORD left, int presetCode);
// The window's plain and Alt key bars (screen state 19; ShowKeyBar draws its Ctrl and Shift bars
// over the plain one).
void histDrawWindowKeyBar();
void histDrawWindowAltKeyBar();
