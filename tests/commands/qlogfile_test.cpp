// Saved volume files: round trips of a synthetic model (tree, files, long names, tags, panes,
// settings), merging, hand-assembled files of the older forms, and damaged files that must leave
// the logged volumes as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <filesystem>

#include "../core/model_support.h"
#include "commands/dirhistory.h"
#include "commands/filterprompt.h"
#include "commands/qlogdialog.h"
#include "common/bookmarks.h"
#include "common/temptree.h"
#include "core/histfile.h"
#include "core/logging.h"
#include "commands/qlogfile.h"
#include "settings/options.h"
#include "views/views_support.h"
#include "windows/quit.h"
#include "windows/startup.h"
#include "windows/treeloop.h"
#include "core/filespec.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "ui/history.h"
#include "platform/wstr.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

using model_test::AddTestDir;
using model_test::AddTestVolume;
using model_test::FileSpec;
using model_test::ModelIsConsistent;
using model_test::SetTestFiles;
using model_test::TagTestFile;

std::string describe(DISKINFO* pdi) {
  std::string out;
  for (SUBDIRINFO* n : model_test::AllNodes(pdi)) {
    std::u16string line = n->pszFullName;
    out += std::string(line.begin(), line.end()) + " L" + std::to_string(n->wLevel) + " r" +
           std::to_string(n->bFilesRead) + " s" + std::to_string(n->fShown) + " n" + std::to_string(n->nFiles) +
           " c" + std::to_string(n->anFileCursor[0]) + "\n";
    for (const FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f) {
      WCHAR name[256];
      int len = GetEntryDisplayName(name, f);
      std::u16string w(name, size_t(len));
      out += "  ";
      for (char16_t c : w) out += c < 128 ? char(c) : '?';
      out += " #" + std::to_string(f->dwOrdinal) + " " + std::to_string(f->qwSize) + " p" +
             std::to_string(f->abPaneFlags[0]) + "/" + std::to_string(f->abPaneFlags[1]) + " w" +
             std::to_string(f->stWritten.dwDate) + " c" + std::to_string(f->stCreated.dwDate) + "\n";
    }
  }
  return out;
}

// A node of any logged volume by its path.
SUBDIRINFO* findNode(const char16_t* path) {
  DISKINFO* keep = gView.pdi;
  gView.pdi = FindVolumeByLetter(path[0]);
  SUBDIRINFO* node = gView.pdi ? FindNodeByPath(path, nullptr, 1) : nullptr;
  gView.pdi = keep;
  return node;
}

// Where two byte images first differ, for a readable failure.
::testing::AssertionResult sameBytes(const std::vector<BYTE>& a, const std::vector<BYTE>& b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return ::testing::AssertionFailure() << "first difference at " << i << ": " << int(a[i]) << " vs " << int(b[i]);
  if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
  return ::testing::AssertionSuccess();
}

// Reads a file's bytes through the reader of files, handed out at most `piece` bytes at a time.
QlogRead decodeInPieces(const std::vector<BYTE>& bytes, int fLoad, size_t piece, LONG* pNodes = nullptr) {
  size_t at = 0;
  QlogReadFn read = [&](BYTE* to, size_t room) {
    size_t n = std::min({room, piece, bytes.size() - at});
    std::memcpy(to, bytes.data() + at, n);
    at += n;
    return n;
  };
  return DecodeQlog(bytes.size(), read, fLoad, pNodes);
}

class QlogTest : public ::testing::Test {
 protected:
  QlogTest() { model_test::ResetModel(); }
  ~QlogTest() override { model_test::ResetModel(); }

  // Two volumes: C: with a small tree, tagged files, a long name and a deleted entry, and D:.
  void buildModel() {
    histTogglesFromText("", 0);  // the toggles a fresh start has
    DISKINFO* d = AddTestVolume('D');
    SetTestFiles(AddTestDir(d->psiRoot, u"data"), {{u"one.bin", 10}, {u"two.bin", 20}});
    DISKINFO* c = AddTestVolume('C');
    SUBDIRINFO* src = AddTestDir(c->psiRoot, u"src");
    SUBDIRINFO* deep = AddTestDir(src, u"deep folder name");
    AddTestDir(deep, u"leaf", false);
    AddTestDir(c->psiRoot, u"Zeta");
    SetTestFiles(src, {{u"main.cpp", 1200, 0x5A21}, {u"Quarterly report.xlsx", 77}, {u"readme", 3}});
    SetTestFiles(deep, {{u"a.b.c", 5}, {u"\u00e9t\u00e9.txt", 6}});
    TagTestFile(&src->pFiles[0], 0);
    TagTestFile(&src->pFiles[1], 1);
    src->anFileCursor[0] = 2;
    src->pFiles[2].stCreated.dwDate = 0x1234;
    c->psiRoot->pFiles = nullptr;
    gView.pdi = c;
    gView.psi = src;
    wcscpy(gaPane[0].szPath, src->pszFullName);
    gaPane[0].pdiShown = c;
    gaPane[0].psiShown = src;
    gaSort[0].file = SORTREC{SORT_SIZE, 0, 1, 0, 2};
    gaSort[3].dir = SORTREC{SORT_DATE, 1, 0, 1, 1};
    gUi.fileDisplay = 3;
    // A logged volume remembers each pane's directory; a loader fills an empty one from the bar.
    for (DISKINFO* v : {c, d})
      for (int p = 0; p < 2; ++p) wcscpy(v->szSavedPathname[p], v->psiRoot->pszFullName);
    RecountAllVolumes();
  }

  static std::vector<BYTE> save() { return EncodeQlog(); }
};

TEST_F(QlogTest, RoundTripGivesTheSameModelAndTheSameBytes) {
  buildModel();
  std::string before[2] = {describe(FindVolumeByLetter(u'C')), describe(FindVolumeByLetter(u'D'))};
  std::vector<BYTE> bytes = save();
  ASSERT_GT(bytes.size(), QLOG_MIN_BYTES);
  model_test::ResetModel();

  LONG nodes = 0;
  ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1, &nodes));
  ASSERT_EQ(2, gnDisks);
  DISKINFO* c = FindVolumeByLetter(u'C');
  DISKINFO* d = FindVolumeByLetter(u'D');
  ASSERT_TRUE(c && d);
  EXPECT_EQ(5, nodes);  // the current volume's directories come last
  EXPECT_EQ(c, gView.pdi);
  EXPECT_TRUE(ModelIsConsistent(c));
  EXPECT_TRUE(ModelIsConsistent(d));
  EXPECT_EQ(before[0], describe(c));
  EXPECT_EQ(before[1], describe(d));
  EXPECT_EQ(1, c->anTagFiles[0]);
  EXPECT_EQ(1200u, c->aqwTagBytes[0]);
  EXPECT_EQ(std::u16string(u"C:\\src"), std::u16string(gaPane[0].psiShown->pszFullName));
  EXPECT_EQ((SORTREC{SORT_SIZE, 0, 1, 0, 2}), gaSort[0].file);
  EXPECT_EQ((SORTREC{SORT_DATE, 1, 0, 1, 1}), gaSort[3].dir);
  EXPECT_EQ(3, gUi.fileDisplay);
  EXPECT_TRUE(sameBytes(bytes, save()));
}

