#include "ui/errors.h"

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "common/console_ui_support.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/hooks.h"
#include "ui/keytable.h"
#include "ui/progress.h"
#include "ui/prompts.h"

namespace {

class Errors : public ConsoleUiTest {
 protected:
  // The path the next report is about; the report takes it.
  std::u16string path_;
  void setPath(const std::u16string& path) { path_ = path; }
  std::u16string takePath() { return std::exchange(path_, {}); }
  int box(int code, bool offerSkip, std::u16string_view keys, WORD chDrive = 'c') {
    return whenShown([=, path = takePath()] { return ErrorBox(chDrive, code, offerSkip, path.c_str()); }, 8, u"Device:",
                     keys);
  }
  int report(int code, std::u16string_view waitFor, std::u16string_view keys) {
    return whenShown([=, path = takePath()] { return ReportError(0, code, path.c_str()); }, gyMsg, waitFor, keys);
  }
};

// Each code reported on the message line shows its text there ("Error: [nn] text").
TEST_F(Errors, ACodeShowsItsTextOnTheMessageLine) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {0, "Insufficient Virtual Memory"},
      {2, "File Not Found"},
      {3, "Path Not Found"},
      {8, "Not enough storage is available for this command"},
      {13, "Invalid data"},
      {16, "Directory in use"},
      {50, "Not supported on this system"},
      {80, "File already exists"},
      {82, "Cannot make file or directory"},
      {87, "Invalid Parameter"},
      {112, "Disk Full"},
      {123, "Invalid Name"},
      {131, "An attempt was made to move the file pointer before the beginning of the file"},
      {145, "Directory not empty"},
      {161, "Bad Pathname"},
      {183, "File/Directory already exists"},
      {206, "Bad Filename"},
      {267, "Invalid directory name"},
      {1006, "The file has been externally altered"},
      {1235, "Function aborted"},
      {1450, "No available system resources"},
      {9992, "DoD Sanitize verification failed"},
      {9993, "(WFC) Out of memory"},
      {9994, "(WFC) File not found"},
      {9995, "(WFC) Files are different"},
      {9996, "(WFC) Files are identical"},
      {9997, "Insufficient disk space"},
      {9998, "File is read-only/system/hidden"},
      {9999, "Internal error - Sorry, I screwed up!"},
      {4, ""},
  };
  for (const auto& c : cases) {
    std::u16string text = utf8ToWide(c.text);
    EXPECT_EQ(ERR_ANSWER_CANCEL, report(c.code, u"Esc Cancel", u"\x1b")) << c.code;
    std::u16string line = shown[gyMsg];
    if (text.empty()) {
      size_t end = line.find(u"] ");
      ASSERT_NE(std::u16string::npos, end) << c.code;
      EXPECT_EQ(std::u16string(30, u' '), line.substr(end + 2, 30)) << "no text for " << c.code;
    } else {
      // A text longer than the room before the labels goes on over the rows above.
      WORD first = gyMsg;
      while (first > gyCmd1 && !shown[first].starts_with(u"Error: ")) --first;
      EXPECT_EQ(0, int(shown[first].find(u"Error: "))) << c.code;
      std::u16string joined;
      for (WORD r = first; r <= gyMsg; ++r) {
        std::u16string part = shown[r].substr(7, 53);  // up to the blank before the labels at 61
        joined += (joined.empty() ? u"" : u" ") + part.substr(0, part.find_last_not_of(u' ') + 1);
      }
      EXPECT_NE(std::u16string::npos, joined.find(text)) << c.code;
    }
  }
}

