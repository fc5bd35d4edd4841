// The objects the program hands to the archive engine: streams, passwords and the open and
// extraction callbacks.
#include <algorithm>
#include <cstring>
#include <new>

#include "archive/szcom.h"
#include "fs/qio.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

// Gives the archive engine streams, password sources and callbacks as plain records that carry a
// table of function slots, and gives the program typed calls into the engine's own objects through
// the same kind of table. An init function fills the table and sets the count to 1; from then on
// the engine counts through slots 1 and 2, and the last release gives back what the record holds.
// Only streams made on the heap also delete their record. A caller may replace slots after the
// init, as the extraction job does to add its own behaviour.
bool operator==(const SZGUID& a, const SZGUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---- Strings and values ----

std::u16string szFromEngine(const char32_t* text) {
  // A null text gives an empty string, the same as an empty one.
  std::u16string out;
  for (; text && *text; ++text) {
    const char32_t c = *text;
    // One unit of the engine's text is a whole character, so one above 0xFFFF becomes two units
    // here: U+1F600 gives D83D DE00. A value above 0x10FFFF is dropped, with nothing put in its
    // place.
    if (c < 0x10000) {
      out += char16_t(c);
    } else if (c <= 0x10FFFF) {
      const SURROGATEPAIR pair = surrogatePair(c);
      out += pair.high;
      out += pair.low;
    }
  }
  return out;
}

// Joins each surrogate pair into one character, so D83D DE00 becomes U+1F600. A surrogate without
// its partner is passed on as a unit of its own, which szFromEngine turns back into the same unit.
// The text never grows, so the reserve is an upper bound.
std::u32string szToEngine(std::u16string_view text) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (isHighSurrogate(c) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      out += joinSurrogates(c, text[i + 1]);
      ++i;
    } else {
      out += char32_t(c);
    }
  }
  return out;
}

// Only a string value owns memory; numbers, flags and times lie in the record itself. Zeroing it
// afterwards leaves no stale pointer, so clearing the same value twice frees its string once.
HRESULT PropVariantClear(SZPROPVARIANT* value) {
  if (!value) return SZ_S_OK;
  if (value->vt == VT_BSTR) szFreeString(value->bstrVal);
  std::memset(value, 0, sizeof *value);
  return SZ_S_OK;
}

// The caller owns the result and frees it with delete[]. Null stands for a null text, a text the
// conversion refuses and a lack of memory alike.
WCHAR* szUtf8ToWide(const char* text) {
  if (!text) return nullptr;
  std::u16string wide;
  if (!utf8ToWideChecked(text, wide)) return nullptr;
  WCHAR* out = new (std::nothrow) WCHAR[wide.size() + 1];
  if (!out) return nullptr;
  std::memcpy(out, wide.c_str(), (wide.size() + 1) * sizeof(WCHAR));
  return out;
}

