// Running a command file: the "QLIST:" prompt, each line carried out on the logged model, the
// directory walker for patterns, tagging and making a directory current.
#include "commands/qlist.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "commands/treespec.h"
#include "core/display.h"
#include "core/logging.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "core/wildcard.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keytable.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "views/tagging.h"
#include "views/treepaint.h"

// Turns a text file of one-letter commands into logging, releasing, tagging and selecting of
// directories in the logged model. RunQlistFile reads and splits the file, and runLine turns each
// line's argument into a full path and sets the per-line fields of one QLISTCTX that lasts the
// whole run. Paths with wildcards go through FindDirsForQlist, which walks the disk and hands each
// match to LogQlistPath; that one walks the model down to the node and calls TagQlistSpec. The run
// ends when gfAbort is set, and the path to go to is left in gszJumpPath for the key returned.
WCHAR gszJumpPath[PATH_BUFFER_CHARS];

void SetJumpPath(const WCHAR* path) {
  // wcsncpy writes no terminator when the path fills the count, so the last element is set by
  // hand; a longer path is cut.
  wcsncpy(gszJumpPath, path, std::size(gszJumpPath) - 1);
  gszJumpPath[std::size(gszJumpPath) - 1] = 0;
}

namespace {

// Tested against dwReserved0, which holds the reparse tag of a found reparse point. The bit marks
// tags that stand for another name, such as symbolic links and mount points.
constexpr DWORD kQlistNameSurrogate = 0x20000000;

// The run's ctx.fInTree again, for SelectQlistDir, which is given no context.
bool gfQlistInTree = false;

bool hasWildcards(std::u16string_view text) { return text.find_first_of(u"*?") != std::u16string_view::npos; }

// Whether a path names the current directory as the model finds paths: the drive letter without
// case, the rest exactly (names that differ by case are different folders here).
bool isCurrentPath(std::u16string_view path) {
  // Needs a current directory: runLine tests gView.psi before it calls.
  const std::u16string_view current = gView.psi->pszFullName;
  return path.size() == current.size() && !path.empty() && towupper(path[0]) == towupper(current[0]) &&
         path.substr(1) == current.substr(1);
}

bool endsWith(const std::u16string& text, std::u16string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::u16string currentDirPath() { return gView.psi ? std::u16string(gView.psi->pszFullName) : std::u16string(); }

// The argument as a full path: quotes and a final '.' (not after '*') dropped, a leading '\' on
// the current drive, "?:" or "*:" dropped, a text without a drive taken relative to the current
// directory, then environment references and the rest of the typed-path rules.
std::u16string fullArgument(std::u16string text) {
  if (!text.empty() && text[0] == u'"') text.erase(0, 1);
  if (!text.empty() && text.back() == u'"') text.pop_back();
  // "C:\src\." becomes "C:\src\", while "C:\src\*." keeps its dot, which there belongs to the
  // pattern.
  if (text.size() >= 2 && text.back() == u'.' && text[text.size() - 2] != u'*') text.pop_back();
  // Must come before the drive is added: on drive D, "?:\src" becomes "\src" here and "D:\src"
  // below.
  if (text.size() >= 2 && (text[0] == u'?' || text[0] == u'*') && text[1] == u':') text.erase(0, 2);
  WCHAR drive = gView.pdi ? WCHAR(gView.pdi->cDrive) : u'C';
  // A text with two leading backslashes gets neither a drive nor the current directory. One that
  // starts with '%' is left alone too, since the reference may expand to a path with its own
  // drive.
  if (!text.empty() && text[0] == u'\\' && (text.size() < 2 || text[1] != u'\\'))
    text.insert(0, std::u16string{drive, u':'});
  else if (!(text.size() >= 2 && text[1] == u':') && text.find(u'%') != 0 && !(text.size() >= 2 && text[0] == u'\\')) {
    std::u16string base = currentDirPath();
    if (!base.empty() && base.back() != u'\\') base += u'\\';
    text.insert(0, base);
  }
  WCHAR resolved[QDR_MAX_PATH + 1];
  // A text that cannot be resolved goes back as built so far, so the caller still has to check its
  // form.
  if (!ResolveTypedPath(resolved, text.c_str())) return text;
  return resolved;
}

// The number of names below the root: "C:\" gives 0, "C:\a" 1 and "C:\a\b" 2. Counting starts
// after the root's own backslash.
int depthOf(std::u16string_view path) {
  int n = 0;
  for (size_t i = 3; i < path.size(); ++i)
    if (path[i] == u'\\') ++n;
  return path.size() > 3 ? n + 1 : 0;
}

SUBDIRINFO* childNamed(SUBDIRINFO* parent, std::u16string_view name) {
  // The level test ends the walk where the chain leaves the parent's direct children. Names are
  // compared with case.
  for (SUBDIRINFO* c = parent->psiChild; c && c->wLevel == parent->wLevel + 1; c = c->psiNext)
    if (name == c->pszName) return c;
  return nullptr;
}

// Switches to a volume for one step and back afterwards.
struct VolumeScope {
  DISKINFO* disk = gView.pdi;
  // The holder may change this before the scope ends: LogQlistPath moves it up the tree when the
  // saved node is about to be freed, so that the destructor does not make a freed node current.
  SUBDIRINFO* dir = gView.psi;
  ~VolumeScope() {
    SetCurrentPlace(disk, dir);
  }
};

bool wasLoggedWhole(const QLISTCTX* ctx, const SUBDIRINFO* node) {
  // Branches are remembered by path and not by node, because logging afresh frees nodes and would
  // leave dangling pointers in the list.
  for (const std::u16string& p : ctx->wholeBranches)
    if (p == node->pszFullName) return true;
  return false;
}

// Tags or untags one entry of a node's array by index; true when it matched.
bool tagFile(QLISTCTX* ctx, SUBDIRINFO* node, LONG index) {
  FILEINFO* f = node->pFiles + index;
  // The cursor moves to the file even when it was tagged already, so after a pattern it stands on
  // the last match. Untagging leaves the cursor where it is. The result tells of a match, not of a
  // change.
  if (ctx->letter == u'T') {
    if (!IsTagged(f, gUi.pane)) TagEntry(node, index);
    node->anFileCursor[gUi.pane] = LONG(f->dwOrdinal);
    node->anFileFirstShown[gUi.pane] = 0;
    ctx->fTagged = true;
  } else if (IsTagged(f, gUi.pane)) {
    UntagEntry(node, index);
  }
  return true;
}

// A name.ext spec as the filters keep it: the name pattern, then the extension pattern (an
// extension of "*" or none matches any).
struct SpecPair {
  // Two zero-filled halves of 256 characters: the name pattern at 0 and the extension pattern at
  // 256. Copying at most 255 characters into each keeps both terminated.
  WCHAR pair[512] = {};
  explicit SpecPair(std::u16string_view spec) {
    // The last dot divides: "read.me.txt" gives "read.me" and "txt", and "Makefile" gives
    // "Makefile" and "*".
    size_t dot = spec.rfind(u'.');
    std::u16string_view name = spec.substr(0, dot), ext = dot == spec.npos ? u"*" : spec.substr(dot + 1);
    if (ext.empty()) ext = u"*";
    std::copy_n(name.begin(), std::min<size_t>(name.size(), 255), pair);
    std::copy_n(ext.begin(), std::min<size_t>(ext.size(), 255), pair + 256);
  }
};

bool tagInNode(QLISTCTX* ctx, SUBDIRINFO* node, const WCHAR* spec, bool wild) {
  if (node->bFilesRead != FILES_READ) qReadDir(node->pdi, node);
  bool matched = false;
  SpecPair pattern(spec);
  // A plain name may mean a subdirectory, which is looked for first; when one has the name, no
  // file is touched. Wildcards match files only.
  if (!wild) {
    if (SUBDIRINFO* sub = childNamed(node, spec)) {
      bool tagged = IsTagged(sub, gUi.pane);
      if (ctx->letter == u'T' && !tagged) TagEntry(sub, -1);
      if (ctx->letter == u'U' && tagged) UntagEntry(sub, -1);
      return true;
    }
  }
  // The array ends at the entry with an empty short name. Deleted entries stay in it and must be
  // skipped.
  for (LONG i = 0; node->pFiles && node->pFiles[i].szShortName[0]; ++i) {
    FILEINFO* f = node->pFiles + i;
    if (IsEntryDeleted(f)) continue;
    EntryNameBuf scratch;
    std::u16string_view name = EntryNameView(f, scratch);
    bool hit = wild ? MatchFilterName(pattern.pair, name.data()) != 0 : name == spec;
    if (!hit) continue;
    // tagFile stands on the left of the ||, as otherwise the first match would keep the later
    // files from being tagged.
    matched = tagFile(ctx, node, i) || matched;
    if (!wild) break;
  }
  return matched;
}

}  // namespace

bool TagQlistSpec(QLISTCTX* ctx, SUBDIRINFO* node, const WCHAR* spec) {
  if (!node) return false;
  if (ctx->fInTree && node->pdi) node->pdi->anViewKey[0] = node->pdi->anViewKey[1] = 0;
  if (ctx->letter != u'T' && ctx->letter != u'U') return false;
  if (!spec || !spec[0]) return false;
  bool wild = hasWildcards(spec);
  bool matched = false;
  // The branch is walked only for a pattern. A plain name is looked for in the given node alone,
  // even when fBranch is set.
  if (ctx->fBranch && wild) {
    for (SUBDIRINFO* n = node; n; n = NextInBranch(n, node)) matched = tagInNode(ctx, n, spec, wild) || matched;
  } else {
    matched = tagInNode(ctx, node, spec, wild);
  }
  ctx->fMatched = matched;
  return matched;
}

int SelectQlistDir(const WCHAR* path) {
  std::u16string target = path;
  // Cuts the path before the component that holds the first '*': "C:\src\*" gives "C:\src". A cut
  // at index 2 would leave "C:" alone, so 3 characters are kept and "C:\*" gives "C:\".
  if (size_t star = target.find(u'*'); star != std::u16string::npos) {
    size_t cut = target.rfind(u'\\', star);
    target.erase(cut == std::u16string::npos ? 0 : (cut <= 2 ? 3 : cut));
  }
  DISKINFO* pdi = target.empty() ? nullptr : FindVolumeByLetter(target[0]);
  if (!pdi) {
    uiBeep();
    return 1;
  }
  DISKINFO* savedDisk = gView.pdi;
  SUBDIRINFO* savedDir = gView.psi;
  SetCurrentDisk(pdi);
  LONG row = 0;
  SUBDIRINFO* node = FindShownNodeByPath(target.c_str(), &row);
  if (node) {
    SetCurrentDir(node);
    // The path is saved with the volume for this pane, and that stays when the run was not started
    // from the tree and the former place is restored below.
    CopyPathLimited(pdi->szSavedPathname[gUi.pane], node->pszFullName);
    if (gfQlistInTree) {
      showtree();
      WORD bar = pdi->yBar[gUi.pane];
      LONG offset = pdi->Offset[gUi.pane];
      TreespecShowNode(node, &bar, &offset, 1);
    }
  }
  if (!gfQlistInTree) {
    SetCurrentPlace(savedDisk, savedDir);
  }
  return 1;
}

int LogQlistPath(QLISTCTX* ctx, const WCHAR* path) {
  WCHAR letter = path[0];
  DISKINFO* pdi = FindVolumeByLetter(letter);
  bool release = ctx->letter == u'R';
  // Built before the volume is switched, so that every return below puts the former place back.
  VolumeScope scope;
  if (!pdi) {
    // A volume that is not logged has nothing to release or untag, so it is not logged just for
    // that.
    if (release || ctx->letter == u'U') return 1;
    if (AddVolume(letter, 1, &pdi, 1) != 0 || !pdi) {
      uiBeep();
      return 1;
    }
    SetCurrentDisk(pdi);
    if (!LogVolume(0)) {
      uiBeep();
      return 1;
    }
  }
  SetCurrentDisk(pdi);
  SUBDIRINFO* node = pdi->psiRoot;
  if (!node) return 1;
  if (!release && !node->fSubdirsLogged && !node->psiChild) LogBranch(4, node, 0);
  std::u16string full = path;
  // Skips "C:\"; each round then takes the name up to the next backslash and goes down to that
  // child.
  size_t at = 3;
  while (at < full.size()) {
    size_t end = full.find(u'\\', at);
    if (end == std::u16string::npos) end = full.size();
    SUBDIRINFO* child = childNamed(node, std::u16string_view(full).substr(at, end - at));
    if (!child) return 1;
    node = child;
    bool target = end >= full.size();
    // Each level is logged before its children are looked up. The last directory of a 'C' line is
    // left as it is, since it only has to be found.
    if (!release && !node->fSubdirsLogged && !node->psiChild && !(target && ctx->letter == u'C')) {
      if (!LogBranch(4, node, 0)) break;
    }
    at = end + 1;
  }
  if (release) {
    if (ctx->fInTree && node != pdi->psiRoot) {
      if (scope.disk == pdi) {
        // Climbs from the saved directory; if it lies inside the branch to be freed, the branch's
        // top node takes its place. The root is its own parent, hence the test that ends the climb
        // there.
        for (SUBDIRINFO* n = scope.dir; n; n = n->psiParent == n ? nullptr : n->psiParent)
          if (n == node) scope.dir = node;
      }
      FreeBranchNodes(node, 1);
    }
    return 1;
  }
  if (node->bFilesRead != FILES_READ) qReadDir(pdi, node);
  if ((ctx->fRecursive && !wasLoggedWhole(ctx, node)) || ctx->nLevelLimit >= 0) {
    SHORT levels = gwLogLevels;
    SetLogLevelLimit(SHORT(ctx->nLevelLimit));
    // A saved directory deeper than the node first moves up to its ancestor on the node's level,
    // since logging may replace the nodes below. From level 3 to a node on level 1 that is two
    // steps.
    if (scope.disk == pdi)
      for (SUBDIRINFO* n = scope.dir; n && n->wLevel > node->wLevel; n = n->psiParent) scope.dir = n->psiParent;
    SetCurrentDir(node);
    // Logging a root logs the volume afresh: every node of the old tree is freed, this one too.
    const bool volumeRelogged = node->psiParent == node;
    LogBranch(2, node, 0);
    if (volumeRelogged) {
      node = pdi->psiRoot;
      // The remembered node was freed with the old tree; a new node could even get the same
      // address and wrongly pass as already read.
      ctx->psiLast = nullptr;
      if (scope.disk == pdi) scope.dir = node;
    }
    SetLogLevelLimit(levels);
    ctx->wholeBranches.push_back(node->pszFullName);
    ctx->nLevelLimit = -1;
  } else if (node != ctx->psiLast && ctx->letter != u'C') {
    ctx->psiLast = node;
    if (ctx->logKey == keyShiftF(3)) {
      if (node->fShown && qioMergeNodeSubdirs(node) == 1) RethreadBranch(pdi->psiRoot->psiChild);
      node->fBranchReleased = 0;
    } else if (ctx->logKey == keyF(3) || ctx->logKey == keyAltF(3)) {
      qioReadNewDir(node, 1, 1);
      node->fBranchReleased = 0;
    }
    if (ctx->logKey && !RereadDirKeepTags(node, ctx->logKey != keyAltF(3), 0)) uiRaiseAbort();
  }
  ctx->psiLast = node;
  // A read cancelled above ends the run: its directory is not read again for the names to tag.
  if ((ctx->letter == u'T' || ctx->letter == u'U') && !gfAbort) TagQlistSpec(ctx, node, ctx->spec.c_str());
  return 1;
}

int FindDirsForQlist(QLISTCTX* ctx, const WCHAR* pattern, const WCHAR* deepPart, const WCHAR* start) {
  if (gfAbort) return 0;
  std::u16string pat = pattern;
  // Without wildcards there is nothing to walk: the path is looked up on disk and logged if it is
  // a directory. The result 3 means that it is not one and its drive is unknown or has no root;
  // runLine then sets no path to go to.
  if (!hasWildcards(pat)) {
    DWORD attributes = qioGetFileAttributesW(pattern);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ctx->dwFoundAttributes = attributes;
      LogQlistPath(ctx, pattern);
      return 0;
    }
    WCHAR root[4] = {pat.empty() ? u'?' : pat[0], u':', u'\\', 0};
    return qioGetDriveTypeW(root) < 2 ? 3 : 0;
  }
  bool deep = pat.find(u"**") != std::u16string::npos;
  int patternDepth = depthOf(pat);
  std::u16string dir = start;
  if (dir.size() > 3 && dir.back() == u'\\') dir.pop_back();
  std::u16string search = dir + (dir.back() == u'\\' ? u"*" : u"\\*");
  WIN32_FIND_DATAW fd;
  HANDLE h = qioFindFirstFileW(search.c_str(), &fd);
  if (h == INVALID_HANDLE_VALUE) return 0;
  // Subdirectories are collected and visited after the search is closed, so the recursion holds
  // one find handle open and not one for each level.
  std::vector<std::u16string> below;
  do {
    if (gfAbort) break;
    std::u16string_view name(fd.cFileName);
    if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || name == u"." || name == u"..") continue;
    // A directory skipped here is neither matched nor entered, so its whole branch drops out.
    if ((gConfig.bHideDirs & 1) && (fd.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))) continue;
    bool link = (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && (fd.dwReserved0 & kQlistNameSurrogate);
    if (link && (gConfig.bHideDirs & 2)) continue;
    std::u16string path = dir + (dir.back() == u'\\' ? u"" : u"\\") + std::u16string(name);
    // With "C:\src\**\obj" the deep part is "obj", so a directory of that name matches by its name
    // alone at whatever depth the walk meets it.
    bool hit = deep ? (MatchWildcard(pattern, path.c_str(), WILD_DEEP) ||
                       (deepPart && *deepPart && MatchWildcard(deepPart, name.data(), WILD_LEVEL)))
                    : MatchWildcard(pattern, path.c_str(), WILD_LEVEL);
    if (hit) {
      ctx->dwFoundAttributes = fd.dwFileAttributes;
      LogQlistPath(ctx, path.c_str());
    }
    // A link can match by itself but is not entered, as it could lead back to a directory above
    // and make the walk endless.
    if (link) continue;
    // Without "**" the walk goes no deeper than the pattern: for "C:\a*\b", depth 2, "C:\abc" has
    // depth 1 and is entered, while "C:\abc\b" can match but is not.
    if (deep ? true : depthOf(path) < patternDepth && MatchWildcard(pattern, path.c_str(), WILD_DEEPPREFIX))
      below.push_back(path);
  } while (qioFindNextFileW(h, &fd));
  (void)qioFindClose(h);
  for (const std::u16string& path : below) FindDirsForQlist(ctx, pattern, deepPart, path.c_str());
  return 0;
}

