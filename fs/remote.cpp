// The remote-drive layer: mounting, routing, the listing cache, transfers and messages.
#include "fs/remote.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

#include "fs/ftp.h"
#include "fs/mtp.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/hooks.h"

// One slot per drive letter, A at 0 and Z at 25, null when the letter is free. The slots are
// atomic because the lookups below read them without the lock; mounting and unmounting change them
// under gcsRemote.
std::atomic<REMOTEDRIVE*> gRemoteDrives[26];
// Number of filled slots. Path lookups test it first, so with no remote drive mounted they end at
// once without parsing the path.
std::atomic<int> gnRemoteDrives{0};
std::recursive_mutex gcsRemote;
// Despite its name this guards no lock: it marks that the first mount attempt has registered the
// exit handler and the hooks, which must happen once only.
int gfRemoteLockInit = 0;
// The drive a provider was last called for, which rdrvLastMessage asks for its text. Unmounting
// that drive clears it, or it would point to a deleted record.
REMOTEDRIVE* gpRemoteLast = nullptr;
char gszRemoteMessage[400];

namespace {

// Age in milliseconds below which a cached listing still satisfies a caller that asks for a fresh
// one.
constexpr DWORD kFreshMs = 3000;

int slotOf(WCHAR c) {
  c = towupper(c);
  return c >= u'A' && c <= u'Z' ? c - u'A' : -1;
}

// The provider's kept message, for the error box, when the letter is a mounted remote drive.
const char* messageOfLetter(WCHAR chLetter) {
  if (gnRemoteDrives == 0 || !rdrvIsRemoteLetter(chLetter)) return nullptr;
  RemoteLock lock(gcsRemote);
  return gszRemoteMessage[0] ? gszRemoteMessage : nullptr;
}

// The provider's file-system flags of a mounted letter, for the encryption test.
bool flagsOfLetter(WCHAR chLetter, DWORD* pdwFlags) {
  int slot = slotOf(chLetter);
  REMOTEDRIVE* drive = slot >= 0 ? gRemoteDrives[slot].load() : nullptr;
  if (!drive) return false;
  *pdwFlags = drive->pOps->dwFsFlags;
  return true;
}

// The MTP connect function in the shape the mount uses.
DWORD connectMtp(const WCHAR* url, const WCHAR*, REMOTEDRIVE* drive, WCHAR* message) {
  return mtpConnect(url, drive, &drive->pCtx, drive->wszLabel, drive->wszRoot, drive->wszUrl, message);
}

// Tells the drive table which letters the remote drives hold (after a change of a slot).
void holdLetters() {
  // Bit 0 stands for A, the layout GetLogicalDrives uses: drives on D and Z give 0x02000008. The
  // mask is built from the slots, so a slot has to be changed before this is called.
  DWORD mask = 0;
  for (int i = 0; i < 26; ++i)
    if (gRemoteDrives[i]) mask |= 1u << i;
  drvHoldLetters(mask);
}

// The caller unlinks the node first. The three parts have different owners: the entries go back to
// the provider, the folder name came from malloc and the node from new.
void freeCache(REMOTEDRIVE* drive, RDRVLISTCACHE* c) {
  drive->pOps->pfnFreeListing(c->pEntries, static_cast<DWORD>(c->nEntries));
  free(c->pszFolder);
  delete c;
}

}  // namespace

// ---- Mounting ----

DWORD rdrvMountWith(char chLetter, RDRVCONNECT pfnConnect, const WCHAR* pszUrl, const WCHAR* pszPassword,
                    WCHAR* pszMessage) {
  char letter = static_cast<char>(toupper(static_cast<unsigned char>(chLetter)));
  pszMessage[0] = 0;
  if (!gfRemoteLockInit) {
    gfRemoteLockInit = 1;
    atexit(rdrvUnmountAll);
    gRemoteDriveHooks = REMOTEDRIVEHOOKS{.message = messageOfLetter, .flags = flagsOfLetter};
  }
  // The same error answers a character that is no letter and a letter that already holds a remote
  // drive.
  if (letter < 'A' || letter > 'Z' || gRemoteDrives[letter - 'A']) return ERROR_ALREADY_ASSIGNED;
  auto* drive = new (std::nothrow) REMOTEDRIVE{};
  if (!drive) return ERROR_NOT_ENOUGH_MEMORY;
  // On failure the record is only deleted and pfnClose is not called, so a connect function that
  // fails must itself release what it had opened.
  if (DWORD err = pfnConnect(pszUrl, pszPassword, drive, pszMessage)) {
    delete drive;
    return err;
  }
  DWORD serial = 0;
  // The serial number is a hash of the URL the connect function stored, folded to lower case, so
  // the same URL gives the same serial at each mount. For the two characters "ab" it would be 97 *
  // 31 + 98 = 3105.
  for (const WCHAR* p = drive->wszUrl; *p; ++p) serial = serial * 31 + towlower(*p);
  drive->dwSerial = serial;
  RemoteLock lock(gcsRemote);
  ++gnRemoteDrives;
  gRemoteDrives[letter - 'A'] = drive;
  holdLetters();
  return 0;
}

