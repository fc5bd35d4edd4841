// The archive commands the file window offers (the archive subsystem builds them).
#pragma once

#include <string>

#include "archive/archiver.h"
#include "archive/szupdate.h"
#include "core/model.h"
#include "ui/keys.h"

// Whether the engine can write 7z archives: 1 yes, 0 no, -1 not tested yet (tested once a run).
extern int gfEngineWrites7z;
// The ARCHIVE dialog's choice for the run: a built-in format (1 to 7, archive/arcchoice.h), 0 for
// the external archiver gpArcArchiver, -1 not chosen yet.
extern int gArcFormat;
extern ARCHIVERDEF* gpArcArchiver;

// Adds the cursor file (or, with gfTaggedOperation, the tagged files) to an archive: 0 nothing
// done, 1 cancelled, else non-zero.
int ArchiveFiles(LONG cursor, int* row, int* col);

// How much of each file's folder an archive stores with its name.
constexpr int ARC_PATHS_NONE = 0, ARC_PATHS_RELATIVE = 1, ARC_PATHS_CURRENT = 2, ARC_PATHS_FULL = 3;
// Writes the archive `name` (as typed: a bare name lies in the current directory; without a '.'
// it gets the format's extension) in the built-in format gArcFormat from the cursor file (or,
// with gfTaggedOperation, the tagged files): 1 written (also when files were left out), 0 refused,
// cancelled or failed (told).
int ArchiveWithEngine(const WCHAR* name, int pathsMode, int encrypt, int level, LONG index);
// The same with the dialog's level and encryption, recording the choices in the archiver-command
// history when the archive was written.
int ArchiveWithEngineChoice(const WCHAR* name, int pathsMode, LONG index);
// Gives an archive the last-write time of the newest of the items' files (none readable: none).
void SetArchiveTimeNewest(const WCHAR* archive, const ARCADDITEM* items, DWORD count);
// Writes the archive through the external archiver gpArcArchiver: its command line, edited by the
// user, run in the foreground or (fBackground) in the background. 0 nothing run, else 1.
int ArchiveWithArchiver(const WCHAR* name, int pathsMode, int fBackground, LONG index);
// The encoding of an archiver's list file by its name flags: 'W' UTF-16 little-endian (after the
// byte-order mark), 'U' UTF-8, 'A' the ANSI page for the type word "ZIP", else 'O' the OEM page.
int ArchiveListFileEncoding(const ARCHIVERDEF* def);
// List entry `i` as the ARCHIVE command takes it (each tagged entry in a tagged run, else entry
// `index`): its directory's path and its whole name. False for an entry the command does not
// take.
bool ArchiveSourceEntry(LONG i, LONG index, std::u16string& dir, std::u16string& name);
// One line of a list file in that encoding, its line feed included (8-bit lines at most 1024
// bytes before it).
std::string ArchiveListFileLine(const std::u16string& line, int encoding);
// Opens list entry `index` as an archive window (kind 0) or shows the archiver's list output
// (kind 1 viewer, 2 alternate viewer); the key that ended it.
KEYCODE OpenArchive(int builtInViewer, int kind, LONG index, int returnKeys);
// Extracts list entry `index` of the current archive window: to a destination under a name the
// user may change with a mask (both kinds 0), to the run's folder for the viewer (viewKind 1) or
// alternate viewer (2), or to a fresh folder for the open command (openKind 1, 2 alternate).
// 1 extracted (and shown or opened), 0 nothing done or failed.
int ExtractArchiveFile(LONG index, int viewKind, int openKind);
// Extracts the tagged entries of the current archive window into one folder; fWithPaths also
// makes their folders below it.
void ExtractTaggedArchiveFiles(int* row, int* col, int fWithPaths);
