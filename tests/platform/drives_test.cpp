// Automatic drive letters over an injected mount table and sysfs: which mounts get letters,
// their kinds, and letters that stay with their mounts across listings and runs; facts of a
// network mount that does not answer.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "common/fakemounts.h"
#include "platform/fileapi.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

using namespace testing_fs;

namespace {

// Joins a made-up mount table to the real drive functions. A test builds its mount points with at
// and passes the table to list, which returns the letters in use as a mask with bit 0 for A; the
// helpers then ask about single letters.
class AutoLetters : public ::testing::Test, protected FakeMounts {
 protected:
  // An empty string means that no mount is reachable under the letter.
  static std::string rootOf(char letter) { return drvHostRoot(char16_t(letter)); }
  static UINT kindOf(char letter) {
    char16_t root[] = {char16_t(letter), u':', u'\\', 0};
    return GetDriveTypeW(root);
  }
};

TEST_F(AutoLetters, UserDataMountsGetLettersInTableOrderAndSystemMountsNone) {
  std::string home = at("home"), usb = at("media/usb"), disk = at("media/disk"), nfs = at("net/nfs"),
              cifs = at("net/cifs"), ssh = at("net/ssh"), tmp = at("tmp"), bind = at("bind"), dvd = at("dvd");
  // Each row gives the device number, the folder of the file system that is mounted, the mount
  // point, the type and the source. The second row for the stick and the bind row repeat device
  // numbers already listed, which is how twins and binds are told from new volumes here.
  std::vector<Mount> mounts = {
      {"8:1", "/", "/", "ext4", "/dev/sda1"},
      {"8:2", "/", home, "ext4", "/dev/sda2"},
      {"0:21", "/", "/proc", "proc", "proc"},
      {"0:22", "/", "/sys", "sysfs", "sysfs"},
      {"0:30", "/", "/sys/fs/cgroup/cpu", "cgroup", "cgroup"},
      {"0:24", "/", "/dev/shm", "tmpfs", "tmpfs"},
      {"0:25", "/", "/run/user/0", "tmpfs", "tmpfs"},
      {"7:0", "/", "/snap/core/123", "squashfs", "/dev/loop0"},
      {"8:17", "/", usb, "vfat", "/dev/sdb1"},
      {"8:17", "/", usb, "vfat", "/dev/sdb1"},  // listed twice
      {"8:33", "/", disk, "ext4", "/dev/sdc1"},
      {"0:50", "/", nfs, "nfs4", "server:/export"},
      {"0:51", "/", cifs, "cifs", "//server/share"},
      {"0:52", "/", ssh, "fuse.sshfs", "user@host:"},
      {"0:53", "/", tmp, "tmpfs", "tmpfs"},
      {"8:2", "/user/x", bind, "ext4", "/dev/sda2"},  // a folder of D: bound elsewhere
      {"11:0", "/", dvd, "iso9660", "/dev/sr0"},
  };
  DWORD mask = list(mounts);
  struct Case {
    char letter;
    std::string root;
    UINT kind;
    // Not implied by the kind: E is removable with this false, while F counts as fixed with this
    // true.
    bool hotplug;
  } cases[] = {
      {'C', "/", DRIVE_FIXED, false},          {'D', home, DRIVE_FIXED, false},   {'E', usb, DRIVE_REMOVABLE, false},
      {'F', disk, DRIVE_FIXED, true},          {'G', nfs, DRIVE_REMOTE, false},   {'H', cifs, DRIVE_REMOTE, false},
      {'I', ssh, DRIVE_REMOTE, false},         {'J', tmp, DRIVE_RAMDISK, false},  {'K', dvd, DRIVE_CDROM, false},
  };
  DWORD expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    // C to K set bits 2 to 10, so the mask must be exactly 0x7FC; one letter too many for a system
    // mount would change it.
    expected |= 1u << (c.letter - 'A');
    EXPECT_EQ(c.root, rootOf(c.letter));
    if (c.letter != 'C') {
      EXPECT_EQ(c.kind, kindOf(c.letter));
    }
    EXPECT_EQ(c.hotplug, drvIsHotplug(char16_t(c.letter)));
  }
  EXPECT_EQ(expected, mask) << "no letter for proc, sysfs, cgroup, /dev and /run tmpfs, snaps, binds or twins";
  EXPECT_EQ(u"E:\\x", hostToDrivePath(usb + "/x")) << "host paths go to the mount's letter";
  EXPECT_EQ(mask, list(mounts)) << "a second listing changes nothing";
  EXPECT_EQ(usb, rootOf('E'));