// A loaded folder's names (read into its array's block) stay with their entries when the array
// is sorted, an entry renamed and the array grown, and come back from the file saved after that.
TEST_F(QlogTest, LoadedNamesSurviveASortARenameAndGrowthAndComeBackSaved) {
  buildModel();
  std::vector<BYTE> bytes = save();
  model_test::ResetModel();
  ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1, nullptr));
  SUBDIRINFO* src = findNode(u"C:\\src");
  ASSERT_TRUE(src && src->pFiles);
  const size_t n = FileArraySlots(src->pFiles);
  ASSERT_EQ(3u, n);
  SortFileEntries(src->pFiles, n, SORTREC{SORT_NAME, 0, 1, 0, 0}, SORTREC{SORT_NAME, 0, 1, 0, 0});
  EXPECT_EQ((std::vector<std::u16string>{u"readme", u"Quarterly report.xlsx", u"main.cpp"}), model_test::FileNames(src));
  EXPECT_EQ(1, SetEntryName(u"readme, now with a long name", &src->pFiles[0]));
  src->pFiles = GrowFileArray(src->pFiles, n + 2);
  SortFileEntries(src->pFiles, n, SORTREC{SORT_SIZE, 0, 0, 0, 0}, SORTREC{SORT_SIZE, 0, 0, 0, 0});
  const std::vector<std::u16string> expected = {u"readme, now with a long name", u"Quarterly report.xlsx", u"main.cpp"};
  EXPECT_EQ(expected, model_test::FileNames(src));
  std::string before = describe(FindVolumeByLetter(u'C'));
  bytes = save();
  model_test::ResetModel();
  ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1, nullptr));
  EXPECT_EQ(before, describe(FindVolumeByLetter(u'C')));
  EXPECT_EQ(expected, model_test::FileNames(findNode(u"C:\\src")));
}

// Every field of each file of a folder, the three stamps whole (date and time words).
std::vector<std::string> fileFields(const SUBDIRINFO* dir) {
  std::vector<std::string> out;
  for (const FILEINFO* f = dir->pFiles; f && f->szShortName[0]; ++f) {
    WCHAR name[MAX_NAME_CHARS + 1];
    int len = GetEntryDisplayName(name, f);
    std::string line;
    for (int k = 0; k < len; ++k) line += name[k] < 128 ? char(name[k]) : '?';
    char text[160];
    auto stamp = [](const PACKEDSTAMP& s) { return (unsigned long long)s.dwDate << 32 | s.dwTime; };
    std::snprintf(text, sizeof text, " #%x %llx a%x p%x/%x c%llx w%llx x%llx", unsigned(f->dwOrdinal),
                  (unsigned long long)f->qwSize, unsigned(f->wAttrib), unsigned(f->abPaneFlags[0]),
                  unsigned(f->abPaneFlags[1]), stamp(f->stCreated), stamp(f->stWritten), stamp(f->stAccessed));
    out.push_back(line + text);
  }
  return out;
}

// File records whose sizes, attributes, ordinals and stamps lie at the ends of their ranges, one
// of them with a name that fills the inline field whole, come back from a saved file field for
// field, and the file saved again is the same.
TEST_F(QlogTest, FileFieldsAtTheEndsOfTheirRangesComeBack) {
  buildModel();
  SUBDIRINFO* data = findNode(u"D:\\data");
  SetTestFiles(data, {{u"abcdefgh.txt", ~QWORD(0), 0, 0xFFEF},
                      {u"a name longer than the inline field.txt", 0, 0, 0},
                      {u"Quarterly r\u25BA", QWORD(1) << 32, 0, FILE_ATTRIBUTE_READONLY},
                      {u"z", 1, 0, FILE_ATTRIBUTE_ARCHIVE}});
  const auto& stamps = model_test::kStampsAtTheEnds;
  const DWORD ordinals[] = {0xFFFFFFFFu, 0x00410041u, 1, 0x10000u};
  for (size_t i = 0; i < 4; ++i) {
    FILEINFO& f = data->pFiles[i];
    f.dwOrdinal = ordinals[i];
    f.stCreated = stamps[i % 5];
    f.stWritten = stamps[(i + 1) % 5];
    f.stAccessed = stamps[(i + 4) % 5];
    f.abPaneFlags[1] = PF_KEEP;
  }
  RecountAllVolumes();
  const std::vector<std::string> before = fileFields(data);
  ASSERT_EQ(4u, before.size());
  EXPECT_EQ(0u, before[0].find("abcdefgh.txt #ffffffff ")) << before[0];
  std::vector<BYTE> bytes = save();
  model_test::ResetModel();
  ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1));
  EXPECT_EQ(before, fileFields(findNode(u"D:\\data")));
  EXPECT_TRUE(sameBytes(bytes, save()));
}

// The folder mark of an entry's attributes follows where its record lies: a file record that
// carries it and a folder record without it (a damaged or foreign file) load as a file and a
// folder, whose names and filter matches read as those of their kind.
TEST_F(QlogTest, AFolderMarkFollowsTheRecordsKind) {
  buildModel();
  SUBDIRINFO* data = findNode(u"D:\\data");
  SetTestFiles(data, {{u"one.bin", 10, 0, 0xA5A1}, {u"two.bin", 20}});
  data->wAttrib = 0x5A30;
  std::vector<BYTE> bytes = save();
  // Each attribute word stands once in the image: the file's gains the mark, the folder's loses it.
  auto flip = [&bytes](std::initializer_list<BYTE> word, BYTE low) {
    auto at = std::search(bytes.begin(), bytes.end(), word.begin(), word.end());
    ASSERT_NE(bytes.end(), at);
    ASSERT_EQ(bytes.end(), std::search(at + 1, bytes.end(), word.begin(), word.end()));
    *at = low;
  };
  flip({0xA1, 0xA5}, 0xB1);
  flip({0x30, 0x5A}, 0x20);
  for (size_t piece : {size_t(7), bytes.size()}) {
    SCOPED_TRACE(piece);
    model_test::ResetModel();
    ASSERT_EQ(QlogRead::Restored, decodeInPieces(bytes, 1, piece));
    data = findNode(u"D:\\data");
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0x5A30, data->wAttrib);
    EXPECT_EQ(0xA5A1, data->pFiles[0].wAttrib);
    EXPECT_NE(std::string::npos, describe(FindVolumeByLetter(u'D')).find("  one.bin #"));
    gView.pdi = FindVolumeByLetter(u'D');
    gView.psi = data;
    ASSERT_EQ(1, PromptFilter(u"one.*", -1, 1));
    RecountAllVolumes();
    EXPECT_EQ(1, data->anMatchFiles[0]);
  }
}

// The file reader keeps only a window of the file: pieces that end anywhere (inside records,
// names and the trailer) give the same model as the whole image.
TEST_F(QlogTest, FileReadInPiecesGivesTheSameModel) {
  buildModel();
  std::string before[2] = {describe(FindVolumeByLetter(u'C')), describe(FindVolumeByLetter(u'D'))};
  std::vector<BYTE> bytes = save();
  for (size_t piece : {size_t(1), size_t(3), size_t(71), size_t(4096), bytes.size()}) {
    SCOPED_TRACE(piece);
    model_test::ResetModel();
    LONG nodes = 0;
    ASSERT_EQ(QlogRead::Restored, decodeInPieces(bytes, 1, piece, &nodes));
    EXPECT_EQ(5, nodes);
    EXPECT_EQ(before[0], describe(FindVolumeByLetter(u'C')));
    EXPECT_EQ(before[1], describe(FindVolumeByLetter(u'D')));
    EXPECT_TRUE(ModelIsConsistent(FindVolumeByLetter(u'C')));
    EXPECT_TRUE(sameBytes(bytes, save()));
  }
}

