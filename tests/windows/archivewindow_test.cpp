// The archive window on archives made by the machine's archivers, run headless: what the window
// holds while it runs (seen through F12, whose macro prompt a test installs as a probe), and that
// the panes and the model are as before once it is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_support.h"
#include "archive/archiver.h"
#include "archive/arcwindow.h"
#include "archive/openarchive.h"
#include "archive/password.h"
#include "archive/szprogress.h"
#include "commands/archivedelete.h"
#include "commands/archivedelete_support.h"
#include "commands/archiveops.h"
#include "commands/openarchive.h"
#include "commands/uphooks.h"
#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "core/filelist.h"
#include "core/filespec.h"
#include "core/logging.h"
#include "core/model_support.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "core/sort.h"
#include "fs/packdate.h"
#include "fs/pathsvc.h"
#include "fs/remote.h"
#include "fs/testprovider.h"
#include "launch/opencopy.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/screen.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/views_support.h"
#include "windows/archivewindow.h"
#include "windows/fileloop.h"
#include "windows/filewindow.h"
#include "windows/treeloop.h"

namespace {

using testing_arc::have;
using testing_arc::run;

// What the probe saw inside the window.
struct Seen {
  bool ran = false;
  int screenState = 0;
  WORD display = 0;
  WORD viewMode = 0;
  int archiveWindow = 0;
  int backslashPaths = 0;  // the archive names its folders with '\'
  WORD pane = 0;
  int split = 0;
  int autoview = 0;  // the window's pane's autoview flag
  std::u16string pathLine;
  std::u16string panel;                                // the statistics panel's title row
  std::u16string attributesRow;                        // row 22 of the screen
  std::u16string messageRow;                           // the key bar's last row, with the caption
  std::u16string archiveRows[2];  // the panel's rows 5 and 6: the archive's name and size
  std::map<std::u16string, std::set<std::u16string>> files;  // folder path -> file names
  std::map<std::u16string, PACKEDDATE> dates;           // file name -> written date
  std::map<std::u16string, QWORD> sizes;                // folder path + '\\' + file name -> size
  std::u16string archivePath;
  std::u16string cursorName;  // the file window's cursor entry
  QWORD cursorSize = 0;       // and its size
  std::multiset<QWORD> pending;  // the sizes of the list's entries tagged and not yet done
  std::set<std::u16string> listed;  // the names in the file window's list
  std::u16string screen;            // every row of the screen, each ending with a line break
};

class ArchiveWindowTest : public ViewTest {
 protected:
  ArchiveWindowTest() : map_("W=" + tree.path()), config_(gConfig) {}

  void SetUp() override {
    openView(100, 30);
    LayoutFileWindow(-1);
    model_test::ResetModel();
    std::filesystem::create_directory(tree / "run");
    wcscpy(gszRunTempDir, u"W:\\run");
    int code = 0;
    gpArchiverFirst = LoadArchiverDefinitionsFrom(
        testing_arc::drive(std::string(QDR_SOURCE_DIR) + "/data/ARCHIVER.RO2").c_str(), &code);
    ASSERT_EQ(code, ARCDEF_LOADED);
    gCommandsUpHooks.buildArchiveWindow = BuildArchiveWindow;
    macroPrompt_ = gCommandHooks.macroPrompt;
    gCommandHooks.macroPrompt = probe;
    gArcEngine.status = 1;
    gSeen = Seen{};
    gnPendingKeys = 0;
  }
  void TearDown() override {
    gCommandHooks.macroPrompt = macroPrompt_;
    gCommandsUpHooks.buildArchiveWindow = nullptr;
    FreeArchiverList(gpArchiverFirst);
    gpArchiverFirst = nullptr;
    gszRunTempDir[0] = 0;
    gConfig = config_;
    gArcEngine.status = 1;
    ViewTest::TearDown();
  }

  // Logs `letter` (W: unless given) and builds the file list of its root; the list index of
  // `name`, or -1.
  LONG listRoot(const std::u16string& name, WCHAR letter = u'W') {
    DISKINFO* w = nullptr;
    EXPECT_EQ(0, AddVolume(letter, 1, &w, 1));
    EXPECT_EQ(1, LogVolume(0));
    pdi = w;
    root = pdi->psiRoot;
    (void)qReadDir(pdi, root);
    gView.psi = root;
    gaUiPane[gUi.pane].viewMode = VIEW_DIRECTORY;
    BuildDirFileList(FALSE);
    for (LONG i = 0; i < gView.count; ++i) {
      EntryNameBuf b;
      if (EntryNameView(gView.list->apEntries[i], b) == name) return i;
    }
    return -1;
  }

  // Opens the archive `name` of W:\ as a window with the keys given (the first read first); F12
  // in them looks at the window.
  KEYCODE open(const std::u16string& name, const std::vector<KEYCODE>& keys) {
    LONG index = listRoot(name);
    EXPECT_GE(index, 0);
    push(keys);
    return OpenArchive(0, 0, index, 0);
  }

  // Opens the archive `name` of W:\ read by the engine or by the built-in reader, looks at its
  // window (F12) and leaves it.
  void lookInto(const std::u16string& name, bool engine) {
    gSeen = Seen{};
    gArcEngine.status = engine ? 1 : 2;
    open(name, {KEY_F12, KEY_ESC});
  }

  static int probe(int) {
    Seen& s = gSeen;
    s.ran = true;
    s.screenState = int(gScreenState.load());
    s.display = gUi.fileDisplay;
    s.viewMode = gaUiPane[gUi.pane].viewMode;
    s.archiveWindow = gOpenArchive.fWindow;
    s.backslashPaths = gOpenArchive.fBackslashPaths;
    s.pane = gUi.pane;
    s.split = gUi.split;
    s.autoview = gaUiPane[gUi.pane].autoview;
    s.archivePath = gOpenArchive.szPath;
    if (gView.list && gFile.cursor >= 0 && gFile.cursor < gView.count) {
      EntryNameBuf b;
      s.cursorName = EntryNameView(gView.list->apEntries[gFile.cursor], b);
      s.cursorSize = gView.list->apEntries[gFile.cursor]->qwSize;
    }
    s.pending.clear();
    for (LONG i = 0; gView.list && i < gView.count; ++i)
      if (gView.list->apEntries[i]->abPaneFlags[gUi.pane] & PF_NOTDONE) s.pending.insert(gView.list->apEntries[i]->qwSize);
    for (LONG i = 0; gView.list && i < gView.count; ++i) {
      EntryNameBuf b;
      s.listed.insert(std::u16string(EntryNameView(gView.list->apEntries[i], b)));
    }
    s.pathLine = rowText(0);
    for (WORD r = 0; r < gnRows; ++r) s.screen += rowText(r) + u"\n";
    s.panel = rowText(8);
    s.attributesRow = rowText(22);
    s.messageRow = rowText(gyMsg);
    s.archiveRows[0] = rowText(5);
    s.archiveRows[1] = rowText(6);
    for (SUBDIRINFO* n = gView.pdi->psiRoot; n; n = NextInBranch(n, gView.pdi->psiRoot)) {
      auto& names = s.files[n->pszFullName];
      for (FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f) {
        EntryNameBuf b;
        std::u16string name(EntryNameView(f, b));
        names.insert(name);
        s.dates[name] = f->stWritten.dwDate;
        s.sizes[std::u16string(n->pszFullName) + u"\\" + name] = f->qwSize;
      }
    }
    return 0;
  }
  static std::u16string rowText(WORD r) {
    std::u16string text;
    for (WORD c = 0; c < gnCols; ++c) text += gScreen[size_t(r) * kGridCols + c].Char.UnicodeChar;
    return text;
  }