namespace {

// Null means an empty text as well as no memory, so a caller that must tell them apart tests the
// text first, as szPasswordInit does.
WCHAR* copyText(const WCHAR* text) {
  if (!text || !*text) return nullptr;
  const size_t n = wcslen(text) + 1;
  WCHAR* out = new (std::nothrow) WCHAR[n];
  if (out) std::memcpy(out, text, n * sizeof(WCHAR));
  return out;
}

template <class T>
uint32_t addRef(T* self) {
  return uint32_t(++self->refs);
}

// Makes a table of the slots: QueryInterface, AddRef, Release, then the interface's methods.
SZSLOT* makeTable(std::initializer_list<SZSLOT> slots) {
  // The array belongs to the object that gets it and is deleted by lastRelease, so a static table
  // must not be given to an object released that way.
  SZSLOT* table = new (std::nothrow) SZSLOT[slots.size()]();
  if (!table) return nullptr;
  size_t i = 0;
  // The place in the list is the slot number the engine calls by: with three common slots first, a
  // stream's read lands in slot 3 and its seek in slot 4. Reordering a list would make the engine
  // call the wrong function.
  for (SZSLOT s : slots) table[i++] = s;
  return table;
}

// The common end of an object with a table of its own.
template <class T>
bool lastRelease(T* self) {
  // The decrement and the test are one expression, so only the call that brings the count to 0
  // goes on to free anything.
  if (--self->refs != 0) return false;
  delete[] self->table;
  // The null also marks the object as ended: the callbacks' releases test a member's table before
  // they release that member.
  self->table = nullptr;
  return true;
}

HRESULT noInterface(void** out) {
  if (out) *out = nullptr;
  return SZ_E_NOINTERFACE;
}

// A QueryInterface's answer: `part` (the object or a member object), counted.
template <class T>
HRESULT handOut(T* part, void** out) {
  *out = part;
  // The reference is counted on the part alone, not on the record it is a member of. The owner's
  // storage must therefore outlast every reference the engine holds to a password or volume part.
  addRef(part);
  return SZ_S_OK;
}

// The QueryInterface of an object that answers no interface, and of one that answers `kIid` with
// itself.
template <class T>
HRESULT answersNone(T*, const SZGUID*, void** out) {
  return noInterface(out);
}
template <class T, const SZGUID& kIid>
HRESULT answersItself(T* self, const SZGUID* iid, void** out) {
  // Just the one identifier is answered; a request for any other, IUnknown included, gets a null
  // pointer and SZ_E_NOINTERFACE.
  return *iid == kIid ? handOut(self, out) : noInterface(out);
}

// The release of a stream over a file handle (closed with the last reference) and of a stream
// over memory (its cursor freed with it).
template <class T>
uint32_t fileRelease(T* self) {
  // The record itself is not freed here, because it may be a local variable, as the archive stream
  // in szExtractItems is. Streams made on the heap wrap this function and delete themselves when
  // it returns 0.
  if (!lastRelease(self)) return uint32_t(self->refs);
  (void)qioCloseHandle(self->file);
  self->file = INVALID_HANDLE_VALUE;
  return 0;
}
template <class T>
uint32_t memRelease(T* self) {
  if (!lastRelease(self)) return uint32_t(self->refs);
  // The buffer stays the caller's; only the cursor was allocated by memInit.
  delete self->cursor;
  self->cursor = nullptr;
  return 0;
}

// The constructors' common part: a table of the slots over an open handle (1, or 0 with the
// handle closed), or over a caller's buffer (1 or 0).
template <class T>
int fileInit(T* object, HANDLE h, std::initializer_list<SZSLOT> slots) {
  // The handle passes to this function at once: after a 0 it is already closed, and the caller
  // must not close it again.
  object->table = makeTable(slots);
  if (!object->table) {
    (void)qioCloseHandle(h);
    return 0;
  }
  object->refs = 1;
  object->file = h;
  return 1;
}
template <class T>
int memInit(T* object, BYTE* buffer, uint32_t limit, std::initializer_list<SZSLOT> slots) {
  object->cursor = new (std::nothrow) SZ_MEMCURSOR{buffer, 0, limit};
  object->table = makeTable(slots);
  // Both allocations are tested together, since deleting a null pointer does nothing and whichever
  // one succeeded is freed.
  if (!object->cursor || !object->table) {
    delete object->cursor;
    delete[] object->table;
    object->table = nullptr;
    return 0;
  }
  object->refs = 1;
  return 1;
}

// ---- File streams (a Windows handle through the qio layer) ----

HRESULT fileRead(HANDLE h, void* data, uint32_t size, uint32_t* processed) {
  // At the end of the file ReadFile succeeds with 0 bytes, so the end shows as SZ_S_OK with
  // nothing processed, not as an error.
  DWORD got = 0;
  const BOOL ok = ReadFile(h, data, size, &got, nullptr);
  if (processed) *processed = got;
  return ok ? SZ_S_OK : SZ_E_FAIL;
}

HRESULT fileSeek(HANDLE h, int64_t offset, uint32_t origin, uint64_t* newPosition) {
  // Origins 0, 1 and 2 have the same values as FILE_BEGIN, FILE_CURRENT and FILE_END, so a valid
  // one is handed on unchanged.
  if (origin > 2) return SZ_E_FAIL;
  LARGE_INTEGER distance, at;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(h, distance, &at, origin)) return SZ_E_FAIL;
  if (newPosition) *newPosition = uint64_t(at.QuadPart);
  return SZ_S_OK;
}

HRESULT szInFileRead(SZ_IN_FILE* self, void* data, uint32_t size, uint32_t* processed) {
  return fileRead(self->file, data, size, processed);
}
HRESULT szInFileSeek(SZ_IN_FILE* self, int64_t offset, uint32_t origin, uint64_t* newPosition) {
  return fileSeek(self->file, offset, origin, newPosition);
}

