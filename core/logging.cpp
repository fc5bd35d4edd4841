// Logging: reading one directory's files, the recursive tree reader, the volume and branch entry
// points, relogging, dropping a branch's files, and re-reading a directory keeping its tags.
#include "core/logging.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/dircmds.h"
#include "core/display.h"
#include "core/filelist.h"
#include "core/filters.h"
#include "core/neighbours.h"
#include "core/nolog.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "core/upkeep.h"
#include "fs/packdate.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/services.h"

SHORT gwLogLevels = -1;
BOOL gfLogQuietly = FALSE;
BOOL gfMultiThreadLog = TRUE;

void SetLogLevelLimit(SHORT levels) { gwLogLevels = levels; }
void SetLogQuietly() { gfLogQuietly = TRUE; }
void SetLogSingleThreaded() { gfMultiThreadLog = FALSE; }
BOOL gfReadAheadList = FALSE;
DIRSUBREC* gpReadAheadDirs = nullptr;
SUBDIRINFO* gpReadAheadOwner = nullptr;

namespace {

constexpr WORD kLogMinNameWidth = 14;
constexpr DWORD kPathDisplayMs = 75;

// The node where the log in progress started: the level limit counts from it.
SUBDIRINFO* gpsiLogStart = nullptr;
DWORD gadwPathShown[2] = {0, 0};

// The text the walk joins names to: "X:" for a root, else the full path.
std::u16string walkPath(const SUBDIRINFO* node) {
  if (node->wLevel == 0) return std::u16string(node->pszFullName, 2);
  return node->pszFullName;
}

// The answer to an Esc that raised the abort flag: 'C' to go on, 'P' or 27.
int askOnEsc() {
  if (!gfAbort || gfAutoRefresh) return 'C';
  uiClearAbort();
  return int(gCoreHooks.askLogInterrupted(gScreenState == SCREEN_LOG_PROMPT));
}

// The log shows the boxed logo (LogVolume sets it for its walk).
bool gfLogLogo = false;

// A terminal size that changed while the log shows its progress: the screen is laid out and drawn
// again for it at once, not only when the log ends. The key-bar rows are blanked with it (busy
// mode draws no bar): what the grid held there was laid out for the old size.
void followTerminalSize(DISKINFO* pdi) {
  if (!kbdTakeNewSize()) return;
  uiClearHotSpots(1);
  gDisplay.drawScreenFrame();
  gDisplay.drawStatsPanels(0);
  gDisplay.updateDiskStatistics();
  if (gfLogLogo) gDisplay.drawLogo(1);
  gDisplay.drawByteTotals(pdi, 1);
}

bool isOnNoLogList(const SUBDIRINFO* node) { return gnNoLogEntries > 0 && IsNoLogPath(node->wLevel, node->pszFullName); }

// Whether a reparse point leads to a directory the walk is already in (itself or an ancestor):
// entering it would list the same directories again without end.
bool leadsBack(const SUBDIRINFO* node) {
  FILEIDENTITY target;
  if (qioGetFileIdentity(node->pszFullName, &target) != 0) return false;
  for (const SUBDIRINFO* a = node->psiParent;; a = a->psiParent) {
    FILEIDENTITY ancestor;
    if (qioGetFileIdentity(a->pszFullName, &ancestor) == 0 && ancestor == target) return true;
    if (a->psiParent == a) return false;
  }
}

// The walk's nodes come from bulk regions, as its file arrays do: a log makes many at once, and the
// heap would touch its fresh pages one at a time. The walk gives the room left back when it ends.
SUBDIRINFO* newChild(SUBDIRINFO* parent, DISKINFO* pdi, const std::u16string& path, const WIN32_FIND_DATAW& fd) {
  std::u16string full = path + u'\\' + fd.cFileName;
  SUBDIRINFO* node = NewDirNode(full, ModelStorage::Bulk);
  node->wLevel = WORD(parent->wLevel + 1);
  node->wNameWidth = WORD(std::max<size_t>(full.size() - path.size(), kLogMinNameWidth));
  node->fShown = node->wLevel == 1 ? 1 : parent->fShown;
  node->pdi = pdi;
  node->psiParent = parent;
  TakeListedFacts(node, fd);
  if (PassesPaneFilter(node, gUi.pane)) node->abPaneFlags[gUi.pane] |= PF_MATCH;
  parent->nSubdirs += 1;
  pdi->nNodes += 1;
  if (node->fShown) pdi->nDirs += 1;  // the tree's lines
  return node;
}

// Frees a node's children and, with fFiles, its files; the children chain is threaded first.
void emptyNode(SUBDIRINFO* node, bool fFiles) {
  if (node->psiChild) node->psiChild = SortSiblings(node->psiChild, node->psiNext);
  if (fFiles) {
    FreeBranchNodes(node, 1);
  } else if (node->psiChild) {
    FreeBranchNodes(node, 0);
    node->nSubdirs = 0;
  }
}

// The subdirectories of one directory: the delivered read-ahead list, or a listing.
class SubdirSource {
 public:
  ~SubdirSource() { close(); }
  void take(DIRSUBREC* list) {
    list_ = list;
    next_ = list;
  }
  void open(HANDLE h, const WIN32_FIND_DATAW& first) {
    find_ = h;
    fd_ = first;
    haveFirst_ = true;
  }
  const WIN32_FIND_DATAW* next() {
    if (find_) {
      if (haveFirst_) {
        haveFirst_ = false;
        return &fd_;
      }
      return qioPFFindNext(find_, &fd_) ? &fd_ : nullptr;
    }
    if (!next_) return nullptr;
    const WIN32_FIND_DATAW* fd = &next_->fd;
    next_ = next_->pNext;
    return fd;
  }
  void close() {
    if (find_) (void)qioPFFindClose(find_);
    find_ = nullptr;
    qioFreeSubRecs(list_);
    list_ = next_ = nullptr;
  }

