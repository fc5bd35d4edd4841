#include "archive/openarchive.h"
#include "windows/archivewindow.h"

#include <algorithm>
#include <cwctype>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "archive/arcitem.h"
#include "archive/archiver.h"
#include "archive/arcwindow.h"
#include "archive/listparse.h"
#include "archive/password.h"
#include "archive/szengine.h"
#include "archive/szread.h"
#include "commands/openarchive.h"
#include "core/filelist.h"
#include "core/layout.h"
#include "core/sort.h"
#include "core/tree.h"
#include "fs/qio.h"
#include "platform/textcompare.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/keybars.h"
#include "ui/hooks.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filedraw.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/fileview.h"
#include "views/frame.h"
#include "views/panels.h"
#include "views/treepaint.h"
#include "windows/fileloop.h"
#include "windows/filewindow.h"
#include "windows/treeloop.h"

DISKINFO* gpdiArchiveOrigin = nullptr;
SUBDIRINFO* gpsiArchiveOrigin = nullptr;

void InstallArchiveOriginHooks() {
  gArchiveUpHooks = ARCHIVEUPHOOKS{
      .workDir = [] { return static_cast<const WCHAR*>(gszArcWorkDir); },
      .originDisk = [] { return gpdiArchiveOrigin; },
      .originDir = [] { return gpsiArchiveOrigin; },
  };
}

namespace archivewindow {

using Text = std::u16string;

const ARCREADER kEngineReader{u"", szOpenArchive, szReadItem, szReaderClose};

bool typeIs(const char16_t* word) {
  return gOpenArchive.pArchiver && lstrcmpiW(gOpenArchive.pArchiver->pszType.c_str(), word) == 0;
}

// The reader for the current archive's type, with the engine's format hint; null when the list
// output is parsed instead (the engine was tried once for an unknown type: `info` then holds what
// its open found, so that it is not opened again).
const ARCREADER* chooseReader(ARCOPENINFO& info) {
  const bool engine = gArcEngine.usable() && szIsEngineLoaded();
  if (typeIs(u"ARJ")) {
    SetArchiveEngineExtracts(engine);
    return arcReaderForType(u"ARJ");
  }
  if (typeIs(u"RAR") && (gArcRarLibrary.usable() || engine)) {
    info.formatHint = 3;
    SetArchiveEngineExtracts(engine);
    return engine ? &kEngineReader : arcReaderForType(u"RAR");
  }
  if (typeIs(u"ZIP")) {
    info.formatHint = 1;
    SetArchiveEngineExtracts(engine);
    return engine ? &kEngineReader : arcReaderForType(u"ZIP");
  }
  if (typeIs(u"7Z") && engine) {
    info.formatHint = 7;
    SetArchiveEngineExtracts(1);
    return &kEngineReader;
  }
  if (engine && szOpenArchive(gOpenArchive.szPath, &info) == 0) {
    SetArchiveEngineExtracts(1);
    return &kEngineReader;
  }
  if (info.flags & ARCOPEN_PASSWORD) {
    info.flags &= ~ARCOPEN_PASSWORD;
    szCloseArchive();
  }
  info = ARCOPENINFO{};
  return nullptr;
}

enum class ReadResult { NotOpened, Cancelled, Read };

// The entries through a reader, with the password asked (and asked again after a wrong one).
ReadResult readEntries(const ARCREADER& reader, ARCOPENINFO& info, ArcEntryList& list, bool* hasPaths) {
  bool retry = false;
  for (;;) {
    if (!info.itemCount) {
      if (reader.open(gOpenArchive.szPath, &info) != 0) {
        if (!(info.flags & ARCOPEN_PASSWORD)) return ReadResult::NotOpened;
        info.flags &= ~ARCOPEN_PASSWORD;
        if (retry) ShowErrorText(0, "Incorrect password?");
        retry = true;
        if (!AskArchivePassword()) {
          reader.close(&info);
          return ReadResult::Cancelled;
        }
        continue;
      }
    }
    bool askFirst = (info.flags & ARCOPEN_PASSWORD) != 0;
    for (;;) {
      if (askFirst) {
        info.flags &= ~ARCOPEN_PASSWORD;
        if (!AskArchivePassword()) {
          reader.close(&info);
          return ReadResult::Cancelled;
        }
      }
      SetBusy(1);
      ARCSCRATCH scratch{};
      DWORD count = 0;
      int result = 0;
      for (DWORD i = 0; !info.itemCount || i < info.itemCount; ++i) {
        ARCITEM item;
        result = reader.next(&item, &scratch, i);
        if (result != 0) break;
        if (item.name == u"/") continue;
        // An ordinal counts from 1: the reader's own index of the item (the engine's, for its
        // reader) plus one.
        item.index = i + 1;
        ++count;
        if ((item.attributes & ARC_ATTR_FOLDER) || item.name.find_first_of(u"\\/") != Text::npos) *hasPaths = true;
        list.add(item);
      }
      SetBusy(0);
      if (count == 0 && result != 0 && (info.flags & ARCOPEN_PASSWORD)) {
        ShowErrorText(0, "Incorrect password?");
        askFirst = true;
        continue;
      }
      reader.close(&info);
      return ReadResult::Read;
    }
  }
}

// The order of entries with folder parts: leading separators dropped from their names, sorted by
// name without regard to case (ASCII letters folded), equal names in reading order.
std::vector<DWORD> sortByName(ArcEntryList& entries) {
  std::vector<DWORD> order(entries.size());
  for (DWORD i = 0; i < order.size(); ++i) {
    ArcEntry& e = entries[i];
    for (const WCHAR* name = entries.name(e); e.nameLength && (*name == u'\\' || *name == u'/'); ++name)
      ++e.nameOffset, --e.nameLength;
    order[i] = i;
  }
  auto fold = [](WCHAR c) { return c >= u'A' && c <= u'Z' ? WCHAR(c + (u'a' - u'A')) : c; };
  std::stable_sort(order.begin(), order.end(), [&](DWORD x, DWORD y) {
    const ArcEntry &a = entries[x], &b = entries[y];
    const WCHAR *p = entries.name(a), *pEnd = p + a.nameLength, *q = entries.name(b), *qEnd = q + b.nameLength;
    for (;;) {
      // Equal units are equal folded: only a difference needs folding.
      const size_t n = std::min(pEnd - p, qEnd - q);
      const auto [mp, mq] = std::mismatch(p, p + n, q);
      if (mp == p + n) return mq != qEnd;
      const WCHAR fp = fold(*mp), fq = fold(*mq);
      if (fp != fq) return fp < fq;
      p = mp + 1;
      q = mq + 1;
    }
  });
  return order;
}

// Everything of the panes and the model the window changes, taken before and put back after:
// the view, the screen's state and, of the pane it opens over, the pane's records; the other
// pane keeps what the window leaves in it but its autoview.
struct SavedState {
  VIEWSTATE view;
  ScreenStateScope screen;  // set aside as the record is made
  UISTATE ui;
  UIPANE uiPane;
  int otherAutoview;
  PANEINFO paneInfo;
  PANESORT sort;  // copied back to its own element only (pActive points into it)
  TREELOOP tree;
  FILELOOP file;  // the file window the archive was opened from runs on after it
  SUBDIRINFO* fileWindow;