// A folder of more than 65,535 files: each ordinal comes back whole (its high half is kept in
// the record's spare bytes, 0 below 65,536, so smaller folders are stored as before), and a file
// that kept only the low halves still gives every entry an ordinal of its own.
TEST_F(QlogTest, FolderOfMoreThan65535FilesKeepsDistinctOrdinals) {
  constexpr DWORD kFiles = 70000;
  histTogglesFromText("", 0);
  DISKINFO* c = AddTestVolume('C');
  SUBDIRINFO* big = AddTestDir(c->psiRoot, u"big");
  std::vector<FileSpec> specs(kFiles);
  for (DWORD i = 0; i < kFiles; ++i) {
    std::string digits = std::to_string(i);
    specs[i].name = u"F" + std::u16string(digits.begin(), digits.end()) + u".DAT";
  }
  SetTestFiles(big, specs);
  // Sorted arrays hold their ordinals (the listing's order) in any order: a fixed shuffle.
  for (DWORD i = 0; i < kFiles; ++i) big->pFiles[i].dwOrdinal = (i * 7919u) % kFiles + 1;
  std::vector<DWORD> ordinals(kFiles);
  for (DWORD i = 0; i < kFiles; ++i) ordinals[i] = big->pFiles[i].dwOrdinal;
  gView.pdi = c;
  gView.psi = big;
  for (int p = 0; p < 2; ++p) wcscpy(c->szSavedPathname[p], big->pszFullName);
  RecountAllVolumes();
  std::vector<BYTE> bytes = save();

  auto loadedOrdinals = [&](const std::vector<BYTE>& image) {
    model_test::ResetModel();
    std::vector<DWORD> got;
    if (DecodeQlog(image, 1) != QlogRead::Restored) return got;
    SUBDIRINFO* node = findNode(u"C:\\big");
    for (const FILEINFO* f = node ? node->pFiles : nullptr; f && f->szShortName[0]; ++f) got.push_back(f->dwOrdinal);
    return got;
  };
  EXPECT_EQ(ordinals, loadedOrdinals(bytes));
  EXPECT_TRUE(sameBytes(bytes, save()));

  // The same file as a writer of 16-bit ordinals left it: the high halves are 0.
  std::vector<BYTE> older = bytes;
  std::u16string line = u"big\n";  // the folder's name line (the last of the lines ending so)
  auto it = std::find_end(older.begin(), older.end(), reinterpret_cast<const BYTE*>(line.data()),
                          reinterpret_cast<const BYTE*>(line.data() + line.size()));
  ASSERT_NE(older.end(), it);
  size_t record = size_t(it - older.begin()) + line.size() * 2;
  for (DWORD i = 0; i < kFiles; ++i, record += 72 + 2) {  // inline names: each line is its line feed
    ASSERT_EQ(WORD(ordinals[i]), older[record] | older[record + 1] << 8);
    older[record + 42] = older[record + 43] = 0;
  }
  std::vector<DWORD> widened = loadedOrdinals(older);
  ASSERT_EQ(kFiles, widened.size());
  std::vector<bool> seen(kFiles + 1);
  for (DWORD i = 0; i < kFiles; ++i) {
    DWORD o = widened[i];
    ASSERT_TRUE(o >= 1 && o <= kFiles && !seen[o]) << "entry " << i << " ordinal " << o;
    seen[o] = true;
    EXPECT_EQ(WORD(ordinals[i]), WORD(o));
    // A low half that only one entry holds names that entry exactly.
    if (WORD(ordinals[i]) > kFiles - 65536) { EXPECT_EQ(ordinals[i], o); }
  }
}

TEST_F(QlogTest, DirectoryOfNFilesIsWrittenWithTheTerminatorAndComesBackWithN) {
  buildModel();
  SUBDIRINFO* deep = findNode(u"C:\\src\\deep folder name");
  ASSERT_TRUE(deep);
  std::vector<BYTE> bytes = save();
  // The record of the directory: the count after level and name width is n + 1.
  std::u16string name = u"deep folder name\n";
  auto it = std::search(bytes.begin(), bytes.end(), reinterpret_cast<const BYTE*>(name.data()),
                        reinterpret_cast<const BYTE*>(name.data() + name.size()));
  ASSERT_NE(bytes.end(), it);
  DWORD count;
  std::memcpy(&count, &*(it - 72 + 4), 4);
  EXPECT_EQ(3u, count);
  model_test::ResetModel();
  ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1));
  deep = findNode(u"C:\\src\\deep folder name");
  ASSERT_TRUE(deep);
  EXPECT_EQ(2, deep->nFiles);
  EXPECT_EQ(2u, FileArraySlots(deep->pFiles));
}

TEST_F(QlogTest, SplitScreenKeepsBothPanesAndTheCurrentOne) {
  buildModel();
  gUi.split = 1;
  DISKINFO* d = FindVolumeByLetter(u'D');
  wcscpy(gaPane[1].szPath, u"D:\\data");
  gaPane[1].pdiShown = d;
  gaPane[1].psiShown = findNode(u"D:\\data");
  d->anViewKey[1] = 0x1065;  // showall, tagged-only
  RecountAllVolumes();  // pane 1's figures are kept in split screen
  std::vector<BYTE> bytes = save();
  model_test::ResetModel();
  ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1));
  EXPECT_TRUE(gUi.split);
  ASSERT_TRUE(gaPane[1].psiShown);
  EXPECT_EQ(std::u16string(u"D:\\data"), std::u16string(gaPane[1].psiShown->pszFullName));
  EXPECT_EQ(VIEW_SHOWALL, gaUiPane[1].viewMode);
  EXPECT_EQ(1, gaPane[1].fWindowSuspended);
  EXPECT_TRUE(sameBytes(bytes, save()));
}

TEST_F(QlogTest, MergeReplacesTheSavedLetterAndKeepsTheOthers) {
  buildModel();
  std::vector<BYTE> bytes = save();
  std::string savedC = describe(FindVolumeByLetter(u'C'));
  model_test::ResetModel();
  DISKINFO* c = AddTestVolume('C');
  AddTestDir(c->psiRoot, u"other");
  DISKINFO* e = AddTestVolume('E');
  AddTestDir(e->psiRoot, u"keep");
  gaSort[0].file = SORTREC{SORT_NAME, 0, 0, 0, 0};
  ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 0));
  EXPECT_EQ(3, gnDisks);
  EXPECT_EQ(savedC, describe(FindVolumeByLetter(u'C')));
  EXPECT_TRUE(findNode(u"E:\\keep"));
  EXPECT_FALSE(findNode(u"C:\\other"));
  EXPECT_EQ((SORTREC{SORT_NAME, 0, 0, 0, 0}), gaSort[0].file);  // settings stay on a merge
  for (char letter : {'C', 'D', 'E'}) EXPECT_TRUE(ModelIsConsistent(FindVolumeByLetter(letter)));
}

TEST_F(QlogTest, ViewKeysFollowTheTreeLoop) {
  const std::pair<LONG, WORD> cases[] = {
      {KEY_ENTER, VIEW_DIRECTORY}, {0x1060, VIEW_DIRECTORY}, {0x1061, VIEW_DIRECTORY}, {'b', VIEW_BRANCH},
      {0x1062, VIEW_BRANCH},       {0x1063, VIEW_BRANCH},    {0x1064, VIEW_SHOWALL},   {0x1065, VIEW_SHOWALL},
      {'g', VIEW_GLOBAL},          {0x1066, VIEW_GLOBAL},    {0x1067, VIEW_GLOBAL},    {0, 0},
  };
  for (auto [key, view] : cases) EXPECT_EQ(view, QlogViewOfKey(key)) << std::hex << key;
}

// A key read from a file is run as a pane's first key: only the keys of the windows the tree
// loop remembers (tagged or not) come back; any other key becomes 0.
TEST_F(QlogTest, OnlyWindowKeysAreTakenAsViewKeys) {
  const std::pair<LONG, LONG> cases[] = {
      {KEY_ENTER, KEY_ENTER},   {KEY_CTRL_ENTER, KEY_CTRL_ENTER}, {0x1061, 0x1061},
      {'b', 'b'},               {keyCtrlChar(u'S'), keyCtrlChar(u'S')}, {0x1067, 0x1067},
      {0x1069, 0},  // the silent delete
      {0x1035, 0},  // the quit request
      {'q', 0},     {KEY_ESC, 0}, {0x7FFFFFFF, 0}, {-1, 0},
  };
  for (auto [key, kept] : cases) {
    SCOPED_TRACE(key);
    model_test::ResetModel();
    buildModel();
    for (int p = 0; p < 2; ++p) FindVolumeByLetter(u'C')->anViewKey[p] = key;
    std::vector<BYTE> bytes = save();
    model_test::ResetModel();
    ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1));
    DISKINFO* c = FindVolumeByLetter(u'C');
    EXPECT_EQ(kept, c->anViewKey[0]);
    EXPECT_EQ(kept, c->anViewKey[1]);
  }
}