 private:
  DIRSUBREC* list_ = nullptr;
  DIRSUBREC* next_ = nullptr;
  HANDLE find_ = nullptr;
  WIN32_FIND_DATAW fd_{};
  bool haveFirst_ = false;
};

// Opens the subdirectories of `parent`: 0, or the walk's result for a listing that cannot start.
int openSubdirs(SubdirSource& source, const std::u16string& path, SUBDIRINFO* parent) {
  if (gpReadAheadOwner == parent) {
    source.take(gpReadAheadDirs);
    gpReadAheadDirs = nullptr;
    gpReadAheadOwner = nullptr;
    return 0;
  }
  std::u16string pattern = u"\\\\?\\" + path + u"\\*.*";
  for (;;) {
    WIN32_FIND_DATAW fd;
    HANDLE h = qioFindFirstFileBasic(pattern.c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      source.open(h, fd);
      return 0;
    }
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_NO_MORE_FILES) return 1;
    if (err == ERROR_ACCESS_DENIED) return -5;
    ErrorReply reply = AskAboutPathError(parent->pszFullName, err, ErrorAsk::BoxWithSkip, parent->pszFullName[0]);
    KeepLastErrorAnswer(reply.answer);
    if (reply.choice == ErrorChoice::Retry) continue;
    return reply.choice == ErrorChoice::Skip ? -2 : -1;
  }
}

// Reads the directories below `parent` (whose walk path is `path`) in pre-order, appending them
// to its children: the number found at this level, -1 aborted (the caller frees what was built),
// -2 skipped or beyond the level limit, -3 Partial chosen, -5 access denied.
int readtreeRec(const std::u16string& path, SUBDIRINFO* parent, DISKINFO* pdi, int fShow) {
  int key = askOnEsc();
  if (key == 'P') return -3;
  if (key == 27) return -1;
  if (gwLogLevels != -1 && parent->wLevel > gpsiLogStart->wLevel + gwLogLevels) return -2;
  if (fShow) followTerminalSize(pdi);
  if (fShow && parent != gpsiLogStart && PathDisplayDue(0)) gDisplay.drawPathLine(parent->pszFullName);
  SubdirSource source;
  int opened = openSubdirs(source, path, parent);
  if (opened > 0) return 0;
  if (opened < 0) return opened;
  int found = 0;
  int result = 0;
  SUBDIRINFO* last = parent->psiChild;
  while (last && last->psiNext) last = last->psiNext;
  while (const WIN32_FIND_DATAW* fd = source.next()) {
    key = askOnEsc();
    if (key == 27) return -1;
    if (key == 'P') {  // the rest of this level is recorded without entering it
      SetLogMethod(5);
      result = -3;
    }
    DWORD attributes = fd->dwFileAttributes;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY) || qioIsDotName(fd->cFileName)) continue;
    if (qioHiddenByOption(*fd, gConfig.bHideDirs)) continue;
    bool linkLike = qioIsLinkLike(*fd);
    SUBDIRINFO* node = newChild(parent, pdi, path, *fd);
    if (last) last->psiNext = node;
    else parent->psiChild = node;
    last = node;
    ++found;
    bool skipLink = linkLike && (gHistToggles.fLogSkipJunctions || leadsBack(node));
    WORD method = gwLogMethod;
    int r = 0;
    bool enter = false;
    if (method == 2 || method == 3) {
      bool atLimit = gwLogLevels != -1 && node->wLevel > gpsiLogStart->wLevel + gwLogLevels;
      if (!atLimit && !skipLink && !isOnNoLogList(node)) {
        r = qReadDir(pdi, node);
        enter = r >= 0;
      }
    } else {
      // A directory on the never-log list stays unlogged (as with the methods that read files),
      // so that the tree shows it as not logged and it can be logged when asked for.
      enter = method == 1 && !skipLink && !isOnNoLogList(node);
      node->fSubdirsLogged = enter;
    }
    if (enter) {
      r = readtreeRec(node->pszFullName, node, pdi, fShow);
      if (r > 0) node->fSubdirsLogged = 1;
    }
    if (r == -1) return -1;
    if (r < 0) {
      bool read = node->bFilesRead == FILES_READ;
      if (r == -3) {
        SetLogMethod(5);
        emptyNode(node, read);
      } else if (read) {
        DropDirFiles(node);
      }
      node->bFilesRead = r == -5 ? FILES_REFUSED : FILES_NOT_READ;
      node->fSubdirsLogged = 0;
    }
  }
  return result < 0 ? result : found;
}

