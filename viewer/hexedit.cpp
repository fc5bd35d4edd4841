// The hex editor of the HEX display: the bytes of the current page edited as hex digits or as
// characters, and written back in place.
//
// The editor works on a copy of the page and writes back the whole page range with one
// positioned write, then makes the data durable. It keeps no work file and no undo record: F8
// leaves without saving and the viewer opens the editor again on the unchanged file. A file that
// changed on disk since it was loaded (gViewFile.stamp, or other bytes under the page) is never
// written over.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "core/filelist.h"
#include "core/neighbours.h"
#include "core/options.h"
#include "core/upkeep.h"
#include "fs/qio.h"
#include "fs/remote.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "viewer/gather.h"
#include "viewer/keybars.h"
#include "viewer/load.h"
#include "viewer/session.h"
#include "viewer/state.h"

namespace {

constexpr WORD kHexColumn = 11;   // byte i's hex pair at 11 + 3i + i/4
constexpr WORD kCharColumn = 63;  // and its character at 63 + i
constexpr WORD kInfoColumn = 69;

WORD hexColumn(int byte) { return WORD(gViewPage.left + kHexColumn + 3 * byte + byte / 4); }
WORD charColumn(int byte) { return WORD(gViewPage.left + kCharColumn + byte); }

// The glyph of a byte in code page 437 (control values as their glyphs, 0 as the middle dot).
WCHAR oemGlyph(BYTE b) {
  if (b == 0) b = 0xFA;
  WCHAR c[2] = {u'\xB7', 0};
  MultiByteToWideChar(437, 0, reinterpret_cast<const char*>(&b), 1, c, 1);
  vwControlGlyphs(c, 0);
  return c[0];
}

// The character column's glyph of a byte, as the HEX display shows it.
WCHAR shownGlyph(BYTE b) {
  if (b == 0x00 || b == 0xFF || (gViewDisplay.mask && (b < 0x20 || b > 0x7F))) return gViewDisplay.charset == VCS_ANSI ? u'\xB7' : oemGlyph(0xFA);
  if (gViewDisplay.charset == VCS_ANSI) return b < 0x80 ? oemGlyph(b) : u'\xB7';
  return oemGlyph(b);
}

// The byte a typed character stores: itself with the ANSI set (which holds one-byte characters
// only: UTF-8), else its code page 437 form; -1 when there is none.
int typedByte(KEYCODE key) {
  if (key < 0x20 || key > 0xFF) return -1;
  if (gViewDisplay.charset == VCS_ANSI) return key < 0x80 ? int(key) : -1;
  const WCHAR c = WCHAR(key);
  char out = 0;
  BOOL defaulted = FALSE;
  if (WideCharToMultiByte(437, 0, &c, 1, &out, 1, nullptr, &defaulted) != 1 || defaulted) return -1;
  return BYTE(out);
}

int hexDigit(KEYCODE key) {
  if (key >= '0' && key <= '9') return key - '0';
  if (key >= 'A' && key <= 'F') return key - 'A' + 10;
  if (key >= 'a' && key <= 'f') return key - 'a' + 10;
  return -1;
}

struct HexEditor {
  ULONGLONG top = 0;
  std::vector<BYTE> page;      // the copy
  std::vector<BYTE> original;  // the page as the editor found it
  int index = 0;               // the cursor byte within the copy
  int nibble = 0;              // 0 high, 1 low
  bool charMode = false;
  bool modified = false;
  int shown = -1;              // the cell last drawn in the bar colour
  bool shownChar = false;

  WORD row(int i) const { return WORD(2 + i / 16); }

  void drawCell(int i, bool asChar, WORD attr) const {
    if (i < 0 || i >= int(page.size())) return;
    const BYTE b = page[size_t(i)];
    char pair[3];
    snprintf(pair, sizeof pair, "%02X", b);
    conPutText(row(i), hexColumn(i % 16), pair, asChar ? gViewDisplay.attrText : attr);
    const WCHAR glyph[2] = {shownGlyph(b), 0};
    conPutTextW(row(i), charColumn(i % 16), glyph, asChar ? attr : gViewDisplay.attrText);
  }

