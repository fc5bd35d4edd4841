// The history window's entry lines, key bars, maintenance menu and the commands that change the
// list: marks and bookmarks, deleting, labels, Append, the counterpart list and saving.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "settings/colors.h"
#include "settings/options.h"
#include "ui/edit.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/histwin_impl.h"
#include "ui/keybars.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "platform/wstr.h"

namespace histwin {

namespace {

// The window whose bars ShowKeyBar draws (state 19).
Window* gCurrent = nullptr;

// These lists are not among the saved ones, so saving, the kind's label column and deleting
// unmarked entries pass them by.
bool isPickerKind(WORD kind) { return kind == HIST_FOLDERS || kind == HIST_DRIVES || kind == HIST_DIRPATHS; }
// Their labels are written "label: filter"; those of searches stand between HIST_LABEL_MARK
// characters and take the other branch wherever labels are read or written.
bool hasFilterLabels(WORD kind) { return kind == HIST_FILESPEC || kind == HIST_DIRSPEC; }

void label(WORD row, WORD col, const WCHAR* text, KEYCODE key, int hotLength = -1) {
  std::u16string_view t(text);
  // Without a length the hot part runs to the first blank, or over the whole text if there is
  // none: "F3 Refresh" gives 2.
  int hot = hotLength >= 0 ? hotLength : int(t.find(u' ') == std::u16string_view::npos ? t.size() : t.find(u' '));
  uiPutKeyLabel(row, col, 0, hot, key, text);
}

// Clears the first key line and columns 67 to 76 of the third, clipped to the window. The middle
// line is left alone, so labels there must cover what they replace.
void clearBarLines(const Window& w) {
  conClearBox(w.keyRow, WORD(w.left + 1), w.keyRow, WORD(w.left + w.width + 1), gAttrFrames);
  conClearBox(WORD(w.keyRow + 2), WORD(w.left + 67), WORD(w.keyRow + 2), WORD(std::min(w.left + 76, w.left + w.width + 1)),
              gAttrFrames);
}

// "A..Z/0..9" with its four hot characters.
void letterRange(WORD row, WORD col) {
  conPutText(row, col, "A..Z/0..9", gAttrFrames);
  // The offsets are those of A, Z, 0 and 9.
  for (int offset : {0, 3, 5, 8}) conSetAttrRun(row, WORD(col + offset), gAttrHotKey, 1);
}

// The filter text of an entry without its label (kinds 16 and 46).
std::u16string filterWithoutLabel(const WCHAR* text) {
  std::u16string t(text);
  if (t.empty() || t[0] == u'/') return t;
  size_t colon = t.find(u':');
  if (colon == std::u16string::npos) return t;
  t = t.substr(colon + 1);
  // If only blanks follow the ':', find_first_not_of gives npos and the whole rest is erased,
  // leaving an empty filter.
  t.erase(0, t.find_first_not_of(u' '));
  return t;
}

// Replaces an entry of the window's list by a new one (list, view and saved order).
void replaceEntry(Window& w, WCHAR* old, WCHAR* fresh) {
  std::lock_guard lock(gcsHistory);
  for (WORD i = 0; i < w.list->n; ++i)
    if (w.list->items[i] == old) w.list->items[i] = fresh;
  // The old pointer is exchanged for the new one first; once the entry is freed nothing may refer
  // to it.
  histForgetEntry(old, fresh);
  histFreeEntry(old);
}

void saveCurrent() {
  if (gHistHooks.saveFile) gHistHooks.saveFile();
}

}  // namespace

// ShowKeyBar takes no window, so the window and its position are passed through globals. gCurrent
// stays set after the call, and histMaintenanceMenu reads it as well.
void drawKeyBar(Window& w, WORD modifier) {
  gCurrent = &w;
  gyHistKeyLine = w.keyRow;
  gxHistLeft = w.left;
  ShowKeyBar(modifier, 1);
}

void toggleMark(Window& w, WCHAR mark) {
  WCHAR* e = entryAt(w.cur);
  if (!e || w.kind == HIST_FOLDERS || w.kind == HIST_DIRPATHS) return;
  // Only a drive row with ':' at index 4 has a mark cell in front; in other rows e[0] is part of
  // the text and a mark would overwrite it. The first entry of the drive list takes no mark
  // either.
  if (w.kind == HIST_DRIVES && (wcslen(e) < 5 || e[4] != u':' || (w.list->n && e == w.list->items[0]))) return;
  std::lock_guard lock(gcsHistory);
  // Any mark is cleared, whichever key was pressed; a different mark takes a second press.
  e[0] = e[0] == HIST_MARK_NONE ? mark : HIST_MARK_NONE;
  drawLines(w);
}

// Jumps to the first other entry that has the mark, and only when there is none toggles the mark
// on the current one. With two entries of the same mark the key goes back and forth between them.
void bookmarkKey(Window& w, WCHAR mark) {
  for (int i = 0; i < count(); ++i) {
    WCHAR* e = entryAt(i);
    if (e[0] == mark && i != w.cur) {
      w.cur = i;
      // Scrolls only if the target is out of view and puts it on the top line, since index first
      // is at the bottom: with 10 lines and target 25, first becomes 16.
      if (w.cur >= w.first + w.lines || w.cur < w.first) w.first = std::max(w.cur - w.lines + 1, 0);
      drawLines(w);
      return;
    }
  }
  WCHAR* e = entryAt(w.cur);
  if (!e) return;
  // With the option off, C, V and X cannot be set as new marks, but an existing mark can still be
  // removed by them.
  if (e[0] == HIST_MARK_NONE && !gConfig.fHistoryBookmarks && (mark == u'C' || mark == u'V' || mark == u'X')) {
    uiBeep();
    return;
  }
  toggleMark(w, mark);
}

// Marked entries are refused with a beep, so the mark has to be removed first.
void deleteEntry(Window& w) {
  WCHAR* e = entryAt(w.cur);
  if (!e || w.kind == HIST_DRIVES) return;
  if (e[0] != HIST_MARK_NONE) {
    uiBeep();
    return;
  }
  // The hook is given the text inside the entry, so it must run before the entry is freed.
  if (w.kind == HIST_DIRPATHS && gHistHooks.forgetRingPath) gHistHooks.forgetRingPath(e + 1);
  {
    std::lock_guard lock(gcsHistory);
    for (WORD i = 0; i < w.list->n; ++i) {
      if (w.list->items[i] != e) continue;
      std::memmove(&w.list->items[i], &w.list->items[i + 1], size_t(w.list->n - i - 1) * sizeof(WCHAR*));
      --w.list->n;
      break;
    }
    histForgetEntry(e, nullptr);
    histFreeEntry(e);
  }
  rebuild(w);
  // Deleting the last entry leaves the cursor behind the end; it steps back one and the view is
  // built again for the new position.
  if (!entryAt(w.cur) && w.cur > 0) --w.cur;
  rebuild(w);
  drawLines(w);
}

void editLabel(Window& w) {
  WCHAR* e = entryAt(w.cur);
  if (!e) return;
  WORD row = WORD(w.keyRow + 2);
  conClearBox(row, WORD(w.left + 1), row, WORD(w.left + w.width + 1), gAttrFrames);
  conPutText(row, WORD(w.left + 2), "Label:", gAttrFrames);
  conPutText(row, WORD(w.left + 31), "(none: empty)", gAttrFrames);
  WCHAR current[21];
  histGetItemLabel(w.kind, e + 1, current);
  WCHAR field[24];
  qswprintf(field, std::size(field), u"%-20s", current);
  KEYCODE key = EditInputLine(row, WORD(w.left + 9), field, 'x', HIST_NONE, 2, 0, 0, 0, HELP_TOPIC_HISTORY_WINDOW);
  // Done before the key is looked at, so the label prompt is also wiped when the edit is
  // abandoned.
  drawAll(w);
  if (key != 13) return;
  std::u16string labelText(field);
  // An all-blank field gives npos, and npos + 1 is 0, so the label becomes empty, which removes
  // the old one.
  labelText.erase(labelText.find_last_not_of(u' ') + 1);
  std::u16string text;
  if (hasFilterLabels(w.kind)) {
    // Labels are read back up to the first ':', and text beginning with '/' counts as unlabelled.
    // A label "a:b" would come back as "a" with "b: " in the filter.
    if (labelText.find(u':') != std::u16string::npos || (!labelText.empty() && labelText[0] == u'/')) {
      uiBeep();
      return;
    }
    text = (labelText.empty() ? u"" : labelText + u": ") + filterWithoutLabel(e + 1);
    if (text.size() >= 1022) {
      uiBeep();
      return;
    }
  } else {
    std::u16string mode = histIsModeChar(e[1]) ? std::u16string(1, e[1]) : std::u16string();
    // The mode character stays in front of the label, the same order searchTextWithLabel builds.
    text = mode;
    if (!labelText.empty()) text += HIST_LABEL_MARK + labelText + HIST_LABEL_MARK;
    text += histSkipItemPrefix(e + 1);
    if (text.size() >= 1025) {
      uiBeep();
      return;
    }
  }
  // Giving a label to an unmarked entry marks it too, so neither the limit of histAddItem nor
  // deleting unmarked entries removes it. Clearing a label leaves the mark as it is.
  WCHAR mark = !labelText.empty() && e[0] == HIST_MARK_NONE ? HIST_MARK_INS : e[0];
  replaceEntry(w, e, histNewEntry(mark, text.c_str(), text.size()));
  rebuild(w);
  drawAll(w);
}

// Adds the current entry to the prompt text, with '|' between targets or folder names, ',' between
// filters and nothing for other kinds: "*.c" and "*.h" give "*.c,*.h". Date entries and results of
// 1025 characters or more only beep.
void append(Window& w) {
  WCHAR* e = entryAt(w.cur);
  if (!e) return;
  std::u16string add = w.kind == HIST_SEARCH ? histSkipItemPrefix(e + 1) : std::u16string(e + 1);
  std::u16string joined = w.prompt;
  if (!joined.empty()) {
    if (w.kind == HIST_TARGET || w.kind == HIST_DIRNAME) joined += u'|';
    if (hasFilterLabels(w.kind)) joined += u',';
  }
  joined += add;
  if (joined.size() >= 1025 || w.kind == HIST_DATETIME) {
    uiBeep();
    return;
  }
  w.prompt = joined;
  w.appended = true;
  if (w.kind == HIST_EXECUTE) {
    int room = std::max(int(gnCols) - 2 - w.promptCol, 1);
    // Shows the end of a long text: with 80 columns and promptCol 10 there are 68 cells, so of 100
    // characters the last 68 appear. A shorter text is padded to clear the line.
    std::u16string shown = joined.size() > size_t(room) ? joined.substr(joined.size() - size_t(room)) : joined;
    shown.resize(size_t(room), u' ');
    conPutTextW(w.promptRow, w.promptCol, shown.c_str(), gAttrHotKey);
  }
}

void switchCounterpart(Window& w) {
  WORD other = w.kind == HIST_FILESPEC ? HIST_DIRSPEC : w.kind == HIST_DIRSPEC ? HIST_FILESPEC
             : w.kind == HIST_TARGET  ? HIST_DIRNAME : w.kind == HIST_DIRNAME ? HIST_TARGET : 0;
  if (!other) return;
  // Must run while w still names the old list; takeOrder below then works on the new one.
  restoreOrder(w);
  w.kind = other;
  gwHistKind = other;
  w.list = histListOfKind(other);
  takeOrder(w);
  w.cur = w.first = 0;
  rebuild(w);
  drawAll(w);
}

// The same key does three things: it refreshes the drive list, does nothing for folders and paths,
// and saves for all other kinds.
void saveOrRefresh(Window& w) {
  if (w.kind == HIST_DRIVES) {
    if (gHistHooks.refreshDrives) gHistHooks.refreshDrives();
    rebuild(w);
    drawAll(w);
    return;
  }
  if (w.kind == HIST_FOLDERS || w.kind == HIST_DIRPATHS) return;
  restoreOrder(w);  // written in its own order, shown sorted again
  saveCurrent();
  rebuild(w);
  drawAll(w);
}

// Carries out a code from histMaintenanceMenu. Code 0 only redraws and keeps the cursor; otherwise
// the cursor goes back to index 0, as the entries may have moved or gone.
void runMenuCode(Window& w, int code) {
  if (!code) {
    drawAll(w);
    return;
  }
  if (code >= 370 && code <= 373) {
    std::lock_guard lock(gcsHistory);
    gwHistKind = w.kind;
    // 370 to 373 become modes 1 to 4, the same modes histSortAll derives from 1138 to 1141.
    gbHistSortMode = BYTE(code - 369);
    std::qsort(w.list->items, w.list->n, sizeof(WCHAR*), histCompareEntries);
    gbHistSortMode = 0;
    takeOrder(w);
  } else if (code >= 1138 && code <= 1141) {
    gwHistKind = w.kind;
    histSortAll(code);
    gbHistSortMode = 0;
    takeOrder(w);
  } else if (code == 375) {
    if (!isPickerKind(w.kind)) histDeleteUnmarked(w.list);
  } else if (code == 1143) {
    for (auto& list : gaHistLists) histDeleteUnmarked(&list);
  } else if (code == 1144) {
    // The saved order holds pointers to entries, so it is emptied before the reload can replace
    // them.
    histViewClear(&gaHistSavedOrder);
    if (gHistHooks.reloadFile) gHistHooks.reloadFile();
    takeOrder(w);
  } else if (code == 1145) {
    restoreOrder(w);
    saveCurrent();
  }
  w.cur = w.first = 0;
  rebuild(w);
  drawAll(w);
}

}  // namespace histwin

