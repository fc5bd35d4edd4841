// The ring of logged volumes: adding, refreshing, finding and releasing volume records, reading a
// volume's facts, and logging a drive letter.
#include "core/ring.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/display.h"
#include "core/logging.h"
#include "core/neighbours.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "core/upkeep.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/screen.h"
#include "ui/services.h"


namespace {

// Keeps the circular list of logged volumes and moves the program from one volume to another.
// LogDisk drives the rest: it looks a letter up, has AddVolume create or refresh the record
// through ReadVolumeInfo, then has the tree logged, and on failure puts the previous place back.
// Insertion and removal both read gnDisks as it was before the change, so the count is adjusted
// only after the links are. The current volume and directory in gView are shared by nearly all
// steps, which is why the order of the SetCurrent calls matters.
constexpr WORD kStatsTitleRow = 8;
constexpr ULONGLONG kUnknown = ~0ULL;

// Links a record into the ring before `at` (null: at the end); the ring closes once it holds two.
void linkInto(DISKINFO* pdi, DISKINFO* at) {
  if (!gpdiFirst) {
    gpdiFirst = gpdiLast = pdi;
    pdi->pdiNext = pdi->pdiPrev = nullptr;
    return;
  }
  // The lone record's null links are first pointed at itself, so the general splice below also
  // works for the second record. gnDisks does not yet count the new one.
  if (gnDisks == 1) gpdiFirst->pdiNext = gpdiFirst->pdiPrev = gpdiFirst;
  // With a null `at` the record goes between the last and the first, which in a circle is the same
  // gap as before the first; only the ends updated below tell the two cases apart.
  DISKINFO* next = at ? at : gpdiFirst;
  DISKINFO* prev = next->pdiPrev;
  pdi->pdiNext = next;
  pdi->pdiPrev = prev;
  prev->pdiNext = pdi;
  next->pdiPrev = pdi;
  if (at == gpdiFirst) gpdiFirst = pdi;
  if (!at) gpdiLast = pdi;
}

void unlinkFromRing(DISKINFO* pdi) {
  // gnDisks must still count the record being removed; ReleaseVolume lowers it later.
  if (gnDisks <= 1) {
    gpdiFirst = gpdiLast = nullptr;
    return;
  }
  DISKINFO* prev = pdi->pdiPrev;
  DISKINFO* next = pdi->pdiNext;
  if (gpdiFirst == pdi) gpdiFirst = next;
  if (gpdiLast == pdi) gpdiLast = prev;
  if (gnDisks == 2) {
    next->pdiNext = next->pdiPrev = nullptr;  // a lone record's links are null
  } else {
    prev->pdiNext = next;
    next->pdiPrev = prev;
  }
}

void insertByLetter(DISKINFO* pdi) {
  if (!gpdiFirst || pdi->cDrive < gpdiFirst->cDrive) {
    linkInto(pdi, gpdiFirst);
  } else if (pdi->cDrive >= gpdiLast->cDrive) {
    linkInto(pdi, nullptr);
  } else {
    // The first record was ruled out above, so the walk starts at the second. With C, D, F logged,
    // E passes D, stops at F and is linked before it.
    DISKINFO* at = gpdiFirst->pdiNext;
    while (at != gpdiFirst && at->cDrive < pdi->cDrive) at = at->pdiNext;
    linkInto(pdi, at);
  }
  ++gnDisks;
}

bool isExistingDriveLetter(WCHAR letter) {
  // Bit 0 stands for A, so C tests mask 4. The range check comes first to keep the shift valid;
  // lower-case letters fail it, so callers convert them beforehand.
  return letter >= u'A' && letter <= u'Z' && (qioGetLogicalDrives() & (1u << (letter - u'A')));
}

void showInvalidDrive(WCHAR letter) {
  if (gScreenState == SCREEN_LOG_PROMPT) {
    uiBeep();
    return;
  }
  WCHAR text[64];
  qswprintf(text, 64, u"Invalid drive specified [%c:]", letter);
  ShowErrorTextW(0, text);
}

// A logged volume becomes current without being read: the current directory moves to the pane's
// saved position on it, or to its root.
void switchToVolume(DISKINFO* pdi) {
  SetCurrentDisk(pdi);
  // When the current directory already lies on this volume it is kept, not moved back to the saved
  // position.
  if (gView.psi && gView.psi->pdi == pdi) return;
  SUBDIRINFO* saved = pdi->psiRoot ? FindNodeByPath(pdi->szSavedPathname[gUi.pane], nullptr, 1) : nullptr;
  SetCurrentDir(saved && saved->pdi == pdi ? saved : pdi->psiRoot);
}

}  // namespace

