// The compare's dialog: the directory-list compare (c in the tree, Alt+F4 in a directory window)
// and the branch compare (Alt+C) ask for the other directory and the criteria, which are
// remembered as configured, and draw the progress line and the panel figures while the worker
// (ops/compare.cpp) tags.
#include "ops/compare.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>

#include "core/model.h"
#include "core/options.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/opsupport.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/keytable.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/panels.h"

using Text = std::u16string;

namespace {

// The option byte is the index into its table, so the order of the texts is the order in which a
// key steps through the values. A value added here also needs the modulus and the clamp in
// askOptions and the clamp in DrawCompareSummary raised.
constexpr const char* kIdenticalText[] = {"no   ", "dt&sz", "date ", "size ", "name "};
constexpr const char* kSizeText[] = {"       ", "differ ", "smaller", "larger "};
constexpr const char* kBinaryText[] = {"no    ", "same  ", "differ"};

enum class Which { List, Branch };

// Filled by position: the order must stay that of the members of COMPAREOPTIONS, as in
// loadOptions.
COMPAREOPTIONS defaults() {
  return {gConfig.bCmpIdentical, gConfig.fCmpUnique,  gConfig.fCmpNewer,           gConfig.fCmpOlder,
          gConfig.bCmpSize,      gConfig.bCmpBinary, gConfig.bCmpCaseInsensitive};
}

// The remembered toggles a command uses by the configured choice, or none for the defaults.
using Toggle = BYTE HISTTOGGLES::*;
// Pointers to members, so that loadOptions and storeOptions work through one mapping and cannot
// disagree about which toggle belongs to which option.
struct Remembered {
  Toggle identical, unique, newer, older, size, binary, noCase;
};
std::optional<Remembered> remembered(Which which) {
  const Remembered list{&HISTTOGGLES::bCmpListIdentical, &HISTTOGGLES::fCmpListUnique, &HISTTOGGLES::fCmpListNewer,  &HISTTOGGLES::fCmpListOlder,
                        &HISTTOGGLES::bCmpListSize,      &HISTTOGGLES::bCmpListBinary, &HISTTOGGLES::fCmpListNoCase};
  const Remembered branch{&HISTTOGGLES::bCmpBranchIdentical, &HISTTOGGLES::fCmpBranchUnique, &HISTTOGGLES::fCmpBranchNewer,  &HISTTOGGLES::fCmpBranchOlder,
                          &HISTTOGGLES::bCmpBranchSize,      &HISTTOGGLES::bCmpBranchBinary, &HISTTOGGLES::fCmpBranchNoCase};
  // With 0 only the list compare remembers, with 1 only the branch compare, with 2 each has its
  // own set, and with 3 both share the list's set, so a branch compare then changes what the next
  // list compare starts with. Any other value remembers nothing.
  switch (gConfig.bCmpRemembered) {
    case 0: return which == Which::List ? std::optional(list) : std::nullopt;
    case 1: return which == Which::Branch ? std::optional(branch) : std::nullopt;
    case 2: return which == Which::List ? list : branch;
    case 3: return list;
    default: return std::nullopt;
  }
}

COMPAREOPTIONS loadOptions(Which which) {
  const auto r = remembered(which);
  if (!r) return defaults();
  const HISTTOGGLES& t = gHistToggles;
  // `->` binds tighter than `.*`, so each term reads the member pointer out of `r` first and then
  // applies it to `t`.
  return {t.*r->identical, t.*r->unique, t.*r->newer, t.*r->older, t.*r->size, t.*r->binary, t.*r->noCase};
}

// Does nothing when the configuration remembers nothing for this command; its next run then starts
// from the defaults again.
void storeOptions(Which which, const COMPAREOPTIONS& o) {
  if (const auto r = remembered(which)) {
    histSetToggle(r->identical, o.bIdentical);
    histSetToggle(r->unique, o.fUnique);
    histSetToggle(r->newer, o.fNewer);
    histSetToggle(r->older, o.fOlder);
    histSetToggle(r->size, o.bSize);
    histSetToggle(r->binary, o.bBinary);
    histSetToggle(r->noCase, o.fIgnoreCase);
  }
}

void put(WORD row, WORD col, const char* text) { conPutText(row, col, text, gAttrFrames); }

// The option loop: true on Enter with the options in `o`, false on Esc.
bool askOptions(Which which, COMPAREOPTIONS& o, const WCHAR* current, const WCHAR* other, int helpTopic) {
  for (;;) {
    const bool byName = o.bIdentical == 4;
    // The path prompt's rows and its hints go first; the header row stays.
    conClearBox(gyCmd2, 0, gyMsg, gxLast, gAttrFrames);
    uiClearHotSpots(0);
    uiDrawCompareOptions(byName, which == Which::List ? 22 : 16, current, other);
    // The clamp only keeps the index inside the table, since the byte may come from the
    // configuration or the remembered toggles; `o` itself is not corrected.
    put(gyCmd2, 17, kIdenticalText[std::min<int>(o.bIdentical, 4)]);
    if (!byName) {
      put(gyCmd2, 33, o.fUnique ? "yes" : "no ");
      put(gyCmd2, 46, o.fNewer ? "yes" : "no ");
      put(gyCmd2, 59, o.fOlder ? "yes" : "no ");
      put(gyCmd2, 71, kSizeText[std::min<int>(o.bSize, 3)]);
      put(gyMsg, 21, kBinaryText[std::min<int>(o.bBinary, 2)]);
    }
    // The field shows the reverse of the flag: "no" when case is ignored, "yes" when it counts.
    put(gyMsg, 46, o.fIgnoreCase ? "no " : "yes");
    const KEYCODE key = kbdGetKey(0, 1);
    switch (key) {
      // Steps round the five values: 3 becomes 4 (by name), and 4 becomes 0 (no).
      case u'I': o.bIdentical = BYTE((o.bIdentical + 1) % 5); break;
      case u'U': if (!byName) o.fUnique ^= 1; break;
      case u'N': if (!byName) o.fNewer ^= 1; break;
      case u'O': if (!byName) o.fOlder ^= 1; break;
      case u'S': if (!byName) o.bSize = BYTE((o.bSize + 1) % 4); break;
      case u'B': if (!byName) o.bBinary = BYTE((o.bBinary + 1) % 3); break;
      case u'C': o.fIgnoreCase ^= 1; break;
      // Back to the configured defaults, not to the remembered options the dialog opened with;
      // Enter is still needed to accept them.
      case keyF(12): o = defaults(); break;
      case KEY_F1: ShowHelp(helpTopic); break;
      case KEY_ENTER: return true;
      case KEY_ESC: return false;
      default: break;
    }
  }
}

// The header, the other path and the options: done when the compare goes on; cancelled by Esc at
// the path or the options; failed when the path is not found, skipped for the directory itself
// (both reported).
CmdResult prompt(Which which, const SUBDIRINFO* current, Text& other, COMPAREOPTIONS& o, int helpTopic) {
  // The column where the path starts on the command row; askOptions passes the same two values to
  // its drawer.
  const WORD col = which == Which::List ? 22 : 16;
  WCHAR fitted[kGridCols + 1];
  // A window narrower than the column would give a negative width: 20 columns less 22 is -2, which
  // becomes 0.
  FitPathMiddle(fitted, current->pszFullName, std::max(int(gnCols) - int(col), 0));
  conPutTextW(gyCmd1, col, fitted, gAttrHotKey);
  WCHAR field[1026] = {};
  const DestAnswer r = AskDestinationPath(field, which == Which::List ? DEST_COMPARE_LIST : DEST_COMPARE_BRANCH,
                                          nullptr, nullptr, nullptr, 0, WORD(helpTopic));
  if (r.answer == StepAnswer::Cancel) return CmdCancelled();
  if (r.missing) {
    (void)ReportError(WORD(field[0]), ERROR_PATH_NOT_FOUND, nullptr);
    return CmdFailed(ERROR_PATH_NOT_FOUND);
  }
  other = field;
  // The texts are compared without regard to case, so C:\Src and c:\src are the same directory.
  // This comes before the options, which would be asked for nothing.
  if (_wcsicmp(current->pszFullName, field) == 0) {
    ShowErrorText(0, "Cannot compare directory to itself");
    return CmdSkipped();
  }
  // `o` is the caller's request and may hold edited options even after Esc. Both callers return
  // before storeOptions unless the result is done, so cancelled edits are not remembered.
  o = loadOptions(which);
  if (!askOptions(which, o, current->pszFullName, field, which == Which::List ? helpTopic : HELP_TOPIC_TREE_PROMPTS))
    return CmdCancelled();
  // The arguments are not in the order of COMPAREOPTIONS, and as all the parameters are BYTE the
  // compiler would not notice two of them swapped.
  DrawCompareSummary(o.bBinary, o.bIdentical, o.fNewer, o.fOlder, o.bSize, o.fUnique);
  return CmdDone();
}

// The compare's progress line, busy mode and panel figures on the screen.
class CompareScreen final : public CompareReport {
 public:
  // The reference points into this object, so the screen must outlive the RunCompare call it is
  // passed to.
  ByteCompareReport& byteCompare() override { return bytes_; }
  bool stopAsked() override { return AskCancelOperation() != 0; }
  void busy(bool on) override { SetBusy(on ? 1 : 0); }
  void begins(LONGLONG total) override {
    SetBusy(1);
    ShowProgress(ProgressMode::Start, total);
  }
  void itemDone() override { ShowProgress(ProgressMode::ItemDone, 1); }
  void bytesDone(LONGLONG bytes) override { ShowProgress(ProgressMode::AddBytes, bytes); }
  void listFigures() override { UpdateDirStatistics(); }
  void diskFigures() override { UpdateDiskStatistics(); }
  // Undoes begins() in reverse: the progress line is closed first, then busy mode is switched off.
  void ends(bool completed) override {
    ShowProgress(ProgressMode::End, completed ? 4 : 0);
    SetBusy(0);
  }

