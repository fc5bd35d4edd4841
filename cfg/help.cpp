// QDR.HLP's configuration chapter: index, reflow and the window.
#include "cfg/help.h"

#include <algorithm>
#include <cstring>

#include "cfg/console.h"
#include "cfg/keys.h"
#include "cfg/options.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/handles.h"

namespace {

constexpr size_t kWrap = 77;
constexpr int kPage = 30;

int indentOf(const std::string& line) {
  size_t n = line.find_first_not_of(' ');
  return n == std::string::npos ? int(line.size()) : int(n);
}

bool startsWith(std::span<const BYTE> bytes, size_t at, const char* prefix) {
  size_t n = std::strlen(prefix);
  return at + n <= bytes.size() && std::memcmp(bytes.data() + at, prefix, n) == 0;
}

// A line of a UTF-8 file in code page 437, "." for what it lacks.
std::string oemOfUtf8(const std::string& line) {
  std::u16string wide(line.size() + 1, u'\0');
  int n = MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), wide.data(), int(wide.size()));
  std::string out;
  for (int i = 0; i < n; ++i) {
    char b = '.';
    BOOL lost = FALSE;
    if (wide[size_t(i)] < 128)
      b = char(wide[size_t(i)]);
    else if (WideCharToMultiByte(437, 0, &wide[size_t(i)], 1, &b, 1, nullptr, &lost) != 1 || lost)
      b = '.';
    out += b;
  }
  return out;
}

std::vector<BYTE> readFile(const std::u16string& path, bool* ok) {
  std::vector<BYTE> bytes;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  *ok = h != INVALID_HANDLE_VALUE;
  if (!*ok) return bytes;
  BYTE block[65536];
  DWORD n = 0;
  while (ReadFile(h, block, sizeof block, &n, nullptr) && n > 0) bytes.insert(bytes.end(), block, block + n);
  CloseHandle(h);
  return bytes;
}

void drawWindow(BYTE attr) {
  cfgFillBox(0, 0, 32, CFG_COLS - 1, attr);
  cfgFillBox(33, 0, 33, CFG_COLS - 1, CFG_PLAIN);
  cfgDrawHorizontalEdge(0, 0, CFG_COLS, 218, 191, attr);
  cfgDrawHorizontalEdge(32, 0, CFG_COLS, 192, 217, attr);
  for (int row = 1; row <= 31; ++row) {
    cfgPutText(row, 0, "\xB0", attr);
    cfgPutText(row, 79, "\xB3", attr);
  }
  cfgPutLabels(33, {{1, "Home", CFG_BRIGHT},
                    {6, "Configuration overview", CFG_PLAIN},
                    {30, "Up/Down/PgUp/PgDn", CFG_BRIGHT},
                    {32, "/", CFG_PLAIN},
                    {37, "/", CFG_PLAIN},
                    {42, "/", CFG_PLAIN},
                    {48, "Navigate help", CFG_PLAIN},
                    {69, "Esc", CFG_BRIGHT},
                    {73, "Cancel", CFG_PLAIN}});
}

}  // namespace

CfgHelpIndex cfgHelpIndex(std::span<const BYTE> file) {
  CfgHelpIndex index;
  bool inChapter = false;
  size_t bom = file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF ? 3 : 0;
  for (size_t at = bom; at < file.size();) {
    const BYTE* lf = static_cast<const BYTE*>(std::memchr(file.data() + at, '\n', file.size() - at));
    size_t next = lf ? size_t(lf - file.data()) + 1 : file.size();
    if (startsWith(file, at, " 3.7 C") && !inChapter) {
      index.sections[0] = DWORD(at);
      inChapter = true;
    } else if (inChapter && startsWith(file, at, " 3.8 T")) {
      index.end = DWORD(at);
      break;
    } else if (inChapter && startsWith(file, at, " 3.7.") && at + 8 <= file.size() && file[at + 6] == ' ' &&
               file[at + 7] == 'C' && file[at + 5] >= '1' && file[at + 5] <= '8') {
      index.sections[file[at + 5] - '0'] = DWORD(at);
    }
    if (inChapter) ++index.lines;
    at = next;
  }
  return index;
}

bool cfgHelpIsContinuation(const std::string& line, int indent) {
  for (char c : line)
    if (BYTE(c) >= 176 && BYTE(c) <= 223) return false;
  if (int(line.size()) <= indent || line[size_t(indent)] == ' ') return false;
  return line.find("   ", size_t(indent)) == std::string::npos;
}

void CfgHelpReflow::emit(const std::string& line) {
  if (out_.size() < limit_) out_.push_back(line.substr(0, 78));
}

void CfgHelpReflow::flush() {
  if (pendingIndent_ < 0) return;
  emit(std::string(size_t(pendingIndent_), ' ') + pending_);
  pending_.clear();
  pendingIndent_ = -1;
}

