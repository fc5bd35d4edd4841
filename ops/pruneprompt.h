// The prune: its prompt (ops/pruneprompt.cpp, the dialog: the checks of the branch before it, its
// options with their keys, the typed confirmation, and the protected items of the branch held
// against the chosen force level) and its worker (ops/prune.cpp), which takes the record the
// dialog or the graft gathered and reports through PruneReport.
#pragma once

#include "core/model.h"
#include "ops/fileops.h"

// The options of one prune, from its prompt.
struct PruneOptions {
  BYTE force = 0;
  bool single = true, keep = false, onlyEmpty = false, accepted = false;
};

// The prompt and its checks on the branch of `cur`: false when cancelled. Sets the Recycle Bin
// flag (gHistToggles.fRecycleDeletes) as the prompt leaves it.
[[nodiscard]] bool AskPruneOptions(SUBDIRINFO* cur, PruneOptions& o);

// One prune as its prompt (or the graft) gathered it.
struct PRUNEREQUEST {
  SUBDIRINFO* branch = nullptr;  // the current directory, the top of the branch
  PruneOptions options;
  bool graft = false;            // the graft's removal of its source: no questions about the branch
  bool recycle = false;          // to the Recycle Bin
};

// What the prune tells and asks the person while it works.
class PruneReport {
 public:
  virtual ~PruneReport() = default;
  // Esc was pressed and the stop confirmed.
  [[nodiscard]] virtual bool stopAsked() = 0;
  // The walk reached a directory.
  virtual void directory(const WCHAR* path) = 0;
  // An error on `path` answered in the error box that offers Skip: the answer code (ERR_ANSWER_...).
  [[nodiscard]] virtual int failed(WORD drive, int code, const WCHAR* path) = 0;
  // Busy mode on or off around the deletions.
  virtual void busy(bool on) = 0;
  // The branch left the tree, whole or in part: the tree is drawn again.
  virtual void treeChanged() = 0;
};

// Deletes the branch (or its empty directories) from the disk and the tree: the outcome as
// PruneBranch's (ops/fileops.h) once the prompt was answered.
[[nodiscard]] PruneOutcome RunPrune(const PRUNEREQUEST& request, PruneReport& report);
