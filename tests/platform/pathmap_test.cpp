/*
 * Checks the translation between Windows-style names and paths and the host's own, in both
 * directions. Single names go through nameFromHost and nameToHost, whole paths through pathToHost
 * and hostToDrivePath under a DriveMap that ties letters to host folders. The last tests cover the
 * current folder, which relative paths depend on, and GetFullPathNameW, which works on the text
 * alone. Failures are checked by their exact error codes.
 */
#include "platform/pathmap.h"

#include <gtest/gtest.h>

#include "common/temptree.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

using testing_fs::DriveMap;
using testing_fs::TempTree;

namespace {

// An error gives an empty string, so a test that expects a failure passes err to see which one it
// was.
std::string hostOf(const char16_t* path, DWORD* err = nullptr) {
  HostPath h;
  DWORD e = pathToHost(path, h);
  if (err) *err = e;
  return e ? "" : h.path;
}

TEST(NameMapping, HostBytesTravelLosslesslyBothWays) {
  // Two mappings keep names reversible. A byte that is not valid UTF-8 becomes 0xDC00 plus its
  // value, so 0xFF is U+DCFF. A character Windows forbids in names becomes 0xF000 plus its code,
  // so ':' (0x3A) is U+F03A. A real U+F05C on disk must go byte by byte, or it would come back as
  // a backslash.
  const struct {
    std::string host;
    std::u16string wide;
  } cases[] = {
      {"plain.txt", u"plain.txt"},
      {"caf\xC3\xA9", u"caf\u00E9"},
      {"bad\xFF\xFE", u"bad\xDCFF\xDCFE"},             // bytes outside UTF-8
      {"\xC0\xAF", u"\xDCC0\xDCAF"},                    // an overlong form is not UTF-8
      {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},          // nor is an encoded surrogate
      {"a\\b:c*?\"<>|", u"a\uF05Cb\uF03Ac\uF02A\uF03F\uF022\uF03C\uF03E\uF07C"},
      {"\xEF\x81\x9C", u"\xDCEF\xDC81\xDC9C"},          // U+F05C on disk keeps its bytes
      {"\xF0\x9F\x98\x80", u"\U0001F600"},
      {"tab\tin", u"tab\tin"},
      // Runs of ASCII longer than a word, broken by the other kinds at their start, middle and end.
      {"\xC3\xA9 a run of ASCII longer than a word:\x7F|\xFF", u"\u00E9 a run of ASCII longer than a word\uF03A\x7F\uF07C\xDCFF"},
      {"a run of ASCII longer than a word \xF0\x9F\x98\x80 and another one after it?",
       u"a run of ASCII longer than a word \U0001F600 and another one after it\uF03F"},
      {"\x01\x1F control bytes in a longer run \xE2\x82", u"\x01\x1F control bytes in a longer run \xDCE2\xDC82"},
  };
  // One buffer for every name, as a listing converts them: the appending form keeps what the
  // buffer held and leaves no unit of a longer name before it behind.
  std::u16string buffer = u"longer text held before";
  for (const auto& c : cases) {
    EXPECT_EQ(c.wide, nameFromHost(c.host)) << c.host;
    // Leaves "lo" as the text already held, so appendNameFromHost must add after it and not
    // overwrite it.
    buffer.resize(2);
    appendNameFromHost(c.host, buffer);
    EXPECT_EQ(buffer.substr(0, 2), u"lo");
    EXPECT_EQ(c.wide, buffer.substr(2)) << c.host;
    std::string back;
    ASSERT_TRUE(nameToHost(c.wide, back)) << c.host;
    EXPECT_EQ(c.host, back);
  }
}

// A name of plain ASCII with one other kind of byte at each place, in names of every length up
// to forty: what lies around it is widened as it stands, and it is mapped as it is alone.
TEST(NameMapping, EveryPlaceOfAnotherByteInAPlainRun) {
  const struct {
    std::string bytes;
    std::u16string unit;
  } others[] = {{"|", u"\uF07C"}, {"\\", u"\uF05C"}, {"\x7F", u"\x7F"}, {"\x01", u"\x01"},
                {"\xC3\xA9", u"\u00E9"}, {"\xFF", u"\xDCFF"}, {"\xF0\x9F\x98\x80", u"\U0001F600"}};
  // With length 3, place 1 and "|", the host name is "a|c" and the wide one is a, U+F07C, c.
  // Trying each place in each length puts the odd byte at the start, middle and end of any block
  // the conversion may take at once.
  for (size_t length = 1; length <= 40; ++length) {
    for (size_t at = 0; at < length; ++at) {
      for (const auto& other : others) {
        std::string host;
        std::u16string wide;
        for (size_t i = 0; i < length; ++i) {
          if (i == at) {
            host += other.bytes;
            wide += other.unit;
          } else {
            host += char('a' + i % 26);
            wide += char16_t(u'a' + i % 26);
          }
        }
        ASSERT_EQ(wide, nameFromHost(host)) << host;
        ASSERT_EQ(std::u16string(length, u'x'), nameFromHost(std::string(length, 'x')));
      }
    }
  }
}

TEST(NameMapping, RefusesWhatNoHostNameCanHold) {
  std::string out;
  // These are raw separators, colons and wildcards, surrogates that stand for no byte, and the
  // empty name. U+DC00 is refused although U+DCFF is accepted, as only the values for bytes
  // outside ASCII are escapes.
  for (std::u16string bad : std::initializer_list<std::u16string>{u"a\\b", u"a/b", u"a:b", u"a*", u"a?", u"\xD800x", u"\xDC00", std::u16string()})
    EXPECT_FALSE(nameToHost(bad, out)) << wideToUtf8(bad);
}

TEST(PathTranslation, MapsDrivesPrefixesAndSeparators) {
  TempTree t;
  // The letter case in the map does not matter: "d" serves D:. The entry for C is ignored, since
  // C: still leads to "/" below.
  DriveMap map("T=" + t.path() + ";d=/mnt/x;Q=relative;C=/elsewhere");
  EXPECT_EQ("/", hostOf(u"C:\\"));
  EXPECT_EQ("/usr/lib", hostOf(u"c:\\usr\\lib\\"));
  EXPECT_EQ("/usr/lib", hostOf(u"\\\\?\\C:\\usr\\lib"));
  EXPECT_EQ("/usr/lib", hostOf(u"\\\\.\\C:/usr/./x/../lib"));
  EXPECT_EQ(t.path() + "/a/b", hostOf(u"T:\\a\\b"));
  // Surplus ".." parts are dropped at the root, so the path cannot climb out of the mapped folder.
  EXPECT_EQ(t.path(), hostOf(u"T:\\..\\..\\"));  // never above the drive root
  EXPECT_EQ("/mnt/x/y", hostOf(u"D:\\y"));
  DWORD err = 0;
  hostOf(u"Q:\\x", &err);
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, err) << "a relative root is not a drive";
  hostOf(u"E:\\x", &err);
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, err) << "an unmapped letter";
  hostOf(u"\\\\nosuchserver\\share\\x", &err);
  EXPECT_EQ(ERROR_BAD_NETPATH, err);
  hostOf(u"C:\\a<b", &err);
  EXPECT_EQ(ERROR_INVALID_NAME, err);
  hostOf(u"", &err);
  EXPECT_EQ(ERROR_PATH_NOT_FOUND, err);
  EXPECT_EQ("/x/a\\b", hostOf(u"C:\\x\\a\uF05Cb")) << "a mapped backslash stays part of the name";
}

