// A stand-in for the RAR extraction library, on the archives of fakearchive.h. Built in variants:
// FAKE_VERSION the version it reports (8 unless given), FAKE_NO_SETPASSWORD without that entry
// point.
#include <cstring>
#include <string>

#include "archive/rarabi.h"
#include "fakearchive.h"

#ifndef FAKE_VERSION
#define FAKE_VERSION 8
#endif

namespace {

// State behind one archive handle, created by RAROpenArchiveEx and freed by RARCloseArchive. The
// entry being processed is the one before next, so a header must be read first.
struct Open {
  fakearc::Archive archive;
  size_t next = 0;  // the entry the next header read delivers
  bool headersOpen = false;
  UNRARCALLBACK callback = nullptr;
  RARLPARAM userData = 0;
  std::string password;
  bool passwordSet = false;
};

// Decodes UTF-8. The lead byte gives the length n, and 0x7F >> n keeps its payload bits: for C3
// 84, n is 2, C3 & 1F is 3, and 3 << 6 | 4 is U+00C4. A sequence cut off by the end of the string
// stops there.
std::u32string toWide(const std::string& s) {
  std::u32string out;
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = s[i];
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    char32_t cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n && i + k < s.size(); ++k) cp = cp << 6 | (s[i + k] & 0x3F);
    out += cp;
    i += n;
  }
  return out;
}

// Encodes UTF-8, the reverse of toWide; a null pointer gives an empty string.
std::string toNarrow(const char32_t* s) {
  std::string out;
  for (; s && *s; ++s) {
    const char32_t c = *s;
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | c >> 6);
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | c >> 12);
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | c >> 18);
      out += char(0x80 | (c >> 12 & 0x3F));
      out += char(0x80 | (c >> 6 & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The password through the callback, as the library asks for it.
bool askPassword(Open* o, std::string& out) {
  if (!o->callback) return false;
  char32_t buffer[128] = {};
  // An answer of -1 means that the user declined; otherwise the password is what the callback left
  // in the buffer.
  if (o->callback(UCM_NEEDPASSWORDW, o->userData, RARLPARAM(buffer), 128) == -1) return false;
  out = toNarrow(buffer);
  return true;
}

}  // namespace

extern "C" {

int RARGetDllVersion() { return FAKE_VERSION; }

void* RAROpenArchiveEx(RAROpenArchiveDataEx* d) {
  Open* o = new Open;
  // The wide name wins when it is given and not empty; otherwise the narrow one is used.
  const std::string path = d->ArcNameW && *d->ArcNameW ? toNarrow(d->ArcNameW) : d->ArcName;
  if (!fakearc::read(path, o->archive)) {
    // On failure the caller gets the reason in OpenResult and a null handle, so there is nothing
    // to close.
    d->OpenResult = ERAR_EOPEN;
    delete o;
    return nullptr;
  }
  d->OpenResult = ERAR_SUCCESS;
  d->Flags = o->archive.flags;
  o->callback = d->Callback;
  o->userData = d->UserData;
  return o;
}

void RARSetCallback(void* h, UNRARCALLBACK callback, RARLPARAM userData) {
  static_cast<Open*>(h)->callback = callback;
  static_cast<Open*>(h)->userData = userData;
}

#ifndef FAKE_NO_SETPASSWORD
void RARSetPassword(void* h, char* password) {
  static_cast<Open*>(h)->password = password ? password : "";
  static_cast<Open*>(h)->passwordSet = true;
}
#endif

int RARReadHeaderEx(void* h, RARHeaderDataEx* header) {
  Open* o = static_cast<Open*>(h);
  // Encrypted headers need the password once per handle, and only the callback's answer counts
  // here, not one from RARSetPassword. After a wrong answer headersOpen stays false and next does
  // not move, so another read asks again.
  if ((o->archive.flags & ROADF_ENCHEADERS) && !o->headersOpen) {
    std::string given;
    if (!askPassword(o, given) || given != o->archive.password) return ERAR_BAD_DATA;
    o->headersOpen = true;
  }
  if (o->next >= o->archive.entries.size()) return ERAR_END_ARCHIVE;
  const fakearc::Entry& e = o->archive.entries[o->next++];
  const std::u32string name = toWide(e.name);
  // Copies at most 1023 characters and the one after them. For a longer name that one belongs to
  // the name, so the next line puts the terminating zero there.
  std::memcpy(header->FileNameW, name.c_str(), (std::min<size_t>(name.size(), 1023) + 1) * sizeof(char32_t));
  header->FileNameW[1023] = 0;
  std::strncpy(header->FileName, e.name.c_str(), 1023);
  header->Flags = e.flags;
  header->UnpSize = unsigned(e.size);
  header->UnpSizeHigh = unsigned(e.size >> 32);
  // The packed size is reported as half the size, split into two 32-bit halves; shifting by 33
  // halves and takes the upper part at once. For 0x300000000 the half is 0x180000000: low
  // 0x80000000, high 1.
  header->PackSize = unsigned(e.size / 2);
  header->PackSizeHigh = unsigned(e.size >> 33);
  header->HostOS = e.host;
  header->FileAttr = e.attributes;
  header->FileTime = e.dosTime;
  return ERAR_SUCCESS;
}

int RARProcessFileW(void* h, int operation, char32_t* destPath, char32_t* destName) {
  Open* o = static_cast<Open*>(h);
  if (o->next == 0) return ERAR_BAD_DATA;
  // Skipping succeeds before the password and volume checks, so it works on encrypted entries too
  // and calls nothing back.
  if (operation == RAR_SKIP) return ERAR_SUCCESS;
  const fakearc::Entry& e = o->archive.entries[o->next - 1];
  if (e.flags & RHDF_ENCRYPTED) {
    std::string given = o->password;
    // A missing or empty stored password leads to the callback. Declining there is reported as a
    // missing password, a wrong one from either source as a bad password.
    if (!o->passwordSet || given.empty())
      if (!askPassword(o, given)) return ERAR_MISSING_PASSWORD;
    if (given != o->archive.password) return ERAR_BAD_PASSWORD;
  }
  if (e.volume != "-") {
    std::u32string wide = toWide(e.volume);
    std::string narrow = e.volume;
    // Asks for the next volume by its wide name, then by its narrow one; a refusal of either, or
    // no callback at all, ends in an open error. The volume itself is not read, as the entry holds
    // its whole content.
    if (!o->callback || o->callback(UCM_CHANGEVOLUMEW, o->userData, RARLPARAM(wide.data()), RAR_VOL_ASK) == -1 ||
        o->callback(UCM_CHANGEVOLUME, o->userData, RARLPARAM(narrow.data()), RAR_VOL_ASK) == -1)
      return ERAR_EOPEN;
  }
  // destName is the complete target path. Without it the entry loses its folders: dir/a.txt with
  // destPath /tmp/x goes to /tmp/x/a.txt.
  const std::string target = destName ? toNarrow(destName) : toNarrow(destPath) + "/" + fakearc::baseName(e.name);
  return fakearc::writeFile(target, e.content) ? ERAR_SUCCESS : ERAR_ECREATE;
}

int RARCloseArchive(void* h) {
  delete static_cast<Open*>(h);
  return ERAR_SUCCESS;
}
}
