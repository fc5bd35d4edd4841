// Every test program reads standard input from /dev/null: a report made without a console waits
// for a key on standard input, and must never wait on the terminal the tests were started from.
#include <fcntl.h>
#include <unistd.h>

namespace {

const bool gInputDetached = [] {
  int fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  dup2(fd, STDIN_FILENO);
  close(fd);
  return true;
}();

}  // namespace
