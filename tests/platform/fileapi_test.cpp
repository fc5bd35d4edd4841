/*
 * Exercises a Windows-style file API that works on a POSIX file system: entries are laid out with
 * host calls, the API is called with drive paths, and the outcome is checked both by its return
 * and last-error codes and by looking at the host's files again. The fixture owns a temporary tree
 * and maps drive T: to it, so one entry has two spellings, a drive path for the API and a host
 * path for the checks. The last error (or errno for the C-style calls) is shared state that later
 * calls may overwrite, so it is read straight after the call it belongs to. Steps inside a test
 * often build on the files left by the steps before them. Tests that need a mount, user extended
 * attributes or a user other than root skip themselves where those are missing.
 */
#include "platform/fileapi.h"
#include "platform/heldfolders.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/temptree.h"
#include "platform/fileimpl.h"
#include "platform/handles.h"
#include "platform/process.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

using namespace testing_fs;

namespace {

// A temporary tree on drive T:.
class FileApi : public ::testing::Test {
 protected:
  // Builds the text "T=" plus the tree's host path, which is the form a drive map takes: a letter,
  // an equals sign and the root folder. A test that needs another drive makes its own map in the
  // same form.
  FileApi() : map_("T=" + tree.path()) {}
  // Puts a path relative to the tree into its drive form: T(u"d\\f") gives T:\d\f. The argument
  // uses backslashes and must not be null, since it is appended as a terminated string.
  static std::u16string T(const char16_t* rel) { return std::u16string(u"T:\\") + rel; }
  // The host's spelling of the same entry, with forward slashes and raw bytes. Set-up and checks
  // go through it so that they do not depend on the API being tested.
  std::string host(const std::string& rel) const { return tree / rel; }

  // Must stay declared before map_: members are constructed in this order, and the map's
  // initialiser reads the tree's path. Destruction runs the other way, so the mapping goes before
  // the folder it points to.
  TempTree tree;

 private:
  DriveMap map_;
};

// Opens with share mode 0, no security attributes and no template. The caller owns the handle and
// closes it; on failure INVALID_HANDLE_VALUE comes back and the reason is in the last error.
HANDLE openFile(const std::u16string& path, DWORD access, DWORD disposition, DWORD flags = 0) {
  return CreateFileW(path.c_str(), access, 0, nullptr, disposition, flags, nullptr);
}

// Collects the names a pattern matches into a set, so the order in which the file system hands
// them out plays no part. A search that cannot start gives an empty set; tests that care about the
// reason call FindFirstFileW themselves.
std::set<std::u16string> list(const std::u16string& pattern) {
  std::set<std::u16string> names;
  WIN32_FIND_DATAW fd;
  HANDLE h = FindFirstFileW(pattern.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return names;
  // A do loop, because FindFirstFileW has already filled fd with the first match; asking for the
  // next one first would lose it.
  do names.insert(fd.cFileName);
  while (FindNextFileW(h, &fd));
  // Tells a listing that ran to its end from one that broke off. It is read before FindClose, so
  // the code is still the one left by the FindNextFileW call that ended the loop.
  EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError());
  (void)FindClose(h);
  return names;
}

// One file goes through the dispositions in turn, and the later steps need what the earlier ones
// left: CREATE_NEW writes "hello", OPEN_ALWAYS reads it back, CREATE_ALWAYS empties it. The last
// error is checked after successful opens too, because there it tells whether the file existed
// before.
TEST_F(FileApi, CreateDispositionsAndTheirLastError) {
  HANDLE h = openFile(T(u"f"), GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello", 5, &n, nullptr));
  EXPECT_EQ(5u, n);
  (void)CloseHandle(h);
  EXPECT_EQ(INVALID_HANDLE_VALUE, openFile(T(u"f"), GENERIC_WRITE, CREATE_NEW));
  EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());

  h = openFile(T(u"f"), GENERIC_READ, OPEN_ALWAYS);
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError()) << "OPEN_ALWAYS tells that the file was there";
  char buf[16] = {};
  // The buffer has room for 16 bytes and the file holds 5, so this read comes back short and
  // leaves the pointer at the end. The next read then has nothing to give, and reports that as
  // success with a count of 0, not as a failure.
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr));
  EXPECT_EQ(5u, n);
  ASSERT_TRUE(ReadFile(h, buf, sizeof buf, &n, nullptr)) << "a read at the end succeeds";
  EXPECT_EQ(0u, n);
  EXPECT_FALSE(WriteFile(h, "x", 1, &n, nullptr)) << "no write access";
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  (void)CloseHandle(h);

  h = openFile(T(u"f"), GENERIC_WRITE, CREATE_ALWAYS);
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  (void)CloseHandle(h);
  // Nothing was written through the second handle, so the empty content shows that CREATE_ALWAYS
  // itself cut the file.
  EXPECT_EQ("", readFile(host("f")));
  h = openFile(T(u"new"), GENERIC_WRITE, CREATE_ALWAYS);
  // The open before this one left ERROR_ALREADY_EXISTS. A CREATE_ALWAYS that makes a new file has
  // to reset the code to 0, or a caller would take the new file for a replaced one.
  EXPECT_EQ(0u, GetLastError());
  (void)CloseHandle(h);

  // Two different codes for something missing: the last name of the path gives
  // ERROR_FILE_NOT_FOUND, a folder on the way to it gives ERROR_PATH_NOT_FOUND. CREATE_NEW must
  // not make the missing folder either.
  EXPECT_EQ(INVALID_HANDLE_VALUE, openFile(T(u"missing"), GENERIC_READ, OPEN_EXISTING));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_EQ(INVALID_HANDLE_VALUE, openFile(T(u"nodir\\x"), GENERIC_WRITE, CREATE_NEW));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  EXPECT_FALSE(exists(host("nodir")));
  mkdir(host("dir").c_str(), 0755);
  EXPECT_EQ(INVALID_HANDLE_VALUE, openFile(T(u"dir"), GENERIC_READ, OPEN_EXISTING)) << "folders need backup semantics";
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  h = openFile(T(u"dir"), GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  EXPECT_NE(INVALID_HANDLE_VALUE, h);
  (void)CloseHandle(h);
  // A plain POSIX open of a FIFO for reading waits until a writer turns up. With no writer here,
  // an implementation that opened the pipe first and looked at its kind afterwards would hang at
  // this step.
  mkfifo(host("pipe").c_str(), 0644);
  EXPECT_EQ(INVALID_HANDLE_VALUE, openFile(T(u"pipe"), GENERIC_READ, OPEN_EXISTING)) << "never opened for data";
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
}

// A read open of an existing entry of each kind: what it opens, what its data reads, and the code
// of a refusal. Pipes and devices, and links to them, are refused before anything opens them.
TEST_F(FileApi, AReadOpenOfEachKindOfEntry) {
  writeFile(host("five"), "12345");
  mkdir(host("dir").c_str(), 0755);
  mkfifo(host("pipe").c_str(), 0644);
  // The link targets are relative, so they resolve inside the tree, apart from the one to the null
  // device. loop1 and loop2 name each other and can never be resolved, while "dangling" resolves
  // to a name that does not exist: two failures with two codes.
  ASSERT_EQ(0, symlink("five", host("tofile").c_str()));
  ASSERT_EQ(0, symlink("dir", host("todir").c_str()));
  ASSERT_EQ(0, symlink("pipe", host("topipe").c_str()));
  ASSERT_EQ(0, symlink("/dev/null", host("todevice").c_str()));
  ASSERT_EQ(0, symlink("gone", host("dangling").c_str()));
  ASSERT_EQ(0, symlink("loop2", host("loop1").c_str()));
  ASSERT_EQ(0, symlink("loop1", host("loop2").c_str()));
  // The flags decide what a link's row opens. "tofile" with no flags reads the target's 12345,
  // while with FILE_FLAG_OPEN_REPARSE_POINT the link itself opens and has no data to read. In the
  // same way "todevice" is refused when followed but opens as a link. "five\x" uses a file as a
  // folder, which counts as a missing path.
  const struct {
    const char16_t* name;
    DWORD flags;
    DWORD error;       // 0: opened
    const char* data;  // what a read gives; null: a read is refused
  } kCases[] = {
      {u"five", 0, 0, "12345"},
      {u"tofile", 0, 0, "12345"},
      {u"tofile", FILE_FLAG_OPEN_REPARSE_POINT, 0, nullptr},
      {u"dir", FILE_FLAG_BACKUP_SEMANTICS, 0, nullptr},
      {u"todir", 0, ERROR_ACCESS_DENIED, nullptr},
      {u"todir", FILE_FLAG_BACKUP_SEMANTICS, 0, nullptr},
      {u"topipe", 0, ERROR_NOT_SUPPORTED, nullptr},
      {u"todevice", 0, ERROR_NOT_SUPPORTED, nullptr},
      {u"todevice", FILE_FLAG_OPEN_REPARSE_POINT, 0, nullptr},
      {u"dangling", 0, ERROR_FILE_NOT_FOUND, nullptr},
      {u"five\\x", 0, ERROR_PATH_NOT_FOUND, nullptr},
      {u"gone\\x", 0, ERROR_PATH_NOT_FOUND, nullptr},
      {u"loop1", 0, ERROR_CANT_RESOLVE_FILENAME, nullptr},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(testing::Message() << wideToUtf8(c.name) << ", flags " << c.flags);
    // Rows that succeed expect the code 0. Without this reset they would see the code left by the
    // row before them.
    SetLastError(0);
    HANDLE h = openFile(T(c.name), GENERIC_READ, OPEN_EXISTING, c.flags);
    EXPECT_EQ(c.error, GetLastError());
    if (c.error) {
      EXPECT_EQ(INVALID_HANDLE_VALUE, h);
      continue;
    }
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    char buf[16] = {};
    DWORD n = 0;
    EXPECT_EQ(c.data != nullptr, ReadFile(h, buf, sizeof buf, &n, nullptr) != FALSE);
    // A refused read has to leave the count at 0, so for rows without data the text compared here
    // is empty.
    EXPECT_EQ(c.data ? std::string(c.data) : "", std::string(buf, n));
    if (!c.data) { EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError()); }
    (void)CloseHandle(h);
  }
}

// Without the right to read it, a file is refused with the code of that (not for root, who has it).
TEST_F(FileApi, AFileWithoutTheRightToReadItIsRefused) {
  if (geteuid() == 0) GTEST_SKIP() << "root reads any file";
  writeFile(host("locked"), "x");
  chmod(host("locked").c_str(), 0);
  EXPECT_EQ(INVALID_HANDLE_VALUE, openFile(T(u"locked"), GENERIC_READ, OPEN_EXISTING));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
}

// A file of the kernel's that hands its text out in pieces shorter than asked (a page or so a
// read) is read whole by one call that has room for it: a short read ends only at the end.
TEST_F(FileApi, AFileReadInPiecesIsReadWholeByOneCall) {
  // Names T: again beside the new P:, with a semicolon between the two, so this one map covers
  // both the tree and the kernel's process files.
  DriveMap proc("T=" + tree.path() + ";P=/proc");
  // Both ways a file is opened for reading: the general open, and the quiet one of held folders.
  const std::pair<const char*, std::function<HANDLE()>> opens[] = {
      {"CreateFileW", [&] { return openFile(u"P:\\self\\smaps", GENERIC_READ, OPEN_EXISTING); }},
      {"held", [] { return openHeldForReading(u"P:\\self\\smaps", 0); }},
  };
  for (const auto& [how, openIt] : opens) {
    HANDLE h = openIt();
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << how;
    // 8 MiB is meant to be more than the text needs. Only with room left over does a short count
    // prove that the end was reached; a full buffer would say nothing about it. The lower bound of
    // 8192 bytes below shows that the text was longer than two pages of 4096.
    std::vector<char> buf(8 << 20);
    DWORD first = 0, second = 0;
    ASSERT_TRUE(ReadFile(h, buf.data(), DWORD(buf.size()), &first, nullptr)) << how;
    EXPECT_GT(first, 8192u) << how << ": the text spans pages";
    EXPECT_LT(first, buf.size()) << how;
    ASSERT_TRUE(ReadFile(h, buf.data(), DWORD(buf.size()), &second, nullptr)) << how;
    EXPECT_EQ(0u, second) << how << ": the first call read to the end";
    (void)CloseHandle(h);
  }
}

