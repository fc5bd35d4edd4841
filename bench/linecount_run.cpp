// The viewer's line count of one file in a process of its own, for linecount_bench: the file
// opened and mapped as the viewer maps a large one, and its lines counted by the viewer's counter
// thread up to the file's end, as line mode counts them for a line at the end of the file.
//
//   linecount_run FILE LINES [map]
//
// LINES is the count the rules give (the run fails when the count differs); "map" counts a plain
// mapping of the file instead, which the counter reads through memory (as every count did before
// counts of a view read its file).
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fileapi.h"
#include "platform/fileview.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "viewer/layout.h"
#include "viewer/state.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: linecount_run FILE LINES [map]\n");
    return 2;
  }
  const std::string path = argv[1];
  const long expected = strtol(argv[2], nullptr, 10);
  const bool plain = argc > 3 && strcmp(argv[3], "map") == 0;
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || st.st_size == 0) return 2;
  const size_t size = size_t(st.st_size);
  const BYTE* view = nullptr;
  if (plain) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    void* mapped = fd >= 0 ? mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (fd >= 0) close(fd);
    if (mapped == MAP_FAILED) return 2;
    view = static_cast<const BYTE*>(mapped);
  } else {
    const std::u16string name = hostToDrivePath(path);
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE || MapFileView(h, size, &view)) return 2;
    CloseHandle(h);  // the view keeps the file
  }
  gViewFile.start = view;
  gViewFile.end = view + size;
  gViewDisplay.charset = VCS_ANSI;
  gViewDisplay.encoding = {};
  vwSetLineEndCodes();
  gViewPage.curStart = gViewFile.end;
  vwStartLineCounter(80);
  vwJoinLineCounter();
  const long lines = long(gnViewLineNo.load());
  printf("%ld\n", lines);
  if (lines != expected) {
    fprintf(stderr, "linecount_run: counted %ld lines, the rules give %ld\n", lines, expected);
    return 1;
  }
  return 0;
}
