/*
 * Feeds fixed strings to the FTP parsers and compares what comes back, with no server or socket
 * involved. Single listing lines go to the parser for their form, and whole listings go to
 * ftpParseListing, which returns an array of entries whose names the tests release with free.
 * Reply bytes go through an FTPREPLYREADER, which ftpReplyBegin has to tie to a text buffer before
 * ftpReplyFeed may run. Finished reply texts then go to the functions that read a size, a port, a
 * folder or feature flags from them.
 */
#include "fs/ftpparse.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/wstr.h"

namespace {

// Selects the parser in parse(), where DOS takes the default branch: a new form needs its own case
// there, or its lines would be read as DOS lines.
enum Form { MLSD, UNIX, DOS };

// Rows that give no entry stop after the null name and rows without a time stop after the size.
// Aggregate initialisation zeroes the rest, which is what lets year 0 mean no time.
struct LineCase {
  Form form;
  const char* line;
  const char16_t* name;  // null: the line gives no entry
  // The rows use 16 for folders and 32 for files. A link is 32 with FTP_ENTRY_LINK added, whatever
  // it points to.
  DWORD attributes;
  ULONGLONG size;
  int year, month, day, hour, minute;  // local time for UNIX and DOS, UTC for MLSD; 0: no time
};

// The local time of a UTC file time.
SYSTEMTIME localOf(FILETIME ft) {
  // Zeroed, so a conversion that writes nothing gives year 0, which no row with a time expects.
  // The null zone below means the machine's own, so the local times in the table hold wherever the
  // test runs.
  SYSTEMTIME utc{}, local{};
  (void)FileTimeToSystemTime(&ft, &utc);
  (void)SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local);
  return local;
}

// Only the UNIX form takes now: its lines may show a clock time in place of the year, which then
// has to be worked out.
bool parse(Form form, const std::string& line, RDRVENTRY* e, const SYSTEMTIME* now) {
  switch (form) {
    case MLSD: return ftpParseMlsdLine(line.data(), line.size(), e);
    case UNIX: return ftpParseUnixLine(line.data(), line.size(), e, now);
    default: return ftpParseDosLine(line.data(), line.size(), e);
  }
}