// Each code put to the error box shows its text in the box, before the code.
TEST_F(Errors, ACodeShowsItsTextInTheBox) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {1, "Invalid Function"},
      {2, "File Not Found"},
      {3, "Path not found"},
      {161, "Path not found"},
      {5, "Access Denied"},
      {6, "Invalid handle"},
      {8, "Not enough memory available to process command"},
      {11, "Bad program file format"},
      {15, "Invalid drive"},
      {17, "Not same device"},
      {18, "No more files"},
      {19, "Write Protected"},
      {20, "Bad unit"},
      {21, "Device not ready"},
      {22, "Device error"},
      {23, "CRC error"},
      {25, "Seek error"},
      {26, "Not a DOS disk"},
      {27, "Sector not found"},
      {29, "Write Fault"},
      {30, "Read Fault"},
      {31, "General Failure"},
      {32, "Sharing Violation"},
      {33, "File is locked"},
      {50, "Not supported on this system"},
      {51, "Remote computer not responding"},
      {53, "Network Path not found"},
      {55, "Network Path not found"},
      {67, "Network Path not found"},
      {58, "Bad Network response"},
      {59, "Network Error"},
      {64, "Network name not available"},
      {66, "Bad network device type"},
      {80, "File already exists"},
      {87, "Invalid Parameter"},
      {111, "Buffer Overflow"},
      {121, "The semaphore timeout period has expired"},
      {123, "Invalid Name"},
      {145, "Directory not empty"},
      {183, "File/Directory already exists"},
      {206, "File/path name too long"},
      {267, "Invalid directory name"},
      {433, "A device which does not exist was specified"},
      {999, "Error accessing the paging file"},
      {1006, "The volume has been externally altered"},
      {1117, "I/O device error"},
      {1235, "Request Aborted"},
      {1351, "Domain controller unavailable"},
      {1392, "File/directory damaged and unreadable"},
      {1785, "Unrecognized media - formatted?"},
      {1920, "The file cannot be accessed by the system"},
      {2404, "Device in use"},
      {4350, "File is offline"},
      {6000, "File cannot be encrypted on the target"},
      {6969, "WTF error"},
      {9990, "File too large for FAT file-system"},
      {9991, "Invalid path\\filename - too long"},
      {int(0xC0000005), "Access Violation"},
      {int(0xC0000006), "In Page Error"},
      {int(0xC0000008), "Invalid Handle"},
      {int(0xC0000017), "No Memory"},
      {4, "Undetermined error"},
      {9997, "Undetermined error"},
  };
  setPath(u"C:\\data");
  for (const auto& c : cases) {
    EXPECT_EQ(ERR_ANSWER_CANCEL, box(c.code, false, u"c")) << c.code;
    // A long text takes a second row: the rows read as one text with single blanks.
    std::u16string boxText;
    for (WORD row : {10, 11}) {
      std::u16string part = shown[row].substr(30);
      part = part.substr(0, part.find_first_of(u"\u2588\u2551\u2502"));  // up to the box's frame
      boxText += part + u" ";
    }
    for (size_t at; (at = boxText.find(u"  ")) != std::u16string::npos;) boxText.erase(at, 1);
    EXPECT_EQ(0, int(boxText.find(utf8ToWide(c.text) + u" ["))) << c.code << ": " << wideToUtf8(boxText);
    setPath(u"C:\\data");
  }
}

TEST_F(Errors, AMessageLineWithTheCodePrefix) {
  setPath(u"C:\\gone");
  EXPECT_EQ(ERR_ANSWER_NEXT, report(2, u"File Not Found", u"x\r"));
  EXPECT_EQ(0, int(shown[gyMsg].find(u"Error: [02] File Not Found")));
  EXPECT_EQ(61, int(shown[gyMsg].find(u"\u25C4\u2500\u2518 OK")));
  EXPECT_EQ(69, int(shown[gyMsg].find(u"Esc Cancel")));
  EXPECT_EQ(0u, waitingInput()) << "x was read and passed over";

  EXPECT_EQ(ERR_ANSWER_CANCEL, report(4, u"[04]", u"\x1b"));
  EXPECT_EQ(u"Error: [04] ", shown[gyMsg].substr(0, 12));
  EXPECT_EQ(std::u16string(40, u' '), shown[gyMsg].substr(12, 40)) << "no text for an unknown code";
  EXPECT_EQ(SCREEN_NONE, gScreenState.load());
}

