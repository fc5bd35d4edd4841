// The boundary of the archive engine (the 7-Zip engine library, loaded at run time): its
// interface ids, result codes, property values and strings, and the object records the program
// hands to it.
//
// The engine speaks COM-style interfaces: an interface pointer points to a record whose first
// member is a table of operations in the interface's slot order (QueryInterface, AddRef, Release,
// then the interface's methods); the engine calls them with the record as first argument. The
// engine the program binds keeps the Windows slot order (its module property "interface type" is
// 0: no virtual destructor in the table); its wchar_t has 4 bytes, and every engine string (BSTRs,
// the names it passes) holds UTF-16 units, one in each 4-byte character: its own conversions
// from and to UTF-8 make and read surrogate pairs, and the 7z format and its password keys take
// each character as 16 bits. The strings are converted at this boundary.
//
// Threads: the engine may call the objects from its own threads (the multi-threaded coders), so
// reference counts are atomic and the objects' methods never draw or read keys: they report
// through atomics that the command thread reads.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/wintypes.h"

constexpr HRESULT SZ_S_OK = 0;
constexpr HRESULT SZ_S_FALSE = 1;
constexpr HRESULT SZ_E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT SZ_E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT SZ_E_ABORT = static_cast<HRESULT>(0x80004004);
constexpr HRESULT SZ_E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT SZ_E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000E);

struct SZGUID {
  uint32_t data1;
  uint16_t data2, data3;
  uint8_t data4[8];
};
bool operator==(const SZGUID& a, const SZGUID& b);

// The engine's interface ids {23170F69-40C1-278A-0000-00gg00ii0000}.
constexpr SZGUID szInterfaceId(uint8_t group, uint8_t id) {
  return {0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, id, 0, 0}};
}
constexpr SZGUID IID_SZ_IUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr SZGUID IID_SZ_ISequentialInStream = szInterfaceId(0x03, 0x01);
constexpr SZGUID IID_SZ_ISequentialOutStream = szInterfaceId(0x03, 0x02);
constexpr SZGUID IID_SZ_IInStream = szInterfaceId(0x03, 0x03);
constexpr SZGUID IID_SZ_IOutStream = szInterfaceId(0x03, 0x04);
constexpr SZGUID IID_SZ_ICompressCodecsInfo = szInterfaceId(0x04, 0x60);
constexpr SZGUID IID_SZ_ICryptoGetTextPassword = szInterfaceId(0x05, 0x10);
constexpr SZGUID IID_SZ_ICryptoGetTextPassword2 = szInterfaceId(0x05, 0x11);
constexpr SZGUID IID_SZ_ISetProperties = szInterfaceId(0x06, 0x03);
constexpr SZGUID IID_SZ_IArchiveOpenCallback = szInterfaceId(0x06, 0x10);
constexpr SZGUID IID_SZ_IArchiveExtractCallback = szInterfaceId(0x06, 0x20);
constexpr SZGUID IID_SZ_IArchiveOpenVolumeCallback = szInterfaceId(0x06, 0x30);
constexpr SZGUID IID_SZ_IInArchiveGetStream = szInterfaceId(0x06, 0x40);
constexpr SZGUID IID_SZ_IInArchive = szInterfaceId(0x06, 0x60);
constexpr SZGUID IID_SZ_IArchiveUpdateCallback = szInterfaceId(0x06, 0x80);
constexpr SZGUID IID_SZ_IOutArchive = szInterfaceId(0x06, 0xA0);
// The class id of the archive handler of an engine format id.
constexpr SZGUID szHandlerClassId(uint8_t format) {
  return {0x23170F69, 0x40C1, 0x278A, {0x10, 0x00, 0x00, 0x01, 0x10, format, 0, 0}};
}

// Property ids.
using PROPID = uint32_t;
constexpr PROPID kpidPath = 3, kpidName = 4, kpidIsDir = 6, kpidSize = 7, kpidPackSize = 8, kpidAttrib = 9,
                 kpidCTime = 10, kpidATime = 11, kpidMTime = 12, kpidEncrypted = 15, kpidIsAnti = 21,
                 kpidPosixAttrib = 53, kpidSymLink = 54, kpidHardLink = 90;
// An attribute value (kpidAttrib) with this bit set holds the Unix mode, file type included, in
// its high 16 bits.
constexpr uint32_t SZ_ATTRIB_UNIX_EXTENSION = 0x8000;

