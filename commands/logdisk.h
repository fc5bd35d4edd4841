// The drive letters that can be logged, with the kind of each, and the prompts through which the
// user picks disks: the log-disk prompt with its All-mode run, the Alt+L "LOG options:" prompt,
// and the change of the current disk's volume name. Main thread only.
//
// The drive-letter table is rebuilt by ListDriveLetters whenever a prompt needs it; it holds the
// letters in letter order, each with its kind (the Windows drive types, plus DRIVE_HOTPLUG for a
// fixed disk on a hot-pluggable device). The same letters are copied into the console layer's
// gKnownDriveLetters, which the prompts show.
#pragma once

#include "platform/wintypes.h"
#include "ui/keys.h"

// A fixed drive whose device is hot-pluggable (an external disk).
constexpr BYTE DRIVE_HOTPLUG = 8;

extern BYTE gacDriveLetters[26];
extern BYTE gabDriveKinds[26];
extern WORD gnDriveLetters;

// Rebuilds the drive-letter table. With 0 returns the letter of the process's current drive;
// otherwise the preferred letter when it is available, else 0.
BYTE ListDriveLetters(BYTE preferred);
// Shows the provider's text after a network dialog of the system refused (shares are mounted
// outside the program); nothing after a success.
void ShowNetworkDialogResult(DWORD result);
// 1 when the letter stands in the table, else 0.
int IsDriveLetterListed(BYTE letter);
// The log-disk prompt. Relog 1: "LOG DISK DRIVE" (a logged letter is read again); 0: "SWITCH TO
// ANOTHER DISK DRIVE". Release 1 releases the other drives once one is logged; quiet 1 logs
// without drawing the tree. 0 when a disk was logged or switched to, 3 after the picker's run over
// marked drives logged one, 27 for Esc or Enter, or a negative result of LogDisk. While a disk is
// logged, a path typed in place of a letter ('/', '~' or '\\' first) ends the prompt with
// kLogPromptPath, the typed character queued for the path prompt the caller opens next.
int PromptLogDisk(int fRelog, int fRelease, int fQuiet);
constexpr int kLogPromptPath = 92;
// The Alt+L prompt; returns the answer key for the caller to carry out (keypad keys as their
// digits). First level 1 asks "Disk drive" or "Tagged directories" first.
[[nodiscard]] KEYCODE PromptLogOptions(int fFirstLevel, int fTagged);
// CHANGE DISK VOLUME NAME of the current disk: 1 when the name was set, else 0. Labels cannot be
// set on this system: the refusal is reported and Retry tries again.
[[nodiscard]] int ChangeVolumeLabel();
