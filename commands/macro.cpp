// The macro language's key names, the macro loader and the "MACRO:" prompt.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "commands/macros.h"
#include "core/model.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "platform/codepage.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/edit.h"
#include "ui/history.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "core/filelist.h"

const KEYNAME KeyNameTable[kKeyNameCount + 1] = {
    {0x9, "TAB"}, {0x209, "BTAB"}, {0x209, "SH_TAB"}, {0x409, "CTRL_TAB"}, {0x609, "CTRL_BTAB"},
    {0x1B, "ESC"}, {0x21B, "SH_ESC"}, {0x8, "BKSP"}, {0x208, "SH_BKSP"}, {0x420, "CTRL_SPACE"}, {0x408, "CTRL_BKSP"},
    {0xD, "RET"}, {0xD, "ENTER"}, {0x40D, "CTRL_ENTER"}, {0x40D, "CTRL_RET"}, {0x20D, "SH_ENTER"}, {0x20D, "SH_RET"},
    {0x41C, "CTRL_BKSL"}, {0x8DC, "ALT_BKSL"}, {0x8BA, "ALT_SEMI"},
    {0x841, "ALT_A"}, {0x842, "ALT_B"}, {0x843, "ALT_C"}, {0x844, "ALT_D"}, {0x845, "ALT_E"}, {0x846, "ALT_F"},
    {0x847, "ALT_G"}, {0x848, "ALT_H"}, {0x849, "ALT_I"}, {0x84A, "ALT_J"}, {0x84B, "ALT_K"}, {0x84C, "ALT_L"},
    {0x84D, "ALT_M"}, {0x84E, "ALT_N"}, {0x84F, "ALT_O"}, {0x850, "ALT_P"}, {0x851, "ALT_Q"}, {0x852, "ALT_R"},
    {0x853, "ALT_S"}, {0x854, "ALT_T"}, {0x855, "ALT_U"}, {0x856, "ALT_V"}, {0x857, "ALT_W"}, {0x858, "ALT_X"},
    {0x859, "ALT_Y"}, {0x85A, "ALT_Z"},
    {0x441, "CTRL_A"}, {0x442, "CTRL_B"}, {0x443, "CTRL_C"}, {0x444, "CTRL_D"}, {0x445, "CTRL_E"}, {0x446, "CTRL_F"},
    {0x447, "CTRL_G"}, {0x448, "CTRL_H"}, {0x449, "CTRL_I"}, {0x44A, "CTRL_J"}, {0x44B, "CTRL_K"}, {0x44C, "CTRL_L"},
    {0x44D, "CTRL_M"}, {0x44E, "CTRL_N"}, {0x44F, "CTRL_O"}, {0x450, "CTRL_P"}, {0x451, "CTRL_Q"}, {0x452, "CTRL_R"},
    {0x453, "CTRL_S"}, {0x454, "CTRL_T"}, {0x455, "CTRL_U"}, {0x456, "CTRL_V"}, {0x457, "CTRL_W"}, {0x458, "CTRL_X"},
    {0x459, "CTRL_Y"}, {0x45A, "CTRL_Z"},
    {0x170, "F1"}, {0x171, "F2"}, {0x172, "F3"}, {0x173, "F4"}, {0x174, "F5"}, {0x175, "F6"}, {0x176, "F7"},
    {0x177, "F8"}, {0x178, "F9"}, {0x179, "F10"}, {0x17A, "F11"}, {0x17B, "F12"},
    {0x270, "SH_F1"}, {0x271, "SH_F2"}, {0x272, "SH_F3"}, {0x273, "SH_F4"}, {0x274, "SH_F5"}, {0x275, "SH_F6"},
    {0x276, "SH_F7"}, {0x277, "SH_F8"}, {0x278, "SH_F9"}, {0x279, "SH_F10"}, {0x27A, "SH_F11"}, {0x27B, "SH_F12"},
    {0x470, "CTRL_F1"}, {0x471, "CTRL_F2"}, {0x472, "CTRL_F3"}, {0x473, "CTRL_F4"}, {0x474, "CTRL_F5"},
    {0x475, "CTRL_F6"}, {0x476, "CTRL_F7"}, {0x477, "CTRL_F8"}, {0x478, "CTRL_F9"}, {0x479, "CTRL_F10"},
    {0x47A, "CTRL_F11"}, {0x47B, "CTRL_F12"},
    {0x870, "ALT_F1"}, {0x871, "ALT_F2"}, {0x872, "ALT_F3"}, {0x873, "ALT_F4"}, {0x874, "ALT_F5"}, {0x875, "ALT_F6"},
    {0x876, "ALT_F7"}, {0x877, "ALT_F8"}, {0x878, "ALT_F9"}, {0x879, "ALT_F10"}, {0x87A, "ALT_F11"},
    {0x87B, "ALT_F12"},
    {0x121, "PGUP"}, {0x122, "PGDN"}, {0x123, "END"}, {0x124, "HOME"}, {0x125, "LEFT"}, {0x126, "UP"},
    {0x127, "RIGHT"}, {0x128, "DOWN"},
    {0x12D, "INS"}, {0x32D, "SH_INS"}, {0x22D, "SH_NUM_INS"}, {0x12E, "DEL"}, {0x32E, "SH_DEL"}, {0x42E, "CTRL_DEL"},
    {0x321, "SH_PGUP"}, {0x322, "SH_PGDN"}, {0x323, "SH_END"}, {0x324, "SH_HOME"}, {0x326, "SH_UP"},
    {0x325, "SH_LEFT"}, {0x327, "SH_RIGHT"}, {0x328, "SH_DOWN"},
    {0x425, "CTRL_LEFT"}, {0x427, "CTRL_RIGHT"}, {0x42D, "CTRL_INS"},
    {0x824, "ALT_HOME"}, {0x825, "ALT_LEFT"}, {0x827, "ALT_RIGHT"}, {0x826, "ALT_UP"}, {0x828, "ALT_DOWN"},
    {0x426, "CTRL_UP"}, {0x428, "CTRL_DOWN"}, {0x421, "CTRL_PGUP"}, {0x422, "CTRL_PGDN"}, {0x424, "CTRL_HOME"},
    {0x423, "CTRL_END"},
    {0x627, "CTRL_SH_RIGHT"}, {0x625, "CTRL_SH_LEFT"},
    {0x430, "CTRL_0"}, {0x431, "CTRL_1"}, {0x432, "CTRL_2"}, {0x433, "CTRL_3"}, {0x434, "CTRL_4"}, {0x435, "CTRL_5"},
    {0x436, "CTRL_6"}, {0x437, "CTRL_7"}, {0x438, "CTRL_8"}, {0x439, "CTRL_9"},
    {0x830, "ALT_0"}, {0x831, "ALT_1"}, {0x832, "ALT_2"}, {0x833, "ALT_3"}, {0x834, "ALT_4"}, {0x835, "ALT_5"},
    {0x836, "ALT_6"}, {0x837, "ALT_7"}, {0x838, "ALT_8"}, {0x839, "ALT_9"},
    {0x26D, "SH_NUM-"}, {0x4DB, "CTRL_["}, {0x4DD, "CTRL_]"},
    {SPLIT, "SPLIT"}, {UNSPLIT, "UNSPLIT"}, {DMODE, "DMODE"}, {FMODE, "FMODE"}, {ASCEND, "ASCEND"},
    {DESCEND, "DESCEND"},
    {0x20, "SPACE"}, {0x2C, "COMMA"}, {0x3B, "SEMI"}, {0x22, "QUOTE"},
    {0x12B, "NUM+"}, {0x10C, "NUM5"},
    {0x223, "SH_NUM1"}, {0x228, "SH_NUM2"}, {0x222, "SH_NUM3"}, {0x225, "SH_NUM4"}, {0x20C, "SH_NUM5"},
    {0x227, "SH_NUM6"}, {0x224, "SH_NUM7"}, {0x226, "SH_NUM8"}, {0x221, "SH_NUM9"},
    {0x8BE, "ALT_."}, {0x8DB, "ALT_["}, {0x8DD, "ALT_]"}, {0x651, "CTRL_SH_Q"},
    {STOP_IF_DW, "STOP_IF_DW"}, {STOP_IF_FW, "STOP_IF_FW"}, {STOP_IF_MATCH, "STOP_IF_MATCH"},
    {STOP_IF_NOMATCH, "STOP_IF_NOMATCH"}, {STOP_IF_TAGS, "STOP_IF_TAGS"}, {STOP_IF_NOTAGS, "STOP_IF_NOTAGS"},
    {STOP_IF_SPLIT, "STOP_IF_SPLIT"}, {STOP_IF_UNSPLIT, "STOP_IF_UNSPLIT"}, {STOP_IF_DMODE, "STOP_IF_DMODE"},
    {STOP_IF_FMODE, "STOP_IF_FMODE"}, {STOP_IF_NOT_VIEWER, "STOP_IF_NOT_VIEWER"},
    {STOP_ON_ERROR, "STOP_ON_ERROR"}, {STOP_ON_HOME, "STOP_ON_HOME"}, {STOP_ON_END, "STOP_ON_END"},
    {WHILE_NOT_ERROR, "WHILE_NOT_ERROR"}, {WHILE_NOT_HOME, "WHILE_NOT_HOME"}, {WHILE_NOT_END, "WHILE_NOT_END"},
    {PAUSE, "PAUSE"}, {SLEEP, "SLEEP"}, {BEEP, "BEEP"},
    {-1, "STOP"},
    {0, nullptr},
};

