// A stand-in for the ZIP extraction library, on the archives of fakearchive.h. Built in variants:
// FAKE_MAJOR the major version it reports (6 unless given), FAKE_NO_VERSION without UzpVersion2,
// FAKE_NO_EXTRACT without Wiz_SingleEntryUnzip.
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "archive/unzipabi.h"
#include "fakearchive.h"

#ifndef FAKE_MAJOR
#define FAKE_MAJOR 6
#endif

extern "C" {

#ifndef FAKE_NO_VERSION
unsigned UzpVersion2(UZVER2* v) {
  // The caller sets structlen before the call; a smaller value is refused before anything is
  // written, so the memset below stays inside the caller's buffer.
  if (!v || v->structlen < sizeof *v) return 1;
  std::memset(v, 0, sizeof *v);
  // The memset has just cleared the length too, so it is set again.
  v->structlen = sizeof *v;
  v->windll.major = FAKE_MAJOR;
  v->unzip.major = FAKE_MAJOR;
  return 0;
}
#endif

#ifndef FAKE_NO_EXTRACT
int Wiz_SingleEntryUnzip(int includeCount, char** includes, int, char**, UZDCL* options, UZUSERFUNCTIONS* user) {
  if (!options || !user || options->StructVersID != UZ_DCL_STRUCTVER || includeCount != 1) return 10;
  fakearc::Archive archive;
  if (!fakearc::read(options->lpszZipFN, archive)) return 9;
  char banner[] = "stand-in library\n";
  user->print(banner, sizeof banner - 1);
  int found = 0;
  for (const fakearc::Entry& e : archive.entries) {
    // Names must match exactly, with no wildcards; the loop goes on after a match, so entries
    // sharing a name are each extracted in turn.
    if (e.name != includes[0]) continue;
    ++found;
    if (e.flags & 0x04) {
      char given[81] = {};
      if (user->password(given, sizeof given, "Enter password: ", e.name.c_str()) != 0) return 82;
      // Asks again until the password matches; a nonzero answer from the callback ends the run
      // with 82.
      while (archive.password != given)
        if (user->password(given, sizeof given, "Password incorrect--reenter: ", e.name.c_str()) != 0) return 82;
    }
    // With ndflag set, "a/b.txt" under "/out" becomes "/out/a/b.txt".
    const std::string target =
        std::string(options->lpszExtractDir) + "/" + (options->ndflag ? e.name : fakearc::baseName(e.name));
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
      // A copy, since the callback takes a writable buffer; the length passed counts the
      // terminating zero.
      std::string name = target;
      user->replace(name.data(), unsigned(name.size() + 1));
    }
    if (!fakearc::writeFile(target, e.content)) return 50;
    // Derived, not measured: a size of 101 gives 50.
    const uint64_t packed = e.size / 2;
    user->SendApplicationMessage(e.size, packed, 50, 3, 14, 25, 10, 7, (e.flags & 0x04) ? '*' : ' ', e.name.c_str(),
                                 "Stored", 0, char(e.flags & 0x04 ? 1 : 0));
  }
  return found ? 0 : 11;
}
#endif
}