// Value kinds.
constexpr uint16_t VT_EMPTY = 0, VT_BSTR = 8, VT_BOOL = 11, VT_UI2 = 18, VT_UI4 = 19, VT_UI8 = 21,
                   VT_FILETIME = 64;
constexpr int16_t VARIANT_TRUE = -1;
// The engine's mark of a time of MS-DOS precision in `wReserved1`.
constexpr uint16_t SZ_PREC_DOS = 2;

// An engine string: UTF-32 data behind a byte-length prefix, made and freed by the engine's own
// allocator.
using SZBSTR = char32_t*;

struct SZPROPVARIANT {
  uint16_t vt;
  uint16_t wReserved1, wReserved2, wReserved3;
  union {
    int16_t boolVal;
    uint16_t uiVal;
    uint32_t ulVal;
    uint64_t uhVal;
    FILETIME filetime;
    SZBSTR bstrVal;
  };
};
static_assert(sizeof(SZPROPVARIANT) == 16);

// Engine strings, through the loaded engine's allocator (null without an engine): each UTF-16
// unit in a character of its own.
SZBSTR szAllocString(std::u16string_view text);
void szFreeString(SZBSTR text);
// Engine text to UTF-16 (a null text gives ""): units as they are, a code point beyond U+FFFF as
// its surrogate pair; code points a UTF-16 string cannot hold are dropped.
std::u16string szFromEngine(const char32_t* text);
// UTF-16 to UTF-32 code points (surrogate pairs joined; a lone surrogate kept as it is), for
// libraries whose 4-byte wchar_t holds whole code points (the RAR library).
std::u32string szToEngine(std::u16string_view text);
// Empties a property value: a string is freed, the kind becomes VT_EMPTY. 0.
HRESULT PropVariantClear(SZPROPVARIANT* value);
// A new heap string holding the UTF-16 form of UTF-8 text (delete[] it), or null when the text is
// not UTF-8 or memory runs out.
WCHAR* szUtf8ToWide(const char* text);

// ---- Object records ----

using SZSLOT = void (*)();
template <class F>
SZSLOT szSlot(F f) {
  return reinterpret_cast<SZSLOT>(f);
}

// The head of every object the program hands to the engine: its table of operations and its
// reference count.
struct SZOBJECT {
  SZSLOT* table;
  std::atomic<int32_t> refs;
};

// An engine object, called through its table only.
struct SZENGINEOBJECT {
  SZSLOT* table;
};
// Slot calls of engine objects.
uint32_t szRelease(void* object);
[[nodiscard]] HRESULT szQueryInterface(void* object, const SZGUID& iid, void** out);

// The IInArchive calls the client makes.
[[nodiscard]] HRESULT szInOpen(void* archive, void* stream, const uint64_t* maxCheckStart, void* openCallback);
[[nodiscard]] HRESULT szInGetNumberOfItems(void* archive, uint32_t* count);
HRESULT szInGetProperty(void* archive, uint32_t index, PROPID id, SZPROPVARIANT* value);
[[nodiscard]]
HRESULT szInExtract(void* archive, const uint32_t* indices, uint32_t count, int32_t testMode, void* callback);
// IInArchiveGetStream's GetStream: the data of one item as a stream of the engine.
[[nodiscard]] HRESULT szInGetItemStream(void* getter, uint32_t index, void** stream);
// IOutArchive's UpdateItems and ISetProperties' SetProperties.
[[nodiscard]] HRESULT szOutUpdateItems(void* archive, void* outStream, uint32_t count, void* callback);
[[nodiscard]]
HRESULT szSetProperties(void* setter, const char32_t* const* names, const SZPROPVARIANT* values, uint32_t count);

// ---- The object types the program makes (constructors: 1 made, 0 not; nothing to release) ----

// A file read by the engine ("rb"); the path is UTF-8.
struct SZ_IN_FILE : SZOBJECT {
  HANDLE file;
};
[[nodiscard]] int szInFileOpen(SZ_IN_FILE* object, const char* path);

// A caller's buffer read by the engine; the buffer outlives the object.
struct SZ_MEMCURSOR {
  BYTE* buffer;
  uint32_t position;
  uint32_t limit;
};
struct SZ_IN_MEM : SZOBJECT {
  SZ_MEMCURSOR* cursor;
};
[[nodiscard]] int szInMemInit(SZ_IN_MEM* object, const void* buffer, uint32_t length);

