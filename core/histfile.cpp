// QDR.HST: the history lists, the directory paths, the last directory and the toggles, read at
// start-up and written at quit (and from the history window).
//
// The file is written to a work file beside it, which then replaces the old file in one rename:
// a save that fails leaves the old file as it was and is reported.
#include "core/histfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "core/ring.h"
#include "core/sort.h"
#include "platform/textcompare.h"
#include "core/startup.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/remote.h"
#include "ui/services.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/fileapi.h"
#include "platform/sync.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

WCHAR gszHistFile[PATH_BUFFER_CHARS];
BYTE gbStartupOptions = 0;

void AddStartupOptions(BYTE bits) { gbStartupOptions |= bits; }

namespace {

// Files larger than this are not history files; only their beginning is read.
constexpr DWORD kMaxHistFileBytes = 16u << 20;
constexpr int kRenameTries = 10;

// One line of the file: UTF-16 units, or bytes of an 8-bit file.
struct Line {
  const char16_t* wide = nullptr;
  const char* narrow = nullptr;
  size_t length = 0;

  unsigned char byteAt(size_t i) const { return wide ? (unsigned char)(wide[i] & 0xFF) : (unsigned char)narrow[i]; }
  // The text from `from` on: UTF-16 unchanged, 8-bit through a code page; at most 1024 characters.
  std::u16string text(size_t from, UINT codePage) const {
    if (from >= length) return {};
    size_t n = length - from;
    if (wide) return std::u16string(wide + from, std::min(n, HIST_MAX_TEXT));
    WCHAR buf[HIST_MAX_TEXT + 1];
    int got = MultiByteToWideChar(codePage, 0, narrow + from, int(std::min(n, HIST_MAX_TEXT)), buf, int(HIST_MAX_TEXT));
    return std::u16string(buf, size_t(std::max(got, 0)));
  }
};

// Splits the data at every CR and LF; empty lines vanish.
template <typename Unit>
std::vector<Line> splitLines(const Unit* data, size_t count) {
  std::vector<Line> lines;
  size_t start = 0;
  for (size_t i = 0; i <= count; ++i) {
    if (i < count && data[i] != Unit('\r') && data[i] != Unit('\n')) continue;
    if (i > start) {
      Line line;
      if constexpr (sizeof(Unit) == 2)
        line.wide = data + start;
      else
        line.narrow = data + start;
      line.length = i - start;
      lines.push_back(line);
    }
    start = i + 1;
  }
  return lines;
}

enum class LineKind { List, DirPath, SkippedDirPath, LastDir, Toggles, Unknown };

struct Parsed {
  LineKind kind = LineKind::Unknown;
  HISTLIST* list = nullptr;
  WCHAR mark = HIST_MARK_NONE;
};

bool isLower(unsigned char c) { return c >= 'a' && c <= 'z'; }
bool isUpper(unsigned char c) { return c >= 'A' && c <= 'Z'; }

HISTLIST* listOfCode(const char code[3]) {
  for (auto& list : gaHistLists)
    if (std::strcmp(histListCode(&list), code) == 0) return &list;
  return nullptr;
}

// The mark of an upper-case line: '+' is the Ins mark; a letter or digit is a bookmark; anything
// else (a damaged file) is taken as the Ins mark.
WCHAR markOf(unsigned char c) {
  if (c >= 'a' && c <= 'z') c = (unsigned char)(c - 32);
  return (isUpper(c) || (c >= '0' && c <= '9')) ? WCHAR(c) : HIST_MARK_INS;
}

Parsed parseLine(const Line& line) {
  Parsed p;
  if (line.length < 3) return p;
  unsigned char a = line.byteAt(0), b = line.byteAt(1);
  bool lower = isLower(a) && isLower(b), upper = isUpper(a) && isUpper(b);
  if (!lower && !upper) return p;
  char code[3] = {char(lower ? a : a + 32), char(lower ? b : b + 32), 0};
  if (std::strcmp(code, "qt") == 0) {
    if (lower) p.kind = LineKind::Toggles;
    return p;
  }
  if (std::strcmp(code, "pn") == 0) {
    p.kind = upper ? LineKind::LastDir : (gbStartupOptions & 0x2) ? LineKind::DirPath : LineKind::SkippedDirPath;
    return p;
  }
  p.list = listOfCode(code);
  if (!p.list) return p;
  p.kind = LineKind::List;
  p.mark = lower ? HIST_MARK_NONE : line.byteAt(2) == '+' ? HIST_MARK_INS : markOf(line.byteAt(2));
  return p;
}

// Start-up messages go to standard output before the console is set up; later ones to the
// message line.
void tell(int fFirstCall, const std::u16string& text) {
  if (fFirstCall) {
    std::printf("%s", wideToUtf8(text).c_str());
    std::printf("Press [Enter] to continue...");
    std::fflush(stdout);
    conWaitForEnter();
    std::printf("\n");
    return;
  }
  std::u16string line = text;
  while (!line.empty() && (line.back() == u'\n' || line.back() == u' ')) line.pop_back();
  for (auto& c : line)
    if (c == u'\n') c = u' ';
  ShowErrorTextW(0, line.c_str());
}

// The whole file, or false when it cannot be read.
bool readWhole(const WCHAR* path, std::string& data) {
  HANDLE h = qioCreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                            FILE_FLAG_SEQUENTIAL_SCAN);
  if (h == INVALID_HANDLE_VALUE) return false;
  DWORD high = 0, size = qioGetFileSize(h, &high);
  if (size == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) size = 0;
  if (high || size > kMaxHistFileBytes) size = kMaxHistFileBytes;
  data.resize(size);
  DWORD got = 0;
  BOOL ok = size == 0 || ReadFile(h, data.data(), size, &got, nullptr);
  (void)qioCloseHandle(h);
  data.resize(ok ? got : 0);
  return ok;
}

