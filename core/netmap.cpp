// Network shares the program maps on drive letters, and their cancelling at the end of the run.
#include <cstdlib>

#include "core/neighbours.h"
#include "core/netmap.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

// Each successful mapping sets its letter's bit in one mask, and unmapping acts only on letters
// whose bit is set, so connections made elsewhere are left alone. The first success also registers
// the exit routine, which runs all 26 letters through that same unmapping. Reconnecting leaves the
// mask as it was.
DWORD gdwMappedDrives = 0;

namespace {
bool gfUnmapAtExit = false;

// Either case gives the same bit, 'd' and 'D' both 3. The -1 for other characters must be tested
// before shifting.
int bitOf(WCHAR letter) {
  letter = towupper(letter);
  return letter >= u'A' && letter <= u'Z' ? letter - u'A' : -1;
}
}  // namespace

DWORD MapNetworkDrive(WCHAR letter, const WCHAR* remote, const WCHAR* user, const WCHAR* password, WCHAR* errorText) {
  errorText[0] = 0;
  WCHAR local[3] = {towupper(letter), u':', 0};
  WCHAR name[PATH_BUFFER_CHARS];
  wcsncpy(name, remote, QDR_MAX_PATH);
  name[QDR_MAX_PATH] = 0;
  NETRESOURCEW resource{};
  resource.dwType = RESOURCETYPE_DISK;
  resource.lpLocalName = local;
  resource.lpRemoteName = name;
  DWORD result = WNetAddConnection2W(&resource, password, user, 0);
  if (result != 0) {
    DWORD code = 0;
    WCHAR provider[64];
    WNetGetLastErrorW(&code, errorText, 300, provider, 64);
    return result;
  }
  if (int bit = bitOf(letter); bit >= 0) gdwMappedDrives |= 1u << bit;
  if (!gfUnmapAtExit) {
    gfUnmapAtExit = true;
    atexit(UnmapAllNetworkDrives);
  }
  return 0;
}

int ReconnectNetworkDrive(const WCHAR* drive, int interactive, int probeOnly) {
  WCHAR remote[MAX_PATH + 1];
  DWORD size = 261;
  // Any other status, a live connection included, answers 0.
  if (WNetGetConnectionW(drive, remote, &size) != ERROR_CONNECTION_UNAVAIL) return 0;
  if (probeOnly) return 1;
  NETRESOURCEW resource{};
  resource.dwType = RESOURCETYPE_DISK;
  WCHAR local[3] = {drive[0], u':', 0};
  resource.lpLocalName = local;
  resource.lpRemoteName = remote;
  return WNetAddConnection2W(&resource, nullptr, nullptr, interactive ? CONNECT_INTERACTIVE : 0) == 0;
}

void UnmapNetworkDrive(WCHAR letter) {
  int bit = bitOf(letter);
  if (bit < 0 || !(gdwMappedDrives & (1u << bit))) return;
  WCHAR local[3] = {WCHAR(u'A' + bit), u':', 0};
  (void)WNetCancelConnection2W(local, 0, TRUE);
  // Cleared even when the cancel failed, so a second call for the letter does nothing.
  gdwMappedDrives &= ~(1u << bit);
}

void UnmapAllNetworkDrives() {
  for (int i = 0; i < 26; ++i) UnmapNetworkDrive(WCHAR(u'A' + i));
}
