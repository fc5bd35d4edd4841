// Error reporting: the central reporter every failing step hands its Windows or program error
// code to, the error box, and the answer codes that steer the operation (retry, next, skip,
// cancel, and the special answers of the search of tagged files).
//
// A step hands the path at fault to the report with its error. ReportError shows the lighter
// errors as one line on the message row and sends the grave classes (and, during a run over
// tagged items, the common file errors) to ErrorBox, a framed box in the middle of the screen
// that remembers "skip this error from now on" answers for up to five codes, can answer by
// itself after the configured time-out (the clock thread counts down and types the default
// answer), and reconnects a disconnected network drive.
//
// Everything here runs on the main thread; the clock thread reads the mode flags, the time-out
// settings and gyErrorTimeout and lowers gnErrorTimeout.
#pragma once

#include <atomic>
#include <string>

#include "platform/wintypes.h"

// Answer codes of the reporter and the questions.
constexpr int ERR_ANSWER_CANCEL = 1223;
constexpr int ERR_ANSWER_RETRY = 9926;
constexpr int ERR_ANSWER_NEXT = 9928;
constexpr int ERR_ANSWER_SKIP = 9929;
constexpr int ERR_ANSWER_IGNORE = 9930;
constexpr int ERR_ANSWER_SKIP_KEEP_TAGS = 'K';
constexpr int ERR_ANSWER_SKIP_LOSE_TAGS = 'L';
constexpr int ERR_ANSWER_SKIP_TAG = 'T';
constexpr int ERR_ANSWER_SKIP_UNTAG = 'U';

// The program's own error codes that travel with the Windows codes.
constexpr int ERR_FAT_FILE_TOO_LARGE = 9990;
constexpr int ERR_PATH_TOO_LONG = 9991;
constexpr int ERR_WIPE_VERIFY = 9992;
// The built-in compare of two files: out of memory, a file not found.
constexpr int ERR_COMPARE_OUT_OF_MEMORY = 9993;
constexpr int ERR_COMPARE_FILE_NOT_FOUND = 9994;
constexpr int ERR_NOT_ENOUGH_SPACE = 9997;
constexpr int ERR_TARGET_PROTECTED = 9998;
constexpr int ERR_INTERNAL = 9999;

// The drive letter of the item a copy or move works on; shown when a report passes 0. Set by the
// file layer as it turns to a source or target.
extern WCHAR gchOperationDrive;
void uiSetOperationDrive(WCHAR letter);
// The box's modes, set by the commands as they start and end: a run over tagged items, the content
// search of tagged files, several drives logged one after the other. The clock thread reads them.
extern std::atomic<int> gfTaggedOperation;
extern std::atomic<int> gfTaggedSearch;
extern std::atomic<int> gfLoggingDrives;
void uiSetTaggedOperation(int on);
void uiSetTaggedSearch(int on);
void uiSetLoggingDrives(int on);

// The skip memory: a sticky answer (0 none) and up to five error codes with their answers.
// Operations set the sticky answer to 0 when they start; work whose errors are to pass silently
// (a quiet relog) sets it to 1 and back to 0.
struct ERRORSKIPCODES {
  int nSticky;
  int anCodes[5];
  int anAnswers[5];
};
extern ERRORSKIPCODES gErrorSkipCodes;
// Sets the sticky answer (0 forgets it); the codes and their answers stay.
void uiSetStickyAnswer(int answer);

// The box's time-out count-down in tenths of a second and the row it is shown on.
// While not 0, and no run over tagged items works, error boxes are not shown and answer skip
// quietly (the quiet logging of drives and paths sets it).
extern int gnErrorQuiet;
void uiSetErrorQuiet(int quiet);
extern std::atomic<WORD> gnErrorTimeout;
extern std::atomic<WORD> gyErrorTimeout;

// The box's settings of the option file, handed down by the option reader. One atomic record: the
// clock thread reads the time-out and the default answers while it counts down.
struct ERROROPTIONS {
  BYTE bTimeout = 0;            // 0 none, 1 to 8 for 1 s .. 30 min
  char chDefault = 'C';         // the default answer: 'C', 'R', 'N' or 'S'
  char chSearchDefault = 'C';   // the same during a search of tagged files: 'C', 'R', 'K' or 'L'
  BYTE fLogRetried = 0;         // errors answered with Retry are logged too
};
extern std::atomic<ERROROPTIONS> gErrorOptions;
void uiSetErrorOptions(const ERROROPTIONS& options);

// The error box shows a remote drive's last message (gRemoteDriveHooks, ui/hooks.h) and writes an
// error answered during a run over tagged items to the error log (gCoreHooks.logErrorEntry).


// Reports an error about `pszPath` (null or empty: no path) for a drive letter (0: the drive of
// the path, else the operation's drive) and returns the answer.
[[nodiscard]] int ReportError(WORD chDrive, int nError, const WCHAR* pszPath);
// The error box itself; `fOfferSkip` adds the Skip answer in the plain mode.
[[nodiscard]] int ErrorBox(WORD chDrive, int nError, bool fOfferSkip, const WCHAR* pszPath);

// ---- The error path and the retry loop of the file layer's callers ----

// The path as a report shows it: at most 1,024 characters (the long-path prefix "\\?\" left
// out); a longer path keeps its beginning and its end with "..." between them.
[[nodiscard]] std::u16string ErrorPathShown(const WCHAR* path);

// How a path's error is put to the user: the error box, the box with the Skip answer, or the
// reporter, which chooses the message line or the box by the error's class.
enum class ErrorAsk { Box, BoxWithSkip, Report };
// The user's choice: try again, leave this item out (Skip or Ignore), or stop (every other answer).
enum class ErrorChoice { Retry, Skip, Cancel };
struct ErrorReply {
  ErrorChoice choice;
  int answer;  // the answer code itself (ERR_ANSWER_...), for callers that keep it
};
// Asks the user about `error` on `path` (drive letter `drive`, 0 for the drive of the path, else
// the operation's drive) and gives the choice as a value. Callers loop while it is Retry.
[[nodiscard]] ErrorReply AskAboutPathError(const WCHAR* path, DWORD error, ErrorAsk how, WCHAR drive);

// The texts of the two tables: the message line's (empty for a code it lacks) and the box's
// ("Undetermined error" for a code it lacks).
[[nodiscard]] const char* ErrorLineText(int nError);
[[nodiscard]] const char* ErrorBoxText(int nError);
// The time-out setting 1 to 8 in tenths of a second (0 for none).
[[nodiscard]] WORD ErrorTimeoutTenths(BYTE setting);
