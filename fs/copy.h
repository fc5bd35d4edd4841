// Copying and moving one file with progress, for the copy, move, mirror and extract commands.
//
// The commands settle an existing target by their replace policy and walk their items; for each
// file they call qioCopyFileWithProgress or qioMoveFileWithProgress, which check the space, copy
// with the system's copy or (gfUseCopyApi off, "/NOAPI") with the program's own block copy, keep
// the source's times, set the target's attributes by the command's toggles, report bytes to the
// progress line and stop at Esc (gfAbort). Remote drives are copied through the remote layer.
//
// What every path keeps:
// - an existing target is replaced only by a complete copy: the copy is written under a
//   temporary name beside it and takes the name at the end, so a failure or cancel leaves the
//   old target as it was and no partial copy;
// - a cancelled or failed copy is never reported as success; a cancel is answered by the answer
//   given in this very call, else by ERR_ANSWER_CANCEL;
// - a move deletes its source only after the whole copy succeeded; when the user chose to leave
//   unreadable blocks out of the copy, the source stays and the move fails with 1392 on it; a
//   source that cannot be deleted fails the move on the source, and the copy goes again unless
//   it replaced a target (then it is the only data under that name and stays);
// - the kept fault path (fs/faultpath.h) and gchOperationDrive name the side at fault when a call
//   fails.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fs/packdate.h"
#include "platform/fileapi.h"
#include "platform/wintypes.h"

// The attribute toggles (ATTRTOGGLES) the commands pass.
constexpr BYTE ATTRTOGGLE_CLEAR_ARCHIVE = 0x01;
constexpr BYTE ATTRTOGGLE_SET_ARCHIVE = 0x02;
constexpr BYTE ATTRTOGGLE_CLEAR_READONLY = 0x10;
constexpr BYTE ATTRTOGGLE_SET_READONLY = 0x20;
// Bits 6-7: what becomes of an encrypted file.
constexpr int ATTRTOGGLE_ENCRYPTED_KEEP = 0;
constexpr int ATTRTOGGLE_ENCRYPTED_DECRYPT = 1;
constexpr int ATTRTOGGLE_ENCRYPTED_ASK = 2;

// Copy and move with the system calls (on by default; "/NOAPI" clears it through qioSetCopyApi,
// and every local copy is then a block copy). Main thread.
extern int gfUseCopyApi;
void qioSetCopyApi(bool use);
// The bytes of the current file reported to the progress line so far; taken back on failure.
extern ULONGLONG gqwCopiedBytes;

// What the caller's model holds of a copy's source: the listed file's attributes and size. A
// directory, or a source the model does not list, leaves them unknown (INVALID_FILE_ATTRIBUTES,
// ~0ULL), and the copy reads them from the disk. With both known the copy does not look at the
// source before it opens it (the caller has just read the entry again from the disk; the copy
// itself reads the source's size and times from the open file).
struct COPYSOURCE {
  DWORD attributes = INVALID_FILE_ATTRIBUTES;
  ULONGLONG size = ~0ULL;
};

// Copies one file. Returns 0, a Windows error code, or an answer: ERR_ANSWER_CANCEL cancelled, ERR_ANSWER_SKIP skipped,
// ERR_FAT_FILE_TOO_LARGE or ERR_NOT_ENOUGH_SPACE from CheckFatLimit. `pszSource` is a drive path; `pszTarget` a drive or UNC
// path. `source` holds what the caller's model knows of the source entry; `fReplace` 0 makes an existing target an error; `fOpenForWrite` opens the source for
// reading and writing (the move). `pdwAttributes` receives the new attributes on success (those
// the copy really has where the file system could not keep some), else the target's attributes
// before the copy (INVALID_FILE_ATTRIBUTES when there was none).
// `pStamp` (its day bits cleared on entry) receives on success the target's written time as its
// disk holds it (a disk may round the source's time, FAT to two seconds), where that is known.
// The space check reads a local drive's free space at most about once a second while copies to it
// follow one another, and counts the files copied since against that figure; a file the figure
// does not cover gets the full check.
[[nodiscard]]
int qioCopyFileWithProgress(const WCHAR* pszSource, const WCHAR* pszTarget, const COPYSOURCE& source, int fReplace,
                            int fOpenForWrite, BYTE bToggles, DWORD* pdwAttributes, PACKEDSTAMP* pStamp);
// Moves one file: a rename on one drive, else a copy and then the deletion of the source. Returns
// what the copy returns, or 1392 when blocks were left out of the copy (the source stays).
// `pdwAttributes` receives the attributes the moved file has (those it kept where it could not
// take the toggles' ones); it and `pStamp` may be null.
[[nodiscard]]
int qioMoveFileWithProgress(const WCHAR* pszSource, const WCHAR* pszTarget, const COPYSOURCE& source, int fReplace,
                            BYTE bToggles, DWORD* pdwAttributes, PACKEDSTAMP* pStamp);
// Where a failed qioMoveFileWithProgress left its source when that is neither the source's name
// nor the target's: a change of letter case alone goes through a temporary name (the target's and
// "$"), and a file that could then neither take the new name nor go back stays under that one
// (the kept fault path names it too). Empty after every other result. Main thread.
[[nodiscard]] const std::u16string& qioMoveLeftSourceAt();
// ---- Moves across file systems in batches ----
// A run of moves (the tagged move) opens a batch: a move that has to copy (its target lies on
// another file system) then writes the copy without flushing it and leaves the source in place;
// qioFlushMoveBatch flushes each file system the copies went to once and only then deletes their
// sources. Whenever the process dies, each file is whole in its source, its target or both.
// Moves by rename and block copies ("/NOAPI") are not batched. Main thread.
void qioBeginMoveBatch();
// Whether the open batch holds enough files or bytes to be flushed before the next move.
bool qioMoveBatchFull();
// A source that stayed because its flush or its deletion failed: the copy is deleted again,
// unless it replaced a target (then it is the only data under that name and stays).
struct MOVEBATCHFAILURE {
  std::u16string source, target;
  int error = 0;
  bool targetKept = false;
};
// Flushes the batch and deletes its sources; the batch stays open. Returns the failures.
[[nodiscard]] std::vector<MOVEBATCHFAILURE> qioFlushMoveBatch();
// Flushes the batch and closes it.
[[nodiscard]] std::vector<MOVEBATCHFAILURE> qioEndMoveBatch();

// The progress routine of the copies: asks AskCancelOrSkip after Esc (an answer stops the copy
// and is kept in gnLastErrorAnswer) and reports the bytes to the progress line.
[[nodiscard]] DWORD qioCopyProgress(LARGE_INTEGER qwTotalSize, LARGE_INTEGER qwTotalDone, LARGE_INTEGER qwStreamSize,
                      LARGE_INTEGER qwStreamDone, DWORD dwStream, DWORD dwReason, HANDLE hSource, HANDLE hTarget,
                      LPVOID pvData);
// Sets the times of an open file; a time the file system refuses (87) is set again with its year
// made 1980 when it lies outside 1980 to 2080 (the caller's values change in place). 0 or the
// Windows error.
[[nodiscard]] DWORD qioSetFileTimeRetry(HANDLE h, FILETIME* pftCreated, FILETIME* pftAccessed, FILETIME* pftWritten);
// Runs `op` again while it fails with a transient code (32 sharing or 33 lock violation), up to
// 10 attempts 50 ms apart; any other result is final. Returns the last result.
[[nodiscard]] DWORD qioRetryTransient(const std::function<DWORD()>& op);

