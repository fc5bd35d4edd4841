// The RAR extraction library's interface as the Linux build of the library lays it out: records
// packed to 1 byte, wchar_t of 4 bytes (char32_t here), LPARAM a `long` of 8 bytes. Only plain
// types, so that the stand-in library of the tests is built against the same declarations.
#pragma once

#include <cstddef>
#include <cstdint>

// Results.
constexpr int ERAR_SUCCESS = 0;
constexpr int ERAR_END_ARCHIVE = 10;
constexpr int ERAR_NO_MEMORY = 11;
constexpr int ERAR_BAD_DATA = 12;
constexpr int ERAR_BAD_ARCHIVE = 13;
constexpr int ERAR_EOPEN = 15;
constexpr int ERAR_ECREATE = 16;
constexpr int ERAR_MISSING_PASSWORD = 22;
constexpr int ERAR_BAD_PASSWORD = 24;

// Open modes and file operations.
constexpr unsigned RAR_OM_LIST = 0;
constexpr unsigned RAR_OM_EXTRACT = 1;
constexpr int RAR_SKIP = 0;
constexpr int RAR_EXTRACT = 2;

// Callback messages and the modes of a volume change.
constexpr unsigned UCM_CHANGEVOLUME = 0;
constexpr unsigned UCM_NEEDPASSWORD = 2;
constexpr unsigned UCM_CHANGEVOLUMEW = 3;
constexpr unsigned UCM_NEEDPASSWORDW = 4;
constexpr long RAR_VOL_ASK = 0;
constexpr long RAR_VOL_NOTIFY = 1;

// Header flags of an entry, and the archive flag of encrypted headers.
constexpr unsigned RHDF_ENCRYPTED = 0x04;
constexpr unsigned RHDF_COMMENT = 0x08;
constexpr unsigned ROADF_ENCHEADERS = 0x80;

using RARLPARAM = long;
using UNRARCALLBACK = int (*)(unsigned message, RARLPARAM userData, RARLPARAM p1, RARLPARAM p2);

#pragma pack(push, 1)
struct RAROpenArchiveDataEx {
  char* ArcName;
  char32_t* ArcNameW;
  unsigned OpenMode;
  unsigned OpenResult;
  char* CmtBuf;
  unsigned CmtBufSize;
  unsigned CmtSize;
  unsigned CmtState;
  unsigned Flags;
  UNRARCALLBACK Callback;
  RARLPARAM UserData;
  unsigned OpFlags;
  char32_t* CmtBufW;
  char32_t* MarkOfTheWeb;
  unsigned Reserved[23];
};

struct RARHeaderDataEx {
  char ArcName[1024];
  char32_t ArcNameW[1024];
  char FileName[1024];
  char32_t FileNameW[1024];
  unsigned Flags;
  unsigned PackSize;
  unsigned PackSizeHigh;
  unsigned UnpSize;
  unsigned UnpSizeHigh;
  unsigned HostOS;
  unsigned FileCRC;
  unsigned FileTime;  // MS-DOS date in the high half, time in the low half
  unsigned UnpVer;
  unsigned Method;
  unsigned FileAttr;
  char* CmtBuf;
  unsigned CmtBufSize;
  unsigned CmtSize;
  unsigned CmtState;
  unsigned DictSize;
  unsigned HashType;
  char Hash[32];
  unsigned RedirType;
  char32_t* RedirName;
  unsigned RedirNameSize;
  unsigned DirTarget;
  unsigned MtimeLow, MtimeHigh, CtimeLow, CtimeHigh, AtimeLow, AtimeHigh;
  char32_t* ArcNameEx;
  unsigned ArcNameExSize;
  char32_t* FileNameEx;
  unsigned FileNameExSize;
  unsigned Reserved[982];
};
#pragma pack(pop)

static_assert(offsetof(RAROpenArchiveDataEx, CmtBuf) == 24 && offsetof(RAROpenArchiveDataEx, Callback) == 48 &&
              offsetof(RAROpenArchiveDataEx, UserData) == 56);
static_assert(offsetof(RARHeaderDataEx, Flags) == 10240 && offsetof(RARHeaderDataEx, CmtBuf) == 10284 &&
              offsetof(RARHeaderDataEx, DictSize) == 10304);

// The entry points, looked up by these names.
using RARGetDllVersionFn = int (*)();
using RAROpenArchiveExFn = void* (*)(RAROpenArchiveDataEx* data);
using RARReadHeaderExFn = int (*)(void* archive, RARHeaderDataEx* header);
using RARProcessFileWFn = int (*)(void* archive, int operation, char32_t* destPath, char32_t* destName);
using RARCloseArchiveFn = int (*)(void* archive);
using RARSetCallbackFn = void (*)(void* archive, UNRARCALLBACK callback, RARLPARAM userData);
using RARSetPasswordFn = void (*)(void* archive, char* password);
