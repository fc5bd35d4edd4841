// ARCHIVER.RO2, the archiver choice, the password switch, the column skipper and the list-output
// parser on the real programs' output.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "archive/archiver.h"
#include "archive/listparse.h"
#include "archive/openarchive.h"
#include "archive/password.h"
#include "archive/archive_support.h"
#include "common/console_ui_support.h"
#include "common/fakemounts.h"
#include "common/temptree.h"
#include "platform/wstr.h"
#include "settings/formats.h"

using namespace testing_arc;
using testing_fs::TempTree;
using testing_fs::writeFile;

namespace {

// Checks how archiver definitions are loaded, how one is chosen for a file, and how the text an
// archiver prints is turned into items. For the first two, record() makes the lines of one
// definition and load() writes them to a temporary ARCHIVER.RO2 and returns the list, which the
// test has to free. The parser tests take a shipped definition or fill an ARCHIVERDEF by hand,
// write or produce a listing in out.txt and walk the items. That item list ends in an extra
// element whose `next` is null and which is no entry, hence the loops on `i && i->next`. Globals
// that a test changes are put back at its end.
std::string record(const std::string& name, const std::string& type, const std::string& signature,
                   const std::string& list = "7z l") {
  // The loader goes by line position, so the empty lines hold the places of fields left blank and
  // none may be dropped.
  return name + "\n" + type + "\n0\n" + list + "\n7z e\n7z x\n\n7z a @list\n\n\n\n\n7z d @list\n" + signature +
         "\n----- ----\n----- ----\n2\n0\n0\n0\n4\n";
}

// The text must bring its own version line. The file is overwritten at each call, but lists loaded
// before stay valid until they are freed.
ARCHIVERDEF* load(TempTree& t, const std::string& text, int* code) {
  writeFile(t / "ARCHIVER.RO2", text);
  return LoadArchiverDefinitionsFrom(drive(t / "ARCHIVER.RO2").c_str(), code);
}

// A bad version and a file without records give different codes, while a damaged last record still
// counts as loaded as long as one before it is whole.
TEST(ArchiverFile, LoadsRecordsAndReportsEachFault) {
  TempTree t;
  struct Case { const char* what; std::string text; int code; int records; };
  const Case cases[] = {
      {"version 20", "20\n" + record("A", "ZIP", "PK"), ARCDEF_BAD_VERSION, 0},
      {"empty first line", "\n" + record("A", "ZIP", "PK"), ARCDEF_BAD_VERSION, 0},
      {"version with comment", "21 ; comment\n" + record("A", "ZIP", "PK"), ARCDEF_LOADED, 1},
      {"only a version", "21\n", ARCDEF_NO_RECORDS, 0},
      {"blank and comment lines between records",
       "21\n\n; x\n  \n" + record("A", "ZIP", "PK") + "\n;c\n" + record("B", "7Z", "7z"), ARCDEF_LOADED, 2},
      {"a record cut short keeps those before it", "21\n" + record("A", "ZIP", "PK") + "B\nRAR\n0\n", ARCDEF_LOADED, 1},
  };
  for (const Case& c : cases) {
    int code = -1;
    ARCHIVERDEF* first = load(t, c.text, &code);
    EXPECT_EQ(code, c.code) << c.what;
    int n = 0;
    for (ARCHIVERDEF* d = first; d; d = d->pNext) ++n;
    EXPECT_EQ(n, c.records) << c.what;
    // The two links are not symmetrical: pNext ends in null, but the first definition's pPrev
    // points to the last one. With two records both therefore lead to the second.
    if (n == 2) { EXPECT_EQ(first->pPrev, first->pNext) << c.what; }
    FreeArchiverList(first);
  }
  int code = -1;
  EXPECT_EQ(LoadArchiverDefinitionsFrom(drive(t / "missing.RO2").c_str(), &code), nullptr);
  // A missing file has a code of its own, apart from a file that is there but holds nothing
  // usable.
  EXPECT_EQ(code, ARCDEF_CANNOT_OPEN);
}

// Blank lines are skipped between records only. Inside one an empty line is an empty field, so a
// stray one is not reported but moves each later field down by one place.
TEST(ArchiverFile, ABlankLineInsideARecordShiftsItsLines) {
  TempTree t;
  std::string r = record("A [LFN]", "ZIP", "PK");
  r.insert(r.find("ZIP\n"), "\n");  // the type line becomes empty and everything moves down
  int code = -1;
  ARCHIVERDEF* d = load(t, "21\n" + r + "\n", &code);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->pszType, u"");
  EXPECT_EQ(d->nSigOffset, 0);     // "ZIP" read as the offset
  EXPECT_EQ(d->pszList, u"0");     // the offset line in the list command's place
  FreeArchiverList(d);
}

