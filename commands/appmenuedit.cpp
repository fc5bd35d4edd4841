// The application menu's editors: adding, copying and deleting items, undoing every change, and
// the script editor of an item (line editing, line moves, a scrap for whole scripts, loading a
// script from a text file and writing it to a file, a printer or the clipboard).
//
// Menu texts are code page 437. Script files are read as UTF-8 (else as 437) and written as
// UTF-8; a character without a 437 form is refused, in the line editor with a beep, in a loaded
// file with the number of its line.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "commands/appmenu.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "search/print.h"
#include "settings/savefile.h"
#include "ui/clipboard.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/keytable.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"

namespace {

// A script while it is edited: one entry per line, no value for a line without text.
using ScriptLine = std::optional<std::string>;
using Script = std::vector<ScriptLine>;

// Zero-based position of the last line the cursor can reach. DrawScriptLines numbers lines from 1,
// so position 998 shows as 999.
constexpr LONG kLastLinePosition = 998;

// Copies the texts out of the item's line list, so the result stays valid after setScript frees
// that list. A null text becomes an entry without a value, which keeps it apart from an empty
// string.
Script scriptOf(const MENUITEM* item) {
  Script script;
  for (const MENULINE* line = item->pFirstLine; line; line = line->pNext)
    script.push_back(line->pszText ? ScriptLine(line->pszText) : std::nullopt);
  return script;
}

// Replaces the whole line list: the old lines are freed first, so a MENULINE pointer taken before
// the call must not be used after it. Editing commands take a copy with scriptOf, change it and
// hand it back here.
void setScript(MENUITEM* item, const Script& script) {
  FreeMenuLines(item->pFirstLine);
  item->pFirstLine = nullptr;
  // The tail points at the link to fill next, first the item's own and then the pNext of the line
  // just added, so the order is kept and the first line needs no special case.
  MENULINE** tail = &item->pFirstLine;
  for (const ScriptLine& line : script) {
    *tail = NewMenuLine(line ? line->c_str() : nullptr);
    tail = &(*tail)->pNext;
  }
}

void blankBar() { conClearBox(gyCmd1, 0, gyMsg, 79, gAttrFrames); }

// ---- Items ----

// Opens a line below the cursor for a new item of `level` and edits its title from `preset`:
// the new item (linked after the current one), or null with everything as it was.
MENUITEM* openItemLine(BYTE level, const std::string& preset) {
  blankBar();
  conPutText(gyMsg, 0, "Enter item description", gAttrFrames);
  uiShowHistoryHints();
  // The window position is kept in top and row because opening the line may scroll the menu, and a
  // cancelled title must bring back the same view.
  const LONG line = gwMenuTop + gwMenuRow;
  const LONG top = gwMenuTop, row = gwMenuRow;
  MENUITEM* current = gpMenuLines[size_t(line)];
  MENUITEM* item = NewMenuItem("", level);
  OpenMenuLine(line + 1, item);
  // On the last window row the menu scrolls by one and the cursor row stays; otherwise the cursor
  // steps down. Either way the cursor ends on the new line, where the title is edited.
  if (gwMenuRow + 1 >= gwMenuRows) SetMenuTop(gwMenuTop + 1);
  else ++gwMenuRow;
  DrawMenuItems();
  DrawMenuThumb(gwMenuRow, gnMenuLines);
  std::string title;
  // The title column follows the level, three cells for each: level 2 starts at column 3 * 2 + 2 =
  // 8. The two added to the row skip the screen rows above the menu window.
  if (!EditMenuTitle(WORD(gwMenuRow + 2), WORD(3 * level + 2), preset, &title)) {
    // The item has only a visible line so far and is not yet linked to its neighbours, so closing
    // the line and freeing the item undoes everything.
    CloseMenuLine(line + 1);
    SetMenuTop(top);
    gwMenuRow = row;
    FreeMenuItem(item);
    return nullptr;
  }
  delete[] item->pszTitle;
  item->pszTitle = MenuTextDup(title);
  LinkMenuItemAfter(current, item);
  return item;
}

// ---- The script editor ----

struct ScriptEditor {
  LONG line = 0;   // the item's visible line
  // The cursor position in the script is top + row, kept from 0 to kLastLinePosition with row
  // below scriptRows(). It may lie past the end of the script.
  LONG top = 0;    // first script line shown
  LONG row = 0;    // cursor row in the script window
  // The caller's flag, not owned; it must point at a live bool before a command runs, since
  // markChanged writes through it.
  bool* changed = nullptr;
  bool changedAtEntry = false;
  bool done = false;
  // Whole-script scrap for copyToScrap, loadScript and paste. It belongs to the editor and not to
  // the item, so it survives nextItem and carries a script from one item to another.
  Script scrap;
  // The current item's lines as they were when enterItem reached it; the title is not part of it.
  Script snapshot;
};

// The title and the rule below it take two rows of the menu window. The minimum of 1 keeps the
// paging sums valid in a very low window.
LONG scriptRows() { return std::max<LONG>(1, gwMenuRows - 2); }
MENUITEM* itemOf(const ScriptEditor& e) { return gpMenuLines[size_t(e.line)]; }
LONG position(const ScriptEditor& e) { return e.top + e.row; }

void markChanged(ScriptEditor& e) {
  *e.changed = true;
  DrawMenuChangedMark(true);
}

}  // namespace

