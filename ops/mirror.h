// The mirror of a branch (MirrorBranch in ops/fileops.h) and its parts: the target directories,
// and the deletion of what the source lacks in a One way run. Paths are drive paths; directory
// paths handed to the deletions end with a backslash.
#pragma once

#include "core/model.h"
#include "ui/keys.h"

// Makes the branch root's ancestors under `destination` in the Full path mode (`sourcePath` ends
// with a backslash): 0 or -1 done, else an error code.
int MirrorMakeFullPath(const WCHAR* sourcePath, const WCHAR* destination, BYTE toggles);
// Makes (or finds) the target directory of gView.psi under `destination`: -1 it existed or the
// node is a disk root, 0 made, 3 the source cannot be read (its path in the error path buffer),
// ERROR_CANCELLED cancelled, else a Windows error. `target` gets the directory with a trailing backslash,
// `relative` its part below the destination; `cut` is where the relative part of a node's path
// begins; `pathMode` 1 Full, 2 Current, 3 Relative.
int MirrorMakeTargetDir(const SUBDIRINFO* branchRoot, WCHAR* target, const WCHAR* destination, WCHAR* relative,
                        size_t cut, BYTE pathMode, BYTE toggles);
// Deletes the files of the destination directory that the source directory lacks (by name on
// disk): 0, ERROR_CANCELLED stopped, or the error of listing the destination.
int MirrorDeleteExtraFiles(const WCHAR* sourceDir, const WCHAR* destDir);
// Deletes everything below the destination tree without a counterpart below the source root:
// 0, ERROR_CANCELLED stopped, or a Windows error. A link or another mount's root is never entered: without a
// counterpart it is removed as itself, with one it stays.
int MirrorDeleteExtraTree(const WCHAR* sourceRoot, const WCHAR* destDir, size_t destRootLength);

// Takes the tree cursor to a path for the return pass of a Two way run, logging its drive when
// needed (the tree window's path prompt, installed by the commands layer; null: the mirror logs the
// drive itself). The cursor variables as MirrorBranch's; 27 when the path was not reached.
extern KEYCODE (*gpfnMirrorTreespec)(WORD* pBarRow, WORD* pBarColumn, int left, LONG* pFirst, const WCHAR* path);
