// The archive commands the file window offers (the archive subsystem builds them).
#pragma once

#include <string>

#include "archive/archiver.h"
#include "archive/szupdate.h"
#include "core/model.h"
#include "ui/cmdresult.h"
#include "ui/keys.h"

// Whether the engine can write 7z archives: 1 yes, 0 no, -1 not tested yet (tested once a run).
extern int gfEngineWrites7z;
// The ARCHIVE dialog's choice for the run: a built-in format (1 to 7, archive/arcchoice.h), 0 for
// the external archiver gpArcArchiver, -1 not chosen yet.
extern int gArcFormat;
extern ARCHIVERDEF* gpArcArchiver;

// Adds the cursor file (or, with gfTaggedOperation, the tagged files) to an archive after asking
// for its name and showing the choice dialog. Done when the engine wrote the archive or the
// archiver was run, and also for Esc at the dialog, after which the window redraws as after a run;
// cancelled by Esc at the name; skipped with neither an archiver that adds nor an engine that
// writes; else the engine's or the archiver road's result.
[[nodiscard]] CmdResult ArchiveFiles(LONG cursor, int* row, int* col);

// How much of each file's folder an archive stores with its name.
constexpr int ARC_PATHS_NONE = 0, ARC_PATHS_RELATIVE = 1, ARC_PATHS_CURRENT = 2, ARC_PATHS_FULL = 3;
// Writes the archive `name` (as typed: a bare name lies in the current directory; without a '.'
// it gets the format's extension) in the built-in format gArcFormat from the cursor file (or,
// with gfTaggedOperation, the tagged files). Done when written (also when files were left out,
// told); cancelled when the replace question is not answered Yes, by Esc at the password or during
// the run; skipped without a format, a current directory, a name or a file to add; failed with
// ERROR_FILENAME_EXCED_RANGE for a directory path too long, ERROR_NOT_SUPPORTED without a writer
// for the format, ERROR_WRITE_FAULT when the archive cannot be written, ERROR_GEN_FAILURE when the
// engine failed (each but the first told).
[[nodiscard]] CmdResult ArchiveWithEngine(const WCHAR* name, int pathsMode, int encrypt, int level, LONG index);
// The same with the dialog's level and encryption, recording the choices in the archiver-command
// history when the archive was written.
[[nodiscard]] CmdResult ArchiveWithEngineChoice(const WCHAR* name, int pathsMode, LONG index);
// Gives an archive the last-write time of the newest of the items' files (none readable: none).
void SetArchiveTimeNewest(const WCHAR* archive, const ARCADDITEM* items, DWORD count);
// Writes the archive through the external archiver gpArcArchiver: its command line, edited by the
// user, run in the foreground or (fBackground) in the background. Done once the archiver was run,
// whatever the run ended with (StartArchiverRun tells its failure); a command the engine
// understands is the engine's result (ArchiveWithEngineChoice). Cancelled when the replace
// question is not answered Yes, by Esc at the command or the password; skipped without an
// archiver, a current directory, a name, an add command (or one too long to edit) or a file to
// add, and for names the command cannot take (a line break bound for the list file, more than its
// line holds: told); failed with ERROR_FILENAME_EXCED_RANGE for a directory path too long,
// ERROR_INVALID_PARAMETER for a command that cannot be split into words (told), ERROR_WRITE_FAULT
// for a list file that cannot be written (told), or pathToHost's error for a path the archiver
// cannot be given.
[[nodiscard]] CmdResult ArchiveWithArchiver(const WCHAR* name, int pathsMode, int fBackground, LONG index);
// The encoding of an archiver's list file by its name flags: 'W' UTF-16 little-endian (after the
// byte-order mark), 'U' UTF-8, 'A' the ANSI page for the type word "ZIP", else 'O' the OEM page.
[[nodiscard]] int ArchiveListFileEncoding(const ARCHIVERDEF* def);
// List entry `i` as the ARCHIVE command takes it (each tagged entry in a tagged run, else entry
// `index`): its directory's path and its whole name. False for an entry the command does not
// take.
[[nodiscard]] bool ArchiveSourceEntry(LONG i, LONG index, std::u16string& dir, std::u16string& name);
// One line of a list file in that encoding, its line feed included (8-bit lines at most 1024
// bytes before it).
std::string ArchiveListFileLine(const std::u16string& line, int encoding);
// The list file line that names `name` exactly (quoted when `quote` is set and it holds a blank):
// false when none can, for a line break, a blank at either end of an unquoted line (archivers
// trim their lines) or a character the encoding does not carry back unchanged (a character the
// 8-bit page lacks, a name byte that is no UTF-8), each of which would name another file.
bool ArchiveListFileLineExact(const std::u16string& name, bool quote, int encoding, std::string& bytes);
// Opens list entry `index` as an archive window (kind 0) or shows the archiver's list output
// (kind 1 viewer, 2 alternate viewer); the key that ended it.
KEYCODE OpenArchive(int builtInViewer, int kind, LONG index, int returnKeys);
// Extracts list entry `index` of the current archive window: to a destination under a name the
// user may change with a mask (both kinds 0), to the run's folder for the viewer (viewKind 1) or
// alternate viewer (2), or to a fresh folder for the open command (openKind 1, 2 alternate).
// Done when extracted (and shown or opened); cancelled by Esc at the name, the destination or the
// password, or a replace question not answered Yes; skipped without a file entry, for a mask that
// makes no name, or a target that is system, hidden or a directory (told); failed with the error
// of the open command's folder or of the destination's size limit (reported), with the back-end's
// first failure (the engine's, the library's or the archiver's exit code, told), or with the
// reason the entry was not written (told).
[[nodiscard]] CmdResult ExtractArchiveFile(LONG index, int viewKind, int openKind);
// Extracts the tagged entries of the current archive window into one folder; fWithPaths also
// makes their folders below it.
void ExtractTaggedArchiveFiles(int* row, int* col, int fWithPaths);