// Declared between the two unnamed namespaces so that it names the external function defined
// further down; inside one of them it would declare a different, local function.
MENUITEM* DrawScriptLines(LONG line, LONG first);

namespace {

void draw(ScriptEditor& e) {
  DrawScriptLines(e.line, e.top);
  // Script row 0 is screen row 4, below the title and the rule. The bar covers columns 1 to 4, the
  // line number, and leaves the text from column 5 alone.
  conSetAttrRun(WORD(e.row + 4), 1, gAttrBar, 4);
}

// Switching to an item: the item left loses a script of one line without text; the new one is
// drawn from its first line and its script is kept for undo.
void enterItem(ScriptEditor& e, LONG line) {
  // The item being left is looked up through e.line, so this must come before e.line changes; the
  // snapshot must come after it.
  MENUITEM* left = itemOf(e);
  if (left->pFirstLine && !left->pFirstLine->pNext && !left->pFirstLine->pszText) setScript(left, {});
  e.line = line;
  e.top = e.row = 0;
  e.snapshot = scriptOf(itemOf(e));
}

void cursorUp(ScriptEditor& e) {
  if (e.row) --e.row;
  else if (e.top) --e.top;
}

// The cursor may move past the last script line. No lines are made for that: the editing commands
// either fill the gap when they store something or return without a change.
void cursorDown(ScriptEditor& e) {
  if (position(e) >= kLastLinePosition) return;
  if (e.row + 1 < scriptRows()) ++e.row;
  else ++e.top;
}

// Fills the script with lines without text up to the cursor.
Script paddedScript(ScriptEditor& e) {
  Script script = scriptOf(itemOf(e));
  if (script.size() <= size_t(position(e))) script.resize(size_t(position(e)) + 1);
  return script;
}

// Edits the cursor line and stores it on any key but Esc. Up and Down then go on with the
// neighbouring line, while other keys end the editing. Esc drops only the line in the field; lines
// stored earlier in the same run stay.
void editLines(ScriptEditor& e, KEYCODE) {
  bool first = true;
  for (;;) {
    blankBar();
    conPutText(gyCmd1, 0, "EDIT line", gAttrFrames);
    uiShowSkipHints();
    draw(e);
    conSetAttrRun(WORD(e.row + 4), 1, gAttrFrames, 4);
    Script script = paddedScript(e);
    ScriptLine& text = script[size_t(position(e))];
    std::u16string wide = text ? MenuTextWide(*text) : u"";
    KEYCODE key;
    std::string oem;
    bool refused = false;
    // Repeats while the text has a character without a 437 form. The typed text is kept in wide,
    // so the field comes back with it instead of the stored line.
    for (;;) {
      WCHAR field[1026];
      uiFillBlanks(field, 1024);
      std::copy_n(wide.data(), std::min<size_t>(wide.size(), 1024), field);
      // The field is filled with blanks and ended at index 1024, so the text sits in a padded
      // field. The padding is trimmed again after the input, before the text is converted.
      field[1024] = 0;
      {
        const HotKeyColorScope plain(gAttrNormal);
        key = EditInputLine(WORD(e.row + 4), 5, field, 'x', HIST_MENULINE, 2, 0, first && !refused ? 1 : 0, 0, 0);
      }
      if (key == KEY_ESC) break;
      uiTrimTrailing(field);
      wide = field;
      if (MenuTextOem(wide, &oem)) break;
      uiBeep();
      refused = true;
    }
    if (key == KEY_ESC) break;
    // A blank field becomes a line without text, not a line holding an empty string.
    text = oem.empty() ? std::nullopt : ScriptLine(oem);
    setScript(itemOf(e), script);
    markChanged(e);
    first = false;
    if (key == KEY_UP) cursorUp(e);
    else if (key == KEY_DOWN && position(e) < kLastLinePosition) cursorDown(e);
    else break;
  }
}

void copyLine(ScriptEditor& e, KEYCODE) {
  Script script = scriptOf(itemOf(e));
  if (size_t(position(e)) >= script.size()) return;
  // The inserted value is an element of the same vector, which a single-element insert handles
  // even when the storage moves. The copy goes below the cursor line, and the cursor stays on the
  // original.
  script.insert(script.begin() + position(e) + 1, script[size_t(position(e))]);
  setScript(itemOf(e), script);
  markChanged(e);
}

// The cursor position does not change, so the following line comes up under it and repeated
// deletes work downwards. Past the end of the script there is nothing to delete.
void deleteLine(ScriptEditor& e, KEYCODE) {
  Script script = scriptOf(itemOf(e));
  if (size_t(position(e)) >= script.size()) return;
  script.erase(script.begin() + position(e));
  setScript(itemOf(e), script);
  markChanged(e);
}

void insertLine(ScriptEditor& e, KEYCODE) {
  Script script = scriptOf(itemOf(e));
  // Only a cursor beyond the end needs filling. With 2 lines and the cursor at position 5 the
  // script grows to 5 entries, and the insert at 5 makes it 6.
  if (script.size() < size_t(position(e))) script.resize(size_t(position(e)));
  script.insert(script.begin() + position(e), std::nullopt);
  setScript(itemOf(e), script);
  markChanged(e);
}

// Carries the cursor line up or down by swapping it with its neighbour, the cursor following it.
// Each step is stored at once, so Enter and Esc both end the move with the lines where they are.
void moveLines(ScriptEditor& e, KEYCODE) {
  markChanged(e);
  blankBar();
  uiClearHotSpots(0);
  conPutText(gyCmd1, 0, "MOVE line", gAttrFrames);
  uiPutKeyLabel(gyMsg, 0, 0, 1, KEY_UP, u"\u2191");
  uiPutKeyLabel(gyMsg, 1, 0, 1, KEY_DOWN, u"\u2193");
  conPutText(gyMsg, 3, "Move line", gAttrFrames);
  uiPutKeyLabel(gyMsg, COL_HINT_OK, 0, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
  for (;;) {
    draw(e);
    const KEYCODE key = kbdGetKey(0, 1);
    if (key == KEY_ENTER || key == KEY_ESC) break;
    Script script = scriptOf(itemOf(e));
    const size_t at = size_t(position(e));
    if (key == KEY_UP && at > 0 && at < script.size()) {
      std::swap(script[at], script[at - 1]);
      setScript(itemOf(e), script);
      cursorUp(e);
    } else if (key == KEY_DOWN && position(e) < kLastLinePosition && at < script.size()) {
      // Moving the last line down adds a line without text to swap with: A, B with the cursor on B
      // becomes A, no text, B. A cursor past the end moves nothing.
      if (at + 1 >= script.size()) script.emplace_back();
      std::swap(script[at], script[at + 1]);
      setScript(itemOf(e), script);
      cursorDown(e);
    }
  }
}

void copyToScrap(ScriptEditor& e, KEYCODE) { e.scrap = scriptOf(itemOf(e)); }

// Inserts the scrap before the cursor line, filling up to the cursor first when it is past the
// end. The cursor then stands on the first pasted line, and the scrap can be pasted again.
void paste(ScriptEditor& e, KEYCODE) {
  if (e.scrap.empty()) return;
  Script script = scriptOf(itemOf(e));
  if (script.size() < size_t(position(e))) script.resize(size_t(position(e)));
  script.insert(script.begin() + position(e), e.scrap.begin(), e.scrap.end());
  setScript(itemOf(e), script);
  markChanged(e);
}

void renameScriptItem(ScriptEditor& e, KEYCODE) {
  blankBar();
  conPutText(gyMsg, 0, "Enter new item name", gAttrFrames);
  uiShowHistoryHints();
  MENUITEM* item = itemOf(e);
  std::string title;
  // Row 2, column 2 is where DrawScriptLines puts the title, so the field opens over it. The old
  // title is freed only after a new one was accepted.
  if (EditMenuTitle(2, 2, item->pszTitle ? item->pszTitle : "", &title)) {
    delete[] item->pszTitle;
    item->pszTitle = MenuTextDup(title);
    markChanged(e);
  }
}

void undoScript(ScriptEditor& e, KEYCODE) {
  if (e.snapshot.empty()) return;
  setScript(itemOf(e), e.snapshot);
  *e.changed = e.changedAtEntry;
  DrawMenuChangedMark(*e.changed);
}

void leaveEditor(ScriptEditor& e, KEYCODE) { e.done = true; }

void nextItem(ScriptEditor& e, KEYCODE key) {
  LONG line = e.line;
  if (key == KEY_TAB) line = line + 1 < gnMenuLines ? line + 1 : 0;
  else line = line ? line - 1 : gnMenuLines - 1;
  // The new line is passed as an argument because enterItem still needs the old e.line. The menu
  // cursor moves next, since the thumb is drawn from gwMenuRow.
  enterItem(e, line);
  PlaceMenuCursor(line);
  DrawMenuThumb(gwMenuRow, gnMenuLines);
}

void scroll(ScriptEditor& e, KEYCODE key) {
  const LONG rows = scriptRows();
  const LONG lines = LONG(scriptOf(itemOf(e)).size());
  if (key == KEY_UP) {
    cursorUp(e);
  } else if (key == KEY_DOWN) {
    cursorDown(e);
  } else if (key == KEY_PGUP) {
    // The first Page Up only goes to the top row of the window; from there each one moves a whole
    // window. Page Down does the same with the bottom row.
    if (e.row) e.row = 0;
    else e.top = std::max<LONG>(0, e.top - rows);
  } else if (key == KEY_PGDN) {
    // The upper limit is the top that shows position 998 on the last row. With 20 rows, a top of 0
    // becomes min(20, 979) = 20.
    if (e.row + 1 < rows) e.row = rows - 1;
    else e.top = std::min(e.top + rows, kLastLinePosition + 1 - rows);
    // With more than 999 rows that limit is negative, so top is held at 0 and the row is cut back
    // to keep the position within 998.
    e.top = std::max<LONG>(0, e.top);
    e.row = std::min(e.row, kLastLinePosition - e.top);
  } else if (key == KEY_HOME) {
    e.top = e.row = 0;
  } else if (key == KEY_END) {
    // End goes to the free position after the last line, ready for a new one. With 20 rows, 5
    // lines give top 0 and row 5, and 30 lines give top 11 and row 19.
    const LONG endPos = std::min<LONG>(lines, kLastLinePosition);
    e.top = endPos >= rows ? endPos - rows + 1 : 0;
    e.row = endPos - e.top;
  }
}

void scriptHelp(ScriptEditor&, KEYCODE) { ShowHelp(HELP_TOPIC_MENU); }

void loadScript(ScriptEditor& e, KEYCODE);
void writeScript(ScriptEditor& e, KEYCODE);

constexpr KeyLabel bar(const char16_t* text, BYTE line, WORD column, BYTE hot = 1) {
  return {text, BAR_PLAIN, line, column, hot};
}

// Letters are listed as capitals because EditMenuScript turns typed letters into capitals before
// the lookup. The last four rows have no label and work without appearing in the key bar.
constexpr KeyRow<ScriptEditor> kScriptKeys[] = {
    {u'C', copyLine, bar(u"Copy", 0, 10)},
    {u'D', deleteLine, bar(u"Delete", 0, 16)},
    {u'E', editLines, bar(u"Edit", 0, 24)},
    {u'I', insertLine, bar(u"Insert", 0, 30)},
    {u'L', loadScript, bar(u"Load", 0, 38)},
    {u'M', moveLines, bar(u"Move", 0, 44)},
    {u'O', copyToScrap, bar(u"cOpy scrap", 0, 50, 0)},  // its hot letter is the second
    {u'P', paste, bar(u"Paste scrap", 0, 62)},
    {u'R', renameScriptItem, bar(u"Rename item", 1, 10)},
    {KEY_TAB, nextItem, bar(u"Tab", 1, 23, 3)},
    {KEY_SHIFT_TAB, nextItem, bar(u"Tab", 1, 33, 3)},  // after "Shift-"
    {u'U', undoScript, bar(u"Undo", 1, 57)},
    {u'W', writeScript, bar(u"Write", 1, 63)},
    {u'Q', leaveEditor, bar(u"Quit", 1, 70)},
    {KEY_UP, scroll, bar(u"\u2191", 2, 0)},
    {KEY_DOWN, scroll, bar(u"\u2193", 2, 1)},
    {KEY_ENTER, editLines, bar(u"\u25C4\u2500\u2518 Edit", 2, 52, 3)},
    {KEY_F1, scriptHelp, bar(u"F1 Help", 2, 62, 2)},
    {KEY_ESC, leaveEditor, bar(u"Esc Menu", 2, 71, 3)},
    {KEY_PGUP, scroll},
    {KEY_PGDN, scroll},
    {KEY_HOME, scroll},
    {KEY_END, scroll},
};
const bool kScriptKeysRegistered = registerKeyTable<ScriptEditor>("menu script", kScriptKeys);

void drawEditBar(const ScriptEditor& e) {
  uiClearHotSpots(1);
  conPutText(gyCmd1, 0, "EDIT", gAttrFrames);
  conPutText(gyCmd2, 0, "COMMANDS", gAttrFrames);
  conPutText(gyCmd2, 26, "/", gAttrFrames);
  conPutText(gyCmd2, 27, "Shift-", gAttrFrames);
  conPutText(gyCmd2, 37, "Next/Previous item", gAttrFrames);
  conPutText(gyMsg, 3, "Scroll through command script", gAttrFrames);
  drawKeyTableBar<ScriptEditor>(kScriptKeys, e, BAR_PLAIN, gyCmd1, 0);
  // The label "cOpy scrap" starts at column 50 and has no hot letters of its own, so its second
  // letter, at column 51, is coloured by hand after the bar is drawn.
  conSetAttrRun(gyCmd1, 51, gAttrHotKey, 1);
}

// ---- Loading ----

// The bytes of a file, or false.
bool readFileBytes(const WCHAR* path, std::string* bytes) {
  FILE* file = qioFopen(path, u"rb");
  if (!file) return false;
  char block[65536];
  for (size_t n; (n = fread(block, 1, sizeof block, file)) > 0;) bytes->append(block, n);
  // fread gives 0 both at the end and on an error, so the error flag decides. After a failure
  // bytes may hold the part already read.
  const bool ok = !ferror(file);
  fclose(file);
  return ok;
}


// The lines of a script file: UTF-8 when the bytes are, else code page 437; CR LF or LF ends;
// a line of more than 259 characters goes on as the next line. False with the number of the
// first line holding a character that 437 lacks.
bool scriptFileLines(const std::string& bytes, std::vector<std::string>* lines, size_t* badLine) {
  std::u16string text;
  // UTF-8 has to be tried first: it can be told from its byte pattern, whereas code page 437 has a
  // character for every byte and would never be ruled out.
  if (!utf8ToWideChecked(bytes, text)) text = MenuTextWide(bytes);
  size_t number = 0;
  for (size_t from = 0; from < text.size();) {
    size_t to = text.find(u'\n', from);
    const size_t next = to == std::u16string::npos ? text.size() : to + 1;
    if (to == std::u16string::npos) to = text.size();
    if (to > from && text[to - 1] == u'\r') --to;
    // Counts lines of the file and not entries of the result, which run ahead once a long line is
    // split, so the reported number fits what a text editor shows.
    ++number;
    std::string oem;
    if (!MenuTextOem(std::u16string_view(text).substr(from, to - from), &oem)) {
      *badLine = number;
      return false;
    }
    // 600 characters give pieces of 259, 259 and 82. The test comes last so that an empty line
    // still gives one empty entry. A line end at the end of the file adds no further line.
    do {
      lines->push_back(oem.substr(0, 259));
      oem.erase(0, std::min<size_t>(259, oem.size()));
    } while (!oem.empty());
    from = next;
  }
  return true;
}

// Asks for a path: the typed text, or empty when the prompt ended otherwise.
std::u16string askPath(WORD col, WORD kind, int fkeys, KEYCODE* key, const std::u16string& preset) {
  WCHAR field[1026];
  uiFillBlanks(field, 1024);
  std::copy_n(preset.data(), std::min<size_t>(preset.size(), 1024), field);
  field[1024] = 0;
  *key = EditInputLine(gyCmd1, col, field, 'x', kind, 2, 0, 1, fkeys, 0);
  uiTrimTrailing(field);
  return field;
}

// Reads and converts the whole file before touching the item, so a failure leaves title, script
// and scrap as they were.
void loadScript(ScriptEditor& e, KEYCODE) {
  blankBar();
  uiClearHotSpots(0);
  conPutText(gyCmd1, 0, "Enter script file name to load:", gAttrFrames);
  uiShowSkipHints();
  KEYCODE key;
  const std::u16string name = askPath(32, HIST_MENUITEM, 0, &key, u"");
  if (key != KEY_ENTER || name.empty()) return;
  WCHAR path[QDR_MAX_PATH + 1];
  ResolveTypedPath(path, name.c_str());
  std::string bytes;
  if (!path[0] || !readFileBytes(path, &bytes)) {
    const std::u16string text = u"Unable to Load [" + name + u"]";
    ShowErrorTextW(0, text.c_str());
    return;
  }
  std::vector<std::string> lines;
  size_t badLine = 0;
  if (!scriptFileLines(bytes, &lines, &badLine)) {
    const std::u16string text = u"Unable to Load [" + name + u"]: line " + utf8ToWide(std::to_string(badLine)) +
                                u" is not in code page 437";
    ShowErrorTextW(0, text.c_str());
    return;
  }
  MENUITEM* item = itemOf(e);
  // The old script goes to the scrap before it is replaced, so the paste command can bring it
  // back.
  e.scrap = scriptOf(item);
  Script script;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Only the first line can carry a title: "::Backup" followed by "dir" names the item Backup
    // and gives a script of one line. Later lines starting with "::" are ordinary script lines.
    if (i == 0 && lines[i].rfind("::", 0) == 0) {
      delete[] item->pszTitle;
      item->pszTitle = MenuTextDup(lines[i].substr(2));
    } else {
      script.emplace_back(lines[i]);
    }
  }
  // A file with a title line alone renames the item and keeps its script; an empty file changes
  // neither.
  if (!script.empty()) setScript(item, script);
  if (!lines.empty()) markChanged(e);
}

// ---- Writing ----

// The script as text: "::" and the title, then every line; each line in UTF-8 with CR LF.
std::string scriptFileText(const MENUITEM* item) {
  std::string text = "::" + wideToUtf8(MenuTextWide(item->pszTitle ? item->pszTitle : "")) + "\r\n";
  for (const ScriptLine& line : scriptOf(item)) text += wideToUtf8(MenuTextWide(line ? *line : "")) + "\r\n";
  return text;
}

void toClipboard(const MENUITEM* item, int operation) {
  const std::u16string text = utf8ToWide(scriptFileText(item));
  // The length passed includes the ending null. The operations used here are 1 to replace and 2 to
  // append, as the F4 and F5 keys of writeScript show.
  ClipboardText(operation, text.c_str(), int(text.size()) + 1, 0, nullptr);
}

// The text to a printer: 1 written, 0 not.
int toPrinter(const std::u16string& target, const MENUITEM* item) {
  WCHAR name[PRINT_TARGET_CHARS + 1];
  wcscpy(name, target.substr(0, PRINT_TARGET_CHARS).c_str());
  PRINTTARGET printer{};
  if (OpenPrintTarget(name, &printer, u"QPlotMenu") != 1) return 0;
  const std::string text = scriptFileText(item);
  int ok = 1;
  for (size_t from = 0; from < text.size() && ok;) {
    // Each line of scriptFileText ends with CR LF, so the search always finds one. The line is
    // passed on with a single LF in its place.
    size_t to = text.find("\r\n", from);
    if (PrintLine(&printer, (text.substr(from, to - from) + "\n").c_str(), 0, 0, 0) == 0xFFFF) ok = 0;
    from = to + 2;
  }
  // The close stands first in the condition so that it also runs after a line failed; the result
  // is 1 only when both the lines and the close succeeded.
  return ClosePrintTarget(&printer, 0) && ok;
}

// Takes PRN, or LPT with exactly one digit, in any case. LPT10 or "LPT1:" does not match and is
// handled as a file name.
bool isPrinterName(const std::u16string& t) {
  if (_wcsicmp(t.c_str(), u"PRN") == 0) return true;
  return t.size() == 4 && _wcsnicmp(t.c_str(), u"LPT", 3) == 0 && t[3] >= u'0' && t[3] <= u'9';
}

// "File already exists": 'A', 'O' or Esc.
KEYCODE askAppendOverwrite() {
  conClearBox(gyMsg, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
  conPutText(gyMsg, 0, "File already exists", gAttrFrames);
  uiPutKeyLabel(gyMsg, 50, 0, 1, u'a', u"Append");
  uiPutKeyLabel(gyMsg, 58, 0, 1, u'o', u"Overwrite");
  uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
  for (;;) {
    const KEYCODE key = kbdGetKey(0, 1);
    if (key == u'A' || key == u'O' || key == KEY_ESC) return key;
  }
}

void writeToFile(const std::u16string& typed, const MENUITEM* item) {
  WCHAR path[QDR_MAX_PATH + 1];
  ResolveTypedPath(path, typed.c_str());
  if (!path[0]) {
    (void)ReportError(0, int(ERROR_FILENAME_EXCED_RANGE), nullptr);
    return;
  }
  struct _stat64 st{};
  const bool exists = qioStat(path, &st) == 0;
  bool append = false;
  if (exists) {
    const KEYCODE answer = askAppendOverwrite();
    if (answer == KEY_ESC) return;
    append = answer == u'A';
  }
  // Each retry builds the bytes anew, reading the old file again when appending. The question
  // about appending stays outside the loop, so its answer holds for all tries.
  for (;;) {
    // Appending writes the old bytes, the gap and the script to a work file too, so that a failure
    // leaves the file as it was.
    std::string bytes;
    DWORD error = 0;
    // A failed read must give a nonzero error, or the write below would go ahead with an
    // incomplete old text; hence the fallback when no error code is set.
    if (append && !readFileBytes(path, &bytes)) error = GetLastError() ? GetLastError() : DWORD(ERROR_READ_FAULT);
    if (!error) {
      if (append)
        for (BYTE i = 0; i < gHistToggles.bGatherGap; ++i) bytes += "\r\n";
      bytes += scriptFileText(item);
      error = ReplaceFileBytes(path, std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()));
    }
    if (!error) return;
    if (ReportError(path[0], int(error), path) != ERR_ANSWER_RETRY) return;
  }
}

// Asks for a target until one is chosen or the prompt is left. F6 and F2 act and come back to the
// prompt, with the typed text handed in again as the preset.
void writeScript(ScriptEditor& e, KEYCODE) {
  std::u16string typed;
  for (;;) {
    blankBar();
    uiClearHotSpots(0);
    conPutText(gyCmd1, 0, "Write script to file:", gAttrFrames);
    conPutText(gyMsg, 0, "Enter path\\filename", gAttrFrames);
    uiPutKeyLabel(gyCmd2, 22, 0, 2, KEY_F4, u"F4 Copy to clipboard");
    uiPutKeyLabel(gyCmd2, 44, 0, 2, KEY_F5, u"F5 Append to clipboard");
    uiPutKeyLabel(gyMsg, 21, 0, 2, KEY_F6, u"F6 Gap (0)");
    char gap[4] = {char('0' + std::min<BYTE>(gHistToggles.bGatherGap, 9)), 0};
    // Column 29 is the 0 in the label "F6 Gap (0)", which starts at column 21, so the real value
    // overwrites it. The cap at 9 keeps it to one digit.
    conPutText(gyMsg, 29, gap, gAttrFrames);
    uiShowHistoryHints();
    KEYCODE key;
    typed = askPath(22, HIST_SAVEFILE, EditFKey(4) | EditFKey(5) | EditFKey(6), &key, typed);
    const MENUITEM* item = itemOf(e);
    if (key == KEY_F6) {
      // The gap runs through 0, 1 and 2; it is the number of CR LF pairs put between the old text
      // and the script when appending to a file.
      histSetToggle(&HISTTOGGLES::bGatherGap, BYTE((gHistToggles.bGatherGap + 1) % 3));
      continue;
    }
    if (key == KEY_F2) {
      ClipboardText(3, nullptr, 0, 0, nullptr);
      continue;
    }
    if (key == KEY_F4 || key == KEY_F5) return toClipboard(item, key == KEY_F4 ? 1 : 2);
    if (key != KEY_ENTER || typed.empty()) return;
    // The clipboard and printer names are tested before the text is taken as a path. CLIP: and
    // CLIP+: append like F5, while CLIP-: replaces like F4.
    if (_wcsicmp(typed.c_str(), u"CLIP:") == 0 || _wcsicmp(typed.c_str(), u"CLIP+:") == 0)
      return toClipboard(item, 2);
    if (_wcsicmp(typed.c_str(), u"CLIP-:") == 0) return toClipboard(item, 1);
    if (isPrinterName(typed)) {
      toPrinter(typed, item);
      return;
    }
    return writeToFile(typed, item);
  }
}

}  // namespace

