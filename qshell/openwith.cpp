// The desktop's applications for an object: the shared MIME database's name patterns, aliases and
// type hierarchy, the desktop entries of the data folders and the user's mimeapps.list.
#include "qshell/openwith.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>

#include "platform/spawn.h"

namespace {

// Empty pieces are dropped, so "a;;b;" gives just "a" and "b", and an empty text gives no pieces.
// Callers need no check for the closing semicolon that desktop-file lists usually have.
std::vector<std::string> splitList(const std::string& text, char separator) {
  std::vector<std::string> out;
  size_t start = 0;
  // After a closing separator `start` equals the size; that round finds an empty piece, adds
  // nothing and moves `start` past the end, which stops the loop.
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// A variable set to an empty string counts as unset, so the fallback applies to both.
std::string environmentOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

std::string homeFolder() { return environmentOr("HOME", "/"); }

// $XDG_DATA_HOME first, then $XDG_DATA_DIRS.
std::vector<std::string> dataFolders() {
  // The order matters to the readers below: aliases, entry ids and equally good name patterns all
  // keep the first one found, so the user's own folder overrides the system's.
  std::vector<std::string> out{environmentOr("XDG_DATA_HOME", homeFolder() + "/.local/share")};
  for (auto& folder : splitList(environmentOr("XDG_DATA_DIRS", "/usr/local/share:/usr/share"), ':'))
    out.push_back(folder);
  return out;
}

// The mimeapps.list files, the user's first.
std::vector<std::string> mimeappsFiles() {
  std::vector<std::string> out{environmentOr("XDG_CONFIG_HOME", homeFolder() + "/.config") + "/mimeapps.list"};
  for (auto& folder : splitList(environmentOr("XDG_CONFIG_DIRS", "/etc/xdg"), ':'))
    out.push_back(folder + "/mimeapps.list");
  for (auto& folder : dataFolders()) out.push_back(folder + "/applications/mimeapps.list");
  return out;
}

// Folds ASCII letters only; the bytes of UTF-8 characters beyond ASCII pass unchanged.
std::string lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return text;
}

// "alias canonical" lines of every database.
std::map<std::string, std::string> readAliases() {
  // `emplace` keeps the first canonical name read for an alias, so an earlier data folder wins
  // over a later one.
  std::map<std::string, std::string> aliases;
  for (auto& folder : dataFolders()) {
    std::ifstream in(folder + "/mime/aliases");
    std::string alias, canonical;
    while (in >> alias >> canonical) aliases.emplace(alias, canonical);
  }
  return aliases;
}

// One lookup, not a chain: a name that is no alias comes back as it is. Types have to pass through
// here before they are compared, as files may name the same type differently.
std::string canonicalType(const std::map<std::string, std::string>& aliases, const std::string& type) {
  auto found = aliases.find(type);
  return found == aliases.end() ? type : found->second;
}

// The type of the best name pattern of globs2 ("weight:type:pattern[:flags]"): the highest
// weight, then the longest pattern; patterns match without regard to case unless flagged "cs".
std::string typeByName(const std::string& name) {
  std::string best;
  int bestWeight = -1;
  size_t bestLength = 0;
  // Folded once here, since most patterns are compared with the folded name on both sides; only a
  // "cs" pattern sees the name as it is written.
  std::string lowered = lower(name);
  for (auto& folder : dataFolders()) {
    std::ifstream in(folder + "/mime/globs2");
    std::string line;
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      std::vector<std::string> fields = splitList(line, ':');
      if (fields.size() < 3) continue;
      bool caseSensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
      const std::string& pattern = fields[2];
      bool matches = caseSensitive ? fnmatch(pattern.c_str(), name.c_str(), 0) == 0
                                   : fnmatch(lower(pattern).c_str(), lowered.c_str(), 0) == 0;
      int weight = std::atoi(fields[0].c_str());
      // With equal weights "*.tar.gz" (8 characters) beats "*.gz" (4), so "a.tar.gz" gets the more
      // specific type. On a full tie the strict comparisons keep the pattern read first, that of
      // the earlier data folder.
      if (matches && (weight > bestWeight || (weight == bestWeight && pattern.size() > bestLength))) {
        best = fields[1];
        bestWeight = weight;
        bestLength = pattern.size();
      }
    }
  }
  return best;
}

