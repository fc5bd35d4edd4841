// Finding nodes by path, prefix and tree line; the QDR.LOG report.
#include "core/tree.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/display.h"
#include "core/histfile.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "core/startup.h"
#include "core/treelines.h"
#include "fs/qio.h"
#include "platform/textcompare.h"
#include "platform/wstr.h"
#include "ui/services.h"

namespace {

// A path made ready for a lookup: at most 1024 characters, no trailing backslash after "X:\".
bool normalisedPath(const WCHAR* path, std::u16string& out) {
  out = path;
  if (out.size() > MAX_PATH_CHARS) return false;
  // "C:\a\" becomes "C:\a", while "C:\" keeps its backslash because it names the root.
  if (out.size() > 3 && out.back() == u'\\') out.pop_back();
  return true;
}

// The parent path of a lookup path; false at the root.
bool parentPath(std::u16string& path) {
  if (path.size() <= 3) return false;
  size_t slash = path.rfind(u'\\');
  if (slash == std::u16string::npos) return false;
  // "C:\a\b" gives "C:\a", and that gives "C:\" with its backslash kept; the next call returns
  // false.
  path.resize(slash < 3 ? 3 : slash);
  if (path.size() == 2) path += u'\\';
  return true;
}

// Gives the depth to compare with wLevel: "C:\" is 0, "C:\a" is 1 and "C:\a\b" is 2.
int levelOf(const std::u16string& path) {
  int level = 0;
  for (size_t i = 1; i < path.size(); ++i) level += path[i] == u'\\';
  return path.size() <= 3 ? 0 : level;
}

SUBDIRINFO* findOnce(const std::u16string& path, LONG* pRow, bool shownOnly) {
  DISKINFO* pdi = gView.pdi;
  if (!pdi || !pdi->psiRoot) return nullptr;
  SUBDIRINFO* root = pdi->psiRoot;
  LONG row = 0;
  if (InArchiveWindow()) {
    for (SUBDIRINFO* n = root; n; n = NextInBranch(n, root)) {
      if (shownOnly && !n->fShown && n != root) continue;
      if (n != root) ++row;
      if (wcscmp(n->pszFullName, path.c_str()) == 0) {
        if (pRow) *pRow = n == root ? 0 : row;
        return n;
      }
    }
    return nullptr;
  }
  if (path.size() < 2 || towupper(path[0]) != towupper(WCHAR(pdi->cDrive)) || path[1] != u':') return nullptr;
  // "C:" and "C:\" both mean the root, which is returned whether or not it is marked as shown.
  if (path.size() <= 3) {
    if (pRow) *pRow = 0;
    return root;
  }
  int level = levelOf(path);
  const WCHAR* tail = path.c_str() + 3;
  for (SUBDIRINFO* n = root->psiChild; n; n = n->psiChild ? n->psiChild : n->psiNext) {
    if (shownOnly && !n->fShown) continue;
    // Hidden nodes take no line, so for a hidden match the row is that of the last shown node
    // before it. When nothing matches, *pRow is left unwritten.
    if (n->fShown) ++row;
    // The level test is cheap and rules out most nodes before the names are compared. The drive
    // was checked above, so the first three characters are skipped.
    if (n->wLevel == level && wcscmp(n->pszFullName + 3, tail) == 0) {
      if (pRow) *pRow = row;
      return n;
    }
  }
  return nullptr;
}

SUBDIRINFO* find(const WCHAR* path, LONG* pRow, bool shownOnly, bool fallBack) {
  std::u16string p;
  if (!normalisedPath(path, p)) return nullptr;
  // With fallBack the last component is dropped after each miss: if only "C:\a" is logged,
  // "C:\a\b\c" is tried, then "C:\a\b", then "C:\a" is found. On the current drive this ends at
  // the root at the latest.
  for (;;) {
    if (SUBDIRINFO* n = findOnce(p, pRow, shownOnly)) return n;
    if (!fallBack || !parentPath(p)) return nullptr;
  }
}

bool startsWithNoCase(const WCHAR* path, const WCHAR* text, int n) {
  // The length check keeps CompareStringW from reading n characters out of a shorter path.
  return int(wcsnlen(path, size_t(n))) == n &&
         CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, path, n, text, n) == CSTR_EQUAL;
}

std::string narrow(const WCHAR* text) { return wideToUtf8(text ? text : u""); }

std::string format(const char* fmt, auto... args) {
  // Longer output is cut to fit the buffer. The arguments go straight to snprintf, so strings must
  // be passed as char pointers.
  char buf[2200];
  std::snprintf(buf, sizeof(buf), fmt, args...);
  return buf;
}

[[noreturn]] void fatalTreePosition(LONG row, int callerLine) {
  LONG top = gwTreeTopRow;
  ResetBusy();
  SetClockRunning(0);
  conRestore();
  histSaveFile(1, nullptr, 0, 0, 1);
  std::printf("\nException in module: %s - FindPathFromPos()\n", "qtb");
  std::printf("\nCalled From: %d - row [%d] Max [%d]\n", callerLine, int(row - top),
              gView.pdi ? int(gView.pdi->nDirs) : 0);
  std::u16string path = gszDataDir;
  if (!path.empty() && path.back() != u'\\') path += u'\\';
  path += u"QDR.LOG";
  // If the log cannot be opened, the messages and the exit still follow.
  if (FILE* log = qioFopen(path.c_str(), u"w")) {
    std::string report = FormatTreeDebugReport(row, callerLine);
    std::fwrite(report.data(), 1, report.size(), log);
    std::fclose(log);
    std::printf("\nSee %s.LOG for debug information\n", "QDR");
  }
  std::printf("\nPress Any Key...");
  // The prompt has no line end, so it is flushed before the wait for a key.
  std::fflush(stdout);
  kbdGetKey(0, 0);
  std::exit(-1);
}

}  // namespace

