// Console input: the calls on the input queue, the decoder seam and the built-in fallback decoder.
#include <algorithm>

#include "platform/console_model.h"
#include "platform/winerror.h"

using namespace conmodel;

namespace {

std::shared_ptr<InputQueue> queueOf(HANDLE h) { return handleLookupAs<InputQueue>(h, HandleKind::ConsoleInput); }

BOOL fail(DWORD code) {
  SetLastError(code);
  return FALSE;
}

INPUT_RECORD keyRecord(WORD vk, WORD scan, WCHAR c, DWORD state) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = TRUE;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = vk;
  r.Event.KeyEvent.wVirtualScanCode = scan;
  r.Event.KeyEvent.uChar.UnicodeChar = c;
  r.Event.KeyEvent.dwControlKeyState = state;
  return r;
}

// Enough of the terminal's keys for a program to be answered before a full decoder is plugged
// in: text, Enter, Tab, Backspace, Esc and Ctrl+letter. Escape sequences are dropped whole.
class FallbackDecoder : public TerminalInputDecoder {
 public:
  void feed(std::string_view bytes, uint64_t nowMs, std::vector<INPUT_RECORD>& out) override {
    for (unsigned char b : bytes) step(b, nowMs, out);
  }

  int pendingTimeout(uint64_t nowMs) const override {
    uint64_t limit = state_ == State::Escape ? kEscMs : state_ == State::Ground ? 0 : kSequenceMs;
    if (!limit) return -1;
    uint64_t elapsed = nowMs - since_;
    return elapsed >= limit ? 0 : int(limit - elapsed);
  }

  void flushTimeout(uint64_t nowMs, std::vector<INPUT_RECORD>& out) override {
    if (state_ == State::Ground || pendingTimeout(nowMs) != 0) return;
    if (state_ == State::Escape) out.push_back(keyRecord(0x1B, 0x01, 0x1B, 0));
    state_ = State::Ground;  // an unfinished sequence is abandoned
  }

 private:
  enum class State { Ground, Escape, Sequence, SingleFinal };
  static constexpr uint64_t kEscMs = 30;
  static constexpr uint64_t kSequenceMs = 1000;
  static constexpr size_t kSequenceMax = 4096;

  void step(unsigned char b, uint64_t now, std::vector<INPUT_RECORD>& out) {
    switch (state_) {
      case State::Escape:
        if (b == '[' || b == 'O') {
          state_ = b == '[' ? State::Sequence : State::SingleFinal;
          length_ = 0;
          since_ = now;
          return;
        }
        out.push_back(keyRecord(0x1B, 0x01, 0x1B, 0));
        state_ = State::Ground;
        break;  // the byte after a lone ESC is a key of its own
      case State::Sequence:
        if ((b >= 0x40 && b <= 0x7E) || ++length_ > kSequenceMax) state_ = State::Ground;
        return;
      case State::SingleFinal:
        state_ = State::Ground;
        return;
      case State::Ground:
        break;
    }
    if (b == 0x1B) {
      state_ = State::Escape;
      since_ = now;
      utf8_.clear();
    } else if (b == 0x0D) {
      out.push_back(keyRecord(0x0D, 0x1C, u'\r', 0));
    } else if (b == 0x09) {
      out.push_back(keyRecord(0x09, 0x0F, u'\t', 0));
    } else if (b == 0x7F) {
      out.push_back(keyRecord(0x08, 0x0E, 0x08, 0));
    } else if (b < 0x20) {
      out.push_back(keyRecord(b ? WORD(0x40 + b) : WORD(0x20), 0, WCHAR(b), LEFT_CTRL_PRESSED));
    } else {
      text(b, out);
    }
  }

  // UTF-8 text; an invalid byte becomes U+FFFD.
  void text(unsigned char b, std::vector<INPUT_RECORD>& out) {
    if (!utf8_.empty() && (b & 0xC0) != 0x80) {
      character(0xFFFD, out);
      utf8_.clear();
    }
    if (utf8_.empty() && b < 0x80) {
      character(b, out);
      return;
    }
    if (utf8_.empty() && (b < 0xC2 || b > 0xF4)) {
      character(0xFFFD, out);
      return;
    }
    utf8_ += char(b);
    unsigned char lead = utf8_[0];
    size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    if (utf8_.size() < need) return;
    char32_t cp = lead & (need == 2 ? 0x1F : need == 3 ? 0x0F : 0x07);
    for (size_t i = 1; i < need; ++i) cp = (cp << 6) | (utf8_[i] & 0x3F);
    utf8_.clear();
    character(cp, out);
  }