HRESULT szOutFileWrite(SZ_OUT_FILE* self, const void* data, uint32_t size, uint32_t* processed) {
  DWORD put = 0;
  const BOOL ok = qioWriteFile(self->file, data, size, &put);
  if (processed) *processed = put;
  // A write of part of the data is a success, and the engine learns from the processed count how
  // much is left. A write that reports success yet takes nothing is a failure, or the engine could
  // ask again without end.
  if (size == 0 || (ok && put != 0)) return SZ_S_OK;
  DWORD none = 0;
  // Only the first error is kept, since later ones are often its consequences; endItem reads it to
  // give the item's refusal its real cause. A successful call that took 0 of 4096 bytes leaves no
  // system error to read, so it is recorded as a full disk.
  self->error.compare_exchange_strong(none, ok ? DWORD(ERROR_DISK_FULL) : GetLastError());
  return SZ_E_FAIL;
}
HRESULT szOutFileSeek(SZ_OUT_FILE* self, int64_t offset, uint32_t origin, uint64_t* newPosition) {
  return fileSeek(self->file, offset, origin, newPosition);
}
HRESULT szOutFileSetSize(SZ_OUT_FILE* self, uint64_t size) {
  LARGE_INTEGER at, to;
  at.QuadPart = 0;
  // A move by 0 from the current place only reads the position, which is put back once the size is
  // set.
  if (!SetFilePointerEx(self->file, at, &at, FILE_CURRENT)) return SZ_E_FAIL;
  to.QuadPart = int64_t(size);
  // The end of the file is set at the file pointer, so the pointer has to move to the new size
  // first.
  if (!SetFilePointerEx(self->file, to, nullptr, FILE_BEGIN) || !qioSetEndOfFile(self->file)) return SZ_E_FAIL;
  return SetFilePointerEx(self->file, at, nullptr, FILE_BEGIN) ? SZ_S_OK : SZ_E_FAIL;
}

// ---- Memory streams ----

// The memory streams' seek: a signed 32-bit offset within 0..limit, else the position stays
// and the new position is -1.
HRESULT memSeek(SZ_MEMCURSOR* c, int64_t offset64, uint32_t origin, uint64_t* newPosition) {
  // Just the low 32 bits count, taken as signed: an offset of 0x100000000 acts as 0.
  const int64_t offset = int32_t(offset64);
  const int64_t limit = c->limit;
  // Stays -1 unless one of the three origins accepts the offset.
  int64_t to = -1;
  if (origin == 0 && offset >= 0 && offset <= limit) to = offset;
  // The sum is made in 64 bits, so a large position plus a large offset cannot wrap round into the
  // valid range.
  if (origin == 1 && int64_t(c->position) + offset >= 0 && int64_t(c->position) + offset <= limit)
    to = c->position + offset;
  // From the end only zero or backward offsets are taken: with a limit of 100, -10 gives 90 and +1
  // is refused.
  if (origin == 2 && offset <= 0 && -offset <= limit) to = limit + offset;
  if (to >= 0) c->position = uint32_t(to);
  if (newPosition) *newPosition = to >= 0 ? uint64_t(to) : ~uint64_t(0);
  // A refused seek returns success too, so a caller learns of it only from the new position.
  return SZ_S_OK;
}


// ---- Passwords ----

uint32_t szPasswordRelease(SZ_PASSWORD* self) {
  // Ends the text copied by szPasswordInit but not the record, which is a member of a callback or
  // the caller's own.
  if (!lastRelease(self)) return uint32_t(self->refs);
  if (self->password) {
    std::memset(self->password, 0, wcslen(self->password) * sizeof(WCHAR));
    delete[] self->password;
  }
  self->password = nullptr;
  return 0;
}

// The counts are constants that never reach 0: the table is static, the password is borrowed and
// the record belongs to the caller, so a release has nothing to free.
uint32_t szUpdatePasswordAddRef(SZ_UPDATE_PASSWORD*) { return 2; }
uint32_t szUpdatePasswordRelease(SZ_UPDATE_PASSWORD*) { return 1; }

// ---- Open callbacks ----

uint32_t szVolumeCbRelease(SZ_OPEN_VOLUME_CALLBACK* self) {
  if (!lastRelease(self)) return uint32_t(self->refs);
  delete[] self->path;
  self->path = nullptr;
  return 0;
}

