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
int HighlightTreeLine(WORD, WORD, BYTE, SUBDIRINFO*) { return 0; }
int MarkTreeCursorRow(WORD) { return 0; }
void PaintBrowseTreeLines(DWORD) {}

void DrawLogo(int) {}
int DrawPathLine(const WCHAR*) { return 0; }
// Placeholder until the frame with its titles lands: the outer double frame with the program's
// name, the key-bar rows cleared when `full`.
void DrawScreenFrame(int full) {
  conClearBox(0, 0, gyFrameBottom, gxLast, gAttrNormal);
  conDrawHLine(0, 0, gnCols, 0xC9, 0xCD, 0xBB, gAttrFrames);
  for (WORD row = 1; row < gyFrameBottom; ++row) {
    conPutText(row, 0, "\xBA", gAttrFrames);
    conPutText(row, gxLast, "\xBA", gAttrFrames);
  }
  conDrawHLine(gyFrameBottom, 0, gnCols, 0xC8, 0xCD, 0xBC, gAttrFrames);
  std::u16string caption = std::u16string(u" Quadrl64 v") + kProgramVersion + u" ";
  conPutTextW(0, 2, caption.c_str(), gAttrFrames);
  if (full) conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
}

void DrawStatsPanels(int) {}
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

int GetDriveUncName(const WCHAR*, WCHAR* out) {
  out[0] = 0;
  return 0;
}
void UnmapNetworkDrive(WCHAR) {}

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
