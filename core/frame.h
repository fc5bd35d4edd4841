// The screen frame, the window titles and the path line.
#pragma once

#include "platform/wintypes.h"

// The start-up logo, boxed or not.
void DrawLogo(int fBoxed);
// The path on row 0 and in the console title; the result of the output.
int DrawPathLine(const WCHAR* path);
// Redraws the whole frame; with `full` also the key-bar rows and the tree key bar.
void DrawScreenFrame(int full);
