// The file and directory operations the file window runs on its cursor entry or on its tagged
// entries. Each takes the list index of the cursor entry (or the cursor's row and column, which
// it may move) and reports what it did; the model is updated by the operation itself, except
// after DeleteEntry, whose caller removes the entry.
#pragma once

#include "core/model.h"
#include "ui/keys.h"

// The cursor entry. CopyFileCommand and CopyDirectory return the window's next key (0 none).
KEYCODE CopyFileCommand(LONG cursor);
KEYCODE CopyDirectory(LONG cursor);
// Non-zero when the file was moved (and left the list).
int MoveFileCommand(LONG cursor);
KEYCODE MoveDirectory(LONG cursor);
// 0 when the entry was deleted; the model is the caller's to change.
int DeleteEntry(LONG cursor, BYTE overrideAttributes);
// Non-zero when the entry got a new name / a new date.
int RenameCommand(LONG cursor);
int StampFile(LONG cursor);
// With a directory node its attributes, else those of the cursor entry.
int AttributesCommand(SUBDIRINFO* node, LONG cursor);
// A link to the cursor file (cursor) or to a directory (path); non-zero when one was made.
int MakeLinkCommand(LONG cursor, const WCHAR* path);

// Takes list entry `index`, gone from disk (deleted, or moved elsewhere), out of the model and the
// list with every figure.
void RemoveDeletedEntry(LONG index);

// The tagged entries. Each returns non-zero when it ran.
int CopyMoveTaggedFiles(int fMove, int fKeepPaths, int* row, int* col, LONG cursor);
int CopyMoveTaggedDirs(int fMove, int fKeepPaths, int* row, int* col, LONG cursor);
int DeleteTaggedFiles(int* row, int* col);
int DeleteTaggedDirs(int* row, int* col);
int AttributesTagged(int* row, int* col);
int RenameTagged(int* row, int* col);
int StampTagged(LONG cursor, int* row, int* col);
int MakeLinksForTagged(int* row, int* col);
int SearchTaggedFiles(int* row, int* col);

// The file information screen of list entry `index` (-1: the current directory), the cursor or
// bar on screen row `row`; the key that left it.
KEYCODE ShowFileInfo(LONG index, WORD row);
// One logging command on every tagged subdirectory of the directory-entries list: key 0 asks for
// it ('D' comes back at once, for the caller's log prompt; 0 for Esc), Ctrl+keypad '+' and
// Ctrl+'=' log each one and read its files, Ctrl+keypad '-' and Ctrl+'-' release each one's
// branch. The next key: 0x1017 after a release, else 0x1018.
KEYCODE TaggedDirsCommand(KEYCODE key, int* row, int* col);
// Compares the window's files with another directory and tags by the compare options; non-zero
// when it tagged or changed anything.
int CompareDirList(SUBDIRINFO* node);
// Finds duplicate files in a showall or global list, tags and sorts them; the next key.
KEYCODE FindDuplicates();

// The tree window's commands on the current directory and its branch.
// Stamps the current directory with a new date and time.
int StampDirectory();
// Compares the files of each logged directory of the branch with those of another branch and
// tags by the compare options; non-zero when it tagged anything.
int CompareBranch(SUBDIRINFO* node);
// Copies the current branch to a destination and can keep the two in step: 0 nothing done, 1223
// cancelled, else done. The cursor variables are the tree's bar column and row, its left column
// and the first shown line; in graft mode the copy's path goes into destination.
int MirrorBranch(WORD* pBarColumn, WORD* pBarRow, WORD* pLeft, LONG* pFirst, WCHAR* destination);
// Set by the tree window around MirrorBranch: the file routines the mirror uses ask otherwise.
extern int gfMirrorRunning;
// Deletes the current branch (or its empty directories) from disk and from the tree; the tree
// window's next key: 0x1017 when the tree changed, 1223 or 0 when nothing was deleted.
KEYCODE PruneBranch(int reserved, int fGraft, int fQuiet, LONG first, WORD barRow, WORD left);
