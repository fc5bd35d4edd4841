// The information box: everything one lookup, one open and the owner query tell about an entry,
// laid out in a framed box beside the cursor, and the keys that close it or let it follow the
// cursor. Reading the facts must not change them: a last-access time that the reading moved is
// written back.
#include "commands/fileinfo.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/filelist.h"
#include "fs/packdate.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/scan.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/heap.h"
#include "platform/pathmap.h"
#include "platform/security.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/spawn.h"
#include "platform/wstr.h"
#include "search/describe.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/keybars.h"
#include "ui/keys.h"
#include "ui/screen.h"
#include "viewer/autoview.h"
#include "views/filelayout.h"

// Shows the facts about one file or tree folder in a box and returns the key that the window still
// has to act on, or 0. ShowFileInfo has gather fill a Facts, layoutRows turn it into rows, place
// choose the rectangle and draw paint it over saved screen cells. The width must be known before
// the rows are laid out, and the row count before the box is placed. The two globals outlive a
// call: the first makes the next box wide, the second asks the lister for owners that the security
// query did not give.
int gfInfoBoxWide = 0;
// Toggled by N while the box is open. Unlike the wide setting, closing the box does not reset it,
// so the choice holds for the next entry.
int gfInfoBoxNdir = 0;

namespace {

using Text = std::u16string;

// What the box shows of one entry.
struct Facts {
  // Starts zeroed, with room beyond MAX_PATH_CHARS, so the wcsncpy in gather leaves a terminated
  // string even when it copies the full count.
  WCHAR path[MAX_PATH_CHARS + 8] = {};
  bool tree = false;
  bool root = false;      // a drive root of the tree: not looked up
  bool notFound = false;  // the lookup failed
  PACKEDSTAMP created{}, written{}, accessed{};
  QWORD size = 0;
  // Tells a size of zero from one that is not known, such as that of a folder whose files have not
  // been read; the unknown one is shown blank.
  bool haveSize = false;
  DWORD attributes = 0;
  Text name, shortName;
  Text version;
  // Empty means unknown. That lets the lister be asked, and makes layoutRows end with the hint or
  // the error row instead of an owner.
  Text owner;
  // 0 leaves the Hard Links row out.
  DWORD links = 0;
  Text finalPath;
};

bool lookUp(const WCHAR* path, WIN32_FIND_DATAW* fd, DWORD* error) {
  Text prefixed = (path[0] == u'\\' && path[1] == u'\\') ? Text(path) : Text(u"\\\\?\\") + path;
  HANDLE h = qioFindFirstFileW(prefixed.c_str(), fd);
  if (h == INVALID_HANDLE_VALUE) {
    *error = GetLastError();
    return false;
  }
  (void)qioFindClose(h);
  return true;
}

// Gives DOMAIN\name, or the SID in text form when the account cannot be resolved. A failed query
// gives a text such as "(error 0001:0005)" for error 5; as that is not empty, the lister is then
// not asked.
Text ownerOf(const Facts& f) {
  PSID sid = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  const DWORD e = GetNamedSecurityInfoW(f.path, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &sid, nullptr, nullptr,
                                        nullptr, &descriptor);
  if (e) {
    char text[32];
    snprintf(text, sizeof text, "(error 0001:%04u)", unsigned(e));
    return Text(text, text + strlen(text));
  }
  WCHAR name[512], domain[512];
  DWORD cchName = 512, cchDomain = 512;
  int use = 0;
  Text owner;
  if (LookupAccountSidW(nullptr, sid, name, &cchName, domain, &cchDomain, &use)) {
    owner = Text(domain) + u"\\" + name;
  } else {
    WCHAR* text = nullptr;
    if (ConvertSidToStringSidW(sid, &text)) {
      owner = text;
      LocalFree(text);
    }
  }
  // The SID points into this descriptor, so it is freed only after both lookups have used the SID.
  LocalFree(descriptor);
  return owner;
}

// The owner as the lister program NDIR.EXE tells it: the line after its "--------" marker.
Text ownerFromLister(const Facts& f) {
  const WCHAR* program = qioLocateProgram(u"NDIR.EXE");
  if (!program) return {};
  HostPath exe, subject;
  if (pathToHost(program, exe) || pathToHost(f.path, subject)) return {};
  std::vector<std::string> argv{exe.path, subject.path};
  if (f.tree) argv.push_back("*.");
  std::string output;
  const PROCLIMITS limits{10000, 10, 0, 64 * 1024, nullptr};
  // Only a program that could not be found ends the attempt here; after any other result, whatever
  // output holds is parsed.
  if (procRunLimited(argv, limits, output) == PROCRUN_NOPROGRAM) return {};
  std::string line, last;
  bool marked = false;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    if (end == std::string::npos) end = output.size();
    // Cut to 255 characters so that the chosen line fits the wide buffer below with its
    // terminator.
    line = output.substr(at, std::min<size_t>(end - at, 255));
    at = end + 1;
    // The marker was seen on the previous pass, so line now holds the one that follows it.
    if (marked) break;
    last = line;
    if (line.rfind("--------", 0) == 0) marked = true, line.clear();
  }
  // When no marker was printed, the last line of the output is used.
  std::string chosen = marked && !line.empty() ? line : last;
  while (!chosen.empty() && (chosen.back() == '\r' || chosen.back() == ' ')) chosen.pop_back();
  WCHAR wide[256] = {};
  // Given an explicit length, the conversion writes no terminator; the zeroed buffer and the limit
  // of 255 supply it.
  MultiByteToWideChar(CP_OEMCP, 0, chosen.c_str(), int(chosen.size()), wide, 255);
  return wide;
}