using namespace histwin;

// Draws rows topRow+1 to topRow+lines from the bottom up: index first is on the lowest row, and
// rows past the last entry are blank at the top.
void histDrawWindowLines(WORD kind, const HISTVIEW* view, WORD topRow, int first, WORD left, int width, int lines) {
  int n = int(view->items.size());
  int labelWidth = 0;
  if (histKindHasLabels(kind)) {
    for (WCHAR* e : view->items) {
      WCHAR lbl[21];
      histGetItemLabel(kind, e + 1, lbl);
      labelWidth = std::max(labelWidth, std::min(int(wcslen(lbl)), 16));
    }
    // The label column is dropped if fewer than 10 cells would be left for the text: a 12-wide
    // column needs a width of 22.
    if (labelWidth && width < labelWidth + 10) labelWidth = 0;
  }
  // Foreground of the hot-key colour on the background of the history window.
  BYTE labelAttr = BYTE((gAttrHotKey & 0x0F) | (gAttrHistory & 0xF0));
  for (int i = 0; i < lines; ++i) {
    WORD row = WORD(topRow + lines - i);
    int index = first + i;
    std::u16string line;
    std::u16string labelPart;
    if (index < n) {
      const WCHAR* e = view->items[size_t(index)];
      std::u16string text = histShownText(kind, e);
      if (kind == HIST_SEARCH && e[1] >= 0xFDE0 && e[1] <= 0xFDEF) text = u"/" + text + u"/";
      WCHAR mark = e[0];
      if (kind == HIST_DRIVES) {
        // A row without ':' at index 4 has no mark, so it is shown from its first character behind
        // a blank.
        bool drive = wcslen(e) >= 5 && e[4] == u':';
        text = drive ? std::u16string(e + 1) : std::u16string(e);
        mark = drive ? e[0] : u' ';
        size_t bar = text.find(u'|');
        if (bar != std::u16string::npos) {
          std::u16string before = text.substr(0, bar), after = text.substr(bar + 1);
          // The part after '|' gets a fixed 19 cells and the part before it the rest: width 70
          // leaves 50. Together with the mark and a blank that fills the width + 1 cells of the
          // line.
          int room = std::max(width - 1 - 19, 1);
          if (int(before.size()) > room) {
            before.resize(size_t(room));
            before.back() = kCutMark;
          }
          before.resize(size_t(room), u' ');
          after.resize(19, u' ');
          text = before + after;
        }
      }
      if (labelWidth && hasFilterLabels(kind)) {
        WCHAR lbl[21];
        histGetItemLabel(kind, e + 1, lbl);
        labelPart = lbl;
        if (lbl[0]) text = filterWithoutLabel(e + 1);
      } else if (labelWidth) {
        WCHAR lbl[21];
        histCopySearchLabel(e + 1, lbl);
        labelPart = lbl;
      }
      if (labelWidth) labelPart.resize(size_t(labelWidth + 1), u' ');
      line = std::u16string(1, mark) + u' ' + labelPart + text;
    }
    line.resize(size_t(width + 1), u' ');
    conPutTextWN(row, WORD(left + 1), line.c_str(), width + 1, gAttrHistory);
    // The mark is at left+1 and a blank at left+2, so the label begins at left+3.
    if (labelWidth && index < n) conSetAttrRun(row, WORD(left + 3), labelAttr, WORD(labelWidth));
  }
}

