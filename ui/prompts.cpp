// The prompt lines: the standard hints, the tagged-file header, the drawers of the commands and
// the three prompts that read their own answer.
#include "ui/prompts.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/wstr.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "ui/services.h"

// Not null-terminated: only the first gnKnownDriveLetters entries count.
BYTE gKnownDriveLetters[26];
WORD gnKnownDriveLetters = 0;
BYTE gbRenameProtection = 0;

// The count is cut to 26 before the copy, so a longer list cannot run past the array. Entries left
// over from an earlier, longer list stay in place but are not read.
void uiSetKnownDriveLetters(const BYTE* letters, WORD count) {
  gnKnownDriveLetters = std::min<WORD>(count, 26);
  std::copy_n(letters, gnKnownDriveLetters, gKnownDriveLetters);
}

void uiSetRenameProtection(BYTE protection) { gbRenameProtection = protection; }

namespace {

constexpr const WCHAR* kOkLabel = u"\u25C4\u2500\u2518 OK";

// A label of a prompt: its column (kFollow: where the previous label ended), text, key, and the
// hot part (index and length; kByKey takes the length of the key's name).
constexpr WORD kFollow = 0xFFFF;
// The same value as kFollow, but the two never meet: this one is tested in hotLength only, kFollow
// in col only. A hot length of 0 is therefore a real value and means no hot part.
constexpr WORD kByKey = 0xFFFF;
struct Label {
  WORD col;
  const WCHAR* text;
  KEYCODE key;
  WORD hotIndex = 0;
  WORD hotLength = kByKey;
};

// The hot part of a key's name: "◄─┘", "Esc" and "Tab" 3, "F1".."F9" 2, "F10".."F12" 3, one
// character for letters and symbols.
WORD defaultHotLength(KEYCODE key) {
  if (key == KEY_ENTER || key == KEY_ESC || key == KEY_TAB) return 3;
  // The range tests rely on the codes of F1 to F12 rising without foreign keys between them.
  if (key >= KEY_F1 && key <= KEY_F9) return 2;
  if (key > KEY_F9 && key <= KEY_F12) return 3;
  return 1;
}

// Draws labels on a row; returns the column after the last.
WORD putLabels(WORD row, std::initializer_list<Label> labels) {
  // A first label that asks for kFollow lands at column 0, since nothing has been drawn before it
  // in this call. To go on from an earlier call, pass that call's result as the column.
  WORD next = 0;
  for (const Label& l : labels) {
    WORD col = l.col == kFollow ? next : l.col;
    WORD hot = l.hotLength == kByKey ? defaultHotLength(l.key) : l.hotLength;
    // The column returned here is also how uiDrawSortPrompt learns whether a label was drawn: one
    // that did not fit gives back the column it was asked for.
    next = uiPutKeyLabel(row, col, l.hotIndex, hot, l.key, l.text);
  }
  return next;
}

void text(WORD row, WORD col, const char* s) { conPutText(row, col, s, gAttrFrames); }

// The common start of a drawer: the three rows blanked, the hot-spot sets dropped.
void startPrompt() { uiClearHotSpots(1); }

// Whether the current pane lists directories instead of files; the drawers choose their nouns by
// it.
bool paneDirEntries() { return gafDirEntries[gUi.pane] != 0; }

// The known drive letters, each followed by a blank, at column 1 of the message row.
void putKnownDriveLetters() {
  std::string known;
  // Each letter takes two columns, so n letters starting at column 1 end before column 2n + 1.
  // uiDrawLogDrivePrompt counts on this width when it looks for room on the same row.
  for (WORD i = 0; i < gnKnownDriveLetters; ++i) (known += char(gKnownDriveLetters[i])) += ' ';
  conPutText(gyMsg, 1, known.c_str(), gAttrHotKey);
}

// The small log choices: "LOG options:", the choices, and the help and cancel hints.
void drawLogChoices(std::initializer_list<Label> choices) {
  // This has to come first: it drops all hot spots, and would take those of the labels below with
  // it if it ran later.
  startPrompt();
  text(gyCmd1, 0, "LOG options:");
  putLabels(gyCmd1, choices);
  text(gyMsg, 63, "Help      Cancel");
  uiShowHelpCancelHints();
}

}  // namespace

WORD uiShowHistoryHints() {
  // The result is the column after the Esc label, for callers that want to go on along the row.
  return putLabels(gyMsg, {{41, u"F3 Last", KEY_F3}, {50, u"\u2191 History", KEY_UP}, {61, kOkLabel, KEY_ENTER},
                           {COL_HINT_ESC, u"Esc Cancel", KEY_ESC}});
}

void uiShowHelpHistoryHints() {
  putLabels(gyMsg, {{41, u"F1 Help", KEY_F1}, {50, u"F3 Last", KEY_F3}, {59, u"\u2191 History", KEY_UP},
                    {70, kOkLabel, KEY_ENTER}, {78, u"Esc Cancel", KEY_ESC}});
}

void uiShowNoYesHints() {
  // The hot part starts at index 1 because index 0 is the bracket. The same holds for each "[No]"
  // and "[Yes]" label in the other prompts.
  putLabels(gyMsg, {{58, u"[No]", 'n', 1}, {64, u"Yes", 'y'}, {COL_HINT_ESC, u"Esc Cancel", KEY_ESC}});
}

void uiShowHelpCancelHints() { putLabels(gyMsg, {{COL_HINT_HELP, u"F1 Help", KEY_F1}, {COL_HINT_ESC, u"Esc Cancel", KEY_ESC}}); }

// Both labels end at column 66: "◄─┘ Skip" has 8 characters and starts at 59, "◄─┘ OK" has 6 and
// starts at 61. With okOnly the column is that of the OK label even during a tagged operation.
WORD uiSkipHintsColumn(bool okOnly) { return gfTaggedOperation && !okOnly ? 59 : 61; }

void uiShowSkipHints() {
  putLabels(gyMsg, {{uiSkipHintsColumn(), gfTaggedOperation ? u"\u25C4\u2500\u2518 Skip" : kOkLabel, KEY_ENTER}});
  putLabels(gyMsg, {{COL_HINT_ESC, u"Esc Cancel", KEY_ESC}});
}

void uiShowOkHelpHints() {
  putLabels(gyMsg, {{52, kOkLabel, KEY_ENTER}, {COL_HINT_HELP, u"F1 Help", KEY_F1}, {COL_HINT_ESC, u"Esc Cancel", KEY_ESC}});
}

void uiShowRetryHints(int retry) {
  // The Retry label is 9 characters wide, columns 58 to 66, which is exactly the box cleared when
  // no retry is offered.
  if (retry)
    putLabels(gyMsg, {{58, u"\u25C4\u2500\u2518 Retry", KEY_ENTER}});
  else
    conClearBox(gyMsg, 58, gyMsg, 66, gAttrFrames);
  putLabels(gyMsg, {{COL_HINT_ESC, u"Esc Cancel", KEY_ESC}});
}