  testing_fs::TempTree tree;
  testing_fs::DriveMap map_;
  CONFIGREC config_;
  int (*macroPrompt_)(int) = nullptr;  // the program's prompt, back after each test
  static Seen gSeen;
};
Seen ArchiveWindowTest::gSeen;

std::set<std::u16string> names(std::initializer_list<const char16_t*> list) {
  std::set<std::u16string> out;
  for (auto* n : list) out.insert(n);
  return out;
}

// v and Alt+V in a disk's file window show an archive's list output when the option's View and
// Alt-View bits ask for it, else the archive itself; a file that is no archive is shown as it is
// either way. The viewer hook notes what it was given: the text of a named file, or the entry.
TEST_F(ArchiveWindowTest, TheViewKeysShowAnArchivesListOutputByTheOption) {
  if (!have("zip") || !have("unzip")) GTEST_SKIP() << "zip and unzip are needed";
  run(tree.path(), "printf 'inner text' > inner.txt && zip -q flat.zip inner.txt && printf 'plain words' > plain.txt");
  struct Hook {
    decltype(gpfnRunExternalViewer) viewer = gpfnRunExternalViewer;
    Hook() {
      gpfnRunExternalViewer = [](int kind, int, const WCHAR* path, LONG index, int) {
        HostPath host;
        EntryNameBuf b;
        shown() = std::to_string(kind) + " " +
                  (path ? pathToHost(path, host) == 0 ? testing_fs::readFile(host.path) : "(unreadable)"
                        : wideToUtf8(std::u16string(EntryNameView(gView.list->apEntries[index], b))));
        return 0;
      };
    }
    ~Hook() { gpfnRunExternalViewer = viewer; }
    static std::string& shown() {
      static std::string text;
      return text;
    }
  } hook;
  const struct {
    const char* what;
    const char16_t* file;
    KEYCODE key;
    BYTE bits;
    const char* shown;  // the viewer's kind and the entry given, or with the listing the kind alone
    bool listing;       // the text of a listing that names the archive's file
  } cases[] = {
      {"v with the View bit", u"flat.zip", u'v', 0x01, "1 ", true},
      {"v without it", u"flat.zip", u'v', 0x02, "1 flat.zip", false},
      {"Alt+V with the Alt-View bit", u"flat.zip", keyAltChar(u'V'), 0x02, "2 ", true},
      {"Alt+V without it", u"flat.zip", keyAltChar(u'V'), 0x01, "2 flat.zip", false},
      {"v on a file that is no archive", u"plain.txt", u'v', 0x01, "1 plain.txt", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gConfig.bArchiveListOutput = c.bits;
    const LONG index = listRoot(c.file);
    ASSERT_GE(index, 0);
    Hook::shown().clear();
    std::vector<KEYCODE> keys(size_t(index), KEY_DOWN);
    keys.insert(keys.end(), {c.key, u';'});
    push(keys);
    gFile = FILELOOP{};
    KEYCODE r = FileWindowLoop(1);
    while (r == 1) r = FileWindowLoop(0);
    if (c.listing) {
      EXPECT_TRUE(Hook::shown().starts_with(c.shown)) << Hook::shown();
      EXPECT_NE(std::string::npos, Hook::shown().find("inner.txt")) << Hook::shown();
    } else {
      EXPECT_EQ(c.shown, Hook::shown());
    }
    FreeFileList();
    model_test::ResetModel();
  }
}

// Autoview shows an archive's list output when the option's Autoview bit asks for it, else the
// archive's bytes (F12 looks at the screen with the cursor entry shown beside the list).
TEST_F(ArchiveWindowTest, AutoviewShowsAnArchivesListOutputByTheOption) {
  if (!have("zip") || !have("7z")) GTEST_SKIP() << "zip and 7z are needed";
  run(tree.path(), "printf 'inner text' > inner.txt && zip -q flat.zip inner.txt");
  for (BYTE bits : {BYTE(0x04), BYTE(0x03)}) {
    SCOPED_TRACE(bits == 0x04 ? "with the Autoview bit" : "without it");
    gConfig.bArchiveListOutput = bits;
    const LONG index = listRoot(u"flat.zip");
    ASSERT_GE(index, 0);
    gSeen = Seen{};
    std::vector<KEYCODE> keys(size_t(index), KEY_DOWN);
    keys.insert(keys.end(), {KEY_F7, KEY_F12, KEY_F7, u';'});
    push(keys);
    gFile = FILELOOP{};
    KEYCODE r = FileWindowLoop(1);
    while (r == 1) r = FileWindowLoop(0);
    ASSERT_TRUE(gSeen.ran);
    EXPECT_EQ(bits == 0x04, gSeen.screen.find(u"7-Zip") != std::u16string::npos) << wideToUtf8(gSeen.screen);
    FreeFileList();
    model_test::ResetModel();
  }
}

// Archive contents by how they were made, and what the window shows of them.
TEST_F(ArchiveWindowTest, ShowsTheEntriesAsTreeOrAsOneFileWindow) {
  if (!have("7z") || !have("zip") || !have("python3")) GTEST_SKIP() << "7z, zip and python3 are needed";
  run(tree.path(), "mkdir -p src/d && printf top > src/top.txt && printf in > src/d/in.txt && "
                   "printf a > src/a.txt && printf b > src/b.txt");
  run(tree.path(), "cd src && 7z a -tzip ../folders.zip d top.txt >/dev/null && zip -q ../flat.zip a.txt b.txt && "
                   "7z a ../flat.7z a.txt b.txt >/dev/null");
  // Names the archivers do not write: a lone "/", leading separators.
  run(tree.path(), "python3 -c \"import zipfile; z = zipfile.ZipFile('odd.zip', 'w'); "
                   "[z.writestr(n, 'x') for n in ['/', '/lead.txt', '\\\\\\\\back.txt', 'sub/deep.txt']]; z.close()\"");
  struct Case {
    const char16_t* archive;
    bool engine;  // read through the engine, else the built-in ZIP reader or the archiver's list output
    ScreenState state;
    std::map<std::u16string, std::set<std::u16string>> files;
  };
  const Case cases[] = {
      {u"folders.zip", true, SCREEN_ARCHIVE_TREE, {{u"\\", names({u"top.txt"})}, {u"d", names({u"in.txt"})}}},
      {u"folders.zip", false, SCREEN_ARCHIVE_TREE, {{u"\\", names({u"top.txt"})}, {u"d", names({u"in.txt"})}}},
      {u"flat.zip", true, SCREEN_ARCHIVE_FILES, {{u"\\", names({u"a.txt", u"b.txt"})}}},
      {u"flat.7z", false, SCREEN_ARCHIVE_FILES, {{u"\\", names({u"a.txt", u"b.txt"})}}},
      {u"odd.zip", false, SCREEN_ARCHIVE_TREE,
       {{u"\\", names({u"lead.txt", u"back.txt"})}, {u"sub", names({u"deep.txt"})}}},
  };
  for (const Case& c : cases) {
    lookInto(c.archive, c.engine);
    ASSERT_TRUE(gSeen.ran) << wideToUtf8(c.archive);
    EXPECT_EQ(gSeen.screenState, int(c.state)) << wideToUtf8(c.archive);
    EXPECT_EQ(gSeen.files, c.files) << wideToUtf8(c.archive);
    EXPECT_EQ(gSeen.archiveWindow, 1);
    EXPECT_EQ(gSeen.viewMode, VIEW_ARCHIVE);
    // The panel names the archive and its size where a disk shows its free space.
    EXPECT_NE(gSeen.archiveRows[0].find(c.archive), std::u16string::npos) << wideToUtf8(gSeen.archiveRows[0]);
    EXPECT_EQ(gSeen.archiveRows[0].find(u"Available"), std::u16string::npos);
    EXPECT_NE(gSeen.archiveRows[1].find(u"Bytes"), std::u16string::npos) << wideToUtf8(gSeen.archiveRows[1]);
    if (c.state == SCREEN_ARCHIVE_FILES) {
      EXPECT_EQ(gSeen.display, 1) << "size, attributes, date and time";
      EXPECT_NE(gSeen.pathLine.find(u"\\"), std::u16string::npos);
    } else {
      EXPECT_NE(gSeen.panel.find(u"ARCHIVE Statistics"), std::u16string::npos) << wideToUtf8(gSeen.panel);
    }
    EXPECT_EQ(gOpenArchive.fWindow, 0);
  }
  // Back in the tree from a folder's file window, the panel's file labels are whole again,
  // "Attributes" with them.
  gSeen = Seen{};
  gArcEngine.status = 1;
  open(u"folders.zip", {KEY_DOWN, KEY_ENTER, KEY_ESC, KEY_F12, KEY_ESC});
  ASSERT_TRUE(gSeen.ran);
  EXPECT_EQ(gSeen.screenState, int(SCREEN_ARCHIVE_TREE));
  EXPECT_NE(gSeen.attributesRow.find(u"Attributes"), std::u16string::npos) << wideToUtf8(gSeen.attributesRow);
}

// Entry names that separate their folders with '\' (written on another system) go into their
// folders as '/' ones do, and the archive is marked as naming them so: its extraction names the
// entries as the archive does.
TEST_F(ArchiveWindowTest, FoldersNamedWithBackslashesMarkTheArchive) {
  if (!have("python3")) GTEST_SKIP() << "python3 is needed";
  run(tree.path(), "python3 -c \"import zipfile\n"
                   "for a, names in [('back.zip', ['top.txt', 'win\\\\\\\\in.txt']), ('slash.zip', ['top.txt', 'win/in.txt'])]:\n"
                   "  z = zipfile.ZipFile(a, 'w'); [z.writestr(n, 'x') for n in names]; z.close()\"");
  const struct {
    const char16_t* archive;
    bool engine;
    int backslashPaths;
  } cases[] = {{u"back.zip", true, 1}, {u"back.zip", false, 1}, {u"slash.zip", true, 0}, {u"slash.zip", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.archive) + (c.engine ? " engine" : " built-in"));
    lookInto(c.archive, c.engine);
    ASSERT_TRUE(gSeen.ran);
    EXPECT_EQ(gSeen.files, (std::map<std::u16string, std::set<std::u16string>>{{u"\\", names({u"top.txt"})},
                                                                               {u"win", names({u"in.txt"})}}));
    EXPECT_EQ(c.backslashPaths, gSeen.backslashPaths);
  }
}

// '\\' returned from the showall list asks the treespec prompt; the folder it reaches opens.
TEST_F(ArchiveWindowTest, TreespecFromTheShowallListOpensTheFolderItReaches) {
  if (!have("7z")) GTEST_SKIP() << "7z is needed";
  // The folder is named q, the key that leaves the window when the tree reads it.
  run(tree.path(), "mkdir -p src/q && printf top > src/top.txt && printf in > src/q/in.txt");
  run(tree.path(), "cd src && 7z a -tzip ../folders.zip q top.txt >/dev/null");
  gSeen = Seen{};
  open(u"folders.zip", {u's', u'\\', u'q', KEY_ENTER, KEY_F12, KEY_ESC, KEY_ESC});
  ASSERT_TRUE(gSeen.ran);
  EXPECT_EQ(gSeen.screenState, int(SCREEN_ARCHIVE_FILES));
  EXPECT_EQ(gSeen.listed, names({u"in.txt"}));
}

// Entries of folders whose names differ only in case, in a name order that takes turns between
// them, and a folder only named by its files' paths: each file lands in its own folder with its
// size, through the engine and through the built-in reader alike, and the window holds every
// file `unzip -Z1` lists.
TEST_F(ArchiveWindowTest, PutsEachEntryInItsFolderWithItsSize) {
  if (!have("python3") || !have("unzip")) GTEST_SKIP() << "python3 and unzip are needed";
  run(tree.path(), "python3 -c \"import zipfile; z = zipfile.ZipFile('case.zip', 'w'); "
                   "[z.writestr(n, 'x' * k) for n, k in [('Dir/a1.txt', 1), ('dir/b2.txt', 22), "
                   "('Dir/c3.txt', 333), ('deep/er/four.txt', 4444), ('dir/', 0), ('Top.TXT', 5)]]; "
                   "z.close()\"");
  const std::map<std::u16string, QWORD> sizes = {
      {u"\\\\Top.TXT", 5},        {u"Dir\\a1.txt", 1},         {u"Dir\\c3.txt", 333},
      {u"dir\\b2.txt", 22},       {u"deep\\er\\four.txt", 4444},
  };
  std::set<std::u16string> listed;
  for (std::string line; const char c : run(tree.path(), "unzip -Z1 case.zip") + "\n")
    if (c != '\n') {
      line += c;
    } else if (!line.empty()) {
      if (line.back() != '/') {
        std::replace(line.begin(), line.end(), '/', '\\');
        listed.insert((line.find('\\') == std::string::npos ? u"\\\\" : u"") + utf8ToWide(line));
      }
      line.clear();
    }
  for (const bool engine : {true, false}) {
    gSeen = Seen{};
    gArcEngine.status = engine ? 1 : 2;
    open(u"case.zip", {KEY_F12, KEY_ESC});
    ASSERT_TRUE(gSeen.ran) << engine;
    EXPECT_EQ(gSeen.sizes, sizes) << (engine ? "engine" : "built-in reader");
    std::set<std::u16string> held;
    for (const auto& [path, size] : gSeen.sizes) held.insert(path);
    EXPECT_EQ(held, listed) << (engine ? "engine" : "built-in reader");
    EXPECT_EQ(gSeen.files.count(u"deep"), 1u) << "the folder above a file's folder is made";
  }
}

// An entry's date is its year from 1900 on; one the archive holds no date for is January 1st 1900.
TEST_F(ArchiveWindowTest, DatesOfTheEntries) {
  if (!have("7z")) GTEST_SKIP() << "7z is needed";
  run(tree.path(), "printf x > a.txt && touch -d 2011-05-17T12:00:00 a.txt && 7z a dated.7z a.txt >/dev/null && "
                   "7z a -mtm=off undated.7z a.txt >/dev/null");
  const struct {
    const char16_t* archive;
    PACKEDDATE date;
  } cases[] = {{u"dated.7z", PackDate(2011, 5, 17)}, {u"undated.7z", PackDate(1900, 1, 1)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.archive));
    gSeen = Seen{};
    open(c.archive, {KEY_F12, KEY_ESC});
    ASSERT_TRUE(gSeen.ran);
    ASSERT_EQ(1u, gSeen.dates.count(u"a.txt"));
    EXPECT_EQ(c.date, gSeen.dates[u"a.txt"]);
  }
}

