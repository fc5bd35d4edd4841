/*
 * Carries archive entries from a reader's record into a stored listing and converts their names
 * and times on the way. A reader fills an ARCITEM with the help of arcNameFromBytes and
 * arcPackUtcTime; ArcEntryList::add then copies it into fixed-size blocks, where the record finds
 * its name by block number and offset. arcNameToHost turns such a path back into bytes. The list's
 * counters describe its last blocks, so they must change together with the block vectors.
 */
#include "archive/arcitem.h"

#include <algorithm>

#include "platform/codepage.h"
#include "platform/pathmap.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "settings/formats.h"

void FreeArcItems(ARCITEM* first) {
  while (first) {
    ARCITEM* next = first->next;
    delete first;
    first = next;
  }
}

namespace {

// Units of one name block: a few thousand typical names, and always room for the longest one;
// an offset in it fits the record's 16 bits.
constexpr size_t kNameBlockUnits = 64 * 1024;
static_assert(kNameBlockUnits > ARC_NAME_LIMIT + 1 && kNameBlockUnits - 1 <= 0xFFFF);

// The characters a Windows name cannot hold besides the separators, which the platform writes as
// U+F000 plus the character.
bool reservedInName(char16_t c) {
  return c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|';
}

void appendOemPart(const char* bytes, size_t length, std::u16string& out) {
  if (!length) return;
  size_t start = out.size();
  out.resize(start + length);  // one unit per byte in the OEM page
  // A failed conversion returns 0, and the second resize then drops the part instead of leaving
  // zero units in the name.
  int n = MultiByteToWideChar(CP_OEMCP, 0, bytes, int(length), out.data() + start, int(length));
  out.resize(start + size_t(n > 0 ? n : 0));
  for (size_t i = start; i < out.size(); ++i)
    if (reservedInName(out[i])) out[i] = char16_t(0xF000 + out[i]);
}

}  // namespace

void ArcEntryList::add(const ARCITEM& item) {
  const size_t length = std::min(item.name.size(), ARC_NAME_LIMIT);
  // A name is never split, and its terminator counts: with 65,000 units used, 536 are left, so a
  // name of 536 units needs 537 and opens a new block. The empty test is needed because namesUsed_
  // is also 0 before the first block exists.
  if (names_.empty() || kNameBlockUnits - namesUsed_ < length + 1) {
    names_.push_back(std::make_unique_for_overwrite<WCHAR[]>(kNameBlockUnits));
    namesUsed_ = 0;
  }
  WCHAR* name = names_.back().get() + namesUsed_;
  std::copy_n(item.name.data(), length, name);
  name[length] = 0;
  // Has to come before the record is stored: at count_ 4096 the index operator already leads to
  // records_[1][0].
  if (count_ % kRecordsPerBlock == 0) records_.push_back(std::make_unique_for_overwrite<ArcEntry[]>(kRecordsPerBlock));
  (*this)[count_++] = ArcEntry{item.size, item.date, item.time, item.attributes, item.index,
                               DWORD(names_.size() - 1), WORD(namesUsed_), WORD(length)};
  namesUsed_ += length + 1;
}

void ArcEntryList::clear() {
  // Swapping with an empty vector also releases the vector's own storage, which its clear() would
  // keep.
  std::vector<std::unique_ptr<ArcEntry[]>>().swap(records_);
  std::vector<std::unique_ptr<WCHAR[]>>().swap(names_);
  count_ = namesUsed_ = 0;
}

std::string arcNameToHost(std::u16string_view name) {
  std::string out, part;
  size_t start = 0;
  // Running one step past the last unit handles the final part like those that end at a separator.
  for (size_t i = 0; i <= name.size(); ++i) {
    if (i < name.size() && name[i] != u'/' && name[i] != u'\\') continue;
    const std::u16string_view piece = name.substr(start, i - start);
    if (!nameToHost(piece, part)) part = lineToHost(piece);
    out += part;
    if (i < name.size()) out += char(name[i]);
    start = i + 1;
  }
  return out;
}

std::u16string arcNameFromBytes(const char* bytes, size_t length, bool utf8) {
  std::u16string out;
  size_t part = 0;
  for (size_t i = 0; i <= length; ++i) {
    if (i < length && bytes[i] != '/' && bytes[i] != '\\') continue;
    if (utf8)
      appendNameFromHost(std::string_view(bytes + part, i - part), out);
    else
      appendOemPart(bytes + part, i - part, out);
    if (i < length) out += char16_t(bytes[i]);
    part = i + 1;
    if (out.size() >= ARC_NAME_LIMIT) break;
  }
  if (out.size() > ARC_NAME_LIMIT) out.resize(ARC_NAME_LIMIT);
  return out;
}

void arcPackUtcTime(const FILETIME& utc, bool dosPrecision, ARCITEM* item) {
  item->date = item->time = 0;
  SYSTEMTIME st;
  FILETIME local;
  bool ok;
  // The two branches differ across a clock change: in a zone at UTC+1 in winter and UTC+2 in
  // summer, 12:00 UTC of a July day, converted in January, gives 13:00 here and 14:00 in the other
  // branch.
  if (dosPrecision || !gfStampsOwnZone) {
    ok = FileTimeToLocalFileTime(&utc, &local) && FileTimeToSystemTime(&local, &st);
  } else {
    SYSTEMTIME universal;
    ok = FileTimeToSystemTime(&utc, &universal) && SystemTimeToTzSpecificLocalTime(nullptr, &universal, &st);
  }
  if (!ok || st.wYear < 1900) return;
  // For example 5 March 2024 gives 124 << 9 | 3 << 5 | 5 = 63,589. Years before 1900 were turned
  // away above because the subtraction would go negative.
  item->date = DWORD(st.wYear - 1900) << 9 | DWORD(st.wMonth) << 5 | st.wDay;
  item->time = DWORD(st.wHour) << 27 | DWORD(st.wMinute) << 21 | DWORD(st.wSecond) << 15 | st.wMilliseconds;
}
