// The compound-file reader: streams found by name in the root's tree, read from the mini stream,
// and damaged files (loops in a chain, sizes beyond the file, bad headers) read within bounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/storage.h"
#include "tests/tools/cfbwrite.h"

namespace {

std::vector<BYTE> bytesOf(const std::string& s) { return std::vector<BYTE>(s.begin(), s.end()); }

// The stream's bytes, or "<none>" when it does not open.
std::string streamText(IStorage* storage, const char16_t* name) {
  IStream* stream = nullptr;
  if (storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream) != S_OK) return "<none>";
  STATSTG stat{};
  EXPECT_EQ(S_OK, stream->Stat(&stat, STATFLAG_NONAME));
  std::string data(size_t(stat.cbSize), '\0');
  ULONG read = 0;
  EXPECT_EQ(S_OK, stream->Read(data.data(), ULONG(data.size()), &read));
  data.resize(read);
  stream->Release();
  return data;
}

TEST(CompoundFile, StreamsAreFoundByNameIgnoringCase) {
  const std::string file = testing_cfb::makeCompoundFile(
      {{u"first", "one"}, {u"Second", std::string(200, 'b')}, {u"third", ""}});
  IStorage* storage = nullptr;
  ASSERT_EQ(StgOpenStorageOnBytes(bytesOf(file), &storage), S_OK);
  EXPECT_EQ(streamText(storage, u"FIRST"), "one");
  EXPECT_EQ(streamText(storage, u"second"), std::string(200, 'b'));
  EXPECT_EQ(streamText(storage, u"third"), "");
  EXPECT_EQ(streamText(storage, u"fourth"), "<none>");
  EXPECT_EQ(streamText(storage, u"Root Entry"), "<none>") << "the root is a storage";
  storage->Release();
}

TEST(CompoundFile, DamagedFilesAreReadWithinTheirBounds) {
  const std::string good = testing_cfb::makeCompoundFile({{u"s", std::string(150, 'x')}});
  // Sector 0 is the table, 1 the directory, 2 the mini table, 3 the mini stream.
  struct CASE {
    const char* what;
    size_t at;
    uint32_t value;
    HRESULT open;
    const char* stream;  // null: the stream's own bytes
  } cases[] = {
      {"a mini chain that loops", 512 + 512 + 512 + 4, 1, S_OK, "loop"},
      {"a stream size beyond the file", 512 + 512 + 128 + 120, 0x7FFFFFF0, S_OK, "<none>"},
      {"a directory chain that loops", 512 + 4, 1, S_OK, nullptr},
      {"a table sector outside the file", 76, 5000, STG_E_DOCFILECORRUPT, nullptr},
      {"a sector shift of 10", 30, 10, STG_E_INVALIDHEADER, nullptr},
      {"a root of the wrong type", 512 + 512 + 66, 2, STG_E_DOCFILECORRUPT, nullptr},
      // The root names the mini stream's first sector but gives it no size: it holds nothing.
      {"a mini stream of no size", 512 + 512 + 120, 0, S_OK, ""},
  };
  for (const CASE& c : cases) {
    std::string file = good;
    if (c.at == 30) testing_cfb::put16(file, c.at, uint16_t(c.value));
    else if (c.at == 512 + 512 + 66) file[c.at] = char(c.value);
    else testing_cfb::put32(file, c.at, c.value);
    IStorage* storage = nullptr;
    ASSERT_EQ(StgOpenStorageOnBytes(bytesOf(file), &storage), c.open) << c.what;
    if (!storage) continue;
    const std::string got = streamText(storage, u"s");
    if (!c.stream) EXPECT_EQ(got, std::string(150, 'x')) << c.what;
    else if (std::string(c.stream) == "loop") EXPECT_EQ(got, std::string(128, 'x')) << c.what;
    else EXPECT_EQ(got, c.stream) << c.what;
    storage->Release();
  }
  // With no mini stream (a cut-off size of 0) every stream lies in the big sectors: an empty one
  // whose start names a sector still reads as empty.
  std::string bigOnly = testing_cfb::makeCompoundFile({{u"s", std::string(150, 'x')}, {u"e", ""}});
  testing_cfb::put32(bigOnly, 56, 0);
  testing_cfb::put32(bigOnly, 512 + 512 + 2 * 128 + 116, 1);
  IStorage* storage = nullptr;
  ASSERT_EQ(StgOpenStorageOnBytes(bytesOf(bigOnly), &storage), S_OK);
  EXPECT_EQ(streamText(storage, u"e"), "");
  storage->Release();
  EXPECT_EQ(StgOpenStorageOnBytes(bytesOf(good.substr(0, 300)), &storage), STG_E_INVALIDHEADER);
  EXPECT_EQ(StgOpenStorageOnBytes(bytesOf(std::string(600, 'x')), &storage), STG_E_INVALIDHEADER);
}

}  // namespace
