// The tree picture's lines: their text made from the nodes on demand, the node marks and the size
// column, which sorting and filtering of directories use too.
#include "core/treelines.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "ui/questions.h"
#include "ui/screen.h"

TREEPICTURE gaTreeLines[2];
WORD gwTreeWidth = 0;
WORD gwTreeTopRow = 0;
WORD gwLevelIndent = 3;
WORD gwFileColours = 0;
WCHAR gwNotLoggedMark = u'+';
WCHAR gwFilesOnlyMark = u'\u00B7';
BOOL gfBrowseTree = FALSE;
int gfTreeRepaint = 0;

void RequestTreeRepaint() { gfTreeRepaint = 1; }
void TreeRepainted() { gfTreeRepaint = 0; }

void SetTreeWidth(WORD width) { gwTreeWidth = width; }

void SetBrowseTree(BOOL browse) { gfBrowseTree = browse; }

void SetTreeMarks(WCHAR notLogged, WCHAR filesOnly) {
  gwNotLoggedMark = notLogged;
  gwFilesOnlyMark = filesOnly;
}

void FreeTreePicture(WORD pane) {
  TREEPICTURE& pic = gaTreeLines[pane];
  std::free(pic.apNodes);
  std::free(pic.aqwBranch);
  pic = TREEPICTURE{};
}

SUBDIRINFO* TreeLineNode(LONG line) {
  const TREEPICTURE& pic = gaTreeLines[gUi.pane];
  if (!pic.apNodes || line < 0 || line >= pic.nLines) return nullptr;
  return pic.apNodes[line];
}

int TreeLevelLimit(int width) {
  int indent = std::max<int>(gwLevelIndent, 1);
  return std::min({1024 / indent - 1, 511, width / indent - 4});
}

