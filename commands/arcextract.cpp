// The extraction back-ends behind a private folder inside the destination.
#include "archive/openarchive.h"
#include "commands/arcextract.h"

#include <unistd.h>

#include <cstring>
#include <map>
#include <set>

#include "archive/arcitem.h"
#include "archive/arcwindow.h"
#include "archive/archiver.h"
#include "archive/listparse.h"
#include "archive/password.h"
#include "archive/rarlib.h"
#include "archive/szengine.h"
#include "archive/szextract.h"
#include "archive/unziplib.h"
#include "commands/archiverun.h"
#include "fs/packdate.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "launch/shellwords.h"
#include "platform/beneath.h"
#include "platform/fileapi.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/time.h"
#include "platform/wstr.h"
#include "settings/formats.h"
#include "ui/busy.h"
#include "ui/keys.h"
#include "ui/hooks.h"

namespace {

bool sameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (towupper(a[i]) != towupper(b[i])) return false;
  return true;
}

// The last part of a '/' or '\' path.
std::u16string lastPart(const std::u16string& path) {
  const size_t cut = path.find_last_of(u"/\\");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

// The form two paths in an archive share when they name the same entry: leading separators
// dropped, '\' as '/', letters without case (as the engine's exact names are matched).
std::u16string entryKey(std::u16string_view path) {
  while (!path.empty() && (path.front() == u'/' || path.front() == u'\\')) path.remove_prefix(1);
  std::u16string key;
  for (char16_t c : path) key += char16_t(towupper(c == u'\\' ? u'/' : c));
  return key;
}

std::u16string backslashed(std::u16string path) {
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  return path;
}

// A private folder inside the destination: "qt$%04x" from the process id and a counter, made
// exclusively (a name already there, a link too, is passed over). Removed with everything in it,
// when the folder under its name is still the one made.
class PrivateFolder {
 public:
  DWORD make(const std::u16string& destination) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 0x10000; ++attempt) {
      char16_t name[16];
      const unsigned value = (unsigned(getpid()) + counter++) & 0xFFFF;
      for (int i = 0; i < 4; ++i) name[i] = u"0123456789abcdef"[(value >> (12 - 4 * i)) & 0xF];
      name[4] = 0;
      path_ = destination + u"\\qt$" + name;
      if (CreateDirectoryW(path_.c_str(), nullptr)) {
        (void)qioRecordMadeFolder(path_.c_str(), &made_);
        return folder_.open(path_.c_str());
      }
      if (GetLastError() != ERROR_ALREADY_EXISTS) {
        const DWORD err = GetLastError();
        path_.clear();
        return err;
      }
    }
    path_.clear();
    return ERROR_ALREADY_EXISTS;
  }
  ~PrivateFolder() { (void)qioDeleteMadeFolder(made_); }
  const std::u16string& path() const { return path_; }
  const BeneathFolder& folder() const { return folder_; }
  BeneathFolder& folder() { return folder_; }

 private:
  std::u16string path_;
  MADEFOLDER made_;
  BeneathFolder folder_;
};

}  // namespace

void ArchivePasswordWords(std::vector<std::string>& words) {
  if (!gfArchiveEncrypted || !gszArchivePassword[0]) return;
  std::u16string sw;
  ArchiverPasswordSwitch(sw);
  while (!sw.empty() && sw.front() == u' ') sw.erase(sw.begin());
  std::string password = lineToHost(gszArchivePassword);
  if (!sw.empty() && sw.back() == u' ') {
    sw.pop_back();
    words.push_back(lineToHost(sw));
    words.push_back(password);
  } else {
    words.push_back(lineToHost(sw) + password);
  }
  explicit_bzero(password.data(), password.size());
}

