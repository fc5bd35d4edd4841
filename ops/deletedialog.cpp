// The questions of the deletes and what they show while the worker runs: the cursor entry's
// question and the refusal of a protected one, the tagged deletes' question with the Trash, the
// force level and washing, the typed confirmation of a delete of directories for good, and the
// screen of a tagged run (its title, the entry it reached, the list and the progress line).
#include <algorithm>
#include <string>

#include "core/dircmds.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "core/startup.h"
#include "ops/deletes.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
#include "ops/opsupport.h"
#include "ops/replaceprompt.h"
#include "ops/uphooks.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/keytable.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/filelist.h"
#include "views/panels.h"

using Text = std::u16string;

namespace {

constexpr ULONGLONG kPaintEveryMs = 100;

// The entry's display name cut to `width` columns (at most `most`), its last shown character
// U+25BA when it is longer.
Text shownName(const ENTRYHEAD* e, int width, int most = kGridCols) {
  WCHAR name[PATH_BUFFER_CHARS], shown[kGridCols + 2];
  GetEntryDisplayName(name, e);
  FitTextMarked(shown, name, -1, std::clamp(width, 1, most));
  return shown;
}

// The screen of a delete: the errors and questions its worker puts, and in a tagged run its title,
// the entry the walk reached and the list. A run that asks nothing follows on the screen at most
// every kPaintEveryMs: the list closed up and drawn again when a redraw came due (every 20th
// file), the statistics, the cursor and the name row. Before anything that waits for the user or
// is handed the list (a question, an error, the autoview, Esc) and at the end the screen is brought
// up to date at once. Washing, archives and drives A: and B: show every file.
class DeleteScreen final : public DeleteReport {
 public:
  DeleteScreen() = default;
  DeleteScreen(const DELETEREQUEST& request, bool offerRecycle)
      : row_(request.row), col_(request.col), directories_(request.directories), inArchive_(request.inArchive),
        wash_(request.wash), offerRecycle_(offerRecycle) {}

