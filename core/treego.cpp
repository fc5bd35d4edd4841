// Going to a typed path (logging what is missing) and creating a directory path with its nodes.
#include "core/tree.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "core/dircmds.h"
#include "core/display.h"
#include "core/filters.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/treelines.h"
#include "fs/pathsvc.h"
#include "fs/qnt.h"
#include "fs/qio.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/services.h"

namespace {

// Places the tree's offset and bar so that the node's line is shown.
void placeBar(SUBDIRINFO* node, LONG* pOffset, WORD* pBar) {
  // With the scrolling bar (top 0) the first loop tries to show the node without scrolling, and
  // otherwise the node's line is split into offset and bar. With the fixed bar (top 3) the bar
  // stays put and only the offset moves.
  LONG top = gwTreeTopRow;
  const WORD treeEnd = TreeEnd();
  LONG lastBar = treeEnd > 4 ? LONG(treeEnd) - 4 : 0;
  LONG lines = gView.pdi->nDirs;
  LONG offset = 0, bar = top;
  bool found = false;
  if (top == 0) {
    LONG limit = lines > lastBar ? 3 : lines;
    for (bar = 0; bar <= limit && !found; ++bar) found = TreeLineNode(offset + bar) == node;
    if (found) --bar;
  }
  if (!found) {
    bar = top;
    for (offset = 0;; ++offset) {
      SUBDIRINFO* n = TreeLineNode(offset + bar);
      // A null line is past the last node, which ends the search for a node that has no line.
      if (!n || n == node) break;
    }
    if (top == 0 && lines - offset - bar < lastBar && lines > lastBar) {
      LONG newOffset = lines - lastBar;
      bar += offset - newOffset;
      offset = newOffset;
    }
  }
  *pOffset = offset;
  *pBar = WORD(bar);
}

// A path the directory maker does not make, put to the user with the path at fault (the answer
// also in gnLastErrorAnswer, where callers that loop on it look): the maker's result,
// ERR_ANSWER_CANCEL when cancelled, else the error; `retry` is told whether Retry was the answer.
LONG refuseToMake(const std::u16string& path, DWORD error, WCHAR letter, bool* retry = nullptr) {
  const ErrorReply reply = AskAboutPathError(path.c_str(), error, ErrorAsk::Report, letter);
  KeepLastErrorAnswer(reply.answer);
  if (retry) *retry = reply.choice == ErrorChoice::Retry;
  // Retry also returns the error code, so a caller that offers it has to test `retry` before using
  // the result.
  return reply.answer == ERR_ANSWER_CANCEL ? LONG(ERR_ANSWER_CANCEL) : LONG(error);
}

// Makes one folder of a path unless a folder stands there: 0 when one stands there now
// (`created` set when this made it), ERROR_INVALID_NAME for a file in its place, else the error
// of the make.
DWORD makeFolder(const std::u16string& longPath, bool& created) {
  const DWORD attributes = qioGetFileAttributesW(longPath.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return attributes & FILE_ATTRIBUTE_DIRECTORY ? 0 : ERROR_INVALID_NAME;
  // The query above can fail for a name that is there, or the name can appear after it, so
  // ERROR_ALREADY_EXISTS counts as success and sets `created` too.
  if (qioCreateDirectoryW(longPath.c_str()) || GetLastError() == ERROR_ALREADY_EXISTS) {
    created = true;
    return 0;
  }
  return GetLastError();
}

}  // namespace

// Makes the directory of `path` current and returns its node, or the deepest one reached when a
// component is not found. A null path means the drive's own current directory. Anything longer
// than a root is looked up under gView.pdi, so that volume has to be current already. Null comes
// back when there is no tree or the root's volume is unknown.
SUBDIRINFO* GoToPath(const WCHAR* path, LONG* pOffset, WORD* pBar) {
  *pOffset = 0;
  *pBar = gwTreeTopRow;
  DISKINFO* pdi = gView.pdi;
  if (!pdi || !pdi->psiRoot) return nullptr;
  WCHAR full[MAX_PATH_CHARS + 1];
  SUBDIRINFO* node = nullptr;
  if (path) {
    std::u16string typed = path;
    // On volume C, "docs" and "\docs" both become "C:\docs", and an empty string becomes "C:\".
    if (typed.empty() || typed[0] == u'\\' || typed.find(u':') == std::u16string::npos)
      typed.insert(0, std::u16string{char16_t(pdi->cDrive), u':'} + (typed.empty() || typed[0] != u'\\' ? u"\\" : u""));
    if (typed.size() > MAX_PATH_CHARS || !qioTruePathName(typed.c_str(), full, 1)) wcsncpy(full, typed.c_str(), MAX_PATH_CHARS);
    // wcsncpy writes no terminator when it fills its count, so a path cut at the limit is ended
    // here.
    full[MAX_PATH_CHARS] = 0;
    size_t length = wcslen(full);
    if (length <= 3) {
      DISKINFO* volume = FindVolumeByLetter(full[0]);
      if (!volume) return nullptr;
      if (gwLogLevels != -1) {
        WORD method = gwLogMethod;
        SetLogMethod(2);
        LogVolume(1);
        SetLogMethod(method);
      }
      // The offset and bar set at the start already name the root's line, so nothing is placed
      // here.
      return volume->psiRoot;
    }
    if (gwLogMethod != 2) {  // a volume not logged in full keeps only the path it goes to
      SetCurrentDir(pdi->psiRoot);
      DropDirFiles(pdi->psiRoot);
    }
    // Walk the components, logging each branch that is not logged yet.
    SUBDIRINFO* parent = pdi->psiRoot;
    SetCurrentDir(parent);
    const WCHAR* component = full + 3;
    while (*component) {
      const WCHAR* end = wcschr(component, u'\\');
      size_t n = end ? size_t(end - component) : wcslen(component);
      SUBDIRINFO* match = nullptr;
      // psiNext leads out of the sibling list after the last child, so the level test ends the
      // loop. Lengths are compared first so that "doc" does not match "docs"; case must match
      // exactly.
      for (SUBDIRINFO* c = parent->psiChild; c && c->wLevel == parent->wLevel + 1; c = c->psiNext)
        if (wcslen(c->pszName) == n && std::memcmp(c->pszName, component, n * sizeof(WCHAR)) == 0) match = c;
      if (!match) break;
      SetCurrentDir(match);
      // The next turn searches this node's children, so they have to be logged before the walk
      // goes down. The sticky answer is put back afterwards, which limits the quiet answer to this
      // one branch.
      if (!match->fSubdirsLogged) {
        int quiet = gErrorSkipCodes.nSticky;
        if (gfLogQuietly) uiSetStickyAnswer(1);
        LogBranch(gwLogLevels == -1 ? 4 : 2, match, 1);
        uiSetStickyAnswer(quiet);
      }
      if (!end && match->bFilesRead == FILES_NOT_READ) qReadDir(pdi, match);
      parent = match;
      component = end ? end + 1 : component + n;
    }
    node = gView.psi != pdi->psiRoot ? gView.psi : nullptr;
  } else {
    // "X:" without a backslash resolves to the current directory of that drive, not to its root.
    WCHAR drive[3] = {WCHAR(pdi->cDrive), u':', 0};
    WCHAR current[MAX_PATH_CHARS + 1];
    DWORD n = qioGetFullPathNameW(drive, MAX_PATH_CHARS + 1, current, nullptr);
    if (n > 0 && n <= MAX_PATH_CHARS) {
      (void)qioSetCurrentDirectoryW(current);
      if (!qioTruePathName(current, full, 1)) wcscpy(full, current);
      node = FindNodeByPath(full, nullptr, 1);
      if (node) SetCurrentDir(node);
    }
  }
  // placeBar looks nodes up in the tree picture, so the picture must first take in what the walk
  // logged.
  gDisplay.rebuildTree();
  if (!node) node = pdi->psiRoot;
  LONG offset = 0;
  WORD bar = gwTreeTopRow;
  if (node != pdi->psiRoot) placeBar(node, &offset, &bar);
  pdi->Offset[gUi.pane] = offset;
  pdi->yBar[gUi.pane] = bar;
  *pOffset = offset;
  *pBar = bar;
  return node;
}

// Returns 0 when a folder was made, -1 when all were there, ERR_ANSWER_CANCEL on cancel, else an
// error code. `extra` is appended without a separator. When it is null or empty, the text after
// the last backslash is not made: "C:\a\b" makes just "C:\a".
LONG MakeDirectoryPath(const WCHAR* path, const WCHAR* extra, int fMarkChanged) {
  std::u16string work = std::u16string(path) + (extra ? extra : u"");
  const WCHAR letter = work.size() > 1 && work[1] == u':' ? WCHAR(towupper(work[0])) : 0;
  while (work.size() > MAX_PATH_CHARS) {  // nothing shortens it: Retry only asks again
    bool retry = false;
    const LONG result = refuseToMake(work, ERR_PATH_TOO_LONG, letter, &retry);
    if (!retry) return result;
  }
  DISKINFO* saved = gView.pdi;
  DISKINFO* pdi = letter ? FindVolumeByLetter(letter) : nullptr;
  if (pdi) SetCurrentDisk(pdi);
  // Node lookups below need the target's volume current, so every return from here on goes through
  // this to restore the caller's.
  auto finish = [&](LONG result) {
    SetCurrentDisk(saved);
    return result;
  };
  bool existed = false;
  if (pdi) {
    DWORD attributes = qioGetFileAttributesW(work.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return finish(refuseToMake(work, ERROR_INVALID_NAME, letter));
      WCHAR longForm[MAX_PATH_CHARS + 1];
      // An existing directory named through a short form, whose long form differs by more than
      // case, is reported as existing without asking the user.
      if (work.find(u'~') != std::u16string::npos && qioTruePathName(work.c_str(), longForm, 1) &&
          _wcsicmp(longForm, work.c_str()) != 0)
        return finish(ERROR_ALREADY_EXISTS);
      if (SUBDIRINFO* node = FindNodeByPath(work.c_str(), nullptr, 1)) {
        if (fMarkChanged && node->bFilesRead == FILES_READ) {
          // The bit is added rather than assigned, so an NC_CHANGED noted earlier still makes the
          // refresh read the directory.
          node->bChangeBits |= NC_CREATED;
          pdi->bChanged |= 0x01;
        }
        return finish(-1);
      }
      // On disk but not in the tree: the loop below makes nothing and only enters the missing
      // nodes.
      existed = true;
    }
  }
  // The first component to make: after "X:\", or after "\\server\share\" on a share.
  size_t first = 3;
  // In "\\srv\sh\dir" the backslash after the share is at index 8, so `first` is 9 and the server
  // and share are never made.
  if (work.rfind(u"\\\\", 0) == 0) {
    size_t server = work.find(u'\\', 2);
    size_t share = server == std::u16string::npos ? server : work.find(u'\\', server + 1);
    if (share == std::u16string::npos) return finish(refuseToMake(work, ERROR_BAD_PATHNAME, letter));
    first = share + 1;
  }
  bool created = false;
  // Running up to at == size() lets the end of the text close the last component: "C:\a\b" stops
  // at 4 for "C:\a" and at 6 for the whole.
  for (size_t at = first; at <= work.size(); ++at) {
    bool last = at == work.size();
    if (!last && work[at] != u'\\') continue;
    if (last && (!extra || !*extra)) break;
    std::u16string component = work.substr(0, at);
    if (component.size() < first) continue;
    std::u16string longPath = component.rfind(u"\\\\", 0) == 0 ? component : u"\\\\?\\" + component;
    // Retry tries the same component again. Giving up leaves the folders made so far on disk.
    while (const DWORD error = makeFolder(longPath, created)) {
      bool retry = false;
      const LONG result = refuseToMake(component, error, letter, &retry);
      if (!retry) return finish(result);
    }
    if (!pdi || FindNodeByPath(component.c_str(), nullptr, 1)) continue;
    size_t slash = component.rfind(u'\\');
    // A parent that is the root keeps its backslash: "C:\a" gives "C:\", while "C:\a\b" gives
    // "C:\a".
    std::u16string parentPath = component.substr(0, slash < 3 ? 3 : slash);
    SUBDIRINFO* parent = FindNodeByPath(parentPath.c_str(), nullptr, 1);
    // Under a parent that is neither read nor logged no node is entered, and the folder exists on
    // disk alone.
    if (!parent || !(parent->bFilesRead == FILES_READ || parent->fSubdirsLogged)) continue;
    SUBDIRINFO* node = InsertDirNode(parent, component.c_str());
    if (!node) continue;
    DWORD nodeAttributes = qioGetFileAttributesW(longPath.c_str());
    if (nodeAttributes != INVALID_FILE_ATTRIBUTES) node->wAttrib = WORD(nodeAttributes & 0xFFFF);
    node->pdi = pdi;
    node->psiParent = parent;
    if (PassesPaneFilter(node, gUi.pane))
      node->abPaneFlags[gUi.pane] |= PF_MATCH;
    else
      node->abPaneFlags[gUi.pane] &= BYTE(~PF_MATCH);
    // The folder was there before, so its contents are unknown to the tree and must count as
    // unread.
    if (existed) node->bFilesRead = FILES_NOT_READ;
    // bChanged makes RefreshMarkedDirs visit the volume; NC_CREATED alone is then cleared there
    // without reading the new directory.
    if (fMarkChanged && parent->fSubdirsLogged) {
      pdi->bChanged = 1;
      if (parent->bFilesRead != FILES_READ) parent->bChangeBits = 0;
      node->bChangeBits = NC_CREATED;
    }
    if (gConfig.bAutoRefresh != 1) {
      DWORD parentAttributes = qioGetFileAttributesW(parent->pszFullName);
      if (parentAttributes != INVALID_FILE_ATTRIBUTES) parent->wAttrib = WORD(parentAttributes & 0xFFFF);
    }
  }
  return finish(created ? 0 : -1);
}
