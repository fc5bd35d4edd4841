// The compression walk over the current volume: how much space compressed and sparse files save,
// and how much the last clusters of the other files waste, for the statistics panel.
#pragma once

#include "platform/wintypes.h"

// Count and total size of the compressed or sparse files the last walk found; the total is -1
// after an interrupted walk.
extern DWORD gnCompressedFiles;
extern LONGLONG gqwCompressedBytes;

// Walks every node of `gView.pdi` (counting only the branch of `gView.psi` when `fBranchOnly`)
// and returns the bytes saved by compression or sparse allocation, plus the cluster slack of
// the other files on volumes that are not NTFS. Stores the sum as the volume's slack figure and,
// when every node had its files read, the other overhead. Esc (`gfAbort`) ends the walk: the
// slack, the overhead and `gqwCompressedBytes` are then left at -1.
LONGLONG qioSumCompressionSavings(int fBranchOnly);
