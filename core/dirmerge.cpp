// Re-reading nodes from disk: merging the subdirectories a directory holds now into its children,
// re-reading a branch with the read-ahead, and the reparse-point test of a branch.
#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/dircmds.h"
#include "core/filters.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/sort.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "fs/qnt.h"
#include "fs/readdir.h"
#include "fs/remote.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/keys.h"
#include "ui/services.h"

BOOL gfSkipNodeAttrRefresh = FALSE;

namespace {

constexpr size_t kReadAheadFrom = 16;
constexpr BYTE kSeen = 0xFF;

// Names that differ only in case have the same key.
std::u16string caseKey(const WCHAR* name) {
  std::u16string key(name);
  for (WCHAR& c : key) c = towupper(c);
  return key;
}

std::u16string childPath(const SUBDIRINFO* node, const WCHAR* name) {
  std::u16string path = node->pszFullName;
  if (path.back() != u'\\') path += u'\\';
  return path + name;
}

// A child takes the spelling of the listing: its full path and every path below it change.
void renameChild(SUBDIRINFO* child, const std::u16string& newPath) {
  std::u16string oldPath = child->pszFullName;
  SetNodePath(child, newPath);
  RenameSubtreePaths(oldPath.c_str(), newPath.c_str(), child);
}

// The listing of a node's subdirectories, after the dot names and the hidden ones are left out:
// 1 listed, 0 gone or refused (with `refused` telling which), -1 left without Retry, 2 quiet.
int listSubdirs(SUBDIRINFO* node, std::vector<WIN32_FIND_DATAW>& out, bool& refused) {
  std::u16string pattern = u"\\\\?\\" + std::u16string(node->pszFullName);
  if (node->wLevel != 0) pattern += u'\\';
  pattern += u'*';
  WIN32_FIND_DATAW fd;
  HANDLE h;
  for (;;) {
    h = qioFindFirstFileBasic(pattern.c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) break;
    if (gnLastErrorAnswer == ERR_ANSWER_SKIP) return 2;
    DWORD err = GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND || err == ERROR_NO_MORE_FILES) return 0;
    if (err == ERROR_ACCESS_DENIED) {
      refused = true;
      return 0;
    }
    ErrorReply reply = AskAboutPathError(node->pszFullName, err, ErrorAsk::Box, node->pszFullName[0]);
    KeepLastErrorAnswer(reply.answer);
    if (reply.choice != ErrorChoice::Retry) return -1;
  }
  ForgetLastErrorAnswer();
  do {
    if ((fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !qioIsDotName(fd.cFileName) && !qioHiddenByOption(fd, gConfig.bHideDirs))
      out.push_back(fd);
  } while (qioPFFindNext(h, &fd));
  (void)qioPFFindClose(h);
  return 1;
}

}  // namespace

