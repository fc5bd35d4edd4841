// Every test program runs with the hooks the program installs at start: the lower layers reach
// the model, the history file and the error log through them as they do in the program.
#include "commands/commandhooks.h"
#include "core/startup.h"
#include "ui/hooks.h"
#include "windows/archivewindow.h"
#include "windows/windowbars.h"

namespace {

const bool gHooksInstalled = [] {
  InstallCoreHooks();
  InstallCommandHooks();
  InstallArchiveOriginHooks();
  // The tree and file windows (Autoview's too) draw their key bars from their key tables.
  gWindowHooks.keyBar = DrawWindowKeyBar;
  return true;
}();

}  // namespace