void CfgHelpReflow::add(const std::string& source, const std::string* next) {
  std::string line = source.substr(0, 511);
  int indent = indentOf(line);
  std::string work;
  if (pendingIndent_ >= 0 && indent == pendingIndent_ && cfgHelpIsContinuation(line, indent)) {
    char last = pending_.empty() ? ' ' : pending_.back();
    bool sentence = last == '.' || last == '!' || last == '?';
    work = std::string(size_t(indent), ' ') + pending_ + (sentence ? "  " : " ") + line.substr(size_t(indent));
    pending_.clear();
    pendingIndent_ = -1;
  } else {
    flush();
    work = line;
  }
  int nextIndent = next ? indentOf(*next) : 0;
  // The carried rest is indented by at most half a line, so that every pass shortens it: a line
  // indented past the wrap column would otherwise be carried unchanged for ever.
  int hang = std::min(next && !next->empty() && nextIndent > indent && nextIndent <= 37 ? nextIndent : indent, 37);
  for (;;) {
    if (work.size() <= kWrap) {
      emit(work);
      return;
    }
    size_t cut = kWrap;
    for (size_t i = kWrap; i > size_t(hang + 1); --i) {
      if (work[i] == ' ') {
        cut = i;
        break;
      }
    }
    std::string head = work.substr(0, cut);
    head.erase(head.find_last_not_of(' ') + 1);
    emit(head);
    std::string rest = work.substr(cut);
    rest.erase(0, rest.find_first_not_of(' ') == std::string::npos ? rest.size() : rest.find_first_not_of(' '));
    if (rest.empty()) return;
    if (next && nextIndent == hang && cfgHelpIsContinuation(*next, hang)) {
      pending_ = rest.substr(0, 255);
      pendingIndent_ = hang;
      return;
    }
    work = std::string(size_t(hang), ' ') + rest;
  }
}

CfgHelpText cfgHelpText(std::span<const BYTE> file, int section) {
  CfgHelpIndex index = cfgHelpIndex(file);
  CfgHelpText text;
  if (!index.end) return text;
  bool utf8 = file.size() >= 3 && file[0] == 0xEF && file[1] == 0xBB && file[2] == 0xBF;
  // Source lines end at CR (an LF after it is skipped) or at a lone LF.
  std::vector<std::string> lines;
  std::vector<DWORD> starts;
  for (size_t at = index.sections[0]; at < index.end;) {
    size_t stop = at;
    while (stop < index.end && file[stop] != '\r' && file[stop] != '\n') ++stop;
    std::string line(reinterpret_cast<const char*>(file.data()) + at, std::min<size_t>(stop - at, 255));
    lines.push_back(utf8 ? oemOfUtf8(line) : line);
    starts.push_back(DWORD(at));
    at = stop;
    if (at < index.end && file[at] == '\r') ++at;
    if (at < index.end && file[at] == '\n') ++at;
  }
  CfgHelpReflow reflow(3 * lines.size() + 33);
  DWORD sectionStart = section >= 1 && section <= 8 ? index.sections[section] : 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (sectionStart && starts[i] == sectionStart) {
      reflow.flush();
      text.first = int(reflow.lines().size());
    }
    reflow.add(lines[i], i + 1 < lines.size() ? &lines[i + 1] : nullptr);
  }
  reflow.flush();
  text.lines = reflow.lines();
  return text;
}

void cfgShowHelp(int section) {
  bool ok = false;
  std::vector<BYTE> file = readFile(gCfg.homeDir + u"QDR.HLP", &ok);
  if (!ok) return;
  CfgHelpText text = cfgHelpText(file, section);
  if (text.lines.empty()) return;
  CfgRect screen = cfgSaveScreen();
  BYTE attr = gCfg.colors[COLOR_HISTORY];
  drawWindow(attr);
  int total = int(text.lines.size());
  int last = std::max(0, total - kPage);
  int first = text.first;
  for (;;) {
    for (int row = 0; row < 31; ++row) {
      std::string line = first + row < total ? text.lines[size_t(first + row)] : "";
      line.resize(78, ' ');
      cfgPutText(row + 1, 1, line, attr);
    }
    CFGKEY key = cfgGetKeyUpper(true);
    if (key == cfgkey::Enter || key == cfgkey::Esc || key == cfgkey::F1) break;
    if (key == cfgkey::Up) first = std::max(0, first - 1);
    if (key == cfgkey::Down) first = std::min(last, first + 1);
    if (key == cfgkey::PgUp) first = std::max(0, first - kPage);
    if (key == cfgkey::PgDn) first = std::min(last, first + kPage);
    if (key == cfgkey::Home) first = 0;
    if (key == cfgkey::End) first = last;
  }
  cfgRestoreRect(screen);
}
