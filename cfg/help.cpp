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
#include "ui/helptext.h"

namespace {

// Finds the configuration chapter in the raw bytes of the help file, has it wrapped to the
// window's width and lets the user scroll through it. cfgShowHelp drives the rest: it reads the
// file, gets the lines from cfgHelpText, which relies on the offsets cfgHelpIndex finds, and then
// draws and handles keys until the window is closed. The file is read afresh at each call, and the
// screen under the window is saved before drawing and put back at the end.
constexpr int kPage = 30;

bool startsWith(std::span<const BYTE> bytes, size_t at, const char* prefix) {
  size_t n = std::strlen(prefix);
  return at + n <= bytes.size() && std::memcmp(bytes.data() + at, prefix, n) == 0;
}

// `ok` tells whether the file could be opened; an empty file gives true and no bytes.
std::vector<BYTE> readFile(const std::u16string& path, bool* ok) {
  std::vector<BYTE> bytes;
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  *ok = h != INVALID_HANDLE_VALUE;
  if (!*ok) return bytes;
  BYTE block[65536];
  DWORD n = 0;
  while (ReadFile(h, block, sizeof block, &n, nullptr) && n > 0) bytes.insert(bytes.end(), block, block + n);
  (void)CloseHandle(h);
  return bytes;
}

void drawWindow(BYTE attr) {
  cfgFillBox(0, 0, 32, CFG_COLS - 1, attr);
  cfgFillBox(33, 0, 33, CFG_COLS - 1, CFG_PLAIN);
  cfgDrawHorizontalEdge(0, 0, CFG_COLS, 218, 191, attr);
  cfgDrawHorizontalEdge(32, 0, CFG_COLS, 192, 217, attr);
  // The side edges take columns 0 and 79 of rows 1 to 31, which leaves columns 1 to 78 for the
  // text cfgShowHelp writes.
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
  // A UTF-8 byte order mark is skipped, or a heading on the first line would not match at its
  // start.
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
      // In " 3.7.4 C" the digit is at offset 5, so the line's offset goes to sections[4].
      index.sections[file[at + 5] - '0'] = DWORD(at);
    }
    // The chapter heading counts as a line; the " 3.8 T" heading does not, as the loop has ended
    // by then.
    if (inChapter) ++index.lines;
    at = next;
  }
  return index;
}

CfgHelpText cfgHelpText(std::span<const BYTE> file, int section) {
  CfgHelpIndex index = cfgHelpIndex(file);
  CfgHelpText text;
  // The end is set only after the chapter start was seen, so it stands for both. The start cannot
  // be tested this way, because 0 is a valid offset for it.
  if (!index.end) return text;
  DWORD sectionStart = section >= 1 && section <= 8 ? index.sections[section] : 0;
  HelpText reflowed = helpReflowChapter(file, index.sections[0], index.end, sectionStart, kCfgHelpShape);
  text.lines = std::move(reflowed.lines);
  text.first = reflowed.first;
  return text;
}

void cfgShowHelp(int section) {
  bool ok = false;
  std::vector<BYTE> file = readFile(gCfg.homeDir + u"QDR.HLP", &ok);
  if (!ok) return;
  CfgHelpText text = cfgHelpText(file, section);
  if (text.lines.empty()) return;
  // Nothing is drawn before this point, so the early returns leave the screen untouched.
  CfgRect screen = cfgSaveScreen();
  BYTE attr = gCfg.colors[COLOR_HISTORY];
  drawWindow(attr);
  int total = int(text.lines.size());
  int last = std::max(0, total - kPage);
  int first = text.first;
  for (;;) {
    for (int row = 0; row < 31; ++row) {
      std::string line = first + row < total ? text.lines[size_t(first + row)] : "";
      // Padding to 78 blanks out what the previous scroll position left on the row.
      line.resize(78, ' ');
      cfgPutText(row + 1, 1, line, attr);
    }
    CFGKEY key = cfgGetKeyUpper(true);
    if (key == cfgkey::Enter || key == cfgkey::Esc || key == cfgkey::F1) break;
    if (key == cfgkey::Up) first = std::max(0, first - 1);
    if (key == cfgkey::Down) first = std::min(last, first + 1);
    // The window has 31 text rows but a page is 30 lines, so a full page move keeps one line in
    // view.
    if (key == cfgkey::PgUp) first = std::max(0, first - kPage);
    if (key == cfgkey::PgDn) first = std::min(last, first + kPage);
    if (key == cfgkey::Home) first = 0;
    if (key == cfgkey::End) first = last;
  }
  cfgRestoreRect(screen);
}
