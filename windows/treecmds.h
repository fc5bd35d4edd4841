// The tree window's commands on the current directory that tag, change the display, log with the
// LOG options, size the screen and the tree, hand the directory to the operations, viewer and
// launching layers, and switch the pane between files and directory entries. Each takes the key
// of its row and returns the loop's next key (0 none); the rows are in treekeys.cpp.
#pragma once

#include "ui/keys.h"

// 't' / 'u': the current directory's matching files tagged / untagged; the bar moves down.
[[nodiscard]] KEYCODE TreeTagDirectory(KEYCODE key);
// Ctrl+T / Ctrl+U: every read directory of the volume; Ctrl+F7 / F8 / F9: the branch tagged,
// untagged, inverted; Alt+T / Alt+U: the TAG by / UNTAG by menu.
[[nodiscard]] KEYCODE TreeTagVolume(KEYCODE key);
[[nodiscard]] KEYCODE TreeTagBranch(KEYCODE key);
[[nodiscard]] KEYCODE TreeTagByCriteria(KEYCODE key);
// '|': the quick search of the tree.
[[nodiscard]] KEYCODE TreeQuickSearch(KEYCODE key);
// 'w', DMODE, FMODE: the pane between files and directory entries.
KEYCODE TreeDirEntriesMode(KEYCODE key);
// The switch itself, shared with the file window: the pane's kind flips, the filter slots of the
// two kinds change places and the pane's sort record becomes the one of the new kind.
void SwitchPaneEntryKind(WORD pane);
// Shift+Home, Shift+Left, Shift+Right: the extension width; Alt+F: the display mode.
[[nodiscard]] KEYCODE TreeDisplayKey(KEYCODE key);
// Alt+Home, Alt+Up, Alt+Down: the divider below the tree.
[[nodiscard]] KEYCODE TreeHeightKey(KEYCODE key);
// Alt+F7 to Alt+F9 and Alt+Shift+F8, Alt+Shift+F9: the screen size.
[[nodiscard]] KEYCODE TreeScreenSizeKey(KEYCODE key);
// Alt+F6: the file-colour mode; Alt+F10 and Alt+Shift+F10: the configuration and the screen
// laid out again; Alt+K: the tree's size column.
[[nodiscard]] KEYCODE TreeColourKey(KEYCODE key);
[[nodiscard]] KEYCODE TreeConfigureKey(KEYCODE key);
[[nodiscard]] KEYCODE TreeSizeColumnKey(KEYCODE key);
// Alt+L: the LOG options and their answers.
[[nodiscard]] KEYCODE TreeLogOptions(KEYCODE key);
// Ctrl+V: the volume name.
[[nodiscard]] KEYCODE TreeVolumeLabel(KEYCODE key);
// KEY_MOUSE_EDGE: a click on the tree's scroll bar.
[[nodiscard]] KEYCODE TreeScrollBarClick(KEYCODE key);
// The directory and branch operations on the current directory (none without one): 'c' compares
// its files, Alt+C its branch (not with directory entries); 'h' makes a link, 'n' stamps, Alt+A
// sets attributes; Alt+G grafts, Alt+M mirrors, Alt+P prunes the branch; Alt+I the information
// box; Alt+W washes the volume.
KEYCODE TreeCompareFiles(KEYCODE key);
KEYCODE TreeCompareBranch(KEYCODE key);
[[nodiscard]] KEYCODE TreeMakeLink(KEYCODE key);
[[nodiscard]] KEYCODE TreeNewDate(KEYCODE key);
[[nodiscard]] KEYCODE TreeAttributes(KEYCODE key);
[[nodiscard]] KEYCODE TreeGraft(KEYCODE key);
[[nodiscard]] KEYCODE TreeMirror(KEYCODE key);
[[nodiscard]] KEYCODE TreePrune(KEYCODE key);
[[nodiscard]] KEYCODE TreeInfo(KEYCODE key);
[[nodiscard]] KEYCODE TreeWash(KEYCODE key);
// The viewer and the launching commands: 'e', Alt+E edit and 'v', Alt+V view a file named in a
// prompt (Alt: the alternate program); 'x' and Alt+X execute; 'o' undelete; 'y' the companion's
// assist; Apps and Shift+F10 the context menu; F9 the application menu; F12, Alt+F12 macros;
// Shift+F4 a console of its own; Alt+F2 format.
[[nodiscard]] KEYCODE TreeEdit(KEYCODE key);
[[nodiscard]] KEYCODE TreeView(KEYCODE key);
[[nodiscard]] KEYCODE TreeExecute(KEYCODE key);
[[nodiscard]] KEYCODE TreeExecuteAlternate(KEYCODE key);
[[nodiscard]] KEYCODE TreeUndelete(KEYCODE key);
[[nodiscard]] KEYCODE TreeAssist(KEYCODE key);
[[nodiscard]] KEYCODE TreeContextMenu(KEYCODE key);
[[nodiscard]] KEYCODE TreeApplicationMenu(KEYCODE key);
[[nodiscard]] KEYCODE TreeMacroPrompt(KEYCODE key);
[[nodiscard]] KEYCODE TreeOwnConsole(KEYCODE key);
[[nodiscard]] KEYCODE TreeFormat(KEYCODE key);
