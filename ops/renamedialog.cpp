// The rename commands' prompts: the cursor entry's new name or mask (F5 the name the last rename
// changed), and the tagged entries' mask or case modes (Tab, Ctrl+Tab), the force level (F2) and
// the confirm flag (F4); what a run shows (the old and new names after "RENAMING:" and "to:",
// the questions, the cursor, the list and the progress line); the fault of a typed mask shown;
// and the question for a new start of a count-down sequence that ran out.
#include <algorithm>
#include <cstdio>
#include <string>

#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "core/wildcard.h"
#include "fs/copy.h"
#include "ops/copymove.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
#include "ops/masks.h"
#include "ops/opsupport.h"
#include "ops/rename.h"
#include "ops/renamemask.h"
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
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"

using Text = std::u16string;

namespace {

// The name the last single rename changed (F5 offers it again).
WCHAR gszPrevFileName[MAX_NAME_CHARS + 1];

constexpr WORD kFieldChars = 259;
constexpr const char* kPathTooLongText = "Invalid filename - full path too long";

// The attribute flags handed to the file layer: 2 sets the archive attribute on the renamed entry.
BYTE renameAttributeFlags() { return gConfig.bNoArchiveOnRename ? 0 : ATTRTOGGLE_SET_ARCHIVE; }

void showCut(WORD row, WORD col, const Text& text) {
  WCHAR shown[1100];
  Text t = text;
  FitTextMarked(shown, t.data(), -1, gnCols - col);
  conPutTextW(row, col, shown, gAttrNormal);
}

// The screen of a rename: the old and new names after the titles at column 10, its questions
// and errors, and a tagged run's rows, cursor, list and progress line (`row` and `col`: the
// file window's cursor, null for the one entry).
class RenameScreen final : public RenameReport {
 public:
  RenameScreen() = default;
  RenameScreen(int* row, int* col) : row_(row), col_(col) {}

  int error(WORD drive, int code, const WCHAR* path) override { return ReportError(drive, code, path); }
  // The report of a full path too long: Esc cancels the run, any other key leaves the entry out.
  StepAnswer pathTooLong() override {
    return ShowErrorText(1, kPathTooLongText) == KEY_ESC ? StepAnswer::Cancel : StepAnswer::Skip;
  }
  void entry(const Text& name) override {
    conClearBox(gyCmd1, 10, gyCmd2, gxLast, gAttrFrames);
    showCut(gyCmd1, 10, name);
  }
  void newName(const Text& name) override { showCut(gyCmd2, 10, name); }
  StepAnswer protectedEntry(const Text& name, const Text& target, bool readOnly, bool sysHidden,
                            BYTE& force) override {
    const int answer = AskForceRsh(FORCE_RENAME, name.c_str(), target.c_str(), readOnly, sysHidden, &force, 'N');
    if (answer == 0) return StepAnswer::Skip;
    return answer == 'Y' || answer == ERR_ANSWER_RETRY ? StepAnswer::Done : StepAnswer::Cancel;
  }
  // The question on the message row: Yes, No or All (offered in a tagged run), Esc.
  StepAnswer confirmEntry(bool directory, int& confirm) override {
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyMsg, 0, directory ? "Rename this directory?" : "Rename this file?", gAttrFrames);
    const KEYCODE answer = AskYesNoAll(gyMsg, gfTaggedOperation != 0);
    if (answer == 'A') confirm = 0;
    if (answer == 'A' || answer == 'Y') return StepAnswer::Done;
    return answer == KEY_ESC ? StepAnswer::Cancel : StepAnswer::Skip;
  }
  void runStarts() override {
    conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, "RENAMING: ", gAttrFrames);
    conPutText(gyCmd2, 0, "      to: ", gAttrFrames);
    uiClearHotSpots(0);
    at_ = FileCursorKey(KEY_HOME, row_, col_);
  }
  void progress(ProgressMode mode, LONG amount) override { ShowProgress(mode, amount); }
  bool stopAsked() override { return AskCancelOperation() != 0; }
  void walkTo(LONG index) override { at_ = MoveFileCursorTo(row_, col_, index, at_, nullptr); }
  LONG sequenceStart() override { return AskSequenceStart(); }
  void renamed(LONG index) override { DrawFileList(*row_, *col_, index); }
  void entryGone() override { DrawFileListAndStatistics(*row_, *col_, -1); }

 private:
  int* row_ = nullptr;
  int* col_ = nullptr;
  LONG at_ = 0;
};

}  // namespace

RenameResult RenameOneEntry(LONG index, const WCHAR* text, int* confirm, BYTE* force, BYTE attributeFlags) {
  RENAMEREQUEST request;
  request.index = index;
  request.text = text;
  request.confirm = confirm;
  request.force = force;
  request.attributeFlags = attributeFlags;
  RenameScreen screen;
  return RunRename(request, screen);
}