MENUITEM* DrawScriptLines(LONG line, LONG first) {
  MENUITEM* item = gpMenuLines[size_t(line)];
  const WORD w = WORD(gwMenuWidth + 2);
  conClearBox(2, 0, WORD(gwMenuRows + 1), WORD(w - 1), gAttrFrames);
  std::u16string title = MenuTextWide(item->pszTitle ? item->pszTitle : "");
  const size_t room = size_t(std::max(1, int(w) - 4));
  if (title.size() > room) {
    title.resize(room);
    title.back() = kCutMark;
  }
  conPutTextW(2, 2, title.c_str(), gAttrFrames);
  conDrawHLine(3, 1, WORD(w - 2), 0xC4, 0xC4, 0xC4, gAttrFrames);
  const Script script = scriptOf(item);
  const size_t textRoom = size_t(std::max(1, int(w) - 6));
  for (LONG r = 0; r < scriptRows(); ++r) {
    char number[16];
    // Numbers are drawn for rows past the end of the script too, since the cursor can go there.
    // Three digits, up to 999, fill columns 2 to 4 and end just before the text.
    snprintf(number, sizeof number, "%02ld", long(first + r + 1));
    conPutText(WORD(r + 4), 2, number, gAttrFrames);
    const size_t at = size_t(first + r);
    if (at < script.size() && script[at]) {
      std::u16string text = MenuTextWide(*script[at]);
      if (text.size() > textRoom) text.resize(textRoom);
      conPutTextW(WORD(r + 4), 5, text.c_str(), gAttrFrames);
    }
  }
  return item;
}

