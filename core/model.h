// The in-memory model of everything logged: one DISKINFO per logged disk, one SUBDIRINFO per
// logged directory, one FILEINFO per file, and the PANEINFO records of the two panes, with the
// services that turn an entry into a display name or a path and give an entry a new name.
//
// Invariants:
// - Records are zero-filled when created (file entries read from disk have every field written)
//   and are created, changed and freed by the main thread only, through the storage calls below
//   (one exception: the read-ahead's workers build file arrays with FileArrayBuilder, and free
//   those the main thread does not take, before the main thread links them into the model). A
//   failed allocation of a record ends the program through the out-of-memory report.
// - FILEINFO and SUBDIRINFO begin with the same fields (ENTRYHEAD), so file lists, tagging,
//   filters, colours and the path services take either kind; an entry with the directory
//   attribute (0x10) is a SUBDIRINFO.
// - A directory's files are one block of n + 1 FILEINFO; the last one is the terminator (its
//   inline name begins with 0). A deleted file keeps its slot, marked by DELETED_MARK in the
//   twelfth inline character, until the directory is read again.
// - Nodes are threaded in pre-order: psiChild is the first child, psiNext the next sibling or,
//   for a last child, the node after its parent's subtree; the root's psiParent is itself.
// - Ordinals are 32-bit, so every entry of a directory of any size stays identifiable; stored
//   formats keep their own field widths when they write them.
// - Counts and byte totals are kept incrementally: whoever sets or clears PF_MATCH or PF_TAGGED,
//   reads or drops an array, or inserts or marks an entry adjusts the directory's and the
//   volume's figures in the same step.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <source_location>
#include <string_view>

#include "core/slottable.h"
#include "ui/keys.h"
#include "fs/packdate.h"
#include "ui/screen.h"
#include "platform/wintypes.h"

struct DISKINFO;
struct SUBDIRINFO;
struct FILEINFO;

// Paths hold at most this many characters (without the terminator).
constexpr size_t MAX_PATH_CHARS = 1024;
// A name holds at most this many characters (without the terminator): a host name is at most 255
// bytes, each of which becomes at most one character.
constexpr size_t MAX_NAME_CHARS = 255;

// Per-pane flag bits (abPaneFlags).
constexpr BYTE PF_TAGGED = 0x01;
constexpr BYTE PF_MATCH = 0x02;
constexpr BYTE PF_NOTDONE = 0x04;
constexpr BYTE PF_KEEP = 0x08;
constexpr BYTE PF_TAGBITS = PF_TAGGED | PF_NOTDONE;  // an entry counts as tagged when one is set

// Node change bits (bChangeBits).
constexpr BYTE NC_CHANGED = 0x01;   // changed on disk since read
constexpr BYTE NC_CREATED = 0x02;   // created by the program
constexpr BYTE NC_RESORT = 0x04;    // its files must be sorted again
constexpr BYTE NC_DELETED = 0x10;   // its array holds deleted entries

// bFilesRead.
constexpr BYTE FILES_NOT_READ = 0;
constexpr BYTE FILES_READ = 1;
constexpr BYTE FILES_REFUSED = 5;

// A deleted file: the first eleven inline characters are U+FFFF and the twelfth is ':'.
constexpr WCHAR DELETED_MARK = u':';
// The characters the inline name field holds (see SetEntryName).
constexpr size_t kInlineNameChars = 12;
constexpr size_t DELETED_MARK_INDEX = 11;

// The fields FILEINFO and SUBDIRINFO share, in this order. They are ordered so that the record
// holds no padding: a file record is made by the million.
struct ENTRYHEAD {
  union {
    DWORD dwOrdinal;  // FILEINFO: number within its directory's array, from 1
    WORD wLevel;      // SUBDIRINFO: depth below the root (root 0)
  };
  // Windows attributes; FILE_ATTRIBUTE_NORMAL is stored as 0. Only the low word is kept: the
  // program sets and tests no attribute above it.
  WORD wAttrib;
  BYTE abPaneFlags[2];
  // FILEINFO: the reference to its long name (see EntryLongName), 0 when the inline name holds it
  // whole. SUBDIRINFO: unused (0).
  DWORD dwLongName;
  union {
    DWORD dwParentNode;  // FILEINFO: the number of its directory's node (FileParent), 0 for none
    DWORD dwNodeNumber;  // SUBDIRINFO: the number its files name it by, 0 while it has none
  };
  union {
    QWORD qwSize;   // FILEINFO: file size
    QWORD qwBytes;  // SUBDIRINFO: bytes of the files in its array
  };
  PACKEDSTAMP stCreated;
  PACKEDSTAMP stWritten;
  PACKEDSTAMP stAccessed;

