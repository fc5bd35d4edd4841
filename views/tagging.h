// Tagging primitives of the current pane: every tag and untag keeps the owning directory's, the
// volume's, the file list's and the view's tagged figures in the same step.
//
// "Tagged" is (flags & 0x05) not 0; tagging sets 0x05, untagging clears it.
#pragma once

#include "core/filelist.h"
#include "ui/keys.h"

// With a node: entry `index` of its array, or the node itself with -1 (directory-entries mode).
// Without one: list slot `index`.
void TagEntry(SUBDIRINFO* node, LONG index);
void UntagEntry(SUBDIRINFO* node, LONG index);
// A node's matching untagged entries (null: the list's) are tagged.
void TagAllMatching(SUBDIRINFO* node);
// A node's tagged matching entries (null: the list's) are untagged.
void UntagAll(SUBDIRINFO* node);
// A node's matching entries (null: the list's) change their tag.
void InvertTags(SUBDIRINFO* node);
// List slots index..end (fToEnd) or 0..index: matching slots tagged (fTag) or untagged.
void TagRange(LONG index, BOOL fTag, BOOL fToEnd);
// Every read node of the current volume (every node in directory-entries mode): 'T' tags, 'U'
// untags, any other letter inverts.
void TagDiskFiles(WCHAR letter);
// The branch of gView.psi: F7 tags, F8 untags, F9 inverts.
void TagBranchByKey(KEYCODE key);
// Copies the other pane's flags and figures into `pane`; the list's tagged entries of `pane`.
LONG CopyTagsToOtherPanel(BOOL fNoListHeader, WORD pane);
// Tagged matching list slots get PF_NOTDONE before a command runs over them.
void MarkTaggedPending();
// Untags the tagged matching list slots a command has handled (PF_NOTDONE cleared).
void PartialUntag();
// Clears the tags of every entry of pane's view, without counts (the caller recounts).
void ClearViewTags(WORD pane);
