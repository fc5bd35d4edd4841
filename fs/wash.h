// Wash Disk: the free space of the current drive is overwritten so that deleted files cannot be
// read back.
#pragma once

// 1 when the washing ran (to its end or stopped), 0 when it was refused or cancelled at its prompt
// or could not start. Remote drives are refused.
int WashDisk();