// A file without a known name is text when its first bytes hold no NUL and few controls. The
// look leaves the file's access time as it was where the system lets it.
std::string typeByContent(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOATIME);
  // Linux refuses O_NOATIME with EPERM when the caller does not own the file, so the open is
  // repeated without it; other errors are not retried.
  if (fd < 0 && errno == EPERM) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  char buffer[512];
  ssize_t got = fd < 0 ? 0 : read(fd, buffer, sizeof buffer);
  if (fd >= 0) close(fd);
  for (ssize_t i = 0; i < got; ++i) {
    // Without the cast, where `char` is signed, bytes from 0x80 up would be negative, fall under
    // 32 and turn UTF-8 text into binary data.
    unsigned char c = static_cast<unsigned char>(buffer[i]);
    // Besides line ends, tab and form feed, escape (27) and backspace (8) are let through, as text
    // with terminal sequences or overstrikes holds them. An empty file has no byte to fail on and
    // is text.
    if (c == 0 || (c < 32 && c != '\n' && c != '\r' && c != '\t' && c != '\f' && c != 27 && c != 8))
      return "application/octet-stream";
  }
  return "text/plain";
}

// The type and the types it is a kind of (subclasses files; every text type is plain text), the
// type itself first.
std::vector<std::string> typeAndAncestors(const std::string& type, const std::map<std::string, std::string>& aliases) {
  std::multimap<std::string, std::string> parents;
  for (auto& folder : dataFolders()) {
    std::ifstream in(folder + "/mime/subclasses");
    std::string child, parent;
    while (in >> child >> parent) parents.emplace(child, canonicalType(aliases, parent));
  }
  std::vector<std::string> out{type};
  // `out` grows while it is walked, so parents of parents are reached too, nearer types first. The
  // search before each append keeps a type from entering twice, which also ends the walk when the
  // subclass lines form a circle.
  for (size_t i = 0; i < out.size(); ++i) {
    std::vector<std::string> next;
    auto [from, to] = parents.equal_range(out[i]);
    for (auto it = from; it != to; ++it) next.push_back(it->second);
    if (out[i].starts_with("text/") && out[i] != "text/plain") next.push_back("text/plain");
    for (auto& parent : next)
      if (std::find(out.begin(), out.end(), parent) == out.end()) out.push_back(parent);
  }
  return out;
}

// Key-file escapes of a value: \s \n \t \r \\.
std::string unescapeValue(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    // A backslash that is the last character has nothing to escape and is kept.
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    switch (char c = raw[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // An unknown escape keeps its backslash, because Exec values have a second level of quoting
      // that ExecArguments undoes: `\\$` in the file becomes `\$` here and `$` there, inside
      // quotes.
      default: out += '\\'; out += c; break;
    }
  }
  return out;
}

// The keys of a key file's group.
std::map<std::string, std::string> readGroup(const std::string& path, const std::string& group) {
  std::map<std::string, std::string> keys;
  std::ifstream in(path);
  std::string line;
  bool inGroup = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // Each header switches the flag on or off, so the keys of later groups, such as a desktop
      // entry's extra actions, do not mix with those of the wanted group.
      inGroup = line == "[" + group + "]";
      continue;
    }
    size_t equals = line.find('=');
    if (!inGroup || equals == std::string::npos) continue;
    std::string key = line.substr(0, equals);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    size_t start = line.find_first_not_of(' ', equals + 1);
    // The first of two equal keys stays. Translated keys such as "Name[de]" are stored under their
    // full text and so never replace "Name".
    keys.emplace(key, start == std::string::npos ? "" : line.substr(start));
  }
  return keys;
}

// A desktop entry as read from disk: what the menu needs to start it, the types it lists, and
// whether it can be offered here at all.
struct Entry {
  DesktopApp app;
  std::vector<std::string> types;
  bool usable = false;
};

bool isTrue(const std::map<std::string, std::string>& keys, const char* key) {
  auto found = keys.find(key);
  return found != keys.end() && found->second == "true";
}

