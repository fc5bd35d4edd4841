// Extraction through the engine, and the wildcard matcher of item paths.
//
// Every item is written below the target folder only (platform/beneath.h: no link followed, none
// made; a link entry, symbolic or hard, is refused and reported), under a temporary name in its own
// folder that takes the item's final name only when the engine reports the item whole, so a CRC
// error, a wrong password, a cut archive, a full disk, Esc or a kill leaves no cut file under a
// final name, and an old file of that name lives until its replacement is whole.
#pragma once

#include <string>
#include <vector>

#include "archive/szcom.h"

// Engine operation results.
constexpr int32_t SZ_OPRES_OK = 0;
constexpr int32_t SZ_OPRES_UNSUPPORTED_METHOD = 1;
constexpr int32_t SZ_OPRES_DATA_ERROR = 2;
constexpr int32_t SZ_OPRES_CRC_ERROR = 3;
constexpr int32_t SZ_OPRES_UNAVAILABLE = 4;
constexpr int32_t SZ_OPRES_UNEXPECTED_END = 5;
constexpr int32_t SZ_OPRES_DATA_AFTER_END = 6;
constexpr int32_t SZ_OPRES_IS_NOT_ARCHIVE = 7;
constexpr int32_t SZ_OPRES_HEADERS_ERROR = 8;
constexpr int32_t SZ_OPRES_WRONG_PASSWORD = 9;

// One item the extraction did not write: its path in the archive, the Windows error (206 too
// long, 123 a refused name, 5 a link or a file in the way, 112 no room, 183 written over by a
// later item of the same name; for an item the engine gave up: 23 CRC failed, 13 data error,
// 30 unavailable data, 38 unexpected end, 24 data after the end, 1006 not an archive, 1392
// headers error, 1 unsupported method) and why. A wrong password is no item's refusal: the run
// fails with it once.
struct SZREFUSAL {
  std::u16string path;
  DWORD error;
  const char* reason;
  uint32_t item;  // the item's index in the archive (kSzNoItem for the target folder's own failure)
};
constexpr uint32_t kSzNoItem = UINT32_MAX;
// The refusals of the last szExtractItems call (each also written to the error log).
const std::vector<SZREFUSAL>& szLastExtractRefusals();
// A folder the last extraction wrote into whose archive item holds a Unix mode: its path below
// the target folder ('\' between folders) and the permission bits it was given, the owner's
// read, write and search always among them (a folder the extraction made stays the user's to
// fill and to clear).
struct SZFOLDERMODE {
  std::u16string relative;
  DWORD mode;
};
const std::vector<SZFOLDERMODE>& szLastExtractFolderModes();

// Extracts the items of `archive` named by `names` (exact names, or masks once any name holds '*'
// or '?') into `target`, with their folders or (withPaths 0) each file straight into it. With
// `items` (one for each name, exact names only), a name whose index is not kSzNoItem and whose
// item holds that name takes that item alone, not every item of the name. 0 done
// (also when nothing matched), 1 the archive does not open (or no engine), 2 the engine's Extract
// failed, 3 wrong password, 4 an item failed or was refused, 5 cancelled, E_FAIL no memory.
[[nodiscard]] int szExtractItems(const WCHAR* archive, const WCHAR* target, int nameCount, const WCHAR* const* names,
                   int withPaths, const uint32_t* items = nullptr);

// The target path of an item: `folder` '\' the item's path ('/' made '\'), or without paths its
// last part; `relative` receives the part below the folder. 0 refused: an empty or absolute
// path, a drive letter first, a "." or ".." part, an empty last part, over 1,025 characters.
[[nodiscard]]
int szExtractTargetPath(std::u16string& path, std::u16string& relative, const WCHAR* folder, const WCHAR* item,
                        int withPaths);

// Whether the item path matches the mask: '*' any run ('/' included), '?' one character, ASCII
// letters without case, '\' equal to '/'. Texts of 768 characters or more are cut there.
int arcMatchItemMask(const WCHAR* mask, const WCHAR* itemPath);
// 1 when no mask of the list matches (also for a count below 1), else 0.
int arcNoMaskMatches(const WCHAR* itemPath, int count, const WCHAR* const* masks);

// The stored times of item `index` set on `file`, an open handle (absent times untouched).
void szSetExtractedTimes(void* handler, uint32_t index, HANDLE file);
// The permission bits an extracted file of item `index` gets: those the archive holds for a file
// item (its POSIX property, else the Unix mode behind the attributes' extension flag), else those
// of any new file (links are never written, so a link's bits are never given).
DWORD szItemPermissions(void* handler, uint32_t index);
// Times and attributes of the folders the extraction wrote into, from the archive's folder items.
struct SZ_EXTRACT_JOB;
void szSetExtractedAttributes(void* handler, SZ_EXTRACT_JOB* job);
