// The drive picker of the log-disk prompt: the list of history kind 31 (HIST_DRIVES) that the
// list window shows. Line 0 is "  * : All marked drives ([Insert] to mark)"; above it the groups
// "Fixed", "External", "Removable" and "Network", each with its heading and its drives in letter
// order. A drive line is a mark (blank or U+25A0), the head "%c : " with the letter in brackets
// when it is logged (its fifth character is ':'), the volume label, '|' and a 19-character column
// of free and total space, "unavailable" or "unknown". RAM disks and drives of unknown kind are
// listed under "Fixed". Main thread only.
#pragma once

#include "platform/wintypes.h"

// Rebuilds the list (the marks of drive lines are kept per letter) and returns the length of the
// longest volume label in it.
WORD DrivePickerList();
// Writes the text of the drive line of table slot `index` (after its head) and returns the length
// of its label; 0 and no text when the slot holds no letter.
WORD FormatDrivePickerLine(WORD index, WCHAR* out);
