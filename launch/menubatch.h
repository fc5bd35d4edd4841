// The application menu's script generator: an item's script lines (code page 437 text) become a
// /bin/sh script for the file under the cursor.
//
// Every value the script gets (the words of the program's folders, the %-parameters of the entry,
// prompt answers) is written by the expander's writer as one literal for the sh quoting state it
// stands in, so a name or an answer stays data whatever it holds; a value that no piece can carry
// (a line break in a comment or a here-document body) stops the generation with a message rather
// than a script that would read it as code. Lines are sh text in the host's bytes with LF ends.
//
// Comment lines begin (after blanks) with "REM", "::" or "#QT"; they are written with '#' in place
// of REM or ::, and those whose text begins with "#QT" may be directives (#QTSET, #QTSETQ,
// #QTInclude, #QTIfDir, #QTIfTagged, #QTSecure, #QTSTART, #QTExit, #QTView) or write a list of the
// tagged files (#QTTag). Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "launch/expand.h"
#include "platform/wintypes.h"
#include "ui/keycodes.h"

// One script line being prepared: its text and the values the words of the program's folders put
// into it (in text order, never read again as text).
struct ScriptLine {
  std::u16string text;
  std::vector<TemplateValue> values;
};

// Replaces every occurrence of `word` in line.text from `from` on (matched ignoring case and
// non-spacing marks, as CompareStringW does) by `value`, unless a '%' stands directly before it;
// the scan goes on after the value, which is never searched again.
void ReplaceScriptWord(ScriptLine& line, size_t from, std::u16string_view word, std::u16string_view value, bool path);

// The part [from, to) of a line as a line of its own, with the values inside it; with `literal`
// every '%' outside the values is doubled, so that the expander writes the text as it stands.
ScriptLine SliceScriptLine(const ScriptLine& line, size_t from, size_t to, bool literal);

// The values of the words of a script (drive forms).
struct MenuScriptWords {
  std::u16string drive, exe, home, menu, temp, tools, version;
};
// The words as the running program gives them.
MenuScriptWords CurrentMenuScriptWords();

// A prompt of #QTSET (masked for #QTSETQ): the key that ended it and the answer typed.
struct MenuPromptAnswer {
  KEYCODE key;
  std::u16string text;
};
using MenuPromptFn = std::function<MenuPromptAnswer(const std::u16string& prompt, bool masked)>;

// At most this many script lines with text are processed.
constexpr size_t kMenuScriptLines = 1000;

struct MenuBatchRequest {
  std::vector<const char*> lines;  // 437 text, null for an empty line
  LONG fileIndex = -1;             // the entry of the current file list, or -1: the current directory
  int screenState = 0;             // the caller's screen (1: the tree window)
  bool start = false;              // start mode: the script ends by removing itself
  std::u16string scriptPath;       // the script's own path (drive form), for start mode's last line
  MenuScriptWords words;
  MenuPromptFn ask;
};

// The generated script and what its directives asked for.
struct MenuBatch {
  std::string text;            // host bytes, "#!/bin/sh" first, LF ends
  std::u16string startOptions;  // #QTSTART's title and options, as a sh fragment
  bool view = false;
  bool secure = false;
  bool exit = false;
  KEYCODE lastPrompt = 0;  // the key that ended the last prompt, 0 without one
  // The generation stopped (Esc while tag lists were written, or a fault told by `error`): the
  // script is not to be run.
  bool stopped = false;
  std::u16string error;  // the message to show, empty when there is none
};

// Whether a script runs in start mode by its own lines: one begins exactly with "REM #QTSTART " or
// ":: #QTSTART " (case aside).
bool MenuScriptStartMode(const std::vector<const char*>& lines);

// Writes the list of the current pane's tagged entries that a "#QTTag " line asks for; `spec` is
// the text after "#QTTag " (file name, options), `fileIndex` the entry the script is made for.
// The message to show when the list could not be written (the generation then stops), else empty.
std::u16string WriteTagList(const ScriptLine& spec, DWORD fileIndex);

// Turns the lines into the script text, asking the prompts through request.ask and writing the
// tag lists of #QTTag lines.
MenuBatch BuildMenuBatch(const MenuBatchRequest& request);