// The root of a new tree for the current volume.
SUBDIRINFO* newRoot(DISKINFO* pdi) {
  WCHAR path[4] = {WCHAR(pdi->cDrive), u':', u'\\', 0};
  SUBDIRINFO* root = NewDirNode(path);
  DWORD attributes = qioGetAttributes(path);
  root->wAttrib = WORD(attributes == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_DIRECTORY : attributes);
  root->pdi = pdi;
  root->psiParent = root;
  size_t remote = wcslen(pdi->szRemoteName);
  root->wNameWidth = pdi->szRemoteName[0] == u' ' ? kLogMinNameWidth : WORD(std::max<size_t>(remote + 5, kLogMinNameWidth));
  for (WORD p = 0; p < 2; ++p)
    if (PassesPaneFilter(root, p)) root->abPaneFlags[p] = PF_MATCH;
  return root;
}

// The file array of a listing: every entry in listing order (ordinals from 1) with `parent` as its
// directory (null: set later); *pBytes receives the files' bytes.
FILEINFO* arrayFromListing(const DIRLISTING& files, SUBDIRINFO* parent, QWORD* pBytes,
                           ModelStorage storage = ModelStorage::Heap) {
  size_t nameUnits = 0;
  for (const DIRENTRY& e : files.entries) nameUnits += LongNameUnits({files.nameOf(e), e.cchName});
  FileArrayBuilder builder(files.entries.size(), nameUnits, storage);
  QWORD bytes = 0;
  FILEINFO* f = builder.entries();
  for (const DIRENTRY& e : files.entries) {
    FILEINFO& entry = *new (f) FILEINFO{};
    entry.dwOrdinal = DWORD(f - builder.entries() + 1);
    entry.qwSize = e.qwSize;
    entry.wAttrib = e.wAttributes;
    entry.stCreated = e.stCreated;
    entry.stWritten = e.stWritten;
    entry.stAccessed = e.stAccessed;
    SetFileParent(&entry, parent);
    builder.name(&entry, {files.nameOf(e), e.cchName});
    ++f;
    bytes += e.qwSize;
  }
  *pBytes = bytes;
  return builder.finish();
}

// What a read-ahead worker makes of a listed folder while a log reads files: the folder's file
// array, its entries without their directory (the node may not exist yet) and, when the order
// was known at the start, sorted.
struct PreparedFiles {
  FILEINFO* files;
  QWORD bytes;
  bool sorted;
};

// The records the workers sort by, and whether they do: written before the read-ahead starts.
SORTREC gaPrepareSortRecs[2];
bool gfPrepareSorted = false;

// Whether a worker may sort by a record: the orders that use only the entries themselves (not the
// locale's text comparison, nor the number orders).
bool workersMaySortBy(const SORTREC& rec) {
  BYTE c = rec.bCriterion;
  return !rec.fAnsiOrder && c != SORT_NUMBER && c != SORT_VALUE && c != SORT_ALPHA;
}

