// Read-only views of whole files mapped into memory, and the guard that turns a bus error on a
// vanished page of such a view (the file was truncated under it) into an error value.
//
// Invariant: a guarded section runs on one thread; a bus error inside it whose address lies in a
// live view unwinds to the guard, which answers ERROR_FILE_INVALID. Any other fatal signal goes on
// to the handler that was installed before (the terminal's restore, then the default action).
#pragma once

#include "platform/wintypes.h"

// Maps the first `size` bytes of the open file `file` read-only. 0 and the view in `*view`, or an
// error code: ERROR_NOT_ENOUGH_MEMORY when the address space refuses that size.
[[nodiscard]] DWORD MapFileView(HANDLE file, ULONGLONG size, const BYTE** view);
// Releases a view made by MapFileView.
void UnmapFileView(const BYTE* view);
// Copies `want` bytes of the live view `view` from `offset` out of its file into `out`: a long
// pass over a view reads faster this way than through the mapping. 0 with the bytes copied in
// `*got` (fewer where the file now ends), an error code of the read, or ERROR_INVALID_HANDLE when
// `view` is not the start of a live view.
[[nodiscard]] DWORD ReadFileView(const BYTE* view, ULONGLONG offset, void* out, DWORD want, DWORD* got);
// Runs `work(context)`; ERROR_FILE_INVALID when a page of a mapped view vanished under it (the
// work is abandoned where it stood), else 0. Sections nest.
[[nodiscard]] DWORD RunGuardedFileView(void (*work)(void* context), void* context);
// Installs the guard's handler again on top of the fatal-signal handlers (the terminal calls it
// after installing its own, so that the guard sees a bus error first).
void fileViewRestackGuard();
// Tests: views larger than this many bytes fail as the address space would (0: no limit).
void fileViewInjectMapLimit(ULONGLONG bytes);
