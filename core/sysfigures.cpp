// The system's commit figures for the information screen.
#include "core/neighbours.h"
#include "platform/sysinfo.h"

DWORD GetMemoryFigures(DWORD* peak) {
  if (peak) *peak = 0;
  PERFORMANCE_INFORMATION info{};
  if (!GetPerformanceInfo(&info, sizeof info)) return 0;
  // Units of 1,024,000 bytes: 250 pages of 4,096 bytes, whatever the page size is.
  auto units = [&](SIZE_T pages) { return DWORD(ULONGLONG(pages) * info.PageSize / 1024000); };
  if (peak) *peak = units(info.CommitPeak);
  return units(info.CommitTotal);
}