TEST_F(Errors, ADiskFullLineTakesAnyKeyAndOffersMoreInATaggedRun) {
  EXPECT_EQ(ERR_ANSWER_NEXT, report(9997, u"Insufficient", u"x"));
  EXPECT_EQ(0, int(shown[gyMsg].find(u"Error: Insufficient disk space"))) << "no code prefix";

  gfTaggedOperation = 1;
  const struct {
    const char16_t* key;
    int answer;
  } cases[] = {{u"r", ERR_ANSWER_RETRY}, {u"s", ERR_ANSWER_SKIP}, {u"\x1b", ERR_ANSWER_CANCEL}, {u"z", ERR_ANSWER_NEXT}};
  for (const auto& c : cases) {
    int answer = whenShown(
        [] {
          type(u"\r");
          return ReportError(0, 112, nullptr);
        },
        gyMsg, u"OPTIONS:", c.key);
    EXPECT_EQ(c.answer, answer) << std::string(c.key, c.key + 1);
    EXPECT_EQ(23, int(shown[gyMsg].find(u"Retry file")));
    EXPECT_EQ(36, int(shown[gyMsg].find(u"Skip file")));
    EXPECT_EQ(48, int(shown[gyMsg].find(u"\u25C4\u2500\u2518 new destination")));
  }
  EXPECT_EQ(ERR_ANSWER_CANCEL, report(112, u"Disk Full", u"\x1b")) << "Esc at the first line cancels at once";
}

TEST_F(Errors, FileErrorsOfATaggedRunGoToTheBox) {
  gfTaggedOperation = 1;
  setPath(u"C:\\data\\a.txt");
  EXPECT_EQ(ERR_ANSWER_NEXT, box(2, false, u"n"));
  EXPECT_EQ(u"Disk drive C:", shown[8].substr(30, 13));
  EXPECT_EQ(u"File Not Found [2]", shown[10].substr(30, 18));
  EXPECT_EQ(u"C:\\data\\a.txt", shown[11].substr(21, 13));
  EXPECT_EQ(u"Press: Cancel, Retry, Next file", shown[12].substr(23, 31));
  EXPECT_EQ(u"Skip same error", shown[13].substr(30, 15));
  EXPECT_EQ(gAttrNormal, shownAttrs[12][45]) << "the hot letter N";
}

