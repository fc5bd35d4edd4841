// The table of system texts and the two FormatMessage forms.
#include "platform/message.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/heap.h"
#include "platform/winerror.h"

namespace {

// Answers FormatMessage requests for system error codes from a fixed table of English texts. Both
// entry points take the same two steps: lookup checks the flags, reduces the code and finds the
// text, then deliver copies it into the caller's buffer or a newly allocated one. The text and the
// line break decision pass between them separately, because the table holds the texts without a
// line break. A failing step sets the last error itself, and the entry point then returns 0. The
// table is constant and no other state is kept here.
struct SystemText {
  // The plain error code, not its HRESULT form; lookup reduces the latter before it compares.
  DWORD code;
  // ASCII without a trailing line break, since deliver widens it character by character and adds
  // the break itself.
  const char* text;
};

// Searched from the top with the first match winning, so the entries need no sorting, but a second
// entry for the same code would never be reached.
constexpr SystemText kSystemTexts[] = {
    {ERROR_SUCCESS, "The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, "Incorrect function."},
    {ERROR_FILE_NOT_FOUND, "The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, "The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, "The system cannot open the file."},
    {ERROR_ACCESS_DENIED, "Access is denied."},
    {ERROR_INVALID_HANDLE, "The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, "Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, "The data is invalid."},
    {ERROR_INVALID_DRIVE, "The system cannot find the drive specified."},
    {ERROR_NOT_SAME_DEVICE, "The system cannot move the file to a different disk drive."},
    {ERROR_NO_MORE_FILES, "There are no more files."},
    {ERROR_WRITE_PROTECT, "The media is write protected."},
    {ERROR_NOT_READY, "The device is not ready."},
    {ERROR_WRITE_FAULT, "The system cannot write to the specified device."},
    {ERROR_READ_FAULT, "The system cannot read from the specified device."},
    {ERROR_DEV_NOT_EXIST, "The specified network resource or device is no longer available."},
    {ERROR_BUSY, "The requested resource is in use."},
    {ERROR_GEN_FAILURE, "A device attached to the system is not functioning."},
    {ERROR_SHARING_VIOLATION, "The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     "The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, "Reached the end of the file."},
    {ERROR_HANDLE_DISK_FULL, "The disk is full."},
    {ERROR_NOT_SUPPORTED, "The request is not supported."},
    {ERROR_BAD_NETPATH, "The network path was not found."},
    {ERROR_UNEXP_NET_ERR, "An unexpected network error occurred."},
    {ERROR_NETNAME_DELETED, "The specified network name is no longer available."},
    {ERROR_FILE_EXISTS, "The file exists."},
    {ERROR_CANNOT_MAKE, "The directory or file cannot be created."},
    {ERROR_ALREADY_ASSIGNED, "The local device name is already in use."},
    {ERROR_INVALID_PARAMETER, "The parameter is incorrect."},
    {ERROR_DISK_FULL, "There is not enough space on the disk."},
    {ERROR_BUFFER_OVERFLOW, "The file name is too long."},
    {ERROR_SEM_TIMEOUT, "The semaphore timeout period has expired."},
    {ERROR_INSUFFICIENT_BUFFER, "The data area passed to a system call is too small."},
    {ERROR_MORE_DATA, "More data is available."},
    {ERROR_INVALID_NAME, "The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, "The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, "The specified procedure could not be found."},
    {ERROR_INVALID_LEVEL, "The system call level is not correct."},
    {ERROR_NEGATIVE_SEEK, "An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_DIR_NOT_EMPTY, "The directory is not empty."},
    {ERROR_BAD_PATHNAME, "The specified path is invalid."},
    {ERROR_ALREADY_EXISTS, "Cannot create a file when that file already exists."},
    {ERROR_ENVVAR_NOT_FOUND, "The system could not find the environment option that was entered."},
    {ERROR_FILENAME_EXCED_RANGE, "The filename or extension is too long."},
    {ERROR_FILE_TOO_LARGE, "The file size exceeds the limit allowed and cannot be saved."},
    {ERROR_WAIT_TIMEOUT, "The wait operation timed out."},
    {ERROR_TIMEOUT, "This operation returned because the timeout period expired."},
    {ERROR_NO_MORE_ITEMS, "No more data is available."},
    {ERROR_DIRECTORY, "The directory name is invalid."},
    {ERROR_MR_MID_NOT_FOUND,
     "The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_NO_UNICODE_TRANSLATION, "No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_IO_DEVICE, "The request could not be performed because of an I/O device error."},
    {ERROR_TOO_MANY_LINKS, "An attempt was made to create more links on a file than the file system supports."},
    {ERROR_CONNECTION_UNAVAIL, "The device is not currently connected but it is a remembered connection."},
    {ERROR_NO_ASSOCIATION, "No application is associated with the specified file for this operation."},
    {ERROR_CANCELLED, "The operation was canceled by the user."},
    {ERROR_USER_MAPPED_FILE,
     "The requested operation cannot be performed on a file with a user-mapped section open."},
    {ERROR_NETWORK_UNREACHABLE, "The network location cannot be reached."},
    {ERROR_REQUEST_ABORTED, "The request was aborted."},
    {ERROR_PRIVILEGE_NOT_HELD, "A required privilege is not held by the client."},
    {ERROR_INVALID_PRINTER_NAME, "The printer name is invalid."},
    {ERROR_CANT_ACCESS_FILE, "The file cannot be accessed by the system."},
    {ERROR_CANT_RESOLVE_FILENAME, "The name of the file cannot be resolved by the system."},
    {ERROR_NOT_CONNECTED, "This network connection does not exist."},
    {ERROR_NOT_A_REPARSE_POINT, "The file or directory is not a reparse point."},
    {ERROR_INVALID_REPARSE_DATA, "The data present in the reparse point buffer is invalid."},
    {ERROR_CRC, "Data error (cyclic redundancy check)."},
    {ERROR_BAD_LENGTH, "The program issued a command but the command length is incorrect."},
    {ERROR_FILE_INVALID, "The volume for a file has been externally altered so that the opened file is no longer valid."},
    {ERROR_FILE_CORRUPT, "The file or directory is corrupted and unreadable."},
};

// Selects the upper 16 bits, which tell whether a value is a wrapped Win32 code; the lower 16 bits
// hold the code itself.
constexpr DWORD kFacilityWin32Mask = 0xFFFF0000;
// The upper half that a wrapped code must match exactly. 0x80070005 matches and becomes 5, while
// 0x80004005 does not and is looked up whole.
constexpr DWORD kFacilityWin32 = 0x80070000;

// The text for a message, with its line break unless the width mask asks for none; null with
// the last error set when there is none to give.
const char* lookup(DWORD flags, DWORD messageId, bool* lineBreak) {
  // The system table must be the one source asked for. Flags of 0x1200 pass, but 0x1800 also names
  // a module and is refused rather than falling back to the system text. On this and the other
  // failing path *lineBreak stays unwritten, so a caller may read it only after a non-null result.
  if ((flags & FORMAT_MESSAGE_FROM_SYSTEM) == 0 || (flags & (FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_FROM_HMODULE))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A plain code such as 5 has a zero upper half and passes unchanged. 0x80070000 becomes 0 and so
  // finds the success text.
  if ((messageId & kFacilityWin32Mask) == kFacilityWin32) messageId &= 0xFFFF;
  // The line break is dropped only when all eight width bits are set. A width of 80 (0x50) is no
  // request to wrap here, and the text keeps its break.
  for (const SystemText& t : kSystemTexts)
    if (t.code == messageId) {
      *lineBreak = (flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != FORMAT_MESSAGE_MAX_WIDTH_MASK;
      return t.text;
    }
  // Reached only after the whole table was searched, so this error tells an unknown code apart
  // from the bad flags refused above.
  SetLastError(ERROR_MR_MID_NOT_FOUND);
  return nullptr;
}

// Stores the text (ASCII, so one unit per character in either width) as FormatMessage does.
template <class Char>
DWORD deliver(DWORD flags, std::string_view text, bool lineBreak, Char* buffer, DWORD size) {
  // Counts the characters to store without the terminator. "Access is denied." has 17, so with its
  // line break the length is 19 and a caller's buffer needs a size of at least 20.
  size_t length = text.size() + (lineBreak ? 2 : 0);
  // Checked for both forms, as each writes through this pointer: either the text itself or the
  // address of the allocated text.
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Char* out = buffer;
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    // With allocation, size is a minimum in characters, not a limit: a length of 19 and a size of
    // 0 allocate 20 characters, a size of 100 allocates 100. LMEM_FIXED makes the result a usable
    // pointer rather than a handle that must be locked first. The block then belongs to the
    // caller, who frees it with LocalFree.
    out = static_cast<Char*>(LocalAlloc(LMEM_FIXED, std::max<size_t>(length + 1, size) * sizeof(Char)));
    if (!out) {
      // The caller's pointer is stored only after this check, so it keeps its old value when the
      // allocation fails.
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    *reinterpret_cast<Char**>(buffer) = out;
  } else if (length + 1 > size) {
    // A buffer that is too small is refused before anything is written; the text is never cut
    // short.
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Copying returns the position after the last character, where the optional line break and then
  // the terminator go.
  Char* p = std::copy(text.begin(), text.end(), out);
  if (lineBreak) {
    *p++ = Char('\r');
    *p++ = Char('\n');
  }
  *p = 0;
  // The terminator is not counted, so 0 is left to mean failure; every text in the table is
  // non-empty.
  return DWORD(length);
}

}  // namespace

// The unnamed parameters (source, language and arguments) are accepted for the signature and
// ignored. lineBreak may start uninitialised because it is read only when lookup has returned a
// text, and thus has set it.
DWORD FormatMessageW(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPWSTR buffer, DWORD size, va_list*) {
  bool lineBreak;
  const char* text = lookup(flags, messageId, &lineBreak);
  return text ? deliver(flags, text, lineBreak, buffer, size) : 0;
}

// Differs from the wide form only in the character type that deliver takes from the buffer; flags,
// errors and the returned count are the same, since ASCII needs one unit per character in both.
DWORD FormatMessageA(DWORD flags, LPCVOID, DWORD messageId, DWORD, LPSTR buffer, DWORD size, va_list*) {
  bool lineBreak;
  const char* text = lookup(flags, messageId, &lineBreak);
  return text ? deliver(flags, text, lineBreak, buffer, size) : 0;
}
