// Installs the commands layer's services into the model's hooks (core/dircmds.h, core/ring.h) and
// the viewer's (viewer/gather.h).
#include "commands/commandhooks.h"

#include "commands/browse.h"
#include "commands/dirhistory.h"
#include "commands/launching.h"
#include "commands/qlist.h"
#include "core/dircmds.h"
#include "core/ring.h"
#include "viewer/gather.h"

void InstallCommandHooks() {
  gpfnBrowseTreeForDir = BrowseTreeForDir;
  gpfnRunQlistFile = RunQlistFile;
  gpfnDirHistory = DirHistory;
  gpfnViewEditCommand = [](const WCHAR* path, int alternate, int, LONG entryIndex) {
    return EditCommand(path, alternate, entryIndex);
  };
  gpfnViewExecuteCommand = [](LONG entryIndex, int alternate, const WCHAR*) { return ExecuteCommand(entryIndex, alternate); };
}