TEST(FtpListingLines, EachFormGivesItsEntryAndHostileNamesNeverBecomeOne) {
  // A fixed clock, or the rows without a year would change their result with the day of the run.
  // "Mar 3 12:05" lies 12 days ahead of it.
  SYSTEMTIME now{};
  now.wYear = 2024;
  now.wMonth = 2;  // March is within a month ahead: this year; June is not: last year
  now.wDay = 20;
  // A character that Windows names can't hold becomes U+F000 plus its code: ':' (0x3A) gives
  // U+F03A and '*' (0x2A) gives U+F02A. The byte 0xE9, not valid UTF-8 on its own, gives U+DCE9.
  // Extra blanks before a UNIX name are dropped, while those inside and after it stay. A link's
  // name ends before " -> ", and an empty one gives no entry. An MLSD size too big for 64 bits
  // becomes the largest value, and a stamp that is too short costs the time but not the entry.
  const LineCase cases[] = {
      {UNIX, "drwxr-xr-x 2 user group 4096 Mar 3 12:05 my folder", u"my folder", 16, 4096, 2024, 3, 3, 12, 5},
      {UNIX, "-rw-r--r-- 1 user group 1048576 Jan 15 2019 old.zip", u"old.zip", 32, 1048576, 2019, 1, 15, 0, 0},
      {UNIX, "-rw-r--r-- 1 user group 10 Jun 1 08:00 june.txt", u"june.txt", 32, 10, 2023, 6, 1, 8, 0},
      {UNIX, "lrwxrwxrwx 1 user group 11 Jan 15 10:00 docs -> /srv/docs", u"docs", 32 | FTP_ENTRY_LINK, 11, 2024, 1,
       15, 10, 0},
      {UNIX, "-rw-r--r-- 1 owner 5 Feb 2 2020 no group", u"no group", 32, 5, 2020, 2, 2, 0, 0},
      {UNIX, "-rw-r--r-- 1 user group 3 Jan 15 2019  two  blanks ", u"two  blanks ", 32, 3, 2019, 1, 15, 0, 0},
      {UNIX, "-rw-r--r-- 1 user group 3 Jan 15 2019 a:b*c", u"a\uF03Ab\uF02Ac", 32, 3, 2019, 1, 15, 0, 0},
      {UNIX, "-rw-r--r-- 1 user group 3 Jan 15 2019 back\\slash", u"back\uF05Cslash", 32, 3, 2019, 1, 15, 0, 0},
      {UNIX, "-rw-r--r-- 1 user group 3 Jan 15 2019 caf\xe9", u"caf\xDCE9", 32, 3, 2019, 1, 15, 0, 0},
      {UNIX, "drwxr-xr-x 2 user group 4096 Mar 3 12:05 .", nullptr},
      {UNIX, "drwxr-xr-x 2 user group 4096 Mar 3 12:05 ..", nullptr},
      {UNIX, "-rw-r--r-- 1 user group 3 Jan 15 2019 ../../etc/passwd", nullptr},
      {UNIX, "-rw-r--r-- 1 user group 3 Jan 15 2019 sub/name", nullptr},
      {UNIX, "-rw-r--r-- 1 user group 3 Jan 15 2019 cr\rname", nullptr},
      {UNIX, "lrwxrwxrwx 1 user group 3 Jan 15 2019  -> /etc", nullptr},
      {UNIX, "total 12", nullptr},
      {UNIX, "-rw-r--r-- 1 user group x Jan 15 2019 nosize", nullptr},
      {UNIX, "xrw-r--r-- 1 user group 3 Jan 15 2019 badtype", nullptr},
      {DOS, "01-15-19 10:30PM <DIR> Reports", u"Reports", 16, 0, 2019, 1, 15, 22, 30},
      {DOS, "12-31-99 12:00AM 1234 a.txt", u"a.txt", 32, 1234, 1999, 12, 31, 0, 0},
      {DOS, "12-31-2005 12:15PM 7 noon file.txt", u"noon file.txt", 32, 7, 2005, 12, 31, 12, 15},
      {DOS, "03-04-21 17:45 99 twentyfour.txt", u"twentyfour.txt", 32, 99, 2021, 3, 4, 17, 45},
      {DOS, "01-15-19 10:30PM <DIR> ..", nullptr},
      {DOS, "01-15-19 10:30PM 5 a/b", nullptr},
      {DOS, "01-15-19 10:30PM 5", nullptr},
      {DOS, "1-2", nullptr},
      {MLSD, "type=dir;modify=20240102030405; src", u"src", 16, 0, 2024, 1, 2, 3, 4},
      {MLSD, "type=file;size=42;modify=20231231235959.123; notes.txt", u"notes.txt", 32, 42, 2023, 12, 31, 23, 59},
      {MLSD, "Type=OS.unix=symlink;size=9; link", u"link", 32 | FTP_ENTRY_LINK, 9},
      {MLSD, "type=file;size=18446744073709551615; huge", u"huge", 32, 18446744073709551615ull},
      {MLSD, "type=file;size=99999999999999999999999; over", u"over", 32, ~0ull},
      {MLSD, "type=file;modify=2024; short stamp", u"short stamp", 32, 0},
      {MLSD, "type=cdir; .", nullptr},
      {MLSD, "type=pdir; ..", nullptr},
      {MLSD, "type=file;size=1; ..", nullptr},
      {MLSD, "type=file;size=1;", nullptr},
      {MLSD, "type=file;size=1; ", nullptr},
      {MLSD, "type=file;size=1; a/b", nullptr},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.line);
    RDRVENTRY e{};
    // The string made from c.line is gone after this statement, so the name read below has to be
    // the entry's own copy.
    bool ok = parse(c.form, c.line, &e, &now);
    // An ASSERT, because going on after a mismatch could build a string from a null name.
    ASSERT_EQ(c.name != nullptr, ok);
    if (!ok) continue;
    EXPECT_EQ(std::u16string(c.name), std::u16string(e.pszName));
    EXPECT_EQ(c.attributes, e.dwAttributes);
    EXPECT_EQ(c.size, e.qwSize);
    if (c.year == 0) {
      EXPECT_EQ(0u, e.ftModified.dwLowDateTime | e.ftModified.dwHighDateTime);
    } else {
      // Seconds are not compared: the stamp 20231231235959.123 is checked down to 23:59.
      SYSTEMTIME t{};
      if (c.form == MLSD) (void)FileTimeToSystemTime(&e.ftModified, &t);
      else t = localOf(e.ftModified);
      EXPECT_EQ(c.year, t.wYear);
      EXPECT_EQ(c.month, t.wMonth);
      EXPECT_EQ(c.day, t.wDay);
      EXPECT_EQ(c.hour, t.wHour);
      EXPECT_EQ(c.minute, t.wMinute);
    }
    free(e.pszName);
  }
  // Kept out of the table because a const char* turned into a std::string ends at the NUL, which
  // would leave the acceptable name "nul". The letter after \0 must not be an octal digit, or it
  // would join the escape.
  const char withNul[] = "type=file; nul\0name";
  RDRVENTRY e{};
  // sizeof counts the array's closing NUL, so one is taken off to leave just the NUL inside the
  // name.
  EXPECT_FALSE(ftpParseMlsdLine(withNul, sizeof withNul - 1, &e));
  const char unixNul[] = "-rw-r--r-- 1 user group 3 Jan 15 2019 a\0b";
  EXPECT_FALSE(ftpParseUnixLine(unixNul, sizeof unixNul - 1, &e, &now));
}

