// What the copy and move of one listed directory show and ask on the screen: the two paths on the
// command rows, the confirmation of each directory, the directory onto or into itself (with the
// single copy's "Rename Seq"), the protected items, the replace question and the errors on the
// way, and the progress line's count of a directory passed over. The work is the worker's
// (ops/dircopy.cpp).
#include <string>

#include "ops/copymove.h"
#include "ops/dircopy.h"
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

// The screen of one directory's copy or move: the paths stand after the caller's titles (column 9
// for a copy, 8 for a move); `row` and `col` (null outside tagged runs) are the cursor at which the
// list is redrawn before a move's questions.
class DirCopyScreen final : public DirCopyReport {
 public:
  DirCopyScreen(LONG index, bool move, const int* row, const int* col)
      : index_(index), move_(move), row_(row), col_(col) {}

  void source(const Text& path) override { showPath(gyCmd1, path); }
  void target(const Text& path) override { showPath(gyCmd2, path); }
  void targetChosen(const Text& path) override { showPath(gyCmd2, path); }
  void itemDone() override { ShowProgress(ProgressMode::ItemDone, 1); }
  void counted(QWORD bytes) override { ShowProgress(ProgressMode::CountFile, LONGLONG(bytes)); }
  void bytesCopied(LONGLONG bytes) override { ShowProgress(ProgressMode::AddBytes, bytes); }
  // "Cancel operation?"; No lets the transfer go on.
  bool stopAsked() override { return AskCancelOperation() != 0; }

  StepAnswer error(WORD drive, int code, const WCHAR* path) override {
    return CopyResultOf(ReportError(drive, code, path)).answer;
  }

  StepAnswer ontoItself(COPYSTATE& state, bool below) override {
    if (move_) {
      const KEYCODE key = ShowErrorText(gfBusy.load() ? 1 : 0, "Cannot move file into itself");
      return key == KEY_ESC ? StepAnswer::Cancel : StepAnswer::Skip;
    }
    if (gfTaggedOperation || below) {
      const KEYCODE key = ShowErrorText(1, "Cannot copy directory to itself");
      return key == KEY_ESC ? StepAnswer::Cancel : StepAnswer::Skip;
    }
    // The single copy onto itself: R renames, Esc cancels, other keys skip.
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyMsg, 0, "Error: ", gAttrFrames);
    conPutText(gyMsg, 7, "Cannot copy directory to itself", gAttrFrames);
    uiPutKeyLabel(gyMsg, 49, 0, 1, 'r', u"Rename Seq");
    uiPutKeyLabel(gyMsg, 61, 3, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
    uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
    if (gConsoleOptions.fBeep) uiBeep();
    const KEYCODE key = kbdGetKey(0, 1);
    if (key == 'R') {
      state.policy = 'R';
      return StepAnswer::Done;
    }
    return key == KEY_ESC ? StepAnswer::Cancel : StepAnswer::Skip;
  }

  // "Copy this file?" (the copy asks in the words of its files) or "Move this dir?".
  StepAnswer confirmNew(COPYSTATE& state) override {
    conPutText(gyMsg, 0, move_ ? "Move this dir?" : "Copy this file?", gAttrFrames);
    const KEYCODE a = AskYesNoAll(gyMsg, gfTaggedOperation ? 1 : 0);
    if (a == 'N') return StepAnswer::Next;
    if (a == KEY_ESC) return StepAnswer::Cancel;
    if (a == 'A') state.confirm = 0;
    return StepAnswer::Done;
  }

  StepAnswer protectedItem(int kind, const WCHAR* dest, const WCHAR* name, bool readOnly, bool sysHidden,
                           COPYSTATE& state, char hint) override {
    redrawList();
    const int answer = AskForceRsh(kind, dest, name, readOnly, sysHidden, &state.force, hint);
    if (answer == 'Y') return StepAnswer::Done;
    if (answer == 0) return StepAnswer::Skip;
    return CopyResultOf(answer).answer;
  }

  StepAnswer replace(const Text& source, Text& target, const DIRFILEREC& targetData, COPYSTATE& state,
                     int& how) override {
    redrawList();
    return AskReplaceInRun(move_ ? 8 : 9, source, target, index_, targetData, state, how);
  }

 private:
  // The file list drawn before a question of a tagged move.
  void redrawList() const {
    if (move_ && gfTaggedOperation && row_ && col_) DrawFileList(*row_, *col_, -1);
  }
  // A path fitted into its command row after the titles.
  void showPath(WORD row, const Text& path) const {
    const WORD column = move_ ? 8 : 9;
    WCHAR shown[kGridCols + 2];
    FitPathMiddle(shown, path.c_str(), gnCols - column - 1);
    conClearBox(row, column, row, gxLast, gAttrFrames);
    conPutTextW(row, column, shown, gAttrNormal);
  }

  LONG index_;
  bool move_;
  const int* row_;
  const int* col_;
};

}  // namespace

CopyResult CopyDirTree(LONG index, const WCHAR* dest, const WCHAR* name, const WCHAR* mask, COPYSTATE& state,
                       KEYCODE* redraw) {
  DirCopyScreen screen(index, false, nullptr, nullptr);
  return RunCopyDir({false, index, dest, name, mask, &state, redraw, nullptr}, screen);
}

CopyResult MoveDirTree(LONG index, const WCHAR* dest, const WCHAR* name, const WCHAR* mask, COPYSTATE& state,
                       int* moved, const int* row, const int* col) {
  DirCopyScreen screen(index, true, row, col);
  return RunCopyDir({true, index, dest, name, mask, &state, nullptr, moved}, screen);
}