namespace {

bool isTaggedMode(BYTE m) { return m == 3 || m == 4 || m == 7 || m == 8; }

// The mark in the first column of a line.
WCHAR nodeMark(const SUBDIRINFO* n) {
  bool released = n->fBranchReleased != 0;
  if (n->wLevel == 0) {
    if (n->bFilesRead != FILES_NOT_READ) return released ? u'-' : n->fSubdirsLogged ? u' ' : gwFilesOnlyMark;
    return released ? u'\u00F7' : gwNotLoggedMark;
  }
  if (n->bFilesRead == FILES_READ) return !n->fSubdirsLogged ? gwFilesOnlyMark : released ? u'-' : u' ';
  if (!n->fSubdirsLogged && n->psiChild && !n->psiChild->fShown) return u':';
  return released ? u'\u00F7' : gwNotLoggedMark;
}

// A later sibling follows the node: the node after its subtree is on its own level.
bool hasLaterSibling(const SUBDIRINFO* n) { return n->psiNext && n->psiNext->wLevel == n->wLevel; }

// A directory's own figure in a size mode: bytes or files, all or tagged.
QWORD ownFigure(const SUBDIRINFO* n, BYTE m, WORD p, bool count) {
  if (count) return QWORD(isTaggedMode(m) ? n->anTagFiles[p] : n->nFiles);
  return isTaggedMode(m) ? n->aqwTagBytes[p] : n->qwBytes;
}

// Whether the size column has something to show for a node.
bool hasSizeData(const SUBDIRINFO* n, BYTE m, WORD p) {
  if ((m == 1 || m == 2 || m == 5 || m == 6) && n->nFiles != 0) return true;
  if (isTaggedMode(m) && n->anTagFiles[p] != 0) return true;
  return (m & 1) == 0 && n->psiChild != nullptr;
}

struct BranchSum {
  QWORD figure = 0;
  QWORD other = 0;
  bool complete = true;
};

// The branch figure of a node in the unit of the mode (bytes up to mode 4, counts from 5) and, when
// that is 0, in the other unit.
BranchSum sumBranch(const SUBDIRINFO* node, BYTE m, WORD p) {
  BranchSum s;
  bool count = m >= 5;
  for (int pass = 0; pass < 2; ++pass) {
    QWORD sum = 0;
    for (const SUBDIRINFO* n = node; n; n = NextInBranch(n, node)) {
      if (n->bFilesRead == FILES_NOT_READ || n->fBranchReleased) s.complete = false;
      if (n->bFilesRead != FILES_NOT_READ && n->pFiles) sum += ownFigure(n, m, p, pass == 0 ? count : !count);
    }
    (pass == 0 ? s.figure : s.other) = sum;
    if (s.figure != 0) break;
  }
  return s;
}

// Writes the 13 characters of a size figure (bracket, number, unit mark) so that they end at
// index width - 2, the rest blank, and terminates the text at width - 1.
void placeSizeText(WCHAR* text, int width, BYTE m, WCHAR bracket, QWORD figure, bool blank) {
  int len = 0;
  while (len < width && text[len]) ++len;
  for (int i = len; i < width; ++i) text[i] = u' ';
  if (!blank && width >= 14) {
    if (m <= 4) figure = (figure + gdwKiloDivisor - 1) / gdwKiloDivisor;
    char digits[24];
    uiFormatNumber(digits, LONGLONG(figure & kBranchFigureMask), "###,###,###");
    static constexpr WCHAR kUnit[9] = {u' ', u'k', u'k', u't', u't', u'#', u'#', u'\u2666', u'\u2666'};
    WCHAR* at = text + width - 14;
    at[0] = bracket;
    for (int i = 0; i < 11; ++i) at[1 + i] = WCHAR(BYTE(digits[i]));
    at[12] = kUnit[m <= 8 ? m : 0];
  }
  text[width - 1] = 0;
}

// The size column of a node in mode m; `stored` is the branch figure of the picture (with its
// flags) or null to work it out.
QWORD sizeColumn(const SUBDIRINFO* node, WCHAR* text, int width, BYTE m, WORD p, const QWORD* stored) {
  if (!hasSizeData(node, m, p)) {
    if (!text) return node->qwBytes;
    if (node->bFilesRead == FILES_NOT_READ) {
      int len = 0;
      while (len < width && text[len]) ++len;
      for (int i = len; i < width; ++i) text[i] = u' ';
      if (width >= 2) text[width - 2] = u'?';
    }
    if (width >= 1) text[width - 1] = 0;
    return 0;
  }
  bool branch = (m & 1) == 0 && node->psiChild;
  QWORD figure = 0;
  bool otherNonZero = false;
  WCHAR bracket = (m & 1) ? u'(' : u'[';
  if (!branch) {
    figure = ownFigure(node, m, p, m >= 5);
  } else if (stored) {
    figure = *stored & kBranchFigureMask;
    otherNonZero = (*stored & kBranchOtherUnit) != 0;
    if (*stored & kBranchIncomplete) bracket = u'{';
  } else {
    BranchSum s = sumBranch(node, m, p);
    if (!text) return s.other ? s.other : s.figure;
    figure = s.figure;
    otherNonZero = s.other != 0;
    if (!s.complete) bracket = u'{';
  }
  if (!text) return figure;
  bool blank = figure == 0 && !otherNonZero && (m >= 5 || branch);
  placeSizeText(text, width, m, bracket, figure, blank);
  return 0;
}

// Builds a line of exactly `width` display cells: a wide character takes two, and text that
// does not fit ends in U+25BA in the last cell.
class LineWriter {
 public:
  LineWriter(WCHAR* out, int width) : out_(out), width_(width) {}
  int cells() const { return cells_; }
  void put(WCHAR c) {
    int w = conCellWidth(c);
    if (full_) return;
    if (cells_ + w > width_) {
      cutTo(width_ - 1);
      out_[pos_++] = u'\u25BA';
      ++cells_;
      full_ = true;
      return;
    }
    out_[pos_++] = c;
    cells_ += w;
  }
  void put(const WCHAR* text, size_t n) {
    for (size_t i = 0; i < n && !full_; ++i) put(text[i]);
  }
  void fill(WCHAR c, int n) {
    for (int i = 0; i < n && !full_; ++i) put(c);
  }
  // Blank to the full width and terminate.
  void finish() {
    while (cells_ < width_) {
      out_[pos_++] = u' ';
      ++cells_;
    }
    out_[pos_] = 0;
  }
  // The last `n` cells take the text of `tail` (narrow characters).
  void overlayTail(const WCHAR* tail, int n) {
    cutTo(width_ - n);
    for (int i = 0; i < n; ++i) out_[pos_++] = tail[i];
    cells_ += n;
    out_[pos_] = 0;
  }

