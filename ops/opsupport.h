// What the file operations share about list entries and paths: the entry at a list index, its
// facts read again from the disk, the target of a mask, the file-identity test, and the model's
// upkeep after an entry moved or was deleted.
#pragma once

#include <string>

#include "core/model.h"
#include "core/upkeep.h"
#include "fs/copy.h"
#include "fs/packdate.h"
#include "ops/bytecompare.h"

// The file at list index `index` of the current file list, else of gView.psi's files; null when
// there is none.
FILEINFO* OpsListFile(LONG index);
// What the model holds of a file a copy or move takes as its source: a listed file's attributes
// and size; nothing for a directory or no entry.
COPYSOURCE OpsCopySource(const FILEINFO* file);
// Reads the file's facts again (written time, attributes, size) into its entry, moving every
// figure that counts its bytes by a changed size: 0, or the error with the path set for the
// reporter.
int OpsRereadEntry(FILEINFO* entry, const std::u16string& path);
// A file renamed in its own directory: its entry takes the new name and, read again, the disk's
// facts (a new name can hide the file or show it again); the directory is sorted again.
void OpsEntryTakesName(FILEINFO* entry, const std::u16string& name, const std::u16string& path);
// `mask` applied to `name` by the mask engine; empty when no valid name comes out.
std::u16string OpsApplyMask(const WCHAR* name, const WCHAR* mask);
// Whether a text typed for a name mask is a path as this system writes it ("/tmp/x/new",
// "~/new"): a mask's '/' deletes a character, so a text that holds a wildcard, an insertion, a
// quote, a bar or a field is a mask.
bool OpsIsHostPathMask(std::u16string_view typed);
// Whether the two paths reach one file: by its identity when the target exists (links, another
// letter, a disk that ignores case), else by exact spelling. `targetMissing` (may be null) tells
// whether the target was found not to exist.
bool OpsSameFile(const std::u16string& source, const std::u16string& target, bool* targetMissing = nullptr);
// Whether the entry's file is gone from the disk: its path names nothing there.
bool OpsEntryGone(const ENTRYHEAD* entry);
// When list entry `index` (`entry`) is a file gone from the disk: takes it out of the model and
// the list (RemoveDeletedEntry) and says so.
bool OpsRemoveIfGone(const ENTRYHEAD* entry, LONG index);
// The directory path of a destination ending with '\' (a root keeps it).
std::u16string OpsDirOf(const WCHAR* dest);
// After a copy within one drive letter or a move: the current volume's figures read again (its
// label, kind and free space: the mount table is read for them) and the statistics redrawn. In a
// tagged run at most about twice a second; with `final` (its end) once more when a reading was
// left.
void OpsRefreshVolumeFigures(bool final);
// The model after list entry `index` (`entry`) was moved to `target` in the directory `dest`: the
// target enters its logged directory; a move within the entry's own directory renames the entry
// and untags it, any other takes it out of its directory with its tags, and out of the list
// unless the target enters a directory the list shows, whose new entry then takes its slot.
void OpsEntryMoved(LONG index, FILEINFO* entry, const WCHAR* dest, const std::u16string& target,
                   const std::u16string& targetName, DWORD attributes, const PACKEDSTAMP& stamp);
// Takes a file gone from disk out of its directory, its volume and the list, with every figure
// (`slot`: its list slot where the caller knows it, else -1 and the list is searched).
void OpsRemoveGoneFile(FILEINFO* entry, LONG slot = -1);
// The same for the entry at list slot `slot` of a walk that takes entries out through `gap`.
void OpsRemoveGoneFile(FILEINFO* entry, LONG slot, ListWalkGap& gap);
// A file left the volume: its figures (label, free space: the mount table is read for them) are
// read again, at most about twice a second so that a run of many files does not read them for
// each; a command that removed files calls OpsReadChangedVolumes at its end for the rest.
void OpsVolumeChanged(DISKINFO* pdi);
void OpsReadChangedVolumes();

// A prompt field: the text padded with blanks to `capacity` characters, and the typed text back
// (trailing blanks dropped; only blanks give an empty text).
void OpsFillField(WCHAR* field, const std::u16string& text, size_t capacity);
std::u16string OpsFieldText(const WCHAR* field);

// Records in the open CheckedFolders scope (platform/checkedfolders.h) the way to the logged
// directory `dir`, from its drive's root down, each directory with the identity its listing gave
// (a link the log walked into as a link): every change the run makes below `dir` then reaches it
// through these folders, never through a link that took a folder's place since it was logged.
void OpsCheckWayTo(const SUBDIRINFO* dir);
// The same for the directory that holds the entry (a file's directory, a directory's parent) and,
// for a directory, the directory itself.
void OpsCheckWayToEntry(const ENTRYHEAD* entry);

// The screen's side of a byte compare: busy mode, and the first file's bytes on the progress line
// when one runs.
class OpsProgressBytes final : public ByteCompareReport {
 public:
  void busy(bool on) override;
  void bytesRead(LONGLONG bytes) override;
};
// Takes the listed directory at `index`, deleted or moved away, out of the tree with its branch,
// out of every count and out of the list (with `dropBelow` a tagged entry below it counts as done
// on the progress line). Returns 1.
int DropListedDirectory(LONG index, int dropBelow);
// The refusal of a command on the message row: "Error: " and the text, an OK label, a beep; waits
// for a key. The row is blanked from `blankFrom` first.
void OpsRefuseWithOk(const char* text, WORD blankFrom);
