#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "core/model.h"
#include "common/temptree.h"
#include "core/startup.h"
#include "fs/pathsvc.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

// The tree on C:\a\b, drive D: logged with its remembered path D:\work.
class TypedPaths : public ::testing::Test {
 protected:
  TypedPaths() {
    node_.pszFullName = current_;
    gView.psi = &node_;
    volume_.cDrive = 'C';
    other_.cDrive = 'D';
    wcscpy(other_.szSavedPathname[0], u"D:\\work");
    volume_.pdiNext = &other_;
    gpdiFirst = &volume_;
    gnDisks = 2;
    gView.pdi = &volume_;
    gUi.pane = 0;
    wcscpy(gszStartDir, u"E:\\start\\");
    SetEnvironmentVariableW(u"QDRTESTDIR", u"C:\\var");
  }
  ~TypedPaths() override {
    gView.psi = nullptr;
    gView.pdi = nullptr;
    gpdiFirst = nullptr;
    gnDisks = 0;
    gszStartDir[0] = 0;
    gnViewerLineNumber = 0;
    SetEnvironmentVariableW(u"QDRTESTDIR", nullptr);
  }
  static std::pair<std::u16string, int> resolve(const std::u16string& typed) {
    WCHAR out[QDR_MAX_PATH + 1];
    int changed = ResolveTypedPath(out, typed.c_str());
    return {out, changed};
  }

 private:
  WCHAR current_[16] = u"C:\\a\\b";
  SUBDIRINFO node_{};
  DISKINFO volume_{}, other_{};
};

TEST_F(TypedPaths, Forms) {
  const struct {
    const char16_t* typed;
    const char16_t* want;
    int changed;
  } cases[] = {
      {u"..\\x", u"C:\\a\\x", 1},
      {u".\\x", u"C:\\a\\b\\x", 1},
      {u"sub\\x", u"C:\\a\\b\\sub\\x", 1},
      {u"\\root\\x", u"C:\\root\\x", 1},
      {u"D:sub", u"D:\\work\\sub", 1},
      {u"F:sub", u"F:\\sub", 1},  // a drive that is not logged
      {u"C:\\a\\..\\b", u"C:\\b", 1},
      {u"C:\\a\\...\\b", u"C:\\a\\...\\b", 0},  // not a parent step
      {u"C:\\plain", u"C:\\plain", 0},
      {u"name.txt", u"name.txt", 0},
      {u"\\\\server\\share\\x", u"\\\\server\\share\\x", 0},
      {u"\"C:\\quoted path\" rest", u"C:\\quoted path", 0},
      {u"%QDRTESTDIR%\\x", u"C:\\var\\x", 1},
      {u"%NOSUCH%\\x", u"%NOSUCH%\\x", 1},  // kept as typed; the backslash makes it relative
  };
  for (const auto& c : cases) {
    auto [out, changed] = resolve(c.typed);
    if (std::u16string(c.typed) == u"%NOSUCH%\\x") {
      EXPECT_EQ(u"C:\\a\\b\\%NOSUCH%\\x", out);
      continue;
    }
    EXPECT_EQ(c.want, out) << wideToUtf8(c.typed);
    EXPECT_EQ(c.changed, changed != 0) << wideToUtf8(c.typed);
  }
}

TEST_F(TypedPaths, WithoutATreeTheStartFolderServes) {
  gView.psi = nullptr;
  gView.pdi = nullptr;
  EXPECT_EQ(u"E:\\start\\x", resolve(u".\\x").first);
  EXPECT_EQ(u"E:\\x", resolve(u"\\x").first);
}

TEST_F(TypedPaths, AnOverLongResultIsRefusedWhole) {
  SetEnvironmentVariableW(u"QDRLONG", std::u16string(1000, u'y').c_str());
  auto [out, changed] = resolve(u"C:\\%QDRLONG%\\%QDRLONG%");
  EXPECT_EQ(u"", out) << "never cut into another path";
  EXPECT_EQ(ERROR_FILENAME_EXCED_RANGE, GetLastError());
  EXPECT_EQ(0, changed);
  std::u16string typed = u"C:\\" + std::u16string(1100, u'z');
  EXPECT_EQ(u"", resolve(typed).first);
  SetEnvironmentVariableW(u"QDRLONG", nullptr);
}

TEST_F(TypedPaths, ReferencesExpand) {
  const struct {
    const char16_t* text;
    const char16_t* want;
    int replaced;
  } cases[] = {
      {u"%QDRTESTDIR%\\x", u"C:\\var\\x", 1},
      {u"%qdrtestdir%", u"C:\\var", 1},  // names without case
      {u"%NOSUCH%\\x", u"%NOSUCH%\\x", 0},
      {u"50% off", u"50% off", 0},       // no closing '%' before the blank
      {u"100%", u"100%", 0},
      {u"a%%b", u"a%%b", 0},
  };
  for (const auto& c : cases) {
    WCHAR out[QDR_MAX_PATH + 1];
    EXPECT_EQ(c.replaced, ExpandEnvReferences(out, c.text)) << wideToUtf8(c.text);
    EXPECT_EQ(c.want, std::u16string(out)) << wideToUtf8(c.text);
  }
}

