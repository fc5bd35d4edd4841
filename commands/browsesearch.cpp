// The browse dialog's speed search.
#include "commands/browsesearch.h"

#include <string>

#include "core/treelines.h"
#include "settings/options.h"
#include "views/quicksearch.h"
#include "views/treecursor.h"
#include "views/treepaint.h"

namespace {

constexpr BYTE kNameMax = 30;
constexpr BYTE kExtMax = 10;
constexpr DWORD kFromKeypad = 0x100;

SEARCHMEMORY& memory() { return gaSearchMemory[gwPane]; }

bool isLetterOrDigit(KEYCODE key) { return (key >= u'A' && key <= u'Z') || (key >= u'0' && key <= u'9'); }

// The punctuation that joins the search with the typed search on: some only typed with Shift,
// the others as the reassignment settings say.
bool joinsSearch(KEYCODE key, DWORD detail) {
  if (isLetterOrDigit(key) || key == KEY_SHIFT_BACKSPACE || key == KEY_SHIFT_ESC) return true;
  if ((detail & SHIFT_PRESSED) && key < 0x80 && std::u16string_view(u"~^_` !#$%&'():@").find(char16_t(key)) != std::u16string_view::npos)
    return true;
  if (gConfig.fReassignPlusMinus && !(detail & kFromKeypad) && (key == u'*' || key == u'+' || key == u'-' || key == u'='))
    return true;
  if (gConfig.fReassignLessGreater && (key == u'<' || key == u'>' || key == u'?')) return true;
  return gConfig.fReassignBrackets && (key == u'[' || key == u']' || key == u'{' || key == u'}');
}

std::u16string frameText(const PANEINFO& pane) {
  std::u16string text(pane.szDirSearchName, pane.bDirSearchNameLen);
  if (pane.fDirSearchInExt || pane.bDirSearchExtLen) text += u'.' + std::u16string(pane.szDirSearchExt, pane.bDirSearchExtLen);
  return text;
}

void drawFrame(const PANEINFO& pane) {
  std::u16string text = frameText(pane);
  DrawWindowFrameLine(1, text.empty() ? u"*.*" : text.c_str(), 1, 0);
}

// A search left: its lengths and mode are remembered for the pane, the patterns emptied.
void leave(PANEINFO& pane) {
  memory().nameLen = pane.bDirSearchNameLen;
  memory().extLen = pane.bDirSearchExtLen;
  memory().inExt = pane.fDirSearchInExt;
  pane.bDirSearchNameLen = pane.bDirSearchExtLen = 0;
  pane.fDirSearchInExt = 0;
  DrawWindowFrameLine(1, nullptr, 0, 0);
}

// No search running: the remembered one comes back (its patterns are still in the record).
void takeBack(PANEINFO& pane) {
  if (pane.bDirSearchNameLen || pane.bDirSearchExtLen) return;
  pane.bDirSearchNameLen = memory().nameLen;
  pane.bDirSearchExtLen = memory().extLen;
  pane.fDirSearchInExt = memory().inExt;
}

}  // namespace

PANEINFO& BrowseSearchPane() { return gaPane[gwPane == 1 ? 2 : 3]; }

bool BrowseSearch::running() const {
  const PANEINFO& pane = BrowseSearchPane();
  return pane.bDirSearchNameLen || pane.bDirSearchExtLen;
}

KEYCODE BrowseSearch::take(KEYCODE key, DWORD detail, LONG* pOffset, WORD* pBar, WCHAR* pch) {
  PANEINFO& pane = BrowseSearchPane();
  // Small letters other than the log key search as capitals.
  if (key >= u'a' && key <= u'z' && key != u'l') key -= 0x20;
  if (key == u'"') {
    takeBack(pane);
    return running() ? KEY_SEARCH_AGAIN : 0;
  }
  if (!gConfig.fSpellSearch) {
    if (!isLetterOrDigit(key)) return key;
    *pch = WCHAR(key);
    return KEY_LETTER_JUMP;
  }
  if (!joinsSearch(key, detail)) {
    if (running() && key != u'|' && key != KEY_TAB) leave(pane);
    return key;
  }
  if (key == KEY_SHIFT_ESC) {
    bool was = running();
    pane.bDirSearchNameLen = pane.bDirSearchExtLen = 0;
    pane.fDirSearchInExt = 0;
    memory().nameLen = memory().extLen = memory().inExt = 0;
    DrawWindowFrameLine(1, nullptr, 0, 0);
    if (!was) return 0;
    *pOffset = startOffset;
    *pBar = startBar;
    return KEY_SETTLE;
  }
  if (key == KEY_SHIFT_BACKSPACE) {
    takeBack(pane);
    if (pane.fDirSearchInExt && pane.bDirSearchExtLen) {
      --pane.bDirSearchExtLen;
    } else {
      pane.fDirSearchInExt = 0;
      if (pane.bDirSearchNameLen) --pane.bDirSearchNameLen;
    }
    if (!running()) {
      leave(pane);
      return 0;
    }
    return KEY_SEARCH_NEXT;
  }
  if (key == u':') {
    takeBack(pane);
    pane.fDirSearchInExt = !pane.fDirSearchInExt;
    drawFrame(pane);
    return 0;
  }
  if (!running()) {
    startOffset = *pOffset;
    startBar = *pBar;
  }
  WCHAR c = key == u'<' ? u',' : key == u'>' ? u'.' : WCHAR(key);
  if (pane.fDirSearchInExt) {
    if (pane.bDirSearchExtLen < kExtMax) pane.szDirSearchExt[pane.bDirSearchExtLen++] = c;
  } else if (pane.bDirSearchNameLen < kNameMax) {
    pane.szDirSearchName[pane.bDirSearchNameLen++] = c;
  }
  return KEY_SEARCH_NEXT;
}