namespace {

// The part of a name or token before its first '_' (the whole text without one).
template <class Text>
Text macroNameHead(Text text) {
  return text.substr(0, std::min(text.find('_'), text.size()));
}

// The recorder writes these codes as other names than the table's first, or as no name.
struct RECORDERNAME {
  KEYCODE first;
  KEYCODE last;
  const char* name;  // null: no name
};
constexpr RECORDERNAME kRecorderNames[] = {
    {0x20D, 0x20D, "SH_RET"},    {0x40D, 0x40D, "CTRL_RET"},  {0x221, 0x221, "SH_PGUP"},   {0x222, 0x222, "SH_PGDN"},
    {0x881, 0x881, "ALT_BKSL"},  {0x8DC, 0x8DC, "ALT_BKSL"},  {0x12B, 0x12B, nullptr},     {0x20C, 0x20C, nullptr},
    {0x223, 0x228, nullptr},     {0x321, 0x322, nullptr},     {0x609, 0x609, nullptr},     {DESCEND, ASCEND, nullptr},
    {DMODE, FMODE, nullptr},     {STOP_IF_DW, BEEP, nullptr},
};

}  // namespace

KEYCODE KeyNameToCode(std::u16string_view token) {
  if (token.empty() || token.size() > 32) return 0;
  std::string ascii;
  for (WCHAR c : token) {
    if (c > 0x7E) return 0;
    ascii += char(c);
  }
  const std::string_view head = macroNameHead(std::string_view(ascii));
  for (const KEYNAME* row = KeyNameTable; row->name; ++row) {
    const std::string_view name(row->name);
    if (name.size() != ascii.size() || macroNameHead(name) != head) continue;
    if (std::equal(name.begin(), name.end(), ascii.begin(),
                   [](char a, char b) { return (a >= 'a' && a <= 'z' ? a - 0x20 : a) == (b >= 'a' && b <= 'z' ? b - 0x20 : b); }))
      return row->code;
  }
  return 0;
}

