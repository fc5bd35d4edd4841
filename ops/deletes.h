// The delete family: deleting the cursor entry, the tagged files and the tagged directories of a
// file window, and the services of the directory delete that the file delete, prune and the
// directory move share (a logged directory with everything below it, its files alone); the
// request a delete's question gathers, the interface its worker reports through, and the list
// facts the delete commands ask.
#pragma once

#include <functional>
#include <string>

#include "core/model.h"
#include "core/upkeep.h"
#include "ops/opsupport.h"
#include "ui/cmdresult.h"
#include "ui/progress.h"
#include "ui/stepanswer.h"

// What a delete's question gathered.
struct DELETEREQUEST {
  LONG index = -1;           // the list entry of a one-entry delete
  BYTE force = 0;            // the read-only/system/hidden force level the run starts with
  bool directories = false;  // the list shows directory entries
  bool inArchive = false;    // the entries are an archive window's
  bool recycle = false;      // to the Trash
  bool wash = false;         // washed instead of deleted
  bool confirmEach = false;  // a tagged run asks for each entry
  int* row = nullptr;        // the list's cursor place (a tagged run's archiver is handed it)
  int* col = nullptr;
};

// How a delete's worker tells the person what happens and asks what it cannot decide itself.
class DeleteReport {
 public:
  virtual ~DeleteReport() = default;
  // An error about `path` put to the user (`drive` 0: the path's drive): the answer code (ERR_ANSWER_...).
  [[nodiscard]] virtual int error(WORD drive, int code, const WCHAR* path) = 0;
  // The same in the error box that offers Skip, for a file of a directory being emptied.
  [[nodiscard]] virtual int errorWithSkip(WORD drive, int code, const WCHAR* path) = 0;
  // The current directory was to be deleted: the refusal shown.
  virtual void currentDirectoryRefused() = 0;
  // The branch to delete holds a junction: true when the user goes on.
  [[nodiscard]] virtual bool junctionAccepted() = 0;
  // The entry is about to be washed: its name shown under the washing title.
  virtual void washing(const ENTRYHEAD* e) = 0;
  // A tagged run begins: its title on the command rows.
  virtual void runStarts() = 0;
  // The tagged walk begins (the cursor Home); deleted files leave the list through `gap` (or null).
  virtual void walkStarts(ListWalkGap* gap) = 0;
  // The progress line: started over a count, an entry counted as handled, or ended.
  virtual void progress(ProgressMode mode, LONG amount) = 0;
  // Whether the user stopped the walk (Esc).
  [[nodiscard]] virtual bool stopAsked() = 0;
  // The walk reached the tagged entry at `index`; `asks` when a question about it follows.
  virtual void entry(LONG index, bool asks) = 0;
  // A protected entry the level misses: Done goes this once, Retry the raised `force` covers it, Skip, Cancel.
  [[nodiscard]] virtual StepAnswer protectedEntry(ENTRYHEAD* e, BYTE& force, bool confirmEach) = 0;
  // The entry's own question and delete: Done, Skip, Cancel; All clears `confirmEach`; `recycle` as left.
  [[nodiscard]] virtual StepAnswer askEach(LONG index, BYTE force, bool& confirmEach, bool& recycle) = 0;
  // An error left the entry at `index` in place: the screen brought up to date before it is asked.
  virtual void stayed(LONG index) = 0;
  // The `deleted`th entry of the run left the list.
  virtual void deleted(LONG deleted, bool confirmEach) = 0;
  // The walk ended: the screen settled on the last entry handled.
  virtual void walkEnds() = 0;
  // The list changed: drawn again.
  virtual void listChanged() = 0;
};

// Deletes the cursor entry the request names after its question: a file for good, to the Trash
// or washed, a directory with its contents, an archive's entry through the archive layer's
// hooks. Done; cancelled at the archive's read-only question; skipped when the entry stayed after
// errors answered where they came; failed with the error answered other than Retry.
[[nodiscard]] CmdResult RunDeleteEntry(const DELETEREQUEST& request, DeleteReport& report);
// Deletes the tagged matching files of the list after the run's question (in an archive window
// through the archive layer's hooks): done once the walk started; cancelled when the archive
// stayed read-only or its archiver's run was cancelled.
[[nodiscard]] CmdResult RunDeleteTaggedFiles(const DELETEREQUEST& request, DeleteReport& report);
// Deletes the tagged matching directories with their contents after the run's question: done
// when a directory went; else cancelled when the walk was stopped, skipped when every directory
// was passed over or stayed after its errors.
[[nodiscard]] CmdResult RunDeleteTaggedDirs(const DELETEREQUEST& request, DeleteReport& report);

