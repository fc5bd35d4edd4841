// Small fixture files made by the tests: a Windows program file with a version resource, MP3
// files with either tag version.
#pragma once

#include <string>

namespace search_test {

struct VersionFields {
  std::u16string fileVersion;   // empty: no FileVersion string
  std::u16string description;
  std::u16string product;
  unsigned fixed[4] = {1, 2, 3, 4};
};

// A 64-bit PE image with one .rsrc section holding the version resource.
std::string programWithVersion(const VersionFields& fields);
// ID3v2.3 with the given frames (id and text, encoding 0), then audio bytes.
std::string mp3WithId3v2(const std::string& artist, const std::string& title, const std::string& comment);
// Audio bytes and a 128-byte ID3v1 tag.
std::string mp3WithId3v1(const std::string& title, const std::string& artist, const std::string& album,
                         const std::string& year, const std::string& comment, int track);

}  // namespace search_test
