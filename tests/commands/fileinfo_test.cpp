// The information box of Alt+I on real files: golden screens of its forms and places, the keys
// that close it or hand a navigation key back, the owner, and a last-access time that reading the
// file must not move.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "commands/fileinfo.h"
#include "commands/taggedlist_support.h"
#include "common/golden_support.h"
#include "fs/packdate.h"
#include "platform/fileapi.h"
#include "platform/process.h"

namespace {

// 2024-02-29 13:14:15 local time, as seconds since 1970.
time_t fixedTime() {
  struct tm t {};
  t.tm_year = 124;
  t.tm_mon = 1;
  t.tm_mday = 29;
  t.tm_hour = 13;
  t.tm_min = 14;
  t.tm_sec = 15;
  t.tm_isdst = -1;
  return mktime(&t);
}

class InfoBox : public TaggedListTest {
 protected:
  void SetUp() override {
    TaggedListTest::SetUp();
    gfInfoBoxWide = 0;
    gfInfoBoxNdir = 0;
  }
  void TearDown() override {
    gfInfoBoxWide = 0;
    TaggedListTest::TearDown();
  }
  // Every file and folder below d gets the fixed time (links themselves too).
  void settle(const std::string& rel) {
    const struct timespec t[2] = {{fixedTime(), 0}, {fixedTime(), 0}};
    utimensat(AT_FDCWD, host(rel).c_str(), t, AT_SYMLINK_NOFOLLOW);
  }
  // Opens the box on list entry `name` with the cursor on `row`, answers `keys` and returns the
  // box's result; `screen` gets the rows shown.
  KEYCODE show(const std::string& name, WORD row, std::u16string_view keys, std::u16string* screen = nullptr) {
    const LONG index = slot(name);
    const int r = answering([&] { return int(ShowFileInfo(index, row)); }, {{u"Name:", keys}});
    if (screen && !seen.empty()) {
      screen->clear();
      for (std::u16string line : seen[0]) {
        // The creation time is the file's birth, which no call can set: its digits are masked,
        // and so is the blank that stands for a month's or an hour's missing tens digit.
        size_t at = line.find(u"Created:  ");
        if (at != std::u16string::npos)
          for (size_t i = at + 10; i < line.size() && line[i] != u'\u2551'; ++i) {
            const bool digit = line[i] >= u'0' && line[i] <= u'9';
            const bool padding = line[i] == u' ' && line[i - 1] == u' ' && i + 1 < line.size() &&
                                 line[i + 1] >= u'0' && line[i + 1] <= u'9';
            if (digit || padding) line[i] = u'#';
          }
        *screen += line + u"\n";
      }
    }
    return KEYCODE(r);
  }
};

TEST_F(InfoBox, GoldenScreens) {
  mkdir(host("d").c_str(), 0755);
  const std::string longName = std::string(70, 'L') + ".txt";
  testing_fs::writeFile(host("d/plain.txt"), "twelve bytes");
  testing_fs::writeFile(host("d/" + longName), "x");
  ASSERT_EQ(0, symlink("plain.txt", host("d/link.txt").c_str()));
  taggedFiles("d", {});
  // After the logging, which read the link.
  for (const std::string& n : {std::string("d/plain.txt"), std::string("d/link.txt"), "d/" + longName}) settle(n);
  // The owner is shown by its own test: it names this host.
  gView.pdi->dwFsFlags &= ~FILE_PERSISTENT_ACLS;
  const struct {
    const char* golden;
    std::string name;
    WORD row;
    int wide;
  } cases[] = {
      {"infobox_bottom", "plain.txt", 2, 0},
      {"infobox_top", "plain.txt", 20, 0},
      {"infobox_wide", "plain.txt", 2, 1},
      {"infobox_long_name", longName, 2, 0},
      {"infobox_link", "link.txt", 2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.golden);
    gfInfoBoxWide = c.wide;
    conClearScreen(gAttrNormal);
    std::u16string screen;
    EXPECT_EQ(0u, show(c.name, c.row, u"\x1b", &screen));
    expectGoldenText("commands", c.golden, screen);
    EXPECT_EQ(0, gfInfoBoxWide) << "a close for good makes the next box normal again";
  }
}

TEST_F(InfoBox, NavigationKeysComeBackAndAltIWidensThenCloses) {
  taggedFiles("d", {{"a.txt", "a"}, {"b.txt", "b"}});
  const struct {
    std::u16string keys;
    KEYCODE result;
  } cases[] = {
      {u"x", 0},           // any other key closes it for good
      {u"\x1b", 0},
      {u"u", u'u'},        // a navigation letter is handed back
  };
  for (const auto& c : cases) EXPECT_EQ(c.result, show("a.txt", 2, c.keys));
  // Down is handed back; the window moves and opens the box again.
  const LONG index = slot("a.txt");
  pressVk(VK_DOWN);
  EXPECT_EQ(KEY_DOWN, ShowFileInfo(index, 2));
  // Alt+I: wide (handed back for the caller to reopen), then closed.
  queueKeyDown('I', u'i', LEFT_ALT_PRESSED);
  EXPECT_EQ(keyAltChar(u'I'), ShowFileInfo(index, 2));
  EXPECT_EQ(1, gfInfoBoxWide);
  queueKeyDown('I', u'i', LEFT_ALT_PRESSED);
  EXPECT_EQ(0u, ShowFileInfo(index, 2));
  EXPECT_EQ(0, gfInfoBoxWide);
}

TEST_F(InfoBox, TheOwnerIsTheAccountWithTheHostAsDomain) {
  taggedFiles("d", {{"a.txt", "a"}});
  gView.pdi->dwFsFlags |= FILE_PERSISTENT_ACLS;
  char hostName[256] = {};
  gethostname(hostName, sizeof hostName - 1);
  std::u16string screen;
  show("a.txt", 2, u"\x1b", &screen);
  const std::string owner = std::string(hostName) + "\\" + (geteuid() == 0 ? "root" : getenv("USER"));
  EXPECT_NE(std::u16string::npos, screen.find(u"Owner:")) << wideToUtf8(screen);
  EXPECT_NE(std::u16string::npos, screen.find(utf8ToWide(owner))) << wideToUtf8(screen);
}

TEST_F(InfoBox, ReadingTheFileLeavesItsAccessTimeOnAStrictatimeMount) {
  if (!tree.mountFs("d", "tmpfs", "size=1m")) GTEST_SKIP() << "no mounts here (root and a mount namespace needed)";
  if (mount("tmpfs", host("d").c_str(), "tmpfs", MS_REMOUNT | MS_STRICTATIME, "size=1m") != 0)
    GTEST_SKIP() << "no strictatime remount";
  testing_fs::writeFile(host("d/a.exe"), "MZ not really a program, but read as one");
  const struct timespec old[2] = {{1000000000, 0}, {UTIME_OMIT, 0}};
  ASSERT_EQ(0, utimensat(AT_FDCWD, host("d/a.exe").c_str(), old, 0));
  taggedFiles("d", {});
  show("a.exe", 2, u"\x1b");
  struct stat st;
  ASSERT_EQ(0, stat(host("d/a.exe").c_str(), &st));
  EXPECT_EQ(1000000000, st.st_atim.tv_sec);
}

}  // namespace

