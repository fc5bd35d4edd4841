// The browse dialog's speed search.
#include "commands/browsesearch.h"

#include <array>

namespace {

// The keys that leave the dialog's running search running: the search prompt and Tab.
constexpr std::array<KEYCODE, 2> kKeepRunning{u'|', KEY_TAB};

SpeedSearch dialogSearch(SearchStart& start, LONG* pOffset, WORD* pBar) {
  return {WORD(gUi.pane == 1 ? 2 : 3), gaSearchMemory[gUi.pane], start, pOffset, pBar, nullptr, false, true, false, kKeepRunning};
}

}  // namespace

const PANEINFO& BrowseSearchPane() { return gaPane[gUi.pane == 1 ? 2 : 3]; }

KEYCODE BrowseSearch::take(KEYCODE key, DWORD detail, LONG* pOffset, WORD* pBar, WCHAR* pch) {
  // Small letters other than the log key search as capitals.
  if (key >= u'a' && key <= u'z' && key != u'l') key -= 0x20;
  return SpeedSearchKey(dialogSearch(start, pOffset, pBar), key, detail, pch);
}