void uiShowReplaceChoiceHints() {
  putLabels(gyMsg, {{39, u"All", 'a'}, {44, u"[No]", 'n', 1}, {50, u"Yes", 'y'}, {55, u"Older", 'o'},
                    {62, u"neVer", 'v', 2}});
}

void uiShowRetrySkipHints(char situation, int retry) {
  // The hint area is blanked and the row's hot spots dropped before anything is drawn, so that
  // labels from an earlier situation neither show nor answer. This also drops the Esc hot spot,
  // which is why both branches below draw Esc again.
  conClearBox(gyMsg, 39, gyMsg, 66, gAttrFrames);
  uiClearRowHotSpots(gyMsg);
  int base;
  // Only a tagged operation looks at retry. For a single file neither Retry nor Skip is drawn, and
  // the situation's label moves right into their place.
  if (gfTaggedOperation) {
    if (retry) {
      putLabels(gyMsg, {{58, u"\u25C4\u2500\u2518 Retry", KEY_ENTER}});
      base = 47;
    } else {
      putLabels(gyMsg, {{59, u"\u25C4\u2500\u2518 Skip", KEY_ENTER}});
      base = 48;
    }
    putLabels(gyMsg, {{COL_HINT_ESC, u"Esc Cancel", KEY_ESC}});
  } else {
    // The hot part is given explicitly, index 1 and length 3, to colour "Esc" and leave out the
    // bracket.
    putLabels(gyMsg, {{67, u"[Esc Cancel]", KEY_ESC, 1, 3}});
    base = 56;
  }
  // base is the column of "Overwrite", and the offsets make the three labels end at base + 8: 17
  // characters from base - 8, 8 from base + 1, 9 from base. Any other situation letter adds no
  // label.
  switch (situation) {
    case 'D': putLabels(gyMsg, {{WORD(base - 8), u"OK, delete anyway", 'o'}}); break;
    case 'N': putLabels(gyMsg, {{WORD(base + 1), u"Override", 'o'}}); break;
    case 'O':
    case 'Y': putLabels(gyMsg, {{WORD(base), u"Overwrite", 'o'}}); break;
    default: break;
  }
}

// The format needs two %s, the number first and the noun second. For 12 tagged files "COPY %s
// tagged %s as" becomes "COPY 12 tagged files as", 23 characters, and the result is 24: one blank
// after the header, where drawMaskHeader and others put the cursor.
WORD uiDrawTaggedCountHeader(WORD row, const char* format) {
  startPrompt();
  // A negative count is shown as 0.
  LONG tagged = std::max<LONG>(uiTaggedEntries(), 0);
  bool dirs = gafDirEntries[gUi.pane] != 0;
  // 0 takes the singular, as 1 does: "0 tagged file".
  const char* noun = dirs ? (tagged > 1 ? "directories" : "directory") : (tagged > 1 ? "files" : "file");
  char number[16], header[160];
  std::snprintf(number, sizeof number, "%ld", long(tagged));
  std::snprintf(header, sizeof header, format, number, noun);
  text(row, 0, header);
  // The text before the first % is copied unchanged and the header starts at column 0, so the
  // offset of the % in the format is also the screen column of the number.
  const char* mark = std::strchr(format, '%');
  if (mark) conSetAttrRun(row, WORD(mark - format), gAttrHotKey, WORD(std::strlen(number)));
  return WORD(std::strlen(header) + 1);
}

// ---- The prompt drawers ----

WORD uiDrawLogDrivePrompt(int release, int log, const char* loggedLetters) {
  // The rows are cleared before the layout is worked out. The function returns the column one
  // blank after the caption, whose length depends on the flags and on the list of logged drives.
  startPrompt();
  std::string caption = release ? "RELEASE ALL DRIVES, " : "";
  caption += log ? "LOG DISK DRIVE" : "SWITCH TO ANOTHER DISK DRIVE";
  caption += std::string(" (Logged drives: ") + loggedLetters + ")";
  text(gyCmd1, 0, caption.c_str());
  putLabels(gyCmd2, {{1, u"F2 Method (         )", KEY_F2}});
  // While the history window is open this label is left out, and so are "Volumes" and "* All"
  // further down.
  if (!gfHistWindowOpen) putLabels(gyCmd2, {{24, u"F3 All mode (           )", KEY_F3}});
  putLabels(gyCmd2, {{51, u"F4 Map to network", KEY_F4}});
  // 96 columns are what the shifted message row needs: with g = 17 the Esc label starts at column
  // 86 and its 10 characters end at column 95.
  bool wide = gnCols >= 96;
  constexpr const WCHAR* kRemote = u"F6 FTP/MTP/UNC";
  constexpr WORD kRemoteWidth = 14;
  // Below 96 columns the remote label takes column 70 of the second row; where even that runs
  // past the screen's edge (below 84 columns) it stands on the message row ahead of "Volumes",
  // as it does on wide screens, when the drive letters leave it room.
  const bool remoteOnSecondRow = !wide && 70 + kRemoteWidth <= gnCols;
  // "Skip junctions" and the remote label compete for column 70 of this row. A wide screen gives
  // it to "Skip junctions" and moves the remote label to the message row.
  if (wide)
    putLabels(gyCmd2, {{70, u"F5 Skip junctions (   )", KEY_F5}});
  else if (remoteOnSecondRow)
    putLabels(gyCmd2, {{70, kRemote, KEY_F6}});
  putKnownDriveLetters();
  // Wide screens shift the right-hand hints by 17 columns, which opens the gap from column 42 for
  // the 14 characters of the remote label; "Volumes" then starts at 59.
  WORD g = wide ? 17 : 0;
  if (wide) {
    putLabels(gyMsg, {{42, kRemote, KEY_F6}});
  } else if (!remoteOnSecondRow) {
    // 42 - 14 - 2 = 26, which leaves two blanks before "Volumes" at column 42.
    constexpr WORD kNarrowColumn = 42 - kRemoteWidth - 2;
    const int lettersEnd = 2 * gnKnownDriveLetters + 1;
    // 12 letters end before column 25 and leave room; 13 letters end before 27, and the label is
    // left out.
    if (lettersEnd < kNarrowColumn) putLabels(gyMsg, {{kNarrowColumn, kRemote, KEY_F6}});
  }
  if (!gfHistWindowOpen) putLabels(gyMsg, {{WORD(g + 42), u"\u2191 Volumes", KEY_UP}, {WORD(g + 53), u"* All", '*'}});
  putLabels(gyMsg, {{WORD(g + 60), u"F1 Help", KEY_F1}, {WORD(g + 69), u"Esc Cancel", KEY_ESC}});
  return WORD(caption.size() + 1);
}

