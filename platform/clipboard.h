// The clipboard: an in-process store by format, and, for text that the program puts there, the
// terminal's own clipboard (OSC 52) and the desktop's (wl-copy, xclip or xsel) when a graphical
// session offers them. Reading prefers the desktop's clipboard (wl-paste, xclip or xsel, within
// a second), else the store; the terminal's clipboard is never asked.
//
// One opener at a time: OpenClipboard waits while another thread has it open.
#pragma once

#include "platform/heap.h"
#include "platform/window.h"
#include "platform/wintypes.h"

constexpr UINT CF_TEXT = 1;         // UTF-8 here
constexpr UINT CF_OEMTEXT = 7;      // code page 437
constexpr UINT CF_UNICODETEXT = 13;
// A list of files: a DROPFILES header, then wide full paths each ended by a NUL and the list by an
// empty one. Put on the clipboard, it also goes to the desktop's clipboard as a URI list, and its
// paths (host paths, one a line) go to the terminal's clipboard when no text was put with it.
constexpr UINT CF_HDROP = 15;

struct DROPFILES {
  DWORD pFiles;  // offset of the list from the start of the block
  LONG x, y;
  BOOL fNC;
  BOOL fWide;
};
static_assert(sizeof(DROPFILES) == 20);

[[nodiscard]] BOOL OpenClipboard(HWND owner);
BOOL CloseClipboard();
BOOL EmptyClipboard();
// Takes the block over (it is freed by the clipboard); returns it, or NULL when the clipboard is
// not open.
[[nodiscard]] HANDLE SetClipboardData(UINT format, HANDLE data);
// A block owned by the clipboard, valid until it is changed or closed; text formats are made from
// the Unicode text when needed.
[[nodiscard]] HANDLE GetClipboardData(UINT format);
BOOL IsClipboardFormatAvailable(UINT format);

// Tests: the desktop's clipboard tools are not used (the store alone serves).
void clipUseDesktopTools(bool use);
