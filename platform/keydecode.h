// Terminal input decoder: the bytes a terminal sends become console input records.
//
// Keys become KEY_EVENT records with the virtual key, set-1 scan code, character and control-key
// state a Windows console gives for the same key on a US layout (platform/keylayout.h holds the
// table); text no US key types comes as VK_PACKET records, one per UTF-16 unit. SGR mouse reports
// become MOUSE_EVENT records, focus reports FOCUS_EVENT records. A bracketed paste becomes
// character records (virtual key 0, no modifiers, each CR, LF or CRLF one Enter) between two
// MENU_EVENT records with the ids kPasteBeginId and kPasteEndId, so a reader can tell pasted text
// from typed keys.
//
// Understood: legacy xterm/VT keys (CSI and SS3 forms with modifier parameters, CSI ~ keys, rxvt
// and Linux console forms), xterm modifyOtherKeys (CSI 27;m;c ~ and CSI c;m u) and the kitty
// keyboard protocol (key releases, repeats, modifier keys alone with their sides, keypad keys,
// lock states). Replies to capability queries never become keys: they are kept for the
// terminal back end (`takeProbeReplies`).
//
// Invariants: any split of the input into `feed` calls gives the same records, given the same
// timestamps; work is linear in the bytes; an unknown or malformed sequence is dropped whole
// without taking the bytes after it; collected sequences are bounded (CSI 4 KiB, OSC/DCS/APC
// 1 MiB, paste 16 MiB: the excess is dropped, never typed).
//
// Timing: a lone ESC is the Esc key only when nothing follows within the Esc timer (about 30 ms);
// with a following byte it is Alt for that key, or the start of a sequence. The decoder never
// reads a clock: every call takes the caller's monotonic "now" in milliseconds, and
// `pendingDeadline` says when `flushPending` must be called if no byte arrives before then.
//
// Not thread-safe: one thread feeds a decoder. The key state it publishes for GetKeyState is
// atomic (platform/keylayout.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keylayout.h"
#include "platform/wintypes.h"

// MENU_EVENT ids around pasted text ('QPSB', 'QPSE').
constexpr UINT kPasteBeginId = 0x51505342;
constexpr UINT kPasteEndId = 0x51505345;

constexpr unsigned kEscTimeoutMs = 30;         // lone ESC vs. Alt prefix or sequence start
constexpr unsigned kSequenceTimeoutMs = 1000;  // an unfinished sequence is abandoned
constexpr unsigned kDoubleClickMs = 500;

// Kitty keyboard protocol flags.
constexpr unsigned kKittyDisambiguate = 1;
constexpr unsigned kKittyEventTypes = 2;
constexpr unsigned kKittyAlternateKeys = 4;
constexpr unsigned kKittyAllKeysAsEscapes = 8;
constexpr unsigned kKittyAssociatedText = 16;
constexpr unsigned kKittyAllFlags = 31;

// The strings the terminal back end writes to switch the input modes this decoder understands.
namespace inputmodes {
constexpr std::string_view kKittyQuery = "\x1b[?u";          // reply CSI ? flags u
constexpr std::string_view kKittyPush = "\x1b[>31u";         // push all five flags
constexpr std::string_view kKittyPop = "\x1b[<u";
constexpr std::string_view kModifyOtherKeysOn = "\x1b[>4;2m";
constexpr std::string_view kModifyOtherKeysOff = "\x1b[>4m";
constexpr std::string_view kMouseOn = "\x1b[?1002h\x1b[?1006h";
constexpr std::string_view kMouseOff = "\x1b[?1006l\x1b[?1002l";
constexpr std::string_view kPasteOn = "\x1b[?2004h";
constexpr std::string_view kPasteOff = "\x1b[?2004l";
constexpr std::string_view kFocusOn = "\x1b[?1004h";
constexpr std::string_view kFocusOff = "\x1b[?1004l";
constexpr std::string_view kSyncOutputQuery = "\x1b[?2026$p";  // reply CSI ? 2026 ; Ps $ y
constexpr std::string_view kVersionQuery = "\x1b[>q";           // reply DCS > | text ST
constexpr std::string_view kDeviceAttributesQuery = "\x1b[c";   // reply CSI ? ... c, always last
}  // namespace inputmodes