void uiDrawLogOptionsPrompt(int tagged) {
  startPrompt();
  text(gyCmd1, 0, tagged ? "LOG Tagged:" : "LOG options:");
  putLabels(gyCmd1, {{14, u"Branch", 'b'}, {22, u"Disk drive", 'd'}, {34, u"One level", 'o'},
                     {45, u"Relog directory", 'r'}, {62, u"Tree only", 't'}});
  // The digits are plain text and not a key label, so this creates no hot spot; the two attribute
  // runs only colour the "1" at column 14 and the "9" at column 16.
  text(gyCmd2, 14, "1-9 Levels");
  conSetAttrRun(gyCmd2, 14, gAttrHotKey, 1);
  conSetAttrRun(gyCmd2, 16, gAttrHotKey, 1);
  putLabels(gyCmd2, {{26, u"Unlogged branches only", 'u'}});
  if (gnCols >= 96) putLabels(gyCmd2, {{70, u"F5 Skip junctions (   )", KEY_F5}});
  text(gyMsg, 63, "Help      Cancel");
  uiShowHelpCancelHints();
}

void uiDrawLogDiskOrTaggedPrompt() { drawLogChoices({{14, u"Disk drive", 'd'}, {26, u"Tagged directories", 't'}}); }

void uiDrawLogFilesOrBranchPrompt() { drawLogChoices({{14, u"Files", 'f'}, {21, u"Branch", 'b'}}); }

void uiDrawFreeSpacePrompt() {
  startPrompt();
  text(gyCmd1, 0, "AVAILABLE SPACE on disk:");
  uiShowHelpCancelHints();
  putKnownDriveLetters();
}

void uiDrawWashDiskPrompt(WCHAR drive) {
  startPrompt();
  text(gyCmd1, 1, "WASH DISK Drive");
  // Narrowing to char is enough for a drive letter; 'C' gives "C:".
  const char letter[3] = {char(drive), ':', 0};
  text(gyCmd1, 17, letter);
  putLabels(gyMsg, {{17, u"F2 Pattern", KEY_F2}});
  // Only the opening bracket is drawn here; the pattern behind it is not written by this drawer.
  text(gyMsg, 28, "(");
  uiShowOkHelpHints();
}

void uiDrawReleasePrompt() {
  startPrompt();
  text(gyCmd1, 0, "RELEASE:");
  putLabels(gyCmd1, {{10, u"All other drives", 'a'}, {28, u"Branch", 'b'}, {36, u"Current directory", 'c'},
                     {55, u"Drive(s)", 'd'}});
  putLabels(gyCmd2, {{10, u"Files in branch", 'f'}, {27, u"Non-current directories", 'n'}, {52, u"Other branches", 'o'},
                     {68, u"This drive", 't'}});
  // The hot length of 3 replaces the default 2 for F4, so the blank after the key's name is
  // coloured too.
  putLabels(gyMsg, {{1, u"F4 Unmap and release network drive(s)", KEY_F4, 0, 3}, {COL_HINT_HELP, u"F1 Help", KEY_F1},
                    {COL_HINT_ESC, u"Esc Cancel", KEY_ESC}});
}

namespace {

// The noun is written at the fixed column 5, so the verb must have four letters.
void drawCopyOrMove(const char* verb) {
  startPrompt();
  text(gyCmd1, 0, verb);
  text(gyCmd1, 5, paneDirEntries() ? "directory:" : "file:");
  text(gyMsg, 0, "Enter filter or press Enter");
  putLabels(gyMsg, {{31, u"Tab Case", KEY_TAB}});
  uiShowHistoryHints();
  // The label takes columns 81 to 91, hence the test for at least 92 columns. It is offered only
  // when there is an opposite pane.
  if (gUi.split && gnCols > 91) putLabels(gyMsg, {{81, u"F8 Opposite", KEY_F8}});
  conSetCursorPos(gyCmd1, 27);
}

WORD drawMaskHeader(const char* format) {
  // The header clears the rows and drops the hot spots, so it has to come before the mask hint and
  // the labels. Its result places the cursor and goes back to the caller as the input column.
  WORD col = uiDrawTaggedCountHeader(gyCmd1, format);
  text(gyMsg, 0, "Enter filename mask");
  putLabels(gyMsg, {{24, u"Tab Change case", KEY_TAB}});
  uiShowHistoryHints();
  conSetCursorPos(gyCmd1, col);
  return col;
}

}  // namespace

void uiDrawCopyPrompt() { drawCopyOrMove("COPY"); }
void uiDrawMovePrompt() { drawCopyOrMove("MOVE"); }

// The second step of the copy and move prompts. It does not call startPrompt, because the first
// row has to stay on the screen while the target is typed.
void uiDrawCopyToLine() {
  text(gyCmd2, 7, "to:");
  conSetCursorPos(gyCmd2, 11);
}

WORD uiDrawCopyTaggedPrompt() { return drawMaskHeader("COPY %s tagged %s as"); }
WORD uiDrawMoveTaggedPrompt() { return drawMaskHeader("MOVE %s tagged %s as"); }
WORD uiDrawDupCopyTaggedPrompt() { return drawMaskHeader("Duplicate paths and COPY %s tagged %s as"); }
WORD uiDrawDupMoveTaggedPrompt() { return drawMaskHeader("Duplicate paths and MOVE %s tagged %s as"); }

void uiDrawDeletePrompt(int all) {
  startPrompt();
  // In the two tree states the wording is for a directory, whatever the pane's own flag says.
  bool dir = paneDirEntries() || gScreenState == SCREEN_TREE || gScreenState == SCREEN_ARCHIVE_TREE;
  text(gyCmd1, 0, "DELETE ");
  text(gyCmd1, 7, dir ? "directory:" : "file:");
  text(gyMsg, 0, "Delete this");
  text(gyMsg, 12, dir ? "directory?" : "file?");
  // The third choice takes the columns from 58 on, so No and Yes move 11 columns to the left to
  // make room for it.
  if (all)
    putLabels(gyMsg, {{47, u"[No]", 'n', 1}, {53, u"Yes", 'y'}, {58, dir ? u"All dirs" : u"All files", 'a'}});
  else
    putLabels(gyMsg, {{58, u"[No]", 'n', 1}, {64, u"Yes", 'y'}});
  putLabels(gyMsg, {{COL_HINT_ESC, u"Esc Cancel", KEY_ESC}});
}

void uiDrawDeleteTaggedPrompt() {
  // The header comes first because it clears the rows. Unlike in uiDrawDeletePrompt, the brackets
  // stand on Yes here.
  uiDrawTaggedCountHeader(gyCmd1, "DELETE %s tagged %s");
  text(gyMsg, 0, "Confirm delete for each");
  text(gyMsg, 24, paneDirEntries() ? "directory?" : "file?");
  putLabels(gyMsg, {{58, u"[Yes]", 'y', 1}, {65, u"No", 'n'}, {COL_HINT_ESC, u"Esc Cancel", KEY_ESC}});
}

void uiPutRecycleBinLabel(int firstRow) {
  // Goes on the first or second command row at the same column. The label has blanks between its
  // brackets, and the state is not written here.
  putLabels(firstRow ? gyCmd1 : gyCmd2, {{55, u"F4 Use Recycle Bin (   )", KEY_F4}});
}

void uiDrawDeleteDirPrompt() {
  startPrompt();
  text(gyMsg, 0, "Delete this directory?");
  uiShowNoYesHints();
}

