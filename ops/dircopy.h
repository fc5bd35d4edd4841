// The per-directory workers of the directory copy and move, the counterparts of CopyOneFile and
// MoveOneFile (ops/copymove.h) with the same arguments and results, and the whole-branch transfer
// they share.
#pragma once

#include <string>

#include "core/model.h"
#include "ops/copymove.h"

// Copies the listed directory at `index` with everything below it into the directory `dest`
// (ending with '\') under `mask` applied to `name`: the worker results of CopyOneFile (never error 183).
// A directory copied into itself or below itself is refused before anything is written.
[[nodiscard]] CopyResult CopyDirTree(LONG index, const WCHAR* dest, const WCHAR* name, const WCHAR* mask,
                                     COPYSTATE& state, KEYCODE* redraw);
// Moves it the same way; *moved becomes 1 when the directory was moved (its entry left the list).
// Both draw and ask on the screen (ops/dircopydialog.cpp) around RunCopyDir.
// 183: a directory of that name exists at the target.
[[nodiscard]] CopyResult MoveDirTree(LONG index, const WCHAR* dest, const WCHAR* name, const WCHAR* mask,
                                     COPYSTATE& state, int* moved, const int* row, const int* col);
// What a whole-branch transfer tells while it runs.
class TransferReport {
 public:
  virtual ~TransferReport() = default;
  // Bytes of the branch copied since the last call: counted on the progress line.
  virtual void bytesCopied(LONGLONG bytes) = 0;
  // Esc was pressed: whether the user stops the transfer (asked).
  [[nodiscard]] virtual bool stopAsked() = 0;
};
// What the copy or move of one listed directory shows and asks, its branch transfer's too.
class DirCopyReport : public CopyReport, public TransferReport {};
// The copy or move of one listed directory: the worker results of CopyDirTree and MoveDirTree.
[[nodiscard]] CopyResult RunCopyDir(const COPYREQUEST& request, DirCopyReport& report);
// Copies or moves the directory `source` with everything below it to `dest` (a directory that
// exists receives it inside under its own name): 0, a Windows error, or 1235 when the user
// stopped it.
[[nodiscard]] int TransferDirectory(bool move, const WCHAR* source, const WCHAR* dest, TransferReport& report);
// The same file by file through the file layer, for remote drives: 0, a Windows error, or 1235.
[[nodiscard]] int TransferTreeByFiles(bool move, const WCHAR* source, const WCHAR* dest);
// A directory moved on its volume put under its new logged parent `parent` in the model: unlinked
// from its old place, its branch's paths and levels rewritten, sorted among its new siblings,
// and the volume recounted.
void RelinkMovedNode(SUBDIRINFO* node, SUBDIRINFO* parent, const std::u16string& newPath);
// The next free sequence name of a directory target path (copy: "Data" -> "Data(2)", "Data(5)" ->
// "Data(6)"; move: the first free of "Data(2)", "Data(3)", ... with a number at the end replaced).
[[nodiscard]] std::u16string NextDirSequenceTarget(const std::u16string& path, bool move);
