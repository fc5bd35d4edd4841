#include "windows/windowhooks.h"

#include "archive/archiver.h"
#include "archive/zipread.h"
#include "commands/openarchive.h"
#include "core/display.h"
#include "core/filters.h"
#include "search/content.h"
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
  // The content search's table-of-contents scope reads where a ZIP file's directory begins.
  gpfnZipCentralDirectory = [](const WCHAR* path, ULONGLONG* offset) {
    *offset = arcZipCentralDirOffset(path);
    return *offset ? 0 : 2;
  };
  InstallArchiveHooks();
  // The archive window is opened from the commands layer.
  gpfnBuildArchiveWindow = BuildArchiveWindow;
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
