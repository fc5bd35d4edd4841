// The never-log list QNOLOG.INI: directories that logging never enters and Find and Log skips.
//
// Each line is a pattern matched with the deep wildcard preset: a line without a backslash is a
// name matched against the last component at any depth; a path applies at the tree level of its
// backslash count ("C:\Windows\Temp" at level 2), or at any depth when it holds "**".
#pragma once

#include <span>

#include "core/options.h"

struct NOLOGENTRY {
  WCHAR* pszPattern;  // owned
  BYTE fDeep;         // the pattern holds "**" (or is the companion of one that does)
  BYTE fNameOnly;     // matched against the last component only
  WORD wLevel;        // tree level of a path pattern; 0 any level
};

extern NOLOGENTRY* gaNoLog;
extern int gnNoLogEntries;  // -1 when the list is switched off ("/QN")

// Reads QNOLOG.INI into an empty list (nothing when the list is switched off).
void LoadNoLogList();
// Switches the list off for the run ("/QN"), before it is read.
void SwitchOffNoLogList();
// The reading itself, on the file's bytes: UTF-16 after FF FE (or FE FF), UTF-8 after EF BB BF,
// else text in the OEM code page. Lines that cannot be used are named in problems.
void ApplyNoLogBytes(std::span<const BYTE> bytes, const WCHAR* fileName, SettingsProblems* problems);
void FreeNoLogList();
// 1 when a directory (its tree level and full path) is on the list.
int IsNoLogPath(int level, const WCHAR* path);
