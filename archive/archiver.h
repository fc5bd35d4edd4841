// Archiver definitions: ARCHIVER.RO2, read once at start-up into a list of ARCHIVERDEF records,
// the built-in pseudo-archiver that stands for the archive engine, and the choice of the
// definition that serves an archive file.
//
// ARCHIVER.RO2 (text, OEM page, CR LF or LF): a version line (at least 21), then one record of 21
// lines per archiver (blank and comment-only lines between records are skipped; inside a record
// every line counts): name with flags in brackets, type word, signature offset, ten commands
// (list, extract, extract with paths, 7, add, add with paths, third add, 11, 12, delete), the
// signature with escapes, the list output's start and end markers, and the size, 18, date, 20 and
// name column numbers.
#pragma once

#include <string>

#include "platform/wintypes.h"
#include "ui/hooks.h"

struct ARCHIVERDEF {
  std::u16string pszName;     // display name, flags in brackets: LFN, Q, U, W, EXT, NAP
  std::u16string pszType;     // type word
  LONG nSigOffset = 0;        // from the start, or back from the end when negative
  // Commands; empty when the line was empty (none).
  std::u16string pszList, pszExtract, pszExtractPaths, pszCommand7, pszAdd, pszCommand11, pszAdd3, pszAddPaths,
      pszCommand12, pszDelete;
  std::string pbSignature;    // decoded signature bytes (may hold zero bytes)
  std::string pszStartMarker, pszEndMarker;  // compared on their first 8 characters
  LONG nSizeColumn = -1, nColumn18 = 0, nDateColumn = -1, nColumn20 = 0, nNameColumn = 0;
  WORD cbSignature = 0;
  bool fListNormalized = false;  // the list command names its program by full path
  ARCHIVERDEF* pNext = nullptr;
  ARCHIVERDEF* pPrev = nullptr;  // the head's: the last record once there are two
};

extern ARCHIVERDEF* gpArchiverFirst;
extern ARCHIVERDEF* gpArchiverBuiltIn;

// Result codes of LoadArchiverDefinitions.
constexpr int ARCDEF_LOADED = 0;
constexpr int ARCDEF_NOT_FOUND = 1;
constexpr int ARCDEF_CANNOT_OPEN = 2;
constexpr int ARCDEF_BAD_VERSION = 3;
constexpr int ARCDEF_NO_RECORDS = 4;

// Reads ARCHIVER.RO2 (located among the data files) into gpArchiverFirst; true when it holds a
// list, the code in `code`. With "/DEB" a '.' is printed when the file is found and after each
// record.
[[nodiscard]] bool LoadArchiverDefinitions(int* code);
// The same from a given file (the loader's work once the file is located).
[[nodiscard]] ARCHIVERDEF* LoadArchiverDefinitionsFrom(const WCHAR* path, int* code);
// Frees the list of gpArchiverFirst; called at quit.
void FreeArchiverDefinitions();
void FreeArchiverList(ARCHIVERDEF* first);
// Decodes a signature line in place (escapes, nested comments); its own buffer, null only for a
// null text.
char* arcParseSignature(char* text, WORD* length);
// Checks an archiver command's program: -1 with a message of at most 72 bytes ("Archiver error:
// [n] - ..."), else the message is emptied and the result is 0 for a program the system runs
// (ELF or a "#!" script) or the executable-type answer's low half.
SHORT arcArchiverError(const WCHAR* command, char* message);
// The built-in pseudo-archiver with the type word (at most 3 characters kept); made once.
ARCHIVERDEF* arcBuiltInArchiver(const WCHAR* typeWord);
// The definition that serves an archive, or null with a message (at most 72 bytes; empty when
// the file could not be read). The library flags say which in-process readers may serve.
[[nodiscard]] ARCHIVERDEF* FindArchiverForFile(const WCHAR* path, ARCHIVERDEF* first, char* message, int fZipLibrary,
                                 int fRarLibrary, int fEngine, int fListOnly);
// Raised when an archive on a removable drive looks like a part of a spanned ZIP; forgotten as an
// archive is opened and once it is left.
extern int gfArchiveMultiVolume;
void ForgetArchiveMultiVolume();

// Installs the archive layer's services into the hooks of the layers below.
void InstallArchiveHooks();
