// The copy and move of the file under the cursor: the name mask ("as:"), the destination, and the
// worker with its retry loop.
#include <string>

#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "core/wildcard.h"
#include "fs/faultpath.h"
#include "fs/pathsvc.h"
#include "ops/copymove.h"
#include "ops/deletes.h"
#include "ops/dircopy.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/masks.h"
#include "ops/opsupport.h"
#include "ops/renamemask.h"
#include "platform/checkedfolders.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/keytable.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "views/fileview.h"
#include "views/panels.h"

using Text = std::u16string;

namespace {

// What differs between the copy and the move of one file or one listed directory.
struct SingleKind {
  bool move;
  void (*draw)();
  WORD help;
  // The first command row names the entry after the drawer's "file:" or "directory:", the
  // second row asks for the name under "as:", whose field holds fieldChars characters.
  WORD nameColumn, asColumn, fieldChars;
  int nameWidthLess;  // the columns the names of "name as target" leave, from nameColumn on
  const char* title;
  WORD toColumn;
  decltype(&CopyOneFile) copy;
  decltype(&MoveOneFile) moveOne;
};
constexpr SingleKind kCopy{false, uiDrawCopyPrompt, HELP_TOPIC_COPY, 11, 7, 260, 30, "COPYING:", 5, CopyOneFile, MoveOneFile};
constexpr SingleKind kMove{true, uiDrawMovePrompt, HELP_TOPIC_MOVE, 11, 7, 260, 31, "MOVING:", 4, CopyOneFile, MoveOneFile};
// A directory's names stand after "directory:" on both rows and at both stages, ending where a
// file's do.
constexpr SingleKind kCopyDir{false, uiDrawCopyPrompt, HELP_TOPIC_COPY, 16, 12, 259, 35, "COPYING:", 5, CopyDirTree, MoveDirTree};
constexpr SingleKind kMoveDir{true, uiDrawMovePrompt, HELP_TOPIC_MOVE, 16, 12, 259, 36, "MOVING:", 4, CopyDirTree, MoveDirTree};

// The mask of a typed text for one entry: its fields expanded and its sequence filled.
Text expandedMask(const Text& typed, const Text& name, LONG cursor) {
  // The field gives the preset name back without its trailing blanks: that text is the name.
  if (typed.empty() || typed == name || typed == OpsFieldText(name.c_str())) return name;
  WCHAR expanded[kMaskNameChars + 1];
  short step = 0;
  const LONG number = ApplyNameMask(expanded, typed.c_str(), &step, cursor, nullptr);
  if (number < 0) return expanded;
  WCHAR filled[kMaskNameChars + 1];
  return FormatSequenceName(expanded, number, filled) == 0 ? Text(filled) : Text(expanded);
}

// A path typed as this system writes it ("/tmp/x/new", "~/new") names the target's folder and
// its name there; one that ends with a separator, ".", or "..", names the folder alone and keeps
// the entry's name. False for a mask; else the folder in its drive form (empty when it cannot be
// reached) and the name (empty for the entry's own).
bool hostTarget(const Text& typed, Text& folder, Text& name) {
  if (!OpsIsHostPathMask(typed)) return false;
  const size_t cut = typed.find_last_of(u"/\\");
  name = cut == Text::npos ? Text() : typed.substr(cut + 1);
  if (name == u"." || name == u"..") name.clear();
  folder = TypedHostPathToDrive(name.empty() ? typed + u'/' : typed.substr(0, cut + 1));
  return true;
}

// "name as target", the two fitted together into the columns the command leaves.
void showNameAsTarget(const SingleKind& kind, const Text& name, const Text& target) {
  const int width = gnCols - kind.nameWidthLess;
  const int total = int(name.size() + target.size());
  int sourceWidth = int(name.size()), targetWidth = int(target.size());
  if (total >= width && total > 0) {
    sourceWidth = int(name.size()) * 100 / std::max(1, total * 100 / width);
    targetWidth = width - sourceWidth;
  }
  WCHAR a[1100], b[1100];
  Text n = name, t = target;
  const int shownA = FitTextMarked(a, n.data(), -1, std::max(1, sourceWidth));
  FitTextMarked(b, t.data(), -1, std::max(1, targetWidth));
  const WORD at = kind.nameColumn;
  conClearBox(gyCmd1, at, gyCmd1, gxLast, gAttrFrames);
  conPutTextW(gyCmd1, at, a, gAttrNormal);
  conPutText(gyCmd1, WORD(at + shownA), " as ", gAttrFrames);
  conPutTextW(gyCmd1, WORD(at + 4 + shownA), b, gAttrNormal);
  conClearBox(gyCmd2, 0, gyCmd2, gxLast, gAttrFrames);
  conPutText(gyCmd2, 7, "to:", gAttrFrames);
  conSetCursorPos(gyCmd2, 11);
}

// How a copy or move of one entry ended, and the next key a copy gives the window (0 none).
struct SingleEnd {
  CmdResult how;
  KEYCODE next = 0;
};

// The result of the worker's last run: a move is done once the entry moved; an answer of the
// error prompt cancels or passes over it; an error (already reported) is its failure.
CmdResult singleResult(const SingleKind& kind, const CopyResult& result, int moved) {
  const bool done = result.answer == StepAnswer::Done;
  if (kind.move ? moved != 0 : done) return CmdDone();
  if (result.error) return CmdFailed(result.error);
  if (result.answer == StepAnswer::Cancel) return CmdCancelled();
  return CmdSkipped();
}

SingleEnd runSingle(LONG cursor, const SingleKind& kind) {
  FILEINFO* entry = OpsListFile(cursor);
  if (!entry) return {CmdSkipped()};
  WCHAR nameBuffer[MAX_NAME_CHARS + 1];
  GetEntryDisplayName(nameBuffer, entry);
  const Text name = nameBuffer;
  COPYSTATE state;
  state.force = gConfig.bOverrideAttribs;
  state.toggles = gConfig.bCopyAttribModes;
  WCHAR dest[QDR_MAX_PATH + 2] = u"";
  bool haveDest = false, first = true;
  KEYCODE redraw = 0;
  int moved = 0;
  for (;;) {
    kind.draw();
    WCHAR shown[300];
    Text cut = name.substr(0, 256);
    FitTextMarked(shown, cut.data(), -1, std::min(gnCols - kind.nameColumn, 256));
    conPutTextW(gyCmd1, kind.nameColumn, shown, gAttrNormal);
    conPutText(gyCmd2, kind.asColumn, "as:", gAttrFrames);
    WCHAR field[263];
    OpsFillField(field, name, kind.fieldChars);
    KEYCODE key;
    do {
      key = EditInputLine(gyCmd2, kind.nameColumn, field, 'x', HIST_TARGET, 2, 0, first, 0, commandHelpTopic());
      first = false;
    } while (key != KEY_ENTER && key != KEY_ESC);
    if (key == KEY_ESC) return {moved ? CmdDone() : CmdCancelled(), redraw};
    Text typed = OpsFieldText(field), hostFolder;
    const bool toHost = hostTarget(Text(typed), hostFolder, typed);
    if (toHost && hostFolder.empty()) {
      (void)ReportError(0, ERROR_PATH_NOT_FOUND, nullptr);
      continue;
    }
    state.policy = 'N';
    const Text mask = expandedMask(typed, name, cursor);
    state.confirm = ProtectionConfirms() && !typed.empty() && IsComplexMask(typed.c_str());
    const Text target = mask == name ? name : OpsApplyMask(name.c_str(), mask.c_str());
    if (target.empty()) {
      (void)ReportError(0, ERROR_INVALID_NAME, nullptr);
      continue;
    }
    if (toHost) {
      // The folder typed with the name is the destination: made after the question when missing.
      showNameAsTarget(kind, name, target);
      wcsncpy(dest, hostFolder.c_str(), QDR_MAX_PATH);
      dest[QDR_MAX_PATH] = 0;
      if (AskDestinationPath(dest, DEST_WRITER, nullptr, nullptr, nullptr, cursor, kind.help).answer == StepAnswer::Cancel)
        continue;
      haveDest = true;
    } else if (!haveDest) {
      showNameAsTarget(kind, name, target);
      if (AskDestinationPath(dest, DEST_COPY, &state.toggles, nullptr, nullptr, cursor, kind.help).answer ==
          StepAnswer::Cancel)
        return {CmdCancelled()};
      (void)MakeDirectoryPath(dest, nullptr, 1);
      haveDest = true;
    }
    SetBusy(1);
    uiClearHotSpots(0);
    RefreshTargetDir(dest, 0, nullptr, nullptr, 0, nullptr, 0);
    CopyResult result;
    entry = OpsListFile(cursor);
    const WCHAR sourceLetter = entry ? EntryParent(entry)->pszFullName[0] : dest[0];
    // The entry is reached through its directories as the log found them.
    CheckedFolders checked;
    OpsCheckWayToEntry(entry);
    for (;;) {
      entry = OpsListFile(cursor);
      ShowProgress(ProgressMode::Start, entry ? LONGLONG(entry->qwSize) : 1);
      conClearBox(gyCmd1, 0, gyCmd2, gxLast, gAttrFrames);
      conPutText(gyCmd1, 0, kind.title, gAttrFrames);
      conPutText(gyCmd2, kind.toColumn, "to:", gAttrFrames);
      result = kind.move ? kind.moveOne(cursor, dest, name.c_str(), mask.c_str(), state, &moved, nullptr, nullptr)
                         : kind.copy(cursor, dest, name.c_str(), mask.c_str(), state, &redraw);
      if (result.answer == StepAnswer::Retry) continue;
      if (!result.error) break;
      if (qioReportFault(0, int(result.error)) != ERR_ANSWER_RETRY) break;
    }
    if (result.answer == StepAnswer::Done) {
      conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
      uiClearHotSpots(0);
      conPutText(gyMsg, 0, "Working...", gAttrFrames);
      if (!kind.move && redraw == WindowAction::Refresh && !gaUiPane[gUi.pane].taggedOnly) RebuildFileList();
      // The global view shows every logged disk's figures: a move's source disk is read again
      // here (the worker reads the current disk's). The destination's is read when it differs.
      if (kind.move && gaUiPane[gUi.pane].viewMode == VIEW_GLOBAL) {
        if (DISKINFO* pdi = FindVolumeByLetter(towupper(sourceLetter))) (void)ReadVolumeInfo(pdi);
      }
      if (towupper(dest[0]) != towupper(sourceLetter)) {
        if (DISKINFO* pdi = FindVolumeByLetter(towupper(dest[0]))) (void)ReadVolumeInfo(pdi);
      }
    }
    ShowProgress(ProgressMode::End, 0);
    SetBusy(0);
    if (result.answer != StepAnswer::AskNewName) return {singleResult(kind, result, moved), redraw};
  }
}

}  // namespace

KEYCODE CopyFileCommand(LONG cursor) { return runSingle(cursor, kCopy).next; }

CmdResult MoveFileCommand(LONG cursor) { return runSingle(cursor, kMove).how; }

KEYCODE CopyDirectory(LONG cursor) {
  (void)runSingle(cursor, kCopyDir);
  return 0;
}

KEYCODE MoveDirectory(LONG cursor) {
  // The branch root a branch view lists is the current directory: it stays where it is.
  if (gView.list && cursor >= 0 && cursor < gView.count && gView.list->apEntries[cursor] == gView.psi) {
    uiDrawMovePrompt();
    OpsRefuseWithOk("Cannot move current directory in Branch mode", 51);
    return 0;
  }
  return runSingle(cursor, kMoveDir).how.isDone() ? WindowAction::Refresh : 0;
}
