// The mirror's dialog: the destination with the replace and sync modes, the path mode, the
// cautions, and the rows and progress line the run draws while the worker (ops/mirror.cpp) copies
// and deletes. A graft runs the worker without prompts.
#include "ops/mirror.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "core/startup.h"
#include "fs/faultpath.h"
#include "fs/pathsvc.h"
#include "ops/deletes.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/panels.h"

using Text = std::u16string;

namespace {

void label(WORD row, WORD col, const char* text) { conPutText(row, col, text, gAttrFrames); }

// Starts at column 9 so the labels to the left ("COPYING:", "to:", "DELETE:") survive each redraw.
// The path is shortened in its middle to the screen width less 10: on 80 columns it gets 70 cells,
// columns 9 to 78. The lower limit of 1 keeps the width positive on a very narrow screen.
void showPath(WORD row, const Text& path) {
  WCHAR fitted[kGridCols + 1];
  FitPathMiddle(fitted, path.c_str(), std::max(int(gnCols) - 10, 1));
  conClearBox(row, 9, row, gxLast, gAttrFrames);
  conPutTextW(row, 9, fitted, gAttrHotKey);
}

// The destination as a directory path: ending with a backslash.
Text asDirectory(const WCHAR* path) {
  Text dir = path;
  // The empty test must come first, since back() on an empty string is undefined. "C:\A" becomes
  // "C:\A\", "C:\" stays as it is, and an empty path becomes a lone backslash.
  if (dir.empty() || dir.back() != u'\\') dir += u'\\';
  return dir;
}

// A question on the prompt rows answered Y.
bool answeredYes() {
  uiShowNoYesHints();
  // Every key code other than Y counts as No, Esc included, so a stray key never confirms a
  // deletion.
  return kbdGetKey(0, 1) == u'Y';
}

// The mirror's questions, rows and progress line on the screen.
class MirrorScreen final : public MirrorReport {
 public:
  explicit MirrorScreen(bool graft) : graft_(graft) {}
  void refused(const char* text) override { OpsRefuseWithOk(text, 0); }
  bool askPolicy(BYTE* policy, BYTE* force) override { return uiAskReplaceExisting(0, 0, policy, force) != KEY_ESC; }
  bool confirmed(MirrorQuestion question) override {
    // This question clears just the two command rows and returns early; the cautions below also
    // clear down to the message row and drop the hot spots.
    if (question == MirrorQuestion::LogDestination) {
      conClearBox(gyCmd1, 0, gyCmd2, gxLast, gAttrFrames);
      label(gyCmd1, 0, "Do you want to fully log the destination branch before synchronizing?");
      return answeredYes();
    }
    conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
    uiClearHotSpots(0);
    if (question == MirrorQuestion::OneWay) {
      label(gyCmd1, 0, "CAUTION: This will delete non-matching destination directories and files");
      label(gyCmd2, 0, "Are you sure?");
    } else {
      label(gyCmd1, 0, "CAUTION: Non-matching and newer destination directories and files will also be");
      label(gyCmd2, 0, "copied to this source directory. Are you sure?");
    }
    return answeredYes();
  }
  void copying() override {
    conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
    uiClearHotSpots(0);
    conClearBox(gyCmd1, 0, gyCmd2, gxLast, gAttrFrames);
    label(gyCmd1, 0, "COPYING:");
    label(gyCmd2, 5, "to:");
  }
  void walkBegins(bool firstPass, ULONGLONG progressBytes) override {
    SetBusy(1);
    // The byte total is handed over once, at the first pass. A return pass starts no progress line
    // of its own, and firstPassEnds has closed the first one by then.
    if (firstPass) ShowProgress(ProgressMode::Start, LONGLONG(progressBytes));
  }
  void directory(const WCHAR* source, const WCHAR* target) override {
    showPath(gyCmd1, source);
    showPath(gyCmd2, target);
  }
  bool stopAsked() override { return AskCancelOperation() != 0; }
  int fault(WORD drive, int code) override { return qioReportFault(drive, code); }
  int error(WORD drive, int code) override { return ReportError(drive, code, nullptr); }
  void redrawProgress() override { ShowProgress(ProgressMode::Redraw, 0); }
  void diskFigures() override { UpdateDiskStatistics(); }
  void walkEnds() override { SetBusy(0); }
  void syncBegins() override {
    conClearBox(gyCmd1, 0, gyCmd2, gxLast, gAttrFrames);
    label(gyCmd1, 0, "SYNC:");
  }
  void deleting(const Text& path, bool first) override {
    // Later deletions of the same listing replace the path alone, because showPath leaves the
    // label's columns untouched. The upper row is cleared from column 0, which also removes
    // "SYNC:".
    if (first) {
      conClearBox(gyCmd1, 0, gyCmd1, gxLast, gAttrFrames);
      label(gyCmd2, 1, "DELETE:");
    }
    showPath(gyCmd2, path);
  }
  void firstPassEnds() override { ShowProgress(ProgressMode::End, 0); }
  void runEnds(bool walked) override {
    // Without a walk no progress line was started, so there is none to end. The sticky answer is
    // reset in every case, for grafts and refused runs too.
    if (!graft_ && walked) ShowProgress(ProgressMode::End, gfAbort ? 0 : 4);
    uiSetStickyAnswer(0);
  }

