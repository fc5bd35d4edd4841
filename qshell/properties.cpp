// The Properties box: what the file system tells about the object itself (a link is described as
// a link, with its target).
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/msgbox.h"
#include "platform/wstr.h"
#include "qshell/actions.h"

namespace {

// For names that come from the system (files, users, groups, mount points); ascii() serves the
// text composed here.
std::u16string host(const std::string& bytes) { return lineFromHost(bytes); }
std::u16string ascii(const std::string& text) { return utf8ToWide(text); }

std::u16string kindOf(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR: return u"Folder";
    case S_IFLNK: return u"Symbolic link";
    case S_IFCHR: return u"Character device";
    case S_IFBLK: return u"Block device";
    case S_IFIFO: return u"Pipe";
    case S_IFSOCK: return u"Socket";
    default: return u"File";
  }
}

// A count of bytes with thousands grouped by commas.
std::u16string bytesText(unsigned long long n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever a multiple of three digits is left: 1234567 gets one at i = 1 (6
    // left) and i = 4 (3 left), giving "1,234,567". Testing i first keeps 123456 from starting
    // with a comma.
    if (i && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return ascii(out + (n == 1 ? " byte" : " bytes"));
}

// The mode as ls writes it, then in octal: 0100644 gives "-rw-r--r-- (0644)". The set-id and
// sticky bits share the place of the execute bit, in lower case when that is set too and in upper
// case when not, so 04755 shows "rws" and 04655 "rwS" for the owner.
std::u16string modeText(mode_t mode) {
  char text[32];
  // Indexed by the four file-type bits: a folder is 0040000, and shifted right by 12 that is 4,
  // the 'd'. Types without a letter give '?'.
  const char* kinds = "?pc?d?b?-?l?s???";
  std::snprintf(text, sizeof text, "%c%c%c%c%c%c%c%c%c%c (%04o)", kinds[(mode & S_IFMT) >> 12],
                mode & S_IRUSR ? 'r' : '-', mode & S_IWUSR ? 'w' : '-',
                mode & S_ISUID ? (mode & S_IXUSR ? 's' : 'S') : (mode & S_IXUSR ? 'x' : '-'),
                mode & S_IRGRP ? 'r' : '-', mode & S_IWGRP ? 'w' : '-',
                mode & S_ISGID ? (mode & S_IXGRP ? 's' : 'S') : (mode & S_IXGRP ? 'x' : '-'),
                mode & S_IROTH ? 'r' : '-', mode & S_IWOTH ? 'w' : '-',
                mode & S_ISVTX ? (mode & S_IXOTH ? 't' : 'T') : (mode & S_IXOTH ? 'x' : '-'),
                unsigned(mode & 07777));
  return ascii(text);
}

// Local time in whole seconds; the nanoseconds are dropped.
std::u16string timeText(const statx_timestamp& t) {
  time_t seconds = time_t(t.tv_sec);
  struct tm local{};
  localtime_r(&seconds, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return ascii(text);
}

// `found` stays null when the user has no entry or the lookup fails, an entry too long for buf
// included; the number then stands alone. The name points into buf, so it is converted before
// returning.
std::u16string ownerText(uid_t uid) {
  struct passwd pw, *found = nullptr;
  char buf[4096];
  getpwuid_r(uid, &pw, buf, sizeof buf, &found);
  return (found ? host(found->pw_name) + u" " : std::u16string()) + ascii("(" + std::to_string(uid) + ")");
}

// Works as ownerText does, with the group database.
std::u16string groupText(gid_t gid) {
  struct group gr, *found = nullptr;
  char buf[4096];
  getgrgid_r(gid, &gr, buf, sizeof buf, &found);
  return (found ? host(found->gr_name) + u" " : std::u16string()) + ascii("(" + std::to_string(gid) + ")");
}

// A mount point field of /proc/self/mountinfo, whose blanks and backslashes are octal escapes.
std::string unescapeMount(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      // Three octal digits make one byte: "\040" is 0*64 + 4*8 + 0 = 32, a blank. A backslash with
      // fewer than three characters after it is copied as it is.
      out += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
      i += 3;
    } else {
      out += field[i];
    }
  }
  return out;
}

// The type and mount point of the file system holding a path: the longest mount point that
// contains it (a mount point holds itself).
std::u16string fileSystemOf(const std::string& path) {
  // Mount points are listed with links resolved, so the path must be resolved before comparing. If
  // that fails, the path is compared as given.
  char* real = realpath(path.c_str(), nullptr);
  std::string where = real ? real : path;
  std::free(real);
  std::ifstream table("/proc/self/mountinfo");
  std::string line, bestPoint, bestType;
  while (std::getline(table, line)) {
    // id parent major:minor root mount-point options [optional fields] - type source options
    std::vector<std::string> fields;
    size_t start = 0;
    while (start < line.size()) {
      size_t blank = line.find(' ', start);
      if (blank == std::string::npos) blank = line.size();
      fields.push_back(line.substr(start, blank - start));
      start = blank + 1;
    }
    size_t dash = 0;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    // The number of optional fields varies, so the type is found from the "-" and not by a fixed
    // index. Lines too short to hold both the mount point and the type are passed over.
    if (fields.size() < 5 || dash + 1 >= fields.size()) continue;
    std::string point = unescapeMount(fields[4]);
    // The added "/" keeps "/home" from claiming "/home2/x".
    bool inside = point == "/" || where == point || where.starts_with(point + "/");
    // With >=, a later line for the same point replaces the earlier one, as when one file system
    // is mounted over another.
    if (inside && point.size() >= bestPoint.size()) {
      bestPoint = point;
      bestType = fields[dash + 1];
    }
  }
  if (bestType.empty()) return u"unknown";
  return ascii(bestType) + u" on " + host(bestPoint);
}

}  // namespace