  bool isDirectory() const { return (wAttrib & 0x10) != 0; }
};
static_assert(sizeof(ENTRYHEAD) == 48);

struct FILEINFO : ENTRYHEAD {
  // The inline display name (see SetEntryName), padded with 0 when shorter than the field; a name
  // that fills it has no terminator (InlineName reads it either way).
  WCHAR szShortName[kInlineNameChars];

  FILEINFO() = default;
  // A record is not copied as bytes: its long name reference may be relative to where it lies
  // (MoveEntryRecord).
  FILEINFO(const FILEINFO&) = delete;
  FILEINFO& operator=(const FILEINFO&) = delete;
};
static_assert(sizeof(FILEINFO) == 72);

struct SUBDIRINFO : ENTRYHEAD {
  SUBDIRINFO* psiParent;  // the parent (the root: itself)
  WCHAR* pszFullName;  // owned: "X:\" for the root, then the components joined by backslashes
  WCHAR* pszName;      // the last component inside pszFullName
  LONG nSubdirs;
  LONG nFiles;  // live entries in pFiles
  LONG anMatchFiles[2];
  QWORD aqwMatchBytes[2];
  LONG anTagFiles[2];
  QWORD aqwTagBytes[2];
  LONG anFileCursor[2];  // ordinal of the cursor entry when the directory was last left
  LONG anFileFirstShown[2];
  LONG anSubCursor[2];
  LONG anSubFirstShown[2];
  WORD awFileColumn[2];
  WORD awSubColumn[2];
  WORD wNameWidth;
  BYTE fSubdirsLogged;
  BYTE fShown;
  BYTE bFilesRead;
  BYTE bChangeBits;
  BYTE fBranchReleased;
  DISKINFO* pdi;
  SUBDIRINFO* psiNext;
  SUBDIRINFO* psiChild;
  FILEINFO* pFiles;  // owned array with its terminator, null when the files are not read
  // The folder the listing found under this name (its device and inode; for a link the link
  // itself), both 0 when not known: a command that changes what lies below the directory checks
  // that the name still leads to this folder.
  QWORD qwDevice;
  QWORD qwInode;
};
static_assert(sizeof(SUBDIRINFO) == 224);

// ---- Node numbers ----
// A file names its directory by a 32-bit number, not a pointer, to keep the record small. Every
// node NewDirNode makes has a number until FreeDirNode frees it; a node made elsewhere (on the
// stack, inside another record) gets one from SetFileParent and gives it back through a
// NodeNumberScope. Numbers are given and taken back by the main thread only, and one taken back
// is given again, so the table stays as large as the live nodes. Any thread may look a number up
// while the main thread gives others: the table is chunks that never move, reached through a fixed
// directory whose entries are published with release and read with acquire.
using NodeNumbers = SlotTable<SUBDIRINFO*, size_t(1) << 16>;  // room for 2^28 nodes
// Number n is slot n - 1: 0 names no node.
extern NodeNumbers gNodeNumbers;

// The node a number names; null for 0.
inline SUBDIRINFO* NodeOfNumber(DWORD number) { return number ? gNodeNumbers.at(number - 1) : nullptr; }
// Gives a node that has none a number (main thread only) and returns it.
DWORD NumberDirNode(SUBDIRINFO* node);

// The directory a file belongs to, or null.
inline SUBDIRINFO* FileParent(const FILEINFO* file) { return NodeOfNumber(file->dwParentNode); }
// Makes `node` (null: none) the file's directory. Any thread may name a node that has a number;
// one without is numbered here, which only the main thread may do.
inline void SetFileParent(FILEINFO* file, SUBDIRINFO* node) {
  file->dwParentNode = !node ? 0 : node->dwNodeNumber ? node->dwNodeNumber : NumberDirNode(node);
}
// The parent of either kind of entry: a node's parent, a file's directory.
inline SUBDIRINFO* EntryParent(const ENTRYHEAD* entry) {
  return entry->isDirectory() ? static_cast<const SUBDIRINFO*>(entry)->psiParent
                              : FileParent(static_cast<const FILEINFO*>(entry));
}

