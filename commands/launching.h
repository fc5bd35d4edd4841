// The launching, menu and macro commands the file window offers (the launching subsystem builds
// them). A cursor of -1 means the window's folder (an empty list).
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "core/model.h"
#include "launch/run.h"
#include "ui/cmdresult.h"
#include "ui/keys.h"

// Edits, with the editor or (fAlternate) the alternate editor: the viewed file `path` (from the
// viewer), the cursor entry, a name typed at "EDIT file:" (in the folder `path`, or beside the
// cursor entry), or every tagged file (fTagged). Done once the editor ran (whatever it exited
// with) or was started; cancelled by Esc at the prompt or a question; skipped with nothing to edit
// (no entry, no tagged file, nothing typed for a folder) or a question answered No; failed with
// the error reported for the name or the path, the folder's making, or the editor's start.
[[nodiscard]] CmdResult EditCommand(const WCHAR* path, int fAlternate, int fTagged, LONG cursor);
// The editor command asked for: QDR.INI's, else DefaultEditorCommand (normalised; the alternate
// one with "START " in front).
std::string EditorCommand(int fAlternate);
// The user's editor: $VISUAL, else $EDITOR (split into words by sh rules and written again as sh
// words), else `editor` when the system has one, else vi.
std::string DefaultEditorCommand();
// The longest tagged-file line an editor takes: 512 for a program the system runs by itself (an
// ELF image or a "#!" script), 128 for any other (a script sh reads).
size_t EditorLineLimit(const std::string& command);
// The eXecute screen: a command console with the cursor entry (or `path`) proposed when it is a
// program; fAlternate starts each command with "START ". Done when a command line ran before the
// screen was left, else cancelled.
[[nodiscard]] CmdResult ExecuteCommand(LONG cursor, int fAlternate, const WCHAR* path);
// The eXecute screen's header (date, time, free memory, the free space of the folder's drive),
// its prompt and key bar; the column after the prompt in `column`. 0 when the free space was read.
int DrawExecuteStatus(const WCHAR* folder, WORD* column);
// Opens a file by its type: `path`, or the cursor entry. waitOffice waits longer for the desktop
// with Office documents and passes an application menu's result on; asTagged starts a handler
// script unwaited ("START"). The next key (0x85A to load a saved volume file, WindowAction::Reread
// to read the entry's directory again after a handler ran) or 0.
[[nodiscard]] KEYCODE OpenFileCommand(LONG cursor, const WCHAR* path, int waitOffice, int asTagged);
// Opens every tagged file, asking first when there are more than five; Esc from one stops the rest.
void OpenTaggedFiles();
// The argument slots of a handler script: "%n" for each of $1 .. $8 (or ${n}) it reads, the digit
// for an unread slot below the highest read one; all eight for "$@" or "$*"; "%1" for none.
std::u16string HandlerParameterTemplate(std::string_view script);
// Shell opens still running on their threads.
extern std::atomic<int> gnShellOpenThreads;
// The application menu.
KEYCODE ApplicationMenu(LONG cursor, const WCHAR* menuFile);
// The open menu's MENU (0) and ALT MENU (2) bars, drawn from its key table; nothing while no menu
// is open. The key bars' hook (gCommandHooks.menuKeyBar).
void DrawMenuKeyBar(int modifier);
// The context menu of a path.
int ShowShellContextMenu(const WCHAR* path, int fDirectory);
// Goes to the target of the shortcut entry under the cursor; the next key (0: nothing follows).
[[nodiscard]] KEYCODE FollowShortcut(LONG cursor);
// Starts formatting the drive of a letter: 1 started, 0 refused.
[[nodiscard]] int FormatDrive(WCHAR letter);
// Sends a typed command for the cursor entry (fTagged 0) or for the tagged entries through the
// companion program's exchange and applies the tags and untags it answers with. Done once the
// command was answered; cancelled by Esc at the prompt; skipped while the exchange is off; failed
// with ERROR_GEN_FAILURE when the companion answered with an error (shown).
[[nodiscard]] CmdResult AssistCommand(int fTagged, LONG cursor, int* row, int* col);
// Shows the deleted files of a folder: the undelete tool when one is on the search path, else
// the system's deleted-files folder. 1.
[[nodiscard]] int OpenUndelete(const WCHAR* path);
// Starts the program again in a new console window of its own.
void RestartInConsoleHost();

// The entry name a followed shortcut left for the file window's cursor (empty: none); the file
// window that opens next takes it (TakePendingCursorName, which leaves none) and puts its cursor
// there.
extern WCHAR gszPendingCursorName[MAX_PATH + 1];
[[nodiscard]] std::u16string TakePendingCursorName();
