// qbar.dat: the record, its checksum, the writes and the partner's replies; qtr.flg.
#include "commands/qaap.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "core/filelist.h"
#include "core/model.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "platform/codepage.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "views/filelayout.h"

QAAPMODE gQaapMode;
std::u16string gQaapReplyText;

namespace {

constexpr size_t kTextMax = 1024;

// What stays between calls; one lock, since the quit record may come from another thread.
struct QaapState {
  std::mutex lock;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::u16string fileName;
  WORD sequence = 0;
  char lastWindow = 0;
  char lastMode = 0;
  char lastState = 0;
  std::string lastPath;
};
QaapState gQaap;

void putWord(std::string& out, WORD v) {
  out += char(v & 0xFF);
  out += char(v >> 8);
}

WORD getWord(std::string_view bytes, size_t at) { return WORD(BYTE(bytes[at]) | BYTE(bytes[at + 1]) << 8); }

// At most `max` bytes, not ending inside a UTF-8 sequence.
std::string cutBytes(std::string text, size_t max) {
  if (text.size() <= max) return text;
  size_t end = max;
  for (int back = 0; back < 3 && end > 0 && (BYTE(text[end]) & 0xC0) == 0x80; ++back) --end;
  text.resize(end);
  return text;
}

// A text of the record: at most 1,024 characters, UTF-8 (the ANSI page is UTF-8 too).
std::string recordText(std::u16string_view text) {
  text = text.substr(0, std::min(text.size(), kTextMax));
  return cutBytes(wideToUtf8(text), kTextMax);
}

// A path of the record: its host form (a drive without a host root keeps its drive form).
std::string recordPath(const WCHAR* path) {
  if (!path || !path[0]) return {};
  std::u16string_view view(path, std::min(wcslen(path), kTextMax));
  HostPath host;
  if (pathToHost(std::u16string(view).c_str(), host) == 0) return cutBytes(host.path, kTextMax);
  return recordText(view);
}

std::string entryOrCurrentPath(int fileIndex) {
  if (gView.list && gView.count > 0 && fileIndex >= 0 && fileIndex < gView.count) {
    WCHAR path[QDR_MAX_PATH + 2];
    if (GetEntryPath(path, gView.list->apEntries[fileIndex])) return recordPath(path);
  }
  return gView.psi ? recordPath(gView.psi->pszFullName) : std::string();
}

std::string otherPanePath() {
  const PANEINFO& other = gaPane[1 - gUi.pane];
  if (other.psiShown && other.psiShown->pszFullName) return recordPath(other.psiShown->pszFullName);
  return recordPath(other.szPath);
}

// Step 3 of the record: '-' chosen from the state and the panes.
void resolveMode(char& mode, char& state) {
  if (mode != '-') return;
  const bool autoview = gaUiPane[gUi.pane].autoview != 0;
  if (state == '?') {
    mode = 's';
    state = 'w';
  } else if (state == 'j' || state == 'm' || state == 'x') {
    mode = state;
    state = 'w';
  } else if (state == 'v') {
    mode = autoview ? '7' : 'v';
    state = 'w';
  } else if (autoview) {
    mode = '7';
  } else if (gUi.split) {
    mode = (gUi.pane == 0) != (gfPanesSwapped != 0) ? 'l' : 'r';
  } else if (state == '@' || state == 'w') {
    mode = 'n';
  }
}

BYTE splitLetter(char mode) {
  if (gUi.split && (mode == 'l' || mode == 'r')) return gbSplitStatsChoice <= 2 ? BYTE("NCB"[gbSplitStatsChoice]) : 0;
  return !gUi.split && mode == 'n' ? 'C' : 0;
}

bool openFile(QaapState& q) {
  if (q.file != INVALID_HANDLE_VALUE) (void)qioCloseHandle(q.file);
  // The data folder (its name ends in '\\'), else the run's temporary folder.
  std::vector<std::u16string> names;
  if (gszDataDir[0]) names.push_back(std::u16string(gszDataDir) + u"qbar.dat");
  if (gszRunTempDir[0]) names.push_back(std::u16string(gszRunTempDir) + u"\\qbar.dat");
  for (const std::u16string& name : names) {
    q.file = qioCreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_ALWAYS,
                            FILE_FLAG_SEQUENTIAL_SCAN);
    if (q.file != INVALID_HANDLE_VALUE) {
      q.fileName = name;
      return true;
    }
  }
  return false;
}

