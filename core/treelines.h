// The tree picture of each pane and the settings that shape the tree's lines.
//
// The picture keeps one record per line: the line's node (null for a line without one) and, while
// a branch size column is shown, the branch figure worked out when the picture was rebuilt. The
// text of a line is made when it is needed (painting, printing, the QDR.LOG report) by
// FormatTreeLine, from the node, its ancestors and the settings; the connectors come from each
// ancestor's last-sibling state (the node after it in pre-order is on another level).
//
// Line gwTreeTopRow holds the root, the lines below it the shown nodes in pre-order, then blank
// lines up to the end (gnRows spare lines, so a window never runs past the picture).
#pragma once

#include "ui/history.h"
#include "core/model.h"
#include "ui/progress.h"  // gdwKiloDivisor

struct TREEPICTURE {
  SUBDIRINFO** apNodes = nullptr;  // nLines entries
  QWORD* aqwBranch = nullptr;      // nLines entries in a branch size mode, else null
  LONG nLines = 0;
  BYTE bSizeMode = 0;  // the size column the picture was built with (0 none)
  BYTE fRootSize = 0;  // the root line has a size column (some directory has its files read)
};

// Flags kept in the high bits of a stored branch figure.
constexpr QWORD kBranchIncomplete = QWORD(1) << 63;  // an unread directory or a released branch
constexpr QWORD kBranchOtherUnit = QWORD(1) << 62;   // the figure in the other unit is not 0
constexpr QWORD kBranchFigureMask = kBranchOtherUnit - 1;

extern TREEPICTURE gaTreeLines[2];
extern WORD gwTreeWidth;      // W, the text width of a tree line (at most 1024)
extern WORD gwTreeTopRow;     // 0 with the scrolling highlight bar, 3 with the fixed one
extern WORD gwLevelIndent;    // columns per level: 3, or 2 with the condensed tree
extern WORD gwFileColours;    // file-colour mode 0, 1 or 2
extern WCHAR gwNotLoggedMark;  // '+', or U+00B7 under /GK
extern WCHAR gwFilesOnlyMark;  // U+00B7, or '+' under /GK
extern BOOL gfBrowseTree;      // the tree is built or drawn for the browse dialog (no size column)

// The layers above set these through the tree's own setters: the file window's layout and the
// browse dialog the width, the browse dialog its flag, the command line ("/GK") the marks.
void SetTreeWidth(WORD width);
void SetBrowseTree(BOOL browse);
void SetTreeMarks(WCHAR notLogged, WCHAR filesOnly);

// Frees a pane's picture.
void FreeTreePicture(WORD pane);
// Builds a freed pane's picture of the tree under `root` with size column `mode` (0 none; a branch
// mode sums each branch as the picture is built); the directory lines below the root.
LONG BuildTreePicture(WORD pane, SUBDIRINFO* root, BYTE mode);

// The node of a line of the current pane's picture, or null for a line without one.
SUBDIRINFO* TreeLineNode(LONG line);

// The deepest level that still gets its own connector for a text width (W - 10 with a size
// column): the smallest of 1024 / indent - 1, 511 and width / indent - 4.
int TreeLevelLimit(int width);

// The text of line `line` of pane's picture: exactly gwTreeWidth characters into out, blank
// padded, then a terminator (out holds gwTreeWidth + 1). A line without a node is blank.
void FormatTreeLine(WORD pane, LONG line, WCHAR* out);

// The tree's size column for a node in the current pane's mode (gHistToggles.bTreeSizeColumn). With text: the
// column is written into the text, padded with blanks, ending at index width - 2 and terminated
// at width - 1; the result is 0. With a null text: the node's figure.
QWORD FormatTreeSizeColumn(const SUBDIRINFO* node, WCHAR* text, int width);

// The figure the tree's size column shows for a node in a size mode (0 counts as 1): its own or its
// branch's bytes or file count, all or tagged in the pane; branch sums count only directories
// whose files were read.
QWORD TreeSizeFigure(const SUBDIRINFO* node, BYTE mode, WORD pane);

// Set when the tree window must be painted again before its next key (the line editor's browse
// from the application menu screen, a command that changed the tree under it); cleared by the
// tree painter when it has painted it.
extern int gfTreeRepaint;
void RequestTreeRepaint();
void TreeRepainted();
