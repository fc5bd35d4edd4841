// The information screen and the available-space prompt.
#include "commands/infoscreen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands/logdisk.h"
#include "commands/uphooks.h"
#include "core/colorrules.h"
#include "core/compression.h"
#include "core/filelist.h"
#include "core/filespec.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "views/panels.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/sync.h"
#include "platform/sysinfo.h"
#include "platform/wstr.h"
#include "settings/version.h"
#include "ui/busy.h"
#include "ui/help.h"
#include "ui/keybars.h"
#include "ui/keycodes.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "ui/services.h"

namespace {

// Draws the full-screen information page and runs the prompt that shows a drive's available space.
// ShowInfoScreen lays out the frame and labels for the present console size, then loops: it reads
// the system facts, has drawPass fill in the figures, and acts on a key. Within a pass the order
// matters, because drawScopeFigures fills the shared gnStat and gqwStat totals and the page's
// branch flag, and drawVolumeFigures reads the volume again, before drawSlack and the colouring
// use those results. Figures are painted over fixed labels, so a drawing step that shows nothing
// has to clear what an earlier drive left in its rows.
constexpr ULONGLONG kUnknownBytes = ~0ULL;
constexpr const WCHAR* kOkLabel = u"\u25C4\u2500\u2518 OK";
constexpr const char* kBytesMask = "###,###,###,###,###";
constexpr const char* kFilesMask = "###,###,###,###";

// Each source is asked on its own, and one that fails leaves its fields as they came in. Callers
// therefore hand in a freshly zeroed INFOSYSTEM, and the drawing code skips a fact that is still
// zero or whose flag is unset.
void readSystemFacts(INFOSYSTEM* facts) {
  MEMORYSTATUSEX memory{};
  memory.dwLength = sizeof memory;
  if (GlobalMemoryStatusEx(&memory)) {
    facts->fMemory = true;
    facts->qwTotalPhys = memory.ullTotalPhys;
    facts->qwAvailPhys = memory.ullAvailPhys;
    facts->dwMemoryLoad = memory.dwMemoryLoad;
  }
  facts->dwCommitTotal = GetMemoryFigures(&facts->dwCommitPeak);
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_READ, &key) == 0) {
    DWORD type = 0, size = sizeof(DWORD);
    // A failed query may still have touched the value, so it is put back to zero, which makes
    // drawProcessor leave out the speed row.
    if (RegQueryValueExW(key, u"~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&facts->dwCpuMhz), &size) != 0)
      facts->dwCpuMhz = 0;
    WCHAR name[131] = {0};
    // The size is in bytes: 260 bytes are 130 characters of the 131 in the buffer, so the last one
    // stays zero and ends the text even when the registry value carries no terminator.
    size = 260;
    facts->fCpuName = RegQueryValueExW(key, u"ProcessorNameString", nullptr, &type, reinterpret_cast<BYTE*>(name), &size) == 0;
    facts->cpuName = name;
    RegCloseKey(key);
  }
  WCHAR text[256];
  DWORD size = 256;
  if (GetComputerNameW(text, &size)) facts->computer = text;
  // GetComputerNameW overwrites size with the length of the name, so the full capacity, counted in
  // characters, must be set again before the next call.
  size = 256;
  if (GetUserNameW(text, &size)) facts->user = text;
  LPWSTR join = nullptr;
  if (NetGetJoinInformation(nullptr, &join, &facts->dwJoinStatus) == 0) {
    facts->joinName = join ? join : u"";
    // The join name is allocated by the network API and must go back through NetApiBufferFree,
    // after its text has been copied into facts.
    NetApiBufferFree(join);
  }
  RECT monitor{};
  conGetMonitorRect(&monitor, 1);
  facts->nScreenWidth = monitor.right - monitor.left;
  facts->nScreenHeight = monitor.bottom - monitor.top;
}

// The page's columns and rows: x its left column, e the rows it grows by on taller consoles.
struct Page {
  WORD x = 0;
  int e = 0;
  DISKINFO* pdiAtCall = nullptr;
  // Set by drawScopeFigures on each pass and read by drawSlack, so that both take their sums from
  // the same scope.
  bool branch = false;
};

void text(WORD row, WORD col, const char* s, BYTE attr = gAttrFrames) { conPutText(row, col, s, attr); }
void textW(WORD row, WORD col, const std::u16string& s, BYTE attr = gAttrNormal) { conPutTextW(row, col, s.c_str(), attr); }

void number(WORD row, WORD col, LONGLONG value, const char* mask, BYTE attr = gAttrNormal) {
  char buf[48];
  uiFormatNumber(buf, value, mask);
  text(row, col, buf, attr);
}

// A figure that ends in column `end`, as wide as it needs: the slack and overhead of a volume of
// terabytes do not fit the 15 places their rows give.
void numberEndingAt(WORD row, WORD end, LONGLONG value) {
  char buf[48];
  uiFormatNumber(buf, value, kBytesMask);
  // Skips the padding blanks of the mask so that the digits alone are placed. "12,345" has 6
  // characters, so with end 32 it starts in column 32 + 1 - 6 = 27 and its last digit stands in
  // column 32.
  const char* digits = buf + std::strspn(buf, " ");
  text(row, WORD(end + 1 - std::strlen(digits)), digits, gAttrNormal);
}

// A figure of 19 places, or "unknown" right-aligned in them.
void bytesOrUnknown(WORD row, WORD col, ULONGLONG value, bool known) {
  if (!known) {
    char buf[24];
    // Nineteen is the width of kBytesMask (15 digits and 4 commas), so the word covers every place
    // of a figure drawn there before.
    std::snprintf(buf, sizeof buf, "%*s", 19, "unknown");
    text(row, col, buf, gAttrNormal);
  } else {
    number(row, col, LONGLONG(value), kBytesMask);
  }
}

void clear(WORD row, WORD from, WORD to) { conClearBox(row, from, row, to, gAttrFrames); }

bool globalView() { return gaUiPane[gUi.pane].viewMode == VIEW_GLOBAL; }

// The set's own colour is used when it has one, gwFileColours is 0 and the condition holds.
// Otherwise the frame colour comes back, which drawFrameAndLabels takes to mean "no special
// colour".
BYTE statsColour(const COLORSET& set, bool active) {
  return set.bAttr && gwFileColours == 0 && active ? set.bAttr : gAttrFrames;
}

// Paints what stays the same between passes for one console size. The box is 80 columns wide, from
// x to x + 79, and its bottom edge lies in row 23 + e, so any row used below 22 depends on e
// having moved that edge down.
void drawFrameAndLabels(const Page& p) {
  WORD x = p.x;
  std::u16string edge(78, u'\u2500');
  textW(1, x, u"\u250C" + edge + u"\u2510", gAttrFrames);
  for (int row = 2; row <= 22 + p.e; ++row) {
    textW(WORD(row), x, u"\u2502", gAttrFrames);
    textW(WORD(row), WORD(x + 79), u"\u2502", gAttrFrames);
  }
  textW(WORD(23 + p.e), x, u"\u2514" + edge + u"\u2518", gAttrFrames);
  WORD l = WORD(x + 2), r = WORD(x + 41);
  text(2, l, "DISK STATISTICS", gAttrNormal);
  text(2, r, "LOGGED FILE STATISTICS", gAttrNormal);
  text(3, l, "Disk drive");
  text(4, l, "File system");
  text(4, r, "Filter");
  for (WORD row : {6, 8, 10}) text(row, WORD(x + 73), "files");
  for (WORD row : {7, 9, 11}) text(row, WORD(x + 73), "bytes");
  text(6, r, "Logged files");
  text(7, l, "Capacity");
  text(8, l, "Available");
  text(9, l, "Used space");
  for (WORD row : {7, 8, 9}) text(row, WORD(x + 34), "bytes");
  text(8, r, "Matching files");
  text(10, r, "Tagged files");
  text(15, r, "Directories logged");
  text(16, r, "Displayed files");
  text(16, WORD(x + 73), "files");
  text(17, WORD(x + 73), "bytes");
  text(20, l, "SYSTEM INFORMATION", gAttrNormal);
  text(20, r, "DISPLAY INFORMATION", gAttrNormal);
  text(21, l, "RAM total");
  text(22, l, "RAM free");
  text(21, WORD(x + 22), "MB");
  text(22, WORD(x + 22), "MB");
  text(21, WORD(x + 41), "Cols");
  text(21, WORD(x + 51), "Rows");
  text(21, WORD(x + 61), "List height");
  text(22, WORD(x + 41), "Files/page");
  text(22, WORD(x + 57), "Name.ext length");
  // With 26 rows e is 1 and the bottom edge moves from row 23 to 24, which frees row 23. With 27
  // rows it moves to 25 and frees row 24 for the commit peak.
  if (gnRows > 25) {
    text(23, l, "Commit total");
    text(23, r, "Screen resolution");
  }
  if (gnRows > 26) text(24, l, "Commit peak");

  // The pane's file specification, cut with a mark past 30 columns (27 kept; a wide character
  // takes two).
  std::u16string spec = gaszSpecText[gUi.pane];
  if (uiTextColumns(spec.c_str(), spec.size()) > 30) {
    std::vector<WCHAR> cut(spec.size() + 32, 0);
    FitTextMarked(cut.data(), spec.data(), -1, 28);
    spec = cut.data();
  }
  // An inverted filter takes the bar colour whatever the statistics colours are. Without a special
  // colour the text falls back to the normal one, so that it differs from its label.
  BYTE specAttr = gafFilterInverted[gUi.pane] ? gAttrBar : statsColour(gFsStatsColor, gafSpecNotAll[gUi.pane]);
  if (specAttr == gAttrFrames) specAttr = gAttrNormal;
  textW(4, WORD(x + 48), spec, specAttr);
  text(20, WORD(x + 62), gfTerminal ? "(Terminal)" : "(conhost)");
}

// A processor name on up to three rows of 24 characters, cut at blanks (a word longer than a row
// is cut at the row's end).
void drawProcessor(const Page& p, const INFOSYSTEM& sys) {
  if (gnRows <= 27) return;
  WORD x = p.x;
  int row = 25;
  text(25, WORD(x + 2), "CPU speed");
  if (sys.dwCpuMhz) {
    number(25, WORD(x + 16), sys.dwCpuMhz, "#,###");
    text(25, WORD(x + 22), "MHz");
    row = 26;
  }
  // From 25 to 31 console rows the bottom edge is row gnRows - 2, so row + 2 < gnRows means that
  // the row lies inside the frame. With 28 rows the edge is row 26 and a name due there is left
  // out; with 29 rows it fits. The tests below use the same rule for the second and third row.
  if (!(row + 2 < gnRows) || !sys.fCpuName) return;
  std::u16string name;
  for (WCHAR c : sys.cpuName) {
    // Drops leading blanks and shrinks each run of blanks to one, so that padding inside the
    // registry text does not use up the 24 columns.
    if (c == u' ' && (name.empty() || name.back() == u' ')) continue;
    name += c;
  }
  while (!name.empty() && name.back() == u' ') name.pop_back();
  text(WORD(row), WORD(x + 2), "CPU type");
  auto cut = [](std::u16string& rest) {
    if (rest.size() <= 24) {
      std::u16string all = rest;
      rest.clear();
      return all;
    }
    // The search includes index 24, so a word that ends exactly at the row's last place stays
    // whole. With blanks at 8 and 24 the row takes characters 0 to 23.
    size_t blank = rest.rfind(u' ', 24);
    size_t end = blank == std::u16string::npos || blank == 0 ? 24 : blank;
    std::u16string part = rest.substr(0, end);
    // The blank at the cut is dropped so that the next row does not begin with it; a cut inside a
    // long word drops nothing.
    rest = rest.substr(end < rest.size() && rest[end] == u' ' ? end + 1 : end);
    return part;
  };
  textW(WORD(row), WORD(x + 16), cut(name));
  if (row + 3 < gnRows && !name.empty()) textW(WORD(row + 1), WORD(x + 16), cut(name));
  // The last row is not wrapped again. From x + 16, 62 characters end in column x + 77, short of
  // the frame at x + 79.
  if (row + 4 < gnRows && !name.empty()) textW(WORD(row + 2), WORD(x + 16), name.substr(0, 62));
}

void drawLogon(const Page& p, const INFOSYSTEM& sys) {
  if (gnRows <= 28) return;
  WORD l = WORD(p.x + 41), v = WORD(p.x + 57);
  text(25, l, "LOGON INFORMATION", gAttrNormal);
  text(26, l, "Computer name");
  // Values start in column x + 57, so 22 characters end in x + 78, just inside the right edge.
  textW(26, v, sys.computer.substr(0, 22));
  int next = 27;
  // The same frame test as in drawProcessor: row 27 needs at least 30 console rows, and the row
  // after it 31.
  if (27 + 2 < gnRows) {
    text(27, l, "User login name");
    textW(27, v, sys.user.substr(0, 22));
    next = 28;
  }
  // Status 2 is a workgroup and 3 a domain; for any other status there is no name to show, and the
  // row stays empty.
  if (next + 2 < gnRows && (sys.dwJoinStatus == 2 || sys.dwJoinStatus == 3)) {
    text(WORD(next), l, sys.dwJoinStatus == 2 ? "Workgroup name" : "Domain name");
    textW(WORD(next), v, sys.joinName.substr(0, 22));
  }
}

// Called from the layout and not from each pass, so these figures are renewed when a change of
// size brings KEY_REDRAW.
void drawDisplayFigures(const Page& p) {
  WORD x = p.x;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%3d", gnCols);
  text(21, WORD(x + 46), buf, gAttrNormal);
  std::snprintf(buf, sizeof buf, "%3d", gnRows);
  text(21, WORD(x + 56), buf, gAttrNormal);
  std::snprintf(buf, sizeof buf, "%3d", gnRows - 6);
  text(21, WORD(x + 73), buf, gAttrNormal);
  const PANEINFO& pane = gaPane[gUi.pane];
  std::snprintf(buf, sizeof buf, "%4d", int(pane.nPerPage));
  text(22, WORD(x + 51), buf, gAttrNormal);
  std::snprintf(buf, sizeof buf, "%3d", int(pane.nNameWidth));
  text(22, WORD(x + 73), buf, gAttrNormal);
}

// Rows 6 to 11, 15 and 16 to 18 of the right half: the scope's figures and the displayed files.
void drawScopeFigures(Page& p) {
  WORD x = p.x;
  DISKINFO* pdi = gView.pdi;
  // The key that opened the pane's view selects the scope: 'b' or Ctrl+B means a branch, whose
  // root is looked up again by its saved path. When that path is no longer found, the figures
  // cover the volume instead.
  LONG viewKey = pdi->anViewKey[gUi.pane];
  SUBDIRINFO* node = nullptr;
  if (viewKey == 'b' || viewKey == keyCtrlChar(u'B')) node = FindNodeByPath(pdi->szSavedPathname[gUi.pane], nullptr, 1);
  p.branch = node != nullptr;
  // Both calls leave their result in the global totals, so one of them must run before the figures
  // below, and before drawPass picks the colour of the tagged rows.
  if (node) SumBranchStatistics(node, 1);
  else SumVolumeStatistics(1);
  BYTE attr = globalView() ? gAttrWindow : gAttrNormal;
  number(6, WORD(x + 57), gnStatFiles, kFilesMask, attr);
  number(7, WORD(x + 53), LONGLONG(gqwStatBytes), kBytesMask, attr);
  number(8, WORD(x + 57), gnStatMatch, kFilesMask, attr);
  number(9, WORD(x + 53), LONGLONG(gqwStatMatchBytes), kBytesMask, attr);
  number(10, WORD(x + 57), gnStatTagged, kFilesMask, attr);
  number(11, WORD(x + 53), LONGLONG(gqwStatTagBytes), kBytesMask, attr);
  number(15, WORD(x + 61), gnStatDirsRead, "###,###,###", attr);

  LONGLONG count = 0;
  QWORD bytes = 0;
  // The displayed files come from the most exact source there is: the file list itself when one is
  // loaded, else the current directory's match counters in a directory view, else the matches of
  // the whole scope.
  if (gView.list && gView.count) {
    count = gView.count;
    for (LONG i = 0; i < gView.count; ++i) bytes += gView.list->apEntries[i]->qwSize;
  } else if (gaUiPane[gUi.pane].viewMode == VIEW_DIRECTORY && gView.psi) {
    count = gView.psi->anMatchFiles[gUi.pane];
    bytes = gView.psi->aqwMatchBytes[gUi.pane];
  } else {
    count = gnStatMatch;
    bytes = gqwStatMatchBytes;
  }
  number(16, WORD(x + 57), count, kFilesMask, attr);
  number(17, WORD(x + 53), LONGLONG(bytes), kBytesMask, attr);
  if (count) {
    // The label holds a 0 in column x + 71, where the 19-place figure from x + 53 also ends, so
    // the figure covers it. The count was tested first because it is the divisor: 1,000 bytes in 3
    // files show as 333.
    text(18, WORD(x + 41), "Average size                  0 bytes");
    number(18, WORD(x + 53), LONGLONG(bytes / QWORD(count)), kBytesMask, attr);
  } else {
    clear(18, WORD(x + 41), WORD(x + 78));
    clear(19, WORD(x + 41), WORD(x + 78));
  }
}

// The left half: the volume's facts, read again.
void drawVolumeFigures(const Page& p) {
  WORD x = p.x, l = WORD(x + 2);
  DISKINFO* pdi = gView.pdi;
  (void)ReadVolumeInfo(pdi);
  // Values are cleared before they are written, since the previous pass may have shown another
  // drive with a longer text.
  clear(3, WORD(x + 14), WORD(x + 48));
  WCHAR label[33] = {0};
  MultiByteToWideChar(CP_OEMCP, 0, pdi->szLabel, -1, label, 33);
  // A label that does not fit makes the conversion fail without a guaranteed terminator, so the
  // last place is forced to zero.
  label[32] = 0;
  textW(3, WORD(x + 14), std::u16string{WCHAR(pdi->cDrive), u':'} + label);
  clear(4, WORD(x + 14), WORD(x + 22));
  text(4, WORD(x + 14), pdi->szFsName, gAttrNormal);
  clear(5, WORD(x + 14), WORD(x + 78));
  // The location in the 65 columns to the box's edge: a wider one keeps 64 and ends in the mark
  // (a wide character takes two columns).
  std::u16string remote = pdi->szRemoteName;
  if (uiTextColumns(remote.c_str(), remote.size()) > 64) {
    std::vector<WCHAR> cut(remote.size() + 67, 0);
    FitTextMarked(cut.data(), remote.data(), -1, 65);
    remote = cut.data();
  }
  textW(5, WORD(x + 14), remote);
  // An unknown free figure stands for a volume that could not be measured: capacity and used space
  // are then shown as unknown too, whatever their fields hold.
  bool freeKnown = pdi->qwFree != kUnknownBytes;
  bytesOrUnknown(7, WORD(x + 14), pdi->qwCapacity, freeKnown && pdi->qwCapacity != kUnknownBytes);
  bytesOrUnknown(8, WORD(x + 14), pdi->qwFree, freeKnown);
  bytesOrUnknown(9, WORD(x + 14), pdi->qwUsed, pdi->qwUsed != kUnknownBytes && freeKnown);
  if (!freeKnown) {
    // Removes the geometry and slack rows of the drive shown before. Column x + 38 is the limit
    // because the right half, already drawn in this pass, starts at x + 41.
    for (WORD row = 10; row <= 18; ++row) clear(row, l, WORD(x + 38));
    return;
  }
  // Sizes of zero are caught here and below, as they would be divisors. A capacity of 1,048,576
  // bytes with 512-byte sectors gives 2,048 sectors, and at 8 sectors per cluster 256 clusters.
  ULONGLONG sectors = pdi->wBytesPerSector ? pdi->qwCapacity / pdi->wBytesPerSector : 0;
  text(12, l, "Cluster size");
  number(12, WORD(x + 26), LONGLONG(pdi->wSectorsPerCluster) * pdi->wBytesPerSector, "###,###");
  text(12, WORD(x + 34), "bytes");
  text(13, l, "Sector size");
  number(13, WORD(x + 26), pdi->wBytesPerSector, "###,###");
  text(13, WORD(x + 34), "bytes");
  text(15, l, "Total sectors");
  number(15, WORD(x + 18), LONGLONG(sectors), kFilesMask);
  text(16, l, "Total clusters");
  number(16, WORD(x + 18), LONGLONG(pdi->wSectorsPerCluster ? sectors / pdi->wSectorsPerCluster : 0), kFilesMask);
  text(18, l, "Sectors/cluster");
  char buf[8];
  std::snprintf(buf, sizeof buf, "%2d", pdi->wSectorsPerCluster);
  text(18, WORD(x + 31), buf, gAttrNormal);
}

// Must follow drawScopeFigures and drawVolumeFigures in a pass, because it relies on the branch
// flag of the first and the freshly read volume of the second. In a global view the rows are
// cleared, as the slack belongs to one volume.
void drawSlack(const Page& p) {
  WORD x = p.x, l = WORD(x + 2);
  DISKINFO* pdi = gView.pdi;
  if (globalView() || pdi->qwFree == kUnknownBytes) {
    clear(10, l, WORD(x + 40));
    clear(11, l, WORD(x + 40));
    return;
  }
  qioSumCompressionSavings(p.branch ? 1 : 0);
  if (std::strcmp(pdi->szFsName, "NTFS") == 0) {
    // A value of -1 means there is no compression figure, and the label and the compressed-file
    // rows are not drawn.
    if (gqwCompressedBytes != -1) {
      text(10, l, "Compression gain              0 bytes");
      text(13, WORD(x + 41), "Compressed files");
      number(13, WORD(x + 57), gnCompressedFiles, kFilesMask);
      text(13, WORD(x + 73), "files");
      number(14, WORD(x + 57), gqwCompressedBytes, kFilesMask);
      text(14, WORD(x + 73), "bytes");
    }
  } else {
    clear(13, WORD(x + 41), WORD(x + 78));
    clear(14, WORD(x + 41), WORD(x + 78));
    text(10, l, "Slack space                   0 bytes");
  }
  conSetAttrRun(10, WORD(x + 32), gAttrNormal, 1);
  // Row 10 shows qwSlack under either label, as compression gain on NTFS and as slack space
  // elsewhere. A value of zero or less is not printed, so the 0 inside the label stays visible;
  // that is why its column was given the value colour first.
  if (pdi->qwSlack > 0) numberEndingAt(10, WORD(x + 32), pdi->qwSlack);
  if (pdi->qwOverhead >= 1) {
    text(11, l, "Other overhead                0 bytes");
    numberEndingAt(11, WORD(x + 32), pdi->qwOverhead);
  } else {
    clear(11, l, WORD(x + 40));
  }
}

void drawMemory(const Page& p, const INFOSYSTEM& sys) {
  WORD x = p.x;
  if (!sys.fMemory) return;
  // The divisor for the MB figures is 1,024,000 bytes, not 1,048,576. A total of 8,589,934,592
  // bytes therefore shows as 8,388.
  constexpr ULONGLONG kUnit = 1024000;
  number(21, WORD(x + 15), LONGLONG(sys.qwTotalPhys / kUnit), "##,###");
  char buf[48];
  uiFormatNumber(buf, LONGLONG(sys.qwAvailPhys / kUnit), "##,###");
  char load[16];
  // Turns the load into the free share: a load of 37 gives 63%. Capping the load at 100 keeps the
  // unsigned subtraction from wrapping. The four blanks in front leave room for "MB", which is
  // written into them at x + 22.
  std::snprintf(load, sizeof load, "    (%02u%%)", unsigned(100 - std::min<DWORD>(sys.dwMemoryLoad, 100)));
  text(22, WORD(x + 15), (std::string(buf) + load).c_str(), gAttrNormal);
  text(22, WORD(x + 22), "MB");
  // At least 1, because commitRow divides by it.
  ULONGLONG physUnits = std::max<ULONGLONG>(sys.qwTotalPhys / kUnit, 1);
  auto commitRow = [&](WORD row, DWORD figure) {
    if (!figure) return;
    uiFormatNumber(buf, figure, "##,###");
    char line[64];
    // The figure is taken to be in the same unit as the physical total. The 64-bit product avoids
    // overflow: 4,000 against 8,388 gives 400,000 / 8,388 = 47%. The share can pass 100, since
    // commit may exceed physical memory.
    std::snprintf(line, sizeof line, "%s MB (%lu%%)", buf, static_cast<unsigned long>(figure * 100ULL / physUnits));
    text(row, WORD(x + 15), line, gAttrNormal);
    text(row, WORD(x + 22), "MB");
  };
  if (gnRows > 25) commitRow(23, sys.dwCommitTotal);
  if (gnRows > 26) commitRow(24, sys.dwCommitPeak);
}

void drawKeyLabels(const Page& p) {
  WORD x = p.x;
  // The row's old hot spots go first, so that no click area of an earlier label remains under the
  // new ones.
  uiClearRowHotSpots(gyMsg);
  clear(gyMsg, 0, gxLast);
  uiPutKeyLabel(gyMsg, WORD(x + 40), 0, 2, KEY_F1, u"F1 Help");
  uiPutKeyLabel(gyMsg, WORD(x + 49), 0, 2, KEY_F3, u"F3 Refresh");
  uiPutKeyLabel(gyMsg, WORD(x + 61), 0, 3, KEY_ESC, u"Esc Cancel");
  uiPutKeyLabel(gyMsg, WORD(x + 73), 0, 3, KEY_ENTER, kOkLabel);
  // With a single disk there is nothing to switch to, and the key loop ignores these keys under
  // the same condition.
  if (gnDisks >= 2) {
    uiPutKeyLabel(gyMsg, WORD(x + 22), 0, 1, gKeyOptions.fLegacyKeys ? '-' : ',', gKeyOptions.fLegacyKeys ? u"-" : u"<");
    uiPutKeyLabel(gyMsg, WORD(x + 24), 0, 1, gKeyOptions.fLegacyKeys ? '+' : '.', gKeyOptions.fLegacyKeys ? u"+" : u">");
    text(gyMsg, WORD(x + 26), "Select drive");
  }
}

// One refresh of everything that can change between keys. The colour runs come after the figures
// and labels, because they recolour text that already stands on the screen.
void drawPass(Page& p, const INFOSYSTEM& sys) {
  WORD x = p.x;
  char clock[32] = {0}, date[32] = {0};
  uiDateString(date);
  uiTimeString(clock);
  text(0, WORD(x + 2), "Quadrl64");
  text(0, WORD(x + 11), "v");
  text(0, WORD(x + 12), kProgramVersionNarrow);
  text(0, WORD(x + 59), date);
  text(0, WORD(x + 68 + gScreenOptions.wDateExtra), clock);
  if (globalView()) text(3, WORD(x + 60), "(all logged disks)");
  // Eight blanks wipe the word "Location" left by a drive that had a remote name.
  text(5, WORD(x + 2), gView.pdi->szRemoteName[0] ? "Location" : "        ");
  // During auto refresh the message row carries the notice from toggleAutoRefresh, which the key
  // labels would overwrite.
  if (!gfAutoRefresh) drawKeyLabels(p);
  drawScopeFigures(p);
  drawVolumeFigures(p);
  drawSlack(p);
  bool filtered = gafSpecNotAll[gUi.pane] != 0;
  BYTE match = statsColour(gFsStatsColor, filtered);
  // The run lengths are those of the words already there: 14 for "Matching files", 12 for "Tagged
  // files", 5 for "files" and "bytes".
  conSetAttrRun(8, WORD(x + 41), match, 14);
  conSetAttrRun(8, WORD(x + 73), match, 5);
  conSetAttrRun(9, WORD(x + 73), match, 5);
  BYTE tagged = statsColour(gTagStatsColor, gnStatTagged != 0);
  conSetAttrRun(10, WORD(x + 41), tagged, 12);
  conSetAttrRun(10, WORD(x + 73), tagged, 5);
  conSetAttrRun(11, WORD(x + 73), tagged, 5);
  drawMemory(p, sys);
  if (gnRows > 25) {
    char res[40];
    std::snprintf(res, sizeof res, "%ld x %ld", long(sys.nScreenWidth), long(sys.nScreenHeight));
    text(23, WORD(x + 59), res, gAttrNormal);
  }
}

// Switching on replaces the key labels with a notice and enters the busy state, in which a key
// press arrives as gfAbort. Switching off ends that state, and the next drawPass brings the labels
// back.
void toggleAutoRefresh(const Page& p) {
  uiSetAutoRefresh(!gfAutoRefresh);
  clear(gyMsg, 0, WORD(p.x + 78));
  if (gfAutoRefresh) {
    text(gyMsg, 0, "AUTO REFRESH");
    text(gyMsg, WORD(p.x + 30), "Press any key to stop");
    SetBusy(1);
  } else {
    SetBusy(0);
  }
}

}  // namespace