// The key bar names the archive and, in brackets, the library that reads it; the built-in readers
// have no name there.
TEST_F(ArchiveWindowTest, TheCaptionNamesTheLibraryThatReadsTheArchive) {
  if (!have("7z") || !have("zip")) GTEST_SKIP() << "7z and zip are needed";
  run(tree.path(), "printf x > a.txt && 7z a flat.7z a.txt >/dev/null && zip -q flat.zip a.txt");
  testing_fs::writeFile(tree / "flat.rar", testing_arc::storedRar());
  InstallArchiveHooks();  // the program's: the key bar asks the archive code for the library
  const struct {
    const char16_t* archive;
    bool engine;
    const char16_t* caption;
  } cases[] = {{u"flat.7z", true, u"flat.7z (7z)"}, {u"flat.zip", true, u"flat.zip (7z)"}, {u"flat.zip", false, u"flat.zip "},
               {u"flat.rar", true, u"flat.rar (7z)"},
               {u"flat.7z", false, u"flat.7z "}};  // without the engine, 7z's own list output
  for (const auto& c : cases) {
    SCOPED_TRACE(wideToUtf8(c.archive) + (c.engine ? " engine" : " built-in"));
    lookInto(c.archive, c.engine);
    ASSERT_TRUE(gSeen.ran);
    EXPECT_EQ(12u, gSeen.messageRow.find(c.caption)) << wideToUtf8(gSeen.messageRow);
    if (!c.engine) { EXPECT_EQ(std::u16string::npos, gSeen.messageRow.find(u"(7z)")) << wideToUtf8(gSeen.messageRow); }
  }
}