CmdResult RenameCommand(LONG cursor) {
  ENTRYHEAD* entry = gView.list && cursor >= 0 && cursor < gView.count ? gView.list->apEntries[cursor] : nullptr;
  if (!entry) return CmdSkipped();
  WCHAR nameBuffer[MAX_NAME_CHARS + 1];
  GetEntryDisplayName(nameBuffer, entry);
  const Text name = nameBuffer;
  uiDrawRenameFilePrompt(gszPrevFileName[0] != 0);
  showCut(gyCmd1, 13, name);
  WCHAR field[kFieldChars + 3];
  OpsFillField(field, name, kFieldChars);
  if (!gszPrevFileName[0]) wcscpy(gszPrevFileName, name.c_str());
  bool first = true;
  KEYCODE key;
  for (;;) {
    key = EditInputLine(gyCmd2, 13, field, 'x', HIST_TARGET, 2, 0, first, EditFKey(5), commandHelpTopic());
    first = false;
    if (key == KEY_F5) {
      OpsFillField(field, gszPrevFileName, kFieldChars);
      continue;
    }
    if (key == KEY_ENTER || key == KEY_ESC) break;
  }
  const Text typed = OpsFieldText(field);
  if (key == KEY_ESC || typed.empty()) return CmdCancelled();
  // The field gives the preset name back without its trailing blanks: that text leaves the name.
  if (typed != name && typed == OpsFieldText(name.c_str())) return CmdSkipped();
  int confirm = ProtectionConfirms() && IsComplexMask(typed.c_str());
  histAddItem(HIST_TARGET, typed.c_str());
  conPutText(gyCmd1, 0, "RENAMING: ", gAttrFrames);
  conPutText(gyCmd2, 0, "      to: ", gAttrFrames);
  ShowProgress(ProgressMode::Start, LONGLONG(entry->qwSize));
  WCHAR expanded[kMaskNameChars + 1];
  short step = 0;
  const LONG number = ApplyNameMask(expanded, typed.c_str(), &step, cursor, nullptr);
  const Text newName = SequenceMaskFilled(expanded, number);
  BYTE force = gConfig.bOverrideAttribs;
  const RenameResult result = newName.empty() ? RenameResult{StepAnswer::Skip}
                                              : RenameOneEntry(cursor, newName.c_str(), &confirm, &force,
                                                               renameAttributeFlags());
  ShowProgress(ProgressMode::End, 0);
  switch (result.answer) {
    case StepAnswer::Cancel: return CmdCancelled();
    case StepAnswer::Skip: return CmdSkipped();
    case StepAnswer::Next: return CmdFailed(result.error);
    case StepAnswer::Done: break;
    case StepAnswer::Retry:  // a rename answers neither of these
    case StepAnswer::AskNewName: return CmdSkipped();
  }
  wcscpy(gszPrevFileName, name.c_str());
  return CmdDone();
}

namespace {

// The case-mode words of the tagged prompt.
const char* const kNameCaseWords[] = {"*", "ALL UPPER", "all lower", "Word Caps"};
const char* const kExtCaseWords[] = {"*", "UPP", "low", "Cap"};

// The tagged rename's prompt: the typed mask or the two case modes. false when it was left.
struct TaggedRenamePrompt {
  bool maskMode = true;
  bool preset = true;
  int confirm = ProtectionConfirms();
  BYTE force = gConfig.bOverrideAttribs;
  BYTE nameMode = gbCaseModeName > 3 ? 0 : gbCaseModeName;
  BYTE extMode = gbCaseModeExt > 3 ? 0 : gbCaseModeExt;
  BYTE startMode = nameMode;
  unsigned shown = 1u << nameMode;
  WCHAR field[kFieldChars + 3];
  WCHAR taken[kFieldChars + 3];

  void drawConfirm() { conPutText(gyCmd1, 76, confirm ? "yes" : "no ", gAttrFrames); }

