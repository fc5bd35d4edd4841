// The target-exists prompt and the new-name dialog.
#include "ops/replaceprompt.h"

#include <cstring>
#include <string>

#include "core/model.h"
#include "core/filelist.h"
#include "core/filters.h"
#include "core/tree.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/readdir.h"
#include "ops/masks.h"
#include "ops/renamemask.h"
#include "ops/uphooks.h"
#include "platform/charcase.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/formats.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/services.h"

namespace {

// The J key's compare (gOpsUpHooks.compareForReplace); without one a beep and -1.
int compareForReplace(const WCHAR* source, const WCHAR* target, int alternate) {
  if (gOpsUpHooks.compareForReplace) return gOpsUpHooks.compareForReplace(source, target, alternate);
  uiBeep();
  return -1;
}

std::u16string lastComponent(const WCHAR* path) {
  const WCHAR* slash = wcsrchr(path, u'\\');
  return slash ? slash + 1 : path;
}

// The attribute word in front of "ile exists, replace?".
std::string attributeWord(DWORD a) {
  bool r = a & FILE_ATTRIBUTE_READONLY, s = a & FILE_ATTRIBUTE_SYSTEM, h = a & FILE_ATTRIBUTE_HIDDEN;
  std::string w;
  if (r) w += (s || h) ? "RO/" : "Read-only";
  if (s) w += (r || h) ? "Sys/" : "System";
  if (h) w += (r || s) ? "Hid" : "Hidden";
  if (!w.empty() && w.back() == '/') w.back() = ' ';
  else if (!w.empty()) w += ' ';
  return w;
}

}  // namespace

const char* FormatEntryInfo(QWORD size, DWORD attributes, PACKEDDATE date, PACKEDTIME time, int withMs) {
  static char text[96];
  char number[32];
  char unit = ' ';
  QWORD shown = size;
  if (size >= 1000000000ULL) {
    QWORD kilo = gdwKiloDivisor ? gdwKiloDivisor : 1024;
    shown = (size + kilo / 2) / kilo;
    unit = 'K';
  }
  uiFormatNumber(number, LONGLONG(shown), "###,###,###");
  char letters[5] = {attributes & FILE_ATTRIBUTE_READONLY ? 'r' : '.', attributes & FILE_ATTRIBUTE_ARCHIVE ? 'a' : '.',
                     attributes & FILE_ATTRIBUTE_SYSTEM ? 's' : '.', attributes & FILE_ATTRIBUTE_HIDDEN ? 'h' : '.', 0};
  char clock[kQioTimeTextSize];
  if (withMs) qioFormatTimeMs(clock, time);
  else qioFormatTime(clock, time);
  snprintf(text, sizeof text, "%s%c%s %s%s", number, unit, letters, qioFormatDate(date), clock);
  return text;
}

const char* FormatEntryInfoFileTime(QWORD size, DWORD attributes, FILETIME written) {
  PACKEDDATE date;
  PACKEDTIME time;
  qioPackFileTime(written, &date, &time);
  return FormatEntryInfo(size, attributes, date, time, 0);
}

namespace {

// Draws the new-name dialog for the source (the copy or move prompt) or the target (the rename
// prompt) with the old name: the column of its field.
WORD drawNewNamePrompt(int move, int forSource, const std::u16string& name) {
  WORD column;
  if (forSource) {
    if (move) uiDrawMovePrompt();
    else uiDrawCopyPrompt();
    conPutText(gyCmd2, 7, "as:", gAttrFrames);
    column = 11;
  } else {
    uiDrawRenameFilePrompt(0);
    column = 13;
  }
  WCHAR shown[1100];
  std::u16string n = name;
  FitTextMarked(shown, n.data(), -1, gnCols - 14);
  conPutTextW(gyCmd1, column, shown, gAttrFrames);
  return column;
}

// Renames the existing target at `path` to `target` (the name `newName` in `folder`): false after
// a reported error. The renamed file keeps its entry (and its tags) in a logged directory.
bool renameTargetAside(const WCHAR* path, const std::u16string& target, const std::u16string& folder,
                       const std::u16string& name, const WCHAR* newName) {
  if (DWORD error = qioMovePath(path, target.c_str())) {
    (void)ReportError(WORD(target[0]), int(error), target.c_str());
    return false;
  }
  std::u16string dirPath = folder.size() > 3 ? folder.substr(0, folder.size() - 1) : folder;
  if (SUBDIRINFO* dir = FindNodeAnyVolume(dirPath.c_str()); dir && dir->pFiles && dir->bFilesRead == FILES_READ) {
    for (FILEINFO* f = dir->pFiles; f->dwOrdinal; ++f) {
      EntryNameBuf scratch;
      if (IsEntryDeleted(f) || EntryNameView(f, scratch) != name) continue;
      SetEntryName(newName, f);
      ApplyFilterToDir(dir->pdi, dir);
      break;
    }
  }
  return true;
}

}  // namespace