// The table covers the escape rules: \26 is decimal and gives 0x1A, and \x takes all the hex
// digits that follow but keeps the low byte, so \x123 gives 0x23. An \x without digits stands for
// the letter x, comments nest, and a lone slash or a final backslash disappears.
TEST(ArchiverFile, DecodesSignatureEscapes) {
  struct Case { const char* text; std::string bytes; };
  const Case cases[] = {
      {"PK\\3\\4/* local header */", std::string("PK\x03\x04", 4)},
      {"\\x1a\\26", "\x1A\x1A"},
      {"a/b", "ab"},
      {"\\0x", std::string("\0x", 2)},
      {"\\xg\\\"\\'\\\\\\n", "xg\"'\\\n"},
      {"/* outer /* inner */ still */Z*", "Z*"},
      {"\\x123", "\x23"},
      {"end\\", "end"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The parser wants a writable buffer, so it gets a copy of the literal. Its result is read
    // with the returned length because a signature may hold zero bytes.
    std::string text = c.text;
    WORD n = 0;
    char* out = arcParseSignature(text.data(), &n);
    EXPECT_EQ(std::string(out, n), c.bytes) << c.text;
  }
  EXPECT_EQ(arcParseSignature(nullptr, nullptr), nullptr);
}

TEST(ArchiverFile, ChoosesTheDefinitionForAFile) {
  TempTree t;
  if (!have("zip") || !have("7z")) GTEST_SKIP() << "zip and 7z are needed";
  // "noext" is a ZIP without an extension, and the j files hold junk, so the table can tell a
  // choice by content from a choice by extension.
  run(t.path(), "printf hi > a.txt && zip -q x.zip a.txt && 7z a x.7z a.txt >/dev/null && "
                "cp x.zip noext && printf junkjunkjunk > j.zip && printf junkjunkjunk > j.arc && tar cf x.tar a.txt");
  int code = 0;
  // The order is part of the test: the definition whose program does not exist stands before the
  // usable one of the same type, and the search has to go on past it.
  std::string text = "21\n" + record("Missing [LFN]", "ZIP", "PK\\3\\4", "nosuchzip -l") +
                     record("Arc [LFN]", "ARC", "junk") + record("7-Zip [LFN]", "7Z", "7z\\xBC\\xAF") +
                     record("Zip/ [LFN]", "ZIP", "PK\\3\\4", "unzip -l") + record("Tar [LFN]", "TAR", "", "tar -tvf");
  ARCHIVERDEF* first = load(t, text, &code);
  ASSERT_EQ(code, ARCDEF_LOADED);
  char message[72];
  struct Case { const char* file; int engine; const char* name; const char* msg; };
  const Case cases[] = {
      {"x.zip", 0, "Zip/ [LFN]", ""},             // the first ZIP definition's program is missing
      {"noext", 0, "Zip/ [LFN]", ""},
      {"j.zip", 0, "Zip/ [LFN]", ""},             // by its extension
      {"j.arc", 0, "Arc [LFN]", ""},              // an ARC signature counts with the extension ARC only
      {"x.7z", 0, "7-Zip [LFN]", ""},
      {"x.tar", 0, "Tar [LFN]", ""},
      {"a.txt", 0, nullptr, ""},
      {"a.txt", 1, nullptr, ""},
  };
  for (const Case& c : cases) {
    ARCHIVERDEF* d = FindArchiverForFile(drive(t / c.file).c_str(), first, message, 0, 0, c.engine, 0);
    if (c.name) {
      ASSERT_NE(d, nullptr) << c.file << ": " << message;
      EXPECT_EQ(wideToUtf8(d->pszName), c.name) << c.file;
    } else {
      EXPECT_EQ(d, nullptr) << c.file;
    }
    // The buffer is shared by all cases and must come back empty when a definition is found and
    // also when the file is simply no archive; a text is expected only when an archive has no
    // usable program.
    EXPECT_STREQ(message, c.msg) << c.file;
  }
  // The missing program's ZIP definition serves when the ZIP library may read, without delete.
  FreeArchiverList(first);
  first = load(t, "21\n" + record("Missing [LFN]", "ZIP", "PK\\3\\4", "nosuchzip -l"), &code);
  EXPECT_EQ(FindArchiverForFile(drive(t / "x.zip").c_str(), first, message, 0, 0, 0, 0), nullptr);
  EXPECT_STREQ(message, "Archiver error: [5] - Cannot find any supporting archiver for this file");
  // The fourth argument is the one that lets the ZIP library read, so a definition is accepted
  // although its program is missing.
  ARCHIVERDEF* d = FindArchiverForFile(drive(t / "x.zip").c_str(), first, message, 1, 0, 0, 0);
  // The list's own entry is returned, so the empty delete command is then seen by whoever else
  // uses this list.
  ASSERT_EQ(d, first);
  EXPECT_TRUE(d->pszDelete.empty());
  // With the engine, a 7z file no definition claims gets the built-in pseudo-archiver.
  d = FindArchiverForFile(drive(t / "x.7z").c_str(), first, message, 0, 0, 1, 0);
  // The list holds one ZIP definition at this point, so this result cannot be one of its entries.
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->pszName, u"7-Zip built in [LFN,UNICODE]");
  EXPECT_EQ(d->pszType, u"7Z");
  // A self-extractor with a ZIP inside is the first ZIP definition's, its program unchecked.
  run(t.path(), "cat /usr/lib/p7zip/7zCon.sfx x.zip > sfx.exe");
  EXPECT_EQ(FindArchiverForFile(drive(t / "sfx.exe").c_str(), first, message, 0, 0, 0, 0), first);
  FreeArchiverList(first);
  // A 7z archive behind the console self-extractor, and an ARJ one behind its stub.
  first = load(t, "21\n" + record("Arj [LFN]", "ARJ", "\\x60\\xEA", "arj l") + record("7-Zip [LFN]", "7Z", "7z\\xBC\\xAF"), &code);
  run(t.path(), "7z a -sfx7zCon.sfx s7.exe a.txt >/dev/null");
  // The file starts with a program, not with "7z", so the signature has to be found behind the
  // self-extractor; the ARJ definition stands first and must not take the file.
  d = FindArchiverForFile(drive(t / "s7.exe").c_str(), first, message, 0, 0, 0, 0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->pszType, u"7Z");
  if (have("arj")) {
    run(t.path(), "arj a -je sa a.txt >/dev/null");
    // The name arj gives the self-extractor, with or without ".exe", depends on the program, so
    // both are tried.
    std::string sfx = testing_fs::exists(t / "sa.exe") ? "sa.exe" : "sa";
    d = FindArchiverForFile(drive(t / sfx).c_str(), first, message, 0, 0, 0, 0);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->pszType, u"ARJ");
  }
  FreeArchiverList(first);
}