// Deletes a logged directory with its contents: to the Trash in one step (with `useShell` on a
// local fixed drive), by the system's branch delete (with `useShell` elsewhere), else logged and
// deleted bottom-up. A link or another mount's root is removed as itself; nothing below it is
// touched. 0, ERR_ANSWER_SKIP (passed over: the current directory, a junction question answered No) or the
// error.
[[nodiscard]] int DeleteDirNode(SUBDIRINFO* node, bool useShell, DeleteReport& report);
// Deletes a branch bottom-up that the caller has just logged anew: with `top` the node's branch and
// the node, else the node, its later siblings and their branches. Directories go to the Trash with
// `recycle` on a fixed drive. 0 or the first error.
[[nodiscard]] int DeleteNodeTree(SUBDIRINFO* node, bool top, BYTE force, bool recycle, DeleteReport& report);
// Removes the links directly in `folder` that the tree leaves out (link-like folders the
// directory-hiding option hides), each as itself: what one points to stays. The number removed.
[[nodiscard]] int DeleteHiddenLinks(const WCHAR* folder);
// Deletes the files of one logged directory (clearing read-only, system and hidden first when
// `force` is not 0) and drops its file array when all went: 0 or the error of the last file that
// stayed; *cancel (may be null) becomes ERR_ANSWER_CANCEL when the user cancelled. With `justLogged` the caller
// logged the directory a moment before: each file's read-only bit is taken from the model (a
// read-only file refused with 5 as the disk would refuse it) and not read from the disk again.
// Errors are asked through `report`; the form without it asks on the screen.
[[nodiscard]] int DeleteDirFiles(SUBDIRINFO* node, BYTE force, bool recycle, int* cancel, bool justLogged,
                                 DeleteReport& report);
[[nodiscard]] int DeleteDirFiles(SUBDIRINFO* node, BYTE force, bool recycle, int* cancel, bool justLogged = false);

// Whether the attributes hold read-only; system or hidden.
[[nodiscard]] inline bool OpsReadOnly(DWORD a) { return (a & FILE_ATTRIBUTE_READONLY) != 0; }
[[nodiscard]] inline bool OpsSysHidden(DWORD a) { return (a & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN)) != 0; }
// What one entry of a tagged delete came to: deleted, passed over, or the end of the run.
enum class TaggedStep { Deleted, PassedOver, Stop };
// The step of a tagged delete without a question: `remove` (0, an error, or the answer to an
// error it reported itself) tried, with the read-only bit of `path` lifted first when `lift`,
// until it succeeds or the error's answer passes the entry over or ends the run; an entry that
// stayed gets its attributes back and the report shows the list at `index` again for the error.
[[nodiscard]] TaggedStep OpsDeleteAnswered(const WCHAR* path, bool lift, LONG index, DeleteReport& report,
                                           const std::function<int()>& remove);
// An archive window whose archiver can delete entries (the archive layer installed its hooks).
[[nodiscard]] bool OpsArchiveCanDelete();
// An entry tagged (or pending) and matching in the current pane.
[[nodiscard]] bool OpsTaggedMatching(const ENTRYHEAD* e);
// Whether the directory lies on a local fixed drive (the drives the Trash is offered for).
[[nodiscard]] bool OpsOnLocalFixedDrive(const SUBDIRINFO* dir);
// Reads a directory's attributes and three times again from the disk into its node.
void OpsRereadDirFacts(SUBDIRINFO* dir);
// The list's tagged figures of both panes counted again from its entries.
void OpsRecountListTags();
// The commands that log or release every tagged directory at once (the LOG options' answer
// keys): the window's action.
[[nodiscard]] KEYCODE RunTaggedDirsLog(KEYCODE command);