namespace {

// Whether the definition's program is the Windows cabinet extractor (its " /L folder" syntax).
bool isWindowsCabExtractor(const std::u16string& line) {
  std::string word;
  size_t begin = 0, end = 0;
  if (!FirstCommandWord(lineToHost(line), word, begin, end)) return false;
  const std::u16string name = lastPart(lineFromHost(word));
  return sameNoCase(name, u"EXTRACT.EXE") || sameNoCase(name, u"EXTRAC32.EXE");
}

// The ZIP library's pattern for an entry: its bytes in the archive, '/' ("\\" when the archive
// names hold '\') and the pattern characters '[', ']', '*' and '?' escaped.
std::string zipLibraryPattern(const std::u16string& path) {
  std::string out;
  for (char c : arcNameToHost(path)) {
    if (c == '/' && gOpenArchive.fBackslashPaths) out += "\\\\";
    else if (c == '[' || c == ']' || c == '*' || c == '?') out += '\\', out += c;
    else out += c;
  }
  return out;
}

// Gives a file just written its listed time; the file is not followed when it is a link.
void setListedTime(const std::u16string& path, const PACKEDSTAMP& listed) {
  FILETIME utc;
  if (!qioUnpackFileTime(listed, &utc)) return;
  HANDLE h = qioCreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT);
  if (h == INVALID_HANDLE_VALUE) return;
  (void)qioSetFileTime(h, nullptr, nullptr, &utc);
  (void)qioCloseHandle(h);
}

// Runs one back-end for `names` into `folder`: 0 or its failure.
// `items` (the engine only): each name's item index, or kSzNoItem.
int runBackEnd(const ARCEXTRACTJOB& job, const std::u16string& folder, const std::vector<const WCHAR*>& names,
               bool& noCommand, const std::vector<uint32_t>& items = {}) {
  switch (job.backEnd) {
    case ArcBackEnd::Engine:
      return szExtractItems(gOpenArchive.szPath, folder.c_str(), int(names.size()), names.data(), job.withPaths,
                            items.empty() ? nullptr : items.data());
    case ArcBackEnd::ZipLibrary: {
      const int r = arcUnzipExtract(wideToUtf8(folder).c_str(), job.withPaths, zipLibraryPattern(names[0]).c_str());
      return r == 1 && gOpenArchive.fBackslashPaths ? 0 : r;
    }
    case ArcBackEnd::RarLibrary: return arcRarExtract(folder.c_str(), job.withPaths, names[0]);
    case ArcBackEnd::Program: {
      const ARCHIVERDEF* def = job.def ? job.def : gOpenArchive.pArchiver;
      if (!def) return noCommand = true, 1;
      const std::u16string& five = def->pszExtract;
      const std::u16string& six = def->pszExtractPaths;
      ARCHIVERRUN run;
      run.line = job.withPaths ? (six.empty() ? five : six) : (five.empty() ? six : five);
      if (run.line.empty()) return noCommand = true, 1;
      ArchivePasswordWords(run.words);
      HostPath archive;
      if (pathToHost(gOpenArchive.szPath, archive) != 0) return ERROR_INVALID_NAME;
      run.words.push_back(archive.path);
      run.words.push_back(arcNameToHost(names[0]));
      run.folder = folder;
      if (isWindowsCabExtractor(run.line)) {
        HostPath here;
        if (pathToHost(folder.c_str(), here) == 0) run.words.insert(run.words.end(), {"/L", here.path});
      }
      return RunArchiverCommand(job.display, run);
    }
  }
  return 1;
}

}  // namespace

ArcBackEnd ChooseArchiveBackEnd() {
  if (gfArchiveMultiVolume) return ArcBackEnd::Program;
  // The readers are bound once a run: one that failed is not tried again.
  if (gOpenArchive.fEngineExtracts && arcBindEngine()) return ArcBackEnd::Engine;
  const std::u16string type = gOpenArchive.pArchiver ? gOpenArchive.pArchiver->pszType : u"";
  if (sameNoCase(type, u"ZIP") && arcBindZipLibrary()) return ArcBackEnd::ZipLibrary;
  if (sameNoCase(type, u"RAR") && arcBindRarLibrary()) return ArcBackEnd::RarLibrary;
  return ArcBackEnd::Program;
}