// Without a letter from the caller the device is the drive of the path the error is about, else
// the running operation's drive.
TEST_F(Errors, TheDeviceLineNamesTheDriveOfTheError) {
  const struct {
    const char* what;
    WORD chDrive;
    WCHAR operationDrive;
    const char16_t* path;
    const char16_t* device;
  } cases[] = {
      {"the caller's letter", 'e', 'q', u"C:\\data\\a.txt", u"Disk drive E:"},
      {"the operation's drive", 0, 'q', u"", u"Disk drive Q:"},
      {"the path's drive before the operation's", 0, 'q', u"s:\\data\\a.txt", u"Disk drive S:"},
      {"the path's drive when no operation set one", 0, 0, u"C:\\data\\a.txt", u"Disk drive C:"},
      {"a share path: the operation's drive", 0, 'q', u"\\\\srv\\share\\a.txt", u"Disk drive Q:"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gchOperationDrive = c.operationDrive;
    setPath(c.path);
    EXPECT_EQ(ERR_ANSWER_CANCEL, box(5, false, u"c", c.chDrive));
    EXPECT_EQ(c.device, shown[8].substr(30, 13));
  }
}

TEST_F(Errors, NtStatusCodesShowInHex) {
  EXPECT_EQ(ERR_ANSWER_RETRY, box(int(0xC0000005), false, u"r"));
  EXPECT_EQ(u"Access Violation [c0000005]", shown[10].substr(30, 27));
}

// The one question about a path's error: the path is set within its bounds (the long-path prefix
// left out), and the answer comes back as retry, skip or cancel with its own code.
TEST_F(Errors, AskAboutPathErrorSetsThePathAndGivesTheChoice) {
  std::u16string longPath = u"\\\\?\\C:\\" + std::u16string(1100, u'x');
  const std::u16string shownPath = ErrorPathShown(longPath.c_str());
  EXPECT_EQ(1024u, shownPath.size());
  EXPECT_EQ(u"C:\\x", shownPath.substr(0, 4));

  const struct {
    ErrorAsk how;
    const char16_t* keys;
    ErrorChoice choice;
    int answer;
  } cases[] = {
      {ErrorAsk::Box, u"r", ErrorChoice::Retry, ERR_ANSWER_RETRY},
      {ErrorAsk::Box, u"c", ErrorChoice::Cancel, ERR_ANSWER_CANCEL},
      {ErrorAsk::BoxWithSkip, u"s", ErrorChoice::Skip, ERR_ANSWER_SKIP},
      {ErrorAsk::Box, u"s\x1b", ErrorChoice::Cancel, ERR_ANSWER_CANCEL},  // no Skip offered
  };
  for (const auto& c : cases) {
    gErrorSkipCodes = ERRORSKIPCODES{};  // a Skip is remembered for the run otherwise
    ErrorReply reply{};
    whenShown(
        [&] {
          reply = AskAboutPathError(u"\\\\?\\D:\\a\\b.txt", ERROR_ACCESS_DENIED, c.how, u'D');
          return 0;
        },
        8, u"Device:", c.keys);
    EXPECT_EQ(c.choice, reply.choice) << wideToUtf8(c.keys);
    EXPECT_EQ(c.answer, reply.answer) << wideToUtf8(c.keys);
    EXPECT_NE(std::u16string::npos, shown[11].find(u"D:\\a\\b.txt")) << "the path without its prefix";
    EXPECT_EQ(std::u16string::npos, shown[11].find(u"\\\\?"));
  }
  ErrorReply ignored{};
  whenShown(
      [&] {
        ignored = AskAboutPathError(u"D:\\a", 23, ErrorAsk::Box, u'D');
        return 0;
      },
      8, u"Device:", u"i");
  EXPECT_EQ(ErrorChoice::Skip, ignored.choice) << "Ignore leaves the item out";
}

TEST_F(Errors, EveryAnswerKeyOfEveryMode) {
  enum Mode { Plain, PlainSkip, Search, Logging, Tagged };
  const struct {
    Mode mode;
    int code;
    const char16_t* keys;  // refused keys first, then the answer
    int answer;
  } cases[] = {
      {Plain, 5, u"c", ERR_ANSWER_CANCEL},
      {Plain, 5, u"\x1b", ERR_ANSWER_CANCEL},
      {Plain, 5, u"nsir", ERR_ANSWER_RETRY},
      {Plain, 23, u"i", ERR_ANSWER_IGNORE},
      {PlainSkip, 5, u"s", ERR_ANSWER_SKIP},
      {Search, 5, u"n", ERR_ANSWER_NEXT},
      {Search, 5, u"st", 'T'},
      {Search, 5, u"u", 'U'},
      {Search, 5, u"k", 'K'},
      {Search, 5, u"l", 'L'},
      {Logging, 5, u"n", ERR_ANSWER_NEXT},
      {Logging, 5, u"ks", ERR_ANSWER_SKIP},
      {Tagged, 5, u"tn", ERR_ANSWER_NEXT},
      {Tagged, 23, u"i", ERR_ANSWER_IGNORE},
      {Tagged, 5, u"r", ERR_ANSWER_RETRY},
  };
  for (const auto& c : cases) {
    gfTaggedSearch = c.mode == Search;
    gfLoggingDrives = c.mode == Logging;
    gfTaggedOperation = c.mode == Tagged || c.mode == Search;
    gErrorSkipCodes = ERRORSKIPCODES{};
    EXPECT_EQ(c.answer, box(c.code, c.mode == PlainSkip, c.keys)) << int(c.mode) << " " << c.code;
    EXPECT_EQ(0u, waitingInput());
  }
  gfTaggedSearch = gfLoggingDrives = gfTaggedOperation = 0;
  pressVk(0x28);
  type(u"\x1b");
  EXPECT_EQ(ERR_ANSWER_CANCEL, ErrorBox('c', 5, false, nullptr)) << "Down is refused without autoview";
  gaUiPane[0].autoview = 1;
  pressVk(0x28);
  EXPECT_EQ(0x128, ErrorBox('c', 5, false, nullptr)) << "autoview moves on";
}

TEST_F(Errors, ThePlainModeOffersIgnoreForTheCrcErrorOnly) {
  EXPECT_EQ(ERR_ANSWER_IGNORE, box(23, false, u"i"));
  EXPECT_EQ(u"or Ignore", shown[12].substr(46, 9));
  EXPECT_EQ(ERR_ANSWER_CANCEL, box(5, false, u"i\x1b")) << "I is refused for other codes";
  EXPECT_EQ(u"Press: Cancel or Retry ", shown[12].substr(23, 23));
  EXPECT_EQ(ERR_ANSWER_SKIP, box(5, true, u"s"));
  EXPECT_EQ(u"or Skip", shown[12].substr(46, 7));
}

// A Skip answered in a box outside a run over tagged items (a folder the log could not read)
// holds for that command only: the next command's failure opens its box.
TEST_F(Errors, ASkipOutsideATaggedRunEndsWithItsCommand) {
  EXPECT_EQ(ERR_ANSWER_SKIP, box(5, true, u"s"));
  struct Window {
    int answer = 0;
  };
  static constexpr KeyRow<Window> kRows[] = {
      {KEY_F5, [](Window& w, KEYCODE) { w.answer = ErrorBox('c', 5, false, nullptr); }},
  };
  Window w;
  type(u"\x1b");
  ASSERT_TRUE(runKeyRow<Window>(kRows, w, KEY_F5));
  EXPECT_EQ(ERR_ANSWER_CANCEL, w.answer) << "the box opened and took Esc";
  EXPECT_EQ(0u, waitingInput());
}

TEST_F(Errors, SkipSameErrorIsRememberedForTheRun) {
  gfTaggedOperation = 1;
  setPath(u"C:\\one");
  EXPECT_EQ(ERR_ANSWER_SKIP, box(5, false, u"s"));
  EXPECT_EQ(ERR_ANSWER_SKIP, gErrorSkipCodes.nSticky);
  EXPECT_EQ(5, gErrorSkipCodes.anCodes[0]);

  setPath(u"C:\\two");
  type(u"\x1b");  // would answer a box that must not open
  EXPECT_EQ(ERR_ANSWER_SKIP, ErrorBox('c', 5, false, takePath().c_str()));
  EXPECT_EQ(1u, waitingInput()) << "no box";
  FlushConsoleInputBuffer(ghConIn);

  EXPECT_EQ(ERR_ANSWER_SKIP, box(32, false, u"s")) << "another code opens the box";
  EXPECT_EQ(32, gErrorSkipCodes.anCodes[1]) << "the next free slot";

  gErrorSkipCodes.nSticky = 0;  // a new run
  EXPECT_EQ(ERR_ANSWER_RETRY, box(5, false, u"r"));
  EXPECT_EQ(0, gErrorSkipCodes.anCodes[0]) << "the slots are cleared before the box";
}

TEST_F(Errors, TheSearchOfTaggedFilesRemembersKeepAndLose) {
  gfTaggedOperation = gfTaggedSearch = 1;
  EXPECT_EQ('K', box(5, false, u"k"));
  EXPECT_EQ('L', box(32, false, u"l"));
  type(u"\x1b");
  EXPECT_EQ('K', ErrorBox('c', 5, false, nullptr)) << "each code keeps its own answer";
  EXPECT_EQ('L', ErrorBox('c', 32, false, nullptr));
  EXPECT_EQ(1u, waitingInput());
  FlushConsoleInputBuffer(ghConIn);
}

TEST_F(Errors, AStickyAnswerOutsideATaggedRunSkipsSilently) {
  gErrorSkipCodes.nSticky = 1;
  setPath(u"C:\\quiet");
  std::u16string before = rowText(10);
  EXPECT_EQ(ERR_ANSWER_SKIP, ErrorBox('c', 5, false, takePath().c_str()));
  EXPECT_EQ(before, rowText(10)) << "nothing drawn";
}

TEST_F(Errors, TheBoxGrowsForALongPathOnAWideScreen) {
  openSized(200, 40);
  setPath(std::u16string(1000, u'p'));
  EXPECT_EQ(ERR_ANSWER_CANCEL, box(5, false, u"c"));
  // E = 115: the frame reaches column 175, the path takes 7 rows of at most 153 characters.
  EXPECT_EQ(u"\u2588", shown[7].substr(175, 1));
  EXPECT_EQ(std::u16string(115 + 40, u'\u2580'), shown[7].substr(20, 155));
  for (int row = 11; row <= 16; ++row) EXPECT_EQ(std::u16string(153, u'p'), shown[size_t(row)].substr(21, 153)) << row;
  EXPECT_EQ(std::u16string(1000 - 6 * 153, u'p') + u" ", shown[17].substr(21, 1000 - 6 * 153 + 1));
  EXPECT_EQ(u"Press:", shown[18].substr(23, 6));
  EXPECT_EQ(gAttrBar, shownAttrs[6][17] & 0xFF) << "the surround";
  EXPECT_EQ(gAttrBar, shownAttrs[20][177] & 0xFF) << "rows 6 to L + 10, columns 17 to E + 62";
}

TEST_F(Errors, OnANarrowScreenThePathBreaksAtBlanks) {
  openSized(80, 30);
  setPath(u"C:\\a folder with blanks\\and a rather long name in it\\file.txt");
  EXPECT_EQ(ERR_ANSWER_CANCEL, box(5, false, u"c"));
  EXPECT_EQ(u"\u2588", shown[7].substr(60, 1)) << "no extra width";
  EXPECT_EQ(u"C:\\a folder with blanks\\and a rather ", shown[11].substr(21, 37));
  EXPECT_EQ(u"long name in it\\file.txt", shown[12].substr(21, 24));
  EXPECT_EQ(u"Press:", shown[13].substr(23, 6));
}

// A path past the 1,024 characters of the error path keeps its beginning and its end, which names
// the item at fault; a path with more rows than the box has room for above its options keeps its
// first two rows and its last ones, a row of "..." between them, and every option stays on the
// screen, in each mode.
TEST_F(Errors, AnOverLongPathKeepsItsBeginningAndItsEnd) {
  const std::u16string head = u"C:\\first\\", tail = u"\\the folder at fault\\end.txt";
  const std::u16string path = head + std::u16string(1500, u'm') + tail;
  const std::u16string kept = ErrorPathShown((u"\\\\?\\" + path).c_str());
  EXPECT_EQ(1024u, kept.size());
  EXPECT_TRUE(kept.starts_with(head + u"mmm")) << wideToUtf8(kept.substr(0, 20));
  EXPECT_TRUE(kept.ends_with(u"mmm" + tail)) << wideToUtf8(kept.substr(kept.size() - 40));
  EXPECT_NE(std::u16string::npos, kept.find(u"m...m"));

  openSized(80, 25);
  const struct {
    const char* mode;
    int taggedOperation, loggingDrives;
    const char16_t* lastOption;
    int lastOptionColumn;
  } modes[] = {
      {"plain", 0, 0, u"Press: Cancel or Retry", 23},
      {"a tagged run", 1, 0, u"Skip same error", 30},
      {"logging drives", 0, 1, u"Skip all errors", 30},
  };
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    gfTaggedOperation = m.taggedOperation;
    gfLoggingDrives = m.loggingDrives;
    setPath(path);
    EXPECT_EQ(ERR_ANSWER_CANCEL, box(ERR_PATH_TOO_LONG, false, u"c", 'C'));
    EXPECT_EQ(u"Invalid path\\filename - too ", shown[10].substr(30, 28));
    EXPECT_EQ(u"long [9991] ", shown[11].substr(30, 12));
    EXPECT_EQ(head, shown[12].substr(21, head.size()));
    EXPECT_EQ(u"... ", shown[14].substr(21, 4));
    EXPECT_EQ(m.lastOptionColumn, int(shown[gyMsg].find(m.lastOption))) << "the last option on the last row";
    size_t press = 0;
    while (press < shown.size() && shown[press].find(u"Press:") == std::u16string::npos) ++press;
    ASSERT_LT(press, shown.size());
    const std::u16string lastPathRow = shown[press - 1].substr(21, 38);
    EXPECT_NE(std::u16string::npos, lastPathRow.find(u"end.txt")) << wideToUtf8(lastPathRow);
  }
  gfTaggedOperation = 0;
  gfLoggingDrives = 0;
}

