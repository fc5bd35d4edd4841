/*
 * Builds byte strings in memory: a minimal 64-bit program with a version resource, and MP3 files
 * with a tag before or after filler bytes. The version tree is made from the inside out, because
 * each block's length covers its children; it is then wrapped in resource directories, and last
 * come the headers, which need the section's size. Offsets are fixed numbers, so a change to one
 * piece means adjusting those that point past it.
 */
#include "search/fixtures_support.h"

#include <cstdint>
#include <vector>

namespace search_test {

namespace {

struct Bytes {
  std::string b;
  void u8(unsigned v) { b += char(v); }
  void u16(unsigned v) { u8(v & 0xFF), u8(v >> 8 & 0xFF); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  void wide(const std::u16string& s) {
    for (char16_t c : s) u16(c);
    u16(0);
  }
  void pad4() {
    while (b.size() % 4) u8(0);
  }
  void at16(size_t at, unsigned v) { b[at] = char(v & 0xFF), b[at + 1] = char(v >> 8); }
};

// One VS_VERSIONINFO block: header, key, value, children; its length patched in.
std::string block(const std::u16string& key, int type, const std::string& value, unsigned valueLength,
                  const std::string& children) {
  Bytes o;
  o.u16(0), o.u16(valueLength), o.u16(type);
  o.wide(key);
  o.pad4();
  o.b += value;
  o.pad4();
  o.b += children;
  // The length is known only now, so it replaces the 0 written first; it must fit 16 bits. For
  // Translation it is 6 + 24 bytes of key, padded to 32, plus 4 of value: 36.
  o.at16(0, unsigned(o.b.size()));
  return o.b;
}

std::string stringBlock(const std::u16string& key, const std::u16string& value) {
  Bytes v;
  v.wide(value);
  // For text the value length counts characters with the terminator, so "Tool" gives 5, not 10
  // bytes. The padding added below aligns the next sibling and stays outside this block's own
  // length.
  std::string s = block(key, 1, v.b, unsigned(value.size() + 1), "");
  while (s.size() % 4) s += '\0';
  return s;
}

}  // namespace

std::string programWithVersion(const VersionFields& f) {
  std::string strings;
  if (!f.fileVersion.empty()) strings += stringBlock(u"FileVersion", f.fileVersion);
  if (!f.description.empty()) strings += stringBlock(u"FileDescription", f.description);
  if (!f.product.empty()) strings += stringBlock(u"ProductName", f.product);
  std::string table = block(u"040904b0", 1, "", 0, strings);
  std::string sfi = block(u"StringFileInfo", 1, "", 0, table);
  Bytes tr;
  tr.u16(0x0409), tr.u16(0x04B0);
  std::string var = block(u"VarFileInfo", 1, "", 0, block(u"Translation", 0, tr.b, 4, ""));
  Bytes fixed;
  fixed.u32(0xFEEF04BD), fixed.u32(0x00010000);
  fixed.u32(f.fixed[0] << 16 | f.fixed[1]), fixed.u32(f.fixed[2] << 16 | f.fixed[3]);
  fixed.u32(f.fixed[0] << 16 | f.fixed[1]), fixed.u32(f.fixed[2] << 16 | f.fixed[3]);
  for (int i = 0; i < 7; ++i) fixed.u32(0);
  std::string version = block(u"VS_VERSION_INFO", 0, fixed.b, 52, sfi + var);

  // The resource section at RVA 0x1000, file offset 0x200: three directory levels and the data.
  const uint32_t rva = 0x1000, raw = 0x200;
  Bytes rs;
  auto dir = [&](uint32_t id, uint32_t target) {
    rs.u32(0), rs.u32(0), rs.u16(0), rs.u16(0), rs.u16(0), rs.u16(1);
    rs.u32(id), rs.u32(target);
  };
  // Each level takes 16 + 8 = 24 bytes, which gives the offsets 24, 48 and 72; the 16-byte data
  // entry then puts the version at 88. The high bit marks a subdirectory, so the language entry
  // lacks it.
  dir(16, 0x80000000u | 24);      // type 16 -> level 2 at 24
  dir(1, 0x80000000u | 48);       // name 1 -> level 3 at 48
  dir(0x409, 72);                 // language -> data entry at 72
  rs.u32(rva + 88), rs.u32(uint32_t(version.size())), rs.u32(0), rs.u32(0);
  rs.b += version;
  while (rs.b.size() % 0x200) rs.u8(0);

  Bytes pe;
  pe.b.assign(0x40, '\0');
  pe.b[0] = 'M', pe.b[1] = 'Z';
  pe.b[0x3C] = 0x40;
  pe.b += std::string("PE\0\0", 4);
  pe.u16(0x8664), pe.u16(1), pe.u32(0), pe.u32(0), pe.u32(0), pe.u16(240), pe.u16(0x22);
  size_t opt = pe.b.size();
  pe.b += std::string(240, '\0');
  pe.at16(opt, 0x20B);
  pe.b[opt + 108] = 16;  // NumberOfRvaAndSizes
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) pe.b[at + i] = char(v >> (8 * i));
  };
  put32(opt + 112 + 2 * 8, rva);
  put32(opt + 112 + 2 * 8 + 4, uint32_t(rs.b.size()));
  std::string section(40, '\0');
  section.replace(0, 5, ".rsrc");
  pe.b += section;
  size_t sec = pe.b.size() - 40;
  put32(sec + 8, uint32_t(rs.b.size()));
  put32(sec + 12, rva);
  put32(sec + 16, uint32_t(rs.b.size()));
  put32(sec + 20, raw);
  // The headers end at 368 and are padded to 512, where the section header says the data starts.
  // Headers longer than raw would be cut here.
  pe.b.resize(raw, '\0');
  pe.b += rs.b;
  return pe.b;
}