HRESULT szOpenCbQueryInterface(SZ_OPEN_CALLBACK* self, const SZGUID* iid, void** out) {
  // The password and volume interfaces are separate member objects with their own tables and
  // counts, so the engine gets a pointer to the member, not to this callback.
  if (*iid == IID_SZ_ICryptoGetTextPassword) return handOut(&self->password, out);
  if (*iid == IID_SZ_IArchiveOpenVolumeCallback) return handOut(&self->volume, out);
  return noInterface(out);
}
uint32_t szOpenCbRelease(SZ_OPEN_CALLBACK* self) {
  if (!lastRelease(self)) return uint32_t(self->refs);
  // This drops the reference the init gave each part. If the engine still holds the password, its
  // count goes from 2 to 1 and the text lasts until the engine's own release.
  if (self->password.table) szPasswordRelease(&self->password);
  if (self->volume.table) szVolumeCbRelease(&self->volume);
  return 0;
}
// The totals are ignored; success is what tells the engine to go on.
HRESULT szOpenCbSetTotal(SZ_OPEN_CALLBACK*, const uint64_t*, const uint64_t*) { return SZ_S_OK; }
HRESULT szOpenCbSetCompleted(SZ_OPEN_CALLBACK*, const uint64_t*, const uint64_t*) { return SZ_S_OK; }

// ---- The default extraction callback ----

// An output stream that takes everything and keeps nothing (a static object never counted).
uint32_t discardAddRef(void*) { return 2; }
uint32_t discardRelease(void*) { return 1; }
HRESULT discardWrite(void*, const void*, uint32_t size, uint32_t* processed) {
  // The whole size is reported as taken, so the engine never sees a short write and decodes the
  // item to its end.
  if (processed) *processed = size;
  return SZ_S_OK;
}
SZSLOT kDiscardTable[] = {szSlot(answersNone<void>), szSlot(discardAddRef), szSlot(discardRelease),
                          szSlot(discardWrite)};
// One object serves every extraction, because it keeps no state and its count is fixed.
SZENGINEOBJECT gDiscardStream = {kDiscardTable};

HRESULT szExtractCbQueryInterface(SZ_EXTRACT_CALLBACK* self, const SZGUID* iid, void** out) {
  return *iid == IID_SZ_ICryptoGetTextPassword ? handOut(&self->password, out) : noInterface(out);
}
uint32_t szExtractCbRelease(SZ_EXTRACT_CALLBACK* self) {
  if (!lastRelease(self)) return uint32_t(self->refs);
  if (self->password.table) szPasswordRelease(&self->password);
  return 0;
}
HRESULT szExtractCbSetTotal(SZ_EXTRACT_CALLBACK*, uint64_t) { return SZ_S_OK; }
HRESULT szExtractCbSetCompleted(SZ_EXTRACT_CALLBACK*, const uint64_t*) { return SZ_S_OK; }
// The ask mode is not looked at: whatever the engine asks for gets the discarding stream. The
// extraction job puts its own function in this slot.
HRESULT szExtractCbGetStream(SZ_EXTRACT_CALLBACK* self, uint32_t index, void** stream, int32_t) {
  self->currentIndex = int32_t(index);
  SZPROPVARIANT path{};
  szInGetProperty(self->inArchive, index, kpidPath, &path);
  PropVariantClear(&path);
  *stream = &gDiscardStream;
  return SZ_S_OK;
}
// The extraction job replaces slots 3, 4, 5 and 7, so this one, slot 6, serves it as well.
HRESULT szExtractCbPrepareOperation(SZ_EXTRACT_CALLBACK*, int32_t) { return SZ_S_OK; }
HRESULT szExtractCbSetOperationResult(SZ_EXTRACT_CALLBACK*, int32_t) { return SZ_S_OK; }

// ---- Handle input streams (a static table) ----

HRESULT szHandleInQueryInterface(SZ_HANDLE_INSTREAM* self, const SZGUID* iid, void** out) {
  // These interfaces extend one another in this order, so the one table answers for all three.
  const bool known = *iid == IID_SZ_IUnknown || *iid == IID_SZ_ISequentialInStream || *iid == IID_SZ_IInStream;
  return known ? handOut(self, out) : noInterface(out);
}
uint32_t szHandleInRelease(SZ_HANDLE_INSTREAM* self) {
  // The count is copied first because the record is gone after the delete and could not be read
  // for the return value.
  const int32_t left = --self->refs;
  if (left != 0) return uint32_t(left);
  (void)qioCloseHandle(self->handle);
  delete self;
  return 0;
}
HRESULT szHandleInRead(SZ_HANDLE_INSTREAM* self, void* data, uint32_t size, uint32_t* processed) {
  return fileRead(self->handle, data, size, processed);
}
HRESULT szHandleInSeek(SZ_HANDLE_INSTREAM* self, int64_t offset, uint32_t origin, uint64_t* newPosition) {
  return fileSeek(self->handle, offset, origin, newPosition);
}
// Shared by all handle streams and never freed, which is why their release does not go through
// lastRelease.
SZSLOT kHandleInTable[] = {szSlot(szHandleInQueryInterface), szSlot(addRef<SZ_HANDLE_INSTREAM>), szSlot(szHandleInRelease),
                           szSlot(szHandleInRead), szSlot(szHandleInSeek)};

