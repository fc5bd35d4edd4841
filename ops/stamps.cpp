// The stamp commands: the tree's current directory, the file window's cursor entry and its tagged
// entries get new written, created or accessed times by one prompt. After every change the
// times are read back: the model records what the disk holds, and a time the file system did
// not keep (a creation time, a second off FAT's two-second grid) is reported.
#include "ops/stamps.h"

#include <cstring>
#include <string>

#include "core/errorlog.h"
#include "core/filelist.h"
#include "core/model.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "fs/scan.h"
#include "ops/fileops.h"
#include "ops/deletes.h"
#include "ops/forcersh.h"
#include "ops/opsupport.h"
#include "ops/replaceprompt.h"
#include "platform/checkedfolders.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/formats.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/tagging.h"

using Text = std::u16string;

namespace {

constexpr size_t kStampFieldChars = 23;
constexpr size_t kStampMaxPath = 1024;
const char* const kStampModeWords[] = {"", "   set to:", "   adjust:", "increment:"};
const char* const kStampKindWords[] = {"written ", "created ", "accessed", "ALL     "};
constexpr int kStampEntryTime[] = {ENTRYTIME_WRITTEN, ENTRYTIME_CREATED, ENTRYTIME_ACCESSED, ENTRYTIME_ALL};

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

// The written, created and accessed times of a path read back, compared with the times set:
// 0 when the kinds changed hold what was asked, 50 when the file system kept another time (a
// creation time Linux cannot set, a second off FAT's grid). A remote drive is not asked again.
int stampTimesKept(const WCHAR* path, int kind, FILETIME wanted) {
  if (rdrvIsRemotePath(path)) return 0;
  FILETIME held[3];
  if (!qioGetFileTimes(path, &held[0], &held[1], &held[2])) return int(GetLastError() ? GetLastError() : ERROR_GEN_FAILURE);
  auto same = [&](int k) {
    return held[k].dwLowDateTime == wanted.dwLowDateTime && held[k].dwHighDateTime == wanted.dwHighDateTime;
  };
  const bool kept = kind == ENTRYTIME_ALL ? same(ENTRYTIME_WRITTEN) && same(ENTRYTIME_ACCESSED) : same(kind);
  return kept ? 0 : int(ERROR_NOT_SUPPORTED);
}

// Sets one time (or all three) of a directory by path or of list entry `index`, reads it back and
// reports a refusal; the entry records the disk's time. The reporter's answer, 0 after a success.
// In a tagged run the codes ERR_ANSWER_CANCEL, ERR_ANSWER_NEXT and ERR_ANSWER_SKIP are answers as they are.
int stampSetTimeKept(int kind, const Text& path, LONG index, FILETIME time, bool tagged) {
  for (;;) {
    // By path: the entry then takes the disk's own time below, not the time asked for.
    int err = int(SetEntryTimes(kind, path.c_str(), time));
    if (err == 0) err = stampTimesKept(path.c_str(), kind, time);
    if (index >= 0) {
      if (FILEINFO* f = OpsListFile(index); f && !f->isDirectory()) (void)OpsRereadEntry(f, path);
    }
    if (err == 0) return gnLastErrorAnswer = 0;
    int answer = err;
    if (!tagged || (err != ERR_ANSWER_CANCEL && err != ERR_ANSWER_NEXT && err != ERR_ANSWER_SKIP)) {
      answer = ReportError(WORD(path[0]), err, path.c_str());
    }
    gnLastErrorAnswer = answer;
    if (answer != ERR_ANSWER_RETRY) return answer;
  }
}

// After a stamp the archive attribute by the option: set on an entry without it, or the
// recorded attributes written back when the disk shows others. The entry records the disk's.
void stampSettleArchive(ENTRYHEAD* e, const Text& path, WORD recorded) {
  const DWORD now = qioGetAttributes(path.c_str());
  if (now == INVALID_FILE_ATTRIBUTES) return;
  DWORD wanted = gConfig.bNoArchiveOnRename == 0 ? now | FILE_ATTRIBUTE_ARCHIVE : recorded;
  if ((wanted & 0x127) != (now & 0x127)) (void)qioSetFileAttributesW(path.c_str(), wanted);
  const DWORD held = rdrvIsRemotePath(path.c_str()) ? wanted : qioGetAttributes(path.c_str());
  if (held != INVALID_FILE_ATTRIBUTES) e->wAttrib = WORD(held);
}

// The times changed for one item: set-to changes the kind once from the written time; adjust and
// increment each selected time from its own.
template <typename Each>
void stampForEachKind(int mode, int kind, Each each) {
  if (mode == STAMP_SET) {
    each(kStampEntryTime[kind], 0);
    return;
  }
  for (int k = 0; k < 3; ++k)
    if (kind == 3 || kind == k) each(k, k);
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

}  // namespace

namespace {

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
  STAMPOPTIONS options{0, 0, gConfig.bOverrideAttribs, BYTE(ProtectionConfirms())};
  STAMPVALUES values{};
  const int mode = AskStampValues(1, -1, times, &options, &values, HELP_TOPIC_STAMP_FOLDER);
  if (mode == 0) return CmdCancelled();
  // The directory is reached as the log found it, never through a link that took its place.
  CheckedFolders checked;
  OpsCheckWayTo(node);
  stampForEachKind(mode, options.bKind, [&](int kind, int from) {
    stampSetTimeKept(kind, path, -1, ApplyStampValues(times[from], mode, values, options), false);
  });
  return CmdDone();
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
  STAMPOPTIONS options{0, 0, gConfig.bOverrideAttribs, BYTE(ProtectionConfirms())};
  STAMPVALUES values{};
  const int mode = AskStampValues(1, cursor, times, &options, &values, HELP_TOPIC_STAMP_FILE);
  if (mode == 0) return CmdCancelled();
  // The entry is reached through its directories as the log found them.
  CheckedFolders checked;
  OpsCheckWayToEntry(e);
  if (const DWORD a = qioGetAttributes(path.c_str()); a != INVALID_FILE_ATTRIBUTES) e->wAttrib = WORD(a);
  const WORD recorded = e->wAttrib;
  int answer = 0;
  stampForEachKind(mode, options.bKind, [&](int kind, int from) {
    answer = stampSetTimeKept(kind, path, cursor, ApplyStampValues(times[from], mode, values, options), false);
  });
  if (answer == 0) stampSettleArchive(e, path, recorded);
  return CmdDone();
}

namespace {

// What one tagged entry's stamp came to.
enum class StampStep { Stamped, PassedOver, Stop };

// One tagged stamp run: the prompt's answer, the walk's place, and in increment mode the times
// the previous entry got.
struct TaggedStamp {
  int* row;
  int* col;
  STAMPOPTIONS options{0, 0, gConfig.bOverrideAttribs, BYTE(ProtectionConfirms())};
  STAMPVALUES values{};
  int mode = 0;
  bool protection = false;
  bool directories = gafDirEntries[gUi.pane] != 0;
  CheckedFolders checked;  // each entry reached through its directories as the log found them
  bool climbing = false;  // increment mode: each entry starts from the times the previous one got
  FILETIME carried[3];
  LONG at = 0;

