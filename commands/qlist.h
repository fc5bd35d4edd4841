// Command files (QLIST): a text file of batch commands, one a line, that log drives and
// directories, make a directory current, release branches and tag or untag files.
//
// Line grammar (the first character, upper-cased, is the command letter): an empty line or one
// starting with ';' or '[' is ignored; "L[d][,option]=path" logs, "C[d][,option]=path" makes the
// path current, "R[,option]=path" releases a branch, "T[,option]=path\spec" tags and
// "U[,option]=path\spec" untags; a line that starts with two digits is a line of the error log
// ending in a full path and acts as a T line for it; any other letter is ignored. The option is
// "F3", "ALT_F3" or "SH_F3"; any other text after the ',' makes the file invalid.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model.h"
#include "ui/keys.h"

// What one line asks for.
enum class QlistLineKind { Ignored, Command, Invalid };

struct QLISTLINE {
  QlistLineKind kind = QlistLineKind::Ignored;
  WCHAR letter = 0;      // 'L', 'C', 'R', 'T' or 'U'
  int levels = -1;       // the digit after L or C (a level limit below the path), -1 none
  KEYCODE logKey = 0;    // the option's key: 0x172 F3, 0x872 Alt+F3, 0x272 Shift+F3, 0 none
  std::u16string argument;  // the text after the '=' (quotes and a final '.' not yet dropped)
};

// Classifies one line (at most 1,024 characters, its line end removed).
QLISTLINE ParseQlistLine(std::u16string_view line);
// Splits the bytes of a command file into its lines: UTF-8 with or without its mark, UTF-16
// little-endian with its mark (or without one when the first four bytes are non-zero, zero,
// non-zero, zero), else the ANSI code page (UTF-8 here). Lines end at CR or LF, hold at most 1,024
// characters and lose their trailing blanks; empty lines are kept so that numbers stay true.
std::vector<std::u16string> SplitQlistText(std::string_view bytes);

// The state of one run (one per file).
struct QLISTCTX {
  SUBDIRINFO* psiLast = nullptr;  // the directory handled last
  WCHAR letter = 0;
  bool fRecursive = false;
  bool fRelease = false;
  bool fBranch = false;     // the T or U spec applies to the whole branch
  bool fMatched = false;    // the last T or U matched an entry
  bool fWildcards = false;  // the path holds wildcards
  KEYCODE logKey = 0;
  DWORD dwFoundAttributes = 0;
  int nLevelLimit = -1;     // a pending level limit (components of the path + the digit)
  std::u16string spec;
  bool fInTree = false;     // run from the tree window
  bool fTagged = false;     // something was tagged during the run
  std::vector<std::u16string> wholeBranches;  // branches this run logged whole (by path)
};

// A command file larger than this is refused rather than read.
constexpr size_t QLIST_MAX_BYTES = size_t(16) << 20;

// Runs a command file: the key for the calling loop (WindowAction::GoToJumpPath to go to
// gszJumpPath, WindowAction::Refresh in the tree window, else F3; 0 when the prompt was left or the
// file could not be opened). The tree window passes its bar row and first shown line; a file window
// passes null for both. Without a path the "QLIST:" prompt asks for it.
[[nodiscard]] KEYCODE RunQlistFile(WORD* pyBar, int, int, LONG* pOffset, const WCHAR* path);
// Carries out one L, C, R, T or U path. Returns 1.
int LogQlistPath(QLISTCTX* ctx, const WCHAR* path);
// Walks the directories on disk that match a pattern (with the part after "\**\" when given)
// below a start path and calls LogQlistPath for each; 3 when a path without wildcards lies on a
// drive that does not exist, else 0.
int FindDirsForQlist(QLISTCTX* ctx, const WCHAR* pattern, const WCHAR* deepPart, const WCHAR* start);
// Tags (T) or untags (U) the entries of a directory (with the branch flag, of its branch) that
// match the given name pattern: whether an entry matched.
bool TagQlistSpec(QLISTCTX* ctx, SUBDIRINFO* node, const WCHAR* spec);
// Makes the directory of a path current on its drive. Returns 1.
int SelectQlistDir(const WCHAR* path);

// The place to go to with WindowAction::GoToJumpPath: the one a command file named, a chosen
// history entry or a followed shortcut's folder (SetJumpPath cuts it to the buffer).
extern WCHAR gszJumpPath[PATH_BUFFER_CHARS];
void SetJumpPath(const WCHAR* path);