int AskNewNameOnConflict(int move, int forSource, WCHAR* path) {
  SavedScreen saved(gyCmd1);
  uiPushHotSpots();
  std::u16string name = lastComponent(path);
  std::u16string folder(path, size_t(wcslen(path) - name.size()));
  const WORD column = drawNewNamePrompt(move, forSource, name);
  int result = 0;
  bool highlight = true;
  std::u16string preset = name;  // after a refused name, the typed text stays for correction
  for (;;) {
    WCHAR field[1027];
    preset.resize(1025, u' ');
    preset.copy(field, 1025);
    field[1025] = 0;
    int tagged = gfTaggedOperation;
    uiSetTaggedOperation(0);
    KEYCODE key = EditInputLine(gyCmd2, column, field, 'x', HIST_TARGET, 2, 0, highlight, EditFKey(5), HELP_TOPIC_RENAME);
    uiSetTaggedOperation(tagged);
    std::u16string typed(field);
    typed.erase(typed.find_last_not_of(u' ') + 1);
    if (key == KEY_ESC || typed.empty()) break;
    preset = typed;
    WCHAR newName[kMaskNameChars + 1];
    ExpandAndApplyMask(name.c_str(), typed.c_str(), -1, path, newName);
    std::u16string target = folder + newName;
    if (!newName[0]) {
      (void)ReportError(WORD(path[0]), 123, nullptr);
      highlight = false;
      continue;
    }
    if (qioGetAttributes(target.c_str()) == INVALID_FILE_ATTRIBUTES) {
      if (forSource) {
        wcscpy(path, target.c_str());
        result = 1;
        break;
      }
      // The buffer keeps the target's path: the caller goes on to write its file there, and the
      // old file now set aside under the new name must stay out of its way.
      if (renameTargetAside(path, target, folder, name, newName)) result = 1;
      break;
    }
    if (ShowErrorText(0, "Filename already exists!") == KEY_ESC) break;
    highlight = false;
  }
  uiPopHotSpots();
  saved.restore();
  return result;
}

namespace {

// One target-exists question: what the caller gave, and what its drawing found out.
struct ReplaceQuestion {
  int nameColumn;
  const WCHAR* source;
  WCHAR* target;
  LONG listIndex;
  const DIRFILEREC* targetData;
  char hint;
  int allowAppend;
  bool tagged = gfTaggedOperation != 0;
  bool archive = InArchiveWindow();
  std::u16string targetName = target ? lastComponent(target) : std::u16string();
  int w = 0;                 // the column of the descriptions
  bool namesDiffer = false;  // other than in case
  bool compareOffered = source && hint != 'H' && !archive && nameColumn > 0;
  WORD compareCol = 0;

  // The target's name as the disk has it (its case and long form), when its entry is found.
  void readTargetName() {
    if (!target) return;
    WIN32_FIND_DATAW fd;
    HANDLE h = qioFindFirstFileW(target, &fd);
    if (h != INVALID_HANDLE_VALUE) {
      targetName = fd.cFileName;
      (void)qioFindClose(h);
    }
  }

  // Shows the names at the name column (the target's alone without a source), each cut to fit
  // before the descriptions, which move right to stay behind the longer one.
  void drawNames() {
    const WORD n = WORD(nameColumn);
    const std::u16string sourceName = source ? lastComponent(source) : std::u16string();
    if (source) {
      conClearBox(gyCmd1, n, gyMsg, gxLast, gAttrFrames);
      std::u16string a = sourceName, b = targetName;
      CharUpperBuffW(a.data(), DWORD(a.size()));
      CharUpperBuffW(b.data(), DWORD(b.size()));
      namesDiffer = a != b;
    } else {
      conClearBox(gyCmd2, n, gyMsg, gxLast, gAttrFrames);
    }
    int cut = gnCols - nameColumn - 80 + w;
    if (cut < 8) cut = 8;
    auto showName = [&](WORD row, const std::u16string& text) {
      std::u16string t = text;
      if (int(t.size()) > cut) {
        t.resize(size_t(cut));
        t.back() = u'\u25BA';
      }
      conPutTextW(row, n, t.c_str(), gAttrFrames);
      return int(t.size());
    };
    int longest = showName(gyCmd2, targetName);
    if (source) longest = std::max(longest, showName(gyCmd1, sourceName));
    if (w < nameColumn + longest + 3) w = nameColumn + longest + 3;
  }