  // The prompt with the cursor entry's times: done with its answer; cancelled at the prompt;
  // failed when the entry's path (reported) or times cannot be read.
  CmdResult ask(LONG cursor, ENTRYHEAD* current) {
    uiDrawStampTaggedPrompt();
    WCHAR full[kStampMaxPath + 2];
    if (!GetEntryPath(full, current)) {
      (void)ReportError(WORD(gView.pdi ? gView.pdi->cDrive : 'C'), ERROR_FILENAME_EXCED_RANGE, nullptr);
      return CmdFailed(ERROR_FILENAME_EXCED_RANGE);
    }
    FILETIME times[3];
    if (!qioGetFileTimes(full, &times[0], &times[1], &times[2])) return CmdFailed(GetLastError());
    mode = AskStampValues(1, cursor, times, &options, &values, HELP_TOPIC_STAMP_TAGGED);
    return mode != 0 ? CmdDone() : CmdCancelled();
  }

  // Draws the run's rows, opens the error log and starts the walk: cursor, busy mode, progress
  // line, pending marks.
  void start() {
    conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, "STAMPING: ", gAttrFrames);
    conPutText(gyCmd2, 0, "      to: ", gAttrFrames);
    uiClearHotSpots(0);
    const LONG taggedCount = gView.list ? gView.list->anTagEntries[gUi.pane] : 0;
    ErrorLog(ERRLOG_START, taggedCount, 0, "Ctrl-New date", nullptr);
    at = FileCursorKey(KEY_HOME, row, col);
    SetBusy(1);
    ShowProgress(ProgressMode::Start, taggedCount);
    MarkTaggedPending();
    protection = ProtectionGuardsAttributes();
  }

  // The entry's path and its own times (or those the previous entry got): false when it is
  // passed over (a volume root, a path or times that cannot be read). The entry records the
  // disk's attributes.
  bool readEntry(ENTRYHEAD* e, Text& path, FILETIME own[3]) const {
    if (e->isDirectory() && (static_cast<SUBDIRINFO*>(e)->psiParent == e)) return false;
    OpsCheckWayToEntry(e);
    WCHAR full[kStampMaxPath + 2];
    if (!GetEntryPathStatic(full, e)) return false;
    path = full;
    if (climbing) {
      memcpy(own, carried, sizeof carried);
    } else if (!qioGetFileTimes(path.c_str(), &own[0], &own[1], &own[2])) {
      return false;
    }
    if (const DWORD a = qioGetAttributes(path.c_str()); a != INVALID_FILE_ATTRIBUTES) e->wAttrib = WORD(a);
    return true;
  }

