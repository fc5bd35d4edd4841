// The prune's dialog: the questions about the branch (a junction, not fully logged, a hidden
// directory), the options on the prompt rows, the typed confirmation, the warning about protected
// items the force level does not cover, and the row and tree the worker (ops/prune.cpp) draws
// while it deletes.
#include "ops/pruneprompt.h"

#include <cstdio>
#include <string>

#include "core/logging.h"
#include "core/neighbours.h"
#include "core/options.h"
#include "ops/deletes.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
#include "ops/opsupport.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/treepaint.h"

using Text = std::u16string;

namespace {

// The F2 label of the force level, worded for files or for the empty directories.
void drawForceLabel(bool onlyEmpty) {
  uiPutKeyLabel(gyCmd2, 44, 0, 2, KEY_F2,
                onlyEmpty ? u" F2 Force delete of RSH dirs (no  )" : u"F2 Force delete of RSH files (no  )");
}

// Whether the level covers the kinds of protected items seen (presence bits 4 and 8).
bool levelCovers(BYTE level, int presence) {
  return ForceCovers(level, presence & 4, presence & 8);
}

// The state of the prune prompt's rounds besides the options themselves.
struct PrunePrompt {
  bool root = false;       // the current directory is a disk root
  bool offered = false;    // the Recycle Bin is offered (a local fixed drive)
  bool available = false;  // recycling the branch as a single object can be chosen
  bool autoSet = false;    // the first F4 that turns the Recycle Bin on also chooses the single object
  BYTE confirm = 0;        // the kind of typed confirmation
  WCHAR field[262];
  WORD column = 0;
};

// The checks of the branch before the prompt: a junction at its top, a branch not fully logged
// or with a hidden directory (accepting it sets `accepted`), a junction inside it. False when one
// of the questions was not answered Y.
bool branchAccepted(SUBDIRINFO* cur, PruneOptions& o) {
  conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  uiClearHotSpots(0);
  histSetToggle(&HISTTOGGLES::fRecycleDeletes, (gConfig.bRecycleBin & 2) ? 1 : 0);
  conPutText(gyCmd1, 0, "PRUNE:", gAttrFrames);
  if ((cur->wAttrib & FILE_ATTRIBUTE_REPARSE_POINT) && uiAskErrorYesNo("The source branch is a junction - Continue?") != 'Y') return false;
  SetBusy(1);
  conPutText(gyMsg, 0, "Checking attributes...", gAttrFrames);
  const int bits = ScanBranchFlags(1, cur, gConfig.bOverrideAttribs, 0, 0, 0, nullptr, gConfig.bAutoRefresh != 1);
  SetBusy(0);
  if (bits & 1) {
    if (uiAskErrorYesNo("The source branch is not fully logged - Cont.?") != 'Y') return false;
    o.accepted = true;
  } else if (bits & 2) {
    if (uiAskErrorYesNo("The branch contains a hidden directory - Cont.?") != 'Y') return false;
    o.accepted = true;
  }
  conPutText(gyMsg, 0, "Checking for junctions...", gAttrFrames);
  if (qioBranchHasReparseNode(cur) && uiAskErrorYesNo("The source branch contains a junction - Cont.?") != 'Y')
    return false;
  conClearBox(gyMsg, 0, gyMsg, 24, gAttrFrames);
  uiClearHotSpots(0);
  return true;
}

// The Recycle Bin's label on a local fixed drive (with the single object chosen, or chosen by
// the first F4, below the root of a branch not merely accepted), else the keep label; the force
// level starts at the configured one.
void offerRecycleBin(const SUBDIRINFO* cur, PruneOptions& o, PrunePrompt& p) {
  p.root = cur->wLevel == 0;
  p.offered = OpsOnLocalFixedDrive(cur);
  o.single = false;
  o.force = gConfig.bOverrideAttribs;
  if (!p.offered) {
    uiPutKeyLabel(gyCmd1, 16, 0, 2, KEY_F5, u"F5 Keep current directory files (no )");
    return;
  }
  uiPutKeyLabel(gyCmd1, 55, 0, 2, KEY_F4, u"F4 Use Recycle Bin (no )");
  if (!p.root && !o.accepted) {
    p.available = true;
    if (gHistToggles.fRecycleDeletes) o.single = true;
    else p.autoSet = true;
  }
}

// The field of the typed confirmation by the configured kind, and its text on the message row.
void showConfirmField(PrunePrompt& p) {
  p.confirm = gConfig.bPruneConfirm;
  const size_t width = p.confirm == 1 ? 259 : p.confirm == 2 ? 1 : 5;
  p.column = p.confirm == 1 ? 25 : p.confirm == 2 ? 14 : 22;
  for (size_t i = 0; i < width; ++i) p.field[i] = u' ';
  p.field[width] = 0;
  conPutText(gyMsg, 0,
             p.confirm == 1   ? "Type the directory name:"
             : p.confirm == 2 ? "Are you sure?"
                              : "Enter the word PRUNE:",
             gAttrFrames);
  uiShowOkHelpHints();
}

// The options' labels and values as they stand at the top of a round: the single-object choice
// while it is available with the Recycle Bin on, else the only-empty choice.
void drawPruneOptions(PruneOptions& o, PrunePrompt& p) {
  if (o.keep || !p.offered || !gHistToggles.fRecycleDeletes) p.available = false;
  drawForceLabel(o.onlyEmpty);
  conPutText(gyCmd1, 5, o.onlyEmpty ? " EMPTY:" : ":      ", gAttrFrames);
  if (p.offered) conPutText(gyCmd1, COL_TOGGLE_VALUE, gHistToggles.fRecycleDeletes ? "yes" : "no ", gAttrFrames);
  if (p.offered && gHistToggles.fRecycleDeletes && p.available) {
    uiPutKeyLabel(gyCmd2, 0, 0, 0, KEY_F6, u" ");
    uiPutKeyLabel(gyCmd2, 2, 0, 2, KEY_F3, u"F3 Recycle branch as single object (   )");
    conPutText(gyCmd2, 38, o.single ? "yes" : "no ", gAttrFrames);
    conClearBox(gyCmd1, 16, gyCmd1, 54, gAttrFrames);
    o.onlyEmpty = false;
  } else {
    conClearBox(gyCmd2, 1, gyCmd2, 42, gAttrFrames);
    uiPutKeyLabel(gyCmd2, 0, 0, 0, KEY_F3, u" ");
    uiPutKeyLabel(gyCmd2, 4, 0, 2, KEY_F6, u"F6 Delete only empty directories (   )");
    conPutText(gyCmd2, 38, o.onlyEmpty ? "yes" : "no ", gAttrFrames);
  }
  if (!(o.single && p.available)) {
    uiPutKeyLabel(gyCmd1, 16, 0, 2, KEY_F5, u"F5 Keep current directory files (no )");
    conPutText(gyCmd1, 49, o.keep ? "yes" : "no ", gAttrFrames);
  }
  conPutText(gyCmd2, COL_FORCE_LEVEL, ForceLevelText(o.force), gAttrFrames);
}

// Whether the typed confirmation is the one asked for: the directory's name, Y, or PRUNE.
bool confirmationTyped(const SUBDIRINFO* cur, const PrunePrompt& p) {
  Text typed = p.field;
  typed.erase(typed.find_last_not_of(u' ') + 1);
  if (p.confirm == 1) return !typed.empty() && _wcsicmp(typed.c_str(), cur->pszName) == 0;
  if (p.confirm == 2) return !typed.empty() && (typed[0] == u'Y' || typed[0] == u'y');
  return typed == u"PRUNE";
}

// How a key of the prompt leaves it.
enum class PromptKey { Stay, Confirmed, Left };

// One key of the prompt: an option's key toggles it (the function keys do nothing in an archive
// window), Enter checks the confirmation, Esc leaves.
PromptKey answerPruneKey(const SUBDIRINFO* cur, KEYCODE key, PruneOptions& o, PrunePrompt& p) {
  if (InArchiveWindow() && key >= KEY_F2 && key <= KEY_F6) return PromptKey::Stay;
  if (key == KEY_F2) {
    o.force = BYTE((o.force + 1) & 3);
  } else if (key == KEY_F4 && p.offered) {
    histSetToggle(&HISTTOGGLES::fRecycleDeletes, !gHistToggles.fRecycleDeletes);
    if (gHistToggles.fRecycleDeletes && !o.keep && !p.root && !o.accepted) {
      p.available = true;
      if (p.autoSet) o.single = true;
    } else {
      p.available = false;
    }
    p.autoSet = false;
  } else if (key == KEY_F6) {
    if (p.available) o.single = false;
    o.onlyEmpty = !o.onlyEmpty;
    if (o.onlyEmpty) o.keep = true;
  } else if (key == KEY_F3) {
    if (gHistToggles.fRecycleDeletes && p.available) o.single = !o.single;
  } else if (key == KEY_F5) {
    if (o.single && p.available) return PromptKey::Stay;
    o.keep = !o.keep;
    if (!o.keep) o.onlyEmpty = false;
    if (p.offered && gHistToggles.fRecycleDeletes && !p.root) p.available = !o.keep;
  } else if (key == KEY_ENTER) {
    return confirmationTyped(cur, p) ? PromptKey::Confirmed : PromptKey::Left;
  } else if (key == KEY_ESC) {
    return PromptKey::Left;
  }
  return PromptKey::Stay;
}

// The prompt's rounds until the confirmation is typed (true) or the prompt is left.
bool optionsConfirmed(const SUBDIRINFO* cur, PruneOptions& o, PrunePrompt& p) {
  for (;;) {
    drawPruneOptions(o, p);
    const KEYCODE key = EditInputLine(gyMsg, p.column, p.field, p.confirm == 1 ? 'x' : 'X', 0, 2, 0, 1, 0x3E, 49);
    const PromptKey how = answerPruneKey(cur, key, o, p);
    if (how != PromptKey::Stay) return how == PromptKey::Confirmed;
  }
}

// The warning about protected items the level does not cover: F2 raises the level, Enter (once
// the level covers what was seen) looks at the branch again, giving its new `bits`. False on Esc.
bool warnOfProtectedItems(SUBDIRINFO* cur, PruneOptions& o, int& bits, int& presence) {
  if (gConsoleOptions.fBeep) uiBeep();
  conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  uiClearHotSpots(0);
  char line[160];
  snprintf(line, sizeof line, "PRUNE%s:  The source branch contains 1 or more %sdirectories that are",
           o.onlyEmpty ? " EMPTY" : "", o.onlyEmpty ? "" : "files or ");
  conPutText(gyCmd1, 0, line, gAttrFrames);
  conPutText(gyCmd2, o.onlyEmpty ? 14 : 8, "read-only, system or hidden.", gAttrFrames);
  drawForceLabel(o.onlyEmpty);
  conClearBox(gyMsg, 58, gyMsg, 66, gAttrFrames);
  uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
  bool allowed = false;
  for (;;) {
    conPutText(gyCmd2, COL_FORCE_LEVEL, ForceLevelText(o.force), gAttrFrames);
    const KEYCODE key = kbdGetKey(0, 0);
    if (key == KEY_F2 && !InArchiveWindow()) {
      o.force = BYTE((o.force + 1) & 3);
      allowed = levelCovers(o.force, presence);
      uiShowRetryHints(allowed ? 1 : 0);
    } else if (key == KEY_ENTER && allowed) {
      SetBusy(1);
      bits = ScanBranchFlags(0, cur, o.force, o.keep, o.onlyEmpty, o.accepted, &presence, 0);
      SetBusy(0);
      return true;
    } else if (key == KEY_ESC) {
      return false;
    }
  }
}

// Protected items must be covered by the level, or the prune is cancelled: false then.
bool protectedItemsCovered(SUBDIRINFO* cur, PruneOptions& o) {
  int presence = 0;
  SetBusy(1);
  int bits = ScanBranchFlags(0, cur, o.force, o.keep, o.onlyEmpty, o.accepted, &presence, 0);
  SetBusy(0);
  while (bits)
    if (!warnOfProtectedItems(cur, o, bits, presence)) return false;
  return true;
}

}  // namespace

