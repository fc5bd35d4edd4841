// The progress line on the message row: a bar, the percentage, the elapsed time, the time left and
// the transfer rate of a long operation, and the time-left estimator of the copy commands.
#pragma once

#include "platform/wintypes.h"

// Mode 0 starts a line for `llValue` units, 1 adds units done, 2 redraws after an interruption,
// 3 takes units back, 4 ends the line (a value of 4 may wait for a key), 6 counts a file without
// byte progress, 7 counts one item done.
void ShowProgress(int nMode, LONGLONG llValue);
// Starts a new interval of the time-left estimator (when it runs), so that a question or a
// slow start does not count as copying time.
void RestartProgressTimer();
