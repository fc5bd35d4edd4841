// The option record QDR.INI holds and its file codec, shared with QDR64.
#pragma once

#include <string>
#include <vector>

#include "core/options.h"

// The strings a record of this version carries after it: none before '2', four before '5', six
// before ':', else seven.
int iniStringCount(BYTE version);
// Reads `count` length-prefixed strings from the bytes after the record; false when the bytes
// end inside one (the strings read whole are kept, the others left empty).
bool iniDecodeStrings(std::span<const BYTE> bytes, int count, std::string* out);
// The file's bytes: the record, then each string as a length byte and at most 255 characters.
std::vector<BYTE> iniEncode(const CONFIGREC& rec, const std::string* strings, int count);
