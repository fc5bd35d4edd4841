// Short errors and questions on the message row, the cancel questions of long operations, and the
// fatal stop when memory runs out.
//
// The questions (the No/Yes family and the two cancel questions) and the error texts put the rows
// they draw on back when they return (ErrorTextRows), so that a prompt that takes keys again shows
// its own hints; "Directory not logged" and "no tagged files" leave their rows for the windows'
// key bars, which their callers draw again. While a question
// waits, one level of busy mode is ended (so the clock thread leaves the keyboard alone) and
// begun again afterwards. A question answered with "go on" (No, Enter or Esc at the cancel
// questions) clears gfAbort at every busy level, so that the work the user chose to continue is
// not cancelled after all. Main thread only.
#pragma once

#include <optional>

#include "platform/wintypes.h"
#include "ui/cmdresult.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/screen.h"

// The All answers of the two encryption questions; cleared when the next progress line starts.
extern int gfCopyUnencryptedAll;
extern int gfCopyDecryptedAll;

// Ends a playing macro when the macro asked to stop at an error.
void uiEndMacroOnError();
// The tagged entries of the current pane's file list; -1 when there is no file list.
LONG uiTaggedEntries();
// "Error: " and a text on the bottom rows, ending before the answer labels that start at
// `labelColumn` of the message row, never under them: a text too long for the message row wraps
// onto the rows above it (at most the two key-bar rows, blanked whole), broken at blanks where it
// can be, and what the three rows cannot hold is cut with the cut mark. The rows the text took
// are put back when the object goes (at the size they were taken, SavedScreen).
class ErrorTextRows {
 public:
  ErrorTextRows(const WCHAR* text, WORD labelColumn);
  ErrorTextRows(const ErrorTextRows&) = delete;
  ErrorTextRows& operator=(const ErrorTextRows&) = delete;

 private:
  std::optional<SavedScreen> saved_;  // from the first row the text took down to the message row
};

// "Error: " and the text on the bottom rows (ErrorTextRows); with `busy` the Skip/OK hints, else
// "OK"; returns the key that ended the wait. Without a console the text goes to standard output.
KEYCODE ShowErrorText(int busy, const char* text);
// The same for a wide text, drawn as it is (never through a code page).
KEYCODE ShowErrorTextW(int busy, const WCHAR* text);
// Shows the text on the message row for a moment: until a key arrives (left for the caller's next
// read) or kFlashMessageMs pass; the row is then as it was. For what a beep alone says, when the
// terminal's bell may not be heard.
constexpr DWORD kFlashMessageMs = 1500;
void uiFlashMessage(const WCHAR* text);
// "Error: " and the text, then the No/Yes question: 'Y', 'N' or Esc (27).
[[nodiscard]] KEYCODE uiAskErrorYesNo(const char* text);
// The same for a wide text, drawn as it is (never through a code page).
[[nodiscard]] KEYCODE uiAskErrorYesNoW(const WCHAR* text);
// The answer labels after a question the caller wrote on `row`: 'Y', 'N', 'A' (when allowed) or
// Esc; Enter counts as No. With a help topic, F1 (labelled) opens it and the question waits on.
[[nodiscard]] KEYCODE AskYesNoAll(WORD row, int allowAll, int helpTopic = -1);
// How a command ends on a question's answer other than Yes: Esc (or the error box's Cancel)
// cancels it, any other answer passes it over.
inline CmdResult CmdDeclined(int answer) {
  return answer == KEY_ESC || answer == ERR_ANSWER_CANCEL ? CmdCancelled() : CmdSkipped();
}
// "Cannot encrypt on target - copy unencrypted?" and "File is encrypted - copy it decrypted?":
// 'Y', 'N' or Esc; All (offered during a run over tagged items) answers Yes for the rest of it.
[[nodiscard]] KEYCODE uiAskCopyUnencrypted();
[[nodiscard]] KEYCODE uiAskCopyDecrypted();
// 1 when the volume of the path can hold encrypted files (also when the volume cannot be found).
int VolumeSupportsEncryption(const WCHAR* path);
// Empties VolumeSupportsEncryption's one-entry cache.
void ForgetEncryptionVolume();
// "Directory not logged", then the tree window's key bar again.
void uiErrorDirNotLogged();
// The number of tagged entries; when there are none, says so and waits for a key.
[[nodiscard]] LONG uiRequireTaggedFiles();
// After Esc during a long operation: "Cancel operation?" 1 cancel, 0 go on; 0 at once when Esc
// was not pressed.
[[nodiscard]] int AskCancelOperation();
// Wash Disk's question after Esc: "Cancel Wash operation?" with "F3 Keep temp files (no )". 1 when
// answered Y (with *keep telling whether the fill files stay), 0 to go on washing.
[[nodiscard]] int AskCancelWash(int* keep);
// The same with Skip current file during a run over tagged items: 0 go on, ERR_ANSWER_CANCEL or
// ERR_ANSWER_SKIP.
[[nodiscard]] int AskCancelOrSkip();

// Restores the console, reports the failed allocation (module, line, function) on standard
// output, waits for a key and ends the process with -1.
[[noreturn]] void FatalOutOfMemory(const char* module, int line, const char* function);
