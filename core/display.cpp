// The drawing hooks' defaults: nothing is drawn and no list is built.
#include "core/display.h"

DisplayHooks gDisplay = {
    .rebuildTree = [] {},
    .paintTree = [](DWORD) { return 0; },
    .drawTreeThumb = [](int, LONG) {},
    .drawByteTotals = [](DISKINFO*, int) {},
    .drawScreenFrame = [] {},
    .drawLogo = [](int) {},
    .drawPathLine = [](const WCHAR*) { return 0; },
    .drawStatsPanels = [](int) {},
    .updateDiskStatistics = [] { return 0; },
    .showCurrentDirectory = [] {},
    .buildFileList = [](BOOL, BOOL) {},
    .redrawWindows = [] {},
};
