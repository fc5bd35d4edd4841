// The test ground's check that the model equals the disk after a file operation: every logged
// folder is walked again with plain POSIX calls and its names (exactly), sizes, written times,
// read-only and hidden attributes and read subfolders compared with the model; then the model's
// own recount (ModelIsConsistent) and the file list's figures. Operation tests call it after
// every command. Header only: the test programs that use it link the model's test support.
//
// A pane that lists directories as entries counts directories, not files, in its matching and
// tagged figures (a directory by its own files' bytes, DirEntryBytes): there the figures the
// commands kept are held against those the volume's recount makes (RecountVolume), and the
// list's tagged bytes against its entries' slot sizes.
#pragma once

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <set>
#include <vector>
#include <string>

#include "core/filelist.h"
#include "core/filters.h"
#include "core/model.h"
#include "core/upkeep.h"
#include "core/model_support.h"
#include "fs/packdate.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "ui/screen.h"

namespace testing_fs {

// The written stamp the model keeps for a modification time.
inline PACKEDSTAMP stampOfHostTime(const struct timespec& t) {
  const ULONGLONG ticks = (ULONGLONG(t.tv_sec) + 11644473600ULL) * 10000000ULL + ULONGLONG(t.tv_nsec) / 100;
  FILETIME ft{DWORD(ticks), DWORD(ticks >> 32)};
  PACKEDSTAMP s{};
  qioPackFileTime(ft, &s.dwDate, &s.dwTime);
  return s;
}

// The figures a pane's recount makes, node by node and for the volume.
struct PaneFigures {
  std::vector<LONG> counts;
  std::vector<QWORD> bytes;
  bool operator==(const PaneFigures&) const = default;
};
inline PaneFigures paneFigures(DISKINFO* pdi, WORD p) {
  PaneFigures f;
  auto take = [&](const LONG* match, const QWORD* matchBytes, const LONG* tag, const QWORD* tagBytes) {
    f.counts.insert(f.counts.end(), {match[p], tag[p]});
    f.bytes.insert(f.bytes.end(), {matchBytes[p], tagBytes[p]});
  };
  for (SUBDIRINFO* n : model_test::AllNodes(pdi)) take(n->anMatchFiles, n->aqwMatchBytes, n->anTagFiles, n->aqwTagBytes);
  take(pdi->anMatchFiles, pdi->aqwMatchBytes, pdi->anTagFiles, pdi->aqwTagBytes);
  return f;
}

// In a pane listing directories: the kept figures against a recount's (which then stand).
inline ::testing::AssertionResult dirEntryFiguresMatch(DISKINFO* pdi) {
  WORD panes[2] = {gUi.pane, WORD(1 - gUi.pane)};
  std::vector<PaneFigures> kept;
  for (int i = 0; i < (gUi.split ? 2 : 1); ++i) kept.push_back(paneFigures(pdi, panes[i]));
  RecountVolume(pdi);
  for (int i = 0; i < (gUi.split ? 2 : 1); ++i) {
    if (!gafDirEntries[panes[i]]) continue;
    const PaneFigures now = paneFigures(pdi, panes[i]);
    if (!(now == kept[size_t(i)]))
      return ::testing::AssertionFailure() << "pane " << panes[i] << ": the directory-entry figures kept ("
                                           << kept[size_t(i)].counts.back() << " tagged, "
                                           << kept[size_t(i)].counts[kept[size_t(i)].counts.size() - 2]
                                           << " matching on the volume) differ from a recount's ("
                                           << now.counts.back() << ", " << now.counts[now.counts.size() - 2] << ")";
  }
  return ::testing::AssertionSuccess();
}

// A test's file-system image ("u.img" beside its mounted folder "u"): its written time moves
// whenever the file system's daemon writes it back, outside any command, so it is left out.
inline bool backsMountedImage(const std::string& folder, const std::string& name, const struct stat& folderStat) {
  if (name.size() <= 4 || name.compare(name.size() - 4, 4, ".img") != 0) return false;
  struct stat mounted;
  return stat((folder + "/" + name.substr(0, name.size() - 4)).c_str(), &mounted) == 0 && S_ISDIR(mounted.st_mode) &&
         mounted.st_dev != folderStat.st_dev;
}

inline ::testing::AssertionResult ModelMatchesDisk(DISKINFO* pdi) {
  for (SUBDIRINFO* n : model_test::AllNodes(pdi)) {
    const std::string where = wideToUtf8(n->pszFullName);
    HostPath host;
    if (pathToHost(n->pszFullName, host) != 0) return ::testing::AssertionFailure() << where << ": no host path";
    struct stat st;
    if (stat(host.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
      return ::testing::AssertionFailure() << where << " is in the model, not on disk";
    DIR* dir = opendir(host.path.c_str());
    if (!dir) return ::testing::AssertionFailure() << where << " cannot be listed";
    std::map<std::u16string, struct stat> files;
    std::set<std::u16string> folders;
    while (struct dirent* e = readdir(dir)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      struct stat est;
      if (lstat((host.path + "/" + name).c_str(), &est) != 0) continue;
      struct stat target = est;
      if (S_ISLNK(est.st_mode)) {
        // A link is listed by its own facts (no data of its own, its own time); a link to a
        // folder is a folder.
        struct stat followed;
        target.st_size = 0;
        if (stat((host.path + "/" + name).c_str(), &followed) == 0 && S_ISDIR(followed.st_mode)) target = followed;
      }
      if (S_ISDIR(target.st_mode)) folders.insert(nameFromHost(name));
      else if (!backsMountedImage(host.path, name, st)) files[nameFromHost(name)] = target;
    }
    closedir(dir);
    if (n->fSubdirsLogged) {
      std::set<std::u16string> children;
      for (SUBDIRINFO* c = n->psiChild; c; c = c->psiNext) {
        if (c->psiParent != n) break;
        children.insert(c->pszName);
      }
      for (const auto& f : folders)
        if (!children.count(f) && f[0] != u'.')
          return ::testing::AssertionFailure() << where << ": folder " << wideToUtf8(f) << " is not in the model";
      for (const auto& c : children)
        if (!folders.count(c))
          return ::testing::AssertionFailure() << where << ": folder " << wideToUtf8(c) << " is not on disk";
    }
    if (n->bFilesRead != FILES_READ) continue;
    std::set<std::u16string> seen;
    for (const FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f) {
      if (IsEntryDeleted(f)) continue;
      WCHAR name[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(name, f);
      if (backsMountedImage(host.path, wideToUtf8(name), st)) continue;
      const std::string shown = where + " " + wideToUtf8(name);
      if (!seen.insert(name).second) return ::testing::AssertionFailure() << shown << " is in the model twice";
      auto it = files.find(name);
      if (it == files.end()) return ::testing::AssertionFailure() << shown << " is in the model, not on disk";
      const struct stat& fs = it->second;
      if (QWORD(fs.st_size) != f->qwSize)
        return ::testing::AssertionFailure() << shown << ": size " << f->qwSize << " in the model, " << fs.st_size
                                             << " on disk";
      const PACKEDSTAMP disk = stampOfHostTime(fs.st_mtim);
      if (disk.dwDate != f->stWritten.dwDate || disk.dwTime != f->stWritten.dwTime)
        return ::testing::AssertionFailure() << shown << ": written time differs";
      const bool readOnly = (fs.st_mode & 0222) == 0;
      if (readOnly != ((f->wAttrib & FILE_ATTRIBUTE_READONLY) != 0))
        return ::testing::AssertionFailure() << shown << ": read-only differs";
      if (name[0] == u'.' && !(f->wAttrib & FILE_ATTRIBUTE_HIDDEN))
        return ::testing::AssertionFailure() << shown << ": a dot name is hidden";
    }
    for (const auto& [name, s] : files)
      if (!seen.count(name))
        return ::testing::AssertionFailure() << where << " " << wideToUtf8(name) << " is on disk, not in the model";
  }
  if (auto r = model_test::ModelIsConsistent(pdi, false); !r) return r;
  if (gafDirEntries[gUi.pane] || (gUi.split && gafDirEntries[1 - gUi.pane]))
    if (auto r = dirEntryFiguresMatch(pdi); !r) return r;
  if (gView.list) {
    LONG live = 0, tagged = 0;
    QWORD taggedBytes = 0;
    for (LONG i = 0; i < gView.count; ++i) {
      const ENTRYHEAD* e = gView.list->apEntries[i];
      if (!e) return ::testing::AssertionFailure() << "list slot " << i << " is empty";
      if (!e->isDirectory() && IsEntryDeleted(static_cast<const FILEINFO*>(e)))
        return ::testing::AssertionFailure() << "list slot " << i << " holds a deleted entry";
      ++live;
      if (IsTagged(e, gUi.pane)) {
        ++tagged;
        const bool dirEntry = gafDirEntries[gUi.pane] && e->isDirectory();
        taggedBytes += dirEntry ? DirEntryBytes(static_cast<const SUBDIRINFO*>(e)) : e->qwSize;
      }
    }
    if (gView.count != live) return ::testing::AssertionFailure() << "the list counts " << gView.count << ", holds " << live;
    if (gView.list->anTagEntries[gUi.pane] != tagged || gView.tagged != tagged)
      return ::testing::AssertionFailure() << "the list says " << gView.list->anTagEntries[gUi.pane] << " tagged (view "
                                           << gView.tagged << "), holds " << tagged;
    if (gView.list->aqwTagListBytes[gUi.pane] != taggedBytes)
      return ::testing::AssertionFailure() << "the list's tagged bytes " << gView.list->aqwTagListBytes[gUi.pane]
                                           << ", its entries' " << taggedBytes;
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testing_fs
