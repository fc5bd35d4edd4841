/*
 * Drives the option editor from tests without a real terminal: input goes in as console records,
 * and the screen is read back as rows of text. A test can queue its keys first and then call the
 * editor on its own thread, because the records wait in the input buffer. When an answer must not
 * be typed before its question is drawn, whenShown runs the call on a second thread and holds the
 * keys back until then. SetUp rebuilds the console and the global gCfg for each test, and the file
 * helpers work in that test's own temporary folder.
 */
#include "cfg/cfg_support.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include "cfg/console.h"
#include "cfg/lineedit.h"
#include "platform/clipboard.h"
#include "platform/console.h"
#include "platform/keylayout.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"

// If the console cannot be opened, ASSERT_TRUE leaves SetUp at once. GoogleTest then skips the
// test body but still runs TearDown.
void CfgTest::SetUp() {
  conHeadlessReset(80, 34);
  clipUseDesktopTools(false);
  ASSERT_TRUE(cfgConsoleOpen(true, 0));
  // The whole state is replaced so that no setting survives from an earlier test; this has to come
  // before the folders are filled in.
  gCfg = CfgState{};
  gCfg.currentDir = gCfg.homeDir = drivePath();
  gCfg.profileDir = drivePath("profile\\");
  gfCfgInsertMode = true;
}

void CfgTest::TearDown() { cfgConsoleClose(); }

// Queues a key-down record only, with no matching key-up, so a test cannot use it to exercise code
// that reacts to a release.
void queueKey(WORD vk, WCHAR c, DWORD state) {
  INPUT_RECORD rec{};
  rec.EventType = KEY_EVENT;
  rec.Event.KeyEvent.bKeyDown = TRUE;
  rec.Event.KeyEvent.wRepeatCount = 1;
  rec.Event.KeyEvent.wVirtualKeyCode = vk;
  rec.Event.KeyEvent.uChar.UnicodeChar = c;
  rec.Event.KeyEvent.dwControlKeyState = state;
  DWORD n = 0;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &rec, 1, &n);
}

void queueMouse(SHORT col, SHORT row, DWORD buttons, DWORD flags) {
  INPUT_RECORD rec{};
  rec.EventType = MOUSE_EVENT;
  rec.Event.MouseEvent.dwMousePosition = COORD{col, row};
  rec.Event.MouseEvent.dwButtonState = buttons;
  rec.Event.MouseEvent.dwEventFlags = flags;
  DWORD n = 0;
  WriteConsoleInputW(GetStdHandle(STD_INPUT_HANDLE), &rec, 1, &n);
}

void queueKeys(const std::string& text) {
  struct Named {
    WORD vk;
    WCHAR c;
    DWORD state;
  };
  // Enter and LF share virtual key 0x0D and differ only in the character, 13 against 10, so a
  // reader must look at both fields to tell them apart.
  static const std::map<std::string, Named> kNamed = {
      {"F1", {0x70, 0, 0}},          {"F3", {0x72, 0, 0}},           {"F4", {0x73, 0, 0}},
      {"F5", {0x74, 0, 0}},          {"F6", {0x75, 0, 0}},           {"S-F3", {0x72, 0, SHIFT_PRESSED}},
      {"S-F5", {0x74, 0, SHIFT_PRESSED}}, {"S-F6", {0x75, 0, SHIFT_PRESSED}}, {"A-F3", {0x72, 0, LEFT_ALT_PRESSED}},
      {"A-E", {'E', u'e', LEFT_ALT_PRESSED}}, {"Esc", {0x1B, 27, 0}}, {"Enter", {0x0D, 13, 0}},
      {"LF", {0x0D, 10, 0}},         {"Up", {0x26, 0, 0}},           {"Down", {0x28, 0, 0}},
      {"Left", {0x25, 0, 0}},        {"Right", {0x27, 0, 0}},        {"PgUp", {0x21, 0, 0}},
      {"PgDn", {0x22, 0, 0}},        {"Home", {0x24, 0, 0}},         {"End", {0x23, 0, 0}},
      {"Ins", {0x2D, 0, 0}},         {"Del", {0x2E, 0, 0}},          {"BS", {0x08, 8, 0}},
      {"C-BS", {0x08, 0x7F, LEFT_CTRL_PRESSED}}, {"C-Left", {0x25, 0, LEFT_CTRL_PRESSED}},
      {"C-Right", {0x27, 0, LEFT_CTRL_PRESSED}}, {"C-V", {'V', 0x16, LEFT_CTRL_PRESSED}},
      {"S-Tab", {0x09, 9, SHIFT_PRESSED}},
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '{') {
      // For "{F3}" at i = 0, end is 3 and the name is the 2 characters from index 1. Setting i to
      // end lets the loop step past the brace. A name that is not in the table makes at() throw,
      // and a literal '{' cannot be typed this way.
      size_t end = text.find('}', i);
      const Named& k = kNamed.at(text.substr(i + 1, end - i - 1));
      queueKey(k.vk, k.c, k.state);
      i = end;
      continue;
    }
    char c = text[i];
    // The low byte of VkKeyScanW is the virtual key; the mask drops the shift state in the high
    // byte. Shift is reported for A to Z only, so '!' arrives with state 0. The BYTE cast keeps
    // characters above 0x7F from being sign-extended.
    WORD vk = VkKeyScanW(WCHAR(BYTE(c))) & 0xFF;
    queueKey(vk, WCHAR(BYTE(c)), c >= 'A' && c <= 'Z' ? SHIFT_PRESSED : 0);
  }
}