namespace {
// Uses the installed hook when there is one, else the real reader. The hook is looked up at each
// call, so it may be set or removed between passes.
void infoSystemFacts(INFOSYSTEM* facts) {
  (gCommandsUpHooks.infoSystemFacts ? gCommandsUpHooks.infoSystemFacts : readSystemFacts)(facts);
}
}  // namespace

// Shows the page for pdi, or for the current disk when pdi is null, and restores the screen on
// leaving. Returns 0, or '.' when Enter was pressed on a drive other than the one current at the
// call.
KEYCODE ShowInfoScreen(DISKINFO* pdi) {
  DISKINFO* atCall = gView.pdi;
  if (pdi) SetCurrentDisk(pdi);
  if (!gView.pdi) return 0;
  BOOL savedSplit = gUi.split;
  ScreenStateScope shown(SCREEN_INFO);
  SavedScreen saved(0);
  uiSetSplit(0);
  Page page;
  page.pdiAtCall = atCall;
  INFOSYSTEM sys;
  // The whole screen for the present size: again after the terminal changed its size.
  auto layOut = [&] {
    conClearBox(0, 0, gyLast, gxLast, gAttrFrames);
    page.x = WORD(gnCols > 80 ? (gnCols - 80) / 2 : 0);
    page.e = 0;
    // Adds one row for each limit passed: 28 console rows exceed 25, 26 and 27, so e is 3. It
    // stops at 6, and taller consoles leave the rest blank.
    for (int limit : {25, 26, 27, 28, 29, 30}) page.e += gnRows > limit ? 1 : 0;
    drawFrameAndLabels(page);
    sys = INFOSYSTEM{};
    infoSystemFacts(&sys);
    if (page.e > 0) {
      drawProcessor(page, sys);
      drawLogon(page, sys);
    }
    drawDisplayFigures(page);
  };
  layOut();

  KEYCODE leaveKey = KEY_ESC;
  // Lets kbdGetKey report a change of size as KEY_REDRAW, which lays the page out anew. The former
  // setting is kept and put back after the loop, so a caller's own choice survives.
  const int redrawKeyBefore = kbdSetPromptRedrawKey(1);
  for (;;) {
    sys = INFOSYSTEM{};
    infoSystemFacts(&sys);
    drawPass(page, sys);
    // While the refresh runs no key is read: the clock turns a key into the abort flag.
    KEYCODE key = !gfAutoRefresh ? kbdGetKey(0, 0) : gfAbort ? KEY_CTRL_F3 : KEY_F3;
    if (key == KEY_REDRAW) {
      layOut();
    } else if (key == KEY_F1) {
      ShowHelp(HELP_TOPIC_INFO);
    } else if (key == KEY_F3) {
      // During auto refresh KEY_F3 is made up by the loop itself, and this pause sets the pace of
      // about one pass a second. A real F3 passes straight on to the next drawing.
      if (gfAutoRefresh) Sleep(1000);
    } else if (key == KEY_CTRL_F3) {
      // Reached by the user's key, or by the abort flag while the refresh runs; in the second case
      // it switches the refresh off.
      toggleAutoRefresh(page);
    } else if (key == ',' || key == '<' || (gKeyOptions.fLegacyKeys && key == '-')) {
      if (gnDisks >= 2) SetCurrentDisk(gView.pdi->pdiPrev);
    } else if (key == '.' || key == '>' || (gKeyOptions.fLegacyKeys && key == '+')) {
      if (gnDisks >= 2) SetCurrentDisk(gView.pdi->pdiNext);
    } else if (key == KEY_MOUSE_CLICK || key == KEY_ENTER || key == KEY_ESC || key == '/' || key == '?') {
      // A click counts as Enter and so accepts the drive shown; Esc, '/' and '?' leave without
      // accepting it.
      leaveKey = key == KEY_MOUSE_CLICK ? KEY_ENTER : key;
      break;
    }
  }

  kbdSetPromptRedrawKey(redrawKeyBefore);
  shown.giveBack();
  // Leaving with the refresh still on would keep the busy state set, so it is ended before the
  // flag is cleared.
  if (gfAutoRefresh) SetBusy(0);
  uiSetAutoRefresh(0);
  uiClearRowHotSpots(gyMsg);
  // The screen goes back first: what it saved may hold a prompt's rows instead of the window's
  // key bar, which is drawn over them. Saved at another size, the windows redraw it at their
  // next read.
  saved.restore();
  ShowKeyBar(0, 1);
  uiSetSplit(savedSplit);
  KEYCODE result = 0;
  if (gView.pdi != atCall) {
    if (leaveKey == KEY_ENTER) {
      // The current disk is set one before the chosen one and '.' is returned, the key for the
      // next drive. Called on C with Enter pressed on E in a ring of C, D and E, it leaves D
      // current, and a caller that acts on '.' steps to E.
      SetCurrentDisk(gView.pdi->pdiPrev);
      result = '.';
    } else {
      // Any other way out returns to the drive that was current at the call, including when pdi
      // had selected another one.
      SetCurrentDisk(atCall);
    }
  }
  if (!gUi.split) {
    char clock[32] = {0};
    uiTimeString(clock);
    text(0, WORD(gnCols - 12 + gScreenOptions.wDateExtra), clock);
    if (!gaUiPane[gUi.pane].autoview && gView.pdi)
      bytesOrUnknown(6, WORD(gxLast - 19), gView.pdi->qwFree, gView.pdi->qwFree != kUnknownBytes);
  }
  return result;
}