// Follows the file pointer and the size as separate things: ten bytes are written, the pointer
// goes back to 4, and SetEndOfFile cuts the file there. Later the pointer goes far past the end,
// which alone changes nothing, and a second SetEndOfFile makes the size follow it.
TEST_F(FileApi, PointerSizeAndEndOfFile) {
  HANDLE h = openFile(T(u"f"), GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  DWORD n;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  LARGE_INTEGER d, pos;
  d.QuadPart = 4;
  ASSERT_TRUE(SetFilePointerEx(h, d, &pos, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(h));
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(4, size.QuadPart);
  // Counted from the start of the file, -5 would be a position before its first byte, so the move
  // fails with a code of its own.
  d.QuadPart = -5;
  EXPECT_FALSE(SetFilePointerEx(h, d, &pos, FILE_BEGIN));
  EXPECT_EQ(ERROR_NEGATIVE_SEEK, GetLastError());
  // The distance is split into two halves: high 1 and low 0 make 1 * 4294967296, which is 4 GiB.
  // The call returns only the low half, here a legitimate 0, so the last error has to be 0 as well
  // to show that the move worked.
  LONG high = 1;
  EXPECT_EQ(0u, SetFilePointer(h, 0, &high, FILE_BEGIN)) << "no such position: 4 GiB";
  EXPECT_EQ(0u, GetLastError());
  ASSERT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(4, size.QuadPart) << "moving the pointer past the end does not grow the file";
  ASSERT_TRUE(SetEndOfFile(h)) << "extends to the pointer";
  DWORD hi = 0;
  // The size comes back in halves too: low 0 as the result and high 1 through the pointer,
  // together 4 GiB. Looking at the result alone, the file would seem empty.
  EXPECT_EQ(0u, GetFileSize(h, &hi));
  EXPECT_EQ(1u, hi);
  (void)CloseHandle(h);
  // The value was closed one line above. Closing it a second time has to be noticed and answered
  // with ERROR_INVALID_HANDLE.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

// Sets the attribute through the API and reads it back as mode bits on the host. Setting it clears
// the write bits of owner, group and others (mask 0222); after it is taken away again only the
// owner's bit is required to be back.
TEST_F(FileApi, ReadOnlyIsTheOwnersWriteBitAndRefusesWriteReplaceAndDelete) {
  writeFile(host("ro"), "keep");
  writeFile(host("src"), "new");
  ASSERT_TRUE(SetFileAttributesW(T(u"ro").c_str(), FILE_ATTRIBUTE_READONLY));
  struct stat st;
  stat(host("ro").c_str(), &st);
  EXPECT_EQ(0u, st.st_mode & 0222);
  EXPECT_EQ(FILE_ATTRIBUTE_READONLY, GetFileAttributesW(T(u"ro").c_str()));

  // Brings calls with different results to one BOOL: the opens count as success when they give a
  // handle other than INVALID_HANDLE_VALUE. One loop can then demand the same refusal and code
  // from them all.
  const struct {
    const char* what;
    std::function<BOOL()> call;
  } refused[] = {
      {"open for writing", [&] { return openFile(T(u"ro"), GENERIC_WRITE, OPEN_EXISTING) != INVALID_HANDLE_VALUE; }},
      {"create always", [&] { return openFile(T(u"ro"), GENERIC_READ, CREATE_ALWAYS) != INVALID_HANDLE_VALUE; }},
      {"delete", [&] { return DeleteFileW(T(u"ro").c_str()); }},
      {"move onto it", [&] { return MoveFileExW(T(u"src").c_str(), T(u"ro").c_str(), MOVEFILE_REPLACE_EXISTING); }},
      {"copy onto it", [&] { return CopyFileW(T(u"src").c_str(), T(u"ro").c_str(), FALSE); }},
  };
  for (const auto& r : refused) {
    // The kernel does not hold root to a file's write bits, so for root these refusals have to
    // come from the API's own look at the mode.
    EXPECT_FALSE(r.call()) << r.what << " (root too)";
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError()) << r.what;
    // Checked after each call, because a replace or a truncation could destroy the content before
    // the refusal is noticed. The refused move must leave "src" in place too: the copy after it
    // would otherwise fail for want of a source and give another code.
    EXPECT_EQ("keep", readFile(host("ro"))) << r.what;
  }
  // The C-style calls answer with -1 or null and put the reason in errno, not in the last error.
  // Mode 4 asks for reading and is granted; mode 2 asks for writing and is refused, as is opening
  // the stream for appending.
  EXPECT_EQ(0, _waccess(T(u"ro").c_str(), 4));
  EXPECT_EQ(-1, _waccess(T(u"ro").c_str(), 2));
  EXPECT_EQ(EACCES, errno);
  EXPECT_EQ(nullptr, _wfopen(T(u"ro").c_str(), u"ab"));
  EXPECT_EQ(EACCES, errno);

  ASSERT_TRUE(SetFileAttributesW(T(u"ro").c_str(), FILE_ATTRIBUTE_NORMAL));
  stat(host("ro").c_str(), &st);
  EXPECT_NE(0u, st.st_mode & S_IWUSR);
  EXPECT_TRUE(DeleteFileW(T(u"ro").c_str()));
}

// Hidden, system and archive have no counterpart among the POSIX mode bits, so they are kept as
// text in an extended attribute of the file. Read-only is not part of that record's job here: it
// lives in the mode, as the test before this one shows.
TEST_F(FileApi, StoredAttributesRoundTripInTheExtendedAttribute) {
  if (!hasUserXattrs(tree.path())) GTEST_SKIP() << "the temporary file system has no user extended attributes";
  writeFile(host("f"), "");
  mkdir(host("d").c_str(), 0755);
  // The 0 comes last on purpose of order: the check after the loop that no extended attribute is
  // left looks at the state this last case produces.
  const DWORD cases[] = {FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE,
                         FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE, 0};
  for (DWORD a : cases) {
    // "No bits" is spelled FILE_ATTRIBUTE_NORMAL for a file, both when setting and when reading,
    // hence the replacement of 0 on both sides.
    ASSERT_TRUE(SetFileAttributesW(T(u"f").c_str(), a ? a : FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(a ? a : FILE_ATTRIBUTE_NORMAL, GetFileAttributesW(T(u"f").c_str()));
    ASSERT_TRUE(SetFileAttributesW(T(u"d").c_str(), a & ~FILE_ATTRIBUTE_READONLY));
    // A folder reports its kind beside the stored bits, and read-only is masked out for it. The
    // third case, 0x23, is set on the folder as 0x22 and is expected back as 0x10 | 0x22 = 0x32.
    EXPECT_EQ(FILE_ATTRIBUTE_DIRECTORY | (a & ~FILE_ATTRIBUTE_READONLY), GetFileAttributesW(T(u"d").c_str()));
  }
  char value[32] = {};
  EXPECT_LT(getxattr(host("f").c_str(), "user.DOSATTRIB", value, sizeof value), 0) << "no bits, no value";
  (void)SetFileAttributesW(T(u"f").c_str(), FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
  // getxattr does not terminate what it copies. The array starts as zeros and is larger than the
  // value, so the text can be compared as a string: system 0x4 and hidden 0x2 make "0x6".
  ASSERT_GT(getxattr(host("f").c_str(), "user.DOSATTRIB", value, sizeof value), 0);
  EXPECT_STREQ("0x6", value);
  // A listing reads the bits relative to its folder, an open file through its handle.
  WIN32_FIND_DATAW fd;
  // Starts at 0, which the expected bits are not, so a listing in which "f" never turns up fails
  // the comparison below.
  DWORD listed = 0;
  HANDLE find = FindFirstFileW(T(u"*").c_str(), &fd);
  ASSERT_NE(INVALID_HANDLE_VALUE, find);
  do
    if (std::u16string_view(fd.cFileName) == u"f") listed = fd.dwFileAttributes;
  while (FindNextFileW(find, &fd));
  (void)FindClose(find);
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN), listed);
  HANDLE h = openFile(T(u"f"), GENERIC_READ, OPEN_EXISTING);
  BY_HANDLE_FILE_INFORMATION info;
  ASSERT_TRUE(GetFileInformationByHandle(h, &info));
  (void)CloseHandle(h);
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN), info.dwFileAttributes);
  // A record in another form reads as no stored bits.
  setxattr(host("f").c_str(), "user.DOSATTRIB", "\x03\x00\x01", 3, 0);
  EXPECT_EQ(FILE_ATTRIBUTE_NORMAL, GetFileAttributesW(T(u"f").c_str()));

  writeFile(host(".dot"), "");
  // This hidden bit comes from the name and not from a stored record. Setting
  // FILE_ATTRIBUTE_NORMAL therefore succeeds and still leaves it showing.
  EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN, GetFileAttributesW(T(u".dot").c_str())) << "a leading dot hides";
  EXPECT_TRUE(SetFileAttributesW(T(u".dot").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(FILE_ATTRIBUTE_HIDDEN, GetFileAttributesW(T(u".dot").c_str())) << "and cannot be undone";
}

// A file system without user extended attributes (ramfs) is asked once: its entries list with
// their other attributes, and its mount is known to hold no stored bits; other mounts still are,
// and so is a new mount that gets the device number of an old one.
TEST_F(FileApi, AFileSystemWithoutUserAttributesIsAskedOnce) {
  // Gives the facts of an entry below the tree; this test needs the device and mount numbers from
  // it, the pair by which deviceHoldsStoredBits is asked. An empty name stands for the tree's own
  // folder.
  auto facts = [&](const char* rel) {
    fileimpl::EntryFacts f;
    std::string path = host(rel);
    // Facts the kernel holds: reading them asks nothing about stored bits.
    EXPECT_EQ(0, fileimpl::entryFacts(AT_FDCWD, path.c_str(), path, false, f, fileimpl::FactsAsk::Cached));
    return f;
  };
  // Returns name, attributes and low size half of what the mounted folder lists. The condition
  // drops only the name that is a single dot: ".." and ".hid" also start with a dot, but have a
  // second character and stay.
  auto listRam = [&] {
    std::set<std::tuple<std::u16string, DWORD, DWORD>> listed;
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW(T(u"ram\\*").c_str(), &fd);
    EXPECT_NE(INVALID_HANDLE_VALUE, find);
    if (find == INVALID_HANDLE_VALUE) return listed;
    do
      if (fd.cFileName[0] != u'.' || fd.cFileName[1]) listed.emplace(fd.cFileName, fd.dwFileAttributes, fd.nFileSizeLow);
    while (FindNextFileW(find, &fd));
    (void)FindClose(find);
    return listed;
  };
  mkdir(host("ram").c_str(), 0755);
  // The second turn mounts a fresh file system at the same place. What was learned about the first
  // mount must not be applied to it, even if the kernel gives it the same device number, so the
  // turn starts again from "nothing is known".
  for (int turn = 0; turn < 2; ++turn) {
    SCOPED_TRACE(turn ? "mounted again" : "first mount");
    if (!tree.mountFs("ram", "ramfs", "")) GTEST_SKIP() << "ramfs cannot be mounted here";
    writeFile(host("ram/f"), "abc");
    writeFile(host("ram/.hid"), "");
    chmod(host("ram/f").c_str(), 0444);
    fileimpl::EntryFacts ram = facts("ram");
    // Until a mount has been asked, the answer is yes. The listing below asks and finds no
    // support, and the same question then gets no.
    EXPECT_TRUE(fileimpl::deviceHoldsStoredBits(ram.dev, ram.mount)) << "nothing is known before the first read";
    EXPECT_EQ((std::set<std::tuple<std::u16string, DWORD, DWORD>>{
                  {u"..", FILE_ATTRIBUTE_DIRECTORY, 0},
                  {u".hid", FILE_ATTRIBUTE_HIDDEN, 0},
                  {u"f", FILE_ATTRIBUTE_READONLY, 3}}),
              listRam());
    EXPECT_FALSE(fileimpl::deviceHoldsStoredBits(ram.dev, ram.mount));
    // The tree's own file system has to keep its yes, which shows that the finding is held per
    // mount and not for the program as a whole.
    fileimpl::EntryFacts home = facts("");
    EXPECT_TRUE(fileimpl::deviceHoldsStoredBits(home.dev, home.mount));
    EXPECT_FALSE(SetFileAttributesW(T(u"ram\\f").c_str(), FILE_ATTRIBUTE_HIDDEN));
    EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
    // Has to succeed before the next turn, or the second mount would be laid on top of the first.
    // MNT_DETACH takes the mount out of the tree even if something still uses it.
    ASSERT_EQ(0, umount2(host("ram").c_str(), MNT_DETACH));
  }
}

TEST_F(FileApi, TimesRoundTripAndACreationTimeIsIgnored) {
  HANDLE h = openFile(T(u"f"), GENERIC_WRITE, CREATE_NEW);
  FILETIME created0, c, a, w;
  ASSERT_TRUE(GetFileTime(h, &created0, nullptr, nullptr));
  // The three high halves differ (0x01D00000, 0x01C00000, 0x01B00000), so times stored in each
  // other's place would show. The creation time is handed in only to see that it is accepted and
  // then not kept.
  FILETIME written{0x12345670, 0x01D00000}, accessed{0x22222220, 0x01C00000}, creation{5, 0x01B00000};
  ASSERT_TRUE(SetFileTime(h, &creation, &accessed, &written));
  ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
  EXPECT_EQ(written.dwLowDateTime, w.dwLowDateTime);
  EXPECT_EQ(written.dwHighDateTime, w.dwHighDateTime);
  EXPECT_EQ(accessed.dwLowDateTime, a.dwLowDateTime);
  EXPECT_NE(creation.dwHighDateTime, c.dwHighDateTime) << "a creation time cannot be stored";
  // Two ways to say "leave this time as it is": a null pointer, and a time whose halves are both
  // zero. Taken literally, the zero would set the access time to the year 1601.
  FILETIME zero{0, 0};
  ASSERT_TRUE(SetFileTime(h, nullptr, &zero, nullptr)) << "zero and null leave times alone";
  ASSERT_TRUE(GetFileTime(h, nullptr, &a, &w));
  EXPECT_EQ(accessed.dwLowDateTime, a.dwLowDateTime);
  (void)CloseHandle(h);

  WIN32_FILE_ATTRIBUTE_DATA data;
  ASSERT_TRUE(GetFileAttributesExW(T(u"f").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(written.dwLowDateTime, data.ftLastWriteTime.dwLowDateTime);
  WIN32_FIND_DATAW fd;
  h = FindFirstFileW(T(u"f").c_str(), &fd);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  (void)FindClose(h);
  EXPECT_EQ(written.dwHighDateTime, fd.ftLastWriteTime.dwHighDateTime);
  struct _stat64 st;
  ASSERT_EQ(0, _wstat64(T(u"f").c_str(), &st));
  // A FILETIME counts steps of 100 ns from 1601, so dividing by 10000000 gives seconds, and
  // 11644473600 seconds lie between 1601 and 1970. Here 0x01D0000012345670 is 130604389499164272,
  // which gives 13060438949 and then 1415965349 as Unix time; the division drops the fraction.
  EXPECT_EQ((((static_cast<ULONGLONG>(written.dwHighDateTime) << 32) | written.dwLowDateTime) / 10000000ULL) -
                11644473600ULL,
            static_cast<ULONGLONG>(st.st_mtime64));
}

TEST_F(FileApi, PermissionBitsGoThroughAHandleWithoutSetIdBits) {
  writeFile(host("target"), "x");
  ASSERT_EQ(0, symlink("target", host("link").c_str()));
  // The rows run in order on one file, and a refused row expects the bits the row before it left,
  // here 0400. The two rows that open for writing have to come first, because at 0400 the file is
  // read-only and would refuse them. In the second row 07640 loses its 07000 part and becomes
  // 0640.
  const struct {
    const char* what;
    const char16_t* name;
    DWORD access;
    DWORD flags;
    DWORD asked;
    DWORD error;  // 0: set
    mode_t want;  // the bits of "target" afterwards
  } kCases[] = {
      {"open for writing", u"target", GENERIC_WRITE, 0, 0755, 0, 0755},
      {"set-ID and sticky bits", u"target", GENERIC_WRITE, 0, 07640, 0, 0640},
      {"attributes only", u"target", FILE_WRITE_ATTRIBUTES, 0, 0400, 0, 0400},
      {"no right to write attributes", u"target", GENERIC_READ, 0, 0777, ERROR_ACCESS_DENIED, 0400},
      {"the link itself", u"link", FILE_WRITE_ATTRIBUTES, FILE_FLAG_OPEN_REPARSE_POINT, 0777, ERROR_NOT_SUPPORTED, 0400},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    HANDLE h = openFile(T(c.name), c.access, OPEN_EXISTING, c.flags);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_EQ(c.error == 0, SetFilePermissionsByHandle(h, c.asked) != FALSE);
    if (c.error) {
      EXPECT_EQ(c.error, GetLastError());
    }
    (void)CloseHandle(h);
    struct stat st;
    ASSERT_EQ(0, stat(host("target").c_str(), &st));
    // Masks with 07777, not 0777, so that a set-ID or sticky bit that slipped through would be
    // seen. The row for the link is checked on the target as well: the refused call must not have
    // reached through to it.
    EXPECT_EQ(c.want, st.st_mode & 07777);
  }
}

// The names are picked to lie on both sides of the rules: "txt" is an extension without a dot,
// "abc" a name without an extension, "ABD.TXT" differs in case. A plain string comparison or a
// POSIX glob would give other sets for several of these patterns.
TEST_F(FileApi, FindFollowsTheWindowsWildcardRules) {
  for (const char* name : {"abc", "abc.txt", "ABD.TXT", "xyz", "x.y", "txt", ".hidden"}) writeFile(host(name), "");
  mkdir(host("sub").c_str(), 0755);
  using S = std::set<std::u16string>;
  EXPECT_EQ((S{u"abc", u"abc.txt", u"ABD.TXT", u"xyz", u"x.y", u"txt", u".hidden", u"sub"}), list(T(u"*")))
      << "no . and .. at a drive root";
  // "*.*" is the old spelling of "everything", so names without a dot belong to it too.
  EXPECT_EQ(list(T(u"*")), list(T(u"*.*")));
  // Here the dot is required: "txt" alone does not match, while "ABD.TXT" does, since case plays
  // no part.
  EXPECT_EQ((S{u"abc.txt", u"ABD.TXT"}), list(T(u"*.txt")));
  // ".*" at the end also accepts having no extension at all, which brings in plain "abc".
  EXPECT_EQ((S{u"abc", u"abc.txt"}), list(T(u"abc.*")));
  // A dot at the end of a pattern asks for names without an extension: "abc" fits and "abc.txt"
  // does not. By the same rule "x*." takes "xyz" and leaves "x.y".
  EXPECT_EQ((S{u"abc"}), list(T(u"a?c.")));
  EXPECT_EQ((S{u"xyz"}), list(T(u"x*.")));
  EXPECT_EQ((S{u"abc", u"abc.txt", u"ABD.TXT"}), list(T(u"a?*"))) << "without regard to case";
  // The folder is empty, yet the search succeeds, because below a drive's root the two dot names
  // are entries like others.
  EXPECT_EQ((S{u".", u".."}), list(T(u"sub\\*")));
  WIN32_FIND_DATAW fd;
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(T(u"*.none").c_str(), &fd));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(T(u"nodir\\*").c_str(), &fd));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  // Only patterns with wildcards ignore case. A name without them is looked up as it is spelled,
  // and the file here is "abc".
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(T(u"ABC").c_str(), &fd)) << "an exact name is exact";
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  // The matcher called on its own has to agree with the listings above, both on case and on the
  // dot that "*.txt" demands.
  EXPECT_TRUE(wildcardMatchW(u"a?c", u"ABC"));
  EXPECT_FALSE(wildcardMatchW(u"*.txt", u"txt"));
}

TEST_F(FileApi, FindReportsAttributesSizeAndTags) {
  writeFile(host("five"), "12345");
  mkdir(host("dir").c_str(), 0755);
  symlink("dir", host("dirlink").c_str());
  symlink("five", host("filelink").c_str());
  WIN32_FIND_DATAW fd;
  // Links are described as themselves: size 0, although "filelink" leads to five bytes. The target
  // still shows in one place, the directory bit of "dirlink". For a link, dwReserved0 carries the
  // reparse tag; for other entries it has to be 0.
  const struct {
    const char16_t* name;
    DWORD attributes;
    DWORD tag;
    DWORD size;
  } cases[] = {
      {u"five", FILE_ATTRIBUTE_NORMAL, 0, 5},
      {u"dir", FILE_ATTRIBUTE_DIRECTORY, 0, 0},
      {u"dirlink", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, 0},
      {u"filelink", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, 0},
  };
  for (const auto& c : cases) {
    // A pattern without wildcards names one entry, so the search serves as a way to read that
    // entry's facts. GetFileAttributesW below has to give the same attributes by its own route.
    HANDLE h = FindFirstFileW(T(c.name).c_str(), &fd);
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << wideToUtf8(c.name);
    (void)FindClose(h);
    EXPECT_EQ(c.attributes, fd.dwFileAttributes) << wideToUtf8(c.name);
    EXPECT_EQ(c.tag, fd.dwReserved0) << wideToUtf8(c.name);
    EXPECT_EQ(c.size, fd.nFileSizeLow) << wideToUtf8(c.name);
    EXPECT_EQ(c.attributes, GetFileAttributesW(T(c.name).c_str()));
  }
}

// A folder whose entries take many of the kernel's blocks lists every one, also while another
// listing of the same thread is open and read in turns, and after one was closed half read.
TEST_F(FileApi, ListingsSpanningManyBlocksAndOpenTogetherAreWhole) {
  std::set<std::u16string> big, small;
  mkdir(host("big").c_str(), 0755);
  mkdir(host("small").c_str(), 0755);
  // The names are 47 to 50 bytes long, about 150 KB together for 3000 files, so reading the folder
  // takes a good number of calls to the kernel.
  for (int i = 0; i < 3000; ++i) {
    std::string name = "a name long enough to fill the blocks quickly " + std::to_string(i);
    writeFile(host("big/" + name), "");
    // The names are plain ASCII, so widening them byte by byte gives the same UTF-16 text as a
    // conversion would.
    big.insert(std::u16string(name.begin(), name.end()));
  }
  for (const char* name : {"one", "two", "three"}) {
    writeFile(host(std::string("small/") + name), "");
    small.insert(std::u16string(name, name + strlen(name)));
  }
  // Neither dot name was made by the loops, but a folder below the root lists both, so "small"
  // comes to 5 entries and "big" to 3002.
  big.insert({u".", u".."});
  small.insert({u".", u".."});
  EXPECT_EQ(big, list(T(u"big\\*")));

  WIN32_FIND_DATAW fa, fb;
  HANDLE left = FindFirstFileW(T(u"big\\*").c_str(), &fa);
  ASSERT_NE(INVALID_HANDLE_VALUE, left);
  (void)FindClose(left);  // closed half read: its buffer serves the next listing
  HANDLE a = FindFirstFileW(T(u"big\\*").c_str(), &fa);
  HANDLE b = FindFirstFileW(T(u"small\\*").c_str(), &fb);
  ASSERT_NE(INVALID_HANDLE_VALUE, a);
  ASSERT_NE(INVALID_HANDLE_VALUE, b);
  // The first match of each listing is already in fa and fb, so it goes into the sets before the
  // loop asks for more.
  std::set<std::u16string> gotA{fa.cFileName}, gotB{fb.cFileName};
  // Advances the two listings in turn. The assignments inside the conditions remember which side
  // has ended, and that side is not asked again: "small" stops after 5 entries while "big" goes on
  // alone.
  for (bool moreA = true, moreB = true; moreA || moreB;) {
    if (moreA && (moreA = FindNextFileW(a, &fa))) gotA.insert(fa.cFileName);
    if (moreB && (moreB = FindNextFileW(b, &fb))) gotB.insert(fb.cFileName);
  }
  (void)FindClose(a);
  (void)FindClose(b);
  EXPECT_EQ(big, gotA);
  EXPECT_EQ(small, gotB);
}

// A listing of names: plain files wait for their facts, which then equal the whole listing's;
// folders and links come whole at once; a file gone before its facts are read says so.
TEST_F(FileApi, AListingOfNamesReadsAFilesFactsOnlyWhenAsked) {
  writeFile(host("plain"), "12345");
  writeFile(host("locked"), "x");
  chmod(host("locked").c_str(), 0444);
  writeFile(host(".dot"), "");
  mkdir(host("dir").c_str(), 0755);
  symlink("plain", host("tofile").c_str());
  symlink("dir", host("todir").c_str());
  writeFile(host("gone"), "");
  // True only if the file system keeps user attributes and the bit was really set; the expected
  // value for "plain" near the end depends on it.
  bool stored = hasUserXattrs(tree.path()) && SetFileAttributesW(T(u"plain").c_str(), FILE_ATTRIBUTE_SYSTEM);
  // Runs one listing and returns its entries with their facts filled in, whichever way they came.
  // With flags 0 the facts arrive with the names; with the names-only flag the loop fetches the
  // ones still waiting.
  auto listing = [&](DWORD flags) {
    std::vector<WIN32_FIND_DATAW> entries;
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileExW(T(u"*").c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, flags);
    EXPECT_NE(INVALID_HANDLE_VALUE, h);
    if (h == INVALID_HANDLE_VALUE) return entries;
    do {
      // Attributes of 0 mark an entry whose facts are still to be read. The value cannot be
      // mistaken for a real one, since a file without any bits reports FILE_ATTRIBUTE_NORMAL.
      if (flags && fd.dwFileAttributes == 0) {
        std::u16string_view name(fd.cFileName);
        EXPECT_TRUE(name == u"plain" || name == u"locked" || name == u".dot" || name == u"gone") << "a plain file";
        EXPECT_EQ(0u, fd.nFileSizeLow);
        // Removes the file between the reading of its name and the reading of its facts. In a do
        // loop "continue" jumps to the condition, so FindNextFileW still moves on and only this
        // entry is left out of the result.
        if (name == u"gone") {
          unlink(host("gone").c_str());
          EXPECT_FALSE(FindEntryFactsW(h, &fd));
          EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
          continue;
        }
        EXPECT_TRUE(FindEntryFactsW(h, &fd)) << wideToUtf8(fd.cFileName);
        EXPECT_EQ(name, std::u16string_view(fd.cFileName)) << "the name stays";
      }
      entries.push_back(fd);
    } while (FindNextFileW(h, &fd));
    (void)FindClose(h);
    return entries;
  };
  // The listing of names has to run first: it deletes "gone" on its way, and the whole listing
  // then no longer sees that file. In the other order the two results would differ in length.
  std::vector<WIN32_FIND_DATAW> names = listing(FIND_FIRST_EX_NAMES_ONLY);
  std::vector<WIN32_FIND_DATAW> whole = listing(0);
  // Two listings need not give the names in the same order. Sorting both lets the comparison below
  // pair them up by index.
  auto byName = [](std::vector<WIN32_FIND_DATAW>& v) {
    std::sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return wcscmp(a.cFileName, b.cFileName) < 0; });
  };
  byName(names);
  byName(whole);
  ASSERT_EQ(whole.size(), names.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    const WIN32_FIND_DATAW& a = names[i];
    const WIN32_FIND_DATAW& b = whole[i];
    std::string name = wideToUtf8(b.cFileName);
    EXPECT_EQ(std::u16string_view(b.cFileName), std::u16string_view(a.cFileName));
    EXPECT_EQ(b.dwFileAttributes, a.dwFileAttributes) << name;
    EXPECT_EQ(b.dwReserved0, a.dwReserved0) << name;
    EXPECT_EQ(b.nFileSizeLow, a.nFileSizeLow) << name;
    EXPECT_EQ(b.nFileSizeHigh, a.nFileSizeHigh) << name;
    EXPECT_EQ(0, std::memcmp(&b.ftLastWriteTime, &a.ftLastWriteTime, sizeof(FILETIME))) << name;
    EXPECT_EQ(0, std::memcmp(&b.ftCreationTime, &a.ftCreationTime, sizeof(FILETIME))) << name;
  }
  // Returns 0 for a name that is not there. None of the values expected below is 0, so a missing
  // entry fails and does not pass unnoticed.
  auto attributesOf = [&](std::u16string_view name) {
    for (const WIN32_FIND_DATAW& e : names)
      if (name == e.cFileName) return e.dwFileAttributes;
    return DWORD(0);
  };
  EXPECT_EQ(stored ? DWORD(FILE_ATTRIBUTE_SYSTEM) : DWORD(FILE_ATTRIBUTE_NORMAL), attributesOf(u"plain"));
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_READONLY), attributesOf(u"locked"));
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_HIDDEN), attributesOf(u".dot"));
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT), attributesOf(u"todir"));
  EXPECT_EQ(DWORD(FILE_ATTRIBUTE_REPARSE_POINT), attributesOf(u"tofile"));
}