// Takes back, when the scope ends, the number a node not made by NewDirNode was given while the
// scope lived (main thread only), so that no number outlives its node.
class NodeNumberScope {
 public:
  explicit NodeNumberScope(SUBDIRINFO& node) : node_(node) {}
  ~NodeNumberScope();
  NodeNumberScope(const NodeNumberScope&) = delete;
  NodeNumberScope& operator=(const NodeNumberScope&) = delete;

 private:
  SUBDIRINFO& node_;
};

// One logged disk. The first 7,124 bytes are written raw into saved volume files, so that prefix
// is a file format: its offsets are checked below and its gaps are zero.
struct DISKINFO {
  BYTE cDrive;  // upper-case letter; '$' for a volume without one (an archive window)
  BYTE abPad1[3];
  DWORD dwFsFlags;
  DWORD dwSerial;
  char szLabel[256];  // OEM
  char szFsName[14];
  WCHAR szRemoteName[256];
  BYTE bDriveType;
  BYTE abPad2[5];
  QWORD qwCapacity;
  QWORD qwFree;
  QWORD qwUsed;
  WORD wClusterSize;
  WORD wBytesPerSector;
  DWORD adwSpare[2];
  WORD wSectorsPerCluster;
  BYTE abPad3[2];
  LONGLONG qwSlack;     // -1 while unknown
  LONGLONG qwOverhead;  // -1 while unknown
  LONG nDirs;
  LONG nFiles;
  QWORD qwBytes;
  LONG anMatchFiles[2];
  QWORD aqwMatchBytes[2];
  LONG anTagFiles[2];
  QWORD aqwTagBytes[2];
  LONG Offset[2];
  WORD yBar[2];
  WCHAR szSavedPathname[2][PATH_BUFFER_CHARS];
  BYTE bChanged;
  BYTE abPad4[3];
  LONG anViewKey[2];
  LONG anViewCursor[2];
  LONG anViewFirstShown[2];
  WCHAR szBrowsePath[QDR_MAX_PATH + 2];
  LONG nBrowseOffset;
  WORD wBrowseBar;
  BYTE abPad5[2];
  LONG nNodes;
  // Not stored.
  SUBDIRINFO* psiRoot;
  DISKINFO* pdiPrev;
  DISKINFO* pdiNext;
};
constexpr size_t DISKINFO_STORED_BYTES = 7124;
static_assert(offsetof(DISKINFO, dwFsFlags) == 4 && offsetof(DISKINFO, dwSerial) == 8);
static_assert(offsetof(DISKINFO, szLabel) == 12 && offsetof(DISKINFO, szFsName) == 268);
static_assert(offsetof(DISKINFO, szRemoteName) == 282 && offsetof(DISKINFO, bDriveType) == 794);
static_assert(offsetof(DISKINFO, qwCapacity) == 800 && offsetof(DISKINFO, qwFree) == 808);
static_assert(offsetof(DISKINFO, qwUsed) == 816 && offsetof(DISKINFO, wClusterSize) == 824);
static_assert(offsetof(DISKINFO, wBytesPerSector) == 826 && offsetof(DISKINFO, adwSpare) == 828);
static_assert(offsetof(DISKINFO, wSectorsPerCluster) == 836 && offsetof(DISKINFO, qwSlack) == 840);
static_assert(offsetof(DISKINFO, qwOverhead) == 848 && offsetof(DISKINFO, nDirs) == 856);
static_assert(offsetof(DISKINFO, nFiles) == 860 && offsetof(DISKINFO, qwBytes) == 864);
static_assert(offsetof(DISKINFO, anMatchFiles) == 872 && offsetof(DISKINFO, aqwMatchBytes) == 880);
static_assert(offsetof(DISKINFO, anTagFiles) == 896 && offsetof(DISKINFO, aqwTagBytes) == 904);
static_assert(offsetof(DISKINFO, Offset) == 920 && offsetof(DISKINFO, yBar) == 928);
static_assert(offsetof(DISKINFO, szSavedPathname) == 932 && offsetof(DISKINFO, bChanged) == 5032);
static_assert(offsetof(DISKINFO, anViewKey) == 5036 && offsetof(DISKINFO, anViewCursor) == 5044);
static_assert(offsetof(DISKINFO, anViewFirstShown) == 5052 && offsetof(DISKINFO, szBrowsePath) == 5060);
static_assert(offsetof(DISKINFO, nBrowseOffset) == 7112 && offsetof(DISKINFO, wBrowseBar) == 7116);
static_assert(offsetof(DISKINFO, nNodes) == 7120 && offsetof(DISKINFO, psiRoot) >= DISKINFO_STORED_BYTES);