TEST(FtpListingLines, AWholeListingPicksEachLinesFormAndKeepsOnlyPlainNames) {
  // Seven lines of which three give entries: the total, the empty line, ".." and the name with a
  // slash drop out without failing the listing. Line ends are mixed and the last line has none.
  std::string text =
      "total 3\r\n"
      "-rw-r--r-- 1 u g 5 Jan 15 2019 unix.txt\r\n"
      "\r\n"
      "01-15-19 10:30PM 6 dos.txt\n"
      "-rw-r--r-- 1 u g 5 Jan 15 2019 ..\n"
      "-rw-r--r-- 1 u g 5 Jan 15 2019 no/slash\n"
      "-rw-r--r-- 1 u g 7 Jan 15 2019 last";
  RDRVENTRY* entries = nullptr;
  DWORD count = 0;
  ASSERT_EQ(0u, ftpParseListing(text.data(), text.size(), false, &entries, &count));
  ASSERT_EQ(3u, count);
  EXPECT_EQ(u"unix.txt", std::u16string(entries[0].pszName));
  EXPECT_EQ(u"dos.txt", std::u16string(entries[1].pszName));
  EXPECT_EQ(6u, entries[1].qwSize);
  EXPECT_EQ(u"last", std::u16string(entries[2].pszName));
  // Each name is its own allocation, so the names go before the array that holds their pointers.
  for (DWORD i = 0; i < count; ++i) free(entries[i].pszName);
  free(entries);

  std::string many;
  // Each line's size is its index, so 999 in the last entry shows that the last line also landed
  // last.
  for (int i = 0; i < 1000; ++i) many += "type=file;size=" + std::to_string(i) + "; f" + std::to_string(i) + "\r\n";
  ASSERT_EQ(0u, ftpParseListing(many.data(), many.size(), true, &entries, &count));
  ASSERT_EQ(1000u, count);
  EXPECT_EQ(999u, entries[999].qwSize);
  for (DWORD i = 0; i < count; ++i) free(entries[i].pszName);
  free(entries);

  // entries and count still hold the values of the listing just freed, so the checks show that
  // empty input resets both.
  ASSERT_EQ(0u, ftpParseListing("", 0, true, &entries, &count));
  EXPECT_EQ(nullptr, entries);
  EXPECT_EQ(0u, count);
}

