// The process environment as the Windows calls see it: variables set here are handed to the
// programs the program starts.
#pragma once

#include "platform/wintypes.h"

BOOL SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value);
