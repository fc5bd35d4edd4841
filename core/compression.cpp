// The compression walk.
#include "core/compression.h"

#include <cstring>

#include "core/model.h"
#include "fs/qio.h"
#include "platform/fileapi.h"
#include "platform/wstr.h"
#include "ui/busy.h"

// Walks the volume's tree from its root and adds up what compressed and sparse files save and, off
// NTFS, what last clusters waste. With fBranchOnly these two counters take just the current
// branch, while the returned sum still covers the whole volume.
DWORD gnCompressedFiles = 0;
LONGLONG gqwCompressedBytes = 0;

namespace {

// The bytes the file takes on disk, or -1 when the file system cannot say.
LONGLONG allocatedBytes(const FILEINFO* file) {
  WCHAR path[PATH_BUFFER_CHARS];
  if (!GetEntryPath(path, file)) return -1;
  DWORD high = 0;
  DWORD low = qioGetCompressedFileSizeW(path, &high);
  if (low == INVALID_FILE_SIZE) return -1;
  return LONGLONG((QWORD(high) << 32) | low);
}

}  // namespace

LONGLONG qioSumCompressionSavings(int fBranchOnly) {
  DISKINFO* pdi = gView.pdi;
  LONGLONG sum = 0;
  SetBusy(1);
  gnCompressedFiles = 0;
  gqwCompressedBytes = 0;
  // Set before the walk, so an abort leaves both figures marked as unknown.
  pdi->qwSlack = -1;
  pdi->qwOverhead = -1;
  const QWORD cluster = QWORD(pdi->wBytesPerSector) * pdi->wSectorsPerCluster;
  const bool ntfs = std::strcmp(pdi->szFsName, "NTFS") == 0;
  bool complete = true;
  bool inBranch = false;
  WORD branchLevel = 0;
  for (SUBDIRINFO* node = pdi->psiRoot; node; node = NextInBranch(node, pdi->psiRoot)) {
    if (gfAbort) {
      gqwCompressedBytes = -1;
      SetBusy(0);
      return sum;
    }
    if (node->bFilesRead != FILES_READ) complete = false;
    // The branch runs from the current node while deeper nodes follow it.
    if (node == gView.psi) {
      inBranch = true;
      branchLevel = node->wLevel;
    } else if (inBranch && node->wLevel <= branchLevel) {
      // A node at the branch's own level or above ends it: for a branch at level 2, the next node
      // at level 2 or less.
      inBranch = false;
    }
    if (!node->pFiles) continue;
    for (FILEINFO* file = node->pFiles; file->szShortName[0]; ++file) {
      if (IsEntryDeleted(file)) continue;
      if (file->wAttrib & (FILE_ATTRIBUTE_COMPRESSED | FILE_ATTRIBUTE_SPARSE_FILE)) {
        if (!fBranchOnly || inBranch) {
          ++gnCompressedFiles;
          gqwCompressedBytes += LONGLONG(file->qwSize);
        }
        LONGLONG onDisk = allocatedBytes(file);
        if (onDisk >= 0 && QWORD(onDisk) < file->qwSize) {
          // With 4096-byte clusters, 5000 bytes round up to 8192; if 4096 are allocated, 4096 are
          // saved.
          QWORD rounded = cluster ? (file->qwSize + cluster - 1) / cluster * cluster : file->qwSize;
          sum += LONGLONG(rounded) - onDisk;
        }
      } else if (!ntfs && cluster) {
        // The same 5000 bytes leave a tail of 904, so 3192 are wasted.
        QWORD tail = file->qwSize % cluster;
        if (tail) sum += LONGLONG(cluster - tail);
      }
    }
  }
  pdi->qwSlack = sum;
  if (complete) {
    LONGLONG logged = LONGLONG(pdi->qwBytes);
    // On NTFS the sum holds savings alone, which logged sizes overstate, so it is added back;
    // elsewhere it is subtracted.
    pdi->qwOverhead = ntfs ? LONGLONG(pdi->qwUsed) - logged + sum : LONGLONG(pdi->qwUsed) - logged - sum;
  }
  SetBusy(0);
  return sum;
}
