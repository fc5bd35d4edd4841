// The viewer's state over a buffer of the test's own: the bytes become the loaded data, the
// settings the mode choice reads start from their defaults.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "core/logging.h"
#include "core/regex.h"
#include "core/ring.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "tests/common/records_reset.h"
#include "tests/common/temptree.h"
#include "viewer/search.h"
#include "viewer/state.h"
#include "viewer/syntaxdefs.h"
#include "views/filelist.h"

// PCRE2, bound once a run as the program binds it at start: binding it again unloads the library
// and frees the contexts under the expressions an earlier test left compiled (in the viewer's
// search or a filter's cache), which the next use of them then reads.
inline bool regexBound() {
  static const bool bound = ProbePcre2() != 0;
  return bound;
}

// A program folder of the test's own with empty "syntax" and "syntax/themes" folders, removed with
// it; `use()` makes it the folder the syntax definitions are read from.
struct SyntaxProgramFolder {
  SyntaxProgramFolder() {
    mkdir((tree / "syntax").c_str(), 0700);
    mkdir((tree / "syntax/themes").c_str(), 0700);
  }
  void use() const { qswprintf(gSyntaxDefs.programFolder, 260, u"%s", hostToDrivePath(tree.path()).c_str()); }
  testing_fs::TempTree tree;
};

// ASCII text as UTF-16LE bytes.
inline std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

inline void viewBytes(const std::string& bytes) {
  gViewFile.start = reinterpret_cast<const BYTE*>(bytes.data());
  gViewFile.end = gViewFile.start + bytes.size();
  gViewFile.size = gViewFile.limit = bytes.size() + 1;
  gViewPage.top = gViewFile.start;
}

// Fresh viewer settings: every record as at start (ResetViewerRecords), the text window of a
// rows x width screen, detection on, EBCDIC offered.
inline void resetViewer(int rows = 25, int width = 80) {
  ResetViewerRecords();
  gConfig.fEbcdic = 1;
  gViewPage.lines = rows - 6;
  gViewPage.width = width;
}

// Logs drive T (mapped by the test to its temporary tree) and lists its root, which holds
// `count` files, in the left pane's file window.
inline void listDriveTRoot(LONG count) {
  gwLogMethod = 2;
  DISKINFO* pdi = nullptr;
  ASSERT_EQ(0, AddVolume(u'T', 1, &pdi, 1));
  ASSERT_EQ(1, LogVolume(0));
  gUi.pane = 0;
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  gView.pdi = pdi;
  gView.psi = pdi->psiRoot;
  BuildDirFileList(FALSE);
  ASSERT_EQ(gView.count, count);
}