SUBDIRINFO* FindNodeByPath(const WCHAR* path, LONG* pRow, int fExact) { return find(path, pRow, false, !fExact); }

// A hidden directory counts as a miss here, so the result is the nearest ancestor that is shown,
// or the root.
SUBDIRINFO* FindShownNodeByPath(const WCHAR* path, LONG* pRow) { return find(path, pRow, true, true); }

SUBDIRINFO* FindNodeByPrefix(const WCHAR* text, int n, int fPrevious) {
  DISKINFO* pdi = gView.pdi;
  if (!pdi || !pdi->psiRoot || !text[0] || towupper(text[0]) != towupper(WCHAR(pdi->cDrive))) return nullptr;
  // Backslashes within the first n characters fix the level searched: "C:\ab" looks among level 1
  // nodes, "C:\ab\" among level 2.
  int level = 0;
  for (int i = 0; i < n && text[i]; ++i) level += text[i] == u'\\';
  SUBDIRINFO *firstAtOrBefore = nullptr, *previous = nullptr, *last = nullptr;
  for (SUBDIRINFO* node = pdi->psiRoot->psiChild; node; node = node->psiChild ? node->psiChild : node->psiNext) {
    if (node->wLevel != level || !startsWithNoCase(node->pszFullName, text, n)) continue;
    if (fPrevious) {
      // text may be longer than n and hold the last completion. With matches aa, ab, ac, going
      // back from ab gives aa; from aa there is no previous one, so the loop runs on and the last
      // match, ac, is returned.
      if (wcscmp(node->pszFullName, text) == 0 && previous) return previous;
      previous = last = node;
      continue;
    }
    int c = lstrcmpiW(node->pszFullName, text);
    // Going forward, the first match sorting after text wins: ab leads to ac. From ac none is
    // greater, so the search wraps round to the first match, aa.
    if (c > 0) return node;
    if (c <= 0 && !firstAtOrBefore) firstAtOrBefore = node;
  }
  return fPrevious ? last : firstAtOrBefore;
}

SUBDIRINFO* FindNodeAnyVolume(const WCHAR* path) {
  DISKINFO* pdi = FindVolumeByLetter(path[0]);
  if (!pdi) return nullptr;
  // FindNodeByPath searches the current volume, so the volume is switched for the lookup and put
  // back whether or not a node is found.
  DISKINFO* saved = gView.pdi;
  SetCurrentDisk(pdi);
  SUBDIRINFO* node = FindNodeByPath(path, nullptr, 1);
  SetCurrentDisk(saved);
  return node;
}

SUBDIRINFO* FindLinkingNode(SUBDIRINFO* node) {
  SUBDIRINFO* root = node->pdi->psiRoot;
  // Several nodes can thread to the same one: a previous sibling and the last node of its branch
  // both point at it. Tree order meets the sibling first, so that is the one returned.
  for (SUBDIRINFO* n = root; n; n = NextInBranch(n, root))
    if (n->psiNext == node || n->psiChild == node) return n;
  return nullptr;
}

SUBDIRINFO* FindPathFromPos(LONG row, int type, int callerLine) {
  SUBDIRINFO* node = TreeLineNode(row);
  if (node) {
    if (type == 1 || type == 2) gDisplay.drawTreeThumb(type, row);
    return node;
  }
  // Callers must expect null for a line without a node. With fDebug set and a type other than 0,
  // the call below does not return.
  if (type == 0 || !gConsoleOptions.fDebug) return nullptr;
  fatalTreePosition(row, callerLine);
}

std::string FormatTreeDebugReport(LONG row, int callerLine) {
  LONG top = gwTreeTopRow;
  DISKINFO* pdi = gView.pdi;
  std::string out = format("\nException in module: %s Called From: %d - FindPathFromPos()\nrow [%d] Max [%d] Split[%s]\n",
                           "qtb", callerLine, int(row - top), pdi ? int(pdi->nDirs) : 0, gUi.split ? "Yes" : "No");
  if (pdi) {
    out += format("Saved Pathname = %s\n", narrow(pdi->szSavedPathname[gUi.pane]).c_str());
    out += format("        Offset = [%3d]\n", int(pdi->Offset[gUi.pane] - top));
    out += format("          yBar = [%3d]\n\n", int(pdi->yBar[gUi.pane]));
  } else {
    out += "pdiCurrent is invalid\n";
  }
  if (gView.psi && gView.psi->pszFullName)
    out += format("psiCurrent->pszFullName = %s\n\n", narrow(gView.psi->pszFullName).c_str());
  else
    out += "psiCurrent is invalid\n\n";
  std::u16string buffer(size_t(gwTreeWidth) + 1, u' ');
  // Lists the tree from the top line of the window to the first line without a node, not just to
  // row. The one buffer serves all lines, and trailing blanks and nulls are trimmed from each.
  for (LONG line = top; TreeLineNode(line); ++line) {
    FormatTreeLine(gUi.pane, line, buffer.data());
    std::u16string_view text(buffer.data(), gwTreeWidth);
    while (!text.empty() && (text.back() == u' ' || text.back() == 0)) text.remove_suffix(1);
    out += wideToUtf8(text) + "\n";
  }
  return out;
}