// Opened from a pane that shows its files beside a view (autoview), the archive takes the whole
// screen in the left pane; the split screen and the autoview come back when it is left.
TEST_F(ArchiveWindowTest, FromAnAutoviewPaneTheArchiveTakesTheWholeScreen) {
  if (!have("7z")) GTEST_SKIP() << "7z is needed";
  run(tree.path(), "printf x > a.txt && 7z a flat.7z a.txt >/dev/null");
  for (const WORD pane : {0, 1}) {
    SCOPED_TRACE(pane);
    gUi.pane = pane;
    const LONG index = listRoot(u"flat.7z");
    ASSERT_GE(index, 0);
    gUi.split = 1;
    gaUiPane[pane].autoview = 1;
    gSeen = Seen{};
    push({KEY_F12, KEY_ESC});
    OpenArchive(1, 0, index, 0);
    ASSERT_TRUE(gSeen.ran);
    EXPECT_EQ(0, gSeen.pane);
    EXPECT_EQ(0, gSeen.split);
    EXPECT_EQ(0, gSeen.autoview);
    EXPECT_EQ(VIEW_ARCHIVE, gSeen.viewMode);
    EXPECT_EQ(pane, gUi.pane);
    EXPECT_EQ(1, gUi.split);
    EXPECT_EQ(1, gaUiPane[pane].autoview);
    gaUiPane[pane].autoview = 0;
    gUi.split = 0;
    gUi.pane = 0;
    model_test::ResetModel();
  }
}

// Every piece of pane and model state the window changes is as before once it is left, from the
// tree window and from a file window of a folder.
TEST_F(ArchiveWindowTest, LeavesThePanesAndTheModelAsTheyWere) {
  if (!have("7z")) GTEST_SKIP() << "7z is needed";
  run(tree.path(), "mkdir -p src/d/e && printf 1 > src/d/e/x.txt && printf 2 > src/y.txt && "
                   "cd src && 7z a ../t.7z d y.txt >/dev/null");
  const LONG index = listRoot(u"t.7z");
  ASSERT_GE(index, 0);
  gUi.fileDisplay = 3;
  gaSort[gUi.pane].file = SORTREC{SORT_SIZE, 1, 0, 0, 0};
  wcscpy(gaszSpecText[gUi.pane], u"*.txt");
  LayoutFileWindow(-1);
  // The file window Alt+F5 was pressed in: its cursor stays where it was.
  gFile = FILELOOP{};
  gFile.cursor = index;
  wcscpy(gFile.kept, u"W:\\t.7z");
  struct Field {
    const char* name;
    std::function<std::string()> value;
  };
  // Raw fields as hex, so that a difference reads as the bytes that differ.
  auto bytes = [](const void* p, size_t n) {
    std::string out;
    char hex[4];
    for (size_t i = 0; i < n; ++i) {
      std::snprintf(hex, sizeof hex, "%02x", static_cast<const unsigned char*>(p)[i]);
      out += hex;
      if (i % 8 == 7) out += ' ';
    }
    return out;
  };
  const std::vector<Field> fields = {
      {"pdiCurrent", [&] { return bytes(&gView.pdi, sizeof gView.pdi); }},
      {"psiCurrent", [&] { return bytes(&gView.psi, sizeof gView.psi); }},
      {"gpFileList", [&] { return bytes(&gView.list, sizeof gView.list); }},
      {"gFMax", [] { return std::to_string(gView.count); }},
      {"gnViewFiles", [] { return std::to_string(gView.files) + "/" + std::to_string(gView.matching); }},
      {"gScreenState", [] { return std::to_string(int(gScreenState.load())); }},
      {"gfSplit", [] { return std::to_string(gUi.split); }},
      {"gwFileDisplay", [] { return std::to_string(gUi.fileDisplay); }},
      {"gawViewMode", [] { return std::to_string(gaUiPane[0].viewMode) + "," + std::to_string(gaUiPane[1].viewMode); }},
      {"gafTaggedOnly", [] { return std::to_string(gaUiPane[0].taggedOnly) + "," + std::to_string(gaUiPane[1].taggedOnly); }},
      {"gaPane", [&] { return bytes(&gaPane[gUi.pane], sizeof(PANEINFO)); }},
      {"sort records", [&] { return bytes(&gaSort[gUi.pane].file, 5) + bytes(&gaSort[gUi.pane].dir, 5) +
                                    bytes(&gaSort[gUi.pane].pActive, sizeof(void*)); }},
      {"gwPane", [] { return std::to_string(gUi.pane); }},
      {"gafAutoview", [] { return std::to_string(gaUiPane[0].autoview) + "," + std::to_string(gaUiPane[1].autoview); }},
      {"file specification", [] { return wideToUtf8(gaszSpecText[gUi.pane]) + wideToUtf8(gaszSpecLabel[gUi.pane]); }},
      {"volume figures", [&] { return std::to_string(pdi->nFiles) + "/" + std::to_string(pdi->nDirs); }},
      {"gOpenArchive.fWindow", [] { return std::to_string(gOpenArchive.fWindow); }},
      {"gTree", [] { return std::to_string(gTree.offset) + "/" + std::to_string(gTree.bar); }},
      {"gFile", [] { return std::to_string(gFile.cursor) + "/" + std::to_string(gFile.row) + "/" + wideToUtf8(gFile.kept); }},
  };
  std::vector<std::string> before;
  for (const Field& f : fields) before.push_back(f.value());
  const std::vector<std::vector<KEYCODE>> walks = {
      {KEY_ESC},
      {KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_F12, KEY_ESC, KEY_ESC},
      {u's', KEY_ESC, u'q'},
  };
  for (const auto& walk : walks) {
    push(walk);
    OpenArchive(0, 0, index, 0);
    for (size_t i = 0; i < fields.size(); ++i) EXPECT_EQ(fields[i].value(), before[i]) << fields[i].name;
    EXPECT_EQ(gnPendingKeys, 0) << "every key was read by the window, walk of " << walk.size();
    gnPendingKeys = 0;
  }
}

