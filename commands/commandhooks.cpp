// Installs the commands layer's services into the model's hooks (core/dircmds.h, core/ring.h,
// ops/fileops.h) and the viewer's (viewer/gather.h).
#include "commands/commandhooks.h"

#include "commands/archiveops.h"
#include "commands/browse.h"
#include "commands/dirhistory.h"
#include "commands/launching.h"
#include "commands/logdisk.h"
#include "commands/qlist.h"
#include "core/dircmds.h"
#include "core/ring.h"
#include "ops/fileops.h"
#include "settings/options.h"
#include "viewer/gather.h"
#include "viewer/load.h"

void InstallCommandHooks() {
  gpfnBrowseTreeForDir = BrowseTreeForDir;
  gpfnRunQlistFile = RunQlistFile;
  gpfnDirHistory = DirHistory;
  gpfnViewEditCommand = [](const WCHAR* path, int alternate, int, LONG entryIndex) {
    return EditCommand(path, alternate, entryIndex);
  };
  gpfnViewExecuteCommand = [](LONG entryIndex, int alternate, const WCHAR*) { return ExecuteCommand(entryIndex, alternate); };
  // The delete commands show the file under question in the pane's autoview.
  gpfnAutoviewEntry = [](LONG index) {
    if (gConfig.bArchiveListOutput & 0x10) (void)OpenArchive(1, 1, index, 1);
    else (void)ViewFile(0, 0, 1, int(index), nullptr, 0, 1);
  };
  gpfnPromptLogOptions = [] { return PromptLogOptions(0, 1); };
}
