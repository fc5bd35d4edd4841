// Free space and size checks before a file is stored, and the size of an open file.
#include <cstring>
#include <string>

#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/errors.h"


namespace {
constexpr ULONGLONG kUnknownFree = ~0ULL;
}

int CheckFatLimit(const WCHAR* pszTarget, ULONGLONG qwSize) {
  if (pszTarget[0] == u'\\' && pszTarget[1] == u'\\') return 0;  // UNC targets are not checked
  WCHAR root[4] = {pszTarget[0], pszTarget[0] ? pszTarget[1] : u'\0', pszTarget[0] && pszTarget[1] ? pszTarget[2] : u'\0', 0};
  if (gModelHooks.hasFileList && gModelHooks.hasFileList() && qwSize > 0xFFFFFFFFULL) {
    WCHAR fsName[FS_NAME_CHARS] = {};
    if (qioGetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, nullptr, fsName, FS_NAME_CHARS) &&
        wcsncmp(fsName, u"FAT", 3) == 0)
      return ERR_FAT_FILE_TOO_LARGE;
  }
  ULONGLONG freeBytes;
  bool hasClusters;
  if (qioGetDriveTypeW(root) == DRIVE_REMOTE) {
    // Only a mounted remote drive whose provider tells its space is checked.
    REMOTEDRIVE* d = rdrvDriveOfRootW(root);
    ULONGLONG total = 0;
    if (!d || !d->pOps->pfnFreeSpace || !rdrvFreeSpace(root, &freeBytes, &total)) return 0;
    hasClusters = total / 4096 > 0;
  } else {
    DISKSPACE space{};
    char letter[2] = {static_cast<char>(pszTarget[0]), 0};
    if (int answer = qioGetDiskSpace(letter, &space, &freeBytes)) return answer;
    hasClusters = space.qwTotalClusters > 0;
  }
  if (qwSize > freeBytes && hasClusters) {
    // A file that replaces another may use the space of the old one.
    DIRFILEREC existing{};
    if (qioGetFileInfo(pszTarget, &existing) != 0 || qwSize > freeBytes + existing.qwSize) return ERR_NOT_ENOUGH_SPACE;
  }
  return 0;
}

int qioGetDiskSpace(const char* pszPath, DISKSPACE* pSpace, ULONGLONG* pqwFree) {
  char letter = pszPath[0];
  char root[4] = {letter, ':', '\\', 0};
  if (rdrvIsRemoteLetter(static_cast<WCHAR>(static_cast<unsigned char>(letter)))) {
    WCHAR wroot[4] = {static_cast<WCHAR>(static_cast<unsigned char>(letter)), u':', u'\\', 0};
    ULONGLONG freeBytes = 0, total = 0;
    bool known = rdrvFreeSpace(wroot, &freeBytes, &total);
    *pSpace = DISKSPACE{8, total / 4096, freeBytes / 4096, 512, freeBytes};
    *pqwFree = known ? freeBytes : kUnknownFree;
    return 0;
  }
  // A path asks for its folder (the path cut before its last backslash); a bare letter its root.
  std::string folder = pszPath;
  size_t slash = folder.rfind('\\');
  if (slash == std::string::npos || folder.size() <= 1) folder = root;
  else folder.resize(slash == 2 ? 3 : slash);
  for (;;) {
    ULARGE_INTEGER freeToCaller, total, totalFree;
    DWORD spc = 0, bps = 0, freeClusters = 0, totalClusters = 0;
    if (GetDiskFreeSpaceExA(folder.c_str(), &freeToCaller, &total, &totalFree) &&
        qioGetDiskFreeSpaceA(root, &spc, &bps, &freeClusters, &totalClusters) && spc && bps) {
      ULONGLONG cluster = static_cast<ULONGLONG>(spc) * bps;
      *pqwFree = freeToCaller.QuadPart;
      *pSpace = DISKSPACE{spc, total.QuadPart / cluster, freeToCaller.QuadPart / cluster, bps, totalFree.QuadPart};
      return 0;
    }
    if (qioGetDiskFreeSpaceA(root, &spc, &bps, &freeClusters, &totalClusters)) {
      *pqwFree = static_cast<ULONGLONG>(spc) * bps * freeClusters;
      *pSpace = DISKSPACE{spc, totalClusters, freeClusters, bps, *pqwFree};
      return 0;
    }
    DWORD err = GetLastError();
    if (err == ERROR_ACCESS_DENIED) {
      *pqwFree = 0;  // an unreadable volume counts as full, without a question
      return 0;
    }
    int answer = ErrorBox(static_cast<WCHAR>(static_cast<unsigned char>(letter)), static_cast<int>(err), false, nullptr);
    if (answer != ERR_ANSWER_RETRY) return answer;
  }
}

DWORD qioGetHandleSize(HANDLE h, ULONGLONG* pqwSize) {
  LARGE_INTEGER size;
  if (!qioGetFileSizeEx(h, &size)) return GetLastError();
  *pqwSize = static_cast<ULONGLONG>(size.QuadPart);
  return 0;
}
