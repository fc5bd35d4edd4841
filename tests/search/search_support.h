// Shared fixture pieces of the search tests: files in a fresh folder on drive S:, and text in
// the byte forms files hold it in.
#pragma once

#include <string>

#include "common/temptree.h"
#include "platform/wintypes.h"

namespace search_test {

// Bytes of a text in a file's encoding.
std::string oemBytes(const std::u16string& text);
std::string utf8Bytes(const std::u16string& text);
std::string utf16leBytes(const std::u16string& text);

// A temporary folder mapped to S: for one test.
class Files {
 public:
  Files() : map_("S=" + tree_.path()) {}
  // Writes the file and returns its drive path ("S:\name").
  std::u16string write(const std::string& name, const std::string& bytes);
  std::string host(const std::string& name) const { return tree_ / name; }

 private:
  testing_fs::TempTree tree_;
  testing_fs::DriveMap map_;
};

}  // namespace search_test
