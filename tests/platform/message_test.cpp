/*
 * Checks FormatMessageW and FormatMessageA on system error codes: the exact texts, the error left
 * behind by each kind of failure, and the buffer the call allocates itself. The last test reads
 * the error constants out of winerror.h and asks systemText for each, so a code added there
 * without a text fails.
 */
#include "platform/message.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "platform/heap.h"
#include "platform/winerror.h"

namespace {

constexpr DWORD kSystem = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;

// A failed call returns 0, so an unknown code comes back as an empty string.
std::u16string systemText(DWORD code, DWORD flags = kSystem) {
  WCHAR buf[512];
  DWORD n = FormatMessageW(flags, nullptr, code, 0, buf, 512, nullptr);
  return std::u16string(buf, n);
}

TEST(FormatMessage, SystemTextsWithTheirLineBreak) {
  EXPECT_EQ(u"The system cannot find the file specified.\r\n", systemText(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(u"There is not enough space on the disk.\r\n", systemText(ERROR_DISK_FULL));
  // The low word of 0x80070005 is 5, ERROR_ACCESS_DENIED.
  EXPECT_EQ(u"Access is denied.\r\n", systemText(0x80070005)) << "a Win32 HRESULT uses its low word";
  EXPECT_EQ(u"Access is denied.", systemText(ERROR_ACCESS_DENIED, kSystem | FORMAT_MESSAGE_MAX_WIDTH_MASK));

  char narrow[64];
  // The count is 17 characters and the line break's two, without the terminating NUL.
  EXPECT_EQ(19u, FormatMessageA(kSystem, nullptr, ERROR_ACCESS_DENIED, 0, narrow, sizeof narrow, nullptr));
  EXPECT_STREQ("Access is denied.\r\n", narrow);
}

TEST(FormatMessage, UnknownCodesAndSmallBuffersFail) {
  WCHAR buf[8];
  for (DWORD code : {9990u, 0x80004005u, 12345u}) {
    // Resetting the error proves that each code sets it anew.
    SetLastError(0);
    EXPECT_EQ(0u, FormatMessageW(kSystem, nullptr, code, 0, buf, 8, nullptr)) << code;
    EXPECT_EQ(ERROR_MR_MID_NOT_FOUND, GetLastError());
  }
  EXPECT_EQ(0u, FormatMessageW(kSystem, nullptr, ERROR_ACCESS_DENIED, 0, buf, 8, nullptr));
  EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
  EXPECT_EQ(0u, FormatMessageW(FORMAT_MESSAGE_FROM_STRING, u"x", 0, 0, buf, 8, nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, GetLastError());
}

TEST(FormatMessage, AllocatesTheBufferWhenAsked) {
  LPWSTR text = nullptr;
  // With ALLOCATE_BUFFER the buffer argument is the address of a pointer to fill in, hence the
  // cast.
  DWORD n = FormatMessageW(kSystem | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr, ERROR_INVALID_PARAMETER, 0,
                           reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  ASSERT_NE(nullptr, text);
  EXPECT_EQ(std::u16string(u"The parameter is incorrect.\r\n"), std::u16string(text, n));
  EXPECT_EQ(nullptr, LocalFree(text));
}

// Every code the layer defines has its text.
TEST(FormatMessage, EveryDefinedCodeHasAText) {
  std::string header = QDR_SOURCE_DIR "/platform/winerror.h";
  std::ifstream in(header);
  ASSERT_TRUE(in) << header;
  std::regex constant(R"(constexpr DWORD (ERROR_\w+) = (\d+);)");
  std::string line;
  int seen = 0;
  while (std::getline(in, line)) {
    std::smatch m;
    if (!std::regex_search(line, m, constant)) continue;
    ++seen;
    EXPECT_NE(u"", systemText(DWORD(std::stoul(m[2])))) << m[1];
  }
  // Without this, a pattern that no longer matches the header would let the test pass with nothing
  // checked.
  EXPECT_GT(seen, 40);
}

}  // namespace