int qioMergeNodeSubdirs(SUBDIRINFO* node) {
  std::vector<WIN32_FIND_DATAW> listed;
  bool refused = false;
  int listing = listSubdirs(node, listed, refused);
  if (listing == 2 || listing == -1) return listing;
  if (refused) {
    // The directory is there but cannot be read now: what the tree knows of it stays, marked.
    if (node->bFilesRead == FILES_READ) DropDirFiles(node);
    node->bFilesRead = FILES_REFUSED;
    return 0;
  }
  if (listing == 1) {
    if (node->bFilesRead == FILES_REFUSED) node->bFilesRead = FILES_NOT_READ;
    if (node->wLevel != 0 && !gfSkipNodeAttrRefresh) {
      DWORD attributes = qioGetAttributes(node->pszFullName);
      if (attributes != INVALID_FILE_ATTRIBUTES) node->wAttrib = WORD(attributes);
    }
  }
  // The children, ordered for an exact lookup by name.
  std::vector<SUBDIRINFO*> children;
  for (SUBDIRINFO* c = node->psiChild; c && c->wLevel == node->wLevel + 1; c = c->psiNext) children.push_back(c);
  std::vector<size_t> byName(children.size());
  for (size_t i = 0; i < byName.size(); ++i) byName[i] = i;
  std::sort(byName.begin(), byName.end(), [&](size_t a, size_t b) {
    return CompareSiblingNames(children[a]->pszName, children[b]->pszName) < 0;
  });
  std::vector<bool> childSeen(children.size(), false);
  int result = 0;
  bool renamed = false;
  auto see = [&](size_t i, const WIN32_FIND_DATAW& fd) {
    SUBDIRINFO* c = children[i];
    childSeen[i] = true;
    if (c->bChangeBits & NC_RESORT) result = 1;
    if (!gfBrowsing) c->bChangeBits = kSeen;
    TakeListedFacts(c, fd);
  };
  // First the names that are on disk exactly as in the tree.
  std::vector<const WIN32_FIND_DATAW*> unmatched;
  for (const WIN32_FIND_DATAW& fd : listed) {
    auto it = std::lower_bound(byName.begin(), byName.end(), fd.cFileName, [&](size_t i, const WCHAR* name) {
      return CompareSiblingNames(children[i]->pszName, name) < 0;
    });
    if (it != byName.end() && wcscmp(children[*it]->pszName, fd.cFileName) == 0) see(*it, fd);
    else unmatched.push_back(&fd);
  }
  // A name that differs only in case is the same directory renamed when its old spelling is gone
  // from disk and no other directory on either side has that name without regard to case.
  std::unordered_map<std::u16string, std::vector<size_t>> goneByKey;
  std::unordered_map<std::u16string, int> newByKey;
  if (!unmatched.empty()) {
    for (size_t i = 0; i < children.size(); ++i)
      if (!childSeen[i]) goneByKey[caseKey(children[i]->pszName)].push_back(i);
    for (const WIN32_FIND_DATAW* fd : unmatched) ++newByKey[caseKey(fd->cFileName)];
  }
  std::vector<const WIN32_FIND_DATAW*> fresh;
  for (const WIN32_FIND_DATAW* fd : unmatched) {
    std::u16string key = caseKey(fd->cFileName);
    auto gone = goneByKey.find(key);
    if (gone == goneByKey.end() || gone->second.size() != 1 || newByKey[key] != 1) {
      fresh.push_back(fd);
      continue;
    }
    size_t i = gone->second.front();
    renameChild(children[i], childPath(node, fd->cFileName));
    renamed = true;
    result = 1;
    see(i, *fd);
  }
  for (const WIN32_FIND_DATAW* fd : fresh) {
    SUBDIRINFO* child = InsertDirNode(node, childPath(node, fd->cFileName).c_str());
    if (PassesPaneFilter(child, gUi.pane)) child->abPaneFlags[gUi.pane] |= PF_MATCH;
    child->psiParent = node;
    TakeListedFacts(child, *fd);
    child->fSubdirsLogged = 0;
    child->bFilesRead = FILES_NOT_READ;
    if (!gfBrowsing) child->bChangeBits = kSeen;
    result = 1;
  }
  if (!gfBrowsing) {
    for (size_t i = 0; i < children.size(); ++i)
      if (!childSeen[i]) RemoveGoneBranch(children[i]);
    for (SUBDIRINFO* c = node->psiChild; c && c->wLevel == node->wLevel + 1; c = c->psiNext)
      if (c->bChangeBits == kSeen) c->bChangeBits = c->fBranchReleased = 0;
  }
  if (renamed && node->psiChild) node->psiChild = SortSiblings(node->psiChild, node->psiNext);
  return result;
}

int qioReadNewDir(SUBDIRINFO* node, int fRecursive, int fResort) {
  SetBusy(1);
  auto wanted = [](const SUBDIRINFO* n) { return n->fShown && (n->fSubdirsLogged || n->bFilesRead == FILES_READ); };
  bool readAhead = false;
  WCHAR letter = towupper(WCHAR(node->pdi->cDrive));
  if (fRecursive && gfMultiThreadLog && !(gnRemoteDrives && rdrvIsRemoteLetter(letter))) {
    std::vector<const WCHAR*> paths;
    paths.reserve(1024);
    for (SUBDIRINFO* n = node; n; n = NextInBranch(n, node))
      if (wanted(n)) paths.push_back(n->pszFullName);
    if (paths.size() >= kReadAheadFrom) {
      readAhead = qioPFStart(paths.data(), int(paths.size()), 0) != 0;
    }
  }
  for (SUBDIRINFO* n = node; n; n = fRecursive ? NextInBranch(n, node) : nullptr) {
    if (!wanted(n)) continue;
    gfSkipNodeAttrRefresh = readAhead && n != node;
    int result = qioMergeNodeSubdirs(n);
    gfSkipNodeAttrRefresh = FALSE;
    if (result == -1) {
      if (readAhead) qioPFStop();
      SetBusy(0);
      return 0;
    }
  }
  if (readAhead) qioPFStop();
  // The merge keeps the threads whole; a re-sort orders the children again.
  if (node->psiChild && fResort) node->psiChild = SortSiblings(node->psiChild, node->psiNext);
  node->fBranchReleased = 0;
  SetBusy(0);
  return 1;
}

int qioBranchHasReparseNode(SUBDIRINFO* node) {
  SetBusy(1);
  int found = 0;
  for (SUBDIRINFO* n = node; n && !found; n = NextInBranch(n, node)) {
    if (gfAbort) break;
    found = n->bFilesRead == FILES_READ && (n->wAttrib & FILE_ATTRIBUTE_REPARSE_POINT);
  }
  SetBusy(0);
  return found;
}