namespace {

// One line of the file, classified and carried out; false when the file is invalid.
bool runLine(QLISTCTX* ctx, const QLISTLINE& line, std::u16string* jump, std::u16string* selected) {
  ctx->letter = line.letter;
  // These fields belong to one line. The logged branches, the last node and fTagged are kept, as
  // they must last over the run.
  ctx->fRecursive = ctx->fRelease = ctx->fBranch = ctx->fMatched = ctx->fWildcards = false;
  ctx->logKey = line.logKey;
  ctx->dwFoundAttributes = 0;
  ctx->spec.clear();
  if (line.letter == u'R' && !ctx->fInTree) {
    uiBeep();
    return true;
  }
  std::u16string path = fullArgument(line.argument);
  if (line.letter == u'L' || line.letter == u'C') {
    // "C:\src\*.*" becomes "C:\src\*", a pattern for the directories directly below, whereas
    // "C:\src\*" becomes "C:\src" with its whole branch. For "C:\*" only the star goes, to keep
    // the root's backslash.
    if (endsWith(path, u"\\*.*")) {
      path.erase(path.size() - 2);
    } else if (endsWith(path, u"\\*")) {
      ctx->fRecursive = true;
      path.erase(path.size() - (path.size() == 4 ? 1 : 2));
    } else if (path.size() > 3 && path.back() == u'\\') {
      path.pop_back();
    }
    ctx->nLevelLimit = line.levels;
  } else if (line.letter == u'T' || line.letter == u'U') {
    // Without a backslash (an unset variable, say) the whole text is the file pattern, in the current
    // directory.
    size_t slash = path.rfind(u'\\');
    // Without a backslash, slash + 1 wraps to 0 and the whole text is taken. "C:\src\*\*.cpp"
    // gives the spec "*.cpp" and the path "C:\src\*", which the test below turns into the branch
    // of "C:\src".
    ctx->spec = path.substr(slash + 1);
    if (slash == std::u16string::npos) path = currentDirPath();
    else path.erase(slash <= 2 ? 3 : slash);
    if (endsWith(path, u"\\*")) {
      ctx->fRecursive = ctx->fBranch = true;
      path.erase(path.size() - (path.size() == 4 ? 1 : 2));
    }
  } else {
    ctx->fRelease = true;
    if (path.size() > 3 && path.back() == u'\\') path.pop_back();
  }
  ctx->fWildcards = hasWildcards(path);
  // Paths without a drive, such as network names, are passed over without a message.
  if (path.size() < 3 || path[1] != u':') return true;

  // The current directory needs no walk from the root. 'L' and 'R' lines take the full way below
  // even for it.
  if (!ctx->fWildcards && gView.psi && isCurrentPath(path) && line.letter != u'L' &&
      line.letter != u'R') {
    SUBDIRINFO* node = gView.psi;
    if (line.letter == u'C') {
      SelectQlistDir(path.c_str());
      *selected = path;
      return true;
    }
    if (line.letter == u'T') {
      if (!node->fSubdirsLogged && !node->psiChild) LogBranch(4, node, 0);
      if (ctx->fRecursive && !wasLoggedWhole(ctx, node)) {
        RelogCurrentDir();
        // Logging again may have replaced the node, so it is fetched anew before it is used.
        node = gView.psi;
        ctx->wholeBranches.push_back(node->pszFullName);
      } else if (node != ctx->psiLast) {
        if (!RereadDirKeepTags(node, 1, 1)) uiRaiseAbort();
        ctx->psiLast = node;
      }
    }
    // A read cancelled above ends the run: its directory is not read again for the names to tag.
    if (!gfAbort) TagQlistSpec(ctx, node, ctx->spec.c_str());
    return true;
  }
  if (ctx->fWildcards || (ctx->fInTree && line.letter != u'U')) {
    std::u16string deepPart;
    if (size_t deep = path.find(u"\\**\\"); deep != std::u16string::npos) deepPart = path.substr(deep + 4);
    std::u16string start = path;
    if (ctx->fWildcards) {
      // The walk starts at the last directory before the first wildcard: "C:\src\a*\b" starts at
      // "C:\src", and "C:\a*" at "C:\".
      size_t cut = path.rfind(u'\\', path.find_first_of(u"*?"));
      start = path.substr(0, cut <= 2 ? 3 : cut);
    }
    int result = FindDirsForQlist(ctx, path.c_str(), deepPart.empty() ? nullptr : deepPart.c_str(), start.c_str());
    // A pattern can match many directories, so it gives no single path to go to.
    if (!ctx->fWildcards && result != 3) {
      *jump = path;
      if (line.letter == u'C') {
        SelectQlistDir(path.c_str());
        *selected = path;
      }
    }
  } else {
    LogQlistPath(ctx, path.c_str());
    *jump = path;
    if (line.letter == u'C') {
      SelectQlistDir(path.c_str());
      *selected = path;
    }
  }
  return true;
}

enum class FileRead { Read, Missing, TooLarge };

// The whole file, unless it holds more than QLIST_MAX_BYTES.
FileRead readWholeFile(const WCHAR* path, std::string* bytes) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(qioFopen(path, u"rb"), &std::fclose);
  if (!f) return FileRead::Missing;
  char block[65536];
  size_t n;
  while ((n = fread(block, 1, sizeof block, f.get())) > 0) {
    // Tested before the block is added, so the text never grows past the limit; a file of exactly
    // that size is still read.
    if (bytes->size() + n > QLIST_MAX_BYTES) {
      bytes->clear();
      return FileRead::TooLarge;
    }
    bytes->append(block, n);
  }
  return FileRead::Read;
}

}  // namespace

