// File descriptions (display mode 5 of the file windows): a one-line text taken from the file
// itself, the version text of a program, the title of an HTML page, the target of an Internet
// shortcut, the tags of an MP3 file, the first readable text of any other file, or the target of
// a link. Descriptions are cached by full path, size, attributes and last-write stamp; a
// screenful is described by up to eight worker threads at once.
//
// Every reader is bounded by the bytes the file really holds: a cut or lying header gives no
// description, never a read past the data. Files are read without changing their access time
// where the file system allows it, and nothing is ever written to them.
//
// The cache is changed on the calling (main) thread only; workers read paths and files and write
// their own job records, under gcsDescribe for the shared index and the done flags.
#pragma once

#include <cstddef>

#include "core/model.h"
#include "platform/wintypes.h"

// Characters of a description field (a terminator follows).
constexpr int DESC_TEXT_CHARS = 1024;
constexpr int DESC_BUCKETS = 1024;
constexpr int DESC_MAX_ENTRIES = 8191;  // more: the cache is emptied before the next entry
constexpr int DESC_MAX_WORKERS = 8;

// One cached description; the path and then the text follow the record in one allocation.
struct DESCENTRY {
  DESCENTRY* pNext;
  DWORD dwHash;
  WORD wAttrib;
  WORD wKind;
  QWORD qwSize;
  PACKEDSTAMP stWritten;
  WCHAR* pszText;
  WCHAR szPath[1];
};

extern DESCENTRY** gpDescBuckets;
extern int gnDescEntries;

// FNV-1a over the UTF-16 units of a path.
DWORD DescPathHash(const WCHAR* path);

// 0 found, 2 the file is not found, 3 no version text. version receives at most 56 characters
// plus the fixed version (80 in all); description, when given, up to 256 characters.
[[nodiscard]] int GetVersionResourceText(const WCHAR* fileName, WCHAR* version, WCHAR* description);

// text holds DESC_TEXT_CHARS characters, arrives filled with blanks and is terminated; the
// description is written over its start. 1 described (also when there was nothing to say), 0 the
// file failed to open.
[[nodiscard]] int DescribeFileByType(const WCHAR* path, WORD attributes, QWORD size, WCHAR* text);
// The description of an entry without the cache.
[[nodiscard]] int DescribeEntry(const ENTRYHEAD* entry, WCHAR* text);
// Through the cache; text is the caller's blank field of `width` characters (terminated), cut
// to it. The kind.
WORD DescribeFile(const ENTRYHEAD* entry, WCHAR* text, int width);

// Called on the calling thread for each entry (its index in `entries`).
using DESCDELIVER = void (*)(int index, const WCHAR* text, int kind, void* context);
// Cached entries are delivered at once, the rest as the workers finish them; without deliver
// the call only fills the cache (nothing for 0 entries, nor for 1 without deliver).
void DescribeFiles(const ENTRYHEAD* const* entries, int count, DESCDELIVER deliver, void* context);

void ClearDescCacheEntries();  // frees the entries, keeps the bucket table
void ClearDescCache();         // frees the entries and the bucket table

// The readers on bytes already read (also the fuzz targets' entry points). Each writes 8-bit OEM
// text of at most `cap` - 1 bytes, terminated, and returns its length; 0 when the bytes give
// nothing.
size_t HtmlTitleFromBytes(const BYTE* data, size_t size, char* out, size_t cap);
size_t UrlFromBytes(const BYTE* data, size_t size, char* out, size_t cap);
// An ID3v2 tag (the file's start, as much of the tag as the file holds).
size_t Id3v2FromBytes(const BYTE* data, size_t size, char* out, size_t cap);
// The last 128 bytes of a file with an ID3v1 tag.
size_t Id3v1FromBytes(const BYTE* data, size_t size, char* out, size_t cap);
// Printable text of a block: leading blanks, backspaces, tabs and CRs skipped, runs of control
// bytes as one 0xFA, NUL bytes dropped.
size_t PrintableFromBytes(const BYTE* data, size_t size, char* out, size_t cap);

// Where a version reader takes its bytes: the file, or memory for tests and fuzzing.
struct BYTESOURCE {
  ULONGLONG qwSize;
  // Reads exactly n bytes at offset; false when they are not all there.
  bool (*read)(void* context, ULONGLONG offset, void* buffer, size_t n);
  void* context;
};
// The version resource of a Windows program file: 0 found (FileVersion text), 3 no version text.
// Same outputs as GetVersionResourceText.
[[nodiscard]] int VersionTextFromImage(const BYTESOURCE& source, WCHAR* version, WCHAR* description);