// Each pane's first shown line and bar row (and the browse dialog's) come back held to the
// tree: C: shows the root and three directories, lines 0 to 3.
TEST_F(QlogTest, BarsAndFirstLinesAreHeldToTheTree) {
  struct Case {
    LONG offset;
    WORD bar;
    LONG keptOffset;
    WORD keptBar;
  };
  const Case cases[] = {
      {0x7FFFFFFF, 0, 3, 0}, {0x7FFFFFFF, 2, 1, 2}, {-5, 2, 0, 2},
      {1, 0xFFFF, 0, 3},     {1, 2, 1, 2},          {LONG(0x80000000), 0xFFFF, 0, 3},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.offset) + " " + std::to_string(k.bar));
    model_test::ResetModel();
    buildModel();
    DISKINFO* c = FindVolumeByLetter(u'C');
    for (int p = 0; p < 2; ++p) {
      c->Offset[p] = k.offset;
      c->yBar[p] = k.bar;
      c->szSavedPathname[p][0] = 0;  // filled from the bar's row on loading
    }
    c->nBrowseOffset = k.offset;
    c->wBrowseBar = k.bar;
    std::vector<BYTE> bytes = save();
    model_test::ResetModel();
    ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1));
    c = FindVolumeByLetter(u'C');
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(k.keptOffset, c->Offset[p]);
      EXPECT_EQ(k.keptBar, c->yBar[p]);
    }
    EXPECT_EQ(k.keptOffset, c->nBrowseOffset);
    EXPECT_EQ(k.keptBar, c->wBrowseBar);
  }
}

// A folder's remembered file cursor names one of its entries (by ordinal) and its first shown
// entry lies in its list; anything else a file holds there starts over at the top.
TEST_F(QlogTest, FileCursorsAndFirstShownEntriesAreHeldToTheFolder) {
  struct Case {
    LONG cursor, first;
    LONG keptCursor, keptFirst;
  };
  const Case cases[] = {
      {2, 1, 2, 1},       {3, 2, 3, 2},   {0x7FFFFFFF, 0x7FFFFFFF, 0, 0}, {-1, -5, 0, 0},
      {4, 3, 0, 0},       {LONG(0x80000000), LONG(0x80000000), 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.cursor) + " " + std::to_string(k.first));
    model_test::ResetModel();
    buildModel();
    SUBDIRINFO* src = findNode(u"C:\\src");
    SUBDIRINFO* zeta = findNode(u"C:\\Zeta");
    ASSERT_TRUE(src && zeta);
    for (int p = 0; p < 2; ++p) {
      src->anFileCursor[p] = zeta->anFileCursor[p] = k.cursor;
      src->anFileFirstShown[p] = zeta->anFileFirstShown[p] = k.first;
    }
    std::vector<BYTE> bytes = save();
    model_test::ResetModel();
    ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1));
    src = findNode(u"C:\\src");
    zeta = findNode(u"C:\\Zeta");
    ASSERT_TRUE(src && zeta);
    for (int p = 0; p < 2; ++p) {
      EXPECT_EQ(k.keptCursor, src->anFileCursor[p]);
      EXPECT_EQ(k.keptFirst, src->anFileFirstShown[p]);
      EXPECT_EQ(0, zeta->anFileCursor[p]) << "a folder without files has no cursor";
      EXPECT_EQ(0, zeta->anFileFirstShown[p]);
    }
  }
}

// ---- Damaged files ----

// Offsets in a saved file of the model above, found from its parts.
struct Damage {
  const char* what;
  void (*apply)(std::vector<BYTE>&);
  QlogRead expected;
};

size_t firstDirRecord(const std::vector<BYTE>& b) {
  // After the fixed head, four lines, the flag bytes, the pane lines and the volume blocks.
  size_t at = 138;
  auto skipLine = [&] {
    while (!(b[at] == '\n' && b[at + 1] == 0)) at += 2;
    at += 2;
  };
  skipLine();
  skipLine();
  at += 4;
  skipLine();
  skipLine();
  size_t volumes = b[at];
  return at + 1 + volumes * DISKINFO_STORED_BYTES;
}

const Damage kDamages[] = {
    {"too short", [](std::vector<BYTE>& b) { b.resize(1500); }, QlogRead::Invalid},
    {"no end marker", [](std::vector<BYTE>& b) { b.back() = 'X'; }, QlogRead::Invalid},
    {"wrong magic", [](std::vector<BYTE>& b) { b[0] = 'X'; }, QlogRead::Invalid},
    {"future version", [](std::vector<BYTE>& b) { b[2] = 'G'; }, QlogRead::Invalid},
    {"cut in the middle",
     [](std::vector<BYTE>& b) {
       b.resize(b.size() / 2);
       b.push_back('Q');
       b.push_back('V');
     },
     QlogRead::Damaged},
    {"volume count past the end", [](std::vector<BYTE>& b) { b[firstDirRecord(b) - 2 * DISKINFO_STORED_BYTES - 1] = 200; },
     QlogRead::Damaged},
    {"level out of order", [](std::vector<BYTE>& b) {
       size_t at = firstDirRecord(b);
       // The second record of the first section (D:'s "data", level 1) jumps to level 3.
       at += 72 + 8;  // root record and its line "D:\"
       b[at] = 3;
     },
     QlogRead::Damaged},
    {"file count past the end", [](std::vector<BYTE>& b) {
       size_t at = firstDirRecord(b) + 72 + 8;
       b[at + 4] = 0xFF;
       b[at + 5] = 0xFF;
       b[at + 6] = 0xFF;
     },
     QlogRead::Damaged},
    {"root of a volume without a block", [](std::vector<BYTE>& b) { b[firstDirRecord(b) + 72] = 'Q'; },
     QlogRead::Damaged},
    {"terminator missing", [](std::vector<BYTE>& b) {
       size_t at = firstDirRecord(b) + 72 + 8;
       b[at + 4] = 2;  // "data" holds two files and its terminator: claim two records only
     },
     QlogRead::Damaged},
};

TEST_F(QlogTest, DamagedFilesAreRefusedAndTheRingStaysAsItWas) {
  for (const Damage& d : kDamages) {
    SCOPED_TRACE(d.what);
    model_test::ResetModel();
    buildModel();
    std::vector<BYTE> bytes = save();
    d.apply(bytes);
    model_test::ResetModel();
    DISKINFO* e = AddTestVolume('E');
    AddTestDir(e->psiRoot, u"stays");
    std::string before = describe(e);
    size_t storeBefore = ModelStoreBytes();
    EXPECT_EQ(d.expected, DecodeQlog(bytes, 1));
    EXPECT_EQ(1, gnDisks);
    EXPECT_EQ(before, describe(e));
    EXPECT_EQ(storeBefore, ModelStoreBytes());
    // Read from a file in pieces (its end marker is met only at the end).
    EXPECT_NE(QlogRead::Restored, decodeInPieces(bytes, 1, 5));
    EXPECT_EQ(1, gnDisks);
    EXPECT_EQ(before, describe(e));
    EXPECT_EQ(storeBefore, ModelStoreBytes());
  }
}

// ---- Arrays built by several threads ----

// A tree of many folders (nested three deep, long and inline names, tags, a few empty folders)
// large enough that its arrays are handed to the building threads in many batches.
class QlogThreadsTest : public QlogTest {
 protected:
  ~QlogThreadsTest() override { gnQlogBuilders = 0; }

