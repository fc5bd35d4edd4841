// Shared inside the history window only (not a public header): the window's state and the
// routines of its two files.
#pragma once

#include <span>
#include <string>

#include "ui/history.h"
#include "ui/keytable.h"
#include "ui/services.h"

namespace histwin {

struct Window {
  WORD kind = HIST_NONE;
  HISTLIST* list = nullptr;
  WORD promptRow = 0, promptCol = 0;
  WORD left = 0, top = 0, keyRow = 0;  // keyRow: the first of the three inner key lines
  int width = 0;                       // inner width
  int lines = 1;                       // entry lines
  int cur = 0;                         // view index under the bar (0 the newest)
  int first = 0;                       // view index on the lowest entry line
  bool searching = false;
  std::u16string search;
  bool viewSorted = false;
  bool appended = false;
  std::u16string prompt;               // the prompt's text, which Append extends
  DWORD detail = 0;                    // the detail word of the key being run (a click's row)
  const WCHAR* result = nullptr;       // what the window answers when it ends
  bool done = false;
};

// The window's keys: the loop runs them and the key bars draw their labels (histwin.cpp).
std::span<const KeyRow<Window>> historyKeys();

void rebuild(Window& w);
int count();
WCHAR* entryAt(int i);
void restoreOrder(Window& w);
void takeOrder(Window& w);
void drawLines(Window& w);
void drawAll(Window& w);
void drawKeyBar(Window& w, WORD modifier);

void toggleMark(Window& w, WCHAR mark);
void bookmarkKey(Window& w, WCHAR mark);
void deleteEntry(Window& w);
void editLabel(Window& w);
void append(Window& w);
void switchCounterpart(Window& w);
void saveOrRefresh(Window& w);
void runMenuCode(Window& w, int code);

}  // namespace histwin
