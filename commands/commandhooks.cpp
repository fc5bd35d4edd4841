// Installs the commands layer's services into the model's hooks (core/dircmds.h, core/ring.h,
// ops/fileops.h, ops/mirror.h), the copy's (fs/copy.h), the viewer's (viewer/gather.h) and the
// key readers' and error box's (ui/hooks.h).
#include "commands/archivedelete.h"
#include "commands/commandhooks.h"

#include "commands/archiveops.h"
#include "commands/archiverun.h"
#include "commands/browse.h"
#include "commands/dirhistory.h"
#include "commands/launching.h"
#include "commands/logdisk.h"
#include "commands/macros.h"
#include "commands/qaap.h"
#include "commands/qlist.h"
#include "commands/treespec.h"
#include "core/dircmds.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "ops/fileops.h"
#include "ops/mirror.h"
#include "settings/options.h"
#include "ui/hooks.h"
#include "viewer/gather.h"
#include "viewer/load.h"

void InstallCommandHooks() {
  gpfnBrowseTreeForDir = BrowseTreeForDir;
  gpfnRunQlistFile = RunQlistFile;
  gpfnDirHistory = DirHistory;
  gpfnViewEditCommand = [](const WCHAR* path, int alternate, int tagged, LONG entryIndex) {
    return EditCommand(path, alternate, tagged, entryIndex);
  };
  gpfnViewExecuteCommand = [](LONG entryIndex, int alternate, const WCHAR* path) { return ExecuteCommand(entryIndex, alternate, path); };
  // The delete commands show the file under question in the pane's autoview.
  gpfnAutoviewEntry = [](LONG index) {
    if (gConfig.bArchiveListOutput & 0x10) (void)OpenArchive(1, 1, index, 1);
    else (void)ViewFile(0, 0, 1, int(index), nullptr, 0, 1);
  };
  gpfnPromptLogOptions = [] { return PromptLogOptions(0, 1); };
  // The delete commands of an archive window run the definition's delete command.
  gArcDeleteHooks.checkWritable = CheckArchiveWritable;
  gArcDeleteHooks.deleteEntry = DeleteFromArchive;
  gArcDeleteHooks.deleteTagged = DeleteTaggedFromArchive;
  // The return pass of a Two way mirror reaches its destination through the tree's path prompt.
  gpfnMirrorTreespec = [](WORD* pBarRow, WORD* pBarColumn, int left, LONG* pFirst, const WCHAR* path) {
    return PromptTreespec(pBarRow, pBarColumn, left, pFirst, 3, path);
  };
  // The companion program's exchange, the keystroke log and macros, the error box's reconnection,
  // the work background runs hand to the main thread, and the application menu's key bar, for the
  // key readers, the key bars and the layers below.
  gCommandHooks = COMMANDHOOKS{
      .qaapActive = [] { return gQaapMode.fActive; },
      .qaapExchange = QaapExchange,
      .qaapWantsWheel = QaapWantsWheel,
      .keysRecording = [] { return gKeyLog.fRecording; },
      .keyLogOpen = [] { return gKeyLog.fOpen; },
      .keyLogRecorder = KeyLogRecorder,
      .loadMacro = LoadMacro,
      .macroPrompt = MacroPrompt,
      .reconnectNetworkDrive = ReconnectNetworkDrive,
      .mainThreadPosts = ArchiverRunFollowUp,
      .menuKeyBar = DrawMenuKeyBar,
  };
}
