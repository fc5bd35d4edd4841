#include "platform/keydecode.h"

#include "platform/wstr.h"

#include <algorithm>
#include <utility>

namespace {

constexpr size_t kCsiLimit = 4 * 1024;
constexpr size_t kStringLimit = 1024 * 1024;
constexpr size_t kPasteLimit = 16 * 1024 * 1024;
constexpr std::string_view kPasteEnd = "\x1b[201~";

// The right Shift key has no bit of its own in the control-key state; the decoder keeps it here.
constexpr DWORD kRightShift = 0x10000;
constexpr DWORD kShiftSides = SHIFT_PRESSED | kRightShift;
constexpr DWORD kCtrlSides = LEFT_CTRL_PRESSED | RIGHT_CTRL_PRESSED;
constexpr DWORD kAltSides = LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED;

DWORD stateOfSides(DWORD sides) {
  return (sides & (kCtrlSides | kAltSides)) | ((sides & kShiftSides) ? SHIFT_PRESSED : 0);
}

// The modifiers VkKeyScanW's shift byte asks for, as control-key state.
DWORD stateOfShiftByte(int shiftByte) {
  return ((shiftByte & 1) ? SHIFT_PRESSED : 0) | ((shiftByte & 2) ? LEFT_CTRL_PRESSED : 0) |
         ((shiftByte & 4) ? LEFT_ALT_PRESSED : 0);
}

bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isTextCode(int cp) {
  return cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0) && !(cp >= 0xD800 && cp < 0xE000) &&
         cp <= 0x10FFFF;
}

// The US key that types a character code (kitty and modifyOtherKeys key codes): Backspace, Tab,
// Enter and Esc by their codes, printable ASCII through the layout. `shift` is set for a symbol
// that needs Shift; letters are taken by their key whatever their case.
bool usKeyOfCode(int code, BYTE* vk, DWORD* shift) {
  *shift = 0;
  switch (code) {
    case 8:
    case 127: *vk = VK_BACK; return true;
    case 9: *vk = VK_TAB; return true;
    case 13: *vk = VK_RETURN; return true;
    case 27: *vk = VK_ESCAPE; return true;
    default: break;
  }
  if (code < 0x20 || code > 0x7E) return false;
  SHORT scan = VkKeyScanW(static_cast<WCHAR>(code));
  *vk = static_cast<BYTE>(scan & 0xFF);
  if (!isLetter(code)) *shift = stateOfShiftByte(scan >> 8) & SHIFT_PRESSED;
  return true;
}

struct FunctionalKey {
  int code;
  BYTE vk;
  bool enhanced;
};

// Kitty's codes for keys without a legacy encoding (keypad, locks, F13-F24, modifiers alone).
constexpr FunctionalKey kKittyKeys[] = {
    {57358, VK_CAPITAL, false}, {57359, VK_SCROLL, false},   {57360, VK_NUMLOCK, true},
    {57361, VK_SNAPSHOT, true}, {57362, VK_PAUSE, false},    {57363, VK_APPS, true},
    {57409, VK_DECIMAL, false}, {57410, VK_DIVIDE, true},    {57411, VK_MULTIPLY, false},
    {57412, VK_SUBTRACT, false}, {57413, VK_ADD, false},     {57414, VK_RETURN, true},
    {57415, VK_OEM_PLUS, false}, {57416, VK_SEPARATOR, false}, {57417, VK_LEFT, false},
    {57418, VK_RIGHT, false},   {57419, VK_UP, false},       {57420, VK_DOWN, false},
    {57421, VK_PRIOR, false},   {57422, VK_NEXT, false},     {57423, VK_HOME, false},
    {57424, VK_END, false},     {57425, VK_INSERT, false},   {57426, VK_DELETE, false},
    {57427, VK_CLEAR, false},   {57444, VK_LWIN, true},      {57450, VK_RWIN, true},
};

struct ModifierKey {
  int code;
  BYTE vk;
  DWORD side;
  bool enhanced;
  BYTE scan;
};

constexpr ModifierKey kKittyModifiers[] = {
    {57441, VK_SHIFT, SHIFT_PRESSED, false, 0x2A},         {57447, VK_SHIFT, kRightShift, false, 0x36},
    {57442, VK_CONTROL, LEFT_CTRL_PRESSED, false, 0x1D},   {57448, VK_CONTROL, RIGHT_CTRL_PRESSED, true, 0x1D},
    {57443, VK_MENU, LEFT_ALT_PRESSED, false, 0x38},       {57449, VK_MENU, RIGHT_ALT_PRESSED, true, 0x38},
};

// CSI n ~ keys; the Linux console sends 25..34 for Shift+F1..F8.
struct TildeKey {
  int number;
  BYTE vk;
  DWORD state;
};

constexpr TildeKey kTildeKeys[] = {
    {1, VK_HOME, 0},   {2, VK_INSERT, 0}, {3, VK_DELETE, 0}, {4, VK_END, 0},   {5, VK_PRIOR, 0},
    {6, VK_NEXT, 0},   {7, VK_HOME, 0},   {8, VK_END, 0},    {11, 0x70, 0},    {12, 0x71, 0},
    {13, 0x72, 0},     {14, 0x73, 0},     {15, 0x74, 0},     {17, 0x75, 0},    {18, 0x76, 0},
    {19, 0x77, 0},     {20, 0x78, 0},     {21, 0x79, 0},     {23, 0x7A, 0},    {24, 0x7B, 0},
    {25, 0x70, SHIFT_PRESSED}, {26, 0x71, SHIFT_PRESSED}, {28, 0x72, SHIFT_PRESSED},
    {29, 0x73, SHIFT_PRESSED}, {31, 0x74, SHIFT_PRESSED}, {32, 0x75, SHIFT_PRESSED},
    {33, 0x76, SHIFT_PRESSED}, {34, 0x77, SHIFT_PRESSED},
};