SZSLOT kUpdatePasswordTable[] = {szSlot(answersNone<SZ_UPDATE_PASSWORD>), szSlot(szUpdatePasswordAddRef),
                                 szSlot(szUpdatePasswordRelease), szSlot(szUpdatePasswordCryptoGetTextPassword2)};

}  // namespace

// ---- Methods with outside callers ----

HRESULT szInMemRead(SZ_IN_MEM* self, void* data, uint32_t size, uint32_t* processed) {
  SZ_MEMCURSOR* c = self->cursor;
  // The test before the subtraction keeps it from wrapping below 0. With a limit of 100 and a
  // position of 90, a read of 64 gives 10 bytes, and the next gives 0 with success, which is the
  // end of the stream.
  const uint32_t n = c->position < c->limit ? std::min(size, c->limit - c->position) : 0;
  if (n) std::memcpy(data, c->buffer + c->position, n);
  c->position += n;
  if (processed) *processed = n;
  return SZ_S_OK;
}
HRESULT szInMemSeek(SZ_IN_MEM* self, int64_t offset, uint32_t origin, uint64_t* newPosition) {
  return memSeek(self->cursor, offset, origin, newPosition);
}
HRESULT szOutMemWrite(SZ_OUT_MEM* self, const void* data, uint32_t size, uint32_t* processed) {
  SZ_MEMCURSOR* c = self->cursor;
  const uint32_t n = c->position < c->limit ? std::min(size, c->limit - c->position) : 0;
  if (n) std::memcpy(c->buffer + c->position, data, n);
  c->position += n;
  if (processed) *processed = n;
  // A write that fits only in part succeeds with the smaller count; failure comes when there was
  // something to write and no room at all.
  return size > 0 && n == 0 ? SZ_E_FAIL : SZ_S_OK;
}
HRESULT szOutMemSeek(SZ_OUT_MEM* self, int64_t offset, uint32_t origin, uint64_t* newPosition) {
  return memSeek(self->cursor, offset, origin, newPosition);
}
// The buffer is the caller's and of fixed size, so any change of size is refused.
HRESULT szOutMemSetSize(SZ_OUT_MEM*, uint64_t) { return SZ_E_FAIL; }

HRESULT szPasswordCryptoGetTextPassword(SZ_PASSWORD* self, SZBSTR* password) {
  // Noted before the password is looked at, so it is set even when there is none to give.
  self->asked = 1;
  // Without a password the output is left as it was and the call still succeeds.
  if (self->password && password) *password = szAllocString(self->password);
  return SZ_S_OK;
}

HRESULT szUpdatePasswordCryptoGetTextPassword2(SZ_UPDATE_PASSWORD* self, int32_t* defined, SZBSTR* password) {
  // A null and an empty password both count as not defined.
  const bool has = self->password && *self->password;
  if (defined) *defined = has ? 1 : 0;
  if (!password) return SZ_S_OK;
  *password = szAllocString(has ? self->password : u"");
  return *password ? SZ_S_OK : SZ_E_OUTOFMEMORY;
}

// For a path of d/a.7z.001, kpidPath gives all of it and kpidName gives a.7z.001. Without a
// separator the search result plus 1 wraps to 0, so nothing is cut. Other properties leave the
// value untouched and still succeed.
HRESULT szVolumeCbGetProperty(SZ_OPEN_VOLUME_CALLBACK* self, PROPID id, SZPROPVARIANT* value) {
  if ((id == kpidPath || id == kpidName) && self->path && value) {
    std::u16string wide;
    if (!utf8ToWideChecked(self->path, wide)) wide.clear();
    // The name is the file's own, without its folders (a split archive names its item by it).
    if (id == kpidName) wide.erase(0, std::min(wide.size(), wide.find_last_of(u"\\/") + 1));
    PropVariantClear(value);
    value->bstrVal = szAllocString(wide);
    // The type is set only once the string exists; otherwise the value stays empty after the
    // clear, never a string type over a null pointer.
    if (value->bstrVal) value->vt = VT_BSTR;
  }
  return SZ_S_OK;
}