  void buildManyFolders() {
    histTogglesFromText("", 0);
    DISKINFO* c = AddTestVolume('C');
    DWORD ordinal = 0;
    for (int a = 0; a < 12; ++a) {
      SUBDIRINFO* top = AddTestDir(c->psiRoot, u"top" + number(a));
      for (int b = 0; b < 30; ++b) {
        SUBDIRINFO* mid = AddTestDir(top, u"Middle folder " + number(b));
        SUBDIRINFO* leaf = AddTestDir(mid, u"x" + number(b));
        for (SUBDIRINFO* dir : {mid, leaf}) {
          int files = (a * 31 + b * 17) % 97;  // 0 to 96
          std::vector<FileSpec> specs(static_cast<size_t>(files));
          for (int i = 0; i < files; ++i) {
            specs[size_t(i)].name = i % 3 ? u"F" + number(i) + u".DAT" : u"A rather long name " + number(i) + u".text";
            specs[size_t(i)].size = QWORD(++ordinal) * 13;
            specs[size_t(i)].written = PACKEDDATE(ordinal);
            if (i % 7 == 0) specs[size_t(i)].paneFlags[0] = PF_TAGGED;
          }
          SetTestFiles(dir, specs);
        }
      }
    }
    gView.pdi = c;
    gView.psi = c->psiRoot;
    for (int p = 0; p < 2; ++p) wcscpy(c->szSavedPathname[p], c->psiRoot->pszFullName);
    RecountAllVolumes();
  }

  static std::u16string number(int i) {
    std::string digits = std::to_string(i);
    return std::u16string(digits.begin(), digits.end());
  }

  // With every number of threads, whole and in pieces, `bytes` is refused: the logged volume
  // stays and every block made is given back.
  void expectRefusedLeavingTheRing(const std::vector<BYTE>& bytes) {
    for (int threads : {-1, 2, 8}) {
      SCOPED_TRACE("threads " + std::to_string(threads));
      model_test::ResetModel();
      DISKINFO* e = AddTestVolume('E');
      AddTestDir(e->psiRoot, u"stays");
      std::string before = describe(e);
      size_t storeBefore = ModelStoreBytes();
      gnQlogBuilders = threads;
      EXPECT_EQ(QlogRead::Damaged, DecodeQlog(bytes, 1));
      EXPECT_EQ(QlogRead::Damaged, decodeInPieces(bytes, 1, 4096));
      EXPECT_EQ(1, gnDisks);
      EXPECT_EQ(before, describe(e));
      EXPECT_EQ(storeBefore, ModelStoreBytes());
    }
  }
};

// Whatever the number of threads, and whether the file comes whole or in pieces, the model (with
// its figures) and the bytes it saves again are those of a load on the reading thread alone.
TEST_F(QlogThreadsTest, ThreadsGiveTheModelOfASingleThreadedLoad) {
  buildManyFolders();
  std::vector<BYTE> bytes = save();
  model_test::ResetModel();
  gnQlogBuilders = -1;
  ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1));
  DISKINFO* c = FindVolumeByLetter(u'C');
  std::string single = describe(c);
  LONG figures[3] = {c->nFiles, c->anTagFiles[0], c->nNodes};
  std::vector<BYTE> again = save();
  EXPECT_TRUE(sameBytes(bytes, again));
  for (int threads : {2, 3, 8}) {
    for (size_t piece : {size_t(7), size_t(65536), bytes.size()}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, pieces of " + std::to_string(piece));
      model_test::ResetModel();
      gnQlogBuilders = threads;
      ASSERT_EQ(QlogRead::Restored, piece == bytes.size() ? DecodeQlog(bytes, 1) : decodeInPieces(bytes, 1, piece));
      c = FindVolumeByLetter(u'C');
      EXPECT_TRUE(ModelIsConsistent(c));
      EXPECT_EQ(single, describe(c));
      EXPECT_EQ(figures[0], c->nFiles);
      EXPECT_EQ(figures[1], c->anTagFiles[0]);
      EXPECT_EQ(figures[2], c->nNodes);
      EXPECT_TRUE(sameBytes(again, save()));
    }
  }
}

// A file damaged in a folder that comes after many good ones (whose arrays the threads have
// built by then) is refused: the logged volume stays and every block made is given back.
TEST_F(QlogThreadsTest, FileDamagedLateIsRefusedAndEverythingBuiltIsFreed) {
  buildManyFolders();
  std::vector<BYTE> good = save();
  // Cut at nine tenths, and the last folder's level out of order.
  std::vector<BYTE> cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() * 9 / 10));
  cut.push_back('Q');
  cut.push_back('V');
  std::vector<BYTE> level = good;
  std::u16string line = u"x29\n";
  auto it = std::find_end(level.begin(), level.end(), reinterpret_cast<const BYTE*>(line.data()),
                          reinterpret_cast<const BYTE*>(line.data() + line.size()));
  ASSERT_NE(level.end(), it);
  *(it - 72) = 9;
  for (const std::vector<BYTE>* bytes : {&cut, &level}) expectRefusedLeavingTheRing(*bytes);
}

// The file records of the first folder whose first file has a long name "A rather long name 0.text"
// and lies past `from`: where each record begins, its terminating record last.
std::vector<size_t> folderRecords(const std::vector<BYTE>& b, size_t from) {
  std::u16string line = u"A rather long name 0.text\n";
  auto bytes = reinterpret_cast<const BYTE*>(line.data());
  auto it = std::search(b.begin() + std::ptrdiff_t(from), b.end(), bytes, bytes + line.size() * 2);
  std::vector<size_t> records;
  if (it == b.end()) return records;
  for (size_t at = size_t(it - b.begin()) - 72;;) {
    records.push_back(at);
    bool terminator = b[at + 2] == 0 && b[at + 3] == 0;
    at += 72;
    while (!(b[at] == '\n' && b[at + 1] == 0)) at += 2;
    at += 2;
    if (terminator) return records;
  }
}

// A record that may not stand where it is, in a folder past the middle of a big file (checked by
// whichever thread builds that folder's array while more batches follow), refuses the file: the
// logged volume stays and every block made is given back.
TEST_F(QlogThreadsTest, RecordOutOfPlaceDeepInABigFileIsRefused) {
  buildManyFolders();
  std::vector<BYTE> good = save();
  std::vector<size_t> records = folderRecords(good, good.size() / 2);
  ASSERT_GE(records.size(), 3u);
  struct Case {
    const char* what;
    size_t record;  // index among the folder's records
    BYTE shortName;  // the first byte of its short name
  };
  const Case cases[] = {
      {"terminator before the last record", 1, 0},
      {"terminator first", 0, 0},
      {"last record named", records.size() - 1, 'Z'},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bytes = good;
    size_t at = records[c.record];
    bytes[at + 2] = c.shortName;
    bytes[at + 3] = 0;
    SCOPED_TRACE(c.what);
    expectRefusedLeavingTheRing(bytes);
  }
}

TEST_F(QlogTest, LongLinesAndNamesAreRefused) {
  buildModel();
  // A filter text past the line limit: the line is written as it is and refused on reading.
  std::u16string longText(QLOG_LINE_LIMIT + 1, u'a');
  wcscpy(gaszSpecText[0], std::u16string(1024, u'a').c_str());
  std::vector<BYTE> bytes = save();
  EXPECT_EQ(QlogRead::Restored, DecodeQlog(bytes, 0));
  // Grow the first line by one character.
  bytes.insert(bytes.begin() + 138, {'a', 0});
  model_test::ResetModel();
  EXPECT_EQ(QlogRead::Damaged, DecodeQlog(bytes, 1));
  EXPECT_EQ(0, gnDisks);
}

// Where the UTF-16 text first lies in a file image.
size_t findText(const std::vector<BYTE>& bytes, std::u16string_view text) {
  const BYTE* t = reinterpret_cast<const BYTE*>(text.data());
  auto at = std::search(bytes.begin(), bytes.end(), t, t + text.size() * sizeof(char16_t));
  return at == bytes.end() ? std::string::npos : size_t(at - bytes.begin());
}