 private:
  OpsProgressBytes bytes_;
};

}  // namespace

// Joins the binary test to the other criteria with " & ", those to each other with "/", and puts
// unique last. Binary 1, identical 2, newer and unique give "Binary (same  ) & Identical (date
// )/Newer or Unique"; the blanks inside the brackets are the tables' padding.
void DrawCompareSummary(BYTE bBinary, BYTE bIdentical, BYTE fNewer, BYTE fOlder, BYTE bSize, BYTE fUnique) {
  conClearBox(gyCmd2, 6, gyCmd2, gxLast, gAttrFrames);
  std::string s;
  char part[40];
  if (bBinary) {
    std::snprintf(part, sizeof part, "Binary (%s)", kBinaryText[std::min<int>(bBinary, 2)]);
    s = part;
    // Unique is left out of this test because it brings its own joiner: binary with unique alone
    // gives "Binary (same  ) or Unique", without a dangling "&".
    if (bIdentical || fNewer || fOlder || bSize) s += " & ";
  }
  std::string criteria;
  auto add = [&](const std::string& text) { criteria += (criteria.empty() ? "" : "/") + text; };
  if (bIdentical) {
    std::snprintf(part, sizeof part, "Identical (%s)", kIdenticalText[std::min<int>(bIdentical, 4)]);
    add(part);
  }
  if (fNewer) add("Newer");
  if (fOlder) add("Older");
  if (bSize) {
    std::snprintf(part, sizeof part, "Size (%s)", kSizeText[std::min<int>(bSize, 3)]);
    add(part);
  }
  s += criteria;
  // After a binary test it reads " or Unique", even with other criteria between; without one it is
  // a further "/" item, or stands alone when nothing precedes it.
  if (fUnique) s += bBinary ? " or Unique" : s.empty() ? "Unique" : "/Unique";
  // With no criteria the row stays blank from column 6 on.
  if (!s.empty()) put(gyCmd2, 6, s.c_str());
}

