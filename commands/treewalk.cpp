// The treespec prompt's steps: walking a whole path (logging what is missing on the way), the
// prefix search over the tree picture, showing the directory reached, and stepping to siblings.
#include <algorithm>

#include "commands/treespec.h"
#include "core/display.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "views/filelayout.h"
#include "views/treepaint.h"

namespace {

// The child of parent named exactly `name`, else the first whose name matches without case.
SUBDIRINFO* findChild(SUBDIRINFO* parent, std::u16string_view name) {
  SUBDIRINFO* folded = nullptr;
  for (SUBDIRINFO* c = parent->psiChild; c && c->wLevel == parent->wLevel + 1; c = c->psiNext) {
    std::u16string_view have(c->pszName);
    if (have == name) return c;
    if (have.size() == name.size() && _wcsnicmp(have.data(), name.data(), name.size()) == 0) {
      if (!folded) folded = c;
    }
  }
  return folded;
}

// Shows the children of a node one level down: expands it when it has children, else logs the
// level below it. false when that logging failed.
bool openLevel(SUBDIRINFO* node) {
  if (node->fSubdirsLogged && (node->psiChild || node->bFilesRead == FILES_READ)) return true;
  if (node->psiChild) {
    SUBDIRINFO* saved = gView.psi;
    SetCurrentDir(node);
    if (!node->fSubdirsLogged) ToggleBranchExpansion(0);
    SetCurrentDir(saved);
    return true;
  }
  if (node->fSubdirsLogged) return true;
  return LogBranch(4, node, 0) != 0;
}

}  // namespace

int TreespecTreeRows() {
  int rows = gfBrowseTree ? int(gnRows) - 8 : int(gyTreeEnd) - 3;
  return std::max(rows, 1);
}

SUBDIRINFO* TreespecWalk(const std::u16string& typed, int kind, bool* pMissing) {
  *pMissing = false;
  std::u16string path = typed;
  if (path.size() >= 2 && path[1] == u':' && iswalpha(path[0]) &&
      (!gView.pdi || towupper(path[0]) != WCHAR(gView.pdi->cDrive))) {
    WORD method = gwLogMethod;
    SetLogMethod(0);
    {
      const RootFilesScope noRootFiles(1);
      LogDisk(path[0], 0, 0, 1);
    }
    SetLogMethod(method);
    if (!gView.pdi || WCHAR(gView.pdi->cDrive) != towupper(path[0])) return nullptr;
  }
  if (!gView.pdi || !gView.pdi->psiRoot) return nullptr;
  SUBDIRINFO* node = gView.pdi->psiRoot;
  if (!openLevel(node)) return node;
  if (!path.empty() && path[0] == u'\\') path.insert(0, std::u16string{WCHAR(gView.pdi->cDrive), u':'});
  size_t at = path.size() >= 2 && path[1] == u':' ? 2 : 0;
  // A path without a drive is taken below the root.
  while (at < path.size()) {
    while (at < path.size() && path[at] == u'\\') ++at;
    if (at >= path.size()) break;
    size_t end = path.find(u'\\', at);
    if (end == std::u16string::npos) end = path.size();
    SUBDIRINFO* child = findChild(node, std::u16string_view(path).substr(at, end - at));
    if (!child) {
      *pMissing = true;
      break;
    }
    node = child;
    bool last = path.find_first_not_of(u'\\', end) == std::u16string::npos;
    if (!last) {
      if (!openLevel(node)) return node;
    } else if (kind < 3 && node->psiChild && !node->fSubdirsLogged) {
      openLevel(node);
    } else if (kind < 4 && node->fSubdirsLogged && gConfig.bAutoRefresh == 0) {
      if (qioMergeNodeSubdirs(node) == 1) RethreadBranch(gView.pdi->psiRoot->psiChild);
    }
    at = end;
  }
  showtree();
  return node;
}

LONG TreespecPrefixLine(const std::u16string& text) {
  const TREEPICTURE& picture = gaTreeLines[gUi.pane];
  std::u16string want = text;
  bool whole = !want.empty() && want.back() == u'\\';
  if (want.size() > 3 && whole) want.pop_back();
  for (LONG line = 0; line < picture.nLines; ++line) {
    const SUBDIRINFO* n = picture.apNodes[line];
    if (!n) continue;
    std::u16string_view have(n->pszFullName);
    if (have.size() < want.size() || _wcsnicmp(have.data(), want.data(), want.size()) != 0) continue;
    if (whole && have.size() != want.size()) continue;
    return line;
  }
  return -1;
}

void TreespecShowNode(SUBDIRINFO* node, WORD* pyBar, LONG* pOffset, int left) {
  SetCurrentDir(node);
  const TREEPICTURE& picture = gaTreeLines[gUi.pane];
  LONG line = 0;
  for (LONG i = 0; i < picture.nLines; ++i)
    if (picture.apNodes[i] == node) line = i;
  LONG rows = TreespecTreeRows();
  LONG shown = 0;  // lines that hold a node
  for (LONG i = 0; i < picture.nLines; ++i)
    if (picture.apNodes[i]) shown = i + 1;
  LONG offset = *pOffset;
  LONG margin = std::min<LONG>(3, rows / 2);
  if (line - offset < margin) offset = line - margin;
  if (line - offset > rows - 1 - margin) offset = line - (rows - 1 - margin);
  offset = std::clamp<LONG>(offset, 0, std::max<LONG>(0, shown - rows));
  if (line < offset) offset = line;
  *pOffset = offset;
  *pyBar = WORD(line - offset);
  if (gfBrowseTree)
    PaintBrowseTreeLines(DWORD(offset));
  else
    PaintTreeLines(DWORD(offset));
  WORD column = WORD(left + node->wLevel * gwLevelIndent);
  // The browse dialog's tree is in the BROWSE colour: its bar in BAR, or in FRAMES where the two
  // are the same.
  HighlightTreeLine(*pyBar, column, gfBrowseTree && gAttrBrowse == gAttrBar ? gAttrFrames : gAttrBar, node);
  if (gView.pdi) {
    SetVolumeTreePlace(gUi.pane, offset, *pyBar);
  }
}

SUBDIRINFO* TreespecStepSibling(SUBDIRINFO* node, bool backwards) {
  const TREEPICTURE& picture = gaTreeLines[gUi.pane];
  LONG line = -1;
  for (LONG i = 0; i < picture.nLines; ++i)
    if (picture.apNodes[i] == node) line = i;
  if (line < 0) return nullptr;
  for (LONG i = backwards ? line - 1 : line + 1; i >= 0 && i < picture.nLines; i += backwards ? -1 : 1) {
    SUBDIRINFO* n = picture.apNodes[i];
    if (!n || n->wLevel < node->wLevel) return nullptr;
    if (n->wLevel == node->wLevel) return n;
  }
  return nullptr;
}
