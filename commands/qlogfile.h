// Saved volume files (QLOG): the byte form of a snapshot of everything logged (every volume's
// stored record, every logged directory with its file entries and pane flags, the panes' filters,
// paths and views, the sort and display settings, the toggles, the directory history and the
// remembered file positions), written by EncodeQlog and read back by DecodeQlog.
//
// The writer produces the current form ('F'); the reader takes '7' to 'F'. Reading is in two
// steps: the whole file is parsed and checked into volumes of its own first (no read goes past
// the data, levels must follow each other, names and lines stay within their limits, every root
// belongs to a volume block read before), and only a file that passed every check replaces or
// joins the logged volumes. A damaged file changes nothing.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "core/model.h"

// The file the next load takes ("/QV" or the Open command); cleared by that load.
extern WCHAR gszQlogFile[PATH_BUFFER_CHARS];
// The threads that build the file arrays of a file being read, beside the reading thread: 0 one
// per processor but one (2 to 8), a positive number that many (2 to 8), -1 none (the reading
// thread builds each array as it goes).
extern int gnQlogBuilders;
// The header's reserved byte, kept from the last loaded file (0 unless one carried another).
extern WORD gwQlogReserved;

constexpr BYTE QLOG_VERSION = 'F';
constexpr size_t QLOG_MIN_BYTES = 1501;   // a valid file is longer than 1,500 bytes
constexpr size_t QLOG_LINE_LIMIT = 1024;  // characters of a text line
constexpr size_t QLOG_PATH_LIMIT = 2049;  // characters of a rebuilt directory path
// The saved directory history is taken up to this many characters.
constexpr size_t QLOG_HISTORY_LIMIT = 1024;

enum class QlogRead {
  Restored,  // the file was taken
  Invalid,   // size, markers or version wrong: "Invalid volumes file - cannot load"
  Damaged,   // the body does not hold together (cut, counts past the end, levels out of order)
  Stopped,   // the user stopped the reading: nothing was taken
};

// The snapshot of the current state in the current form. The history section is the saved text
// of the directory history (DirHistory operation 10).
// When the bookmarks are longer than a reader takes, the oldest are left out and *pHistoryCut is set.
[[nodiscard]] std::vector<BYTE> EncodeQlog(bool* pHistoryCut = nullptr);
// Takes the next piece of the file; a Windows error code, 0 when it went.
using QlogWriteFn = std::function<DWORD(std::span<const BYTE>)>;
// Asked, after Esc raised the abort flag, whether the writing (before each volume's directory
// section) or the reading (before each directory record) goes on.
using QlogGoOnFn = std::function<bool()>;
// The same snapshot handed to `write` piece by piece as it is encoded; the first error `write`
// returns ends the writing and is the result. When `goOn` answers false the writing stops there
// with ERROR_CANCELLED.
[[nodiscard]] DWORD WriteQlog(const QlogWriteFn& write, bool* pHistoryCut = nullptr, const QlogGoOnFn& goOn = {});

// The view (VIEW_DIRECTORY .. VIEW_GLOBAL) a volume's remembered view key reopens, 0 for none.
WORD QlogViewOfKey(LONG key);

// Reads a whole file: fLoad 1 replaces every logged volume and takes the settings, 0 merges (the
// file's volumes replace the logged ones of the same letters; the pane paths, the history and the
// remembered positions are taken, the settings are not). *pNodes: directories read for the last
// volume. Nothing of the model changes unless the result is Restored.
[[nodiscard]] QlogRead DecodeQlog(std::span<const BYTE> bytes, int fLoad, LONG* pNodes = nullptr);

// Reads more of a file: up to `room` bytes to `to`; how many, 0 at its end.
using QlogReadFn = std::function<size_t(BYTE* to, size_t room)>;
// The same from a file of `size` bytes read in pieces, so that the whole file is never held.
// When `goOn` answers false the reading stops with Stopped.
[[nodiscard]] QlogRead DecodeQlog(size_t size, const QlogReadFn& read, int fLoad, LONG* pNodes = nullptr,
                                  const QlogGoOnFn& goOn = {});
