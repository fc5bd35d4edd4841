// What the content search and the print commands call in the viewer and archive layers above
// them. Installed whole by InstallViewerHooks (viewer/viewerhooks.h) at start; each entry is null
// until then, with the answer given with it.
#pragma once

#include "platform/wintypes.h"

struct DOCUMENTTEXT;

struct SEARCHUPHOOKS {
  // The text of a document (Office Open XML and the other document formats) or of a file with a
  // byte-order mark, for the content search (search/content.h). Unset: no file gives document
  // text.
  DOCUMENTTEXT (*documentText)(const WCHAR* path, HANDLE file, int wide) = nullptr;
  // Whether the name is that of a document whose text documentText reads (safe on any thread).
  // Unset: every file may be one.
  int (*isDocument)(const WCHAR* path) = nullptr;
  // The offset of a ZIP file's central directory: 0 ok, 1 cannot open, 2 no entries. Unset: the
  // ZIP scope finds nothing.
  int (*zipCentralDirectory)(const WCHAR* path, ULONGLONG* offset) = nullptr;
  // The destination chooser of "Windows Drivers" (search/print.h): the name of the chosen
  // destination into out, 1; 0 when cancelled or there is none. The program leaves it unset and
  // tests choose with their own. Unset: the chooser on the message line.
  int (*choosePrinter)(WCHAR* out) = nullptr;
};
extern SEARCHUPHOOKS gSearchUpHooks;