void* prepareFiles(PFDIR* dir, QWORD* pcbPrepared) {
  thread_local DIRLISTING listing;
  int n = qioPFListingFiles(dir, &listing);
  if (n <= 0) return nullptr;
  auto* prepared = new PreparedFiles{nullptr, 0, gfPrepareSorted};
  // The arrays of a whole tree are built here at once: in bulk regions, not a heap growing a
  // page at a time on every worker.
  prepared->files = arrayFromListing(listing, nullptr, &prepared->bytes, ModelStorage::Bulk);
  // Entries without a directory sort as those of one directory do: the order never looks at
  // the path of a directory the entries share.
  // The listing holds the names the entries were made from: the sort takes them from there.
  if (gfPrepareSorted) {
    thread_local std::vector<std::u16string_view> names;
    names.clear();
    for (const DIRENTRY& e : listing.entries) names.emplace_back(listing.nameOf(e), e.cchName);
    SortFileEntries(prepared->files, size_t(n), gaPrepareSortRecs[0], gaPrepareSortRecs[1], names.data());
  }
  *pcbPrepared = sizeof(PreparedFiles) + (size_t(n) + 1) * sizeof(FILEINFO) + listing.names.size() * sizeof(WCHAR);
  return prepared;
}

void dropPreparedFiles(void* prepared) {
  auto* p = static_cast<PreparedFiles*>(prepared);
  FreeFileArray(p->files);
  delete p;
}

// Starts the read-ahead for a walk from `path` when the log may use it.
bool startReadAhead(DISKINFO* pdi, const std::u16string& path) {
  WORD method = gwLogMethod;
  if (!gfMultiThreadLog || method < 1 || method > 3 || gwLogLevels != -1) return false;
  if (gnRemoteDrives && rdrvIsRemoteLetter(WCHAR(pdi->cDrive))) return false;
  // The log reads the files: the workers build the folders' file arrays (the records they sort by
  // are written only while no read-ahead runs: a running one's workers read them).
  const bool prepared = method != 1 && !qioPFIsActive();
  if (prepared) {
    DirFileSortRecords(&gaPrepareSortRecs[0], &gaPrepareSortRecs[1]);
    gfPrepareSorted = workersMaySortBy(gaPrepareSortRecs[0]);
  }
  // The walk skips "." and "..": its listings need not read their facts.
  const WCHAR* paths[1] = {path.c_str()};
  return qioPFStart(paths, 1, 1, true, prepared ? prepareFiles : nullptr, prepared ? dropPreparedFiles : nullptr) != 0;
}

// Ends a walk, with the read-ahead startReadAhead started (when it did). This thread made the
// walk's nodes and prepared folders too while it listed them for the workers: the room of its bulk
// region that no node or array holds goes back.
void endWalk(bool readAhead) {
  if (readAhead) qioPFStop();
  LetGoOfBulkRoom();
}

void zeroVolumeFigures(DISKINFO* pdi) {
  pdi->nDirs = pdi->nFiles = 0;
  pdi->qwBytes = 0;
  for (int p = 0; p < 2; ++p) {
    pdi->anMatchFiles[p] = pdi->anTagFiles[p] = 0;
    pdi->aqwMatchBytes[p] = pdi->aqwTagBytes[p] = 0;
  }
}

void drawLoggedTree(DISKINFO* pdi) {
  RecountVolume(pdi);
  gDisplay.rebuildTree();
  gDisplay.paintTree(DWORD(pdi->Offset[gUi.pane]));
  gDisplay.updateDiskStatistics();
  gDisplay.showCurrentDirectory();
  gDisplay.drawStatsPanels(0);
}

// Remembered names of one pane for a re-read: the tagged entries and the cursor entry.
struct KeptNames {
  std::unordered_set<std::u16string> tagged;
  std::u16string cursor;
  bool cursorCleared = false;
};

std::u16string entryName(const ENTRYHEAD* e) {
  EntryNameBuf scratch;
  return std::u16string(EntryNameView(e, scratch));
}

// Drops a directory's files. A pane that lists directories counts the directory's subdirectories
// in its figures, not its files: those counts stay. Only the bytes the directory counted with as
// an entry (its files' bytes) go, from its own match and, when it is tagged, from its parent's and
// the volume's tagged bytes.
void dropFilesKeepingDirEntries(SUBDIRINFO* n) {
  struct Kept {
    LONG match = 0, tagged = 0;
    QWORD taggedBytes = 0;
  };
  Kept kept[2];
  const QWORD ownBytes = DirEntryBytes(n);
  for (WORD p = 0; p < 2; ++p) {
    if (!gafDirEntries[p]) continue;
    kept[p] = {n->anMatchFiles[p], n->anTagFiles[p], n->aqwTagBytes[p]};
    n->anMatchFiles[p] = n->anTagFiles[p] = 0;
    n->aqwTagBytes[p] = 0;
  }
  DropDirFiles(n);
  DISKINFO* pdi = n->pdi;
  for (WORD p = 0; p < 2; ++p) {
    if (!gafDirEntries[p]) continue;
    n->anMatchFiles[p] = kept[p].match;
    n->anTagFiles[p] = kept[p].tagged;
    n->aqwTagBytes[p] = kept[p].taggedBytes;
    if (!IsTagged(n, p)) continue;
    pdi->aqwTagBytes[p] -= std::min(pdi->aqwTagBytes[p], ownBytes);
    if (SUBDIRINFO* parent = n->psiParent; parent && parent != n)
      parent->aqwTagBytes[p] -= std::min(parent->aqwTagBytes[p], ownBytes);
  }
}

}  // namespace

