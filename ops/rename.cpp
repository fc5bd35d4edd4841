// Renaming the entries of a file window: the cursor entry by a name or mask, the tagged entries
// by a mask or a change of letter case, and the step both share, which renames one entry in its
// own directory on disk and in the model.
#include <string>

#include "core/dircmds.h"
#include "core/errorlog.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "core/wildcard.h"
#include "fs/copy.h"
#include "fs/qnt.h"
#include "ops/copymove.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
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
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/tagging.h"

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

// The directory part of an entry's path (ending with '\').
Text directoryPart(const Text& path) {
  const size_t slash = path.rfind(u'\\');
  return slash == Text::npos ? Text() : path.substr(0, slash + 1);
}

// The report of a full path too long: Esc cancels the run, any other key leaves the entry out.
[[nodiscard]] StepAnswer pathTooLongAnswer() {
  return ShowErrorText(1, kPathTooLongText) == KEY_ESC ? StepAnswer::Cancel : StepAnswer::Skip;
}

// The mask of the typed text for one entry (-1: prepared for no entry), its sequence filled.
Text filledMask(const WCHAR* expanded, LONG number) {
  if (number < 0) return expanded;
  WCHAR filled[kMaskNameChars + 1];
  return FormatSequenceName(expanded, number, filled) == 0 ? Text(filled) : Text();
}

}  // namespace