std::string_view RecorderKeyName(KEYCODE key, DWORD flags, bool* isName) {
  static const std::string kCharNames = [] {
    std::string all;
    for (int c = 0; c < 0x100; ++c) appendUtf8(all, char32_t(c));
    return all;
  }();
  *isName = true;
  if (key == u'+') {
    if (flags & 0x100) return "NUM+";
    return "+";
  }
  for (const RECORDERNAME& r : kRecorderNames)
    if (key >= r.first && key <= r.last) {
      if (r.name) return r.name;
      *isName = false;
      return "STOP";
    }
  for (const KEYNAME* row = KeyNameTable; row->name; ++row)
    if (row->code == key) return row->name;
  *isName = false;
  if (key < 0x15 || key < 0) return "";
  if (key >= 0x100) return "STOP";
  // The character's UTF-8 bytes: one below 0x80, two from there.
  const size_t at = key < 0x80 ? size_t(key) : 0x80 + size_t(key - 0x80) * 2;
  return std::string_view(kCharNames).substr(at, key < 0x80 ? 1 : 2);
}

void RecorderWriteKey(std::string* out, KEYCODE key, DWORD flags, bool typedText, RECORDERSTATE* state) {
  bool isName = false;
  std::string name;
  if (typedText && key > 0xFF && key <= 0xFFFF)
    name = wideToUtf8(std::u16string(1, WCHAR(key)));
  else
    name = std::string(RecorderKeyName(key, flags, &isName));
  if (!state->separated && isName) *out += ',';
  const bool separated = isName || state->lastName;
  *out += name;
  if (separated) *out += ',';
  state->separated = separated;
  state->lastName = isName;
}

