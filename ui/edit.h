// The input-line editor: every prompt of the program takes its answer through EditInputLine.
//
// The caller draws the prompt and passes a buffer holding the default answer padded with blanks
// to the field's capacity (the buffer has room for capacity + 2 characters); the editor returns
// the key that ended the input with the edited text in the buffer. A U+0001 in the buffer places
// the cursor at the next call; the editor writes it itself (finish mode 5) when an enabled F2 to
// F6 or F8 ends the input. The history kind selects the field's history list and its rules.
//
// A masked field (class '*') never reaches the history, the keystroke log or a macro.
#pragma once

#include <cstdint>
#include <string>

#include "platform/wintypes.h"
#include "ui/keycodes.h"

// Function-key mask bits: F1 .. F9 are bits 0 .. 8, F11 bit 9, F12 bit 10; bit 11 marks a filter
// field in regular-expression mode.
constexpr int EDIT_FKEY_F11 = 1 << 9;
constexpr int EDIT_FKEY_F12 = 1 << 10;
constexpr int EDIT_REGEX_FIELD = 1 << 11;
inline constexpr int EditFKey(int n) { return 1 << (n - 1); }

// Results besides the end keys: a history pick whose pattern form differs from the field's mode.
constexpr KEYCODE EDIT_MODE_MISMATCH = KEY_SHIFT_F7;
constexpr KEYCODE EDIT_MODE_MISMATCH_OK = KEY_ALT_F7;  // also accepts the text

// A search field (kind HIST_SEARCH) calls `searchModesChanged` when a mode prefix it took (at entry
// or from a picked item) changed the search modes, so that the prompt shows them.
[[nodiscard]]
KEYCODE EditInputLine(WORD row, WORD col, WCHAR* buffer, char inputClass, WORD kind, BYTE finishMode, int singleKey,
                      int offerDefault, int fkeyMask, WORD helpTopic, void (*searchModesChanged)() = nullptr);
// The screen (a ScreenState of ui/screen.h) the running line editor stands over: what a new
// terminal size draws again behind it.
WORD uiScreenUnderEditor();
// For 8-bit (OEM) text of at most 1024 bytes; characters without an OEM form come back as 0xFA.
[[nodiscard]] KEYCODE EditInputLineOem(WORD row, WORD col, char* oemText, char inputClass, WORD kind, BYTE finishMode,
                         int offerDefault, int fkeyMask, WORD helpTopic);
// Copies `width` characters of the text into `work` (masked for class '*' over `length`
// characters) and draws them in the input colour.
BOOL uiEditShowField(WCHAR* work, const WCHAR* text, int width, WORD row, WORD col, char inputClass, int length);
// Changes the case of text[begin, end) by mode (1 upper, 2 lower, 3 capitalised words); without
// noCycle, a mode that changes nothing gives way to the next (mode + step). Returns the mode used.
int uiChangeCase(WCHAR* text, int mode, int step, int begin, int end, int noCycle);

// An entry of a file list as the editor's aids use it: its name as shown, its size and its
// last-write date as the file windows show it.
struct EDITENTRY {
  std::u16string name;
  QWORD size;
  std::u16string date;
};

// Texts of a pane the aids insert.
enum EditPaneText { EDIT_PANE_PATH, EDIT_PANE_SPELL_TEXT, EDIT_PANE_FILESPEC };

// What the line editor's aids ask of the tree and the file windows above it, set whole at start by
// InstallCommandHooks (commands/commandhooks.h). Every hook may be unset; its aid then finds
// nothing and the field stays as it is (and every name mask counts as valid).
struct EDITAIDS {
  // The entry under the cursor of the current file list (which 0), or the other pane's cursor
  // entry while the screen is split (which 1); false when there is none.
  bool (*entry)(int which, EDITENTRY* out);
  // Whether the current pane has a file list.
  bool (*hasFileList)();
  std::u16string (*paneText)(int pane, EditPaneText what);
  // The file the viewer shows (empty: none).
  std::u16string (*viewedPath)();
  // Where the browser starts in an archive window (empty: not in one).
  std::u16string (*archiveStart)();
  // The tree browse dialog (F2) from a start path (null: the current directory): the chosen
  // directory, empty when none was chosen.
  std::u16string (*browseTree)(const WCHAR* start);
  // The directory ring's picker (F11): the chosen path, empty when none.
  std::u16string (*pickRingPath)();
  // Completion (Tab in the directory fields): the next logged directory (the previous one with
  // `backwards`) whose path starts with the first `length` characters of `query`; empty when none.
  std::u16string (*completeDirectory)(const WCHAR* query, int length, bool backwards);
  // Whether a name mask is valid; an invalid one is told to the user by the hook.
  bool (*checkNameMask)(const WCHAR* mask);
};
extern EDITAIDS gEditAids;

// Insert (1) or overwrite (0) mode; kept for the next prompt.
extern WORD gfInsertMode;
// The cursor column that kinds 21, 37 and 40 leave behind for their next call; a prompt that
// starts before its preset forgets it (uiForgetEditCursor).
extern WORD gwEditRememberedCursor;
void uiForgetEditCursor();
// The case-cycle states of kinds 11 and 29, kept when such a field ends with Enter.
extern BYTE gbCaseModeName;
extern BYTE gbCaseModeExt;
// Keeps the case-cycle states for the next such field: the field's own at its Enter, or the modes
// a tagged rename or copy ran with.
void uiKeepCaseModes(BYTE name, BYTE ext);
// Set while a masked field (a password) is edited: its keys are neither logged nor recorded.
extern int gfEditMasked;
// The field's column while the editor runs (a double click on its row at or right of it is Enter).
extern WORD gxEditField;
// The text before the last fuzzy pattern of a filter field.
extern WCHAR gszFuzzySaved[1025];
extern int gnFuzzySaved;
// Where a filter prompt shows the last word of its "F8 Other file" label, set when it draws it:
// the column, and the row as rows above the message row (so that it follows a new terminal
// size). F8 in the field names the source of the next F8 there.
struct OTHERPANELABEL {
  WORD x = 45;
  WORD rowsUp = 0;
};
extern OTHERPANELABEL gOtherPaneLabel;
void uiSetOtherPaneLabel(const OTHERPANELABEL& label);
