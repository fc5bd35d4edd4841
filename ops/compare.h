// The directory-list and branch compares (CompareDirList, CompareBranch in ops/fileops.h, whose
// dialog is ops/comparedialog.cpp): their criteria, the summary line, the worker with the record
// the dialog hands it and the interface it reports through, and the other root a branch compare
// leaves for the tagged copies.
#pragma once

#include <string>

#include "core/model.h"
#include "ops/bytecompare.h"
#include "ui/cmdresult.h"

// The criteria of one compare run, one byte each.
struct COMPAREOPTIONS {
  BYTE bIdentical;   // 0 no, 1 date and size, 2 date, 3 size, 4 name (every partnered entry)
  BYTE fUnique;      // entries without a partner
  BYTE fNewer;       // written later than the partner
  BYTE fOlder;       // written earlier than the partner
  BYTE bSize;        // 0 none, 1 differ, 2 smaller, 3 larger
  BYTE bBinary;      // 0 no, 1 same bytes, 2 different bytes
  BYTE fIgnoreCase;  // names matched without case
};

// The one-line summary of the chosen criteria from column 6 of the second command row (blank when
// nothing is chosen).
void DrawCompareSummary(BYTE bBinary, BYTE bIdentical, BYTE fNewer, BYTE fOlder, BYTE bSize, BYTE fUnique);

// The other root of the last branch compare with a trailing backslash (when the option to copy
// relative after a compare is on): a tagged copy or move to exactly this place takes the
// relative path mode; any other destination empties it, and so does the tree window at any key
// but the ones that open a file window.
extern WCHAR gszLastCompareRoot[PATH_BUFFER_CHARS];
void ForgetCompareRoot();

// One compare as its dialog gathered it.
struct COMPAREREQUEST {
  bool branch = false;            // the branch compare, else the directory list's
  SUBDIRINFO* current = nullptr;  // the current side: the list's directory or the branch's root
  std::u16string other;           // the other directory or the other branch's root
  COMPAREOPTIONS options{};
  bool dirEntries = false;        // the list holds directories (the directory-list compare)
};

// What a compare tells and asks the person while it works.
class CompareReport {
 public:
  virtual ~CompareReport() = default;
  // The report of the byte compares.
  [[nodiscard]] virtual ByteCompareReport& byteCompare() = 0;
  // Esc was pressed and the stop confirmed.
  [[nodiscard]] virtual bool stopAsked() = 0;
  // Busy mode on or off while the other side's directories are read.
  virtual void busy(bool on) = 0;
  // The tagging begins: busy mode, and the progress line for `total` files or bytes.
  virtual void begins(LONGLONG total) = 0;
  // One entry was compared (the progress line counts files).
  virtual void itemDone() = 0;
  // Bytes of an entry counted as compared (the progress line counts bytes).
  virtual void bytesDone(LONGLONG bytes) = 0;
  // Entries of the list were tagged: its figures are drawn again.
  virtual void listFigures() = 0;
  // Entries of a branch directory were tagged: the disk's figures are drawn again.
  virtual void diskFigures() = 0;
  // The tagging ended (`completed`: a byte compare that ran to its end), busy mode off.
  virtual void ends(bool completed) = 0;
};

// Tags the entries of the current side that meet the criteria: done when it tagged anything;
// cancelled when stopped before, skipped when nothing matched; the directory-list compare fails
// when the other directory cannot be read for lack of access (skipped or cancelled when it was
// passed over or stopped).
[[nodiscard]] CmdResult RunCompare(const COMPAREREQUEST& request, CompareReport& report);
