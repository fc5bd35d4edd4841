// Keyboard macros: the key names of the macro language, the loader that turns a macro text or a
// .qtm file into keys of the macro queue (ui/keys.h), the "MACRO:" prompt, and the keystroke log
// and macro recorder that the key readers feed.
//
// A macro text is a list of tokens separated by commas (a run of commas is one separator; a comma
// between a pair of double quotes belongs to the token). A token that is a key name queues that
// key; "STOP" (or a token that begins with those four letters and no '_') ends the text; any
// other token is typed: each UTF-16 character is queued marked as typed text (KEY_TYPED_TEXT), so
// that a character above U+00FF reaches the line editor as a character and not as the command
// whose code it shares.
#pragma once

#include <string>
#include <string_view>

#include "platform/wintypes.h"
#include "ui/keycodes.h"

// The keystroke log and the macro recorder: one record, reset with `gKeyLog = {}`. Defined in
// commands/keyrecord.cpp, which also tells the key readers below whether they run (ui/hooks.h).
struct KEYLOG {
  int fRecording = 0;  // keys are being recorded as a macro
  int fOpen = 0;       // the keystroke log (qkeys.log) is open
  // "/KBRZ": the keystroke log also records the current directory with each key.
  int fTrace = 0;
};
extern KEYLOG gKeyLog;
// "/KBRZ": the keystroke log records the current directory with each key.
void SetKeyLogTrace(int on);

// One key name of the macro language. Names are unique; several may share a code; code -1 is
// "STOP".
struct KEYNAME {
  KEYCODE code;
  const char* name;
};
constexpr int kKeyNameCount = 227;
// The names in their look-up order, then a terminator row with code 0.
extern const KEYNAME KeyNameTable[kKeyNameCount + 1];

// The code of a key name, -1 for "STOP", 0 when the token is no key name. The match ignores ASCII
// case after the first '_' only: "ALT_x" is Alt+X, "alt_x" and "tab" are no names.
[[nodiscard]] KEYCODE KeyNameToCode(std::u16string_view token);

// The name the recorder writes for a key, and whether it counts as a key name (a name stands
// between commas; characters run together). `flags` is the key event's control-key state (bit
// 0x100: an enhanced key). A character the readers marked as typed (gnLastTypedChar) is written
// as itself by the caller; here a code from 0x15 to 0xFF is its character, a code below 0x15
// gives "", and a code from 0x100 up without a name gives "STOP" (not a key name).
std::string_view RecorderKeyName(KEYCODE key, DWORD flags, bool* isName);

// What the recorder keeps between keys: whether the last item written ended with ',' and whether
// it was a key name.
struct RECORDERSTATE {
  bool separated = false;
  bool lastName = false;
};
// Appends a key to a recording (UTF-8): runs of characters stay together and every key name stands
// between commas, so that typing a, b, F1 and c gives "ab,F1,c,". A character the reader marked
// as typed (`typedText`) above 0xFF is written as itself.
void RecorderWriteKey(std::string* out, KEYCODE key, DWORD flags, bool typedText, RECORDERSTATE* state);

// Parses a macro text (UTF-16), or "@" and a file name, into the macro queue, replacing what it
// held. The number of keys queued (at most kMacroKeyCapacity), 0 for an empty text or a text
// without keys, -1 when the macro file cannot be opened. A file is read as UTF-8 line by line
// where the line is valid UTF-8, else as code page 437; only regular files are read, and reading
// stops once the queue is full.
[[nodiscard]] int LoadMacro(const WCHAR* text);

// The "MACRO:" prompt. With `repeatLast` and a macro history, plays the newest entry unasked.
[[nodiscard]] int MacroPrompt(int repeatLast);

// The keystroke log (qkeys.log) and the macro recorder. Modes: 0 open the log (start-up with
// /KBR), 1 recording begins (Ctrl+F12), 2 one key read from the keyboard, 3 a text the line
// editor accepted (UTF-8), 4 the log ends (exit) and is appended to the data folder's qkeys.log,
// 5 recording ends: the save prompt. Serialised by one lock (the clock thread logs the Esc it
// reads while busy). Returns 0.
[[nodiscard]] int KeyLogRecorder(int mode, KEYCODE key, DWORD flags, const char* text);
