// Copying names to the clipboard, checked on the program's own clipboard store: the texts of one
// entry or directory by option, the tagged list, the file-list form, appending.
#include "commands/clipnames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/model_support.h"
#include "platform/clipboard.h"
#include "platform/wstr.h"
#include "ui/clipboard.h"
#include "ui/keys.h"
#include "ui/history.h"
#include "ui/prompts.h"
#include "views/filelist.h"

namespace {

using model_test::AddTestDir;
using model_test::AddTestVolume;
using model_test::SetTestFiles;
using model_test::TagTestFile;

// Reads into a fixed buffer of 1025 units and returns the text up to its first null. An emptied
// clipboard reads as an empty string, so a comparison can't tell it from empty text.
std::u16string clipboardText() {
  WCHAR out[1025];
  // The first argument picks the operation: 0 reads into out, 1 replaces the content, 2 appends
  // and 3 empties. Lengths passed with a text count its terminating null.
  ClipboardText(0, nullptr, 0, 0, out);
  return out;
}

// Each test starts with C:\src as the current directory, three files in it, one file in the root,
// default options and a known text on the clipboard.
class ClipNamesTest : public ConsoleUiTest {
 protected:
  void SetUp() override {
    ConsoleUiTest::SetUp();
    clipUseDesktopTools(false);
    model_test::ResetModel();
    gClipOptions = CLIPOPTIONS{};
    c = AddTestVolume('C');
    src = AddTestDir(c->psiRoot, u"src");
    SetTestFiles(src, {{u"a.b.c", 5}, {u"readme", 1234567}, {u"Main.cpp", 7}});
    SetTestFiles(c->psiRoot, {{u"top.txt", 1}});
    gView.psi = src;
    // A marker: tests where nothing may be copied expect to read it back unchanged. 7 is six
    // letters and the null.
    ClipboardText(1, u"before", 7, 0, nullptr);
  }
  void TearDown() override {
    // The list points at entries of the model, so it is freed before the model is reset.
    FreeFileList();
    model_test::ResetModel();
    gClipOptions = CLIPOPTIONS{};
    ConsoleUiTest::TearDown();
  }
  // A null entry means the current directory, so gView.psi must be set before the call.
  std::u16string text(const ENTRYHEAD* e, char key) {
    std::u16string out;
    EXPECT_TRUE(ClipNameText(e, key, out));
    return out;
  }
  DISKINFO* c = nullptr;
  SUBDIRINFO* src = nullptr;
};

TEST_F(ClipNamesTest, TextsOfAnEntryAndOfTheCurrentDirectory) {
  struct Case {
    const char* what;
    int file;  // index in C:\src, -1 the current directory, -2 the file in the root, -3 the root
    char key;
    std::u16string want;
  };
  // The name with two dots tells the last dot from the first: a.b.c must split into a.b and c,
  // where a split at the first dot would give a and b.c.
  const Case cases[] = {
      {"name", 0, 'N', u"a.b.c"},
      {"base keeps all before the last dot", 0, 'B', u"a.b"},
      {"extension", 0, 'E', u"c"},
      {"no extension", 1, 'E', u""},
      {"full path, as this system names it (C: is /)", 0, 'F', u"/src/a.b.c"},
      {"parent of a file", 0, 'P', u"/src/"},
      {"parent of a file in the root", -2, 'P', u"/"},
      {"directory's full path ends with a separator", -1, 'F', u"/src/"},
      {"parent of a first-level directory", -1, 'P', u"/"},
      {"root's parent is itself", -3, 'P', u"/"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    // Both -1 and -3 give a null entry; the next line tells them apart by choosing the current
    // directory.
    const ENTRYHEAD* e = k.file >= 0 ? &src->pFiles[k.file] : k.file == -2 ? &c->psiRoot->pFiles[0] : nullptr;
    gView.psi = k.file == -3 ? c->psiRoot : src;
    EXPECT_EQ(k.want, text(e, k.key));
  }
}

TEST_F(ClipNamesTest, OptionsChangeCaseSlashesAndTheDrive) {
  // Main.cpp has mixed case, so upper and lower case both visibly change it.
  const ENTRYHEAD* e = &src->pFiles[2];
  gClipOptions.bCase = 1;
  EXPECT_EQ(u"/SRC/MAIN.CPP", text(e, 'F'));
  gClipOptions.bCase = 2;
  gClipOptions.fSlashes = 1;
  EXPECT_EQ(u"/src/main.cpp", text(e, 'F'));
  // Clears the lower-case option, which would otherwise change the network path expected below.
  gClipOptions = CLIPOPTIONS{};
  wcscpy(c->szRemoteName, u"\\\\server\\share");
  // The remote name takes the place of the drive, and the rest of the path follows with
  // backslashes.
  gClipOptions.fUnc = 1;
  EXPECT_EQ(u"\\\\server\\share\\src\\Main.cpp", text(e, 'F'));
  EXPECT_EQ(u"Main.cpp", text(e, 'N'));  // the name is the name
  // The size of readme has seven digits, enough to show two thousands separators.
  std::u16string info = text(&src->pFiles[1], 'I');
  // The name, the size in the number mask's width, the attribute letters, the date and time.
  EXPECT_TRUE(info.starts_with(u"readme ")) << std::string(info.begin(), info.end());
  EXPECT_NE(std::u16string::npos, info.find(u" 1,234,567 .... ")) << std::string(info.begin(), info.end());
}

TEST_F(ClipNamesTest, TaggedNamesWithCommaAndNoPaths) {
  for (int i = 0; i < 3; ++i) TagTestFile(&src->pFiles[i]);
  BuildDirFileList(FALSE);
  ASSERT_TRUE(gView.list);
  // T ends the prompt and so is pushed first to be read last; the comma and O set their options
  // before it.
  for (KEYCODE k : {KEYCODE('T'), KEYCODE('O'), KEYCODE(',')}) kbdPushKey(k);  // read last first
  EXPECT_EQ('T', CopyNamesToClipboard(0));
  std::u16string got = clipboardText();
  // Three commas for three names: the last name has one too. The names are then looked up one by
  // one, so their order is left open.
  EXPECT_EQ(3u, std::count(got.begin(), got.end(), u','));
  for (const char16_t* name : {u"\"a.b.c\",", u"\"readme\",", u"\"Main.cpp\","})
    EXPECT_NE(std::u16string::npos, got.find(name)) << std::string(got.begin(), got.end());
}

// Other programs of this system read the tagged names: host paths, one a line, ended by "\n", on the
// drive mapped to a folder and with a name holding a character drive names cannot hold.
TEST_F(ClipNamesTest, TaggedNamesGoOutAsHostPathsOneALine) {
  testing_fs::TempTree folder;
  testing_fs::DriveMap map("T=" + folder.path());
  DISKINFO* t = AddTestVolume('T');
  // U+F03A stands in the listed name for the colon of the host name, so the copied text must say
  // a:b.
  SetTestFiles(t->psiRoot, {{u"one.txt", 1}, {u"a\uF03Ab", 2}});
  gView.psi = t->psiRoot;
  TagTestFile(&t->psiRoot->pFiles[0]);
  TagTestFile(&t->psiRoot->pFiles[1]);
  BuildDirFileList(FALSE);
  ASSERT_TRUE(gView.list);
  kbdPushKey('T');
  EXPECT_EQ('T', CopyNamesToClipboard(0));
  std::string got = wideToUtf8(clipboardText());
  EXPECT_NE(std::string::npos, got.find("\"" + folder.path() + "/one.txt\"\n")) << got;
  EXPECT_NE(std::string::npos, got.find("\"" + folder.path() + "/a:b\"\n")) << got;
  EXPECT_EQ(std::string::npos, got.find('\r')) << got;
  EXPECT_EQ(std::string::npos, got.find("T:")) << got;
  // One entry's name and path go the same way.
  const ENTRYHEAD* odd = &t->psiRoot->pFiles[1];
  EXPECT_EQ(u"a:b", text(odd, 'N'));
  EXPECT_EQ(utf8ToWide(folder.path() + "/a:b"), text(odd, 'F'));
}

TEST_F(ClipNamesTest, TaggedWithNothingMatchingLeavesTheClipboard) {
  TagTestFile(&src->pFiles[0]);
  BuildDirFileList(FALSE);
  // Cleared after the list is built, so the file is still tagged but no longer counts as matching,
  // and T has nothing to copy.
  src->pFiles[0].abPaneFlags[0] &= BYTE(~PF_MATCH);
  kbdPushKey('T');
  // The result is the key chosen, even when nothing was copied.
  EXPECT_EQ('T', CopyNamesToClipboard(0));
  EXPECT_EQ(u"before", clipboardText());
}

TEST_F(ClipNamesTest, ObjectFormPutsOnlyAFileList) {
  BuildDirFileList(FALSE);
  gClipOptions.bForm = 1;
  kbdPushKey('F');
  EXPECT_EQ('F', CopyNamesToClipboard(0));
  ASSERT_TRUE(OpenClipboard(nullptr));
  // The text set in SetUp must be gone as well: the copy replaces all former content.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  HANDLE drop = GetClipboardData(CF_HDROP);
  ASSERT_TRUE(drop);
  auto* bytes = static_cast<const BYTE*>(GlobalLock(drop));
  DROPFILES head;
  // Copied out rather than read through a cast pointer, which keeps alignment and aliasing rules
  // out of it.
  std::memcpy(&head, bytes, sizeof head);
  // DROPFILES takes 20 bytes, so the names start right behind the header.
  EXPECT_EQ(20u, head.pFiles);
  EXPECT_TRUE(head.fWide);
  // Copied while the clipboard is still open, and ends at the null after the first path.
  std::u16string first(reinterpret_cast<const WCHAR*>(bytes + head.pFiles));
  CloseClipboard();
  WCHAR name[256];
  GetEntryDisplayName(name, gView.list->apEntries[0]);
  // The file list keeps the drive form C:\src\, unlike the text form's /src/. The name comes from
  // the list itself, so the sort order doesn't matter.
  EXPECT_EQ(u"C:\\src\\" + std::u16string(name), first);
}

TEST_F(ClipNamesTest, AppendPutsTheLineEndOfTheNewTextGapTimes) {
  ClipboardText(1, u"x", 2, 0, nullptr);
  // SetUp and TearDown don't reset this toggle, so the test puts it back itself.
  BYTE keep = gHistToggles.bGatherGap;
  gHistToggles.bGatherGap = 2;
  ClipboardText(2, u"new\r\n", 6, 0, nullptr);
  gHistToggles.bGatherGap = keep;
  // The new text ends in \r\n and the gap is 2, so x is followed by two line ends and then the new
  // text with its own.
  EXPECT_EQ(u"x\r\n\r\nnew\r\n", clipboardText());
  ClipboardText(3, nullptr, 0, 0, nullptr);
  EXPECT_EQ(u"", clipboardText());
}

TEST_F(ClipNamesTest, EscCopiesNothing) {
  kbdPushKey(KEY_ESC);
  // 0 instead of a key letter means the prompt was left without a choice.
  EXPECT_EQ(0, CopyNamesToClipboard(-1));
  EXPECT_EQ(u"before", clipboardText());
}

}  // namespace
