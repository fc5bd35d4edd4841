// Reading archives through the engine: the engine's row of the reader table (open, next,
// close), the path of an item stored without one, the one-file tar test, and the listing text
// the viewer shows for an archive no archiver definition lists.
//
// One archive is open through the engine at a time (main thread only).
#pragma once

#include <string>

#include "archive/arcitem.h"
#include "archive/szcom.h"

// The path of the archive last opened or extracted through the engine.
extern WCHAR gszSzArchivePath[ARC_NAME_LIMIT + 1];
// The open archive's handler and stream, null while none is open.
extern void* gpSzInArchive;
extern SZ_IN_FILE* gpSzInStream;

// 0 opened (the item count set, the password flag cleared); 1 not opened (no engine, no file, no
// handler accepts it; the password flag set when a handler asked for one); -1 opened but the
// item count failed (closed again); E_FAIL out of memory.
[[nodiscard]] int szOpenArchive(const WCHAR* path, ARCOPENINFO* info);
// 0 item `index` delivered (name in the program's name form, '/' between folders); -1 no open
// archive, no such item, or an item without a path.
[[nodiscard]] int szReadItem(ARCITEM* item, ARCSCRATCH* scratch, DWORD index);
[[nodiscard]] int szReaderClose(ARCOPENINFO* info);
void szCloseArchive();
// An item stored without a name (gzip, xz and the like) takes the archive's name: "logs.tgz"
// gives "logs.tar", "data.csv.gz" "data.csv", "README" "README~".
void szDefaultItemPath(SZPROPVARIANT* value);
// 1 with the inner tar's name when the compressed archive at `path` holds exactly one tar file,
// else 0.
[[nodiscard]] int szSingleTarName(const WCHAR* path, std::u16string& name);
// Opens the archive with the first engine format from `first` up that takes it, with the
// password given (null: none) and a seekable input stream (a file's or a buffer's): the handler
// or null. `asked` is set when a handler asked for a password. Shared by the reader, the
// extraction and the document readers.
[[nodiscard]]
void* szOpenWithAnyFormat(SZ_IN_FILE* stream, BYTE first, const WCHAR* password, const char* utf8Path, bool* asked);
[[nodiscard]]
void* szOpenWithAnyFormat(SZ_IN_MEM* stream, BYTE first, const WCHAR* password, const char* utf8Path, bool* asked);
// The Unix mode item `index` of `handler` holds (its POSIX property, else the mode behind the
// attributes' extension flag, file type included), or 0 when it holds none.
uint32_t szItemMode(void* handler, uint32_t index);
// Whether a mode is that of a regular file (a mode without type bits counts as one).
bool szIsFileMode(uint32_t mode);
// An engine item path as the program's name form ('/' between folders), without "." parts.
std::u16string szItemName(const char32_t* enginePath);
// The archive's own path as the engine's UTF-8 path; false when it does not convert.
bool szUtf8Path(const WCHAR* path, std::string& out);

// Writes the listing of `gOpenArchive.szPath` to `listing` (UTF-8 with a byte-order mark, CR LF
// lines): 1 written, 2 the archive needs a password, 0 no engine, the archive does not open or
// the file cannot be written.
[[nodiscard]] int WriteArchiveListing(const WCHAR* listing);