KEYCODE RunQlistFile(WORD* pyBar, int, int, LONG* pOffset, const WCHAR* path) {
  QLISTCTX ctx;
  // A bar position is passed only when the run starts from the tree; 'R' lines and the result
  // below depend on it.
  ctx.fInTree = pyBar != nullptr;
  gfQlistInTree = ctx.fInTree;
  conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrNormal);
  conPutText(gyCmd1, 0, "QLIST:", gAttrNormal);
  std::u16string file;
  if (path) {
    file = path;
    conPutTextW(gyCmd1, 7, path, gAttrNormal);
  } else {
    conPutText(gyCmd2, 0, "Load batch logging/tagging commands from file", gAttrNormal);
    uiShowHistoryHints();
    conPutText(gyMsg, 32, "F1 Help", gAttrNormal);
    std::u16string preset = std::u16string(gszDataDir);
    if (!preset.empty() && preset.back() != u'\\') preset += u'\\';
    preset += u"QLIST.QLS";
    // The edit field is padded with blanks to a fixed length; they are cut off again after the
    // input. A field of blanks only becomes empty, since npos + 1 is 0.
    preset.resize(1025, u' ');
    std::vector<WCHAR> field(preset.begin(), preset.end());
    field.push_back(0);
    KEYCODE key = EditInputLine(gyCmd1, 7, field.data(), 'x', HIST_QLIST, 2, 0, 1, 0, commandHelpTopic());
    if (key != KEY_ENTER) return 0;
    WCHAR resolved[QDR_MAX_PATH + 1];
    std::u16string typed(field.data());
    typed.erase(typed.find_last_not_of(u' ') + 1);
    file = ResolveTypedPath(resolved, typed.c_str()) ? std::u16string(resolved) : typed;
  }
  conClearBox(gyCmd2, 0, gyCmd2, WORD(gnCols - 1), gAttrNormal);
  const WCHAR* located = qioLocateDataFile(file.c_str());
  std::string bytes;
  FileRead read = located ? readWholeFile(located, &bytes) : FileRead::Missing;
  if (read != FileRead::Read) {
    ShowErrorText(0, read == FileRead::TooLarge ? "QLIST file too large (over 16 MiB) - not run" : "Cannot open file");
    return 0;
  }
  std::vector<std::u16string> lines = SplitQlistText(bytes);
  SetBusy(1);
  std::u16string jump, selected;
  for (size_t i = 0; i < lines.size() && !gfAbort; ++i) {
    char progress[40];
    std::snprintf(progress, sizeof progress, "Processing line: %d ", int(i + 1));
    conPutText(gyCmd2, 0, progress, gAttrNormal);
    QLISTLINE line = ParseQlistLine(lines[i]);
    if (line.kind == QlistLineKind::Ignored) continue;
    // Lines before the invalid one have been carried out and stay so; the run stops here but still
    // returns a result for them.
    if (line.kind == QlistLineKind::Invalid) {
      char text[60];
      std::snprintf(text, sizeof text, "Invalid QLIST file - line %d", int(i + 1));
      SetBusy(0);
      ShowErrorText(0, text);
      SetBusy(1);
      break;
    }
    runLine(&ctx, line, &jump, &selected);
  }
  KEYCODE result;
  // A directory chosen by a 'C' line wins over the path of another line, even a later one. Among
  // lines of the same sort the last one counts.
  std::u16string go = !selected.empty() ? selected : jump;
  if (!go.empty()) {
    SetJumpPath(go.c_str());
    result = WindowAction::GoToJumpPath;
  } else if (ctx.fInTree) {
    if (gView.pdi && gView.pdi->psiRoot) {
      showtree();
      if (gView.psi && pOffset) TreespecShowNode(gView.psi, pyBar, pOffset, 1);
    }
    result = WindowAction::Refresh;
  } else {
    // Tags were set while the file was carried out, so the statistics on the screen are brought up
    // to date.
    if (ctx.fTagged) gDisplay.updateDiskStatistics();
    result = keyF(3);
  }
  SetBusy(0);
  gfQlistInTree = false;
  return result;
}