// The key of a CSI or SS3 final letter: cursor keys, Home/End, keypad 5, F1..F4.
BYTE letterKey(uint8_t final) {
  switch (final) {
    case 'A': return VK_UP;
    case 'B': return VK_DOWN;
    case 'C': return VK_RIGHT;
    case 'D': return VK_LEFT;
    case 'H': return VK_HOME;
    case 'F': return VK_END;
    case 'E':
    case 'G': return VK_CLEAR;
    case 'P': return 0x70;
    case 'Q': return 0x71;
    case 'R': return 0x72;
    case 'S': return 0x73;
    default: return 0;
  }
}

// rxvt's lower-case cursor finals: a..d = Up, Down, Right, Left.
BYTE rxvtArrow(uint8_t final) {
  constexpr BYTE arrows[] = {VK_UP, VK_DOWN, VK_RIGHT, VK_LEFT};
  return final >= 'a' && final <= 'd' ? arrows[final - 'a'] : 0;
}

bool isPrivateMarker(char c) { return c >= '<' && c <= '?'; }

// One hexadecimal colour component of 1 to 4 digits, scaled to 8 bits.
bool parseColourComponent(std::string_view s, int* out) {
  if (s.empty() || s.size() > 4) return false;
  unsigned v = 0;
  for (char c : s) {
    int d = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10
          : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
    if (d < 0) return false;
    v = v * 16 + static_cast<unsigned>(d);
  }
  unsigned max = (1u << (4 * s.size())) - 1;
  *out = static_cast<int>((v * 255 + max / 2) / max);
  return true;
}

// "4;n;rgb:r/g/b" -> {n, r, g, b}.
bool parseColourReply(std::string_view s, std::vector<int>* values) {
  if (s.substr(0, 2) != "4;") return false;
  s.remove_prefix(2);
  size_t semi = s.find(';');
  if (semi == 0 || semi == std::string_view::npos || semi > 3) return false;
  int index = 0;
  for (char c : s.substr(0, semi)) {
    if (c < '0' || c > '9') return false;
    index = index * 10 + (c - '0');
  }
  s.remove_prefix(semi + 1);
  if (s.substr(0, 4) != "rgb:") return false;
  s.remove_prefix(4);
  int rgb[3];
  for (int i = 0; i < 3; ++i) {
    size_t slash = i < 2 ? s.find('/') : s.size();
    if (slash == std::string_view::npos || !parseColourComponent(s.substr(0, slash), &rgb[i])) return false;
    s.remove_prefix(i < 2 ? slash + 1 : slash);
  }
  *values = {index, rgb[0], rgb[1], rgb[2]};
  return true;
}

INPUT_RECORD menuRecord(UINT id) {
  INPUT_RECORD r{};
  r.EventType = MENU_EVENT;
  r.Event.MenuEvent.dwCommandId = id;
  return r;
}

SHORT clampCoord(int v) { return static_cast<SHORT>(std::clamp(v, 0, 0x7FFF)); }

}  // namespace

// Parameters of a control sequence: up to 16 fields separated by ';', each with up to 8
// sub-values separated by ':'. An empty value is absent (-1).
struct InputDecoder::Params {
  static constexpr int kMaxParams = 16;
  static constexpr int kMaxSubs = 8;
  int value[kMaxParams][kMaxSubs];
  uint8_t subs[kMaxParams] = {};
  int count = 0;

  // False when the text holds anything but digits, ';' and ':'.
  bool parse(std::string_view s) {
    count = 0;
    if (s.empty()) return true;
    int pi = 0, si = 0;
    count = 1;
    subs[0] = 1;
    value[0][0] = -1;
    for (char c : s) {
      if (c >= '0' && c <= '9') {
        if (pi < kMaxParams && si < kMaxSubs) {
          int& v = value[pi][si];
          v = std::min((v < 0 ? 0 : v) * 10 + (c - '0'), 9999999);
        }
      } else if (c == ';') {
        ++pi;
        si = 0;
        if (pi < kMaxParams) {
          count = pi + 1;
          subs[pi] = 1;
          value[pi][0] = -1;
        }
      } else if (c == ':') {
        ++si;
        if (pi < kMaxParams && si < kMaxSubs) {
          subs[pi] = static_cast<uint8_t>(si + 1);
          value[pi][si] = -1;
        }
      } else {
        return false;
      }
    }
    return true;
  }

  int get(int i, int sub = 0, int dflt = -1) const {
    if (i >= count || sub >= subs[i] || value[i][sub] < 0) return dflt;
    return value[i][sub];
  }
};

InputDecoder::InputDecoder(KeyboardState* keyState) : keyState_(keyState) {}

void InputDecoder::feed(std::string_view bytes, uint64_t nowMs, std::vector<INPUT_RECORD>& out) {
  flushPending(nowMs, out);
  for (char c : bytes) byte(static_cast<uint8_t>(c), nowMs, out);
}

