// Key tables: a window lists the keys it handles as rows of key, command and key-bar label. The
// window's dispatcher (runKeyRow) and its key bars (drawKeyTableBar) read the same rows, so a
// label always runs the command beside it and a key is added to a window in one place.
//
// A row may carry an availability test; a row that is not available is neither run nor drawn (a
// label may further be hidden in states where the key still works). A command whose first prompt
// has a help topic of its own has it in its row: runKeyRow holds the row's topic while the command
// runs, and that prompt takes it from commandHelpTopic(), so F1 there opens the row's topic.
// Labels either stand at a fixed column of their bar line or follow the label drawn before them
// (kKeyLabelFollow), two blanks apart. Every table is registered by name (registerKeyTable) so
// that a test can walk them all: no key twice in a table, no label without a command.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "platform/wintypes.h"
#include "ui/errors.h"
#include "ui/keycodes.h"

// The bar a label belongs to, by the modifier held (gwModifierBar's values).
enum KeyBar : BYTE { BAR_PLAIN = 0, BAR_CTRL = 1, BAR_ALT = 2, BAR_SHIFT = 3 };

constexpr WORD kKeyLabelFollow = 0xFFFF;

// Where and how a key's label is drawn: its text (null: the key has no label), the bar that shows
// it, the bar line (0 the first), the column from the bar's left edge (or kKeyLabelFollow) and
// how many characters from `hotOffset` on are the hot key name. A window whose bars come in
// kinds (the file window's own, Autoview's, an archive's) says which kinds show the label (bit n:
// kind n), and when its bar draws it (a window's own conditions, ui/commandbar.h); a label whose
// words follow the kind of bar or the window's state has them from `textNow`.
struct KeyLabel {
  const char16_t* text = nullptr;
  KeyBar bar = BAR_PLAIN;
  BYTE line = 0;
  WORD column = kKeyLabelFollow;
  BYTE hotLength = 1;
  BYTE hotOffset = 0;
  BYTE kinds = 0xFF;
  BYTE when = 0;
  const char16_t* (*textNow)(BYTE kind) = nullptr;
};

// One key of a window: the command it runs on the window's state, its label, whether it is
// available now (null: always), whether the label shows (null: whenever the key is available;
// a key some states take without showing it narrows this), and the help topic (ui/helptext.h) F1
// opens at the command's first prompt (0: the command has none of its own).
template <class Window>
struct KeyRow {
  KEYCODE key;
  void (*command)(Window& window, KEYCODE key);
  KeyLabel label = {};
  bool (*available)(const Window& window) = nullptr;
  bool (*labelShown)(const Window& window) = nullptr;
  WORD helpTopic = 0;
};

// The help topic of the row whose command runs now (0: none); a command's first prompt passes it
// as its topic. Set only by CommandHelpScope.
WORD commandHelpTopic();

// Holds a row's help topic for the scope's life (runKeyRow: the command's run) and gives the one
// before back at its end, so a key table run inside a command (the line editor's) holds its own
// rows' topics only while they run.
class CommandHelpScope {
 public:
  explicit CommandHelpScope(WORD topic);
  CommandHelpScope(const CommandHelpScope&) = delete;
  CommandHelpScope& operator=(const CommandHelpScope&) = delete;
  ~CommandHelpScope();

 private:
  WORD saved_;
};

template <class Window>
bool keyRowAvailable(const KeyRow<Window>& row, const Window& window) {
  return !row.available || row.available(window);
}

// The available row of `key`, or null.
template <class Window>
const KeyRow<Window>* findKeyRow(std::span<const KeyRow<Window>> table, const Window& window, KEYCODE key) {
  for (const KeyRow<Window>& row : table)
    if (row.key == key && keyRowAvailable(row, window)) return &row;
  return nullptr;
}

// Runs the command of `key`, holding the row's help topic while it runs; false when the table has
// no available row for it. Every command starts with an empty skip memory: a "Skip same error"
// answered in an earlier one (say while a folder could not be read) does not pass this one's
// errors over without a word.
template <class Window>
bool runKeyRow(std::span<const KeyRow<Window>> table, Window& window, KEYCODE key) {
  const KeyRow<Window>* row = findKeyRow(table, window, key);
  if (!row || !row->command) return false;
  uiSetStickyAnswer(0);
  const CommandHelpScope topic(row->helpTopic);
  row->command(window, key);
  return true;
}

// Draws one label with its hot spot; returns the column after it (see uiPutKeyLabel).
WORD drawKeyLabel(const KeyLabel& label, KEYCODE key, WORD top, WORD left, WORD flowColumn);

// Draws the labels of bar `bar` of the available rows, in table order: line n at row top + n,
// fixed columns from `left`, following labels after the one before them.
template <class Window>
void drawKeyTableBar(std::span<const KeyRow<Window>> table, const Window& window, KeyBar bar, WORD top, WORD left) {
  WORD next = left;
  for (const KeyRow<Window>& row : table)
    if (row.label.text && row.label.bar == bar && keyRowAvailable(row, window) &&
        (!row.labelShown || row.labelShown(window)))
      next = drawKeyLabel(row.label, row.key, top, left, next);
}

// ---- The registry that tests walk ----

struct KeyTableRowFacts {
  KEYCODE key;
  bool hasCommand;
  const char16_t* label;
  KeyBar bar;
  WORD helpTopic;
};
struct KeyTableFacts {
  const char* window;
  std::vector<KeyTableRowFacts> rows;
};

// Every registered table (in registration order).
const std::vector<KeyTableFacts>& registeredKeyTables();
void registerKeyTableFacts(KeyTableFacts facts);

// Registers a window's table under its name; a window keeps the result in a static so that it
// registers once when the program starts: `const bool kKeysRegistered = registerKeyTable(...)`.
template <class Window>
[[nodiscard]] bool registerKeyTable(const char* window, std::span<const KeyRow<Window>> table) {
  KeyTableFacts facts{window, {}};
  for (const KeyRow<Window>& row : table)
    facts.rows.push_back({row.key, row.command != nullptr, row.label.text, row.label.bar, row.helpTopic});
  registerKeyTableFacts(std::move(facts));
  return true;
}
