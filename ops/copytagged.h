// The copy and move of the tagged files of a file window (in directory-entries mode of its tagged
// directories): what the mask and destination prompts gathered for a run, how the worker tells the
// dialog what happens and asks what it cannot decide itself (the errors, a new destination after a
// full disk), and the worker, which takes every tagged matching entry through the one-entry worker
// with one shared state.
#pragma once

#include <string>

#include "ops/copymove.h"
#include "ops/masks.h"
#include "platform/wintypes.h"
#include "ui/cmdresult.h"
#include "ui/progress.h"
#include "ui/stepanswer.h"

// Where a pass of the run puts the entries: the destination (a "|" in it is expanded for each
// entry), the path mode of the Alt forms (1 the whole path, 2 from the current directory's name,
// 3 below the current directory) and the part of each entry's directory that mode leaves out.
struct TAGGEDDESTINATION {
  WCHAR dest[QDR_MAX_PATH + 2] = u"";
  BYTE pathMode = 1;
  std::u16string strip;
};

// What the prompts of a tagged copy or move gathered.
struct COPYTAGGEDREQUEST {
  bool move = false;
  bool keepPaths = false;  // the Alt forms: the entries' paths below the destination
  bool dirs = false;       // the tagged directories of directory-entries mode
  const char* logName = "";  // the run's name in the error log
  bool caseMode = false;     // a change of case in place of a mask
  BYTE nameMode = 0, extMode = 0;  // the case modes of the name and of the extension
  WCHAR prepared[kMaskNameChars + 1] = u"";  // the mask with its fields prepared (or "*.*")
  bool perEntry = false;     // the prepared mask holds fields of the entry
  LONG number = -1;          // the first sequence number of the mask, -1 without one
  short step = 0;            // the sequence's step
  COPYSTATE state;           // the replace policy, force level, confirmation and toggles
  TAGGEDDESTINATION where;
  int* row = nullptr;        // the list's cursor place
  int* col = nullptr;
};

// How the worker of a tagged copy or move tells the person what happens and asks what it cannot
// decide itself; the one-entry worker it runs for each entry asks its own questions.
class CopyTaggedReport {
 public:
  virtual ~CopyTaggedReport() = default;
  // The walk begins at the list's first entry; `resorted`: the list was put in another order.
  virtual void walkStarts(bool resorted) = 0;
  // The run's titles on the command rows, before the first entry names its paths.
  virtual void titles() = 0;
  // The progress line: started over a total, a file counted, drawn again or ended.
  virtual void progress(ProgressMode mode, LONGLONG value) = 0;
  // Whether the user stopped the walk (Esc).
  [[nodiscard]] virtual bool stopAsked() = 0;
  // The walk reached the tagged entry at `index`.
  virtual void entry(LONG index) = 0;
  // The list changed: drawn again.
  virtual void listChanged() = 0;
  // An entry whose source is gone left the list.
  virtual void entryGone() = 0;
  // The `done`th entry of a move was handled (`confirming`: the run asks for each file;
  // `quickMoves`: a move within one large disk).
  virtual void moved(LONG done, bool confirming, bool quickMoves) = 0;
  // An error about `path` (`drive` 0: the path's drive): Cancel ends the run, any other answer goes on.
  [[nodiscard]] virtual StepAnswer error(WORD drive, int code, const WCHAR* path) = 0;
  // The error of an entry the one-entry worker left (the fault's path set): Retry, Next, Skip or Cancel.
  [[nodiscard]] virtual StepAnswer fault(int code) = 0;
  // The run goes on after an error's answer.
  virtual void errorAnswered() = 0;
  // A full disk answered with Next: the destination of the rest of the run (the replace policy
  // asked again in `state`); Done, or Cancel when the prompt was left.
  [[nodiscard]] virtual StepAnswer newDestination(TAGGEDDESTINATION& where, COPYSTATE& state) = 0;
  // The run is ending (`aborted`: stopped before its end): the progress line closed.
  virtual void ending(bool aborted) = 0;
  // The run has ended.
  virtual void ended() = 0;
};

// Copies or moves every tagged matching entry of the list as the request says, a new destination
// asked through the report when a full disk is answered with Next: done, however the walk ended.
[[nodiscard]] CmdResult RunCopyTagged(const COPYTAGGEDREQUEST& request, CopyTaggedReport& report);
