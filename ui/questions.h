// Short questions on the message line: the cancel question after Esc, and the two questions of
// the copy about encrypted files.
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