  void take() {
    view = gView;
    ui = gUi;
    uiPane = gaUiPane[ui.pane];
    otherAutoview = gaUiPane[ui.pane ^ 1].autoview;
    paneInfo = gaPane[ui.pane];
    sort = gaSort[ui.pane];
    tree = gTree;
    file = gFile;
    fileWindow = psiFileWindow;
  }
  void put() {
    RestoreView(view);
    screen.giveBack();
    uiSetState(ui);
    uiSetPaneState(ui.pane, uiPane);
    uiSetAutoview(ui.pane ^ 1, otherAutoview);
    RestorePane(ui.pane, paneInfo);
    RestorePaneSort(ui.pane, sort);
    gTree = tree;
    gFile = file;
    psiFileWindow = fileWindow;
  }
};

// The archive volume being built: its folders by path, each with the files it will hold. The
// paths are views of the entries' names, which outlive the builder.
class VolumeBuilder {
 public:
  using Path = std::u16string_view;
  VolumeBuilder(DISKINFO* volume, WORD pane) : volume_(volume), pane_(pane) {}

  // An entry that names a folder: the folder attribute, or a name ending in a separator (which
  // some listings give folders); its folder part is its whole name without that separator.
  static bool isFolder(const ArcEntry& item, Path name) {
    return (item.attributes & ARC_ATTR_FOLDER) || name.empty() || name.back() == u'\\';
  }
  static Path folderName(Path name) {
    while (!name.empty() && name.back() == u'\\') name.remove_suffix(1);
    return name;
  }

