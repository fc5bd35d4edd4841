// Listing one directory into file and subdirectory records, and the basic find-first that the
// read-ahead serves.
#include "fs/readdir.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "fs/packdate.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/hooks.h"
#include "ui/keycodes.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "ui/stepanswer.h"

// Lists one folder and sorts its entries into files and subfolders. The shared routine readDir
// opens the search, asks the user about errors it can't settle itself, and feeds each file to a
// sink that builds either a record chain or a compact listing. While logging, the read-ahead is
// asked first, and a folder it serves is read straight from its buffer. Esc is checked between
// entries, and stopping there drops all that was collected. gnLastErrorAnswer keeps the last reply
// to an error question and is reset once a search opens.
int gnLastErrorAnswer = 0;
WORD gwLogMethod = 2;

int KeepLastErrorAnswer(int answer) { return gnLastErrorAnswer = answer; }

void ForgetLastErrorAnswer() { gnLastErrorAnswer = 0; }

void SetLogMethod(WORD method) { gwLogMethod = method; }

namespace {

constexpr std::u16string_view kLongPrefix = u"\\\\?\\";
constexpr std::u16string_view kVolumeInfoPattern = u"\\System Volume Information\\*.*";

// Files made or touched together share their seconds: the local-time form of the last second met
// is kept, and only the milliseconds are added to it (the zone's offset never changes within a
// second). One packer per kind of stamp, for one listing.
class StampPacker {
 public:
  // 25,000,000 ticks give second 2, packed from the floor 20,000,000, and 2500 % 1000 = 500
  // milliseconds. The OR relies on the packed whole second having its millisecond bits clear. A
  // stamp packed as zero date and time stays zero, without milliseconds.
  void pack(FILETIME ft, PACKEDDATE* date, PACKEDTIME* time) {
    ULONGLONG ticks = (ULONGLONG(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    ULONGLONG second = ticks / kTicksPerSecond;
    if (second != second_) {
      ULONGLONG floor = second * kTicksPerSecond;
      qioPackFileTime(FILETIME{DWORD(floor), DWORD(floor >> 32)}, &date_, &time_);
      second_ = second;
    }
    *date = date_;
    *time = date_ || time_ ? time_ | DWORD(ticks / 10000 % 1000) : 0;
  }

 private:
  static constexpr ULONGLONG kTicksPerSecond = 10000000;
  // No tick count divided by ten million reaches this value, so the first stamp is converted
  // whatever it is.
  ULONGLONG second_ = ~0ULL;
  PACKEDDATE date_ = 0;
  PACKEDTIME time_ = 0;
};

struct ListingPackers {
  StampPacker created, accessed, written;
};

WORD storedAttributes(const PFVIEW& e) {
  // Only a value of exactly FILE_ATTRIBUTE_NORMAL becomes 0; otherwise the low 16 bits are kept
  // and the higher ones are lost.
  return e.dwFileAttributes == FILE_ATTRIBUTE_NORMAL ? 0 : WORD(e.dwFileAttributes);
}

// An entry of find data in the form the sinks take (its name stays in the find data).
PFVIEW viewOf(const WIN32_FIND_DATAW& fd) {
  // The name points into fd, so the view must be made anew after each find-next. The null at the
  // end is pEntry, by which addSubdir knows that the entry lies in find data.
  return PFVIEW{fd.dwFileAttributes,
                fd.ftCreationTime,
                fd.ftLastAccessTime,
                fd.ftLastWriteTime,
                (ULONGLONG(fd.nFileSizeHigh) << 32) | fd.nFileSizeLow,
                fd.cFileName,
                wcsnlen(fd.cFileName, MAX_PATH - 1),
                nullptr};
}

// The files of a listing as a chain of records.
class RecordSink {
 public:
  void add(const PFVIEW& e) {
    // The block comes zeroed, which ends both the copied name and the chain.
    auto* rec = static_cast<DIRFILEREC*>(qioAlloc(sizeof(DIRFILEREC), "qioReadDirEx"));
    packers_.created.pack(e.ftCreationTime, &rec->dateCreated, &rec->timeCreated);
    packers_.accessed.pack(e.ftLastAccessTime, &rec->dateAccessed, &rec->timeAccessed);
    packers_.written.pack(e.ftLastWriteTime, &rec->dateWritten, &rec->timeWritten);
    rec->qwSize = e.qwSize;
    rec->wAttributes = storedAttributes(e);
    std::memcpy(rec->szName, e.pszName, e.cchName * sizeof(WCHAR));
    *tail_ = rec;
    tail_ = &rec->pNext;
  }
  // The last use of the sink: tail_ is not set back, so no add may follow. With first_ null,
  // qioReadDirEx hands no freed chain on.
  void drop() {
    qioFreeFileRecs(first_);
    first_ = nullptr;
  }
  DIRFILEREC* first() const { return first_; }

 private:
  ListingPackers packers_;
  DIRFILEREC* first_ = nullptr;
  // Points into the sink itself until the first file is added, so a sink is passed by reference
  // and not copied.
  DIRFILEREC** tail_ = &first_;
};

// The files of a listing in a compact listing.
class CompactSink {
 public:
  // Clearing here leaves the caller an empty listing even when the search fails to open.
  explicit CompactSink(DIRLISTING* listing) : listing_(listing) { listing_->clear(); }
  void add(const PFVIEW& v) {
    DIRENTRY e;
    packers_.created.pack(v.ftCreationTime, &e.stCreated.dwDate, &e.stCreated.dwTime);
    packers_.accessed.pack(v.ftLastAccessTime, &e.stAccessed.dwDate, &e.stAccessed.dwTime);
    packers_.written.pack(v.ftLastWriteTime, &e.stWritten.dwDate, &e.stWritten.dwTime);
    e.qwSize = v.qwSize;
    e.wAttributes = storedAttributes(v);
    e.cchName = WORD(v.cchName);
    // An index rather than a pointer, since names may move as it grows. After a first name of 3
    // units and its zero, the second starts at 4.
    e.offName = DWORD(listing_->names.size());
    listing_->names.insert(listing_->names.end(), v.pszName, v.pszName + v.cchName);
    listing_->names.push_back(0);
    listing_->entries.push_back(e);
  }
  void drop() { listing_->clear(); }

 private:
  ListingPackers packers_;
  DIRLISTING* listing_;
};

// The answer to an Esc noticed between entries: Next goes on with the next entry; Skip leaves the
// rest of the listing out (the log goes on as a partial one); Cancel stops the log.
[[nodiscard]] StepAnswer answerToEsc() {
  if (!gfAbort || gfAutoRefresh) return StepAnswer::Next;
  uiClearAbort();
  if (gwLogMethod == 4) return StepAnswer::Cancel;
  const KEYCODE key = gCoreHooks.askLogInterrupted(gScreenState == SCREEN_LOG_PROMPT);
  // Any key other than these two counts as Skip.
  return key == 'C' ? StepAnswer::Next : key == KEY_ESC ? StepAnswer::Cancel : StepAnswer::Skip;
}

}  // namespace

void* qioAlloc(size_t cb, const char* pszFunction) {
  // calloc may return null for zero bytes, which would pass for lack of memory, so at least one
  // byte is asked for.
  void* p = std::calloc(1, cb ? cb : 1);
  if (!p) FatalOutOfMemory("qnt", __LINE__, pszFunction);
  return p;
}

// Bytes gained by growing are not cleared, unlike those from qioAlloc; the caller must write them
// before reading.
void* qioRealloc(void* pBlock, size_t cb, const char* pszFunction) {
  void* p = std::realloc(pBlock, cb ? cb : 1);
  if (!p) FatalOutOfMemory("qnt", __LINE__, pszFunction);
  return p;
}

void qioFreeFileRecs(DIRFILEREC* pList) {
  while (pList) {
    DIRFILEREC* next = pList->pNext;
    std::free(pList);
    pList = next;
  }
}

void qioFreeSubRecs(DIRSUBREC* pList) {
  while (pList) {
    DIRSUBREC* next = pList->pNext;
    std::free(pList);
    pList = next;
  }
}

HANDLE qioFindFirstFileBasic(const WCHAR* pszPattern, WIN32_FIND_DATAW* pfd) {
  if (qioPFIsActive()) {
    int handled = 0;
    HANDLE h = qioPrefetchFindFirst(pszPattern, pfd, &handled);
    // A handled call is final even when it failed, with the last error set. The handle may be a
    // PFFIND, so it must be continued and closed with qioPFFindNext and qioPFFindClose.
    if (handled) return h;
  }
  std::u16string pattern(pszPattern);
  // C:\Docs\*.* becomes \\?\C:\Docs\*.*, while network paths and those already prefixed stay as
  // they are.
  if (pattern.rfind(u"\\\\", 0) != 0) pattern.insert(0, kLongPrefix);
  return qioFindFirstFileExW(pattern.c_str(), FindExInfoBasic, pfd, FindExSearchNameMatch);
}

HANDLE qioFindFirstFileNames(const WCHAR* pszPattern, WIN32_FIND_DATAW* pfd) {
  std::u16string pattern(pszPattern);
  if (gnRemoteDrives && rdrvIsRemotePath(pattern.c_str())) return qioFindFirstFileW(pattern.c_str(), pfd);
  if (pattern.rfind(u"\\\\", 0) != 0) pattern.insert(0, kLongPrefix);
  return FindFirstFileExW(pattern.c_str(), FindExInfoBasic, pfd, FindExSearchNameMatch, nullptr,
                          FIND_FIRST_EX_NAMES_ONLY);
}

BOOL qioFindEntryFacts(HANDLE hFind, WIN32_FIND_DATAW* pfd) {
  // Zero attributes mark an entry whose facts have not been fetched yet.
  return pfd->dwFileAttributes ? TRUE : FindEntryFactsW(hFind, pfd);
}

namespace {

// The listing both forms share: the files go to the sink, the subdirectories (while logging)
// into records.
template <class Sink>
int readDir(const WCHAR* pszPattern, Sink& sink, DIRSUBREC** ppSubdirs, int* pfFound, void** ppPrepared = nullptr) {
  // The result is the file count, or -1 for cancel, -2 for a skipped error, -3 for a listing cut
  // short by Esc and -5 for denied access. *pfFound becomes 1 only for a finished listing or a
  // folder that is empty or gone.
  if (pfFound) *pfFound = 0;
  if (ppPrepared) *ppPrepared = nullptr;
  if (ppSubdirs) *ppSubdirs = nullptr;
  bool logging = ppSubdirs != nullptr;
  WIN32_FIND_DATAW fd;
  HANDLE h;
  for (;;) {
    h = logging ? qioFindFirstFileBasic(pszPattern, &fd) : qioFindFirstFile(pszPattern, &fd);
    if (h != INVALID_HANDLE_VALUE) break;
    DWORD err = GetLastError();
    // A missing path passes for an empty folder only while logging; otherwise the user is asked.
    bool gone = err == ERROR_FILE_NOT_FOUND || err == ERROR_NO_MORE_FILES || (logging && err == ERROR_PATH_NOT_FOUND);
    if (gone) {
      if (pfFound) *pfFound = 1;
      return 0;
    }
    std::u16string_view pattern(pszPattern);
    // Returns 0 files without a question, but *pfFound stays 0, which tells this from an empty
    // folder.
    if (err == ERROR_ACCESS_DENIED && pattern.ends_with(kVolumeInfoPattern)) return 0;
    if (err == ERROR_ACCESS_DENIED && logging) return -5;
    if (pattern.starts_with(kLongPrefix)) pattern.remove_prefix(kLongPrefix.size());
    ErrorReply reply = AskAboutPathError(std::u16string(pattern).c_str(), err, ErrorAsk::BoxWithSkip, pattern.empty() ? 0 : pattern[0]);
    gnLastErrorAnswer = reply.answer;
    if (reply.choice == ErrorChoice::Retry) continue;
    if (reply.choice == ErrorChoice::Skip) return err == ERROR_ACCESS_DENIED ? -5 : -2;
    return -1;
  }
  gnLastErrorAnswer = 0;
  DIRSUBREC* subdirs = nullptr;
  DIRSUBREC** subTail = &subdirs;
  int count = 0;
  StepAnswer stop = StepAnswer::Next;
  // A listing the read-ahead serves is read where it lies, the rest through find data.
  PFFIND* served = logging ? qioPFServedFind(h) : nullptr;
  // Files a worker prepared are not read again here.
  void* prepared = nullptr;
  // The swap takes the block from the folder, so freeDir will not drop it; from here on readDir
  // must pass it to the caller or drop it.
  if (served && ppPrepared) std::swap(prepared, served->pDir->pPrepared);
  auto addSubdir = [&](const PFVIEW& e) {
    if (!logging || qioIsDotName(e.pszName)) return;
    auto* rec = static_cast<DIRSUBREC*>(qioAlloc(sizeof(DIRSUBREC), "qioReadDirEx"));
    // In a served listing fd holds only the first entry, so later ones are unpacked from the
    // buffer.
    if (e.pEntry) qioPFEntryFindData(e.pEntry, &rec->fd);
    else rec->fd = fd;
    *subTail = rec;
    subTail = &rec->pNext;
  };
  if (prepared) {
    // The files were counted where they were prepared; only the folder entries are read.
    const PFDIR* dir = served->pDir;
    // nFiles and the folder offsets are those qioPFListingFiles stores.
    count = int(dir->nFiles);
    stop = answerToEsc();
    for (DWORD i = 0; stop == StepAnswer::Next && i < dir->nFolderEntries; ++i) {
      PFVIEW e;
      qioPFViewAt(dir, dir->pcbFolderEntries[i], &e);
      addSubdir(e);
      stop = answerToEsc();
    }
  } else {
    // The first entry came with the find-first and lies in fd for a served folder too, whose
    // offset already stands at the second entry.
    PFVIEW e = viewOf(fd);
    for (;;) {
      stop = answerToEsc();
      if (stop != StepAnswer::Next) break;
      if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        addSubdir(e);
      } else {
        sink.add(e);
        ++count;
      }
      if (served) {
        // The view points into the folder's buffer, so sinks must copy the name before
        // qioPFFindClose gives that buffer back.
        if (!qioPFNextView(served, &e)) break;
      } else {
        if (!qioPFFindNext(h, &fd)) break;
        e = viewOf(fd);
      }
    }
  }
  (void)qioPFFindClose(h);
  if (stop != StepAnswer::Next) {
    sink.drop();
    qioFreeSubRecs(subdirs);
    if (prepared) qioPFDropPrepared(prepared);
    return stop == StepAnswer::Cancel ? -1 : -3;
  }
  if (ppPrepared) *ppPrepared = prepared;
  if (ppSubdirs) *ppSubdirs = subdirs;
  if (pfFound) *pfFound = 1;
  return count;
}

}  // namespace

int qioReadDirEx(const WCHAR* pszPattern, DIRFILEREC** ppFiles, DIRSUBREC** ppSubdirs, int* pfFound) {
  RecordSink sink;
  int n = readDir(pszPattern, sink, ppSubdirs, pfFound);
  // *ppFiles is left untouched when there are no files, so the caller sets it beforehand.
  if (sink.first()) *ppFiles = sink.first();
  return n;
}

int qioReadDirEntries(const WCHAR* pszPattern, DIRLISTING* pFiles, DIRSUBREC** ppSubdirs, int* pfFound,
                      void** ppPrepared) {
  CompactSink sink(pFiles);
  return readDir(pszPattern, sink, ppSubdirs, pfFound, ppPrepared);
}

int qioPFListingFiles(PFDIR* pDir, DIRLISTING* pFiles) {
  CompactSink sink(pFiles);
  std::vector<QWORD> folders;
  // This find is local and not linked into gpPFFinds, so the walk leaves the list of served finds
  // alone.
  PFFIND find{nullptr, pDir, 0};
  PFVIEW e;
  int count = 0;
  // qioPFNextView moves cbOffset past the entry it returns, so `at` trails by one: with entries of
  // 72 bytes, the second is met with at = 72 and cbOffset = 144.
  for (QWORD at = 0; qioPFNextView(&find, &e); at = find.cbOffset) {
    if (e.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      folders.push_back(at);
    } else {
      sink.add(e);
      ++count;
    }
  }
  // Frees the offsets of an earlier call, so a folder may be gone through again. Without folder
  // entries the pointer stays null and the count is 0.
  std::free(pDir->pcbFolderEntries);
  pDir->pcbFolderEntries = nullptr;
  if (!folders.empty()) {
    pDir->pcbFolderEntries = static_cast<QWORD*>(qioAlloc(folders.size() * sizeof(QWORD), "qioPFListingFiles"));
    std::memcpy(pDir->pcbFolderEntries, folders.data(), folders.size() * sizeof(QWORD));
  }
  pDir->nFolderEntries = DWORD(folders.size());
  pDir->nFiles = DWORD(count);
  return count;
}
