// The tree and file windows' key bars: captions and letter commands from the windows' key tables,
// then each bar's message row.
#include "windows/windowbars.h"

#include "ui/commandbar.h"
#include "ui/hooks.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "windows/archivewindow.h"
#include "windows/fileloop.h"
#include "windows/treekeys.h"

namespace {

// The tree's and the directory window's conditions.
bool shownInWindow(BYTE when) {
  // Each term can hide a label only when its own bit is set in when, so a label with none of these
  // bits is shown in any state. A kLabelWide label is hidden at 90 columns and appears from 91.
  return !((when & kLabelWide) && gnCols <= 90) && !((when & kLabelFilesMode) && barDirEntries()) &&
         !((when & kLabelLinkEntry) && !barEntryIsLink());
}
bool shownAlways(BYTE) { return true; }
bool neverDim(BYTE) { return false; }
bool dimWithoutArchiveDelete(BYTE when) {
  // A label dims only if it carries kLabelDeletable, a canDelete hook is installed and that hook
  // answers false. The null test has to stay ahead of the call; with no hook the label stays
  // undimmed.
  return (when & kLabelDeletable) && gArchiverHooks.canDelete && !gArchiverHooks.canDelete();
}

// ---- The tree window ----

CommandBar treeCommands(KeyBar bar, const char16_t* caption, KEYCODE secondRow) {
  // Passes 0xFF in the argument where fileCommands passes a window kind.
  return commandBar(WORD(bar), caption,
                    commandLabels(TreeKeyTable(), bar, 0xFF, secondRow, shownInWindow, neverDim));
}

void treeBar() {
  CommandBar b = treeCommands(BAR_PLAIN, u"TREE", u'n');
  b.row(gyMsg, 0);
  b.enter(barDirEntries() ? u" Dir " : u" File", KEY_ENTER);
  b.key(u"F1 Help", b.fn(1));
  // Uses the same limit as the kLabelWide labels in shownInWindow, so both appear together from 91
  // columns.
  if (gnCols > 90) b.key(u"F3 Refresh", b.fn(3));
  if (!barDirEntries()) b.key(u"F7 Autoview", b.fn(7));
  b.key(gUi.split ? u"F8 Unsplit" : u"F8 Split", b.fn(8));
  b.key(u"F9 Menu", b.fn(9));
  b.label(u"\\ Treespec", 0, 1, u'\\');
  statisticsSelector(b);
}

void treeCtrlBar() {
  CommandBar b = treeCommands(BAR_CTRL, u"CTRL TREE", keyCtrlChar(u't'));
  b.enter(barDirEntries() ? u" Show tagged dirs" : u" Show tagged files", KEY_CTRL + KEY_ENTER);
  b.row(gyMsg);
  b.key(u"F7 Tag branch", b.fn(7));
  b.key(u"F8 Untag branch", b.fn(8));
  b.key(u"F9 Invert branch tags", b.fn(9));
  // The caption is the plain bar's, but the key tied to it is the Ctrl code.
  b.label(u"\\ Treespec", 0, 1, KEY_CTRL_BACKSLASH);
  if (gnCols > 85) b.key(u"Ins", KEY_CTRL_INSERT);
}

void treeAltBar() {
  CommandBar b = treeCommands(BAR_ALT, u"ALT TREE", keyAltChar(u'm'));
  b.row(gyMsg);
  b.key(u"F2 Format", b.fn(2));
  b.key(u"F3 Relog dir", b.fn(3));
  zoomKey(b, u"F7 Zoom");
  if (conHasWindow()) videoKeys(b);
  b.key(u"F10 Configure", b.fn(10));
}

// ---- The file window in its kinds ----

CommandBar fileCommands(KeyBar bar, BYTE kind, const char16_t* caption, KEYCODE secondRow) {
  // Only the file window's own bars are filtered by width and entry. Archive and Autoview bars
  // take every label their kind has in the table, and only archive bars can dim one.
  bool (*shown)(BYTE) = kind == kFileWindowBar ? shownInWindow : shownAlways;
  bool (*dim)(BYTE) = kind == kArchiveFilesBar ? dimWithoutArchiveDelete : neverDim;
  return commandBar(WORD(bar), caption, commandLabels(FileKeyTable(), bar, kind, secondRow, shown, dim));
}

void fileBar() {
  CommandBar b = fileCommands(BAR_PLAIN, kFileWindowBar, barDirEntries() ? u"DIR" : u"FILE", u'm');
  b.row(gyMsg, 0);
  // The order decides: a nonzero pane layout gives More even when fEnterViews is set, and Tree is
  // left for when neither holds.
  b.enter(gabPaneLayout[gUi.pane] ? u" More" : gKeyOptions.fEnterViews ? u" View" : u" Tree", KEY_ENTER);
  b.at(10);
  b.key(u"F1 Help", b.fn(1));
  if (gnCols > 90) b.key(u"F3 Refresh", b.fn(3));
  if (!barDirEntries()) b.key(u"F7 Autoview", b.fn(7));
  b.key(gUi.split ? u"F8 Unsplit" : u"F8 Split", b.fn(8));
  b.key(u"F9 Menu", b.fn(9));
  b.label(gaUiPane[gUi.pane].viewMode == 1 ? u"\\ Treespec" : u"\\ To Dir", 0, 1, u'\\');
  statisticsSelector(b);
}

void fileCtrlBar() {
  CommandBar b = fileCommands(BAR_CTRL, kFileWindowBar, barDirEntries() ? u"CTRL DIR" : u"CTRL FILE", keyCtrlChar(u'm'));
  b.row(gyMsg);
  showTagsLabel(b);
  if (!barDirEntries()) b.key(u"F5 Archive tags", b.fn(5));
  b.key(u"F6 Merge tags", b.fn(6));
  // F7 needs more than 90 columns because it is set at column 62 with F8 still to follow it.
  if (!barDirEntries() && gnCols > 90) {
    b.at(62);
    b.key(u"F7 Zuzaveva", b.fn(7));
  }
  b.key(u"F8 Partial untag", b.fn(8));
  if (gnCols > 85) b.key(u"Ins", KEY_CTRL_INSERT);
}

void fileAltBar() {
  CommandBar b = fileCommands(BAR_ALT, kFileWindowBar, barDirEntries() ? u"ALT DIR" : u"ALT FILE", keyAltChar(u'o'));
  b.row(gyMsg);
  b.key(u"F2 Format", b.fn(2));
  b.key(u"F3 Relog dir", b.fn(3));
  b.key(u"F4 Compare", b.fn(4));
  if (!barDirEntries()) b.key(u"F5 Open archive", b.fn(5));
  if (!gKeyOptions.fNoMaximise) {
    if (conHasWindow()) {
      // The column is read before F7 is drawn, because drawing moves it on. The caption fills two
      // columns, so with f7 at 40 the slash goes to 42 and the video keys start at 43.
      WORD f7 = b.x();
      b.key(u"F7", b.fn(7));
      b.slashAt(WORD(f7 + 2));
      b.at(WORD(f7 + 3));
    } else {
      b.key(u"F7 Zoom", b.fn(7));
    }
  }
  if (conHasWindow()) videoKeys(b);
  b.key(u"F10 Configure", b.fn(10));
}

void arcFileBar() {
  CommandBar b = fileCommands(BAR_PLAIN, kArchiveFilesBar, u"ARC FILE", 0);
  b.row(gyMsg, 0);
  // fEnterViews wins over the archive's paths; Cancel is shown only when Enter neither views nor
  // has a tree to go to.
  b.enter(gKeyOptions.fEnterViews ? u" View" : ArchiveHasPaths() ? u" Tree" : u" Cancel", KEY_ENTER);
  uiDrawArchiveCaption();
  // True from view mode 3 up. It governs both the To Dir label and the recolouring at the end, so
  // the two stay in step.
  bool wideView = gaUiPane[gUi.pane].viewMode > 2;
  if (wideView) {
    b.at(44);
    b.label(u"\\ To Dir", 0, 1, u'\\');
  }
  b.at(60);
  b.key(u"F1 Help", b.fn(1));
  b.at(69);
  b.key(u"Esc Cancel", KEY_ESC);
  // Comes after the last label, when the whole bar has been drawn.
  if (wideView) b.recolourHot(gAttrGlobal);
}

void arcFileCtrlBar() {
  CommandBar b = fileCommands(BAR_CTRL, kArchiveFilesBar, u"CTRL FILE", 0);
  b.row(gyMsg);
  showTagsLabel(b);
  b.at(62);
  b.key(u"F8 Partial untag", b.fn(8));
}

// Draws the table's commands alone; the returned bar is dropped, since no message row follows.
void arcFileAltBar() { fileCommands(BAR_ALT, kArchiveFilesBar, u"ALT FILE", 0); }

void autoviewBar() {
  CommandBar b = fileCommands(BAR_PLAIN, kAutoviewBar, u"AUTOVIEW", u'm');
  // More is written first, at column 4; the row is then started again for the function keys.
  if (gabPaneLayout[gUi.pane]) {
    b.row(gyMsg, 4);
    b.text(u"More");
  }
  b.row(gyMsg);
  b.key(u"F9 Menu", b.fn(9));
  b.at(20);
  // The 0 and 5 mark the word Shift as the key part of the caption, as 0 and 1 mark the single
  // backslash in other bars.
  b.label(u"Shift for View menu", 0, 5, KEY_SHIFT);
  b.at(60);
  b.key(u"F1 Help", b.fn(1));
  b.at(69);
  b.key(u"Esc Cancel", KEY_ESC);
}

void autoviewCtrlBar() {
  CommandBar b = fileCommands(BAR_CTRL, kAutoviewBar, u"CTRL", keyCtrlChar(u'p'));
  b.row(gyMsg);
  showTagsLabel(b);
  b.at(30);
  b.key(u"F5 Archive tags", b.fn(5));
}

void autoviewAltBar() {
  CommandBar b = fileCommands(BAR_ALT, kAutoviewBar, u"ALT", keyAltChar(u'x'));
  b.row(gyMsg);
  b.key(u"F2 Format", b.fn(2));
  b.at(21);
  b.key(u"F5 Open archive", b.fn(5));
  b.at(64);
  // Without a console window F7 stands alone as Zoom, and the return skips the joined group below.
  if (!conHasWindow()) {
    zoomKey(b, u"F7 Zoom");
    return;
  }
  // "F7/F8/F9 Video"
  zoomKey(b, u"F7");
  // The fixed columns continue from F7 at 64: two characters end at 65, the slash takes 66, F8
  // fills 67 and 68, the next slash 69, and F9 starts at 70. Changing a caption's length means
  // moving everything after it.
  b.slashAt(66);
  b.at(67);
  b.key(u"F8", b.fn(8));
  b.slashAt(69);
  b.at(70);
  b.key(u"F9 Video", b.fn(9));
}

}  // namespace

void DrawWindowKeyBar(ScreenState state, int modifier) {
  using BarFn = void (*)();
  // The position inside bars is the modifier, so each row must keep the order plain, Ctrl, Alt.
  static constexpr struct {
    ScreenState state;
    BarFn bars[3];
  } kBars[] = {
      {SCREEN_TREE, {treeBar, treeCtrlBar, treeAltBar}},
      {SCREEN_FILES, {fileBar, fileCtrlBar, fileAltBar}},
      {SCREEN_ARCHIVE_FILES, {arcFileBar, arcFileCtrlBar, arcFileAltBar}},
      {SCREEN_AUTOVIEW, {autoviewBar, autoviewCtrlBar, autoviewAltBar}},
  };
  // Must come before the table lookup, as modifier indexes a three-element array with no other
  // check.
  if (modifier < 0 || modifier > 2) return;
  // This state has no row in kBars; its bar is drawn from another table.
  if (state == SCREEN_ARCHIVE_TREE) {
    DrawArchiveTreeKeyBar(modifier);
    return;
  }
  // A state that matches no row falls through and leaves the screen untouched.
  for (const auto& entry : kBars)
    if (entry.state == state) entry.bars[modifier]();
}