// The state of one pane (never stored; the order of fields is free).
struct PANEINFO {
  LONG nCursor;
  LONG nFirstShown;
  LONG xLeft, yTop, xText, nColumns, nPerPage, nColumnPitch, nColumnWidth, nNameWidth;
  BYTE bWindowAttr;
  LONG fWindowSuspended;
  DISKINFO* pdiShown;
  SUBDIRINFO* psiShown;
  WCHAR szPath[2050];
  LONG nLiveTreeOffset;
  LONG wLiveTreeBar;
  LONG fTreeVisible;
  LONG fInFileWindow;
  LONG fArraysSortedOther;
  WCHAR szDirSearchName[41];
  WCHAR szDirSearchExt[41];
  BYTE bDirSearchNameLen;
  BYTE bDirSearchExtLen;
  BYTE fDirSearchInExt;
  WCHAR szDirSearchText[48];
  WCHAR szFileSearchName[21];
  WCHAR szFileSearchExt[21];
  BYTE bFileSearchNameLen;
  BYTE bFileSearchExtLen;
  BYTE fFileSearchInExt;
  WCHAR szFileSearchText[40];
  LONG nAutoviewPending;
  WORD wCursorCol;
  WORD wCursorRow;
  ENTRYHEAD* pCursorEntry;  // the entry under the file cursor, or null
};

// View modes (UIPANE::viewMode).
constexpr WORD VIEW_DIRECTORY = 1;
constexpr WORD VIEW_ARCHIVE = 2;
constexpr WORD VIEW_BRANCH = 3;
constexpr WORD VIEW_SHOWALL = 4;
constexpr WORD VIEW_GLOBAL = 5;
static_assert(UIPANE{}.viewMode == VIEW_DIRECTORY, "a pane starts in the directory view");

struct FILELIST;

// The current view of the model: the volume and directory the current pane shows and the file
// list built for it (core/filelist.h), with its figures. Saving and restoring a pane's view is
// copying this record; `gView = {}` is the state at start.
struct VIEWSTATE {
  DISKINFO* pdi = nullptr;
  SUBDIRINFO* psi = nullptr;
  FILELIST* list = nullptr;  // null when the view is empty
  LONG count = 0;            // entries of the file list; 0 when there is none
  LONG files = 0;            // files of the directory shown
  LONG matching = 0;         // of them, those matching the file specification
  LONG tagged = 0;           // entries of the list tagged in the current pane
};
extern VIEWSTATE gView;
// The current directory's full path, null when no directory is shown.
[[nodiscard]] const WCHAR* CurrentDirPath();
// Whether the view has a file list.
[[nodiscard]] bool ViewHasFileList();