std::vector<std::u16string> PropertiesLines(const SHELLITEM& item) {
  struct statx st{};
  // AT_SYMLINK_NOFOLLOW makes all the values below those of a link itself, not of its target.
  if (statx(AT_FDCWD, item.path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &st) != 0)
    return {u"Name:        " + host(item.name), u"", u"The object cannot be read."};
  std::vector<std::u16string> lines;
  lines.push_back(u"Name:        " + host(item.name.empty() ? "/" : item.name));
  lines.push_back(u"Folder:      " + host(item.folder));
  lines.push_back(u"Kind:        " + kindOf(st.stx_mode));
  if (S_ISLNK(st.stx_mode)) {
    std::string target(4096, '\0');
    ssize_t n = readlink(item.path.c_str(), target.data(), target.size());
    // readlink adds no terminating zero, so its count sets the length; a failure leaves an empty
    // target.
    target.resize(n > 0 ? size_t(n) : 0);
    lines.push_back(u"Link target: " + host(target));
  }
  lines.push_back(u"Size:        " + bytesText(st.stx_size));
  // stx_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are
  // "4,096 bytes". A sparse file can show less here than its size.
  lines.push_back(u"On disk:     " + bytesText(st.stx_blocks * 512ULL));
  lines.push_back(u"Owner:       " + ownerText(st.stx_uid));
  lines.push_back(u"Group:       " + groupText(st.stx_gid));
  lines.push_back(u"Mode:        " + modeText(st.stx_mode));
  lines.push_back(u"Modified:    " + timeText(st.stx_mtime));
  lines.push_back(u"Accessed:    " + timeText(st.stx_atime));
  lines.push_back(u"Changed:     " + timeText(st.stx_ctime));
  // Not every file system records a creation time: the mask tells whether one was given, and a
  // zero is also shown as unknown.
  lines.push_back(u"Created:     " + (st.stx_mask & STATX_BTIME && st.stx_btime.tv_sec != 0 ? timeText(st.stx_btime) : u"unknown"));
  // A link lies in its folder, whatever it points to; anything else is looked up itself, so that a
  // mount point names the file system mounted there.
  lines.push_back(u"File system: " + fileSystemOf(S_ISLNK(st.stx_mode) ? item.folder : item.path));
  return lines;
}

// Blocks until a key or click, then closes the box.
void ShowProperties(const SHELLITEM& item) {
  std::vector<std::u16string> lines = PropertiesLines(item);
  lines.push_back(u"");
  lines.push_back(u"Press any key");
  ConBox box = conOpenBox(u"Properties", lines, 0x70);
  conReadKeyOrClick();
  conCloseBox(box);
}
