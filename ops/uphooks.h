// What the file commands call in the viewer and commands layers above them. Installed whole by
// InstallCommandHooks (commands/commandhooks.h) at start; each entry is null until then, with the
// answer given with it.
#pragma once

#include "platform/wintypes.h"
#include "ui/cmdresult.h"
#include "ui/keys.h"

struct OPSUPHOOKS {
  // Compares the two files of the target-exists prompt for its J key (alternate: Alt+J): 0
  // identical, 1 different, anything else leaves the question as it is (the viewer's byte compare,
  // and the compare program for different files). Unset: a beep and -1.
  int (*compareForReplace)(const WCHAR* source, const WCHAR* target, int alternate) = nullptr;
  // Takes the tree cursor to a path for the return pass of a Two way mirror, logging its drive
  // when needed (the tree window's path prompt). The cursor variables as MirrorBranch's; 27 when
  // the path was not reached. Unset: the mirror logs the drive itself.
  KEYCODE (*mirrorTreespec)(WORD* pBarRow, WORD* pBarColumn, int left, LONG* pFirst, const WCHAR* path) = nullptr;
  // Brings the pane's autoview to list entry `index` before a question about it. Unset: nothing
  // is shown.
  void (*autoviewEntry)(LONG index) = nullptr;
  // The LOG options menu for the tagged directories (`TaggedDirsCommand` with key 0): the answer
  // key, 27 for Esc. Unset: Esc.
  KEYCODE (*promptLogOptions)() = nullptr;
  // The delete commands in an archive window, through the archive layer; unset (or a definition
  // without a delete command, gArchiverHooks.canDelete) d and Ctrl+D beep and do nothing.
  // Restore 0: skipped when the archive is writable, done when it was read-only and the user lifted
  // the attribute (then called again with restore 1 afterwards, which sets it back), cancelled or
  // failed when refused or unresolved.
  CmdResult (*checkArchiveWritable)(int restore) = nullptr;
  // Deletes list entry `index` from the archive: done when it is gone from the archive (the caller
  // then takes it out of the model and the list); any other result leaves it in place.
  CmdResult (*deleteFromArchive)(LONG index) = nullptr;
  // Deletes every tagged entry with one archiver command and takes what left the archive out of
  // the model itself: done, or cancelled; skipped or failed when the entries are to be deleted one
  // by one. The cursor state of the file window follows the entries.
  CmdResult (*deleteTaggedFromArchive)(int* row, int* col) = nullptr;
};
extern OPSUPHOOKS gOpsUpHooks;