  // The answer keys beside names: those of a tagged run or No and Yes, and the compare key.
  void drawAnswerLabels() {
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    if (tagged) {
      uiPutKeyLabel(gyMsg, 39, 0, 1, 'a', u"All");
      uiPutKeyLabel(gyMsg, 44, 1, 1, 'n', u"[No]");
      uiPutKeyLabel(gyMsg, 50, 0, 1, 'y', u"Yes");
      uiPutKeyLabel(gyMsg, 55, 0, 1, 'o', u"Older");
      uiPutKeyLabel(gyMsg, 62, 2, 1, 'v', u"neVer");
      compareCol = 34;
    } else {
      uiShowNoYesHints();
      compareCol = 37;
    }
    if (compareOffered) uiPutKeyLabel(gyMsg, compareCol, 0, 3, 'j', u"LFC");
  }

  // The rename keys, with a source path: Src (not in an archive's tagged run) and Tgt, each where
  // it fits, then Esc.
  void drawRenameLabels() {
    if (!source) return;
    if (!tagged) {
      conPutText(gyMsg, 42, "Rename", gAttrFrames);
      uiPutKeyLabel(gyMsg, 49, 0, 1, 's', u"Src");
      uiPutKeyLabel(gyMsg, 53, 0, 1, 't', u"Tgt");
      uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
      return;
    }
    conPutText(gyMsg, 69, "Rename", gAttrFrames);
    WORD col = 76;
    if (!archive) {
      uiPutKeyLabel(gyMsg, col, 0, 1, 's', u"Src");
      col = 80;
    }
    if (col + 3 < gnCols) {
      uiPutKeyLabel(gyMsg, col, 0, 1, 't', u"Tgt");
      if (col + 4 + 10 < gnCols) uiPutKeyLabel(gyMsg, WORD(col + 4), 0, 3, KEY_ESC, u"Esc Cancel");
    }
  }

  // The keys of a writer that shows no names: No and Yes, and Append without a target path.
  void drawWriterLabels() {
    conClearBox(gyMsg, 58, gyMsg, gxLast, gAttrFrames);
    uiShowNoYesHints();
    if (!target) {
      conClearBox(gyMsg, 20, gyMsg, 57, gAttrFrames);
      if (allowAppend) uiPutKeyLabel(gyMsg, 50, 0, 1, 'a', u"Append");
    }
  }

  // The source's description: of the file, or without a source path of the list entry (the new
  // file); empty when neither is there. `rec` gets its figures.
  std::string sourceInfo(DIRFILEREC& rec) const {
    if (source && !qioGetFileInfo(source, &rec))
      return FormatEntryInfo(rec.qwSize, rec.wAttributes, rec.dateWritten, rec.timeWritten, 1);
    if (source || !gView.list || listIndex < 0 || listIndex >= gView.count || !gView.list->apEntries[listIndex]) return {};
    const ENTRYHEAD* e = gView.list->apEntries[listIndex];
    rec.qwSize = e->qwSize;
    rec.wAttributes = e->wAttrib;
    rec.dateWritten = e->stWritten.dwDate;
    rec.timeWritten = e->stWritten.dwTime;
    return FormatEntryInfo(rec.qwSize, rec.wAttributes, rec.dateWritten, rec.timeWritten, 1);
  }

  // The two descriptions, and what differs marked on the target's row (its name too).
  void drawDescriptions() {
    if (hint && targetData) {
      DIRFILEREC rec{};
      const std::string sourceText = sourceInfo(rec);
      const std::string targetText =
          FormatEntryInfo(targetData->qwSize, targetData->wAttributes, targetData->dateWritten, targetData->timeWritten, 1);
      if (!sourceText.empty()) conPutText(gyCmd1, WORD(w), sourceText.c_str(), gAttrFrames);
      conPutText(gyCmd2, WORD(w), targetText.c_str(), gAttrFrames);
      if (!sourceText.empty() && sourceText != targetText) {
        const int dateWidth = int(strlen(qioFormatDate(rec.dateWritten)));
        if (rec.qwSize != targetData->qwSize) conSetAttrRun(gyCmd2, WORD(w), gAttrHotKey, 11);
        if (sourceText.compare(12, 4, targetText, 12, 4)) conSetAttrRun(gyCmd2, WORD(w + 12), gAttrHotKey, 4);
        if (rec.dateWritten != targetData->dateWritten) conSetAttrRun(gyCmd2, WORD(w + 17), gAttrHotKey, WORD(dateWidth + 8));
        if (rec.timeWritten != targetData->timeWritten)
          conSetAttrRun(gyCmd2, WORD(w + dateWidth + 26), gAttrHotKey, gf12HourClock ? 15 : 12);
      }
    }
    if (namesDiffer && nameColumn > 0) conSetAttrRun(gyCmd2, WORD(nameColumn), gAttrHotKey, WORD(targetName.size()));
  }

