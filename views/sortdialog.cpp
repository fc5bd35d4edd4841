// The sort dialog.
#include "views/sortdialog.h"

#include "core/display.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "core/tree.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/screen.h"

// Changes the current pane's sort order key by key, passing each change on at once instead of
// collecting them. ChooseDirSortOrder redraws the prompt from promptState on each pass, turns the
// key into a change through setField or the setters for tree and split order, and loops until a
// criterion letter, Enter or Esc. On Esc it hands back the record and the two settings it copied
// at the start. KeepDefaultSortRecs has to run before the dialog, or F12 has no kept records to
// return to.
SORTREC gDefaultFileSortRec;
SORTREC gDefaultDirSortRec;
BOOL gafLoseSortOnExit[2];

// The records are copied by value, so later changes to gaSort[0] leave them alone. Both panes go
// back to these same two.
void KeepDefaultSortRecs() {
  gDefaultFileSortRec = gaSort[0].file;
  gDefaultDirSortRec = gaSort[0].dir;
}

namespace {

constexpr KEYCODE kF1 = 0x170, kF4 = 0x173, kF8 = 0x177, kF9 = 0x178, kF12 = 0x17B;
constexpr KEYCODE kAltUp = 0x826, kAltDown = 0x828;

// Letters that choose a criterion and end the dialog.
const struct {
  WCHAR key;
  BYTE criterion;
} kCriteria[] = {
    {u'N', SORT_NAME}, {u'E', SORT_EXTENSION}, {u'D', SORT_DATE},    {u'T', SORT_TIME},
    {u'S', SORT_SIZE}, {u'U', SORT_UNSORTED},  {u'L', SORT_LENGTH},  {u'F', SORT_PATH_LENGTH},
    {u'M', SORT_NUMBER}, {u'V', SORT_VALUE},   {u'A', SORT_ALPHA},   {u'6', SORT_NAME_DATE_PATH},
};

bool gfDialogDirs = false;

SORTPROMPTSTATE promptState() {
  const SORTREC& r = *gaSort[gUi.pane].pActive;
  SORTPROMPTSTATE s{};
  s.fDirs = gfDialogDirs || gafDirEntries[gUi.pane];
  // The two combined criteria are given to the prompt as 0 instead of their own values.
  s.bCriterion = r.bCriterion == SORT_NAME_DATE || r.bCriterion == SORT_NAME_DATE_PATH ? 0 : r.bCriterion;
  s.bTimestamp = r.bStampKind;
  s.fPanesDiffer = BYTE(gfSplitSortDifferent);
  s.fAnsi = r.fAnsiOrder;
  s.fDescending = r.fDescending;
  s.fPath = r.fByPath;
  s.fTreeByNumber = BYTE(gfTreeSortByNumber);
  s.fFileList = ViewHasFileList();
  s.fKeepOnExit = !gafLoseSortOnExit[gUi.pane];
  return s;
}

// Every logged volume's tree in the (possibly new) sibling order, gView.pdi restored after.
void resortTrees() {
  DISKINFO* saved = gView.pdi;
  DISKINFO* pdi = gpdiFirst;
  for (WORD i = 0; pdi && i < gnDisks; ++i, pdi = pdi->pdiNext) {
    if (!pdi->psiRoot || !pdi->psiRoot->psiChild) continue;
    SetCurrentDisk(pdi);
    SUBDIRINFO* root = pdi->psiRoot;
    // Another sibling may come first after sorting, so the result has to replace psiChild.
    root->psiChild = SortSiblings(root->psiChild, root->psiNext);
  }
  SetCurrentDisk(saved);
}

// One field of the order the pane uses now.
void setField(BYTE SORTREC::*field, BYTE value) {
  // The change is made on a copy and the whole record is passed on, so the other fields keep their
  // values.
  SORTREC rec = *gaSort[gUi.pane].pActive;
  rec.*field = value;
  SetActiveSort(gUi.pane, rec);
}

}  // namespace