 private:
  // Drops characters from the end down to `cells` cells, blank-filling half of a wide one.
  void cutTo(int cells) {
    while (cells_ > cells && pos_ > 0) cells_ -= conCellWidth(out_[--pos_]);
    while (cells_ < cells) {
      out_[pos_++] = u' ';
      ++cells_;
    }
  }
  WCHAR* out_;
  int width_;
  int pos_ = 0;
  int cells_ = 0;
  bool full_ = false;
};

bool isBranchMode(BYTE m) { return m != 0 && (m & 1) == 0; }

// One node's own contribution to a branch sum, in the mode's unit and in the other one.
struct BranchFrame {
  const SUBDIRINFO* node;
  LONG line;
  QWORD figure;
  QWORD other;
  bool complete;
};

void storeBranch(TREEPICTURE& pic, const BranchFrame& f) {
  if (f.line < 0) return;
  pic.aqwBranch[f.line] =
      (f.figure & kBranchFigureMask) | (f.other ? kBranchOtherUnit : 0) | (f.complete ? 0 : kBranchIncomplete);
}

// Folds the finished frames above `level` into their parents and stores them.
void closeFrames(TREEPICTURE& pic, std::vector<BranchFrame>& stack, int level) {
  while (!stack.empty() && stack.back().node->wLevel >= level) {
    BranchFrame done = stack.back();
    stack.pop_back();
    storeBranch(pic, done);
    if (!stack.empty()) {
      stack.back().figure += done.figure;
      stack.back().other += done.other;
      stack.back().complete = stack.back().complete && done.complete;
    }
  }
}

[[noreturn]] void pictureOutOfMemory(LONG lines, size_t perLine) {
  static char text[96];
  std::snprintf(text, sizeof(text), "showtree() \nRequested %d KB (%d x %d)", int((size_t(lines) * perLine) >> 10),
                int(lines), int(perLine));
  FatalOutOfMemory("qtb", 6466, text);
}

template <class T>
T* pictureArray(LONG lines) {
  auto* block = static_cast<T*>(std::calloc(size_t(lines), sizeof(T)));
  if (!block) pictureOutOfMemory(lines, sizeof(T));
  return block;
}

}  // namespace

LONG BuildTreePicture(WORD pane, SUBDIRINFO* root, BYTE mode) {
  LONG nodes = 0;
  for (SUBDIRINFO* n = root; n; n = NextInBranch(n, root)) ++nodes;
  TREEPICTURE& pic = gaTreeLines[pane];
  pic.nLines = LONG(gwTreeTopRow) + nodes + 1 + LONG(gnRows);
  pic.apNodes = pictureArray<SUBDIRINFO*>(pic.nLines);
  pic.bSizeMode = mode;
  if (mode)
    for (SUBDIRINFO* n = root; n && !pic.fRootSize; n = NextInBranch(n, root)) pic.fRootSize = n->bFilesRead != 0;
  pic.apNodes[gwTreeTopRow] = root;
  LONG shown = 0;
  bool branch = isBranchMode(mode);
  if (branch) pic.aqwBranch = pictureArray<QWORD>(pic.nLines);
  if (root->fSubdirsLogged || branch) {
    // One walk over every node: shown nodes get their lines in pre-order, and in a branch mode
    // each node's branch sums are closed when the walk leaves its subtree.
    std::vector<BranchFrame> stack;
    LONG next = LONG(gwTreeTopRow) + 1;
    bool count = mode >= 5;
    for (SUBDIRINFO* n = root; n; n = NextInBranch(n, root)) {
      LONG line = -1;
      if (n == root) {
        line = gwTreeTopRow;
      } else if (root->fSubdirsLogged && n->pszName && n->fShown) {
        line = next++;
        pic.apNodes[line] = n;
        ++shown;
      }
      if (!branch) continue;
      closeFrames(pic, stack, n->wLevel);
      BranchFrame f{n, line, 0, 0, n->bFilesRead != FILES_NOT_READ && !n->fBranchReleased};
      if (n->bFilesRead != FILES_NOT_READ && n->pFiles) {
        f.figure = ownFigure(n, mode, pane, count);
        f.other = ownFigure(n, mode, pane, !count);
      }
      stack.push_back(f);
    }
    if (branch) closeFrames(pic, stack, 0);
  }
  return shown;
}