struct ReplyCase {
  const char* bytes;
  int code;  // 0: incomplete, -1: too many lines
  const char* text;
  size_t used;  // bytes taken; 0: all
};

TEST(FtpReplies, LinesAssembleIntoOneReplyWithItsCodeAndText) {
  // In the second row the reply ends after 13 + 12 + 11 + 8 = 44 bytes, and "331 next" is left for
  // a later feed. A multi-line reply ends only at its own code followed by a blank, so "231 other"
  // and "230-b" leave it open. The cut line counts as taken though no text shows yet.
  const ReplyCase cases[] = {
      {"220 ready\r\n", 220, "220 ready", 0},
      {"220-Welcome\r\n more text\r\n220-still\r\n220 go\r\n331 next", 220, "220-Welcome\n more text\n220-still\n220 go",
       44},
      {"banner\r\n230 in\r\n", 230, "banner\n230 in", 0},
      {"230-a\r\n231 other\r\n230-b\r\n", 0, "230-a\n231 other\n230-b", 0},
      {"23\r\n12\r\n600 no\r\n150\r\n", 150, "23\n12\n600 no\n150", 0},
      {"200 cut mid-li", 0, "", 0},
      {"421 bye\n", 421, "421 bye", 0},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.bytes);
    char text[4096];
    FTPREPLYREADER r;
    // No length is passed, so the reader depends on the caller's buffer being large enough; these
    // tests give it 4096 bytes.
    ftpReplyBegin(&r, text);
    size_t used = 0;
    EXPECT_EQ(c.code, ftpReplyFeed(&r, c.bytes, strlen(c.bytes), &used));
    EXPECT_STREQ(c.text, text);
    EXPECT_EQ(c.used ? c.used : strlen(c.bytes), used);
  }
}

TEST(FtpReplies, LongLinesAreCutLongRepliesKeepWholeLinesAndEndlessOnesStop) {
  char text[4096];
  FTPREPLYREADER r;
  std::string longLine = "250 " + std::string(5000, 'x') + "\r\n";
  ftpReplyBegin(&r, text);
  size_t used = 0;
  EXPECT_EQ(250, ftpReplyFeed(&r, longLine.data(), longLine.size(), &used));
  EXPECT_EQ(1023u, strlen(text));

  // With one '\n' each, the 300 middle lines need 5290 bytes, more than text holds. Some must be
  // left out, yet the closing line still has to be seen for its code.
  std::string many = "211-start\r\n";
  for (int i = 0; i < 300; ++i) many += " feature line " + std::to_string(i) + "\r\n";
  many += "211 end\r\n";
  ftpReplyBegin(&r, text);
  EXPECT_EQ(211, ftpReplyFeed(&r, many.data(), many.size(), &used));
  EXPECT_LT(strlen(text), 4096u);
  EXPECT_NE('\n', text[strlen(text) - 1]) << "the text ends on a whole line";

  // No line starts with "211 ", so only the line limit can end this reply, and it does so although
  // the lines are tiny.
  std::string endless = "211-start\r\n";
  for (int i = 0; i < FTP_REPLY_MAX_LINES + 5; ++i) endless += " x\r\n";
  ftpReplyBegin(&r, text);
  EXPECT_EQ(-1, ftpReplyFeed(&r, endless.data(), endless.size(), &used));
}

