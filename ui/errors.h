// Error reporting: the central reporter every failing step hands its Windows or program error
// code to, the error box, and the answer codes that steer the operation (retry, next, skip,
// cancel). A step copies the path at fault into gszErrorPath before it reports; every report
// empties it again.
#pragma once

#include "platform/wintypes.h"

// Answer codes of the reporter and the questions.
constexpr int ERR_ANSWER_CANCEL = 1223;
constexpr int ERR_ANSWER_RETRY = 9926;
constexpr int ERR_ANSWER_NEXT = 9928;
constexpr int ERR_ANSWER_SKIP = 9929;
constexpr int ERR_ANSWER_IGNORE = 9930;

// The program's own error codes that travel with the Windows codes.
constexpr int ERR_FAT_FILE_TOO_LARGE = 9990;
constexpr int ERR_NOT_ENOUGH_SPACE = 9997;

// The path shown with the next report (at most 1024 characters); emptied by every report.
extern WCHAR gszErrorPath[1025];
// The drive letter of the item a copy or move works on; shown when a report passes 0.
extern WCHAR gchOperationDrive;

// Reports an error for a drive letter (0: the operation's drive) and returns the answer.
int ReportError(WCHAR chDrive, int nError);
// The error box itself; `fOfferSkip` adds the Skip answer.
int ErrorBox(WCHAR chDrive, int nError, bool fOfferSkip);

// The skip memory of the error box: a sticky answer (0 none) and five remembered codes with their
// answers. Operations set the sticky answer to 0 when they start; the error log's end does too.
struct ERRSKIPMEMORY {
  LONG nStickyAnswer;
  LONG anCodes[5];
  LONG anAnswers[5];
};
extern ERRSKIPMEMORY gErrorSkipCodes;