namespace {

constexpr size_t kMacroFileNameChars = 259;
// Tokens longer than this are no key names; they are typed as their characters.
constexpr size_t kMacroTokenChars = 255;

// The text a macro is parsed from: a typed text whole, or a macro file's lines, read only as far
// as the parser asks. A file is read up to the size it had when it was opened (a file that grows
// meanwhile is not followed).
class MacroSource {
 public:
  explicit MacroSource(std::u16string_view text) : text_(text) {}
  MacroSource(HANDLE file, ULONGLONG size) : file_(file), left_(size) {}
  MacroSource(const MacroSource&) = delete;
  MacroSource& operator=(const MacroSource&) = delete;
  ~MacroSource() {
    if (file_ != INVALID_HANDLE_VALUE) (void)qioCloseHandle(file_);
  }

  // The character at `i`, reading on as needed; 0 past the end.
  WCHAR at(size_t i) {
    while (i >= text_.size() && readLine()) {
    }
    return i < text_.size() ? text_[i] : 0;
  }
  // Whether the source holds any text (a file of comments holds none).
  bool empty() { return at(0) == 0; }

 private:
  // Appends the next line that is no comment: ',' ends it unless it ends so already. False at
  // the end of the file.
  bool readLine() {
    std::string line;
    for (;;) {
      if (!nextLine(&line)) return false;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      line.resize(std::min(line.find('\0'), line.size()));
      if (first_ && line.compare(0, 3, "\xEF\xBB\xBF") == 0) line.erase(0, 3);
      first_ = false;
      const size_t lead = line.find_first_not_of(" \t");
      if (lead != std::string::npos && line[lead] == ';') continue;
      std::u16string wide;
      if (!utf8ToWideChecked(line, wide)) {
        wide.assign(line.size(), 0);
        int n = MultiByteToWideChar(437, 0, line.data(), int(line.size()), wide.data(), int(wide.size()));
        wide.resize(size_t(std::max(n, 0)));
      }
      text_ += wide;
      if (!text_.empty() && text_.back() != u',') text_ += u',';
      return true;
    }
  }
  // The bytes up to the next LF (dropped), or to the end of what is read; false when nothing is
  // left.
  bool nextLine(std::string* line) {
    line->clear();
    for (;;) {
      const size_t lf = pending_.find('\n', scanned_);
      if (lf != std::string::npos) {
        line->assign(pending_, 0, lf);
        pending_.erase(0, lf + 1);
        scanned_ = 0;
        return true;
      }
      scanned_ = pending_.size();
      char chunk[16384];
      DWORD got = 0;
      const DWORD want = DWORD(std::min<ULONGLONG>(left_, sizeof chunk));
      if (file_ == INVALID_HANDLE_VALUE || want == 0 || !ReadFile(file_, chunk, want, &got, nullptr) || got == 0) {
        if (pending_.empty()) return false;
        line->swap(pending_);
        pending_.clear();
        scanned_ = 0;
        return true;
      }
      left_ -= got;
      pending_.append(chunk, got);
    }
  }