  void character(char32_t cp, std::vector<INPUT_RECORD>& out) {
    if (cp >= 0x10000) {
      out.push_back(keyRecord(0, 0, WCHAR(0xD800 + ((cp - 0x10000) >> 10)), 0));
      out.push_back(keyRecord(0, 0, WCHAR(0xDC00 + ((cp - 0x10000) & 0x3FF)), 0));
      return;
    }
    WORD vk = 0;
    DWORD state = 0;
    if (cp >= u'a' && cp <= u'z') {
      vk = WORD(cp - 32);
    } else if (cp >= u'A' && cp <= u'Z') {
      vk = WORD(cp);
      state = SHIFT_PRESSED;
    } else if (cp >= u'0' && cp <= u'9') {
      vk = WORD(cp);
    } else if (cp == u' ') {
      vk = 0x20;
    }
    out.push_back(keyRecord(vk, 0, WCHAR(cp), state));
  }

  State state_ = State::Ground;
  uint64_t since_ = 0;
  size_t length_ = 0;
  std::string utf8_;
};

// The installed decoder. Never destroyed: the reader thread may still decode while the process
// exits.
struct DecoderSlot {
  std::mutex lock;  // guards `decoder`
  std::unique_ptr<TerminalInputDecoder> decoder;
};
DecoderSlot& slot() {
  static auto* s = new DecoderSlot;
  return *s;
}

TerminalInputDecoder& installedDecoder() {
  if (!slot().decoder) slot().decoder = conMakeFallbackDecoder();
  return *slot().decoder;
}

}  // namespace

namespace conmodel {

int decodeTimeout(uint64_t nowMs) {
  std::lock_guard lock(slot().lock);
  return installedDecoder().pendingTimeout(nowMs);
}

void decodeInput(std::string_view bytes, uint64_t nowMs) {
  std::vector<INPUT_RECORD> records;
  {
    std::lock_guard lock(slot().lock);
    TerminalInputDecoder& d = installedDecoder();
    if (!bytes.empty()) d.feed(bytes, nowMs, records);
    if (d.pendingTimeout(nowMs) == 0) d.flushTimeout(nowMs, records);
  }
  inputQueue()->push(records.data(), records.size());
}

}  // namespace conmodel

std::unique_ptr<TerminalInputDecoder> conMakeFallbackDecoder() { return std::make_unique<FallbackDecoder>(); }

void conSetInputDecoder(std::unique_ptr<TerminalInputDecoder> d) {
  std::lock_guard lock(slot().lock);
  slot().decoder = d ? std::move(d) : conMakeFallbackDecoder();
}

BOOL ReadConsoleInputW(HANDLE h, INPUT_RECORD* buffer, DWORD length, DWORD* numberRead) {
  if (!buffer || !numberRead) return fail(ERROR_INVALID_PARAMETER);
  auto q = queueOf(h);
  if (!q) return FALSE;
  *numberRead = length ? DWORD(q->read(buffer, length, true, true)) : 0;
  return TRUE;
}

BOOL PeekConsoleInputW(HANDLE h, INPUT_RECORD* buffer, DWORD length, DWORD* numberRead) {
  if (!buffer || !numberRead) return fail(ERROR_INVALID_PARAMETER);
  auto q = queueOf(h);
  if (!q) return FALSE;
  *numberRead = DWORD(q->read(buffer, length, false, false));
  return TRUE;
}

BOOL GetNumberOfConsoleInputEvents(HANDLE h, DWORD* numberOfEvents) {
  if (!numberOfEvents) return fail(ERROR_INVALID_PARAMETER);
  auto q = queueOf(h);
  if (!q) return FALSE;
  *numberOfEvents = DWORD(q->count());
  return TRUE;
}

BOOL FlushConsoleInputBuffer(HANDLE h) {
  auto q = queueOf(h);
  if (!q) return FALSE;
  Model& m = model();
  {
    std::lock_guard lock(m.lock);
    m.backend->flushInput();
  }
  q->clear();
  return TRUE;
}

BOOL WriteConsoleInputW(HANDLE h, const INPUT_RECORD* buffer, DWORD length, DWORD* numberWritten) {
  if ((!buffer && length) || !numberWritten) return fail(ERROR_INVALID_PARAMETER);
  auto q = queueOf(h);
  if (!q) return FALSE;
  q->push(buffer, length);
  *numberWritten = length;
  return TRUE;
}