namespace {

// Shared by the single and the tagged prompt, so that the colon stands at the same column in both.
// It clears nothing: the caller must have drawn its first row already.
void drawAttributeLines() {
  text(gyCmd2, 19, ":");
  text(gyMsg, 0, "Enter attribute changes (+/- RASH)");
  uiShowHelpHistoryHints();
}

}  // namespace

void uiDrawAttributesPrompt() {
  startPrompt();
  text(gyCmd1, 0, "ATTRIBUTES for ");
  // "dir :" is padded to the width of "file:", so the text that follows starts at the same column
  // in both cases.
  text(gyCmd1, 15, paneDirEntries() || gScreenState == SCREEN_TREE || gScreenState == SCREEN_ARCHIVE_TREE ? "dir :" : "file:");
  drawAttributeLines();
}

void uiDrawAttributesTaggedPrompt() {
  uiDrawTaggedCountHeader(gyCmd1, "ATTRIBUTES for %s tagged %s");
  drawAttributeLines();
}

void uiDrawTagByPrompt(int compact, int tag) {
  startPrompt();
  text(gyCmd1, 0, tag ? "TAG by:" : "UNTAG by:");
  // "UNTAG by:" is two characters longer than "TAG by:", so every label on the row moves by two.
  WORD shift = tag ? 0 : 2;
  putLabels(gyCmd1, {{WORD(8 + shift), u"Attributes", 'A'}});
  // The compact form offers nothing but Attributes.
  if (!compact) {
    WORD view = gaUiPane[gUi.pane].viewMode;
    // From view mode 3 on, Branch and Current dir come first and push the rest 21 columns to the
    // right. "Up" stands at column 20 for a plain TAG, at 41 with the two extra labels, and at 43
    // for UNTAG.
    WORD f = WORD((view >= 3 ? 21 : 0) + shift);
    if (view >= 3) putLabels(gyCmd1, {{WORD(20 + shift), u"Branch", 'B'}, {WORD(28 + shift), u"Current dir", 'C'}});
    putLabels(gyCmd1, {{WORD(f + 20), u"Up", 'U'}, {WORD(f + 24), u"Down", 'D'}, {WORD(f + 30), u"Name", 'N'},
                       {WORD(f + 36), u"Extension", 'E'}, {WORD(f + 47), u"Filter", 'F'}});
  }
  uiShowHelpCancelHints();
}

void uiDrawTagByAttributesPrompt(int tag) {
  startPrompt();
  bool dirs = paneDirEntries();
  char caption[64];
  // The format supplies the closing S, which is why the noun is passed as "DIRECTORIE" or "FILE".
  std::snprintf(caption, sizeof caption, "%sTAG ALL MATCHING %sS BY ATTRIBUTES", tag ? "" : "UN",
                dirs ? "DIRECTORIE" : "FILE");
  text(gyCmd1, 0, caption);
  text(gyCmd2, 19, ":");
  text(gyMsg, 0, "Enter attributes (+/- ");
  // The list for files has four letters more than the one for directories: O, P, T and V.
  text(gyMsg, 22, dirs ? "RASHCEIJ)" : "RASHCEIJOPTV)");
  uiShowHistoryHints();
}

void uiDrawStampPrompt(int file) {
  startPrompt();
  // Both captions have the same length, so the input column does not depend on the kind of entry.
  text(gyCmd1, 0, file ? "STAMP file:" : "STAMP dir :");
  text(gyCmd2, 8, "to:");
  text(gyMsg, 0, "Enter date and time");
  putLabels(gyMsg, {{27, u"Tab Original", KEY_TAB}});
  uiShowHistoryHints();
}

void uiDrawStampTaggedPrompt() {
  uiDrawTaggedCountHeader(gyCmd1, "STAMP %s tagged %s");
  text(gyCmd2, 8, "to:");
  text(gyMsg, 0, "Enter date and time");
  // Tab stands for "Current" here, where the prompt for a single entry offers "Original".
  putLabels(gyMsg, {{28, u"Tab Current", KEY_TAB}});
  uiShowHistoryHints();
}

WORD uiDrawSearchTaggedPrompt() {
  // The header length varies with the count and the noun, so the input column is taken from its
  // result, returned to the caller and used for the cursor after all labels are drawn.
  WORD col = uiDrawTaggedCountHeader(gyCmd1, "SEARCH %s tagged %s for:");
  putLabels(gyCmd2, {{0, u"F2 Case sensitive (   )", KEY_F2}, {25, u"F4 Search for (       )", KEY_F4},
                     {50, u"F5 Scope (all       )", KEY_F5}});
  text(gyMsg, 0, "Enter search string");
  putLabels(gyMsg, {{23, u"F7 Mode (      )", KEY_F7}});
  uiShowHistoryHints();
  conSetCursorPos(gyCmd1, col);
  return col;
}

void uiDrawBatchFilePrompt() {
  startPrompt();
  text(gyCmd1, 0, "BATCH file name:");
  text(gyMsg, 0, "Enter destination path and file name");
  uiShowHistoryHints();
}

void uiDrawBatchLinePrompt() {
  startPrompt();
  text(gyCmd1, 0, "Batch file line:");
  text(gyMsg, 0, "Enter batch file line");
  putLabels(gyMsg, {{32, u"F1 Help", KEY_F1}});
  uiShowHistoryHints();
}