  int error(WORD drive, int code, const WCHAR* path) override { return ReportError(drive, code, path); }
  int errorWithSkip(WORD drive, int code, const WCHAR* path) override { return ErrorBox(drive, code, true, path); }
  void currentDirectoryRefused() override {
    (void)ShowErrorText(gfBusy.load() ? 1 : 0, "Cannot delete current directory");
  }
  bool junctionAccepted() override {
    return uiAskErrorYesNo("The source branch contains a junction - Cont.?") == 'Y';
  }
  void washing(const ENTRYHEAD* e) override {
    conPutText(gyCmd1, 0, "WASHING file: ", gAttrFrames);
    conPutTextW(gyCmd1, 14, shownName(e, gnCols - 14).c_str(), gAttrDirectory);
  }
  // Blanks both command rows and writes the run's title; names follow it.
  void runStarts() override {
    nameColumn_ = wash_ ? 9 : 10;
    conClearBox(gyCmd1, 0, gyCmd2, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, title(), gAttrFrames);
  }
  void walkStarts(ListWalkGap* gap) override {
    gap_ = gap;
    cursor_ = FileCursorKey(KEY_HOME, row_, col_);
    if (!directories_) {
      const bool slowDrive = gView.count && EntryParent(gView.list->apEntries[0])->pdi->cDrive <= 'B';
      paced_ = !inArchive_ && !wash_ && !slowDrive;
    }
  }
  void progress(ProgressMode mode, LONG amount) override { ShowProgress(mode, amount); }
  bool stopAsked() override {
    if (gfAbort) settle();
    return AskCancelOperation() != 0;
  }
  void entry(LONG index, bool asks) override {
    if (directories_) {
      paint(index);
      return;
    }
    lastAt_ = index;
    if (!paced_ || asks || GetTickCount64() - paintedAt_ >= kPaintEveryMs) paint(index);
    if (asks && !inArchive_) {
      if (gaUiPane[gUi.pane].autoview && gOpsUpHooks.autoviewEntry) gOpsUpHooks.autoviewEntry(index);
      if (QaapActive() && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(1, '-', 0x40, '-', int(index), u"");
    }
  }
  // The list is drawn again and the question asked: O lets the entry go, F2 raises the level
  // (Enter then takes it when it covers the entry), Esc ends the run, anything else passes it over.
  StepAnswer protectedEntry(ENTRYHEAD* e, BYTE& force, bool confirmEach) override {
    DrawFileList(*row_, *col_, -1);
    WCHAR name[PATH_BUFFER_CHARS];
    GetEntryDisplayName(name, e);
    const int answer = AskForceRsh(FORCE_DELETE, name, nullptr, OpsReadOnly(e->wAttrib), OpsSysHidden(e->wAttrib), &force,
                                   confirmEach ? 'N' : 'D');
    if (answer == ERR_ANSWER_CANCEL) return StepAnswer::Cancel;
    if (answer == ERR_ANSWER_RETRY) return StepAnswer::Retry;
    return answer == 'Y' ? StepAnswer::Done : StepAnswer::Skip;
  }
  // The cursor entry's question (the busy mark down while it waits), the run's title put back
  // after it.
  StepAnswer askEach(LONG index, BYTE force, bool& confirmEach, bool& recycle) override {
    SetBusy(0);
    const CmdResult r = DeleteEntry(index, force, &all_);
    conClearBox(gyCmd2, 36, gyCmd2, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, title(), gAttrFrames);
    SetBusy(1);
    if (all_) confirmEach = false;
    if (!directories_) recycle = offerRecycle_ && gHistToggles.fRecycleDeletes;
    if (r.isCancelled()) return StepAnswer::Cancel;
    return r.isDone() ? StepAnswer::Done : StepAnswer::Skip;
  }
  void stayed(LONG index) override {
    if (directories_) {
      DrawFileList(*row_, *col_, -1);
      return;
    }
    listDue_ = true;
    paint(index);
  }
  // Files: the statistics due, the list due every 20th file (or at once where the run is not
  // paced). Directories: the statistics drawn, the list too unless a quiet run on a hard disk's
  // directory view lets it wait.
  void deleted(LONG deleted, bool confirmEach) override {
    if (directories_) {
      UpdateDirStatistics();
      const bool quiet = deleted % 20 != 0 && gView.count >= 20 && !confirmEach && gView.pdi && gView.pdi->cDrive >= 'C' &&
                         gaUiPane[gUi.pane].viewMode == VIEW_DIRECTORY;
      if (!quiet) DrawFileList(*row_, *col_, -1);
      return;
    }
    statsDue_ = true;
    if (deleted % 20 == 0 || gView.count < 20 || confirmEach || !paced_) listDue_ = true;
    if (!paced_ || confirmEach) settle();
  }
  void walkEnds() override {
    settle();
    if (lastAt_ >= 0 && lastAt_ != shownAt_) cursor_ = MoveFileCursorTo(row_, col_, lastAt_, cursor_, nullptr);
  }
  void listChanged() override { DrawFileList(*row_, *col_, -1); }

 private:
  const char* title() const { return wash_ ? "WASHING: " : "DELETING: "; }

  // Brings the screen up to date: the list closed up, the statistics and the list when due.
  void settle() {
    if (gap_) gap_->Close();
    if (statsDue_) UpdateDirStatistics();
    if (listDue_) DrawFileList(*row_, *col_, -1);
    statsDue_ = listDue_ = false;
  }

  // Shows the entry at `index`: the screen settled, the cursor on it, its name on the first row.
  void paint(LONG index) {
    settle();
    cursor_ = MoveFileCursorTo(row_, col_, index, cursor_, nullptr);
    conClearBox(gyCmd1, WORD(nameColumn_ + 1), gyCmd1, gxLast, gAttrFrames);
    conPutTextW(gyCmd1, nameColumn_, shownName(gView.list->apEntries[index], gnCols - nameColumn_, 256).c_str(),
                gAttrDirectory);
    paintedAt_ = GetTickCount64();
    shownAt_ = index;
  }

  int* row_ = nullptr;
  int* col_ = nullptr;
  bool directories_ = false, inArchive_ = false, wash_ = false, offerRecycle_ = false;
  bool paced_ = false;
  WORD nameColumn_ = 10;
  LONG cursor_ = 0;
  int all_ = 0;  // All answered at an entry's question
  ListWalkGap* gap_ = nullptr;
  ULONGLONG paintedAt_ = 0;
  bool listDue_ = false, statsDue_ = false;
  LONG shownAt_ = -1, lastAt_ = -1;
};

// The read-only, system and hidden refusal of the single-entry command: true when O overrides it.
bool refusalOverridden(bool dir, const Text& name, const char* info, DWORD a) {
  uiClearHotSpots(1);
  conPutText(gyCmd1, 0, "DELETE", gAttrFrames);
  conPutText(gyCmd1, 7, dir ? "directory:" : "file:", gAttrFrames);
  conPutTextW(gyCmd1, dir ? 18 : 13, name.c_str(), gAttrDirectory);
  conPutText(gyCmd2, 13, info, gAttrFrames);
  std::string text = "Error: File is ";
  if (OpsReadOnly(a)) text += "read-only/";
  if (a & FILE_ATTRIBUTE_SYSTEM) text += "system/";
  if (a & FILE_ATTRIBUTE_HIDDEN) text += "hidden";
  if (text.back() == '/') text.pop_back();
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, text.c_str(), gAttrFrames);
  uiShowRetrySkipHints('N', 0);
  if (gConsoleOptions.fBeep) uiBeep();
  for (;;) {
    const KEYCODE key = kbdGetKey(0, 1);
    if (key == 'O') return true;
    if (key == KEY_ENTER || key == KEY_ESC) return false;
  }
}

// The question of one list entry's delete: what it shows and what the answer chose.
struct EntryQuestion {
  EntryQuestion(LONG i, int* a, bool inArchive) : index(i), all(a), arc(inArchive) {
    snprintf(info, sizeof info, "%s", FormatEntryInfo(e->qwSize, e->wAttrib, e->stWritten.dwDate, e->stWritten.dwTime, 0));
  }

