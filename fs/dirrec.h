// The records in which the file layer hands a directory listing to its callers: one per file
// and one per subdirectory, each chained in the order the listing returned them. The lists
// belong to the caller, which frees every record ("." and ".." are never listed).
#pragma once

#include <vector>

#include "fs/packdate.h"
#include "platform/wintypes.h"

// One file of a listing; allocated zero-filled. Stamps in the order created, accessed, written.
struct DIRFILEREC {
  PACKEDDATE dateCreated;
  PACKEDTIME timeCreated;
  PACKEDDATE dateAccessed;
  PACKEDTIME timeAccessed;
  PACKEDDATE dateWritten;
  PACKEDTIME timeWritten;
  ULONGLONG qwSize;
  WORD wAttributes;  // exactly FILE_ATTRIBUTE_NORMAL is stored as 0
  WCHAR szName[260];
  WORD wAttributesHigh;  // always 0 here; callers copy it into an entry's high attribute word
  DIRFILEREC* pNext;
};
static_assert(sizeof(DIRFILEREC) == 24 + 8 + 2 + 520 + 2 + 4 + 8, "listing record layout");

// One file of a compact listing (DIRLISTING). Stamps in the order created, written, accessed.
struct DIRENTRY {
  ULONGLONG qwSize;
  PACKEDSTAMP stCreated;
  PACKEDSTAMP stWritten;
  PACKEDSTAMP stAccessed;
  WORD wAttributes;  // exactly FILE_ATTRIBUTE_NORMAL is stored as 0
  WORD cchName;
  DWORD offName;  // where the name starts in the listing's names (NUL-terminated there)
};

// The files of one listing: the entries in listing order and their names in one buffer.
struct DIRLISTING {
  std::vector<DIRENTRY> entries;
  std::vector<WCHAR> names;
  const WCHAR* nameOf(const DIRENTRY& e) const { return names.data() + e.offName; }
  void clear() {
    entries.clear();
    names.clear();
  }
};

// One subdirectory of a listing: the find data as the listing returned it.
struct DIRSUBREC {
  WIN32_FIND_DATAW fd;
  DIRSUBREC* pNext;
};