// Compares the given directory, or the view's current one when `node` is null. What can be
// compared is checked before the other path is asked, so a directory that is not logged or has no
// files costs the user no typing.
CmdResult CompareDirList(SUBDIRINFO* node) {
  SUBDIRINFO* current = node ? node : gView.psi;
  if (!current) return CmdSkipped();
  // The pane lists directories instead of files, so the checks below look at the children and not
  // at the files read.
  const bool dirEntries = gafDirEntries[gUi.pane] != 0;
  uiDrawCompareListPrompt();
  if (!dirEntries) {
    if (current->bFilesRead != FILES_READ) {
      uiErrorDirNotLogged();
      return CmdSkipped();
    }
    if (current->nFiles == 0) {
      ShowErrorText(0, "Directory is empty, nothing to compare");
      return CmdSkipped();
    }
  } else if (!current->psiChild || current->psiChild->wLevel != current->wLevel + 1) {
    // The first child must lie exactly one level down: for a directory at level 2, a `psiChild` at
    // level 3. Without such a child there are no entries to compare.
    uiErrorDirNotLogged();
    return CmdSkipped();
  }
  COMPAREREQUEST request;
  request.current = current;
  request.dirEntries = dirEntries;
  const int helpTopic = gView.list && gView.count ? HELP_TOPIC_COMPARE_FILE_LIST : HELP_TOPIC_COMPARE_FILES;
  if (const CmdResult asked = prompt(Which::List, current, request.other, request.options, helpTopic); !asked.isDone())
    return asked;
  CompareScreen screen;
  const CmdResult result = RunCompare(request, screen);
  uiSetStickyAnswer(0);
  // Stored whatever the compare's result, so options accepted with Enter are remembered even when
  // the run itself fails or is stopped.
  storeOptions(Which::List, request.options);
  return result;
}

// Takes the same steps as CompareDirList for a whole branch, but passes over a pane that lists
// directories, without a message, and makes no check here that the files were read.
CmdResult CompareBranch(SUBDIRINFO* node) {
  SUBDIRINFO* const root = node ? node : gView.psi;
  if (!root || gafDirEntries[gUi.pane]) return CmdSkipped();
  uiDrawCompareBranchPrompt();
  COMPAREREQUEST request;
  request.branch = true;
  request.current = root;
  if (const CmdResult asked = prompt(Which::Branch, root, request.other, request.options, commandHelpTopic());
      !asked.isDone())
    return asked;
  CompareScreen screen;
  const CmdResult result = RunCompare(request, screen);
  uiSetStickyAnswer(0);
  // Which toggles this writes depends on the configuration: the branch's own, the shared list set,
  // or none.
  storeOptions(Which::Branch, request.options);
  return result;
}
