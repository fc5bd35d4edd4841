// What the copy and move of tagged entries ask and show: the mask or case change, the destination
// with the path mode and the replace policy (again after a full disk), the run's titles, the
// cursor on the entry the walk reached, the list as a move changes it, the errors and the progress
// line. The work is the worker's (ops/copytagged.cpp).
#include <string>

#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "core/startup.h"
#include "core/wildcard.h"
#include "fs/faultpath.h"
#include "fs/scan.h"
#include "ops/compare.h"
#include "ops/copytagged.h"
#include "ops/deletes.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/opsupport.h"
#include "ops/renamemask.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/keytable.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"

using Text = std::u16string;

namespace {

constexpr WORD kFieldChars = 260;
const char* const kNameCaseWords[] = {"*", "ALL UPPER", "all lower", "Word Caps"};
const char* const kExtCaseWords[] = {"*", "UPP", "low", "Cap"};

struct Form {
  WORD (*draw)();
  const char* name;
};
Form formOf(bool move, bool keepPaths) {
  if (keepPaths) return move ? Form{uiDrawDupMoveTaggedPrompt, "Alt-Move"} : Form{uiDrawDupCopyTaggedPrompt, "Alt-Copy"};
  return move ? Form{uiDrawMoveTaggedPrompt, "Ctrl-Move"} : Form{uiDrawCopyTaggedPrompt, "Ctrl-Copy"};
}

// The answer of the error reporter as the worker takes it: only Cancel, Retry and Next change its
// way; every other answer passes the entry over.
StepAnswer answerOf(int code) {
  switch (code) {
    case ERR_ANSWER_CANCEL: return StepAnswer::Cancel;
    case ERR_ANSWER_RETRY: return StepAnswer::Retry;
    case ERR_ANSWER_NEXT: return StepAnswer::Next;
    default: return StepAnswer::Skip;
  }
}

// The prompts of one run: the mask, then the destination (again after a full disk), into the
// request.
struct TaggedPrompt {
  explicit TaggedPrompt(COPYTAGGEDREQUEST& r) : request(r), form(formOf(r.move, r.keepPaths)) {}

  COPYTAGGEDREQUEST& request;
  Form form;
  Text typed;  // the typed mask ("*.*" for a case change)
  WORD inputColumn = 0;

  // The mask prompt: false when it was left.
  bool askMask() {
    COPYSTATE& state = request.state;
    WCHAR field[kFieldChars + 3];
    OpsFillField(field, u"", kFieldChars);
    inputColumn = form.draw();
    uiPutKeyLabel(gyCmd2, 63, 0, 2, KEY_F4, u"F4 Confirm (no )");
    BYTE& nameMode = request.nameMode;
    BYTE& extMode = request.extMode;
    nameMode = gbCaseModeName > 3 ? 0 : gbCaseModeName;
    extMode = gbCaseModeExt > 3 ? 0 : gbCaseModeExt;
    bool editing = true, preset = true;
    const bool follow = gConfig.bTabCaseMode == 0;
    for (;;) {
      KEYCODE key;
      if (editing) {
        conPutText(gyMsg, 28, "Change case  ", gAttrFrames);
        key = EditInputLine(gyCmd1, inputColumn, field, 'x', HIST_TARGET, 2, 0, preset, EditFKey(4), commandHelpTopic());
        preset = false;
      } else {
        conClearBox(gyCmd1, inputColumn, gyCmd1, gxLast, gAttrFrames);
        char words[40];
        snprintf(words, sizeof words, "%s.%s", kNameCaseWords[nameMode], kExtCaseWords[extMode]);
        conPutText(gyCmd1, inputColumn, words, gAttrNormal);
        key = kbdGetKey(0, 1);
        if (key == KEY_F3 || key == KEY_UP) {
          kbdPushKey(key);
          editing = true;
          continue;
        }
      }
      if (key == KEY_F4) {
        state.confirm = !state.confirm;
        conPutText(gyCmd2, COL_TOGGLE_VALUE, state.confirm ? "yes" : "no ", gAttrFrames);
      } else if (key == KEY_TAB) {
        if (editing) {
          editing = false;
        } else {
          nameMode = BYTE((nameMode + 1) & 3);
          if (follow) extMode = nameMode;
        }
      } else if (key == KEY_SHIFT_TAB) {
        if (editing) editing = false;
        else nameMode = BYTE((nameMode + 3) & 3);
      } else if (key == KEY_CTRL_TAB) {
        if (editing) editing = false;
        else extMode = BYTE((extMode + 1) & 3);
      } else if (key == KEY_ESC) {
        if (editing) return false;
        editing = true;
      } else if (key == KEY_ENTER) {
        const Text text = OpsFieldText(field);
        // One name for every file would leave one of them: the folder is asked for next.
        if (editing && OpsIsHostPathMask(text)) {
          (void)ShowErrorText(0, "A path is no name mask: type the folder at \"to:\"");
          continue;
        }
        request.caseMode = !editing || text.empty();
        typed = request.caseMode ? Text(u"*.*") : text;
        if (!request.caseMode) {
          request.number = ApplyNameMask(request.prepared, typed.c_str(), &request.step, -1, nullptr);
          request.perEntry = wcschr(request.prepared, u':') != nullptr;
        } else {
          wcscpy(request.prepared, typed.c_str());
        }
        if (ProtectionConfirms() && IsComplexMask(typed.c_str())) state.confirm = 1;
        return true;
      }
    }
  }

