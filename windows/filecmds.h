// The file window's commands that hand the cursor entry or the tagged entries to the operations,
// archive, viewer and launching layers, with the loop's own steps around them (removing a deleted
// entry from the model, where the cursor goes afterwards). Rows of the key table in filekeys.cpp.
#pragma once

#include "windows/fileloop.h"

// The commands on the cursor entry, each a row of the table through EntryCommand: they say
// whether they may have changed the disk. c copy, m move, d and Delete delete, r rename, n new
// date, a attributes, h link; j and Alt+J compare, y the companion's assist, Alt+B a batch line,
// Alt+G follow a shortcut, Alt+I the information screen.
[[nodiscard]] bool CopyEntry(FILELOOP& w, KEYCODE key);
[[nodiscard]] bool MoveEntry(FILELOOP& w, KEYCODE key);
[[nodiscard]] bool DeleteCursorEntry(FILELOOP& w, KEYCODE key);
[[nodiscard]] bool RenameEntry(FILELOOP& w, KEYCODE key);
[[nodiscard]] bool StampEntry(FILELOOP& w, KEYCODE key);
[[nodiscard]] bool EntryAttributes(FILELOOP& w, KEYCODE key);
[[nodiscard]] bool LinkEntry(FILELOOP& w, KEYCODE key);
bool CompareEntry(FILELOOP& w, KEYCODE key);
[[nodiscard]] bool AssistEntry(FILELOOP& w, KEYCODE key);
[[nodiscard]] bool BatchLineEntry(FILELOOP& w, KEYCODE key);
[[nodiscard]] bool FollowShortcutEntry(FILELOOP& w, KEYCODE key);
[[nodiscard]] bool EntryInfo(FILELOOP& w, KEYCODE key);
// The commands on the tagged entries, each a row of the table through TaggedCommand: they say
// whether they ran. Ctrl+C and Alt+C copy (Alt: with paths), Ctrl+M and Alt+M move, Ctrl+D and
// Ctrl+Delete delete, Ctrl+A attributes, Ctrl+R rename, Ctrl+N new date, Ctrl+H links, Ctrl+S
// search, Ctrl+F5 archive, Ctrl+O open, Ctrl+B a batch list, Ctrl+J compare, Ctrl+Y the
// companion's assist.
[[nodiscard]] int CopyTagged(FILELOOP& w, KEYCODE key);
[[nodiscard]] int MoveTagged(FILELOOP& w, KEYCODE key);
[[nodiscard]] int DeleteTagged(FILELOOP& w, KEYCODE key);
[[nodiscard]] int TaggedAttributes(FILELOOP& w, KEYCODE key);
[[nodiscard]] int RenameTaggedEntries(FILELOOP& w, KEYCODE key);
[[nodiscard]] int StampTaggedEntries(FILELOOP& w, KEYCODE key);
[[nodiscard]] int LinkTagged(FILELOOP& w, KEYCODE key);
[[nodiscard]] int SearchTagged(FILELOOP& w, KEYCODE key);
[[nodiscard]] int ArchiveTagged(FILELOOP& w, KEYCODE key);
[[nodiscard]] int OpenTagged(FILELOOP& w, KEYCODE key);
[[nodiscard]] int BatchListTagged(FILELOOP& w, KEYCODE key);
int CompareTagged(FILELOOP& w, KEYCODE key);
[[nodiscard]] int AssistTagged(FILELOOP& w, KEYCODE key);

// The commands ask on the key bar's rows, and a prompt left with Esc does not give them back: the
// loop draws the key bar again before its next read; a command that may have changed the disk
// has the other pane of a split screen open anew.
void AfterEntryCommand(bool changedDisk);
template <bool (*Command)(FILELOOP&, KEYCODE)>
void EntryCommand(FILELOOP& w, KEYCODE key) {
  AfterEntryCommand(Command(w, key));
}

// How a command on the tagged entries ends: whether what it ran may have changed the disk, and
// whether the window is read again afterwards when the automatic refresh is "Always".
enum class TaggedEnd { ChangesDisk, LeavesDisk, ChangesDiskThenReread, LeavesDiskThenReread };
// Nothing without tagged entries; else the operation on tagged entries begins.
[[nodiscard]] bool BeginTaggedCommand();
// The common ending: an emptied list decides, else Home (or the kept entry); true when the disk
// may have changed.
[[nodiscard]] bool EndTaggedCommand(FILELOOP& w, int ran, TaggedEnd end);
template <int (*Command)(FILELOOP&, KEYCODE), TaggedEnd end = TaggedEnd::ChangesDisk>
void TaggedCommand(FILELOOP& w, KEYCODE key) {
  AfterEntryCommand(BeginTaggedCommand() && EndTaggedCommand(w, Command(w, key), end));
}

// The programs and menus: e and Alt+E edit (Alt: the alternate editor), Ctrl+E the tagged files;
// x and Alt+X execute; o and Alt+O open; F9 the application menu; F5 and Shift+F5 archive, Alt+F5
// opens an archive; Apps and Shift+F10 the context menu; F12 and Alt+F12 macros.
void EditKey(FILELOOP& w, KEYCODE key);
void EditTaggedKey(FILELOOP& w, KEYCODE key);
void ExecuteKey(FILELOOP& w, KEYCODE key);
void OpenKey(FILELOOP& w, KEYCODE key);
void ApplicationMenuKey(FILELOOP& w, KEYCODE key);
void ArchiveKey(FILELOOP& w, KEYCODE key);
void OpenArchiveKey(FILELOOP& w, KEYCODE key);
void ContextMenuKey(FILELOOP& w, KEYCODE key);
void MacroKey(FILELOOP& w, KEYCODE key);
// In an archive window the entry keys extract instead: e to a destination, v and Alt+V for the
// viewers, o and Alt+O for the open command, Ctrl+E and Alt+E (with folders) the tagged entries.
// False for any other window or key.
[[nodiscard]] bool ArchiveEntryKey(FILELOOP& w, KEYCODE key);
// '/' and '?' the information screen; p print, Ctrl+P the tagged files; Alt+F7 to Alt+F9 (and
// with Shift) the screen size; Alt+Home, Alt+Up, Alt+Down the divider below the tree; Shift+F8
// the split-screen statistics; Alt+F2 format; Alt+F4 the directory compare or the duplicates
// finder; Alt+H hide; Alt+S the sort dialog.
void InfoScreenKey(FILELOOP& w, KEYCODE key);
void PrintKey(FILELOOP& w, KEYCODE key);
void PrintTaggedKey(FILELOOP& w, KEYCODE key);
void ScreenSizeKey(FILELOOP& w, KEYCODE key);
void TreeDividerKey(FILELOOP& w, KEYCODE key);
void SplitStatisticsKey(FILELOOP& w, KEYCODE key);
void FormatKey(FILELOOP& w, KEYCODE key);
void CompareOrDuplicatesKey(FILELOOP& w, KEYCODE key);
void HideKey(FILELOOP& w, KEYCODE key);
void SortKey(FILELOOP& w, KEYCODE key);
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
[[nodiscard]] bool RunConfiguration(LONG cursor);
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