void TakeListedFacts(SUBDIRINFO* entry, const WIN32_FIND_DATAW& fd) {
  entry->wAttrib = WORD(fd.dwFileAttributes);
  entry->qwDevice = fd.qwDevice;
  entry->qwInode = fd.qwInode;
  qioPackFileTime(fd.ftCreationTime, &entry->stCreated.dwDate, &entry->stCreated.dwTime);
  qioPackFileTime(fd.ftLastWriteTime, &entry->stWritten.dwDate, &entry->stWritten.dwTime);
  qioPackFileTime(fd.ftLastAccessTime, &entry->stAccessed.dwDate, &entry->stAccessed.dwTime);
}

int PathDisplayDue(int slot) {
  if (!gfReadAheadList) return 1;
  DWORD now = GetTickCount();
  DWORD& last = gadwPathShown[slot & 1];
  if (last && now - last < kPathDisplayMs) return 0;
  last = now;
  return 1;
}

BOOL StartReadAheadList() {
  BOOL previous = gfReadAheadList;
  gfReadAheadList = TRUE;
  return previous;
}

void ClearReadAheadList() {
  qioFreeSubRecs(gpReadAheadDirs);
  gpReadAheadDirs = nullptr;
  gpReadAheadOwner = nullptr;
}

void EndReadAheadList(BOOL fNested, DISKINFO* pdi) {
  if (fNested) return;
  gfReadAheadList = FALSE;
  ClearReadAheadList();
  if (pdi) gDisplay.drawByteTotals(pdi, 1);
}

int qReadDir(DISKINFO* pdi, SUBDIRINFO* node) {
  bool enteredBusy = !gfBusy;
  if (enteredBusy) SetBusy(1);
  bool readBefore = node->bFilesRead == FILES_READ;
  DropDirFiles(node);
  auto finish = [&](int result) {
    if (enteredBusy) SetBusy(0);
    return result;
  };
  std::u16string path(node->pszFullName);
  if (path.size() > MAX_PATH_CHARS) {
    // Past the path limit: said in the box with the folder, whose Skip leaves it unread and lets
    // the walk go on with the rest.
    ErrorReply reply;
    do {
      reply = AskAboutPathError(path.c_str(), ERROR_FILENAME_EXCED_RANGE, ErrorAsk::BoxWithSkip, WCHAR(pdi->cDrive));
    } while (reply.choice == ErrorChoice::Retry);
    return finish(reply.answer == ERR_ANSWER_SKIP ? -2 : -3);
  }
  std::u16string pattern = (path.rfind(u"\\\\", 0) == 0 ? u"" : u"\\\\?\\") + path;
  if (pattern.back() != u'\\') pattern += u'\\';
  pattern += u"*.*";
  // The listing's buffers are kept for the next directory (a nested read takes fresh ones).
  static DIRLISTING spare;
  DIRLISTING files;
  std::swap(files, spare);
  DIRSUBREC* subdirs = nullptr;
  void* prepared = nullptr;
  if (gfReadAheadList) ClearReadAheadList();
  int n = qioReadDirEntries(pattern.c_str(), &files, gfReadAheadList ? &subdirs : nullptr, nullptr,
                            gfReadAheadList ? &prepared : nullptr);
  if (gfReadAheadList && n >= 0) {
    gpReadAheadDirs = subdirs;  // an empty list too: the walk need not list the directory again
    gpReadAheadOwner = node;
  }
  if (prepared && n <= 0) {
    qioPFDropPrepared(prepared);
    prepared = nullptr;
  }
  if (n > 0) {
    QWORD bytes = 0;
    bool sorted = false;
    if (prepared) {
      auto* p = static_cast<PreparedFiles*>(prepared);
      node->pFiles = p->files;
      bytes = p->bytes;
      sorted = p->sorted;
      delete p;
      for (FILEINFO* f = node->pFiles; f < node->pFiles + n; ++f) SetFileParent(f, node);
    } else {
      node->pFiles = arrayFromListing(files, node, &bytes);
    }
    node->nFiles = n;
    node->qwBytes = bytes;
    pdi->nFiles += n;
    pdi->qwBytes += bytes;
    if (n > 1 && sorted) SortDirFilesPresorted(node, gaPrepareSortRecs[0], gaPrepareSortRecs[1]);
    else if (n > 1) SortDirFiles(node);
  }
  constexpr size_t kKeptEntries = 65536;  // a very large directory gives its room back
  if (files.entries.capacity() <= kKeptEntries) std::swap(files, spare);
  node->bChangeBits = 0;
  node->pdi = pdi;
  if (n < 0) return finish(n);
  node->bFilesRead = FILES_READ;
  if (!readBefore && !node->psiChild && !node->fSubdirsLogged) node->fSubdirsLogged = 1;
  ApplyFilterToDir(pdi, node);
  gDisplay.drawByteTotals(pdi, 0);
  return finish(n);
}