// A part of a spanned ZIP is noted on a removable drive only.
class SpannedZip : public ::testing::Test, protected testing_fs::FakeMounts {};

TEST_F(SpannedZip, IsNotedOnARemovableLetterOnly) {
  std::string home = at("home"), usb = at("media/usb");
  // The table stands in for the system's mounts: the home volume becomes D: and the one under
  // media/usb becomes E:, the letters the cases below use.
  list({{"8:1", "/", "/", "ext4", "/dev/sda1"}, {"8:2", "/", home, "ext4", "/dev/sda2"},
        {"8:17", "/", usb, "vfat", "/dev/sdb1"}});
  int code = 0;
  TempTree defs;
  ARCHIVERDEF* first = load(defs, "21\n" + record("Zip/ [LFN]", "ZIP", "PK\\3\\4", "unzip -l"), &code);
  ASSERT_EQ(code, ARCDEF_LOADED);
  // The spanning mark PK 07 08 comes before the normal local header PK 03 04. The same bytes go to
  // both drives, so the drive alone can make the results differ.
  const std::string part = std::string("PK\x07\x08PK\x03\x04", 8) + std::string(40, 'x');
  writeFile(usb + "/part.zip", part);
  writeFile(home + "/part.zip", part);
  char message[72];
  struct Case { const char16_t* path; int raised; };
  const Case cases[] = {{u"D:\\part.zip", 0}, {u"E:\\part.zip", 1}};
  for (const Case& c : cases) {
    // Cleared for each case, so a mark raised by an earlier call cannot be taken for a new one.
    gfArchiveMultiVolume = 0;
    // The part is recognised as a ZIP on both drives; just the multi-volume note depends on the
    // letter.
    EXPECT_NE(FindArchiverForFile(c.path, first, message, 0, 0, 0, 0), nullptr) << wideToUtf8(c.path);
    EXPECT_EQ(gfArchiveMultiVolume, c.raised) << wideToUtf8(c.path);
  }
  gfArchiveMultiVolume = 0;
  FreeArchiverList(first);
}

