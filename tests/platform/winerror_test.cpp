/*
 * Checks how errno values become Windows error codes and how the last-error slot behind
 * SetLastError and GetLastError behaves. The translation is tested as a plain mapping, the slot
 * with a second thread that stores its own code while the first still holds another.
 */
#include "platform/winerror.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(ErrnoTable, GivesTheWindowsCodeCallersTestFor) {
  const struct {
    int err;
    DWORD code;
  } cases[] = {
      {ENOENT, 2},   {ENOTDIR, 3},  {EACCES, 5},   {EPERM, 5},    {EISDIR, 5},     {EROFS, 19},
      {EEXIST, 183}, {ENOTEMPTY, 145}, {ENOSPC, 112}, {EDQUOT, 112}, {EXDEV, 17}, {ENAMETOOLONG, 206},
      {EINVAL, 87},  {EILSEQ, 123}, {EBUSY, 32},   {ETXTBSY, 32}, {EWOULDBLOCK, 32}, {EMFILE, 4},
      {ENFILE, 4},   {ENOMEM, 8},   {EIO, 1117},   {ENXIO, 21},   {ENODEV, 21},    {ENOMEDIUM, 21},
      {ELOOP, 1921}, {EFBIG, 223},  {EMLINK, 1142}, {ESTALE, 59}, {ENOTCONN, 59},  {EHOSTDOWN, 59},
      {ETIMEDOUT, 121}, {EOPNOTSUPP, 50}, {ENOSYS, 50}, {EBADF, 6}, {EPIPE, 31},
  };
  for (const auto& c : cases) EXPECT_EQ(c.code, winErrorFromErrno(c.err)) << "errno " << c.err;
  EXPECT_EQ(3u, winErrorFromErrno(ENOENT, false)) << "a missing parent folder is a missing path";
}

TEST(LastError, IsKeptPerThread) {
  SetLastError(5);
  DWORD other = 0;
  std::thread([&] {
    SetLastError(112);
    other = GetLastError();
  }).join();
  EXPECT_EQ(112u, other);
  // A slot shared by the whole process would hold 112 here, because the other thread stored last.
  EXPECT_EQ(5u, GetLastError());
  // setLastErrorFromErrno returns the code and stores it too, so 183 must show up both ways.
  EXPECT_EQ(183u, setLastErrorFromErrno(EEXIST));
  EXPECT_EQ(183u, GetLastError());
}

}  // namespace