void histDrawWindowKeyBar() {
  if (!gCurrent) return;
  Window& w = *gCurrent;
  clearBarLines(w);
  WORD k = w.keyRow, l = w.left;
  bool picker = isPickerKind(w.kind);
  conPutText(k, WORD(l + 2), "\x18/\x19/PgUp/PgDn/Home/End Navigate", gAttrFrames);
  // The two arrows of the text above are written again by their Unicode values, in the same cells.
  conPutCharAt(k, WORD(l + 2), 0x2191);
  conPutCharAt(k, WORD(l + 4), 0x2193);
  if (!picker) conPutText(k, WORD(l + 36), "/  Filter", gAttrFrames);
  drawKeyTableBar(historyKeys(), w, BAR_PLAIN, k, l);
  // F3 and Tab name what they do in this kind.
  if (!picker) {
    label(WORD(k + 1), WORD(l + 36), u"F3 Save QDR.HST", KEY_F3, 2);
    // The four kinds that switchCounterpart can exchange.
    if (w.kind == HIST_DIRNAME || w.kind == HIST_FILESPEC || w.kind == HIST_TARGET || w.kind == HIST_DIRSPEC) {
      bool file = w.kind == HIST_FILESPEC || w.kind == HIST_TARGET;
      int right = w.left + w.width;
      // The wording depends on the window's right edge: at 80 it is "TAB FM", from 85 "TAB
      // (File)", from 89 "TAB Mode (File)". The Dir forms are padded to the length of the File
      // forms, so switching leaves no stray character.
      const WCHAR* mode = right >= 89 ? (file ? u"TAB Mode (File)" : u"TAB Mode (Dir) ")
                        : right < 85  ? (file ? u"TAB FM" : u"TAB DM")
                                      : (file ? u"TAB (File)" : u"TAB (Dir) ");
      label(WORD(k + 1), WORD(l + 70), mode, KEY_TAB, 3);
    }
    if (!w.searching) {
      letterRange(WORD(k + 1), WORD(l + 2));
      conPutText(WORD(k + 1), WORD(l + 11), "/", gAttrFrames);  // "A..Z/0..9/◄─┘ Retrieve"
    }
  }
  if (w.kind == HIST_DRIVES) label(WORD(k + 2), WORD(l + 36), u"F3 Refresh", KEY_F3, 2);
}