// A file that opens but cannot be read: the process's own memory file answers a read at
// offset 0 with an I/O error, as a medium taken out would.
class ArchiverReadFault : public ConsoleUiTest {};

TEST_F(ArchiverReadFault, IsReportedAndEndsTheSearch) {
  int code = 0;
  TempTree defs;
  ARCHIVERDEF* first = load(defs, "21\n" + record("Zip/ [LFN]", "ZIP", "PK\\3\\4", "unzip -l"), &code);
  ASSERT_EQ(code, ARCDEF_LOADED);
  const std::u16string path = drive("/proc/self/mem");
  // The old text and the non-null `found` below make sure that the call itself clears the message
  // and returns null.
  char message[72] = "stale";
  ARCHIVERDEF* found = first;
  // The read error opens a message that waits for a key, so the call runs under a script that
  // expects the text and answers with Escape.
  answering(
      [&] {
        found = FindArchiverForFile(path.c_str(), first, message, 0, 0, 1, 0);
        return 0;
      },
      {{u"I/O device error", u"\x1b"}});
  EXPECT_TRUE(seenText(0, u"I/O device error"));
  EXPECT_EQ(found, nullptr);
  EXPECT_STREQ(message, "");
  // A program whose sections would end past any file is no read fault: nothing is reported.
  TempTree t;
  // A 64-byte ELF header with the 64-bit class byte. The literal is split after \x7F because the E
  // of ELF would otherwise be read as another hex digit.
  std::string elf(64, '\0');
  elf.replace(0, 5, "\x7F" "ELF\x02");
  // The section table offset, 8 bytes at 0x28 in a 64-bit ELF header, is set to the highest value,
  // so an end computed from it lies far outside the file.
  elf.replace(0x28, 8, 8, '\xFF');
  writeFile(t / "big.exe", elf);
  const std::u16string big = drive(t / "big.exe");
  // No answers are supplied and nothing may have been shown, which separates a malformed file from
  // a medium that cannot be read.
  answering([&] { return FindArchiverForFile(big.c_str(), first, message, 0, 0, 0, 0) ? 1 : 0; }, {});
  EXPECT_TRUE(seen.empty());
  FreeArchiverList(first);
}

// The checks run from no command at all, through a program that is not on the PATH, to one that is
// found; success returns 0 and empties the message. Quotes around the program are removed before
// it is looked up.
TEST(ArchiverProgram, ChecksTheProgramOfACommand) {
  char message[72];
  EXPECT_EQ(arcArchiverError(u"", message), -1);
  EXPECT_STREQ(message, "Archiver error: [3] - Invalid archiver in ARCHIVER.RO2");
  EXPECT_EQ(arcArchiverError(u"nosuchprogram -x", message), -1);
  EXPECT_STREQ(message, "Archiver error: [1] - Archiver not found - Check PATH");
  EXPECT_EQ(arcArchiverError(u"sh -c", message), 0);
  EXPECT_STREQ(message, "");
  EXPECT_EQ(arcArchiverError(u"'/bin/sh' -c", message), 0);
  TempTree t;
  writeFile(t / "notexe", "plain text");
  // The execute bit is needed so that the file is found as a command and refused for its content,
  // not reported as missing.
  run(t.path(), "chmod +x notexe");
  std::u16string cmd = drive(t / "notexe") + u" x";
  EXPECT_EQ(arcArchiverError(cmd.c_str(), message), -1);
  // The rest of the message names the program in a temporary folder, so just its fixed beginning
  // is compared.
  EXPECT_EQ(std::string(message).rfind("Archiver error: [-1] - Archiver [", 0), 0u) << message;
}

// The name decides more than the switch letter: Info-ZIP's " -P " ends in a blank because the
// password is a separate word, while the others have it attached. "ARJ32" and "Arj" get different
// switches, so the name must be compared beyond its first letters.
TEST(ArchivePassword, SwitchFollowsTheArchiversName) {
  struct Case { const char16_t* name; std::string signature; const char16_t* sw; };
  const Case cases[] = {
      {u"Info-ZIP zip/unzip", "PK", u" -P "},
      {u"RAR", std::string("Rar!\0", 5), u" -P"},
      {u"7-Zip 7z", "7z", u" -p"},
      {u"PKZip for Windows", "PK", u" -pass="},
      {u"ARJ32", "", u" -s"},
      {u"Arj", "", u" -g"},
      {u"Jar32", "", u" -g"},
      {u"Other", "", u" -s"},
  };
  ARCHIVERDEF d;
  ARCHIVERDEF* saved = gOpenArchive.pArchiver;
  // The switch is chosen for the archiver of the open archive, so a local definition is put there
  // for the test. It has to be taken out again before `d` goes out of scope.
  gOpenArchive.pArchiver = &d;
  for (const Case& c : cases) {
    d.pszName = c.name;
    d.pbSignature = c.signature;
    std::u16string command = u"x";
    ArchiverPasswordSwitch(command);
    EXPECT_EQ(command, std::u16string(u"x") + c.sw) << wideToUtf8(c.name);
  }
  gOpenArchive.pArchiver = saved;
}

