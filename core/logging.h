// Logging volumes, branches and directories into the model, re-reading them, and merging what the
// disk holds now into the tree.
//
// A log walks the directories below its start node in pre-order on the main thread. With
// read-ahead enabled the file layer's workers list the folders ahead of it (fs/readdir.h), and
// in the read-ahead list mode the listing that reads a directory's files also hands over its
// subdirectories, so that every directory is listed once. The walk obeys the log method
// (gwLogMethod, fs/readdir.h), the level limit, the directory-hiding option, the never-log list
// and the log prompt's switch to skip junctions; a reparse point that leads back into the
// directories the walk is in is recorded but never entered, so a link loop ends at once.
#pragma once

#include "ui/history.h"
#include "ui/keys.h"
#include "core/model.h"
#include "fs/dirrec.h"
#include "fs/readdir.h"

extern SHORT gwLogLevels;         // level limit below the node where logging starts; -1 none
extern BOOL gfLogQuietly;         // "/LQ": unreadable directories are skipped silently
extern BOOL gfMultiThreadLog;     // read-ahead threads allowed ("/LS" clears it)
// The layers above set these through logging's setters: the log prompts and start-up the level
// limit (-1 none), the command line's "/LQ" quiet logging and its "/LS" single-threaded logging.
void SetLogLevelLimit(SHORT levels);
void SetLogQuietly();
void SetLogSingleThreaded();
extern BOOL gfSkipNodeAttrRefresh;  // a merge keeps the node's own attributes (set by qioReadNewDir)

// The read-ahead list mode: reading a directory's files also returns its subdirectory records,
// kept in gpReadAheadDirs for the directory gpReadAheadOwner (owner set with an empty list when
// the directory has none).
extern BOOL gfReadAheadList;
extern DIRSUBREC* gpReadAheadDirs;
extern SUBDIRINFO* gpReadAheadOwner;

// Reads one directory's files into its array: the number of files, 0 for an empty or missing
// directory, -1 cancelled, -2 skipped, -3 stopped by Partial (or a path over the limit not
// answered with Skip), -5 access denied.
int qReadDir(DISKINFO* pdi, SUBDIRINFO* node);
// Logs the current volume from a new root by the log method: 1 logged, 0 aborted.
int LogVolume(int fShow);
// Logs the branch below a node with a method for the call (the root logs the volume): 1 logged,
// 0 not (also after Partial, with gnLastAnswer set to Cancel).
int LogBranch(int method, SUBDIRINFO* node, int fShow);
// Logs every part of the current branch that is not logged or read yet, with the full method and
// without the never-log list. Returns 1.
[[nodiscard]] int LogUnloggedBranches();
// Re-reads the current directory and its branch with the full method; the file-read result.
int RelogCurrentDir();
// The same below the root for any node and method.
[[nodiscard]] int RelogNode(SUBDIRINFO* node, int method);
// Drops the file arrays of a node (and with fBranch of its whole branch).
void UnlogBranchFiles(SUBDIRINFO* node, int fBranch);
// Re-reads one directory keeping the tags and cursor entries of both panes by name: 1 read (or
// nothing to do), 0 failed. With fFromWindow the pane's file list is rebuilt.
int RereadDirKeepTags(SUBDIRINFO* node, int fKeepTags, int fFromWindow);
// Whether the path line may be drawn now: always outside the read-ahead list mode, else at most
// every 75 ms per slot (0 or 1).
int PathDisplayDue(int slot);
// Switches the read-ahead list mode on; returns the previous state (the mode nests).
[[nodiscard]] BOOL StartReadAheadList();
// Frees the delivered subdirectory records and forgets their directory.
void ClearReadAheadList();
// Unless nested: switches the mode off, frees the list and redraws the volume's byte totals.
void EndReadAheadList(BOOL fNested, DISKINFO* pdi);

// A node takes the attributes (high word 0), the three times and the identity (device and inode)
// of its directory's listing entry.
void TakeListedFacts(SUBDIRINFO* entry, const WIN32_FIND_DATAW& fd);

// ---- Re-reading nodes from disk (dirmerge.cpp) ----
// Reads a node, or with fRecursive its logged branch, again and merges the subdirectories found
// on disk into the tree (read ahead for 16 or more directories); with fResort the children are
// sorted again. Runs in busy mode. 1 done, 0 cancelled.
int qioReadNewDir(SUBDIRINFO* node, int fRecursive, int fResort);
// Merges the subdirectories on disk into a node's children: new ones become nodes, vanished ones
// are removed with their branch, names (a change of case), attributes and times are refreshed.
// 1 when the children need rethreading, 0 unchanged, 2 after an earlier Skip (quiet), -1 when the
// error box was left without Retry.
[[nodiscard]] int qioMergeNodeSubdirs(SUBDIRINFO* node);
// 1 when the node or a node below it has its files read and is a reparse point (busy mode; 0 at
// once while the abort flag is set).
int qioBranchHasReparseNode(SUBDIRINFO* node);
