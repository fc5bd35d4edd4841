// Services of the viewer that other work builds, called by the viewer's commands: gathering
// marked text, the hex editor, folding a syntax view, and the edit and execute commands of the
// launching layer above the viewer (installed through hooks at start).
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/wintypes.h"
#include "ui/cmdresult.h"
#include "ui/keycodes.h"

// The last file target of GATHER (after expansion and resolution) or printer name: the preset of
// the next prompt.
extern WCHAR gszGatherPath[PATH_BUFFER_CHARS];

// Gathers the marked bytes [start, end] (either order) to a file, a printer or the clipboard by
// key: Enter asks for the target ("CLIP:", "CLIP+:" append to the clipboard's text, "CLIP-:"
// replaces it, "LPTn" and "PRN" are print streams, anything else a file appended to), F5 appends
// to the clipboard, any other key replaces its text. 1 when a file or printer was written, 0 for
// the clipboard or nothing, 27 when the target folder check was cancelled. Every write is
// checked: a failed append is cut back to the file's old length and reported with the path.
[[nodiscard]]
int vwGatherText(int entryIndex, const WCHAR* path, BYTE mode, const BYTE* start, const BYTE* end, KEYCODE key);

// Takes the gathered bytes piece by piece; false stops the output.
using GatherSink = std::function<bool(const char* data, size_t count)>;
// The bytes a gather of [a, b] of the loaded data gives in display mode `mode`, for a file or
// printer (`toFile`: line ends added, and with `existed` the gap or blank lines first) or for
// the clipboard (the text before its conversion). ALPHA takes the end to its line's end, JUNK
// a row further; DUMP and HEX lines always hold the whole last line. False when the sink stopped.
bool vwGatherFormat(BYTE mode, const BYTE* a, const BYTE* b, bool toFile, bool existed, const GatherSink& out);
// The clipboard text of a gather: the text of the shown encoding (UTF-8 and UTF-16 as such, the
// mask applied), DUMP, HEX and JUNK lines through code page 437.
std::u16string vwGatherClipboardText(BYTE mode, const BYTE* a, const BYTE* b);
// The hex editor over the page at `top` of the viewed file (`size`: its bytes + 1): 0 when done,
// KEY_PGUP or KEY_PGDN (after saving) for a page move and the editor again, 'E' (F8) for the
// editor again on the unchanged page.
[[nodiscard]] KEYCODE vwHexEdit(const WCHAR* path, ULONGLONG size, ULONGLONG top, int entryIndex);
// The editor's key bar.
void vwDrawHexEditKeyBar();
// Toggles the fold that starts on the line at `line`; the new text (null: nothing changed).
const BYTE* vwToggleFold(const BYTE* line, ULONGLONG* newSize);

// What the viewer calls in the commands layer above it: its Edit and eXecute commands. Installed
// whole by InstallCommandHooks (commands/commandhooks.h) at start; each entry is null until then
// (nothing happens). path is null when the editor takes the file-list entry. The viewer goes on
// however they ended.
struct VIEWERUPHOOKS {
  CmdResult (*editCommand)(const WCHAR* path, int alternate, int unused, LONG entryIndex) = nullptr;
  CmdResult (*executeCommand)(LONG entryIndex, int alternate, const WCHAR* path) = nullptr;
};
extern VIEWERUPHOOKS gViewerUpHooks;