// A long name is what counts: an inline field that disagrees with it is written anew from it.
// Names pass MAX_NAME_CHARS nowhere: a longer one makes the file damaged.
TEST_F(QlogTest, LongNamesDecideTheInlineFieldAndHaveALimit) {
  buildModel();
  const std::u16string longest(MAX_NAME_CHARS, u'n');
  SetTestFiles(findNode(u"D:\\data"), {{u"one.bin", 10}, {longest.c_str(), 20}, {u"hello world ", 30}});
  RecountAllVolumes();
  std::vector<BYTE> bytes = save();
  size_t inl = findText(bytes, u"Quarterly r\u25BA");
  ASSERT_NE(std::string::npos, inl);
  const std::u16string other = u"Zzzzzzzzzzz\u25BA";
  std::memcpy(bytes.data() + inl, other.data(), other.size() * sizeof(char16_t));
  model_test::ResetModel();
  ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1));
  const FILEINFO* files = findNode(u"C:\\src")->pFiles;
  WCHAR name[MAX_NAME_CHARS + 1];
  std::vector<std::u16string> shown;
  for (const FILEINFO* f = files; f->szShortName[0]; ++f) shown.emplace_back(name, size_t(GetEntryDisplayName(name, f)));
  EXPECT_EQ((std::vector<std::u16string>{u"main.cpp", u"Quarterly report.xlsx", u"readme"}), shown);
  EXPECT_EQ(u"Quarterly r\u25BA", std::u16string(InlineName(&files[1])));
  shown.clear();
  for (const FILEINFO* f = findNode(u"D:\\data")->pFiles; f->szShortName[0]; ++f)
    shown.emplace_back(name, size_t(GetEntryDisplayName(name, f)));
  EXPECT_EQ((std::vector<std::u16string>{u"one.bin", longest, u"hello world "}), shown);

  model_test::ResetModel();
  buildModel();
  SetTestFiles(findNode(u"D:\\data"), {{longest.c_str(), 20}});
  bytes = save();
  size_t line = findText(bytes, longest);
  ASSERT_NE(std::string::npos, line);
  bytes.insert(bytes.begin() + std::ptrdiff_t(line), {'n', 0});
  model_test::ResetModel();
  EXPECT_EQ(QlogRead::Damaged, DecodeQlog(bytes, 1));
  EXPECT_EQ(0, gnDisks);
}

// Names may hold a line feed: written escaped (no line ends inside a line), they come back as
// they were, in directory names, long and inline file names, the pane paths and the remembered
// positions, and save to the same bytes again.
TEST_F(QlogTest, NamesWithLineFeedsComeBack) {
  DirHistory(3, 0, nullptr);
  buildModel();
  DISKINFO* c = FindVolumeByLetter(u'C');
  SUBDIRINFO* odd = AddTestDir(c->psiRoot, u"two\nlines");
  SetTestFiles(odd, {{u"a\nb", 1}, {u"a rather long\nname.txt", 2}, {u"\n", 3}});
  wcscpy(gaPane[0].szPath, odd->pszFullName);
  gaPane[0].psiShown = odd;
  gView.psi = odd;
  gaUiPane[0].viewMode = VIEW_SHOWALL;
  RememberedFilesB(0, u"C:\\", u"C:\\two\nlines\\a\nb");
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  RecountAllVolumes();
  std::string before = describe(c);
  std::vector<BYTE> bytes = save();
  RememberedFilesB(2, nullptr, nullptr);
  EXPECT_EQ(std::string::npos, findText(bytes, u"two\nlines")) << "no line feed inside a line";
  model_test::ResetModel();
  ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1));
  c = FindVolumeByLetter(u'C');
  EXPECT_EQ(before, describe(c));
  EXPECT_TRUE(ModelIsConsistent(c));
  ASSERT_TRUE(gaPane[0].psiShown);
  EXPECT_EQ(u"C:\\two\nlines", std::u16string(gaPane[0].psiShown->pszFullName));
  gaUiPane[0].viewMode = VIEW_SHOWALL;
  const WCHAR* remembered = RememberedFilesB(1, u"C:\\", nullptr);
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  ASSERT_TRUE(remembered);
  EXPECT_EQ(u"C:\\two\nlines\\a\nb", std::u16string(remembered));
  EXPECT_TRUE(sameBytes(bytes, save()));
  RememberedFilesB(2, nullptr, nullptr);
}

// A surrogate that is not half of a pair makes the file damaged, in a directory's name line and
// in a file's long-name line; pairs, the escaped line feed and the units that stand for a name's
// bytes that are not UTF-8 (U+DC80 to U+DCFF) are names the model holds.
TEST_F(QlogTest, LoneSurrogatesInNameLinesDamageTheFile) {
  struct Case {
    std::u16string units;  // put in place of the marker "#?"
    QlogRead expected;
  };
  const Case cases[] = {
      {u"\xD800x", QlogRead::Damaged}, {u"x\xDBFF", QlogRead::Damaged},     {u"\xDC00x", QlogRead::Damaged},
      {u"\xDFFFx", QlogRead::Damaged}, {u"\xDC7Fx", QlogRead::Damaged},     {u"\xDD0Ax", QlogRead::Damaged},
      {u"\xD83D\xDE00", QlogRead::Restored}, {u"\xDC80\xDCFF", QlogRead::Restored}, {u"x\xDC0A", QlogRead::Restored},
  };
  for (const char16_t* where : {u"folder #? name", u"Long file name #?.txt"}) {
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(where[0] == u'f' ? "directory " : "file ") + std::to_string(k.units[0]));
      model_test::ResetModel();
      buildModel();
      SUBDIRINFO* dir = AddTestDir(FindVolumeByLetter(u'D')->psiRoot, where[0] == u'f' ? where : u"plain");
      if (where[0] != u'f') SetTestFiles(dir, {{where, 1}});
      RecountAllVolumes();
      std::vector<BYTE> bytes = save();
      size_t at = findText(bytes, u"#?");
      ASSERT_NE(std::string::npos, at);
      std::memcpy(bytes.data() + at, k.units.data(), 4);
      model_test::ResetModel();
      DISKINFO* e = AddTestVolume('E');
      EXPECT_EQ(k.expected, DecodeQlog(bytes, 1));
      EXPECT_EQ(k.expected == QlogRead::Restored ? 2 : 1, gnDisks);  // a load replaces E:
      if (k.expected == QlogRead::Damaged) {
        EXPECT_EQ(e, gpdiFirst);
      }
    }
  }
}

// ---- Older forms, assembled by hand ----

class Builder {
 public:
  Builder& u8(BYTE v) { return raw(&v, 1); }
  Builder& u16(WORD v) { return raw(&v, 2); }
  Builder& u32(DWORD v) { return raw(&v, 4); }
  Builder& u64(QWORD v) { return raw(&v, 8); }
  Builder& raw(const void* p, size_t n) {
    auto* c = static_cast<const BYTE*>(p);
    b.insert(b.end(), c, c + n);
    return *this;
  }
  Builder& zeros(size_t n) {
    b.insert(b.end(), n, 0);
    return *this;
  }
  Builder& text8(const char* s) { return raw(s, std::strlen(s)); }
  Builder& line8(const char* s) { return text8(s).u8('\n'); }
  Builder& line16(std::u16string_view s) {
    raw(s.data(), s.size() * 2);
    return u16('\n');
  }
  std::vector<BYTE> b;
};

// A 1,500-byte volume block of the oldest forms for letter C: serial, label and the saved path.
void oldVolume(Builder& f) {
  size_t start = f.b.size();
  f.zeros(1500);
  BYTE* v = f.b.data() + start;
  v[0] = 'C';
  DWORD serial = 0xABCD1234;
  std::memcpy(v + 8, &serial, 4);
  std::memcpy(v + 12, "LABEL", 5);
  std::memcpy(v + 268, "NTFS", 4);
  v[537] = 3;
  std::memcpy(v + 676, "C:\\dir", 6);
}