// Looks the entry up; false when the box is not shown at all (the second lookup failed).
bool gather(LONG index, Facts* f) {
  // A negative index means the tree's current folder, otherwise it is a position in the file list.
  f->tree = index < 0;
  if (f->tree) {
    wcsncpy(f->path, gView.psi->pszFullName, MAX_PATH_CHARS);
    f->root = gView.psi->wLevel == 0;
  } else {
    GetEntryPathStatic(f->path, gView.list->apEntries[index]);
    // One link is assumed until the open below tells the real count, so a file that cannot be
    // opened still shows 1.
    f->links = 1;
  }
  const DISKINFO* disk = f->tree ? gView.psi->pdi : EntryParent(gView.list->apEntries[index])->pdi;
  if (f->root) {
    f->name = f->path;
    if (gView.psi->bFilesRead) f->size = gView.psi->qwBytes, f->haveSize = true;
    return true;
  }
  WIN32_FIND_DATAW first{};
  DWORD error = 0;
  if (!lookUp(f->path, &first, &error)) {
    // A missing entry is reported in the box itself; other errors get a message first. The box is
    // shown in both cases.
    if (error != ERROR_FILE_NOT_FOUND) (void)ErrorBox(f->path[0], int(error), false, nullptr);
    f->notFound = true;
    f->links = 0;
    const WCHAR* slash = wcsrchr(f->path, u'\\');
    // A path of three characters is a bare drive root such as C:\, which has no last component to
    // show.
    f->name = wcslen(f->path) == 3 ? Text(u"(root)") : Text(slash ? slash + 1 : f->path);
    return true;
  }
  qioPackFileTime(first.ftCreationTime, &f->created.dwDate, &f->created.dwTime);
  qioPackFileTime(first.ftLastWriteTime, &f->written.dwDate, &f->written.dwTime);
  qioPackFileTime(first.ftLastAccessTime, &f->accessed.dwDate, &f->accessed.dwTime);
  f->attributes = first.dwFileAttributes;
  f->name = first.cFileName;
  f->shortName = first.cAlternateFileName;
  if (f->tree) {
    // For a folder this is the byte total kept in the tree, known only once its files have been
    // read.
    if (gView.psi->bFilesRead) f->size = gView.psi->qwBytes, f->haveSize = true;
  } else {
    // Joins the two halves: high 1 and low 0 give 4294967296 bytes.
    f->size = QWORD(first.nFileSizeHigh) << 32 | first.nFileSizeLow;
    f->haveSize = true;
  }
  // Owners are queried only where the file system keeps access control lists; elsewhere the field
  // stays empty.
  if (disk && (disk->dwFsFlags & FILE_PERSISTENT_ACLS)) f->owner = ownerOf(*f);
  if (!f->tree) {
    HANDLE h = qioCreateFileW(f->path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS);
    if (h != INVALID_HANDLE_VALUE) {
      BY_HANDLE_FILE_INFORMATION info{};
      if (GetFileInformationByHandle(h, &info)) f->links = info.nNumberOfLinks;
      (void)qioCloseHandle(h);
    }
    WCHAR version[96] = {};
    const int r = GetVersionResourceText(f->path, version, nullptr);
    f->version = r == 0 ? Text(version) : Text(u"N/A");
    // A failed version lookup may still leave a text, which then replaces N/A. 56 characters fill
    // the two rows of 28 that layoutRows makes in a box 40 wide.
    if (r != 0 && version[0]) f->version = Text(version).substr(0, 56);
    // Looked up again after the open and the version read, because either may have moved the
    // last-access time that the first lookup recorded.
    WIN32_FIND_DATAW second{};
    if (!lookUp(f->path, &second, &error)) {
      if (error != ERROR_FILE_NOT_FOUND) (void)ErrorBox(f->path[0], int(error), false, nullptr);
      return false;
    }
    if (CompareFileTime(&second.ftLastAccessTime, &first.ftLastAccessTime) != 0) {
      const DWORD e = qioSetPathTime(ENTRYTIME_ACCESSED, 0, f->path,
                                     (first.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0, first.ftLastAccessTime);
      // Refusals for lack of rights, a write-protected disk or a file in use are passed over
      // silently: the box can still be shown, only the access time stays moved.
      if (e && e != ERROR_ACCESS_DENIED && e != ERROR_WRITE_PROTECT && e != ERROR_SHARING_VIOLATION)
        (void)ErrorBox(f->path[0], int(e), false, nullptr);
    }
  }
  if (f->attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    WCHAR target[QDR_MAX_PATH + 1];
    wcsncpy(target, f->path, QDR_MAX_PATH);
    target[QDR_MAX_PATH] = 0;
    // The buffer goes in holding the link's path and comes back holding the target; a target equal
    // to the path itself is not worth a row.
    if (qioGetReparseTarget(target) && _wcsicmp(target, f->path) != 0) {
      f->finalPath = target;
      // A relative target is shown from the link's folder.
      const bool absolute = (target[0] && target[1] == u':') || target[0] == u'\\';
      // For C:\a\link with the target b, the part up to and including the last backslash is kept,
      // which gives C:\a\b.
      const WCHAR* slash = wcsrchr(f->path, u'\\');
      if (!absolute && slash) f->finalPath = Text(f->path, size_t(slash - f->path + 1)) + target;
    }
  }
  return true;
}

// One row of the box: a label and a value at their offsets from the left column.
struct Row {
  std::string label;
  Text value;
  // Value columns count from the box's left border, while labels are always drawn two cells in
  // from it.
  int valueColumn = 0;
  int valueColumn2 = 0;
  Text value2;
  BYTE valueAttr = 0;  // 0: the normal colour
};

// With timeOnlyWhenSet, the time is left out when nothing remains above its low 15 bits: 32767
// gives the date alone, 32768 gives date and time.
std::string stampText(const PACKEDSTAMP& s, bool timeOnlyWhenSet) {
  std::string text = qioFormatDate(s.dwDate);
  if (!timeOnlyWhenSet || (s.dwTime >> 15) != 0) {
    char time[kQioTimeTextSize];
    text += qioFormatTimeMs(time, s.dwTime);
  }
  return text;
}

// Widens character by character without a code page, so it suits 7-bit text only.
Text ascii(const std::string& s) { return Text(s.begin(), s.end()); }

// Splits a long text over rows, with the label on the first only. 45 characters at width 30 give
// rows of 30 and 15. An empty text still gives one row with its label, and a step of at least 1
// keeps the loop moving.
void wrapped(std::vector<Row>& rows, const std::string& label, const Text& text, int column, int width,
             int firstWidth = 0) {
  size_t at = 0;
  bool first = true;
  do {
    const int w = first && firstWidth ? firstWidth : width;
    rows.push_back({first ? label : std::string(), text.substr(at, size_t(std::max(1, w))), column});
    at += size_t(std::max(1, w));
    first = false;
  } while (at < text.size());
}

// The width must be the one the box is later drawn with, since names, owners and targets are
// broken to fit it.
std::vector<Row> layoutRows(const Facts& f, int width) {
  std::vector<Row> rows;
  const bool dated = !f.notFound && !f.root;
  rows.push_back({"Created:  ", dated ? ascii(stampText(f.created, false)) : Text(), 12});
  rows.push_back({"Written:  ", dated ? ascii(stampText(f.written, false)) : Text(), 12});
  rows.push_back({"Accessed: ", dated ? ascii(stampText(f.accessed, true)) : Text(), 12});
  Text size;
  if (f.haveSize && !f.notFound) {
    char text[32];
    uiFormatNumber(text, LONGLONG(f.size), "###,###,###,###");
    std::string s(text);
    s.erase(0, s.find_first_not_of(' '));
    size = ascii(s);
  }
  rows.push_back({"Size (Bytes):", size, 17});
  Text letters;
  if (dated) {
    static const struct {
      DWORD bit;
      char16_t letter;
    } kLetters[] = {{FILE_ATTRIBUTE_READONLY, u'r'},
                    {FILE_ATTRIBUTE_ARCHIVE, u'a'},
                    {FILE_ATTRIBUTE_SYSTEM, u's'},
                    {FILE_ATTRIBUTE_HIDDEN, u'h'},
                    {FILE_ATTRIBUTE_COMPRESSED, u'c'},
                    {FILE_ATTRIBUTE_ENCRYPTED, u'e'},
                    {FILE_ATTRIBUTE_NORMAL, u'n'},
                    {FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, u'i'},
                    {FILE_ATTRIBUTE_OFFLINE, u'o'},
                    {FILE_ATTRIBUTE_REPARSE_POINT, u'j'},
                    {FILE_ATTRIBUTE_SPARSE_FILE, u'p'},
                    {FILE_ATTRIBUTE_TEMPORARY, u't'}};
    // Each attribute keeps its own position, with a dot where the bit is clear: read-only plus
    // archive shows "ra" and ten dots.
    for (auto& l : kLetters) letters += (f.attributes & l.bit) ? l.letter : u'.';
  }
  rows.push_back({"Attributes:  ", letters, 17});
  // A name over 12 characters cannot be an 8.3 name, so the row appears even when no short name
  // exists, leaving the value blank.
  if (!f.shortName.empty() || f.name.size() > 12) rows.push_back({"Short Name:   ", f.shortName, 17});
  wrapped(rows, "Name:", f.name, 8, width - 10);
  char length[24], pathLength[24];
  snprintf(length, sizeof length, "%d", int(f.name.size()));
  snprintf(pathLength, sizeof pathLength, "%d", int(wcslen(f.path)));
  rows.push_back({"Length:       w/Path:", ascii(length), 11, 25, ascii(pathLength)});
  // At width 40 the limit is 28: from column 11 such a text ends at column 38, just before the
  // border at 39.
  if (int(f.version.size()) > width - 12) {
    rows.push_back({"Version:", f.version.substr(0, 28), 11});
    rows.push_back({"", f.version.substr(28), 11});
  } else {
    rows.push_back({"Version:", f.version, 11});
  }
  if (!f.owner.empty()) wrapped(rows, "Owner:", f.owner, 9, width - 10);
  if (f.links && !f.tree) {
    char links[16];
    snprintf(links, sizeof links, "%u", unsigned(f.links));
    rows.push_back({"Hard Links:", ascii(links), 14});
  }
  if (!f.finalPath.empty()) {
    rows.push_back({"Final Pathname:", Text(), 0});
    for (size_t at = 0; at < f.finalPath.size(); at += size_t(width - 4))
      rows.push_back({"", f.finalPath.substr(at, size_t(width - 4)), 2});
  }
  if (f.owner.empty()) {
    if (f.notFound && wcslen(f.path) != 3)
      rows.push_back({"", u"Error: File not found", 2});
    else
      rows.push_back({"Navigate, or press any key to close", Text(), 0});
  }
  return rows;
}

struct Geometry {
  int left, right, top;  // the box spans columns left..right-1
  bool atTop;
};

// Chooses the rectangle from the window layout. With 80 columns, no split and no autoview, the
// right edge is 59 and the box starts at column 19, or at 14 when wide (45 columns).
Geometry place(WORD cursorRow, int rowCount) {
  const bool autoview = vwAutoviewOn();
  int width = 40, right;
  if (gUi.split && !autoview) {
    if (gfInfoBoxWide) width = int(gxSplit) - 13;
    right = gUi.pane == 1 ? int(gxSplit) : gbSplitStatsChoice == 1 ? int(gnCols) - 21 : int(gnCols);
  } else if (autoview) {
    if (gfInfoBoxWide) width = int(gnCols) - int(gaPane[gUi.pane].nColumnWidth) - 1;
    right = int(gnCols);
  } else {
    if (gfInfoBoxWide) width = int(gnCols) - 35;
    right = int(gnCols) - 21;
  }
  width = std::clamp(width, 40, int(gnCols));
  // Clamped after the width and never below it, so that the left edge cannot become negative.
  right = std::clamp(right, width, int(gnCols));
  Geometry g{};
  g.left = right - width;
  g.right = right;
  // Outside a split window the box takes the half the cursor is not in. With 25 rows the limit is
  // 10, so cursor row 10 already sends the box to the top.
  g.atTop = !gUi.split && cursorRow + 1 > (int(gnRows) - 5) / 2;
  // Leaves the bottom border on row gnRows - 4: with 25 rows and 14 rows of content, top is 6 and
  // the border falls on row 21.
  g.top = g.atTop ? 1 : int(gnRows) - (rowCount + 1) - 4;
  if (g.top < 0) g.top = 0;
  return g;
}

// The row count affects only the vertical position, so 0 will do here, before any rows exist.
int boxWidth(WORD cursorRow) { return place(cursorRow, 0).right - place(cursorRow, 0).left; }

void draw(const Geometry& g, const std::vector<Row>& rows) {
  const WORD L = WORD(g.left), R = WORD(g.right - 1);
  const WORD top = WORD(g.top);
  const WORD bottom = WORD(g.top + int(rows.size()) + 1);
  const size_t inner = size_t(std::max(0, g.right - g.left - 2));
  conPutTextW(top, L, (u"\u2554" + Text(inner, u'\u2550') + u"\u2557").c_str(), gAttrFrames);
  for (size_t i = 0; i < rows.size(); ++i) {
    const WORD y = WORD(top + 1 + i);
    conClearBox(y, L, y, R, gAttrNormal);
    conPutTextW(y, L, u"\u2551", gAttrFrames);
    conPutTextW(y, R, u"\u2551", gAttrFrames);
    const Row& r = rows[i];
    if (!r.label.empty()) conPutText(y, WORD(L + 2), r.label.c_str(), gAttrFrames);
    // Cells left before the right border; longer values are cut there so they do not overwrite it.
    const int room = int(R) - (int(L) + r.valueColumn);
    if (!r.value.empty() && room > 0)
      conPutTextWN(y, WORD(L + r.valueColumn), r.value.c_str(), std::min<int>(room, int(r.value.size())), gAttrNormal);
    if (!r.value2.empty()) conPutTextW(y, WORD(L + r.valueColumn2), r.value2.c_str(), gAttrNormal);
  }
  if (g.atTop) {
    conPutTextW(bottom, L, (u"\u255A" + Text(inner, u'\u2550') + u"\u255D").c_str(), gAttrFrames);
  } else {
    // At the bottom the box closes on the window frame's own line: that line is drawn plain
    // between the corners, so the frame's position counter does not show inside the box.
    conPutTextW(bottom, L, (u"\u255A" + Text(inner, u'\u2500') + u"\u255D").c_str(), gAttrFrames);
  }
}

// Keys that close the box and are handed to the window (it opens the box again afterwards).
bool isNavigationKey(KEYCODE k) {
  static const KEYCODE kKeys[] = {
      KEY_BACKSPACE,  KEY_TAB,        KEY_SHIFT_TAB,  u't',          u'u',          u'v',           KEY_PGUP,
      KEY_PGDN,       KEY_HOME,       KEY_END,        KEY_LEFT,      KEY_RIGHT,     KEY_UP,         KEY_DOWN,
      KEY_F3,         KEY_CTRL_PGUP,  KEY_CTRL_PGDN,  KEY_CTRL_HOME, KEY_CTRL_END,  KEY_CTRL_LEFT,  KEY_CTRL_RIGHT,
      KEY_CTRL_UP,    KEY_CTRL_DOWN,  KEY_ALT_F3,     KEY_MOUSE_CLICK};
  return std::find(std::begin(kKeys), std::end(kKeys), k) != std::end(kKeys);
}

}  // namespace

