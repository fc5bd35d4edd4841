// The mirror of a branch (MirrorBranch in ops/fileops.h, whose dialog is ops/mirrordialog.cpp):
// the worker that takes the record the dialog gathered and reports through MirrorReport, and its
// parts: the target directories, and the deletion of what the source lacks in a One way run.
// Paths are drive paths; directory paths handed to the deletions end with a backslash.
#pragma once

#include <string>

#include "core/model.h"
#include "ui/cmdresult.h"
#include "ui/keys.h"

struct MADEFOLDER;

// The branch's figures before the run.
struct MIRRORSCAN {
  ULONGLONG progressBytes = 0;  // each file counted at least 65,535 bytes
  ULONGLONG bytes = 0;          // the files' own sizes
  ULONGLONG largest = 0;
  LONG matching = 0;
  bool fullyLogged = true;
};
[[nodiscard]] MIRRORSCAN ScanMirrorBranch(const SUBDIRINFO* root);

// The cautions of a synchronising run.
enum class MirrorQuestion {
  OneWay,         // the destination loses what the source lacks
  TwoWay,         // the destination's own entries come back to the source
  LogDestination  // the destination branch is read whole first
};

// What the mirror tells and asks the person while it works.
class MirrorReport {
 public:
  virtual ~MirrorReport() = default;
  // A refusal before any work, with the text that says why.
  virtual void refused(const char* text) = 0;
  // The replace policy, asked for at a pass (`force` may change too): false on Esc.
  [[nodiscard]] virtual bool askPolicy(BYTE* policy, BYTE* force) = 0;
  // A caution answered: true for Yes.
  [[nodiscard]] virtual bool confirmed(MirrorQuestion question) = 0;
  // A pass is about to copy (its rows are labelled for it).
  virtual void copying() = 0;
  // A pass's walk begins (busy mode; the first pass with the bytes its progress line counts).
  virtual void walkBegins(bool firstPass, ULONGLONG progressBytes) = 0;
  // The walk reached a directory and its target directory.
  virtual void directory(const WCHAR* source, const WCHAR* target) = 0;
  // Esc was pressed and the stop confirmed.
  [[nodiscard]] virtual bool stopAsked() = 0;
  // The error of the kept fault path answered (drive 0: the path's own): the answer code (ERR_ANSWER_...).
  [[nodiscard]] virtual int fault(WORD drive, int code) = 0;
  // An error without a path answered: the answer code (ERR_ANSWER_...).
  [[nodiscard]] virtual int error(WORD drive, int code) = 0;
  // The progress line is drawn again after an error box.
  virtual void redrawProgress() = 0;
  // The branch's own disk had its figures read again.
  virtual void diskFigures() = 0;
  // A pass's walk ended (busy mode off).
  virtual void walkEnds() = 0;
  // A One way run begins deleting what the source lacks.
  virtual void syncBegins() = 0;
  // One deletion of that (`first`: the first of its directory's listing).
  virtual void deleting(const std::u16string& path, bool first) = 0;
  // The first pass is over and the return pass begins.
  virtual void firstPassEnds() = 0;
  // The run is over (`walked`: a pass got past its checks and prompts).
  virtual void runEnds(bool walked) = 0;
};

// One mirror run as the dialog gathered it (a graft's straight from the caller).
struct MIRRORREQUEST {
  SUBDIRINFO* root = nullptr;       // the branch
  DISKINFO* disk = nullptr;         // the current disk, put back at the end
  std::u16string destination;       // ends with a backslash
  bool graft = false;               // the graft's copy: no prompts, a folder of the branch's name refused
  BYTE pathMode = 2;                // 1 Full, 2 Current, 3 Relative
  BYTE toggles = 0;                 // the target directories' attribute modes
  BYTE policyIndex = 0;             // the replace policy: Older, Different, Yes, neVer, 4 ask
  BYTE syncMode = 0;                // 0 none, 1 One way, 2 Two way
  BYTE force = 0;                   // the force level over protected files
  MIRRORSCAN scan;
  MADEFOLDER* made = nullptr;       // graft: gets the first folder the run made
  // The tree's cursor variables, for the return pass's path (MirrorBranch's).
  WORD* pBarColumn = nullptr;
  WORD* pBarRow = nullptr;
  WORD* pLeft = nullptr;
  LONG* pFirst = nullptr;
};
// The run: done; cancelled when stopped on the way or left at a pass's question; skipped when
// refused or nothing was left to do.
[[nodiscard]] CmdResult RunMirror(const MIRRORREQUEST& request, MirrorReport& report);

// Makes the branch root's ancestors under `destination` in the Full path mode (`sourcePath` ends
// with a backslash): 0 or -1 done, else an error code.
[[nodiscard]] int MirrorMakeFullPath(const WCHAR* sourcePath, const WCHAR* destination, BYTE toggles);
// Makes (or finds) the target directory of gView.psi under `destination`: -1 it existed or the
// node is a disk root, 0 made, 3 the source cannot be read (its path in the error path buffer),
// ERROR_CANCELLED cancelled, else a Windows error. `target` gets the directory with a trailing backslash,
// `relative` its part below the destination; `cut` is where the relative part of a node's path
// begins; `pathMode` 1 Full, 2 Current, 3 Relative.
[[nodiscard]] int MirrorMakeTargetDir(const SUBDIRINFO* branchRoot, WCHAR* target, const WCHAR* destination, WCHAR* relative,
                        size_t cut, BYTE pathMode, BYTE toggles);
// Deletes the files of the destination directory that the source directory lacks (by name on
// disk): 0, ERROR_CANCELLED stopped, or the error of listing the destination.
[[nodiscard]] int MirrorDeleteExtraFiles(const WCHAR* sourceDir, const WCHAR* destDir, MirrorReport& report);
// Deletes everything below the destination tree without a counterpart below the source root:
// 0, ERROR_CANCELLED stopped, or a Windows error. A link or another mount's root is never entered: without a
// counterpart it is removed as itself, with one it stays.
[[nodiscard]] int MirrorDeleteExtraTree(const WCHAR* sourceRoot, const WCHAR* destDir, size_t destRootLength,
                                        MirrorReport& report);