DWORD rdrvMount(char chLetter, const WCHAR* pszUrl, const WCHAR* pszPassword, WCHAR* pszMessage) {
  return rdrvMountWith(chLetter, rdrvIsMtpUrl(pszUrl) ? connectMtp : ftpConnectDrive, pszUrl, pszPassword,
                       pszMessage);
}

void rdrvUnmount(char chLetter) {
  int slot = slotOf(static_cast<WCHAR>(toupper(static_cast<unsigned char>(chLetter))));
  // A cheap test before the lock; the slot is read again under the lock because another thread may
  // have unmounted the drive in between.
  if (slot < 0 || !gRemoteDrives[slot]) return;
  RemoteLock lock(gcsRemote);
  REMOTEDRIVE* drive = gRemoteDrives[slot];
  if (!drive) return;
  --gnRemoteDrives;
  // The slot is emptied before anything is freed, so that new lookups no longer find the drive
  // while it is taken apart.
  gRemoteDrives[slot] = nullptr;
  holdLetters();
  if (gpRemoteLast == drive) gpRemoteLast = nullptr;
  // The listings are freed through the drive's pOps, so this has to come before the record is
  // deleted.
  while (RDRVLISTCACHE* c = drive->pCache) {
    drive->pCache = c->pNext;
    freeCache(drive, c);
  }
  drive->pOps->pfnClose(drive->pCtx);
  delete drive;
}

// Searches from Z down to D, so A, B and C are never offered, and returns 0 when no letter is
// left. A letter must be free both for the system and in the slots here.
char rdrvFreeDriveLetter() {
  DWORD used = GetLogicalDrives();
  for (char c = 'Z'; c >= 'D'; --c)
    if (!(used & (1u << (c - 'A'))) && !gRemoteDrives[c - 'A']) return c;
  return 0;
}

// Also runs at program exit, registered by the first mount attempt, so that sessions still open
// are closed through their providers.
void rdrvUnmountAll() {
  for (int i = 0; i < 26; ++i)
    if (gRemoteDrives[i]) rdrvUnmount(static_cast<char>('A' + i));
}

bool rdrvIsMtpUrl(const WCHAR* pszUrl) {
  while (*pszUrl == u' ' || *pszUrl == u'\t') ++pszUrl;
  return _wcsnicmp(pszUrl, u"mtp://", 6) == 0;
}

// ---- Routing ----

REMOTEDRIVE* rdrvMapPath(const WCHAR* pszPath, WCHAR* pszOut) {
  // Turns "X:\docs\a.txt" into the provider's path under the drive's root: with root "/home/u" it
  // gives "/home/u/docs/a.txt", with root "/" it gives "/docs/a.txt". With a null pszOut it only
  // tells whether the path is remote. pszOut needs room for RDRV_PATH_CHARS characters.
  if (gnRemoteDrives == 0 || !pszPath) return nullptr;
  const WCHAR* p = pszPath;
  if (p[0] == u'\\' && p[1] == u'\\' && (p[2] == u'?' || p[2] == u'.') && p[3] == u'\\') p += 4;
  if (!p[0] || p[1] != u':') return nullptr;
  int slot = slotOf(p[0]);
  REMOTEDRIVE* drive = slot >= 0 ? gRemoteDrives[slot].load() : nullptr;
  if (!drive || !pszOut) return drive;
  size_t n = std::min<size_t>(wcslen(drive->wszRoot), RDRV_PATH_CHARS - 1);
  std::copy(drive->wszRoot, drive->wszRoot + n, pszOut);
  // A root of "/" keeps its slash, while "/home/u/" loses the last one; the separator is added
  // below only when something follows. Trailing slashes of the path itself are dropped too, so one
  // folder has one spelling, which the exact comparison in the listing cache relies on.
  if (n > 1 && pszOut[n - 1] == u'/') --n;
  pszOut[n] = 0;
  p += 2;
  while (*p == u'\\' || *p == u'/') ++p;
  if (!*p) return drive;
  if (n > 1 && n < RDRV_PATH_CHARS - 1) pszOut[n++] = u'/';
  while (*p && n < RDRV_PATH_CHARS - 1) {
    pszOut[n++] = *p == u'\\' ? u'/' : *p;
    ++p;
  }
  while (n > 1 && pszOut[n - 1] == u'/') --n;
  pszOut[n] = 0;
  return drive;
}