std::string gridRow(int r) {
  std::string text;
  for (WCHAR c : cfgRowText(r)) text += c < 128 ? char(c) : '#';
  // On a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

bool waitShown(const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto shown = [&] {
    for (int r = 0; r < CFG_ROWS; ++r)
      if (gridRow(r).find(text) != std::string::npos) return true;
    return false;
  };
  // The text may be drawn before the rest of the screen: done once the program waits for a key.
  while (!(conHeadlessReaderWaiting() && shown())) {
    // At the deadline the text alone decides: a screen that shows it counts as success even if no
    // reader is waiting.
    if (std::chrono::steady_clock::now() > deadline) return shown();
    std::this_thread::yield();
  }
  return true;
}

int whenShown(const std::function<int()>& call, const std::string& text, const std::string& answer,
              std::vector<std::string>* shown) {
  // Written by the runner and read only after join, so it needs no lock.
  int result = 0;
  std::thread runner([&] { result = call(); });
  bool seen = waitShown(text);
  // The rows are copied before the answer is queued, while the call still waits on the screen in
  // question.
  if (shown)
    for (int r = 0; r < CFG_ROWS; ++r) shown->push_back(gridRow(r));
  // A failure here must not end the function: the answer is still typed so that the call can
  // return, and destroying the thread unjoined would terminate the program.
  EXPECT_TRUE(seen) << "never shown: " << text;
  queueKeys(answer);
  runner.join();
  return result;
}

std::vector<BYTE> sourceFile(const std::string& path) {
  // The source path is relative to the build folder, the parent of the test program's folder.
  std::string root = __FILE__;
  if (root[0] != '/')
    root = std::filesystem::canonical("/proc/self/exe").parent_path().parent_path().string() + "/" + root;
  // Keeps everything up to the slash before "tests". For example,
  // "/w/build/../tests/cfg/cfg_support.cpp" becomes "/w/build/../", ready for a path from the
  // root.
  root.resize(root.rfind("/tests/cfg/") + 1);
  std::ifstream in(root + path, std::ios::binary);
  EXPECT_TRUE(in.good()) << path;
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

std::vector<BYTE> CfgTest::fixture(const std::string& name) { return sourceFile("tests/cfg/" + name); }

// A missing file gives an empty vector and no test failure, unlike sourceFile, which reports it.
std::vector<BYTE> CfgTest::fileBytes(const std::string& rel) const {
  std::ifstream in(tree / rel, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

void CfgTest::writeFile(const std::string& rel, const std::vector<BYTE>& bytes) const {
  // The stream is a temporary, so the file is flushed and closed when this statement ends and can
  // be read right after.
  std::ofstream(tree / rel, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

std::u16string CfgTest::drivePath(const std::string& rel) const {
  return hostToDrivePath(tree.path()) + u"\\" + utf8ToWide(rel);
}

void CfgTest::loadFixture(const std::string& name) {
  writeFile("QDR.INI", fixture(name));
  cfgLoadIni(u"");
}