// An error line longer than the box goes on at a blank within its first 28 characters, and the path
// and the options follow below the rows it takes: a short text whose code makes the line too long
// takes two rows as well as a long text does.
TEST_F(Errors, ALongErrorLineTakesTwoRows) {
  const struct {
    int code;
    const char16_t* row10;
    const char16_t* row11;  // nullptr: the path is there
  } cases[] = {
      {121, u"The semaphore timeout", u"period has expired [121]"},
      {64, u"Network name not available", u"[64]"},
      {int(0xC0000005), u"Access Violation [c0000005]", nullptr},
      {5, u"Access Denied [5]", nullptr},
  };
  for (const auto& c : cases) {
    setPath(u"S:\\big.bin");
    EXPECT_EQ(ERR_ANSWER_CANCEL, box(c.code, false, u"c")) << c.code;
    const std::u16string row10(c.row10), row11(c.row11 ? c.row11 : u"");
    const WORD pathRow = c.row11 ? 12 : 11;
    EXPECT_EQ(row10 + u"  ", shown[10].substr(30, row10.size() + 2)) << c.code;
    if (c.row11) {
      EXPECT_EQ(row11 + u" ", shown[11].substr(30, row11.size() + 1)) << c.code;
    }
    EXPECT_EQ(u"S:\\big.bin ", shown[pathRow].substr(21, 11)) << c.code << ": the path below the error line";
    EXPECT_EQ(u"Press:", shown[pathRow + 1].substr(23, 6)) << c.code;
  }
}

