// The stamp commands' prompt: the item's times and the field for a new date and time or the
// amounts to add, with the keys that turn the mode, the kind and the force level; and what a
// tagged stamp run shows (its rows, the entry and its new time, the question for each, the list,
// the progress line).
#include <algorithm>
#include <cstring>
#include <string>

#include "core/filelist.h"
#include "core/model.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
#include "ops/opsupport.h"
#include "ops/replaceprompt.h"
#include "ops/stamps.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/formats.h"
#include "settings/options.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"

using Text = std::u16string;

namespace {

constexpr size_t kStampFieldChars = 23;
const char* const kStampModeWords[] = {"", "   set to:", "   adjust:", "increment:"};
const char* const kStampKindWords[] = {"written ", "created ", "accessed", "ALL     "};
// The item's old date-and-time texts of the last accepted single-item prompt.
Text gPreviousStamp[3];


Text stampWiden(const char* text) {
  Text out;
  for (; *text; ++text) out += WCHAR(BYTE(*text));
  return out;
}

void stampFillField(WCHAR* field, const Text& text) { OpsFillField(field, text.substr(0, kStampFieldChars), kStampFieldChars); }

// The disk that holds the prompt's item: FAT volumes hold years 1980 to 2127 only.
bool stampOnFat(LONG index) {
  const ENTRYHEAD* e = index >= 0 && gView.list && index < gView.count ? gView.list->apEntries[index] : nullptr;
  const DISKINFO* pdi = e ? (e->isDirectory() ? static_cast<const SUBDIRINFO*>(e)->pdi : EntryParent(e)->pdi) : gView.pdi;
  return pdi && strncmp(pdi->szFsName, "FAT", 3) == 0;
}

// The field takes the time of the selected kind (written for ALL) of the other pane's cursor entry,
// or of its folder when it has none; a drive root or an entry whose times cannot be read leaves the
// field as it was.
void stampFromOtherPane(WCHAR* field, BYTE kind) {
  const PANEINFO& other = gaPane[gUi.pane ^ 1];
  WCHAR entryPath[QDR_MAX_PATH + 2];
  const Text path = other.pCursorEntry && GetEntryPath(entryPath, other.pCursorEntry) ? Text(entryPath)
                                                                                       : Text(other.szPath);
  FILETIME times[3];
  if (path.size() <= 3 || !qioGetFileTimes(path.c_str(), &times[0], &times[1], &times[2])) return;
  const Text info = stampWiden(FormatEntryInfoFileTime(0, 0, times[kind == 3 ? 0 : kind]));
  if (info.size() > 17) stampFillField(field, info.substr(17));
}

// The screen of a stamp command: its errors, and a tagged run's rows, entries, questions, list
// and progress line.
class StampScreen final : public StampReport {
 public:
  StampScreen() = default;
  StampScreen(int* row, int* col) : row_(row), col_(col) {}

  int error(WORD drive, int code, const WCHAR* path) override { return ReportError(drive, code, path); }
  void runStarts() override {
    conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, "STAMPING: ", gAttrFrames);
    conPutText(gyCmd2, 0, "      to: ", gAttrFrames);
    uiClearHotSpots(0);
  }
  void walkStarts() override { at_ = FileCursorKey(KEY_HOME, row_, col_); }
  void progress(ProgressMode mode, LONG amount) override { ShowProgress(mode, amount); }
  bool stopAsked() override { return AskCancelOperation() != 0; }
  // Puts the cursor on the entry and its name on the first row.
  void entry(const ENTRYHEAD* e, LONG index) override {
    at_ = MoveFileCursorTo(row_, col_, index, at_, nullptr);
    WCHAR name[MAX_NAME_CHARS + 1], shown[MAX_NAME_CHARS + 4];
    GetEntryDisplayName(name, e);
    conClearBox(gyCmd1, 10, gyCmd1, gxLast, gAttrFrames);
    FitTextMarked(shown, name, -1, std::min(gnCols - 10, 256));
    conPutTextW(gyCmd1, 10, shown, gAttrNormal);
  }
  StepAnswer protectedEntry(const ENTRYHEAD* e, BYTE& force) override {
    const bool readOnly = e->wAttrib & FILE_ATTRIBUTE_READONLY;
    const bool sysHidden = e->wAttrib & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    const int answer = AskForceRsh(FORCE_STAMP, nullptr, nullptr, readOnly, sysHidden, &force, 'N');
    if (answer == ERR_ANSWER_CANCEL || answer == KEY_ESC) return StepAnswer::Cancel;
    return answer != 'Y' && answer != ERR_ANSWER_RETRY ? StepAnswer::Skip : StepAnswer::Done;
  }
  void newTime(FILETIME time) override {
    conClearBox(gyCmd2, 10, gyCmd2, gxLast, gAttrFrames);
    conPutText(gyCmd2, 10, FormatEntryInfoFileTime(0, 0, time) + 17, gAttrNormal);
  }
  // The question on the message row, Yes, No or All (Esc ends the run); after a Yes or All the
  // Esc label stays while the entry is stamped.
  StepAnswer confirmEntry(bool directory, BYTE& confirm) override {
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyMsg, 0, directory ? "Stamp this directory?" : "Stamp this file?", gAttrFrames);
    const KEYCODE yes = AskYesNoAll(gyMsg, gfTaggedOperation != 0);
    if (yes == 'A') confirm = 0;
    else if (yes == KEY_ESC) return StepAnswer::Cancel;
    else if (yes != 'Y') return StepAnswer::Skip;
    uiPutKeyLabel(gyMsg, WORD(gnCols - 11), 0, 3, KEY_ESC, u"Esc Cancel");
    return StepAnswer::Done;
  }
  void entryChanged(LONG index) override { DrawFileList(*row_, *col_, index); }
  void entryGone() override { DrawFileListAndStatistics(*row_, *col_, -1); }

 private:
  int* row_ = nullptr;
  int* col_ = nullptr;
  LONG at_ = 0;
};