bool AskPruneOptions(SUBDIRINFO* cur, PruneOptions& o) {
  if (!branchAccepted(cur, o)) return false;
  PrunePrompt p;
  offerRecycleBin(cur, o, p);
  showConfirmField(p);
  if (!optionsConfirmed(cur, o, p) || !protectedItemsCovered(cur, o)) return false;
  if ((gHistToggles.fRecycleDeletes && o.keep) || o.onlyEmpty) o.single = false;
  return true;
}

namespace {

// The prune's row and tree on the screen, and its questions.
class PruneScreen final : public PruneReport {
 public:
  PruneScreen(bool onlyEmpty, LONG first) : onlyEmpty_(onlyEmpty), first_(first) {}
  bool stopAsked() override { return AskCancelOperation() != 0; }
  void directory(const WCHAR* path) override {
    WCHAR shown[kGridCols + 2];
    FitPathMiddle(shown, path, gnCols - (onlyEmpty_ ? 16 : 10));
    conClearBox(gyCmd1, onlyEmpty_ ? 15 : 9, gyCmd1, gxLast, gAttrFrames);
    conPutTextW(gyCmd1, onlyEmpty_ ? 15 : 9, shown, gAttrNormal);
  }
  int failed(WORD drive, int code, const WCHAR* path) override { return ErrorBox(drive, code, true, path); }
  void busy(bool on) override { SetBusy(on ? 1 : 0); }
  void treeChanged() override {
    showtree();
    PaintTreeLines(DWORD(first_));
  }

 private:
  bool onlyEmpty_;
  LONG first_;
};

}  // namespace

PruneOutcome PruneBranch(int fGraft, LONG first, WORD barRow, WORD nameColumn) {
  (void)barRow;
  (void)nameColumn;
  SUBDIRINFO* const cur = gView.psi;
  if (!cur) return {CmdSkipped(), 0};
  PRUNEREQUEST request;
  request.branch = cur;
  request.graft = fGraft != 0;
  PruneOptions& o = request.options;
  if (fGraft) {
    o.force = RSH_ALL;
    o.single = false;
  } else {
    if (!AskPruneOptions(cur, o)) return {CmdCancelled(), KEYCODE(gScreenState == SCREEN_FILES ? ERR_ANSWER_CANCEL : 0)};
    request.recycle = gHistToggles.fRecycleDeletes != 0;
  }
  uiClearHotSpots(1);
  conPutText(gyCmd1, 0, "PRUNING:", gAttrFrames);
  if (o.onlyEmpty) conPutText(gyCmd1, 7, " EMPTY:", gAttrFrames);
  PruneScreen screen(o.onlyEmpty, first);
  return RunPrune(request, screen);
}