HRESULT szVolumeCbGetStream(SZ_OPEN_VOLUME_CALLBACK* self, const char32_t* name, void** stream) {
  *stream = nullptr;
  std::string utf8;
  if (!wideToUtf8Checked(szFromEngine(name), utf8)) return SZ_E_FAIL;
  // A bare name is looked for beside the first volume: with a path of d/a.7z.001, a.7z.002 becomes
  // d/a.7z.002. A name that already holds a separator is used as it is.
  if (self->path && utf8.find_first_of("\\/") == std::string::npos) {
    const std::string_view path = self->path;
    const size_t cut = path.find_last_of("\\/");
    if (cut != std::string_view::npos) utf8.insert(0, path.substr(0, cut + 1));
  }
  SZ_IN_FILE* in = new (std::nothrow) SZ_IN_FILE;
  // SZ_S_FALSE tells the engine there is no such volume, which differs from the failure given for
  // a name that cannot be converted.
  if (!in) return SZ_S_FALSE;
  if (!szInFileOpen(in, utf8.c_str())) {
    delete in;
    return SZ_S_FALSE;
  }
  // The volume stream is the engine's for good: its record goes with its last release.
  in->table[2] = szSlot(+[](SZ_IN_FILE* s) -> uint32_t {
    // fileRelease closes the handle and frees the table but leaves the record, so the delete must
    // come after it and the count must be held in a local.
    const uint32_t left = fileRelease(s);
    if (left == 0) delete s;
    return left;
  });
  *stream = in;
  return SZ_S_OK;
}

// ---- Constructors ----

int szInFileOpen(SZ_IN_FILE* object, const char* path) {
  WCHAR* wide = szUtf8ToWide(path);
  if (!wide) return 0;
  // Shared for writing too, so an archive that another program holds open for writing can still be
  // read.
  HANDLE h = qioCreateFileW(wide, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0);
  delete[] wide;
  if (h == INVALID_HANDLE_VALUE) return 0;
  // On success the caller holds the one reference; after a 0 there is nothing to release, only the
  // record's own storage to give up.
  return fileInit(object, h,
                  {szSlot(answersItself<SZ_IN_FILE, IID_SZ_IInStream>), szSlot(addRef<SZ_IN_FILE>),
                   szSlot(fileRelease<SZ_IN_FILE>), szSlot(szInFileRead), szSlot(szInFileSeek)});
}

int szInMemInit(SZ_IN_MEM* object, const void* buffer, uint32_t length) {
  // The const is dropped only because both memory streams share one cursor type; this table has no
  // write slot, so the buffer is never changed through it.
  return memInit(object, static_cast<BYTE*>(const_cast<void*>(buffer)), length,
                 {szSlot(answersItself<SZ_IN_MEM, IID_SZ_IInStream>), szSlot(addRef<SZ_IN_MEM>),
                  szSlot(memRelease<SZ_IN_MEM>), szSlot(szInMemRead), szSlot(szInMemSeek)});
}

int szOutFileOpen(SZ_OUT_FILE* object, const WCHAR* path) {
  // An existing file of that name is emptied at this point, even if the init that follows fails.
  HANDLE h = qioCreateFileW(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, 0);
  if (h == INVALID_HANDLE_VALUE) return 0;
  object->error = 0;
  return fileInit(object, h,
                  {szSlot(answersItself<SZ_OUT_FILE, IID_SZ_IOutStream>), szSlot(addRef<SZ_OUT_FILE>),
                   szSlot(fileRelease<SZ_OUT_FILE>), szSlot(szOutFileWrite), szSlot(szOutFileSeek),
                   szSlot(szOutFileSetSize)});
}

// Unlike fileInit, a null result leaves the handle open and with the caller, which must close it,
// as jobGetStream does. The stream deletes itself at its last release, so whoever needs its error
// afterwards must hold a reference of their own.
SZ_OUT_FILE* szOutFileNewOver(HANDLE file) {
  SZ_OUT_FILE* s = new (std::nothrow) SZ_OUT_FILE;
  if (!s) return nullptr;
  s->table = makeTable({szSlot(answersItself<SZ_OUT_FILE, IID_SZ_IOutStream>), szSlot(addRef<SZ_OUT_FILE>),
                           szSlot(+[](SZ_OUT_FILE* self) -> uint32_t {
                             const uint32_t left = fileRelease(self);
                             if (left == 0) delete self;
                             return left;
                           }),
                           szSlot(szOutFileWrite), szSlot(szOutFileSeek), szSlot(szOutFileSetSize)});
  if (!s->table) {
    delete s;
    return nullptr;
  }
  s->refs = 1;
  s->file = file;
  s->error = 0;
  return s;
}