// Asks for a listed drive letter, then shows its free bytes until Enter or Esc. Every way out
// returns 1, also Esc and a drive that cannot be read.
int ShowAvailableSpace() {
  ListDriveLetters(0);
  const ScreenStateScope shown(SCREEN_SPACE);
  BYTE letter = 0;
  for (;;) {
    uiClearHotSpots(0);
    conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
    uiDrawFreeSpacePrompt();
    conSetCursorPos(gyCmd1, 25);
    KEYCODE key = kbdGetKey(1, 1);
    if (key == KEY_F1) {
      ShowHelp(HELP_TOPIC_TREE_PROMPTS);
      continue;
    }
    if (key == KEY_ESC) return 1;
    if (key >= 'A' && key <= 'Z' && IsDriveLetterListed(BYTE(key))) {
      letter = BYTE(key);
      break;
    }
    uiBeep();
  }
  char root[4] = {char(letter), ':', '\\', 0};
  UINT type = qioGetDriveTypeA(root);
  // Drives with exchangeable media get the extra key N, which reads the space again for the next
  // disk.
  bool media = type == DRIVE_REMOVABLE || type == DRIVE_CDROM;
  for (;;) {
    DISKSPACE space{};
    ULONGLONG freeBytes = 0;
    // A nonzero result is an error and ends the prompt without showing a figure, also when it
    // occurs after a change of media.
    if (qioGetDiskSpace(root, &space, &freeBytes) != 0) break;
    char head[8] = {char(letter), ':', ' ', ' ', 0};
    text(gyCmd1, 25, head, gAttrWindow);
    bytesOrUnknown(gyCmd1, 29, freeBytes, freeBytes != kUnknownBytes);
    conSetAttrRun(gyCmd1, 29, gAttrWindow, 19);
    text(gyCmd1, 49, "Bytes");
    uiClearRowHotSpots(gyMsg);
    clear(gyMsg, 0, gxLast);
    // Only the wording differs during a tagged operation; Enter ends the loop in the same way.
    if (gfTaggedOperation) uiPutKeyLabel(gyMsg, 59, 0, 3, KEY_ENTER, u"\u25C4\u2500\u2518 Skip");
    else uiPutKeyLabel(gyMsg, 61, 0, 3, KEY_ENTER, kOkLabel);
    uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
    if (media) uiPutKeyLabel(gyMsg, 49, 0, 1, 'N', u"Next media");
    KEYCODE key = 0;
    do {
      key = kbdGetKey(0, 1);
      if (key == KEY_ENTER || key == KEY_ESC || (key == 'N' && media)) break;
      uiBeep();
    } while (true);
    // N goes round again and asks the drive anew, while Enter and Esc both finish.
    if (key != 'N') break;
  }
  return 1;
}
