#include "windows/windowhooks.h"

#include "archive/archiver.h"
#include "commands/uphooks.h"
#include "core/display.h"
#include "core/filters.h"
#include "search/describe.h"
#include "viewer/viewerhooks.h"
#include "views/filelayout.h"
#include "windows/archivewindow.h"
#include "ui/hooks.h"
#include "windows/treekeys.h"
#include "windows/windowbars.h"

void InstallWindowHooks() {
  gDescribe.describeFile = DescribeFile;
  gDescribe.describeFiles = DescribeFiles;
  gDescribe.clearCache = ClearDescCache;
  InstallArchiveHooks();
  InstallArchiveOriginHooks();
  // The archive window is opened from the commands layer; the information screen reads the
  // system's own facts.
  gCommandsUpHooks = COMMANDSUPHOOKS{.buildArchiveWindow = BuildArchiveWindow};
  InstallViewerHooks();
  // A prompt open over the windows has them drawn again for a new terminal size.
  gDisplay.redrawWindows = [] { RedrawWindowsInPlace(); };
  // The tree and file windows (an archive's too, its tree included) draw their key bars from
  // their key tables; the clock's new day moves the filters' "today" terms on.
  gWindowHooks = WINDOWHOOKS{
      .keyBar = DrawWindowKeyBar,
      .redrawBehindPrompt = RedrawWindowsInPlace,
      .advanceTodayFilters = AdvanceTodayFilters,
  };
}