int ChooseDirSortOrder(int fDirs) {
  // rec is a reference, through which the toggles below read the present value; before is a real
  // copy, needed for Esc and for the comparison at the end.
  const SORTREC& rec = *gaSort[gUi.pane].pActive;
  const SORTREC before = rec;
  const BOOL treeBefore = gfTreeSortByNumber, splitBefore = gfSplitSortDifferent;
  gfDialogDirs = false;
  bool enter = false, escape = false;
  // A new terminal size while the prompt is open: the windows behind it are drawn again at once
  // and the prompt on the new bottom rows.
  const int savedRedrawKey = kbdSetPromptRedrawKey(1);
  for (;;) {
    uiDrawSortPrompt(promptState());
    KEYCODE key = kbdGetKey(0, 1);
    if (key == KEY_REDRAW) {
      gDisplay.redrawWindows();
      continue;
    }
    // Alt with a letter counts as the letter alone. Other Alt keys stay as they are, so Alt+6 does
    // not choose the criterion of 6.
    KEYCODE plain = key >= KEY_ALT + u'A' && key <= KEY_ALT + u'Z' ? key - KEY_ALT : key;
    bool chosen = false;
    for (const auto& c : kCriteria)
      if (plain == c.key) {
        setField(&SORTREC::bCriterion, c.criterion);
        chosen = true;
      }
    // The flag is needed because a break inside the search would leave only the inner loop.
    if (chosen) break;
    if (plain == u'C') {
      setField(&SORTREC::fAnsiOrder, !rec.fAnsiOrder);
    } else if (plain == u'O') {
      setField(&SORTREC::fDescending, !rec.fDescending);
    } else if (plain == u'P') {
      setField(&SORTREC::fByPath, !rec.fByPath);
    } else if (plain == u'X' && gView.list) {
      // Without a list, X is not accepted and ends in the beep below.
      gafLoseSortOnExit[gUi.pane] = !gafLoseSortOnExit[gUi.pane];
    } else if (key == kF4) {
      // The stamp kind goes round: 0, 1, 2 and back to 0.
      setField(&SORTREC::bStampKind, BYTE((rec.bStampKind + 1) % 3));
    } else if (key == kF8) {
      SetSplitSortDifferent(!gfSplitSortDifferent);
    } else if (key == kF9) {
      SetTreeSortByNumber(!gfTreeSortByNumber);
    } else if (key == kF12) {
      // The address in pActive tells whether the pane sorts by its directory or its file record,
      // and so which default applies.
      SetActiveSort(gUi.pane, gaSort[gUi.pane].pActive == &gaSort[gUi.pane].dir ? gDefaultDirSortRec : gDefaultFileSortRec);
      SetTreeSortByNumber(gConfig.fTreeSortByNumber != 0);
      SetSplitSortDifferent(gConfig.fSplitSortDifferent != 0);
    } else if (key == u'.' || key == u'>' || key == KEY_UP || key == kAltUp || key == ASCEND) {
      setField(&SORTREC::fDescending, 0);
    } else if (key == u',' || key == u'<' || key == KEY_DOWN || key == kAltDown || key == DESCEND) {
      setField(&SORTREC::fDescending, 1);
    } else if (key == kF1) {
      // Help runs under the caller's redraw setting, and the dialog's own is set again afterwards.
      kbdSetPromptRedrawKey(savedRedrawKey);
      ShowHelp(HELP_TOPIC_TREE);
      kbdSetPromptRedrawKey(1);
    } else if (key == KEY_ENTER) {
      enter = true;
      break;
    } else if (key == KEY_ESC) {
      escape = true;
      break;
    } else {
      uiBeep();
    }
  }
  // This stands before the Esc branch, so both ways out give the setting back.
  kbdSetPromptRedrawKey(savedRedrawKey);
  uiClearHotSpots(1);
  if (escape) {
    SetActiveSort(gUi.pane, before);
    SetTreeSortByNumber(treeBefore);
    SetSplitSortDifferent(splitBefore);
    return 0;
  }
  // Only the end state is compared, so O pressed twice is no change: Enter then still returns 1,
  // while the letter of the criterion already in force returns 0.
  bool changed = !(rec == before) || gfTreeSortByNumber != treeBefore;
  if (!changed && !enter) return 0;
  if (fDirs) resortTrees();
  return 1;
}