RenameResult RenameOneEntry(LONG index, const WCHAR* text, int* confirm, BYTE* force, BYTE attributeFlags) {
  ENTRYHEAD* entry = gView.list && index >= 0 && index < gView.count ? gView.list->apEntries[index] : nullptr;
  if (!entry) return {StepAnswer::Next, ERROR_FILE_NOT_FOUND};
  // The entry is reached through its directories as the log found them, never through a link
  // that took one's place (nor is a directory that became a link renamed).
  CheckedFolders checked;
  OpsCheckWayToEntry(entry);
  const bool directory = gafDirEntries[gUi.pane] && entry->isDirectory();
  conClearBox(gyCmd1, 10, gyCmd2, gxLast, gAttrFrames);
  WCHAR nameBuffer[MAX_NAME_CHARS + 1];
  GetEntryDisplayName(nameBuffer, entry);
  const Text oldName = nameBuffer;
  showCut(gyCmd1, 10, oldName);
  WCHAR pathBuffer[QDR_MAX_PATH + 2];
  if (!GetEntryPath(pathBuffer, entry)) return {pathTooLongAnswer()};
  const Text oldPath = directory ? Text(static_cast<SUBDIRINFO*>(entry)->pszFullName) : Text(pathBuffer);
  // The move below gives the renamed file the attributes its entry holds: they are read again
  // first, so that attributes changed by another program are not set back. A file that is gone
  // is reported by the move.
  if (!directory) (void)OpsRereadEntry(static_cast<FILEINFO*>(entry), oldPath);
  const DWORD attributes = entry->wAttrib;
  const Text folder = directoryPart(oldPath);
  // A rename never moves: a target that is empty, names another folder or holds a character
  // names cannot hold is an invalid name.
  const Text typed = text;
  const bool namesFolder = typed.find(u'\\') != Text::npos && typed.find(u'"') == Text::npos;
  const Text target = namesFolder ? Text() : typed == oldName ? oldName : OpsApplyMask(oldName.c_str(), text);
  if (!IsValidTargetName(target))
    return {ReportError(0, ERROR_INVALID_NAME, nullptr) == ERR_ANSWER_CANCEL ? StepAnswer::Cancel : StepAnswer::Skip};
  const Text newPath = folder + target;
  if (newPath.size() > QDR_MAX_PATH) return {pathTooLongAnswer()};
  const bool differ = newPath != oldPath;
  showCut(gyCmd2, 10, target);
  const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
  const bool sysHidden = attributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
  if (differ && ProtectionGuardsAttributes() && !ForceCovers(*force, readOnly, sysHidden)) {
    const int answer = AskForceRsh(FORCE_RENAME, oldName.c_str(), target.c_str(), readOnly, sysHidden, force, 'N');
    // Passed over: the entry keeps its name, as after a No.
    if (answer == 0) return {StepAnswer::Skip};
    if (answer != 'Y' && answer != ERR_ANSWER_RETRY) return {StepAnswer::Cancel};
  }
  for (;;) {
    if (differ && *confirm) {
      conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
      conPutText(gyMsg, 0, directory ? "Rename this directory?" : "Rename this file?", gAttrFrames);
      const KEYCODE answer = AskYesNoAll(gyMsg, gfTaggedOperation != 0);
      if (answer == 'A') *confirm = 0;
      else if (answer != 'Y') return {answer == KEY_ESC ? StepAnswer::Cancel : StepAnswer::Skip};
    }
    DWORD newAttributes = attributes;
    const int err = qioMoveFileWithProgress(oldPath.c_str(), newPath.c_str(), OpsCopySource(OpsListFile(index)), 0,
                                            attributeFlags, &newAttributes, nullptr);
    // The entry takes the name its file has on the disk now.
    auto takeName = [&](const Text& name, const Text& path) {
      if (directory) {
        SetEntryName(name.c_str(), entry);
        auto* node = static_cast<SUBDIRINFO*>(entry);
        node->wNameWidth = WORD(std::max<size_t>(name.size() + 1, 14));
        node->bChangeBits |= NC_RESORT;
        RenameSubtreePaths(oldPath.c_str(), path.c_str(), node);
      } else {
        OpsEntryTakesName(static_cast<FILEINFO*>(entry), name, path);
      }
    };
    if (err == 0) {
      gnLastErrorAnswer = 0;
      if (differ) takeName(target, newPath);
      return {StepAnswer::Done};
    }
    // A change of case that could neither finish nor go back left the file under a temporary
    // name: the report names it, and the entry takes it; the rename is not tried again.
    const Text leftAt = qioMoveLeftSourceAt();
    if (!leftAt.empty()) takeName(leftAt.substr(folder.size()), leftAt);
    const int answer = ReportError(WORD(oldPath[0]), err, leftAt.empty() ? oldPath.c_str() : leftAt.c_str());
    gnLastErrorAnswer = answer;
    if (answer == ERR_ANSWER_CANCEL) return {StepAnswer::Cancel};
    if (answer != ERR_ANSWER_RETRY || !leftAt.empty()) return {StepAnswer::Next, DWORD(err)};
  }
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
  const Text newName = filledMask(expanded, number);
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
    if (gbCaseModeName > 3) gbCaseModeName = 0;
    if (gbCaseModeExt > 3) gbCaseModeExt = 0;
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
  ErrorLog(ERRLOG_START, gView.list ? gView.list->anTagEntries[gUi.pane] : 0, 0, "Ctrl-Rename", nullptr);
  conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyCmd1, 0, "RENAMING: ", gAttrFrames);
  conPutText(gyCmd2, 0, "      to: ", gAttrFrames);
  uiClearHotSpots(0);
  LONG cursor = FileCursorKey(KEY_HOME, row, col);
  SetBusy(1);
  ShowProgress(ProgressMode::Start, gView.list ? gView.list->anTagEntries[gUi.pane] : 1);
  const bool maskMode = prompt.maskMode;
  WCHAR prepared[kMaskNameChars + 1] = u"";
  short step = 0;
  LONG number = -1;
  bool perEntry = false;
  if (maskMode) {
    const Text typed = OpsFieldText(prompt.field);
    number = ApplyNameMask(prepared, typed.c_str(), &step, -1, nullptr);
    perEntry = wcschr(prepared, u':') != nullptr;
  }
  MarkTaggedPending();
  const BYTE flags = renameAttributeFlags();
  bool firstNumbered = true;
  for (LONG i = 0; gView.list && i < gView.count; ++i) {
    if (AskCancelOperation()) break;
    ENTRYHEAD* e = gView.list->apEntries[i];
    if (!e || !(e->abPaneFlags[gUi.pane] & PF_TAGBITS) || !(e->abPaneFlags[gUi.pane] & PF_MATCH)) continue;
    if (gafDirEntries[gUi.pane] && e->isDirectory() && static_cast<SUBDIRINFO*>(e)->psiParent == e) continue;
    cursor = MoveFileCursorTo(row, col, i, cursor, nullptr);
    Text newName;
    if (maskMode) {
      WCHAR expanded[kMaskNameChars + 1];
      const WCHAR* mask = prepared;
      if (perEntry) {
        (void)ApplyNameMask(expanded, prepared, &step, i, nullptr);
        mask = expanded;
      }
      if (number >= 0 && !firstNumbered) {
        number = NextSequenceNumber(number, step);
        if (number < 0) break;
      }
      firstNumbered = false;
      newName = filledMask(mask, number);
    } else {
      WCHAR name[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(name, e);
      newName = ChangeNameCase(Text(name).substr(0, MAX_NAME_CHARS), prompt.nameMode, prompt.extMode);
    }
    const RenameResult r = newName.empty() ? RenameResult{StepAnswer::Skip}
                                           : RenameOneEntry(i, newName.c_str(), &prompt.confirm, &prompt.force, flags);
    if (r.answer == StepAnswer::Cancel) break;
    const bool done = r.answer == StepAnswer::Done;
    if (done) DrawFileList(*row, *col, i);
    // A file the rename did not reach stays pending when only successes are untagged.
    if (done || !gConfig.fPartialUntag) MarkViewEntry(i, gUi.pane, PF_NOTDONE, false);
    ShowProgress(ProgressMode::ItemDone, 1);
  }
  ShowProgress(ProgressMode::End, 0);
  SetBusy(0);
  ErrorLog(ERRLOG_END, 0, 0, "Rename", nullptr);
  if (!maskMode) {
    gbCaseModeName = prompt.nameMode;
    gbCaseModeExt = prompt.extMode;
  }
  return CmdDone();
}