// Every entry of a listing is its own, whatever the names read before it (longer, shorter, not
// valid UTF-8, hidden) and whatever the mask: the facts listed with it and those read for it
// afterwards are the entry's, in a folder below the drive root as at the root.
TEST_F(FileApi, EveryListedEntryCarriesItsOwnFactsWhateverTheNamesBeforeIt) {
  // A file's size is its place in this table plus one: another entry's facts show as a wrong size.
  const std::string files[] = {"a name long enough to leave a tail behind it.txt", "b", ".h", "bad\xFF", "c.txt",
                               "x.y.LOG"};
  // Both folders get the same files, so the same table of masks can be run at the root and below
  // it. "sub" itself appears at the root as an extra folder, which the loop further down takes out
  // again.
  for (const char* folder : {"", "sub/"}) {
    if (*folder) mkdir(host("sub").c_str(), 0755);
    for (size_t i = 0; i < std::size(files); ++i) writeFile(host(folder + files[i]), std::string(i + 1, 'x'));
    mkdir(host(folder + std::string("dir")).c_str(), 0755);
    symlink("dir", host(folder + std::string("todir")).c_str());
  }
  // Goes through the conversion for names on disk, because "bad\xFF" is not valid UTF-8 and still
  // needs one definite wide form to compare with.
  auto wide = [](const std::string& n) { return nameFromHost(n); };
  // Works out an entry's attributes and size from its name alone. Names outside the table are
  // folders or links and keep size 0; "c.txt", at index 4, has to show 5 bytes.
  auto expected = [&](std::u16string_view name, DWORD& attributes, DWORD& size) {
    size = 0;
    attributes = name == u"dir" || name == u"sub" || name == u"." || name == u".." ? FILE_ATTRIBUTE_DIRECTORY
                 : name == u"todir" ? FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT
                 : name == u".h"    ? FILE_ATTRIBUTE_HIDDEN
                                    : FILE_ATTRIBUTE_NORMAL;
    for (size_t i = 0; i < std::size(files); ++i)
      if (wide(files[i]) == name) size = DWORD(i + 1);
  };
  using S = std::set<std::u16string>;
  // What a mask for everything finds, apart from "sub" and the two dot names: those depend on the
  // folder being listed and are handled in the loop.
  S everything{u"dir", u"todir"};
  for (const std::string& f : files) everything.insert(wide(f));
  const struct {
    const char16_t* mask;
    S names;  // below the root, "." and ".." where the mask takes them
  } cases[] = {
      {u"*", everything},
      {u"*.*", everything},
      {u"*.txt", {wide(files[0]), u"c.txt"}},
      {u"*.log", {u"x.y.LOG"}},
      {u"bad*", {wide(files[3])}},
      {u"?", {u"b"}},
  };
  for (const char16_t* folder : {u"", u"sub\\"}) {
    for (const auto& c : cases) {
      for (DWORD flags : {DWORD(0), FIND_FIRST_EX_NAMES_ONLY}) {
        std::string what = wideToUtf8(folder) + wideToUtf8(c.mask) + (flags ? " (names)" : "");
        WIN32_FIND_DATAW fd, later;
        std::u16string pattern = T(folder) + c.mask;
        HANDLE h = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, flags);
        ASSERT_NE(INVALID_HANDLE_VALUE, h) << what;
        S names;
        do {
          std::u16string name(fd.cFileName);
          // The dot names come up only below the root and are not in the table's sets. "continue"
          // goes on to the loop's condition, so the listing still advances.
          if (*folder && (name == u"." || name == u"..")) continue;
          names.insert(name);
          // In the names-only runs a plain file arrives with attributes 0, and its facts are
          // fetched into the same record. The call speaks for the entry just returned, so it has
          // to come before FindNextFileW.
          if (fd.dwFileAttributes == 0) {
            ASSERT_TRUE(FindEntryFactsW(h, &fd)) << what << " " << wideToUtf8(name);
          }
          // Asks again into a second record, also for entries that came complete. Both records are
          // then held against the expected values, so facts left over from the entry before would
          // show in either route.
          ASSERT_TRUE(FindEntryFactsW(h, &later)) << what << " " << wideToUtf8(name);
          DWORD attributes, size;
          expected(name, attributes, size);
          EXPECT_EQ(attributes, fd.dwFileAttributes) << what << " " << wideToUtf8(name);
          EXPECT_EQ(size, fd.nFileSizeLow) << what << " " << wideToUtf8(name);
          EXPECT_EQ(attributes, later.dwFileAttributes) << what << " " << wideToUtf8(name) << ", read afterwards";
          EXPECT_EQ(size, later.nFileSizeLow) << what << " " << wideToUtf8(name) << ", read afterwards";
        } while (FindNextFileW(h, &fd));
        EXPECT_EQ(ERROR_NO_MORE_FILES, GetLastError()) << what;
        (void)FindClose(h);
        if (!*folder) names.erase(u"sub");  // the other folder of the table
        EXPECT_EQ(c.names, names) << what;
      }
    }
  }
}

