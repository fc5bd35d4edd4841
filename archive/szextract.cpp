// Extraction through the engine into a folder, item by item under temporary names.
#include "archive/szextract.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <new>

#include "archive/password.h"
#include "archive/szengine.h"
#include "archive/szprogress.h"
#include "archive/szread.h"
#include "core/errorlog.h"
#include "fs/qio.h"
#include "platform/beneath.h"
#include "platform/fileapi.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

std::vector<SZREFUSAL> gLastRefusals;
std::vector<SZFOLDERMODE> gLastFolderModes;

// A unit as the matcher compares it: ASCII letters upper-cased, a backslash as '/'.
WCHAR matchUnit(WCHAR c) {
  if (c >= u'a' && c <= u'z') return WCHAR(c - 32);
  return c == u'\\' ? u'/' : c;
}

// The units of s the matcher compares: at most the first 767.
size_t matchLength(const WCHAR* s) {
  size_t n = 0;
  while (n < 767 && s[n]) ++n;
  return n;
}

// The exact-mode form of a name: '/' made '\', leading '\' dropped.
std::u16string exactForm(std::u16string_view s) {
  std::u16string out(s);
  std::replace(out.begin(), out.end(), u'/', u'\\');
  out.erase(0, out.find_first_not_of(u'\\') == std::u16string::npos ? out.size() : out.find_first_not_of(u'\\'));
  return out;
}

bool lessNoCase(const std::u16string& a, const std::u16string& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; }

}  // namespace

const std::vector<SZREFUSAL>& szLastExtractRefusals() { return gLastRefusals; }
const std::vector<SZFOLDERMODE>& szLastExtractFolderModes() { return gLastFolderModes; }

int arcMatchItemMask(const WCHAR* mask, const WCHAR* path) {
  if (!mask || !path) return 0;
  // Compared where they lie, a unit at a time: a package's every item meets every mask, and a
  // copy of each name per mask would cost an allocation for each.
  const size_t maskSize = matchLength(mask), pathSize = matchLength(path);
  // The greedy match with one backtracking point (the last '*'): each '*' that follows replaces
  // the one before, so the time stays bounded by the two lengths' product, never exponential.
  constexpr size_t kNoStar = size_t(-1);
  size_t m = 0, p = 0, star = kNoStar, resume = 0;
  while (p < pathSize) {
    if (m < maskSize && (mask[m] == u'?' || (mask[m] != u'*' && matchUnit(mask[m]) == matchUnit(path[p])))) {
      ++m;
      ++p;
    } else if (m < maskSize && mask[m] == u'*') {
      star = m++;
      resume = p;
    } else if (star != kNoStar) {
      m = star + 1;
      p = ++resume;
    } else {
      return 0;
    }
  }
  while (m < maskSize && mask[m] == u'*') ++m;
  return m == maskSize ? 1 : 0;
}

int arcNoMaskMatches(const WCHAR* itemPath, int count, const WCHAR* const* masks) {
  for (int i = 0; i < count; ++i)
    if (masks[i] && arcMatchItemMask(masks[i], itemPath)) return 0;
  return 1;
}

int szExtractTargetPath(std::u16string& path, std::u16string& relative, const WCHAR* folder, const WCHAR* item,
                        int withPaths) {
  if (!folder || !item || !*item || *item == u'\\' || *item == u'/') return 0;
  std::u16string rest = exactForm(item);
  // A drive letter as first part: "C:" or its private-use form.
  if (rest.size() >= 2 && ((rest[0] | 0x20) >= u'a' && (rest[0] | 0x20) <= u'z') &&
      (rest[1] == u':' || rest[1] == 0xF03A) && (rest.size() == 2 || rest[2] == u'\\'))
    return 0;
  if (rest.find(u':') != std::u16string::npos) return 0;
  size_t start = 0;
  for (;;) {
    const size_t end = std::min(rest.find(u'\\', start), rest.size());
    const std::u16string_view part = std::u16string_view(rest).substr(start, end - start);
    if (part == u".." || part == u".") return 0;
    if (part.empty() && end != rest.size()) return 0;  // "a\\b": an empty part inside
    if (end == rest.size()) break;
    start = end + 1;
  }
  if (!withPaths) rest = rest.substr(rest.rfind(u'\\') == std::u16string::npos ? 0 : rest.rfind(u'\\') + 1);
  if (rest.empty() || rest.back() == u'\\') return 0;
  const size_t folderLength = wcslen(folder);
  if (rest.size() + folderLength + 2 > 1025) return 0;
  path = folder;
  if (!path.empty() && path.back() != u'\\' && path.back() != u'/') path += u'\\';
  path += rest;
  std::replace(path.begin(), path.end(), u'/', u'\\');
  relative = rest;
  return 1;
}

