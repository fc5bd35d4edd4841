// Services of the console interface that later pieces of work build, declared with the
// signatures the program uses; their placeholder bodies live in pending.cpp.
#pragma once

// "Error: " and the text on the message row, a beep, and the key that ends the display.
// Placeholder: shows the line and returns 0 without waiting.
int ShowErrorText(int busy, const char* text);
