// The keystroke log (qkeys.log) and the macro recorder: every key the readers pass while either is
// on, the texts the line editor accepts, and the save prompt at the end of a recording. Both files
// hold what was typed: they are their owner's alone (0600) and held against other writers.
#include <cstdio>
#include <mutex>
#include <string>

#include "commands/macros.h"
#include "core/model.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "ops/stamps.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/version.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"

KEYLOG gKeyLog;

void SetKeyLogTrace(int on) { gKeyLog.fTrace = on; }

namespace {

constexpr WORD kRecordHelpTopic = 16;
constexpr size_t kSaveFieldChars = 256;
constexpr int kTypedFileFlags = _O_WRONLY | _O_CREAT | _O_APPEND | _O_NOINHERIT | _O_BINARY;
constexpr int kTypedFileMode = _S_IREAD | _S_IWRITE | _S_IOWNER;

// The recorder's state, guarded by gRecorderLock: the clock thread logs an Esc it read while the
// main thread is busy. Prompts and messages run outside the lock (their keys come back here).
std::mutex gRecorderLock;
int gfdKeyLog = -1;
int gfdRecording = -1;
std::u16string gRecordingPath;
RECORDERSTATE gRecordState;

std::u16string keyLogPath() { return std::u16string(gszRunTempDir) + u"\\qkeys.log"; }

void writeText(int fd, const std::string& text) {
  if (fd >= 0) (void)_write(fd, text.data(), unsigned(text.size()));
}

std::string nowText() {
  WCHAR now[64];
  return wideToUtf8(NowDateTimeText(now));
}

std::string pointerText(const void* p) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", p);
  return text;
}

// Mode 0. An error message for the caller to show, or "".
std::u16string openKeyLog() {
  int fd = -1;
  if (!gszRunTempDir[0] || _wsopen_s(&fd, keyLogPath().c_str(), kTypedFileFlags, _SH_DENYWR, kTypedFileMode) != 0) {
    gKeyLog.fOpen = 0;
    return u"Unable to write to qkeys.log";
  }
  gfdKeyLog = fd;
  gKeyLog.fOpen = 1;
  writeText(fd, "Logging Started: [" + nowText() + "]  Ver [" QDR_VERSION_TEXT "]\n");
  if (gKeyLog.fTrace) writeText(fd, "&psiCurrent=[" + pointerText(&gView.psi) + "]\n");
  (void)_commit(fd);
  return u"";
}

// Mode 2. An error message for the caller to show, or "".
std::u16string logKey(KEYCODE key, DWORD flags) {
  if (key == KEY_CTRL_F12) return u"";
  // A character the reader marked as typed is written as itself, whatever command shares its code.
  const bool typedText = key > 0xFF && key <= 0xFFFF && key == gnLastTypedChar;
  std::string name;
  if (typedText) {
    name = wideToUtf8(std::u16string(1, WCHAR(key)));
  } else {
    bool isName = false;
    name = std::string(RecorderKeyName(key, flags, &isName));
  }
  if (gfdKeyLog >= 0) {
    char head[32];
    std::snprintf(head, sizeof head, "Key = [%04x] ", unsigned(key));
    std::string line = head + name;
    if (gKeyLog.fTrace) {
      if (name.size() < 6) line.append(6 - name.size(), ' ');
      line += " : psiCurrent=[" + pointerText(gView.psi) + "]";
    }
    writeText(gfdKeyLog, line + "\n");
  }
  if (!gKeyLog.fRecording) return u"";
  if (gfdRecording < 0) {
    WCHAR path[QDR_MAX_PATH + 1] = {0};
    int fd = -1;
    if (!GetTempFileNameW(gszRunTempDir, u"qtm", 0, path) ||
        _wsopen_s(&fd, path, kTypedFileFlags | _O_TRUNC, _SH_DENYWR, kTypedFileMode) != 0) {
      gKeyLog.fRecording = 0;
      if (path[0]) (void)qioDeleteFileW(path);
      const WCHAR* slash = wcsrchr(path, u'\\');
      return u"Unable to write to " + std::u16string(gszRunTempDir) + u"\\" + (slash ? slash + 1 : path);
    }
    gfdRecording = fd;
    gRecordingPath = path;
  }
  std::string item;
  RecorderWriteKey(&item, key, flags, typedText, &gRecordState);
  writeText(gfdRecording, item);
  return u"";
}