 private:
  bool graft_;
};

// The prompts of the mirror: its destination with the replace and sync modes, the source's path
// mode below a root. False when cancelled.
bool askMirror(MIRRORREQUEST& request) {
  // A wide screen is also a middle one, so testing `middle` alone covers both. The columns follow
  // the text lengths: the long title takes 44 cells and F4 starts at 46, the short one takes 39
  // and F4 starts at 41.
  const bool wide = gnCols >= 103, middle = gnCols >= 96;
  const WORD f4 = wide || middle ? 46 : 41, f8 = wide ? 71 : middle ? 59 : 53;
  uiClearHotSpots(1);
  char title[64];
  std::snprintf(title, sizeof title, "MIRROR: Dup%s Branch & COPY logged files", middle ? "licate" : "e");
  label(gyCmd1, 0, title);
  if (!request.scan.fullyLogged && uiAskErrorYesNo("The source branch is not fully logged - Cont.?") != u'Y') return false;
  const char16_t* f4Label = wide ? u"F4 Replace mode (Older )" : u"F4 (Older )";
  const char16_t* f8Label = middle ? u"F8 Sync (No     )" : u"F8 (No     )";
  uiPutKeyLabel(gyCmd1, f4, 0, 2, KEY_F4, f4Label);
  uiPutKeyLabel(gyCmd1, f8, 0, 2, keyF(8), f8Label);
  label(gyCmd2, 7, "To:");
  WCHAR field[QDR_MAX_PATH + 2] = {};
  // Each offset points just past the opening parenthesis of its label, where the current mode's
  // name stands, so a changed label needs a changed offset. The policy column goes in the low word
  // and the sync column in the high word: on 80 columns 45 and 57 pack to 3735597.
  const WORD policyColumn = WORD(f4 + (wide ? 17 : 4)), syncColumn = WORD(f8 + (middle ? 9 : 4));
  const LONG columns = LONG(policyColumn) | (LONG(syncColumn) << 16);
  if (AskDestinationPath(field, DEST_MIRROR, &request.toggles, &request.policyIndex, &request.syncMode, columns,
                         HELP_TOPIC_MIRROR)
          .answer == StepAnswer::Cancel)
    return false;
  conClearBox(gyCmd1, f4, gyCmd1, gxLast, gAttrFrames);
  request.destination = asDirectory(field);
  // At a disk root the path mode is fixed to Full without a question, and the configured default
  // is not consulted.
  if (!request.root->wLevel) {
    request.pathMode = 1;
    return true;
  }
  request.pathMode = gbDefaultPathMode;
  return uiAskSourcePathMode(&request.pathMode, request.destination.c_str(), u"*.*", 11) != KEY_ESC;
}

}  // namespace

// A null `destination` brings up the dialog; any other value means a graft, which skips the
// prompts.
CmdResult MirrorBranch(WORD* pBarColumn, WORD* pBarRow, WORD* pLeft, LONG* pFirst, const WCHAR* destination,
                       MADEFOLDER* pMade) {
  SUBDIRINFO* const root = gView.psi;
  if (!root) return CmdSkipped();
  // The run receives pointers to these cursor variables and may move them, so their values are
  // kept here and put back after RunMirror, whatever its result.
  const WORD barColumn = *pBarColumn, barRow = *pBarRow, left = *pLeft;
  const LONG first = *pFirst;
  MIRRORREQUEST request;
  request.root = root;
  request.disk = gView.pdi;
  request.graft = destination != nullptr;
  // Must precede askMirror, which reads `fullyLogged` to decide on its warning.
  request.scan = ScanMirrorBranch(root);
  request.force = gConfig.bOverrideAttribs;
  // A graft copies with no attribute modes; its replace policy and sync mode keep the request's
  // defaults, Older and none, so it deletes nothing at the destination.
  request.toggles = request.graft ? 0 : gConfig.bCopyAttribModes;
  request.pBarColumn = pBarColumn, request.pBarRow = pBarRow, request.pLeft = pLeft, request.pFirst = pFirst;
  if (request.graft) {
    request.destination = asDirectory(destination);
    request.made = pMade;
    // Emptied before the run, so the caller finds no leftover folder when none gets made.
    if (pMade) *pMade = MADEFOLDER{};
    request.pathMode = 2;
  } else if (!askMirror(request)) {
    return CmdCancelled();
  }
  MirrorScreen screen(request.graft);
  const CmdResult result = RunMirror(request, screen);
  *pBarColumn = barColumn, *pBarRow = barRow, *pLeft = left, *pFirst = first;
  return result;
}
