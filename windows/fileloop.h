// The state of one file-window call and the steps of its loop, shared by the loop and its key
// table (windows/filekeys.cpp): the key translation and state filters, the dispatch of one key
// and the handling of the key a command leaves (redraw, re-read, leave).
//
// A command never reads the keyboard for the loop: it sets `next` (0 nothing, a key or pseudo key
// to run next, KEY_ENTER to leave with `result`).
#pragma once

#include <span>

#include "core/model.h"
#include "ui/keys.h"
#include "ui/keytable.h"

struct FILELOOP {
  KEYCODE next = 0;     // the key to dispatch next (0: read one)
  KEYCODE result = 0;   // what the call returns when it leaves
  KEYCODE typed = 0;    // the key as read, before Space became t or u
  WCHAR letter = 0;     // the character of a pending first-letter jump
  int row = 0;          // cursor row within the window
  int col = 0;          // cursor column offset from xText
  LONG cursor = 0;      // list index of the cursor entry
  WORD resort = 0;      // 2: entries moved, deleted or renamed; 1: the sort order changed here
  WCHAR kept[QDR_MAX_PATH + 2] = {};  // the cursor entry's path, to find it again after a rebuild
  bool atOnce = false;  // the result is returned without the leaving steps (the model changed under the list)
  WCHAR entryPath[PATH_BUFFER_CHARS] = {};  // the window's directory as it was entered, for the directory history
  bool toHistory = false;      // the window is left towards a directory of the history
};
extern FILELOOP gFile;

// The key after translation and the state filters; 0 when it is dropped.
[[nodiscard]] KEYCODE FileTranslateKey(KEYCODE key);
// Dispatches one key through the key table; false when no row took it.
[[nodiscard]] bool FileDispatch(KEYCODE key);
// The key table's rows; their labels are the letter commands of the window's bars, which come in
// kinds (KeyLabel::kinds): the window's own, Autoview's, an archive's.
std::span<const KeyRow<FILELOOP>> FileKeyTable();
constexpr BYTE kFileWindowBar = 1, kAutoviewBar = 2, kArchiveFilesBar = 4;
// Keeps the cursor entry's path in gFile.kept (emptied for an empty list).
void KeepCursorPath();
// The redraw key: the list is drawn around the kept path (an empty list of a read directory is
// read again first). `reread` re-reads the cursor entry's directory first; false when that failed.
bool RedrawAroundKept(bool reread);
// Draws the list and the cursor afresh from gnFirstShown and gFile's cursor.
void DrawFileWindowList();
// The colour of the current pane's window for its view and mode.
BYTE FileWindowColour();
// Puts that colour in force and keeps it as the pane's; the colour.
BYTE UseFileWindowColour();
// Stores gFile's cursor and first shown entry in the window's directory as the remembered position
// of the pane's current mode (files: the entry's ordinal; directory entries: the index).
void StoreCursorInDirectory();
// The key with which the information screen was last left while it browses the list (0: it does
// not): the loop opens it again on the new cursor entry.
extern KEYCODE gfInfoBrowse;
// One step of the loop: a key read (typed) or carried from a command; the next key, or
// KEY_ENTER when the window leaves.
[[nodiscard]] KEYCODE FileLoopStep(KEYCODE key, bool typed);

// Autoview (windows/autoview.cpp). F7: Autoview on or off; a small window is enlarged first, and
// closing Autoview opened from the tree or a small window leaves the window as it came.
void AutoviewKey(FILELOOP& w, KEYCODE key);
// The entry under the cursor shown beside the names column; the key that ended the view (Enter
// and Esc close Autoview: F7). Keys a command pushed are read here and not shown to the view.
[[nodiscard]] KEYCODE AutoviewStep();
// The window's keys that Autoview drops.
bool AutoviewDropsKey(KEYCODE key);
// Autoview off before the window is left.
void EndAutoview();
