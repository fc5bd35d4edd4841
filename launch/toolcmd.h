// Tool commands of QDR.INI and ARCHIVER.RO2 (editors, viewers, compare programs, archivers),
// rewritten once when they are read: the program, the command's first sh word, becomes its full
// host path as one quoted sh word; a leading "START " and the arguments stay; "[LFN]" and what
// follows it go, "[SFN]" becomes " %8". The commands are 8-bit (UTF-8) texts in fields of a
// given size: a rewrite that would not fit leaves the command as it was. Normalising a normalised
// command changes nothing. Main thread only.
#pragma once

#include <cstddef>

// Rewrites the command in place (`capacity` bytes with the terminator). The program's quoted
// host path (kept until the next call), or null when the program is not found; the command then
// only loses its markers.
const char* NormalizeToolCommand(char* command, size_t capacity);
// The last step of the rewrite, also used alone: the prefix ("START ", a title, options), the
// program word with its %-parameters expanded, as its host path in one quoted word, and the
// arguments. Returns the command.
char* ShortenCommandProgram(char* command, size_t capacity);