// A 7z whose headers are encrypted asks for the password; a wrong one is told and asked again.
TEST_F(ArchiveWindowTest, AsksThePasswordAgainAfterAWrongOne) {
  if (!have("7z")) GTEST_SKIP() << "7z is needed";
  run(tree.path(), "mkdir -p src && printf secret-text > src/s.txt && cd src && "
                   "7z a -psesame -mhe=on ../locked.7z s.txt >/dev/null");
  std::vector<KEYCODE> keys;
  for (char16_t c : std::u16string(u"wrong")) keys.push_back(c);
  keys.push_back(KEY_ENTER);
  keys.push_back(KEY_ENTER);  // "Incorrect password?"
  for (char16_t c : std::u16string(u"sesame")) keys.push_back(c);
  keys.push_back(KEY_ENTER);
  keys.push_back(KEY_F12);
  keys.push_back(KEY_ESC);
  open(u"locked.7z", keys);
  ASSERT_TRUE(gSeen.ran);
  EXPECT_EQ(gSeen.files[u"\\"], names({u"s.txt"}));
  // Esc at the prompt shows nothing.
  gSeen = Seen{};
  open(u"locked.7z", {KEY_ESC});
  EXPECT_FALSE(gSeen.ran);
  EXPECT_EQ(gOpenArchive.fWindow, 0);
}

// The keys that act on entries, in every list of an archive: the file window of a folder opened
// from the archive's tree (Alt+F5, Enter), the branch and showall lists (b and s in that tree), and
// the one file window of an archive without folders, on a .7z and a .zip. v shows the entry, e
// extracts it to the destination and c does what e does, d deletes it from the archive, and so do
// Ctrl+E, Ctrl+C and Ctrl+D for the tagged entry. Nothing is written anywhere else: the tree
// outside the destination and the archive stays as it was.
TEST_F(ArchiveWindowTest, EveryListOfAnArchiveActsOnTheArchive) {
  if (!have("7z")) GTEST_SKIP() << "7z is needed";
  const std::string guide = "the guide\n";
  std::filesystem::create_directories(tree / "src/docs");
  std::filesystem::create_directories(tree / "flat");
  testing_fs::writeFile(tree / "src/docs/guide.txt", guide);
  testing_fs::writeFile(tree / "src/docs/zeta.txt", "zeta");
  testing_fs::writeFile(tree / "src/readme.txt", "readme");
  testing_fs::writeFile(tree / "flat/guide.txt", guide);
  testing_fs::writeFile(tree / "flat/zeta.txt", "zeta");
  std::filesystem::create_directory(tree / "out");
  // The viewer hands back what it was given to show; d runs the archiver's delete command.
  struct Hooks {
    decltype(gpfnRunExternalViewer) viewer = gpfnRunExternalViewer;
    Hooks() {
      gpfnRunExternalViewer = [](int, int, const WCHAR* path, LONG, int) {
        HostPath host;
        viewed() = path && pathToHost(path, host) == 0 ? testing_fs::readFile(host.path) : "(no file named)";
        return 0;
      };
      SetArchiveDeleteHooks(true);
    }
    ~Hooks() {
      gpfnRunExternalViewer = viewer;
      SetArchiveDeleteHooks(false);
    }
    static std::string& viewed() {
      static std::string text;
      return text;
    }
  } hooks;

  // Everything below the tree but the destination and the archive, with sizes.
  auto others = [&](const std::string& archive) {
    std::map<std::string, uintmax_t> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(tree.path())) {
      const std::string rel = e.path().string().substr(tree.path().size() + 1);
      if (rel == archive || rel.starts_with("out")) continue;
      files[rel] = e.is_regular_file() ? e.file_size() : 0;
    }
    return files;
  };
  struct View {
    const char* what;
    bool folders;                   // made from src (a folder and a file at the top), else from flat
    std::vector<KEYCODE> reach;     // from the archive's first window to the list
    WORD view;
  };
  const View views[] = {
      {"folder window", true, {KEY_DOWN, KEY_ENTER}, VIEW_ARCHIVE},
      {"branch list", true, {KEY_DOWN, u'b'}, VIEW_BRANCH},
      {"showall list", true, {u's'}, VIEW_SHOWALL},
      {"archive without folders", false, {}, VIEW_ARCHIVE},
  };
  enum class Outcome { Viewed, Extracted, Deleted };
  struct Key {
    const char* what;
    std::vector<KEYCODE> keys;
    Outcome outcome;
  };
  const Key keys[] = {
      {"v", {u'v'}, Outcome::Viewed},
      {"e", {u'e', KEY_ENTER, KEY_ENTER}, Outcome::Extracted},  // the name as it is, the destination preset
      {"c", {u'c', KEY_ENTER, KEY_ENTER}, Outcome::Extracted},
      {"d", {u'd', u'y'}, Outcome::Deleted},
      // The tagged forms, on the entry t tagged: to the destination preset (a folder that stood:
      // the replace policy No); deleted without a question for each.
      {"Ctrl+E", {u't', keyCtrlChar(u'E'), KEY_ENTER, u'n'}, Outcome::Extracted},
      {"Ctrl+C", {u't', keyCtrlChar(u'C'), KEY_ENTER, u'n'}, Outcome::Extracted},
      {"Ctrl+D", {u't', keyCtrlChar(u'D'), u'n'}, Outcome::Deleted},
  };
  for (const char* type : {"7z", "zip"})
    for (const View& v : views)
      for (const Key& k : keys) {
        SCOPED_TRACE(std::string(type) + ", " + v.what + ", " + k.what);
        const std::string archive = std::string("case.") + type;
        std::filesystem::remove(tree / archive);
        std::filesystem::remove_all(tree / "out");
        std::filesystem::create_directory(tree / "out");
        run(tree.path(), std::string("cd ") + (v.folders ? "src" : "flat") + " && 7z a -t" + type + " ../" + archive +
                             (v.folders ? " docs readme.txt" : " guide.txt zeta.txt") + " >/dev/null");
        const auto before = others(archive);
        wcscpy(gszLastDestination, u"W:\\out");
        Hooks::viewed().clear();
        gSeen = Seen{};
        std::vector<KEYCODE> walk = v.reach;
        walk.push_back(KEY_F12);
        walk.insert(walk.end(), k.keys.begin(), k.keys.end());
        walk.insert(walk.end(), 6, KEY_ESC);
        open(utf8ToWide(archive), walk);
        gnPendingKeys = 0;
        FreeFileList();
        ASSERT_TRUE(gSeen.ran);
        ASSERT_EQ(gSeen.viewMode, v.view);
        ASSERT_EQ(gSeen.cursorName, u"guide.txt");
        const std::string listed = run(tree.path(), "7z l -ba " + archive);
        switch (k.outcome) {
          case Outcome::Viewed:
            EXPECT_EQ(Hooks::viewed(), guide);
            break;
          case Outcome::Extracted:
            EXPECT_TRUE(testing_fs::exists(tree / "out/guide.txt"));
            if (testing_fs::exists(tree / "out/guide.txt")) {
              EXPECT_EQ(testing_fs::readFile(tree / "out/guide.txt"), guide);
            }
            break;
          case Outcome::Deleted:
            EXPECT_EQ(listed.find("guide.txt"), std::string::npos) << listed;
            EXPECT_NE(listed.find("zeta.txt"), std::string::npos) << listed;
            break;
        }
        if (k.outcome != Outcome::Deleted) {
          EXPECT_NE(listed.find("guide.txt"), std::string::npos) << "the entry stays in the archive";
        }
        EXPECT_EQ(others(archive), before) << "written outside the destination";
      }
}

