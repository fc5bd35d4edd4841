// The duplicates finder's dialog (Alt+F4 in a branch, showall or global list): the mode and scope
// keys, the options of the content and size modes, which stay for the run of the program, and the
// progress line, sort indicator and list marker the worker (ops/duplicates.cpp) has drawn.
#include "ops/duplicates.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/model.h"
#include "ops/fileops.h"
#include "ops/opsupport.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "views/fileview.h"
#include "views/frame.h"

BYTE gfDupZeroByteFiles = 1;
char gszDupTolerance[21] = "0";

namespace {

constexpr const char* kScopeText[] = {"n/a)           ", "all)           ", "across drives) ", "matching paths)"};

void put(WORD row, WORD col, const char* text) { conPutText(row, col, text, gAttrFrames); }

// The sub-prompt of the content and size modes: true on Enter.
bool askContentOptions(bool bySize) {
  for (;;) {
    uiClearHotSpots(1);
    put(gyCmd1, 0, "Show files with:  Duplicate");
    put(gyCmd1, 28, bySize ? "siZe" : "Binary content");
    uiPutKeyLabel(gyCmd2, 18, 0, 1, '0', u"0-byte files (no )");
    put(gyCmd2, 32, gfDupZeroByteFiles ? "yes" : "no ");
    if (bySize) {
      uiPutKeyLabel(gyCmd2, 38, 0, 1, 't', u"Tolerance:");
      put(gyCmd2, 49, gszDupTolerance);
      if (!std::strpbrk(gszDupTolerance, "kKmM")) put(gyCmd2, WORD(50 + std::strlen(gszDupTolerance)), "Bytes");
    }
    uiShowOkHelpHints();
    switch (kbdGetKey(0, 1)) {
      case u'0': gfDupZeroByteFiles ^= 1; break;
      case u'T':
        if (bySize) {
          char field[1025];
          std::snprintf(field, sizeof field, "%-20s", gszDupTolerance);
          if (EditInputLineOem(gyCmd2, 49, field, 'x', HIST_TOLERANCE, 2, 1, 0, HELP_TOPIC_DUPLICATES) != KEY_ESC) {
            size_t len = std::strlen(field);
            while (len && field[len - 1] == ' ') --len;
            size_t start = 0;
            while (start < len && field[start] == ' ') ++start;
            const size_t keep = std::min<size_t>(len - start, sizeof gszDupTolerance - 1);
            if (keep == 0) std::strcpy(gszDupTolerance, "0");
            else std::memcpy(gszDupTolerance, field + start, keep), gszDupTolerance[keep] = 0;
          }
        }
        break;
      case KEY_F1: ShowHelp(HELP_TOPIC_DUPLICATES); break;
      case KEY_ENTER: return true;
      case KEY_ESC: return false;
      default: break;
    }
  }
}

// The finder's progress line, busy mode and the pane's marks on the screen.
class DuplicatesScreen final : public DuplicatesReport {
 public:
  ByteCompareReport& byteCompare() override { return bytes_; }
  void progressStart(LONGLONG total) override { ShowProgress(ProgressMode::Start, total); }
  void itemDone() override { ShowProgress(ProgressMode::ItemDone, 1); }
  void progressEnd(bool completed) override { ShowProgress(ProgressMode::End, completed ? 4 : 0); }
  void busy(bool on) override { SetBusy(on ? 1 : 0); }
  void sortOrder() override { DrawSortIndicator(gUi.pane); }
  void listKind() override { DrawSplitMarker(gUi.pane); }

 private:
  OpsProgressBytes bytes_;
};

// The run of one mode over the list in the scope, with the options as they stand.
KEYCODE run(DuplicateMode mode, int scope) {
  DUPLICATESREQUEST request;
  request.mode = mode;
  request.scope = scope;
  request.zeroByteFiles = gfDupZeroByteFiles != 0;
  request.tolerance = mode == DuplicateMode::Size ? DupToleranceBytes(gszDupTolerance) : 0;
  DuplicatesScreen screen;
  return RunDuplicates(request, screen);
}

}  // namespace

KEYCODE FindDuplicates() {
  int scope = gaUiPane[gUi.pane].viewMode == VIEW_GLOBAL ? 1 : 0;
  uiDrawDuplicatesPrompt(scope);
  for (;;) {
    if (scope) put(gyMsg, 43, kScopeText[scope]);
    switch (kbdGetKey(0, 1)) {
      case u'D': return run(DuplicateMode::Duplicates, scope);
      case u'U': return run(DuplicateMode::Unique, scope);
      case u'I': return run(DuplicateMode::Identical, scope);
      case u'N': return run(DuplicateMode::Newest, scope);
      case u'O': return run(DuplicateMode::Oldest, scope);
      case u'B':
      case u'C': return askContentOptions(false) ? run(DuplicateMode::Binary, scope) : 0;
      case u'Z': return askContentOptions(true) ? run(DuplicateMode::Size, scope) : 0;
      case u'A': return run(DuplicateMode::AllFiles, scope);
      case u'S':
        if (scope) scope = scope % 3 + 1;
        break;
      case KEY_F1: ShowHelp(HELP_TOPIC_DUPLICATES); break;
      case KEY_ESC: return 0;
      default: break;
    }
  }
}
