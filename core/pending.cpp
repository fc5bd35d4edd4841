// Placeholders for services of parts of the program that are built later: the tree painter, the
// frame and the statistics panels, the file list and tagging, the window layout, and the archive
// and launching layers. Each keeps its final signature; until the real one lands, services that
// would touch the screen or the network do nothing, and the tagging primitives work in their
// plain form.
#include <cstring>
#include <string>
#include <vector>

#include "core/dircmds.h"
#include "core/filelist.h"
#include "core/frame.h"
#include "core/layout.h"
#include "core/neighbours.h"
#include "core/startup.h"
#include "core/stats.h"
#include "core/treelines.h"
#include "platform/process.h"
#include "platform/wstr.h"
#include "ui/history.h"
#include "ui/screen.h"

WCHAR* gaTreeLines[2];
WORD gwTreeWidth = 0;
WORD gwTreeStride = 4;
WORD gwTreeTopRow = 0;
WORD gwLevelIndent = 3;
WORD gwFileColours = 0;

void showtree() {}
void DrawTreeThumb(int, LONG) {}
int PaintTreeLines(DWORD) { return 0; }
void DrawByteTotals(DISKINFO*, int) {}

void DrawLogo(int) {}
int DrawPathLine(const WCHAR*) { return 0; }

void DrawStatsPanels(int) {}

LONG gnStatFiles = 0;
QWORD gqwStatBytes = 0;
LONG gnStatMatch = 0;
QWORD gqwStatMatchBytes = 0;
LONG gnStatTagged = 0;
QWORD gqwStatTagBytes = 0;
LONG gnStatDirsRead = 0;

namespace {
LONG countDirsRead(SUBDIRINFO* top) {
  LONG n = 0;
  for (SUBDIRINFO* node = top; node; node = NextInBranch(node, top)) n += node->bFilesRead ? 1 : 0;
  return n;
}
}  // namespace

// Placeholder (the statistics panels come with the tree window): the figures summed plainly from
// the volume's and the nodes' counters.
void SumVolumeStatistics(int countDirs) {
  gnStatFiles = gnStatMatch = gnStatTagged = gnStatDirsRead = 0;
  gqwStatBytes = gqwStatMatchBytes = gqwStatTagBytes = 0;
  DISKINFO* pdi = pdiCurrent;
  int volumes = gawViewMode[gwPane] == VIEW_GLOBAL ? gnDisks : 1;
  for (int i = 0; pdi && i < volumes; ++i, pdi = pdi->pdiNext ? pdi->pdiNext : pdi) {
    gnStatFiles += gafDirEntries[gwPane] ? pdi->nNodes : pdi->nFiles;
    gqwStatBytes += pdi->qwBytes;
    gnStatMatch += pdi->anMatchFiles[gwPane];
    gqwStatMatchBytes += pdi->aqwMatchBytes[gwPane];
    gnStatTagged += pdi->anTagFiles[gwPane];
    gqwStatTagBytes += pdi->aqwTagBytes[gwPane];
    if (countDirs && pdi->psiRoot) gnStatDirsRead += countDirsRead(pdi->psiRoot);
  }
}

int SumBranchStatistics(SUBDIRINFO* node, int reset) {
  if (!node) return 0;
  gnStatDirsRead = countDirsRead(node);
  LONG match = 0;
  if (reset) {
    gnStatFiles = gnStatMatch = gnStatTagged = 0;
    gqwStatBytes = gqwStatMatchBytes = gqwStatTagBytes = 0;
  }
  for (SUBDIRINFO* n = node; n; n = NextInBranch(n, node)) {
    match += n->anMatchFiles[gwPane];
    if (!reset) continue;
    gnStatFiles += n->nFiles;
    gqwStatBytes += n->qwBytes;
    gnStatMatch += n->anMatchFiles[gwPane];
    gqwStatMatchBytes += n->aqwMatchBytes[gwPane];
    gnStatTagged += n->anTagFiles[gwPane];
    gqwStatTagBytes += n->aqwTagBytes[gwPane];
  }
  return reset ? gnStatMatch : match;
}
int UpdateDiskStatistics() { return 0; }
void ShowCurrentDirectory() {}

FILELIST* gpFileList = nullptr;
LONG gFMax = 0;
LONG gnViewFiles = 0;
LONG gnViewMatching = 0;
LONG gnViewTagged = 0;

void BuildDirFileList(BOOL) {}
void BuildGlobalFileList(BOOL, int, int) {}

namespace {

// The figures one tagged file entry counts in its directory and volume (pane gwPane).
void countTag(SUBDIRINFO* dir, QWORD bytes, int sign) {
  DISKINFO* pdi = dir->pdi;
  dir->anTagFiles[gwPane] += sign;
  dir->aqwTagBytes[gwPane] += QWORD(LONGLONG(sign) * LONGLONG(bytes));
  pdi->anTagFiles[gwPane] += sign;
  pdi->aqwTagBytes[gwPane] += QWORD(LONGLONG(sign) * LONGLONG(bytes));
}

}  // namespace

// Placeholder (the tagging primitives come with the file windows): the node forms and the plain
// list form, without the tree's size column for directory entries.
void TagEntry(SUBDIRINFO* node, LONG index) {
  ENTRYHEAD* e = node ? (index < 0 ? static_cast<ENTRYHEAD*>(node) : &node->pFiles[index]) : gpFileList->apEntries[index];
  e->abPaneFlags[gwPane] |= PF_TAGBITS;
  if (node && index < 0) return;
  countTag(e->psiParent, e->qwSize, 1);
  if (!node) {
    ++gpFileList->anTagListFiles[gwPane];
    ++gpFileList->anTagEntries[gwPane];
    gpFileList->aqwTagListBytes[gwPane] += e->qwSize;
    ++gnViewTagged;
  }
}

void UntagEntry(SUBDIRINFO* node, LONG index) {
  ENTRYHEAD* e = node ? (index < 0 ? static_cast<ENTRYHEAD*>(node) : &node->pFiles[index]) : gpFileList->apEntries[index];
  e->abPaneFlags[gwPane] &= BYTE(~PF_TAGBITS);
  if (node && index < 0) return;
  countTag(e->psiParent, e->qwSize, -1);
  if (!node) {
    --gpFileList->anTagListFiles[gwPane];
    gpFileList->aqwTagListBytes[gwPane] -= e->qwSize;
    if (gpFileList->anTagEntries[gwPane] > 0) --gpFileList->anTagEntries[gwPane];
    if (gnViewTagged > 0) --gnViewTagged;
  }
}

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
int gfTreeRepaint = 0;

// Placeholder: every mask is taken as valid until the rename masks are built.
int CheckNameMask(const WCHAR*) { return 1; }
// Placeholder: no tree browse dialog yet; nothing is chosen.
SUBDIRINFO* BrowseTreeForDir(int, const WCHAR*, int) { return nullptr; }
// Placeholder: the viewer comes later; nothing is shown.
int RunExternalViewer(int, int, const WCHAR*, LONG, int) { return 0; }
// Placeholder: command files come with the tree window; nothing is run.
int RunQlistFile(const WCHAR*) { return 0; }