  LONG index;
  int* all;  // a step of a run that offers All
  const bool arc;
  const bool dir = gafDirEntries[gUi.pane] != 0;
  ENTRYHEAD* const e = gView.list->apEntries[index];
  const Text name = shownName(e, gnCols - 13);
  char info[96];
  bool offerRecycle = false, wash = false;

  // Draws the question: the entry, its description, and the Trash where it is offered.
  void draw() {
    uiDrawDeletePrompt(all != nullptr);
    offerRecycle = !arc && OpsOnLocalFixedDrive(EntryParent(e));
    if (offerRecycle) {
      uiPutRecycleBinLabel(0);
      if (!all) histSetToggle(&HISTTOGGLES::fRecycleDeletes, (gConfig.bRecycleBin & 1) ? 1 : 0);
    }
    conPutTextW(gyCmd1, dir ? 18 : 13, name.c_str(), gAttrDirectory);
    conPutText(gyCmd2, 13, info, gAttrFrames);
  }

  // Reads keys until one answers: 'Y' (All too), 'N' (Enter too) or Esc. F4 turns the Trash flag
  // (on, it turns washing off), F6 washing.
  KEYCODE readAnswer() {
    for (;;) {
      if (offerRecycle) conPutText(gyCmd2, COL_TOGGLE_VALUE, gHistToggles.fRecycleDeletes ? "yes" : "no ", gAttrFrames);
      if (gnCols >= 96) conClearBox(gyCmd2, 81, gyCmd2, 93, gAttrFrames);
      const KEYCODE key = kbdGetKey(0, 1);
      if (key == KEY_F1) {
        // The single delete's question is its command's first prompt; each question of a run
        // over the tagged entries is the single delete's.
        ShowHelp(all ? WORD(HELP_TOPIC_DELETE_FILE) : commandHelpTopic());
      } else if (key == KEY_F4 && offerRecycle) {
        histSetToggle(&HISTTOGGLES::fRecycleDeletes, !gHistToggles.fRecycleDeletes);
        if (gHistToggles.fRecycleDeletes) wash = false;
      } else if (key == KEY_F6 && !arc) {
        wash = !wash;
      } else if (key == 'A' && all) {
        *all = 1;
        return 'Y';
      } else if (key == KEY_ENTER || key == 'N') {
        return 'N';
      } else if (key == 'Y' || key == KEY_ESC) {
        return key;
      } else if (key != 'A' && gConsoleOptions.fBeep) {
        uiBeep();
      }
    }
  }
};

// How the question of a tagged delete was answered: a question for each entry, none, washing
// without a question, or cancelled.
enum class TaggedDeleteMode { ConfirmEach, NoQuestion, Wash, Cancel };
// What the question of a tagged delete offers besides Y (and Enter), N and Esc: F4 the Trash,
// F2 the force level, W washing.
struct TAGGEDDELETEKEYS {
  bool offerRecycle = false;
  bool offerForce = false;
  bool offerWash = false;
};

// The key loop of a tagged delete's question: before each key the Trash flag (when offered, at
// the end of the first row) and the force level in `*force` (when offered, at the end of the
// second row) are shown; F1 opens the help, F4 turns the Trash flag, F2 raises the level (after
// the highest back to none); any other key beeps.
TaggedDeleteMode askTaggedDeleteMode(const TAGGEDDELETEKEYS& keys, BYTE* force) {
  for (;;) {
    if (keys.offerRecycle) conPutText(gyCmd1, COL_TOGGLE_VALUE, gHistToggles.fRecycleDeletes ? "yes" : "no ", gAttrFrames);
    if (keys.offerForce) conPutText(gyCmd2, COL_FORCE_LEVEL, ForceLevelText(*force), gAttrFrames);
    const KEYCODE key = kbdGetKey(0, 1);
    if (key == KEY_ENTER || key == 'Y') {
      return TaggedDeleteMode::ConfirmEach;
    } else if (key == 'N') {
      return TaggedDeleteMode::NoQuestion;
    } else if (key == 'W' && keys.offerWash) {
      return TaggedDeleteMode::Wash;
    } else if (key == KEY_ESC) {
      return TaggedDeleteMode::Cancel;
    } else if (key == KEY_F1) {
      ShowHelp(commandHelpTopic());
    } else if (key == KEY_F4 && keys.offerRecycle) {
      histSetToggle(&HISTTOGGLES::fRecycleDeletes, !gHistToggles.fRecycleDeletes);
    } else if (key == KEY_F2 && keys.offerForce) {
      *force = BYTE((*force + 1) & 3);
    } else if (gConsoleOptions.fBeep) {
      uiBeep();
    }
  }
}

// Whether a tagged matching entry lies on a local fixed drive (the Trash is then offered).
bool anyTaggedOnLocalFixedDrive() {
  for (LONG i = 0; i < gView.count; ++i) {
    const ENTRYHEAD* e = gView.list->apEntries[i];
    if (OpsTaggedMatching(e) && OpsOnLocalFixedDrive(EntryParent(e))) return true;
  }
  return false;
}

// The tagged file delete's question with what it offers; `offerRecycle` tells whether the Trash
// was offered. False when it was cancelled.
bool askTaggedFiles(DELETEREQUEST& request, bool& offerRecycle) {
  uiDrawDeleteTaggedPrompt();
  if (!request.inArchive) {
    uiPutKeyLabel(gyCmd2, 44, 0, 2, KEY_F2, u"F2 Force delete of RSH files (no  )");
    offerRecycle = anyTaggedOnLocalFixedDrive();
    if (offerRecycle) {
      uiPutRecycleBinLabel(1);
      histSetToggle(&HISTTOGGLES::fRecycleDeletes, (gConfig.bRecycleBin & 1) ? 1 : 0);
    }
  }
  request.force = gConfig.bOverrideAttribs;
  const TaggedDeleteMode mode =
      askTaggedDeleteMode({offerRecycle, !request.inArchive, gfWipeAlt && !request.inArchive}, &request.force);
  request.recycle = offerRecycle && gHistToggles.fRecycleDeletes;
  switch (mode) {
    case TaggedDeleteMode::ConfirmEach: request.confirmEach = true; return true;
    case TaggedDeleteMode::Wash: request.wash = true; return true;
    case TaggedDeleteMode::NoQuestion: return true;
    case TaggedDeleteMode::Cancel: break;
  }
  return false;
}

// The typed confirmation of a delete of everything: the word PRUNE, the first `nameChars`
// characters of `name` (0: all of it) in any case, or Y, by the option. True when it was given.
bool typedConfirmation(const WCHAR* name, size_t nameChars) {
  WCHAR field[262];
  Text want;
  WORD column;
  char cls;
  size_t width;
  switch (gConfig.bPruneConfirm) {
    case 1: {
      want = Text(name).substr(0, nameChars ? nameChars : Text::npos);
      Text prompt = u"Enter the name \"" + want + u"\":";
      if (!nameChars) prompt = u"Type the directory name:";
      conPutTextW(gyMsg, 0, prompt.c_str(), gAttrFrames);
      column = WORD(prompt.size() + 1);
      cls = 'x';
      width = 259;
      break;
    }
    case 2:
      conPutText(gyMsg, 0, "Are you sure?", gAttrFrames);
      column = 14;
      cls = 'X';
      width = 1;
      break;
    default:
      conPutText(gyMsg, 0, "Enter the word PRUNE:", gAttrFrames);
      column = 22;
      cls = 'X';
      width = 5;
      break;
  }
  for (size_t i = 0; i < width; ++i) field[i] = u' ';
  field[width] = 0;
  uiShowOkHelpHints();
  if (EditInputLine(gyMsg, column, field, cls, 0, 2, 0, 1, 0, HELP_TOPIC_PRUNE) != KEY_ENTER) return false;
  Text typed = field;
  typed.erase(typed.find_last_not_of(u' ') + 1);
  switch (gConfig.bPruneConfirm) {
    case 1:
      return !typed.empty() && _wcsicmp(typed.c_str(), want.c_str()) == 0;
    case 2:
      return !typed.empty() && (typed[0] == u'Y' || typed[0] == u'y');
    default:
      return typed == u"PRUNE";
  }
}

// The tagged directory delete's question with what it offers: `first` the first tagged matching
// directory (null when none is tagged). False when nothing is tagged or it was cancelled.
bool askTaggedDirs(DELETEREQUEST& request, bool& offerRecycle, const ENTRYHEAD*& first) {
  uiDrawDeleteTaggedPrompt();
  uiPutKeyLabel(gyCmd2, 45, 0, 2, KEY_F2, u"F2 Force delete of RSH dirs (no  )");
  offerRecycle = true;
  for (LONG i = 0; i < gView.count; ++i) {
    const ENTRYHEAD* e = gView.list->apEntries[i];
    if (!OpsTaggedMatching(e)) continue;
    if (!first) first = e;
    if (static_cast<const SUBDIRINFO*>(e)->pdi->bDriveType != DRIVE_FIXED) offerRecycle = false;
  }
  if (!first) return false;
  if (offerRecycle) {
    uiPutRecycleBinLabel(1);
    histSetToggle(&HISTTOGGLES::fRecycleDeletes, (gConfig.bRecycleBin & 1) ? 1 : 0);
  }
  request.force = gConfig.bOverrideAttribs;
  switch (askTaggedDeleteMode({offerRecycle, true, false}, &request.force)) {
    case TaggedDeleteMode::ConfirmEach: request.confirmEach = true; return true;
    case TaggedDeleteMode::NoQuestion: return true;
    case TaggedDeleteMode::Wash:
    case TaggedDeleteMode::Cancel: break;
  }
  return false;
}

// A delete of directories for good without a question per directory wants the typed
// confirmation: false when it was not given.
bool confirmedForGood(DELETEREQUEST& request, bool offerRecycle, const ENTRYHEAD* first) {
  request.recycle = offerRecycle && gHistToggles.fRecycleDeletes;
  if (request.confirmEach || request.recycle) return true;
  conClearBox(gyCmd1, 55, gyCmd1, 78, gAttrFrames);
  conClearBox(gyCmd2, 45, gyCmd2, 78, gAttrFrames);
  conPutText(gyCmd2, 0, "You are about to PERMANENTLY delete all tagged directories and their contents", gAttrFrames);
  conClearBox(gyMsg, 13, gyMsg, 78, gAttrFrames);
  WCHAR name[PATH_BUFFER_CHARS];
  GetEntryDisplayName(name, first);
  if (typedConfirmation(name, 5)) return true;
  if (gConsoleOptions.fBeep) uiBeep();
  return false;
}

}  // namespace

