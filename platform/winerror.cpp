// The thread's last error and the errno table.
#include "platform/winerror.h"

#include <cerrno>

namespace {
// Translates errno values into Windows error codes and keeps one last-error value per thread, so a
// failure on one thread never overwrites another's. The translation functions only return a code;
// setLastErrorFromErrno also stores it, for GetLastError to read later on the same thread.
thread_local DWORD tlsLastError = 0;
}

DWORD GetLastError() { return tlsLastError; }
void SetLastError(DWORD code) { tlsLastError = code; }

DWORD winErrorFromErrno(int err, bool parentExists) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    // The only case that looks at parentExists; every other errno ignores it.
    case ENOENT: return parentExists ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EILSEQ: return ERROR_INVALID_NAME;
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return ERROR_SHARING_VIOLATION;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EIO: return ERROR_IO_DEVICE;
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM: return ERROR_NOT_READY;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case EMLINK: return ERROR_TOO_MANY_LINKS;
    case ESTALE:
    case ENOTCONN:
    case EHOSTDOWN: return ERROR_UNEXP_NET_ERR;
    case ETIMEDOUT: return ERROR_SEM_TIMEOUT;
    case EOPNOTSUPP:
    case ENOSYS: return ERROR_NOT_SUPPORTED;
    case EBADF: return ERROR_INVALID_HANDLE;
    // An errno without a case still yields a failure code, never ERROR_SUCCESS.
    default: return ERROR_GEN_FAILURE;
  }
}

// Handles only the errnos whose code differs for this operation; the rest break out to the shared
// table. EEXIST gives 80 under CreateNew, but 183 under Plain.
DWORD winErrorFromErrno(int err, ErrnoOp op, bool parentExists) {
  switch (op) {
    case ErrnoOp::Plain: break;
    case ErrnoOp::RequireFolder:
      if (err == ENOTDIR) return ERROR_DIRECTORY;
      break;
    case ErrnoOp::CreateNew:
      if (err == EEXIST) return ERROR_FILE_EXISTS;
      if (err == EINVAL) return ERROR_INVALID_NAME;
      break;
    case ErrnoOp::RemoveFolder:
      // POSIX lets rmdir report a non-empty folder as EEXIST or ENOTEMPTY; the table already maps
      // the latter to 145.
      if (err == EEXIST) return ERROR_DIR_NOT_EMPTY;
      if (err == ENOTDIR) return ERROR_DIRECTORY;
      break;
    case ErrnoOp::NameChange:
      if (err == EINVAL) return ERROR_INVALID_NAME;
      break;
  }
  return winErrorFromErrno(err, parentExists);
}

// Passing 0 stores ERROR_SUCCESS, which clears the thread's earlier error.
DWORD setLastErrorFromErrno(int err, bool parentExists) {
  DWORD code = winErrorFromErrno(err, parentExists);
  SetLastError(code);
  return code;
}