// ---- Changing the current view (core/currentview.cpp): the only writers of gView ----
// The volume and the directory the current pane shows, together or one of them.
void SetCurrentPlace(DISKINFO* disk, SUBDIRINFO* dir);
void SetCurrentDisk(DISKINFO* disk);
void SetCurrentDir(SUBDIRINFO* dir);
// The file list the view shows and its entries (null and 0 when the view has none).
void SetViewList(FILELIST* list, LONG count);
// The files, matching files and tagged entries of what the view shows, set or added to.
void SetViewFigures(LONG files, LONG matching, LONG tagged);
void AddViewFigures(LONG files, LONG matching, LONG tagged);
// What the current volume remembers for a pane: its tree offset and bar row, and the key that
// reopens the pane's window on it (0: none).
void SetVolumeTreePlace(WORD pane, LONG offset, WORD bar);
void SetVolumeViewKey(WORD pane, LONG key);
// What the current volume remembers for a pane's file window: its cursor and first index shown.
void SetVolumeViewCursor(WORD pane, LONG cursor, LONG firstShown);
// The tree path the current volume remembers for a pane (cut to the path limit as CopyPathLimited).
void SetVolumeSavedPath(WORD pane, const WCHAR* path);
// Where the current volume's tree browse box was left: its directory's path, offset and bar row.
void SetVolumeBrowsePlace(const WCHAR* path, LONG offset, WORD bar);
// The current volume's free bytes, as last read.
void SetCurrentDiskFree(QWORD bytes);
// The current volume's label (OEM), cut to the characters its field holds.
void SetCurrentDiskLabel(const char* label);
// The directories below the root that the current volume's tree shows.
void SetCurrentDiskShownDirs(LONG dirs);
// The current volume marked as holding directories to refresh (RefreshMarkedDirs looks at it).
void MarkCurrentDiskChanged();
// The cursor and first index shown the current directory keeps for a pane's file window.
void SetCurrentDirCursor(WORD pane, LONG cursor, LONG firstShown);
// The current directory's change bits (NC_CHANGED, ...) cleared: nothing is pending for it.
void ClearCurrentDirChanges();
// One entry tagged (+1) or untagged (-1) in the view: an untag leaves a count of 0 as it is.
void CountViewTag(LONG step);
// The current list's tag figures for a pane (tagged entries, tagged files, their bytes), set or
// added to (bytes wrap as unsigned sums do).
void SetListTagFigures(WORD pane, LONG entries, LONG files, QWORD bytes);
void AddListTagFigures(WORD pane, LONG entries, LONG files, LONGLONG bytes);
// The bytes of the current list's entries that match the file specification in a pane.
void SetListMatchBytes(WORD pane, QWORD bytes);
// Pane flag bits (PF_NOTDONE, PF_KEEP, ...) of the current list's entry at `index`, set (on) or cleared.
void MarkViewEntry(LONG index, WORD pane, BYTE flags, bool on);
// The whole view given back (a saved copy; {} is the state at start).
void RestoreView(const VIEWSTATE& view);

// The pane state the screen and the key readers read is declared with them: gUi and gaUiPane
// (ui/screen.h), gfPanesSwapped and gafDirEntries (ui/keys.h, ui/screen.h).
// 0 and 1 are the two panes; 2 and 3 the speed-search states of the tree browse dialog.
extern PANEINFO gaPane[4];

// ---- Changing a pane's state (core/currentview.cpp): the only writers of gaPane ----
// The pane's file cursor: its list index and the first index shown.
void SetPaneCursor(WORD pane, LONG cursor, LONG firstShown);
// The entry under the pane's file cursor and its screen cell.
void SetPaneCursorEntry(WORD pane, ENTRYHEAD* entry);
void SetPaneCursorCell(WORD pane, WORD row, WORD column);
// Where the pane's file window lies and how its columns are cut, taken from `from`.
void SetPaneLayout(WORD pane, const PANEINFO& from);
// The speed-search patterns and text of the pane's tree (dirs) or files, taken from `from`.
void SetPaneSearch(WORD pane, bool dirs, const PANEINFO& from);
// The volume and directory the pane shows (null: none), and the path it keeps for them (the
// characters that fit, the rest of the field cleared).
void SetPaneShown(WORD pane, DISKINFO* disk, SUBDIRINFO* dir);
void SetPanePath(WORD pane, const WCHAR* path);
// The pane's tree offset and bar row while its file window is open.
void SetPaneTreeLine(WORD pane, LONG offset, LONG bar);
// One of the pane's marks, each a number or a flag.
enum class PaneMark {
  FileWindow,       // its file window is open
  Suspended,        // its file window waits behind the other pane's
  TreeVisible,      // the tree shows above its file window
  SortedOther,      // the arrays were last sorted for the other pane
  AutoviewPending,  // the key the autoview still has to act on
  WindowAttr,       // the colour its window is drawn in
};
void MarkPane(WORD pane, PaneMark mark, LONG value);
// The whole record given (a pane copied to the other, a saved pane given back, {} the start).
void RestorePane(WORD pane, const PANEINFO& record);

