// Installs the commands layer's services into the model's hooks (core/dircmds.h, core/ring.h).
#include "commands/commandhooks.h"

#include "commands/browse.h"
#include "commands/dirhistory.h"
#include "commands/qlist.h"
#include "core/dircmds.h"
#include "core/ring.h"

void InstallCommandHooks() {
  gpfnBrowseTreeForDir = BrowseTreeForDir;
  gpfnRunQlistFile = RunQlistFile;
  gpfnDirHistory = DirHistory;
}
