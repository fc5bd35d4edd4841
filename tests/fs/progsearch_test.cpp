/*
 * Checks where programs and data files are looked for, and in which order. The fixture lays out
 * the folders of a run on drive T, points the global folder names and PATH at them and puts an
 * open view on one more folder. Tests then add files one at a time and look at which path wins.
 * Programs come from a narrower set of places than data files, so a program in the start or
 * browsed folder is not picked up by its bare name.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "common/temptree.h"
#include "core/model.h"
#include "core/startup.h"
#include "fs/pathsvc.h"
#include "platform/process.h"
#include "platform/wstr.h"

using namespace testing_fs;

namespace {

// Folders of the run on drive T: start, program (= data), a browsed directory and two PATH folders.
class Locator : public ::testing::Test {
 protected:
  // PATH gets two real folders and two relative entries, "." and "relative", which the search has
  // to skip. The old value is kept for the destructor, since the variable belongs to the whole
  // process.
  Locator() : map_("T=" + tree.path()) {
    for (const char* d : {"start", "prog", "browsed", "bin1", "bin2", "data"}) mkdir((tree / d).c_str(), 0755);
    wcscpy(gszStartDir, u"T:\\start\\");
    wcscpy(gszProgramDir, u"T:\\prog\\");
    wcscpy(gszDataDir, u"T:\\prog\\");
    gszToolsDir[0] = 0;
    node_.pszFullName = browsed_;
    gView.psi = &node_;
    WCHAR old[4096];
    DWORD n = GetEnvironmentVariableW(u"PATH", old, 4096);
    oldPath_.assign(old, n);
    SetEnvironmentVariableW(u"PATH", utf8ToWide(tree / "bin1" + ":.:" + tree / "bin2" + ":relative").c_str());
  }
  ~Locator() override {
    // The view points at a node inside this fixture, so the pointer must be cleared before the
    // node is gone.
    gView.psi = nullptr;
    SetEnvironmentVariableW(u"PATH", oldPath_.c_str());
    gszStartDir[0] = gszProgramDir[0] = gszDataDir[0] = 0;
  }
  // The mode is set by chmod afterwards, so the process's umask cannot alter it. The default 0644
  // makes a file that is not executable.
  void file(const std::string& rel, mode_t mode = 0644) {
    std::ofstream(tree / rel) << "#!/bin/sh\n";
    chmod((tree / rel).c_str(), mode);
  }
  // A null result becomes a text, so a failed search can be compared and printed like a found
  // path.
  static std::u16string located(const WCHAR* p) { return p ? std::u16string(p) : u"(none)"; }

  // Declared before the drive map, because members are built in order and the map needs the
  // folder's path.
  TempTree tree;

 private:
  DriveMap map_;
  WCHAR browsed_[32] = u"T:\\browsed";
  SUBDIRINFO node_{};
  std::u16string oldPath_;
};

TEST_F(Locator, ProgramsComeOnlyFromTheProgramsFoldersAndPath) {
  file("start/tool", 0755);
  file("browsed/tool", 0755);
  EXPECT_EQ(u"(none)", located(qioLocateProgram(u"tool -x"))) << "never the start folder or the browsed one";
  EXPECT_EQ(u"T:\\start\\tool", located(qioLocateDataFile(u"tool"))) << "data files keep the wide search";
  // This file is in the last PATH folder, yet it is found. The one added next in the program
  // folder then takes precedence over it.
  file("bin2/tool", 0755);
  EXPECT_EQ(u"T:\\bin2\\tool", located(qioLocateProgram(u"tool -x")));
  file("prog/tool", 0755);
  EXPECT_EQ(u"T:\\prog\\tool", located(qioLocateProgram(u"tool")));
}

TEST_F(Locator, ABareNameMustBeExecutable) {
  file("prog/tool", 0644);
  EXPECT_EQ(u"(none)", located(qioLocateProgram(u"tool")));
  file("bin1/tool.BAT");
  EXPECT_EQ(u"T:\\bin1\\tool.BAT", located(qioLocateProgram(u"tool"))) << "then the extensions, in order";
  // The extension outranks the folder: tool.EXE in bin2 beats tool.BAT in bin1, although bin1
  // comes first in PATH.
  file("bin2/tool.EXE");
  EXPECT_EQ(u"T:\\bin2\\tool.EXE", located(qioLocateProgram(u"tool"))) << ".EXE before .BAT anywhere";
  file("bin2/tool", 0755);
  EXPECT_EQ(u"T:\\bin2\\tool", located(qioLocateProgram(u"tool"))) << "the bare name first";
}

TEST_F(Locator, DataFilesFollowTheSearchOrder) {
  // Files are added from the last place searched to the first, so each new one must win over those
  // before it: PATH, program folder, browsed folder, start folder.
  file("bin1/QDR.HST");
  EXPECT_EQ(u"T:\\bin1\\QDR.HST", located(qioLocateDataFile(u"QDR.HST")));
  file("prog/QDR.HST");
  EXPECT_EQ(u"T:\\prog\\QDR.HST", located(qioLocateDataFile(u"QDR.HST")));
  file("browsed/QDR.HST");
  EXPECT_EQ(u"T:\\browsed\\QDR.HST", located(qioLocateDataFile(u"QDR.HST")));
  file("start/QDR.HST");
  EXPECT_EQ(u"T:\\start\\QDR.HST", located(qioLocateDataFile(u"QDR.HST")));
  EXPECT_EQ(u"T:\\not\\there.ini", located(qioLocateDataFile(u"T:\\not\\there.ini"))) << "absolute: unchanged";
  file("start/my data.ini");
  EXPECT_EQ(u"T:\\start\\my data.ini", located(qioLocateDataFile(u"my data.ini"))) << "not cut at the blank";
}

TEST_F(Locator, TheProgramNameOfACommandLine) {
  mkdir((tree / "prog/Program Files").c_str(), 0755);
  mkdir((tree / "prog/Program Files/App").c_str(), 0755);
  file("prog/Program Files/App/app.exe", 0755);
  // An unquoted path is not simply cut at its first blank, since T:\prog\Program does not exist
  // but the longer path does. After START the quoted title is skipped.
  const struct {
    const char16_t* command;
    const char16_t* want;
  } cases[] = {
      {u"T:\\prog\\Program Files\\App\\app.exe -x", u"T:\\prog\\Program Files\\App\\app.exe"},
      {u"START \"\" \"T:\\prog\\Program Files\\App\\app.exe\" arg", u"T:\\prog\\Program Files\\App\\app.exe"},
      {u"\"T:\\prog\\Program Files\\App\\app.exe\"", u"T:\\prog\\Program Files\\App\\app.exe"},
      {u"T:\\prog\\Program Files\\App\\app.exe", u"T:\\prog\\Program Files\\App\\app.exe"},
      {u"T:\\prog\\Program Files\\App\\nothing.exe -x", u"(none)"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.want, located(qioLocateProgram(c.command))) << wideToUtf8(c.command);
}

TEST_F(Locator, SearchPathVariables) {
  file("bin2/notes.txt");
  EXPECT_EQ(u"T:\\bin2\\notes.txt", located(qioSearchPathVar(u"PATH", u"notes.txt")));
  // Entries may also be separated by semicolons and carry quotes, as on Windows; the quotes are
  // not part of the folder's name.
  SetEnvironmentVariableW(u"XPATH", u"T:\\bin1;\"T:\\bin2\"");
  EXPECT_EQ(u"T:\\bin2\\notes.txt", located(qioSearchPathVar(u"XPATH", u"notes.txt")));
  SetEnvironmentVariableW(u"XPATH", nullptr);
  EXPECT_EQ(u"(none)", located(qioSearchPathVar(u"XPATH", u"notes.txt")));
  // A relative entry (".", "relative") would be the current folder: never searched.
  std::ofstream("qdr-relative-probe.tmp") << "x";
  EXPECT_EQ(u"(none)", located(qioSearchPathVar(u"PATH", u"qdr-relative-probe.tmp")));
  std::remove("qdr-relative-probe.tmp");
}

}  // namespace