  // The top directory of an Alt form: the owner of lowest level among the list's entries.
  SUBDIRINFO* topDirectory() const {
    SUBDIRINFO* top = gView.psi;
    for (LONG i = 0; gView.list && i < gView.count; ++i) {
      SUBDIRINFO* owner = EntryParent(gView.list->apEntries[i]);
      if (i == 0 || owner->wLevel < top->wLevel) top = owner;
    }
    return top;
  }

  // The destination, the path mode and the replace policy: false when left.
  bool askDestination(bool firstPass, TAGGEDDESTINATION& where, COPYSTATE& state) {
    const bool move = request.move, keepPaths = request.keepPaths;
    WCHAR* dest = where.dest;
    uiDrawCopyToLine();
    if (firstPass) {
      // The mask stands where it was typed, over whatever the mask prompt left there (the case
      // texts of a case change).
      Text shown = typed.substr(0, size_t(std::max(0, int(gxLast) - int(inputColumn) - 14)));
      conClearBox(gyCmd1, inputColumn, gyCmd1, gxLast, gAttrFrames);
      conPutTextW(gyCmd1, inputColumn, shown.c_str(), gAttrNormal);
    }
    const DestAnswer made = AskDestinationPath(dest, DEST_COPY, &state.toggles, nullptr, nullptr, gaPane[gUi.pane].nCursor, HELP_TOPIC_DESTINATION);
    if (made.answer == StepAnswer::Cancel) return false;
    const WORD view = gaUiPane[gUi.pane].viewMode;
    BYTE& pathMode = where.pathMode;
    pathMode = view == VIEW_SHOWALL || view == VIEW_GLOBAL ? 1 : gbDefaultPathMode;
    // An Alt-Copy to the other root of the branch compare just run keeps the paths below the
    // current directory; any other destination of an Alt-Copy forgets that root.
    if (keepPaths && !move && gszLastCompareRoot[0]) {
      if (_wcsicmp(gszLastCompareRoot, dest) == 0) pathMode = 3;
      else ForgetCompareRoot();
    }
    if (keepPaths && (view == VIEW_DIRECTORY || view == VIEW_BRANCH) && topDirectory()->wLevel > 0 && gView.psi) {
      if (uiAskSourcePathMode(&pathMode, dest, typed.c_str(), 11) == KEY_ESC) return false;
      conClearBox(gyMsg, 0, gyMsg, 68, gAttrFrames);
    }
    where.strip.clear();
    if (gView.psi) {
      Text current = gView.psi->pszFullName;
      if (pathMode == 3) where.strip = current.size() > 3 ? current + u"\\" : current;
      else if (pathMode == 2) where.strip = current.substr(0, current.rfind(u'\\') + 1);
    }
    state.policy = 'N';
    if (!made.missing) {
      const bool emptyTarget = gConfig.bNoEmptyTargetPrompt && view == VIEW_DIRECTORY &&
                               !(qioDirContentKinds(dest) & 2);
      if (!emptyTarget) {
        // Where the files go: the destination, and below it what the path mode keeps of the
        // current directory's path.
        Text to = dest;
        if (keepPaths && gView.psi && gView.psi->wLevel > 0) {
          if (pathMode == 1) to += gView.psi->pszFullName + 3;
          else if (pathMode == 2) to += gView.psi->pszName;
        }
        WCHAR shown[1100];
        FitPathMiddle(shown, to.c_str(), gnCols - (move ? 43 : 46));
        conClearBox(gyCmd2, 11, gyCmd2, gxLast, gAttrFrames);
        conPutTextW(gyCmd2, 11, (Text(shown) + u" ").c_str(), gAttrNormal);
        if (uiAskReplaceExisting(1, move, &state.policy, &state.force) == KEY_ESC) return false;
      }
    }
    return true;
  }
};

// The screen of a tagged run: the titles on the command rows (the paths of each entry are the
// one-entry worker's), the cursor on the entry the walk reached, the list, the errors, the
// progress line, and the prompt of a new destination.
class CopyTaggedScreen final : public CopyTaggedReport {
 public:
  CopyTaggedScreen(TaggedPrompt& prompt, int* row, int* col) : prompt_(prompt), row_(row), col_(col) {}