// The path QDR.HST is written to: the known file, except in the system's programs folder, where
// the data folder takes it from then on.
std::u16string savePath() {
  if (!gszHistFile[0] || (gszProgramFilesDir[0] && FindTextNoCase(gszHistFile, gszProgramFilesDir))) {
    std::u16string path = std::u16string(gszDataDir) + u"QDR.HST";
    if (path.size() < std::size(gszHistFile)) wcscpy(gszHistFile, path.c_str());
  }
  return gszHistFile;
}

// The file's text: the lists, the directory paths, the last directory and the toggles.
std::u16string historyText(const WCHAR* currentPath) {
  std::u16string out(1, u'\xFEFF');
  auto writeList = [&out](HISTLIST& list) {
    const char* code = histListCode(&list);
    for (WORD i = 0; i < list.n; ++i) {
      const WCHAR* entry = list.items[i];
      bool marked = entry[0] != HIST_MARK_NONE;
      out += char16_t(marked ? code[0] - 32 : code[0]);
      out += char16_t(marked ? code[1] - 32 : code[1]);
      out += marked ? (entry[0] == HIST_MARK_INS ? u'+' : entry[0]) : u'=';
      out += entry + 1;
      out += u"\r\n";
    }
  };
  std::lock_guard lock(gcsHistory);
  for (int i = 0; i < HIST_SAVED_LISTS; ++i) {
    writeList(gaHistLists[i]);
    if (std::strcmp(histListCode(&gaHistLists[i]), "pd") != 0) continue;
    DirHistoryHook(13, 0, nullptr);
    for (int j = gHistDirPaths.n - 1; j >= 0; --j) out += u"pn=" + std::u16string(gHistDirPaths.items[j] + 1) + u"\r\n";
    histFreeList(&gHistDirPaths);
    out += u"PN=" + std::u16string(currentPath ? currentPath : u"") + u"\r\n";
  }
  char toggles[52];
  histTogglesToText(toggles);
  out += u"qt=";
  for (char c : toggles) out += char16_t((unsigned char)c);
  return out;
}

// Writes the work file and renames it over the path: 0 or the Windows error.
DWORD writeAndReplace(const std::u16string& path, const std::u16string& text) {
  std::u16string work = path + u"$";
  FILE* f = qioFopen(work.c_str(), u"wb");
  if (!f) return winErrorFromErrno(errno);
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    bytes += char(c & 0xFF);
    bytes += char(c >> 8);
  }
  errno = 0;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  written = std::fflush(f) == 0 && written;
  int err = errno;
  written = std::fclose(f) == 0 && written;
  if (!written) {
    DWORD error = winErrorFromErrno(err ? err : errno ? errno : EIO);
    (void)qioDeleteFileW(work.c_str());
    return error;
  }
  DWORD flags = MOVEFILE_REPLACE_EXISTING;
  if (gnRemoteDrives && (rdrvIsRemotePath(work.c_str()) || rdrvIsRemotePath(path.c_str()))) flags |= MOVEFILE_COPY_ALLOWED;
  DWORD error = ERROR_SUCCESS;
  for (int attempt = 0; attempt < kRenameTries; ++attempt) {
    if (attempt) Sleep(100);
    if (qioMoveFileExW(work.c_str(), path.c_str(), flags)) return ERROR_SUCCESS;
    error = GetLastError();
  }
  (void)qioDeleteFileW(work.c_str());
  return error ? error : ERROR_GEN_FAILURE;
}

}  // namespace

