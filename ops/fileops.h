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
