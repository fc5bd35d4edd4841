// The drives of the command tests: a machine of the test's own (an injected mount table with
// automatic letters, facts injected per letter) on a headless console of 100 x 30, with the model
// reset around each test and logs reading only the root folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/console_ui_support.h"
#include "common/fakemounts.h"
#include "common/records_reset.h"
#include "core/model.h"
#include "core/model_support.h"
#include "fs/readdir.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "ui/history.h"

class DriveTest : public ConsoleUiTest, protected testing_fs::FakeMounts {
 protected:
  // C: / (fixed), D: home (fixed), E: a USB stick, F: a USB hard disk, G: an NFS share, H: a RAM
  // disk in /tmp, I: a DVD.
  void SetUp() override {
    ConsoleUiTest::SetUp();
    ResetCommandsRecords();
    gwLogMethod = 0;
    gHistToggles = {};
    home = at("home");
    usb = at("media/usb");
    disk = at("media/disk");
    nfs = at("net/nfs");
    ram = at("tmp");
    dvd = at("dvd");
    mounts = {{"8:1", "/", "/", "ext4", "/dev/sda1"},        {"8:2", "/", home, "ext4", "/dev/sda2"},
              {"8:17", "/", usb, "vfat", "/dev/sdb1"},       {"8:33", "/", disk, "ext4", "/dev/sdc1"},
              {"0:50", "/", nfs, "nfs4", "server:/export"},  {"0:53", "/", ram, "tmpfs", "tmpfs"},
              {"0:24", "/", "/dev/shm", "tmpfs", "tmpfs"},   {"11:0", "/", dvd, "iso9660", "/dev/sr0"}};
    list(mounts);
    facts('C', u"SYSTEM", 40ULL << 30, 100ULL << 30);
    facts('D', u"HOME", 1536ULL << 20, 2ULL << 40);
    facts('E', u"STICK", 700ULL << 20, 900ULL << 20);
    facts('F', u"BACKUP", 3ULL << 40, 4ULL << 40);
    facts('G', u"", 10ULL << 30, 20ULL << 30);
    facts('H', u"", 1ULL << 30, 2ULL << 30);
    VolumeFacts cd;
    cd.spaceError = ERROR_NOT_READY;
    cd.label = u"";
    volInjectFacts(u'I', &cd);
    histFreeList(&gHistDrives);
  }
  void TearDown() override {
    for (char c = 'A'; c <= 'Z'; ++c) volInjectFacts(char16_t(c), nullptr);
    histFreeList(&gHistDrives);
    model_test::ResetModel();
    ConsoleUiTest::TearDown();
  }
  static void facts(char letter, const std::u16string& label, ULONGLONG freeBytes, ULONGLONG total) {
    VolumeFacts f;
    f.label = label;
    f.fsName = u"ext4";
    f.freeBytes = freeBytes;
    f.totalBytes = total;
    volInjectFacts(char16_t(letter), &f);
  }
  // The picker's lines from the top of the window down.
  static std::vector<std::u16string> pickerLines() {
    std::vector<std::u16string> lines;
    for (int i = gHistDrives.n - 1; i >= 0; --i) lines.push_back(gHistDrives.items[i]);
    return lines;
  }

  std::string home, usb, disk, nfs, ram, dvd;
  std::vector<testing_fs::Mount> mounts;
};