void uiDrawSortPrompt(const SORTPROMPTSTATE& s) {
  startPrompt();
  // Up to 90 columns the labels stand one blank apart and Path joins the message row, so that
  // every choice shows; wider screens give each its own column.
  const bool compact = gnCols <= 90;
  // The gap is taken off each column that putLabels returns, so on narrow screens each label moves
  // one column closer to the one before it.
  const WORD gap = compact ? 1 : 0;
  text(gyCmd1, 0, s.fDirs ? "SORT DIRS BY: " : "SORT FILES BY:");
  WORD col = 15;
  const struct {
    const WCHAR* label;
    KEYCODE key;
    WORD hot;
  } criteria[] = {{u"Name", 'n', 0},   {u"Ext", 'e', 0},    {u"Date &", 'd', 0}, {u"Time", 't', 0},
                  {u"Full", 'f', 0},   {u"Length", 'l', 0}, {u"Alpha", 'a', 0},  {u"nuMber", 'm', 2},
                  {u"Size", 's', 0},   {u"Unsorted", 'u', 0}, {u"Value", 'v', 0}};
  for (const auto& c : criteria) {
    // "Time" stands one column closer, so that it reads "Date & Time".
    if (c.key == 't') col = WORD(col - 1 + gap);
    // The gap has already been taken off when "Time" is reached, and the line above adds it back.
    // "Time" therefore stands one column before the returned one in both layouts.
    col = WORD(putLabels(gyCmd1, {{col, c.label, c.key, c.hot}}) - gap);
  }
  // Indexed by bCriterion. Entries 0, 5 and 6 all read "Name", and a value of 13 or more falls
  // back to entry 0.
  static const char* const kCriteria[13] = {"Name", "Extension", "Date & Time", "Size", "Unsorted", "Name", "Name",
                                            "Length", "Time & Date", "Number", "Value", "Alpha", "Full"};
  // The longest text, "Date & Time)", has 12 characters and fills columns 2 to 13, exactly the box
  // cleared here. Without the clearing, a shorter name would leave the end of the previous one
  // behind.
  conClearBox(gyCmd2, 2, gyCmd2, 13, gAttrFrames);
  char criterion[16];
  std::snprintf(criterion, sizeof criterion, "%s)", kCriteria[s.bCriterion < 13 ? s.bCriterion : 0]);
  text(gyCmd2, 1, "(");
  text(gyCmd2, 2, criterion);
  // Each state stands inside its label and is written only where the label fits.
  static const char* const kStamps[3] = {"written", "created", "accessed"};
  struct Option {
    const WCHAR* label;
    KEYCODE key;
    const char* state;
    WORD hot = 0;
  };
  // Writes the state right behind the label's opening bracket: "F8 (    )" at column 15 has its
  // bracket at index 3, so the state starts at 19. Every label passed in must contain a bracket.
  // The result equals the column passed in when the label did not fit.
  auto putOption = [](WORD row, WORD at, const Option& o) {
    WORD after = putLabels(row, {{at, o.label, o.key, o.hot}});
    if (after != at) text(row, WORD(at + (std::u16string_view(o.label).find(u'(') + 1)), o.state);
    return after;
  };
  const Option options[] = {
      {u"F4 Timestamp (        )", KEY_F4, kStamps[s.bTimestamp < 3 ? s.bTimestamp : 0]},
      {u"F8 (    )", KEY_F8, s.fPanesDiffer ? "diff" : "same"},
      {u"Charset (    )", 'c', s.fAnsi ? "ANSI" : "OEM "},
      {u"Order (       )", 'o', s.fDescending ? "descend" : "ascend "},
      {u"Path (   )", 'p', s.fPath ? "on " : "off"},
  };
  // Path must stay the last entry, at index 4. The compact layout stops the loop when it reaches
  // this address, so an option added behind it would not be drawn there.
  const Option& path = options[4];
  WORD next = 15;
  for (const auto& o : options) {
    if (compact && &o == &path) break;
    WORD after = putOption(gyCmd2, next, o);
    // The first label that does not fit ends the row, so no shorter one further on can take its
    // place out of order.
    if (after == next) break;
    next = WORD(after - gap);
  }
  const Option tree{u"F9 Tree (      )", KEY_F9, s.fTreeByNumber ? "nuMber" : "Name  "};
  const Option onExit{u"on eXit (    )", 'x', s.fKeepOnExit ? "keep" : "lose", 4};
  if (compact) {
    next = WORD(putOption(gyMsg, 0, tree) - gap);
    // "on eXit" is offered for a file list only; without it Path moves up to the column after the
    // tree label.
    if (s.fFileList) next = WORD(putOption(gyMsg, next, onExit) - gap);
    putOption(gyMsg, next, path);
  } else {
    putOption(gyMsg, 15, tree);
    if (s.fFileList) putOption(gyMsg, 33, onExit);
    text(gyMsg, 0, "Enter option");
  }
  uiShowOkHelpHints();
  // The label takes columns 81 to 89. The test is the reverse of the compact one, so it appears
  // only in the wide layout.
  if (gnCols > 90) putLabels(gyMsg, {{81, u"F12 Reset", KEY_F12}});
}

namespace {

// Draws both rename prompts. toCol is chosen so that the colon of "to:" stands under the caption's
// colon: column 11 for a file, column 20 for a sub-directory. Returns the column after the last
// label drawn from column 81 on, or gnCols when there is none.
WORD drawRename(const char* caption, WORD toCol, const char* hint, int previous) {
  startPrompt();
  text(gyCmd1, 0, caption);
  text(gyCmd2, toCol, "to:");
  text(gyMsg, 0, hint);
  putLabels(gyMsg, {{24, u"Tab Change case", KEY_TAB}});
  uiShowHistoryHints();
  WORD col = gnCols;
  if (gnCols >= 93) {
    WORD next = 81;
    // next moves along with col so that "Opposite" follows "Previous"; without a previous name it
    // takes column 81 itself.
    if (previous) col = next = putLabels(gyMsg, {{81, u"F5 Previous", KEY_F5}});
    // "F8 Opposite" is 11 characters wide; it is drawn only in a split screen and where more than
    // 13 columns remain.
    if (gUi.split && next + 13 < gnCols) col = putLabels(gyMsg, {{next, u"F8 Opposite", KEY_F8}});
  }
  return col;
}

}  // namespace

WORD uiDrawRenameFilePrompt(int previous) { return drawRename("RENAME file:", 9, "Enter filename mask", previous); }

WORD uiDrawRenameDirPrompt(int previous) {
  return drawRename("RENAME sub-directory:", 18, "Enter new name", previous);
}

void uiDrawRenameTaggedPrompt() {
  // The header comes first: it drops all hot spots, and the two labels added to the same row must
  // survive.
  uiDrawTaggedCountHeader(gyCmd1, "RENAME %s tagged %s");
  putLabels(gyCmd1, {{64, u"F4 Confirm (   )", KEY_F4}});
  // "F4 Confirm (" has 12 characters and starts at 64, so column 76 is the first one inside the
  // brackets. "no " is padded to cover a "yes".
  text(gyCmd1, 76, ProtectionConfirms() ? "yes" : "no ");
  // Shown only while the protection setting guards attributes. The label ends at column 60, before
  // "Confirm" at 64.
  if (ProtectionGuardsAttributes()) putLabels(gyCmd1, {{32, u"F2 Override attributes (    )", KEY_F2}});
  text(gyCmd2, 9, "to:");
  text(gyMsg, 0, "Enter filename mask");
  putLabels(gyMsg, {{24, u"Tab Change case", KEY_TAB}});
  uiShowHistoryHints();
}

void uiDrawGraftPrompt() {
  startPrompt();
  text(gyCmd1, 0, "GRAFT branch:");
}

void uiDrawMakeDirPrompt() {
  startPrompt();
  text(gyCmd1, 0, "MAKE sub-directory under:");
  // Column 22 puts the colon under the one of the caption, at column 24.
  text(gyCmd2, 22, "as:");
  text(gyMsg, 0, "Enter new directory name");
  putLabels(gyMsg, {{26, u"F4 Jump (   )", KEY_F4}});
  if (gnCols > 90) putLabels(gyMsg, {{81, u"F12 Reset", KEY_F12}});
  uiShowHistoryHints();
}

void uiDrawHidePrompt(int dir) {
  startPrompt();
  text(gyCmd1, 0, dir ? "HIDE/UNHIDE sub-directory:" : "HIDE/UNHIDE file:");
}

void uiDrawInvertPrompt(int plural) {
  startPrompt();
  text(gyCmd1, 0, "INVERT");
  putLabels(gyCmd1, {{10, u"File specification", 'f'}, {30, u"Tag", 't'}});
  // The plural s goes right behind the three letters of "Tag" as plain text, so it is not part of
  // the label.
  if (plural) text(gyCmd1, 33, "s");
  uiShowHelpCancelHints();
}

