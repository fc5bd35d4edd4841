// ShowHelp and the viewer's help window.
#include "ui/help.h"

#include <algorithm>
#include <vector>

#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/screen.h"

// Opens the help file at a topic, either in the full file viewer or in a small scrolling window of
// its own. Both ways read the file's topic offsets from one shared table, which is filled the
// first time the file is read and then kept. The flag here is raised around the viewer call, so
// that a further request from inside the help view shows nothing. The small window works from the
// file's bytes, reflows one chapter and runs its own key loop until it is closed.
int gfHelpOpen = 0;
HelpTopicOffsets gHelpTopicOffsets{};

namespace {

// False means the file could not be opened. Bytes are appended, so the caller passes an empty
// vector.
bool readHelpFile(const std::u16string& path, std::vector<BYTE>* bytes) {
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BYTE block[65536];
  DWORD n = 0;
  while (ReadFile(h, block, sizeof block, &n, nullptr) && n > 0) bytes->insert(bytes->end(), block, block + n);
  (void)CloseHandle(h);
  return true;
}

// The table starts as all zeros, so two equal first entries mean that no index has been stored.
bool indexed() { return gHelpTopicOffsets[0] != gHelpTopicOffsets[1]; }

// Indexes the file unless it was; false (and told) when it cannot be read.
bool indexHelp(const std::u16string& path) {
  if (indexed()) return true;
  std::vector<BYTE> bytes;
  if (!readHelpFile(path, &bytes)) {
    std::u16string text = u"Cannot find [" + path + u"]";
    ShowErrorTextW(0, text.c_str());
    return false;
  }
  gHelpTopicOffsets = helpIndexTopics(bytes);
  return true;
}

// Draws one line of code page 437 text at column 1.
void putOemLine(WORD row, const std::string& line, size_t width) {
  // Starts as a full row of blanks, so a shorter line wipes what the previous page left there.
  std::u16string wide(width, u' ');
  for (size_t i = 0; i < width && i < line.size(); ++i) {
    char b = line[i];
    WCHAR w = u'?';
    MultiByteToWideChar(437, 0, &b, 1, &w, 1);
    wide[i] = BYTE(b) < 0x20 ? u' ' : w;
  }
  conPutTextWN(row, 1, wide.c_str(), int(width), gAttrMenu);
}

}  // namespace

HelpShape uiViewerHelpShape(size_t lineWidth) {
  // A line width of 78 gives a wrap of 77, and 77 / 2 - 1 = 37; 94 gives 93 and 45, which is
  // capped to 37.
  size_t wrap = lineWidth - 1;
  return {wrap, std::min(int(wrap / 2) - 1, 37), 0, lineWidth};
}

int ShowHelp(int topic) {
  std::u16string path = gHelpHooks.filePath();
  if (!indexHelp(path)) return 999;
  // Tested after indexing, so HELP_INDEX_ONLY fills the table and still returns 999.
  if (topic == HELP_INDEX_ONLY || gfHelpOpen || topic < 0 || topic >= kHelpTopics) return 999;
  const ScreenStateScope shown(SCREEN_VIEWER);
  uiPushHotSpots();
  gfHelpOpen = 1;
  // A topic whose heading was not found has offset 0 and so opens at the top like
  // HELP_TOPIC_START.
  gHelpHooks.viewFile(path.c_str(), topic == HELP_TOPIC_START ? 0 : gHelpTopicOffsets[size_t(topic)]);
  gfHelpOpen = 0;
  uiPopHotSpots();
  return 0;
}

void uiShowViewerHelp(const WCHAR* prefix) {
  std::u16string path = gHelpHooks.filePath();
  std::vector<BYTE> bytes;
  // Returns silently here, where ShowHelp would show an error.
  if (!readHelpFile(path, &bytes)) return;
  if (!indexed()) gHelpTopicOffsets = helpIndexTopics(bytes);
  // The chapter runs up to the next chapter's heading; if either offset is missing or they are out
  // of order, nothing is drawn.
  DWORD begin = gHelpTopicOffsets[HELP_TOPIC_VIEWER], end = gHelpTopicOffsets[HELP_TOPIC_COMPARE];
  if (!begin || end <= begin) return;
  // The start line: the first line of the chapter that begins with the prefix's six characters.
  std::string want = wideToUtf8(prefix ? prefix : u"").substr(0, 6);
  DWORD start = 0;
  if (!want.empty())
    for (DWORD at = begin; at < end;) {
      // The length test keeps the comparison inside the chapter, and only line starts are tried.
      if (at + want.size() <= end && std::equal(want.begin(), want.end(), bytes.begin() + at)) {
        start = at;
        break;
      }
      while (at < end && bytes[at] != '\n') ++at;
      ++at;
    }
  const WORD width = gnCols < 96 ? 80 : 96;
  const size_t lineWidth = width - 2;
  HelpText text = helpReflowChapter(bytes, begin, end, start, uiViewerHelpShape(lineWidth));
  if (gyFrameBottom < 6) return;
  const WORD top = 2, bottom = WORD(gyFrameBottom - 1), right = WORD(width - 1);
  CHAR_INFO* saved = conSaveRect(top, 0, bottom, right);
  conClearBox(top, 0, bottom, right, gAttrMenu);
  conDrawHLine(top, 0, width, 0xDA, 0xC4, 0xBF, gAttrMenu);
  conDrawHLine(bottom, 0, width, 0xC0, 0xC4, 0xD9, gAttrMenu);
  for (WORD row = WORD(top + 1); row < bottom; ++row) conPutTextW(row, right, u"\u2502", gAttrMenu);
  conDrawScrollTrack(WORD(top + 1), 0, bottom, gAttrMenu);
  // The rows between the borders: with gyFrameBottom 24 the bottom border is row 23, leaving rows
  // 3 to 22, which is 20.
  const int n = int(text.lines.size()), page = std::max(1, int(gyFrameBottom) - 4);
  const int last = std::max(0, n - page);
  // A start line near the end is pulled back so that the last page is full.
  int first = std::clamp(text.first, 0, last);
  for (;;) {
    for (int k = 0; k < page; ++k)
      putOemLine(WORD(top + 1 + k), first + k < n ? text.lines[size_t(first + k)] : std::string(), lineWidth);
    KEYCODE key = kbdGetKey(0, 0);
    if (key == KEY_ENTER || key == KEY_ESC || key == KEY_F1) break;
    if (key == KEY_PGUP) first = std::max(0, first - page);
    if (key == KEY_HOME) first = 0;
    if (key == KEY_PGDN) first = std::min(last, first + page);
    if (key == KEY_END) first = last;
    if (key == KEY_UP) first = std::max(0, first - 1);
    if (key == KEY_DOWN) first = std::min(last, first + 1);
  }
  // Must name the same rectangle that was saved above.
  conRestoreRect(top, 0, bottom, right, saved);
}