// Column 0 starts at offset 2, after the leading blanks. The single byte 0xB3 between blanks is
// not counted as a column, so the date is column 1 and the name column 2, at offset 20. Asking for
// a column past the last gives the length of the line.
TEST(ArchiveListing, SkipsColumns) {
  const char line[] = "  123 \xB3 2011-02-28  name";
  EXPECT_EQ(arcSkipColumns(line, 0), 2);
  EXPECT_EQ(arcSkipColumns(line, 2), 20);
  EXPECT_EQ(arcSkipColumns(line, 9), WORD(strlen(line)));
}

// A definition of the shipped file by its type word and list program.
ARCHIVERDEF* shipped(ARCHIVERDEF* first, const char16_t* type, const char16_t* program) {
  // Several shipped definitions share a type, so the program is looked for anywhere in the list
  // command and the first match in file order is taken.
  for (ARCHIVERDEF* d = first; d; d = d->pNext)
    if (d->pszType == type && d->pszList.find(program) != std::u16string::npos) return d;
  return nullptr;
}

struct Entry {
  ULONGLONG size;
  // Needed so that whole maps of entries can be compared with one EXPECT_EQ.
  bool operator==(const Entry&) const = default;
};
// The files (not folders) of an archive as `7z l -slt` lists them.
std::map<std::string, Entry> sltFiles(const std::string& dir, const std::string& archive) {
  std::map<std::string, Entry> out;
  std::string path;
  bool folder = false;
  ULONGLONG size = 0;
  bool inEntries = false;
  // The added newline makes sure that an empty line follows the last entry, since an entry is
  // stored when its closing empty line is met.
  for (const std::string& l : lines(run(dir, "7z l -slt " + archive) + "\n")) {
    // The archive describes itself with a Path line of its own before this ruler; reading it would
    // add the archive to its own files.
    if (l.starts_with("----------")) inEntries = true;
    if (!inEntries) continue;
    // A new path resets size and folder mark, so nothing carries over from an entry without a Size
    // line.
    if (l.starts_with("Path = ")) path = l.substr(7), folder = false, size = 0;
    else if (l.starts_with("Folder = +") || l.starts_with("Attributes = D")) folder = true;
    else if (l.starts_with("Size = ")) size = std::stoull(l.substr(7));
    else if (l.empty() && !path.empty()) {
      // Storing waits until here because the folder mark and the size come after the path in the
      // output.
      if (!folder) out[path] = {size};
      path.clear();
    }
  }
  return out;
}