std::optional<uint64_t> InputDecoder::pendingDeadline() const {
  switch (state_) {
    case State::Ground:
      if (utf8Len_ == 0) return std::nullopt;
      return lastByteMs_ + kSequenceTimeoutMs;
    case State::Esc:
    case State::CsiEntry: return lastByteMs_ + escTimeoutMs_;
    case State::Ss3: return lastByteMs_ + (seq_.empty() ? escTimeoutMs_ : kSequenceTimeoutMs);
    default: return lastByteMs_ + kSequenceTimeoutMs;
  }
}

void InputDecoder::flushPending(uint64_t nowMs, std::vector<INPUT_RECORD>& out) {
  std::optional<uint64_t> deadline = pendingDeadline();
  if (!deadline || nowMs < *deadline) return;
  State was = state_;
  state_ = State::Ground;
  switch (was) {
    case State::Ground: utf8Flush(out, false); break;
    case State::Esc: legacyKey(VK_ESCAPE, false, 0, out); break;
    case State::CsiEntry:
      alt_ = true;
      ground('[', out);
      break;
    case State::Ss3:
      if (seq_.empty()) {
        alt_ = true;
        ground('O', out);
      }
      break;
    case State::Paste:
      state_ = State::Paste;
      for (uint8_t i = 0; i < pasteMatch_; ++i) pasteText(static_cast<uint8_t>(kPasteEnd[i]), out);
      endPaste(out);
      break;
    default: break;  // an unfinished sequence is dropped
  }
}

void InputDecoder::byte(uint8_t b, uint64_t nowMs, std::vector<INPUT_RECORD>& out) {
  lastByteMs_ = nowMs;
  switch (state_) {
    case State::Ground: ground(b, out); break;
    case State::Esc: escape(b, out); break;
    case State::CsiEntry:
      if (b == '[') {
        state_ = State::LinuxFn;
      } else if (b == 'M') {
        state_ = State::X10Mouse;
      } else if (b >= 0x20 && b <= 0x7E) {
        state_ = State::Csi;
        csiByte(b, nowMs, out);
      } else {
        // ESC [ and something that cannot continue a sequence: the user typed Alt+[.
        state_ = State::Ground;
        alt_ = true;
        ground('[', out);
        byte(b, nowMs, out);
      }
      break;
    case State::Csi: csiByte(b, nowMs, out); break;
    case State::Ss3: ss3Byte(b, out); break;
    case State::LinuxFn:
      if (b >= 'A' && b <= 'E') {
        state_ = State::Ground;
        modifiedKey(static_cast<BYTE>(0x70 + (b - 'A')), false, 0, 1, 1, out);
      } else {
        abandon(b, nowMs, out);
      }
      break;
    case State::X10Mouse:
      if (b < 0x20) {
        abandon(b, nowMs, out);
        break;
      }
      seq_ += static_cast<char>(b);
      if (seq_.size() == 3) {
        state_ = State::Ground;
        int button = static_cast<uint8_t>(seq_[0]) - 32;
        bool release = (button & 3) == 3 && !(button & (32 | 64));
        mouseReport(button, static_cast<uint8_t>(seq_[1]) - 32, static_cast<uint8_t>(seq_[2]) - 32, release,
                    nowMs, out);
      }
      break;
    case State::String:
    case State::StringEsc: stringByte(b, out); break;
    case State::Paste: pasteByte(b, out); break;
  }
}

void InputDecoder::abandon(uint8_t b, uint64_t nowMs, std::vector<INPUT_RECORD>& out) {
  state_ = State::Ground;
  byte(b, nowMs, out);
}

void InputDecoder::ground(uint8_t b, std::vector<INPUT_RECORD>& out) {
  if (utf8Len_ > 0 || b >= 0x80) {
    utf8Byte(b, out, false);  // an unfinished character is settled before the byte is looked at
    return;
  }
  if (b == 0x1B) {
    state_ = State::Esc;
    return;
  }
  switch (b) {
    case 0x00: legacyKey(VK_SPACE, false, LEFT_CTRL_PRESSED, out); return;
    case 0x08: legacyKey(VK_BACK, false, LEFT_CTRL_PRESSED, out); return;
    case 0x7F: legacyKey(VK_BACK, false, 0, out); return;
    default: break;
  }
  // Printable ASCII and the other control codes are the US keys that type them.
  SHORT scan = VkKeyScanW(b);
  legacyKey(static_cast<BYTE>(scan & 0xFF), false, stateOfShiftByte(scan >> 8), out);
}

void InputDecoder::escape(uint8_t b, std::vector<INPUT_RECORD>& out) {
  if (b == '[') {
    state_ = State::CsiEntry;
    seq_.clear();
    overflow_ = false;
  } else if (b == 'O') {
    state_ = State::Ss3;
    seq_.clear();
  } else if (expectReplies_ && (b == ']' || b == 'P' || b == '_')) {
    state_ = State::String;
    stringKind_ = b;
    seq_.clear();
    overflow_ = false;
  } else if (b == 0x1B) {
    legacyKey(VK_ESCAPE, false, 0, out);  // the first ESC is the Esc key; the second one waits
  } else {
    state_ = State::Ground;
    alt_ = true;
    ground(b, out);
  }
}

void InputDecoder::csiByte(uint8_t b, uint64_t nowMs, std::vector<INPUT_RECORD>& out) {
  if (b >= 0x20 && b <= 0x3F) {
    // rxvt ends Shift+key sequences with '$', which is otherwise an intermediate byte.
    if (b == '$' && (seq_.empty() || !isPrivateMarker(seq_[0]))) {
      state_ = State::Ground;
      if (!overflow_) dispatchCsi(b, nowMs, out);
      return;
    }
    if (seq_.size() < kCsiLimit) seq_ += static_cast<char>(b);
    else overflow_ = true;
  } else if (b >= 0x40 && b <= 0x7E) {
    state_ = State::Ground;
    if (!overflow_) dispatchCsi(b, nowMs, out);
  } else {
    abandon(b, nowMs, out);
  }
}