// The ring of logged volumes in drive-letter order.
extern DISKINFO* gpdiFirst;
extern DISKINFO* gpdiLast;
// The volumes in the ring; the key bars ask for it through LoggedVolumes() (ui/hooks.h).
extern WORD gnDisks;

// The node after n in pre-order within the branch of top (top included as the first), or null
// when the branch ends. Walking a whole volume: from its root with top = the root.
inline SUBDIRINFO* NextInBranch(const SUBDIRINFO* n, const SUBDIRINFO* top) {
  SUBDIRINFO* next = n->psiChild ? n->psiChild : n->psiNext;
  return (next && next->wLevel > top->wLevel) ? next : nullptr;
}

// Heap blocks for the model's other tables (filters, colour rules, the volume records),
// zero-filled; a failure ends the program naming the caller. Nodes, file arrays and entry names
// are never made with these: they come from the calls below.
[[nodiscard]]
void* ModelCalloc(size_t count, size_t size, std::source_location where = std::source_location::current());
[[nodiscard]]
void* ModelRealloc(void* block, size_t size, std::source_location where = std::source_location::current());
[[nodiscard]]
WCHAR* ModelStrDup(std::u16string_view text, std::source_location where = std::source_location::current());

// ---- Making, growing, renaming and freeing nodes, file arrays and names (core/store.cpp) ----
// Every node and every file array is made and freed through these calls, never with the heap
// directly: the blocks carry a header in front of the record. A failed allocation ends the
// program through the out-of-memory report. See docs/architecture.md, "Model storage".

// Where a node's or a file array's block comes from: the heap, or (ModelStorage::Bulk, for the
// many blocks a log or a volume file's load builds at once) regions of 2 MiB the building thread
// fills in order, each given back to the system when the last block in it is freed. A thread's
// first region is in ordinary pages; the regions after it, of a thread building a large tree, ask
// for large pages. The heap serves what a region cannot (a very large array; a failed mapping).
enum class ModelStorage { Heap, Bulk };

// A new zero-filled node whose full path (kept in the node's own block) and name are set.
[[nodiscard]] SUBDIRINFO* NewDirNode(std::u16string_view fullPath, ModelStorage storage = ModelStorage::Heap);
// Gives a node a new full path (and pszName): in the node's block when it fits, else a block of
// its own. The text may point into the node's old path.
void SetNodePath(SUBDIRINFO* node, std::u16string_view fullPath);
// Frees a node with its file array and its path (the caller has unlinked it).
void FreeDirNode(SUBDIRINFO* node);

// Builds the file array of a directory read from disk: one block for `slots` entries, the
// terminator and `nameUnits` characters of long names (each name's length + 1). The caller
// writes every field of each entry and names it with name(); finish() hands the array over.
// An array not finished is freed with the builder (as one block: its entries are not looked at).
// Any thread may build an array (and free it with FreeFileArray) until it is linked into the
// model.
//
// The block comes from the heap or from bulk regions (ModelStorage, above).
class FileArrayBuilder {
 public:
  FileArrayBuilder(size_t slots, size_t nameUnits, ModelStorage storage = ModelStorage::Heap);
  ~FileArrayBuilder();
  FileArrayBuilder(const FileArrayBuilder&) = delete;
  FileArrayBuilder& operator=(const FileArrayBuilder&) = delete;
  FILEINFO* entries() const { return files_; }
  // SetEntryName for an entry of this array: a long name goes into the array's block (into the
  // loose-name table when the block has no room left for it, or the entry lies outside the array).
  int name(FILEINFO* entry, std::u16string_view text);
  FILEINFO* finish();

