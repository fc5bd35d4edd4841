// Reading what the argument stand-in (tests/tools/argvdump.cpp) was given: one Call per run of it.
#pragma once

#include <string>
#include <vector>

#include "common/temptree.h"
#include "platform/process.h"

namespace argv_test {

struct Call {
  std::vector<std::string> args;
  std::string folder;
  std::vector<std::string> env;
};

inline std::vector<Call> readCalls(const std::string& path) {
  std::string data = testing_fs::readFile(path);
  std::vector<Call> calls;
  size_t at = 0;
  auto field = [&]() {
    size_t nul = data.find('\0', at);
    std::string f = data.substr(at, nul - at);
    at = nul + 1;
    return f;
  };
  while (at < data.size()) {
    std::string tag = field();
    if (tag == "CALL") {
      calls.emplace_back();
      continue;
    }
    std::string value = field();
    if (tag == "ARG") calls.back().args.push_back(value);
    if (tag == "CWD") calls.back().folder = value;
    if (tag == "ENV") calls.back().env.push_back(value);
  }
  return calls;
}

// The stand-in beside the test program.
inline std::string standIn() {
  std::string self = platformExecutablePath();
  return self.substr(0, self.rfind('/') + 1) + "argvdump";
}

}  // namespace argv_test
