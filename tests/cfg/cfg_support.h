// The option editor on the headless console: a terminal of 80 x 34, keys queued as input records
// before the call that reads them, a fresh folder for QDR.INI, and the fixtures beside this file.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "cfg/options.h"
#include "common/temptree.h"
#include "platform/wintypes.h"

// Queued key-down records. `keys`: characters as typed; in braces a named key ("{F3}", "{Esc}",
// "{Enter}", "{Up}", "{Down}", "{PgUp}", "{PgDn}", "{Home}", "{End}", "{F1}", "{F4}", "{F5}",
// "{S-F5}", "{F6}", "{S-F6}", "{A-F3}", "{A-E}", "{Left}", "{Right}", "{Ins}", "{Del}", "{BS}",
// "{C-BS}", "{C-Left}", "{C-Right}", "{C-V}", "{S-Tab}", "{LF}").
void queueKeys(const std::string& keys);
void queueKey(WORD vk, WCHAR c, DWORD state = 0);
void queueMouse(SHORT col, SHORT row, DWORD buttons, DWORD flags);
// The text of a grid row (characters beyond ASCII as '#'), without trailing blanks.
std::string gridRow(int r);
// Waits (at most 10 seconds) until the screen shows `text` and the program waits for a key.
bool waitShown(const std::string& text);
// A file of the repository (a path from its root), or of this folder ("tests/cfg/...").
std::vector<BYTE> sourceFile(const std::string& path);
// Runs `call` on a thread of its own, waits until the screen shows `text`, keeps the screen's
// rows in `shown`, then types `answer` and returns the call's result.
int whenShown(const std::function<int()>& call, const std::string& text, const std::string& answer,
              std::vector<std::string>* shown = nullptr);

class CfgTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  static void keys(const std::string& k) { queueKeys(k); }

  // A fixture file's bytes, and a file of the temporary folder.
  static std::vector<BYTE> fixture(const std::string& name);
  std::vector<BYTE> fileBytes(const std::string& rel) const;
  void writeFile(const std::string& rel, const std::vector<BYTE>& bytes) const;
  // The temporary folder (with its trailing backslash) and a file in it, as the program names them.
  std::u16string drivePath(const std::string& rel = "") const;
  // Loads `bytes` as QDR.INI of the temporary folder (the home folder).
  void loadFixture(const std::string& name);

  testing_fs::TempTree tree;
};