// A path already in its full form (as a listing asks for its folders) and the same path written
// otherwise give the same host path, root and letter, or the same error.
TEST(PathTranslation, FullFormsTranslateAsTheSamePathsWrittenOtherwise) {
  TempTree t;
  DriveMap map("T=" + t.path());
  struct Case {
    const char16_t* full;
    const char16_t* other;
    std::string host;  // after the drive's root; "" for an error
    DWORD err;
  };
  // The second spelling of each pair has forward slashes, "." or ".." parts to resolve; the first
  // has none. Both must agree, errors included. In the second row "..." is an ordinary name, not a
  // step upwards.
  const Case cases[] = {
      {u"\\\\?\\t:\\a\\b\\", u"T:\\x\\..\\a\\.\\b", "/a/b", 0},
      {u"T:\\a\\...\\b", u"t:/a//.../b/", "/a/.../b", 0},
      {u"\\\\?\\T:\\", u"T:\\sub\\..", "", 0},
      {u"T:\\caf\u00E9\\bad\xDCFF\\\U0001F600\\a\uF03Ab", u"\\\\.\\T:/caf\u00E9/./bad\xDCFF/\U0001F600/a\uF03Ab",
       "/caf\xC3\xA9/bad\xFF/\xF0\x9F\x98\x80/a:b", 0},
      {u"T:\\ok\\a<b\\", u"T:\\ok\\.\\a<b", "", ERROR_INVALID_NAME},
      {u"T:\\x\xD800y", u"T:/x\xD800y", "", ERROR_INVALID_NAME},
      {u"E:\\x\\", u"E:/x", "", ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    HostPath full, other;
    EXPECT_EQ(c.err, pathToHost(c.full, full)) << wideToUtf8(c.full);
    EXPECT_EQ(c.err, pathToHost(c.other, other)) << wideToUtf8(c.other);
    // After an error the contents of HostPath are not compared.
    if (c.err) continue;
    EXPECT_EQ(t.path() + c.host, full.path) << wideToUtf8(c.full);
    EXPECT_EQ(full.path, other.path) << wideToUtf8(c.other);
    // rootLen is the length of the drive's host folder at the front of the path, and the letter is
    // upper case even where the path was written with "t:".
    EXPECT_EQ(t.path().size(), full.rootLen);
    EXPECT_EQ(other.rootLen, full.rootLen);
    EXPECT_EQ(u'T', full.letter);
    EXPECT_EQ(other.letter, full.letter);
  }
}

TEST(PathTranslation, LimitsPathsTo1024CharactersWithoutThePrefix) {
  std::u16string at(u"C:\\");
  // "C:\" takes three of the 1024 characters, leaving 1021 for the name; one more is too long.
  at.append(QDR_MAX_PATH - at.size(), u'a');
  // Starts as a nonzero value, so that the 0 below must have come from the call.
  DWORD err = 1;
  hostOf(at.c_str(), &err);
  EXPECT_EQ(0u, err) << "1024 characters are translated";
  hostOf((u"\\\\?\\" + at).c_str(), &err);
  EXPECT_EQ(0u, err) << "the prefix does not count";
  hostOf((at + u"a").c_str(), &err);
  EXPECT_EQ(ERROR_FILENAME_EXCED_RANGE, err);
}

TEST(PathTranslation, HostPathsGoToTheLongestMatchingRoot) {
  TempTree t;
  // U: lies inside T:, so a path under "inner" matches both and the longer root must win. "innerx"
  // shares only the letters, not the folder, and stays on T:.
  DriveMap map("T=" + t.path() + ";U=" + t.path() + "/inner");
  EXPECT_EQ(u"C:\\usr\\lib", hostToDrivePath("/usr//lib/"));
  EXPECT_EQ(u"C:\\", hostToDrivePath("/"));
  EXPECT_EQ(u"T:\\", hostToDrivePath(t.path()));
  EXPECT_EQ(u"T:\\innerx", hostToDrivePath(t.path() + "/innerx"));
  EXPECT_EQ(u"U:\\a\uF03Ab\xDCFF", hostToDrivePath(t.path() + "/inner/a:b\xFF"));
}

TEST(CurrentFolder, IsKeptPerDriveAndResolvesRelativePaths) {
  TempTree t;
  mkdir((t / "sub").c_str(), 0755);
  DriveMap map("T=" + t.path());
  ASSERT_TRUE(SetCurrentDirectoryW(u"T:\\sub"));
  WCHAR buf[QDR_MAX_PATH + 1];
  EXPECT_EQ(6u, GetCurrentDirectoryW(QDR_MAX_PATH + 1, buf));
  EXPECT_EQ(std::u16string(u"T:\\sub"), buf);
  // Success returns the length without the NUL, 6, while a buffer that is too small returns the
  // size with it, 7.
  EXPECT_EQ(7u, GetCurrentDirectoryW(3, buf)) << "too small: the size needed";
  EXPECT_EQ(t.path() + "/sub/f", hostOf(u"f"));
  // "T:g" starts from the folder kept for T:, whereas "\h" below starts from the root of the
  // current drive.
  EXPECT_EQ(t.path() + "/sub/g", hostOf(u"T:g"));
  EXPECT_EQ(t.path() + "/h", hostOf(u"\\h"));
  // Moves the current drive to C:, so the next line can succeed only if the folder of T: is
  // remembered separately.
  ASSERT_TRUE(SetCurrentDirectoryW(u"C:\\tmp"));
  EXPECT_EQ(t.path() + "/sub/g", hostOf(u"T:g")) << "T: keeps its own folder";

  EXPECT_FALSE(SetCurrentDirectoryW(u"T:\\missing"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
  testing_fs::writeFile(t / "file", "");
  // The path exists but is a file, which gives a different error from a missing one.
  EXPECT_FALSE(SetCurrentDirectoryW(u"T:\\file"));
  EXPECT_EQ(ERROR_DIRECTORY, GetLastError());
}

TEST(FullPathName, NormalisesAsTextAndPointsAtTheName) {
  WCHAR buf[64];
  WCHAR* name = nullptr;
  EXPECT_EQ(10u, GetFullPathNameW(u"C:\\a\\.\\b\\..\\c.txt", 64, buf, &name));
  EXPECT_EQ(std::u16string(u"C:\\a\\c.txt"), buf);
  ASSERT_NE(nullptr, name);
  EXPECT_EQ(std::u16string(u"c.txt"), name);
  EXPECT_EQ(5u, GetFullPathNameW(u"C:\\a\\", 64, buf, &name));
  EXPECT_EQ(nullptr, name) << "nothing follows the last backslash";
  EXPECT_EQ(13u, GetFullPathNameW(u"\\\\srv\\share\\x\\..\\y", 64, buf, &name));
  EXPECT_EQ(std::u16string(u"\\\\srv\\share\\y"), buf);
  // Behind the "\\?\" prefix ".." is not resolved: all 11 characters stay, 4 of prefix and 7 of
  // path.
  EXPECT_EQ(11u, GetFullPathNameW(u"\\\\?\\C:\\a\\..", 64, buf, &name)) << "the long form is taken literally";
  // The result "C:\a\c.txt" has 10 characters, and the size needed counts the NUL as well.
  EXPECT_EQ(11u, GetFullPathNameW(u"C:\\a\\c.txt\\..\\c.txt", 4, buf, &name)) << "the size needed";
}

}  // namespace