  void showCursor() {
    if (shown >= 0) drawCell(shown, shownChar, gViewDisplay.attrText);
    drawCell(index, charMode, gAttrBar);
    shown = index;
    shownChar = charMode;
    char text[24];
    const ULONGLONG at = top + ULONGLONG(index);
    if (gViewFile.size < (1ull << 32)) snprintf(text, sizeof text, "%08llX ", (unsigned long long)at);
    else snprintf(text, sizeof text, "%09llX", (unsigned long long)(at & 0xFFFFFFFFFull));
    conPutText(gyCmd1, kInfoColumn, text, gAttrFrames);
    const BYTE b = page[size_t(index)];
    WCHAR info[24];
    const WCHAR self = b == 0 ? oemGlyph(0xFA) : gViewDisplay.charset == VCS_ANSI ? (b >= 0x20 && b < 0x7F ? WCHAR(b) : u'\xB7')
                                                                            : oemGlyph(b);
    qswprintf(info, 24, u"%02X %c%c %03d", b, self, oemGlyph(b), b);
    conPutTextW(gyCmd2, kInfoColumn, info, gAttrFrames);
    const WORD col = charMode ? charColumn(index % 16) : WORD(hexColumn(index % 16) + nibble);
    conSetCursorPos(row(index), col);
  }

  void left() {
    if (!charMode && nibble == 1) {
      nibble = 0;
    } else if (index > 0) {
      --index;
      nibble = charMode ? 0 : 1;
    }
  }
  void right() {
    if (!charMode && nibble == 0) {
      nibble = 1;
    } else if (index + 1 < int(page.size())) {
      ++index;
      nibble = 0;
    }
  }
  void type(KEYCODE key) {
    if (charMode) {
      const int b = typedByte(key);
      if (b < 0) return uiBeep();
      page[size_t(index)] = BYTE(b);
      modified = true;
      drawCell(index, charMode, gAttrBar);
      if (index + 1 < int(page.size())) ++index;
      return;
    }
    const int digit = hexDigit(key);
    if (digit < 0) return uiBeep();
    BYTE& b = page[size_t(index)];
    b = nibble == 0 ? BYTE((b & 0x0F) | (digit << 4)) : BYTE((b & 0xF0) | digit);
    modified = true;
    drawCell(index, charMode, gAttrBar);
    if (nibble == 0) nibble = 1;
    else if (index + 1 < int(page.size())) {
      ++index;
      nibble = 0;
    }
  }
  // A click on a cell of the copy moves the cursor there.
  void click() {
    const int r = int(gyMouse) - 2;
    const int x = int(gxMouse) - gViewPage.left;
    if (r < 0 || r >= gViewPage.lines) return;
    int byte = -1;
    bool asChar = false;
    if (x >= kCharColumn && x < kCharColumn + 16) {
      byte = x - kCharColumn;
      asChar = true;
    } else if (x >= kHexColumn && x <= 60) {
      for (int i = 0; i < 16; ++i)
        if (x >= hexColumn(i) - gViewPage.left && x <= hexColumn(i) - gViewPage.left + 1) byte = i;
    }
    if (byte < 0 || r * 16 + byte >= int(page.size())) return;
    index = r * 16 + byte;
    charMode = asChar;
    nibble = asChar ? 0 : int(x - (hexColumn(byte) - gViewPage.left));
  }
};

// Waits for a key after a message on the message row: false for Esc.
bool messageRowNotice(const char* text) {
  uiClearHotSpots(0);
  uiBeep();
  conClearBox(gyMsg, 0, gyMsg, 79, gAttrFrames);
  conPutText(gyMsg, 0, text, gAttrFrames);
  uiShowSkipHints();
  const KEYCODE key = kbdGetKey(0, 0);
  conClearBox(gyMsg, 0, gyMsg, 79, gAttrFrames);
  return key != KEY_ESC;
}

struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) (void)qioCloseHandle(h);
  }
};

// kChanged: the file changed on disk and nothing was written; kChangedLeave: the same, and the
// notice was answered with Esc.
enum class Saved { kDone, kFailed, kChanged, kChangedLeave };

// Writes `count` bytes at `top` and makes them durable: 0, or the error of the step that failed.
DWORD writeAt(HANDLE h, ULONGLONG top, const BYTE* bytes, DWORD count) {
  LARGE_INTEGER at{};
  at.QuadPart = LONGLONG(top);
  DWORD written = 0;
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) return GetLastError();
  if (!qioWriteFile(h, bytes, count, &written)) return GetLastError();
  if (written != count) return ERROR_DISK_FULL;
  if (!FlushFileBuffers(h)) return GetLastError();
  return 0;
}

// Reads what the file holds under the page now into `now`: 0, or the error of the read (a file
// that became shorter gives fewer bytes).
DWORD readAt(HANDLE h, ULONGLONG top, DWORD count, std::vector<BYTE>& now) {
  LARGE_INTEGER at{};
  at.QuadPart = LONGLONG(top);
  DWORD read = 0;
  now.resize(count);
  if (!SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) return GetLastError();
  if (!ReadFile(h, now.data(), count, &read, nullptr)) return GetLastError();
  now.resize(read);
  return 0;
}

