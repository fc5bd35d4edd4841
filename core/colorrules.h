// The colour file in the running program and the entry colours: LoadColorFile finds and reads
// QCOLORS.INI (the colours themselves in settings/colors.h) and compiles its file-colour rules
// into filters; EntryColor combines all of these for one entry of a file list.
#pragma once

#include <span>

#include "core/filters.h"
#include "settings/colors.h"
#include "ui/keycodes.h"

// One file-colour rule: a filter and the colours of the files it matches.
struct COLORRULE {
  FILTERREC* pRecords;
  int nRecords;
  BYTE bFore;  // 0-15 or COLOR_NONE
  BYTE bBack;  // 0xN0 or COLOR_NONE
};
extern COLORRULE* gaColorRules;  // in file order
extern int gnColorRules;

extern WCHAR gszColorFile[PATH_BUFFER_CHARS];  // the colour file in use (#QTQColorsPath)
extern BOOL gfLongTags;           // tagged entries take the tag colour (option +0x28)
extern BOOL gfMonoColours;        // the black-and-white set is in force

// Finds and reads the colour file; 1 when one was read.
int LoadColorFile();
// The reading itself, on the file's bytes: the colours and the rules; lines that cannot be used
// (an invalid rule among them) are named in problems, in line order.
void ApplyColorBytes(std::span<const BYTE> bytes, const WCHAR* fileName, SettingsProblems* problems);
// Frees the colour rules.
void FreeColorRules();
// The colour of list entry `index`: from node's file array when a node is given, else from the
// file list; in directory-entries mode node is the entry itself.
// The first directory attribute colour (reparse point, encrypted, hidden, system, read-only, in
// that order) that applies to a directory and differs from DIRECTORY, or null.
const COLORSET* DirAttrColor(const ENTRYHEAD* dir);
BYTE EntryColor(const SUBDIRINFO* node, LONG index);
// Switches to the black-and-white set and back; returns the redraw key.
KEYCODE SwapColorSets();
// The next file-colour mode (gwFileColours 0, 1, 2, then 0 again): the colour file is read again
// on the way to 1, the black-and-white set switched on the way to 2 and off on the way to 0.
void StepFileColourMode();