  // The first pass: every folder made (a folder entry's own too), the files of each counted.
  void count(const ArcEntry& item, Path name) {
    if (isFolder(item, name)) {
      folder(folderName(name));
      return;
    }
    ++folderOfFile(name).slots;
  }
  // The second pass: each file entry becomes the next FILEINFO of its folder.
  // The name ends with a terminator.
  void add(const ArcEntry& item, Path name) {
    if (isFolder(item, name)) return;
    Folder& f = folderOfFile(name);
    SUBDIRINFO* dir = f.node;
    if (!dir->pFiles) dir->pFiles = NewFileArray(f.slots);
    FILEINFO* e = &dir->pFiles[f.used++];
    SetFileParent(e, dir);
    const size_t slash = name.rfind(u'\\');
    SetEntryName(name.data() + (slash == Path::npos ? 0 : slash + 1), e);
    e->dwOrdinal = item.index;
    e->qwSize = item.size;
    e->wAttrib = WORD(item.attributes & 0xFFFF);
    if (item.attributes & ARC_ATTR_ENCRYPTED) MarkArchiveEncrypted();
    PACKEDDATE date = item.date + (1900u << 9);
    if (DateDay(date) == 0) date = PackDate(DateYear(date), 1, 1);
    e->stWritten = PACKEDSTAMP{date, item.time & ~DWORD(0x7FFF)};
    e->abPaneFlags[pane_] = PF_MATCH;
    dir->nFiles++;
    dir->qwBytes += e->qwSize;
    dir->anMatchFiles[pane_]++;
    dir->aqwMatchBytes[pane_] += e->qwSize;
    volume_->nFiles++;
    volume_->qwBytes += e->qwSize;
    volume_->anMatchFiles[pane_]++;
    volume_->aqwMatchBytes[pane_] += e->qwSize;
  }
  // Every folder gets a file array (with its terminator) and its files sorted.
  void finish() {
    for (auto& [path, f] : folders_) {
      if (!f.node->pFiles) f.node->pFiles = NewFileArray(0);
      SortDirFiles(f.node);
    }
  }

 private:
  struct Folder {
    SUBDIRINFO* node = nullptr;
    size_t slots = 0;
    size_t used = 0;
  };

  static Path parentOf(Path path) {
    const size_t slash = path.rfind(u'\\');
    return slash == Path::npos ? Path() : path.substr(0, slash);
  }

  // The folder a file entry goes into; files of one folder mostly come one after another.
  Folder& folderOfFile(Path name) {
    const Path path = parentOf(name);
    if (!last_ || path != lastPath_) {
      last_ = &folder(path);
      lastPath_ = path;
    }
    return *last_;
  }

  // The folder of a path ("" the root), made with its missing ancestors.
  Folder& folder(Path path) {
    if (auto it = folders_.find(path); it != folders_.end()) return it->second;
    if (path.empty()) return folders_[path] = Folder{volume_->psiRoot, 0, 0};
    SUBDIRINFO* parent = folder(parentOf(path)).node;
    SUBDIRINFO* node = NewDirNode(path);
    node->wLevel = WORD(parent->wLevel + 1);
    node->psiParent = parent;
    node->pdi = volume_;
    node->fSubdirsLogged = 1;
    node->fShown = 1;
    node->bFilesRead = FILES_READ;
    node->wNameWidth = WORD(std::max<size_t>(path.size() + 1, 14));
    node->psiNext = parent->psiChild;
    parent->psiChild = node;
    parent->nSubdirs++;
    volume_->nDirs++;
    volume_->nNodes++;
    return folders_[path] = Folder{node, 0, 0};
  }

  DISKINFO* volume_;
  WORD pane_;
  std::unordered_map<Path, Folder> folders_;
  Folder* last_ = nullptr;  // folders_ keeps its elements in place
  Path lastPath_;
};

}  // namespace archivewindow