// Writes the record at offset 0 and cuts the file after it, so nothing of a longer one remains.
bool writeRecord(QaapState& q, const std::string& bytes) {
  if (q.file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  return SetFilePointer(q.file, 0, nullptr, FILE_BEGIN) == 0 &&
         qioWriteFile(q.file, bytes.data(), DWORD(bytes.size()), &written) && written == bytes.size() &&
         qioSetEndOfFile(q.file);
}

// Reads up to `max` bytes from `offset` of an open file.
std::string readFrom(HANDLE h, DWORD offset, size_t max) {
  std::string bytes(max, '\0');
  DWORD got = 0;
  if (SetFilePointer(h, LONG(offset), nullptr, FILE_BEGIN) != offset ||
      !ReadFile(h, bytes.data(), DWORD(max), &got, nullptr))
    got = 0;
  bytes.resize(got);
  return bytes;
}

// The record now in qbar.dat, read through a handle of its own.
std::string readBack(const QaapState& q) {
  HANDLE h = qioCreateFileW(q.fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return {};
  std::string bytes = readFrom(h, 0, kQaapRecordMax);
  (void)qioCloseHandle(h);
  return bytes;
}

// The check (state 0): whether the file still holds this program's last record.
bool stillLastRecord(const QaapState& q, bool current) {
  const std::string record = readBack(q);
  const size_t header = current ? kQaapHeaderCurrent : kQaapHeaderFirst;
  if (record.size() < header) return false;
  DWORD window = 0;
  std::memcpy(&window, record.data() + 2, 4);
  std::string_view path(record.data() + header, record.size() - header);
  path = path.substr(0, path.find('\0'));
  return window == GetCurrentProcessId() && record[7] == q.lastMode && record[8] == q.lastState &&
         record[10] == q.lastWindow && path == q.lastPath;
}

// Step 9: waits until the partner rewrote the status byte, or Esc.
int awaitReply(BYTE sentStatus, int previous, bool current, const std::u16string& fileName) {
  const DWORD pause = gfTaggedOperation ? 2 : 100;
  Sleep(pause);
  HANDLE h = qioCreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return previous;
  std::string record;
  while (!gfAbort) {
    record = readFrom(h, 0, 7);
    if (record.size() == 7 && BYTE(record[6]) != sentStatus) break;
    Sleep(pause);
  }
  if (!gfAbort) record += readFrom(h, 7, 4100);
  (void)qioCloseHandle(h);
  if (gfAbort) return previous;
  const QAAPREPLY reply = QaapWalkReply(record, current);
  switch (reply.letter) {
    case 'T':
    case 'U':
    case 't':
    case 'u': return reply.letter;
    case 'e':
    case 's':
      if (reply.textFound && reply.checksumOk) {
        WCHAR text[501] = {};
        const int n = MultiByteToWideChar(CP_ACP, 0, reply.text.data(), int(reply.text.size()), text, 500);
        text[n > 0 ? n : 0] = 0;
        gQaapReplyText = text;
      }
      return reply.letter;
    case 'k': return 0;
    default: return previous;
  }
}

}  // namespace

WORD QaapChecksum(std::string_view bytes) {
  WORD sum = 0;
  for (char c : bytes) sum = WORD(WORD(sum << 1 | sum >> 15) + BYTE(c));
  return sum;
}

std::string QaapRecordBytes(const QAAPREC& rec, bool fCurrent) {
  std::string out;
  putWord(out, rec.sequence);
  for (int i = 0; i < 4; ++i) out += char(rec.window >> (8 * i) & 0xFF);
  out += char(rec.status);
  out += char(rec.mode);
  out += char(rec.state);
  out += char(rec.command);
  out += char(rec.windowLetter);
  if (fCurrent) {
    out += "\x08\x01";
    out += char(rec.split);
    out.append(5, '\0');
  }
  for (const std::string& text : rec.texts) {
    out += text;
    out += '\0';
  }
  putWord(out, QaapChecksum(out));
  putWord(out, rec.sequence);
  return out;
}

QAAPREPLY QaapWalkReply(std::string_view record, bool fCurrent) {
  QAAPREPLY reply;
  if (record.size() < 7) return reply;
  reply.letter = BYTE(record[6]);
  const size_t header = fCurrent ? kQaapHeaderCurrent : kQaapHeaderFirst;
  if (record.size() < 17 || record.size() < header) return reply;
  // The reply text is the last of the texts; each ends at its zero byte.
  size_t at = header;
  size_t begin = at;
  for (size_t text = 0; text < (fCurrent ? 3u : 2u); ++text) {
    const size_t zero = record.find('\0', at);
    if (zero == std::string_view::npos) return reply;
    begin = at;
    at = zero + 1;
  }
  if (at + 2 > record.size()) return reply;
  reply.textFound = true;
  reply.text = std::string(record.substr(begin, at - 1 - begin));
  reply.checksumOk = QaapChecksum(record.substr(0, at)) == getWord(record, at);
  return reply;
}

int QaapExchange(int mode, char modeLetter, char stateLetter, BYTE command, int fileIndex, const WCHAR* text) {
  // The round trip to the other pane and back (two switch keys pushed): the partner follows the
  // pane the user is in, not the one refreshed on the way.
  if (gnPendingKeys > 0 && gnPendingKeys < kPendingKeyCapacity &&
      gPendingKeys[gnPendingKeys] == WindowAction::SwitchPane &&
      gPendingKeys[gnPendingKeys - 1] == WindowAction::SwitchPane)
    return 0;
  const bool current = gQaapMode.fUtf8 != 0;
  std::unique_lock guard(gQaap.lock);
  QaapState& q = gQaap;
  char modeChar = modeLetter, state = stateLetter;
  resolveMode(modeChar, state);
  QAAPREC rec;
  rec.sequence = q.sequence;
  rec.window = GetCurrentProcessId();
  rec.status = current ? kQaapStatusCurrent : kQaapStatusFirst;
  rec.command = command;
  int result = 0;
  if (mode == 0) {
    if (!openFile(q)) {
      gQaapMode.fActive = 0;
      return 0;
    }
    rec.texts.assign(current ? 3 : 2, std::string());
  } else if (state != 0) {
    const char window = gaPane[gUi.pane].fInFileWindow ? 'F' : 'D';
    std::string path = entryOrCurrentPath(fileIndex);
    if (window == q.lastWindow && modeChar == q.lastMode && state == q.lastState && state == '@' && path == q.lastPath)
      return 0;
    if (modeChar == '-') modeChar = q.lastMode;
    if (path == q.lastPath && state == '@' && q.lastState != 'Y') state = 'w';
    result = q.lastState;
    q.lastWindow = window;
    q.lastMode = modeChar;
    q.lastState = state;
    q.lastPath = path;
    rec.windowLetter = BYTE(window);
    rec.texts.push_back(std::move(path));
    if (current) {
      rec.split = splitLetter(modeChar);
      rec.texts.push_back(otherPanePath());
    }
    rec.texts.push_back(recordText(text ? std::u16string_view(text) : std::u16string_view()));
  } else {
    // The check: the last record is written again with '@' when the file no longer holds it.
    if (stillLastRecord(q, current)) return 0;
    result = q.lastState;
    state = '@';
    modeChar = q.lastMode;
    q.lastState = state;
    rec.windowLetter = BYTE(q.lastWindow);
    rec.texts.push_back(q.lastPath);
    if (current) {
      rec.split = splitLetter(modeChar);
      rec.texts.push_back(otherPanePath());
    }
    rec.texts.emplace_back();
  }
  rec.mode = BYTE(modeChar);
  rec.state = BYTE(state);
  if (!writeRecord(q, QaapRecordBytes(rec, current))) return -1;
  ++q.sequence;
  const std::u16string fileName = q.fileName;
  if (mode == 2) {
    (void)qioCloseHandle(q.file);
    q.file = INVALID_HANDLE_VALUE;
  }
  if (mode == 0 || state != 'Y') return result;
  // The wait runs without the lock: the quit record of a closing terminal is not held up by it.
  guard.unlock();
  return awaitReply(rec.status, result, current, fileName);
}

int QaapNotify(int mode, char modeLetter, char stateLetter, BYTE command, int fileIndex) {
  return QaapExchange(mode, modeLetter, stateLetter, command, fileIndex, u"");
}

int QaapWantsWheel() {
  const std::u16string name = std::u16string(gszDataDir) + u"qtr.flg";
  HANDLE h = qioCreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            OPEN_EXISTING, 0);
  if (h == INVALID_HANDLE_VALUE) return 0;
  int wanted = 0;
  if (LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, nullptr)) {
    // Nobody holds the flag: the partner that left it is gone.
    (void)qioDeleteFileW(name.c_str());
  } else {
    const std::string first = readFrom(h, 0, 1);
    wanted = first == "0";
  }
  (void)qioCloseHandle(h);
  return wanted;
}

void QaapEnable(bool utf8) {
  gQaapMode.fActive = 1;
  if (utf8) gQaapMode.fUtf8 = 1;
}

void QaapReset() {
  std::lock_guard guard(gQaap.lock);
  if (gQaap.file != INVALID_HANDLE_VALUE) (void)qioCloseHandle(gQaap.file);
  gQaap.file = INVALID_HANDLE_VALUE;
  gQaap.fileName.clear();
  gQaap.sequence = 0;
  gQaap.lastWindow = gQaap.lastMode = gQaap.lastState = 0;
  gQaap.lastPath.clear();
}
