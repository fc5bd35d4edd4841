// The terminal key decoder: bytes from the terminal become console input records. Any split of
// the same bytes into reads must give the same records and the same capability replies.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keydecode.h"

namespace {

// A record as text, field by field (the union's unused bytes say nothing).
std::string shown(const INPUT_RECORD& r) {
  char buf[128];
  switch (r.EventType) {
    case KEY_EVENT: {
      const KEY_EVENT_RECORD& k = r.Event.KeyEvent;
      std::snprintf(buf, sizeof buf, "key %d %u %u %u %u %u", k.bKeyDown, k.wRepeatCount, k.wVirtualKeyCode,
                    k.wVirtualScanCode, unsigned(k.uChar.UnicodeChar), unsigned(k.dwControlKeyState));
      break;
    }
    case MOUSE_EVENT: {
      const MOUSE_EVENT_RECORD& m = r.Event.MouseEvent;
      std::snprintf(buf, sizeof buf, "mouse %d %d %u %u %u", m.dwMousePosition.X, m.dwMousePosition.Y,
                    unsigned(m.dwButtonState), unsigned(m.dwControlKeyState), unsigned(m.dwEventFlags));
      break;
    }
    case FOCUS_EVENT: std::snprintf(buf, sizeof buf, "focus %d", r.Event.FocusEvent.bSetFocus); break;
    case MENU_EVENT: std::snprintf(buf, sizeof buf, "menu %u", unsigned(r.Event.MenuEvent.dwCommandId)); break;
    default: std::snprintf(buf, sizeof buf, "event %d", r.EventType);
  }
  return buf;
}

struct Outcome {
  std::vector<std::string> records;
  std::vector<std::string> replies;
};

// Decodes the bytes in reads of the given lengths (cycled), all at one instant, then lets every
// timer run out.
Outcome decode(std::string_view bytes, unsigned kittyFlags, bool replies, const std::vector<size_t>& reads) {
  KeyboardState keys;
  InputDecoder decoder(&keys);
  decoder.setKittyFlags(kittyFlags);
  decoder.expectReplies(replies);
  std::vector<INPUT_RECORD> out;
  size_t at = 0;
  for (size_t i = 0; at < bytes.size(); ++i) {
    size_t n = reads.empty() ? bytes.size() : reads[i % reads.size()];
    decoder.feed(bytes.substr(at, n), 0, out);
    at += n;
  }
  decoder.flushPending(5000, out);
  Outcome outcome;
  for (const INPUT_RECORD& r : out) outcome.records.push_back(shown(r));
  for (const ProbeReply& reply : decoder.takeProbeReplies()) {
    std::string text = std::to_string(int(reply.kind)) + ":" + reply.text;
    for (int v : reply.values) text += "," + std::to_string(v);
    outcome.replies.push_back(text);
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // First byte: kitty flags and whether replies are expected; second: the pattern of read lengths.
  unsigned kittyFlags = data[0] & kKittyAllFlags;
  bool replies = data[0] & 0x80;
  std::vector<size_t> reads;
  for (unsigned seed = data[1] | 1u, i = 0; i < 7; ++i) {
    seed = seed * 1103515245u + 12345u;
    reads.push_back(1 + (seed >> 16) % 9);
  }
  std::string_view bytes(reinterpret_cast<const char*>(data + 2), size - 2);
  Outcome whole = decode(bytes, kittyFlags, replies, {});
  Outcome split = decode(bytes, kittyFlags, replies, reads);
  Outcome single = decode(bytes, kittyFlags, replies, {1});
  if (whole.records != split.records || whole.records != single.records || whole.replies != split.replies ||
      whole.replies != single.replies) {
    std::fprintf(stderr, "a split of the input decodes differently (%zu/%zu/%zu records)\n", whole.records.size(),
                 split.records.size(), single.records.size());
    abort();
  }
  return 0;
}
