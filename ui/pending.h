// Services of the console interface that later pieces of work build, declared with the
// signatures the program uses; their placeholder bodies live in pending.cpp.
#pragma once

// "Error: " and the text on the message row, a beep, and the key that ends the display.
// Placeholder: shows the line and returns 0 without waiting.
int ShowErrorText(int busy, const char* text);

// The "Select log option" question after an Esc during a log: 'C' (Continue Logging), 'P'
// (Partial Logging) or 27 (Esc); Quit ends the program inside the call. With fShowDriveHint the
// drive hint of the log prompt is shown too.
// Placeholder: takes its answer from the pending-key stack (the key reader's first source), skipping
// other keys, and answers 'C' when the stack holds none. Every answer still on the stack stands for
// one more Esc press: the abort flag is raised again, so that the next check asks again.
int uiAskLogInterrupted(bool fShowDriveHint);
