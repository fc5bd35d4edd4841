// Placeholders for services of parts of the program that are built later: start-up, the ring of
// volumes, logging, model upkeep, the tree painter, directory commands, the file list, the window
// layout, and the archive and launching layers. Each keeps its final signature; until the real one
// lands, services that would touch the disk or the screen do nothing, and the small list services
// work in their plain form.
#include <cstring>
#include <string>
#include <vector>

#include "core/dircmds.h"
#include "core/filelist.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "core/startup.h"
#include "core/treelines.h"
#include "core/upkeep.h"
#include "platform/process.h"
#include "platform/wstr.h"
#include "ui/history.h"
#include "ui/screen.h"

DISKINFO* FindVolumeByLetter(WCHAR letter) {
  DISKINFO* pdi = gpdiFirst;
  for (WORD i = 0; pdi && i < gnDisks; ++i, pdi = pdi->pdiNext)
    if (pdi->cDrive == BYTE(letter & 0xFF)) return pdi;
  return nullptr;
}

WORD gwLogMethod = 2;
SHORT gwLogLevels = -1;
BOOL gfLogQuietly = FALSE;

int LogBranch(int, SUBDIRINFO*, int) { return 0; }
int LogVolume(int) { return -1; }
int qReadDir(DISKINFO*, SUBDIRINFO*) { return 0; }

LONG FindEntryIndex(LONG ordinal, SUBDIRINFO* node, int fMatchingOnly) {
  if (!node) {
    for (LONG i = 0; gpFileList && i < gFMax; ++i)
      if (gpFileList->apEntries[i] && LONG(gpFileList->apEntries[i]->dwOrdinal) == ordinal) return i;
    return 0;
  }
  if (gafDirEntries[gwPane]) return ordinal;
  LONG matching = 0;
  for (LONG i = 0; node->pFiles && node->pFiles[i].szShortName[0]; ++i) {
    if (LONG(node->pFiles[i].dwOrdinal) == ordinal) return fMatchingOnly ? matching : i;
    if (node->pFiles[i].abPaneFlags[gwPane] & PF_MATCH) ++matching;
  }
  return 0;
}

void RemoveListEntry(LONG i) {
  if (!gpFileList || i < 0 || i >= gFMax) return;
  std::memmove(&gpFileList->apEntries[i], &gpFileList->apEntries[i + 1], size_t(gFMax - i) * sizeof(ENTRYHEAD*));
  auto lower = [](LONG& figure) { figure = figure > 0 ? figure - 1 : 0; };
  lower(gFMax);
  lower(gnViewTagged);
  lower(gnViewMatching);
  lower(gnViewFiles);
}

WCHAR* gaTreeLines[2];
WORD gwTreeWidth = 0;
WORD gwTreeStride = 4;
WORD gwTreeTopRow = 0;
WORD gwLevelIndent = 3;
WORD gwFileColours = 0;

void showtree() {}
void DrawTreeThumb(int, LONG) {}

SUBDIRINFO* InsertDirNode(SUBDIRINFO*, const WCHAR*) { return nullptr; }

FILELIST* gpFileList = nullptr;
LONG gFMax = 0;
LONG gnViewFiles = 0;
LONG gnViewMatching = 0;
LONG gnViewTagged = 0;

WORD gwSplitStats = 0xFFFF;
BOOL gfDirEnterMode = FALSE;
WORD gyTreeEnd = 0;

int gfArchiveWindow = 0;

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
int gfTreeRepaint = 0;

// Placeholder: every mask is taken as valid until the rename masks are built.
int CheckNameMask(const WCHAR*) { return 1; }
// Placeholder: no tree browse dialog yet; nothing is chosen.
SUBDIRINFO* BrowseTreeForDir(int, const WCHAR*, int) { return nullptr; }
// Placeholder: the drive picker of the log-disk prompt comes with the tree window.
void DrivePickerList(int) {}
// Placeholder: the viewer comes later; nothing is shown.
int RunExternalViewer(int, int, const WCHAR*, LONG, int) { return 0; }
// Placeholder: command files come with the tree window; nothing is run.
int RunQlistFile(const WCHAR*) { return 0; }
