// The duplicates finder (FindDuplicates and CompareDuplicatePair in ops/fileops.h; its dialog is
// ops/duplicatesdialog.cpp): the settings it keeps for the run of the program, the size
// tolerance's reading, and the worker with the record the dialog hands it and the interface it
// reports through.
#pragma once

#include "ops/bytecompare.h"
#include "platform/wintypes.h"
#include "ui/keys.h"

// Files of size 0 take part in the content and size modes (all of them equal); starts on.
extern BYTE gfDupZeroByteFiles;
// The size tolerance as typed (8-bit text, at most 20 characters); starts as "0".
extern char gszDupTolerance[21];

// The tolerance in bytes: the leading decimal number, times 1024 when the text holds a k and times
// 1,024,000 when it holds an m (either case; both multiply). Saturates instead of wrapping.
[[nodiscard]] QWORD DupToleranceBytes(const char* text);

// What the finder narrows the list to: files with a duplicate name (or unique names, identical,
// newest or oldest times among equal names), with duplicate contents or sizes; or the pane's whole
// list again.
enum class DuplicateMode { Duplicates, Unique, Identical, Newest, Oldest, Binary, Size, AllFiles };

// One run of the finder as its dialog gathered it.
struct DUPLICATESREQUEST {
  DuplicateMode mode = DuplicateMode::Duplicates;
  int scope = 0;               // 0 and 1 anywhere, 2 on two disks, 3 on two disks at the same path
  bool zeroByteFiles = true;   // files of size 0 take part in the content and size modes
  QWORD tolerance = 0;         // the size mode's tolerance in bytes
};

// What the finder shows while it works.
class DuplicatesReport {
 public:
  virtual ~DuplicatesReport() = default;
  // The report of the byte compares.
  [[nodiscard]] virtual ByteCompareReport& byteCompare() = 0;
  // The progress line starts over for `total` files or bytes.
  virtual void progressStart(LONGLONG total) = 0;
  // One file was walked (the progress line counts files).
  virtual void itemDone() = 0;
  // The progress line ends (`completed`: a content run that reached its end).
  virtual void progressEnd(bool completed) = 0;
  // Busy mode on or off around the walk.
  virtual void busy(bool on) = 0;
  // The list's sort order changed: its indicator is drawn again.
  virtual void sortOrder() = 0;
  // The pane's list became, or stopped being, the finder's: its marker is drawn again.
  virtual void listKind() = 0;
};

// Narrows the list by the mode (or gives the whole list back): the next key as FindDuplicates's.
[[nodiscard]] KEYCODE RunDuplicates(const DUPLICATESREQUEST& request, DuplicatesReport& report);
