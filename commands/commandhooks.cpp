// Installs the commands layer's services into the model's hooks (core/dircmds.h).
#include "commands/commandhooks.h"

#include "commands/browse.h"
#include "commands/qlist.h"
#include "core/dircmds.h"

void InstallCommandHooks() {
  gpfnBrowseTreeForDir = BrowseTreeForDir;
  gpfnRunQlistFile = RunQlistFile;
}
