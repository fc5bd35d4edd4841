// A mount table and sysfs of the test's own, with automatic drive letters on: mount points are
// real folders in a fresh temporary folder, devices are links in a fake /sys whose removable
// flags and USB paths tell the kinds. Everything is given back at the end.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/temptree.h"
#include "platform/fileapi.h"
#include "platform/pathmap.h"

namespace testing_fs {

// One mount table line: device, folder of the file system, mount point, type, source.
struct Mount {
  std::string device, root, point, type, source;
};

class FakeMounts {
 public:
  FakeMounts() {
    setenv("QDR_AUTODRIVES", "1", 1);
    drvSetLetterStore(tree / "QDRDRIVE.INI");
    // A SATA disk, a USB stick (removable), a USB hard disk (not removable), a second USB stick
    // and a DVD drive.
    device("8:2", "devices/pci0/ata1/block/sda/sda2", false);
    device("8:17", "devices/pci0/usb1/1-1/host6/block/sdb/sdb1", true);
    device("8:33", "devices/pci0/usb2/2-1/host7/block/sdc/sdc1", false);
    device("8:49", "devices/pci0/usb1/1-2/host8/block/sdd/sdd1", true);
    device("11:0", "devices/pci0/ata2/block/sr0", false);
    newRun();
  }
  ~FakeMounts() {
    volInjectMountTable(nullptr);
    setenv("QDR_AUTODRIVES", "0", 1);
    drvSetLetterStore("");
    drvReloadTable();
  }

  // A mount point inside the test's folder, made as a real folder.
  std::string at(const std::string& rel) {
    std::string p = tree / rel;
    for (size_t slash = p.find('/', 1); slash != std::string::npos; slash = p.find('/', slash + 1))
      mkdir(p.substr(0, slash).c_str(), 0755);
    mkdir(p.c_str(), 0755);
    return p;
  }
  // Installs the mount table; the next listing (GetLogicalDrives) reads it.
  void install(const std::vector<Mount>& mounts) {
    std::string text;
    int id = 20;
    for (const auto& m : mounts)
      text += std::to_string(id++) + " 1 " + m.device + " " + m.root + " " + m.point + " rw - " + m.type + " " +
              m.source + " rw\n";
    MountSource source{text, tree / "sys"};
    volInjectMountTable(&source);
  }
  // Installs the table and reads it as a listing does.
  DWORD list(const std::vector<Mount>& mounts) {
    install(mounts);
    return GetLogicalDrives();
  }
  // A new run: this run's letters forgotten, nothing mounted yet.
  void newRun() {
    install({});
    drvReloadTable();
  }

  TempTree tree;

 private:
  void device(const std::string& majMin, const std::string& path, bool removable) {
    std::string dev = at("sys/" + path);
    at("sys/dev/block");
    writeFile(dev.substr(0, dev.rfind('/')) + "/removable", removable ? "1\n" : "0\n");
    symlink(dev.c_str(), (tree / ("sys/dev/block/" + majMin)).c_str());
  }
};

}  // namespace testing_fs
