// The launching commands over a logged drive T (a temporary tree): the run's own temporary
// folder below it, the data and program folders in it, a folder of stand-in programs first on
// PATH, no graphical session; and the stand-in that writes the arguments it was given
// (tests/tools/argvdump).
#pragma once

#include <unistd.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fs/pathsvc.h"
#include "platform/process.h"
#include "tests/viewer/viewer_keys_support.h"

class LaunchTest : public ViewerKeysTest {
 protected:
  void SetUp() override {
    ViewerKeysTest::SetUp();
    if (access(argvdump().c_str(), X_OK) != 0) GTEST_SKIP() << "needs argvdump";
    map = std::make_unique<testing_fs::DriveMap>("T=" + tree.path());
    for (const char* folder : {"tmp", "data", "prog", "bin"}) mkdir((tree.path() + "/" + folder).c_str(), 0755);
    dump = tree.path() + "/dump";
    saveVariable(u"ARGVDUMP_OUT", utf8ToWide(dump));
    saveVariable(u"QTEMP", u"T:\\tmp");
    saveVariable(u"PATH", utf8ToWide(tree.path() + "/bin:") + variable(u"PATH"));
    saveVariable(u"DISPLAY", u"");
    saveVariable(u"WAYLAND_DISPLAY", u"");
    saveVariable(u"VISUAL", u"");
    saveVariable(u"EDITOR", u"");
    ASSERT_NE(0u, CreateSessionTempDir());
    for (WCHAR* folder : {gszDataDir, gszProgramDir, gszToolsDir}) savedFolders.emplace_back(folder);
    wcscpy(gszDataDir, u"T:\\data\\");
    wcscpy(gszProgramDir, u"T:\\prog\\");
    gszToolsDir[0] = 0;
  }
  void TearDown() override {
    RemoveSessionTempDir();
    if (!savedFolders.empty()) {
      wcscpy(gszDataDir, savedFolders[0].c_str());
      wcscpy(gszProgramDir, savedFolders[1].c_str());
      wcscpy(gszToolsDir, savedFolders[2].c_str());
    }
    for (auto it = savedVariables.rbegin(); it != savedVariables.rend(); ++it)
      SetEnvironmentVariableW(it->first.c_str(), it->second.empty() ? nullptr : it->second.c_str());
    ViewerKeysTest::TearDown();
  }

  static std::string argvdump() {
    const std::string self = platformExecutablePath();
    return self.substr(0, self.rfind('/') + 1) + "argvdump";
  }
  static std::u16string variable(const char16_t* name) {
    WCHAR value[8192];
    const DWORD n = GetEnvironmentVariableW(name, value, 8192);
    return n && n < 8192 ? std::u16string(value, n) : std::u16string();
  }
  // Sets a variable for the test (empty: unset) and puts its value back afterwards.
  void saveVariable(const char16_t* name, const std::u16string& value) {
    savedVariables.emplace_back(name, variable(name));
    SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
  }
  // A program of the stand-in folder (first on PATH): a sh script.
  void program(const std::string& name, const std::string& body) {
    const std::string path = tree.path() + "/bin/" + name;
    testing_fs::writeFile(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
  }
  // The calls the stand-in recorded: each its arguments, working folder and environment.
  struct Call {
    std::vector<std::string> args;
    std::string folder;
    std::vector<std::string> env;  // "NAME=value"
    // The value of a variable of the environment, or "(unset)".
    std::string variable(std::string_view name) const {
      for (const std::string& e : env)
        if (e.size() > name.size() && e.compare(0, name.size(), name) == 0 && e[name.size()] == '=')
          return e.substr(name.size() + 1);
      return "(unset)";
    }
  };
  std::vector<Call> calls() const {
    std::vector<Call> out;
    const std::string data = testing_fs::readFile(dump);
    size_t at = 0;
    auto field = [&] {
      const size_t nul = data.find('\0', at);
      std::string f = data.substr(at, nul - at);
      at = nul == std::string::npos ? data.size() : nul + 1;
      return f;
    };
    while (at < data.size()) {
      const std::string tag = field();
      if (tag == "CALL") {
        out.emplace_back();
        continue;
      }
      const std::string value = field();
      if (out.empty()) continue;
      if (tag == "ARG") out.back().args.push_back(value);
      if (tag == "CWD") out.back().folder = value;
      if (tag == "ENV") out.back().env.push_back(value);
    }
    return out;
  }

  std::unique_ptr<testing_fs::DriveMap> map;
  std::string dump;
  std::vector<std::pair<std::u16string, std::u16string>> savedVariables;
  std::vector<std::u16string> savedFolders;
};
