// The drive table, the name mapping, path translation and the current folder per drive.
#include "platform/pathmap.h"

#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "platform/fileimpl.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

namespace {

// A letter given to a mount point of the mount table.
struct AutoSlot {
  std::string mountPoint;  // "" when the letter is not automatic
  bool present = false;
  fileimpl::MountKind kind;
};

struct DriveTable {
  std::array<std::string, 26> roots;      // host root per letter, "" when unmapped or not ready
  std::array<std::string, 26> realRoots;  // the same with links resolved, for matching host paths
  std::array<AutoSlot, 26> autos;         // the automatic letters of this run
  DWORD fixedLetters = 0;                 // C: and the QDRDRIVES letters
  DWORD heldLetters = 0;                  // letters the program's own drives hold
  bool autoLetters = false;
  bool loaded = false;
};

std::shared_mutex tableLock;  // guards `table`
DriveTable table;

// Lexical normalisation of an absolute host path: no "//", no ".", ".." climbs, no trailing '/'.
std::string normaliseHost(std::string_view in) {
  std::vector<std::string_view> parts;
  for (std::string_view part : fileimpl::splitHostText(in, '/')) {
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
  }
  std::string out;
  for (auto p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

// A letter's root with its links resolved, or as written when it cannot be. A root on a network
// or FUSE mount is resolved under the mount's deadline: one that does not answer keeps its text.
std::string resolvedRoot(const std::string& root) {
  std::string slow = fileimpl::slowMountPointOf(root);
  if (slow.empty()) {
    char real[PATH_MAX];
    return realpath(root.c_str(), real) ? std::string(real) : root;
  }
  auto resolved = std::make_shared<std::string>();
  int late = fileimpl::runOnSlowMount(slow, [resolved, root] {
    char real[PATH_MAX];
    if (realpath(root.c_str(), real)) *resolved = real;
  });
  return late || resolved->empty() ? root : *resolved;
}

void loadTableLocked() {
  DWORD held = table.heldLetters;  // the program's drives stay mounted through a reload
  table = DriveTable{};
  table.heldLetters = held;
  table.roots[2].assign(1, '/');
  table.realRoots[2] = table.roots[2];
  const char* env = getenv("QDRDRIVES");
  std::string_view spec = env ? env : "";
  for (std::string_view item : fileimpl::splitHostText(spec, ';')) {
    // "L=/absolute/folder"; anything else is not a drive and is left out. C: stays "/".
    if (item.size() < 3 || item[1] != '=' || item[2] != '/') continue;
    char c = item[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z' || c == 'C') continue;
    std::string root = normaliseHost(item.substr(2));
    table.roots[c - 'A'] = root;
    table.realRoots[c - 'A'] = resolvedRoot(root);
  }
  for (int i = 0; i < 26; ++i)
    if (!table.roots[i].empty()) table.fixedLetters |= 1u << i;
  const char* autoSetting = getenv("QDR_AUTODRIVES");
  table.autoLetters = !(autoSetting && std::string_view(autoSetting) == "0");
  table.loaded = true;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The mounts that get a letter, in the order of the mount table, one per mount point (a later
// mount on the same point hides the earlier one). A bind mount of a folder that a letter already
// reaches (the same device, its folder inside the other mount's) gets none, nor does a mount
// point that is already the root of a fixed letter.
std::vector<fileimpl::MountEntry> lettersWanted(const std::vector<fileimpl::MountEntry>& mounts) {
  std::vector<std::string> order;
  std::map<std::string, size_t> topOf;
  for (size_t i = 0; i < mounts.size(); ++i) {
    if (!topOf.count(mounts[i].mountPoint)) order.push_back(mounts[i].mountPoint);
    topOf[mounts[i].mountPoint] = i;
  }
  auto reaches = [](const fileimpl::MountEntry& outer, const fileimpl::MountEntry& inner) {
    const std::string& r = outer.root;
    return outer.major == inner.major && outer.minor == inner.minor &&
           (r == "/" || (inner.root.compare(0, r.size(), r) == 0 &&
                         (inner.root.size() == r.size() || inner.root[r.size()] == '/')));
  };
  std::vector<fileimpl::MountEntry> lettered;
  if (topOf.count("/")) lettered.push_back(mounts[topOf["/"]]);
  std::vector<fileimpl::MountEntry> wanted;
  for (const std::string& point : order) {
    const fileimpl::MountEntry& m = mounts[topOf[point]];
    if (!fileimpl::mountHoldsUserData(m)) continue;
    bool fixedRoot = false;
    for (int i = 0; i < 26; ++i) fixedRoot |= (table.fixedLetters & (1u << i)) && table.roots[i] == point;
    if (fixedRoot) continue;
    if (std::any_of(lettered.begin(), lettered.end(), [&](const auto& o) { return reaches(o, m); })) continue;
    // Files bound into place (a container's /etc/hosts) are no drives; a slow mount is never
    // asked, since it may not answer.
    if (!fileimpl::kindOfMount(m).slow && !isDirectory(point)) continue;
    lettered.push_back(m);
    wanted.push_back(m);
  }
  return wanted;
}

// Brings the automatic letters up to date with the mount table (table lock held).
void rescanLocked() {
  if (!table.autoLetters) return;
  std::vector<fileimpl::MountEntry> wanted = lettersWanted(fileimpl::readMountTable());
  for (auto& slot : table.autos) slot.present = false;
  auto remembered = fileimpl::readLetterStore();
  bool storeChanged = false;
  DWORD used = table.fixedLetters | table.heldLetters;
  for (int i = 0; i < 26; ++i)
    if (!table.autos[i].mountPoint.empty()) used |= 1u << i;
  auto rememberedFor = [&](const std::string& point) {
    for (const auto& [idx, p] : remembered)
      if (p == point) return idx;
    return -1;
  };
  for (const auto& m : wanted) {
    int idx = -1;
    for (int i = 0; i < 26 && idx < 0; ++i)
      if (table.autos[i].mountPoint == m.mountPoint) idx = i;
    if (idx < 0) {
      int known = rememberedFor(m.mountPoint);
      if (known >= 0 && !(used & (1u << known))) idx = known;
    }
    if (idx < 0) {
      // The lowest letter from D: that neither this run nor the store gives to another mount;
      // failing that, the lowest one this run leaves free (the store's entry gives way).
      DWORD reserved = used;
      for (const auto& [i, p] : remembered) reserved |= 1u << i;
      for (int i = 3; i < 26 && idx < 0; ++i)
        if (!(reserved & (1u << i))) idx = i;
      for (int i = 3; i < 26 && idx < 0; ++i)
        if (!(used & (1u << i))) idx = i;
      if (idx < 0) continue;  // every letter is taken
    }
    if (rememberedFor(m.mountPoint) != idx) {
      std::erase_if(remembered, [&](const auto& e) { return e.first == idx || e.second == m.mountPoint; });
      remembered.emplace_back(idx, m.mountPoint);
      storeChanged = true;
    }
    used |= 1u << idx;
    AutoSlot& slot = table.autos[idx];
    slot.mountPoint = m.mountPoint;
    slot.present = true;
    slot.kind = fileimpl::kindOfMount(m);
  }
  for (int i = 0; i < 26; ++i) {
    if (table.autos[i].mountPoint.empty()) continue;
    table.roots[i] = table.autos[i].present ? table.autos[i].mountPoint : std::string();
    table.realRoots[i] = table.roots[i];
  }
  if (storeChanged) {
    std::sort(remembered.begin(), remembered.end());
    fileimpl::writeLetterStore(remembered);
  }
}

void ensureTable() {
  {
    std::shared_lock lock(tableLock);
    if (table.loaded) return;
  }
  std::unique_lock lock(tableLock);
  if (!table.loaded) {
    loadTableLocked();
    rescanLocked();
  }
}

int letterIndex(WCHAR c) {
  if (c >= u'a' && c <= u'z') return c - u'a';
  if (c >= u'A' && c <= u'Z') return c - u'A';
  return -1;
}

bool isSep(WCHAR c) { return c == u'\\' || c == u'/'; }

// Characters a Windows name cannot hold; on disk they travel as U+F000 plus the character.
constexpr std::u16string_view kReserved = u"\\:*?\"<>|";
// Each ASCII byte's unit in a Windows name: itself, or the alias of a reserved character. Every
// name's every character is looked up here.
constexpr std::array<char16_t, 0x80> kAsciiUnits = [] {
  std::array<char16_t, 0x80> units{};
  for (unsigned c = 0; c < 0x80; ++c) units[c] = static_cast<char16_t>(c);
  for (char16_t c : kReserved) units[c] = static_cast<char16_t>(0xF000 + c);
  return units;
}();
bool isReserved(char32_t c) { return c < 0x80 && kAsciiUnits[c] != c; }

#if defined(__SSE2__)
// Widens the plain ASCII at the start of `bytes` (no reserved character among it) to units as it
// stands, sixteen and then eight bytes at a time; the rest of a block that holds another byte is
// left to the caller. Returns the bytes taken.
size_t widenPlainAscii(std::string_view bytes, char16_t* w) {
  const __m128i zero = _mm_setzero_si128();
  // Bytes of 0x80 and up are negative as signed bytes.
  auto plain = [&](__m128i v) {
    __m128i other = _mm_cmplt_epi8(v, zero);
    for (char16_t r : kReserved) other = _mm_or_si128(other, _mm_cmpeq_epi8(v, _mm_set1_epi8(char(r))));
    return _mm_movemask_epi8(other) == 0;
  };
  size_t i = 0;
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    if (!plain(v)) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_unpacklo_epi8(v, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i + 8), _mm_unpackhi_epi8(v, zero));
  }
  for (; i + 8 <= bytes.size(); i += 8) {
    // The upper half loads as zero bytes, which are plain.
    const __m128i v = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes.data() + i));
    if (!plain(v)) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + i), _mm_unpacklo_epi8(v, zero));
  }
  return i;
}
#endif
bool isReservedAlias(char32_t c) { return c >= 0xF000 && c < 0xF080 && isReserved(c - 0xF000); }