WORD uiDrawArchivePrompt() {
  WORD col;
  if (gfTaggedOperation) {
    col = uiDrawTaggedCountHeader(gyCmd1, "ARCHIVE %s tagged %s to:");
  } else {
    startPrompt();
    text(gyCmd1, 0, "ARCHIVE current file to:");
    // The caption has 24 characters, so 25 leaves one blank, the same spacing
    // uiDrawTaggedCountHeader returns for the tagged form.
    col = 25;
  }
  text(gyMsg, 0, "Enter archive name");
  uiShowHistoryHints();
  putLabels(gyMsg, {{30, u"F2 Browse", KEY_F2}});
  if (gUi.split && gnCols > 91) putLabels(gyMsg, {{81, u"F8 Opposite", KEY_F8}});
  conSetCursorPos(gyCmd1, col);
  return col;
}

void uiDrawExtractPrompt() {
  startPrompt();
  text(gyCmd1, 0, "EXTRACT file:");
  text(gyMsg, 0, "Enter filter or press Enter");
  uiShowHistoryHints();
}

// Column 10 aligns the colon with that of "EXTRACT file:". Like the other "to:" line it clears
// nothing, so it can be added under a first row that is already drawn.
void uiDrawExtractToLine() { text(gyCmd2, 10, "to:"); }

void uiDrawExtractTaggedPrompt() {
  uiDrawTaggedCountHeader(gyCmd1, "EXTRACT %s tagged %s");
  uiDrawExtractToLine();
}

void uiDrawDupExtractTaggedPrompt() {
  uiDrawTaggedCountHeader(gyCmd1, "Duplicate paths and EXTRACT %s tagged %s");
  uiDrawExtractToLine();
}

void uiDrawTreespecPrompt() {
  startPrompt();
  text(gyCmd1, 0, "Treespec:");
  // The labels follow one another through kFollow. The result is kept because later calls start
  // again at column 0 and need it to go on along the row.
  WORD col = putLabels(gyCmd2, {{1, u"\\ Expand", '\\'}, {kFollow, u"F4 Prev target", KEY_F4},
                                {kFollow, u"F5 Edit (no )", KEY_F5}, {kFollow, u"F6 Windows folders", KEY_F6}});
  if (gnCols > 90) col = putLabels(gyCmd2, {{col, u"F8 Junction", KEY_F8}});
  // The key is none of those defaultHotLength knows and would get a hot part of one character; 9
  // covers all of "Shift-Esc".
  putLabels(gyCmd2, {{col, u"Shift-Esc No Log", KEY_SHIFT_ESC, 0, 9}});
  text(gyMsg, 0, "Enter treespec");
  putLabels(gyMsg, {{22, u"Tab Complete/Next", KEY_TAB}});
  uiShowHistoryHints();
}

void uiDrawCompareBranchPrompt() {
  startPrompt();
  text(gyCmd1, 0, "COMPARE branch:");
  text(gyCmd2, 10, "with:");
  conSetCursorPos(gyCmd2, 16);
}

// The two captions have their colon at the same column, 20, so "with:" at column 16 lines up under
// either.
void uiDrawCompareListPrompt() {
  startPrompt();
  text(gyCmd1, 0, paneDirEntries() ? "COMPARE dir list in :" : "COMPARE file list in: ");
  text(gyCmd2, 16, "with:");
  conSetCursorPos(gyCmd2, 42);
}

void uiShareComparePaths(int len1, int len2, int space, int* share1, int* share2) {
  // Splits the space evenly unless one path is at least twice as long as the other. With lengths
  // 10 and 50 and a space of 60, the ratio is 5, the shorter path gets 60 / 5 + 1 = 13 and the
  // longer one 47.
  int shorter = std::min(len1, len2), longer = std::max(len1, len2);
  int forShorter, forLonger;
  // Equal lengths are handled here, two empty paths included. A single empty path fails this test
  // and is caught by the next branch, before the division by shorter.
  if (len1 == len2 || longer < 2 * shorter) {
    forShorter = forLonger = space / 2;
  } else if (shorter == 0) {
    // An empty path takes no room; the other path gets it all.
    forShorter = 0;
    forLonger = space;
  } else {
    forShorter = space / (longer / shorter) + 1;
    forLonger = space - forShorter;
  }
  *share1 = len1 <= len2 ? forShorter : forLonger;
  *share2 = len1 <= len2 ? forLonger : forShorter;
}

void uiDrawCompareOptions(int compact, WORD col, const WCHAR* first, const WCHAR* second) {
  // Clears the columns from 78 on in all three rows.
  conClearBox(gyCmd1, 78, gyMsg, gxLast, gAttrFrames);
  uiClearRowHotSpots(gyMsg);
  int len1 = int(wcslen(first)), len2 = int(wcslen(second)), share1, share2;
  // The 7 columns taken off are the 6 of " with " and one more at the end of the row. The maximum
  // keeps the space from going negative when col lies far to the right.
  uiShareComparePaths(len1, len2, std::max(int(gnCols) - int(col) - 7, 0), &share1, &share2);
  std::u16string fitted(size_t(kGridCols) + 1, u'\0');
  // A share can be larger than its path needs, so the width is limited to the path's own length.
  FitPathMiddle(fitted.data(), first, std::min(len1, share1));
  std::u16string line = fitted.c_str();
  // Counts screen columns, not characters, because a character can take more than one column; "
  // with " would otherwise overwrite the end of the first path.
  WORD at = WORD(col + uiTextColumns(line.c_str(), line.size()));
  conPutTextW(gyCmd1, col, line.c_str(), gAttrHotKey);
  conPutText(gyCmd1, at, " with ", gAttrFrames);
  FitPathMiddle(fitted.data(), second, std::min(len2, share2));
  conPutTextW(gyCmd1, WORD(at + 6), fitted.c_str(), gAttrHotKey);
  text(gyCmd2, 1, "tag:");
  putLabels(gyCmd2, {{6, u"Identical (no   )", 'i'}});
  // The compact form leaves out Unique, Newer, Older and Size here, and Binary on the next row.
  if (!compact)
    putLabels(gyCmd2, {{25, u"Unique (no )", 'u'}, {39, u"Newer (no )", 'n'}, {52, u"Older (no )", 'o'},
                       {65, u"Size (       )", 's'}});
  text(gyMsg, 2, "criteria:");
  if (!compact) putLabels(gyMsg, {{13, u"Binary (no    )", 'b'}});
  putLabels(gyMsg, {{30, u"Case sensitive (no )", 'c'}});
  uiShowOkHelpHints();
  if (gnCols > 90) putLabels(gyMsg, {{81, u"F12 Reset", KEY_F12}});
}