DISKINFO* FindVolumeByLetter(WCHAR letter) {
  DISKINFO* pdi = gpdiFirst;
  // The count ends the walk, because a ring of two or more never reaches a null link.
  for (WORD i = 0; pdi && i < gnDisks; ++i, pdi = pdi->pdiNext)
    if (pdi->cDrive == BYTE(letter & 0xFF)) return pdi;
  return nullptr;
}

int ReadVolumeInfo(DISKINFO* pdi) {
  char oldLabel[256];
  std::memcpy(oldLabel, pdi->szLabel, sizeof oldLabel);
  WCHAR root[4] = {WCHAR(pdi->cDrive), u':', u'\\', 0};
  WCHAR label[VOLUME_LABEL_CHARS] = {0};
  WCHAR fsName[FS_NAME_CHARS] = {0};
  DWORD serial = 0, flags = 0, maxComponent = 0, driveType = 0;
  REMOTEDRIVE* remote = gnRemoteDrives ? rdrvDriveOfRootW(root) : nullptr;
  // Loops only when the user chooses Retry. No field of the record is written until the volume and
  // space queries have both succeeded, so every early return leaves the old facts in place.
  for (;;) {
    if (remote) {
      wcsncpy(label, remote->wszLabel, VOLUME_LABEL_CHARS - 1);
      wcsncpy(fsName, remote->pOps->pfnFsName(remote->pCtx), 31);
      serial = remote->dwSerial;
      flags = remote->pOps->dwFsFlags;
      driveType = remote->pOps->nDriveType;
      break;
    }
    if (qioGetVolumeInformationW(root, label, VOLUME_LABEL_CHARS, &serial, &maxComponent, &flags, fsName, FS_NAME_CHARS)) {
      driveType = qioGetDriveTypeW(root);
      break;
    }
    DWORD err = GetLastError();
    if (err == ERROR_ACCESS_DENIED) return 0;
    ErrorReply reply = AskAboutPathError(root, err, ErrorAsk::Box, root[0]);
    if (reply.choice != ErrorChoice::Retry) return reply.answer;
  }
  char narrowRoot[4] = {char(pdi->cDrive), ':', '\\', 0};
  DISKSPACE space{};
  ULONGLONG freeBytes = 0;
  if (qioGetDiskSpace(narrowRoot, &space, &freeBytes) != 0) return 2;
  // The buffer is cleared and one byte held back from the conversion, so the text stays terminated
  // even if the label does not fit.
  std::memset(pdi->szLabel, 0, sizeof pdi->szLabel);
  WideCharToMultiByte(CP_OEMCP, 0, label, -1, pdi->szLabel, sizeof pdi->szLabel - 1, nullptr, nullptr);
  std::memset(pdi->szFsName, 0, sizeof pdi->szFsName);
  WideCharToMultiByte(CP_OEMCP, 0, fsName, -1, pdi->szFsName, sizeof pdi->szFsName - 1, nullptr, nullptr);
  pdi->bDriveType = BYTE(driveType);
  std::memset(pdi->szRemoteName, 0, sizeof pdi->szRemoteName);
  WCHAR drive[3] = {root[0], u':', 0};
  if (remote) {
    wcsncpy(pdi->szRemoteName, rdrvDriveUrl(root[0]), 255);
  } else if (driveType == DRIVE_REMOTE) {
    WCHAR unc[256] = {0};
    if (GetDriveUncName(drive, unc)) wcsncpy(pdi->szRemoteName, unc, 255);
  } else {
    // A substituted letter: its device is "\??\" and the drive path it reaches.
    WCHAR target[1100] = {0};
    if (QueryDosDeviceW(drive, target, 1100) && std::u16string_view(target).substr(0, 4) == u"\\??\\")
      wcsncpy(pdi->szRemoteName, target + 4, 255);
  }
  // Widened before multiplying so that large volumes do not overflow 32 bits: 8 sectors of 512
  // bytes give 4096, which is then multiplied by the cluster count.
  ULONGLONG cluster = ULONGLONG(space.dwSectorsPerCluster) * space.dwBytesPerSector;
  pdi->wSectorsPerCluster = WORD(space.dwSectorsPerCluster);
  pdi->wBytesPerSector = WORD(space.dwBytesPerSector);
  pdi->wClusterSize = WORD(cluster);
  pdi->qwCapacity = cluster * space.qwTotalClusters;
  pdi->qwFree = freeBytes;
  // Reserved blocks are neither free to the user nor used: the used space leaves them out.
  pdi->qwUsed = freeBytes == kUnknown ? kUnknown : pdi->qwCapacity - std::min(pdi->qwCapacity, space.qwTotalFree);
  pdi->dwFsFlags = flags;
  bool changed = false;
  // Only media that can be swapped are compared. A stored serial of 0 counts as not yet read and
  // does not signal a change.
  if (driveType == DRIVE_REMOVABLE || driveType == DRIVE_CDROM)
    changed = std::strcmp(oldLabel, pdi->szLabel) != 0 || (pdi->dwSerial != 0 && pdi->dwSerial != serial);
  pdi->dwSerial = serial;
  return changed ? 1 : 0;
}

