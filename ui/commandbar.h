// The drawing of a window's command key bar: its captions, the two rows of letter commands taken
// from the labels of the window's key table, and the message row's keys. Every label registers a
// hot spot, so the bar is also the mouse menu.
//
// Letter commands stand two blanks apart from column 10; a row that would not hold them so on a
// narrow screen takes one blank between them, so that no command drops off its end.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "ui/keytable.h"

// When a letter command's label shows (KeyLabel::when), tested by the window's bar.
enum CommandLabelWhen : BYTE {
  kLabelAlways = 0,
  kLabelWide = 1,       // the screen is wider than 90 columns
  kLabelFilesMode = 2,  // the pane lists files, not subdirectories
  kLabelLinkEntry = 4,  // the current entry of a file list is a shortcut (".LNK")
  kLabelDeletable = 8,  // its hot letter is dimmed where the open archive cannot delete
};

// The label of a letter command on bar `bar`: its hot letter at `hot`, drawn `when` (a
// CommandLabelWhen set) in the kinds of the window's bars that `kinds` names.
constexpr KeyLabel commandLabel(const char16_t* text, KeyBar bar, BYTE hot = 0, BYTE when = kLabelAlways,
                                BYTE kinds = 0xFF) {
  return KeyLabel{text, bar, 0, kKeyLabelFollow, 1, hot, kinds, when};
}

// A label whose words follow the kind of bar that draws it, or the window's state.
constexpr KeyLabel withTextNow(KeyLabel label, const char16_t* (*textNow)(BYTE kind)) {
  label.textNow = textNow;
  return label;
}

// A letter command as a bar draws it: its label, the offset of its hot letter, its key, and
// whether its hot letter is dimmed (a click on it still gives the key).
struct BarCommand {
  const char16_t* text;
  BYTE hot;
  KEYCODE key;
  bool dim;
};

class CommandBar {
 public:
  // A bar for a modifier (0 plain, 1 Ctrl, 2 Alt): the three rows' hot spots dropped and blanked.
  explicit CommandBar(WORD modifier);

  void captions(const char16_t* first, const char16_t* second);
  void row(WORD y, WORD x = 10) {
    y_ = y;
    x_ = x;
  }
  void at(WORD x) { x_ = x; }
  WORD x() const { return x_; }
  // Function key n with the bar's modifier.
  [[nodiscard]] KEYCODE fn(int n) const;

  void label(const char16_t* text, WORD hot, WORD hotLength, KEYCODE key, bool dim = false);
  // A function key, Ins, Esc or Enter label: the key name is hot.
  void key(const char16_t* text, KEYCODE key);
  // The Enter sign and `rest`.
  void enter(const std::u16string& rest, KEYCODE key);
  void commands(std::span<const BarCommand> list);
  // Text without a hot spot.
  void text(const char16_t* text, WORD attr = 0);
  // A key drawn without a hot spot, its name in the colour of unavailable commands.
  void dimmed(const char16_t* text, WORD keyLength);
  void slashAt(WORD x);
  // Every hot letter drawn so far in another colour.
  void recolourHot(BYTE attr);

 private:
  struct Hot {
    WORD col;
    WORD length;
    WORD row;
  };
  WORD modifier_;
  WORD y_ = 0;
  WORD x_ = 0;
  std::vector<Hot> hotCells_;
};

// The labels of bar `bar` for one kind of the window's bars (KeyLabel::kinds), in table order,
// split where `secondRow` (a row's key) begins the second row; `shown` tests a label's `when`
// and `dim` whether its hot letter is dimmed.
struct CommandRows {
  std::vector<BarCommand> first, second;
};
template <class Window>
CommandRows commandLabels(std::span<const KeyRow<Window>> table, KeyBar bar, BYTE kind, KEYCODE secondRow,
                          bool (*shown)(BYTE when), bool (*dim)(BYTE when)) {
  CommandRows rows;
  std::vector<BarCommand>* into = &rows.first;
  for (const KeyRow<Window>& row : table) {
    const KeyLabel& l = row.label;
    if (!l.text || l.bar != bar || !(l.kinds & kind)) continue;
    if (row.key == secondRow) into = &rows.second;
    if (!shown(l.when)) continue;
    into->push_back({l.textNow ? l.textNow(kind) : l.text, l.hotOffset, row.key, dim(l.when)});
  }
  return rows;
}

// A bar with its captions ("COMMANDS" under the first) and its two rows of letter commands;
// drawing goes on after the last command.
CommandBar commandBar(WORD modifier, const char16_t* caption, const CommandRows& rows);

// ---- Pieces that several windows' bars share ----

// The statistics selector that ends the tree's and the file window's message rows.
void statisticsSelector(CommandBar& b);
// "F8/F9 Video": F8, a slash over the blank after it, F9 Video one column earlier.
void videoKeys(CommandBar& b);
// Alt+F7 Zoom: without the maximise key, drawn dimmed and without a hot spot.
void zoomKey(CommandBar& b, const char16_t* text);
// Ctrl+F4's Enter label: what the tagged-only switch does next.
void showTagsLabel(CommandBar& b);
// Whether the current pane lists directory entries.
[[nodiscard]] bool barDirEntries();
// Whether the current entry of a file list is a shortcut (".LNK").
bool barEntryIsLink();
