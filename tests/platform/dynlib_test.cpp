/*
 * Loads real PCRE2 shared objects through the Windows library calls, looks up entries in them, and
 * reads the reason for a failure from the last error.
 */
#include "platform/dynlib.h"

#include <gtest/gtest.h>

#include "platform/winerror.h"

namespace {

TEST(LoadLibraryW, MapsEngineNamesToSharedObjects) {
  // A plain name, upper case with a suffix, and a full Windows path must all lead to an installed
  // library.
  for (const char16_t* name : {u"pcre2-8.dll", u"PCRE2-16-64.DLL", u"C:\\Tools\\pcre2-16.dll"}) {
    HMODULE m = LoadLibraryW(name);
    ASSERT_NE(nullptr, m) << "the PCRE2 libraries are installed by scripts/deps.sh";
    EXPECT_EQ(TRUE, FreeLibrary(m));
  }
}

TEST(LoadLibraryW, FailsForUnknownAndRefusedLibraries) {
  SetLastError(0);
  EXPECT_EQ(nullptr, LoadLibraryW(u"nosuch.dll"));
  EXPECT_EQ(ERROR_MOD_NOT_FOUND, GetLastError());

  // The refusal goes by the shared object's name, not the DLL name, and leaves the 8-bit library
  // loadable. The empty list lifts it again for later loads.
  dynlibRefuseForTesting({"libpcre2-16.so.0"});
  EXPECT_EQ(nullptr, LoadLibraryW(u"pcre2-16.dll"));
  HMODULE eight = LoadLibraryW(u"pcre2-8.dll");
  EXPECT_NE(nullptr, eight);
  dynlibRefuseForTesting({});
  HMODULE sixteen = LoadLibraryW(u"pcre2-16.dll");
  EXPECT_NE(nullptr, sixteen);
  FreeLibrary(eight);
  FreeLibrary(sixteen);
}

TEST(GetProcAddress, ResolvesByNameOrFails) {
  HMODULE m = LoadLibraryW(u"pcre2-8.dll");
  ASSERT_NE(nullptr, m);
  EXPECT_NE(nullptr, GetProcAddress(m, "pcre2_compile_8"));
  SetLastError(0);
  EXPECT_EQ(nullptr, GetProcAddress(m, "pcre2_no_such_entry"));
  EXPECT_EQ(ERROR_PROC_NOT_FOUND, GetLastError());
  EXPECT_EQ(nullptr, GetProcAddress(nullptr, "pcre2_compile_8"));
  FreeLibrary(m);
}

}  // namespace