namespace {

// The lister program: N asks it for the owner, with the entry's path as one argument.
TEST_F(InfoBox, TheListerGetsThePathAsOneArgumentAndGivesTheOwner) {
  mkdir(host("bin").c_str(), 0755);
  const std::string lister = host("bin/NDIR.EXE");
  testing_fs::writeFile(lister,
                        "#!/bin/sh\n"
                        "echo 'Owner listing'\n"
                        "echo '--------'\n"
                        "if [ $# -eq 1 ] && [ -f \"$1\" ]; then echo \"ONE ARG   \"; else echo \"$# args\"; fi\n");
  ASSERT_EQ(0, chmod(lister.c_str(), 0755));
  WCHAR oldPath[4096] = {};
  (void)GetEnvironmentVariableW(u"PATH", oldPath, 4096);
  SetEnvironmentVariableW(u"PATH", lineFromHost(host("bin") + ":" + wideToUtf8(oldPath)).c_str());
  taggedFiles("d", {{"Mixed Case $x `id`.txt", "a"}});
  gView.pdi->dwFsFlags &= ~FILE_PERSISTENT_ACLS;
  std::u16string before, after;
  show("Mixed Case $x `id`.txt", 2, u"\x1b", &before);
  EXPECT_EQ(std::u16string::npos, before.find(u"Owner:")) << "no owner without the lister";
  // After N (which lasts for the run) the box asks the lister.
  gfInfoBoxNdir = 1;
  show("Mixed Case $x `id`.txt", 2, u"\x1b", &after);
  SetEnvironmentVariableW(u"PATH", oldPath);
  EXPECT_NE(std::u16string::npos, after.find(u"Owner: ONE ARG")) << wideToUtf8(after);
  gfInfoBoxNdir = 0;
}

}  // namespace
