// The history window's view of a list: the entries that pass the mark filter and the search, and
// the copy of the list's order taken when the window opened.
#include "ui/history.h"

#include <cstring>

#include "platform/textcompare.h"
#include "platform/heap.h"
#include "platform/wstr.h"

// Builds the entry views of the history window: histFilterView collects the entries that pass the
// mark filter and the search, while histViewCopy takes a list's whole order. Both hold borrowed
// pointers, so histForgetEntry has to update the active views whenever an entry is freed or
// replaced.
WORD gwHistKind = 0;
int gfHistWindowOpen = 0;
WORD gyHistKeyLine = 0;
WORD gxHistLeft = 0;
BYTE gbHistFilterMode = 0;
int gfHistSearchMode = 0;
HISTVIEW gaHistView;
HISTVIEW gaHistSavedOrder;

namespace {

bool passesMarkFilter(WCHAR mark) {
  switch (gbHistFilterMode) {
    case 1: return mark != HIST_MARK_NONE;
    case 2: return mark != HIST_MARK_NONE && mark != HIST_MARK_INS;
    case 3: return mark == HIST_MARK_INS;
    case 4: return mark == HIST_MARK_NONE;
    default: return true;
  }
}

}  // namespace

void histViewClear(HISTVIEW* view) {
  view->items.clear();
  view->fActive = false;
}

void histViewCopy(HISTVIEW* view, const HISTLIST* list) {
  view->items.assign(list->items, list->items + list->n);
  view->fActive = true;
}

void histForgetEntry(const WCHAR* entry, WCHAR* replacement) {
  for (HISTVIEW* view : {&gaHistSavedOrder, &gaHistView}) {
    if (!view->fActive) continue;
    for (auto& slot : view->items)
      if (slot == entry) slot = replacement;
    // The saved order keeps its null slot, so the positions after it do not shift; the shown view
    // closes the gap.
    if (view == &gaHistView) std::erase(view->items, nullptr);
  }
}

const WCHAR* histShownText(WORD kind, const WCHAR* entry) {
  const WCHAR* text = entry + 1;
  if (kind == HIST_MENUVAR) {
    // Only the first equals sign splits, so name=a=b shows a=b.
    const WCHAR* eq = wcschr(text, u'=');
    return eq ? eq + 1 : text;
  }
  return kind == HIST_SEARCH ? histSkipItemPrefix(text) : text;
}

void histFilterView(const HISTLIST* list, const WCHAR* searchText) {
  gaHistView.items.clear();
  gaHistView.fActive = true;
  for (WORD i = 0; i < list->n; ++i) {
    WCHAR* entry = list->items[i];
    if (!passesMarkFilter(entry[0])) continue;
    // gwHistKind must already be the kind of this list. Matching the shown text keeps search
    // labels and variable names from producing hits.
    if (searchText && searchText[0] && !FindTextNoCase(histShownText(gwHistKind, entry), searchText)) continue;
    gaHistView.items.push_back(entry);
  }
}
