// The QDR.INI strings after the record.
#include "cfg/record.h"

#include <algorithm>
#include <cstring>

// Turns the length-prefixed strings after the QDR.INI record into text and back. The version byte
// found in a file decides how many strings to expect; versions compare as characters, so '9' gives
// 6 and ':', the next character, gives 7.
int iniStringCount(BYTE version) {
  if (version < '2') return 0;
  if (version < '5') return 4;
  if (version < ':') return 6;
  return 7;
}

bool iniDecodeStrings(std::span<const BYTE> bytes, int count, std::string* out) {
  size_t at = 0;
  for (int i = 0; i < count; ++i) {
    if (at >= bytes.size()) return false;
    size_t n = bytes[at++];
    // A string running past the end fails the whole call, but the strings decoded before it stay
    // in `out`.
    if (at + n > bytes.size()) return false;
    out[i].assign(reinterpret_cast<const char*>(bytes.data()) + at, n);
    at += n;
  }
  return true;
}

std::vector<BYTE> iniEncode(const CONFIGREC& rec, const std::string* strings, int count) {
  std::vector<BYTE> bytes(sizeof(CONFIGREC));
  std::memcpy(bytes.data(), &rec, sizeof(CONFIGREC));
  for (int i = 0; i < count; ++i) {
    // The length is stored in one byte, so a string of 300 characters is cut to 255.
    size_t n = std::min<size_t>(strings[i].size(), 255);
    bytes.push_back(BYTE(n));
    bytes.insert(bytes.end(), strings[i].begin(), strings[i].begin() + long(n));
  }
  return bytes;
}
