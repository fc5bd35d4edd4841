// Overwriting data so that it cannot be read back: Wash Disk over a drive's free space, and the
// wiping of one file before it is deleted. Both write blocks of a pattern from four buffers made
// once per command and show a sample of what they write on the second key-bar line.
#pragma once

#include "platform/wintypes.h"
#include "ui/cmdresult.h"

// Overwrites the free space of the current drive (gModelHooks.currentDriveLetter) with the pattern the user
// picks: fill files until the drive is full, then small files for the free file-table records,
// then everything removed again. Where the file system allows, fill files have no name, so a run
// that is killed gives the space back by itself. Done when the washing ran to its end; cancelled
// at its prompt or stopped on the way; skipped when refused (remote drives, drives without a size
// and memory-backed drives larger than the free memory); failed with the error that kept it from
// starting or ended the fill.
[[nodiscard]] CmdResult WashDisk();

// The block every pattern is written in: 65,537 whole blocks make the largest FAT file.
constexpr DWORD WASH_BLOCK = 65535;
// Patterns: 0 zeros, 1 random bytes, 2 zeros, 0xFF and random bytes read back.
constexpr int WASH_ZERO = 0, WASH_RANDOM = 1, WASH_DOD = 2;

// Makes the four pattern buffers (zeros, 0xFF, random bytes, the read-back block): 1 made, 0 when
// they cannot all be had (none is kept then). WashReleaseBuffers gives them back.
[[nodiscard]] int WashPrepareBuffers();
void WashReleaseBuffers();
// Writes `count` bytes (at most WASH_BLOCK) of the pattern at the handle's position: 0, or the
// Windows error of the failed write. *written is what the last pass wrote.
[[nodiscard]] int WashWriteBlock(int pattern, HANDLE h, DWORD count, DWORD* written);
// The kilobyte count on the second key-bar line ("###,###,###" at column 15, "KBytes" at 27):
// started at 0, then each whole block adds its bytes in kilobytes of the options, rounded.
void WashStartKilobytes();
void WashAddKilobytes(DWORD bytes);
// The sample shown on the second key-bar line: `period` blocks between two samples; the counter
// starts one short of it, so the first sample comes with the first block.
void WashSetSamplePeriod(BYTE period);

// Overwrites the file `path` (`size` bytes, on a volume of `clusterSize`-byte clusters) with random
// bytes through to the disk, cuts it to nothing, renames it three times to scrambled names and
// deletes it: 1 when it is gone, 0 when not (errors reported; the answers in gnLastErrorAnswer).
// A file whose overwriting failed stays, empty, under its name. A link, or one name of a file
// that has others, is only renamed and deleted: the data stays for the other names.
[[nodiscard]] int qioWipeFile(const WCHAR* path, QWORD size, DWORD clusterSize);
// The scrambled form of a name: each character c becomes the character at c modulo 62 of the
// scrambling alphabet.
void WashScrambleName(WCHAR* name);
