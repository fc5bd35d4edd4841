// The attribute changes of a typed text such as +R-A, setting attributes so that what the model
// records is what the disk keeps, and the attribute commands' request and the interface their
// worker reports through (the prompts are in attributesdialog.cpp).
#pragma once

#include <string>

#include "core/model.h"
#include "platform/wintypes.h"
#include "ui/cmdresult.h"
#include "ui/progress.h"

// The attributes a change text sets and clears.
struct ATTRCHANGES {
  WORD set = 0;
  WORD clear = 0;
  bool operator==(const ATTRCHANGES&) const = default;
};
// Reads a change text: for each of R, A, S, H (and T with `withTemporary`) only its first
// occurrence counts, and the character before it decides: '+' sets, '-' clears, anything else
// (or nothing) leaves the attribute alone. Letters are taken in either case; other characters
// are ignored.
[[nodiscard]] ATTRCHANGES ParseAttributeChanges(const WCHAR* text, bool withTemporary);
[[nodiscard]] inline WORD ApplyAttributeChanges(WORD attributes, ATTRCHANGES c) {
  return WORD((attributes & ~c.clear) | c.set);
}

// Sets the attributes of `path` and reads them back into *held (the attributes the disk now
// holds, INVALID_FILE_ATTRIBUTES when they cannot be read): 0 when every bit of `wanted` among
// read-only, hidden, system, archive and temporary stuck; 50 (not supported) when the file system
// did not keep one of them; else the Windows error of the set. On a remote drive, which stores no
// attributes, *held is `wanted` when the path exists.
[[nodiscard]] int SetAttributesKept(const WCHAR* path, DWORD wanted, DWORD* held);

// The longest path an attribute change takes.
constexpr size_t kAttrMaxPath = 1024;
// Whether the directory is a volume's root (its attributes are not changed).
[[nodiscard]] inline bool AttrVolumeRoot(const SUBDIRINFO* node) {
  return node->psiParent == node || node->wLevel == 0;
}

// What an attributes prompt gathered.
struct ATTRIBUTESREQUEST {
  ATTRCHANGES changes;
  SUBDIRINFO* node = nullptr;   // the tree window's directory (null: the file window's cursor entry)
  ENTRYHEAD* entry = nullptr;   // the file window's cursor entry
  std::u16string path;          // the item's path
  DWORD start = 0;              // the item's attributes as the prompt found them
  bool branch = false;          // the node's logged subdirectories too
};

// How an attributes worker tells the person what happens and asks what it cannot decide itself.
class AttributesReport {
 public:
  virtual ~AttributesReport() = default;
  // An error about `path` put to the user (`drive` 0: the path's drive): the answer code (ERR_ANSWER_...).
  [[nodiscard]] virtual int error(WORD drive, int code, const WCHAR* path) = 0;
  // The walk over the tagged entries begins: the cursor Home.
  virtual void walkStarts() = 0;
  // The progress line: started over a count, an entry counted as handled, or ended.
  virtual void progress(ProgressMode mode, LONG amount) = 0;
  // Whether the user stopped the walk (Esc).
  [[nodiscard]] virtual bool stopAsked() = 0;
  // The walk reached the tagged entry at `index`: the cursor on it.
  virtual void entry(LONG index) = 0;
  // The entry at `index` holds the attributes the disk kept: shown.
  virtual void entryChanged(LONG index) = 0;
  // An entry left the list, gone from the disk: the list and the statistics shown again.
  virtual void entryGone() = 0;
};

// Applies the changes to the one item of the request (with `branch` to each logged subdirectory
// below the node too, until an error is answered Cancel): done.
[[nodiscard]] CmdResult RunAttributes(const ATTRIBUTESREQUEST& request, AttributesReport& report);
// Applies the changes to each tagged matching entry of the list but a volume root: done.
[[nodiscard]] CmdResult RunAttributesTagged(const ATTRIBUTESREQUEST& request, AttributesReport& report);