// A reply to a capability query, parsed.
enum class ProbeKind {
  DeviceAttributes,  // CSI ? a;b;... c        values: the attributes
  KittyFlags,        // CSI ? flags u          values: {flags}
  ModeReport,        // CSI ? mode ; state $ y values: {mode, state}
  ModifyKeys,        // CSI > res ; value m    values: {resource, value}
  CursorPosition,    // CSI (?) row ; col R    values: {row, col}
  Version,           // DCS > | text ST        text
  Colour,            // OSC 4 ; n ; rgb:r/g/b  values: {n, r, g, b} (8-bit components)
  Other              // any other reply: text holds it without the leading ESC
};

struct ProbeReply {
  ProbeKind kind;
  std::vector<int> values;
  std::string text;
};

class InputDecoder {
 public:
  // `keyState` receives the held keys and lock states (the process-wide table by default).
  explicit InputDecoder(KeyboardState* keyState = &keyboardState());

  // Decodes bytes read at `nowMs`, appending records to `out`. Whatever waits on a timer that has
  // run out by `nowMs` is settled first, as `flushPending` does.
  void feed(std::string_view bytes, uint64_t nowMs, std::vector<INPUT_RECORD>& out);
  // Settles what waits on a timer whose deadline is at or before `nowMs`: a lone ESC becomes Esc,
  // ESC [ and ESC O become Alt+[ and Alt+O, an unfinished sequence is dropped, an unfinished
  // UTF-8 character becomes U+FFFD, an unfinished paste ends.
  void flushPending(uint64_t nowMs, std::vector<INPUT_RECORD>& out);
  // When `flushPending` is due if no byte arrives first; none when nothing waits.
  [[nodiscard]] std::optional<uint64_t> pendingDeadline() const;

  // Focus lost without a report (the terminal went away, a child program took the keyboard):
  // key-up records for every key tracked as held, then the tracked state is cleared.
  void releaseHeldKeys(std::vector<INPUT_RECORD>& out);

  void setEscTimeout(unsigned ms) { escTimeoutMs_ = ms; }
  // While replies are expected (from the probe until its DA1 reply, which clears this), ESC ] ,
  // ESC P and ESC _ open OSC, DCS and APC strings; otherwise they are Alt+], Alt+P and Alt+_.
  void expectReplies(bool on) { expectReplies_ = on; }
  [[nodiscard]] bool expectingReplies() const { return expectReplies_; }
  // The kitty flags in force (0: legacy and modifyOtherKeys). Every CSI ? flags u reply sets them;
  // the back end sets 0 after it pops its flags.
  void setKittyFlags(unsigned flags);
  [[nodiscard]] unsigned kittyFlags() const { return kittyFlags_; }

  // The capability replies decoded since the last call.
  [[nodiscard]] std::vector<ProbeReply> takeProbeReplies();

 private:
  enum class State : uint8_t { Ground, Esc, CsiEntry, Csi, Ss3, LinuxFn, X10Mouse, String, StringEsc, Paste };

  struct Params;

  void byte(uint8_t b, uint64_t nowMs, std::vector<INPUT_RECORD>& out);
  void abandon(uint8_t b, uint64_t nowMs, std::vector<INPUT_RECORD>& out);
  void ground(uint8_t b, std::vector<INPUT_RECORD>& out);
  void escape(uint8_t b, std::vector<INPUT_RECORD>& out);
  void csiByte(uint8_t b, uint64_t nowMs, std::vector<INPUT_RECORD>& out);
  void ss3Byte(uint8_t b, std::vector<INPUT_RECORD>& out);
  void stringByte(uint8_t b, std::vector<INPUT_RECORD>& out);

  void utf8Byte(uint8_t b, std::vector<INPUT_RECORD>& out, bool paste);
  void utf8Flush(std::vector<INPUT_RECORD>& out, bool paste);

  void beginPaste(std::vector<INPUT_RECORD>& out);
  void pasteByte(uint8_t b, std::vector<INPUT_RECORD>& out);
  void pasteText(uint8_t b, std::vector<INPUT_RECORD>& out);
  void pasteDecode(uint8_t b, std::vector<INPUT_RECORD>& out);
  void pasteChar(char32_t cp, std::vector<INPUT_RECORD>& out);
  void endPaste(std::vector<INPUT_RECORD>& out);

