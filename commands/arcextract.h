// Taking entries out of the open archive (gOpenArchive.szPath) through one of four back-ends: the
// archive engine, the ZIP library, the RAR library or the archiver program of the archive's
// definition (commands/archiverun.h).
//
// No back-end writes into the destination itself. Each writes into a private folder made inside
// the destination ("qt$%04x"); what it wrote leaves that folder only as a regular file, by one
// rename onto its final name (platform/beneath.h: no link followed on either side), so an old file
// of that name stays until a whole new one replaces it, and a wrong password, a damaged archive,
// a full disk or Esc leaves it untouched. Entry paths are checked by the engine's rule
// (szExtractTargetPath: no "..", no absolute path, no drive letter) before any back-end runs; a
// link the archive holds is reported, never moved. The private folder is removed afterwards.
#pragma once

#include <string>
#include <vector>

#include "archive/szextract.h"
#include "fs/packdate.h"
#include "platform/wintypes.h"

struct ARCHIVERDEF;
struct ENTRYHEAD;

enum class ArcBackEnd { Engine, ZipLibrary, RarLibrary, Program };

// The back-end for the open archive: the engine when gOpenArchive.fEngineExtracts is set and it loads, the
// ZIP or RAR library for their type word when bound, else the archiver program; never a library
// or the engine for a multi-volume archive.
ArcBackEnd ChooseArchiveBackEnd();

// One entry to take out.
struct ARCENTRY {
  std::u16string path;    // its path in the archive, '/' between folders
  std::u16string target;  // its place below the destination, '\' between folders
  DWORD attributes = 0;   // given to the written file
  PACKEDSTAMP listed{};   // the written time the window lists for it (0 for none)
  uint32_t item = kSzNoItem;  // the engine's index of its item, when the window read it so
};

struct ARCEXTRACTJOB {
  ArcBackEnd backEnd = ArcBackEnd::Program;
  const ARCHIVERDEF* def = nullptr;  // the program back-end's definition
  int withPaths = 0;                 // the back-end keeps the entries' folders (line 6)
  int display = 0;                   // the program runs shown
  std::u16string destination;        // drive form, without a trailing backslash
};

struct ARCEXTRACTOUTCOME {
  int result = 0;      // 0, or the back-end's first failure (engine, library or exit code)
  bool cancelled = false;
  bool noCommand = false;  // the definition has no extract command
  // The entries written: each one's place in the list given and its target.
  struct WRITTEN {
    size_t entry;
    std::u16string target;
  };
  std::vector<WRITTEN> written;
  // Entries not written: their path in the archive and why (123 a refused name, 87 a name that
  // begins with '-', which an archiver program would read as an option, 1920 a link or
  // something else than a file, 2 not written by the back-end, or the Windows error of the move).
  std::vector<std::pair<std::u16string, DWORD>> refused;
};

// Extracts the entries into the job's destination (see the top of this file). From an ARJ
// archive the engine names entries by their bytes, one character each, and reads the Unix times
// of an archive made on Unix as DOS dates: it is given the names in its form, and every written
// file takes the time the window lists.
ARCEXTRACTOUTCOME ExtractArchiveEntries(const ARCEXTRACTJOB& job, const std::vector<ARCENTRY>& entries);

// The password word(s) of gOpenArchive.pArchiver's switch for an archive with encrypted entries and a
// known password (none otherwise): " -p" glues the password to it, a switch ending in a blank
// (" -P ") takes it as the next word. The caller wipes the words.
void ArchivePasswordWords(std::vector<std::string>& words);

// The path in the archive of an entry of the archive window ('/' between folders): its folders
// below the volume's root and its name, which goes to `name` when given.
std::u16string ArchiveEntryPath(const ENTRYHEAD* entry, std::u16string* name = nullptr);

// The message of a failed extraction for the back-end's result (the ZIP library's own codes, the
// password text for an encrypted archive, else "Archiver returned [%d]").
std::string ArchiveExtractErrorText(ArcBackEnd backEnd, int result, int encrypted);
