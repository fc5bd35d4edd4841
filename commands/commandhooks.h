// The services of the commands layer that the layers below call through hooks: installed once at
// start by the program's entry (and by every test program).
#pragma once

void InstallCommandHooks();
