// The whole-branch transfer of the directory copy and move: the shell's file operation, its bytes
// and Esc told to the report, or file by file through the file layer where a remote drive takes
// part.
#include <string>

#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "ops/dircopy.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "ui/busy.h"

using Text = std::u16string;

namespace {

// The progress routine of a branch transfer: the bytes to the report, Esc to the cancel flag the
// walk looks at between files.
struct TransferProgress {
  TransferReport& report;
  LONGLONG fileDone = 0;
  BOOL cancel = FALSE;
};
DWORD transferProgress(LARGE_INTEGER, LARGE_INTEGER done, LARGE_INTEGER, LARGE_INTEGER, DWORD, DWORD reason, HANDLE,
                       HANDLE, LPVOID data) {
  auto* p = static_cast<TransferProgress*>(data);
  if (reason == CALLBACK_STREAM_SWITCH) p->fileDone = 0;
  if (done.QuadPart > p->fileDone) {
    p->report.bytesCopied(done.QuadPart - p->fileDone);
    p->fileDone = done.QuadPart;
  }
  // Esc asks whether to stop; No lets the transfer go on.
  if (gfAbort && p->report.stopAsked()) {
    p->cancel = TRUE;
    return PROGRESS_CANCEL;
  }
  return PROGRESS_CONTINUE;
}

}  // namespace

int TransferTreeByFiles(bool move, const WCHAR* source, const WCHAR* dest) {
  if (!qioCreateDirectoryW(dest) && GetLastError() != ERROR_ALREADY_EXISTS) return int(GetLastError());
  WIN32_FIND_DATAW fd;
  HANDLE h = qioFindFirstFileW((Text(source) + u"\\*").c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) {
    const int err = int(GetLastError());
    if (err != ERROR_FILE_NOT_FOUND) return err;
    if (move && !qioRemoveDirectoryW(source)) return int(GetLastError());
    return 0;
  }
  int result = 0;
  do {
    const Text name = fd.cFileName;
    if (name == u"." || name == u"..") continue;
    const Text from = Text(source) + u"\\" + name, to = Text(dest) + u"\\" + name;
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
      // A link or another mount's root is not walked into; a move leaves it (and its folder).
      continue;
    }
    if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      result = TransferTreeByFiles(move, from.c_str(), to.c_str());
    } else {
      BOOL cancel = gfAbort ? TRUE : FALSE;
      if (!qioCopyFileExW(from.c_str(), to.c_str(), nullptr, nullptr, &cancel, 0)) result = int(GetLastError());
      else if (move && !qioDeleteFileW(from.c_str())) result = int(GetLastError());
    }
    if (!result && gfAbort) result = ERROR_REQUEST_ABORTED;
  } while (!result && qioFindNextFileW(h, &fd));
  (void)qioFindClose(h);
  if (!result && move && !qioRemoveDirectoryW(source)) result = int(GetLastError());
  return result;
}

int TransferDirectory(bool move, const WCHAR* source, const WCHAR* dest, TransferReport& report) {
  if (gnRemoteDrives > 0 && (rdrvIsRemotePath(source) || rdrvIsRemotePath(dest))) {
    Text target = dest;
    const DWORD a = qioGetFileAttributesW(dest);
    const Text src = source;
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY) && src.find(u'\\') != Text::npos) {
      if (target.back() != u'\\') target += u'\\';
      target += src.substr(src.rfind(u'\\') + 1);
    }
    return TransferTreeByFiles(move, source, target.c_str());
  }
  const Text from = Text(source) + u'\0', to = Text(dest) + u'\0';
  SHFILEOPSTRUCTW op{nullptr, move ? FO_MOVE : FO_COPY, from.c_str(), to.c_str(),
                     WORD(FOF_NO_CONNECTED_ELEMENTS | 0x0200 | 0x0100 | FOF_NOCONFIRMATION), FALSE, nullptr, nullptr};
  TransferProgress progress{report};
  const int result = SHFileOperationTransferW(&op, transferProgress, &progress, &progress.cancel);
  if (result == 0 && op.fAnyOperationsAborted) return ERROR_REQUEST_ABORTED;
  return result;
}
