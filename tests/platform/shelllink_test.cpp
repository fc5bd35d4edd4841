// The shell link object: shortcuts made on Windows (the binary form, built here field by field)
// and the desktop entries this program saves are both read back to their targets; damaged bytes
// are refused, never read past their end.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/temptree.h"
#include "platform/shelllink.h"
#include "platform/wstr.h"

namespace {

void put16(std::string& s, unsigned v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
void put32(std::string& s, unsigned v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}
std::string wide(const std::u16string& t) {
  std::string s;
  for (char16_t c : t) put16(s, c);
  return s;
}

// A binary shortcut: the header with `flags`, then the parts those flags announce.
struct Binary {
  unsigned flags = 0;
  std::string idList, linkInfo;
  std::u16string name, relative, folder, arguments;
  bool unicode = true;
  std::string bytes() const {
    std::string s;
    put32(s, 0x4C);
    const unsigned char id[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    s.append(reinterpret_cast<const char*>(id), 16);
    put32(s, flags | (unicode ? 0x80 : 0));
    s.append(0x4C - s.size(), '\0');
    if (flags & 0x1) {
      put16(s, unsigned(idList.size()));
      s += idList;
    }
    if (flags & 0x2) s += linkInfo;
    auto counted = [&](unsigned flag, const std::u16string& t) {
      if (!(flags & flag)) return;
      put16(s, unsigned(t.size()));
      if (unicode) s += wide(t);
      else
        for (char16_t c : t) s += char(c);
    };
    counted(0x4, name);
    counted(0x8, relative);
    counted(0x10, folder);
    counted(0x20, arguments);
    put32(s, 0);  // no extra data
    return s;
  }
};

// Link information naming a local path (8-bit) and a suffix, optionally the Unicode forms too.
std::string localInfo(const std::string& base, const std::string& suffix, const std::u16string& wideBase = u"") {
  const bool withWide = !wideBase.empty();
  const unsigned header = withWide ? 0x24 : 0x1C;
  std::string body;
  const unsigned volumeAt = header;
  std::string volume;
  put32(volume, 0x10);
  put32(volume, 3);
  put32(volume, 0x12345678);
  put32(volume, 0x10);
  const unsigned baseAt = volumeAt + unsigned(volume.size());
  const unsigned suffixAt = baseAt + unsigned(base.size()) + 1;
  const unsigned wideAt = suffixAt + unsigned(suffix.size()) + 1;
  std::string s;
  const unsigned size = wideAt + (withWide ? unsigned(wideBase.size() + 1) * 2 + 2 : 0);
  put32(s, size);
  put32(s, header);
  put32(s, 1);  // volume id and local base path
  put32(s, volumeAt);
  put32(s, baseAt);
  put32(s, 0);
  put32(s, suffixAt);
  if (withWide) {
    put32(s, wideAt);
    put32(s, wideAt + unsigned(wideBase.size() + 1) * 2);
  }
  s += volume + base + '\0' + suffix + '\0';
  if (withWide) s += wide(wideBase) + std::string(2, '\0') + std::string(2, '\0');
  return s;
}

// Link information naming a network share and a suffix.
std::string networkInfo(const std::string& share, const std::string& suffix) {
  std::string net;
  put32(net, 0x14 + unsigned(share.size()) + 1);
  put32(net, 0);
  put32(net, 0x14);
  put32(net, 0);
  put32(net, 0x20000);
  net += share + '\0';
  std::string s;
  const unsigned netAt = 0x1C, suffixAt = netAt + unsigned(net.size());
  put32(s, suffixAt + unsigned(suffix.size()) + 1);
  put32(s, 0x1C);
  put32(s, 2);
  put32(s, 0);
  put32(s, 0);
  put32(s, netAt);
  put32(s, suffixAt);
  return s + net + suffix + '\0';
}

std::u16string pathOf(IShellLinkW& link) {
  WCHAR out[1024];
  (void)link.GetPath(out, 1024, nullptr, 0);
  return out;
}

TEST(ShellLink, TheBinaryFormGivesItsTarget) {
  struct Case {
    const char* what;
    Binary link;
    std::u16string target, arguments, folder;
  };
  Binary local;
  local.flags = 0x1 | 0x2 | 0x4 | 0x10 | 0x20;
  local.idList = std::string(20, 'x');  // skipped
  local.linkInfo = localInfo("C:\\Program Files\\", "tool.exe");
  local.name = u"A tool";
  local.folder = u"C:\\work";
  local.arguments = u"-x \"a b\"";
  Binary wideLocal;
  wideLocal.flags = 0x2;
  wideLocal.linkInfo = localInfo("C:\\?", "", u"C:\\Users\\\u00e9l\u00e8ve\\doc.txt");
  Binary ansi;
  ansi.flags = 0x2 | 0x20;
  ansi.unicode = false;
  ansi.linkInfo = localInfo("D:\\caf\xe9.txt", "");
  ansi.arguments = u"/q";
  Binary share;
  share.flags = 0x2;
  share.linkInfo = networkInfo("\\\\server\\share", "dir\\f.txt");
  Binary relative;
  relative.flags = 0x8;
  relative.relative = u"..\\docs\\.\\r.txt";
  const Case cases[] = {
      {"local path with suffix and strings", local, u"C:\\Program Files\\tool.exe", u"-x \"a b\"", u"C:\\work"},
      {"the Unicode local path", wideLocal, u"C:\\Users\\\u00e9l\u00e8ve\\doc.txt", u"", u""},
      {"8-bit texts", ansi, u"D:\\caf\u00e9.txt", u"/q", u""},
      {"a network share", share, u"\\\\server\\share\\dir\\f.txt", u"", u""},
      {"only a relative path", relative, u"C:\\links\\docs\\r.txt", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    IShellLinkW link;
    ASSERT_EQ(S_OK, link.LoadFromBytes(c.link.bytes(), u"C:\\links\\sub\\"));
    EXPECT_EQ(c.target, pathOf(link));
    WCHAR text[256];
    (void)link.GetArguments(text, 256);
    EXPECT_EQ(c.arguments, std::u16string(text));
    (void)link.GetWorkingDirectory(text, 256);
    EXPECT_EQ(c.folder, std::u16string(text));
  }
}

TEST(ShellLink, DamagedBytesAreRefused) {
  Binary local;
  local.flags = 0x2 | 0x20;
  local.linkInfo = localInfo("C:\\a", "");
  local.arguments = u"args";
  const std::string whole = local.bytes();
  IShellLinkW link;
  // Cut anywhere inside the parts: refused or read without the missing part, never past the end.
  for (size_t n = 0; n < whole.size(); ++n) {
    const HRESULT hr = link.LoadFromBytes(whole.substr(0, n), u"C:\\");
    if (hr == S_OK) { EXPECT_EQ(u"C:\\a", pathOf(link)) << n; }
  }
  EXPECT_EQ(E_SHELLLINK_FORMAT, link.LoadFromBytes("", u"C:\\"));
  EXPECT_EQ(E_SHELLLINK_FORMAT, link.LoadFromBytes("[Desktop Entry]\nType=Application\nExec=x\n", u"C:\\"));
  EXPECT_EQ(E_SHELLLINK_FORMAT, link.LoadFromBytes("[Desktop Entry]\nType=Link\nURL=https://example.org/\n", u"C:\\"));
  EXPECT_EQ(E_SHELLLINK_FORMAT, link.LoadFromBytes("[Other]\nType=Link\nURL=file:///a\n", u"C:\\"));
  WCHAR out[8];
  EXPECT_EQ(1, link.GetPath(out, 8, nullptr, 0)) << "no target: S_FALSE";
}

// The desktop-entry form: saved under the ".lnk" name through a temporary name, read back to
// its target, description and folder; escapes and percent-encoding survive.
TEST(ShellLink, TheDesktopFormRoundTrips) {
  testing_fs::TempTree tree;
  testing_fs::DriveMap map("T=" + tree.path());
  testing_fs::writeFile(tree / "a b%c\u00e9.txt", "x");
  IShellLinkW made;
  EXPECT_EQ(S_OK, made.SetPath(u"T:\\a b%c\u00e9.txt"));
  EXPECT_EQ(S_OK, made.SetDescription(u"line\\one\ntwo"));
  EXPECT_EQ(S_OK, made.SetWorkingDirectory(u"T:\\"));
  ASSERT_EQ(S_OK, made.Save(u"T:\\s.lnk", TRUE));
  const std::string text = testing_fs::readFile(tree / "s.lnk");
  EXPECT_NE(std::string::npos, text.find("[Desktop Entry]\nType=Link\nName=s\n")) << text;
  EXPECT_NE(std::string::npos, text.find("URL=file://" + tree.path() + "/a%20b%25c%C3%A9.txt\n")) << text;
  IShellLinkW read;
  ASSERT_EQ(S_OK, read.Load(u"T:\\s.lnk", 0));
  EXPECT_EQ(u"T:\\a b%c\u00e9.txt", pathOf(read));
  WCHAR out[256];
  EXPECT_EQ(S_OK, read.GetDescription(out, 256));
  EXPECT_EQ(u"line\\one\ntwo", std::u16string(out));
  EXPECT_EQ(S_OK, read.GetWorkingDirectory(out, 256));
  EXPECT_EQ(u"T:\\", std::u16string(out));
  // Nothing but the shortcut is left in the folder.
  EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(tree.path()), std::filesystem::directory_iterator()));
  // Errors: a missing file, a folder, no target.
  EXPECT_EQ(HresultFromWin32(2), read.Load(u"T:\\none.lnk", 0));
  IShellLinkW empty;
  EXPECT_EQ(HresultFromWin32(87), empty.Save(u"T:\\e.lnk", TRUE));
}

}  // namespace