// Runs each shipped list command on a real archive, parses what it prints and compares names and
// sizes with 7z's own technical listing, so the expected values do not come from the parser under
// test.
TEST(ArchiveListing, ParsesTheShippedListCommandsOnRealArchives) {
  if (!have("7z")) GTEST_SKIP() << "7z is needed";
  TempTree t;
  int code = 0;
  ARCHIVERDEF* first = LoadArchiverDefinitionsFrom(drive(std::string(QDR_SOURCE_DIR) + "/data/ARCHIVER.RO2").c_str(), &code);
  ASSERT_EQ(code, ARCDEF_LOADED);
  // The files have different sizes, 5 and 12345 bytes, and one name with a blank, so mixed-up
  // columns or a name cut at the blank would be seen. The fixed time makes the date check
  // possible.
  run(t.path(), "mkdir -p d/sub && printf hello > d/a.txt && head -c 12345 /dev/zero > 'd/sub/b c.bin' && "
                "TZ=UTC touch -d '2011-02-28 13:15:06' d/a.txt 'd/sub/b c.bin'");
  struct Case { const char16_t* type; const char16_t* program; const char* make; const char* file; bool paths; };
  const Case cases[] = {
      {u"7Z", u"7z", "7z a x.7z d", "x.7z", true},
      {u"ZIP", u"unzip", "zip -qr x.zip d", "x.zip", true},
      {u"ZIP", u"7z", "zip -qr y.zip d", "y.zip", true},
      {u"TAR", u"tar", "tar cf x.tar d", "x.tar", true},
      {u"CAB", u"cabextract", "gcab -c x.cab d/a.txt 'd/sub/b c.bin'", "x.cab", true},
      {u"ARJ", u"arj", "arj a x.arj d/a.txt 'd/sub/b c.bin'", "x.arj", false},
      {u"LZH", u"lhasa", "true", "x.lzh", true},
      {u"RAR", u"unrar-free", "true", "x.rar", true},
  };
  // These two archives are built byte by byte, which is why their `make` command in the table is
  // just "true".
  writeFile(t / "x.lzh", storedLzh());
  writeFile(t / "x.rar", storedRar());
  for (const Case& c : cases) {
    ARCHIVERDEF* d = shipped(first, c.type, c.program);
    ASSERT_NE(d, nullptr) << c.file;
    run(t.path(), std::string(c.make) + " >/dev/null");
    std::string list = wideToUtf8(d->pszList);
    // The command is run as the definition has it, with the archive's name added at the end, and
    // its output goes through a file as the parser expects.
    run(t.path(), list + " " + c.file + " > out.txt");
    ARCITEM* items = nullptr;
    int hasPaths = 0;
    int n = ParseArchiverListing(d, drive(t / "out.txt").c_str(), &items, &hasPaths);
    std::map<std::string, Entry> got;
    for (ARCITEM* i = items; i && i->next; i = i->next) got[wideToUtf8(i->name)] = {i->size};
    auto want = sltFiles(t.path(), c.file);
    // ARJ's listing gives names without their folders, so the expected paths are cut to the part
    // after the last slash. A name without a slash stays whole, because npos + 1 is 0.
    if (!c.paths) {
      std::map<std::string, Entry> flat;
      for (auto& [k, v] : want) flat[k.substr(k.rfind('/') + 1)] = v;
      want = flat;
    }
    // The map would merge two items of the same name, so comparing its size with the returned
    // count also catches duplicates.
    EXPECT_EQ(int(got.size()), n) << c.file;
    EXPECT_EQ(got, want) << c.file;
    EXPECT_EQ(hasPaths != 0, c.paths) << c.file;
    // lhasa's date form is not read; the written archives are of 28 February 2011.
    if (c.type != std::u16string(u"ARJ") && c.type != std::u16string(u"LZH"))
      for (ARCITEM* i = items; i && i->next; i = i->next)
        if (i->name == u"d/a.txt" || i->name == u"a.txt") { EXPECT_EQ(i->date, (111u << 9) | (2u << 5) | 28u) << c.file; }
    FreeArcItems(items);
  }
  FreeArchiverList(first);
}