  bool run() {
    OpsFillField(field, u"", kFieldChars);
    OpsFillField(taken, u"", kFieldChars);
    uiKeepCaseModes(nameMode, extMode);  // a kept state outside the cycle is none from here on
    uiDrawRenameTaggedPrompt();
    drawConfirm();
    KEYCODE last = 0;
    const bool protection = ProtectionGuardsAttributes();
    const bool follow = gConfig.bTabCaseMode == 0;
    for (;;) {
      if (protection && (last == 0 || last == KEY_F2)) conPutText(gyCmd1, 56, ForceLevelText(force), gAttrFrames);
      KEYCODE key;
      if (maskMode) {
        uiShowHistoryHints();
        conPutText(gyMsg, 28, "Change case  ", gAttrFrames);
        conPutText(gyCmd2, 9, "to:", gAttrFrames);
        const WORD kind = gafDirEntries[gUi.pane] ? HIST_DIRNAME : HIST_TARGET;
        key = EditInputLine(gyCmd2, 13, field, 'x', kind, 2, 0, preset,
                            protection ? EditFKey(2) | EditFKey(4) : EditFKey(4), commandHelpTopic());
        preset = false;
      } else {
        conClearBox(gyCmd2, 9, gyCmd2, gxLast, gAttrFrames);
        conClearBox(gyMsg, 28, gyMsg, 60, gAttrFrames);
        char words[40];
        snprintf(words, sizeof words, "%s.%s", kNameCaseWords[nameMode], kExtCaseWords[extMode]);
        conPutText(gyMsg, 28, words, gAttrFrames);
        key = kbdGetKey(0, 1);
      }
      last = key;
      if (key == KEY_TAB || key == KEY_SHIFT_TAB) {
        if (maskMode) {
          maskMode = false;
          if (nameMode == 0 && extMode == 0) {
            nameMode = 1;
            if (follow) extMode = 1;
          }
        } else if (key == KEY_TAB) {
          nameMode = BYTE((nameMode + 1) & 3);
          shown |= 1u << nameMode;
          if (nameMode == startMode && shown == 0xF) {
            maskMode = preset = true;
            const LONG cursor = gaPane[gUi.pane].nCursor;
            if (const ENTRYHEAD* e = gView.list && cursor >= 0 && cursor < gView.count ? gView.list->apEntries[cursor] : nullptr) {
              WCHAR name[MAX_NAME_CHARS + 1];
              GetEntryDisplayName(name, e);
              OpsFillField(field, name, kFieldChars);
              OpsFillField(taken, name, kFieldChars);
            }
          }
          if (follow) extMode = nameMode;
        } else {
          nameMode = BYTE((nameMode + 3) & 3);
          if (follow) extMode = nameMode;
        }
      } else if (key == KEY_CTRL_TAB) {
        if (maskMode) {
          maskMode = false;
          if (extMode == 0) extMode = 1;
        } else {
          extMode = BYTE((extMode + 1) & 3);
        }
      } else if (key == KEY_F2 && protection) {
        force = BYTE((force + 1) & 3);
      } else if (key == KEY_F4) {
        confirm = !confirm;
        drawConfirm();
      } else if (key == KEY_ESC) {
        if (!maskMode) {
          maskMode = preset = true;
        } else if (taken[0] == u' ') {
          return false;
        } else {
          taken[0] = u' ';
          shown = 1u << startMode;
          preset = true;
        }
      } else if (key == KEY_ENTER) {
        if (maskMode) return !OpsFieldText(field).empty();
        return nameMode != 0 || extMode != 0;
      }
    }
  }
};

}  // namespace

CmdResult RenameTagged(int* row, int* col) {
  TaggedRenamePrompt prompt;
  if (!prompt.run()) return CmdCancelled();
  RENAMEREQUEST request;
  request.confirm = &prompt.confirm;
  request.force = &prompt.force;
  request.attributeFlags = renameAttributeFlags();
  request.maskMode = prompt.maskMode;
  request.nameMode = prompt.nameMode;
  request.extMode = prompt.extMode;
  if (prompt.maskMode) {
    // The mask prepared once for the run; fields of each entry are filled in as it comes.
    WCHAR prepared[kMaskNameChars + 1];
    request.number = ApplyNameMask(prepared, OpsFieldText(prompt.field).c_str(), &request.step, -1, nullptr);
    request.mask = prepared;
    request.perEntry = request.mask.find(u':') != Text::npos;
  }
  RenameScreen screen(row, col);
  const CmdResult result = RunRenameTagged(request, screen);
  if (!prompt.maskMode) uiKeepCaseModes(prompt.nameMode, prompt.extMode);
  return result;
}

LONG AskSequenceStart() {
  // Busy mode ends first: its end draws the key bars again, which would cover the question; the
  // command rows are then blank, else the run's titles stay before the blanked names.
  int busy = gfBusy;
  if (busy) ResetBusy();
  conClearBox(gyCmd1, busy ? 0 : 10, gyCmd2, WORD(gnCols - 1), gAttrFrames);
  conClearBox(gyMsg, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
  conPutText(gyMsg, 0, "Enter new sequence number: ", gAttrFrames);
  WCHAR field[21];
  for (int i = 0; i < 20; ++i) field[i] = u' ';
  field[20] = 0;
  KEYCODE key;
  do key = EditInputLine(gyMsg, 27, field, 'x', HIST_NONE, 2, 0, 1, 0, 0);
  while (key != KEY_ENTER && key != KEY_ESC);
  if (busy) SetBusy(1);
  if (key == KEY_ESC) return -1;
  // A number past the largest sequence number is taken as that number, as in a mask.
  LONGLONG value = 0;
  for (const WCHAR* p = field; *p; ++p)
    if (*p >= u'0' && *p <= u'9') value = std::min<LONGLONG>(value * 10 + (*p - u'0'), 0x7FFFFFFF);
  return LONG(value);
}

int CheckNameMask(const WCHAR* mask) {
  const std::string fault = NameMaskFault(mask);
  if (fault.empty()) return 1;
  // The error line: "Error: " and the text, the OK label, a key.
  uiEndMacroOnError();
  ShowErrorText(0, fault.c_str());
  return 0;
}