int AddVolume(WCHAR letter, int fNew, DISKINFO** ppdi, int fReadInfo) {
  SetBusy(1);
  DISKINFO* pdi;
  if (fNew) {
    pdi = static_cast<DISKINFO*>(ModelCalloc(1, sizeof(DISKINFO)));
    pdi->cDrive = BYTE(letter);
    pdi->qwSlack = pdi->qwOverhead = -1;
    if (fReadInfo) {
      int info = ReadVolumeInfo(pdi);
      // A result of 1 only reports a changed medium and is no failure; a new record, whose label
      // starts empty, can get it on its first read. The record is not linked yet, so freeing it is
      // enough.
      if (info > 1) {
        std::free(pdi);
        SetBusy(0);
        return info;
      }
    }
    insertByLetter(pdi);
    *ppdi = pdi;
  } else {
    pdi = *ppdi;
    pdi->cDrive = BYTE(letter);
    // Refreshing reads the facts whatever fReadInfo says; on failure the record stays in the ring.
    int info = ReadVolumeInfo(pdi);
    if (info > 1) {
      SetBusy(0);
      return info;
    }
  }
  if (fReadInfo) {
    pdi->nDirs = pdi->nFiles = pdi->nNodes = 0;
    pdi->qwBytes = 0;
    for (int p = 0; p < 2; ++p) {
      pdi->anMatchFiles[p] = pdi->anTagFiles[p] = 0;
      pdi->aqwMatchBytes[p] = pdi->aqwTagBytes[p] = 0;
      pdi->Offset[p] = 0;
      pdi->anViewKey[p] = 0;
      pdi->yBar[p] = gwTreeTopRow;
    }
    SetCurrentDisk(pdi);
    // The counts were just zeroed, so a volume that still has its tree gets them back from it.
    if (pdi->psiRoot) RecountVolume(pdi);
    gDisplay.updateDiskStatistics();
    if (!gUi.split && !gfBrowsing && !InArchiveWindow()) {
      WCHAR root[4] = {WCHAR(pdi->cDrive), u':', u'\\', 0};
      gDisplay.drawPathLine(root);
    }
  }
  SetBusy(0);
  return 0;
}

DISKINFO* ReleaseVolume(DISKINFO* pdi) {
  bool wasCurrent = pdi == gView.pdi;
  // The neighbour is the successor only if another record exists; a lone one has no links to
  // follow.
  DISKINFO* following = gnDisks > 1 ? pdi->pdiNext : nullptr;
  unlinkFromRing(pdi);
  DISKINFO* stays = wasCurrent ? following : gView.pdi;
  SetCurrentDisk(pdi);
  FreeVolumeTree(pdi);
  WCHAR letter = WCHAR(pdi->cDrive);
  if (gnRemoteDrives && rdrvIsRemoteLetter(letter)) rdrvUnmount(char(letter));
  UnmapNetworkDrive(letter);
  --gnDisks;
  SetCurrentDisk(gnDisks ? stays : nullptr);
  if (wasCurrent || !gView.pdi) {
    // The old directory belonged to the freed tree. It is cleared first because switchToVolume
    // looks into the current directory's node.
    SetCurrentDir(nullptr);
    if (gView.pdi) switchToVolume(gView.pdi);
  }
  WORD other = WORD(1 - gUi.pane);
  // The other pane may still show the released volume, so it is moved to the current one before
  // the record is freed.
  if (gUi.split && gaPane[other].pdiShown == pdi) {
    SetPaneShown(other, gView.pdi, gView.pdi ? FindNodeByPath(gView.pdi->szSavedPathname[other], nullptr, 1) : nullptr);
    if (gaUiPane[other].viewMode != VIEW_GLOBAL) {
      MarkPane(other, PaneMark::Suspended, 0);
      MarkPane(other, PaneMark::WindowAttr, gAttrNormal);
    }
  }
  std::free(pdi);
  return gView.pdi;
}