int LogVolume(int fShow) {
  DISKINFO* pdi = gView.pdi;
  WORD method = gwLogMethod;
  bool logo = fShow && (method == 1 || method == 2) && !gUi.split;
  if (logo) gDisplay.drawLogo(1);
  FreeVolumeTree(pdi);
  SUBDIRINFO* root = newRoot(pdi);
  pdi->psiRoot = root;
  pdi->nDirs = 0;
  pdi->bChanged = 0;
  pdi->qwSlack = 0;
  pdi->nNodes = 1;
  if (fShow) gDisplay.updateDiskStatistics();
  BOOL nested = StartReadAheadList();
  bool readAhead = startReadAhead(pdi, walkPath(root));
  auto stopReading = [&] {
    endWalk(readAhead);
    EndReadAheadList(nested, pdi);
  };
  root->fShown = 1;
  if (method == 2 || (method == 0 && !gConfig.bNoRootFiles)) {
    if (qReadDir(pdi, root) < 0) {
      stopReading();
      SetLogMethod(method);
      return 0;
    }
  } else {
    root->fSubdirsLogged = 1;
    root->bFilesRead = FILES_NOT_READ;
  }
  SetBusy(1);
  int quiet = gnErrorQuiet;
  if (gfLogQuietly) uiSetErrorQuiet(1);
  gpsiLogStart = root;
  gfLogLogo = logo;
  int result = readtreeRec(walkPath(root), root, pdi, fShow);
  gfLogLogo = false;
  uiSetErrorQuiet(quiet);
  bool aborted = result == -1;
  // Partial before the root was listed: nothing below it is recorded, so it is to be logged later.
  if (result == -3 && !root->psiChild) root->fSubdirsLogged = 0;
  if (root->psiChild) root->psiChild = SortSiblings(root->psiChild, nullptr);
  if (aborted) {
    FreeBranchNodes(root, 1);
    zeroVolumeFigures(pdi);
  }
  stopReading();
  SetBusy(0);
  SetLogMethod(method);
  if (aborted) {
    if (fShow && !logo) gDisplay.drawStatsPanels(0);
    return 0;
  }
  SetCurrentDir(root);
  if (fShow) drawLoggedTree(pdi);
  return 1;
}

int LogBranch(int method, SUBDIRINFO* node, int fShow) {
  WORD savedMethod = gwLogMethod;
  SetLogMethod(WORD(method));
  if (node->psiParent == node) {
    int result = LogVolume(method == 1);
    SetLogMethod(savedMethod);
    return result;
  }
  DISKINFO* pdi = gView.pdi;
  emptyNode(node, false);  // a branch log replaces what was recorded below the node
  SetBusy(1);
  BOOL nested = StartReadAheadList();
  bool readAhead = startReadAhead(pdi, walkPath(node));
  gpsiLogStart = node;
  int r = readtreeRec(walkPath(node), node, pdi, fShow);
  endWalk(readAhead);
  int result = 1;
  if (r == -5) {
    emptyNode(node, node->bFilesRead == FILES_READ);
    node->bFilesRead = FILES_REFUSED;
    result = 0;
  } else if (r < 0) {
    emptyNode(node, true);
    result = 0;
  } else if (r > 0) {
    node->psiChild = SortSiblings(node->psiChild, node->psiNext);
  }
  if (!(gCoreUpHooks.findLogStoring && gCoreUpHooks.findLogStoring())) RecountVolume(pdi);
  EndReadAheadList(nested, pdi);
  SetBusy(0);
  if (result) {
    node->fBranchReleased = 0;
    node->fSubdirsLogged = 1;
    if (node->bFilesRead == FILES_REFUSED) node->bFilesRead = FILES_NOT_READ;
  }
  if (gwLogMethod == 5) {
    gnLastAnswer = ERR_ANSWER_CANCEL;
    result = 0;
  }
  SetLogMethod(savedMethod);
  if (!gfTaggedOperation) uiSetErrorQuiet(0);
  return result;
}