// The path list gets an empty bar; the folder list gets only the range that executes an item.
void histDrawWindowAltKeyBar() {
  if (!gCurrent) return;
  Window& w = *gCurrent;
  clearBarLines(w);
  if (w.kind == HIST_DIRPATHS) return;
  WORD k = w.keyRow, l = w.left;
  bool history = !isPickerKind(w.kind);
  if (history) {
    conPutText(k, WORD(l + 35), "./. Sort", gAttrFrames);
    drawKeyTableBar(historyKeys(), w, BAR_ALT, k, l);
  }
  if (history || w.kind == HIST_FOLDERS) {
    letterRange(WORD(k + 1), WORD(l + 2));
    conPutText(WORD(k + 1), WORD(l + 12), "Execute item", gAttrFrames);
  }
}

// Returns the chosen code, or 0 for none, and changes no list itself; runMenuCode does the work. A
// preset code skips the menu but not the question. The area and hot spots saved at the start are
// put back on the way out. Without a window the frame's bottom line and last column are used.
int histMaintenanceMenu(WORD left, int presetCode) {
  Window* w = gCurrent;
  WORD k = w ? w->keyRow : WORD(gyFrameBottom);
  WORD right = WORD(w ? left + w->width + 1 : gxLast);
  CHAR_INFO* saved = conSaveRect(k, WORD(left + 1), WORD(k + 2), right);
  uiPushHotSpots();
  auto clearLines = [&] { conClearBox(k, WORD(left + 1), WORD(k + 2), right, gAttrFrames); };
  clearLines();
  int code = presetCode;
  if (!code) {
    bool text = false, ascending = false, all = false;
    conPutText(k, WORD(left + 2), "Sort list by: Mark or Text (mark)  Order (ascending)", gAttrFrames);
    label(k, WORD(left + 16), u"Mark", 'm', 1);
    label(k, WORD(left + 24), u"Text", 't', 1);
    label(k, WORD(left + 37), u"Order", 'o', 1);
    conPutText(WORD(k + 1), WORD(left + 2), "Apply to: Current or All history lists (current)", gAttrFrames);
    label(WORD(k + 1), WORD(left + 12), u"Current", 'c', 1);
    label(WORD(k + 1), WORD(left + 23), u"All", 'a', 1);
    label(WORD(k + 2), WORD(left + 2), u"Delete unmarked", 'd', 1);
    label(WORD(k + 2), WORD(left + 19), u"Read QDR.HST from disk", 'r', 1);
    label(WORD(k + 2), WORD(left + 43), u"Sort", 's', 1);
    label(WORD(k + 2), WORD(left + 49), u"Write QDR.HST to disk", 'w', 1);
    for (;;) {
      conPutText(k, WORD(left + 30), text ? "text" : "mark", gAttrFrames);
      // Both words are padded to the same length, so the shorter one covers the longer.
      conPutText(k, WORD(left + 44), ascending ? "ascending) " : "descending)", gAttrFrames);
      conPutText(WORD(k + 1), WORD(left + 42), all ? "all)    " : "current)", gAttrFrames);
      KEYCODE key = kbdGetKey(0, 1);
      if (key >= u'a' && key <= u'z') key -= 32;
      if (key == 27) break;
      if (key == u'M') text = false;
      if (key == u'T') text = true;
      if (key == u'C') all = false;
      if (key == u'A') all = true;
      if (key == u'O') ascending = !ascending;
      if (key == u'S') {
        // Text before mark and ascending before descending: all lists by mark, descending, give
        // 1138 + 2 + 1 = 1141.
        int offset = (text ? 0 : 2) + (ascending ? 0 : 1);
        code = (all ? 1138 : 370) + offset;
        break;
      }
      if (key == u'D') {
        code = all ? 1143 : 375;
        break;
      }
      if (key == u'R' || key == KEY_F4) {
        code = 1144;
        break;
      }
      if (key == u'W') {
        code = 1145;
        break;
      }
    }
  }
  // Only sorting all lists, clearing all of them and reloading are confirmed; codes for the
  // current list and writing the file go straight through.
  const char* question = (code >= 1138 && code <= 1141) ? "Sort ALL History?"
                       : code == 1143                    ? "Clear ALL unmarked entries?"
                       : code == 1144                    ? "Load history from disk?"
                                                         : nullptr;
  if (question) {
    clearLines();
    conPutText(WORD(k + 2), WORD(left + 2), question, gAttrFrames);
    // Any answer but Y turns the code into 0, which runMenuCode takes as a plain redraw.
    if (AskYesNoAll(WORD(k + 2), 0) != u'Y') code = 0;
  }
  uiPopHotSpots();
  conRestoreRect(k, WORD(left + 1), WORD(k + 2), right, saved);
  return code;
}