  std::u16string text_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  ULONGLONG left_ = 0;
  std::string pending_;
  size_t scanned_ = 0;
  bool first_ = true;
};

// Whether a double quote at i - 1 has a partner before the next "RET".
bool macroQuotePaired(MacroSource& src, size_t i) {
  for (;; ++i) {
    const WCHAR c = src.at(i);
    if (c == 0) return false;
    if (c == u'"') return true;
    if (c == u'R' && src.at(i + 1) == u'E' && src.at(i + 2) == u'T') return false;
  }
}

// Parses the source into keys (first key first). Sets *full when the queue's capacity ended it.
std::vector<KEYCODE> macroParse(MacroSource& src, bool* full) {
  std::vector<KEYCODE> keys;
  std::u16string token;
  *full = false;
  // Queues the ended token; false when parsing ends with it.
  auto endToken = [&]() {
    if (token.empty()) return true;
    const KEYCODE code = token.size() <= kMacroTokenChars ? KeyNameToCode(token) : 0;
    if (code == -1) return false;
    if (code) {
      keys.push_back(code);
    } else {
      for (WCHAR c : token)
        if (keys.size() < size_t(kMacroKeyCapacity)) keys.push_back(c | KEY_TYPED_TEXT);
    }
    token.clear();
    if (keys.size() >= size_t(kMacroKeyCapacity)) {
      *full = true;
      return false;
    }
    return true;
  };
  bool quoted = false;
  for (size_t i = 0;; ++i) {
    const WCHAR c = src.at(i);
    if (c == 0) break;
    if (c == u',' && !quoted) {
      if (!endToken()) return keys;
      continue;
    }
    if (c == u'"') quoted = quoted ? false : macroQuotePaired(src, i + 1);
    token += c;
    if (token == u"STOP" && src.at(i + 1) != u'_') return keys;
  }
  endToken();
  return keys;
}

// The file a "@name" macro names: the name with ".qtm" when its last part has no '.', looked up
// as a data file (the current tree folder, the data folder and the program's) when it has no
// folder part, else as a typed path. Null when it is too long or not found.
const WCHAR* macroFilePath(std::u16string name, WCHAR* resolved) {
  if (!name.empty() && name[0] == u'"') {
    name.erase(0, 1);
    const size_t close = name.find(u'"');
    if (close != std::u16string::npos) name.resize(close);
  }
  const size_t slash = name.find_last_of(u"\\/");
  const size_t last = slash == std::u16string::npos ? 0 : slash + 1;
  if (name.find(u'.', last) == std::u16string::npos) name += u".qtm";
  if (name.empty() || name.size() > kMacroFileNameChars) return nullptr;
  if (name.find_first_of(u"\\/:") == std::u16string::npos) return qioLocateDataFile(name.c_str());
  ResolveTypedPath(resolved, name.c_str());
  return resolved[0] ? qioLocateDataFile(resolved) : nullptr;
}

}  // namespace

int LoadMacro(const WCHAR* text) {
  if (!text || !text[0]) return 0;
  bool file = text[0] == u'@';
  HANDLE h = INVALID_HANDLE_VALUE;
  LARGE_INTEGER size{};
  if (file) {
    WCHAR resolved[QDR_MAX_PATH + 1] = {0};
    const WCHAR* path = macroFilePath(text + 1, resolved);
    // Only a regular file is opened: a pipe or a device would block the program.
    if (path) h = qioCreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
    if (h != INVALID_HANDLE_VALUE && !qioGetFileSizeEx(h, &size)) {
      (void)qioCloseHandle(h);
      h = INVALID_HANDLE_VALUE;
    }
    if (h == INVALID_HANDLE_VALUE) {
      ShowErrorText(0, "Unable to open macro file");
      return -1;
    }
  }
  MacroSource src = file ? MacroSource(h, ULONGLONG(size.QuadPart)) : MacroSource(text);
  if (src.empty()) return 0;
  bool full = false;
  std::vector<KEYCODE> keys = macroParse(src, &full);
  if (full) ShowErrorText(0, "Macro buffer full - truncated");
  kbdQueueMacro(keys);
  if (file && keys.empty()) ShowErrorText(0, "No macro commands read from file");
  return int(keys.size());
}