int InsertMenuItem() {
  MENUITEM* current = gpMenuLines[size_t(gwMenuTop + gwMenuRow)];
  // The new item goes one level below the current one. The cap keeps level 255 from wrapping to 0
  // in a BYTE.
  return openItemLine(BYTE(std::min(current->bLevel + 1, 0xFF)), "") ? 1 : 0;
}

int CopyMenuItem() {
  MENUITEM* current = gpMenuLines[size_t(gwMenuTop + gwMenuRow)];
  MENUITEM* copy = openItemLine(current->bLevel, current->pszTitle ? current->pszTitle : "");
  if (!copy) return 0;
  // The script is copied only after the title was accepted. The two items share no lines, because
  // setScript makes new ones.
  setScript(copy, scriptOf(current));
  return 1;
}

// Removes one item and keeps those beneath it. With levels 1, 2, 3, 1 and the first deleted, the
// rest become 1, 2, 1: the walk stops at the first item that is not deeper. It must run before the
// unlinking, as it starts from the item's own link.
int DeleteMenuItem() {
  const LONG line = gwMenuTop + gwMenuRow;
  MENUITEM* item = gpMenuLines[size_t(line)];
  blankBar();
  conPutText(gyCmd1, 0, "DELETE item:", gAttrFrames);
  conPutTextW(gyCmd1, 13, MenuTextWide(item->pszTitle ? item->pszTitle : "").c_str(), gAttrHotKey);
  conPutText(gyMsg, 0, "Delete this item?", gAttrFrames);
  if (AskYesNoAll(gyMsg, 0) != 'Y') return 0;
  // Its sub-items, shown or hidden, stay one level shallower; the item alone leaves the list.
  if (item->bLevel)
    for (MENUITEM* sub = item->pNext; sub && sub->bLevel > item->bLevel; sub = sub->pNext) --sub->bLevel;
  UnlinkMenuItem(item);
  FreeMenuItem(item);
  // The visible lines included the item just freed, so they are built again before anything looks
  // an item up through them.
  BuildMenuLines(0);
  return 1;
}