// One stamp prompt: the item it shows, its field, mode and picked time, and the options it edits.
struct StampQuestion {
  int fItem;
  LONG index;
  const FILETIME* times;
  STAMPOPTIONS* options;
  WORD helpTopic;
  bool tagged = helpTopic == HELP_TOPIC_STAMP_TAGGED;
  WORD w = FourDigitYearColumns();
  bool protection = ProtectionGuardsAttributes();
  DWORD attributes = 0;
  QWORD size = 0;
  Text info[3], old[3];  // the item's descriptions by time, and their dates and times
  WCHAR now[32];
  Text nowText;
  WCHAR field[kStampFieldChars + 3];
  int mode = STAMP_SET;
  int picked = 0;  // the old time Tab took
  bool preset = true;
  KEYCODE last = 0;

  // The item's attributes, size and three descriptions.
  void readItem() {
    if (index >= 0 && gView.list && index < gView.count) {
      attributes = gView.list->apEntries[index]->wAttrib;
      size = gView.list->apEntries[index]->isDirectory() ? 0 : gView.list->apEntries[index]->qwSize;
    } else if (gView.psi) {
      attributes = gView.psi->wAttrib;
    }
    for (int k = 0; k < 3 && fItem; ++k) {
      info[k] = stampWiden(FormatEntryInfoFileTime(size, attributes, times[k]));
      old[k] = info[k].size() > 17 ? info[k].substr(17) : Text();
    }
  }

  // The single item's form: its written description, the protection question of a protected
  // item (false unless overridden), and F5 when there are previous times.
  bool drawSingleItem() {
    conPutTextW(gyCmd1, WORD(42 - w), info[0].c_str(), gAttrNormal);
    const bool readOnly = attributes & FILE_ATTRIBUTE_READONLY;
    const bool sysHidden = attributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    if (protection && (readOnly || sysHidden) &&
        AskForceRsh(FORCE_STAMP, nullptr, nullptr, readOnly, sysHidden, &options->bForce, 'N') != 'Y')
      return false;
    if (!gPreviousStamp[0].empty()) uiPutKeyLabel(gyCmd2, 37, 0, 2, KEY_F5, u"F5 Previous");
    return true;
  }

  // The tagged form's keys: the force level with protection, and the confirm flag.
  void drawTaggedLabels() const {
    if (protection) uiPutKeyLabel(gyCmd1, 37, 0, 2, KEY_F2, u"F2 Override attributes (    )");
    uiPutKeyLabel(gyCmd1, 68, 0, 2, KEY_F4, u"F4 Confirm (no )");
    conPutText(gyCmd1, 80, options->fConfirm ? "yes" : "no ", gAttrFrames);
  }

  // The keys every form has, and the field preset with the time of now.
  void drawCommonLabels() {
    uiPutKeyLabel(gyCmd2, 50, 0, 2, KEY_F6, u"F6 Now");
    uiPutKeyLabel(gyCmd2, 58, 0, 2, KEY_F7, u"F7 Timestamp (        )");
    uiPutKeyLabel(gyCmd2, 82, 0, 2, KEY_F9, u"F9 Mode");
    nowText = NowDateTimeText(now);
    stampFillField(field, nowText);
  }