int szOutMemInit(SZ_OUT_MEM* object, void* buffer, uint32_t capacity) {
  // The capacity becomes the cursor's limit, which bounds both writes and seeks.
  return memInit(object, static_cast<BYTE*>(buffer), capacity,
                 {szSlot(answersNone<SZ_OUT_MEM>), szSlot(addRef<SZ_OUT_MEM>), szSlot(memRelease<SZ_OUT_MEM>),
                  szSlot(szOutMemWrite), szSlot(szOutMemSeek), szSlot(szOutMemSetSize)});
}

int szPasswordInit(SZ_PASSWORD* object, const WCHAR* password) {
  object->password = nullptr;
  object->asked = 0;
  // A null or empty password is stored as null and is no error. As emptiness is ruled out first, a
  // null copy here can only mean no memory.
  if (password && *password && !(object->password = copyText(password))) return 0;
  object->table = makeTable({szSlot(answersNone<SZ_PASSWORD>), szSlot(addRef<SZ_PASSWORD>), szSlot(szPasswordRelease),
                             szSlot(szPasswordCryptoGetTextPassword)});
  if (!object->table) {
    delete[] object->password;
    object->password = nullptr;
    return 0;
  }
  object->refs = 1;
  return 1;
}

int szOpenCbInit(SZ_OPEN_CALLBACK* object, const WCHAR* password, const char* path) {
  // Set before anything can fail, so a failed init never leaves an undefined table pointer behind.
  object->table = nullptr;
  if (!szPasswordInit(&object->password, password)) return 0;
  object->volume.path = nullptr;
  // The path may be null: the volume part then answers no path or name, and opens volume names
  // just as the engine gives them.
  if (path) {
    const size_t n = std::strlen(path) + 1;
    object->volume.path = new (std::nothrow) char[n];
    if (object->volume.path) std::memcpy(object->volume.path, path, n);
  }
  object->volume.table = makeTable({szSlot(answersNone<SZ_OPEN_VOLUME_CALLBACK>),
                                    szSlot(addRef<SZ_OPEN_VOLUME_CALLBACK>), szSlot(szVolumeCbRelease),
                                    szSlot(szVolumeCbGetProperty), szSlot(szVolumeCbGetStream)});
  object->table = makeTable({szSlot(szOpenCbQueryInterface), szSlot(addRef<SZ_OPEN_CALLBACK>), szSlot(szOpenCbRelease),
                             szSlot(szOpenCbSetTotal), szSlot(szOpenCbSetCompleted)});
  // All the allocations are judged here at once. The password part is already complete with a
  // count of 1, so it is ended through its own release, while the others are deleted directly.
  if ((path && !object->volume.path) || !object->volume.table || !object->table) {
    delete[] object->volume.path;
    delete[] object->volume.table;
    delete[] object->table;
    object->volume.table = object->table = nullptr;
    szPasswordRelease(&object->password);
    return 0;
  }
  object->volume.refs = 1;
  object->refs = 1;
  return 1;
}

int szExtractCbInit(SZ_EXTRACT_CALLBACK* object, void* inArchive, const WCHAR* password) {
  object->table = nullptr;
  if (!szPasswordInit(&object->password, password)) return 0;
  // Each callback gets a table of its own, so szExtractItems can put its functions into the slots
  // without changing any other callback.
  object->table = makeTable({szSlot(szExtractCbQueryInterface), szSlot(addRef<SZ_EXTRACT_CALLBACK>),
                             szSlot(szExtractCbRelease), szSlot(szExtractCbSetTotal), szSlot(szExtractCbSetCompleted),
                             szSlot(szExtractCbGetStream), szSlot(szExtractCbPrepareOperation),
                             szSlot(szExtractCbSetOperationResult)});
  if (!object->table) {
    szPasswordRelease(&object->password);
    return 0;
  }
  object->refs = 1;
  // The archive is borrowed without a reference, so it must outlast the callback; szExtractItems
  // releases the callback first and the archive handler after it.
  object->inArchive = inArchive;
  // -1 means that no item has been asked for yet.
  object->currentIndex = -1;
  return 1;
}

SZ_HANDLE_INSTREAM* szHandleInStreamNew(HANDLE handle) {
  SZ_HANDLE_INSTREAM* s = new (std::nothrow) SZ_HANDLE_INSTREAM;
  // The handle is still the caller's after a null; once the stream exists, its last release closes
  // it.
  if (!s) return nullptr;
  s->table = kHandleInTable;
  s->refs = 1;
  s->handle = handle;
  return s;
}