// Returns 0 when the box was closed for good or could not be shown, otherwise a key for the window
// to handle. The busy sign is switched off on every path that switched it on.
KEYCODE ShowFileInfo(LONG index, WORD row) {
  if (index >= 0 && (!gView.list || index >= gView.count)) return 0;
  if (index < 0 && !gView.psi) return 0;
  SetBusy(1);
  Facts f;
  if (!gather(index, &f)) {
    SetBusy(0);
    return 0;
  }
  const int width = boxWidth(row);
  // Remembers where the owner came from, so that N removes only the lister's answer and never one
  // from the security query.
  bool ownerFromNdir = false;
  if (gfInfoBoxNdir && f.owner.empty()) f.owner = ownerFromLister(f), ownerFromNdir = true;
  Geometry g{};
  WORD lastRow = 0;
  CHAR_INFO* saved = nullptr;
  auto open = [&] {
    std::vector<Row> rows = layoutRows(f, width);
    g = place(row, int(rows.size()));
    // Drops the rows that would push the bottom border off the screen: with 25 rows and top 1, 22
    // rows fit and the border lands on row 24, the last one.
    const int fit = std::max(1, int(gnRows) - 1 - g.top - 1);
    if (int(rows.size()) > fit) rows.resize(size_t(fit));
    lastRow = WORD(g.top + int(rows.size()) + 1);
    // Must come before draw, or close would put the box itself back on the screen.
    saved = conSaveRect(WORD(g.top), WORD(g.left), lastRow, WORD(g.right - 1));
    draw(g, rows);
  };
  // Works on the rectangle and cells of the latest open, so each open has to be paired with a
  // close before the next one overwrites them.
  auto close = [&] { conRestoreRect(WORD(g.top), WORD(g.left), lastRow, WORD(g.right - 1), saved); };
  open();
  SetBusy(0);
  if (gfRedrawKeyBar) ShowKeyBar(0, 1);
  const bool autoview = vwAutoviewOn();
  KEYCODE result = 0;
  for (;;) {
    DWORD detail = 0;
    const KEYCODE key = kbdReadKeyEvent(1, &detail);
    if (key == 0 || key == u'0' || key == u'1' || key == KEY_REDRAW) continue;
    if (key == u'n' || key == u'N') {
      gfInfoBoxNdir = !gfInfoBoxNdir;
      if (gfInfoBoxNdir && f.owner.empty()) {
        f.owner = ownerFromLister(f);
        ownerFromNdir = true;
      } else if (!gfInfoBoxNdir && ownerFromNdir) {
        f.owner.clear();
        ownerFromNdir = false;
      }
      // An owner gained or lost changes the number of rows and so the box's place, hence the full
      // close and reopen.
      close();
      open();
      continue;
    }
    if (key == KEY_F1) {
      ShowHelp(f.tree ? HELP_TOPIC_INFO_TREE : HELP_TOPIC_INFO_FILES);
      continue;
    }
    if (key == keyAltChar(u'I')) {
      // Alt+I twice makes the box wide; a third time closes it.
      result = ++gfInfoBoxWide == 1 ? key : 0;
      break;
    }
    if (key == KEY_ESC) break;
    // In autoview every key but Enter goes to the view; elsewhere only the navigation keys.
    if (isNavigationKey(key) || (autoview && key != KEY_ENTER)) result = key;
    break;
  }
  close();
  if (result == 0) gfInfoBoxWide = 0;
  return result;
}
