// Test support for the model: building synthetic volumes, trees and file arrays, and checking
// every figure, link and name of a volume against a full recount. Tests of later commands call
// ModelIsConsistent after every step.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/model.h"

namespace model_test {

// One file of a synthetic directory.
struct FileSpec {
  std::u16string name;
  QWORD size = 0;
  PACKEDDATE written = 0;
  WORD attrib = 0;
  BYTE paneFlags[2] = {0, 0};  // PF_TAGGED and the like; PF_MATCH is set by the pane filters
};

// Puts the model back to a fresh start: the records of core/ and the layers below as at start
// (ResetCoreRecords, tests/common/records_reset.h): no volume, the panes, the view and its file
// list, the sort records and the file-specification slots fresh, the option record zeroed.
void ResetModel();

// A new volume with its root "X:\", inserted into the ring by letter and made current.
DISKINFO* AddTestVolume(char letter);
// A new directory node appended as the last child of parent (shown when the parent is expanded),
// with the threads repaired.
SUBDIRINFO* AddTestDir(SUBDIRINFO* parent, const std::u16string& name, bool shown = true);
// One branch of a synthetic tree: the directory's name, where to keep its node (null when the test
// does not need it), and its own branches.
struct DirSpec {
  std::u16string name;
  SUBDIRINFO** node = nullptr;
  std::vector<DirSpec> children;
};
// Adds the branches below parent in pre-order, each as AddTestDir adds one.
void AddTestTree(SUBDIRINFO* parent, const std::vector<DirSpec>& branches);
// Gives a directory its files (ordinals from 1, the array terminated), marks them read and counts
// them into the directory and the volume for the panes' filters.
void SetTestFiles(SUBDIRINFO* dir, const std::vector<FileSpec>& files);
// Marks an entry deleted the way the upkeep code does, adjusting the figures.
void DeleteTestFile(FILEINFO* file);

// Tags a file in a pane, counting it into its directory and volume.
void TagTestFile(FILEINFO* file, WORD pane = 0);

// Stamps at the ends of what a file record holds, for the tests that a record keeps them.
inline constexpr PACKEDSTAMP kStampsAtTheEnds[] = {
    {0, 0},                                                             // not filled in
    {511, 0},                                                           // no date
    {PackDate(1601, 1, 1), 0},                                          // the earliest a file time gives
    {PackDate(9999, 12, 31), 23u << 27 | 59u << 21 | 59u << 15 | 999},  // the latest
    {0xFFFFFFFFu, 0xFFFFFFFFu},                                         // every bit of a stored stamp
};

// Every node of a volume in pre-order.
std::vector<SUBDIRINFO*> AllNodes(DISKINFO* pdi);
// The full paths of the nodes of a volume in pre-order ("X:\" first).
std::vector<std::u16string> NodePaths(DISKINFO* pdi);
// The display names of a directory's live files in array order.
std::vector<std::u16string> FileNames(const SUBDIRINFO* dir);

// Checks the volume against a full recount: the threads (each psiNext is the next sibling or the
// node after the parent's subtree, no cycle), the parent and volume links, names inside full
// paths, node and child counts, the shown-line count (with checkShown), every file array (the
// terminator, unique ordinals, live counts and bytes) and the matching and tagged figures of
// every directory and of the volume, from the flag bytes, for the current pane (and the other
// pane in split screen, where its figures are kept too) where that pane lists files (a pane
// listing directories counts directories: tests/common/modeldisk.h holds those against a recount).
::testing::AssertionResult ModelIsConsistent(DISKINFO* pdi, bool checkShown = true);

}  // namespace model_test