void InputDecoder::ss3Byte(uint8_t b, std::vector<INPUT_RECORD>& out) {
  if (b >= '0' && b <= '9' && seq_.size() < 8) {
    seq_ += static_cast<char>(b);
  } else if (b >= 0x40 && b <= 0x7E) {
    state_ = State::Ground;
    dispatchSs3(b, out);
  } else if (seq_.empty()) {
    // ESC O and something that cannot end a sequence: the user typed Alt+O.
    state_ = State::Ground;
    alt_ = true;
    ground('O', out);
    byte(b, lastByteMs_, out);
  } else {
    abandon(b, lastByteMs_, out);
  }
}

void InputDecoder::stringByte(uint8_t b, std::vector<INPUT_RECORD>& out) {
  if (state_ == State::StringEsc) {
    if (b == '\\') {
      state_ = State::Ground;
      if (!overflow_) dispatchString(out);
    } else {
      // Any other ESC ends the string unfinished; it starts a new sequence.
      state_ = State::Esc;
      escape(b, out);
    }
    return;
  }
  if (b == 0x07) {
    state_ = State::Ground;
    if (!overflow_) dispatchString(out);
  } else if (b == 0x1B) {
    state_ = State::StringEsc;
  } else if (b == 0x18 || b == 0x1A) {
    state_ = State::Ground;  // CAN and SUB cancel the string
  } else if (b >= 0x20) {
    if (seq_.size() < kStringLimit) seq_ += static_cast<char>(b);
    else overflow_ = true;
  }
}

// ---- UTF-8 ----

