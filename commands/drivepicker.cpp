// The drive picker's list: its groups, drive lines with labels and space, and the marks kept
// per letter between rebuilds.
#include "commands/drivepicker.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/logdisk.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/progress.h"

namespace {

constexpr std::u16string_view kAllMarkedLine = u"  * : All marked drives ([Insert] to mark)";
constexpr std::u16string_view kUnavailable = u"        unavailable";
constexpr std::u16string_view kUnknownSizeText = u"            unknown";
constexpr ULONGLONG kUnknownFree = ~0ULL;

// The groups from the top of the window down, with the kinds each takes. RAM disks and drives
// of unknown kind, which no group of the design takes, stand with the fixed drives.
struct Group {
  std::u16string_view heading;
  std::array<BYTE, 3> kinds;
};
constexpr Group kGroups[] = {
    {u"Fixed|      Free / Total", {DRIVE_FIXED, DRIVE_RAMDISK, DRIVE_UNKNOWN}},
    {u"External", {DRIVE_HOTPLUG, DRIVE_HOTPLUG, DRIVE_HOTPLUG}},
    {u"Removable", {DRIVE_REMOVABLE, DRIVE_CDROM, DRIVE_CDROM}},
    {u"Network", {DRIVE_NO_ROOT_DIR, DRIVE_REMOTE, DRIVE_REMOTE}},
};

bool inGroup(const Group& g, BYTE kind) { return std::find(g.kinds.begin(), g.kinds.end(), kind) != g.kinds.end(); }

// "%5.1f TB", "GB" or "MB" in the units of the kilobyte setting.
std::u16string sizeFigure(ULONGLONG bytes) {
  double k = gdwKiloDivisor == 1000 ? 1000.0 : 1024.0;
  double value = double(bytes);
  const char* unit = "MB";
  double scaled = value / (k * k);
  if (value >= k * k * k * k) {
    unit = "TB";
    scaled = value / (k * k * k * k);
  } else if (value >= k * k * k) {
    unit = "GB";
    scaled = value / (k * k * k);
  }
  char text[32];
  std::snprintf(text, sizeof text, "%5.1f %s", scaled, unit);
  return utf8ToWide(text);
}

// The label of a letter and whether the drive is there to be asked.
bool labelOf(BYTE letter, BYTE kind, std::u16string& label) {
  WCHAR drive[3] = {WCHAR(letter), u':', 0};
  if (gnRemoteDrives && rdrvIsRemoteLetter(letter)) {
    char root[4] = {char(letter), ':', '\\', 0};
    REMOTEDRIVE* remote = rdrvDriveOfRootA(root);
    label = remote ? std::u16string(remote->wszLabel).substr(0, 259) : u"";
    return true;
  }
  if (kind == DRIVE_NO_ROOT_DIR || kind == DRIVE_REMOTE) {
    WCHAR unc[256] = {0};
    bool available = GetDriveUncName(drive, unc) != 0;
    label = unc;
    return available;
  }
  WCHAR target[1100] = {0};
  if (QueryDosDeviceW(drive, target, 1100) && std::u16string_view(target).substr(0, 4) == u"\\??\\") {
    label = target + 4;
    return true;
  }
  WCHAR root[4] = {WCHAR(letter), u':', u'\\', 0};
  WCHAR name[MAX_PATH + 1] = {0};
  if (qioGetVolumeInformationW(root, name, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0)) {
    label = name;
    return true;
  }
  DWORD err = GetLastError();
  label.clear();
  return err == ERROR_MORE_DATA || err == ERROR_BAD_LENGTH;
}

}  // namespace

WORD FormatDrivePickerLine(WORD index, WCHAR* out) {
  out[0] = 0;
  if (index >= gnDriveLetters) return 0;
  BYTE letter = gacDriveLetters[index];
  std::u16string label;
  bool available = labelOf(letter, gabDriveKinds[index], label);
  std::u16string text = label + u'|';
  if (!available) {
    text += kUnavailable;
  } else {
    int quiet = gnErrorQuiet;
    uiSetErrorQuiet(1);
    char drive[3] = {char(letter), ':', 0};
    DISKSPACE space{};
    ULONGLONG freeBytes = 0;
    int answer = qioGetDiskSpace(drive, &space, &freeBytes);
    uiSetErrorQuiet(quiet);
    if (answer) {
      text += kUnavailable;
    } else if (freeBytes == kUnknownFree) {
      text += kUnknownSizeText;
    } else {
      ULONGLONG total = ULONGLONG(space.dwSectorsPerCluster) * space.dwBytesPerSector * space.qwTotalClusters;
      text += u"(" + sizeFigure(freeBytes) + u"/" + sizeFigure(total) + u")";
    }
  }
  std::copy(text.begin(), text.end(), out);
  out[text.size()] = 0;
  return WORD(label.size());
}

WORD DrivePickerList() {
  ListDriveLetters(0);
  std::array<WCHAR, 26> marks;
  marks.fill(HIST_MARK_NONE);
  {
    std::lock_guard lock(gcsHistory);
    for (int i = 1; i < gHistDrives.n; ++i) {
      const WCHAR* e = gHistDrives.items[i];
      if (wcslen(e) >= 5 && e[4] == u':' && e[0] != HIST_MARK_NONE && e[2] >= u'A' && e[2] <= u'Z')
        marks[e[2] - u'A'] = e[0];
    }
  }
  SetBusy(1);
  WORD longest = 0;
  std::vector<std::u16string> lines;  // from the top of the window down
  for (const Group& group : kGroups) {
    bool headed = false;
    for (WORD i = 0; i < gnDriveLetters; ++i) {
      if (!inGroup(group, gabDriveKinds[i])) continue;
      if (!headed) lines.emplace_back(group.heading);
      headed = true;
      BYTE letter = gacDriveLetters[i];
      bool logged = FindVolumeByLetter(letter) != nullptr;
      std::u16string line = {marks[letter - 'A'], logged ? u'[' : u' ', WCHAR(letter), logged ? u']' : u' ', u':', u' '};
      WCHAR text[300];
      longest = std::max(longest, FormatDrivePickerLine(i, text));
      lines.push_back(line + text);
    }
  }
  std::lock_guard lock(gcsHistory);
  histFreeList(&gHistDrives);
  // Line 0, the newest, is shown at the bottom: the list is filled from the bottom line up.
  histAppendEntry(&gHistDrives, kAllMarkedLine[0], kAllMarkedLine.data() + 1, kAllMarkedLine.size() - 1);
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) histAppendEntry(&gHistDrives, (*it)[0], it->c_str() + 1, it->size() - 1);
  SetBusy(0);
  return longest;
}