// ---- The job ----

struct SZ_EXTRACT_JOB : SZ_EXTRACT_CALLBACK {
  int nameCount;
  const WCHAR* const* names;
  const WCHAR* target;
  int withPaths;
  int indicesChosen;
  SZPROGRESS progress;
  std::atomic<int32_t> firstError;
  std::atomic<int> bannerShown;
  BeneathFolder folder;
  // Engine-thread state: the engine asks for one item's stream at a time.
  SZ_OUT_FILE* output;  // the current item's stream (the job holds a reference), or null
  std::string temporary;
  std::u16string relative, outputPath;
  std::u16string itemName;  // the current item's path in the archive, for its refusal
  uint32_t itemIndex;       // and its index
  std::u16string skipped;   // the path of an item the run takes that the engine skips
  uint32_t skippedIndex;    // and its index
  std::vector<bool> chosen;  // by index: the items the run takes (empty: masks decide)
  bool anyEncrypted;  // a chosen item is encrypted (read before the engine's Extract)
  std::vector<std::pair<uint32_t, std::u16string>> extracted;
  // The final names written, each with its item's path and index.
  std::map<std::u16string, std::pair<std::u16string, uint32_t>> committed;
  std::vector<SZREFUSAL> refusals;
};

namespace {

// Why an item was not written, for the error log.
const char* refusalReason(DWORD error) {
  static const struct {
    DWORD error;
    const char* reason;
  } kReasons[] = {
      {ERROR_FILENAME_EXCED_RANGE, "Path too long"},
      {ERROR_INVALID_NAME, "Name refused: outside the target folder or not a name"},
      {ERROR_ACCESS_DENIED, "A link or a file stands in the way"},
      {ERROR_DISK_FULL, "Not enough space on the disk"},
      {ERROR_NOT_SUPPORTED, "A hard link: no data of its own"},
      {ERROR_CANT_ACCESS_FILE, "A link: not extracted"},
      {ERROR_ALREADY_EXISTS, "Written over by a later entry of the same name"},
      {ERROR_CRC, "CRC failed"},
      {ERROR_INVALID_DATA, "Data error"},
      {ERROR_READ_FAULT, "Unavailable data"},
      {ERROR_HANDLE_EOF, "Unexpected end of the archive"},
      {ERROR_BAD_LENGTH, "Data after the end of the entry"},
      {ERROR_FILE_INVALID, "Not an archive"},
      {ERROR_FILE_CORRUPT, "Headers error"},
      {ERROR_INVALID_FUNCTION, "Unsupported method"},
  };
  for (const auto& r : kReasons)
    if (r.error == error) return r.reason;
  return "Cannot write the file";
}

// The refusal an engine result other than success gives its item (see SZREFUSAL).
DWORD engineItemError(int32_t result) {
  switch (result) {
    case SZ_OPRES_UNSUPPORTED_METHOD: return ERROR_INVALID_FUNCTION;
    case SZ_OPRES_CRC_ERROR: return ERROR_CRC;
    case SZ_OPRES_UNAVAILABLE: return ERROR_READ_FAULT;
    case SZ_OPRES_UNEXPECTED_END: return ERROR_HANDLE_EOF;
    case SZ_OPRES_DATA_AFTER_END: return ERROR_BAD_LENGTH;
    case SZ_OPRES_IS_NOT_ARCHIVE: return ERROR_FILE_INVALID;
    case SZ_OPRES_HEADERS_ERROR: return ERROR_FILE_CORRUPT;
    default: return ERROR_INVALID_DATA;  // a data error, or one this engine does not name
  }
}

void refuse(SZ_EXTRACT_JOB* job, const std::u16string& path, uint32_t item, DWORD error) {
  job->refusals.push_back({path, error, refusalReason(error), item});
  int32_t none = 0;
  job->firstError.compare_exchange_strong(none, -1);
}

// ERROR_CANT_ACCESS_FILE for a symbolic link item, ERROR_NOT_SUPPORTED for a hard link, else 0.
DWORD linkItem(void* handler, uint32_t index) {
  const auto named = [&](PROPID id) {
    SZPROPVARIANT v{};
    szInGetProperty(handler, index, id, &v);
    const bool has = v.vt == VT_BSTR && v.bstrVal && v.bstrVal[0];
    PropVariantClear(&v);
    return has;
  };
  constexpr uint32_t kTypeBits = 0170000, kLink = 0120000;
  if ((szItemMode(handler, index) & kTypeBits) == kLink || named(kpidSymLink)) return ERROR_CANT_ACCESS_FILE;
  if (named(kpidHardLink)) return ERROR_NOT_SUPPORTED;
  return 0;
}

// An item whose result never came (a failed or cancelled run): removed, told by the run's failure.
constexpr int32_t kNoResult = -1;

// Ends the current item with the engine's result for it: committed under its final name when
// whole, else removed and refused with its reason (a wrong password is the run's, not the item's).
void endItem(SZ_EXTRACT_JOB* job, int32_t result) {
  if (!job->output) return;
  SZ_OUT_FILE* out = job->output;
  job->output = nullptr;
  const bool whole = result == SZ_OPRES_OK;
  if (whole) {
    const uint32_t index = uint32_t(job->currentIndex.load());
    szSetExtractedTimes(job->inArchive, index, out->file);
    // Where the bits cannot be set the file keeps the owner-only bits it was made with.
    (void)SetFilePermissionsByHandle(out->file, szItemPermissions(job->inArchive, index));
  }
  const DWORD writeError = out->error;
  szObjectRelease(out);  // the job's reference; the engine's may still close the file later
  if (!whole) {
    job->folder.discard(job->relative, job->temporary);
    if (writeError) refuse(job, job->itemName, job->itemIndex, writeError);  // a full disk, for one
    else if (result != kNoResult && result != SZ_OPRES_WRONG_PASSWORD)
      refuse(job, job->itemName, job->itemIndex, engineItemError(result));
    return;
  }
  if (DWORD err = job->folder.commit(job->relative, job->temporary)) {
    refuse(job, job->itemName, job->itemIndex, err);
    return;
  }
  // An archive may hold one name twice: the later item replaced the earlier one's file.
  const std::pair<std::u16string, uint32_t> item{job->itemName, job->itemIndex};
  const auto [earlier, first] = job->committed.try_emplace(job->relative, item);
  if (!first) {
    refuse(job, earlier->second.first, earlier->second.second, ERROR_ALREADY_EXISTS);
    earlier->second = item;
  }
  job->extracted.emplace_back(uint32_t(job->currentIndex.load()), job->outputPath);
}

HRESULT jobSetTotal(SZ_EXTRACT_JOB* job, uint64_t total) { return job->progress.setTotal(total); }
HRESULT jobSetCompleted(SZ_EXTRACT_JOB* job, const uint64_t* completed) { return job->progress.setCompleted(completed); }

// The path of item `index` as the extraction names it (empty when it has none).
std::u16string itemPath(void* handler, uint32_t index) {
  SZPROPVARIANT path{};
  szInGetProperty(handler, index, kpidPath, &path);
  szDefaultItemPath(&path);
  std::u16string name = path.vt == VT_BSTR && path.bstrVal ? szItemName(path.bstrVal) : std::u16string();
  PropVariantClear(&path);
  return name;
}

HRESULT jobGetStream(SZ_EXTRACT_JOB* job, uint32_t index, void** stream, int32_t askMode) {
  *stream = nullptr;
  if (job->progress.isCancelled()) return SZ_E_ABORT;
  job->skipped.clear();
  if (askMode != 0) {
    // An item the run takes may come as one to skip (a zip entry whose data cannot be reached):
    // the failure its result tells is its refusal.
    if (index < job->chosen.size() && job->chosen[index]) {
      job->skipped = itemPath(job->inArchive, index);
      job->skippedIndex = index;
    }
    return SZ_S_OK;
  }
  endItem(job, kNoResult);
  job->bannerShown = 1;
  job->currentIndex = int32_t(index);
  SZPROPVARIANT path{}, isDir{};
  szInGetProperty(job->inArchive, index, kpidPath, &path);
  szDefaultItemPath(&path);
  szInGetProperty(job->inArchive, index, kpidIsDir, &isDir);
  const bool folderItem = isDir.vt == VT_BOOL && isDir.boolVal;
  const bool hasPath = path.vt == VT_BSTR && path.bstrVal;
  const std::u16string name = hasPath ? szItemName(path.bstrVal) : std::u16string();
  // A name the entry record had to cut would lead elsewhere: it is refused, never cut.
  const bool cut = hasPath && szFromEngine(path.bstrVal).size() >= ARC_NAME_LIMIT;
  PropVariantClear(&path);
  if (!hasPath) return SZ_S_OK;
  if (cut) {
    if (job->indicesChosen || !arcNoMaskMatches(name.c_str(), job->nameCount, job->names))
      refuse(job, name, index, ERROR_FILENAME_EXCED_RANGE);
    return SZ_S_OK;
  }
  job->progress.showItem(name);
  if (!job->indicesChosen && arcNoMaskMatches(name.c_str(), job->nameCount, job->names)) return SZ_S_OK;
  std::u16string target, relative;
  if (folderItem) {
    // A folder item makes its folder (with paths); its times come after the files. The folder a
    // tar was made of ("./") has no name left and makes nothing.
    if (name.empty()) return SZ_S_OK;
    if (job->withPaths && szExtractTargetPath(target, relative, job->target, name.c_str(), 1)) {
      if (DWORD err = job->folder.makeFolders(relative)) refuse(job, name, index, err);
    } else if (job->withPaths) {
      refuse(job, name, index, ERROR_INVALID_NAME);
    }
    return SZ_S_OK;
  }
  // Links are reported, never extracted: a symbolic link (its target would come out as a file's
  // text) and a hard link (it carries no data of its own: the engine would give an empty file).
  if (const DWORD link = linkItem(job->inArchive, index)) {
    refuse(job, name, index, link);
    return SZ_S_OK;
  }
  if (!szExtractTargetPath(target, relative, job->target, name.c_str(), job->withPaths)) {
    refuse(job, name, index,
           exactForm(name).size() + wcslen(job->target) + 2 > 1025 ? ERROR_FILENAME_EXCED_RANGE : ERROR_INVALID_NAME);
    return SZ_S_OK;
  }
  HANDLE file = INVALID_HANDLE_VALUE;
  std::string temporary;
  if (DWORD err = job->folder.createTemporary(relative, file, temporary)) {
    refuse(job, name, index, err);
    return SZ_S_OK;
  }
  SZ_OUT_FILE* out = szOutFileNewOver(file);
  if (!out) {
    (void)qioCloseHandle(file);
    job->folder.discard(relative, temporary);
    return SZ_E_OUTOFMEMORY;
  }
  ++out->refs;  // the job's own, for the item's end
  job->output = out;
  job->temporary = temporary;
  job->relative = relative;
  job->outputPath = target;
  job->itemName = name;
  job->itemIndex = index;
  *stream = out;
  return SZ_S_OK;
}

HRESULT jobSetOperationResult(SZ_EXTRACT_JOB* job, int32_t result) {
  // The 7z format cannot tell a wrong password from damaged data: a data or CRC error while
  // encrypted items are extracted with a password counts as a wrong password.
  if ((result == SZ_OPRES_DATA_ERROR || result == SZ_OPRES_CRC_ERROR) && job->password.password &&
      job->anyEncrypted)
    result = SZ_OPRES_WRONG_PASSWORD;
  // A wrong password is the run's failure, told once; any other failure is the refusal of the
  // item it concerns, when the run takes that item (one the engine only passes over in a solid
  // block fails nothing).
  if (result == SZ_OPRES_WRONG_PASSWORD) job->firstError = result;
  else if (result != SZ_OPRES_OK && !job->output && !job->skipped.empty())
    refuse(job, job->skipped, job->skippedIndex, engineItemError(result));
  job->skipped.clear();
  endItem(job, result);
  return SZ_S_OK;
}

// A time of MS-DOS precision is local time: re-based to UTC through the zone it was made in.
FILETIME rebased(const SZPROPVARIANT& v) {
  if (v.wReserved1 != SZ_PREC_DOS) return v.filetime;
  FILETIME local, utc;
  SYSTEMTIME st, back;
  if (FileTimeToLocalFileTime(&v.filetime, &local) && FileTimeToSystemTime(&local, &st) &&
      TzSpecificLocalTimeToSystemTime(nullptr, &st, &back) && SystemTimeToFileTime(&back, &utc))
    return utc;
  return v.filetime;
}

}  // namespace