Entry readEntry(const std::string& path, const std::string& id) {
  Entry entry;
  auto keys = readGroup(path, "Desktop Entry");
  entry.app.id = id;
  entry.app.file = path;
  // `keys[...]` yields an empty string for a missing key, so absent and empty values are treated
  // alike from here on.
  entry.app.name = unescapeValue(keys["Name"]);
  entry.app.exec = unescapeValue(keys["Exec"]);
  entry.app.icon = unescapeValue(keys["Icon"]);
  entry.app.terminal = isTrue(keys, "Terminal");
  entry.types = splitList(keys["MimeType"], ';');
  std::string tryExec = unescapeValue(keys["TryExec"]);
  // A trial run with "/" in place of a real object: it shows whether the Exec line can be parsed
  // and which program it starts. The arguments themselves are thrown away.
  std::vector<std::string> argv = ExecArguments(entry.app, "/");
  // The program, and the TryExec one if given, must be found on this system. Without a graphical
  // session only terminal applications remain.
  entry.usable = keys["Type"] == "Application" && !isTrue(keys, "Hidden") && !entry.app.name.empty() &&
                 !argv.empty() && !procFindProgram(argv[0]).empty() &&
                 (tryExec.empty() || !procFindProgram(tryExec).empty()) &&
                 (entry.app.terminal || procHasGraphicalSession());
  return entry;
}

// Every entry by its id; one found in an earlier data folder hides the later ones.
void collectEntries(const std::string& root, const std::string& prefix, int depth, std::map<std::string, Entry>& out) {
  DIR* dir = opendir(root.c_str());
  if (!dir) return;
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    std::string path = root + "/" + name;
    struct stat st;
    // `stat` follows links, so a linked entry or folder counts as its target, and a dangling link
    // is skipped.
    if (stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // Subfolders become part of the id: "kde/viewer.desktop" gets "kde-viewer.desktop". The
      // depth limit also stops links that lead back to a parent folder.
      if (depth < 8) collectEntries(path, prefix + name + "-", depth + 1, out);
    } else if (name.ends_with(".desktop") && !out.contains(prefix + name)) {
      // Unusable entries are stored as well. That lets a user's copy with Hidden=true occupy the
      // id and keep the system's entry of that id out of the menu.
      out.emplace(prefix + name, readEntry(path, prefix + name));
    }
  }
  closedir(dir);
}

// The ids a mimeapps.list group names for a type.
std::vector<std::string> listed(const std::string& file, const char* group, const std::string& type) {
  auto keys = readGroup(file, group);
  auto found = keys.find(type);
  return found == keys.end() ? std::vector<std::string>{} : splitList(found->second, ';');
}

}  // namespace

std::string MimeTypeOfObject(const SHELLITEM& item) {
  struct stat st;
  // As `stat` follows links, a link to a folder or file gets the type of its target.
  if (stat(item.path.c_str(), &st) != 0) return "inode/symlink";  // a link to nothing
  if (S_ISDIR(st.st_mode)) return "inode/directory";
  // Devices, pipes and sockets are never read: a pipe would wait for a writer.
  if (S_ISCHR(st.st_mode)) return "inode/chardevice";
  if (S_ISBLK(st.st_mode)) return "inode/blockdevice";
  if (S_ISFIFO(st.st_mode)) return "inode/fifo";
  if (S_ISSOCK(st.st_mode)) return "inode/socket";
  std::string type = typeByName(item.name);
  if (type.empty()) type = typeByContent(item.path);
  // The name patterns may give an alias, so the result is brought to its canonical name.
  return canonicalType(readAliases(), type);
}