TEST_F(Errors, AProviderMessageFollowsThePath) {
  gRemoteDriveHooks.message = [](WCHAR letter) -> const char* { return letter == 'F' ? "550 No such file" : nullptr; };
  setPath(u"F:\\x");
  EXPECT_EQ(ERR_ANSWER_CANCEL, box(5, false, u"c", 'f'));
  EXPECT_EQ(u"F:\\x - 550 No such file", shown[11].substr(21, 23));
  gRemoteDriveHooks.message = nullptr;
}

// A box taller than an 80 x 25 screen (a long path) reaches the message row, where the run's
// progress line stands. While it waits, a key it refuses must not begin busy mode again: that
// would draw the progress line over the box's last row. Once answered, the progress line is back.
TEST_F(Errors, ABoxOverTheProgressLineKeepsItsRowsWhileItWaits) {
  openSized(80, 25);
  ShowProgress(ProgressMode::Start, 1000);
  ShowProgress(ProgressMode::AddBytes, 500);
  SetBusy(1);
  gfTaggedOperation = 1;
  setPath(u"C:\\" + std::u16string(420, u'x'));
  std::u16string lastRow;
  int answer = whenShown([path = takePath()] { return ReportError(0, 2, path.c_str()); }, 8, u"Device:", [&] {
    const unsigned beeps = conHeadlessBeeps();
    type(u"\r");  // no answer of this box: it beeps and reads again
    for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !(conHeadlessBeeps() > beeps && conHeadlessReaderWaiting() && waitingInput() == 0) &&
         std::chrono::steady_clock::now() < end;)
      std::this_thread::yield();
    lastRow = rowText(gyMsg);
    type(u"s");
  });
  EXPECT_EQ(ERR_ANSWER_SKIP, answer);
  EXPECT_NE(std::u16string::npos, shown[gyMsg].find(u"Skip same error")) << "the box reaches the message row";
  EXPECT_EQ(shown[gyMsg], lastRow) << "and keeps it while it waits";
  EXPECT_NE(std::u16string::npos, rowText(gyMsg).find(u"50%")) << "the progress line once the box is gone";
  ShowProgress(ProgressMode::End, 0);
  SetBusy(0);
}

