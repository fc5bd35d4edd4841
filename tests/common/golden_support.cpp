/*
 * Compares a text, converted to UTF-8, byte for byte with its stored golden file, or rewrites that
 * file on request.
 */
#include "golden_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/wstr.h"

void expectGoldenText(const std::string& folder, const std::string& name, const std::u16string& text) {
  const std::string path = std::string(QDR_SOURCE_DIR) + "/tests/" + folder + "/golden/" + name + ".txt";
  const std::string utf8 = wideToUtf8(text);
  // Any value switches this on, even 0, and the test then compares nothing.
  if (std::getenv("QDR_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << utf8;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  ASSERT_TRUE(in.good()) << "missing golden screen " << path;
  std::stringstream buffer;
  buffer << in.rdbuf();
  EXPECT_EQ(buffer.str(), utf8) << "golden screen " << name;
}
