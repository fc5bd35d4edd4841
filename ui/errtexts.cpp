// The two error text tables: the message line's and the error box's.
#include <algorithm>
#include <iterator>

#include "ui/errors.h"

namespace {

// Turns a numeric error code into a fixed English text. Each of the two tables pairs codes with
// texts for one place on the screen, and both public functions pass their own table to the same
// linear search. They differ in the table and in what an unlisted code yields: an empty text for
// the message line, a general phrase for the error box. The same code may therefore read
// differently in the two places.
struct ErrorText {
  // Signed, so a status value with the top bit set must be converted to int in the table:
  // 0xC0000005 is stored as -1073741819 and matches a caller's int of that value.
  int code;
  // Points at a string literal, so the pointer handed out stays valid for the whole run and must
  // not be freed.
  const char* text;
};

// Message-line texts; any other code has an empty text.
constexpr ErrorText kLineTexts[] = {
    {0, "Insufficient Virtual Memory"},
    {2, "File Not Found"},
    {3, "Path Not Found"},
    {8, "Not enough storage is available for this command"},
    {13, "Invalid data"},
    {16, "Directory in use"},
    // The platform answers 50 for what a Linux file system or desktop cannot do (volume labels,
    // stored attributes on a file system without extended attributes, network dialogs).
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
};

// Error-box texts; any other code shows "Undetermined error". The NTSTATUS codes compare as
// negative numbers.
constexpr ErrorText kBoxTexts[] = {
    {1, "Invalid Function"},
    {2, "File Not Found"},
    {3, "Path not found"},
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
    {58, "Bad Network response"},
    {59, "Network Error"},
    {64, "Network name not available"},
    {66, "Bad network device type"},
    {67, "Network Path not found"},
    {80, "File already exists"},
    {87, "Invalid Parameter"},
    {111, "Buffer Overflow"},
    {121, "The semaphore timeout period has expired"},
    {123, "Invalid Name"},
    {145, "Directory not empty"},
    {161, "Path not found"},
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
    {1921, "Folder replaced since it was logged - left alone"},
    {2404, "Device in use"},
    {4350, "File is offline"},
    {6000, "File cannot be encrypted on the target"},
    {6969, "WTF error"},
    {9990, "File too large for FAT file-system"},
    {9991, "Invalid path\\filename - too long"},
    {9992, "DoD Sanitize verification failed"},
    {int(0xC0000005), "Access Violation"},
    {int(0xC0000006), "In Page Error"},
    {int(0xC0000008), "Invalid Handle"},
    {int(0xC0000017), "No Memory"},
};

// The table is taken by reference to keep its length N in the type; rows can be added without
// updating a count. `otherwise` is returned as it is when no row has the code.
template <size_t N>
const char* lookUp(const ErrorText (&table)[N], int code, const char* otherwise) {
  // Searches from the front, so the rows need no sorting, and if a code were listed twice the
  // earlier row would win.
  auto it = std::find_if(std::begin(table), std::end(table), [code](const ErrorText& e) { return e.code == code; });
  // The end test has to come first, because the end iterator has no row to read.
  return it == std::end(table) ? otherwise : it->text;
}

}  // namespace

// Code 206 gives "Bad Filename" here, while code 5 has no row in this table and gives the empty
// text, never null.
const char* ErrorLineText(int nError) { return lookUp(kLineTexts, nError, ""); }

// Code 206 gives "File/path name too long" and code 5 "Access Denied". Code 0 is listed only for
// the message line, so here it gives "Undetermined error".
const char* ErrorBoxText(int nError) { return lookUp(kBoxTexts, nError, "Undetermined error"); }
