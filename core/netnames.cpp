// The network name behind a drive letter: the mount source of a network file system, or the
// drive path a substituted letter reaches, followed through a chain of substituted letters.
#include <cstring>
#include <string>

#include "core/neighbours.h"
#include "platform/fileapi.h"
#include "platform/wstr.h"

int GetDriveUncName(const WCHAR* drive, WCHAR* out) {
  out[0] = 0;
  WCHAR letter[3] = {drive[0], u':', 0};
  std::u16string rest;
  // Each letter of the chain is another one, so the chain ends within 26 steps.
  for (int step = 0; step < 26; ++step) {
    WCHAR remote[256] = {0};
    DWORD cch = 256;
    if (WNetGetConnectionW(letter, remote, &cch) == 0) {
      std::u16string name = std::u16string(remote) + rest;
      wcsncpy(out, name.c_str(), 255);
      out[255] = 0;
      return 1;
    }
    WCHAR target[1100] = {0};
    if (!QueryDosDeviceW(letter, target, 1100) || std::u16string_view(target).substr(0, 4) != u"\\??\\") return 0;
    // "\??\X:\folder": this letter shows X:\folder; the chain goes on with X:.
    std::u16string reached(target + 4);
    std::u16string shown = reached + rest;
    wcsncpy(out, shown.c_str(), 255);
    out[255] = 0;
    if (reached.size() < 2 || reached[1] != u':' || towupper(reached[0]) == towupper(letter[0])) return 0;
    rest = reached.substr(reached.size() > 3 ? 2 : 3) + rest;
    letter[0] = reached[0];
  }
  return 0;
}