std::string mp3WithId3v2(const std::string& artist, const std::string& title, const std::string& comment) {
  std::string frames;
  auto frame = [&](const char* id, const std::string& body) {
    frames += id;
    uint32_t n = uint32_t(body.size());
    frames += char(n >> 24), frames += char(n >> 16), frames += char(n >> 8), frames += char(n);
    frames += std::string(2, '\0');
    frames += body;
  };
  frame("TPE1", std::string(1, '\0') + artist);
  frame("TIT2", std::string(1, '\0') + title);
  frame("COMM", std::string(1, '\0') + "eng" + std::string(1, '\0') + comment);
  frames += std::string(64, '\0');  // padding
  uint32_t n = uint32_t(frames.size());
  std::string tag = "ID3\x03";
  tag += std::string(2, '\0');
  // The tag size holds 7 bits per byte, unlike the plain 32-bit frame sizes above: 200 would be
  // stored as 0, 0, 1, 72.
  tag += char(n >> 21 & 0x7F), tag += char(n >> 14 & 0x7F), tag += char(n >> 7 & 0x7F), tag += char(n & 0x7F);
  return tag + frames + std::string(4096, '\xFF');
}

std::string mp3WithId3v1(const std::string& title, const std::string& artist, const std::string& album,
                         const std::string& year, const std::string& comment, int track) {
  std::string tag = "TAG";
  auto field = [&](const std::string& s, size_t n) { tag += (s + std::string(n, ' ')).substr(0, n); };
  field(title, 30), field(artist, 30), field(album, 30), field(year, 4);
  std::string c = comment + std::string(30, '\0');
  tag += c.substr(0, 28);
  // A zero here marks the next byte as a track number, so the comment gets 28 bytes, not 30. The
  // tag totals 128 bytes and must end the file.
  tag += '\0';
  tag += char(track);
  tag += '\x0C';  // genre
  return std::string(2048, '\xFF') + tag;
}

}  // namespace search_test