  // Puts the cursor on the entry and its name on the first row.
  void show(ENTRYHEAD* e, LONG i) {
    at = MoveFileCursorTo(row, col, i, at, nullptr);
    WCHAR name[MAX_NAME_CHARS + 1], shown[MAX_NAME_CHARS + 4];
    GetEntryDisplayName(name, e);
    conClearBox(gyCmd1, 10, gyCmd1, gxLast, gAttrFrames);
    FitTextMarked(shown, name, -1, std::min(gnCols - 10, 256));
    conPutTextW(gyCmd1, 10, shown, gAttrNormal);
  }

  // A protected entry the force level does not cover asks: whether it is stamped.
  StampStep protectedEntry(const ENTRYHEAD* e) {
    const bool readOnly = e->wAttrib & FILE_ATTRIBUTE_READONLY;
    const bool sysHidden = e->wAttrib & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
    if (!protection || !(readOnly || sysHidden) || ForceCovers(options.bForce, readOnly, sysHidden))
      return StampStep::Stamped;
    const int answer = AskForceRsh(FORCE_STAMP, nullptr, nullptr, readOnly, sysHidden, &options.bForce, 'N');
    if (answer == ERR_ANSWER_CANCEL || answer == KEY_ESC) return StampStep::Stop;
    return answer != 'Y' && answer != ERR_ANSWER_RETRY ? StampStep::PassedOver : StampStep::Stamped;
  }

  // Stamps the entry's times of the kind, each shown, the first after its question when asked:
  // `answer` the last time's reporter answer, `got` the times the entry now has.
  StampStep stampTimes(const Text& path, LONG i, const FILETIME own[3], FILETIME got[3], int& answer) {
    bool asked = false, skip = false, stop = false;
    memcpy(got, own, 3 * sizeof(FILETIME));
    stampForEachKind(mode, options.bKind, [&](int kind, int from) {
      if (skip || stop) return;
      const FILETIME next = ApplyStampValues(own[from], mode, values, options);
      conClearBox(gyCmd2, 10, gyCmd2, gxLast, gAttrFrames);
      conPutText(gyCmd2, 10, FormatEntryInfoFileTime(0, 0, next) + 17, gAttrNormal);
      if (options.fConfirm && !asked) {
        asked = true;
        conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
        conPutText(gyMsg, 0, directories ? "Stamp this directory?" : "Stamp this file?", gAttrFrames);
        const KEYCODE yes = AskYesNoAll(gyMsg, gfTaggedOperation != 0);
        if (yes == 'A') options.fConfirm = 0;
        else if (yes == KEY_ESC) stop = true;
        else if (yes != 'Y') skip = true;
        if (skip || stop) return;
        uiPutKeyLabel(gyMsg, WORD(gnCols - 11), 0, 3, KEY_ESC, u"Esc Cancel");
      }
      answer = stampSetTimeKept(kind, path, i, next, true);
      if (kind == ENTRYTIME_ALL) got[0] = got[1] = got[2] = next;
      else got[from] = next;
    });
    return stop ? StampStep::Stop : skip ? StampStep::PassedOver : StampStep::Stamped;
  }

  // One tagged entry: read, shown, its protection settled, stamped, and its marks and the
  // progress line brought up to date. False when the run ends.
  bool stampEntry(ENTRYHEAD* e, LONG i) {
    Text path;
    FILETIME own[3];
    if (!readEntry(e, path, own)) return true;
    show(e, i);
    const StampStep protectedStep = protectedEntry(e);
    if (protectedStep != StampStep::Stamped) return protectedStep != StampStep::Stop;
    const WORD recorded = e->wAttrib;
    int answer = 0;
    FILETIME got[3];
    const StampStep step = stampTimes(path, i, own, got, answer);
    if (step != StampStep::Stamped) return step != StampStep::Stop;
    if (mode == STAMP_INCREMENT) {
      memcpy(carried, got, sizeof carried);
      climbing = true;
    }
    if (answer == 0) stampSettleArchive(e, path, recorded);
    DrawFileList(*row, *col, i);
    // A stamp that failed or was skipped keeps the pending mark for a partial untag.
    if (answer == 0) e->abPaneFlags[gUi.pane] &= BYTE(~PF_NOTDONE);
    if (answer == ERR_ANSWER_CANCEL) gfAbort = 1;
    ShowProgress(ProgressMode::AddBytes, 1);
    return true;
  }
};

}  // namespace

CmdResult StampTagged(LONG cursor, int* row, int* col) {
  ENTRYHEAD* current = gView.list && cursor >= 0 && cursor < gView.count ? gView.list->apEntries[cursor] : nullptr;
  if (!current) return CmdSkipped();
  TaggedStamp run{row, col};
  if (const CmdResult asked = run.ask(cursor, current); !asked.isDone()) return asked;
  run.start();
  for (LONG i = 0; gView.list && i < gView.count; ++i) {
    if (AskCancelOperation()) break;
    ENTRYHEAD* e = gView.list->apEntries[i];
    if (!OpsTaggedMatching(e)) continue;
    if (!run.stampEntry(e, i)) break;
  }
  ShowProgress(ProgressMode::End, 0);
  SetBusy(0);
  ErrorLog(ERRLOG_END, 0, 0, "Timestamp", nullptr);
  return CmdDone();
}