void uiDrawDuplicatesPrompt(int scope) {
  startPrompt();
  text(gyCmd1, 0, "Show files with:");
  putLabels(gyCmd1, {{18, u"Duplicate names", 'd'}, {35, u"Binary content", 'b'}, {51, u"siZe", 'z', 2},
                     {57, u"Unique names", 'u'}});
  text(gyCmd2, 18, "duplicates with:");
  putLabels(gyCmd2, {{35, u"Identical dates", 'i'}, {52, u"Newest dates", 'n'}, {66, u"Oldest dates", 'o'}});
  putLabels(gyMsg, {{18, u"All files", 'a'}});
  // Index 7 is the capital S of "global Scope". The label is left out when the caller passes no
  // scope.
  if (scope) putLabels(gyMsg, {{29, u"global Scope (n/a)", 's', 7}});
  uiShowHelpCancelHints();
}

void uiDrawCompareFilePrompt() {
  startPrompt();
  text(gyCmd1, 0, "COMPARE file:");
  text(gyCmd2, 8, "with:");
  text(gyMsg, 0, "Enter filter");
  putLabels(gyMsg, {{20, u"Tab Dupe", KEY_TAB}, {30, u"F2 Browse", KEY_F2}});
  uiShowHistoryHints();
}

void uiDrawGatherPrompt() {
  startPrompt();
  // The blanks after "Press" are the place of the Enter label, which goes over them at column 16.
  text(gyCmd1, 0, "GATHER    Press     to begin marking text");
  putLabels(gyCmd1, {{16, u"\u25C4\u2500\u2518", KEY_ENTER}, {61, u"F2 Clear clipboard", KEY_F2}});
  text(gyCmd2, 0, "COMMANDS");
  putLabels(gyCmd2, {{19, u"F4 Copy current to clipboard", KEY_F4}, {49, u"F5 Append current to clipboard", KEY_F5}});
  putLabels(gyMsg, {{0, u"\u2191", KEY_UP}, {1, u"\u2193", KEY_DOWN}});
  text(gyMsg, 3, "Position cursor");
  putLabels(gyMsg, {{21, u"F6 Gap (0)", KEY_F6}});
  char gap[4];
  // The remainder keeps the gap to one digit, which replaces the 0 in "F6 Gap (0)": 21 + 8
  // characters before it = column 29.
  std::snprintf(gap, sizeof gap, "%1d", gHistToggles.bGatherGap % 10);
  text(gyMsg, 29, gap);
  uiShowSkipHints();
}

void uiDrawSpeedSearchPrompt() {
  startPrompt();
  text(gyCmd1, 0, "Search for:");
  // defaultHotLength gives one character for these navigation keys, so the lengths of their names
  // are passed: 4 for PgDn and PgUp, 9 for Ctrl-Home, 8 for Ctrl-End.
  putLabels(gyCmd2, {{0, u"\"/", '"'}, {2, u"PgDn Next", KEY_PGDN, 0, 4}, {13, u"PgUp Prev", KEY_PGUP, 0, 4},
                     {24, u": name/extension", ':'}, {42, u"Ctrl-Home first", KEY_CTRL_HOME, 0, 9},
                     {59, u"Ctrl-End last", KEY_CTRL_END, 0, 8}});
  text(gyMsg, 0, "Enter file/directory to find");
  uiShowHistoryHints();
}

void uiDrawTreeStatsPrompt() {
  startPrompt();
  text(gyCmd1, 0, "TREE STATS:");
  // The whole sentence is written first, and the labels are then laid over its words to make them
  // keys: "Size" is at 13 + 5 = 18, "Count" at 24, "None" at 33. Changing the wording means moving
  // these columns, and the same goes for the next row.
  text(gyCmd1, 13, "show Size, Count or None (     )");
  putLabels(gyCmd1, {{18, u"Size", 'S'}, {24, u"Count", 'C'}, {33, u"None", 'N'}});
  text(gyCmd2, 13, "All or Tagged files (      )  Directory or Branch (      )");
  putLabels(gyCmd2, {{13, u"All", 'A'}, {20, u"Tagged", 'T'}, {43, u"Directory", 'D'}, {56, u"Branch", 'B'}});
  text(gyMsg, 0, "Display tree statistics in the directory window");
  uiShowOkHelpHints();
}

void uiDrawClipboardPrompt(int list, int mode) {
  startPrompt();
  text(gyCmd1, 0, "Copy to clipboard:");
  // The name parts, Modified and Info are offered in mode 0 only. Mode 1 also loses the whole
  // second row and the delimiter choices.
  if (mode == 0) putLabels(gyCmd1, {{19, u"Name", 'n'}, {25, u"Base.", 'b'}, {30, u"Ext", 'e'}});
  putLabels(gyCmd1, {{35, u"Full path", 'f'}, {46, u"Parent path", 'p'}});
  if (mode == 0) putLabels(gyCmd1, {{59, u"Modified", 'm'}, {69, u"Info", 'i'}});
  if (mode != 1) {
    putLabels(gyCmd2, {{3, u"Case? (      )", 'c'}, {19, u"Long/", 'l'}, {24, u"Short", 's'}});
    // A hot length of 0 leaves "names?" without a coloured letter; its key is '-'.
    putLabels(gyCmd2, {{30, u"names? (     )", '-', 0, 0}, {46, u"Resultant path? (   )", 'r'}, {69, u"UNC? (   )", 'u'}});
    if (gnCols > 90) putLabels(gyCmd2, {{81, u"F2 (      )", KEY_F2}});
  }
  // The tagged choices need at least one tagged entry, and list must not be -1.
  if (list != -1 && uiTaggedEntries() > 0) {
    putLabels(gyMsg, {{1, paneDirEntries() ? u"Tagged dirs:" : u"Tagged files:", 't'}});
    if (mode != 1)
      putLabels(gyMsg, {{16, u"Delimiter? (space)", 'd'}, {36, u"With/", 'w'}, {41, u"nO paths? (    )", 'o', 1}});
  }
  uiShowHelpCancelHints();
  if (gnCols > 90) putLabels(gyMsg, {{81, u"F12 Reset", KEY_F12}});
}

// ---- The prompts that read their own answer ----

