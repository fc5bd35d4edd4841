// Archive entries as the in-process readers and the list parser deliver them, the record through
// which a reader's open talks with its caller, and the table of readers.
//
// A reader delivers one entry per call of its next operation into a caller's ARCITEM; its open
// and close bracket the reading. Readers keep their open archive in module-wide state: one
// archive per reader at a time, main thread only.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// The longest entry name kept, in UTF-16 units.
constexpr size_t ARC_NAME_LIMIT = 1024;

// Attribute bits of an entry (the low ones are the file attributes).
constexpr DWORD ARC_ATTR_READONLY = 0x01;
constexpr DWORD ARC_ATTR_HIDDEN = 0x02;
constexpr DWORD ARC_ATTR_SYSTEM = 0x04;
constexpr DWORD ARC_ATTR_FOLDER = 0x10;
constexpr DWORD ARC_ATTR_ARCHIVE = 0x20;
constexpr DWORD ARC_ATTR_ENCRYPTED = 0x80;

// One entry. The name is the entry's path inside the archive in the program's name form, with '/'
// or '\' between folders as the archive stores them, at most ARC_NAME_LIMIT units; it takes only
// the room it needs. Dates are (year - 1900) << 9 | month << 5 | day; times hours << 27 |
// minutes << 21 | seconds << 15 (plus milliseconds, which only the engine fills).
struct ARCITEM {
  std::u16string name;
  ULONGLONG size = 0;
  DWORD date = 0;
  DWORD time = 0;
  DWORD attributes = 0;
  ULONGLONG packedSize = 0;
  DWORD index = 0;  // position in the reading order; set by the window and the list parser
  ARCITEM* next = nullptr;
};

// Frees a list linked through `next`.
void FreeArcItems(ARCITEM* first);

// An entry as a listing keeps it: the facts a window shows and where its name lies in the
// list's name blocks, followed by a terminator (so any end part of it is a terminated string).
struct ArcEntry {
  ULONGLONG size;
  DWORD date;
  DWORD time;
  DWORD attributes;
  DWORD index;
  DWORD nameBlock;
  WORD nameOffset;  // in units; a block holds 64 Ki units
  WORD nameLength;  // at most ARC_NAME_LIMIT
};

// The entries of a whole listing: the records and the names are appended to blocks of many each,
// so that a listing makes no allocation per entry, nothing is copied as it grows, and a record or
// name, once stored, never moves.
class ArcEntryList {
 public:
  void add(const ARCITEM& item);
  size_t size() const { return count_; }
  ArcEntry& operator[](size_t i) { return records_[i / kRecordsPerBlock][i % kRecordsPerBlock]; }
  WCHAR* name(const ArcEntry& e) { return names_[e.nameBlock].get() + e.nameOffset; }
  std::u16string_view nameView(const ArcEntry& e) { return {name(e), e.nameLength}; }
  // Lets every record and name go, with their memory.
  void clear();

 private:
  static constexpr size_t kRecordsPerBlock = 4096;
  std::vector<std::unique_ptr<ArcEntry[]>> records_;
  std::vector<std::unique_ptr<WCHAR[]>> names_;
  size_t count_ = 0;
  size_t namesUsed_ = 0;  // units of the last name block
};

// Password needed or wrong: set by a reader, cleared by its caller once it has asked.
constexpr DWORD ARCOPEN_PASSWORD = 0x80;

// What a reader's open and its caller tell each other.
struct ARCOPENINFO {
  BYTE formatHint = 0;   // the engine's first format to try (1 ZIP, 3 RAR, 7 7Z, 0 all)
  DWORD itemCount = 0;   // set by readers that know it; the caller stops after that many
  DWORD flags = 0;
};

// Facts a reader notes about the archive while it reads; the caller zeroes it once before the
// first entry and keeps it across calls.
struct ARCSCRATCH {
  int fComment;         // the archive or an entry carries a comment
  int fEncrypted;       // some entry is encrypted
  DWORD dictionary;     // dictionary value (ZIP: 32)
  WORD versionMadeBy;   // major << 8 | minor
  const char* hostName; // the host system that made the last entry
};

// One row of the reader table: open (0 ready), next (0 delivered, anything else ends the
// listing), close (1).
struct ARCREADER {
  const WCHAR* typeWord;
  int (*open)(const WCHAR* path, ARCOPENINFO* info);
  int (*next)(ARCITEM* item, ARCSCRATCH* scratch, DWORD index);
  int (*close)(ARCOPENINFO* info);
};
// The row of the in-process reader for a type word (compared without case), or null: ARJ, ZIP
// and RAR (through the RAR library, which fails to open while the library is not bound). The
// engine reads every type; the archive window chooses it before this table.
const ARCREADER* arcReaderForType(const WCHAR* typeWord);

// An entry name from the archive's bytes in the program's name form: UTF-8 (invalid bytes kept
// as the platform's byte forms) or the OEM page, each folder part converted on its own so that a
// character a Windows name cannot hold takes the platform's private-use form; '/' and '\' stay
// separators. Cut at ARC_NAME_LIMIT units.
std::u16string arcNameFromBytes(const char* bytes, size_t length, bool utf8);

// The way back for an entry path in the program's name form: the bytes the archive (and an
// archiver given the path) names the entry by, each folder part through the platform's name
// mapping, so that the private-use forms become their characters again.
std::string arcNameToHost(std::u16string_view name);

// A UTC time as the entry record's local date and time (both 0 before 1900 or when it does not
// convert). A time of DOS precision was made from local time by today's offset and goes back by
// it; any other goes by the zone the stamps option names.
void arcPackUtcTime(const FILETIME& utc, bool dosPrecision, ARCITEM* item);

// A DOS date and time as the entry record holds them (the DOS year counts from 1980).
inline DWORD arcDateFromDos(WORD dosDate) { return DWORD(dosDate) + (80u << 9); }
inline DWORD arcTimeFromDos(WORD dosTime) {
  return (DWORD(dosTime >> 11) << 27) | (DWORD((dosTime >> 5) & 0x3F) << 21) | (DWORD((dosTime & 0x1F) * 2) << 15);
}
