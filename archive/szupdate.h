// Creating archives through the engine. An archive is always written whole, from the given files,
// into "<archive>.qtmp" beside it (created exclusively, a leftover of an earlier run removed
// first) and flushed, and only then renamed over the archive: a cancel, a failure or a kill at
// any moment leaves the old archive (or none) whole. gzip, xz and bzip2 first get a tar of the
// files ("<archive>.qtar"), compressed as one item.
#pragma once

#include <string>

#include "platform/wintypes.h"

// One file to add: its path and its name in the archive ('\' or '/' between folders).
struct ARCADDITEM {
  const WCHAR* source;
  const WCHAR* name;
};

// The engine format id of a format word ("7Z", "ZIP", "TAR", "GZIP", "XZ", "BZIP2", without
// case), or 0.
BYTE szFormatIdOfType(const WCHAR* word);
// Writes `archive` in the format of `word` (6 for a word that names none); the results of
// szUpdateArchive.
[[nodiscard]]
int szArchiveFiles(const WCHAR* archive, const WCHAR* word, int level, const WCHAR* password, const WCHAR* method,
                   const ARCADDITEM* items, DWORD count, DWORD* unreadable);
// 0 written; 5 cancelled with Esc; 6 no format, no engine or no writer for it; 7 no memory, the
// temporary file cannot be made, written (a full volume) or moved over the archive; 8 the engine
// failed. `unreadable`
// receives the number of items left out (folders and files that do not open). `banner` shows on
// the first key-bar row. With `everyItem` an item left out keeps the old archive (or none) and
// gives 7: the compressed tar must hold its tar.
[[nodiscard]]
int szUpdateArchive(const WCHAR* archive, BYTE format, int level, const WCHAR* password, const WCHAR* method,
                    const ARCADDITEM* items, DWORD count, DWORD* unreadable, const char* banner,
                    bool everyItem = false);
// The name of the tar inside a single-stream archive: "report.tar.gz" gives "report.tar",
// "notes.tbz2" "notes.tar", "data.csv.gz" "data.csv.tar".
std::u16string szInnerTarName(const WCHAR* archive);