CmdResult DeleteEntry(LONG index, BYTE force, int* all) {
  if (!gView.list || index < 0 || index >= gView.count) return CmdCancelled();
  const bool arc = InArchiveWindow();
  if (arc && !OpsArchiveCanDelete()) {
    if (gConsoleOptions.fBeep) uiBeep();
    return CmdCancelled();
  }
  EntryQuestion one(index, all, arc);
  const WORD a = one.e->wAttrib;
  if (!all && !ForceCovers(force, OpsReadOnly(a), OpsSysHidden(a)) && !refusalOverridden(one.dir, one.name, one.info, a))
    return CmdCancelled();
  one.draw();
  const KEYCODE answer = one.readAnswer();
  conClearBox(gyCmd2, 13, gyCmd2, gxLast, gAttrFrames);
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  if (answer != 'Y') return answer == 'N' ? CmdSkipped() : CmdCancelled();
  DELETEREQUEST request;
  request.index = index;
  request.force = force;
  request.directories = one.dir;
  request.inArchive = arc;
  request.recycle = one.offerRecycle && gHistToggles.fRecycleDeletes;
  request.wash = one.wash;
  DeleteScreen screen(request, one.offerRecycle);
  return RunDeleteEntry(request, screen);
}

CmdResult DeleteTaggedFiles(int* row, int* col) {
  if (!gView.list) return CmdSkipped();
  DELETEREQUEST request;
  request.inArchive = InArchiveWindow();
  request.row = row;
  request.col = col;
  if (request.inArchive && !OpsArchiveCanDelete()) {
    if (gConsoleOptions.fBeep) uiBeep();
    return CmdCancelled();
  }
  bool offerRecycle = false;
  if (!askTaggedFiles(request, offerRecycle)) return CmdCancelled();
  DeleteScreen screen(request, offerRecycle);
  return RunDeleteTaggedFiles(request, screen);
}

CmdResult DeleteTaggedDirs(int* row, int* col) {
  if (!gView.list) return CmdSkipped();
  if (gaUiPane[gUi.pane].viewMode == VIEW_BRANCH && gView.psi && OpsTaggedMatching(gView.psi)) {
    uiClearHotSpots(1);
    OpsRefuseWithOk("Cannot delete current directory in Branch mode", 53);
    return CmdSkipped();
  }
  DELETEREQUEST request;
  request.directories = true;
  request.row = row;
  request.col = col;
  bool offerRecycle = false;
  const ENTRYHEAD* first = nullptr;
  if (!askTaggedDirs(request, offerRecycle, first)) return first ? CmdCancelled() : CmdSkipped();
  if (!confirmedForGood(request, offerRecycle, first)) return CmdCancelled();
  DeleteScreen screen(request, offerRecycle);
  return RunDeleteTaggedDirs(request, screen);
}

int DeleteDirFiles(SUBDIRINFO* node, BYTE force, bool recycle, int* cancel, bool justLogged) {
  DeleteScreen screen;
  return DeleteDirFiles(node, force, recycle, cancel, justLogged, screen);
}