// Writes the page back at its offset: one positioned write of the bytes up to the file's end,
// then the data made durable. Errors go to the error box, whose Retry repeats the failed step.
// A write that is given up on may have landed in part: the bytes the page replaced (`original`,
// the page as the editor found it, which the identity check says the file still holds) are put
// back, so a failed save leaves the file as it was.
// A file of a remote drive is written in its working copy, which goes back to the drive as its
// handle closes: a failure there is reported the same way, and Retry repeats the whole save.
Saved savePage(const WCHAR* path, ULONGLONG top, const std::vector<BYTE>& page, const std::vector<BYTE>& original,
               ULONGLONG size) {
  WCHAR opened[1040];
  vwOpenPath(opened, 1040, path);
  const DWORD count = DWORD(std::min<ULONGLONG>(page.size(), size > top ? size - top : 0));
  const bool remote = gnRemoteDrives > 0 && rdrvIsRemotePath(path);
  for (;;) {
    Handle file;
    for (;;) {
      file.h = qioCreateFileW(opened, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL);
      if (file.h != INVALID_HANDLE_VALUE) break;
      const DWORD error = GetLastError();
      if (ErrorBox(vwDriveOf(path), int(error), false, path) != ERR_ANSWER_RETRY) return Saved::kFailed;
    }
    // The bytes on screen were read from the file as it was loaded: a file changed since then
    // (another program wrote it, or it was replaced) keeps what it has now. Size and time alone
    // miss a change that keeps both (a copy that sets the time back), so the bytes under the
    // page are compared with those the editor found.
    std::vector<BYTE> now;
    for (;;) {
      const DWORD error = readAt(file.h, top, count, now);
      if (!error) break;
      if (ErrorBox(vwDriveOf(path), int(error), false, path) != ERR_ANSWER_RETRY) return Saved::kFailed;
    }
    const bool same = now.size() == count && std::equal(now.begin(), now.end(), original.begin());
    if (!same || (gViewFile.stamp.valid && !(vwFileStamp(file.h, path) == gViewFile.stamp))) {
      return messageRowNotice("File has changed on disk since it was loaded - not saved") ? Saved::kChanged
                                                                                            : Saved::kChangedLeave;
    }
    for (;;) {
      const DWORD error = writeAt(file.h, top, page.data(), count);
      if (!error) break;
      if (ErrorBox(vwDriveOf(path), int(error), false, path) == ERR_ANSWER_RETRY) continue;
      // Given up: the replaced bytes go back. The file then holds what was loaded, and its new
      // time is the one a later save must find.
      if (writeAt(file.h, top, original.data(), count) == 0) {
        const bool back = !remote || qioCloseHandle(std::exchange(file.h, INVALID_HANDLE_VALUE));
        if (back) gViewFile.stamp = vwFileStamp(file.h, path);
      }
      return Saved::kFailed;
    }
    // The identity a later save must find: the file's own, or what the drive tells once the
    // working copy went back.
    if (remote && !qioCloseHandle(std::exchange(file.h, INVALID_HANDLE_VALUE))) {
      const DWORD error = GetLastError();
      if (ErrorBox(vwDriveOf(path), int(error), false, path) != ERR_ANSWER_RETRY) return Saved::kFailed;
      continue;
    }
    gViewFile.stamp = vwFileStamp(file.h, path);
    return Saved::kDone;
  }
}

// After a save: the view shows the written bytes, the file window's entry follows and the
// companion program hears of the change.
void afterSave(const WCHAR* path, ULONGLONG top, const std::vector<BYTE>& page, int entryIndex) {
  const ULONGLONG size = gViewFile.size - 1;
  const size_t count = size_t(std::min<ULONGLONG>(page.size(), size > top ? size - top : 0));
  if (gViewFile.mapped) {
    // A read-only mapped view shows the file itself: it is mapped again (nothing loaded ends
    // the view).
    vwFreeFile();
    if (vwLoadFile() != 0) vwFreeFile();
  } else if (gViewFile.start) {
    memcpy(const_cast<BYTE*>(gViewFile.start) + top, page.data(), count);
  }
  if (gConfig.bAutoRefresh != 1) AddNewFileToTree(path);
  if (QaapActive() && gCommandHooks.qaapExchange && gView.list) gCommandHooks.qaapExchange(1, 'g', '@', '-', entryIndex, u"");
}

}  // namespace