// A file written by the engine (created or truncated); the path is UTF-16. `error` keeps the
// Windows error of the first write that failed (0 while none did).
struct SZ_OUT_FILE : SZOBJECT {
  HANDLE file;
  std::atomic<DWORD> error;
};
[[nodiscard]] int szOutFileOpen(SZ_OUT_FILE* object, const WCHAR* path);
// A new heap stream over an open file handle (count 1), closed and freed with its last release;
// null without memory.
[[nodiscard]] SZ_OUT_FILE* szOutFileNewOver(HANDLE file);

// A caller's fixed buffer written by the engine.
struct SZ_OUT_MEM : SZOBJECT {
  SZ_MEMCURSOR* cursor;
};
[[nodiscard]] int szOutMemInit(SZ_OUT_MEM* object, void* buffer, uint32_t capacity);

// The password of an open or an extraction; `asked` is set when the engine asks for it.
struct SZ_PASSWORD : SZOBJECT {
  WCHAR* password;
  std::atomic<int32_t> asked;
};
[[nodiscard]] int szPasswordInit(SZ_PASSWORD* object, const WCHAR* password);

struct SZ_OPEN_VOLUME_CALLBACK : SZOBJECT {
  char* path;  // UTF-8 path of the archive, or null
};
struct SZ_OPEN_CALLBACK : SZOBJECT {
  SZ_PASSWORD password;
  SZ_OPEN_VOLUME_CALLBACK volume;
};
[[nodiscard]] int szOpenCbInit(SZ_OPEN_CALLBACK* object, const WCHAR* password, const char* path);

// The extraction callback; callers replace slots 3, 4, 5 and 7 and keep fields of their own in a
// record that begins with this one.
struct SZ_EXTRACT_CALLBACK : SZOBJECT {
  SZ_PASSWORD password;
  void* inArchive;  // borrowed
  std::atomic<int32_t> currentIndex;
};
[[nodiscard]] int szExtractCbInit(SZ_EXTRACT_CALLBACK* object, void* inArchive, const WCHAR* password);

// A Windows file handle read by the engine (the handle is closed with the object, whose heap
// record goes with it).
struct SZ_HANDLE_INSTREAM : SZOBJECT {
  HANDLE handle;
};
// A new heap stream over `handle` (count 1), or null.
[[nodiscard]] SZ_HANDLE_INSTREAM* szHandleInStreamNew(HANDLE handle);

// The password of an update; borrowed, never counted.
struct SZ_UPDATE_PASSWORD : SZOBJECT {
  const WCHAR* password;  // null when none
};
void szUpdatePasswordInit(SZ_UPDATE_PASSWORD* object, const WCHAR* password);

// The slot methods, for tests and for callers that keep some of a table.
[[nodiscard]] HRESULT szInMemRead(SZ_IN_MEM* self, void* data, uint32_t size, uint32_t* processed);
[[nodiscard]] HRESULT szInMemSeek(SZ_IN_MEM* self, int64_t offset, uint32_t origin, uint64_t* newPosition);
[[nodiscard]] HRESULT szOutMemWrite(SZ_OUT_MEM* self, const void* data, uint32_t size, uint32_t* processed);
[[nodiscard]] HRESULT szOutMemSeek(SZ_OUT_MEM* self, int64_t offset, uint32_t origin, uint64_t* newPosition);
HRESULT szOutMemSetSize(SZ_OUT_MEM* self, uint64_t size);
[[nodiscard]] HRESULT szPasswordCryptoGetTextPassword(SZ_PASSWORD* self, SZBSTR* password);
[[nodiscard]] HRESULT szVolumeCbGetProperty(SZ_OPEN_VOLUME_CALLBACK* self, PROPID id, SZPROPVARIANT* value);
[[nodiscard]] HRESULT szVolumeCbGetStream(SZ_OPEN_VOLUME_CALLBACK* self, const char32_t* name, void** stream);
[[nodiscard]]
HRESULT szUpdatePasswordCryptoGetTextPassword2(SZ_UPDATE_PASSWORD* self, int32_t* defined, SZBSTR* password);
// Calls slot 2 of an object the program made, through the exact type its release takes.
template <class T>
uint32_t szObjectRelease(T* object) {
  return reinterpret_cast<uint32_t (*)(T*)>(object->table[2])(object);
}
