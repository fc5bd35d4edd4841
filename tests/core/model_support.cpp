/*
 * Builds directory volumes in memory for tests and checks them by counting everything again. A
 * test resets the model, adds a volume, hangs directories below its root and gives them files; the
 * building steps keep the volume ring, the psiNext threads and the running totals in directory and
 * volume current as they go. ModelIsConsistent works out the same threads and totals afresh from
 * the psiChild lists and file arrays, and reports the first difference it meets. Which panes it
 * compares depends on the global gUi and gafDirEntries.
 */
#include "model_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>

#include "core/filelist.h"
#include "core/filters.h"
#include "core/tree.h"
#include "platform/wstr.h"
#include "tests/common/records_reset.h"

namespace model_test {

namespace {

std::string narrow(const std::u16string& s) { return wideToUtf8(s); }

// Inserts a record into the ring by letter and links the ring again (a lone record's links stay
// null, two or more form a closed ring).
void insertIntoRing(DISKINFO* pdi) {
  std::vector<DISKINFO*> ring;
  DISKINFO* d = gpdiFirst;
  // A closed ring never reaches null, so gnDisks bounds the walk; the null test covers a lone
  // record, whose links are null.
  for (WORD i = 0; d && i < gnDisks; ++i, d = d->pdiNext) ring.push_back(d);
  ring.push_back(pdi);
  std::sort(ring.begin(), ring.end(), [](DISKINFO* a, DISKINFO* b) { return a->cDrive < b->cDrive; });
  for (size_t i = 0; i < ring.size(); ++i) {
    ring[i]->pdiNext = ring.size() > 1 ? ring[(i + 1) % ring.size()] : nullptr;
    // Adding ring.size() before taking 1 keeps the unsigned index from wrapping: in a ring of
    // three, i = 0 gives (0 + 3 - 1) % 3 = 2, so the first record's pdiPrev is the last one.
    ring[i]->pdiPrev = ring.size() > 1 ? ring[(i + ring.size() - 1) % ring.size()] : nullptr;
  }
  gpdiFirst = ring.front();
  gpdiLast = ring.back();
  gnDisks = WORD(ring.size());
}

// The last child's psiNext leads out of the branch, to a node no deeper than n itself, so the
// level test ends the list where a null test alone would run on into other branches.
std::vector<SUBDIRINFO*> childrenOf(const SUBDIRINFO* n) {
  std::vector<SUBDIRINFO*> children;
  for (SUBDIRINFO* c = n->psiChild; c && c->wLevel == n->wLevel + 1; c = c->psiNext) children.push_back(c);
  return children;
}

// Totals of live files for one directory or a whole volume; the arrays are indexed by pane.
struct Figures {
  LONG files = 0;
  QWORD bytes = 0;
  LONG match[2] = {0, 0};
  QWORD matchBytes[2] = {0, 0};
  LONG tag[2] = {0, 0};
  QWORD tagBytes[2] = {0, 0};
};

}  // namespace

void ResetModel() { ResetCoreRecords(); }

DISKINFO* AddTestVolume(char letter) {
  auto* pdi = static_cast<DISKINFO*>(ModelCalloc(1, sizeof(DISKINFO)));
  pdi->cDrive = BYTE(letter);
  std::u16string path{char16_t(letter), u':', u'\\'};
  SUBDIRINFO* root = NewDirNode(path);
  // The root is its own parent; ModelIsConsistent insists on this, so code climbing psiParent has
  // to stop at the root and not wait for null.
  root->psiParent = root;
  root->pdi = pdi;
  root->wAttrib = 0x10;
  root->fShown = 1;
  root->fSubdirsLogged = 1;
  pdi->psiRoot = root;
  // The root counts in nNodes but not in nDirs, although fShown is set on it.
  pdi->nNodes = 1;
  insertIntoRing(pdi);
  gView.pdi = pdi;
  gView.psi = root;
  return pdi;
}

SUBDIRINFO* AddTestDir(SUBDIRINFO* parent, const std::u16string& name, bool shown) {
  std::u16string full = parent->pszFullName;
  // Only a root path already ends in a backslash: "C:\" plus "old" gives "C:\old", while "C:\old"
  // plus "Projects" needs the separator added.
  if (full.back() != u'\\') full += u'\\';
  full += name;
  SUBDIRINFO* node = NewDirNode(full);
  // childrenOf finds a parent's children by this level, so it has to be one more than the
  // parent's.
  node->wLevel = WORD(parent->wLevel + 1);
  node->psiParent = parent;
  node->pdi = parent->pdi;
  node->wAttrib = 0x10;
  node->fShown = shown;
  // Append as the last child: the old last child (or the parent) leads to it, and it leads to
  // what followed the parent's subtree.
  std::vector<SUBDIRINFO*> children = childrenOf(parent);
  // Has to be read before any link changes, because the repair loop below looks for this old
  // value. A parent without children already points past its empty subtree.
  SUBDIRINFO* after = children.empty() ? parent->psiNext : children.back()->psiNext;
  // The last child's psiNext (or the deepest last descendant's) points after the subtree.
  if (children.empty()) {
    parent->psiChild = node;
  } else {
    SUBDIRINFO* last = children.back();
    last->psiNext = node;
  }
  node->psiNext = after;
  // Every descendant of the parent whose psiNext pointed after the subtree now points at the node.
  for (SUBDIRINFO* n = parent->psiChild; n && n != node; n = n->psiChild ? n->psiChild : n->psiNext)
    if (n->psiNext == after && n->wLevel > node->wLevel) n->psiNext = node;
  parent->nSubdirs += 1;
  parent->fSubdirsLogged = 1;
  node->pdi->nNodes += 1;
  // nDirs counts shown directories only, whereas nNodes above counts hidden ones too.
  if (shown) node->pdi->nDirs += 1;
  return node;
}

// Each branch is completed before its next sibling is appended, so AddTestDir has a whole
// subtree's threads to turn towards that sibling. An empty list ends the recursion.
void AddTestTree(SUBDIRINFO* parent, const std::vector<DirSpec>& branches) {
  for (const DirSpec& branch : branches) {
    SUBDIRINFO* node = AddTestDir(parent, branch.name);
    if (branch.node) *branch.node = node;
    AddTestTree(node, branch.children);
  }
}

void SetTestFiles(SUBDIRINFO* dir, const std::vector<FileSpec>& files) {
  DISKINFO* pdi = dir->pdi;
  if (dir->bFilesRead == FILES_READ) {  // the old array's figures leave the volume
    pdi->nFiles -= dir->nFiles;
    pdi->qwBytes -= dir->qwBytes;
    for (int p = 0; p < 2; ++p) {
      pdi->anMatchFiles[p] -= dir->anMatchFiles[p];
      pdi->aqwMatchBytes[p] -= dir->aqwMatchBytes[p];
      pdi->anTagFiles[p] -= dir->anTagFiles[p];
      pdi->aqwTagBytes[p] -= dir->aqwTagBytes[p];
      // Once the volume has given these up, the directory drops them as well, so the replaced
      // array leaves nothing behind in either place.
      dir->anMatchFiles[p] = dir->anTagFiles[p] = 0;
      dir->aqwMatchBytes[p] = dir->aqwTagBytes[p] = 0;
    }
  }
  FreeFileArray(dir->pFiles);
  // Nothing below writes a terminator, so the array must come with an empty szShortName after its
  // last slot; the loops over pFiles stop there.
  FILEINFO* array = NewFileArray(files.size());
  QWORD bytes = 0;
  for (size_t i = 0; i < files.size(); ++i) {
    FILEINFO& f = array[i];
    SetEntryName(files[i].name.c_str(), &f);
    f.dwOrdinal = DWORD(i + 1);
    f.qwSize = files[i].size;
    f.stWritten.dwDate = files[i].written;
    f.wAttrib = files[i].attrib;
    f.abPaneFlags[0] = files[i].paneFlags[0];
    f.abPaneFlags[1] = files[i].paneFlags[1];
    SetFileParent(&f, dir);
    bytes += f.qwSize;
  }
  dir->pFiles = array;
  dir->bFilesRead = FILES_READ;
  dir->nFiles = LONG(files.size());
  dir->qwBytes = bytes;
  pdi->nFiles += dir->nFiles;
  pdi->qwBytes += bytes;
  // Runs last, when the entries have their names, sizes, flags and owner and the directory already
  // points to the new array.
  ApplyFilterToDir(pdi, dir);
}

// The entry must still be live, since a second call would subtract it again. The slot stays in the
// array: after deleting the 20-byte one of two files of 10 and 20 bytes, nFiles is 1 and qwBytes
// 10, but a walk still passes two slots.
void DeleteTestFile(FILEINFO* file) {
  SUBDIRINFO* dir = FileParent(file);
  DISKINFO* pdi = dir->pdi;
  dir->nFiles -= 1;
  dir->qwBytes -= file->qwSize;
  pdi->nFiles -= 1;
  pdi->qwBytes -= file->qwSize;
  for (int p = 0; p < 2; ++p) {
    if (file->abPaneFlags[p] & PF_MATCH) {
      dir->anMatchFiles[p] -= 1;
      dir->aqwMatchBytes[p] -= file->qwSize;
      pdi->anMatchFiles[p] -= 1;
      pdi->aqwMatchBytes[p] -= file->qwSize;
    }
    if (IsTagged(file, WORD(p))) {
      dir->anTagFiles[p] -= 1;
      dir->aqwTagBytes[p] -= file->qwSize;
      pdi->anTagFiles[p] -= 1;
      pdi->aqwTagBytes[p] -= file->qwSize;
    }
    // Cleared only after the pane's figures are adjusted, because the PF_MATCH test above reads
    // this byte.
    file->abPaneFlags[p] = 0;
  }
  MarkEntryDeleted(file);
  dir->bChangeBits |= NC_DELETED;
}

// The file should be untagged in this pane beforehand: setting the bits again changes nothing, but
// the figures would be passed on a second time.
void TagTestFile(FILEINFO* file, WORD pane) {
  file->abPaneFlags[pane] |= PF_TAGBITS;
  AddTagFigures(FileParent(file), pane, 1, LONGLONG(file->qwSize));
}

std::vector<SUBDIRINFO*> AllNodes(DISKINFO* pdi) {
  std::vector<SUBDIRINFO*> nodes;
  // The cap on the node count ends the loop if damaged threads run in a circle, so a test fails
  // instead of hanging.
  for (SUBDIRINFO* n = pdi->psiRoot; n && nodes.size() < 10000000; n = NextInBranch(n, pdi->psiRoot))
    nodes.push_back(n);
  return nodes;
}

std::vector<std::u16string> NodePaths(DISKINFO* pdi) {
  std::vector<std::u16string> paths;
  for (SUBDIRINFO* n : AllNodes(pdi)) paths.push_back(n->pszFullName);
  return paths;
}

std::vector<std::u16string> FileNames(const SUBDIRINFO* dir) {
  std::vector<std::u16string> names;
  // A directory without an array gives an empty list; deleted entries keep a non-empty
  // szShortName, so they are skipped rather than ending the walk.
  for (const FILEINFO* f = dir->pFiles; f && f->szShortName[0]; ++f) {
    if (IsEntryDeleted(f)) continue;
    WCHAR name[256];
    GetEntryDisplayName(name, f);
    names.push_back(name);
  }
  return names;
}

::testing::AssertionResult ModelIsConsistent(DISKINFO* pdi, bool checkShown) {
  SUBDIRINFO* root = pdi->psiRoot;
  if (!root) {
    // A volume without a root passes only if its node, file and byte counts are all zero.
    if (pdi->nNodes || pdi->nFiles || pdi->qwBytes) return ::testing::AssertionFailure() << "figures without a tree";
    return ::testing::AssertionSuccess();
  }
  if (root->psiParent != root || root->wLevel != 0 || root->pdi != pdi)
    return ::testing::AssertionFailure() << "the root's links are wrong";
  // The structural pre-order, from the children lists, with the expected thread of each node.
  std::vector<std::pair<SUBDIRINFO*, SUBDIRINFO*>> expected;  // node, expected psiNext
  // Used twice: the walk finds a repeated node with it, and the later pass over AllNodes looks for
  // nodes the walk never met.
  std::set<SUBDIRINFO*> seen;
  struct Walker {
    std::vector<std::pair<SUBDIRINFO*, SUBDIRINFO*>>& out;
    std::set<SUBDIRINFO*>& seen;
    bool cycle = false;
    // Here after is the node that follows n's whole subtree. Each child gets its next sibling, and
    // the last child inherits after. For a root holding A (with child A1) and B, the pairs are
    // root-null, A-B, A1-B, B-null.
    void walk(SUBDIRINFO* n, SUBDIRINFO* after) {
      if (!seen.insert(n).second) {
        cycle = true;
        return;
      }
      out.push_back({n, after});
      std::vector<SUBDIRINFO*> children = childrenOf(n);
      for (size_t i = 0; i < children.size() && !cycle; ++i)
        walk(children[i], i + 1 < children.size() ? children[i + 1] : after);
    }
  } walker{expected, seen};
  walker.walk(root, nullptr);
  if (walker.cycle) return ::testing::AssertionFailure() << "the children links hold a cycle";
  Figures volume;
  LONG shown = 0;
  for (auto [n, after] : expected) {
    std::string path = narrow(n->pszFullName);
    if (n != root && n->psiNext != after)
      return ::testing::AssertionFailure() << path << ": psiNext is " << (n->psiNext ? narrow(n->psiNext->pszFullName) : "null")
                                           << ", expected " << (after ? narrow(after->pszFullName) : "null");
    if (n->pdi != pdi) return ::testing::AssertionFailure() << path << ": wrong volume";
    if (n != root) {
      if (n->psiParent->wLevel + 1 != n->wLevel) return ::testing::AssertionFailure() << path << ": wrong level";
      std::u16string parentPath = n->psiParent->pszFullName;
      if (parentPath.back() != u'\\') parentPath += u'\\';
      // Equal text is not enough: the two pointer comparisons also require pszName to point into
      // the pszFullName buffer, not to a separate copy.
      if (parentPath + n->pszName != n->pszFullName || n->pszName < n->pszFullName ||
          n->pszName > n->pszFullName + wcslen(n->pszFullName))
        return ::testing::AssertionFailure() << path << ": name and full path disagree";
      if (n->fShown) ++shown;
    }
    LONG children = LONG(childrenOf(n).size());
    if (n->nSubdirs != children)
      return ::testing::AssertionFailure() << path << ": nSubdirs " << n->nSubdirs << ", children " << children;
    // A directory whose files are not read has had its links, name and child count checked by now;
    // it adds nothing to the volume's expected totals.
    if (n->bFilesRead != FILES_READ) continue;
    Figures dir;
    std::set<DWORD> ordinals;
    size_t slots = 0;
    for (const FILEINFO* f = n->pFiles; f && f->szShortName[0]; ++f, ++slots) {
      // Ordinal and owner are checked before deleted entries are skipped, so those must keep a
      // unique ordinal and the right directory too.
      if (!ordinals.insert(f->dwOrdinal).second)
        return ::testing::AssertionFailure() << path << ": ordinal " << f->dwOrdinal << " twice";
      if (FileParent(f) != n) return ::testing::AssertionFailure() << path << ": entry with a wrong owner";
      if (IsEntryDeleted(f)) continue;
      ++dir.files;
      dir.bytes += f->qwSize;
      for (int p = 0; p < 2; ++p) {
        if (f->abPaneFlags[p] & PF_MATCH) ++dir.match[p], dir.matchBytes[p] += f->qwSize;
        if (IsTagged(f, WORD(p))) ++dir.tag[p], dir.tagBytes[p] += f->qwSize;
      }
    }
    if (n->nFiles != dir.files || n->qwBytes != dir.bytes)
      return ::testing::AssertionFailure() << path << ": nFiles " << n->nFiles << "/" << dir.files << ", bytes "
                                           << n->qwBytes << "/" << dir.bytes;
    for (int p = 0; p < 2; ++p) {
      if (p != gUi.pane && !gUi.split) continue;  // the other pane's figures are kept only in split screen
      if (gafDirEntries[p]) continue;         // a pane listing directories counts directories
      if (n->anMatchFiles[p] != dir.match[p] || n->aqwMatchBytes[p] != dir.matchBytes[p])
        return ::testing::AssertionFailure() << path << ": pane " << p << " matching " << n->anMatchFiles[p] << "/"
                                             << dir.match[p] << " bytes " << n->aqwMatchBytes[p] << "/" << dir.matchBytes[p];
      if (n->anTagFiles[p] != dir.tag[p] || n->aqwTagBytes[p] != dir.tagBytes[p])
        return ::testing::AssertionFailure() << path << ": pane " << p << " tagged " << n->anTagFiles[p] << "/"
                                             << dir.tag[p] << " bytes " << n->aqwTagBytes[p] << "/" << dir.tagBytes[p];
      // Reached only for panes that pass both tests above; the volume comparison at the end leaves
      // out the same panes, whose sums stay at zero here.
      volume.match[p] += dir.match[p];
      volume.matchBytes[p] += dir.matchBytes[p];
      volume.tag[p] += dir.tag[p];
      volume.tagBytes[p] += dir.tagBytes[p];
    }
    volume.files += dir.files;
    volume.bytes += dir.bytes;
  }
  // Nothing may be reachable through the threads that the children links do not hold.
  for (SUBDIRINFO* n : AllNodes(pdi))
    if (!seen.count(n)) return ::testing::AssertionFailure() << narrow(n->pszFullName) << ": reachable only by a thread";
  // The walk's list includes the root, matching nNodes; shown leaves it out, matching nDirs.
  if (pdi->nNodes != LONG(expected.size()))
    return ::testing::AssertionFailure() << "nNodes " << pdi->nNodes << ", nodes " << expected.size();
  if (checkShown && pdi->nDirs != shown)
    return ::testing::AssertionFailure() << "nDirs " << pdi->nDirs << ", shown " << shown;
  if (pdi->nFiles != volume.files || pdi->qwBytes != volume.bytes)
    return ::testing::AssertionFailure() << "volume nFiles " << pdi->nFiles << "/" << volume.files << ", bytes "
                                         << pdi->qwBytes << "/" << volume.bytes;
  for (int p = 0; p < 2; ++p) {
    if ((p != gUi.pane && !gUi.split) || gafDirEntries[p]) continue;
    if (pdi->anMatchFiles[p] != volume.match[p] || pdi->aqwMatchBytes[p] != volume.matchBytes[p] ||
        pdi->anTagFiles[p] != volume.tag[p] || pdi->aqwTagBytes[p] != volume.tagBytes[p])
      return ::testing::AssertionFailure() << "volume pane " << p << " matching " << pdi->anMatchFiles[p] << "/"
                                           << volume.match[p] << ", tagged " << pdi->anTagFiles[p] << "/" << volume.tag[p];
  }
  return ::testing::AssertionSuccess();
}

}  // namespace model_test
