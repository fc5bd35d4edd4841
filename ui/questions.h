// Short questions on the message line: the cancel question after Esc, the two questions of the
// copy about encrypted files, and the choice after Esc during a log.
#pragma once

#include "platform/wintypes.h"

// After Esc raised gfAbort: "Cancel operation?" with No, Yes and (in a tagged operation) Skip.
// 0 goes on, ERR_ANSWER_CANCEL or ERR_ANSWER_SKIP; 0 at once when gfAbort is not set.
int AskCancelOrSkip();
// "Cannot encrypt on target - copy unencrypted?": 'Y', 'N' or Esc (27).
int uiAskCopyUnencrypted();
// "File is encrypted - copy it decrypted?": 'Y', 'N' or Esc (27).
int uiAskCopyDecrypted();
// 1 when the volume of the path can hold encrypted files, else 0.
int VolumeSupportsEncryption(const WCHAR* pszPath);

// The "Select log option" question after an Esc during a log: 'C' (Continue Logging), 'P'
// (Partial Logging) or 27 (Esc); Quit ends the program inside the call. With fShowDriveHint the
// drive hint of the log prompt is shown too.
// The placeholder takes its answer from the pending-key stack (the key reader's first source),
// skipping other keys, and answers 'C' when the stack holds none. Every answer still on the stack
// stands for one more Esc press: the abort flag is raised again, so that the next check asks.
int uiAskLogInterrupted(bool fShowDriveHint);