bool rdrvIsRemotePath(const WCHAR* pszPath) { return rdrvMapPath(pszPath, nullptr) != nullptr; }

bool rdrvIsRemoteLetter(WCHAR chLetter) {
  if (gnRemoteDrives == 0) return false;
  int slot = slotOf(chLetter);
  return slot >= 0 && gRemoteDrives[slot] != nullptr;
}

// Unlike rdrvMapPath this also accepts a bare letter: "X", "X:" and "\\?\X:\" all find drive X,
// while "Xy" does not.
REMOTEDRIVE* rdrvDriveOfRootW(const WCHAR* pszPath) {
  if (gnRemoteDrives == 0 || !pszPath) return nullptr;
  const WCHAR* p = pszPath;
  if (p[0] == u'\\' && p[1] == u'\\' && p[2] == u'?' && p[3] == u'\\') p += 4;
  int slot = p[0] ? slotOf(p[0]) : -1;
  if (slot < 0 || (p[1] != u':' && p[1] != 0)) return nullptr;
  return gRemoteDrives[slot];
}

REMOTEDRIVE* rdrvDriveOfRootA(const char* pszPath) {
  if (gnRemoteDrives == 0 || !pszPath) return nullptr;
  // Seven bytes are enough to decide: "\\?\X:\" is the longest form whose start matters, and the
  // rest of a long path need not be converted.
  std::u16string wide = utf8ToWide(std::string_view(pszPath, strnlen(pszPath, 7)));
  return rdrvDriveOfRootW(wide.c_str());
}

const WCHAR* rdrvDriveUrl(WCHAR chLetter) {
  int slot = slotOf(chLetter);
  REMOTEDRIVE* drive = slot >= 0 ? gRemoteDrives[slot].load() : nullptr;
  return drive ? drive->wszUrl : u"";
}

int rdrvDriveIndex(const REMOTEDRIVE* pDrive) {
  for (int i = 0; i < 26; ++i)
    if (gRemoteDrives[i] == pDrive) return i;
  return 0;
}

// ---- Listing cache and status ----

WCHAR* rdrvDupName(const WCHAR* pszName) {
  // The copy comes from malloc, and the cache releases entry names with free. Null when memory
  // runs out.
  size_t n = wcslen(pszName) + 1;
  auto* copy = static_cast<WCHAR*>(malloc(n * sizeof(WCHAR)));
  if (copy) std::copy(pszName, pszName + n, copy);
  return copy;
}

RDRVLISTCACHE* rdrvFindCached(REMOTEDRIVE* pDrive, const WCHAR* pszFolder) {
  // Compares the exact letter case, since a server may hold two folders that differ only in case.
  for (RDRVLISTCACHE* c = pDrive->pCache; c; c = c->pNext)
    if (wcscmp(c->pszFolder, pszFolder) == 0) return c;
  return nullptr;
}