// ---- Current folders ----
std::mutex cwdLock;  // guards `curDirs`, `curDrive` and `cwdLoaded`
std::array<std::u16string, 26> curDirs;
int curDrive = 2;
bool cwdLoaded = false;

void ensureCwdLocked() {
  if (cwdLoaded) return;
  cwdLoaded = true;
  char buf[PATH_MAX];
  std::u16string start = getcwd(buf, sizeof buf) ? hostToDrivePath(buf) : u"C:\\";
  int idx = letterIndex(start[0]);
  curDrive = idx;
  curDirs[idx] = start;
}

std::u16string currentDirOf(int idx) {
  std::lock_guard lock(cwdLock);
  ensureCwdLocked();
  if (curDirs[idx].empty()) return {static_cast<char16_t>(u'A' + idx), u':', u'\\'};
  return curDirs[idx];
}

int currentDrive() {
  std::lock_guard lock(cwdLock);
  ensureCwdLocked();
  return curDrive;
}

// Splits `rest` at separators and applies "." and ".." to `parts`, never climbing above `keep`
// leading parts (the share of a UNC path).
void applyComponents(std::u16string_view rest, std::vector<std::u16string_view>& parts, size_t keep) {
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !isSep(rest[j])) ++j;
    std::u16string_view part = rest.substr(i, j - i);
    if (part == u"..") {
      if (parts.size() > keep) parts.pop_back();
    } else if (!part.empty() && part != u".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
}

