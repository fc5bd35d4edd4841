// The file window's commands that hand the cursor entry or the tagged entries to the operations,
// archive, viewer and launching layers, with the loop's own steps around them (removing a deleted
// entry from the model, where the cursor goes afterwards). Rows of the key table in filekeys.cpp.
#pragma once

#include "windows/fileloop.h"

void CursorOperationKey(FILELOOP& w, KEYCODE key);
void TaggedOperationKey(FILELOOP& w, KEYCODE key);
void LaunchKey(FILELOOP& w, KEYCODE key);
// In an archive window the entry keys extract instead: e to a destination, v and Alt+V for the
// viewers, o and Alt+O for the open command, Ctrl+E and Alt+E (with folders) the tagged entries.
// False for any other window or key.
bool ArchiveEntryKey(FILELOOP& w, KEYCODE key);
// The information screen, printing, hiding, the sort dialog, the divider keys, the split-screen
// statistics, formatting, the directory compare and the duplicates finder.
void WindowKey(FILELOOP& w, KEYCODE key);
void RedrawWholeScreen(FILELOOP& w, KEYCODE key);
// The running file window's own parts drawn again at the screen's size (path line, statistics,
// header, the list around the kept cursor entry, the frame line); the frame around it is the
// caller's.
void DrawFileWindowInPlace();
// The current pane's tree above its small file window, drawn again after the frame was: the tree
// with its bar parked on the window's directory and its thumb. Nothing for a full-height window.
void DrawTreeAboveWindow();
// Directory-entries mode: '+' logs the cursor directory, '*' logs it again with its branch,
// '-' releases the branch below it.
void DirEntryKey(FILELOOP& w, KEYCODE key);
// Compare, batch lines, shortcuts, the information screen and the companion program's assist
// for the cursor entry are CursorOperationKey's; batch lists, compare and assist for the tagged
// entries TaggedOperationKey's.
// The commands on the tagged subdirectories (Ctrl with keypad '+', '-', '=' and '-').
void TaggedDirsKey(FILELOOP& w, KEYCODE key);
// The companion program's report keys (Alt with '=' and '-', with and without Shift).
void QaapKey(FILELOOP& w, KEYCODE key);
// Alt+K: the tree's size column; Alt+F6: the file-colour mode; Alt+F10: the configuration program.
void TreeSizeKey(FILELOOP& w, KEYCODE key);
void ColourModeKey(FILELOOP& w, KEYCODE key);
void ConfigureKey(FILELOOP& w, KEYCODE key);
// Shared with the tree window. The file-colour mode steps 0, 1, 2, 0: to 1 the colour file is read
// again, to 2 and from 2 back to 0 the colour sets are swapped; the pane's window colour follows.
void StepFileColours();
// Runs the configuration program; when it saved, the options, the colour file and the never-log
// list are read again (the tools the options name taken from the file), the panes take the
// window colour and the tree-visible default, and the layout is made anew, keeping a size from
// the command line when the file's size did not change. False when nothing was saved.
bool RunConfiguration(LONG cursor);
// The common ending of the commands on tagged entries: Home, or back to the kept entry with the
// restore-position option; nothing when the command did nothing.
void PositionAfterCommand(FILELOOP& w, int ran);
// Alt+Z: the saved-volumes dialog; Alt+R: the release prompt; Ctrl+Z: a command file; l, Ctrl+L,
// Alt+L and the log keys: the tree's log prompt (windows/filevolumes.cpp).
void VolumeFilesKey(FILELOOP& w, KEYCODE key);
void ReleaseKey(FILELOOP& w, KEYCODE key);
void QlistKey(FILELOOP& w, KEYCODE key);
void LogPromptKey(FILELOOP& w, KEYCODE key);
// The mouse keys (windows/filemouse.cpp).
void MouseKey(FILELOOP& w, KEYCODE key);