KEYCODE uiAskReplaceExisting(int offerRenameSeq, int moveWording, BYTE* answer, BYTE* attrMode) {
  // Only the message row is blanked and loses its hot spots; the F2 label below goes on the second
  // command row. The loop then runs until one of the accepted keys arrives.
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  text(gyMsg, 0, "Automatically replace existing files?");
  uiClearRowHotSpots(gyMsg);
  // The two labels differ in length by three characters and so do their starting columns. The text
  // inside the brackets thus begins at gnCols - 6 for both, where the loop writes the current
  // mode.
  if (moveWording)
    putLabels(gyCmd2, {{WORD(gnCols - 32), u" F2 Force move RSH files (no  )", KEY_F2, 1}});
  else
    putLabels(gyCmd2, {{WORD(gnCols - 35), u" F2 Force replace RSH files (no  )", KEY_F2, 1}});
  putLabels(gyMsg, {{39, u"[No]", 'n', 1}, {45, u"Yes", 'y'}, {50, u"Diff", 'd'}, {56, u"Older", 'o'},
                    {63, u"neVer", 'v', 2}});
  WORD escCol = 70;
  if (offerRenameSeq) {
    putLabels(gyMsg, {{70, u"Rename Seq", 'R'}});
    escCol = 82;
  }
  // The 10 characters need a spare column on their right, so at column 70 the label is left out on
  // an 80-column screen. The Esc key itself is accepted either way.
  if (escCol + 10 < gnCols) putLabels(gyMsg, {{escCol, u"Esc Cancel", KEY_ESC}});
  // Indexed by the two low bits of *attrMode: bit 0 stands for R, bit 1 for S and H together.
  static const char* const kModes[4] = {"no  ", "+R  ", "+SH ", "+RSH"};
  KEYCODE key;
  for (;;) {
    text(gyCmd2, WORD(gnCols - 6), kModes[*attrMode & 3]);
    key = kbdGetKey(0, 1);
    if (key == KEY_F1) {
      ShowHelp(HELP_TOPIC_FORCE_ATTRIBUTES);
      continue;
    }
    // Steps through 0, 1, 2, 3 and back to 0. The caller's variable changes at once, so a new mode
    // remains even if the prompt is then left with Esc.
    if (key == KEY_F2) {
      *attrMode = BYTE((*attrMode + 1) & 3);
      continue;
    }
    // Enter chooses the bracketed "[No]".
    if (key == KEY_ENTER) key = 'N';
    // The keys are compared as capitals. 'R' counts only when the rename label was offered;
    // otherwise it beeps like any other unknown key.
    if (key == KEY_ESC || key == 'Y' || key == 'N' || key == 'D' || key == 'O' || key == 'V' ||
        (key == 'R' && offerRenameSeq))
      break;
    uiBeep();
  }
  // Removes the question and both rows' hot spots, then puts back an Esc label alone at the right
  // edge of the message row.
  conClearBox(gyCmd2, 0, gyMsg, gxLast, gAttrFrames);
  uiClearRowHotSpots(gyCmd2);
  uiClearRowHotSpots(gyMsg);
  putLabels(gyMsg, {{WORD(gnCols - 11), u"Esc Cancel", KEY_ESC}});
  // After Esc *answer keeps its old value, so the caller has to look at the returned key first.
  if (key != KEY_ESC) *answer = BYTE(key);
  return key;
}

KEYCODE uiAskSourcePathMode(BYTE* mode, const WCHAR* base, const WCHAR* name, WORD col) {
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  uiClearRowHotSpots(gyMsg);
  text(gyMsg, 3, "Source:");
  putLabels(gyMsg, {{11, u"Paths are (         ", 'p'}, {32, u"Full", 'f'}, {37, u"Curr", 'c'}, {42, u"Rel", 'r'}});
  uiShowOkHelpHints();
  // The choice is made on a copy: Enter writes it back, and Esc leaves *mode as it was.
  BYTE current = *mode;
  static const char* const kWords[4] = {"", "(full)    ", "(current) ", "(relative)"};
  for (;;) {
    std::u16string path = base;
    // Read again on each pass. Without the hook the directory counts as empty, and modes 1 and 2
    // then add just the backslash.
    const WCHAR* dir = gCoreHooks.currentDirectory ? gCoreHooks.currentDirectory() : u"";
    // What goes between base and name, for the directory "C:\work\src": mode 1 adds "work\src\",
    // as the first three characters are skipped, mode 2 adds "src\", mode 3 adds nothing, and any
    // other value adds a single backslash.
    if (current == 1) {
      path += wcslen(dir) > 3 ? dir + 3 : u"";
      path += u'\\';
    } else if (current == 2) {
      const WCHAR* own = wcsrchr(dir, u'\\');
      path += own ? own + 1 : dir;
      path += u'\\';
    } else if (current != 3) {
      path += u'\\';
    }
    path += name;
    // The preview is shortened to the columns between col and the right edge, and the rest of the
    // row is cleared first because the new path may be shorter than the last.
    int width = std::max(int(gxLast) - int(col), 0);
    std::u16string fitted(size_t(kGridCols) + 1, u'\0');
    FitPathMiddle(fitted.data(), path.c_str(), width);
    conClearBox(gyCmd2, col, gyCmd2, gxLast, gAttrFrames);
    conPutTextW(gyCmd2, col, fitted.c_str(), gAttrHotKey);
    // The words bring their own brackets and are padded to 10 characters, so each covers the one
    // before. A mode above 3 shows the empty entry 0.
    text(gyMsg, 21, kWords[current <= 3 ? current : 0]);
    KEYCODE key = kbdGetKey(0, 1);
    switch (key) {
      case KEY_ENTER: *mode = current; return KEY_ENTER;
      case KEY_ESC: return KEY_ESC;
      case 'C': current = 2; break;
      case 'F': current = 1; break;
      case 'R': current = 3; break;
      // Cycles 1, 2, 3, 1; from the unset mode 0 it goes to 1.
      case 'P': current = BYTE(current % 3 + 1); break;
      case KEY_F1: ShowHelp(HELP_TOPIC_PATH_MODE); break;
      default: break;
    }
  }
}

// Raised by 'Q' in uiAskLogInterrupted and read through uiTakeQuitAfterLog.
int gfQuitAfterLog = 0;

// Clears the request as it reports it, so one press of 'Q' gives true only once.
bool uiTakeQuitAfterLog() {
  if (!gfQuitAfterLog) return false;
  gfQuitAfterLog = 0;
  return true;
}

KEYCODE uiAskLogInterrupted(int showDriveHint) {
  // Taken before anything is drawn, so that the rows from gyCmd1 on can be put back at the end.
  SavedScreen saved(gyCmd1);
  uiClearHotSpots(1);
  putLabels(gyCmd1, {{1, u"Continue Logging", 'C'}, {19, u"Partial Logging", 'P'}, {36, u"Quit Quadrell", 'Q'}});
  text(gyMsg, 1, "Select log option");
  uiShowHelpCancelHints();
  // "Select drive" is 12 characters from column 73 and needs 85 columns; narrower screens get the
  // short word.
  if (showDriveHint) text(gyMsg, 73, gnCols > 84 ? "Select drive" : "Drive ");
  // Declared for the whole function, so the screen state holds while the keys are read and during
  // the help as well.
  const ScreenStateScope shown(SCREEN_LOG_INTERRUPTED);
  KEYCODE key;
  for (;;) {
    key = kbdGetKey(0, 1);
    if (key == 'C' || key == 'P' || key == KEY_ESC) break;
    // Help does not end the prompt: the loop goes on to the next key. Keys not named here are
    // ignored without a beep.
    if (key == KEY_F1) ShowHelp(HELP_TOPIC_LOG_PROMPT);
    if (key == 'Q') {
      // The log unwinds as after Cancel; the window's loop then quits without asking again.
      gfQuitAfterLog = 1;
      // The caller sees Esc for both Cancel and Quit; only the flag tells them apart.
      key = KEY_ESC;
      break;
    }
  }
  saved.restore();
  return key;
}