TEST(ArchiveListing, ReadsDatesTimesAndQuirks) {
  TempTree t;
  ARCHIVERDEF d;
  d.pszType = u"XYZ";
  // The groups of dashes show where the columns lie, and the column numbers below count these
  // groups from 0.
  d.pszStartMarker = "-------- ---------- ---------- ----";
  d.pszEndMarker = "========";
  d.nSizeColumn = 0;
  d.nDateColumn = 1;
  d.nNameColumn = 3;
  // The date format is a global setting that decides how two-digit dates are read, so it is saved
  // and put back after the table.
  WORD savedFormat = gwDateFormat.load();
  struct Case { WORD format; const char* dateTime; DWORD date; DWORD time; };
  // The year is counted from 1900, not from 1980 as in a DOS date: 2011 is 111. That is what
  // leaves room for 1970 as 70 in the table below.
  const DWORD feb28 = (111u << 9) | (2u << 5) | 28u;
  // Times are packed as hour << 27, minute << 21 and second << 15, with odd seconds rounded down,
  // so 7 becomes 6. "1:15p" is 13:15 and "12:30p" stays 12:30. Format 0 reads the day first and
  // format 1 the month, but "28-02-11" under format 1 still gives 28 February, since 28 cannot be
  // a month.
  const Case cases[] = {
      {0, "28-02-11 12:30p", feb28, 12u << 27 | 30u << 21},
      {1, "02-28-11 1:15p", feb28, 13u << 27 | 15u << 21},
      {1, "28-02-11 01:15:07", feb28, 1u << 27 | 15u << 21 | 6u << 15},
      {0, "28.02.2011 01:15", feb28, 1u << 27 | 15u << 21},
      {1, "02-28-2011 01:15", feb28, 1u << 27 | 15u << 21},
      {0, "2011-02-28 01:15", feb28, 1u << 27 | 15u << 21},
      {0, "28-Feb-2011 01:15", feb28, 1u << 27 | 15u << 21},
      // Four-digit years are the years printed, 1980 (the first DOS year) and the tar epoch too.
      {0, "1980-01-01 00:00", (80u << 9) | (1u << 5) | 1u, 0},
      {1, "01-01-1980 00:00", (80u << 9) | (1u << 5) | 1u, 0},
      {0, "1970-01-01 00:00", (70u << 9) | (1u << 5) | 1u, 0},
      {0, "01.01.1970 00:00", (70u << 9) | (1u << 5) | 1u, 0},
  };
  for (const Case& c : cases) {
    gwDateFormat = c.format;
    std::string line = "      10 " + std::string(c.dateTime);
    // Pads to offset 31, where the ruler's fourth group begins (8 + 1 + 10 + 1 + 10 + 1), so the
    // name lands in its column whatever the length of the date.
    line.resize(31, ' ');
    line += "a";
    // The "head" line stands before the start marker and must not become an item.
    writeFile(t / "out.txt", "head\n" + d.pszStartMarker + "\n" + line + "\n");
    ARCITEM* items = nullptr;
    int paths = 0;
    ASSERT_EQ(ParseArchiverListing(&d, drive(t / "out.txt").c_str(), &items, &paths), 1) << line;
    EXPECT_EQ(items->name, u"a") << line;
    EXPECT_EQ(items->size, 10u) << line;
    EXPECT_EQ(items->date, c.date) << line;
    EXPECT_EQ(items->time, c.time) << line;
    FreeArcItems(items);
  }
  gwDateFormat = savedFormat;
  // A numbered listing, a folder line, an end marker and a line after it.
  writeFile(t / "out.txt", d.pszStartMarker + "\n001)   5 2011-02-28 01:15           x/y\n"
                                              "       0 2011-02-28 01:15           x\\\n"
                                              "========\n       1 2011-02-28 01:15           after\n");
  ARCITEM* items = nullptr;
  int paths = 0;
  // One entry remains out of three lines: the number "001)" in front of the first is no part of
  // its size, the line ending in a backslash is a folder, and the last one comes after the end
  // marker.
  EXPECT_EQ(ParseArchiverListing(&d, drive(t / "out.txt").c_str(), &items, &paths), 1);
  EXPECT_EQ(items->name, u"x/y");
  EXPECT_EQ(paths, 1);
  FreeArcItems(items);
}

