// Drawing a file window from its layout (views/filelayout.h) and its FILELIST: the entry lines
// page by page, tag marks and entry colours, the cursor bar, the empty-list messages, the frame
// lines and column separators, the cursor entry's details in the statistics panel and the path
// line of the wider views; and the text of one entry line in every display mode.
//
// Every list slot is one list index: slot s of the page shows entry gnFirstShown + s, so the
// entry drawn at the cursor row is always the entry the cursor index names.
#pragma once

#include <vector>

#include "core/model.h"

// The line buffer of one entry: position 0 is the tag mark, the name field follows.
constexpr int kFileLineChars = 1024;

// The size picture, its largest value and the name field of a display mode and layout.
struct SizePicture {
  const char* picture;
  LONGLONG limit;
  int nameWidth;
};
// For the file window (`small` false) or the small file window under the tree.
SizePicture ChooseSizePicture(bool small);

// Writes an entry's line from position 1 on (position 0 is the caller's) and terminates it: the
// name laid out in `nameWidth` screen cells, then the fields of the display mode. The line takes
// exactly the cells its fields need; the caller pads it to the column.
void FormatFileLine(WCHAR* out, WORD nameWidth, const FILEINFO* entry, const char* picture, LONGLONG limit);
// The same for a directory of a directory-entries list.
void FormatDirEntryLine(WCHAR* out, WORD nameWidth, const SUBDIRINFO* node, const char* picture, LONGLONG limit);
// The mark in front of a directory entry: its node state as the tree shows it.
WCHAR DirEntryMark(const SUBDIRINFO* node);

// Draws the page that begins at gnFirstShown (index -1) or only list entry `index`, and lays the
// bar on the cursor slot (row within a column, column offset a multiple of the pitch). 1.
int DrawFileList(int row, int column, LONG index);
// The same, then the current directory's statistics: after entries left the list or took or lost
// their tags.
void DrawFileListAndStatistics(int row, int column, LONG index);
// Frame lines and column separators of the window (with lines between file columns on); with
// `refresh` also the position counter for the current directory's remembered cursor.
void DrawFileWindowHeader(WORD mode, int enlarged, int refresh);
// Scroll thumb, the cursor entry's details in the panel, the position counter, the title and the
// path line of list entry `index`.
void DrawCursorFileInfo(LONG index);
// The list position of a directory's remembered file cursor: the matching live entries ahead of
// it (its remembered subdirectory cursor in directory-entries mode); 0 when it is gone.
LONG RememberedFilePosition(const SUBDIRINFO* dir);
// Row 0's path line of a branch, showall or global window.
void DrawEntryPathLine(const WCHAR* path);

// The entries of one page whose descriptions arrive later (description mode).
struct DESCBATCH {
  int nCount = 0;
  std::vector<const ENTRYHEAD*> apEntries;
  std::vector<WORD> awRows, awCols;
  int nNameWidth = 0;
  int nDescWidth = 0;
  WORD wCursorRow = 0, wCursorCol = 0;
};
// Draws the description of batch entry `position` (flag 0: none) in its recorded place.
void DrawDescResult(int position, const WCHAR* text, int flag, DESCBATCH* batch);
