/*
 * Checks what the prompts draw on the three bottom rows and how the reading prompts answer. A
 * drawing test sets the state a drawer depends on, calls it and compares columns, colours and
 * cursor with the headless console; clicks on the labels are then read back as keys through
 * kbdGetKey. A reading prompt blocks, so its input is either queued before the call or delivered
 * by whenShown once a given text is on the screen, and shown keeps the rows of that moment. The
 * width decides which labels appear and where, so many tests reopen the console with openSized
 * first.
 */
#include "ui/prompts.h"

#include <csignal>

#include "common/console_ui_support.h"
#include "ui/hooks.h"

namespace {

// Columns count from 0, and at gives -1 when the text is not on the row; the tests use that to
// check that a label was left out.
class Prompts : public ConsoleUiTest {
 protected:
  // The column of a text on a row, as drawn.
  int at(WORD row, std::u16string_view text) { return findOnRow(row, text); }
};

// The remote-site label of the log-disk prompt at every width: the message row on wide screens,
// column 70 of the second row below 96 columns, and ahead of "Volumes" where that runs past the edge.
TEST_F(Prompts, TheLogDiskPromptShowsItsRemoteLabelAtEveryWidth) {
  // The label is 14 cells long. From column 70 it needs 84 columns, so 84 is the first width where
  // it fits on the second row, and at 83 it stays on the message row at 26.
  const struct {
    SHORT cols;
    bool secondRow;
    int col;
  } cases[] = {{80, false, 26}, {83, false, 26}, {84, true, 70}, {90, true, 70}, {96, false, 42}, {120, false, 42}};
  for (const auto& c : cases) {
    openSized(c.cols, 30);
    uiDrawLogDrivePrompt(0, 1, "");
    const WORD row = c.secondRow ? gyCmd2 : gyMsg;
    EXPECT_EQ(c.col, at(row, u"F6 FTP/MTP/UNC")) << c.cols << " columns";
    // The label must be missing from the other row, so it is never drawn twice.
    EXPECT_EQ(-1, at(c.secondRow ? gyMsg : gyCmd2, u"F6 FTP/MTP/UNC")) << c.cols << " columns";
    EXPECT_NE(-1, at(gyMsg, u"Esc Cancel")) << c.cols << " columns";
  }
}

TEST_F(Prompts, TheStandardHints) {
  // The columns are fixed, not counted from the right edge: each list holds the first column of
  // every label in its hint line.
  const struct {
    void (*draw)();
    std::vector<std::pair<int, std::u16string>> labels;
  } cases[] = {
      {[] { uiShowHistoryHints(); },
       {{41, u"F3 Last"}, {50, u"\u2191 History"}, {61, u"\u25C4\u2500\u2518 OK"}, {69, u"Esc Cancel"}}},
      {uiShowHelpHistoryHints,
       {{41, u"F1 Help"}, {50, u"F3 Last"}, {59, u"\u2191 History"}, {70, u"\u25C4\u2500\u2518 OK"}, {78, u"Esc Cancel"}}},
      {uiShowNoYesHints, {{58, u"[No]"}, {64, u"Yes"}, {69, u"Esc Cancel"}}},
      {uiShowHelpCancelHints, {{60, u"F1 Help"}, {69, u"Esc Cancel"}}},
      {uiShowOkHelpHints, {{52, u"\u25C4\u2500\u2518 OK"}, {60, u"F1 Help"}, {69, u"Esc Cancel"}}},
      {uiShowReplaceChoiceHints, {{39, u"All"}, {44, u"[No]"}, {50, u"Yes"}, {55, u"Older"}, {62, u"neVer"}}},
  };
  for (const auto& c : cases) {
    // The row is emptied before each case, or a label left by the previous hint line could satisfy
    // the search.
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    c.draw();
    for (const auto& [col, label] : c.labels) EXPECT_EQ(col, at(gyMsg, label)) << std::string(label.begin(), label.end());
  }
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  uiShowNoYesHints();
  // The label starts at 58 with the bracket, so its hot letter is at 59. The mask keeps the low
  // byte, which holds the foreground and background colours.
  EXPECT_EQ(gAttrHotKey, consoleAttr(gyMsg, 59) & 0xFF) << "the hot N of [No]";
  EXPECT_EQ(gAttrFrames, consoleAttr(gyMsg, 58) & 0xFF);
}

TEST_F(Prompts, RetryAndSkipHintsBySituation) {
  // For a tagged operation the second argument chooses between Retry (1) and Skip (0) for Enter.
  // Without one, the same call with 0 offers Esc Cancel in brackets instead, so the flag has to be
  // set before the draw.
  gfTaggedOperation = 1;
  uiShowRetrySkipHints('D', 1);
  EXPECT_EQ(58, at(gyMsg, u"\u25C4\u2500\u2518 Retry"));
  EXPECT_EQ(39, at(gyMsg, u"OK, delete anyway"));
  uiShowRetrySkipHints('Y', 0);
  EXPECT_EQ(59, at(gyMsg, u"\u25C4\u2500\u2518 Skip"));
  EXPECT_EQ(48, at(gyMsg, u"Overwrite"));
  gfTaggedOperation = 0;
  uiShowRetrySkipHints('N', 0);
  EXPECT_EQ(67, at(gyMsg, u"[Esc Cancel]"));
  EXPECT_EQ(57, at(gyMsg, u"Override"));
  EXPECT_EQ(gAttrHotKey, consoleAttr(gyMsg, 68) & 0xFF) << "the hot part is Esc inside the brackets";
}

TEST_F(Prompts, TheTaggedHeaderCountsAndColoursTheNumber) {
  // The count comes from the paneFacts hook, not from a real file list. The returned 22 is the
  // column after "COPY 1 tagged file as ", where the input can start.
  gViewHooks.paneFacts = [](PANEFACTS* f) { f->fList = 1; f->nTagged = 1; };
  EXPECT_EQ(22, uiDrawCopyTaggedPrompt());
  EXPECT_EQ(0, at(gyCmd1, u"COPY 1 tagged file as "));
  EXPECT_EQ(gAttrHotKey, consoleAttr(gyCmd1, 5) & 0xFF);
  EXPECT_EQ(gAttrFrames, consoleAttr(gyCmd1, 4) & 0xFF);
  EXPECT_EQ(0, at(gyMsg, u"Enter filename mask"));
  EXPECT_EQ(24, at(gyMsg, u"Tab Change case"));

  // Without the hook the count is 0, and 0 takes the singular "file" just as 1 does.
  gViewHooks.paneFacts = nullptr;
  uiDrawMoveTaggedPrompt();
  EXPECT_EQ(0, at(gyCmd1, u"MOVE 0 tagged file as"));
  gViewHooks.paneFacts = [](PANEFACTS* f) { f->fList = 1; f->nTagged = 12; };
  // This flag turns "files" into "directories". The count 12 stands at columns 25 and 26, so the
  // check at 26 shows that its second digit has the hot colour too.
  gafDirEntries[0] = 1;
  uiDrawDupCopyTaggedPrompt();
  EXPECT_EQ(0, at(gyCmd1, u"Duplicate paths and COPY 12 tagged directories as"));
  EXPECT_EQ(gAttrHotKey, consoleAttr(gyCmd1, 26) & 0xFF);
}

TEST_F(Prompts, WideScreensGetTheExtraLabels) {
  gUi.split = 1;
  // F8 Opposite is 11 cells long and from column 81 ends exactly at the edge of 92 columns, so it
  // is there at 92 and not at 90.
  for (SHORT cols : {SHORT(90), SHORT(92)}) {
    openSized(cols, 30);
    // Split is set again after openSized, so that the drawers find it whatever reopening the
    // console did to it.
    gUi.split = 1;
    uiDrawCopyPrompt();
    EXPECT_EQ(cols > 91 ? 81 : -1, at(gyMsg, u"F8 Opposite")) << cols;
    uiDrawSortPrompt({});
    EXPECT_EQ(cols > 90 ? 81 : -1, at(gyMsg, u"F12 Reset")) << cols;
  }
  gUi.split = 0;
}

// Every drawer puts its captions, texts and labels in their columns, on a screen wide enough for
// all of them, and a click on a label gives its key.
TEST_F(Prompts, EveryDrawerPutsItsTextsWhereTheyBelong) {
  // One expected text. The row is an index and not a screen row, because the real rows are known
  // only once the console has been opened; an entry without a key is looked up but not clicked.
  struct Put {
    int row;  // 0 the first command row, 1 the second, 2 the message row
    int col;
    std::u16string text;
    KEYCODE key = 0;  // a label's key; 0 for plain text
  };
  // A plain function pointer carries no arguments, so drawers that take some are wrapped in
  // lambdas without captures, which convert to the same pointer type. A list need not name
  // everything that a prompt draws.
  const struct {
    const char* name;
    void (*draw)();
    std::vector<Put> puts;
  } cases[] = {
      {"log options", [] { uiDrawLogOptionsPrompt(1); },
       {{0, 0, u"LOG Tagged:"}, {0, 14, u"Branch", 'b'}, {0, 22, u"Disk drive", 'd'}, {0, 34, u"One level", 'o'},
        {0, 45, u"Relog directory", 'r'}, {0, 62, u"Tree only", 't'}, {1, 14, u"1-9 Levels"},
        {1, 26, u"Unlogged branches only", 'u'}, {1, 70, u"F5 Skip junctions (   )", KEY_F5},
        {2, 60, u"F1 Help", KEY_F1}, {2, 69, u"Esc Cancel", KEY_ESC}}},
      {"log disk or tagged", uiDrawLogDiskOrTaggedPrompt,
       {{0, 0, u"LOG options:"}, {0, 14, u"Disk drive", 'd'}, {0, 26, u"Tagged directories", 't'},
        {2, 60, u"F1 Help", KEY_F1}, {2, 69, u"Esc Cancel", KEY_ESC}}},
      {"log files or branch", uiDrawLogFilesOrBranchPrompt,
       {{0, 0, u"LOG options:"}, {0, 14, u"Files", 'f'}, {0, 21, u"Branch", 'b'}}},
      {"free space", uiDrawFreeSpacePrompt, {{0, 0, u"AVAILABLE SPACE on disk:"}, {2, 60, u"F1 Help", KEY_F1}}},
      {"release", uiDrawReleasePrompt,
       {{0, 0, u"RELEASE:"}, {0, 10, u"All other drives", 'a'}, {0, 28, u"Branch", 'b'},
        {0, 36, u"Current directory", 'c'}, {0, 55, u"Drive(s)", 'd'}, {1, 10, u"Files in branch", 'f'},
        {1, 27, u"Non-current directories", 'n'}, {1, 52, u"Other branches", 'o'}, {1, 68, u"This drive", 't'},
        {2, 1, u"F4 Unmap and release network drive(s)"}, {2, 69, u"Esc Cancel", KEY_ESC}}},
      {"move", uiDrawMovePrompt,
       {{0, 0, u"MOVE file:"}, {2, 0, u"Enter filter or press Enter"}, {2, 31, u"Tab Case", KEY_TAB},
        {2, 41, u"F3 Last", KEY_F3}}},
      {"delete, all offered", [] { uiDrawDeletePrompt(1); },
       {{0, 0, u"DELETE file:"}, {2, 0, u"Delete this file?"}, {2, 47, u"[No]", 'n'}, {2, 53, u"Yes", 'y'},
        {2, 58, u"All files", 'a'}, {2, 69, u"Esc Cancel", KEY_ESC}}},
      {"delete", [] { uiDrawDeletePrompt(0); }, {{2, 58, u"[No]", 'n'}, {2, 64, u"Yes", 'y'}}},
      {"delete tagged", uiDrawDeleteTaggedPrompt,
       {{0, 0, u"DELETE 0 tagged file"}, {2, 0, u"Confirm delete for each file?"}, {2, 58, u"[Yes]", 'y'},
        {2, 65, u"No", 'n'}, {2, 69, u"Esc Cancel", KEY_ESC}}},
      {"recycle bin label", [] { uiPutRecycleBinLabel(0); }, {{1, 55, u"F4 Use Recycle Bin (   )", KEY_F4}}},
      {"delete directory", uiDrawDeleteDirPrompt, {{2, 0, u"Delete this directory?"}, {2, 58, u"[No]", 'n'}}},
      {"attributes", uiDrawAttributesPrompt,
       {{0, 0, u"ATTRIBUTES for file:"}, {1, 19, u":"}, {2, 0, u"Enter attribute changes (+/- RASH)"},
        {2, 41, u"F1 Help", KEY_F1}, {2, 78, u"Esc Cancel", KEY_ESC}}},
      {"attributes tagged", uiDrawAttributesTaggedPrompt, {{0, 0, u"ATTRIBUTES for 0 tagged file"}, {1, 19, u":"}}},
      {"untag by attributes", [] { uiDrawTagByAttributesPrompt(0); },
       {{0, 0, u"UNTAG ALL MATCHING FILES BY ATTRIBUTES"}, {1, 19, u":"},
        {2, 0, u"Enter attributes (+/- RASHCEIJOPTV)"}, {2, 50, u"\u2191 History", KEY_UP}}},
      {"stamp", [] { uiDrawStampPrompt(0); },
       {{0, 0, u"STAMP dir :"}, {1, 8, u"to:"}, {2, 0, u"Enter date and time"}, {2, 27, u"Tab Original", KEY_TAB}}},
      {"stamp tagged", uiDrawStampTaggedPrompt,
       {{0, 0, u"STAMP 0 tagged file"}, {1, 8, u"to:"}, {2, 28, u"Tab Current", KEY_TAB}}},
      {"search tagged", [] { uiDrawSearchTaggedPrompt(); },
       {{0, 0, u"SEARCH 0 tagged file for:"}, {1, 0, u"F2 Case sensitive (   )", KEY_F2},
        {1, 25, u"F4 Search for (       )", KEY_F4}, {1, 50, u"F5 Scope (all       )", KEY_F5},
        {2, 0, u"Enter search string"}, {2, 23, u"F7 Mode (      )", KEY_F7}}},
      {"batch file", uiDrawBatchFilePrompt,
       {{0, 0, u"BATCH file name:"}, {2, 0, u"Enter destination path and file name"}}},
      {"batch line", uiDrawBatchLinePrompt,
       {{0, 0, u"Batch file line:"}, {2, 0, u"Enter batch file line"}, {2, 32, u"F1 Help", KEY_F1}}},
      {"rename directory", [] { uiDrawRenameDirPrompt(0); },
       {{0, 0, u"RENAME sub-directory:"}, {1, 18, u"to:"}, {2, 0, u"Enter new name"},
        {2, 24, u"Tab Change case", KEY_TAB}}},
      {"rename tagged", uiDrawRenameTaggedPrompt,
       {{0, 0, u"RENAME 0 tagged file"}, {0, 64, u"F4 Confirm (yes)", KEY_F4},
        {0, 32, u"F2 Override attributes (    )", KEY_F2}, {1, 9, u"to:"}, {2, 0, u"Enter filename mask"}}},
      {"graft", uiDrawGraftPrompt, {{0, 0, u"GRAFT branch:"}}},
      {"make directory", uiDrawMakeDirPrompt,
       {{0, 0, u"MAKE sub-directory under:"}, {1, 22, u"as:"}, {2, 0, u"Enter new directory name"},
        {2, 26, u"F4 Jump (   )", KEY_F4}, {2, 81, u"F12 Reset", KEY_F12}}},
      {"hide", [] { uiDrawHidePrompt(1); }, {{0, 0, u"HIDE/UNHIDE sub-directory:"}}},
      {"invert", [] { uiDrawInvertPrompt(1); },
       {{0, 0, u"INVERT"}, {0, 10, u"File specification", 'f'}, {0, 30, u"Tags", 't'}}},
      {"archive", [] { uiDrawArchivePrompt(); },
       {{0, 0, u"ARCHIVE current file to:"}, {2, 0, u"Enter archive name"}, {2, 30, u"F2 Browse", KEY_F2}}},
      {"extract", uiDrawExtractPrompt, {{0, 0, u"EXTRACT file:"}, {2, 0, u"Enter filter or press Enter"}}},
      {"extract tagged", uiDrawDupExtractTaggedPrompt,
       {{0, 0, u"Duplicate paths and EXTRACT 0 tagged file"}, {1, 10, u"to:"}}},
      {"treespec", uiDrawTreespecPrompt,
       {{0, 0, u"Treespec:"}, {1, 1, u"\\ Expand"}, {1, 11, u"F4 Prev target", KEY_F4},
        {1, 27, u"F5 Edit (no )", KEY_F5}, {1, 42, u"F6 Windows folders", KEY_F6}, {1, 62, u"F8 Junction", KEY_F8},
        {1, 75, u"Shift-Esc No Log", KEY_SHIFT_ESC}, {2, 0, u"Enter treespec"},
        {2, 22, u"Tab Complete/Next", KEY_TAB}}},
      {"compare list", uiDrawCompareListPrompt, {{0, 0, u"COMPARE file list in: "}, {1, 16, u"with:"}}},
      {"duplicates", [] { uiDrawDuplicatesPrompt(1); },
       {{0, 0, u"Show files with:"}, {0, 18, u"Duplicate names", 'd'}, {0, 35, u"Binary content", 'b'},
        {0, 51, u"siZe", 'z'}, {0, 57, u"Unique names", 'u'}, {1, 18, u"duplicates with:"},
        {1, 35, u"Identical dates", 'i'}, {1, 52, u"Newest dates", 'n'}, {1, 66, u"Oldest dates", 'o'},
        {2, 18, u"All files", 'a'}, {2, 29, u"global Scope (n/a)", 's'}}},
      {"compare file", uiDrawCompareFilePrompt,
       {{0, 0, u"COMPARE file:"}, {1, 8, u"with:"}, {2, 0, u"Enter filter"}, {2, 20, u"Tab Dupe", KEY_TAB},
        {2, 30, u"F2 Browse", KEY_F2}}},
      {"gather", uiDrawGatherPrompt,
       {{0, 0, u"GATHER    Press \u25C4\u2500\u2518 to begin marking text"}, {0, 16, u"\u25C4\u2500\u2518", KEY_ENTER},
        {0, 61, u"F2 Clear clipboard", KEY_F2}, {1, 0, u"COMMANDS"}, {1, 19, u"F4 Copy current to clipboard", KEY_F4},
        {1, 49, u"F5 Append current to clipboard", KEY_F5}, {2, 0, u"\u2191\u2193 Position cursor"},
        {2, 21, u"F6 Gap (0)", KEY_F6}, {2, 61, u"\u25C4\u2500\u2518 OK", KEY_ENTER}}},
      {"speed search", uiDrawSpeedSearchPrompt,
       {{0, 0, u"Search for:"}, {1, 0, u"\"/"}, {1, 2, u"PgDn Next"}, {1, 13, u"PgUp Prev", KEY_PGUP},
        {1, 24, u": name/extension", ':'}, {1, 42, u"Ctrl-Home first", KEY_CTRL_HOME},
        {1, 59, u"Ctrl-End last", KEY_CTRL_END}, {2, 0, u"Enter file/directory to find"}}},
      {"tree stats", uiDrawTreeStatsPrompt,
       {{0, 0, u"TREE STATS:"}, {0, 13, u"show Size, Count or None (     )"}, {0, 18, u"Size", 'S'},
        {0, 33, u"None", 'N'}, {1, 13, u"All or Tagged files (      )  Directory or Branch (      )"},
        {1, 20, u"Tagged", 'T'}, {1, 56, u"Branch", 'B'}, {2, 0, u"Display tree statistics in the directory window"},
        {2, 52, u"\u25C4\u2500\u2518 OK", KEY_ENTER}}},
      {"clipboard", [] { uiDrawClipboardPrompt(-1, 0); },
       {{0, 0, u"Copy to clipboard:"}, {0, 19, u"Name", 'n'}, {0, 25, u"Base.", 'b'}, {0, 30, u"Ext", 'e'},
        {0, 35, u"Full path", 'f'}, {0, 46, u"Parent path", 'p'}, {0, 59, u"Modified", 'm'}, {0, 69, u"Info", 'i'},
        {1, 3, u"Case? (      )"}, {1, 19, u"Long/", 'l'}, {1, 24, u"Short", 's'}, {1, 30, u"names? (     )"},
        {1, 46, u"Resultant path? (   )", 'r'}, {1, 69, u"UNC? (   )", 'u'}, {1, 81, u"F2 (      )", KEY_F2},
        {2, 81, u"F12 Reset", KEY_F12}}},
  };
  for (const auto& c : cases) {
    // A console opened anew for each case keeps the texts and hot spots of the prompt before from
    // passing for this one's.
    openSized(100, 30);
    gbRenameProtection = 3;
    c.draw();
    const WORD rows[3] = {gyCmd1, gyCmd2, gyMsg};
    for (const Put& put : c.puts) {
      EXPECT_EQ(put.col, at(rows[put.row], put.text)) << c.name << ": " << std::string(put.text.begin(), put.text.end());
      if (put.key) {
        // The click goes to the second cell of the label: in "[No]" that is the N inside the
        // bracket, and it shows that the hot spot reaches past its first column.
        click(SHORT(put.col + 1), SHORT(rows[put.row]));
        // The tables give the key as the label registers it. Small letters lose 32, so 'b' (98) is
        // expected as 'B' (66), while function keys, ':' and capitals stay as they are.
        const KEYCODE upper = put.key >= 'a' && put.key <= 'z' ? KEYCODE(put.key - 32) : put.key;  // read upper-cased
        EXPECT_EQ(upper, kbdGetKey(0, 1)) << c.name << ": a click on " << std::string(put.text.begin(), put.text.end());
      }
    }
  }
  gbRenameProtection = 0;
}

// The drawers leave the cursor where the input starts. On the second row "to:" fills columns 7 to
// 9, and after one blank the cursor stands at 11.
TEST_F(Prompts, TheCopyPromptPlacesTheCursor) {
  uiDrawCopyPrompt();
  EXPECT_EQ(u"COPY file:", rowText(gyCmd1).substr(0, 10));
  EXPECT_EQ(27, gxCursor);
  EXPECT_EQ(gyCmd1, gyCursor);
  uiDrawCopyToLine();
  EXPECT_EQ(7, at(gyCmd2, u"to:"));
  EXPECT_EQ(11, gxCursor);
}

TEST_F(Prompts, TheSortPromptReadsDateAndTimeAndItsStates) {
  // Every member starts at 0 and the test sets only what it wants to see, so the path choice,
  // which is not set, reads "off" at column 90.
  SORTPROMPTSTATE s{};
  s.bCriterion = 2;
  s.bTimestamp = 1;
  s.fAnsi = 1;
  s.fDescending = 1;
  s.fFileList = 1;
  s.fKeepOnExit = 1;
  uiDrawSortPrompt(s);
  EXPECT_EQ(26, at(gyCmd1, u"Date & Time"));
  // "Date & Time" starts at 26 and "Date & " is 7 cells long, which puts the T at 33.
  EXPECT_EQ(gAttrHotKey, consoleAttr(gyCmd1, 33) & 0xFF) << "the hot T of Time";
  EXPECT_EQ(62, at(gyCmd1, u"M")) << "nuMber's hot letter";
  EXPECT_EQ(u"(Date & Time)", rowText(gyCmd2).substr(1, 13));
  EXPECT_EQ(29, at(gyCmd2, u"created"));
  EXPECT_EQ(44, at(gyCmd2, u"same"));
  EXPECT_EQ(60, at(gyCmd2, u"ANSI"));
  EXPECT_EQ(74, at(gyCmd2, u"descend"));
  EXPECT_EQ(90, at(gyCmd2, u"off"));
  EXPECT_EQ(24, at(gyMsg, u"Name  "));
  EXPECT_EQ(42, at(gyMsg, u"keep"));
  EXPECT_EQ(33, at(gyMsg, u"on eXit"));
}

// At this width the three rows drop the padding between their labels. The first row is exactly 80
// cells long, so one more character in it would push "Value" past the edge.
TEST_F(Prompts, TheSortPromptShowsEveryChoiceAt80Columns) {
  openSized(80, 25);
  SORTPROMPTSTATE s{};
  s.bTimestamp = 2;
  s.fDescending = 1;
  s.fPath = 1;
  s.fFileList = 1;
  uiDrawSortPrompt(s);
  auto trimmed = [&](WORD row) {
    std::u16string t = rowText(row);
    return t.erase(t.find_last_not_of(u' ') + 1);
  };
  EXPECT_EQ(u"SORT FILES BY: Name Ext Date & Time Full Length Alpha nuMber Size Unsorted Value", trimmed(gyCmd1));
  EXPECT_EQ(u" (Name)        F4 Timestamp (accessed) F8 (same) Charset (OEM ) Order (descend)", trimmed(gyCmd2));
  // The first 42 cells end with the bracket after "on "; the labels that follow are checked by
  // column.
  EXPECT_EQ(u"F9 Tree (Name  ) on eXit (lose) Path (on )", trimmed(gyMsg).substr(0, 42));
  EXPECT_EQ(52, at(gyMsg, u"\u25C4\u2500\u2518 OK"));
  // "Unsorted" fills columns 66 to 73, so this is its last cell.
  click(73, gyCmd1);  // "Unsorted"
  EXPECT_EQ('U', kbdGetKey(0, 1));
  click(34, gyMsg);  // "Path"
  EXPECT_EQ('P', kbdGetKey(0, 1));
}

// The return value is the column where the next label would go, two past the end of the last one
// drawn. F5 Previous at 81 is 11 cells long and gives 81 + 11 + 2 = 94.
TEST_F(Prompts, LabelsThatWouldPassTheEdgeAreLeftOut) {
  openSized(80, 30);
  gUi.split = 1;
  EXPECT_EQ(80, uiDrawRenameFilePrompt(1)) << "no F5 or F8 below 93 columns";
  EXPECT_EQ(-1, at(gyMsg, u"F5 Previous"));
  openSized(100, 30);
  gUi.split = 1;
  // F8 would start at 94, and 94 + 13 = 107 is not below 100. At 120 columns it is, so the label
  // is drawn and the result becomes 107.
  EXPECT_EQ(94, uiDrawRenameFilePrompt(1)) << "F8 needs its column + 13 below the width";
  EXPECT_EQ(81, at(gyMsg, u"F5 Previous"));
  EXPECT_EQ(-1, at(gyMsg, u"F8 Opposite"));
  openSized(120, 30);
  gUi.split = 1;
  EXPECT_EQ(107, uiDrawRenameFilePrompt(1));
  EXPECT_EQ(94, at(gyMsg, u"F8 Opposite"));
  gUi.split = 0;
}

TEST_F(Prompts, TagByMovesWithTheViewAndTheVerb) {
  // In this view the prompt also offers Branch, which moves the labels after it to the right: Up
  // stands at 43 here, but at 20 in the view set below.
  gaUiPane[0].viewMode = 3;  // branch
  uiDrawTagByPrompt(0, 0);
  EXPECT_EQ(10, at(gyCmd1, u"Attributes"));
  EXPECT_EQ(22, at(gyCmd1, u"Branch"));
  EXPECT_EQ(43, at(gyCmd1, u"Up"));
  gaUiPane[0].viewMode = 1;
  uiDrawTagByPrompt(0, 1);
  EXPECT_EQ(20, at(gyCmd1, u"Up"));
  EXPECT_EQ(47, at(gyCmd1, u"Filter"));
  // Up disappears when the first argument is 1. The row is not cleared between the calls, so the
  // drawer itself has to remove what the previous call left there.
  uiDrawTagByPrompt(1, 1);
  EXPECT_EQ(-1, at(gyCmd1, u"Up"));
}

TEST_F(Prompts, ComparePathsShareTheWidthWithoutDividingByZero) {
  // In each case the two shares add up to the space. Paths that both fit into half of 60 get 30
  // each; otherwise the longer one gets more, as with 10 and 40, which give 16 and 44. An empty
  // path yields the whole space to the other, and two empty ones still share it evenly instead of
  // dividing by a total length of 0.
  const struct {
    int len1, len2, space, share1, share2;
  } cases[] = {
      {10, 10, 60, 30, 30}, {10, 15, 60, 30, 30}, {10, 40, 60, 16, 44},
      {40, 10, 60, 44, 16}, {0, 40, 60, 0, 60},   {40, 0, 60, 60, 0}, {0, 0, 60, 30, 30},
  };
  for (const auto& c : cases) {
    // -1 is not a possible share, so an output the function left unwritten would fail the check.
    int a = -1, b = -1;
    uiShareComparePaths(c.len1, c.len2, c.space, &a, &b);
    EXPECT_EQ(c.share1, a) << c.len1 << "/" << c.len2;
    EXPECT_EQ(c.share2, b) << c.len1 << "/" << c.len2;
  }
  uiDrawCompareBranchPrompt();
  uiDrawCompareOptions(0, 16, u"", u"C:\\somewhere\\else");
  EXPECT_EQ(16, at(gyCmd1, u" with C:\\somewhere\\else"));
  EXPECT_EQ(6, at(gyCmd2, u"Identical (no   )"));
  EXPECT_EQ(65, at(gyCmd2, u"Size (       )"));
  EXPECT_EQ(2, at(gyMsg, u"criteria:"));
}

// The keys are queued before each call, and the prompt reads them in order until one of them
// answers it. F2 does not answer: it only moves the mode from 0 to 1 and the prompt goes on
// waiting.
TEST_F(Prompts, TheReplacePromptTakesRenameSeqOnlyWhenOffered) {
  BYTE answer = 0, mode = 0;
  // The beep counter runs on from test to test, so only the difference is compared.
  unsigned beeps = conHeadlessBeeps();
  type(u"r");
  pressVk(0x71);  // F2: the attribute mode steps on
  type(u"y");
  EXPECT_EQ('Y', uiAskReplaceExisting(0, 0, &answer, &mode));
  EXPECT_EQ('Y', answer);
  EXPECT_EQ(1, mode);
  EXPECT_EQ(1u, conHeadlessBeeps() - beeps) << "R was refused with a beep";
  type(u"r");
  // With both offers switched on, the same key that was refused before is now the answer.
  EXPECT_EQ('R', uiAskReplaceExisting(1, 1, &answer, &mode));
  EXPECT_EQ(89, at(gyMsg, u"Esc Cancel")) << "afterwards only Esc Cancel, at the right edge";
}

TEST_F(Prompts, OnEightyColumnsTheReplacePromptHasNoEscLabel) {
  openSized(80, 30);
  BYTE answer = 0, mode = 2;
  // The prompt's rows are compared through shown, as they stood when "neVer" appeared, because
  // answering redraws them.
  KEYCODE key = whenShown([&] { return int(uiAskReplaceExisting(0, 0, &answer, &mode)); }, gyMsg, u"neVer", u"\r");
  EXPECT_EQ('N', key) << "Enter counts as No";
  EXPECT_EQ(-1, int(shown[gyMsg].find(u"Esc Cancel")));
  EXPECT_EQ(46, int(shown[gyCmd2].find(u"F2 Force replace RSH files"))) << "the label starts with a blank at 45";
  // The mode of 2 passed in shows as "+SH " inside the label, so the prompt starts from the
  // caller's mode and not from 0.
  EXPECT_EQ(u"+SH ", shown[gyCmd2].substr(74, 4));
}

TEST_F(Prompts, TheSourcePathModeBuildsThePath) {
  // The path is built from this directory without its drive. In full mode "work\project" goes
  // between target and name, 10 + 13 + 8 = 31 cells; in current mode only the last part,
  // "project", does.
  gCoreHooks.currentDirectory = [] { return u"C:\\work\\project"; };
  BYTE mode = 1;
  KEYCODE key = whenShown([&] { return int(uiAskSourcePathMode(&mode, u"D:\\target\\", u"file.txt", 10)); }, gyMsg,
                          u"(full)", u"c\r");
  EXPECT_EQ(13, key);
  EXPECT_EQ(2, mode);
  EXPECT_EQ(u"D:\\target\\work\\project\\file.txt", shown[gyCmd2].substr(10, 31));
  // The compared 27 cells are one more than the new path's 26: the blank at the end shows that the
  // longer path was wiped behind it.
  EXPECT_EQ(u"D:\\target\\project\\file.txt ", rowText(gyCmd2).substr(10, 27)) << "C chose the current directory";
  EXPECT_EQ(21, at(gyMsg, u"(current) "));
  mode = 3;
  type(u"\x1b");
  EXPECT_EQ(27, uiAskSourcePathMode(&mode, u"D:\\", u"x", 10));
  EXPECT_EQ(3, mode) << "Esc keeps the old mode";
  // The hook is a global pointer, so it is taken out again before other tests run.
  gCoreHooks.currentDirectory = nullptr;
}

// Q at the log question answers as Esc (the log unwinds as cancelled) and asks the window's
// loop to quit; C and P answer themselves and ask nothing more.
TEST(LogInterrupted, QuitUnwindsAsCancelAndAsksTheLoopToQuit) {
  // This is a plain TEST without the fixture, so it sets up the console, both handles and the
  // screen geometry itself before it can ask anything.
  conHeadlessReset(100, 30);
  ghConOut = GetStdHandle(STD_OUTPUT_HANDLE);
  ghConIn = GetStdHandle(STD_INPUT_HANDLE);
  conResizeScreen(0x7fff, 0x7fff, 1, 0);
  const struct {
    WCHAR typed;
    KEYCODE answer;
    int quit;
  } cases[] = {{u'q', 27, 1}, {u'c', 'C', 0}, {u'p', 'P', 0}, {27, 27, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(char(c.typed));
    // Cleared for each case, or the 1 left by Q would still be there when C is checked.
    gfQuitAfterLog = 0;
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = TRUE;
    // A letter's virtual key is its capital, so 'q' (113) becomes 'Q' (81). Esc has the same value
    // as character and as key and must not lose 32.
    r.Event.KeyEvent.wVirtualKeyCode = c.typed == 27 ? 27 : WORD(c.typed - 32);
    r.Event.KeyEvent.uChar.UnicodeChar = c.typed;
    DWORD n;
    WriteConsoleInputW(ghConIn, &r, 1, &n);
    EXPECT_EQ(c.answer, uiAskLogInterrupted(1));
    EXPECT_EQ(c.quit, gfQuitAfterLog);
  }
  gfQuitAfterLog = 0;
  ghConIn = nullptr;
}

// The terminal takes a new size while the question after an interrupted log waits: its answer
// puts the rows it covered back as they stood, at the new bottom.
TEST_F(Prompts, ANewTerminalSizeWhileTheLogQuestionWaitsLeavesTheScreenWhole) {
  markBottomRows();
  // The action runs while the question is on the screen: the resize comes first and the Esc that
  // ends the question second, so the prompt has to restore its rows in the new geometry.
  EXPECT_EQ(27, whenShown([] { return int(uiAskLogInterrupted(1)); }, gyMsg, u"Select log option", [] {
              conHeadlessResize(120, 36);
              type(u"\x1b");
            }));
  // An ASSERT, because the checks of the bottom rows mean nothing if the screen did not take the
  // new height.
  ASSERT_EQ(36, gnRows);
  expectBottomRowsBack();
  EXPECT_EQ(-1, findRow(u"Select log option"));
}

}  // namespace

namespace {

using PromptClicks = Prompts;

// The click is sent only once "neVer" is on the row, so the labels are already hot spots when it
// arrives. A label answers like its typed letter: the result and the answer byte are both 'D'.
TEST_F(PromptClicks, ALabelOfAReadingPromptAnswersIt) {
  BYTE answer = 0, mode = 0;
  KEYCODE key = whenShown([&] { return int(uiAskReplaceExisting(0, 0, &answer, &mode)); }, gyMsg, u"neVer",
                          [] { click(51, gyMsg); });
  EXPECT_EQ('D', key) << "Diff";
  EXPECT_EQ('D', answer);
}

TEST_F(PromptClicks, DrawnLabelsAreHotSpots) {
  gaUiPane[0].viewMode = 1;
  uiDrawTagByPrompt(0, 1);
  click(31, gyCmd1);  // "Name" from 30
  EXPECT_EQ('N', kbdGetKey(0, 1));
  uiDrawSortPrompt({});
  click(34, gyCmd1);  // "Time", one column before "Date &" ends
  EXPECT_EQ('T', kbdGetKey(0, 1));
  click(16, gyCmd2);  // "F4 Timestamp"
  // The low byte 0x73 is the Windows virtual-key code of F4.
  EXPECT_EQ(0x173, kbdGetKey(0, 1));
}

}  // namespace