// The terminal takes a new size while an error waits for its answer (the key reader takes the
// size at once). The answer puts the screen back as it stood, every row at the width it had: the
// rows above the command rows at their place, the command and message rows at the new bottom.
TEST_F(Errors, ANewTerminalSizeWhileAnErrorWaitsLeavesTheScreenWhole) {
  const struct {
    const char* name;
    std::function<int()> call;
    bool box;
    std::u16string_view waitFor;
    std::u16string_view key;
  } cases[] = {
      {"the error box", [] { return ReportError(0, 2, u"C:\\f"); }, true, u"Device:", u"n"},
      {"an error line", [] { return ReportError(0, 50, u"C:\\f"); }, false, u"Error: [50]", u"\r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    openSized(100, 30);
    gfTaggedOperation = 1;
    conPutText(3, 0, "ABOVE", gAttrNormal);
    conPutText(3, 95, "EDGE", gAttrNormal);
    conPutText(gyCmd1, 0, "COPYING: a", gAttrFrames);
    conPutText(gyMsg, 0, "PROGRESS", gAttrFrames);
    int answer = whenShown(c.call, c.box ? 8 : gyMsg, c.waitFor, [&] {
      conHeadlessResize(120, 36);
      type(c.key);
    });
    EXPECT_EQ(ERR_ANSWER_NEXT, answer);
    EXPECT_EQ(36, gnRows);
    EXPECT_EQ(u"ABOVE", consoleText(3, 0, 5));
    EXPECT_EQ(u"EDGE", consoleText(3, 95, 4));
    EXPECT_EQ(u"COPYING: a", consoleText(gyCmd1, 0, 10));
    EXPECT_EQ(u"PROGRESS", consoleText(gyMsg, 0, 8));
    EXPECT_EQ(-1, findRow(u"Error")) << "nothing of the error is left";
    EXPECT_EQ(KEY_REDRAW, kbdReadKeyEvent(1, nullptr)) << "the windows draw the new size next";
  }
}

TEST_F(Errors, TheTimeOutAnswersByItself) {
  gfTaggedOperation = 1;
  // Ten seconds, so that the box is seen on a busy machine before it answers; once it is seen the
  // count-down is cut to its last tenth and the clock answers at its next tick.
  uiSetErrorOptions({.bTimeout = 3, .chDefault = 'S'});
  SetClockRunning(1);
  int answer = whenShown([] { return ErrorBox('c', 5, false, nullptr); }, 14, u"Error timeout in:", [] { gnErrorTimeout = 1; });
  EXPECT_EQ(ERR_ANSWER_SKIP, answer);
  EXPECT_EQ(u"Error timeout in:", shown[14].substr(30, 17));
  EXPECT_EQ(gAttrBar, shownAttrs[13][31] & 0xFF) << "the default answer is marked";
  SetClockRunning(0);
}

}  // namespace