  // Writes a question at the start of the message row, before the key labels.
  void showQuestion(const std::string& text) const {
    conClearBox(gyMsg, 0, gyMsg, WORD(nameColumn > 0 ? compareCol - 1 : 19), gAttrFrames);
    conPutText(gyMsg, 0, text.c_str(), gAttrFrames);
  }

  // Reads keys until one answers the question.
  int readAnswer() {
    for (;;) {
      const KEYCODE key = kbdGetKey(0, 1);
      if (key == KEY_F1) continue;
      if (key == KEY_ENTER) return 'N';
      if (key == 'Y' || key == 'N' || key == KEY_ESC) return key == KEY_ESC ? 27 : key;
      if (key == 'A' && (allowAppend || tagged)) return 'A';
      if ((key == 'O' || key == 'V') && tagged) return key;
      if (key == 'S' && source) {
        if (!tagged) return REPLACE_RENAME_SOURCE;
        if (!archive && AskNewNameOnConflict(gScreen[gyCmd1 * kGridCols].Char.UnicodeChar == u'M', 1, target)) return 'S';
      } else if (key == 'T' && source && target) {
        if (AskNewNameOnConflict(gScreen[gyCmd1 * kGridCols].Char.UnicodeChar == u'M', 0, target)) return 'T';
      } else if ((key == 'J' || key == keyAlt('J')) && compareOffered) {
        const int same = compareForReplace(source, target, key != 'J');
        if (same == 0) conPutText(gyMsg, compareCol, "   ", gAttrFrames);
        if (same == 0 || same == 1) showQuestion(same == 0 ? "Files are identical, replace?" : "Files are different, replace?");
      } else {
        uiBeep();
      }
    }
  }
};

}  // namespace

int AskReplaceExisting(int nameColumn, const WCHAR* source, WCHAR* target, LONG listIndex, const DIRFILEREC* targetData,
                       char hint, int allowAppend) {
  // Busy mode set aside, not ended: ending it would draw the key bar over the run's titles in
  // front of the two names.
  BusyAside aside;
  ProgressAside progress;
  uiClearHotSpots(0);
  ReplaceQuestion question{nameColumn, source, target, listIndex, targetData, hint, allowAppend};
  question.readTargetName();
  SavedScreen saved(gyCmd1);
  question.w = 41 - int(gScreenOptions.wDateExtra) - (gf12HourClock ? 3 : 0);
  if (nameColumn > 0) {
    question.drawNames();
    question.drawAnswerLabels();
    question.drawRenameLabels();
  } else {
    question.drawWriterLabels();
  }
  question.drawDescriptions();
  std::string text = attributeWord(targetData ? targetData->wAttributes : 0);
  text += text.empty() ? "File exists, replace?" : "file exists, replace?";
  question.showQuestion(text);
  uiBeep();
  const int result = question.readAnswer();
  saved.restore();
  return result;
}

StepAnswer AskReplaceInRun(int nameColumn, const std::u16string& source, std::u16string& target, LONG listIndex,
                           const DIRFILEREC& targetData, COPYSTATE& state, int& how) {
  WCHAR path[QDR_MAX_PATH + 2];
  wcscpy(path, target.c_str());
  how = AskReplaceExisting(nameColumn, source.c_str(), path, listIndex, &targetData, 'N', 0);
  uiPutKeyLabel(gyMsg, WORD(gnCols - 11), 0, 3, KEY_ESC, u"Esc Cancel");
  switch (how) {
    case KEY_ESC: return StepAnswer::Cancel;
    case REPLACE_RENAME_SOURCE: return StepAnswer::AskNewName;
    case 'A': state.policy = 'Y'; return StepAnswer::Retry;
    case 'O':
    case 'V': state.policy = BYTE(how); return StepAnswer::Retry;
    case 'Y':
      if (!gfTaggedOperation) state.policy = 'Y';
      return StepAnswer::Done;
    case 'S': target = path; return StepAnswer::Done;
    case 'T': return StepAnswer::Done;
    default: return StepAnswer::Skip;
  }
}