ARCEXTRACTOUTCOME ExtractArchiveEntries(const ARCEXTRACTJOB& job, const std::vector<ARCENTRY>& entries) {
  ARCEXTRACTOUTCOME out;
  uiClearAbort();  // a new run: an Esc of an earlier one does not end it
  // Every name is checked before anything is written: the entry's path in the archive and its
  // place below the destination.
  std::vector<size_t> usable;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::u16string full, relative;
    const ARCENTRY& e = entries[i];
    const bool optionLike = job.backEnd == ArcBackEnd::Program && !e.path.empty() && e.path[0] == u'-';
    if (optionLike)
      out.refused.push_back({e.path, ERROR_INVALID_PARAMETER});
    else if (!szExtractTargetPath(full, relative, job.destination.c_str(), e.path.c_str(), 1) ||
             !szExtractTargetPath(full, relative, job.destination.c_str(), e.target.c_str(), 1))
      out.refused.push_back({e.path, ERROR_INVALID_NAME});
    else
      usable.push_back(i);
  }
  if (usable.empty()) return out;
  BeneathFolder destination;
  PrivateFolder work;
  if (DWORD err = destination.open(job.destination.c_str())) {
    out.result = int(err);
    return out;
  }
  if (DWORD err = work.make(job.destination)) {
    out.result = int(err);
    return out;
  }
  const bool engineArj = job.backEnd == ArcBackEnd::Engine && gOpenArchive.pArchiver &&
                         sameNoCase(gOpenArchive.pArchiver->pszType, u"ARJ");
  // The entry's path as the back-end names it (and the file it writes): the engine names the
  // entries of an ARJ archive by their bytes, one character each.
  auto named = [&](const ARCENTRY& e) {
    if (!engineArj) return e.path;
    std::u16string bytes;
    for (unsigned char c : arcNameToHost(e.path)) bytes += char16_t(c);
    return bytes;
  };
  // Where an entry lands in the folder the back-end wrote into.
  auto placed = [&](const ARCENTRY& e, const std::u16string& below) {
    const std::u16string path = named(e);
    const std::u16string within = job.withPaths ? backslashed(path) : lastPart(path);
    return below.empty() ? within : below + u"\\" + within;
  };
  auto take = [&](size_t entry, const std::u16string& below) {
    const ARCENTRY& e = entries[entry];
    std::u16string from = placed(e, below);
    DWORD err = destination.takeFile(work.folder(), from, e.target);
    if (err == ERROR_FILE_NOT_FOUND && job.backEnd == ArcBackEnd::Program) {
      // A program that kept (or dropped) the folders the line asked it not to.
      from = job.withPaths ? lastPart(e.path) : backslashed(e.path);
      if (!below.empty()) from = below + u"\\" + from;
      err = destination.takeFile(work.folder(), from, e.target);
    }
    if (err) {
      out.refused.push_back({e.path, err});
      return;
    }
    const std::u16string target = job.destination + u"\\" + e.target;
    if (engineArj) setListedTime(target, e.listed);
    (void)SetFileAttributesW(target.c_str(), e.attributes ? e.attributes : FILE_ATTRIBUTE_NORMAL);
    out.written.push_back({entry, target});
  };

  if (job.backEnd == ArcBackEnd::Engine) {
    // The engine writes whole files only (its temporary names) and takes every entry in one pass.
    std::vector<std::u16string> asNamed;
    std::vector<uint32_t> items;
    for (size_t i : usable) {
      asNamed.push_back(named(entries[i]));
      items.push_back(entries[i].item);
    }
    std::vector<const WCHAR*> names;
    for (const std::u16string& n : asNamed) names.push_back(n.c_str());
    out.result = runBackEnd(job, work.path(), names, out.noCommand, items);
    out.cancelled = out.result == 5;
    const size_t before = out.refused.size();
    // The folders the files bring into the destination take the modes the archive holds for
    // them; a folder that stood keeps its own.
    std::set<std::u16string> made;
    if (job.withPaths) {
      for (size_t i : usable) {
        const std::u16string& target = entries[i].target;
        for (size_t cut = target.find(u'\\'); cut != std::u16string::npos; cut = target.find(u'\\', cut + 1))
          if (qioGetAttributes((job.destination + u"\\" + target.substr(0, cut)).c_str()) == INVALID_FILE_ATTRIBUTES)
            made.insert(target.substr(0, cut));
      }
    }
    // An entry whose own item was refused (one written over by a later item of its name, for
    // one) takes nothing: the file there is another item's.
    std::set<uint32_t> refusedItems;
    for (const SZREFUSAL& r : szLastExtractRefusals()) refusedItems.insert(r.item);
    for (size_t i : usable)
      if (entries[i].item == kSzNoItem || !refusedItems.count(entries[i].item)) take(i, u"");
    for (const SZFOLDERMODE& folder : szLastExtractFolderModes()) {
      if (!made.count(folder.relative)) continue;
      const std::u16string path = job.destination + u"\\" + folder.relative;
      HANDLE h = qioCreateFileW(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
      if (h == INVALID_HANDLE_VALUE) continue;
      (void)SetFilePermissionsByHandle(h, folder.mode);
      (void)qioCloseHandle(h);
    }
    // The engine names every item it did not write and why, in a failed run too, each told as
    // the window names its entry. An entry of such a name is told by that alone: an archive may
    // hold the name twice, and the file one item left may be missing because the other was
    // refused or wrote over it. When the refusals tell of every entry left out, they are the
    // whole report (no item error remains).
    std::map<std::u16string, std::u16string> shown;
    for (size_t i : usable) shown.emplace(entryKey(entries[i].path), entries[i].path);
    std::set<std::u16string> told;
    for (const SZREFUSAL& r : szLastExtractRefusals()) told.insert(entryKey(r.path));
    std::vector<std::pair<std::u16string, DWORD>> refused(out.refused.begin(),
                                                          out.refused.begin() + std::ptrdiff_t(before));
    bool unexplained = false;  // an entry not written that no refusal tells of: the run broke off
    for (size_t k = before; k < out.refused.size(); ++k) {
      const bool missing = out.refused[k].second == ERROR_FILE_NOT_FOUND;
      if (missing && told.count(entryKey(out.refused[k].first))) continue;
      unexplained = unexplained || missing;
      refused.push_back(out.refused[k]);
    }
    for (const SZREFUSAL& r : szLastExtractRefusals()) {
      const auto entry = shown.find(entryKey(r.path));
      refused.emplace_back(entry == shown.end() ? r.path : entry->second, r.error);
    }
    out.refused = std::move(refused);
    if (out.result == 4 && !unexplained) out.result = 0;
    return out;
  }
  // The others one entry at a time, each into a fresh folder of its own, so that a link an entry
  // planted is never walked through by the next one.
  unsigned step = 0;
  for (size_t i : usable) {
    if (gfAbort || kbdPoll(1) == KEY_ESC) {
      uiRaiseAbort();
      out.cancelled = true;
      break;
    }
    const std::u16string below = u"e" + utf8ToWide(std::to_string(step++));
    if (DWORD err = work.folder().makeFolders(below)) {
      out.result = int(err);
      break;
    }
    const int r = runBackEnd(job, work.path() + u"\\" + below, {entries[i].path.c_str()}, out.noCommand);
    if (r != 0) {
      // Told once by the caller; the next entries are still tried, unless no command exists.
      if (!out.result) out.result = r;
      out.refused.push_back({entries[i].path, ERROR_FILE_NOT_FOUND});
      if (out.noCommand) break;
      continue;
    }
    take(i, below);
  }
  return out;
}

