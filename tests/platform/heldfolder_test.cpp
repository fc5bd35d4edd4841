#include "platform/heldfolders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "common/temptree.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/winerror.h"

using namespace testing_fs;

namespace {

// What an open gave: the last error (0 for a handle) and the file's bytes.
struct Opened {
  DWORD error = 0;
  std::string bytes;
  bool operator==(const Opened&) const = default;
};

Opened readAll(HANDLE h) {
  if (h == INVALID_HANDLE_VALUE) return {GetLastError(), ""};
  std::string bytes;
  char buffer[256];
  DWORD got = 0;
  while (ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got) bytes.append(buffer, got);
  EXPECT_TRUE(CloseHandle(h));
  return {0, bytes};
}

// A held folder opens every kind of entry as CreateFileW opens it for reading, whichever folder
// it held before: the same bytes, or the same error, and a device or pipe is never opened.
TEST(HeldFolder, OpensEachEntryAsCreateFileDoes) {
  TempTree tree;
  DriveMap map("T=" + tree.path());
  for (const char* folder : {"x", "y", "y/sub"}) ASSERT_EQ(0, mkdir((tree / folder).c_str(), 0755));
  writeFile(tree / "x/a.txt", "alpha");
  writeFile(tree / "x/b.txt", "bravo");
  writeFile(tree / "x/q?.txt", "query");  // named in the program with the stand-in of '?'

  writeFile(tree / "y/c.txt", "charlie");
  writeFile(tree / "top.txt", "top");
  writeFile(tree / "y/sub/s.txt", "sub");
  ASSERT_EQ(0, symlink("../x/a.txt", (tree / "y/link.txt").c_str()));
  ASSERT_EQ(0, symlink("/dev/null", (tree / "y/device").c_str()));
  ASSERT_EQ(0, symlink("gone", (tree / "y/broken").c_str()));
  ASSERT_EQ(0, mkfifo((tree / "y/pipe").c_str(), 0644));
  // In this order, so that the folder held changes, stays, and follows an entry that failed.
  const char16_t* const paths[] = {
      u"T:\\x\\a.txt", u"T:\\x\\b.txt",   u"T:\\x\\q\uF03F.txt", u"T:\\y\\c.txt",   u"T:\\y\\link.txt", u"T:\\y\\sub",
      u"T:\\y\\pipe",  u"T:\\y\\device",  u"T:\\y\\broken",  u"T:\\y\\missing",  u"T:\\y\\c.txt",
      u"T:\\z\\none",  u"T:\\x\\a.txt",   u"T:\\top.txt",    u"T:\\",            u"\\\\?\\T:\\y\\c.txt",
      // A last part that is no plain name of the folder before it.
      u"T:\\y\\sub/s.txt", u"T:\\y\\c.txt", u"T:\\y\\.", u"T:\\y\\..\\x\\b.txt", u"T:\\x\\a.txt",
  };
  HeldFolders held;
  int files = 0;
  for (const char16_t* path : paths) {
    SCOPED_TRACE(std::string(path, path + std::char_traits<char16_t>::length(path)));
    const Opened expected = readAll(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(expected, readAll(openHeldForReading(path, FILE_FLAG_SEQUENTIAL_SCAN)));
    files += expected.error == 0 && !expected.bytes.empty();
  }
  EXPECT_EQ(13, files) << "the files, the link and the stand-in name are read; the other entries fail";
}

// A folder removed and made anew behind the scope is found by its path: the open that fails on
// the folder held lets it go and goes again by the path, as CreateFileW would.
TEST(HeldFolder, AFolderRemovedAndMadeAnewIsFoundByItsPath) {
  TempTree tree;
  DriveMap map("T=" + tree.path());
  ASSERT_EQ(0, mkdir((tree / "x").c_str(), 0755));
  writeFile(tree / "x/a.txt", "old");
  HeldFolders held;
  EXPECT_EQ((Opened{0, "old"}), readAll(openHeldForReading(u"T:\\x\\a.txt", 0)));
  ASSERT_EQ(0, unlink((tree / "x/a.txt").c_str()));
  ASSERT_EQ(0, rmdir((tree / "x").c_str()));
  ASSERT_EQ(0, mkdir((tree / "x").c_str(), 0755));
  writeFile(tree / "x/a.txt", "new");
  EXPECT_EQ((Opened{0, "new"}), readAll(openHeldForReading(u"T:\\x\\a.txt", 0)));
  EXPECT_EQ((Opened{0, "new"}), readAll(openHeldForReading(u"T:\\x\\a.txt", 0)));
}

// A name whose bytes are not valid UTF-8 is opened by those bytes, in the folder held and by its
// path alike.
TEST(HeldFolder, OpensANameOfBytesThatAreNotUtf8) {
  TempTree tree;
  DriveMap map("T=" + tree.path());
  ASSERT_EQ(0, mkdir((tree / "x").c_str(), 0755));
  writeFile(tree / "x/b\xFF.txt", "bytes");
  const std::u16string path = u"T:\\x\\b" + std::u16string(1, char16_t(0xDCFF)) + u".txt";  // the byte 0xFF
  EXPECT_EQ((Opened{0, "bytes"}), readAll(openHeldForReading(path.c_str(), 0)));
  HeldFolders held;
  for (int i = 0; i < 2; ++i) EXPECT_EQ((Opened{0, "bytes"}), readAll(openHeldForReading(path.c_str(), 0)));
}

}  // namespace
