// Installs the drawing and list functions of this layer into the model's hook table
// (core/display.h). The program's start-up calls it once, before the first volume is logged.
#pragma once

void InstallViewHooks();