void histLoadFile(int fFirstCall) {
  if (fFirstCall) {
    histFreeList(&gHistDirPaths);
    histFreeList(&gHistDrives);
    histFreeList(&gHistFolders);
  }
  if (!gszHistFile[0]) {
    const WCHAR* found = qioLocateDataFile(u"QDR.HST");
    if (found && wcslen(found) < std::size(gszHistFile)) wcscpy(gszHistFile, found);
  }
  std::string data;
  if (!gszHistFile[0] || !readWhole(gszHistFile, data)) {
    if (fFirstCall) histTogglesFromText("", 0);
    return;
  }

  size_t skip = data.size() >= 2 && (unsigned char)data[0] == 0xFF && (unsigned char)data[1] == 0xFE ? 2 : 0;
  bool wide = data.size() >= skip + 4 && data[skip + 1] == 0 && data[skip + 3] == 0;
  std::u16string units;
  std::vector<Line> lines;
  if (wide) {
    units.resize((data.size() - skip) / 2);
    for (size_t i = 0; i < units.size(); ++i)
      units[i] = char16_t((unsigned char)data[skip + 2 * i] | ((unsigned char)data[skip + 2 * i + 1] << 8));
    lines = splitLines(units.data(), units.size());
  } else {
    lines = splitLines(data.data() + skip, data.size() - skip);
  }

  std::unique_lock lock(gcsHistory);
  // First pass: the number of lines of each list, and the toggles.
  for (auto& list : gaHistLists) list.nLines = 0;
  std::string toggles;
  bool togglesRead = false;
  for (const Line& line : lines) {
    Parsed p = parseLine(line);
    if (p.kind == LineKind::List && p.list->nLines < HIST_MAX_ENTRIES) ++p.list->nLines;
    if (p.kind != LineKind::Toggles) continue;
    togglesRead = true;
    toggles.clear();
    for (size_t i = 3; i < line.length && toggles.size() < 52; ++i) {
      unsigned char c = line.byteAt(i);
      if (!c) break;
      toggles += char(c);
    }
  }
  // Second pass: the entries. A list keeps its limits while it is read: unmarked entries past
  // HIST_MAX_UNMARKED and any entry past HIST_MAX_ENTRIES make a damaged file, and the first such
  // line is reported as an unrecognised one is.
  std::u16string unknown;
  auto reportOnce = [&](const Line& line) {
    if (!unknown.empty()) return;
    unknown = line.text(0, wide ? 0 : CP_OEMCP).substr(0, 200);
    for (auto& c : unknown)
      if (c < 0x20) c = u'?';
  };
  WORD unmarked[HIST_SAVED_LISTS];
  for (int i = 0; i < HIST_SAVED_LISTS; ++i) {
    unmarked[i] = 0;
    for (WORD j = 0; j < gaHistLists[i].n; ++j) unmarked[i] += gaHistLists[i].items[j][0] == HIST_MARK_NONE;
  }
  for (const Line& line : lines) {
    Parsed p = parseLine(line);
    UINT page = wide ? 0 : CP_OEMCP;
    switch (p.kind) {
      case LineKind::List: {
        std::u16string text = line.text(3, page);
        if (text.empty()) break;
        WORD& unmarkedInList = unmarked[p.list - gaHistLists];
        if (p.mark == HIST_MARK_NONE && unmarkedInList >= HIST_MAX_UNMARKED) {
          reportOnce(line);
          break;
        }
        if (!wide && p.list == histListOfKind(HIST_FILESPEC))
          for (auto& c : text) {
            if (c == 0x10) c = 0x25BA;
            if (c == 0x11) c = 0x25C4;
          }
        if (!histAppendEntry(p.list, p.mark, text.c_str(), text.size())) reportOnce(line);
        else if (p.mark == HIST_MARK_NONE) ++unmarkedInList;
        break;
      }
      case LineKind::DirPath: {
        std::u16string text = line.text(3, page);
        if (text.empty()) break;
        histAppendEntry(&gHistDirPaths, HIST_MARK_NONE, text.c_str(), text.size());
        histKeepNewest(&gHistDirPaths, 10);
        break;
      }
      case LineKind::LastDir: {
        std::u16string text = line.text(3, wide ? 0 : CP_ACP);
        histSetLastDirectory(text.c_str());
        break;
      }
      case LineKind::Unknown: reportOnce(line); break;
      default: break;
    }
  }
  if (gHistDirPaths.n) DirHistoryHook(14, 0, nullptr);
  lock.unlock();  // the messages wait for a key
  if (!unknown.empty())
    tell(fFirstCall, u"Error: Unrecognized command history item read from [" + std::u16string(gszHistFile) + u"]!\n[" +
                         unknown + u"]\n");
  if (!fFirstCall) return;
  if (!togglesRead)
    tell(fFirstCall, u"Warning: Toggles not read from [" + std::u16string(gszHistFile) + u"] - make backup NOW!\n");
  histTogglesFromText(toggles.data(), toggles.size());
}

void histSaveFile(int fExit, const WCHAR* currentPath, int batchKind, int fNoClearScreen, int fLast) {
  std::u16string path = savePath();
  DWORD error = writeAndReplace(path, historyText(currentPath));
  if (!error) {
    // The last directory is the one the file now holds in its "PN=" line.
    histSetLastDirectory(currentPath ? currentPath : u"");
  }
  if (error && !gfHistClosing) {
    std::u16string text = u"Unable to save " + path;
    std::optional<SavedScreen> line;
    if (ghConIn) line.emplace(gyMsg);
    ShowErrorTextW(0, text.c_str());
  }
  if (fExit) histWriteExitBatch(currentPath, batchKind, fNoClearScreen, fLast);
}
