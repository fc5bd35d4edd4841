// The list of placeholders in docs/architecture.md is the list of what the pending.cpp files
// define: every name a pending.cpp defines is listed under that file, and every name listed is
// defined there.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace {

std::string readAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The names a source file defines at file level (functions and variables at the line start).
std::set<std::string> definedNames(const std::string& source) {
  static const std::regex definition(
      R"(^(?!namespace|using|struct|enum|class|return|template|#|//|\s)[\w:<>\*&, ]*?[\s\*&]\(?\*?(\w+)\)?\s*(\(|\[|=|;|\{))");
  std::set<std::string> names;
  std::istringstream lines(source);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, definition)) names.insert(m[1]);
  }
  return names;
}

// The placeholder section's entries: file -> the names in backticks that are identifiers.
std::map<std::string, std::set<std::string>> listedNames(const std::string& doc) {
  size_t from = doc.find("## Placeholders");
  size_t to = doc.find("\n## ", from + 1);
  std::istringstream lines(doc.substr(from, to - from));
  static const std::regex entry(R"(^- `(\w+/pending\.cpp)`:)");
  static const std::regex name(R"(`(\w+)`)");
  std::map<std::string, std::set<std::string>> listed;
  std::string current;
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (std::regex_search(line, m, entry)) {
      current = m[1];
      listed[current];
    } else if (line.empty() || line[0] != ' ') {
      current.clear();
    }
    if (current.empty()) continue;
    for (auto it = std::sregex_iterator(line.begin(), line.end(), name); it != std::sregex_iterator(); ++it)
      listed[current].insert((*it)[1]);
  }
  return listed;
}

TEST(Placeholders, TheArchitectureListIsWhatThePendingFilesDefine) {
  const std::string root = QDR_SOURCE_DIR;
  auto listed = listedNames(readAll(root + "/docs/architecture.md"));
  std::set<std::string> files;
  for (const auto& dir : std::filesystem::directory_iterator(root)) {
    std::filesystem::path pending = dir.path() / "pending.cpp";
    if (dir.is_directory() && std::filesystem::exists(pending))
      files.insert(dir.path().filename().string() + "/pending.cpp");
  }
  for (const auto& [file, names] : listed) EXPECT_TRUE(files.count(file)) << file << " is listed but does not exist";
  for (const std::string& file : files) {
    ASSERT_TRUE(listed.count(file)) << file << " is not in the list of placeholders";
    std::set<std::string> defined = definedNames(readAll(root + "/" + file));
    for (const std::string& n : defined) EXPECT_TRUE(listed[file].count(n)) << file << " defines " << n << ", not listed";
    for (const std::string& n : listed[file]) EXPECT_TRUE(defined.count(n)) << file << ": " << n << " is listed, not defined";
  }
}

}  // namespace