std::vector<DesktopApp> ApplicationsForType(const std::string& mimeType) {
  auto aliases = readAliases();
  std::string type = canonicalType(aliases, mimeType);
  std::map<std::string, Entry> entries;
  for (auto& folder : dataFolders()) collectEntries(folder + "/applications", "", 0, entries);

  std::string preferred;
  // Both sets gather ids from all the lists together; which file an id came from plays no part.
  std::set<std::string> removed, added;
  for (auto& file : mimeappsFiles()) {
    for (auto& id : listed(file, "Removed Associations", type)) removed.insert(id);
    for (auto& id : listed(file, "Added Associations", type)) added.insert(id);
    for (auto& id : listed(file, "Default Applications", type)) {
      auto found = entries.find(id);
      // The files come in order of precedence, so the first default that is installed and usable
      // wins, and one that is missing falls through to the next.
      if (preferred.empty() && found != entries.end() && found->second.usable) preferred = id;
    }
  }

  // Rank 0 the default, 1 the type's own, 2 a type it is a kind of.
  std::vector<std::string> kinds = typeAndAncestors(type, aliases);
  std::vector<std::pair<int, DesktopApp>> ranked;
  for (auto& [id, entry] : entries) {
    // The default application is kept even when a list also names it as removed.
    if (!entry.usable || (removed.contains(id) && id != preferred)) continue;
    // 3 means no relation found so far. For text/x-csrc, `kinds` starts with that type and later
    // holds text/plain: an editor listing only text/plain drops from 3 to 2, one listing
    // text/x-csrc to 1.
    int rank = id == preferred ? 0 : added.contains(id) ? 1 : 3;
    for (auto& listedType : entry.types) {
      auto at = std::find(kinds.begin(), kinds.end(), canonicalType(aliases, listedType));
      if (at != kinds.end()) rank = std::min(rank, at == kinds.begin() ? 1 : 2);
    }
    if (rank < 3) ranked.emplace_back(rank, entry.app);
  }
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    // Within a rank the names sort without regard to ASCII case. The order decides what the menu
    // offers, as it takes only the first nine.
    return a.first != b.first ? a.first < b.first : lower(a.second.name) < lower(b.second.name);
  });
  std::vector<DesktopApp> out;
  for (auto& [rank, app] : ranked) out.push_back(app);
  return out;
}

// Splits the Exec line into arguments and fills in its field codes; no shell is involved. An empty
// result means the line cannot be used, which readEntry relies on to reject the entry.
std::vector<std::string> ExecArguments(const DesktopApp& app, const std::string& path) {
  std::vector<std::string> argv;
  bool tookFile = false;
  const std::string& line = app.exec;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string word;
    bool quoted = false, fieldInQuotes = false;
    std::vector<std::string> icon;  // %i: two words of their own
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      char c = line[i++];
      if (c == '"') {
        quoted = true;
        for (;;) {
          if (i >= line.size()) return {};  // a quote that never ends
          char q = line[i++];
          if (q == '"') break;
          // Inside quotes a backslash escapes only these four characters; before any other it
          // stays as an ordinary character.
          if (q == '\\' && i < line.size() && std::string_view("\"`$\\").find(line[i]) != std::string_view::npos)
            q = line[i++];
          else if (q == '%' && i < line.size() && std::string_view("fFuU").find(line[i]) != std::string_view::npos)
            fieldInQuotes = true;
          word += q;
        }
        continue;
      }
      // A percent sign at the very end of the line has no code after it and is taken literally.
      if (c != '%' || i >= line.size()) {
        word += c;
        continue;
      }
      char code = line[i++];
      switch (code) {
        // The path joins the current word after the line was split, so its spaces cannot divide
        // it: `view --file=%f` with "/tmp/a b" gives "view" and "--file=/tmp/a b".
        case 'f': case 'u': case 'F': case 'U': word += path; tookFile = true; break;
        case 'c': word += app.name; break;
        case 'k': word += app.file; break;
        case '%': word += '%'; break;
        case 'i':
          if (!app.icon.empty()) icon = {"--icon", app.icon};
          break;
        default: break;  // deprecated and unknown codes are dropped
      }
    }
    // A field code inside quotes would put the path into a text that may be read as a command.
    if (fieldInQuotes) return {};
    argv.insert(argv.end(), icon.begin(), icon.end());
    // A word written as "" is kept as an empty argument, while one that only held a dropped code
    // or %i vanishes.
    if (!word.empty() || quoted) argv.push_back(word);
  }
  if (argv.empty()) return {};
  // A line without a file code still gets the object, as its last argument.
  if (!tookFile) argv.push_back(path);
  return argv;
}
