// Running archiver programs: every archiver that the archive commands start (extract, the ARCHIVE
// command, delete in archives) goes through RunArchiverCommand.
//
// A run is an ARCHIVERRUN: the definition's command line from ARCHIVER.RO2 (program and switches,
// split into words by sh quoting without any expansion: '...', "..." and backslashes quote, and a
// line that would need a shell to read, with an operator, '$', a glob or an open quote, is
// refused), followed by the words the command adds, each passed to the program as one argument
// exactly as given: the password word(s), the archive path, entry paths, a list file. No shell
// ever reads the line or a word. The first word names the program: a host path, or a name found
// along the search path (qioLocateProgram).
//
// The program runs in the run's working folder (the child's own folder; ours stays) at a lowered
// priority (the child's; ours stays).
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "ui/cmdresult.h"

struct ARCHIVERRUN {
  std::u16string line;             // the definition's command: program and switches
  std::vector<std::string> words;  // added arguments, host bytes, each one argument
  std::u16string folder;           // working folder (drive form); empty: the program's own
  std::u16string newArchive;       // ARCHIVE: the archive added to the logged tree after exit code 0
  std::u16string listFile;         // ARCHIVE, delete: the list file, deleted once the run is over
  ARCHIVERRUN() = default;
  ARCHIVERRUN(const ARCHIVERRUN&) = default;
  ARCHIVERRUN(ARCHIVERRUN&&) = default;
  ARCHIVERRUN& operator=(const ARCHIVERRUN&) = default;
  ARCHIVERRUN& operator=(ARCHIVERRUN&&) = default;
  // The added words may carry a password: wiped when the run is done with.
  ~ARCHIVERRUN();
};

// How much the archiver's priority is lowered (below normal).
constexpr int ARCHIVER_NICENESS = 5;

// The argument vector of a run: 0, ERROR_INVALID_PARAMETER for a line that cannot be split (empty,
// an unbalanced quote, or one that needs a shell), ERROR_FILE_NOT_FOUND with the program word in
// `program` when the program is not found.
[[nodiscard]] DWORD ArchiverArgv(const ARCHIVERRUN& run, std::vector<std::string>& argv, std::string& program);

// Runs the archiver and waits for it: shown in the terminal when `display`, else hidden. The
// program's 16-bit exit code; 5 after "Cannot parse Archiver command" for a line that cannot be
// split; the start's Windows code after the "Unable to find:" box.
WORD RunArchiverCommand(int display, const ARCHIVERRUN& run);

// The ARCHIVE command's run: the program is checked first (arcArchiverError; a missing or invalid
// program is told with the program word in brackets, the list file deleted, and the run fails with
// ERROR_FILE_NOT_FOUND). Foreground: the screen is saved, ArchiverRunThread runs, the screen comes
// back; its result. Background: the archiver starts hidden and the run is done at once; a thread of
// its own only waits for it and hands the exit code, the new archive and the list file to the main
// thread, which at its next key read shows "Error: Archiver returned [%d]" or adds the archive to
// the logged tree (ArchiverRunFollowUp). A background start that cannot split the line or start
// the program is told and fails with ArchiverArgv's or the start's Windows code.
[[nodiscard]] CmdResult StartArchiverRun(ARCHIVERRUN run, int background);

// Runs the archiver in the foreground with gHistToggles.fArcDisplayOutput (hidden: in busy mode, which ends
// before the outcome is told) and finishes the run on the main thread: done when the archiver
// returned 0 (the new archive added to the tree, or the path without its last extension when the
// archiver wrote no extension); else failed, after the error was shown, with RunArchiverCommand's
// code (the archiver's exit code, 5 for a line that cannot be split, the start's Windows code).
[[nodiscard]] CmdResult ArchiverRunThread(ARCHIVERRUN run);

// Finishes the background runs that have ended (main thread): the key reader calls it through
// gCommandHooks.mainThreadPosts, which InstallCommandHooks sets.
void ArchiverRunFollowUp();