  WCHAR remote[64];
  DWORD size = 64;
  // The source //server/share comes back with backslashes. D is in use as well, but as a local
  // disk, so the same question fails for it as not connected.
  ASSERT_EQ(0u, WNetGetConnectionW(u"H:", remote, &size));
  EXPECT_EQ(std::u16string(u"\\\\server\\share"), remote);
  EXPECT_EQ(ERROR_NOT_CONNECTED, WNetGetConnectionW(u"D:", remote, &size));
  EXPECT_FALSE(SetVolumeLabelW(u"D:\\", u"NEW"));
  EXPECT_EQ(ERROR_NOT_SUPPORTED, GetLastError());
}


// Formatting takes only a volume the user can lose without harm: a removable or hot-pluggable
// disk's; a fixed disk, a network share and a RAM disk are refused with what they are.
TEST_F(AutoLetters, OnlyRemovableAndHotPluggableVolumesAreOfferedForFormatting) {
  std::string home = at("home"), usb = at("media/usb"), disk = at("media/disk"), nfs = at("net/nfs"), tmp = at("tmp");
  // In table order the mounts after the root get D to H: home, stick, disk, network share and RAM
  // disk. Q belongs to none of them.
  list({{"8:1", "/", "/", "ext4", "/dev/sda1"},
        {"8:2", "/", home, "ext4", "/dev/sda2"},
        {"8:17", "/", usb, "vfat", "/dev/sdb1"},
        {"8:33", "/", disk, "exfat", "/dev/sdc1"},
        {"0:50", "/", nfs, "nfs4", "server:/export"},
        {"0:53", "/", tmp, "tmpfs", "tmpfs"}});
  const struct {
    char letter;
    bool offered;
    std::string device, type;
    const char16_t* why;
  } cases[] = {
      {'D', false, "", "", u"a fixed disk"},
      {'E', true, "/dev/sdb1", "vfat", u""},      {'F', true, "/dev/sdc1", "exfat", u""},
      {'G', false, "", "", u"not a disk"},        {'H', false, "", "", u"not a disk"},
      {'Q', false, "", "", u"not in use"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    // Made anew for each letter, so the empty device and type expected for a refusal cannot be
    // left over from an accepted volume.
    FormatVolume volume;
    std::u16string why;
    EXPECT_EQ(c.offered, drvFormatVolume(char16_t(c.letter), volume, why));
    EXPECT_EQ(c.why, why);
    EXPECT_EQ(c.device, volume.device);
    EXPECT_EQ(c.type, volume.fsType);
    if (c.offered) { EXPECT_EQ(rootOf(c.letter), volume.mountPoint); }
  }
}
TEST_F(AutoLetters, AGoneMountKeepsItsLetterNotReadyAndANewStickTakesTheNextFreeOne) {
  std::string home = at("home"), usb = at("media/usb"), usb2 = at("media/usb2");
  Mount root{"8:1", "/", "/", "ext4", "/dev/sda1"}, homeMount{"8:2", "/", home, "ext4", "/dev/sda2"},
      stick{"8:17", "/", usb, "vfat", "/dev/sdb1"}, stick2{"8:49", "/", usb2, "vfat", "/dev/sdd1"};
  list({root, homeMount, stick});
  ASSERT_EQ(usb, rootOf('E'));

  // The stick is missing from this table, yet bit 4, its E, stays set. The letter is still known
  // but leads to no volume, so access fails as not ready and not as an unknown path.
  DWORD mask = list({root, homeMount});
  EXPECT_TRUE(mask & (1u << 4)) << "the letter stays for the run";
  EXPECT_EQ(DRIVE_REMOVABLE, kindOf('E')) << "and keeps its kind";
  EXPECT_FALSE(GetVolumeInformationW(u"E:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(ERROR_NOT_READY, GetLastError());
  EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(u"E:\\file"));
  EXPECT_EQ(ERROR_NOT_READY, GetLastError());

  list({root, homeMount, stick2});
  EXPECT_EQ(usb2, rootOf('F')) << "a new stick does not take a letter in use";
  // The second stick is listed first here, but each mount keeps the letter it had: the order
  // matters only for mounts without one.
  list({root, homeMount, stick2, stick});
  EXPECT_EQ(usb, rootOf('E')) << "the mount that came back has its letter again";
  EXPECT_EQ(usb2, rootOf('F'));
}

TEST_F(AutoLetters, AssignmentsAreRememberedForTheNextRun) {
  std::string home = at("home"), usb = at("media/usb"), usb2 = at("media/usb2");
  Mount root{"8:1", "/", "/", "ext4", "/dev/sda1"}, homeMount{"8:2", "/", home, "ext4", "/dev/sda2"},
      stick{"8:17", "/", usb, "vfat", "/dev/sdb1"}, stick2{"8:49", "/", usb2, "vfat", "/dev/sdd1"};
  list({root, homeMount, stick});
  ASSERT_EQ(usb, rootOf('E'));

  newRun();
  // By table order alone the stick would now get D and home E; the remembered letters must win.
  list({root, stick, homeMount});
  EXPECT_EQ(home, rootOf('D')) << "the table's order does not decide";
  EXPECT_EQ(usb, rootOf('E'));

  newRun();
  list({root, homeMount, stick2});
  // Within one run a gone mount keeps its letter in the mask; after a new run the absent stick has
  // no root at all, but E is still passed over when the second stick needs a letter.
  EXPECT_EQ("", rootOf('E')) << "a letter remembered for an absent stick is not given away";
  EXPECT_EQ(usb2, rootOf('F'));
  newRun();
  list({root, homeMount, stick, stick2});
  EXPECT_EQ(usb, rootOf('E'));
  EXPECT_EQ(usb2, rootOf('F'));

  // The first line has no assignment, the second claims the letter of the root and the third holds
  // no absolute path. Home would get D as the next free letter, so finding it at G proves that the
  // last line was read.
  writeFile(tree / "QDRDRIVE.INI", "garbage\nC=/home\nZ=relative\nG=" + home + "\n");
  newRun();
  list({root, homeMount});
  EXPECT_EQ(home, rootOf('G')) << "a readable line of a damaged file still counts";
}

TEST_F(AutoLetters, ALetterTheProgramsOwnDriveHoldsIsNeverGivenToAMount) {
  std::string usb = at("media/usb");
  Mount root{"8:1", "/", "/", "ext4", "/dev/sda1"}, stick{"8:17", "/", usb, "vfat", "/dev/sdb1"};
  writeFile(tree / "QDRDRIVE.INI", "Z=" + usb + "\n");
  newRun();
  // Z is held before the listing, so the remembered line cannot take effect and the stick falls to
  // D, the first free letter after C.
  drvHoldLetters(1u << ('Z' - 'A'));
  list({root, stick});
  EXPECT_EQ("", rootOf('Z')) << "a site holds Z: the stick remembered there does not hide behind it";
  EXPECT_EQ(usb, rootOf('D'));
  drvReloadTable();
  list({root, stick});
  EXPECT_EQ("", rootOf('Z')) << "the held letters outlast a reload of the table";
  // The held letters survive a reload, so they have to be released here or they would carry over
  // into later tests.
  drvHoldLetters(0);
}

TEST_F(AutoLetters, TheSettingTurnsThemOff) {
  std::string home = at("home");
  setenv("QDR_AUTODRIVES", "0", 1);
  newRun();
  // Only bit 2 is set: C for the root remains, and home, which gets D in the other tests, has no
  // letter.
  EXPECT_EQ(1u << 2, list({{"8:1", "/", "/", "ext4", "/dev/sda1"}, {"8:2", "/", home, "ext4", "/dev/sda2"}}));
}

TEST_F(AutoLetters, ANetworkMountThatHangsIsUnavailableWithinTheDeadline) {
  std::string nfs = at("net/nfs");
  list({{"8:1", "/", "/", "ext4", "/dev/sda1"}, {"0:50", "/", nfs, "nfs4", "server:/export"}});
  ASSERT_EQ(nfs, rootOf('D'));
  std::mutex lock;
  std::condition_variable released;
  bool hang = true;
  // Stands in for a network server that does not answer by blocking until hang is cleared. It uses
  // locals of this test by reference, so it must be released and taken out before they go.
  volInjectNetworkProbe([&](const std::string&) {
    std::unique_lock guard(lock);
    released.wait(guard, [&] { return !hang; });
  });
  volSetNetworkDeadline(100);

  auto start = std::chrono::steady_clock::now();
  ULARGE_INTEGER freeBytes;
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"D:\\", &freeBytes, nullptr, nullptr));
  EXPECT_EQ(ERROR_SEM_TIMEOUT, GetLastError());
  // The first probe is still blocked, so this call has to fail from what is already known, without
  // starting another one.
  EXPECT_FALSE(GetVolumeInformationW(u"D:\\", nullptr, 0, nullptr, nullptr, nullptr, nullptr, 0));
  EXPECT_EQ(ERROR_SEM_TIMEOUT, GetLastError()) << "a mount still stuck is not asked again";
  EXPECT_EQ(DRIVE_REMOTE, kindOf('D')) << "the kind needs no answer";
  // The probe is held until after this line, so getting here at all shows that the calls do not
  // wait for it. Two seconds leave ample room for a slow machine.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

  {
    // The flag changes under the lock, so the probe cannot miss the wake-up between testing it and
    // going to sleep.
    std::lock_guard guard(lock);
    hang = false;
  }
  released.notify_all();
  volInjectNetworkProbe(nullptr);
  volSetNetworkDeadline(2000);
  // Once the stuck read returns, the mount is asked again.
  bool answered = false;
  // The stuck read ends on its own thread at a time the test cannot know, so the call is repeated
  // until it succeeds, for five seconds at most.
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
       !answered && std::chrono::steady_clock::now() < until; std::this_thread::yield())
    answered = GetDiskFreeSpaceExW(u"D:\\", &freeBytes, nullptr, nullptr);
  EXPECT_TRUE(answered);
}

}  // namespace
