// The confirmation for read-only, system and hidden items: the question on the command rows and
// the message row, with F2 raising the force level of a tagged run.
#include <string>

#include "core/model.h"
#include "ops/forcersh.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/screen.h"

namespace {

// A null verb keeps the F2 label from being built.
struct KindText {
  const char* verb;
  const char* subject;
};

KindText kindText(int kind) {
  // A tagged run says "File" even when started outside the file window; "Directory" needs both
  // conditions.
  bool tree = !gaPane[gUi.pane].fInFileWindow && !gfTaggedOperation;
  const char* item = tree ? "Directory" : "File";
  switch (kind) {
    case FORCE_REPLACE: return {"replace", "Target file"};
    case FORCE_MOVE: return {"move", item};
    case FORCE_MOVE_TARGET: return {"move", "Target file"};
    case FORCE_DELETE: return {"delete", item};
    case FORCE_RENAME: return {"rename", item};
    case FORCE_STAMP: return {"stamp", item};
    default: return {nullptr, "Destination"};
  }
}

// Extra columns before the path and name, which start at this value plus 8. A tagged delete
// outside the file window gives 14, so column 22.
int indentOf(int kind) {
  bool tree = !gaPane[gUi.pane].fInFileWindow;
  if (kind == FORCE_REPLACE) return gaUiPane[gUi.pane].viewMode == 2 ? 4 : 1;
  if (kind == FORCE_DELETE) return tree ? 14 : 2;
  if (kind == FORCE_RENAME) return 2;
  return 0;
}

}  // namespace

int AskForceRsh(int kind, const WCHAR* path, const WCHAR* name, bool readOnly, bool sysHidden, BYTE* level,
                char hint) {
  SavedScreen saved(gyMsg);
  ProgressAside progress;
  uiBeep();
  KindText text = kindText(kind);
  bool tagged = gfTaggedOperation != 0;
  bool tree = !gaPane[gUi.pane].fInFileWindow;
  int e = indentOf(kind);
  WORD labelCol = gxLast;
  // An untagged operation outside the file window, or a destination question, leaves the command
  // rows as they are and uses just the message row.
  if (!(tree && !tagged) && kind != FORCE_DESTINATION) {
    std::u16string label;
    if (tagged && text.verb) {
      char buffer[64];
      // The four characters in the brackets are the slot the key loop overwrites with the current
      // level. With 80 columns and gxLast 79, the 32-character "delete" label starts at 47 and its
      // slot at 74, which is gnCols - 6.
      snprintf(buffer, sizeof buffer, "F2 Force %s RSH files (no  )", text.verb);
      label = utf8ToWide(buffer);
      labelCol = WORD(gxLast - label.size());
    }
    if (path) {
      conClearBox(gyCmd1, WORD(e + 8), gyCmd1, gxLast, gAttrFrames);
      conClearBox(gyCmd2, 0, gyCmd2, gxLast, gAttrFrames);
      std::u16string p(path);
      WCHAR fitted[1100];
      FitTextMarked(fitted, p.data(), -1, gxLast - e - 8);
      conPutTextW(gyCmd1, WORD(e + 8), fitted, gAttrFrames);
    }
    if (name) {
      std::u16string n(name);
      WCHAR fitted[1100];
      // The name stops four columns short of the F2 label in a tagged run.
      FitTextMarked(fitted, n.data(), -1, int(labelCol) - e - 8 - (tagged ? 4 : 0));
      conPutTextW(gyCmd2, WORD(e + 8), fitted, gAttrFrames);
    }
    if (!label.empty()) uiPutKeyLabel(gyCmd2, labelCol, 0, 2, KEY_F2, label.c_str());
  }
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  uiShowRetrySkipHints(hint, 0);
  char question[96];
  snprintf(question, sizeof question, "Error: %s is %s", text.subject,
           readOnly && sysHidden ? "read-only/system/hidden" : readOnly ? "read-only" : "system/hidden");
  conPutText(gyMsg, 0, question, gAttrFrames);
  // Stays false until F2 reaches a covering level, so Enter pressed first passes the item over.
  bool covers = false;
  int result;
  for (;;) {
    if (tagged) conPutText(gyCmd2, WORD(gnCols - 6), ForceLevelText(*level), gAttrFrames);
    KEYCODE key = kbdGetKey(0, 1);
    if (key == KEY_F2) {
      if (!tagged) continue;
      *level = BYTE((*level + 1) & 3);
      covers = ForceCovers(*level, readOnly, sysHidden);
      uiShowRetrySkipHints(hint, covers ? 1 : 0);
    } else if (key == 'O') {
      // Overrides this item without touching the level.
      result = 'Y';
      break;
    } else if (key == KEY_ENTER) {
      result = covers ? ERR_ANSWER_RETRY : 0;
      break;
    } else if (key == KEY_ESC) {
      result = ERR_ANSWER_CANCEL;
      break;
    }
  }
  saved.restore();
  return result;
}
