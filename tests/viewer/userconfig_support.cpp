// Every test of the viewer runs with APPDATA on a folder that does not exist, so that syntax
// definition files of the user's own configuration folder take no part in a result.
#include <gtest/gtest.h>

#include "platform/process.h"

namespace {

class NoUserConfigFolder : public ::testing::Environment {
 public:
  void SetUp() override { SetEnvironmentVariableW(u"APPDATA", u"C:\\nonexistent\\qdr-test-config"); }
};

[[maybe_unused]] ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new NoUserConfigFolder);

}  // namespace