// An archive that holds one name twice lists both entries; e on either, or Ctrl+E with either
// tagged, writes that entry's bytes, and Ctrl+E with both tagged writes the later one's, tells the
// earlier one as written over and leaves it tagged. The entries differ by their sizes.
TEST_F(ArchiveWindowTest, EachOfTwoEntriesOfOneNameExtractsItsOwnBytes) {
  if (!have("7z") || !have("python3") || !have("tar")) GTEST_SKIP() << "7z, python3 and tar are needed";
  const std::string earlier = "first", later = "second!";
  run(tree.path(), "mkdir -p m && printf " + earlier + " > m/dup.txt && tar cf dup.tar -C m dup.txt && printf " +
                       later + " > m/dup.txt && tar rf dup.tar -C m dup.txt && python3 -W ignore -c \"import zipfile\n"
                       "z = zipfile.ZipFile('dup.zip', 'w')\nz.writestr('dup.txt', '" + earlier +
                       "'); z.writestr('dup.txt', '" + later + "')\nz.close()\"");
  const struct {
    const char* what;
    std::vector<KEYCODE> keys;      // from the cursor on the entry chosen, before F12 looks again
    bool both;                      // both entries tagged: the later one is written
  } kCases[] = {
      {"e", {u'e', KEY_ENTER, KEY_ENTER}, false},
      {"Ctrl+E, one tagged", {u't', KEY_UP, keyCtrlChar(u'E'), KEY_ENTER, u'n'}, false},
      {"Ctrl+E, both tagged", {u't', u't', keyCtrlChar(u'E'), KEY_ENTER, u'n'}, true},
  };
  for (const char* archive : {"dup.tar", "dup.zip"})
    for (const auto& c : kCases)
      for (int row : {0, 1}) {
        SCOPED_TRACE(std::string(archive) + ", " + c.what + ", row " + std::to_string(row));
        if (c.both && row == 1) continue;
        std::filesystem::remove_all(tree / "out");
        std::filesystem::create_directory(tree / "out");
        wcscpy(gszLastDestination, u"W:\\out");
        std::vector<KEYCODE> walk(size_t(row), KEY_DOWN);
        walk.push_back(KEY_F12);
        walk.insert(walk.end(), c.keys.begin(), c.keys.end());
        walk.push_back(KEY_F12);
        walk.insert(walk.end(), 6, KEY_ESC);
        gSeen = Seen{};
        gCommandHooks.macroPrompt = [](int) {
          if (!gSeen.ran) return probe(0);
          const QWORD first = gSeen.cursorSize;
          probe(0);
          gSeen.cursorSize = first;  // the size of the entry chosen
          return 0;
        };
        open(utf8ToWide(archive), walk);
        gCommandHooks.macroPrompt = probe;
        gnPendingKeys = 0;
        FreeFileList();
        ASSERT_TRUE(gSeen.ran);
        const QWORD chosen = c.both ? later.size() : gSeen.cursorSize;
        ASSERT_TRUE(chosen == earlier.size() || chosen == later.size()) << chosen;
        EXPECT_EQ(chosen == earlier.size() ? earlier : later, testing_fs::readFile(tree / "out/dup.txt"));
        if (c.both) {
          EXPECT_EQ(std::multiset<QWORD>{earlier.size()}, gSeen.pending) << "only the entry written is done";
        } else if (c.keys.front() == u't') {
          EXPECT_TRUE(gSeen.pending.empty());
        }
      }
}

// The lists of an archive are built again from the archive's own volume: the re-read key leaves
// them as they are, without an error (no disk holds the archive's folders), and a filter applied
// in them (Ctrl+F, the other recent filter) is counted on the archive's entries.
TEST_F(ArchiveWindowTest, ListsOfAnArchiveAreRebuiltFromTheArchive) {
  if (!have("7z")) GTEST_SKIP() << "7z is needed";
  run(tree.path(), "mkdir -p src/docs && printf g > src/docs/guide.txt && printf z > src/docs/zeta.txt && "
                   "printf r > src/readme.txt && cd src && 7z a ../lists.7z docs readme.txt >/dev/null");
  struct Restore {
    ~Restore() {
      histFreeList(histListOfKind(HIST_FILESPEC));
      CopyPathLimited(gaszSpecText[gUi.pane], u"*.*");
      gafSpecNotAll[gUi.pane] = FALSE;
    }
  } restore;
  struct Case {
    const char* what;
    std::vector<KEYCODE> reach;
    WORD view;
    std::set<std::u16string> all;
  };
  const Case cases[] = {
      {"folder window", {KEY_DOWN, KEY_ENTER}, VIEW_ARCHIVE, names({u"guide.txt", u"zeta.txt"})},
      {"branch list", {KEY_DOWN, u'b'}, VIEW_BRANCH, names({u"guide.txt", u"zeta.txt"})},
      {"showall list", {u's'}, VIEW_SHOWALL, names({u"guide.txt", u"readme.txt", u"zeta.txt"})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool filtered : {false, true}) {
      histFreeList(histListOfKind(HIST_FILESPEC));
      CopyPathLimited(gaszSpecText[gUi.pane], u"*.*");
      gafSpecNotAll[gUi.pane] = FALSE;
      histAddItem(HIST_FILESPEC, u"zeta.*");
      std::vector<KEYCODE> walk = c.reach;
      walk.push_back(filtered ? keyCtrlChar(u'F') : WindowAction::Reread);
      walk.insert(walk.end(), {KEY_F12, KEY_ESC, KEY_ESC, KEY_ESC});
      gSeen = Seen{};
      testing::internal::CaptureStdout();  // without a console an error is written out
      open(u"lists.7z", walk);
      const std::string errors = testing::internal::GetCapturedStdout();
      gnPendingKeys = 0;
      FreeFileList();
      ASSERT_TRUE(gSeen.ran);
      EXPECT_EQ(gSeen.viewMode, c.view) << "filtered " << filtered;
      EXPECT_EQ(gSeen.listed, filtered ? names({u"zeta.txt"}) : c.all) << "filtered " << filtered;
      EXPECT_EQ(errors, "") << "filtered " << filtered;
    }
  }
}

