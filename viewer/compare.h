// The file compare the file window starts: the cursor file with another (kind 0), the tagged
// files (kind 1), or the cursor file with the alternate compare program (kind 2).
#pragma once

#include "core/model.h"
#include "ui/cmdresult.h"

// Done once the files were found identical or shown by the compare program; cancelled by Esc at
// the prompt or by Cancel at a file's error; skipped for more than two tagged files; failed with
// ERROR_BAD_PATHNAME for an entry without a path, the error of a file that cannot be opened, or
// ERROR_GEN_FAILURE when the compare program or the built-in compare ended with an error (each
// reported). The cursor file's compare asks again after an error answered otherwise.
CmdResult CompareFileCommand(int kind, LONG cursor, int flags);