int BuildArchiveWindow(const WCHAR* listPath, LONG index) {
  using namespace archivewindow;
  // Step 1: the volume and its root; the entry's name for the panel.
  auto volume = std::make_unique<DISKINFO>();
  *volume = DISKINFO{};
  volume->cDrive = '$';
  const WCHAR* shownPath = gOpenArchive.szPath;
  WCHAR entryPath[QDR_MAX_PATH + 2] = u"";
  if (gszArchiveWorkPath[0] && gView.list && index >= 0 && index < gView.count &&
      GetEntryPath(entryPath, gView.list->apEntries[index]))
    shownPath = entryPath;
  const size_t shownLength = std::min<size_t>(std::char_traits<char16_t>::length(shownPath), 255);
  std::copy_n(shownPath, shownLength, volume->szRemoteName);
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (qioGetFileAttributesExW(gOpenArchive.szPath, GetFileExInfoStandard, &data))
    volume->qwFree = (QWORD(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  WCHAR panelName[64] = u"";
  if (gView.list && index >= 0 && index < gView.count) FitNameExt(panelName, int(index));
  BeginArchiveRead(panelName);
  ClearArchivePassword();

  // Steps 2 to 4: the entries.
  ARCOPENINFO info;
  const ARCREADER* reader = chooseReader(info);
  ArcEntryList list;
  bool hasPaths = false;
  if (reader) {
    const ReadResult r = readEntries(*reader, info, list, &hasPaths);
    if (r == ReadResult::NotOpened) return 0;
    if (r == ReadResult::Cancelled) return 1;
    SetArchiveEngineOrdinals(reader == &kEngineReader);
  } else {
    ARCITEM* first = nullptr;
    int paths = 0;
    ParseArchiverListing(gOpenArchive.pArchiver, listPath, &first, &paths);
    hasPaths = paths != 0;
    for (const ARCITEM* i = first; i; i = i->next) list.add(*i);
    FreeArcItems(first);
  }
  // The list parser ends its list with an empty entry.
  bool any = false;
  for (size_t i = 0; i < list.size() && !any; ++i) any = list[i].nameLength != 0;
  if (!any) return 1;
  SetArchiveHasPaths(hasPaths);
  std::vector<DWORD> order;
  if (hasPaths) {
    order = sortByName(list);
  } else {
    order.resize(list.size());
    for (DWORD i = 0; i < order.size(); ++i) order[i] = i;
  }

  // Step 6: what the window changes.
  SavedState saved;
  saved.take();
  // Where the window was opened from, for the destination prompts inside it (an archive opened
  // inside another gives the outer one's back afterwards).
  struct Origin {
    DISKINFO* pdi = gpdiArchiveOrigin;
    SUBDIRINFO* psi = gpsiArchiveOrigin;
    ~Origin() {
      gpdiArchiveOrigin = pdi;
      gpsiArchiveOrigin = psi;
    }
  } origin;
  gpdiArchiveOrigin = saved.view.pdi;
  gpsiArchiveOrigin = saved.view.psi;
  const bool autoview = gaUiPane[gUi.pane].autoview != 0;
  if (autoview) uiSetCurrentPane(0);
  SetArchiveWindowOpen(1);

  // Step 7: the volume.
  SUBDIRINFO* root = NewDirNode(u"\\");
  root->psiParent = root;
  root->pdi = volume.get();
  root->fSubdirsLogged = root->fShown = 1;
  root->bFilesRead = FILES_READ;
  root->wNameWidth = WORD(std::max<size_t>(shownLength + 3, 14));
  volume->psiRoot = root;
  volume->nNodes = 1;
  SetCurrentDisk(volume.get());
  SetBusy(1);
  if (hasPaths)
    for (size_t i = 0; i < list.size(); ++i) {
      ArcEntry& e = list[i];
      WCHAR* const name = list.name(e);
      WCHAR* const end = name + e.nameLength;
      if (std::find(name, end, u'\\') != end) MarkArchiveBackslashPaths();
      std::replace(name, end, u'/', u'\\');
    }
  VolumeBuilder builder(volume.get(), gUi.pane);
  for (DWORD i : order)
    if (list[i].nameLength) builder.count(list[i], list.nameView(list[i]));
  for (DWORD i : order)
    if (list[i].nameLength) builder.add(list[i], list.nameView(list[i]));
  builder.finish();
  list.clear();
  std::vector<DWORD>().swap(order);
  if (root->psiChild) root->psiChild = SortSiblings(root->psiChild, nullptr);

  // Step 8: the window.
  uiSetViewMode(gUi.pane, VIEW_ARCHIVE);
  uiSetAutoview(gUi.pane, 0);
  uiSetTaggedOnly(gUi.pane, FALSE);
  uiSetFileDisplay(1);
  SetPaneCursor(gUi.pane, 0, gaPane[gUi.pane].nFirstShown);
  if (autoview) uiSetSplit(0);
  LayoutFileWindow(-1);
  DrawStatsPanels(1);
  SetCurrentDir(root);
  SetBusy(0);

  // Step 9: the tree window of the archive, or its one file window.
  if (root->psiChild) {
    SetViewList(nullptr, 0);
    uiSetScreenState(SCREEN_ARCHIVE_TREE);
    ShowKeyBar(0, 1);
    gTree = TREELOOP{};
    showtree();
    PaintTreeLines(0);
    (void)ArchiveTreeWindowLoop();
  } else {
    SetViewList(nullptr, 0);  // the pane's own list is kept for its return
    psiFileWindow = root;
    BuildDirFileList(FALSE);
    uiSetScreenState(SCREEN_ARCHIVE_FILES);
    ShowKeyBar(0, 1);
    DrawPathLine(u"\\");
    KEYCODE r = FileWindowLoop(1);
    while (r == 1) r = FileWindowLoop(0);
    FreeFileList();
  }

  // Step 10: teardown.
  FreeVolumeTree(volume.get());
  SetArchiveWindowOpen(0);
  ClearArchivePassword();  // the password is the window's: it is not kept in memory after it
  saved.put();
  LayoutFileWindow(-1);
  if (hasPaths) showtree();
  return 1;
}
