// A move across file systems killed at random moments (as by SIGKILL or a power loss) leaves the
// source whole, or the target whole and the source gone: never a cut file under either name.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include <dirent.h>

#include "common/console_ui_support.h"
#include "common/temptree.h"
#include "fs/copy.h"
#include "platform/fileapi.h"

using namespace testing_fs;

namespace {

constexpr size_t kFileSize = 48u << 20;
constexpr int kKillsPerMethod = 12;

enum class MoveMethod { Platform, Blocks };

// Bytes that differ along the file, so that a cut or a shifted copy shows.
std::string content() {
  std::string s(kFileSize, '\0');
  uint32_t x = 12345;
  for (size_t i = 0; i < s.size(); i += 4) {
    x = x * 1664525u + 1013904223u;
    std::memcpy(&s[i], &x, 4);
  }
  return s;
}

class KilledMove : public ConsoleUiTest {
 protected:
  KilledMove() : map_("T=" + (tree / "to") + ";O=" + (tree / "from")) { mkdir((tree / "to").c_str(), 0755); }
  void SetUp() override {
    ConsoleUiTest::SetUp();
    if (!tree.mountFs("from", "tmpfs", "size=128m")) GTEST_SKIP() << "needs root and a mount namespace to mount tmpfs";
  }

  std::string source() const { return tree / "from/big.dat"; }
  std::string target() const { return tree / "to/big.dat"; }

  // Whether the file exists, and whether it holds exactly the data.
  struct Seen {
    bool exists = false;
    bool whole = false;
  };
  Seen look(const std::string& path) const {
    Seen seen;
    struct stat st;
    seen.exists = lstat(path.c_str(), &st) == 0;
    if (!seen.exists || size_t(st.st_size) != data.size()) return seen;
    std::ifstream in(path, std::ios::binary);
    std::string bytes(data.size(), '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    seen.whole = in && bytes == data;
    return seen;
  }
  void freshSource() {
    unlink(target().c_str());
    std::ofstream(source(), std::ios::binary).write(data.data(), std::streamsize(data.size()));
  }

  // A child process that moves the file and ends; the caller waits for it or kills it.
  static pid_t startMove(MoveMethod method) {
    pid_t child = fork();
    if (child != 0) return child;
    bool moved = method == MoveMethod::Platform
                     ? MoveFileExW(u"O:\\big.dat", u"T:\\big.dat", MOVEFILE_COPY_ALLOWED) != 0
                     : qioMoveFileWithProgress(u"O:\\big.dat", u"T:\\big.dat", {}, 0, 0, nullptr, nullptr) == 0;
    _exit(moved ? 0 : 1);
  }
  static int finish(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  }

  // The names in the target's folder.
  std::vector<std::string> targetFolder() const {
    std::vector<std::string> names;
    if (DIR* d = opendir((tree / "to").c_str())) {
      while (struct dirent* e = readdir(d))
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
      closedir(d);
    }
    return names;
  }

  const std::string data = content();
  TempTree tree;

 private:
  DriveMap map_;
};

TEST_F(KilledMove, NeverLeavesACutFileUnderEitherName) {
  std::mt19937 random(4242);
  for (MoveMethod method : {MoveMethod::Platform, MoveMethod::Blocks}) {
    SCOPED_TRACE(method == MoveMethod::Platform ? "platform move" : "block-method move");
    // One whole move first: how long it takes sets the range of the kill moments.
    freshSource();
    auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(0, finish(startMove(method)));
    auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(look(target()).whole);
    ASSERT_FALSE(look(source()).exists);

    for (int kill = 0; kill < kKillsPerMethod; ++kill) {
      freshSource();
      std::uniform_int_distribution<long long> moment(0, took.count() * 11 / 10);
      pid_t child = startMove(method);
      std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
      ::kill(child, SIGKILL);
      finish(child);
      Seen from = look(source()), to = look(target());
      EXPECT_TRUE(!from.exists || from.whole) << "a cut source after kill " << kill;
      EXPECT_TRUE(!to.exists || to.whole) << "a cut file under the target's name after kill " << kill;
      EXPECT_TRUE(from.whole || to.whole) << "neither file whole after kill " << kill;
    }

    // The next run's move clears what the killed ones left beside the target.
    freshSource();
    ASSERT_EQ(0, finish(startMove(method)));
    EXPECT_TRUE(look(target()).whole);
    EXPECT_EQ(std::vector<std::string>{"big.dat"}, targetFolder());
    unlink(target().c_str());
  }
}

}  // namespace