void szUpdatePasswordInit(SZ_UPDATE_PASSWORD* object, const WCHAR* password) {
  object->table = kUpdatePasswordTable;
  object->refs = 1;
  // The text is not copied, so the caller's string must stay alive and unchanged as long as the
  // engine may ask for it.
  object->password = password && *password ? password : nullptr;
}

// ---- Calls into engine objects ----

// Each call goes through the object's interface table, whose entries take their object by its own
// type (the engine's, or ours above with their typed `self`), as every caller of such a table does.
// The undefined-behaviour check of function types would stop the call into one of our own objects,
// so it is off for these calls alone.
#if defined(__clang__)
#define QDR_INTERFACE_CALL __attribute__((no_sanitize("function")))
#else
#define QDR_INTERFACE_CALL
#endif

QDR_INTERFACE_CALL uint32_t szRelease(void* object) {
  // Slot 2 is Release in every table. The object is read without a test, so it must not be null
  // here or in the calls below.
  return reinterpret_cast<uint32_t (*)(void*)>(static_cast<SZENGINEOBJECT*>(object)->table[2])(object);
}
QDR_INTERFACE_CALL HRESULT szQueryInterface(void* object, const SZGUID& iid, void** out) {
  return reinterpret_cast<HRESULT (*)(void*, const SZGUID*, void**)>(static_cast<SZENGINEOBJECT*>(object)->table[0])(
      object, &iid, out);
}
// Slot numbers have meaning only within one interface. Slot 3 is used by four of these calls with
// different signatures, so each needs a pointer to its own interface; another one would run a
// different function with the wrong arguments.
QDR_INTERFACE_CALL HRESULT szInOpen(void* archive, void* stream, const uint64_t* maxCheckStart, void* openCallback) {
  return reinterpret_cast<HRESULT (*)(void*, void*, const uint64_t*, void*)>(
      static_cast<SZENGINEOBJECT*>(archive)->table[3])(archive, stream, maxCheckStart, openCallback);
}
QDR_INTERFACE_CALL HRESULT szInGetNumberOfItems(void* archive, uint32_t* count) {
  return reinterpret_cast<HRESULT (*)(void*, uint32_t*)>(static_cast<SZENGINEOBJECT*>(archive)->table[5])(archive,
                                                                                                          count);
}
// A string that comes back belongs to the caller, who frees it with PropVariantClear.
QDR_INTERFACE_CALL HRESULT szInGetProperty(void* archive, uint32_t index, PROPID id, SZPROPVARIANT* value) {
  return reinterpret_cast<HRESULT (*)(void*, uint32_t, PROPID, SZPROPVARIANT*)>(
      static_cast<SZENGINEOBJECT*>(archive)->table[6])(archive, index, id, value);
}
// Null indices with a count of uint32_t(-1) ask for every item, as szExtractItems does when it
// cannot list them. The callback is called from within this call, so it must stay valid until the
// call returns.
QDR_INTERFACE_CALL HRESULT szInExtract(void* archive, const uint32_t* indices, uint32_t count, int32_t testMode,
                                       void* callback) {
  return reinterpret_cast<HRESULT (*)(void*, const uint32_t*, uint32_t, int32_t, void*)>(
      static_cast<SZENGINEOBJECT*>(archive)->table[7])(archive, indices, count, testMode, callback);
}
QDR_INTERFACE_CALL HRESULT szInGetItemStream(void* getter, uint32_t index, void** stream) {
  return reinterpret_cast<HRESULT (*)(void*, uint32_t, void**)>(static_cast<SZENGINEOBJECT*>(getter)->table[3])(
      getter, index, stream);
}
QDR_INTERFACE_CALL HRESULT szOutUpdateItems(void* archive, void* outStream, uint32_t count, void* callback) {
  return reinterpret_cast<HRESULT (*)(void*, void*, uint32_t, void*)>(
      static_cast<SZENGINEOBJECT*>(archive)->table[3])(archive, outStream, count, callback);
}
// The names and values run in parallel, so both arrays must hold at least `count` entries.
QDR_INTERFACE_CALL HRESULT szSetProperties(void* setter, const char32_t* const* names, const SZPROPVARIANT* values,
                                           uint32_t count) {
  return reinterpret_cast<HRESULT (*)(void*, const char32_t* const*, const SZPROPVARIANT*, uint32_t)>(
      static_cast<SZENGINEOBJECT*>(setter)->table[3])(setter, names, values, count);
}