  void walkStarts(bool resorted) override {
    if (resorted) DrawFileList(*row_, *col_, -1);
    cursor_ = FileCursorKey(KEY_HOME, row_, col_);
  }
  // The second row is blanked first, so that nothing of the prompts (the "to:" of the
  // destination, a path) stands beside the titles until the first file names its paths.
  void titles() override {
    const bool move = prompt_.request.move;
    conClearBox(gyCmd1, 7, gyCmd1, gxLast, gAttrFrames);
    conClearBox(gyCmd2, 0, gyCmd2, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, move ? "MOVING: " : "COPYING:", gAttrFrames);
    conPutText(gyCmd2, move ? 0 : 1, "    to: ", gAttrFrames);
  }
  void progress(ProgressMode mode, LONGLONG value) override { ShowProgress(mode, value); }
  bool stopAsked() override { return AskCancelOperation() != 0; }
  void entry(LONG index) override { cursor_ = MoveFileCursorTo(row_, col_, index, cursor_, nullptr); }
  void listChanged() override { DrawFileList(*row_, *col_, -1); }
  void entryGone() override { DrawFileListAndStatistics(*row_, *col_, -1); }
  // A move within one large disk draws the list at every 50th file (and on a short list, or while
  // it asks for each file); elsewhere each file takes long enough for the list to follow it.
  void moved(LONG done, bool confirming, bool quickMoves) override {
    if (confirming || gView.count < 10 || done % 50 == 0 || !quickMoves) DrawFileList(*row_, *col_, -1);
  }
  StepAnswer error(WORD drive, int code, const WCHAR* path) override {
    return answerOf(ReportError(drive, code, path));
  }
  StepAnswer fault(int code) override { return answerOf(qioReportFault(0, code)); }
  void errorAnswered() override { conClearBox(gyMsg, 0, gyMsg, 68, gAttrFrames); }
  StepAnswer newDestination(TAGGEDDESTINATION& where, COPYSTATE& state) override {
    conClearBox(gyCmd2, 4, gyCmd2, 10, gAttrFrames);
    if (prompt_.askDestination(false, where, state)) return StepAnswer::Done;
    if (gfProgressRunning) ShowProgress(ProgressMode::End, 0);
    return StepAnswer::Cancel;
  }
  void ending(bool aborted) override {
    ShowProgress(ProgressMode::End, aborted ? 0 : 4);
    conPutText(gyMsg, 0, "Working...", gAttrFrames);
  }
  void ended() override { conClearBox(gyMsg, 0, gyMsg, 10, gAttrFrames); }

 private:
  TaggedPrompt& prompt_;
  int* row_;
  int* col_;
  LONG cursor_ = 0;
};

// The run: the mask and the first destination, then the worker; the case modes kept for the next
// run. Done once the walk started, however it ended; cancelled at the mask or the first
// destination.
CmdResult copyMoveTagged(bool move, bool keepPaths, bool dirs, int* row, int* col) {
  COPYTAGGEDREQUEST request;
  request.move = move;
  request.keepPaths = keepPaths;
  request.dirs = dirs;
  request.row = row;
  request.col = col;
  request.state.force = gConfig.bOverrideAttribs;
  request.state.toggles = gConfig.bCopyAttribModes;
  TaggedPrompt prompt(request);
  request.logName = prompt.form.name;
  if (!prompt.askMask()) return CmdCancelled();
  if (!prompt.askDestination(true, request.where, request.state)) {
    if (gfProgressRunning) ShowProgress(ProgressMode::End, 0);
    return CmdCancelled();
  }
  CopyTaggedScreen screen(prompt, row, col);
  const CmdResult ran = RunCopyTagged(request, screen);
  if (request.caseMode) uiKeepCaseModes(request.nameMode, request.extMode);
  return ran;
}

}  // namespace

CmdResult CopyMoveTaggedFiles(int fMove, int fKeepPaths, int* row, int* col, LONG) {
  return copyMoveTagged(fMove != 0, fKeepPaths != 0, false, row, col);
}

CmdResult CopyMoveTaggedDirs(int fMove, int fKeepPaths, int* row, int* col, LONG) {
  if (gaUiPane[gUi.pane].viewMode == VIEW_BRANCH && gView.psi && OpsTaggedMatching(gView.psi)) {
    uiDrawCopyPrompt();
    OpsRefuseWithOk("Cannot move current directory in Branch mode", 51);
    return CmdSkipped();
  }
  return copyMoveTagged(fMove != 0, fKeepPaths != 0, true, row, col);
}
