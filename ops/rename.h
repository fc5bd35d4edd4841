// The rename of the file window's entries: what its prompts gather, the interface its worker
// reports through, and the worker, which renames the cursor entry or each tagged entry in its
// own directory on disk and in the model (the prompts are in ops/renamedialog.cpp).
#pragma once

#include <string>

#include "ops/copymove.h"
#include "platform/wintypes.h"
#include "ui/cmdresult.h"
#include "ui/progress.h"
#include "ui/stepanswer.h"

// What a rename prompt gathered. The one entry takes `text`; a tagged run takes the mask (expanded
// again for each entry when `perEntry`, its sequence number filled) or the case modes.
struct RENAMEREQUEST {
  LONG index = -1;              // the one entry's list index
  std::u16string text;          // the one entry: its new name, or a mask applied to its old name
  int* confirm = nullptr;       // ask before each rename (All clears it)
  BYTE* force = nullptr;        // the read-only, system and hidden level the run overrides (RSHFORCE)
  BYTE attributeFlags = 0;      // the attribute toggles handed to the file layer (ATTRTOGGLES)
  bool maskMode = true;         // the tagged run: by the mask below, else by the case modes
  std::u16string mask;          // the tagged run: the prepared mask
  short step = 0;               // the tagged run: the sequence's step
  LONG number = -1;             // the tagged run: the first sequence number (-1: none)
  bool perEntry = false;        // the tagged run: the mask holds fields of each entry
  BYTE nameMode = 0;            // the tagged run's case modes (0 keep, 1 upper, 2 lower, 3 word
  BYTE extMode = 0;             // capitals) of the name and of the extension
};

// How a rename worker tells the person what happens and asks what it cannot decide itself.
class RenameReport {
 public:
  virtual ~RenameReport() = default;
  // An error put to the user (`drive` 0: the path's drive; `path` may be null): the answer code (ERR_ANSWER_...).
  [[nodiscard]] virtual int error(WORD drive, int code, const WCHAR* path) = 0;
  // A full path too long for the entry or its new name: Skip leaves the entry out, Cancel ends the run.
  [[nodiscard]] virtual StepAnswer pathTooLong() = 0;
  // The entry about to be renamed: its name shown, the new name's place blanked.
  virtual void entry(const std::u16string& name) = 0;
  // The name the entry is about to take, shown.
  virtual void newName(const std::u16string& name) = 0;
  // A read-only, system or hidden entry the level in `force` misses: Done renames it (`force` may have risen), Skip passes it over, Cancel ends the run.
  [[nodiscard]] virtual StepAnswer protectedEntry(const std::u16string& name, const std::u16string& target,
                                                  bool readOnly, bool sysHidden, BYTE& force) = 0;
  // The entry's question in a run that confirms each: Done (All clears `confirm`), Skip, Cancel ends the run.
  [[nodiscard]] virtual StepAnswer confirmEntry(bool directory, int& confirm) = 0;
  // A tagged run begins: its rows drawn, the cursor Home.
  virtual void runStarts() = 0;
  // The progress line of a tagged run: started over a count, an entry counted as handled, or ended.
  virtual void progress(ProgressMode mode, LONG amount) = 0;
  // Whether the user stopped the walk (Esc).
  [[nodiscard]] virtual bool stopAsked() = 0;
  // The walk reached the tagged entry at `index`: the cursor on it.
  virtual void walkTo(LONG index) = 0;
  // A count-down sequence ran out: the new start the user gives, or -1 (the run ends).
  [[nodiscard]] virtual LONG sequenceStart() = 0;
  // The entry at `index` took its new name: shown in the list.
  virtual void renamed(LONG index) = 0;
  // An entry left the list, gone from the disk: the list and the statistics shown again.
  virtual void entryGone() = 0;
};

// Renames the one entry of the request in its own directory to `text`.
[[nodiscard]] RenameResult RunRename(const RENAMEREQUEST& request, RenameReport& report);
// Renames each tagged matching entry of the list (but a volume root) in list order until the run
// is cancelled or a sequence ends; each entry renamed (every entry handled, without the partial
// untag) loses its pending mark, which the run sets on every tagged entry first. Done.
[[nodiscard]] CmdResult RunRenameTagged(const RENAMEREQUEST& request, RenameReport& report);
