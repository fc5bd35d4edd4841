// The services of the directory delete that the file delete, prune and the directory move share:
// deleting a logged directory with everything below it, its files alone, and taking a listed
// directory out of the tree and the list; and the list facts the delete commands ask.
#pragma once

#include <functional>
#include <string>

#include "core/model.h"

// Deletes a logged directory with its contents: to the Trash in one step (with `useShell` on a
// local fixed drive), by the system's branch delete (with `useShell` elsewhere), else logged and
// deleted bottom-up. A link or another mount's root is removed as itself; nothing below it is
// touched. 0, ERR_ANSWER_SKIP (passed over: the current directory, a junction question answered No) or the
// error.
int DeleteDirNode(SUBDIRINFO* node, bool useShell);
// Deletes a branch bottom-up that the caller has just logged anew: with `top` the node's branch and
// the node, else the node, its later siblings and their branches. Directories go to the Trash with
// `recycle` on a fixed drive. 0 or the first error.
int DeleteNodeTree(SUBDIRINFO* node, bool top, BYTE force, bool recycle);
// Removes the links directly in `folder` that the tree leaves out (link-like folders the
// directory-hiding option hides), each as itself: what one points to stays. The number removed.
int DeleteHiddenLinks(const WCHAR* folder);
// Deletes the files of one logged directory (clearing read-only, system and hidden first when
// `force` is not 0) and drops its file array when all went: 0 or the error of the last file that
// stayed; *cancel (may be null) becomes ERR_ANSWER_CANCEL when the user cancelled. With `justLogged` the caller
// logged the directory a moment before: each file's read-only bit is taken from the model (a
// read-only file refused with 5 as the disk would refuse it) and not read from the disk again.
int DeleteDirFiles(SUBDIRINFO* node, BYTE force, bool recycle, int* cancel, bool justLogged = false);
// Takes the listed directory at `index`, deleted or moved away, out of the tree with its branch,
// out of every count and out of the list (with `dropBelow` a tagged entry below it counts as done
// on the progress line). Returns 1.
int DropListedDirectory(LONG index, int dropBelow);

// An archive window whose archiver can delete entries (the archive layer installed its hooks).
bool OpsArchiveCanDelete();
// An entry tagged (or pending) and matching in the current pane.
bool OpsTaggedMatching(const ENTRYHEAD* e);
// Whether the directory lies on a local fixed drive (the drives the Trash is offered for).
bool OpsOnLocalFixedDrive(const SUBDIRINFO* dir);
// The entry's display name cut to `width` columns (at most 256), its last shown character U+25BA
// when it is longer.
std::u16string OpsShownNameMarked(const ENTRYHEAD* e, int width);
// Reads a directory's attributes and three times again from the disk into its node.
void OpsRereadDirFacts(SUBDIRINFO* dir);
// The typed confirmation of a delete of everything (CONFIGREC +0x15): the word PRUNE, the first
// `nameChars` characters of `name` (0: all of it) in any case, or Y. True when it was given.
bool OpsTypedConfirmation(const WCHAR* name, size_t nameChars);
// The refusal of a command on the message row: "Error: " and the text, an OK label, a beep; waits
// for a key. The row is blanked from `blankFrom` first.
void OpsRefuseWithOk(const char* text, WORD blankFrom);
// What a tagged delete does with an entry by its read-only, system and hidden attributes and the
// run's force level: one the level covers goes at once; for any other the list is redrawn and the
// question asked (again when F2 and Enter changed the level): O lets it go (`*forced` set), Esc
// ends the run, anything else passes it over. `*force` keeps the level as the user set it.
enum class ProtectedStep { Go, PassedOver, Stop };
ProtectedStep OpsProtectedEntry(ENTRYHEAD* e, BYTE* force, bool confirmEach, int* row, int* col, bool* forced);
// What one entry of a tagged delete came to: deleted, passed over, or the end of the run.
enum class TaggedStep { Deleted, PassedOver, Stop };
// The step of a tagged delete that asks for each entry: DeleteEntry's question for the entry at
// `index` (the busy mark down while it waits), the run's `title` put back after it. 'A' clears
// `confirmEach` for the rest of the run; Esc ends it.
TaggedStep OpsConfirmEachDelete(LONG index, BYTE force, bool& confirmEach, int& all, const char* title);
// The step of a tagged delete without a question: `remove` (0, an error, or the answer to an
// error it reported itself) tried, with the
// read-only bit of `path` lifted first when `lift`, until it succeeds or the error's answer passes
// the entry over or ends the run; an entry that stayed gets its attributes back and the list is
// drawn again (`redraw`) for the error.
TaggedStep OpsDeleteAnswered(const WCHAR* path, bool lift, const std::function<void()>& redraw,
                             const std::function<int()>& remove);
// How the question of a tagged delete was answered: a question for each entry, none, washing
// without a question, or cancelled.
enum class TaggedDeleteMode { ConfirmEach, NoQuestion, Wash, Cancel };
// What the question of a tagged delete offers besides Y (and Enter), N and Esc: F4 the Trash,
// F2 the force level, W washing.
struct TAGGEDDELETEKEYS {
  bool offerRecycle = false;
  bool offerForce = false;
  bool offerWash = false;
};
// The key loop of a tagged delete's question: before each key the Trash flag (when offered, at
// the end of the first row) and the force level in `*force` (when offered, at the end of the
// second row) are shown; F1 opens the help, F4 turns the Trash flag, F2 raises the level (after
// the highest back to none); any other key beeps.
TaggedDeleteMode OpsAskTaggedDeleteMode(const TAGGEDDELETEKEYS& keys, BYTE* force);
// Starts the walk of a tagged delete: the cursor Home, busy mode, the progress line over the
// tagged matching entries, each of them marked pending. The cursor's list index.
LONG OpsStartTaggedWalk(int* row, int* col);
// The list's tagged figures of both panes counted again from its entries.
void OpsRecountListTags();