std::string ArchiveExtractErrorText(ArcBackEnd backEnd, int result, int encrypted) {
  char text[96];
  const char* format = "Archiver returned [%d]";
  if (backEnd == ArcBackEnd::ZipLibrary) {
    static const struct {
      int low, high;
      const char* text;
    } kZip[] = {
        {1, 1, "Warning - ZIP library returned [%d]"},
        {2, 2, "Error in zipfile [%d]"},
        {3, 3, "Severe error in zipfile [%d]"},
        {4, 8, "Error - Insufficent memory [%d]"},
        {9, 9, "Error - Zipfile not found [%d]"},
        {10, 10, "Error - Bad or illegal paremeters [%d]"},
        {11, 11, "Error - No files found [%d]"},
        {50, 50, "Error - Disk full [%d]"},
        {51, 51, "Error - Unexpected EOF [%d]"},
        {81, 81, "Error - Unsupported compression/encryption [%d]"},
        {82, 82, "Error - Bad decryption password? [%d]"},
    };
    format = "Error - Archiver returned [%d]";
    for (const auto& row : kZip)
      if (result >= row.low && result <= row.high) format = row.text;
  } else if (encrypted) {
    format = "Error - Incorrect password? [%d]";
  } else {
    format = "Error - Archiver returned [%d]";
  }
  std::snprintf(text, sizeof text, format, result);
  return text;
}
