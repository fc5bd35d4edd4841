#include "views/viewhooks.h"

#include "core/display.h"
#include "views/filelist.h"
#include "views/frame.h"
#include "views/panels.h"
#include "views/treepaint.h"

void InstallViewHooks() {
  gDisplay = DisplayHooks{
      .rebuildTree = showtree,
      .paintTree = PaintTreeLines,
      .drawTreeThumb = DrawTreeThumb,
      .drawByteTotals = DrawByteTotals,
      .drawLogo = DrawLogo,
      .drawPathLine = DrawPathLine,
      .drawStatsPanels = DrawStatsPanels,
      .updateDiskStatistics = UpdateDiskStatistics,
      .showCurrentDirectory = ShowCurrentDirectory,
      .buildFileList =
          [](BOOL fDirectoryView, BOOL fTaggedOnly) {
            if (fDirectoryView)
              BuildDirFileList(fTaggedOnly);
            else
              BuildGlobalFileList(fTaggedOnly, 0, 0);
          },
  };
}