// The quirks of the kinds the parser knows: attribute letters and folder lines, the encryption
// marks before the start marker, ARJ's ten-blank lines, cabinet continuation notes, and a listing
// read whole when an installer archive's output has no start marker.
TEST(ArchiveListing, ReadsTheQuirksOfEachKind) {
  TempTree t;
  const std::string ruler = "-------- ---------- ----- ----- ----";
  // Size, date, time, attributes and name take exactly the widths of the ruler's groups, so the
  // five attribute letters begin at offset 26 and the name at 32.
  auto entry = [](const char* attributes, const char* name) {
    return std::string("      10 2011-02-28 01:15 ") + attributes + " " + name + "\n";
  };
  struct Item {
    std::string name;
    DWORD attributes;
    bool operator==(const Item&) const = default;
  };
  struct Case {
    const char* what;
    const char16_t* type;
    const char16_t* list;
    std::string signature;
    std::string text;
    std::vector<Item> items;
    bool encrypted, paths;
  };
  // The expected attributes differ by kind: the same "....A" gives the archive bit for XYZ and CAB
  // but 0 for 7Z, J and ARJ. In the first case no name holds a separator, so it is the folder line
  // that makes `paths` true, although the folder itself is not listed.
  const Case cases[] = {
      {"attribute letters, a folder line", u"XYZ", u"xyz l", "",
       ruler + "\n" + entry("....A", "a.txt") + entry("..RH.", "b.txt") + entry("D....", "dir") + entry(".S...", "c"),
       {{"a.txt", ARC_ATTR_ARCHIVE}, {"b.txt", ARC_ATTR_READONLY | ARC_ATTR_HIDDEN}, {"c", ARC_ATTR_SYSTEM}}, false,
       true},
      {"7z's encryption method", u"7Z", u"/usr/bin/7z l", "", "Method = LZMA2:12 7zAES\n" + ruler + "\n" + entry("....A", "a"),
       {{"a", 0}}, true, false},
      {"J's protected mark", u"J", u"jar l", "", "PROTECTED\n" + ruler + "\n" + entry("....A", "a"), {{"a", 0}}, true,
       false},
      {"ARJ's ten-blank line", u"ARJ", u"arj v", "", ruler + "\n" + std::string(32, ' ') + "junk\n" + entry("....A", "a"),
       {{"a", 0}}, false, false},
      {"a cabinet's continuation note", u"CAB", u"cab l", "MSCF",
       ruler + "\n" + entry("....A", "x: Starts in a.cab") + entry("....A", "a"), {{"a", ARC_ATTR_ARCHIVE}}, false,
       false},
      {"an installer listing without its marker", u"XYZ", u"isx l", "ISc(", entry("....A", "a") + entry("....A", "b"),
       {{"a", ARC_ATTR_ARCHIVE}, {"b", ARC_ATTR_ARCHIVE}}, false, false},
  };
  for (const Case& c : cases) {
    // A fresh definition for each case keeps type, list command and signature from carrying over,
    // since the quirks are chosen by them.
    ARCHIVERDEF d;
    d.pszType = c.type;
    d.pszList = c.list;
    d.pbSignature = c.signature;
    d.pszStartMarker = ruler;
    d.pszEndMarker = "========";
    d.nSizeColumn = 0;
    d.nDateColumn = 1;
    d.nNameColumn = 4;
    // The mark is a global, so it is cleared before each listing; otherwise the cases after an
    // encrypted one would seem encrypted too.
    gfArchiveEncrypted = 0;
    writeFile(t / "out.txt", c.text);
    ARCITEM* items = nullptr;
    int paths = 0;
    const int n = ParseArchiverListing(&d, drive(t / "out.txt").c_str(), &items, &paths);
    std::vector<Item> got;
    for (ARCITEM* i = items; i && i->next; i = i->next) got.push_back({wideToUtf8(i->name), i->attributes});
    EXPECT_EQ(int(got.size()), n) << c.what;
    // Compares order as well as content: the items have to come in the order of the lines.
    EXPECT_EQ(got, c.items) << c.what;
    EXPECT_EQ(gfArchiveEncrypted != 0, c.encrypted) << c.what;
    EXPECT_EQ(paths != 0, c.paths) << c.what;
    FreeArcItems(items);
  }
  gfArchiveEncrypted = 0;
}

// A listing whose names come first: a name ends before the group in front of the second column
// when the entry's data stand on its line, and takes the whole line when they follow on the next.
TEST(ArchiveListing, ReadsNamesThatComeFirst) {
  TempTree t;
  ARCHIVERDEF d;
  d.pszType = u"XYZ";
  // The name group is 10 wide, but "my file.txt" has 11 characters, so cutting at the ruler would
  // lose its last letter.
  d.pszStartMarker = "---------- -------- ---------- -----";
  d.pszEndMarker = "========";
  d.nNameColumn = 0;
  d.nSizeColumn = 1;
  d.nDateColumn = 2;
  const DWORD feb28 = (111u << 9) | (2u << 5) | 28u;
  // Four lines make three entries: the long name stands alone on its line, and the line after it,
  // which has no name, supplies its size and date.
  writeFile(t / "out.txt", d.pszStartMarker + "\n"
                                              "a.txt            10 2011-02-28 01:15\n"
                                              "my file.txt      20 2011-02-28 01:15\n"
                                              "a name too long for its column.txt\n"
                                              "                 30 2011-02-28 01:15\n"
                                              "========\n");
  ARCITEM* items = nullptr;
  int paths = 0;
  ASSERT_EQ(3, ParseArchiverListing(&d, drive(t / "out.txt").c_str(), &items, &paths));
  struct Want { const char16_t* name; ULONGLONG size; };
  const Want want[] = {{u"a.txt", 10}, {u"my file.txt", 20}, {u"a name too long for its column.txt", 30}};
  ARCITEM* i = items;
  for (const Want& w : want) {
    // Stops before the closing element, which holds no entry, should the list be shorter than the
    // table.
    ASSERT_TRUE(i && i->next);
    EXPECT_EQ(std::u16string(w.name), i->name);
    EXPECT_EQ(w.size, i->size) << wideToUtf8(w.name);
    EXPECT_EQ(feb28, i->date) << wideToUtf8(w.name);
    // Checked for the two-line entry as well, so its date and time must come from the second line.
    EXPECT_EQ(1u << 27 | 15u << 21, i->time) << wideToUtf8(w.name);
    i = i->next;
  }
  FreeArcItems(items);
}

}  // namespace
