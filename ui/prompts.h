// The command prompt lines: every command that needs an answer first turns the three bottom rows
// (first and second command row, message row) into its prompt: a caption on the first command
// row, the command's choices as key labels (each a hot spot, so a click gives its key), and on
// the message row a short instruction and the standard hints. The input is then edited by the
// line editor or read as single keys by the command; three prompts read their own answer.
//
// A drawer first blanks the three rows in the FRAMES colour and drops the hot-spot sets; drawers
// that end with an input column return it. The hint routines draw on the message row only and
// drop nothing. The values inside the parentheses of option labels ("F5 Scope (all       )") are
// filled in by the commands that own those options, except where a drawer says otherwise.
// Main thread only.
#pragma once

#include "platform/wintypes.h"
#include "ui/questions.h"

// ---- State of the windows above the console layer that the prompts show ----
// The drive letters known to the system (one byte per letter, in letter order), handed down by the
// drive list of the tree window as it builds it.
extern BYTE gKnownDriveLetters[26];
extern WORD gnKnownDriveLetters;  // at most 26
void uiSetKnownDriveLetters(const BYTE* letters, WORD count);
// The rename and new-date protection option (bit 0: confirm, bit 1: attributes), handed down by the
// option reader.
extern BYTE gbRenameProtection;
void uiSetRenameProtection(BYTE protection);
// Whether a rename or new date asks before each target (of a complex mask, where it has one).
inline bool ProtectionConfirms() { return (gbRenameProtection & 1) != 0; }
// Whether a rename or new date stops at read-only, system and hidden items the user did not override.
inline bool ProtectionGuardsAttributes() { return (gbRenameProtection & 2) != 0; }
// What the sort prompt shows of the current pane's sort record and sort options.
struct SORTPROMPTSTATE {
  BYTE fDirs;           // the directories are sorted
  BYTE bCriterion;      // 0 name .. 12 full (5 and 6 shown as name)
  BYTE bTimestamp;      // 0 written, 1 created, 2 accessed
  BYTE fPanesDiffer;    // the two panes sort differently
  BYTE fAnsi;           // character set ANSI (else OEM)
  BYTE fDescending;
  BYTE fPath;
  BYTE fTreeByNumber;
  BYTE fFileList;       // a file list exists
  BYTE fKeepOnExit;     // a tagged-only view keeps its tags when left
};

// ---- Standard hints (message row) ----
WORD uiShowHistoryHints();
void uiShowHelpHistoryHints();
void uiShowNoYesHints();
void uiShowHelpCancelHints();
void uiShowSkipHints();
// The column of the first label uiShowSkipHints draws ("◄─┘ Skip" in a run over tagged items,
// else "◄─┘ OK"), where a text before the hints must end; `okOnly`: the OK label in any run.
WORD uiSkipHintsColumn(bool okOnly = false);
void uiShowOkHelpHints();
void uiShowRetryHints(int retry);
void uiShowReplaceChoiceHints();
// D, N, O or Y add "OK, delete anyway", "Override" or "Overwrite" (key o).
void uiShowRetrySkipHints(char situation, int retry);

// The header of the tagged-file prompts: `format` holds two %s, the tagged count and its noun.
// Returns the header's length + 1.
WORD uiDrawTaggedCountHeader(WORD row, const char* format);

// ---- The prompt drawers ----
// `loggedLetters`: the letters of the logged disks in letter order (at most 26).
WORD uiDrawLogDrivePrompt(int release, int log, const char* loggedLetters);
void uiDrawLogOptionsPrompt(int tagged);
void uiDrawLogDiskOrTaggedPrompt();
void uiDrawLogFilesOrBranchPrompt();
void uiDrawFreeSpacePrompt();
// The pattern's name goes at column 29 of the message row (the command draws it as F2 changes it).
void uiDrawWashDiskPrompt(WCHAR drive);
void uiDrawReleasePrompt();
void uiDrawCopyPrompt();
void uiDrawMovePrompt();
void uiDrawCopyToLine();
WORD uiDrawCopyTaggedPrompt();
WORD uiDrawMoveTaggedPrompt();
WORD uiDrawDupCopyTaggedPrompt();
WORD uiDrawDupMoveTaggedPrompt();
void uiDrawDeletePrompt(int all);
void uiDrawDeleteTaggedPrompt();
void uiPutRecycleBinLabel(int firstRow);
void uiDrawDeleteDirPrompt();
void uiDrawAttributesPrompt();
void uiDrawAttributesTaggedPrompt();
void uiDrawTagByPrompt(int compact, int tag);
void uiDrawTagByAttributesPrompt(int tag);
void uiDrawStampPrompt(int file);
void uiDrawStampTaggedPrompt();
WORD uiDrawSearchTaggedPrompt();
void uiDrawBatchFilePrompt();
void uiDrawBatchLinePrompt();
void uiDrawSortPrompt(const SORTPROMPTSTATE& state);
WORD uiDrawRenameFilePrompt(int previous);
WORD uiDrawRenameDirPrompt(int previous);
void uiDrawRenameTaggedPrompt();
void uiDrawGraftPrompt();
void uiDrawMakeDirPrompt();
void uiDrawHidePrompt(int dir);
void uiDrawInvertPrompt(int plural);
WORD uiDrawArchivePrompt();
void uiDrawExtractPrompt();
void uiDrawExtractToLine();
void uiDrawExtractTaggedPrompt();
void uiDrawDupExtractTaggedPrompt();
void uiDrawTreespecPrompt();
void uiDrawCompareBranchPrompt();
void uiDrawCompareListPrompt();
// The two paths fitted around " with " from `col` of the first command row, and the options.
void uiDrawCompareOptions(int compact, WORD col, const WCHAR* first, const WCHAR* second);
// The widths the two paths get from `space` columns (an empty path gets none).
void uiShareComparePaths(int len1, int len2, int space, int* share1, int* share2);
void uiDrawDuplicatesPrompt(int scope);
void uiDrawCompareFilePrompt();
void uiDrawGatherPrompt();
void uiDrawSpeedSearchPrompt();
void uiDrawTreeStatsPrompt();
void uiDrawClipboardPrompt(int list, int mode);

// ---- The prompts that read their own answer ----
// "Automatically replace existing files?": the answer letter (N, Y, D, O, V, R) in `answer` and
// returned, or Esc; F2 steps the attribute mode 0..3.
[[nodiscard]] KEYCODE uiAskReplaceExisting(int offerRenameSeq, int moveWording, BYTE* answer, BYTE* attrMode);
// The source path mode (1 full, 2 current, 3 relative): Enter (mode stored) or Esc.
KEYCODE uiAskSourcePathMode(BYTE* mode, const WCHAR* base, const WCHAR* name, WORD col);
// The choice after an interrupted log ("Select log option"): 'C', 'P' or Esc. Q answers Esc, so
// that the log unwinds as cancelled, and sets gfQuitAfterLog, on which the windows' loops quit
// without asking again.
[[nodiscard]] KEYCODE uiAskLogInterrupted(int showDriveHint);
extern int gfQuitAfterLog;
// Whether Q was answered at the log question since the last call, which clears it: the loop that
// takes it quits.
[[nodiscard]] bool uiTakeQuitAfterLog();