 private:
  FILEINFO* files_;
  FILEINFO* filesEnd_;  // the terminator
  WCHAR* names_;
  WCHAR* namesEnd_;
};
// A file array of `slots` zero-filled entries and its terminator.
[[nodiscard]] FILEINFO* NewFileArray(size_t slots);
// The array with `slots` slots: the entries kept (with their long names), new ones zero-filled,
// the terminator. The old array is freed: the caller re-points every pointer into it (file-list
// slots and pane cursors). A null array gives a new one.
FILEINFO* GrowFileArray(FILEINFO* files, size_t slots);
// Frees a file array with the long names of its entries (null: nothing).
void FreeFileArray(FILEINFO* files);
// The bytes the blocks of nodes, file arrays and names hold now (as asked of the heap).
size_t ModelStoreBytes();
// The bytes of the bulk regions mapped now (their unused room included): memory the heap's own
// figures do not show.
size_t ModelBulkBytes();
// Gives back the room of the bulk region the calling thread fills that no array holds (the whole
// pages behind its last array); its next array in bulk starts a region of its own. A thread that
// goes on living after building arrays in bulk (the one that ran a log's read-ahead, which prepares
// folders too) calls it when it is done, as a thread that ends does by itself.
void LetGoOfBulkRoom();
// The slots an array was made with (0 for null); the terminator follows them.
size_t FileArrayCapacity(const FILEINFO* files);
// A count that grows with every change to the names file arrays hold: a new array, an entry of the
// tree named or renamed (one with its parent set), an entry marked deleted (reordering entries
// within an array changes no name). What
// caches the names of an array stays valid while the count stays; NoteEntryNamesChanged raises it.
uint64_t EntryNameChanges();
void NoteEntryNamesChanged();
// ---- Long names ----
// A file's long name reference (dwLongName) is 0 for none. With its low bit clear it is the signed
// distance in bytes from the record to the name, which lies in the record's own array block
// (behind the terminator): the name needs no array base, and stays right when the whole block is
// copied; a record moved within its block is re-based (MoveEntryRecord). With the low bit set it
// names a slot (the value shifted right once) of the loose-name table: a name given later, one
// that did not fit its block, the name of an entry outside any array, or text a temporary entry
// borrows (BorrowedEntryName). The table grows in chunks that never move, so any thread reads a
// name while another thread adds one; slots are taken and given back under the table's own lock,
// because the read-ahead's workers build and free arrays too.
constexpr DWORD kLooseNameBit = 1;
// The text of a loose-name slot (a reference with kLooseNameBit set).
const WCHAR* LooseEntryName(DWORD ref);
// The part of a file's name the long field keeps (see LongNameCut), or null when the inline name
// holds it whole.
inline const WCHAR* EntryLongName(const FILEINFO* entry) {
  DWORD ref = entry->dwLongName;
  if (ref & kLooseNameBit) return LooseEntryName(ref);
  return ref ? reinterpret_cast<const WCHAR*>(reinterpret_cast<const char*>(entry) + int32_t(ref)) : nullptr;
}
// Gives an entry its own copy of a long field's text, in the loose-name table, in place of the
// long name it held (the text may be a view of that name).
void SetLooseEntryName(FILEINFO* entry, std::u16string_view text);
// Drops an entry's long name (a loose one is freed and its slot given back).
void FreeEntryName(ENTRYHEAD* entry);
// The slots of the loose-name table in use now.
size_t LooseEntryNames();
// Moves a record to another place; the source is left to be overwritten or dropped. A loose name
// goes with the record as it is; a name in the record's block is re-based, so such a record moves
// only within its block. It may be parked outside the block on the way (the reference is kept
// modulo 2^32, right again once the record is back in the block); it reads no name while parked.
inline void MoveEntryRecord(FILEINFO* dst, const FILEINFO* src) {
  static_cast<ENTRYHEAD&>(*dst) = *src;
  std::copy(std::begin(src->szShortName), std::end(src->szShortName), dst->szShortName);
  if (src->dwLongName && !(src->dwLongName & kLooseNameBit))
    dst->dwLongName += DWORD(reinterpret_cast<uintptr_t>(src) - reinterpret_cast<uintptr_t>(dst));
}
// A temporary entry's long name read from text it does not own: the holder takes a loose-name
// slot for the entry and gives it back when it ends (the entry is not renamed meanwhile). Until
// point() the entry has no long name.
class BorrowedEntryName {
 public:
  explicit BorrowedEntryName(FILEINFO* entry);
  ~BorrowedEntryName();
  BorrowedEntryName(const BorrowedEntryName&) = delete;
  BorrowedEntryName& operator=(const BorrowedEntryName&) = delete;
  // The entry's long field now reads `text` (null: no long name), which outlives its use.
  void point(const WCHAR* text) { *slot_ = text; }