TEST_F(TypedPaths, OneReferenceAtATime) {
  const struct {
    const char16_t* text;  // after the '%'
    const char16_t* want;
    int result;
    size_t consumed;
  } cases[] = {
      {u"QDRTESTDIR%rest", u"C:\\var", 1, 10},  // on the closing '%'
      {u"NOSUCH%rest", u"%NOSUCH%", 0, 7},
      {u"x y", u"%x", 0, 1},
  };
  for (const auto& c : cases) {
    std::u16string whole = u"%" + std::u16string(c.text);
    const WCHAR* in = whole.c_str() + 1;
    WCHAR buf[64] = {};
    WCHAR* out = buf;
    EXPECT_EQ(c.result, ExpandEnvReferenceAt(&in, &out));
    EXPECT_EQ(c.want, std::u16string(buf, out)) << wideToUtf8(c.text);
    EXPECT_EQ(c.consumed, size_t(in - (whole.c_str() + 1))) << wideToUtf8(c.text);
  }
}

TEST_F(TypedPaths, TheViewersLineNumber) {
  SetEnvironmentVariableW(u"#QTLine", u"42");
  WCHAR out[64];
  gnViewerLineNumber = 7;
  ExpandEnvReferences(out, u"%#QTLine%");
  EXPECT_EQ(u"42", std::u16string(out)) << "a known value is not waited for";

  gnViewerLineNumber = -1;  // counting, and then published by the viewer's thread
  std::thread viewer([] {
    SetEnvironmentVariableW(u"#QTLine", u"43");
    gnViewerLineNumber = 43;
  });
  ExpandEnvReferences(out, u"%#QTLine%");
  viewer.join();
  EXPECT_EQ(u"43", std::u16string(out));

  gnViewerLineNumber = -1;  // no viewer will ever publish it
  EXPECT_EQ(1, ExpandEnvReferences(out, u"[%#QTLine%]"));
  EXPECT_EQ(u"[]", std::u16string(out));
  SetEnvironmentVariableW(u"#QTLine", nullptr);
}

// A text beginning with '/' or "~" is a path of this system: it comes back in the drive form of the
// drive whose folder holds it (C: is "/"), whatever the current tree, with "..", quotes,
// references and a separator appended by a caller handled as for drive paths.
TEST_F(TypedPaths, HostPathsTakeTheirDriveForm) {
  testing_fs::TempTree home, mapped;
  testing_fs::DriveMap map("H=" + mapped.path());
  std::u16string homeText = utf8ToWide(home.path());
  const char* oldHome = getenv("HOME");
  const std::string keptHome = oldHome ? oldHome : "";
  SetEnvironmentVariableW(u"HOME", homeText.c_str());
  std::u16string homeDrive = u"C:" + homeText;
  for (WCHAR& c : homeDrive)
    if (c == u'/') c = u'\\';
  const std::u16string mappedText = utf8ToWide(mapped.path());
  const struct {
    std::u16string typed;
    std::u16string want;
  } cases[] = {
      {u"/tmp/x.qlog", u"C:\\tmp\\x.qlog"},
      {u"/", u"C:\\"},
      {u"/usr/../etc/x", u"C:\\etc\\x"},
      {u"/tmp/dir\\", u"C:\\tmp\\dir"},  // a folder with the separator a prompt appends
      {u"\"/tmp/a b\" rest", u"C:\\tmp\\a b"},
      {u"/tmp/a:b", u"C:\\tmp\\a\uF03Ab"},  // a character drive names cannot hold, as the listing shows it
      {mappedText + u"/sub/f", u"H:\\sub\\f"},
      {u"~", homeDrive},
      {u"~/notes.txt", homeDrive + u"\\notes.txt"},
      {u"%QDRHOSTDIR%/x", u"C:\\srv\\x"},
  };
  SetEnvironmentVariableW(u"QDRHOSTDIR", u"/srv");
  for (const auto& c : cases) {
    auto [out, changed] = resolve(c.typed);
    EXPECT_EQ(c.want, out) << wideToUtf8(c.typed);
    EXPECT_NE(0, changed) << wideToUtf8(c.typed);
  }
  // A name that only begins with '~' is a name.
  EXPECT_EQ(u"~report.txt", resolve(u"~report.txt").first);
  SetEnvironmentVariableW(u"QDRHOSTDIR", nullptr);
  SetEnvironmentVariableW(u"HOME", oldHome ? utf8ToWide(keptHome).c_str() : nullptr);
}

// For the prompts where a closing separator tells a folder, it stays; other texts are no host paths.
TEST_F(TypedPaths, AHostPathKeepsItsClosingSeparator) {
  const struct {
    const char16_t* typed;
    const char16_t* want;
  } cases[] = {
      {u"/srv/dir/", u"C:\\srv\\dir\\"}, {u"/srv/dir", u"C:\\srv\\dir"}, {u"/srv/dir\\", u"C:\\srv\\dir\\"},
      {u"/", u"C:\\"},                     {u"~report.txt", u""},          {u"C:\\srv\\", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(std::u16string(c.want), TypedHostPathToDrive(c.typed)) << wideToUtf8(c.typed);
}

TEST_F(TypedPaths, NameMasksGoToTheRenameCommands) {
  const FILEUPHOOKS installed = gFileUpHooks;
  gFileUpHooks.expandNameMask = [](WCHAR* text) { wcscpy(text, u"C:\\masked"); };
  EXPECT_EQ(u"C:\\masked", resolve(u"C:\\x:*:?").first);
  gFileUpHooks.expandNameMask = nullptr;
  EXPECT_EQ(u"C:\\x:*:?", resolve(u"C:\\x:*:?").first);
  gFileUpHooks = installed;
}

}  // namespace