// Versions '7'/'8' and '9'/'A': UTF-8 lines, 48-byte directory and 40-byte file records.
std::vector<BYTE> oldFile(BYTE version) {
  Builder f;
  f.text8("QV").u8(version).u8(0).zeros(4).u8(2).u8(0);
  if (version >= '9') f.zeros(64);
  f.zeros(64);  // toggles
  f.line8("*.*").line8("").zeros(4);
  f.u8('+').line8("C:\\dir").u8('+').line8("");
  f.u8(1);
  oldVolume(f);
  // Root, then "dir" with one file.
  f.u16(0).u16(14).u32(0).u64(0).zeros(48 - 16);
  f.line8("C:\\");
  f.u16(1).u16(14).u32(2).u64(9).u8(0).u8(1).u8(1).u8(0).u16(0x10).zeros(48 - 22);
  f.line8("dir");
  Builder rec;
  rec.u16(1).text8("NOTE    .TXT").zeros(2).u64(9).u16(0x20).zeros(2).u32(0x5821);
  rec.u32((10u << 27) | (30u << 21) | 7u).u8(1).u8(0).zeros(2);
  f.raw(rec.b.data(), rec.b.size()).line8("long note name.txt");
  f.zeros(40).line8("");
  f.text8("QV").text8("C:\\dir|C:\\|").u8('\n');
  while (f.b.size() <= 1500) f.u8(0);  // an old file of one tiny volume is padded in this test only
  return f.b;
}

TEST_F(QlogTest, OldestFormsLoad) {
  for (BYTE version : {BYTE('7'), BYTE('A')}) {
    SCOPED_TRACE(version);
    model_test::ResetModel();
    std::vector<BYTE> bytes = oldFile(version);
    ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1));
    DISKINFO* c = FindVolumeByLetter(u'C');
    ASSERT_TRUE(c);
    EXPECT_EQ(0xABCD1234u, c->dwSerial);
    EXPECT_STREQ("LABEL", c->szLabel);
    SUBDIRINFO* dir = findNode(u"C:\\dir");
    ASSERT_TRUE(dir);
    ASSERT_EQ(1, dir->nFiles);
    WCHAR name[256];
    GetEntryDisplayName(name, &dir->pFiles[0]);
    EXPECT_EQ(std::u16string(u"long note name.txt"), std::u16string(name));
    EXPECT_EQ((10u << 27) | (30u << 21) | (7u << 15), dir->pFiles[0].stWritten.dwTime);
    EXPECT_EQ(1, c->anTagFiles[0]);
    EXPECT_TRUE(ModelIsConsistent(c));
  }
}

// Versions 'B' to 'E': UTF-16 lines, 3,380-byte volume blocks.
std::vector<BYTE> midFile(BYTE version) {
  Builder f;
  f.text8("QV").u8(version).u8(0).u8(SORT_SIZE).zeros(3).u8(1).u8(0);
  Builder a;
  a.zeros(64);
  a.b[20] = SORT_DATE;  // directory sort record 0 (read from 'D')
  a.b[40] = 2;          // fifth byte of file sort record 0 (read from 'E')
  f.raw(a.b.data(), 64);
  f.zeros(64);
  f.line16(u"*.txt").line16(u"").zeros(4);
  f.line16(u" C:\\d").line16(u"+");
  f.u8(1);
  size_t start = f.b.size();
  f.zeros(3380);
  f.b[start] = 'C';
  size_t dirBytes = version >= 'C' ? 72 : 48, fileBytes = version == 'B' ? 56 : 72;
  auto dir = [&](WORD level, DWORD count, std::u16string_view name) {
    Builder r;
    r.u16(level).u16(14).u32(count).u64(0).u8(1).u8(1).u8(count ? 1 : 0).u8(0).u16(0x10).zeros(2);
    r.zeros(20).u8(0).u8(0).zeros(2);
    r.u32(0x1111).u32(0).u32(0x2222).u32(0).u32(0x3333).u32(0);
    f.raw(r.b.data(), dirBytes).line16(name);
  };
  auto file = [&](std::u16string_view shortName, QWORD size, std::u16string_view longName) {
    Builder r;
    WCHAR name[15] = {};
    std::memcpy(name, shortName.data(), shortName.size() * 2);
    r.u16(1).raw(name, 30).u64(size).u16(0).zeros(2).u32(0x4444).u32(0).u8(0).u8(0).zeros(2);
    r.u32(0x5555).u32(0).u32(0x6666).u32(0);
    f.raw(r.b.data(), fileBytes).line16(longName);
  };
  dir(0, 0, u"C:\\");
  dir(1, 2, u"d");
  file(u"a       .txt", 5, u"");
  file(u"", 0, u"");
  f.text8("QV").text8("QV\n");  // the trailer; no bookmarks: "QV" and a line feed at once
  if (version >= 'D') f.line16(u"").line16(u"").u16(0).u16(0).text8("QV");
  return f.b;
}

TEST_F(QlogTest, MiddleFormsLoad) {
  for (BYTE version : {BYTE('B'), BYTE('C'), BYTE('D'), BYTE('E')}) {
    SCOPED_TRACE(version);
    model_test::ResetModel();
    ASSERT_EQ(QlogRead::Restored, DecodeQlog(midFile(version), 1));
    SUBDIRINFO* d = findNode(u"C:\\d");
    ASSERT_TRUE(d);
    ASSERT_EQ(1, d->nFiles);
    EXPECT_EQ(5u, d->pFiles[0].qwSize);
    EXPECT_EQ(version >= 'C' ? 0x1111u : 0u, d->stCreated.dwDate);
    EXPECT_EQ(version >= 'C' ? 0x5555u : 0u, d->pFiles[0].stCreated.dwDate);
    EXPECT_EQ(0x4444u, d->pFiles[0].stWritten.dwDate);
    EXPECT_EQ(SORT_SIZE, gaSort[0].file.bCriterion);
    EXPECT_EQ(version >= 'D' ? SORT_DATE : SORT_NAME, gaSort[0].dir.bCriterion);
    EXPECT_EQ(version >= 'E' ? 2 : 0, gaSort[0].file.bStampKind);
    EXPECT_TRUE(ModelIsConsistent(d->pdi));
  }
}

}  // namespace

namespace {

class QlogTrailerTest : public QlogTest {
 protected:
  FreshBookmarks bookmarks_;
};

// Paths whose characters hold the byte 0x0A (U+010A, U+0A41) must not end the history section.
TEST_F(QlogTrailerTest, BookmarksAndRememberedPositionsComeBack) {
  buildModel();
  const std::u16string odd = u"C:\\\u010A\u0A41dir";
  DirHistory(0, 0, u"C:\\src");
  DirHistory(0, 0, odd.c_str());
  gaUiPane[0].viewMode = VIEW_SHOWALL;
  RememberedFilesB(0, u"C:\\", u"C:\\src\\main.cpp");
  gaUiPane[0].viewMode = VIEW_BRANCH;
  RememberedFilesA(0, u"C:\\src", u"C:\\src\\deep folder name");
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  std::vector<BYTE> bytes = save();
  DirHistory(3, 0, nullptr);
  RememberedFilesA(2, nullptr, nullptr);
  RememberedFilesB(2, nullptr, nullptr);
  model_test::ResetModel();
  ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1));
  ASSERT_EQ(2, gnDirHistory);
  EXPECT_EQ(std::u16string(u"C:\\src"), std::u16string(gaszDirHistory[0]));
  EXPECT_EQ(odd, std::u16string(gaszDirHistory[1]));
  gaUiPane[0].viewMode = VIEW_SHOWALL;
  const WCHAR* file = RememberedFilesB(1, u"C:\\other", nullptr);
  ASSERT_TRUE(file);
  EXPECT_EQ(std::u16string(u"C:\\src\\main.cpp"), std::u16string(file));
  gaUiPane[0].viewMode = VIEW_BRANCH;
  const WCHAR* entry = RememberedFilesA(1, u"C:\\src", nullptr);
  ASSERT_TRUE(entry);
  EXPECT_EQ(std::u16string(u"C:\\src\\deep folder name"), std::u16string(entry));
  gaUiPane[0].viewMode = VIEW_DIRECTORY;
  EXPECT_TRUE(sameBytes(bytes, save()));
}