// A redraw of the whole screen (the terminal changed its size) in a list of an archive on a split
// screen draws that list again in place; the pane-switch keys with which a disk's window opens
// both panes anew are no keys of an archive's lists.
TEST_F(ArchiveWindowTest, ARedrawOnASplitScreenDrawsTheArchivesListAgain) {
  if (!have("7z")) GTEST_SKIP() << "7z is needed";
  run(tree.path(), "mkdir -p src/docs && printf g > src/docs/guide.txt && printf r > src/readme.txt && "
                   "cd src && 7z a ../split.7z docs readme.txt >/dev/null");
  struct Split {
    Split() {
      gUi.split = 1;
      LayoutFileWindow(-1);
    }
    ~Split() {
      gUi.split = 0;
      LayoutFileWindow(-1);
    }
  } split;
  // The first F12 blanks the screen, the second looks for the list's entries on it.
  static int calls;
  static bool drawn;
  calls = 0;
  drawn = false;
  gCommandHooks.macroPrompt = [](int) {
    if (calls++ == 0) {
      conClearBox(0, 0, WORD(gnRows - 1), WORD(gnCols - 1), gAttrNormal);
      return 0;
    }
    for (WORD r = 0; r < gnRows && !drawn; ++r) drawn = rowText(r).find(u"guide") != std::u16string::npos;
    gSeen.viewMode = gaUiPane[gUi.pane].viewMode;
    return 0;
  };
  gSeen = Seen{};
  open(u"split.7z", {u's', KEY_F12, KEY_REDRAW, KEY_F12, KEY_ESC, KEY_ESC, KEY_ESC});
  gnPendingKeys = 0;
  FreeFileList();
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(gSeen.viewMode, VIEW_SHOWALL);
  EXPECT_TRUE(drawn) << "the showall list is not drawn again";
}

// A gzip-compressed tar opens as the tar inside it; a second gzip around it is not unwrapped.
TEST_F(ArchiveWindowTest, UnwrapsOneLevelOfCompressedTar) {
  if (!have("7z") || !have("gzip") || !have("tar")) GTEST_SKIP() << "7z, gzip and tar are needed";
  run(tree.path(), "mkdir -p src && printf 1 > src/one.txt && printf 2 > src/two.txt && "
                   "tar cf t.tar -C src one.txt two.txt && gzip -c t.tar > t.tar.gz && gzip -c t.tar.gz > t.tar.gz.gz");
  struct Case {
    const char16_t* archive;
    std::set<std::u16string> root;
  };
  const Case cases[] = {
      {u"t.tar.gz", names({u"one.txt", u"two.txt"})},
      {u"t.tar.gz.gz", names({u"t.tar.gz"})},
  };
  for (const Case& c : cases) {
    gSeen = Seen{};
    open(c.archive, {KEY_F12, KEY_ESC});
    ASSERT_TRUE(gSeen.ran) << wideToUtf8(c.archive);
    EXPECT_EQ(gSeen.files[u"\\"], c.root) << wideToUtf8(c.archive);
  }
  // No unwrapped tar is left in the run's folder.
  EXPECT_TRUE(std::filesystem::is_empty(tree / "run"));
}

// The abort flag around the unwrapping of a compressed tar, each report of the engine drawn (and
// Esc looked for) before it goes on: a flag an earlier Esc left raised does not stop it, and the
// tar inside opens; Esc while it runs opens nothing and leaves the flag down for the next command.
// No unwrapped tar is left in the run's folder either way.
TEST_F(ArchiveWindowTest, TheAbortFlagAroundUnwrappingACompressedTar) {
  if (!have("7z") || !have("gzip") || !have("tar")) GTEST_SKIP() << "7z, gzip and tar are needed";
  run(tree.path(), "mkdir -p src && printf 1 > src/one.txt && printf 2 > src/two.txt && "
                   "tar cf t.tar -C src one.txt two.txt && gzip -c t.tar > t.tar.gz");
  struct Case {
    const char* what;
    int raisedBefore;
    bool escWhileUnwrapping;
    bool opens;
  };
  const Case cases[] = {
      {"raised by an earlier Esc", 1, false, true},
      {"Esc while unwrapping", 0, true, false},
  };
  kbdOpenInput(1);
  gfEngineProgressLockstep = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FlushConsoleInputBuffer(ghConIn);
    gSeen = Seen{};
    const LONG index = listRoot(u"t.tar.gz");
    ASSERT_GE(index, 0);
    push({KEY_F12, KEY_ESC});
    gfAbort = c.raisedBefore;
    if (c.escWhileUnwrapping) queueKeyDown(VK_ESCAPE, 0x1B);
    OpenArchive(0, 0, index, 0);
    gnPendingKeys = 0;  // the window's keys, left when it did not open
    EXPECT_EQ(c.opens, gSeen.ran);
    if (c.opens) {
      EXPECT_EQ(gSeen.files[u"\\"], names({u"one.txt", u"two.txt"}));
    }
    EXPECT_EQ(0, gfAbort.load());
    EXPECT_TRUE(std::filesystem::is_empty(tree / "run"));
  }
  gfEngineProgressLockstep = false;
  FlushConsoleInputBuffer(ghConIn);
  ghConIn = nullptr;
}

// With the engine refused, the shipped definitions list the archives through their programs.
TEST_F(ArchiveWindowTest, ListsThroughTheShippedArchiversWithoutTheEngine) {
  struct Case {
    const char* program;
    const char* file;
    std::string content;
    const char* make;
    std::set<std::u16string> root;
  };
  const Case cases[] = {
      {"lha", "x.lzh", testing_arc::storedLzh(), nullptr, {}},
      {"unrar", "x.rar", testing_arc::storedRar(), nullptr, {}},
      // The archive's path reaches the program as one argument, whatever its characters.
      {"cabextract", "x $(y);&'q.cab", "", "printf c > c.txt && gcab -c x.cab c.txt && mv x.cab \"x \\$(y);&'q.cab\"",
       names({u"c.txt"})},
  };
  gArcEngine.status = 2;
  for (const Case& c : cases) {
    if (!have(c.program) || (c.make && !have("gcab"))) {
      ADD_FAILURE() << c.program << " is missing (scripts/deps.sh installs it)";
      continue;
    }
    if (c.make)
      run(tree.path(), std::string(c.make) + " >/dev/null");
    else
      testing_fs::writeFile(tree / c.file, c.content);
    gSeen = Seen{};
    const std::u16string name = utf8ToWide(c.file);
    open(name, {KEY_F12, KEY_ESC, KEY_ESC});
    ASSERT_TRUE(gSeen.ran) << c.file;
    EXPECT_FALSE(gSeen.files.empty()) << c.file;
    if (!c.root.empty()) {
      EXPECT_EQ(gSeen.files[u"\\"], c.root) << c.file;
    }
    EXPECT_FALSE(testing_fs::exists(tree / "run/QDR.$$$")) << "the list output is removed";
  }
}