// Takes a byte ≥ 0x80, or any byte while a character is unfinished. A byte that cannot continue
// the character turns each byte taken so far into U+FFFD and is then decoded afresh.
void InputDecoder::utf8Byte(uint8_t b, std::vector<INPUT_RECORD>& out, bool paste) {
  if (utf8Len_ > 0) {
    bool ok = b >= 0x80 && b <= 0xBF;
    if (ok && utf8Len_ == 1) {
      uint8_t lead = utf8_[0];
      ok = !(lead == 0xE0 && b < 0xA0) && !(lead == 0xED && b > 0x9F) && !(lead == 0xF0 && b < 0x90) &&
           !(lead == 0xF4 && b > 0x8F);
    }
    if (ok) {
      utf8_[utf8Len_++] = b;
      if (utf8Len_ < utf8Need_) return;
      char32_t cp = utf8_[0] & (0x7F >> utf8Need_);
      for (int i = 1; i < utf8Need_; ++i) cp = (cp << 6) | (utf8_[i] & 0x3F);
      utf8Len_ = 0;
      if (paste) pasteChar(cp, out);
      else typedChar(cp, out);
      return;
    }
    utf8Flush(out, paste);
    if (paste) pasteDecode(b, out);
    else ground(b, out);
    return;
  }
  uint8_t need = (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3 : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
  if (need == 0) {
    if (paste) pasteChar(0xFFFD, out);
    else typedChar(0xFFFD, out);
    return;
  }
  utf8_[0] = b;
  utf8Len_ = 1;
  utf8Need_ = need;
}

void InputDecoder::utf8Flush(std::vector<INPUT_RECORD>& out, bool paste) {
  uint8_t n = utf8Len_;
  utf8Len_ = 0;
  for (uint8_t i = 0; i < n; ++i) {
    if (paste) pasteChar(0xFFFD, out);
    else typedChar(0xFFFD, out);
  }
}

// ---- Paste ----

void InputDecoder::beginPaste(std::vector<INPUT_RECORD>& out) {
  state_ = State::Paste;
  pasteMatch_ = 0;
  pasteCr_ = false;
  pasteBytes_ = 0;
  out.push_back(menuRecord(kPasteBeginId));
}

void InputDecoder::pasteByte(uint8_t b, std::vector<INPUT_RECORD>& out) {
  if (b == static_cast<uint8_t>(kPasteEnd[pasteMatch_])) {
    if (++pasteMatch_ == kPasteEnd.size()) endPaste(out);
    return;
  }
  // What looked like the start of the end marker was text; only ESC can start it again.
  for (uint8_t i = 0; i < pasteMatch_; ++i) pasteText(static_cast<uint8_t>(kPasteEnd[i]), out);
  pasteMatch_ = b == 0x1B ? 1 : 0;
  if (pasteMatch_ == 0) pasteText(b, out);
}

void InputDecoder::pasteText(uint8_t b, std::vector<INPUT_RECORD>& out) {
  if (pasteBytes_ >= kPasteLimit) return;
  ++pasteBytes_;
  pasteDecode(b, out);
}

void InputDecoder::pasteDecode(uint8_t b, std::vector<INPUT_RECORD>& out) {
  if (utf8Len_ > 0 || b >= 0x80) utf8Byte(b, out, true);
  else pasteChar(b, out);
}

// Pasted characters carry no key: virtual key 0 and no modifiers. CR, LF and CR LF are one Enter
// each; other control characters are dropped, so a paste can never act as a command key.
void InputDecoder::pasteChar(char32_t cp, std::vector<INPUT_RECORD>& out) {
  if (cp == '\r' || cp == '\n') {
    if (!(cp == '\n' && pasteCr_)) emitKey(VK_RETURN, false, true, 0x0D, 0, out);
    pasteCr_ = cp == '\r';
    return;
  }
  pasteCr_ = false;
  if (cp < 0x20 || cp == 0x7F) return;
  emitText(0, cp, 0, out);
}

void InputDecoder::endPaste(std::vector<INPUT_RECORD>& out) {
  pasteMatch_ = 0;
  utf8Flush(out, true);
  out.push_back(menuRecord(kPasteEndId));
  state_ = State::Ground;
}

// ---- Sequences ----

void InputDecoder::dispatchCsi(uint8_t final, uint64_t nowMs, std::vector<INPUT_RECORD>& out) {
  std::string_view body = seq_;
  char marker = 0;
  if (!body.empty() && isPrivateMarker(body[0])) {
    marker = body[0];
    body.remove_prefix(1);
  }
  size_t interAt = body.size();
  while (interAt > 0 && body[interAt - 1] >= 0x20 && body[interAt - 1] <= 0x2F) --interAt;
  std::string_view inter = body.substr(interAt);
  Params p;
  bool ok = p.parse(body.substr(0, interAt));

  if (marker == '<' && inter.empty() && (final == 'M' || final == 'm')) {
    if (ok) mouseReport(p.get(0), p.get(1), p.get(2), final == 'm', nowMs, out);
    return;
  }
  if (marker) {
    probeCsi(ok ? &p : nullptr, marker, final, inter);
    return;
  }
  if (!ok || !inter.empty()) return;

  int mods = p.get(1, 0, 1);
  int event = p.get(1, 1, 1);
  switch (final) {
    case '~': tildeKey(p, out); return;
    case 'u': codeKey(p, false, out); return;
    case 'I':
    case 'O':
      if (p.count == 0) focus(final == 'I', out);
      return;
    case 'Z':
      if (p.get(0, 0, 1) == 1) modifiedKey(VK_TAB, false, SHIFT_PRESSED, mods, event, out);
      return;
    case '$': rxvtKey(p, SHIFT_PRESSED, out); return;
    case '^': rxvtKey(p, LEFT_CTRL_PRESSED, out); return;
    case '@': rxvtKey(p, LEFT_CTRL_PRESSED | SHIFT_PRESSED, out); return;
    default: break;
  }
  if (BYTE vk = rxvtArrow(final)) {
    if (p.count == 0) modifiedKey(vk, true, SHIFT_PRESSED, 1, 1, out);
    return;
  }
  if (BYTE vk = letterKey(final)) {
    int first = p.get(0, 0, 1);
    if (first == 1) {
      modifiedKey(vk, keyIsEnhanced(vk), 0, mods, event, out);
    } else if (final == 'R' && p.count == 2) {
      // A cursor position report: row 1 would read as F3 with modifiers, which is why the
      // back end never asks for it; other rows cannot be keys.
      replies_.push_back({ProbeKind::CursorPosition, {first, p.get(1, 0, 1)}, {}});
    }
  }
}

void InputDecoder::tildeKey(const Params& p, std::vector<INPUT_RECORD>& out) {
  int n = p.get(0);
  if (n == 200) {
    beginPaste(out);
    return;
  }
  if (n == 27 && p.count >= 3) {
    codeKey(p, true, out);
    return;
  }
  for (const TildeKey& k : kTildeKeys) {
    if (k.number == n) {
      modifiedKey(k.vk, keyIsEnhanced(k.vk), k.state, p.get(1, 0, 1), p.get(1, 1, 1), out);
      return;
    }
  }
}

void InputDecoder::rxvtKey(const Params& p, DWORD state, std::vector<INPUT_RECORD>& out) {
  if (p.count != 1) return;
  for (const TildeKey& k : kTildeKeys) {
    if (k.number == p.get(0)) {
      modifiedKey(k.vk, keyIsEnhanced(k.vk), k.state | state, 1, 1, out);
      return;
    }
  }
}

void InputDecoder::dispatchSs3(uint8_t final, std::vector<INPUT_RECORD>& out) {
  int mods = seq_.empty() ? 1 : std::stoi(seq_);  // old form: ESC O 2 P is Shift+F1
  if (BYTE vk = rxvtArrow(final)) {
    modifiedKey(vk, true, LEFT_CTRL_PRESSED, mods, 1, out);
    return;
  }
  BYTE vk = letterKey(final);
  if (vk && final != 'G') modifiedKey(vk, keyIsEnhanced(vk), 0, mods, 1, out);
}

void InputDecoder::probeCsi(const Params* p, char marker, uint8_t final, std::string_view inter) {
  ProbeReply r{ProbeKind::Other, {}, {}};
  if (p && inter.empty() && marker == '?' && final == 'c') {
    r.kind = ProbeKind::DeviceAttributes;
    for (int i = 0; i < p->count; ++i) r.values.push_back(p->get(i, 0, 0));
    expectReplies_ = false;  // DA1 is always the last reply of a probe
  } else if (p && inter.empty() && marker == '?' && final == 'u') {
    r.kind = ProbeKind::KittyFlags;
    setKittyFlags(static_cast<unsigned>(p->get(0, 0, 0)));
    r.values = {static_cast<int>(kittyFlags_)};
  } else if (p && inter == "$" && marker == '?' && final == 'y') {
    r.kind = ProbeKind::ModeReport;
    r.values = {p->get(0, 0, 0), p->get(1, 0, 0)};
  } else if (p && inter.empty() && marker == '>' && final == 'm') {
    r.kind = ProbeKind::ModifyKeys;
    r.values = {p->get(0, 0, 0), p->get(1, 0, 0)};
  } else if (p && inter.empty() && marker == '?' && final == 'R') {
    r.kind = ProbeKind::CursorPosition;
    r.values = {p->get(0, 0, 1), p->get(1, 0, 1)};
  } else {
    r.text = "[" + seq_ + static_cast<char>(final);
  }
  replies_.push_back(std::move(r));
}

void InputDecoder::dispatchString(std::vector<INPUT_RECORD>& out) {
  ProbeReply r{ProbeKind::Other, {}, {}};
  if (stringKind_ == ']' && parseColourReply(seq_, &r.values)) {
    r.kind = ProbeKind::Colour;
  } else if (stringKind_ == 'P' && seq_.starts_with(">|")) {
    r.kind = ProbeKind::Version;
    r.text = seq_.substr(2);
  } else {
    r.text = static_cast<char>(stringKind_) + seq_;
  }
  replies_.push_back(std::move(r));
}

std::vector<ProbeReply> InputDecoder::takeProbeReplies() { return std::exchange(replies_, {}); }

// ---- Mouse and focus ----

void InputDecoder::mouseReport(int button, int x, int y, bool release, uint64_t nowMs,
                               std::vector<INPUT_RECORD>& out) {
  if (button < 0 || x < 1 || y < 1 || (button & 128)) return;  // malformed, or buttons 8 and up
  INPUT_RECORD r{};
  r.EventType = MOUSE_EVENT;
  MOUSE_EVENT_RECORD& m = r.Event.MouseEvent;
  m.dwMousePosition = {clampCoord(x - 1), clampCoord(y - 1)};
  m.dwControlKeyState = ((button & 4) ? SHIFT_PRESSED : 0) | ((button & 8) ? LEFT_ALT_PRESSED : 0) |
                        ((button & 16) ? LEFT_CTRL_PRESSED : 0);
  int low = button & 3;
  if (button & 64) {
    if (release) return;  // wheel "releases" carry nothing
    int delta = (low == 0 || low == 3) ? 120 : -120;  // up and right are positive
    m.dwButtonState = static_cast<DWORD>(static_cast<uint16_t>(delta)) << 16 | buttons_;
    m.dwEventFlags = low < 2 ? MOUSE_WHEELED : MOUSE_HWHEELED;
    out.push_back(r);
    return;
  }
  constexpr DWORD kButtonBits[] = {FROM_LEFT_1ST_BUTTON_PRESSED, FROM_LEFT_2ND_BUTTON_PRESSED,
                                   RIGHTMOST_BUTTON_PRESSED, 0};
  DWORD bit = kButtonBits[low];
  if (button & 32) {
    buttons_ |= bit;
    m.dwEventFlags = MOUSE_MOVED;
  } else if (release) {
    buttons_ = bit ? (buttons_ & ~bit) : 0;  // the old encoding does not say which button
  } else {
    if (!bit) return;
    buttons_ |= bit;
    bool sameClick = clickArmed_ && clickButton_ == bit && clickPos_.X == m.dwMousePosition.X &&
                     clickPos_.Y == m.dwMousePosition.Y && nowMs - clickMs_ <= kDoubleClickMs;
    if (sameClick) {
      m.dwEventFlags = DOUBLE_CLICK;
      clickArmed_ = false;  // a third click starts a new pair
    } else {
      clickArmed_ = true;
      clickButton_ = bit;
      clickPos_ = m.dwMousePosition;
      clickMs_ = nowMs;
    }
  }
  m.dwButtonState = buttons_;
  out.push_back(r);
}

void InputDecoder::focus(bool gained, std::vector<INPUT_RECORD>& out) {
  if (!gained) {
    // The releases of keys held while focus moved away (Alt+Tab) never arrive.
    releaseHeldKeys(out);
    buttons_ = 0;
    clickArmed_ = false;
  }
  INPUT_RECORD r{};
  r.EventType = FOCUS_EVENT;
  r.Event.FocusEvent.bSetFocus = gained ? TRUE : FALSE;
  out.push_back(r);
}

void InputDecoder::releaseHeldKeys(std::vector<INPUT_RECORD>& out) {
  bool report = realTracking();
  for (int enhanced = 0; enhanced < 2 && heldCount_ > 0; ++enhanced) {
    for (int vk = 0; vk < 256; ++vk) {
      if (!held_[enhanced][vk]) continue;
      noteHeld(static_cast<BYTE>(vk), enhanced, false);
      if (report) emitKey(static_cast<BYTE>(vk), enhanced, false, 0, stateOfSides(sides_) | locks_, out);
    }
  }
  for (const ModifierKey& m : kKittyModifiers) {
    if (!(sides_ & m.side)) continue;
    setModifierSides(sides_ & ~m.side);
    if (report) emitKey(m.vk, m.enhanced, false, 0, stateOfSides(sides_) | locks_, out, m.scan);
  }
}

// ---- Keys ----

bool InputDecoder::realTracking() const { return (kittyFlags_ & kKittyEventTypes) != 0; }

void InputDecoder::setKittyFlags(unsigned flags) {
  kittyFlags_ = flags;
  keyState_->setReleasesReported(realTracking());
}

DWORD InputDecoder::modifierState(int mods, DWORD* locks) const {
  int bits = mods > 1 ? mods - 1 : 0;
  DWORD state = ((bits & 1) ? SHIFT_PRESSED : 0) | ((bits & 2) ? LEFT_ALT_PRESSED : 0) |
                ((bits & 4) ? LEFT_CTRL_PRESSED : 0);
  *locks = 0;
  if (kittyFlags_) {
    // kitty: 8 super and 16 hyper have no console bit; 32 meta counts as Alt.
    if (bits & 32) state |= LEFT_ALT_PRESSED;
    *locks = ((bits & 64) ? CAPSLOCK_ON : 0) | ((bits & 128) ? NUMLOCK_ON : 0);
  } else if (bits & 8) {
    state |= LEFT_ALT_PRESSED;  // xterm's Meta
  }
  return state;
}

// The held sides of each modifier made to agree with an event's modifier field: a modifier the
// field names but no tracked side holds counts as its left key; one it does not name is up.
// Modifiers in `keep` stay as tracked.
DWORD InputDecoder::reconcileSides(DWORD field, DWORD keep) const {
  struct Kind {
    DWORD fieldBit, sides, left;
  };
  constexpr Kind kinds[] = {{SHIFT_PRESSED, kShiftSides, SHIFT_PRESSED},
                            {LEFT_CTRL_PRESSED, kCtrlSides, LEFT_CTRL_PRESSED},
                            {LEFT_ALT_PRESSED, kAltSides, LEFT_ALT_PRESSED}};
  DWORD sides = sides_;
  for (const Kind& k : kinds) {
    if (k.sides & keep) continue;
    if (!(field & k.fieldBit)) sides &= ~k.sides;
    else if (!(sides & k.sides)) sides |= k.left;
  }
  return sides;
}

// The control-key state of a key event with modifier field `field`. With key releases reported,
// it comes from the tracked sides; otherwise the event's modifiers become the held ones.
DWORD InputDecoder::keyStateFor(DWORD field, DWORD locks) {
  if (kittyFlags_) setLocks(locks);
  if (!realTracking()) {
    setModifierSides(field);
    return field | locks;
  }
  setModifierSides(reconcileSides(field, 0));
  return stateOfSides(sides_) | locks;
}

// A key from a plain byte, with Alt when an ESC came before it.
void InputDecoder::legacyKey(BYTE vk, bool enhanced, DWORD extraState, std::vector<INPUT_RECORD>& out) {
  DWORD state = extraState | (alt_ ? LEFT_ALT_PRESSED : 0);
  alt_ = false;
  emitKey(vk, enhanced, true, keyLayoutChar(vk, state), state, out);
  if (!realTracking()) setModifierSides(state);
}

void InputDecoder::typedChar(char32_t cp, std::vector<INPUT_RECORD>& out) {
  DWORD state = alt_ ? LEFT_ALT_PRESSED : 0;
  alt_ = false;
  emitText(VK_PACKET, cp, state, out);
  if (!realTracking()) setModifierSides(state);
}

// A key from a sequence with a modifier parameter (1 + bits) and a kitty event type
// (1 press, 2 repeat, 3 release).
void InputDecoder::modifiedKey(BYTE vk, bool enhanced, DWORD extraState, int mods, int event,
                               std::vector<INPUT_RECORD>& out) {
  DWORD locks = 0;
  DWORD field = modifierState(mods, &locks) | extraState;
  bool down = event != 3;
  DWORD state = keyStateFor(field, locks);
  if (realTracking()) noteHeld(vk, enhanced, down);
  emitKey(vk, enhanced, down, keyLayoutChar(vk, state), state, out);
}

// CSI code[:shifted[:base]] ; mods[:event] ; text u (kitty, and modifyOtherKeys' second format)
// or CSI 27 ; mods ; code ~ (modifyOtherKeys).
void InputDecoder::codeKey(const Params& p, bool otherKeysForm, std::vector<INPUT_RECORD>& out) {
  int code, mods, event = 1, shifted = -1, base = -1;
  if (otherKeysForm) {
    mods = p.get(1, 0, 1);
    code = p.get(2);
  } else {
    code = p.get(0);
    shifted = p.get(0, 1);
    base = p.get(0, 2);
    mods = p.get(1, 0, 1);
    event = p.get(1, 1, 1);
  }
  if (code <= 0) return;
  if (code >= 57344 && code <= 63743) {
    kittyFunctionalKey(code, mods, event, out);
    return;
  }
  BYTE vk = VK_PACKET;
  DWORD implied = 0;
  bool codeIsUsKey = usKeyOfCode(code, &vk, &implied);
  BYTE baseVk;
  DWORD baseShift;
  if (base > 0 && usKeyOfCode(base, &baseVk, &baseShift)) {
    vk = baseVk;  // the key's place on a US keyboard: Ctrl+letter whatever the layout
    implied = 0;
  } else if (!codeIsUsKey) {
    if (!isTextCode(code)) return;
    vk = VK_PACKET;
  }
  DWORD locks = 0;
  DWORD field = modifierState(mods, &locks) | implied;
  bool down = event != 3;
  DWORD state = keyStateFor(field, locks);
  if (realTracking() && vk != VK_PACKET) noteHeld(vk, false, down);

  // The character: the text the terminal sent, else the shifted key, else what the key types.
  char32_t ch = 0;
  int textCount = (!otherKeysForm && p.count > 2) ? p.subs[2] : 0;
  bool ctrlOrAlt = state & (kCtrlSides | kAltSides);
  if (down && textCount > 0 && p.get(2) > 0) {
    if (textCount > 1) {
      for (int i = 0; i < textCount; ++i) {
        if (isTextCode(p.get(2, i))) emitText(VK_PACKET, static_cast<char32_t>(p.get(2, i)), state, out);
      }
      return;
    }
    ch = static_cast<char32_t>(p.get(2));
  } else if ((state & SHIFT_PRESSED) && !ctrlOrAlt && isTextCode(shifted)) {
    ch = static_cast<char32_t>(shifted);
  } else if (vk != VK_PACKET && (codeIsUsKey || ctrlOrAlt)) {
    ch = keyLayoutChar(vk, state);
  } else if (isTextCode(code)) {
    ch = static_cast<char32_t>(code);
  }
  if (ch > 0xFFFF) {
    if (down) emitText(VK_PACKET, ch, state, out);
    return;
  }
  emitKey(vk, false, down, static_cast<WCHAR>(ch), state, out);
}

void InputDecoder::kittyFunctionalKey(int code, int mods, int event, std::vector<INPUT_RECORD>& out) {
  for (const ModifierKey& m : kKittyModifiers) {
    if (m.code == code) {
      kittyModifierKey(m.vk, m.side, m.enhanced, m.scan, mods, event, out);
      return;
    }
  }
  for (const FunctionalKey& k : kKittyKeys) {
    if (k.code == code) {
      modifiedKey(k.vk, k.enhanced, 0, mods, event, out);
      return;
    }
  }
  if (code >= 57376 && code <= 57387) modifiedKey(static_cast<BYTE>(VK_F13 + (code - 57376)), false, 0, mods, event, out);
  else if (code >= 57399 && code <= 57408) modifiedKey(static_cast<BYTE>(VK_NUMPAD0 + (code - 57399)), false, 0, mods, event, out);
  // Media keys, Hyper, Meta and the level shifts (AltGr) have no console key.
}

// Shift, Ctrl or Alt pressed or released alone. Reported only with key releases: without them a
// modifier pressed alone would count as held until the next key.
void InputDecoder::kittyModifierKey(BYTE vk, DWORD side, bool enhanced, BYTE scan, int mods, int event,
                                    std::vector<INPUT_RECORD>& out) {
  if (!realTracking()) return;
  DWORD locks = 0;
  DWORD field = modifierState(mods, &locks);
  setLocks(locks);
  DWORD kind = (side & kShiftSides) ? kShiftSides : (side & kCtrlSides) ? kCtrlSides : kAltSides;
  DWORD sides = reconcileSides(field, kind);
  bool down = event != 3;
  setModifierSides(down ? (sides | side) : (sides & ~side));
  emitKey(vk, enhanced, down, 0, stateOfSides(sides_) | locks, out, scan);
}

void InputDecoder::emitKey(BYTE vk, bool enhanced, bool down, WCHAR ch, DWORD state,
                           std::vector<INPUT_RECORD>& out, BYTE scan) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  KEY_EVENT_RECORD& k = r.Event.KeyEvent;
  k.bKeyDown = down ? TRUE : FALSE;
  k.wRepeatCount = 1;
  k.wVirtualKeyCode = vk;
  k.wVirtualScanCode = scan ? scan : keyScanCode(vk);
  k.uChar.UnicodeChar = ch;
  k.dwControlKeyState = state | (enhanced ? ENHANCED_KEY : 0);
  out.push_back(r);
}