 private:
  FILEINFO* entry_;
  const WCHAR** slot_;
};
// Writes the inline form of a name into the entry: true when it holds the whole name (no long
// name is needed), false when it is the long name's inline form (the caller keeps the part
// LongNamePart gives in the long field).
[[nodiscard]] bool StoreInlineName(std::u16string_view name, FILEINFO* entry);
// A name kept long is stored in two parts so that no character is held twice: the inline field
// keeps its first eleven characters (then the twelfth, or the cut mark for a longer name) and the
// long field the rest. A name of at most twelve characters whose twelfth place in the inline
// field is a blank (padding, or the name's own trailing blank) is kept whole in the long field.
// EntryNameView tells the two apart by that place: a blank, or nothing in an entry made without
// an inline form, means the long field holds the whole name.
constexpr size_t kInlineKeptChars = 11;
// Where the long field's part of a long-kept name of `units` characters begins, given the name's
// twelfth character (any value for a shorter name).
constexpr size_t LongNameCut(size_t units, WCHAR twelfth) {
  return units > 12 || (units == 12 && twelfth != u' ') ? kInlineKeptChars : 0;
}
// The part of a name the long field keeps (after StoreInlineName returned false for it).
std::u16string_view LongNamePart(std::u16string_view name);
// The characters a name takes in the long field, its terminator included: 0 when it goes inline.
size_t LongNameUnits(std::u16string_view name);

// The slots of a file array before its terminator, deleted entries included (0 for none).
size_t FileArraySlots(const FILEINFO* files);
// Whether an entry lies in a directory's file array.
bool IsEntryInArray(const ENTRYHEAD* entry, const SUBDIRINFO* dir);
// Takes a directory's logged, matching and tagged figures off its volume (none below zero).
void TakeDirFiguresOffVolume(const SUBDIRINFO* dir);
// Drops a directory's file array: its figures leave the volume, the panes' cursor entries in it
// are cleared, its file figures become zero and its files count as not read.
void DropDirFiles(SUBDIRINFO* dir);

bool IsEntryDeleted(const FILEINFO* entry);
// The inline name field's text as stored: up to kInlineNameChars characters, ending at the first 0.
std::u16string_view InlineName(const FILEINFO* entry);
// Marks an entry deleted and frees its long name (the caller adjusts the counts).
void MarkEntryDeleted(FILEINFO* entry);
// Adds tagged files and bytes of a pane to a directory and its volume (negative to take them off).
void AddTagFigures(SUBDIRINFO* dir, WORD pane, LONG files, LONGLONG bytes);
inline bool IsTagged(const ENTRYHEAD* e, WORD pane) { return (e->abPaneFlags[pane] & PF_TAGBITS) != 0; }

// Room for an entry's display name when it has to be put together.
struct EntryNameBuf {
  WCHAR at[MAX_NAME_CHARS + 1];
};
// The display name of an entry: the node's name or a long name kept whole without copying, else
// put together in `scratch` (the inline name with its blanks taken out, or the inline name's
// first eleven characters followed by the rest the long field keeps). The view is always
// NUL-terminated.
std::u16string_view EntryNameView(const ENTRYHEAD* entry, EntryNameBuf& scratch);
// Writes the display name into out (at least MAX_NAME_CHARS + 1 characters) and returns its
// length.
int GetEntryDisplayName(WCHAR* out, const ENTRYHEAD* entry);
// The full path of an entry into out (at least 1025 characters): 1, or 0 with out untouched when
// the path would pass 1024 characters.
int GetEntryPath(WCHAR* out, const ENTRYHEAD* entry);
// The length of the entry's full path, without building it.
size_t GetEntryPathLength(const ENTRYHEAD* entry);
// The same path in one shared buffer, overwritten by the next call. With out, the full path is
// also copied to out and the result points at the name part inside the shared buffer. A path
// that would pass 1024 characters gives null (out untouched, ERROR_FILENAME_EXCED_RANGE).
WCHAR* GetEntryPathStatic(WCHAR* out, const ENTRYHEAD* entry);
// Stores a name in an entry: 0 when it went into the inline 8.3 form, 1 when a long name is kept.
// In directory-entries mode a directory node is renamed in its full path instead (a file entry,
// such as a new entry being built, is always named as a file).
int SetEntryName(const WCHAR* name, ENTRYHEAD* entry);
