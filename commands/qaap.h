// The companion program's status file qbar.dat ("/QB", "/QB1"): one record at offset 0 that the
// program rewrites whenever its state changes, and for the "Assist:" command a command the
// partner answers by rewriting the record with a reply letter.
//
// The record, little-endian, no padding: sequence (u16), the program's process id (u32, where a
// console window's handle would stand), status byte (0x82 in the current form, '-' in the first;
// the partner's reply letter in its answer), mode letter, state letter, command byte, window
// letter ('D' tree, 'F' file window, 0 in the opening record); in the current form an 8-byte
// extension (08 01, a split letter 'N', 'C' or 'B' or 0, five zeros); then the texts, each ended
// by a zero byte (first form: path, command text; current form: path, other pane's path, command
// text), the checksum (u16) and the sequence again. The checksum starts at 0 and, for every byte
// from offset 0 through the zero that ends the last text, is rotated left by one bit and the byte
// added. Paths are host paths; texts are UTF-8, each at most 1,024 bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// Whether the exchange is on, and in which form. One record, reset with `gQaapMode = {}`; defined
// in commands/qaap.cpp, which also tells the layers below whether it is on (ui/hooks.h).
struct QAAPMODE {
  // Set by the start-up options "/QB" and "/QB1" and by the exchange itself: hand-overs happen
  // only while it is set.
  int fActive = 0;
  // "/QB": the current form of the record (UTF-8 texts, the extension, the other pane's path);
  // "/QB1" leaves it clear (the first form).
  int fUtf8 = 0;
};
extern QAAPMODE gQaapMode;

constexpr size_t kQaapHeaderFirst = 11;
constexpr size_t kQaapHeaderCurrent = 19;
constexpr BYTE kQaapStatusCurrent = 0x82;
constexpr BYTE kQaapStatusFirst = '-';
// The longest record read back: a header, three texts of 1,024 bytes and their ends, 4 bytes.
constexpr size_t kQaapRecordMax = 4107;

// The fields of one record.
struct QAAPREC {
  WORD sequence = 0;
  DWORD window = 0;
  BYTE status = 0;
  BYTE mode = 0;
  BYTE state = 0;
  BYTE command = 0;
  BYTE windowLetter = 0;
  BYTE split = 0;                  // current form only
  std::vector<std::string> texts;  // two (first form) or three (current form)
};

WORD QaapChecksum(std::string_view bytes);
// The record's bytes in the current form (fCurrent) or the first.
std::string QaapRecordBytes(const QAAPREC& rec, bool fCurrent);

// A partner's record as the reply wait reads it.
struct QAAPREPLY {
  BYTE letter = 0;        // the status byte
  bool textFound = false;  // the reply text and the checksum after it lie inside the bytes
  bool checksumOk = false;
  std::string text;       // the reply text (after the path, or after both paths)
};
// Walks a record of any bytes, never past them: the letter, and the reply text when the record
// holds it whole (fewer than 17 bytes carry the letter only).
QAAPREPLY QaapWalkReply(std::string_view record, bool fCurrent);

// mode 0 opens (or creates) qbar.dat and writes the opening record, 1 writes a record, 2 writes and
// closes. modeLetter '-' is chosen from the state and the panes; stateLetter 0 checks that the
// file still holds the last record. The path is that of list entry fileIndex, else of the current
// directory. State 'Y' waits for the partner's reply (Esc ends the wait). Result: the reply letter
// ('T', 'U', 't', 'u', 'e', 's'; the text of 'e' and 's' into gQaapReplyText), 0 (nothing written,
// the reply 'k', the opening record), the previous state letter, or -1 when writing failed.
[[nodiscard]]
int QaapExchange(int mode, char modeLetter, char stateLetter, BYTE command, int fileIndex, const WCHAR* text);
// The text of the last 'e' or 's' reply; the command that asked empties it.
extern std::u16string gQaapReplyText;
[[nodiscard]] int QaapNotify(int mode, char modeLetter, char stateLetter, BYTE command, int fileIndex);
// Whether the partner wants wheel turns: it holds qtr.flg in the data folder under a lock and its
// first character is '0'. A flag nobody holds is removed (0); a missing one gives 0.
int QaapWantsWheel();
// Closes qbar.dat and forgets the sequence and the last record (a new run of the interface).
void QaapReset();
// Turns the exchange on: "/QB" (utf8) in its current form; "/QB1" leaves the form as it is, the
// first one unless "/QB" came before.
void QaapEnable(bool utf8);