// A listing asked to leave out "." and ".." lists every other entry of a folder below the root
// (folders and hidden names too), and a folder that holds nothing else fails as an empty match;
// without the flag the same folders list the two dot names.
TEST_F(FileApi, AListingWithoutDotsListsTheRestAndAnEmptyFolderAsNotFound) {
  mkdir(host("full").c_str(), 0755);
  mkdir(host("full/dir").c_str(), 0755);
  writeFile(host("full/.hidden"), "h");
  writeFile(host("full/plain"), "p");
  mkdir(host("empty").c_str(), 0755);
  using S = std::set<std::u16string>;
  const struct {
    const char16_t* pattern;
    DWORD flags;
    S names;  // empty: the listing fails
  } cases[] = {
      {u"full\\*", FIND_FIRST_EX_NO_DOTS, {u"dir", u".hidden", u"plain"}},
      {u"full\\*.*", FIND_FIRST_EX_NO_DOTS | FIND_FIRST_EX_NAMES_ONLY, {u"dir", u".hidden", u"plain"}},
      {u"full\\*", 0, {u".", u"..", u"dir", u".hidden", u"plain"}},
      {u"empty\\*.*", FIND_FIRST_EX_NO_DOTS, {}},
      {u"empty\\*.*", 0, {u".", u".."}},
  };
  for (const auto& c : cases) {
    std::string what = wideToUtf8(c.pattern) + " flags " + std::to_string(c.flags);
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileExW(T(c.pattern).c_str(), FindExInfoBasic, &fd, FindExSearchNameMatch, nullptr, c.flags);
    // An empty set can stand for a failed listing because a listing that opens always has a first
    // entry.
    if (c.names.empty()) {
      EXPECT_EQ(INVALID_HANDLE_VALUE, h) << what;
      EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError()) << what;
      continue;
    }
    ASSERT_NE(INVALID_HANDLE_VALUE, h) << what;
    S names;
    do names.insert(fd.cFileName);
    while (FindNextFileW(h, &fd));
    (void)FindClose(h);
    EXPECT_EQ(c.names, names) << what;
  }
}