  void dispatchCsi(uint8_t final, uint64_t nowMs, std::vector<INPUT_RECORD>& out);
  void tildeKey(const Params& p, std::vector<INPUT_RECORD>& out);
  void rxvtKey(const Params& p, DWORD state, std::vector<INPUT_RECORD>& out);
  void dispatchSs3(uint8_t final, std::vector<INPUT_RECORD>& out);
  void probeCsi(const Params* p, char marker, uint8_t final, std::string_view inter);
  void dispatchString(std::vector<INPUT_RECORD>& out);
  void mouseReport(int button, int x, int y, bool release, uint64_t nowMs, std::vector<INPUT_RECORD>& out);
  void focus(bool gained, std::vector<INPUT_RECORD>& out);

  bool realTracking() const;
  DWORD modifierState(int mods, DWORD* locks) const;
  DWORD reconcileSides(DWORD field, DWORD keep) const;
  DWORD keyStateFor(DWORD field, DWORD locks);
  void legacyKey(BYTE vk, bool enhanced, DWORD extraState, std::vector<INPUT_RECORD>& out);
  void typedChar(char32_t cp, std::vector<INPUT_RECORD>& out);
  void modifiedKey(BYTE vk, bool enhanced, DWORD extraState, int mods, int event, std::vector<INPUT_RECORD>& out);
  void codeKey(const Params& p, bool otherKeysForm, std::vector<INPUT_RECORD>& out);
  void kittyFunctionalKey(int code, int mods, int event, std::vector<INPUT_RECORD>& out);
  void kittyModifierKey(BYTE vk, DWORD side, bool enhanced, BYTE scan, int mods, int event,
                        std::vector<INPUT_RECORD>& out);
  void emitKey(BYTE vk, bool enhanced, bool down, WCHAR ch, DWORD state, std::vector<INPUT_RECORD>& out,
               BYTE scan = 0);
  void emitText(BYTE vk, char32_t cp, DWORD state, std::vector<INPUT_RECORD>& out);
  void noteHeld(BYTE vk, bool enhanced, bool held);
  void setModifierSides(DWORD sides);
  void setLocks(DWORD locks);

  KeyboardState* keyState_;
  State state_ = State::Ground;
  bool alt_ = false;              // an ESC prefix: the next key gets Alt
  bool overflow_ = false;         // the sequence being collected went past its limit
  uint8_t stringKind_ = 0;        // ']' OSC, 'P' DCS, '_' APC
  uint64_t lastByteMs_ = 0;
  std::string seq_;               // the CSI/SS3/string body collected so far

  uint8_t utf8_[4] = {};          // an unfinished UTF-8 character
  uint8_t utf8Len_ = 0;
  uint8_t utf8Need_ = 0;

  uint8_t pasteMatch_ = 0;        // bytes of the paste end marker matched so far
  bool pasteCr_ = false;          // the last pasted character was CR (CR LF is one Enter)
  size_t pasteBytes_ = 0;

  unsigned escTimeoutMs_ = kEscTimeoutMs;
  bool expectReplies_ = false;
  unsigned kittyFlags_ = 0;

  // Held keys: [enhanced][vk]; which side of each modifier is down (the LEFT_/RIGHT_ bits of the
  // control-key state, SHIFT_PRESSED for the left Shift key and a private bit for the right one);
  // the lock states last reported.
  bool held_[2][256] = {};
  int heldCount_ = 0;
  DWORD sides_ = 0;
  DWORD locks_ = 0;

  DWORD buttons_ = 0;             // mouse buttons held
  bool clickArmed_ = false;       // the last press may become a double click
  DWORD clickButton_ = 0;
  COORD clickPos_ = {};
  uint64_t clickMs_ = 0;

  std::vector<ProbeReply> replies_;
};

// The record for a new window size (from SIGWINCH and TIOCGWINSZ).
INPUT_RECORD inputWindowSizeRecord(SHORT columns, SHORT rows);
