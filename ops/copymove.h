// The per-file workers of copy, move and rename, which every multi-file command calls once per
// file with the operation state it keeps for the run, and the name steps they share.
#pragma once

#include <string>

#include "fs/dirrec.h"
#include "platform/wintypes.h"
#include "ui/keys.h"
#include "ui/stepanswer.h"

// How the copy or move of one entry ended: Done (copied or moved, or passed over by the policy or
// an answer), Next, Skip or Cancel (answered at a question or at an error shown on the way), Retry
// (the run's policy changed: the same entry is tried again) or AskNewName (the caller asks for a
// new target name). A step that failed carries its Windows error (answer Next), which the caller
// reports; ERROR_CANCELLED reads as Cancel.
struct CopyResult {
  StepAnswer answer = StepAnswer::Done;
  DWORD error = 0;
};
// The result of a code that is an answer of the error reporter or a question (ERR_ANSWER_CANCEL,
// ERR_ANSWER_RETRY, ERR_ANSWER_NEXT, ERR_ANSWER_SKIP), 0 for done, or else a Windows error.
[[nodiscard]] CopyResult CopyResultOf(int code);
// The answer code of the error reporter for an answer: 0 for Done and AskNewName.
[[nodiscard]] int ReporterAnswerOf(StepAnswer answer);

// The state of one copy or move run, kept by the caller so that an answer given for one file
// holds for the files after it.
struct COPYSTATE {
  BYTE policy = 'N';  // 'N' prompt, 'Y' always, 'O' older, 'D' diff, 'V' never, 'R' rename seq
  BYTE force = 0;     // the read-only, system and hidden level the run overrides (RSHFORCE)
  int confirm = 0;    // ask "Copy this file?" / "Move this file?" for each new target
  BYTE toggles = 0;   // the attribute toggles (ATTRTOGGLES)
};

// Whether CopyOneFile copies a file of `size` bytes before it looks at its target: a run that
// asks nothing before it writes tries a small file first without replacing (the engine refuses a
// taken name), and only a name found taken gets the checks and questions about the target.
[[nodiscard]] bool CopiesBeforeLooking(QWORD size, const COPYSTATE& state);

// What the copy or move of one file or listed directory works on: the list entry, the destination
// and the name, and the run's state, which answers change.
struct COPYREQUEST {
  bool move = false;
  LONG index = 0;                // of the current file list, else of gView.psi's files
  const WCHAR* dest = nullptr;   // the destination directory, ending with '\'
  const WCHAR* name = nullptr;   // the entry's display name
  const WCHAR* mask = nullptr;   // applied to the name; a mask equal to the name keeps it
  COPYSTATE* state = nullptr;
  KEYCODE* redraw = nullptr;     // copy: WindowAction::Refresh when the file list must be rebuilt
  int* moved = nullptr;          // move: 1 when the file was moved
};

// What the copy or move of one file or listed directory shows and asks while it works; the dialog
// of the command that runs it answers.
class CopyReport {
 public:
  virtual ~CopyReport() = default;
  // The source's path, and the target's row blanked until the target is known.
  virtual void source(const std::u16string& path) = 0;
  // The target's path, as the name first came out or after a sequence name.
  virtual void target(const std::u16string& path) = 0;
  // The target's path after the replace question gave the new file another name.
  virtual void targetChosen(const std::u16string& path) = 0;
  // A file passed over: it counts on the progress line as one item, or by its bytes.
  virtual void itemDone() = 0;
  virtual void counted(QWORD bytes) = 0;
  // An error on the way, shown: Retry, Next, Skip or Cancel.
  [[nodiscard]] virtual StepAnswer error(WORD drive, int code, const WCHAR* path) = 0;
  // The entry is itself at the target (`below`: a directory's target lies below it): Done when the
  // run goes on under sequence names (its policy is now 'R'), Cancel, or Skip to leave it.
  [[nodiscard]] virtual StepAnswer ontoItself(COPYSTATE& state, bool below) = 0;
  // "Copy this file?" or "Move this file?" for a new target: Done (All also ends the asking for
  // the run), Next or Cancel.
  [[nodiscard]] virtual StepAnswer confirmNew(COPYSTATE& state) = 0;
  // A read-only, system or hidden item the run's level does not cover (kind: FORCE_REPLACE,
  // FORCE_MOVE, FORCE_MOVE_TARGET): Done to act on it, Skip to pass it over, Retry, or Cancel.
  [[nodiscard]] virtual StepAnswer protectedItem(int kind, const WCHAR* dest, const WCHAR* name, bool readOnly,
                                                 bool sysHidden, COPYSTATE& state, char hint) = 0;
  // The replace question of an existing target (AskReplaceInRun).
  [[nodiscard]] virtual StepAnswer replace(const std::u16string& source, std::u16string& target,
                                           const DIRFILEREC& targetData, COPYSTATE& state, int& how) = 0;
};

// The copy or move of one file: the worker results of CopyOneFile and MoveOneFile.
[[nodiscard]] CopyResult RunCopyFile(const COPYREQUEST& request, CopyReport& report);

// Copies list entry `index` (of the current file list, else of gView.psi's files) into the
// directory `dest` (ending with '\') under `mask` applied to `name` (the entry's display name; a
// mask equal to the name keeps it). *redraw becomes WindowAction::Refresh when the file list must
// be rebuilt.
[[nodiscard]] CopyResult CopyOneFile(LONG index, const WCHAR* dest, const WCHAR* name, const WCHAR* mask,
                                     COPYSTATE& state, KEYCODE* redraw);
// Moves list entry `index` the same way; *moved becomes 1 when the file was moved (the entry left
// its list slot, or took its new name in place). row and col (null outside tagged runs): the
// cursor at which the list is redrawn before a question.
[[nodiscard]] CopyResult MoveOneFile(LONG index, const WCHAR* dest, const WCHAR* name, const WCHAR* mask,
                                     COPYSTATE& state, int* moved, const int* row, const int* col);
// How the rename of one entry ended: Done (also nothing to change), Skip (answered No, passed over
// at the question about its attributes, or a name or path that cannot be, reported and not
// cancelled), Next (the rename failed: `error` holds the Windows error the user was shown) or
// Cancel (the run stops).
struct RenameResult {
  StepAnswer answer;
  DWORD error = 0;
};
// Renames list entry `index` in its own directory to `text` (a new name, or a mask applied to the
// old name).
[[nodiscard]] RenameResult RenameOneEntry(LONG index, const WCHAR* text, int* confirm, BYTE* force,
                                          BYTE attributeFlags);

// The name `name` with the case modes (0 keep, 1 upper, 2 lower, 3 word capitals) applied to its
// part before the last dot and to its extension; a leading dot starts no extension.
std::u16string ChangeNameCase(const std::u16string& name, int nameMode, int extMode);
// The next free name for a name the target folder holds: "report.txt" -> "report(2).txt",
// "report(5).txt" -> "report(6).txt".
std::u16string NextSequenceTarget(const std::u16string& name);
// Whether a rename target is a name a file can hold here: neither empty nor with a path separator
// or a character names cannot hold.
bool IsValidTargetName(const std::u16string& name);