TEST_F(QlogTrailerTest, BookmarksLongerThanAReaderTakesLeaveOutTheOldestAndSaySo) {
  buildModel();
  for (int i = 0; i < 10; ++i) DirHistory(0, 0, (u"C:\\" + std::u16string(200, char16_t(u'a' + i))).c_str());
  bool cut = false;
  std::vector<BYTE> bytes = EncodeQlog(&cut);
  EXPECT_TRUE(cut);
  DirHistory(3, 0, nullptr);
  model_test::ResetModel();
  ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1));
  ASSERT_EQ(5, gnDirHistory);  // five paths of 203 characters and a bar fit in 1,024
  EXPECT_EQ(u'j', gaszDirHistory[4][3]);
}

}  // namespace

namespace {

// A tree logged from disk, with a filter, tags and split screen, comes back the same and saves
// to the same bytes again.
class QlogDiskTest : public QlogTest {
 protected:
  QlogDiskTest() : map_("T=" + tree.path()) {
    for (const char* d : {"docs", "docs/old", "src"}) mkdir((tree / d).c_str(), 0755);
    for (const char* f : {"docs/a.txt", "docs/b.md", "docs/old/c.txt", "src/main.cpp", "top.txt"})
      testing_fs::writeFile(tree / f, f);
  }
  testing_fs::TempTree tree;

 private:
  testing_fs::DriveMap map_;
};

TEST_F(QlogDiskTest, LoggedTreeWithFilterTagsAndSplitScreenRoundTrips) {
  histTogglesFromText("", 0);
  InitFileSpecSlots();
  gwLogMethod = 2;  // the whole disk with its files, whatever a test before left
  DISKINFO* pdi = nullptr;
  ASSERT_EQ(0, AddVolume(u'T', 1, &pdi, 1));
  ASSERT_EQ(1, LogVolume(0));
  ASSERT_EQ(1, PromptFilter(u"*.txt", -1, 1));
  SUBDIRINFO* docs = findNode(u"T:\\docs");
  ASSERT_TRUE(docs);
  for (FILEINFO* f = docs->pFiles; f->szShortName[0]; ++f)
    if (f->abPaneFlags[0] & PF_MATCH) TagTestFile(f, 0);
  gUi.split = 1;
  gView.psi = docs;
  wcscpy(gaPane[0].szPath, u"T:\\docs");
  gaPane[0].pdiShown = pdi;
  gaPane[0].psiShown = docs;
  wcscpy(gaPane[1].szPath, u"T:\\src");
  gaPane[1].pdiShown = pdi;
  gaPane[1].psiShown = findNode(u"T:\\src");
  for (int p = 0; p < 2; ++p) wcscpy(pdi->szSavedPathname[p], gaPane[p].szPath);
  RecountAllVolumes();
  ASSERT_TRUE(ModelIsConsistent(pdi));
  std::string before = describe(pdi);
  LONG tagged = pdi->anTagFiles[0];
  ASSERT_GT(tagged, 0);
  std::vector<BYTE> bytes = save();

  model_test::ResetModel();
  InitFileSpecSlots();
  ASSERT_EQ(QlogRead::Restored, DecodeQlog(bytes, 1));
  pdi = FindVolumeByLetter(u'T');
  ASSERT_TRUE(pdi);
  EXPECT_TRUE(ModelIsConsistent(pdi));
  EXPECT_EQ(before, describe(pdi));
  EXPECT_EQ(tagged, pdi->anTagFiles[0]);
  EXPECT_EQ(std::u16string(u"*.txt"), std::u16string(gaszSpecText[0]).substr(0, 5));
  EXPECT_TRUE(gUi.split);
  EXPECT_TRUE(sameBytes(bytes, save()));
}

// The saved file is written as it is encoded, in pieces: a volume of several MiB (names with line
// feeds among them, so escapes fall on the pieces' edges too) lands byte for byte as the image,
// and the work file is gone.
TEST_F(QlogDiskTest, SavedFileHoldsTheImageWrittenInPieces) {
  histTogglesFromText("", 0);
  DISKINFO* c = AddTestVolume('C');
  SUBDIRINFO* big = AddTestDir(c->psiRoot, u"big");
  std::vector<FileSpec> specs(40000);
  for (size_t i = 0; i < specs.size(); ++i) {
    std::string digits = std::to_string(i);
    specs[i].name = u"name\n" + std::u16string(digits.begin(), digits.end()) + u" with a long tail.dat";
  }
  SetTestFiles(big, specs);
  gView.pdi = c;
  gView.psi = big;
  for (int p = 0; p < 2; ++p) wcscpy(c->szSavedPathname[p], big->pszFullName);
  RecountAllVolumes();
  std::vector<BYTE> image = save();
  ASSERT_GT(image.size(), size_t(3) << 20);
  ASSERT_EQ(0u, SaveQlogFile(u"T:\\saved.qlog", 0));
  std::string written = testing_fs::readFile(tree / "saved.qlog");
  EXPECT_TRUE(sameBytes(image, std::vector<BYTE>(written.begin(), written.end())));
  EXPECT_FALSE(std::filesystem::exists(tree / "saved.qlog.$$$"));
}

}  // namespace

namespace {

// A volume file restored at start-up, its view key run by the tree loop as the first key: the
// drive W: holds an empty folder and a folder with a folder in it.
class QlogStartUpTest : public ViewTest {
 protected:
  QlogStartUpTest() : map_("W=" + tree.path() + ";T=" + home.path()) {}
  void SetUp() override {
    openView(100, 30);
    model_test::ResetModel();
    for (const char* d : {"Empty", "Full/Inner"}) std::filesystem::create_directories(tree / d);
    gwLogMethod = 2;
    gConfig.fConfirmQuit = 0;
    wcscpy(gszHistFile, u"T:\\QDR.HST");
    gszQlogFile[0] = 0;
  }
  void TearDown() override {
    gszHistFile[0] = 0;
    gszQlogFile[0] = 0;
    ViewTest::TearDown();
  }
  bool exists(const char* rel) const { return std::filesystem::exists(tree / rel); }

  testing_fs::TempTree tree, home;

 private:
  testing_fs::DriveMap map_;
};

// A crafted file whose view key is the silent delete, the bar on an empty folder or on the root:
// the restored tree opens with its bar there and nothing is deleted.
TEST_F(QlogStartUpTest, ASilentDeleteKeyInTheFileDeletesNothing) {
  constexpr LONG kSilentDelete = 0x1069;
  for (const char16_t* at : {u"W:\\Empty", u"W:\\"}) {
    SCOPED_TRACE(std::string(at, at + std::char_traits<char16_t>::length(at)));
    model_test::ResetModel();
    DISKINFO* w = nullptr;
    ASSERT_EQ(0, AddVolume(u'W', 1, &w, 1));
    ASSERT_EQ(1, LogVolume(0));
    gView.psi = FindNodeByPath(at, nullptr, 1);
    ASSERT_TRUE(gView.psi);
    gTree = TREELOOP{};
    RebuildAndLocate();
    w->anViewKey[0] = kSilentDelete;
    ASSERT_EQ(0u, SaveQlogFile(u"T:\\TEMP.QLOG", 0));

    model_test::ResetModel();
    KEYCODE first = 0;
    ASSERT_TRUE(RestoreSavedVolumes(&first));
    EXPECT_EQ(at, std::u16string(gView.psi->pszFullName));
    EXPECT_EQ(WindowAction::Refresh, first);
    push({KEY_QUIT});
    EXPECT_EQ(KEY_QUIT, TreeWindowLoop(first));
    EXPECT_TRUE(exists("Empty"));
    EXPECT_TRUE(exists("Full/Inner"));
  }
}

}  // namespace
