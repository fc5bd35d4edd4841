// A generator of directory trees for the benchmarks (and the tests of directory reading): nested
// folders of a fixed shape holding files of varied names and sizes (and, on request, links to a
// file and to the parent folder), made with the bare system calls so that making a large tree
// costs little more than the kernel's own work.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace treegen {

struct Shape {
  int depth = 3;             // levels of folders below the root
  int fanout = 4;            // folders in each folder above the last level
  int filesPerDir = 10;      // files in every folder, the root included
  bool variedNames = true;   // long names, blanks, non-ASCII letters and hidden entries among them
  int linkEvery = 0;         // with n > 0, every n-th folder also holds a link to one of its files,
                             // and every 10 n-th one a link to its parent folder
};

struct Made {
  size_t dirs = 0;   // folders below the root
  size_t files = 0;
  size_t links = 0;
  uint64_t bytes = 0;
};

inline Shape makeShape(int depth, int fanout, int filesPerDir, bool variedNames = true) {
  return Shape{depth, fanout, filesPerDir, variedNames};
}

// The number of folders of a shape, the root included.
inline size_t folderCount(const Shape& shape) {
  size_t total = 1, level = 1;
  for (int d = 0; d < shape.depth; ++d) total += level *= size_t(shape.fanout);
  return total;
}

// A shape of about `files` files in about `folders` folders: the fanout (2 to 16) and depth whose
// folder count comes nearest, with the files spread evenly.
inline Shape shapeFor(size_t files, size_t folders) {
  Shape best;
  size_t bestMiss = SIZE_MAX;
  for (int fanout = 2; fanout <= 16; ++fanout)
    for (int depth = 1; depth <= 16; ++depth) {
      Shape s = makeShape(depth, fanout, 1);
      size_t n = folderCount(s);
      size_t miss = n > folders ? n - folders : folders - n;
      if (miss < bestMiss) bestMiss = miss, best = s;
      if (n > folders) break;
    }
  best.filesPerDir = int((files + folderCount(best) - 1) / folderCount(best));
  return best;
}

namespace detail {

inline std::string fileName(int i, bool varied) {
  char name[96];
  if (varied && i % 11 == 3) snprintf(name, sizeof name, "a longer name with blanks %d.txt", i);
  else if (varied && i % 11 == 5) snprintf(name, sizeof name, "na\xc3\xafve-%d.txt", i);
  else if (varied && i % 11 == 7) snprintf(name, sizeof name, ".hidden%d", i);
  else snprintf(name, sizeof name, "file%05d.dat", i);
  return name;
}

inline std::string dirName(int i, bool varied) {
  char name[64];
  if (varied && i % 5 == 2) snprintf(name, sizeof name, "Dir With Blanks %d", i);
  else snprintf(name, sizeof name, "dir%02d", i);
  return name;
}

inline void fill(int dirfd, const Shape& shape, int level, Made& made) {
  size_t folder = made.dirs;
  if (shape.linkEvery > 0 && folder % size_t(shape.linkEvery) == 0 && shape.filesPerDir > 0) {
    if (symlinkat(fileName(0, shape.variedNames).c_str(), dirfd, "link to the first file") == 0) ++made.links;
    // Not in the root: its parent lies outside the tree.
    bool parentLink = level > 0 && folder % (10 * size_t(shape.linkEvery)) == 0;
    if (parentLink && symlinkat("..", dirfd, "link to the parent") == 0) ++made.links;
  }
  for (int i = 0; i < shape.filesPerDir; ++i) {
    int fd = openat(dirfd, fileName(i, shape.variedNames).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    off_t size = (i * 37 + level * 101) % 5000;
    if (size && ftruncate(fd, size) == 0) made.bytes += uint64_t(size);
    close(fd);
    ++made.files;
  }
  if (level >= shape.depth) return;
  for (int i = 0; i < shape.fanout; ++i) {
    std::string name = dirName(i, shape.variedNames);
    if (mkdirat(dirfd, name.c_str(), 0755) != 0) continue;
    ++made.dirs;
    int sub = openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (sub < 0) continue;
    fill(sub, shape, level + 1, made);
    close(sub);
  }
}

}  // namespace detail

// Makes the tree of a shape in the existing folder `root`.
inline Made makeTree(const std::string& root, const Shape& shape) {
  Made made;
  int fd = open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return made;
  detail::fill(fd, shape, 0, made);
  close(fd);
  return made;
}

// The number of files a benchmark asks for: QDR_BENCH_FILES, else 1,000,000.
inline size_t benchFiles() {
  const char* files = getenv("QDR_BENCH_FILES");
  return files && *files ? std::strtoull(files, nullptr, 10) : 1000000;
}

// A benchmark's tree: in the folder QDR_BENCH_TREE names (made when empty, kept afterwards, so
// that other programs can walk the same tree), else in a fresh temporary folder (its name begins
// with `prefix`) removed at the end. `made` counts what was made now (nothing for a kept tree).
struct BenchTree {
  std::string root;
  bool temporary = false;
  Made made;
  BenchTree(const char* prefix, const Shape& shape) {
    const char* keep = getenv("QDR_BENCH_TREE");
    if (keep && *keep) {
      root = keep;
      mkdir(root.c_str(), 0755);
    } else {
      const char* base = getenv("TMPDIR");
      std::string pattern = std::string(base && *base ? base : "/tmp") + "/" + prefix + ".XXXXXX";
      root = mkdtemp(pattern.data());
      temporary = true;
    }
    DIR* dir = opendir(root.c_str());
    int entries = 0;
    while (dir && readdir(dir)) ++entries;
    if (dir) closedir(dir);
    if (entries <= 2) made = makeTree(root, shape);
  }
  ~BenchTree() {
    if (temporary)
      nftw(root.c_str(), [](const char* p, const struct stat*, int, FTW*) { return remove(p); }, 64, FTW_DEPTH | FTW_PHYS);
  }
  BenchTree(const BenchTree&) = delete;
  BenchTree& operator=(const BenchTree&) = delete;
};

}  // namespace treegen