  // One pass: the mode, kind and force words drawn, then the field edited.
  KEYCODE edit() {
    conPutText(gyCmd2, 1, kStampModeWords[mode], gAttrFrames);
    conPutText(gyCmd2, 72, kStampKindWords[options->bKind & 3], gAttrFrames);
    if (tagged && protection && (last == 0 || last == KEY_F2))
      conPutText(gyCmd1, 61, ForceLevelText(options->bForce), gAttrFrames);
    const int fkeys = EditFKey(2) | EditFKey(4) | EditFKey(5) | EditFKey(6) | EditFKey(7) | EditFKey(9) |
                      (gUi.split ? EditFKey(8) : 0);
    const KEYCODE key = EditInputLine(gyCmd2, 12, field, 'x', mode == STAMP_SET ? HIST_DATETIME : HIST_DATEADJUST, 2, 0,
                                      preset, fkeys, helpTopic);
    preset = false;
    last = key;
    return key;
  }

  // A key that changes the field, the mode or an option.
  void takeKey(KEYCODE key) {
    switch (key) {
      case KEY_TAB:
        if (mode != STAMP_SET || !fItem) break;
        picked = options->bKind == 3 ? (picked + 1) % 3 : options->bKind;
        stampFillField(field, old[picked]);
        break;
      case KEY_F2:
        if (tagged) options->bForce = BYTE((options->bForce + 1) & 3);
        break;
      case KEY_F4:
        if (!tagged) break;
        options->fConfirm = !options->fConfirm;
        conPutText(gyCmd1, 80, options->fConfirm ? "yes" : "no ", gAttrFrames);
        break;
      case KEY_F5:
        if (!tagged && !gPreviousStamp[0].empty()) stampFillField(field, gPreviousStamp[picked]);
        break;
      case KEY_F6:
        if (mode == STAMP_SET) stampFillField(field, nowText = NowDateTimeText(now));
        break;
      case KEY_F7:
        options->bKind = BYTE((options->bKind + 1) & 3);
        if (options->bKind == 0) picked = 0;
        if (!tagged && fItem) conPutTextW(gyCmd1, WORD(42 - w), info[options->bKind == 3 ? 0 : options->bKind].c_str(),
                                          gAttrNormal);
        break;
      case KEY_F8:
        if (gUi.split) stampFromOtherPane(field, options->bKind);
        break;
      case KEY_F9:
        mode = mode == STAMP_SET ? STAMP_ADJUST : mode == STAMP_ADJUST && gfTaggedOperation ? STAMP_INCREMENT : STAMP_SET;
        stampFillField(field, mode == STAMP_SET ? nowText : Text());
        break;
      default: break;
    }
  }

  // Enter: the field read by the mode into `v` and kept in its history; false when a set-to time
  // is invalid (said so). A directory takes the picked old time's parts left blank.
  bool readValues(STAMPVALUES& v) {
    const STAMPTEXTRULES rules{gwDateFormat, gf12HourClock != 0, stampOnFat(index)};
    const Text typed = OpsFieldText(field);
    v = {};
    if (mode != STAMP_SET) {
      ReadStampAmounts(typed.c_str(), rules, &v, &options->fEvenSeconds);
      histAddItem(HIST_DATEADJUST, typed.c_str());
      return true;
    }
    bool dateGiven = false, timeGiven = false;
    if (!ReadStampDateTime(typed.c_str(), rules, &v, &dateGiven, &timeGiven)) {
      ShowErrorText(0, "Invalid timestamp");
      return false;
    }
    if (index < 0 && fItem) {
      FILETIME local;
      SYSTEMTIME st;
      if (FileTimeToLocalFileTime(&times[picked], &local) && FileTimeToSystemTime(&local, &st)) {
        if (!dateGiven) v.year = short(st.wYear), v.month = short(st.wMonth), v.day = short(st.wDay);
        if (!timeGiven) v.hour = short(st.wHour), v.minute = short(st.wMinute), v.second = short(st.wSecond);
      }
    }
    if (dateGiven || timeGiven) histAddItem(HIST_DATETIME, typed.c_str());
    return true;
  }
};

}  // namespace

int AskStampValues(int fItem, LONG index, const FILETIME times[3], STAMPOPTIONS* options, STAMPVALUES* values,
                   WORD helpTopic) {
  StampQuestion question{fItem, index, times, options, helpTopic};
  question.readItem();
  if (!question.tagged && !question.drawSingleItem()) return 0;
  if (question.tagged) question.drawTaggedLabels();
  question.drawCommonLabels();
  for (;;) {
    const KEYCODE key = question.edit();
    if (key == KEY_ESC) return 0;
    if (key != KEY_ENTER) {
      question.takeKey(key);
      continue;
    }
    STAMPVALUES v;
    if (!question.readValues(v)) continue;
    *values = v;
    if (!question.tagged && fItem)
      for (int k = 0; k < 3; ++k) gPreviousStamp[k] = question.old[k];
    return question.mode;
  }
}