// A remote archive is read through a working copy; a change made while its window is open goes
// back to the remote drive, and when that fails the copy stays and its path is shown.
TEST_F(ArchiveWindowTest, WritesAChangedWorkingCopyBackOrKeepsIt) {
  if (!have("zip")) GTEST_SKIP() << "zip is needed";
  testing_fs::TempTree server;
  run(server.path(), "printf a > a.txt && printf b > b.txt && zip -q r.zip a.txt && zip -q changed.zip a.txt b.txt");
  const std::string changed = testing_fs::readFile(server / "changed.zip");
  std::filesystem::remove(server / "changed.zip");
  testing_fs::TestServer srv{server.path()};
  ASSERT_EQ(0u, testing_fs::mountTestServer('R', &srv));
  struct Case {
    const char* name;
    DWORD failUpload;
    bool writtenBack;
  };
  const Case cases[] = {{"written back", 0, true}, {"upload fails", ERROR_ACCESS_DENIED, false}};
  const std::string original = testing_fs::readFile(server / "r.zip");
  for (const Case& c : cases) {
    testing_fs::writeFile(server / "r.zip", original);
    const LONG index = listRoot(u"r.zip", u'R');
    ASSERT_GE(index, 0);
    // The probe changes the working copy the window reads.
    static std::string replacement;
    replacement = changed;
    gCommandHooks.macroPrompt = [](int) {
      HostPath host;
      if (pathToHost(gOpenArchive.szPath, host) == 0) testing_fs::writeFile(host.path, replacement + "\n");
      return 0;
    };
    srv.failUpload = c.failUpload;
    push({KEY_F12, KEY_ESC, KEY_ESC, KEY_ENTER});
    testing::internal::CaptureStdout();  // without a console the messages are written out
    OpenArchive(0, 0, index, 0);
    const std::u16string message = utf8ToWide(testing::internal::GetCapturedStdout());
    srv.failUpload = 0;
    const std::string now = testing_fs::readFile(server / "r.zip");
    if (c.writtenBack) {
      EXPECT_EQ(now, changed + "\n") << c.name;
    } else {
      EXPECT_EQ(now, original) << c.name;
      // The message names the kept copy, which holds the change.
      EXPECT_NE(message.find(u"kept in W:\\run\\Open\\"), std::u16string::npos) << wideToUtf8(message);
      std::string kept;
      for (const auto& e : std::filesystem::recursive_directory_iterator(tree / "run/Open"))
        if (e.path().filename() == "r.zip") kept = e.path();
      ASSERT_FALSE(kept.empty()) << "no working copy is left";
      std::string shown = kept.substr(tree.path().size() + 1);
      std::replace(shown.begin(), shown.end(), '/', '\\');
      EXPECT_NE(message.find(utf8ToWide(shown)), std::u16string::npos) << wideToUtf8(message);
      EXPECT_EQ(testing_fs::readFile(kept), changed + "\n") << wideToUtf8(message);
    }
    FreeFileList();
    gnPendingKeys = 0;
  }
  rdrvUnmount('R');
}

// d (or Ctrl+D on the tagged files) taking the last file of an archive asks whether the emptied
// archive file goes too: Y deletes it and leaves the window, N keeps it. While another file stays
// in the archive nothing is asked.
TEST_F(ArchiveWindowTest, DeletingTheLastFileOffersToDeleteTheEmptyArchive) {
  if (!have("7z")) GTEST_SKIP() << "7z is needed";
  SetArchiveDeleteHooks(true);
  const struct {
    const char* what;
    const char* files;
    std::vector<KEYCODE> keys;  // the delete and the answers to its questions
    bool archiveStays;
  } cases[] = {
      {"yes: the archive goes", "a.txt", {u'd', u'y', u'y'}, false},
      {"no: the emptied archive stays", "a.txt", {u'd', u'y', u'n'}, true},
      {"a file left: nothing asked", "a.txt b.txt", {u'd', u'y'}, true},
      {"the tagged files, yes", "a.txt", {u't', keyCtrlChar(u'D'), u'n', u'y'}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(tree / "one.zip");
    run(tree.path(), std::string("printf a > a.txt && printf b > b.txt && 7z a -tzip one.zip ") + c.files +
                         " >/dev/null && rm a.txt b.txt");
    std::vector<KEYCODE> keys = c.keys;
    keys.insert(keys.end(), 4, KEY_ESC);
    open(u"one.zip", keys);
    gnPendingKeys = 0;
    FreeFileList();
    EXPECT_EQ(c.archiveStays, testing_fs::exists(tree / "one.zip"));
    if (c.archiveStays) { EXPECT_EQ("", run(tree.path(), "7z l -ba one.zip | grep a.txt || true")); }
  }
  SetArchiveDeleteHooks(false);
}

// d in the window of a remote archive deletes the entry from the working copy through the
// definition's delete command, and the changed archive goes back to the remote drive on leaving.
TEST_F(ArchiveWindowTest, DeleteInARemoteArchiveIsWrittenBack) {
  if (!have("zip") || !have("unzip") || !have("7z")) GTEST_SKIP() << "zip, unzip and 7z are needed";
  testing_fs::TempTree server;
  run(server.path(), "printf a > a.txt && printf b > b.txt && zip -q r.zip a.txt b.txt && rm a.txt b.txt");
  testing_fs::TestServer srv{server.path()};
  ASSERT_EQ(0u, testing_fs::mountTestServer('R', &srv));
  SetArchiveDeleteHooks(true);
  const LONG index = listRoot(u"r.zip", u'R');
  ASSERT_GE(index, 0);
  // a.txt is the first entry: d, Yes, then F12 looks at the window and Esc leaves it.
  push({u'd', u'y', KEY_F12, KEY_ESC, KEY_ESC});
  OpenArchive(0, 0, index, 0);
  gnPendingKeys = 0;
  std::set<std::u16string> shown;  // the deleted entry's slot stays in its folder, marked
  for (const std::u16string& name : gSeen.files[u"\\"])
    if (name[0] != u'\uFFFF') shown.insert(name);
  EXPECT_EQ((std::set<std::u16string>{u"b.txt"}), shown);
  EXPECT_EQ("b.txt\n", run(server.path(), "unzip -Z1 r.zip"));
  SetArchiveDeleteHooks(false);
  FreeFileList();
  rdrvUnmount('R');
}


// An archiver that removes the archive it emptied (arj does) leaves no file to ask about: the
// window is left at once, and the keys after d and Yes stay unread.
TEST_F(ArchiveWindowTest, AnArchiveItsArchiverRemovedIsNotAskedAbout) {
  if (!have("arj")) GTEST_SKIP() << "arj is needed";
  SetArchiveDeleteHooks(true);
  run(tree.path(), "printf x > only.txt && arj a one.arj only.txt >/dev/null && rm only.txt");
  const LONG index = listRoot(u"one.arj");
  ASSERT_GE(index, 0);
  push({u'd', u'y', KEY_ESC, KEY_ESC});
  OpenArchive(0, 0, index, 0);
  EXPECT_EQ(2, gnPendingKeys);
  gnPendingKeys = 0;
  FreeFileList();
  EXPECT_FALSE(testing_fs::exists(tree / "one.arj"));
  SetArchiveDeleteHooks(false);
}

// d on the last file of an archive asks "Delete empty Archive file?": Yes deletes the archive file
// and leaves the window, No keeps the empty archive.
TEST_F(ArchiveWindowTest, DeletingTheLastFileOffersToDeleteTheArchive) {
  if (!have("7z")) GTEST_SKIP() << "7z is needed";
  SetArchiveDeleteHooks(true);
  const struct {
    KEYCODE answer;
    bool archiveStays;
  } kCases[] = {{u'y', false}, {u'n', true}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.archiveStays ? "No" : "Yes");
    run(tree.path(), "rm -f one.7z && printf x > only.txt && 7z a one.7z only.txt >/dev/null && rm only.txt");
    const LONG index = listRoot(u"one.7z");
    ASSERT_GE(index, 0);
    push({u'd', u'y', c.answer, KEY_ESC, KEY_ESC});
    OpenArchive(0, 0, index, 0);
    gnPendingKeys = 0;
    FreeFileList();
    EXPECT_EQ(c.archiveStays, testing_fs::exists(tree / "one.7z"));
  }
  SetArchiveDeleteHooks(false);
}

}  // namespace