// The steps form a chain in which the content "A" travels from "a" to "b", then to "B", then to
// "hard". After the refusals both files are read, since a refused move must not have touched
// either of them.
TEST_F(FileApi, MovingOntoAnExistingNameIsRefusedUnlessReplacing) {
  writeFile(host("a"), "A");
  writeFile(host("b"), "B");
  EXPECT_FALSE(MoveFileExW(T(u"a").c_str(), T(u"b").c_str(), 0));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  EXPECT_FALSE(MoveFileW(T(u"a").c_str(), T(u"b").c_str()));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  EXPECT_EQ("A", readFile(host("a")));
  EXPECT_EQ("B", readFile(host("b")));
  ASSERT_TRUE(MoveFileExW(T(u"a").c_str(), T(u"b").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(exists(host("a")));
  EXPECT_EQ("A", readFile(host("b")));

  // The host tells "b" and "B" apart, so nothing stands in the way and no replace flag is needed.
  ASSERT_TRUE(MoveFileExW(T(u"b").c_str(), T(u"B").c_str(), 0)) << "a case-only rename";
  EXPECT_EQ("A", readFile(host("B")));
  // POSIX rename does nothing and reports success when both names are links to one file. The move
  // therefore has to remove the old name by other means, and the checks below look for just that.
  link(host("B").c_str(), host("hard").c_str());
  EXPECT_FALSE(MoveFileExW(T(u"B").c_str(), T(u"hard").c_str(), 0));
  ASSERT_TRUE(MoveFileExW(T(u"B").c_str(), T(u"hard").c_str(), MOVEFILE_REPLACE_EXISTING))
      << "two links of one file: the old name goes";
  EXPECT_FALSE(exists(host("B")));
  EXPECT_EQ("A", readFile(host("hard")));

  mkdir(host("d").c_str(), 0755);
  EXPECT_FALSE(MoveFileExW(T(u"d").c_str(), T(u"d\\inner").c_str(), 0));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError()) << "a folder into itself";
  EXPECT_FALSE(MoveFileExW(T(u"hard").c_str(), T(u"missing\\x").c_str(), 0));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  EXPECT_FALSE(MoveFileExW(T(u"none").c_str(), T(u"x").c_str(), 0));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

// Shows what a call says to the wrong kind of entry: removing a file as a folder gives
// ERROR_DIRECTORY, deleting a folder as a file gives ERROR_ACCESS_DENIED. The folder is removed
// only at the end, once its file is gone; before that it answers ERROR_DIR_NOT_EMPTY.
TEST_F(FileApi, FoldersAndDeleteGiveTheWindowsCodes) {
  EXPECT_TRUE(CreateDirectoryW(T(u"d").c_str(), nullptr));
  EXPECT_FALSE(CreateDirectoryW(T(u"d").c_str(), nullptr));
  EXPECT_EQ(ERROR_ALREADY_EXISTS, GetLastError());
  EXPECT_FALSE(CreateDirectoryW(T(u"x\\y").c_str(), nullptr));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  writeFile(host("d/f"), "");
  EXPECT_FALSE(RemoveDirectoryW(T(u"d").c_str()));
  EXPECT_EQ(ERROR_DIR_NOT_EMPTY, GetLastError());
  EXPECT_FALSE(RemoveDirectoryW(T(u"d\\f").c_str()));
  EXPECT_EQ(ERROR_DIRECTORY, GetLastError());
  EXPECT_FALSE(DeleteFileW(T(u"d").c_str()));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_FALSE(DeleteFileW(T(u"d\\none").c_str()));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  EXPECT_FALSE(DeleteFileW(T(u"none\\none").c_str()));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  // The root of a drive is refused for being a root, before its content matters. The tree here is
  // not empty, and the code is still not ERROR_DIR_NOT_EMPTY.
  EXPECT_FALSE(RemoveDirectoryW(u"T:\\"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
  EXPECT_TRUE(DeleteFileW(T(u"d\\f").c_str()));
  EXPECT_TRUE(RemoveDirectoryW(T(u"d").c_str()));
}

// A delete in an open folder answers as the delete by the whole path does, case by case; a link
// goes itself and its target stays. The unlink in an open folder, whose caller read the modes
// itself, deletes a read-only file too and answers the rest alike.
TEST_F(FileApi, DeleteInAnOpenFolderAnswersAsTheWholePathDoes) {
  // The three routes to a delete. The first two share one column of expected codes; the third has
  // its own, which differs only in the row for the read-only file.
  enum Way { ByPath, InFolder, Unlinked };
  const struct {
    const char16_t* name;
    DWORD error;  // 0: deleted
    DWORD unlinkedError;
  } cases[] = {
      {u"f", 0, 0},
      {u"ro", ERROR_ACCESS_DENIED, 0},
      {u"sub", ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {u"none", ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND},
      {u"link", 0, 0},
  };
  // Each turn builds the same two folders from nothing and removes them at its end, so a file
  // deleted by one way is there again for the next.
  for (const Way way : {ByPath, InFolder, Unlinked}) {
    mkdir(host("d").c_str(), 0755);
    mkdir(host("d/sub").c_str(), 0755);
    mkdir(host("target").c_str(), 0755);
    writeFile(host("d/sub/x"), "x");
    writeFile(host("d/f"), "f");
    writeFile(host("d/ro"), "ro");
    writeFile(host("target/canary"), "c");
    ASSERT_EQ(0, symlink(host("target").c_str(), host("d/link").c_str()));
    ASSERT_TRUE(SetFileAttributesW(T(u"d\\ro").c_str(), FILE_ATTRIBUTE_READONLY));
    // Asks for no access at all, which is enough for a handle that only serves as the starting
    // point for names inside the folder.
    HANDLE folder = openFile(T(u"d"), 0, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
    ASSERT_NE(INVALID_HANDLE_VALUE, folder);
    for (const auto& c : cases) {
      const std::u16string path = T(u"d\\") + c.name;
      SetLastError(0);
      const BOOL ok = way == ByPath     ? DeleteFileW(path.c_str())
                      : way == InFolder ? DeleteFileInFolderW(folder, c.name)
                                        : UnlinkFileInFolderW(folder, c.name);
      const DWORD error = way == Unlinked ? c.unlinkedError : c.error;
      const std::string what = wideToUtf8(c.name) + (way == ByPath     ? " by its path"
                                                     : way == InFolder ? " in the open folder"
                                                                       : " unlinked in the open folder");
      EXPECT_EQ(error == 0, ok != FALSE) << what;
      if (error) {
        EXPECT_EQ(error, GetLastError()) << what;
      }
    }
    if (way != ByPath) {
      // A name is one name: no path below the folder, none above it.
      for (const char16_t* name : {u"sub\\x", u"..", u""}) {
        EXPECT_FALSE(way == InFolder ? DeleteFileInFolderW(folder, name) : UnlinkFileInFolderW(folder, name))
            << wideToUtf8(name);
        EXPECT_EQ(ERROR_INVALID_NAME, GetLastError()) << wideToUtf8(name);
      }
    }
    (void)CloseHandle(folder);
    EXPECT_FALSE(exists(host("d/f")));
    EXPECT_FALSE(exists(host("d/link")));
    if (way == Unlinked) {
      EXPECT_FALSE(exists(host("d/ro")));
      // Puts the file back that only this way deletes, so the checks below can be the same for all
      // three ways.
      writeFile(host("d/ro"), "ro");
    }
    EXPECT_EQ("ro", readFile(host("d/ro")));
    EXPECT_EQ("x", readFile(host("d/sub/x")));
    EXPECT_EQ("c", readFile(host("target/canary"))) << "the link's target is never touched";
    // Taken off first, so that the clean-up does not depend on how the delete of a whole folder
    // treats read-only files.
    ASSERT_TRUE(SetFileAttributesW(T(u"d\\ro").c_str(), FILE_ATTRIBUTE_NORMAL));
    // The list of paths is a run of terminated strings closed by an empty one. The literal's own
    // final zero, after the one written out, closes the list.
    SHFILEOPSTRUCTW op{nullptr, FO_DELETE, u"T:\\d\0T:\\target\0", nullptr, FOF_SILENT | FOF_NOCONFIRMATION};
    ASSERT_EQ(0, SHFileOperationW(&op));
  }
}

TEST_F(FileApi, LinksAreReparsePointsThatDeleteNeverFollows) {
  mkdir(host("target").c_str(), 0755);
  writeFile(host("target/keep"), "k");
  symlink("loop2", host("loop1").c_str());
  symlink("loop1", host("loop2").c_str());
  // The target is given as a drive path, but the link on disk has to hold a host path, or the
  // host's own programs could not follow it.
  ASSERT_TRUE(CreateSymbolicLinkW(T(u"dirlink").c_str(), T(u"target").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY));
  // readlink adds no terminating zero, so the array has to hold zeros before the call. It is
  // cleared again for the second link, whose text may be shorter than the first and would end in
  // remains of it.
  char text[256] = {};
  readlink(host("dirlink").c_str(), text, sizeof text);
  EXPECT_EQ(host("target"), text) << "a drive path becomes a host path";
  // A relative target stays relative and only has its separators turned round.
  ASSERT_TRUE(CreateSymbolicLinkW(T(u"rel").c_str(), u"target\\keep", 0));
  memset(text, 0, sizeof text);
  readlink(host("rel").c_str(), text, sizeof text);
  EXPECT_STREQ("target/keep", text);

  // A link that leads nowhere is still an entry with attributes. As no folder is found at its end,
  // the directory bit is missing, unlike for "dirlink".
  EXPECT_EQ(FILE_ATTRIBUTE_REPARSE_POINT, GetFileAttributesW(T(u"loop1").c_str()));
  EXPECT_EQ(FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY, GetFileAttributesW(T(u"dirlink").c_str()));

  // The reparse data of each link.
  alignas(8) BYTE buffer[MAXIMUM_REPARSE_DATA_BUFFER_SIZE];
  auto* r = reinterpret_cast<REPARSE_DATA_BUFFER*>(buffer);
  // FILE_FLAG_OPEN_REPARSE_POINT opens the link and not its target, which is what the request for
  // reparse data needs. The backup flag is added because this link counts as a folder.
  HANDLE h = openFile(T(u"dirlink"), FILE_READ_EA, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  DWORD got = 0;
  ASSERT_TRUE(DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &got, nullptr));
  (void)CloseHandle(h);
  EXPECT_EQ(IO_REPARSE_TAG_SYMLINK, r->ReparseTag);
  // A reference into the buffer, not a copy: after the next DeviceIoControl into the same buffer
  // it shows the data of the second link.
  auto& s = r->SymbolicLinkReparseBuffer;
  std::u16string print(s.PathBuffer + s.PrintNameOffset / 2, s.PrintNameLength / 2);
  std::u16string sub(s.PathBuffer + s.SubstituteNameOffset / 2, s.SubstituteNameLength / 2);
  EXPECT_EQ(u"T:\\target", print);
  EXPECT_EQ(u"\\??\\T:\\target", sub);
  EXPECT_EQ(0u, s.Flags);
  h = openFile(T(u"rel"), FILE_READ_EA, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  ASSERT_TRUE(DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &got, nullptr));
  (void)CloseHandle(h);
  EXPECT_EQ(SYMLINK_FLAG_RELATIVE, s.Flags);
  EXPECT_EQ(u"target\\keep", std::u16string(s.PathBuffer + s.PrintNameOffset / 2, s.PrintNameLength / 2));
  h = openFile(T(u"target"), FILE_READ_EA, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
  // Asked of a real folder, the request has to fail with a code that tells "not a link" from other
  // failures.
  EXPECT_FALSE(DeviceIoControl(h, FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(ERROR_NOT_A_REPARSE_POINT, GetLastError());
  (void)CloseHandle(h);

  // Removing links removes the links alone.
  EXPECT_TRUE(RemoveDirectoryW(T(u"dirlink").c_str()));
  EXPECT_TRUE(DeleteFileW(T(u"loop1").c_str()));
  SHFILEOPSTRUCTW op{nullptr, FO_DELETE, u"T:\\loop2\0", nullptr, FOF_SILENT | FOF_NOCONFIRMATION};
  EXPECT_EQ(0, SHFileOperationW(&op));
  for (const char* gone : {"dirlink", "loop1", "loop2"}) EXPECT_FALSE(exists(host(gone))) << gone;
  EXPECT_EQ("k", readFile(host("target/keep")));
}

// Fills in the same request a Windows program would send to make a junction and checks what lands
// on disk: a symbolic link in place of the empty folder. The folder with a file in it has to
// refuse and keep its content.
TEST_F(FileApi, AJunctionIsMadeAsAFolderLinkOnAnEmptyFolder) {
  mkdir(host("target").c_str(), 0755);
  mkdir(host("j").c_str(), 0755);
  mkdir(host("full").c_str(), 0755);
  writeFile(host("full/x"), "");
  std::u16string sub = u"\\??\\T:\\target";
  alignas(8) BYTE buffer[1024] = {};
  auto* r = reinterpret_cast<REPARSE_DATA_BUFFER*>(buffer);
  r->ReparseTag = IO_REPARSE_TAG_MOUNT_POINT;
  r->MountPointReparseBuffer.SubstituteNameLength = static_cast<USHORT>(sub.size() * 2);
  std::copy(sub.begin(), sub.end(), r->MountPointReparseBuffer.PathBuffer);
  // The length counts what follows the 8-byte header: 8 bytes for the four offset and length
  // fields, the name, and 4 for two terminating zeros. The name has 13 units, so this is 8 + 26 +
  // 4 = 38, and the call below passes 38 + 8 = 46. Fields not set here keep the zeros of the
  // initialiser.
  r->ReparseDataLength = static_cast<USHORT>(8 + sub.size() * 2 + 4);
  for (const char16_t* folder : {u"j", u"full"}) {
    HANDLE h = openFile(T(folder), GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    BOOL ok = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, buffer, r->ReparseDataLength + 8, nullptr, 0, nullptr, nullptr);
    // Saved before CloseHandle, which may change the last error.
    DWORD err = GetLastError();
    (void)CloseHandle(h);
    if (std::u16string(folder) == u"j") {
      EXPECT_TRUE(ok);
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(ERROR_DIR_NOT_EMPTY, err);
    }
  }
  char text[256] = {};
  readlink(host("j").c_str(), text, sizeof text);
  EXPECT_EQ(host("target"), text);
  EXPECT_TRUE(exists(host("full/x"))) << "a refused junction changes nothing";
}

TEST_F(FileApi, NamesWithInvalidUtf8AndWindowsReservedCharactersWorkWithoutLoss) {
  // One name is not valid UTF-8 and the others hold characters that Windows keeps for itself. Each
  // file contains its own name, so the content later tells which file a converted name really
  // reached.
  const std::string names[] = {"bad\xFF", "back\\slash", "co:lon", "q?\"<>|*"};
  for (const auto& n : names) writeFile(host(n), n);
  std::set<std::u16string> listed = list(T(u"*"));
  // Four names in a set of four: no two of them were turned into the same wide name, and none was
  // dropped.
  ASSERT_EQ(4u, listed.size());
  for (const auto& wide : listed) {
    std::u16string path = T(wide.c_str());
    std::u16string renamed = path + u"\uF03A2";  // append ":2"
    ASSERT_TRUE(MoveFileExW(path.c_str(), renamed.c_str(), 0)) << wideToUtf8(wide);
    HANDLE h = openFile(renamed, GENERIC_READ, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    char buf[64] = {};
    DWORD n = 0;
    (void)ReadFile(h, buf, sizeof buf, &n, nullptr);
    (void)CloseHandle(h);
    // This local string hides the fixture's method of the same name, which is why the method is
    // called through "this" below.
    std::string host;
    ASSERT_TRUE(nameToHost(wide, host));
    EXPECT_EQ(host, std::string(buf, n)) << "the content names the bytes on disk";
    EXPECT_TRUE(exists(this->host(host + ":2")));
  }
}

// A later run sweeps the temporary copies of a run that died, never an entry that held the only
// data for a moment (the detour of a change of case on a disk that ignores case).
TEST_F(FileApi, TheSweepOfADeadRunLeavesItsDetourNames) {
  for (const char* ending : {".tmp", ".ren"}) {
    SCOPED_TRACE(ending);
    // Skips the dot of the ending, which gives the folders "sweeptmp" and "sweepren": the two
    // cases do not see each other's files.
    const std::string folder = host(std::string("sweep") + (ending + 1));
    mkdir(folder.c_str(), 0755);
    int pipeFds[2];
    // The name is made up inside the child, so the parent can only learn it through this pipe.
    ASSERT_EQ(0, pipe(pipeFds));
    const pid_t child = fork();
    if (child == 0) {  // a run that leaves its name behind and dies
      const std::string name = fileimpl::tempNameBeside(folder + "/x", ending);
      writeFile(name, "only copy");
      (void)!write(pipeFds[1], name.data(), name.size());
      // Ends the child at once. Returning would run the rest of the test and the fixture's
      // clean-up a second time, on the tree the parent still uses.
      _exit(0);
    }
    // With its own copy of the writing end closed, the parent's read returns 0 if the child dies
    // without writing, where it would otherwise wait for ever.
    close(pipeFds[1]);
    char buf[512];
    const ssize_t n = read(pipeFds[0], buf, sizeof buf);
    close(pipeFds[0]);
    // The sweep is about runs that are over, so the child has to be gone and collected before it
    // starts.
    waitpid(child, nullptr, 0);
    ASSERT_GT(n, 0);
    const std::string left(buf, size_t(n));
    fileimpl::sweepStaleTemps(folder);
    // One comparison for both cases: the ".ren" file must still be there and the ".tmp" file must
    // not.
    EXPECT_EQ(std::string(ending) == ".ren", access(left.c_str(), F_OK) == 0) << left;
  }
}

TEST_F(FileApi, CopyReportsProgressAndACancelLeavesTheTargetUntouched) {
  // 3 MiB, so that the copy goes on long enough for the progress routine to be called more than
  // once.
  std::string big(3 << 20, 'x');
  writeFile(host("src"), big);
  writeFile(host("dst"), "old");
  // What the routine has seen, plus the number of the call at which it cancels. The default of
  // 1000 is there to be out of reach, so a fresh Log lets the copy finish.
  struct Log {
    std::vector<DWORD> reasons;
    LONGLONG last = 0;
    int stopAfter = 1000;
  } log;
  // Captures nothing, since it has to turn into a plain function pointer. Its state comes in
  // through the data pointer instead.
  auto routine = [](LARGE_INTEGER total, LARGE_INTEGER done, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD reason, HANDLE,
                    HANDLE, LPVOID data) -> DWORD {
    auto* l = static_cast<Log*>(data);
    l->reasons.push_back(reason);
    l->last = done.QuadPart;
    EXPECT_EQ(3 << 20, total.QuadPart);
    return static_cast<int>(l->reasons.size()) >= l->stopAfter ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
  };
  // The first call only announces the stream, so cancelling at the second stops a copy that is
  // already under way.
  log.stopAfter = 2;
  EXPECT_FALSE(CopyFileExW(T(u"src").c_str(), T(u"dst").c_str(), routine, &log, nullptr, 0));
  EXPECT_EQ(ERROR_REQUEST_ABORTED, GetLastError());
  EXPECT_EQ("old", readFile(host("dst")));
  EXPECT_EQ((std::set<std::u16string>{u"src", u"dst"}), list(T(u"*"))) << "no temporary file is left";

  EXPECT_FALSE(CopyFileExW(T(u"src").c_str(), T(u"dst").c_str(), nullptr, nullptr, nullptr, COPY_FILE_FAIL_IF_EXISTS));
  EXPECT_EQ(ERROR_FILE_EXISTS, GetLastError());
  EXPECT_FALSE(CopyFileW(T(u"src").c_str(), T(u"src").c_str(), FALSE));
  EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError()) << "a file onto itself";
  // Already set before the call, and with no routine to ask. The copy has to notice the flag by
  // itself and stop.
  BOOL cancel = TRUE;
  EXPECT_FALSE(CopyFileExW(T(u"src").c_str(), T(u"dst").c_str(), nullptr, nullptr, &cancel, 0));
  EXPECT_EQ(ERROR_REQUEST_ABORTED, GetLastError());

  // Drops the calls recorded by the cancelled copy and puts stopAfter back, so the front and back
  // entries below belong to this copy alone.
  log = Log{};
  chmod(host("src").c_str(), 0640);
  ASSERT_TRUE(CopyFileExW(T(u"src").c_str(), T(u"dst").c_str(), routine, &log, nullptr, 0));
  EXPECT_EQ(big, readFile(host("dst")));
  ASSERT_FALSE(log.reasons.empty());
  EXPECT_EQ(CALLBACK_STREAM_SWITCH, log.reasons.front());
  EXPECT_EQ(CALLBACK_CHUNK_FINISHED, log.reasons.back());
  EXPECT_EQ(3 << 20, log.last);
  struct stat a, b;
  stat(host("src").c_str(), &a);
  stat(host("dst").c_str(), &b);
  EXPECT_EQ(a.st_mode, b.st_mode);
  EXPECT_EQ(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
}

// The copy commands' routine asks about the Esc that raised their cancel flag; an Esc that comes
// just after it looked is its to ask about at the next call, not a stop without a question.
TEST_F(FileApi, ACancelFlagRaisedAfterTheRoutineLookedWaitsForItsNextCall) {
  std::string big(3 << 20, 'e');
  writeFile(host("src"), big);
  // The flag is seen from two sides: the copy gets its address as the cancel flag, and the routine
  // reaches it through the data pointer. "calls" counts only the calls that found the flag down,
  // so the flag is raised once.
  struct Esc {
    BOOL flag = FALSE;
    int calls = 0;
    int asked = 0;
    DWORD answer = PROGRESS_CONTINUE;  // the answer to the question
  } esc;
  auto routine = [](LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE,
                    LPVOID data) -> DWORD {
    auto* e = static_cast<Esc*>(data);
    if (e->flag) {
      ++e->asked;
      e->flag = FALSE;
      return e->answer;
    }
    // By now this call has passed its look at the flag and goes on to return "continue". The copy
    // finds the flag raised and has to hold back; the third call sees it, counts the question,
    // lowers it and gives the answer.
    if (++e->calls == 2) e->flag = TRUE;  // Esc pressed after the look
    return PROGRESS_CONTINUE;
  };
  ASSERT_TRUE(CopyFileExW(T(u"src").c_str(), T(u"dst").c_str(), routine, &esc, &esc.flag, 0)) << GetLastError();
  EXPECT_EQ(1, esc.asked);
  EXPECT_EQ(big, readFile(host("dst")));

  esc = Esc{};
  // The same course, but now the question is answered with a cancel. It has to be asked once here
  // too, which shows that the answer stopped the copy and not the flag.
  esc.answer = PROGRESS_CANCEL;  // Yes to the question
  EXPECT_FALSE(CopyFileExW(T(u"src").c_str(), T(u"dst2").c_str(), routine, &esc, &esc.flag, 0));
  EXPECT_EQ(ERROR_REQUEST_ABORTED, GetLastError());
  EXPECT_EQ(1, esc.asked);
  EXPECT_FALSE(exists(host("dst2")));
}

TEST_F(FileApi, ANewTargetHasNoNameUntilItsCopyIsComplete) {
  std::string big(3 << 20, 'n');
  writeFile(host("src"), big);
  // Carries the target's host path into the routine, which looks for that name at each call and
  // counts the times it is already there. Counting keeps the verdict for after the copy.
  struct Watch {
    std::string target;
    int calls = 0;
    int seenEarly = 0;
    int stopAt = 0;  // cancel at this call (0: never)
  } watch{host("dst")};
  auto routine = [](LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD, HANDLE, HANDLE,
                    LPVOID data) -> DWORD {
    auto* w = static_cast<Watch*>(data);
    ++w->calls;
    if (exists(w->target)) ++w->seenEarly;
    return w->stopAt && w->calls >= w->stopAt ? PROGRESS_CANCEL : PROGRESS_CONTINUE;
  };
  // Cut short in the middle: neither the target nor a temporary name is left.
  watch.stopAt = 2;
  EXPECT_FALSE(CopyFileExW(T(u"src").c_str(), T(u"dst").c_str(), routine, &watch, nullptr, 0));
  EXPECT_EQ(0, watch.seenEarly);
  EXPECT_EQ((std::set<std::u16string>{u"src"}), list(T(u"*")));
  // A whole copy: the name appears only with the complete content.
  watch = Watch{host("dst")};
  ASSERT_TRUE(CopyFileExW(T(u"src").c_str(), T(u"dst").c_str(), routine, &watch, nullptr, 0));
  // Gives the next check its meaning: if the routine had hardly run, never having seen the name
  // early would prove nothing.
  EXPECT_GT(watch.calls, 1);
  EXPECT_EQ(0, watch.seenEarly) << "the target's name held a partial copy";
  EXPECT_EQ(big, readFile(host("dst")));
  EXPECT_EQ((std::set<std::u16string>{u"src", u"dst"}), list(T(u"*")));
}

// Runs 21 combinations. A file created with mode 0755 under mask 077 comes out as 0700, so the
// wanted bits cannot come from creating the copy alone; they have to be set afterwards.
TEST_F(FileApi, ACopyHasTheSourcesPermissionBitsWhateverTheUmask) {
  const mode_t modes[] = {0644, 0755, 0600, 0640, 0444, 0400, 0777};
  const mode_t masks[] = {022, 077, 0};
  // The mask belongs to the whole process. This call is the way to learn the old value, which is
  // put back at the end for the tests that follow.
  const mode_t was = umask(022);
  for (mode_t mask : masks) {
    umask(mask);
    for (mode_t mode : modes) {
      // The trace prints the numbers in decimal: mode 0644 appears as 420 and mask 022 as 18.
      SCOPED_TRACE("mode " + std::to_string(mode) + ", umask " + std::to_string(mask));
      writeFile(host("src"), "bits");
      // Set after the file is written, since the mask cuts the mode a file is created with.
      chmod(host("src").c_str(), mode);
      COPYFILEREPORT report;
      ASSERT_TRUE(CopyFileReportW(T(u"src").c_str(), T(u"dst").c_str(), nullptr, nullptr, nullptr, 0, &report));
      struct stat st;
      ASSERT_EQ(0, stat(host("dst").c_str(), &st));
      EXPECT_EQ(mode, st.st_mode & 07777);
      EXPECT_TRUE(report.fKept);
      EXPECT_EQ("bits", readFile(host("dst")));
      // Both names go before the next round. After the modes 0444 and 0400 the source could not be
      // written again by an ordinary user, and the copy would refuse to be replaced.
      unlink(host("src").c_str());
      unlink(host("dst").c_str());
    }
  }
  umask(was);
}

TEST_F(FileApi, ACopyReportsWhatItGaveTheCopy) {
  // The bits a copy can be given. Masking with them takes away FILE_ATTRIBUTE_NORMAL, which a file
  // without bits shows, so such a file compares as 0.
  constexpr DWORD kSettable = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                              FILE_ATTRIBUTE_ARCHIVE;
  bool stored = hasUserXattrs(tree.path());
  struct Case {
    const char16_t* source;
    const char16_t* target;
    DWORD attributes;  // set on the source
  } cases[] = {
      {u"plain", u"copy", 0},
      {u"ro", u"copy", FILE_ATTRIBUTE_READONLY},
      {u"marked", u"copy", FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_READONLY},
      {u"hidden", u"copy", FILE_ATTRIBUTE_HIDDEN},
      {u".dotted", u"copy", 0},
      {u"plain", u".dotted", FILE_ATTRIBUTE_ARCHIVE},
  };
  // Brings the two ways to copy to one signature, so the same rows run through both. Blocks of
  // 4096 bytes split the 10000-byte source into two full ones and a rest of 1808.
  auto copyBlocks = [](LPCWSTR from, LPCWSTR to, COPYFILEREPORT* r) {
    return CopyFileBlocksW(from, to, nullptr, nullptr, nullptr, 4096, 0, nullptr, r);
  };
  auto copyWhole = [](LPCWSTR from, LPCWSTR to, COPYFILEREPORT* r) {
    return CopyFileReportW(from, to, nullptr, nullptr, nullptr, 0, r);
  };
  using CopyCall = std::function<BOOL(LPCWSTR, LPCWSTR, COPYFILEREPORT*)>;
  const CopyCall copies[] = {copyWhole, copyBlocks};
  for (const CopyCall& copy : copies) {
    for (const Case& c : cases) {
      // Only read-only can be kept in the mode. Rows with any other bit need extended attributes
      // and are left out where there are none.
      if (!stored && (c.attributes & ~FILE_ATTRIBUTE_READONLY)) continue;
      SCOPED_TRACE(wideToUtf8(c.source) + " -> " + wideToUtf8(c.target) + " " + std::to_string(c.attributes));
      std::u16string from = T(c.source), to = T(c.target);
      writeFile(host(wideToUtf8(c.source)), std::string(10000, 's'));
      // The access time comes first, then the time of writing. They lie far apart and in the past,
      // so neither can be taken for the other or for the time of the copy itself.
      struct timespec old[2] = {{1000000000, 123456789}, {1100000000, 987654321}};
      utimensat(AT_FDCWD, host(wideToUtf8(c.source)).c_str(), old, 0);
      ASSERT_TRUE(SetFileAttributesW(from.c_str(), c.attributes));
      COPYFILEREPORT report;
      ASSERT_TRUE(copy(from.c_str(), to.c_str(), &report));
      WIN32_FILE_ATTRIBUTE_DATA source, target;
      ASSERT_TRUE(GetFileAttributesExW(from.c_str(), GetFileExInfoStandard, &source));
      ASSERT_TRUE(GetFileAttributesExW(to.c_str(), GetFileExInfoStandard, &target));
      EXPECT_TRUE(report.fKept);
      EXPECT_EQ(target.dwFileAttributes & kSettable, report.dwCopyAttributes) << "the report tells the copy's bits";
      EXPECT_EQ(CompareFileTime(&source.ftLastWriteTime, &report.ftSourceWritten), 0);
      EXPECT_EQ(CompareFileTime(&target.ftLastWriteTime, &report.ftSourceWritten), 0);
      // Reading the source may move its access time on; the copy has the time from before.
      EXPECT_EQ(CompareFileTime(&target.ftLastAccessTime, &report.ftSourceAccessed), 0);
      // Compares with a value worked out from the Unix time, so the report is also checked against
      // something the API did not read back itself.
      EXPECT_EQ(fileTimeFromUnix(old[0].tv_sec, old[0].tv_nsec).dwLowDateTime, report.ftSourceAccessed.dwLowDateTime);
      (void)SetFileAttributesW(from.c_str(), 0);
      (void)SetFileAttributesW(to.c_str(), 0);
      unlink(host(wideToUtf8(c.source)).c_str());
      unlink(host(wideToUtf8(c.target)).c_str());
    }
  }

  // A file system that cannot keep the stored bits: the report says the copy lacks something.
  if (!stored || !tree.mountFs("m", "ramfs", nullptr)) GTEST_SKIP() << "needs user attributes and a mount of ramfs";
  // By this point the rows above have been checked; skipping leaves out only the part about a file
  // system that cannot keep the bits.
  if (hasUserXattrs(host("m"))) GTEST_SKIP() << "this ramfs keeps user extended attributes";
  writeFile(host("src"), "x");
  ASSERT_TRUE(SetFileAttributesW(T(u"src").c_str(), FILE_ATTRIBUTE_SYSTEM));
  COPYFILEREPORT report;
  // Losing the attribute does not make the copy fail. The call succeeds, and fKept is the one
  // place where the caller learns of the loss.
  ASSERT_TRUE(CopyFileReportW(T(u"src").c_str(), T(u"m\\dst").c_str(), nullptr, nullptr, nullptr, 0, &report));
  EXPECT_FALSE(report.fKept);
}

// Between two file systems the data goes through the program's own buffer, piece by piece: every
// byte of the copy is the source's, whatever the file's size and holes, the whole copy and the
// copy block by block alike.
TEST_F(FileApi, ACopyToAnotherFileSystemHoldsEveryByteOfItsSource) {
  if (!tree.mountFs("other", "tmpfs", "size=64m")) GTEST_SKIP() << "needs a mount of tmpfs";
  constexpr off_t kMiB = 1 << 20;
  // Bytes that differ from piece to piece, so a piece written from stale data shows.
  auto pattern = [](off_t at, size_t n) {
    std::string bytes(n, '\0');
    // The value depends on the byte's place in the file. The factor 7 alone would repeat after 256
    // bytes; the division by 4093 shifts the run, so it does not line up with blocks of 4096: byte
    // 0 is 0, while byte 4096 is 7 * 4096 + 1, whose low eight bits are 1.
    for (size_t i = 0; i < n; ++i) bytes[i] = char((at + off_t(i)) * 7 + (at + off_t(i)) / 4093);
    return bytes;
  };
  struct Extent {
    off_t at;
    size_t bytes;
  };
  // Size and extents are given apart, so a file may begin or end in a hole. The fourth row has
  // data from 0 to 4096 and from 8 to 11 MiB in a file of 16 MiB; the rest was never written.
  struct Case {
    const char* name;
    off_t size;
    std::vector<Extent> data;  // the rest is a hole
  } cases[] = {
      {"empty", 0, {}},
      {"three bytes", 3, {{0, 3}}},
      {"a byte past a piece", kMiB + 1, {{0, size_t(kMiB + 1)}}},
      {"a small extent, then one of three pieces", 16 * kMiB, {{0, 4096}, {8 * kMiB, size_t(3 * kMiB)}}},
      {"a hole first and last", 12 * kMiB, {{4 * kMiB, size_t(kMiB + 5)}}},
  };
  auto copyBlocks = [](LPCWSTR from, LPCWSTR to) {
    return CopyFileBlocksW(from, to, nullptr, nullptr, nullptr, 64 * 1024, 0, nullptr, nullptr);
  };
  auto copyWhole = [](LPCWSTR from, LPCWSTR to) { return CopyFileReportW(from, to, nullptr, nullptr, nullptr, 0, nullptr); };
  using CopyCall = std::function<BOOL(LPCWSTR, LPCWSTR)>;
  const std::pair<const char*, CopyCall> copies[] = {{"whole", copyWhole}, {"block by block", copyBlocks}};
  for (const auto& [how, copy] : copies) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(how) + ": " + c.name);
      const std::string source = host("src");
      {
        int fd = open(source.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        for (const Extent& e : c.data)
          ASSERT_EQ(ssize_t(e.bytes), pwrite(fd, pattern(e.at, e.bytes).data(), e.bytes, e.at));
        // Brings the file to its full size without writing, which turns everything after the last
        // extent into a hole. pwrite alone would end the file with its last data.
        ASSERT_EQ(0, ftruncate(fd, c.size));
        close(fd);
      }
      ASSERT_TRUE(copy(T(u"src").c_str(), T(u"other\\dst").c_str())) << GetLastError();
      // Holes read back as zeros, so comparing the whole contents also catches a hole that was
      // filled with something else or left out.
      const std::string copied = readFile(host("other/dst")), original = readFile(source);
      ASSERT_EQ(size_t(c.size), copied.size());
      // Compared as a truth value, so a failure does not print up to 16 MiB of bytes.
      EXPECT_TRUE(copied == original) << "the copy differs from its source";
      unlink(host("other/dst").c_str());
    }
  }
}

TEST_F(FileApi, TheIdentityOfAFileHoldsThroughHardLinksAndFolderLinks) {
  writeFile(host("a"), "1");
  writeFile(host("b"), "2");
  ASSERT_EQ(0, link(host("a").c_str(), host("hard").c_str()));
  mkdir(host("d").c_str(), 0755);
  ASSERT_EQ(0, symlink("d", host("toD").c_str()));
  // Opens with no access rights, sharing everything, and with the backup flag so that folders open
  // too. Without the flag for reparse points a link is followed, so the facts are those of the
  // entry it leads to.
  auto identity = [](const std::u16string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    HANDLE h = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    EXPECT_NE(INVALID_HANDLE_VALUE, h) << wideToUtf8(path);
    EXPECT_TRUE(GetFileInformationByHandle(h, &info));
    (void)CloseHandle(h);
    return info;
  };
  auto a = identity(T(u"a")), b = identity(T(u"b")), hard = identity(T(u"hard"));
  auto d = identity(T(u"d")), toD = identity(T(u"toD"));
  // All three parts are needed: the two halves of the index make one number, and that number tells
  // files apart only within their volume.
  auto key = [](const BY_HANDLE_FILE_INFORMATION& i) {
    return std::make_tuple(i.dwVolumeSerialNumber, i.nFileIndexHigh, i.nFileIndexLow);
  };
  EXPECT_EQ(key(a), key(hard));
  EXPECT_NE(key(a), key(b));
  EXPECT_EQ(key(d), key(toD)) << "a link to a folder opens the folder";
  EXPECT_EQ(2u, a.nNumberOfLinks);
  EXPECT_EQ(1u, a.nFileSizeLow);
  EXPECT_TRUE(d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(toD.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) << "the handle is the folder, not the link";
  DWORD serial = 0;
  ASSERT_TRUE(GetVolumeInformationW(u"T:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0));
  // The serial number in a file's facts is that of its drive, so a program can match the two.
  EXPECT_EQ(serial, a.dwVolumeSerialNumber);
}

TEST_F(FileApi, ErrnoGetsItsCodeFromTheCallsContext) {
  // The same errno gets a different code depending on the operation: EEXIST appears with three of
  // them and gives three codes. A missing parent turns ENOENT into a missing path. ENOSPC with
  // NameChange keeps its usual meaning, as that operation gives only EINVAL a new one here.
  const struct {
    int err;
    ErrnoOp op;
    bool parentExists;
    DWORD code;
  } cases[] = {
      {ENOENT, ErrnoOp::Plain, true, ERROR_FILE_NOT_FOUND},   {ENOENT, ErrnoOp::Plain, false, ERROR_PATH_NOT_FOUND},
      {ENOTDIR, ErrnoOp::Plain, true, ERROR_PATH_NOT_FOUND},  {ENOTDIR, ErrnoOp::RequireFolder, true, ERROR_DIRECTORY},
      {EEXIST, ErrnoOp::Plain, true, ERROR_ALREADY_EXISTS},   {EEXIST, ErrnoOp::CreateNew, true, ERROR_FILE_EXISTS},
      {EEXIST, ErrnoOp::RemoveFolder, true, ERROR_DIR_NOT_EMPTY}, {EINVAL, ErrnoOp::Plain, true, ERROR_INVALID_PARAMETER},
      {EINVAL, ErrnoOp::NameChange, true, ERROR_INVALID_NAME}, {ENOSPC, ErrnoOp::NameChange, true, ERROR_DISK_FULL},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, winErrorFromErrno(c.err, c.op, c.parentExists)) << c.err;
}

TEST_F(FileApi, AVanishedDriveRootGivesAMissingPathAndChangesNothing) {
  TempTree gone;
  std::string root = gone.path();
  DriveMap map("V=" + root);
  // The folder goes after the map was made, so the drive is still known while its root no longer
  // exists. The calls below must report that and must not make the root again, which the last
  // check confirms.
  rmdir(root.c_str());
  EXPECT_FALSE(CreateDirectoryW(u"V:\\", nullptr));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  EXPECT_FALSE(CreateDirectoryW(u"V:\\a", nullptr));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  EXPECT_EQ(INVALID_HANDLE_VALUE, openFile(u"V:\\f", GENERIC_WRITE, CREATE_ALWAYS));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  WIN32_FIND_DATAW fd;
  EXPECT_EQ(INVALID_HANDLE_VALUE, FindFirstFileW(u"V:\\*", &fd));
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
  EXPECT_EQ(DRIVE_NO_ROOT_DIR, GetDriveTypeW(u"V:\\"));
  EXPECT_FALSE(exists(root));
}

TEST_F(FileApi, APathOverTheLimitIsRefusedAndNothingChanges) {
  std::u16string path = u"T:\\";
  while (path.size() <= QDR_MAX_PATH) path += u"d\\";
  // None of the folders in this path exists, so a lookup would end in a missing path. The code
  // shows that the length was judged first.
  EXPECT_FALSE(CreateDirectoryW(path.c_str(), nullptr));
  EXPECT_EQ(ERROR_FILENAME_EXCED_RANGE, GetLastError());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
  EXPECT_FALSE(exists(host("d")));
  // Here the path as a whole is short and one name in it is too long: 300 characters, where Linux
  // file systems commonly take 255 bytes for a name.
  std::u16string longName = T(std::u16string(300, u'n').c_str());
  EXPECT_EQ(INVALID_HANDLE_VALUE, openFile(longName, GENERIC_WRITE, CREATE_NEW)) << "a name the file system refuses";
  EXPECT_EQ(ERROR_FILENAME_EXCED_RANGE, GetLastError());
  EXPECT_TRUE(list(T(u"*")).empty());
}

TEST_F(FileApi, TempNamesAreUniqueNewFiles) {
  WCHAR name[MAX_PATH];
  // Only the first three characters of the prefix are used, so QTFX becomes QTF. With 0 as the
  // number the call picks one itself, makes the file, and returns the number, which appears in the
  // name in capital hex digits.
  UINT n = GetTempFileNameW(u"T:\\", u"QTFX", 0, name);
  ASSERT_NE(0u, n);
  WCHAR expected[MAX_PATH];
  qswprintf(expected, MAX_PATH, u"T:\\QTF%X.TMP", n);
  EXPECT_EQ(std::u16string(expected), name);
  // The drive is given without its backslash this time, and the number has to differ, since the
  // first name is now taken by a file. The count of 2 below shows that both calls left one.
  EXPECT_NE(n, GetTempFileNameW(u"T:", u"QTF", 0, name));
  EXPECT_EQ(2u, list(T(u"QTF*.TMP")).size());
  EXPECT_EQ(0x12u, GetTempFileNameW(u"T:\\", u"ab", 0x12, name));
  EXPECT_EQ(std::u16string(u"T:\\ab12.TMP"), name);
  EXPECT_FALSE(exists(host("ab12.TMP"))) << "a given number makes no file";
  WCHAR tmp[MAX_PATH];
  DWORD len = GetTempPathW(MAX_PATH, tmp);
  // The returned length does not count the terminating zero, so this is the path's last character.
  EXPECT_EQ(u'\\', tmp[len - 1]);
}

// TMP (else TEMP) set as this system writes paths names the folder in its drive form, and a
// temporary file is made there.
TEST_F(FileApi, TheTemporaryFolderFromAHostPath) {
  for (const char16_t* name : {u"TMP", u"TEMP"}) {
    SCOPED_TRACE(wideToUtf8(name));
    // TMP is looked at before TEMP, so in TEMP's turn it has to be out of the way or TEMP would
    // never be read.
    SetEnvironmentVariableW(u"TMP", std::u16string(name) == u"TEMP" ? u"" : nullptr);
    const std::u16string sub = std::u16string(u"in") + name;
    mkdir(host(wideToUtf8(sub)).c_str(), 0755);
    SetEnvironmentVariableW(name, utf8ToWide(host(wideToUtf8(sub))).c_str());
    WCHAR folder[MAX_PATH], file[MAX_PATH];
    ASSERT_NE(0u, GetTempPathW(MAX_PATH, folder));
    EXPECT_EQ(T(sub.c_str()) + u"\\", std::u16string(folder));
    EXPECT_NE(0u, GetTempFileNameW(folder, u"QTF", 0, file));
    EXPECT_EQ(1u, list(T((sub + u"\\QTF*.TMP").c_str())).size());
    // The environment is shared by the whole process, so the variable is removed again before the
    // next turn and the next test.
    SetEnvironmentVariableW(name, nullptr);
  }
  SetEnvironmentVariableW(u"TMP", nullptr);
}

TEST_F(FileApi, StreamsDeleteOnCloseAndStatTellsTheKind) {
  writeFile(host("s"), "data");
  // The D in the mode asks for the file to be deleted with the stream. Until fclose the name
  // stays, as the check between the read and the close shows.
  FILE* f = _wfopen(T(u"s").c_str(), u"rbD");
  ASSERT_NE(nullptr, f);
  char buf[8] = {};
  EXPECT_EQ(4u, fread(buf, 1, sizeof buf, f));
  EXPECT_TRUE(exists(host("s")));
  fclose(f);
  EXPECT_FALSE(exists(host("s")));
  EXPECT_EQ(nullptr, _wfopen(T(u"s").c_str(), u"r"));
  EXPECT_EQ(ENOENT, errno);
  struct _stat64 st;
  EXPECT_EQ(0, _wstat64(u"T:\\", &st));
  // The mask 0xF000 cuts out the part of the mode that tells the kind of entry and leaves the
  // permission bits aside.
  EXPECT_EQ(_S_IFDIR, st.st_mode & 0xF000);
  EXPECT_EQ(-1, _waccess(T(u"s").c_str(), 0));
  // The same promise made through a handle: the name is there while the handle is open and goes
  // with its close.
  HANDLE h = openFile(T(u"tmp"), GENERIC_WRITE, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  EXPECT_TRUE(exists(host("tmp")));
  (void)CloseHandle(h);
  EXPECT_FALSE(exists(host("tmp")));
}

// A holder of a deny-mode lock may delete its file and let go of the lock just after another open
// of the name found the file and before it took the lock. That open then holds the file the name
// leads to by now (made anew when it may create one), never the deleted one.
TEST_F(FileApi, ADenyModeOpenLocksTheFileTheNameLeadsTo) {
  // Static, because the hook below is a function without captures and can reach the holder's
  // descriptor and path only this way.
  static int gHolder;
  static std::string gHeld;
  const struct {
    const char* what;
    int oflag;
    int result;
  } cases[] = {
      {"an open that creates", _O_WRONLY | _O_CREAT, 0},
      {"an open of an existing file", _O_WRONLY, ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gHeld = host("held");
    ASSERT_EQ(0, _wsopen_s(&gHolder, T(u"held").c_str(), _O_WRONLY | _O_CREAT, _SH_DENYWR, _S_IREAD | _S_IWRITE));
    // Plays the holder's part at the critical moment: it deletes the file first and gives up the
    // lock by closing second. It takes itself out before anything else, so it runs once even if
    // the open tries again and passes this point a second time.
    lowioLockPauseForTesting([] {
      lowioLockPauseForTesting(nullptr);
      unlink(gHeld.c_str());
      (void)_close(gHolder);
    });
    int fd = -1;
    EXPECT_EQ(c.result, _wsopen_s(&fd, T(u"held").c_str(), c.oflag, _SH_DENYWR, _S_IREAD | _S_IWRITE));
    // Cleared again for the case that the open never reached the hook; it would otherwise go off
    // in some later open.
    lowioLockPauseForTesting(nullptr);
    if (c.result == 0) {
      struct stat open, named;
      ASSERT_EQ(0, fstat(fd, &open));
      ASSERT_EQ(0, stat(gHeld.c_str(), &named)) << "the name leads nowhere";
      // The descriptor and the name have to lead to the same inode. Had the open kept the deleted
      // file, its inode would differ from that of the file made anew.
      EXPECT_EQ(named.st_ino, open.st_ino);
      int other = -1;
      // A second open that denies writing is turned away, so the lock really sits on the file that
      // the name leads to, and not on one nobody can find any more.
      EXPECT_EQ(EACCES, _wsopen_s(&other, T(u"held").c_str(), _O_WRONLY, _SH_DENYWR, 0)) << "the lock holds the file";
      (void)_close(fd);
    } else {
      EXPECT_EQ(-1, fd);
    }
    unlink(gHeld.c_str());
  }
}

// Separators at the two ends are treated differently: one at the start gives an empty first piece,
// as in "/a/b", while one at the end gives nothing, so "a/" is just "a". Empty text has no pieces
// at all, not one empty piece.
TEST(HostText, SplitsAtTheSeparatorKeepingInnerEmptyPieces) {
  using Pieces = std::vector<std::string_view>;
  const struct {
    std::string_view text;
    Pieces want;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"/a/b", {"", "a", "b"}},
      {"a//b", {"a", "", "b"}},
      {"a/", {"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, fileimpl::splitHostText(c.text, '/')) << c.text;
}

}  // namespace