int UndoMenuChanges() {
  blankBar();
  conPutText(gyCmd1, 0, "UNDO", gAttrFrames);
  conPutText(gyMsg, 0, "Throw away changes in QPlotMenu?", gAttrFrames);
  if (AskYesNoAll(gyMsg, 0) != 'Y') return 0;
  // The cursor row comes from the file read, because the old row may not fit the menu as it is in
  // the file.
  gwMenuRow = ReadMenuFile(gszMenuPath[0] ? gszMenuPath : nullptr);
  return 1;
}

// Runs the script editor over the menu window and puts the covered area back at the end. Tab can
// change the item meanwhile, so the returned line may differ from the one passed in.
LONG EditMenuScript(LONG line, bool* changed) {
  const ScreenStateScope shown(SCREEN_MENU_EDITOR);
  const WORD bottom = WORD(gwMenuRows + 1), right = WORD(gwMenuWidth + 1);
  CHAR_INFO* saved = conSaveRect(2, 0, bottom, right);
  ScriptEditor e;
  e.line = line;
  e.changed = changed;
  e.changedAtEntry = *changed;
  // Needs e.line set already, since enterItem first tidies the item at that line; here the item
  // left and the item entered are the same.
  enterItem(e, line);
  drawEditBar(e);
  while (!e.done) {
    draw(e);
    KEYCODE key = kbdReadKeyEvent(1, nullptr);
    if (key >= u'a' && key <= u'z') key = KEYCODE(key - 0x20);
    if (key == KEY_REDRAW) continue;
    runKeyRow<ScriptEditor>(kScriptKeys, e, key);
    // Commands overwrite the key bar with their own prompts, so it is drawn again after each one
    // unless the editor is closing.
    if (!e.done) drawEditBar(e);
  }
  MENUITEM* left = itemOf(e);
  // Leaving does not pass through enterItem, so the last item gets the same tidying here: a script
  // of one line without text becomes no script.
  if (left->pFirstLine && !left->pFirstLine->pNext && !left->pFirstLine->pszText) setScript(left, {});
  conRestoreRect(2, 0, bottom, right, saved);
  return e.line;
}