// Mode 4: the log ends and is appended to the data folder's qkeys.log.
void endKeyLog() {
  gKeyLog.fOpen = 0;
  if (gfdKeyLog < 0) return;
  writeText(gfdKeyLog, "Logging Ended:   [" + nowText() + "]\n");
  (void)_close(gfdKeyLog);
  gfdKeyLog = -1;
  int out = -1, in = -1;
  const std::u16string kept = std::u16string(gszDataDir) + u"qkeys.log";
  if (_wsopen_s(&out, kept.c_str(), kTypedFileFlags, _SH_DENYWR, kTypedFileMode) != 0) return;
  if (_wsopen_s(&in, keyLogPath().c_str(), _O_RDONLY | _O_NOINHERIT | _O_BINARY, _SH_DENYNO, 0) != 0) {
    (void)_close(out);
    return;
  }
  char piece[300];
  for (int n; (n = _read(in, piece, sizeof piece)) > 0;) (void)_write(out, piece, unsigned(n));
  (void)_close(in);
  (void)_close(out);
}

// Mode 5, the save prompt: the recording is copied to the name given (Enter), or dropped (Esc).
void saveRecording(const std::u16string& recording) {
  std::u16string preset = std::u16string(gszDataDir) + u"qsave.qtm";
  if (preset.size() > kSaveFieldChars) preset.clear();
  preset.resize(kSaveFieldChars, u' ');
  std::vector<WCHAR> field(preset.begin(), preset.end());
  field.resize(kSaveFieldChars + 3, 0);
  for (;;) {
    uiClearHotSpots(1);
    conPutText(gyCmd1, 0, "MACRO:", gAttrFrames);
    conPutText(gyMsg, 0, "Save macro to filename.qtm", gAttrFrames);
    uiShowHistoryHints();
    const KEYCODE key = EditInputLine(gyCmd1, 7, field.data(), 'x', HIST_MACROFILE, 2, 0, 1, 0, kRecordHelpTopic);
    if (key == KEY_ESC) break;
    if (key != KEY_ENTER) continue;
    std::u16string typed(field.data());
    typed.erase(typed.find_last_not_of(u' ') + 1);
    if (typed.empty()) continue;
    WCHAR name[QDR_MAX_PATH + 1] = {0};
    if (!ResolveTypedPath(name, typed.c_str()) || !name[0]) wcsncpy(name, typed.c_str(), QDR_MAX_PATH);
    if (qioCopyFileW(recording.c_str(), name, FALSE)) {
      std::u16string entry(name);
      const std::u16string_view dataDir(gszDataDir);
      if (!dataDir.empty() && entry.compare(0, dataDir.size(), dataDir) == 0) entry.erase(0, dataDir.size());
      histAddItem(HIST_MACRO, (u"@" + entry).c_str());
      break;
    }
    const DWORD error = GetLastError();
    const WORD drive = name[1] == u':' ? WORD(name[0]) : WORD(u' ');
    if (ReportError(drive, int(error), name) != ERR_ANSWER_RETRY) break;
  }
  (void)qioDeleteFileW(recording.c_str());
  ShowKeyBar(0, 1);
}

}  // namespace

int KeyLogRecorder(int mode, KEYCODE key, DWORD flags, const char* text) {
  std::u16string error;
  std::u16string finished;
  {
    std::lock_guard lock(gRecorderLock);
    switch (mode) {
      case 0: error = openKeyLog(); break;
      case 1:
        gKeyLog.fRecording = 1;
        gRecordState = RECORDERSTATE{};
        break;
      case 2: error = logKey(key, flags); break;
      case 3:
        if (gfdKeyLog >= 0 && text) writeText(gfdKeyLog, std::string("String = [") + text + "]\n");
        break;
      case 4: endKeyLog(); break;
      case 5:
        gKeyLog.fRecording = 0;
        if (gfdRecording >= 0) {
          (void)_close(gfdRecording);
          gfdRecording = -1;
          finished.swap(gRecordingPath);
        }
        break;
      default: break;
    }
  }
  if (!error.empty()) ShowErrorTextW(0, error.c_str());
  if (!finished.empty()) saveRecording(finished);
  return 0;
}
