// What the copy and move of one file show and ask on the screen: the two paths on the command
// rows, the confirmation of a new target, the file onto itself (with the single copy's "Rename
// Seq"), the protected items, the replace question and the errors on the way, and the progress
// line's count of a file passed over. The work is the worker's (ops/copyworker.cpp).
#include <string>

#include "core/filelist.h"
#include "ops/copymove.h"
#include "ops/forcersh.h"
#include "ops/replaceprompt.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filedraw.h"

using Text = std::u16string;

namespace {

// The screen of one file's copy or move: the paths stand after the caller's titles (column 9 for a
// copy, 8 for a move); `row` and `col` (null outside tagged runs) are the cursor at which the list
// is redrawn before a question about a protected item.
class CopyFileScreen final : public CopyReport {
 public:
  CopyFileScreen(LONG index, bool move, const int* row, const int* col)
      : index_(index), move_(move), row_(row), col_(col) {}

  void source(const Text& path) override {
    showPath(gyCmd1, path, pathWidth());
    showPath(gyCmd2, Text(), pathWidth());
  }
  void target(const Text& path) override { showPath(gyCmd2, path, pathWidth()); }
  void targetChosen(const Text& path) override { showPath(gyCmd2, path, gnCols - 10); }
  void itemDone() override { ShowProgress(ProgressMode::ItemDone, 1); }
  void counted(QWORD bytes) override { ShowProgress(ProgressMode::CountFile, LONGLONG(bytes)); }

  StepAnswer error(WORD drive, int code, const WCHAR* path) override {
    return CopyResultOf(ReportError(drive, code, path)).answer;
  }

  StepAnswer ontoItself(COPYSTATE& state, bool) override {
    const char* text = move_ ? "Cannot move file into itself" : "Cannot copy file into itself";
    if (move_ || gfTaggedOperation) {
      const KEYCODE key = ShowErrorText(move_ ? int(gfBusy) : 1, text);
      return key == KEY_ESC ? StepAnswer::Cancel : StepAnswer::Skip;
    }
    // The single copy may go on under sequence names.
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyMsg, 0, "Error: ", gAttrFrames);
    conPutText(gyMsg, 7, text, gAttrFrames);
    uiPutKeyLabel(gyMsg, 49, 0, 1, u'R', u"Rename Seq");
    uiPutKeyLabel(gyMsg, 61, 0, 3, KEY_ENTER, u"◄─┘ OK");
    uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
    uiBeep();
    const KEYCODE key = kbdGetKey(0, 1);
    if (key == 'R') {
      state.policy = 'R';
      return StepAnswer::Done;
    }
    return key == KEY_ESC ? StepAnswer::Cancel : StepAnswer::Skip;
  }

  StepAnswer confirmNew(COPYSTATE& state) override {
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyMsg, 0, move_ ? "Move this file?" : "Copy this file?", gAttrFrames);
    const KEYCODE answer = AskYesNoAll(gyMsg, gfTaggedOperation != 0);
    if (answer == 'A') state.confirm = 0;
    if (answer == 'A' || answer == 'Y') return StepAnswer::Done;
    return answer == 'N' ? StepAnswer::Next : StepAnswer::Cancel;
  }

  StepAnswer protectedItem(int kind, const WCHAR* dest, const WCHAR* name, bool readOnly, bool sysHidden,
                           COPYSTATE& state, char hint) override {
    if (gfTaggedOperation && row_ && col_) DrawFileList(*row_, *col_, -1);
    const int answer = AskForceRsh(kind, dest, name, readOnly, sysHidden, &state.force, hint);
    if (answer == 'Y') return StepAnswer::Done;
    if (answer == 0) return StepAnswer::Skip;
    return CopyResultOf(answer).answer;
  }

  StepAnswer replace(const Text& source, Text& target, const DIRFILEREC& targetData, COPYSTATE& state,
                     int& how) override {
    return AskReplaceInRun(move_ ? 8 : 9, source, target, index_, targetData, state, how);
  }

 private:
  int pathWidth() const { return gnCols - (move_ ? 9 : 10); }
  // A path fitted into its command row after the titles.
  void showPath(WORD row, const Text& path, int width) const {
    const WORD col = move_ ? 8 : 9;
    WCHAR shown[1100];
    FitPathMiddle(shown, path.c_str(), width);
    conClearBox(row, col, row, gxLast, gAttrFrames);
    conPutTextW(row, col, shown, gAttrFrames);
  }

  LONG index_;
  bool move_;
  const int* row_;
  const int* col_;
};

}  // namespace

CopyResult CopyOneFile(LONG index, const WCHAR* dest, const WCHAR* name, const WCHAR* mask, COPYSTATE& state,
                       KEYCODE* redraw) {
  CopyFileScreen screen(index, false, nullptr, nullptr);
  return RunCopyFile({false, index, dest, name, mask, &state, redraw, nullptr}, screen);
}

CopyResult MoveOneFile(LONG index, const WCHAR* dest, const WCHAR* name, const WCHAR* mask, COPYSTATE& state,
                       int* moved, const int* row, const int* col) {
  CopyFileScreen screen(index, true, row, col);
  return RunCopyFile({true, index, dest, name, mask, &state, nullptr, moved}, screen);
}
