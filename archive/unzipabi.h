// The ZIP extraction library's interface (the UnZip 6 library calls), laid out for a 64-bit Linux
// build: `unsigned long` of 8 bytes, natural alignment. Only plain types, so that the stand-in
// library of the tests is built against the same declarations. The option and callback records
// each fit in the 96-byte blocks the binding hands over.
#pragma once

#include <cstdint>

// The option record's structure version.
constexpr int UZ_DCL_STRUCTVER = 0x600;
// The library's result of a wrong password.
constexpr int IZ_BADPWD = 82;

struct UZDCL {
  int StructVersID;
  int ExtractOnlyNewer;
  int SpaceToUnderscore;
  int PromptToOverwrite;
  int fQuiet;
  int ncflag;
  int ntflag;
  int nvflag;
  int nfflag;
  int nzflag;
  int ndflag;  // 0 drops stored folders, 1 keeps them
  int noflag;
  int naflag;
  int nZIflag;
  int B_flag;
  int C_flag;
  int D_flag;
  int U_flag;
  int fPrivilege;
  char* lpszZipFN;
  char* lpszExtractDir;
};

using UZPRINT = int (*)(char* text, unsigned long size);
using UZSOUND = void (*)();
using UZREPLACE = int (*)(char* name, unsigned nameSize);
using UZPASSWORD = int (*)(char* buffer, int size, const char* prompt, const char* name);
using UZMESSAGE = void (*)(uint64_t size, uint64_t packedSize, unsigned ratio, unsigned month, unsigned day,
                           unsigned year, unsigned hour, unsigned minute, char mark, const char* name,
                           const char* method, unsigned long crc, char encrypted);
using UZSERVICE = int (*)(const char* name, uint64_t size);

struct UZUSERFUNCTIONS {
  UZPRINT print;
  UZSOUND sound;
  UZREPLACE replace;
  UZPASSWORD password;
  UZMESSAGE SendApplicationMessage;
  UZSERVICE ServCallBk;
  uint64_t TotalSizeComp;
  uint64_t TotalSize;
  uint64_t NumMembers;
  unsigned CompFactor;
  unsigned short cchComment;
};

static_assert(sizeof(UZDCL) <= 96 && sizeof(UZUSERFUNCTIONS) <= 96);

// The library's version record: the version of the library interface is `windll`.
struct UZVERSIONPART {
  unsigned char major, minor, patchlevel, notUsed;
};
struct UZVER2 {
  unsigned long structlen;
  unsigned long flag;
  char betalevel[10];
  char date[20];
  char zlib_version[10];
  UZVERSIONPART unzip, zipinfo, os2dll, windll, dllapimin;
};

// The entry points, looked up by these names.
using UzpVersion2Fn = unsigned (*)(UZVER2* version);
using WizSingleEntryUnzipFn = int (*)(int includeCount, char** includeNames, int excludeCount, char** excludeNames,
                                      UZDCL* options, UZUSERFUNCTIONS* callbacks);