// A character as key-down records of `vk`: one per UTF-16 unit.
void InputDecoder::emitText(BYTE vk, char32_t cp, DWORD state, std::vector<INPUT_RECORD>& out) {
  if (cp > 0xFFFF) {
    const SURROGATEPAIR pair = surrogatePair(cp);
    emitKey(vk, false, true, pair.high, state, out);
    emitKey(vk, false, true, pair.low, state, out);
  } else {
    emitKey(vk, false, true, static_cast<WCHAR>(cp), state, out);
  }
}

void InputDecoder::noteHeld(BYTE vk, bool enhanced, bool held) {
  if (held_[enhanced][vk] == held) return;
  held_[enhanced][vk] = held;
  heldCount_ += held ? 1 : -1;
  keyState_->setHeld(vk, held_[0][vk] || held_[1][vk]);
}

void InputDecoder::setModifierSides(DWORD sides) {
  if (sides == sides_) return;
  sides_ = sides;
  keyState_->setHeld(VK_LSHIFT, sides & SHIFT_PRESSED);
  keyState_->setHeld(VK_RSHIFT, sides & kRightShift);
  keyState_->setHeld(VK_SHIFT, sides & kShiftSides);
  keyState_->setHeld(VK_LCONTROL, sides & LEFT_CTRL_PRESSED);
  keyState_->setHeld(VK_RCONTROL, sides & RIGHT_CTRL_PRESSED);
  keyState_->setHeld(VK_CONTROL, sides & kCtrlSides);
  keyState_->setHeld(VK_LMENU, sides & LEFT_ALT_PRESSED);
  keyState_->setHeld(VK_RMENU, sides & RIGHT_ALT_PRESSED);
  keyState_->setHeld(VK_MENU, sides & kAltSides);
}

void InputDecoder::setLocks(DWORD locks) {
  locks_ = locks;
  keyState_->setToggled(VK_CAPITAL, locks & CAPSLOCK_ON);
  keyState_->setToggled(VK_NUMLOCK, locks & NUMLOCK_ON);
}

INPUT_RECORD inputWindowSizeRecord(SHORT columns, SHORT rows) {
  INPUT_RECORD r{};
  r.EventType = WINDOW_BUFFER_SIZE_EVENT;
  r.Event.WindowBufferSizeEvent.dwSize = {columns, rows};
  return r;
}