void szSetExtractedTimes(void* handler, uint32_t index, HANDLE file) {
  SZPROPVARIANT times[3] = {};
  const PROPID ids[3] = {kpidCTime, kpidATime, kpidMTime};
  FILETIME values[3];
  const FILETIME* use[3] = {};
  for (int i = 0; i < 3; ++i) {
    szInGetProperty(handler, index, ids[i], &times[i]);
    if (times[i].vt == VT_FILETIME && (times[i].filetime.dwLowDateTime || times[i].filetime.dwHighDateTime)) {
      values[i] = rebased(times[i]);
      use[i] = &values[i];
    }
    PropVariantClear(&times[i]);
  }
  if (use[0] || use[1] || use[2]) (void)qioSetFileTime(file, use[0], use[1], use[2]);
}

DWORD szItemPermissions(void* handler, uint32_t index) {
  // A mode of 0 (no type, no bits: a Unix host that stored none) holds nothing to give back.
  const uint32_t mode = szItemMode(handler, index);
  return mode && szIsFileMode(mode) ? mode & 0777 : NewFilePermissions();
}

void szSetExtractedAttributes(void* handler, SZ_EXTRACT_JOB* job) {
  if (!job->withPaths || job->extracted.empty()) return;
  std::u16string folder = job->target;
  while (!folder.empty() && (folder.back() == u'\\' || folder.back() == u'/')) folder.pop_back();
  const size_t l = folder.size();
  std::vector<std::u16string> written;
  for (const auto& entry : job->extracted) {
    std::u16string p = entry.second;
    for (size_t cut = p.rfind(u'\\'); cut != std::u16string::npos && cut > l; cut = p.rfind(u'\\')) {
      p.resize(cut);
      written.push_back(p);
    }
  }
  if (written.empty()) return;
  std::sort(written.begin(), written.end(), lessNoCase);
  uint32_t count = 0;
  if (szInGetNumberOfItems(handler, &count) != SZ_S_OK) return;
  for (uint32_t i = 0; i < count; ++i) {
    SZPROPVARIANT isDir{}, path{};
    szInGetProperty(handler, i, kpidIsDir, &isDir);
    if (!(isDir.vt == VT_BOOL && isDir.boolVal)) continue;
    szInGetProperty(handler, i, kpidPath, &path);
    std::u16string name = path.vt == VT_BSTR && path.bstrVal ? szItemName(path.bstrVal) : std::u16string();
    PropVariantClear(&path);
    name = exactForm(name);
    while (!name.empty() && name.back() == u'\\') name.pop_back();
    if (name.empty() || name.size() + l + 2 >= 1025) continue;
    const std::u16string full = folder + u'\\' + name;
    if (!std::binary_search(written.begin(), written.end(), full, lessNoCase)) continue;
    SZPROPVARIANT attrib{};
    szInGetProperty(handler, i, kpidAttrib, &attrib);
    if (attrib.vt == VT_UI4) {
      const DWORD kept = attrib.ulVal & 0x2027;
      (void)qioSetFileAttributesW(full.c_str(), kept ? kept : FILE_ATTRIBUTE_NORMAL);
    }
    // Opened without following a link: only the folder the extraction made gets the values. The
    // Unix mode the archive holds for the folder comes last, over what the attributes gave; the
    // owner keeps full access.
    HANDLE h = qioCreateFileW(full.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
    if (h == INVALID_HANDLE_VALUE) continue;
    szSetExtractedTimes(handler, i, h);
    constexpr uint32_t kTypeBits = 0170000, kFolder = 0040000;
    const uint32_t mode = szItemMode(handler, i);
    if ((mode & kTypeBits) == kFolder && (mode & 0777)) {
      const DWORD bits = (mode & 0777) | 0700;
      if (SetFilePermissionsByHandle(h, bits)) gLastFolderModes.push_back({full.substr(l + 1), bits});
    }
    (void)qioCloseHandle(h);
  }
}

int szExtractItems(const WCHAR* archive, const WCHAR* target, int nameCount, const WCHAR* const* names,
                   int withPaths, const uint32_t* items) {
  gLastRefusals.clear();
  gLastFolderModes.clear();
  std::string utf8;
  if (!szUtf8Path(archive, utf8)) return SZ_E_FAIL;
  conClearBox(gyCmd1, 0, gyCmd1, gxLast, gAttrFrames);
  conPutText(gyCmd1, 0, "WORKING:   ", gAttrFrames);
  wcsncpy(gszSzArchivePath, archive, ARC_NAME_LIMIT);
  gszSzArchivePath[ARC_NAME_LIMIT] = 0;
  if (szLoadEngine() != 0) return 1;
  (void)szLoadCodecs();
  SZ_IN_FILE stream;
  if (!szInFileOpen(&stream, utf8.c_str())) {
    (void)szReleaseCodecs();
    return 1;
  }
  void* handler = szOpenWithAnyFormat(&stream, 0, gszArchivePassword, utf8.c_str(), nullptr);
  if (!handler) {
    szObjectRelease(&stream);
    (void)szReleaseCodecs();
    return 1;
  }
  SZ_EXTRACT_JOB* job = new (std::nothrow) SZ_EXTRACT_JOB;
  if (!job || !szExtractCbInit(job, handler, gszArchivePassword)) {
    delete job;
    szRelease(handler);
    szObjectRelease(&stream);
    (void)szReleaseCodecs();
    return SZ_E_FAIL;
  }
  job->nameCount = nameCount;
  job->names = names;
  job->target = target;
  job->withPaths = withPaths;
  job->indicesChosen = 0;
  job->firstError = 0;
  job->bannerShown = 0;
  job->output = nullptr;
  job->anyEncrypted = false;
  job->table[3] = szSlot(jobSetTotal);
  job->table[4] = szSlot(jobSetCompleted);
  job->table[5] = szSlot(jobGetStream);
  job->table[7] = szSlot(jobSetOperationResult);

  HRESULT extracted = SZ_S_OK;
  bool called = false;
  if (DWORD err = job->folder.open(target)) {
    refuse(job, target, kSzNoItem, err);
  } else {
    bool exact = true;
    for (int i = 0; i < nameCount; ++i)
      if (names[i] && wcspbrk(names[i], u"*?")) exact = false;
    uint32_t count = 0;
    std::vector<uint32_t> chosen;
    if (szInGetNumberOfItems(handler, &count) == SZ_S_OK && count > 0) {
      job->chosen.assign(count, false);
      // A name with its item's index takes that item when it holds the name; the other names
      // take every item of their name.
      std::vector<std::u16string> wanted;
      if (exact) {
        for (int i = 0; i < nameCount; ++i) {
          if (!names[i]) continue;
          const uint32_t item = items ? items[i] : kSzNoItem;
          std::u16string name = exactForm(names[i]);
          if (item < count && _wcsicmp(exactForm(itemPath(handler, item)).c_str(), name.c_str()) == 0)
            job->chosen[item] = true;
          else
            wanted.push_back(std::move(name));
        }
        std::sort(wanted.begin(), wanted.end(), lessNoCase);
      }
      for (uint32_t i = 0; i < count; ++i) {
        if (i % 256 == 0 && (job->progress.isCancelled() || kbdPoll(1) == 27)) {
          job->progress.cancelled = 1;
          uiRaiseAbort();
          break;
        }
        const std::u16string name = job->chosen[i] || (exact && wanted.empty()) ? u"" : itemPath(handler, i);
        if (!name.empty())
          job->chosen[i] = exact ? name.size() < 1025 &&
                                       std::binary_search(wanted.begin(), wanted.end(), exactForm(name), lessNoCase)
                                 : !arcNoMaskMatches(name.c_str(), nameCount, names);
        if (job->chosen[i]) {
          chosen.push_back(i);
          SZPROPVARIANT encrypted{};
          szInGetProperty(handler, i, kpidEncrypted, &encrypted);
          if (encrypted.vt == VT_BOOL && encrypted.boolVal) job->anyEncrypted = true;
        }
      }
      job->indicesChosen = 1;
      if (!chosen.empty() && !job->progress.cancelled) {
        called = true;
        extracted = szRunEngineCall(job->progress, 12, [&] {
          return szInExtract(handler, chosen.data(), uint32_t(chosen.size()), 0, job);
        });
      }
    } else {
      called = true;
      extracted = szRunEngineCall(job->progress, 12, [&] { return szInExtract(handler, nullptr, uint32_t(-1), 0, job); });
    }
  }
  endItem(job, kNoResult);  // an item the engine left without a result (a failed or cancelled call)
  szSetExtractedAttributes(handler, job);
  const bool cancelled = job->progress.cancelled != 0;
  const int32_t firstError = job->firstError;
  gLastRefusals = std::move(job->refusals);
  for (const SZREFUSAL& r : gLastRefusals) ErrorLog(ERRLOG_ENTRY, int(r.error), 'S', r.reason, r.path.c_str());
  szObjectRelease(static_cast<SZ_EXTRACT_CALLBACK*>(job));
  delete job;
  szRelease(handler);
  szObjectRelease(&stream);
  (void)szReleaseCodecs();
  if (cancelled) return 5;
  if (called && extracted != SZ_S_OK && firstError == 0) return 2;
  if (firstError == SZ_OPRES_WRONG_PASSWORD) return 3;
  if (firstError != 0) return 4;
  return 0;
}