namespace {

constexpr WORD kMacroHelpTopic = 16;
constexpr int kMacroFieldChars = 259;

// What the prompt offers: "@" and the cursor entry's name when it is a .qtm file, else (with the
// option to offer the last answer) the newest history entry, else nothing.
std::u16string macroPreset() {
  const LONG cursor = gaPane[gUi.pane].nCursor;
  if (gView.list && cursor >= 0 && cursor < gView.count) {
    const ENTRYHEAD* entry = gView.list->apEntries[cursor];
    WCHAR name[PATH_BUFFER_CHARS] = {0};
    if (gaUiPane[gUi.pane].viewMode == VIEW_DIRECTORY)
      GetEntryDisplayName(name, entry);
    else if (!GetEntryPathStatic(name, entry))
      name[0] = 0;
    const std::u16string_view shown(name);
    if (shown.size() >= 3) {
      std::u16string ext(shown.substr(shown.size() - 3));
      for (WCHAR& c : ext) c = WCHAR(towupper(c));
      if (ext == u"QTM") return u"@" + std::u16string(shown);
    }
  }
  const HISTLIST* list = histListOfKind(HIST_MACRO);
  if (gConfig.fHighlightDefault && list && list->n) return histSkipItemPrefix(list->items[0] + 1);
  return u"";
}

// A field of `chars` characters holding `text`, padded with blanks, with the editor's room.
std::vector<WCHAR> macroField(std::u16string text, size_t chars) {
  if (text.size() > chars) text.resize(chars);
  text.resize(chars, u' ');
  std::vector<WCHAR> field(text.begin(), text.end());
  field.resize(chars + 3, 0);
  return field;
}

std::u16string macroFieldText(const std::vector<WCHAR>& field) {
  std::u16string text(field.data());
  text.erase(text.find_last_not_of(u' ') + 1);
  return text;
}

// F4: the repeat count; Enter keeps the number typed (0 plays once).
void macroAskRepeat() {
  PANEFACTS facts{};
  if (gViewHooks.paneFacts) gViewHooks.paneFacts(&facts);
  const LONG proposed = facts.fList ? LONG(facts.nEntries) : (gView.pdi ? gView.pdi->nDirs + 1 : 1);
  char number[16];
  std::snprintf(number, sizeof number, "%-10ld", long(proposed));
  std::vector<WCHAR> field = macroField(utf8ToWide(number), 10);
  if (EditInputLine(gyCmd2, 72, field.data(), '0', HIST_REPEAT, 2, 0, 1, 0, kMacroHelpTopic) != KEY_ENTER) return;
  const long count = wcstol(macroFieldText(field).c_str(), nullptr, 10);
  kbdSetMacroRepeat(count > 0 ? int32_t(std::min<long>(count, INT32_MAX)) : 1);
}

}  // namespace

int MacroPrompt(int repeatLast) {
  kbdPrepareMacro();
  const HISTLIST* list = histListOfKind(HIST_MACRO);
  if (repeatLast && list && list->n) {
    const std::u16string last = histSkipItemPrefix(list->items[0] + 1);
    kbdClearQueue();
    return LoadMacro(last.c_str());
  }
  std::vector<WCHAR> field = macroField(macroPreset(), kMacroFieldChars);
  uiClearHotSpots(1);
  conPutText(gyCmd1, 0, "MACRO:", gAttrFrames);
  uiPutKeyLabel(gyCmd2, 62, 0, 2, KEY_F4, u"F4 Repeat");
  conPutText(gyMsg, 0, "Enter macro or @filename.qtm", gAttrFrames);
  conPutText(gyMsg, 15, "@", gAttrNormal);
  uiShowHistoryHints();
  for (;;) {
    conClearBox(gyCmd2, 72, gyCmd2, gxLast, gAttrFrames);
    char count[24];
    std::snprintf(count, sizeof count, "(%d)", int(gnMacroRepeat));
    conPutText(gyCmd2, 72, count, gAttrFrames);
    const KEYCODE key = EditInputLine(gyCmd1, 7, field.data(), 'x', HIST_MACRO, 2, 0, 1, EditFKey(4), kMacroHelpTopic);
    if (key == KEY_F4) {
      macroAskRepeat();
    } else if (key == KEY_ENTER) {
      kbdClearQueue();
      return LoadMacro(macroFieldText(field).c_str());
    } else if (key == KEY_ESC) {
      return 0;
    }
  }
}