QWORD FormatTreeSizeColumn(const SUBDIRINFO* node, WCHAR* text, int width) {
  return sizeColumn(node, text, width, gHistToggles.bTreeSizeColumn, gUi.pane, nullptr);
}

void FormatTreeLine(WORD pane, LONG line, WCHAR* out) {
  const int W = gwTreeWidth;
  for (int i = 0; i < W; ++i) out[i] = u' ';
  out[W] = 0;
  const TREEPICTURE& pic = gaTreeLines[pane];
  if (!pic.apNodes || line < 0 || line >= pic.nLines || !pic.apNodes[line] || W < 1) return;
  const SUBDIRINFO* node = pic.apNodes[line];
  const BYTE m = pic.bSizeMode;
  const int indent = std::max<int>(gwLevelIndent, 1);
  LineWriter text(out, W);
  if (node->wLevel == 0) {
    const DISKINFO* pdi = node->pdi;
    text.put(nodeMark(node));
    if (pdi->cDrive != '$') {
      text.put(WCHAR(pdi->cDrive));
      text.put(u':');
    }
    text.put(u"\\ ", 2);
    text.put(pdi->szRemoteName, std::char_traits<char16_t>::length(pdi->szRemoteName));
  } else {
    const int cap = TreeLevelLimit(m ? W - 10 : W);
    const int level = node->wLevel;
    text.put(nodeMark(node));
    // Ancestors from level 1 up to the last level that gets a level column.
    const int columns = std::min(level, cap) - 1;
    const SUBDIRINFO* chain[512];
    if (columns > 0) {
      const SUBDIRINFO* a = node;
      while (a->wLevel > columns) a = a->psiParent;
      for (; a->wLevel >= 1; a = a->psiParent) chain[a->wLevel] = a;
    }
    for (int l = 1; l <= columns; ++l) {
      text.put(hasLaterSibling(chain[l]) ? u'\u2502' : u' ');
      text.fill(u' ', indent - 1);
    }
    if (level > cap) {
      text.put(u"...", 3);
    } else {
      text.put(hasLaterSibling(node) ? u'\u251C' : u'\u2514');
      text.fill(u'\u2500', indent - 1);
    }
    const WCHAR* name = node->pszName ? node->pszName : u"";
    text.put(name, std::char_traits<char16_t>::length(name));
  }
  text.finish();
  // The size column goes over the line's last cells, from its first mark on.
  if (m && (node->wLevel != 0 || pic.fRootSize)) {
    WCHAR column[1026] = {};
    sizeColumn(node, column, W + 1, m, pane, pic.aqwBranch ? &pic.aqwBranch[line] : nullptr);
    int from = 0;
    while (from < W && column[from] == u' ') ++from;
    // A directory read without a figure gets no column: nothing of the empty text goes over
    // the line.
    if (from < W && column[from]) text.overlayTail(column + from, W - from);
  }
}

QWORD TreeSizeFigure(const SUBDIRINFO* node, BYTE mode, WORD pane) {
  if (mode == 0) mode = 1;
  bool tagged = mode == 3 || mode == 4 || mode == 7 || mode == 8;
  bool count = mode >= 5;
  bool branch = (mode & 1) == 0;
  auto figure = [&](const SUBDIRINFO* n) -> QWORD {
    if (count) return QWORD(tagged ? n->anTagFiles[pane] : n->nFiles);
    return tagged ? n->aqwTagBytes[pane] : n->qwBytes;
  };
  if (!branch) return figure(node);
  QWORD sum = 0;
  for (const SUBDIRINFO* n = node; n; n = NextInBranch(n, node))
    if (n->bFilesRead == FILES_READ) sum += figure(n);
  return sum;
}
