// Copies made ahead on worker threads, for a run of new copies of small files (the tagged copy).
//
// While a CopyAhead scope is open on a thread, that thread offers the copies it is going to make
// next, in the order it will make them (CopyAheadOffer: a source file and the folder its copy goes
// to). Workers write each into an unnamed file of that folder, with its content, times, permission
// bits and user attributes, and name nothing. When the thread then copies that source into that
// folder without replacing (CopyFileExW, CopyFileReportW), the copy made ahead is taken: its
// progress is told as the copy's own, and it is linked under the target's name then and there, or
// refused as the copy made then would be (a taken name gives 80). Until the thread reaches a file
// nothing of its copy is visible on the disk, so a run stopped, cancelled or answered otherwise
// leaves nothing of the copies ahead; offers the run passes over are dropped. A copy made ahead
// that failed is dropped with every copy ahead of it, and the file is copied then on the calling
// thread as without a scope: errors, the questions they bring and a full disk come in the order and
// the way the run meets them without workers. Copies are made ahead only with the system's copy of
// local files (no block copy, no replacing, no flush), into folders whose file system has unnamed
// files (after the first refusal a folder takes none for the rest of the run); while the test
// hook that fails reads is armed none are.
#pragma once

#include "platform/wintypes.h"

class CopyAhead {
 public:
  // Starts `workers` threads (at least one).
  explicit CopyAhead(int workers);
  // Drops what was not taken and stops the workers.
  ~CopyAhead();
  CopyAhead(const CopyAhead&) = delete;
  CopyAhead& operator=(const CopyAhead&) = delete;

 private:
  bool outer_;  // the scope that started the thread's workers (an inner scope
                // shares them)
};

// Offers the copy of the file `source` (a drive path, `size` bytes as the caller knows it) into
// the folder `targetFolder` (a drive path; a trailing separator allowed) to the thread's scope.
// False when none is open or its window of copies ahead is full (a file that cannot be copied
// ahead is taken and left to the caller's own copy).
[[nodiscard]] bool CopyAheadOffer(const WCHAR* source, const WCHAR* targetFolder, ULONGLONG size);
// Whether the thread's scope takes offers now: it takes them in batches, from when half its window
// is free until CopyAheadOffer finds it full.
bool CopyAheadRoom();
// Drops every copy ahead of the thread's scope (they hold space on the target's disk: before the
// free space is read).
void CopyAheadDrop();
// How often the thread's scope dropped its copies ahead (CopyAheadDrop, or after a copy made ahead
// failed): a caller that offers by its own count starts again after the entry it is at.
unsigned CopyAheadDrops();

// Threads that make copies ahead: 0 one per processor the process may run on but one (at least one,
// at most 4); n, that many (tests and benchmarks set it).
extern int gnCopyAheadWorkers;
int CopyAheadWorkersToStart();
