// The file compare the file window starts: the cursor file with another (kind 0), the tagged
// files (kind 1), or the cursor file with the alternate compare program (kind 2).
#pragma once

#include "core/model.h"

int CompareFileCommand(int kind, LONG cursor, int flags);