TEST(FtpReplies, SizeAndMlstAnswersGiveASizeOnlyWhenTheyHoldOne) {
  struct {
    const char* text;
    bool read;
    ULONGLONG size;
  } cases[] = {
      {"213 1048576", true, 1048576},
      {"213   42  ", true, 42},
      {"213 0", true, 0},
      {"213 9223372036854775807", true, 9223372036854775807ULL},
      {"213 9223372036854775808", false, 0},  // beyond a signed byte count
      {"213 99999999999999999999", false, 0},
      {"213 12 bytes", false, 0},
      {"213 -5", false, 0},
      {"213 ", false, 0},
      {"213-1048576", false, 0},
      {"550 Could not get file size.", false, 0},
      {"250-Listing /f\n type=file;size=300000;modify=20240102030405; /f\n250 End", true, 300000},
      {"250-Listing\n Type=file;SIZE=7; /a name;size=9\n250 End", true, 7},  // the facts end at the blank
      {"250-Listing\n type=file;modify=20240102030405; /f\n250 End", false, 0},
      {"250-Listing\n type=file;size=; /f\n250 End", false, 0},
      {"250-Listing\n type=file;size=1x; /f\n250 End", false, 0},
      {"250-size=5\n250 End", false, 0},  // facts only on a line that begins with a blank
      {"", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects 12345, so finding it afterwards shows that a failed read leaves the output
    // alone.
    ULONGLONG size = 12345;
    EXPECT_EQ(c.read, ftpReplySize(c.text, &size));
    EXPECT_EQ(c.read ? c.size : 12345u, size);
  }
}

TEST(FtpReplies, PassiveAnswersAndTheFolderAndFeaturesAreRead) {
  // A passive port is the fifth number times 256 plus the sixth: 195,80 gives 50000 and 4,1 gives
  // 1025. An oversized number is capped at 999999999 and 0 is returned as it stands, so a result
  // other than -1 need not be a usable port.
  struct {
    const char* text;
    long epsv, pasv;
  } ports[] = {
      {"229 Entering Extended Passive Mode (|||50123|)", 50123, -1},
      {"229 odd (|||0|)", 0, -1},
      {"229 no port here", -1, -1},
      {"227 Entering Passive Mode (10,0,0,1,195,80)", -1, 195 * 256 + 80},
      {"227 =127,0,0,1,4,1", -1, 1025},
      {"227 (1,2,3,4,5)", -1, -1},
      {"227 (1,2,3,4,99999999999,1)", -1, 999999999L * 256 + 1},
  };
  for (const auto& p : ports) {
    SCOPED_TRACE(p.text);
    EXPECT_EQ(p.epsv, ftpEpsvPort(p.text));
    // Picks the 227 rows; the pasv value of the 229 rows is not compared.
    if (p.text[1] == '2' && p.text[2] == '7') {
      EXPECT_EQ(p.pasv, ftpPasvPort(p.text));
    }
  }
  WCHAR folder[1024];
  // Inside the quoted path a doubled quote stands for one, which then takes its alias U+F022, as
  // '"' is 0x22.
  EXPECT_TRUE(ftpPwdFolder("257 \"/home/a \"\"quoted\"\" b\" is current", folder, 1024));
  EXPECT_EQ(u"/home/a \uF022quoted\uF022 b", std::u16string(folder));
  EXPECT_FALSE(ftpPwdFolder("257 no quotes", folder, 1024));
  int mlst, mfmt, utf8;
  ftpReadFeatures("211-Features:\n MLST type*;size*;\n mfmt\n UTF8\n211 End", &mlst, &mfmt, &utf8);
  EXPECT_EQ(1, mlst);
  EXPECT_EQ(1, mfmt);
  EXPECT_EQ(1, utf8);
  // The flags are still 1 from the call before, so a sum of 0 shows that each is written anew. A
  // feature counts only on a line that begins with a blank.
  ftpReadFeatures("211-Features:\nMLST at the start\n SIZE\n211 End", &mlst, &mfmt, &utf8);
  EXPECT_EQ(0, mlst + mfmt + utf8);
}

}  // namespace
