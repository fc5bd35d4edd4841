// A window's command key bar: labels, letter-command rows and the shared message-row pieces.
#include "ui/commandbar.h"

#include <string_view>

#include "platform/wstr.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

// Draws labels at a running position (y_, x_): label() hands each one to uiPutKeyLabel and moves
// x_ to the column that returns, so the order of calls is the order on the screen. A row has to be
// chosen with row() before anything is drawn. commandBar does this for the letter commands and
// returns the bar with its position behind the last one, where the shared pieces go on. Undimmed
// hot cells are collected in hotCells_, which lets recolourHot repaint them later without drawing
// the text again.
constexpr const char16_t* kEnterGlyph = u"\u25C4\u2500\u2518";

}  // namespace

CommandBar::CommandBar(WORD modifier) : modifier_(modifier) { uiClearHotSpots(1); }

void CommandBar::captions(const char16_t* first, const char16_t* second) {
  conPutTextW(gyCmd1, 0, first, gAttrFrames);
  conPutTextW(gyCmd2, 0, second, gAttrFrames);
}

// Function keys have consecutive virtual-key codes from 0x70, so n = 1 gives 0x70 for F1. A
// modifier other than 1 or 2 counts as plain.
KEYCODE CommandBar::fn(int n) const {
  KEYCODE vk = 0x6F + n;
  return modifier_ == 1 ? KEY_CTRL + vk : modifier_ == 2 ? KEY_ALT + vk : KEY_SPECIAL + vk;
}

void CommandBar::label(const char16_t* text, WORD hot, WORD hotLength, KEYCODE key, bool dim) {
  WORD next = uiPutKeyLabel(y_, x_, hot, hotLength, key, text);
  // An unchanged column counts as a label that was not drawn, so no cell is dimmed or remembered
  // for it.
  if (next != x_) {
    if (dim)
      conSetAttrRun(y_, WORD(x_ + hot), gAttrDim, hotLength);
    else
      hotCells_.push_back({WORD(x_ + hot), hotLength, y_});
  }
  x_ = next;
}

void CommandBar::key(const char16_t* text, KEYCODE key) {
  std::u16string_view t(text);
  // F10 has to be tested before the single digits, or only its "F1" would be hot. "F10" gives 3,
  // "F9 Video" gives 2, and a text that matches nothing gives 1.
  WORD hot = t.starts_with(u"F1") && t.size() > 2 && t[2] == u'0' ? 3
             : t.starts_with(u"Ins") || t.starts_with(u"Esc") || t.starts_with(kEnterGlyph) ? 3
             : t[0] == u'F' && t.size() > 1 && t[1] >= u'1' && t[1] <= u'9' ? 2
                                                                             : 1;
  label(text, 0, hot, key);
}

void CommandBar::enter(const std::u16string& rest, KEYCODE key) {
  std::u16string text = std::u16string(kEnterGlyph) + rest;
  label(text.c_str(), 0, 3, key);
}

void CommandBar::commands(std::span<const BarCommand> list) {
  size_t width = 0;
  for (const BarCommand& c : list) width += std::char_traits<char16_t>::length(c.text);
  const size_t count = list.size();
  // Eight commands of 60 characters in all from column 10 need 10 + 60 + 14 = 84 columns, so on 80
  // columns they are set tight and need 77. The count test also keeps count - 1 from wrapping on
  // an empty list.
  const bool tight = count > 1 && x_ + width + 2 * (count - 1) > gnCols;
  for (const BarCommand& c : list) {
    const WORD before = x_;
    label(c.text, c.hot, 1, c.key, c.dim);
    // Takes back one blank of the gap, but only behind a label that moved the position; otherwise
    // the gap before it would shrink twice.
    if (tight && x_ != before) --x_;
  }
}

void CommandBar::text(const char16_t* text, WORD attr) {
  conPutTextW(y_, x_, text, attr ? attr : gAttrFrames);
  x_ = WORD(x_ + wcslen(text));
}

void CommandBar::dimmed(const char16_t* text, WORD keyLength) {
  // A text that would pass the right edge is left out whole, and the position stays for the next
  // label.
  if (x_ + wcslen(text) > gnCols) return;
  conPutTextW(y_, x_, text, gAttrFrames);
  conSetAttrRun(y_, x_, gAttrDim, keyLength);
  x_ = WORD(x_ + wcslen(text) + 2);
}

void CommandBar::slashAt(WORD x) { conPutTextW(y_, x, u"/", gAttrFrames); }

void CommandBar::recolourHot(BYTE attr) {
  for (const auto& h : hotCells_) conSetAttrRun(h.row, h.col, attr, h.length);
}

CommandBar commandBar(WORD modifier, const char16_t* caption, const CommandRows& rows) {
  CommandBar b(modifier);
  b.captions(caption, u"COMMANDS");
  b.row(gyCmd1);
  b.commands(rows.first);
  // Without a second row the position stays behind the first row's last command.
  if (!rows.second.empty()) {
    b.row(gyCmd2);
    b.commands(rows.second);
  }
  return b;
}

void statisticsSelector(CommandBar& b) {
  if (LoggedVolumes() < 2) {
    b.label(gKeyOptions.fReassignSelector ? u"/" : u"?", 0, 1, gKeyOptions.fReassignSelector ? u'/' : u'?');
    b.text(u"Stats");
    return;
  }
  // The legacy keys win when both options are set.
  if (gKeyOptions.fLegacyKeys) {
    b.label(u"+/", 0, 2, u'+');
    b.label(u"-", 0, 1, u'-');
  } else if (gKeyOptions.fReassignSelector) {
    b.label(u",", 0, 1, u',');
    b.label(u".", 0, 1, u'.');
  } else {
    b.label(u"<", 0, 1, u'<');
    b.label(u">", 0, 1, u'>');
  }
  b.text(u"Select");
}

void videoKeys(CommandBar& b) {
  WORD f8 = b.x();
  b.key(u"F8", KEY_ALT_F8);
  // With F8 at column 10 the slash goes to column 12 and F9 starts at 13.
  b.slashAt(WORD(f8 + 2));
  b.at(WORD(f8 + 3));
  b.key(u"F9 Video", KEY_ALT_F9);
}

void zoomKey(CommandBar& b, const char16_t* text) {
  if (gKeyOptions.fNoMaximise)
    b.dimmed(text, 2);
  else
    b.key(text, KEY_ALT_F7);
}

void showTagsLabel(CommandBar& b) {
  b.enter(gaUiPane[gUi.pane].taggedOnly ? u" Show matching" : u" Show tags only", KEY_CTRL_F4);
}

bool barDirEntries() { return gafDirEntries[gUi.pane]; }

bool barEntryIsLink() {
  PANEFACTS facts{};
  if (gViewHooks.paneFacts) gViewHooks.paneFacts(&facts);
  // The facts start zeroed, so a missing paneFacts hook ends here as "no file list".
  if (!facts.fList || !gViewHooks.entryName) return false;
  WCHAR name[PATH_BUFFER_CHARS] = {};
  int isLong = 0;
  int length = gViewHooks.entryName(facts.nCursor, name, &isLong);
  // The name needs something before the extension: "a.lnk" has length 5 and is compared from
  // offset 1, in either case.
  return length > 4 && _wcsicmp(name + length - 4, u".LNK") == 0;
}
