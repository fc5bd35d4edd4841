// Find and Log's second half: making the logged tree reach each directory the search found, one
// level at a time, starting the sibling search where the previous path left off.
#include "commands/findlog.h"

#include "core/logging.h"
#include "core/tree.h"
#include "platform/wstr.h"
#include "ui/errors.h"

namespace {

// The child found for a parent by the previous path (the paths come sorted, so the next one
// usually continues from there).
SUBDIRINFO* gpLastParent = nullptr;
SUBDIRINFO* gpLastChild = nullptr;

bool isChildOf(const SUBDIRINFO* c, const SUBDIRINFO* parent) { return c && c->wLevel == parent->wLevel + 1; }

// The child named `name`: exactly first (two names that differ only in case are two folders),
// then without regard to case; the search starts at the child found last for this parent.
SUBDIRINFO* findChild(SUBDIRINFO* parent, std::u16string_view name) {
  SUBDIRINFO* start = gpLastParent == parent && gpLastChild && gpLastChild->psiParent == parent ? gpLastChild : parent->psiChild;
  SUBDIRINFO* folded = nullptr;
  auto test = [&](SUBDIRINFO* c) {
    std::u16string_view have(c->pszName);
    if (have == name) return true;
    if (!folded && have.size() == name.size() && _wcsnicmp(have.data(), name.data(), name.size()) == 0) folded = c;
    return false;
  };
  for (SUBDIRINFO* c = start; isChildOf(c, parent); c = c->psiNext)
    if (test(c)) return c;
  for (SUBDIRINFO* c = parent->psiChild; c != start && isChildOf(c, parent); c = c->psiNext)
    if (test(c)) return c;
  return folded;
}

// Logs the level below a node quietly when the log-quietly option is on.
bool logLevelBelow(SUBDIRINFO* node) {
  int quiet = gnErrorQuiet;
  if (gfLogQuietly) uiSetErrorQuiet(1);
  bool ok = LogBranch(4, node, 0) != 0;
  uiSetErrorQuiet(quiet);
  return ok;
}

}  // namespace

void FindLogPathReset() { gpLastParent = gpLastChild = nullptr; }

SUBDIRINFO* FindLogPath(const WCHAR* path) {
  if (!gView.pdi || !gView.pdi->psiRoot) return nullptr;
  SUBDIRINFO* node = gView.pdi->psiRoot;
  std::u16string_view rest(path);
  size_t slash = rest.find(u'\\');
  rest = slash == std::u16string_view::npos ? std::u16string_view() : rest.substr(slash);
  while (true) {
    while (!rest.empty() && rest[0] == u'\\') rest.remove_prefix(1);
    if (rest.empty()) break;
    size_t end = std::min(rest.find(u'\\'), rest.size());
    std::u16string_view name = rest.substr(0, end);
    if (name.size() >= 260) return nullptr;
    rest.remove_prefix(end);
    bool isRoot = node == gView.pdi->psiRoot;
    if (isRoot && !node->psiChild) {
      logLevelBelow(node);
    } else if (!isRoot && ((!node->psiChild && !node->fSubdirsLogged) || node->bFilesRead == FILES_REFUSED)) {
      if (!logLevelBelow(node)) return nullptr;
    } else if (node->psiChild && !node->fSubdirsLogged) {
      SUBDIRINFO* saved = gView.psi;
      SetCurrentDir(node);
      ToggleBranchExpansion(0);
      SetCurrentDir(saved);
    }
    SUBDIRINFO* child = findChild(node, name);
    if (!child) return nullptr;
    gpLastParent = node;
    gpLastChild = child;
    node = child;
  }
  if (node->bFilesRead == FILES_READ) return node;
  bool neverExpanded = !node->fSubdirsLogged && !node->psiChild;
  if (qReadDir(gView.pdi, node) >= 0 && node != gView.pdi->psiRoot && neverExpanded) logLevelBelow(node);
  return node;
}