int LogUnloggedBranches() {
  gnLastAnswer = 0;
  SUBDIRINFO* top = gView.psi;
  DISKINFO* pdi = gView.pdi;
  // Expansion: the walk logs what is hidden too, and the branch looks as before at the end.
  bool toggleBack = false;
  bool collapseBack = false;
  if (top->psiChild) {
    if (top->fSubdirsLogged) {
      for (SUBDIRINFO* c = top->psiChild; c && c->wLevel == top->wLevel + 1; c = c->psiNext)
        if (c->fShown && !c->fSubdirsLogged && c->psiChild) toggleBack = true;
      if (toggleBack) ToggleBranchExpansion(0);
    } else {
      for (SUBDIRINFO* n = top->psiChild; n && n->wLevel > top->wLevel; n = n->psiChild ? n->psiChild : n->psiNext) {
        if (!n->fShown) ++pdi->nDirs;
        n->fShown = 1;
        if (n->bFilesRead == FILES_READ) n->fSubdirsLogged = 1;
      }
      top->fSubdirsLogged = 1;
      collapseBack = true;
    }
  }
  NOLOGENTRY* savedList = gaNoLog;
  int savedCount = gnNoLogEntries;
  gaNoLog = nullptr;
  gnNoLogEntries = 0;
  int remembered = 0;
  bool fromRoot = top->psiParent == top;
  for (SUBDIRINFO* n = top; n;) {
    bool justLogged = false;
    bool unlogged = !n->fSubdirsLogged && !n->psiChild;  // not a collapsed node: it has no children
    if (n->bFilesRead != FILES_READ || unlogged) {
      uiSetErrorQuiet(remembered);
      ForgetLastErrorAnswer();
      ForgetLastAnswer();
      bool read = true;
      if (unlogged) {
        read = LogBranch(2, n, 1) != 0;
        if (gnLastAnswer == ERR_ANSWER_CANCEL || gnLastErrorAnswer == ERR_ANSWER_CANCEL) break;
        if (gnLastErrorAnswer == ERR_ANSWER_SKIP) remembered = ERR_ANSWER_SKIP;
        if (fromRoot && n == top) n = top = gView.psi;  // the volume was logged anew
        justLogged = true;
      }
      if (read && qReadDir(pdi, n) == -1) break;
    }
    // The branch just logged is complete: the walk goes on after it.
    SUBDIRINFO* next = justLogged ? (n == top ? nullptr : n->psiNext) : NextInBranch(n, top);
    n = next && next->wLevel > top->wLevel ? next : nullptr;
  }
  gaNoLog = savedList;
  gnNoLogEntries = savedCount;
  uiSetErrorQuiet(0);
  if (toggleBack) ToggleBranchExpansion(0);
  if (collapseBack && gView.psi == top) ToggleBranchExpansion(0);
  return 1;
}

int RelogNode(SUBDIRINFO* node, int method) {
  DISKINFO* pdi = node->pdi;
  BOOL nested = StartReadAheadList();
  if (node->bFilesRead || node->fSubdirsLogged) FreeBranchNodes(node, 1);
  int result = qReadDir(pdi, node);
  if (gfLogQuietly) uiSetErrorQuiet(1);
  if (result >= 0) LogBranch(method, node, 1);
  EndReadAheadList(nested, pdi);
  if (!gfTaggedOperation) uiSetErrorQuiet(0);
  return result;
}

int RelogCurrentDir() {
  SUBDIRINFO* node = gView.psi;
  DISKINFO* pdi = gView.pdi;
  WORD method = gwLogMethod;
  int result;
  if (node->psiParent != node) {
    SetLogMethod(2);
    result = RelogNode(node, 2);
  } else {
    SetLogMethod(2);
    pdi->nNodes = pdi->nFiles = 0;
    pdi->qwBytes = 0;
    int logged;
    {
      const RootFilesScope rootFiles(0);
      logged = LogVolume(1);
    }
    result = 0;
    if (!logged) {
      FreeBranchNodes(pdi->psiRoot, 1);
      zeroVolumeFigures(pdi);
      result = -1;
    }
  }
  SetLogMethod(method);
  uiSetErrorQuiet(0);
  return result;
}

