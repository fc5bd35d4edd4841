/*
 * Puts drive T: on a temporary folder before an operation test and takes it away afterwards, and
 * switches a host path's immutable flag through ioctl.
 */
#include "ops/volume_support.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "common/records_reset.h"
#include "core/logging.h"
#include "fs/qnt.h"
#include "ui/busy.h"
#include "ui/errors.h"

void OpsVolumeTest::SetUp() {
  ConsoleUiTest::SetUp();
  ResetViewsRecords();
  map_.emplace("T=" + tree.path());
  gwLogMethod = 2;
  gfAbort = 0;
  gnLastErrorAnswer = 0;
  gnErrorQuiet = 0;
}

void OpsVolumeTest::TearDown() {
  map_.reset();
  ConsoleUiTest::TearDown();
}

bool setImmutable(const std::string& path, bool on) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  int flags = 0;
  bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // FS_IOC_SETFLAGS replaces the whole set, so the flags just read are written back with one bit
    // changed.
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    done = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  if (fd >= 0) close(fd);
  return done;
}
