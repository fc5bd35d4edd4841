/*
 * Finds the test print service through one folder, which holds both the scheduler's socket and the
 * finished jobs in out/. The probe sets CUPS_SERVER before it opens a printer; printedJob only
 * watches the folder and reads files.
 */
#include "search/print_support.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/printer.h"

namespace search_test {

namespace {

std::string serviceDir() {
  const char* dir = getenv("QDR_TEST_CUPS");
  return dir && *dir ? dir : "/run/qdr-test-cups";
}

bool readFile(const std::string& path, std::string* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  // An empty file sets failbit on text alone, so it still counts as read.
  text << in.rdbuf();
  *out = text.str();
  return true;
}

}  // namespace

void useTestPrintService() { setenv("CUPS_SERVER", (serviceDir() + "/cups.sock").c_str(), 1); }

bool testPrintServiceRunning() {
  useTestPrintService();
  HANDLE h = nullptr;
  if (!OpenPrinterW(u"QdrTest", &h, nullptr)) return false;
  (void)ClosePrinter(h);
  return true;
}

std::string printedJob(const std::string& printer, DWORD id) {
  const std::string folder = serviceDir() + "/out";
  const std::string path = folder + "/" + printer + "-" + std::to_string(id) + ".prn";
  int fd = inotify_init1(IN_CLOEXEC);
  // Watching starts before the first read, so a file renamed in between still wakes the poll.
  inotify_add_watch(fd, folder.c_str(), IN_MOVED_TO);
  std::string bytes;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!readFile(path, &bytes)) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, int(left.count())) > 0) {
      // Drained so the next poll blocks again; another job's file may have caused the wake, so the
      // loop retries the path.
      char events[4096];
      (void)!read(fd, events, sizeof events);
    }
  }
  close(fd);
  return bytes;
}

}  // namespace search_test
