// Test support for logging real trees: a fresh folder mapped to drive T:, the model reset around
// each test, logging T: by a method, and the directories and files a disk walk finds, to compare
// the model with.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/temptree.h"
#include "core/filespec.h"
#include "core/logging.h"
#include "core/model.h"
#include "core/nolog.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/tree.h"
#include "fs/readdir.h"
#include "model_support.h"
#include "platform/fileapi.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/services.h"

namespace disk_test {

// What a walk of the disk finds below a folder: every directory (as a drive path) with the names
// of its files. Links and mount points are not followed; with hideHidden, folders whose name
// starts with '.' are left out with everything below them.
struct DiskView {
  std::vector<std::u16string> dirs;                          // sorted, the root "T:\" first
  std::map<std::u16string, std::vector<std::u16string>> files;  // sorted names per directory
};

inline void walkDisk(const std::string& host, const std::u16string& drive, bool hideHidden, DiskView& out) {
  out.dirs.push_back(drive);
  std::vector<std::u16string>& names = out.files[drive];
  DIR* dir = opendir(host.c_str());
  if (!dir) return;
  std::vector<std::pair<std::string, std::u16string>> subdirs;
  while (struct dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    if (lstat((host + "/" + name).c_str(), &st) != 0) continue;
    std::u16string wide = nameFromHost(name);
    if (S_ISDIR(st.st_mode)) {
      if (hideHidden && name[0] == '.') continue;
      std::u16string sub = drive + (drive.back() == u'\\' ? u"" : u"\\") + wide;
      subdirs.push_back({host + "/" + name, sub});
    } else if (!S_ISLNK(st.st_mode)) {
      names.push_back(wide);
    }
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  for (auto& [h, d] : subdirs) walkDisk(h, d, hideHidden, out);
}

inline DiskView diskView(const std::string& host, bool hideHidden = false) {
  DiskView view;
  walkDisk(host, u"T:\\", hideHidden, view);
  std::sort(view.dirs.begin(), view.dirs.end());
  return view;
}

// The same view of the model: every node, and the live files of every read node.
inline DiskView modelView(DISKINFO* pdi) {
  DiskView view;
  for (SUBDIRINFO* n : model_test::AllNodes(pdi)) {
    view.dirs.push_back(n->pszFullName);
    if (n->bFilesRead != FILES_READ) continue;
    std::vector<std::u16string> names = model_test::FileNames(n);
    std::sort(names.begin(), names.end());
    view.files[n->pszFullName] = names;
  }
  std::sort(view.dirs.begin(), view.dirs.end());
  return view;
}

// Everything the log records of a volume, one line per node and file, in tree order (the times
// left out for trees made at different moments).
inline std::string snapshot(DISKINFO* pdi, bool withTimes = true) {
  std::string out;
  auto stamp = [withTimes](const PACKEDSTAMP& s) {
    return withTimes ? std::to_string(s.dwDate) + "." + std::to_string(s.dwTime) : std::string();
  };
  for (SUBDIRINFO* n : model_test::AllNodes(pdi)) {
    out += wideToUtf8(n->pszFullName) + " a" + std::to_string(n->wAttrib) + " w" + stamp(n->stWritten) + " c" +
           stamp(n->stCreated) + " l" + std::to_string(n->fSubdirsLogged) + " s" + std::to_string(n->fShown) + " r" +
           std::to_string(n->bFilesRead) + " n" + std::to_string(n->nFiles) + " b" + std::to_string(n->qwBytes) + "\n";
    for (const FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f) {
      WCHAR name[256];
      GetEntryDisplayName(name, f);
      out += "  " + wideToUtf8(name) + " #" + std::to_string(f->dwOrdinal) + " " + std::to_string(f->qwSize) + " a" +
             std::to_string(f->wAttrib) + " w" + stamp(f->stWritten) + " c" + stamp(f->stCreated) + " x" +
             stamp(f->stAccessed) + " p" + std::to_string(f->abPaneFlags[0]) + "\n";
    }
  }
  return out;
}

// A test on a fresh tree mapped to T:, with the model and the logging settings reset around it.
class DiskTest : public ::testing::Test {
 protected:
  DiskTest() : map_("T=" + tree.path()) { reset(); }
  ~DiskTest() override {
    reset();
    findRefuseForTesting({});
  }
  static void reset() {
    model_test::ResetModel();
    FreeNoLogList();
    gwLogMethod = 2;
    gwLogLevels = -1;
    gfMultiThreadLog = FALSE;
    gfLogQuietly = FALSE;
    gHistToggles = {};
    gfBrowsing = FALSE;
    gnPFWorkersWanted = 0;
    gqwPFBufferCap = PF_BUFFER_CAP;
    gfAbort = 0;
    gnPendingKeys = 0;
    gnLastErrorAnswer = 0;
    gnErrorQuiet = 0;
    while (gBusyDepth > 0) SetBusy(0);
  }
  std::string host(const std::string& rel) const { return tree / rel; }
  // Adds T: to the ring (reading its facts) and logs it by a method: the volume, or null when
  // the log was aborted.
  DISKINFO* logT(WORD method) {
    DISKINFO* pdi = nullptr;
    EXPECT_EQ(0, AddVolume(u'T', 1, &pdi, 1));
    gwLogMethod = method;
    int logged = LogVolume(0);
    gwLogMethod = 2;
    return logged ? pdi : nullptr;
  }
  SUBDIRINFO* node(const char16_t* path) { return FindNodeByPath(path, nullptr, 1); }

  testing_fs::TempTree tree;

 private:
  testing_fs::DriveMap map_;
};

}  // namespace disk_test
