// Installs the drawing and list functions of this layer into the model's hook table
// (core/display.h) and the screen's file-window hooks, and lays the file windows out for a screen
// that already has its size. The program's start-up calls it once, before the first volume is logged.
#pragma once

void InstallViewHooks();