CmdResult StampDirectory() {
  SUBDIRINFO* node = gView.psi;
  if (!node) return CmdSkipped();
  uiDrawStampPrompt(0);
  const WORD w = FourDigitYearColumns();
  WCHAR shown[1100];
  Text name = node->pszName;
  FitTextMarked(shown, name.data(), -1, 30 - w);
  conPutTextW(gyCmd1, 12, shown, gAttrNormal);
  if (node->psiParent == node || node->wLevel == 0) {
    ShowErrorText(0, "Cannot change root directory timestamp");
    return CmdSkipped();
  }
  const Text path = node->pszFullName;
  if (path.size() > kStampMaxPath + 1) {
    (void)ReportError(WORD(path[0]), ERROR_FILENAME_EXCED_RANGE, nullptr);
    return CmdFailed(ERROR_FILENAME_EXCED_RANGE);
  }
  FILETIME times[3];
  if (!qioGetFileTimes(path.c_str(), &times[0], &times[1], &times[2])) return CmdFailed(GetLastError());
  STAMPREQUEST request;
  request.options = {0, 0, gConfig.bOverrideAttribs, BYTE(ProtectionConfirms())};
  request.mode = AskStampValues(1, -1, times, &request.options, &request.values, HELP_TOPIC_STAMP_FOLDER);
  if (request.mode == 0) return CmdCancelled();
  request.node = node;
  request.path = path;
  std::copy(times, times + 3, request.times);
  StampScreen screen;
  return RunStamp(request, screen);
}

CmdResult StampFile(LONG cursor) {
  ENTRYHEAD* e = gView.list && cursor >= 0 && cursor < gView.count ? gView.list->apEntries[cursor] : nullptr;
  if (!e) return CmdSkipped();
  uiDrawStampPrompt(!gafDirEntries[gUi.pane]);
  WCHAR name[MAX_NAME_CHARS + 1], shown[MAX_NAME_CHARS + 4];
  GetEntryDisplayName(name, e);
  FitTextMarked(shown, name, -1, 30 - FourDigitYearColumns());
  conPutTextW(gyCmd1, 12, shown, gAttrNormal);
  WCHAR full[kStampMaxPath + 2];
  if (!GetEntryPath(full, e)) {
    (void)ReportError(WORD(gView.pdi ? gView.pdi->cDrive : 'C'), ERROR_FILENAME_EXCED_RANGE, nullptr);
    return CmdFailed(ERROR_FILENAME_EXCED_RANGE);
  }
  const Text path = full;
  FILETIME times[3];
  if (!qioGetFileTimes(path.c_str(), &times[0], &times[1], &times[2])) return CmdFailed(GetLastError());
  STAMPREQUEST request;
  request.options = {0, 0, gConfig.bOverrideAttribs, BYTE(ProtectionConfirms())};
  request.mode = AskStampValues(1, cursor, times, &request.options, &request.values, HELP_TOPIC_STAMP_FILE);
  if (request.mode == 0) return CmdCancelled();
  request.entry = e;
  request.index = cursor;
  request.path = path;
  std::copy(times, times + 3, request.times);
  StampScreen screen;
  return RunStamp(request, screen);
}

CmdResult StampTagged(LONG cursor, int* row, int* col) {
  ENTRYHEAD* current = gView.list && cursor >= 0 && cursor < gView.count ? gView.list->apEntries[cursor] : nullptr;
  if (!current) return CmdSkipped();
  uiDrawStampTaggedPrompt();
  WCHAR full[kStampMaxPath + 2];
  if (!GetEntryPath(full, current)) {
    (void)ReportError(WORD(gView.pdi ? gView.pdi->cDrive : 'C'), ERROR_FILENAME_EXCED_RANGE, nullptr);
    return CmdFailed(ERROR_FILENAME_EXCED_RANGE);
  }
  FILETIME times[3];
  if (!qioGetFileTimes(full, &times[0], &times[1], &times[2])) return CmdFailed(GetLastError());
  STAMPREQUEST request;
  request.options = {0, 0, gConfig.bOverrideAttribs, BYTE(ProtectionConfirms())};
  request.mode = AskStampValues(1, cursor, times, &request.options, &request.values, HELP_TOPIC_STAMP_TAGGED);
  if (request.mode == 0) return CmdCancelled();
  request.protection = ProtectionGuardsAttributes();
  StampScreen screen(row, col);
  return RunStampTagged(request, screen);
}