// The full Windows form of a path, as GetFullPathNameW gives it: "X:\a\b" or "\\server\share\a"
// (a trailing separator kept as "\"). `unc` tells which. Returns 0 or a Windows error.
DWORD fullWindowsPath(const WCHAR* in, std::u16string& out, bool& unc, bool keepTrailing) {
  std::u16string_view s(in);
  if (s.empty()) return ERROR_PATH_NOT_FOUND;
  bool prefixed = s.size() >= 4 && isSep(s[0]) && isSep(s[1]) && (s[2] == u'?' || s[2] == u'.') && isSep(s[3]);
  if (prefixed) s.remove_prefix(4);
  if (s.size() > QDR_MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  std::u16string base;
  std::u16string_view rest;
  unc = false;
  if (prefixed && s.size() >= 4 && _wcsnicmp(s.data(), u"UNC", 3) == 0 && isSep(s[3])) {
    unc = true;
    rest = s.substr(4);
  } else if (!prefixed && s.size() >= 2 && isSep(s[0]) && isSep(s[1])) {
    unc = true;
    rest = s.substr(2);
  } else if (s.size() >= 2 && s[1] == u':' && letterIndex(s[0]) >= 0) {
    WCHAR letter = towupper(s[0]);
    if (s.size() >= 3 && isSep(s[2])) {
      base = {letter, u':'};
      rest = s.substr(3);
    } else {
      if (prefixed) return ERROR_INVALID_NAME;
      base = currentDirOf(letter - u'A');
      rest = s.substr(2);
    }
  } else if (prefixed) {
    return ERROR_INVALID_NAME;
  } else if (isSep(s[0])) {
    base = {static_cast<char16_t>(u'A' + currentDrive()), u':'};
    rest = s.substr(1);
  } else {
    base = currentDirOf(currentDrive());
    rest = s;
  }
  std::vector<std::u16string_view> parts;
  size_t keep = 0;
  if (unc) {
    // Server and share are the first two components, taken as they are; ".." stops below them.
    size_t a = 0;
    while (a < rest.size() && !isSep(rest[a])) ++a;
    std::u16string_view afterServer = a < rest.size() ? rest.substr(a + 1) : std::u16string_view();
    size_t b = 0;
    while (b < afterServer.size() && !isSep(afterServer[b])) ++b;
    if (a == 0 || b == 0) return ERROR_BAD_NETPATH;
    parts = {rest.substr(0, a), afterServer.substr(0, b)};
    applyComponents(b < afterServer.size() ? afterServer.substr(b + 1) : std::u16string_view(), parts, 2);
    keep = 2;
    out = u"\\";
  } else {
    // `base` is "X:" or a current folder "X:\a\b"; its components join those of `rest`.
    std::u16string_view b(base);
    applyComponents(b.substr(2), parts, 0);
    applyComponents(rest, parts, 0);
    out = base.substr(0, 2);
  }
  for (auto p : parts) {
    out += u'\\';
    out += p;
  }
  if (!unc && parts.empty()) out += u'\\';
  bool trailing = !rest.empty() && isSep(rest.back());
  if (keepTrailing && trailing && parts.size() > keep && out.back() != u'\\') out += u'\\';
  if (out.size() > QDR_MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  return 0;
}

}  // namespace

void drvReloadTable() {
  std::unique_lock lock(tableLock);
  loadTableLocked();
  rescanLocked();
}

void drvRescanMounts() {
  ensureTable();
  std::unique_lock lock(tableLock);
  rescanLocked();
}

bool drvAutoLetterFacts(WCHAR letter, DriveLetterFacts& out) {
  int idx = letterIndex(letter);
  if (idx < 0) return false;
  ensureTable();
  std::shared_lock lock(tableLock);
  const AutoSlot& slot = table.autos[idx];
  if (slot.mountPoint.empty()) return false;
  out.mountPoint = slot.mountPoint;
  out.present = slot.present;
  out.driveType = slot.kind.driveType;
  out.hotplug = slot.kind.hotplug;
  return true;
}

std::string drvHostRoot(WCHAR letter) {
  int idx = letterIndex(letter);
  if (idx < 0) return {};
  ensureTable();
  std::shared_lock lock(tableLock);
  return table.roots[idx];
}

void drvHoldLetters(DWORD mask) {
  ensureTable();
  std::unique_lock lock(tableLock);
  table.heldLetters = mask;
}

DWORD drvMappedLetters() {
  ensureTable();
  std::shared_lock lock(tableLock);
  DWORD mask = 0;
  for (int i = 0; i < 26; ++i)
    if (!table.roots[i].empty() || !table.autos[i].mountPoint.empty()) mask |= 1u << i;
  return mask;
}

namespace {
// Whether a letter is an automatic one whose mount went away.
bool autoLetterGone(WCHAR letter) {
  int idx = letterIndex(letter);
  std::shared_lock lock(tableLock);
  return idx >= 0 && !table.autos[idx].mountPoint.empty() && !table.autos[idx].present;
}
}  // namespace

std::u16string nameFromHost(std::string_view bytes) {
  std::u16string out;
  appendNameFromHost(bytes, out);
  return out;
}

void appendNameFromHost(std::string_view bytes, std::u16string& out) {
  // A byte gives at most one unit (four bytes give two): the room is taken once and cut after.
  size_t start = out.size();
  out.resize(start + bytes.size());
  char16_t* w = out.data() + start;
  size_t i = 0;
  auto escape = [&](size_t from, size_t to) {
    for (size_t k = from; k < to; ++k) *w++ = static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[k]));
  };
  while (i < bytes.size()) {
    unsigned char b = static_cast<unsigned char>(bytes[i]);
    if (b < 0x80) {
#if defined(__SSE2__)
      // Most names are plain ASCII: whole blocks of it widen at once.
      const size_t plain = widenPlainAscii(bytes.substr(i), w);
      i += plain;
      w += plain;
      if (i == bytes.size()) break;
      b = static_cast<unsigned char>(bytes[i]);
      if (b >= 0x80) continue;
#endif
      // A run of ASCII goes by the table, a unit per byte.
      for (;;) {
        *w++ = kAsciiUnits[b];
        if (++i == bytes.size()) break;
        b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80) break;
      }
      continue;
    }
    size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
    char32_t cp = len == 4 ? (b & 0x07) : len == 3 ? (b & 0x0F) : (b & 0x1F);
    bool ok = len > 0 && b <= 0xF4 && i + len <= bytes.size();
    for (size_t k = 1; ok && k < len; ++k) {
      unsigned char c = static_cast<unsigned char>(bytes[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if (ok) {
      char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
      if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ok = false;
    }
    if (!ok) {
      escape(i, i + 1);
      ++i;
      continue;
    }
    if (isReservedAlias(cp)) {
      escape(i, i + len);  // kept as bytes, so that the way back gives the same bytes
    } else if (cp >= 0x10000) {
      const SURROGATEPAIR pair = surrogatePair(cp);
      *w++ = pair.high;
      *w++ = pair.low;
    } else {
      *w++ = static_cast<char16_t>(cp);
    }
    i += len;
  }
  out.resize(size_t(w - out.data()));
}

WCHAR nameShownChar(WCHAR c) { return isReservedAlias(c) ? WCHAR(c - 0xF000) : c; }

namespace {
// Appends the host bytes of one name to `out`: false, with `out` as it was, for a name no host
// name can give. The room of the longest form (three bytes a unit) is taken once and cut after.
bool appendNameToHost(std::u16string_view name, std::string& out) {
  const size_t start = out.size();
  out.resize(start + 3 * name.size());
  char* w = out.data() + start;
  auto refuse = [&] {
    out.resize(start);
    return false;
  };
  for (size_t i = 0; i < name.size(); ++i) {
    char32_t c = name[i];
    if (c < 0x80) {  // most names are ASCII
      if (c == 0 || c == '/' || isReserved(c)) return refuse();
      *w++ = static_cast<char>(c);
      continue;
    }
    if (c >= 0xDC80 && c <= 0xDCFF) {
      *w++ = static_cast<char>(c - 0xDC00);
      continue;
    }
    if (isHighSurrogate(c) && i + 1 < name.size() && isLowSurrogate(name[i + 1])) {
      c = joinSurrogates(c, name[i + 1]);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return refuse();
    }
    if (isReservedAlias(c)) c -= 0xF000;
    if (c < 0x80) {
      *w++ = static_cast<char>(c);
    } else if (c < 0x800) {
      *w++ = static_cast<char>(0xC0 | (c >> 6));
      *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      *w++ = static_cast<char>(0xE0 | (c >> 12));
      *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *w++ = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      *w++ = static_cast<char>(0xF0 | (c >> 18));
      *w++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      *w++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      *w++ = static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out.resize(size_t(w - out.data()));
  return true;
}

// Appends the host form of the components of `rest` (a full Windows path after its root).
DWORD appendHostComponents(std::u16string_view rest, std::string& host) {
  host.reserve(host.size() + 1 + 3 * rest.size());  // the longest form: no growth name by name
  size_t i = 0;
  while (i < rest.size()) {
    size_t j = i;
    while (j < rest.size() && rest[j] != u'\\') ++j;
    if (j > i) {
      if (host.size() != 1 || host[0] != '/') host += '/';
      if (!appendNameToHost(rest.substr(i, j - i), host)) return ERROR_INVALID_NAME;
    }
    i = j + 1;
  }
  return 0;
}

// Whether `s` (a path without its "\\?\" prefix) is already a drive path in its full form but for
// one separator it may end in: "X:\" alone or followed by names joined by single backslashes, none
// of them "." or "..". Such a path (every folder a listing is asked for) is translated as it
// stands, the separator at the end left out.
bool isFullDrivePath(std::u16string_view s) {
  if (s.size() < 3 || letterIndex(s[0]) < 0 || s[1] != u':' || s[2] != u'\\') return false;
  if (s.size() == 3) return true;
  size_t partAt = 3;
  for (size_t i = 3; i <= s.size(); ++i) {
    if (i < s.size() && s[i] != u'\\') {
      if (s[i] == u'/') return false;
      continue;
    }
    std::u16string_view part = s.substr(partAt, i - partAt);
    if ((part.empty() && i < s.size()) || part == u"." || part == u"..") return false;
    partAt = i + 1;
  }
  return true;
}
}  // namespace

bool nameToHost(std::u16string_view name, std::string& out) {
  out.clear();
  return appendNameToHost(name, out) && !out.empty();
}

DWORD pathToHost(const WCHAR* path, HostPath& out) {
  if (!path) return ERROR_PATH_NOT_FOUND;
  std::u16string_view f(path);
  if (f.size() >= 4 && isSep(f[0]) && isSep(f[1]) && (f[2] == u'?' || f[2] == u'.') && isSep(f[3])) f.remove_prefix(4);
  std::u16string full;
  bool unc = false;
  if (f.size() > QDR_MAX_PATH || !isFullDrivePath(f)) {
    DWORD err = fullWindowsPath(path, full, unc, false);
    if (err) return err;
    f = full;
  }
  if (unc) {
    // "\\server\share\rest": server and share are the first two components after "\\".
    f.remove_prefix(2);
    size_t s1 = f.find(u'\\');
    std::u16string_view server = f.substr(0, s1);
    std::u16string_view after = f.substr(s1 + 1);
    size_t s2 = after.find(u'\\');
    std::u16string_view share = after.substr(0, s2);
    std::string mount = fileimpl::shareMountPoint(server, share);
    if (mount.empty()) return ERROR_BAD_NETPATH;
    out.path = mount;
    out.rootLen = mount.size();
    out.letter = 0;
    if (s2 != std::u16string_view::npos) return appendHostComponents(after.substr(s2 + 1), out.path);
    return 0;
  }
  out.letter = static_cast<WCHAR>(u'A' + letterIndex(f[0]));
  out.path = drvHostRoot(out.letter);
  if (out.path.empty()) return autoLetterGone(out.letter) ? ERROR_NOT_READY : ERROR_PATH_NOT_FOUND;
  out.rootLen = out.path.size();
  return appendHostComponents(f.substr(3), out.path);
}

std::u16string hostToDrivePath(std::string_view hostIn) {
  std::string host;
  if (hostIn.empty() || hostIn[0] != '/') {
    char buf[PATH_MAX];
    host = getcwd(buf, sizeof buf) ? buf : "/";
    host += '/';
  }
  host = normaliseHost(host.append(hostIn));
  ensureTable();
  int best = 2;
  size_t bestLen = 0;
  {
    std::shared_lock lock(tableLock);
    for (int i = 0; i < 26; ++i) {
      for (const std::string* root : {&table.roots[i], &table.realRoots[i]}) {
        const std::string& r = *root;
        if (r.empty() || r == "/" || r.size() <= bestLen) continue;
        if (host.compare(0, r.size(), r) == 0 && (host.size() == r.size() || host[r.size()] == '/')) {
          best = i;
          bestLen = r.size();
        }
      }
    }
  }
  std::u16string out = {static_cast<char16_t>(u'A' + best), u':'};
  std::string_view rest = std::string_view(host).substr(bestLen);
  for (std::string_view part : fileimpl::splitHostText(rest, '/')) {
    if (part.empty()) continue;
    out += u'\\';
    appendNameFromHost(part, out);
  }
  if (out.size() == 2) out += u'\\';
  return out;
}

namespace {
// Copies `text` into a caller's buffer by the Windows rule: the length without the terminator
// when it fits, else the size needed with the terminator and nothing copied.
DWORD copyOut(const std::u16string& text, DWORD cch, LPWSTR buffer) {
  if (!buffer || cch <= text.size()) return static_cast<DWORD>(text.size() + 1);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}
}  // namespace

DWORD GetFullPathNameW(LPCWSTR path, DWORD cch, LPWSTR buffer, LPWSTR* filePart) {
  if (filePart) *filePart = nullptr;
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::u16string full;
  bool prefixed = path[0] == u'\\' && path[1] == u'\\' && (path[2] == u'?' || path[2] == u'.') && path[3] == u'\\';
  if (prefixed) {
    full = path;  // the long-path form is taken literally
  } else {
    bool unc = false;
    DWORD err = fullWindowsPath(path, full, unc, true);
    if (err) {
      SetLastError(err);
      return 0;
    }
  }
  DWORD n = copyOut(full, cch, buffer);
  if (n == full.size() && filePart) {
    size_t slash = full.rfind(u'\\');
    if (slash != std::u16string::npos && slash + 1 < full.size()) *filePart = buffer + slash + 1;
  }
  return n;
}

DWORD GetCurrentDirectoryW(DWORD cch, LPWSTR buffer) { return copyOut(currentDirOf(currentDrive()), cch, buffer); }

BOOL SetCurrentDirectoryW(LPCWSTR path) {
  std::u16string full;
  bool unc = false;
  if (!path) return fileimpl::fail(ERROR_INVALID_PARAMETER);
  DWORD err = fullWindowsPath(path, full, unc, false);
  if (!err && unc) err = ERROR_NOT_SUPPORTED;  // a current folder belongs to a drive letter
  HostPath host;
  if (!err) err = pathToHost(full.c_str(), host);
  if (err) return fileimpl::fail(err);
  // A folder on a network or FUSE mount is asked under the mount's deadline: one that does not
  // answer is not ready (21).
  fileimpl::SlowFacts facts;
  std::string slow = fileimpl::slowMountPointOf(host.path);
  if (slow.empty()) {
    struct stat st;
    facts.err = stat(host.path.c_str(), &st) != 0 ? errno : 0;
    facts.isDir = !facts.err && S_ISDIR(st.st_mode);
  } else {
    (void)fileimpl::readSlowFacts(slow, host.path, facts);
  }
  if (facts.err == ETIMEDOUT || facts.err == EAGAIN) return fileimpl::fail(ERROR_NOT_READY);
  if (facts.err) return fileimpl::failAt(facts.err, host.path, ErrnoOp::RequireFolder);
  if (!facts.isDir) return fileimpl::fail(ERROR_DIRECTORY);
  std::lock_guard lock(cwdLock);
  ensureCwdLocked();
  curDrive = host.letter - u'A';
  curDirs[curDrive] = full;
  return TRUE;
}