int LogDisk(WCHAR letter, int fRelog, int fReleaseOthers, int fQuiet) {
  letter = towupper(letter);
  DISKINFO* logged = FindVolumeByLetter(letter);
  // A volume already logged can be switched to even if its letter no longer exists; relogging or
  // adding needs a present drive.
  if (!((!fRelog && logged) || isExistingDriveLetter(letter))) {
    showInvalidDrive(letter);
    return 1;
  }
  DISKINFO* previous = gView.pdi;
  SUBDIRINFO* previousDir = gView.psi;
  bool wasCurrent = previous && previous->cDrive == BYTE(letter);
  bool added = false;
  bool read = false;
  int answer = 0;
  DISKINFO* pdi = logged;
  if (!previous) {
    answer = AddVolume(letter, 1, &pdi, 1);
    added = read = answer == 0;
  } else {
    if (gfBrowsing && logged) {
      // While browsing, a logged volume is normally just switched to. Only for drive A is the
      // medium checked, and a changed one forces a relog.
      bool changed = letter <= u'A' && ReadVolumeInfo(logged) == 1;
      if (!changed) {
        switchToVolume(logged);
        return 0;
      }
      fRelog = 1;
    }
    if (!wasCurrent && !logged) {
      answer = AddVolume(letter, 1, &pdi, 1);
      added = read = answer == 0;
    } else if (!wasCurrent) {
      SetCurrentDisk(logged);
      if (fRelog) {
        answer = AddVolume(letter, 0, &pdi, 1);
        read = answer == 0;
      }
    } else if (fRelog) {
      answer = AddVolume(letter, 0, &pdi, 1);
      read = answer == 0;
    }
  }
  if (answer) {
    // AddVolume or SetCurrentDisk may have moved the current volume, so both volume and directory
    // are put back.
    SetCurrentPlace(previous, previousDir);
    return answer;
  }
  if (!read) {
    switchToVolume(gView.pdi);
    gDisplay.updateDiskStatistics();
    return 0;
  }
  if (!gUi.split) conPutText(kStatsTitleRow, WORD(gxLast - 20), "DISK Statistics     ", gAttrFrames);
  WORD method = gwLogMethod;
  // Remote letters are logged with method 0; the user's method returns right after logging, before
  // the result is tested, so an abort restores it too.
  if (gnRemoteDrives && rdrvIsRemoteLetter(letter)) SetLogMethod(0);
  int logResult = LogVolume(!fQuiet);
  SetLogMethod(method);
  if (!logResult) {
    // Only a record added by this call is dropped; one that was logged before stays in the ring.
    if (gnDisks > 1 && added && pdi != previous) ReleaseVolume(pdi);
    SetCurrentDisk(previous ? previous : gView.pdi);
    SetCurrentDir(previous ? previousDir : gView.psi);
    if (gView.pdi && gView.pdi->psiRoot && gView.pdi->psiRoot->fSubdirsLogged) gDisplay.updateDiskStatistics();
    return wasCurrent ? 2 : 3;
  }
  for (auto& saved : pdi->szSavedPathname) wcsncpy(saved, gView.psi->pszFullName, 1024);
  WORD other = WORD(1 - gUi.pane);
  if (gUi.split && (!gaPane[other].pdiShown || gaPane[other].pdiShown->cDrive == pdi->cDrive)) {
    SetPaneShown(other, pdi, gaPane[other].psiShown);
    MarkPane(other, PaneMark::Suspended, 0);
    uiSetTaggedOnly(other, FALSE);
  }
  // Releases from the front until the kept volume is first, then from the back. Keeping D of C, D,
  // E frees C, then E.
  if (fReleaseOthers)
    while (gnDisks > 1) ReleaseVolume(pdi == gpdiFirst ? gpdiLast : gpdiFirst);
  SetCurrentPlace(pdi, pdi->psiRoot);
  return 0;
}