void UnlogBranchFiles(SUBDIRINFO* node, int fBranch) {
  for (SUBDIRINFO* n = node; n; n = fBranch ? NextInBranch(n, node) : nullptr)
    if (n->bFilesRead == FILES_READ) dropFilesKeepingDirEntries(n);
}

int RereadDirKeepTags(SUBDIRINFO* node, int fKeepTags, int fFromWindow) {
  DISKINFO* pdi = node->pdi;
  int info = ReadVolumeInfo(pdi);
  if (info == ERR_ANSWER_CANCEL || info == ERR_ANSWER_SKIP) return 1;
  bool keep = fKeepTags && !(fFromWindow && info == 1);
  WORD current = gUi.pane;
  KeptNames kept[2];
  for (WORD p = 0; p < 2; ++p) {
    bool used = p == current || gUi.split;
    if (!used) continue;
    if (keep)
      for (const FILEINFO* f = node->pFiles; f && f->szShortName[0]; ++f)
        if (!IsEntryDeleted(f) && IsTagged(f, p)) kept[p].tagged.insert(entryName(f));
    ENTRYHEAD* cursor = gaPane[p].pCursorEntry;
    if (gUi.split && (IsEntryInArray(cursor, node) || (cursor && EntryParent(cursor) == node && gafDirEntries[p]))) {
      kept[p].cursor = entryName(cursor);
      SetPaneCursorEntry(p, nullptr);
      node->anFileCursor[p] = 0;
      kept[p].cursorCleared = true;
    } else if (node->anFileCursor[p] && (p == 1 ? gUi.split : !gafDirEntries[current])) {
      for (const FILEINFO* f = node->pFiles; f && f->szShortName[0]; ++f)
        if (LONG(f->dwOrdinal) == node->anFileCursor[p]) kept[p].cursor = entryName(f);
    }
  }
  int result = 1;
  if (gafDirEntries[current]) {
    SetBusy(1);
    if (node->fShown && (node->fSubdirsLogged || node->bFilesRead == FILES_READ)) {
      int merged = qioMergeNodeSubdirs(node);
      if (merged == 1 && node->psiChild) RethreadBranch(pdi->psiRoot->psiChild);
      if (merged != -1) node->fBranchReleased = 0;
    }
    DIRFILEREC facts{};
    if (node->psiParent != node && qioGetFileInfo(node->pszFullName, &facts) == 0) {
      node->wAttrib = facts.wAttributes;
      node->stCreated = {facts.dateCreated, facts.timeCreated};
      node->stWritten = {facts.dateWritten, facts.timeWritten};
      node->stAccessed = {facts.dateAccessed, facts.timeAccessed};
    }
    if (node->bFilesRead == FILES_READ) qReadDir(pdi, node);
    SetBusy(0);
  } else if (qReadDir(pdi, node) < 0) {
    result = 0;
  }
  // Names compare exactly: on a disk where "a.txt" and "A.txt" are two files, a tag stays with
  // the one the user tagged.
  for (WORD p = 0; p < 2; ++p) {
    for (FILEINFO* f = node->pFiles; f && f->szShortName[0]; ++f) {
      if (IsEntryDeleted(f)) continue;
      std::u16string name = entryName(f);
      if (!kept[p].tagged.empty() && kept[p].tagged.count(name) && !IsTagged(f, p)) {
        f->abPaneFlags[p] |= PF_TAGGED | PF_NOTDONE;
        node->anTagFiles[p] += 1;
        node->aqwTagBytes[p] += f->qwSize;
        pdi->anTagFiles[p] += 1;
        pdi->aqwTagBytes[p] += f->qwSize;
      }
      if (!kept[p].cursor.empty() && name == kept[p].cursor) {
        node->anFileCursor[p] = LONG(f->dwOrdinal);
        if (kept[p].cursorCleared && !gafDirEntries[p]) SetPaneCursorEntry(p, f);
      }
    }
  }
  WORD other = WORD(1 - current);
  if (gafDirEntries[other] && !kept[other].cursor.empty() && gView.psi)
    for (SUBDIRINFO* c = gView.psi->psiChild; c && c->wLevel == gView.psi->wLevel + 1; c = c->psiNext)
      if (kept[other].cursor == c->pszName) SetPaneCursorEntry(other, c);
  if (fFromWindow && gaPane[current].fInFileWindow) {
    gDisplay.buildFileList(gaUiPane[current].viewMode == VIEW_DIRECTORY, gaUiPane[current].taggedOnly);
    gDisplay.updateDiskStatistics();
  }
  return result;
}