// Returns the cached listing of a folder or fetches it, null with the last error set on failure.
// The cache owns the result: a later refresh or drop frees its entries, so pointers into them must
// not be kept beyond that.
RDRVLISTCACHE* rdrvGetListing(REMOTEDRIVE* pDrive, const WCHAR* pszFolder, bool fFresh) {
  RDRVLISTCACHE* old = rdrvFindCached(pDrive, pszFolder);
  // Without fFresh a listing of any age will do. With it, one stored at tick 10000 is reused at
  // 12999 and fetched again at 13000. The unsigned subtraction stays right when the tick counter
  // wraps around.
  if (old && (!fFresh || GetTickCount() - old->dwTick < kFreshMs)) return old;
  gpRemoteLast = pDrive;
  RDRVENTRY* entries = nullptr;
  DWORD count = 0;
  if (DWORD err = pDrive->pOps->pfnListFolder(pDrive->pCtx, pszFolder, &entries, &count)) {
    // A listing is what meets a site that went away (it reconnects first); the session's reason
    // ("Could not connect ... refused") is kept so that the error box can say why.
    rdrvKeepMessage(pDrive, err);
    // What was not found here is the folder itself, so callers get the path error and can tell it
    // from a file missing in an existing folder.
    SetLastError(err == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : err);
    return nullptr;
  }
  RDRVLISTCACHE* c = old;
  if (c) {
    // The old entries are freed only now that the new ones have arrived; a failed fetch leaves the
    // previous listing in the cache. The node stays linked and is filled again.
    pDrive->pOps->pfnFreeListing(c->pEntries, static_cast<DWORD>(c->nEntries));
  } else {
    c = new (std::nothrow) RDRVLISTCACHE{};
    WCHAR* folder = c ? rdrvDupName(pszFolder) : nullptr;
    if (!folder) {
      delete c;
      // Nothing in the cache owns the new entries yet, so they have to be returned to the provider
      // here.
      pDrive->pOps->pfnFreeListing(entries, count);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    c->pszFolder = folder;
    c->pNext = pDrive->pCache;
    pDrive->pCache = c;
  }
  c->pEntries = entries;
  c->nEntries = static_cast<LONG>(count);
  c->dwTick = GetTickCount();
  return c;
}

// Drops the folder's listing and those of everything below it. For "/a" that takes "/a" and "/a/b"
// but not "/ab", because the character after the match must be the end or a slash. "/" needs its
// own test: after its one character comes a name, not a slash.
void rdrvDropListing(REMOTEDRIVE* pDrive, const WCHAR* pszFolder) {
  size_t n = wcslen(pszFolder);
  bool all = wcscmp(pszFolder, u"/") == 0;
  RDRVLISTCACHE** link = &pDrive->pCache;
  // Walks by the address of the link, so that removing the first node needs no special case; the
  // link moves on only when its node stays.
  while (RDRVLISTCACHE* c = *link) {
    const WCHAR* f = c->pszFolder;
    bool below = all ? f[0] == u'/' : (wcsncmp(f, pszFolder, n) == 0 && (f[n] == 0 || f[n] == u'/'));
    if (below) {
      *link = c->pNext;
      freeCache(pDrive, c);
    } else {
      link = &c->pNext;
    }
  }
}

// An exact match anywhere in the listing wins over one that differs in letter case, hence two
// passes: with "README" and "readme" both listed, each is found by its own spelling. Returns the
// index or -1.
int rdrvFindListed(const RDRVLISTCACHE* pCache, const WCHAR* pszName) {
  for (LONG i = 0; i < pCache->nEntries; ++i)
    if (wcscmp(pCache->pEntries[i].pszName, pszName) == 0) return i;
  for (LONG i = 0; i < pCache->nEntries; ++i)
    if (_wcsicmp(pCache->pEntries[i].pszName, pszName) == 0) return i;
  return -1;
}

void rdrvSplitPath(const WCHAR* pszPath, WCHAR* pszFolder, const WCHAR** ppszName) {
  // "/a/b.txt" gives "/a" and "b.txt"; "/b.txt" and "b.txt" both give the folder "/". The name is
  // not copied but points into pszPath, while pszFolder needs room for RDRV_PATH_CHARS characters.
  const WCHAR* slash = wcsrchr(pszPath, u'/');
  if (!slash) {
    wcscpy(pszFolder, u"/");
    *ppszName = pszPath;
    return;
  }
  size_t n = std::min<size_t>(static_cast<size_t>(slash - pszPath), RDRV_PATH_CHARS - 1);
  if (n == 0) {
    wcscpy(pszFolder, u"/");
  } else {
    std::copy(pszPath, pszPath + n, pszFolder);
    pszFolder[n] = 0;
  }
  *ppszName = slash + 1;
}

int rdrvStat(REMOTEDRIVE* pDrive, const WCHAR* pszPath, RDRVENTRY* pOut) {
  *pOut = RDRVENTRY{};
  // A root has no parent folder whose listing could describe it, so it is answered as a directory
  // without asking the server.
  if (wcscmp(pszPath, pDrive->wszRoot) == 0 || wcscmp(pszPath, u"/") == 0) {
    pOut->dwAttributes = FILE_ATTRIBUTE_DIRECTORY;
    return 1;
  }
  WCHAR folder[RDRV_PATH_CHARS];
  const WCHAR* name;
  rdrvSplitPath(pszPath, folder, &name);
  // A cached listing of any age answers, so changes made by other programs on the server may not
  // show. The name in *pOut still belongs to the cache and must not be freed by the caller.
  RDRVLISTCACHE* c = rdrvGetListing(pDrive, folder, false);
  if (!c) {
    if (GetLastError() == ERROR_FILE_NOT_FOUND) SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  int i = rdrvFindListed(c, name);
  if (i < 0) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  *pOut = c->pEntries[i];
  return 1;
}

void rdrvCacheAddEntry(REMOTEDRIVE* pDrive, const WCHAR* pszPath, ULONGLONG qwSize, const FILETIME* pft,
                       DWORD dwAttributes) {
  WCHAR folder[RDRV_PATH_CHARS];
  const WCHAR* name;
  rdrvSplitPath(pszPath, folder, &name);
  RDRVLISTCACHE* c = rdrvFindCached(pDrive, folder);
  // A folder that is not cached needs no update: its next listing is fetched from the server and
  // brings the entry along.
  if (!c) return;
  int i = rdrvFindListed(c, name);
  RDRVENTRY* e;
  if (i >= 0 && wcscmp(c->pEntries[i].pszName, name) == 0) {
    e = &c->pEntries[i];
  } else {
    // Absent, or listed only in another letter case: a new entry of its own.
    WCHAR* copy = rdrvDupName(name);
    // realloc here, and free for names elsewhere, require that providers allocate their entry
    // arrays and names with malloc. If it fails, the old array stays valid and only the copied
    // name is released.
    auto* grown = copy ? static_cast<RDRVENTRY*>(realloc(c->pEntries, (c->nEntries + 1) * sizeof(RDRVENTRY))) : nullptr;
    if (!grown) {
      free(copy);
      return;
    }
    c->pEntries = grown;
    e = &c->pEntries[c->nEntries++];
    e->pszName = copy;
  }
  e->qwSize = qwSize;
  e->dwAttributes = dwAttributes;
  if (pft) e->ftModified = *pft;
  else GetSystemTimeAsFileTime(&e->ftModified);
}

void rdrvCacheRemoveEntry(REMOTEDRIVE* pDrive, const WCHAR* pszPath) {
  WCHAR folder[RDRV_PATH_CHARS];
  const WCHAR* name;
  rdrvSplitPath(pszPath, folder, &name);
  if (RDRVLISTCACHE* c = rdrvFindCached(pDrive, folder)) {
    int i = rdrvFindListed(c, name);
    if (i >= 0) {
      free(c->pEntries[i].pszName);
      // The last entry fills the gap, so removal changes the order of the listing and any index or
      // entry pointer taken before it is stale.
      c->pEntries[i] = c->pEntries[c->nEntries - 1];
      --c->nEntries;
    }
  }
  // If the path was a folder, its own listing and those below it have to go as well.
  rdrvDropListing(pDrive, pszPath);
}

void rdrvEntryToFindData(const RDRVENTRY* pEntry, WIN32_FIND_DATAW* pfd) {
  *pfd = WIN32_FIND_DATAW{};
  // Find data marks a plain file with FILE_ATTRIBUTE_NORMAL, not with 0.
  pfd->dwFileAttributes = pEntry->dwAttributes ? pEntry->dwAttributes : FILE_ATTRIBUTE_NORMAL;
  // An entry carries one time only, the last modification, which stands in for all three.
  pfd->ftCreationTime = pfd->ftLastAccessTime = pfd->ftLastWriteTime = pEntry->ftModified;
  // A size of 5 GiB, 0x140000000, becomes high 1 and low 0x40000000.
  pfd->nFileSizeHigh = static_cast<DWORD>(pEntry->qwSize >> 32);
  pfd->nFileSizeLow = static_cast<DWORD>(pEntry->qwSize);
  wcsncpy(pfd->cFileName, pEntry->pszName, MAX_PATH - 1);
  pfd->cFileName[MAX_PATH - 1] = 0;
}

int rdrvWildcardMatch(const WCHAR* pszPattern, const WCHAR* pszName) {
  return wildcardMatchW(pszPattern, pszName) ? 1 : 0;
}

// ---- Transfers and messages ----

int rdrvProgressAdapter(void* pvProgress, LONGLONG llDone, LONGLONG llTotal) {
  // Called by the providers during a transfer; 1 lets it go on, 0 stops it.
  auto* p = static_cast<RDRVPROGRESS*>(pvProgress);
  // A routine decides alone: the copy commands' routine asks the user about the Esc that raised
  // their cancel flag, so that no Esc stops a transfer without the question. Without a routine,
  // the flag decides.
  if (!p->pfnProgress) return p->pfCancel && *p->pfCancel ? 0 : 1;
  // The total may be unknown (rdrvUpload passes -1 then) or too small for a file that grew;
  // raising it keeps the routine from seeing more done than there is.
  if (llTotal < llDone) llTotal = llDone;
  LARGE_INTEGER total, done;
  total.QuadPart = llTotal;
  done.QuadPart = llDone;
  DWORD answer = p->pfnProgress(total, done, total, done, 1, CALLBACK_CHUNK_FINISHED, nullptr, nullptr, p->pvData);
  return answer == PROGRESS_CONTINUE || answer == PROGRESS_QUIET ? 1 : 0;
}

bool rdrvProgressStart(RDRVPROGRESS* pProgress, LONGLONG llSize) {
  // Announces the file to the progress routine with nothing done yet, as CopyFileEx does with a
  // stream switch. False means that the routine refused the transfer; without a routine it may
  // start.
  if (!pProgress || !pProgress->pfnProgress) return true;
  LARGE_INTEGER size, zero;
  size.QuadPart = llSize;
  zero.QuadPart = 0;
  DWORD answer =
      pProgress->pfnProgress(size, zero, size, zero, 1, CALLBACK_STREAM_SWITCH, nullptr, nullptr, pProgress->pvData);
  return answer == PROGRESS_CONTINUE || answer == PROGRESS_QUIET;
}

void rdrvKeepMessage(REMOTEDRIVE* pDrive, DWORD dwError) {
  // Cleared first, so a call with error 0 wipes the text of an earlier failure and an old reason
  // cannot appear beside a new error.
  gszRemoteMessage[0] = 0;
  if (!dwError || !pDrive) return;
  const char* text = pDrive->pOps->pfnLastMessage(pDrive->pCtx);
  if (!text || !*text) return;
  // An FTP reply of class 1 to 3 is not a reason for a failure.
  bool reply = text[0] >= '1' && text[0] <= '3' && isdigit(static_cast<unsigned char>(text[1])) &&
               isdigit(static_cast<unsigned char>(text[2])) && (text[3] == ' ' || text[3] == '-');
  // "226 Transfer complete" is discarded, "550 No such file" is kept. The tests above run left to
  // right and stop at the first mismatch, so a text shorter than four characters is not read past
  // its end.
  if (reply) return;
  strncpy(gszRemoteMessage, text, sizeof gszRemoteMessage - 1);
  gszRemoteMessage[sizeof gszRemoteMessage - 1] = 0;
}

const char* rdrvMessageText() { return gszRemoteMessage; }

bool rdrvIsNetworkError(DWORD dwError) {
  // The range in which Windows Sockets errors lie, for example 10060 for a timed-out connection.
  constexpr DWORD kFirstSocketError = 10000, kLastSocketError = 11999;
  return dwError == ERROR_BAD_NETPATH || dwError == ERROR_UNEXP_NET_ERR || dwError == ERROR_NETNAME_DELETED ||
         dwError == ERROR_NETWORK_UNREACHABLE || (dwError >= kFirstSocketError && dwError <= kLastSocketError);
}

const char* rdrvLastMessage() {
  if (!gpRemoteLast) return "";
  const char* text = gpRemoteLast->pOps->pfnLastMessage(gpRemoteLast->pCtx);
  return text ? text : "";
}

DWORD rdrvDownload(REMOTEDRIVE* pDrive, const WCHAR* pszPath, const RDRVENTRY* pEntry, HANDLE hLocal,
                   RDRVPROGRESS* pProgress) {
  gpRemoteLast = pDrive;
  DWORD err = pDrive->pOps->pfnDownload(pDrive->pCtx, pszPath, hLocal, static_cast<LONGLONG>(pEntry->qwSize),
                                        pProgress ? rdrvProgressAdapter : nullptr, pProgress);
  rdrvKeepMessage(pDrive, err);
  const FILETIME& t = pEntry->ftModified;
  // A zero time means that the listing gave none, and the local file then keeps its own. Failing
  // to set the time does not fail the download.
  if (!err && (t.dwLowDateTime || t.dwHighDateTime)) (void)SetFileTime(hLocal, &t, &t, &t);
  return err;
}

DWORD rdrvUpload(REMOTEDRIVE* pDrive, const WCHAR* pszPath, HANDLE hLocal, const FILETIME* pft,
                 RDRVPROGRESS* pProgress) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(hLocal, &size)) size.QuadPart = -1;
  gpRemoteLast = pDrive;
  DWORD err = pDrive->pOps->pfnUpload(pDrive->pCtx, pszPath, hLocal, size.QuadPart,
                                      pProgress ? rdrvProgressAdapter : nullptr, pProgress);
  rdrvKeepMessage(pDrive, err);
  if (err) {
    WCHAR folder[RDRV_PATH_CHARS];
    const WCHAR* name;
    // After a failed upload the server may hold nothing, the old file or part of the new one, so
    // the cached listings are dropped and the next look asks the server.
    rdrvDropListing(pDrive, pszPath);
    rdrvSplitPath(pszPath, folder, &name);
    rdrvDropListing(pDrive, folder);
    return err;
  }
  bool timeSet = pft && (pft->dwLowDateTime || pft->dwHighDateTime) &&
                 pDrive->pOps->pfnSetFileTime(pDrive->pCtx, pszPath, *pft) == 0;
  // The finished upload is entered into the cached folder without listing it again. If the server
  // did not take the file's time, null makes the entry carry the current time instead, close to
  // what the server will have noted.
  rdrvCacheAddEntry(pDrive, pszPath, size.QuadPart < 0 ? 0 : static_cast<ULONGLONG>(size.QuadPart),
                    timeSet ? pft : nullptr, FILE_ATTRIBUTE_ARCHIVE);
  return 0;
}