namespace {

using ErrorClicks = Errors;

TEST_F(ErrorClicks, AClickInTheBoxGivesTheAnswerUnderIt) {
  gfTaggedOperation = 1;
  // Options on row 12: "Press: Cancel, Retry, Next file"; row 13: "Skip same error".
  const struct {
    WORD x, y;
    int answer;
  } cases[] = {{32, 12, ERR_ANSWER_CANCEL}, {40, 12, ERR_ANSWER_RETRY}, {50, 12, ERR_ANSWER_NEXT}, {44, 13, ERR_ANSWER_SKIP}};
  for (const auto& c : cases) {
    gErrorSkipCodes = ERRORSKIPCODES{};
    int answer = whenShown([] { return ErrorBox('c', 5, false, nullptr); }, 12, u"Press:", [&c] { click(c.x, c.y); });
    EXPECT_EQ(c.answer, answer) << c.x << "," << c.y;
  }
  EXPECT_EQ(0, gnErrHotSpots) << "the box empties its list";
}

TEST_F(ErrorClicks, TheOptionsLineAfterAFullDiskTakesClicks) {
  gfTaggedOperation = 1;
  int answer = whenShown(
      [] {
        type(u"\r");
        return ReportError(0, 112, nullptr);
      },
      gyMsg, u"OPTIONS:", [] { click(25, gyMsg); });
  EXPECT_EQ(ERR_ANSWER_RETRY, answer);
}

}  // namespace