void vwDrawHexEditKeyBar() {
  conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
  uiClearHotSpots(0);
  conPutText(gyCmd1, 0, "HEX EDIT", gAttrFrames);
  conPutText(gyCmd2, 0, "COMMANDS", gAttrFrames);
  conPutText(gyMsg, 5, "position cursor", gAttrFrames);
  uiPutKeyLabel(gyCmd1, 10, 0, 3, KEY_ENTER, u"\u25C4\u2500\u2518 save and exit");
  uiPutKeyLabel(gyCmd1, 29, 0, 2, KEY_F8, u"F8 undo");
  uiPutKeyLabel(gyCmd1, 38, 0, 3, KEY_TAB, u"TAB hex/ascii");
  uiPutKeyLabel(gyMsg, 0, 0, 1, KEY_LEFT, u"\u2190");
  uiPutKeyLabel(gyMsg, 1, 0, 1, KEY_UP, u"\u2191");
  uiPutKeyLabel(gyMsg, 2, 0, 1, KEY_DOWN, u"\u2193");
  uiPutKeyLabel(gyMsg, 3, 0, 1, KEY_RIGHT, u"\u2192");
  conPutText(gyMsg, 44, gViewDisplay.charset == VCS_ANSI ? "ANSI" : " OEM", gAttrFrames);
  conPutText(gyMsg, 49, gViewDisplay.mask ? "(masked )" : "(no mask)", gAttrFrames);
  uiShowHelpCancelHints();
  conPutText(gyCmd1, 63, "Byte:          ", gAttrFrames);
  conPutText(gyCmd2, 63, "Code:", gAttrFrames);
}

KEYCODE vwHexEdit(const WCHAR* path, ULONGLONG size, ULONGLONG top, int entryIndex) {
  const ULONGLONG bytes = size ? size - 1 : 0;
  if (top >= bytes || !gViewFile.start) return 0;
  const DWORD attributes = qioGetFileAttributesW(path);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    if (!messageRowNotice("file is read-only and changes cannot be saved!")) return 0;
  }
  vwDrawHexEditKeyBar();
  const HotKeyColorScope hotLetters(gViewDisplay.attrText);
  HexEditor e;
  e.top = top;
  const size_t n = size_t(std::min<ULONGLONG>(ULONGLONG(16) * ULONGLONG(std::max(gViewPage.lines, 1)), bytes - top));
  e.page.assign(gViewFile.start + top, gViewFile.start + top + n);
  e.original = e.page;
  conSetCursorMode(2);
  gViewerSession.fHexEdit = 1;

  KEYCODE result = 0;
  for (bool done = false; !done;) {
    e.showCursor();
    const KEYCODE key = kbdGetKey(0, 0);
    const int last = int(e.page.size()) - 1;
    bool save = false;
    switch (key) {
      case KEY_LEFT:
      case KEY_BACKSPACE: e.left(); break;
      case KEY_RIGHT: e.right(); break;
      case KEY_UP:
        if (e.index >= 16) e.index -= 16;
        break;
      case KEY_DOWN:
        if (e.index + 16 <= last) e.index += 16;
        break;
      case KEY_HOME:
        e.index = 0;
        e.nibble = 0;
        break;
      case KEY_END:
        e.index = last;
        e.nibble = 0;
        break;
      case KEY_TAB:
      case KEY_SHIFT_TAB:
        e.charMode = !e.charMode;
        e.nibble = 0;
        break;
      case KEY_MOUSE_CLICK: e.click(); break;
      case KEY_INSERT:
      case KEY_DELETE: uiBeep(); break;
      case KEY_F1:
        conSetCursorMode(0);
        uiShowViewerHelp(u" 3.8.6");
        conSetCursorMode(2);
        break;
      case KEY_F8:
        result = 'E';
        done = true;
        break;
      case KEY_ESC: done = true; break;
      case KEY_ENTER:
        done = true;
        if (!e.modified) break;
        conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
        uiClearHotSpots(0);
        conPutText(gyMsg, 0, "Save modifications to disk?", gAttrFrames);
        switch (AskYesNoAll(gyMsg, 0)) {
          case 'Y': save = true; break;
          case 'N': break;
          default:
            done = false;
            vwDrawHexEditKeyBar();
        }
        break;
      case KEY_PGUP:
      case KEY_PGDN:
        save = e.modified;
        result = key;
        done = true;
        break;
      default: e.type(key);
    }
    if (!save) continue;
    switch (savePage(path, top, e.page, e.original, bytes)) {
      case Saved::kDone: afterSave(path, top, e.page, entryIndex); break;
      case Saved::kFailed:
      case Saved::kChangedLeave: result = 0; break;
      case Saved::kChanged:
        // The edits stay on screen and editing goes on; Esc or F8 leaves them.
        done = false;
        result = 0;
        vwDrawHexEditKeyBar();
        break;
    }
  }
  conPutText(gyCmd1, 63, "HEX   ", gAttrFrames);
  conSetCursorMode(0);
  gViewerSession.fHexEdit = 0;
  return result;
}