// ---- Space ----

BOOL rdrvFreeSpace(const WCHAR* pszPath, ULONGLONG* pqwFree, ULONGLONG* pqwTotal) {
  WCHAR remote[RDRV_PATH_CHARS];
  REMOTEDRIVE* drive = rdrvMapPath(pszPath, remote);
  if (!drive) {
    // rdrvMapPath needs a colon; this second try accepts a bare letter and asks about the drive's
    // root.
    drive = rdrvDriveOfRootW(pszPath);
    if (drive) wcscpy(remote, drive->wszRoot);
  }
  // pfnFreeSpace is optional: a provider that cannot tell its space leaves it null.
  if (!drive || !drive->pOps->pfnFreeSpace) return FALSE;
  RemoteLock lock(gcsRemote);
  gpRemoteLast = drive;
  return drive->pOps->pfnFreeSpace(drive->pCtx, remote, pqwFree, pqwTotal) == 0 ? TRUE : FALSE;
}

BOOL rdrvDiskFreeSpace(const WCHAR* pszPath, DWORD* pdwSectorsPerCluster, DWORD* pdwBytesPerSector,
                       DWORD* pdwFreeClusters, DWORD* pdwTotalClusters) {
  ULONGLONG freeBytes = 0, totalBytes = 0;
  if (!rdrvFreeSpace(pszPath, &freeBytes, &totalBytes)) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  auto cap = [](ULONGLONG v) { return static_cast<DWORD>(std::min<ULONGLONG>(v, 0xFFFFFFFF)); };
  // The geometry is made up: 8 sectors of 512 bytes give clusters of 4096 bytes, the divisor used
  // below. 10 GiB free becomes 2621440 clusters; counts beyond 32 bits, from 16 TiB on, are held
  // at 0xFFFFFFFF.
  if (pdwSectorsPerCluster) *pdwSectorsPerCluster = 8;
  if (pdwBytesPerSector) *pdwBytesPerSector = 512;
  if (pdwFreeClusters) *pdwFreeClusters = cap(freeBytes / 4096);
  if (pdwTotalClusters) *pdwTotalClusters = cap(totalBytes / 4096);
  return TRUE;
}
