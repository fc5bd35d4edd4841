// Placeholders for services of parts of the program that are built later: the window layout, and
// the archive and launching layers. Each keeps its final signature; until the real one lands,
// services that would touch the screen or the network do nothing.
#include <cstring>
#include <string>
#include <vector>

#include "core/dircmds.h"
#include "core/layout.h"
#include "core/neighbours.h"
#include "core/startup.h"
#include "platform/process.h"
#include "platform/wstr.h"
#include "core/histfile.h"
#include "ui/history.h"
#include "ui/screen.h"

WORD gwSplitStats = 0xFFFF;
BOOL gfDirEnterMode = FALSE;
WORD gyTreeEnd = 0;

int gfArchiveWindow = 0;
BOOL gfArchiveChanged = FALSE;

void UnmapNetworkDrive(WCHAR) {}
// Placeholder: the commit figures come with the launching services; the rows stay out.
DWORD GetMemoryFigures(DWORD* peak) {
  if (peak) *peak = 0;
  return 0;
}

const WCHAR* NormalizeToolCommand(char*) { return nullptr; }

// Placeholder: keeps the ring for the history file and the history window (operations 7, 9, 13
// and 14); the tree window that adds the paths it visits comes later.
namespace {
std::vector<std::u16string> gDirRing;
}

LONG_PTR DirHistory(int op, LONG_PTR, const WCHAR* text) {
  switch (op) {
    case 7: {
      histFreeList(&gHistDirPaths);
      for (auto it = gDirRing.rbegin(); it != gDirRing.rend(); ++it)
        histAppendEntry(&gHistDirPaths, HIST_MARK_NONE, it->c_str(), it->size());
      const WCHAR* chosen = histShowListWindow(gyMsg, 10, HIST_DIRPATHS, 0, nullptr);
      static std::u16string result;
      result = chosen && chosen[0] != 1 ? chosen : u"";
      histFreeList(&gHistDirPaths);
      return result.empty() ? 0 : reinterpret_cast<LONG_PTR>(result.c_str());
    }
    case 9:
      std::erase_if(gDirRing, [text](const std::u16string& p) { return _wcsicmp(p.c_str(), text) == 0; });
      return 0;
    case 13:
      histFreeList(&gHistDirPaths);
      for (const auto& path : gDirRing) histAppendEntry(&gHistDirPaths, HIST_MARK_NONE, path.c_str(), path.size());
      return gHistDirPaths.n;
    case 14:
      if (gbStartupOptions & 0x2) {
        gDirRing.clear();
        for (int i = gHistDirPaths.n - 1; i >= 0 && gDirRing.size() < 10; --i) gDirRing.push_back(gHistDirPaths.items[i] + 1);
      }
      histFreeList(&gHistDirPaths);
      return 0;
    default: return 0;
  }
}

WCHAR gszViewPath[1025];

// Placeholder: the viewer comes later; nothing is shown.
int RunExternalViewer(int, int, const WCHAR*, LONG, int) { return 0; }
