// The treespec prompt ("Treespec:") and the special-folders menu of its F6.
#include "commands/treespec.h"

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/qlist.h"
#include "core/display.h"
#include "core/logging.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "fs/pathsvc.h"
#include "fs/qnt.h"
#include "platform/process.h"
#include "platform/shellfolders.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "commands/logdisk.h"
#include "ui/edit.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "views/treecursor.h"
#include "views/treepaint.h"

BOOL gfTreespecEdit = FALSE;
SUBDIRINFO* gpsiLastTreespecTarget = nullptr;
BOOL gfTreespecActive = FALSE;

namespace {

constexpr WORD kFieldColumn = 10;
constexpr size_t kFieldChars = 1024;
constexpr KEYCODE kShiftEsc = KEY_SHIFT_ESC;

// One line of the special-folders menu: its key letter, its text, and where the folder comes
// from (a shell folder, or an environment reference).
struct SpecialFolder {
  WCHAR key;
  const WCHAR* line;
  int csidl;             // 0: the reference below
  const WCHAR* text;     // the environment reference (csidl 0)
};

// The folders that have a form here; Favorites, Recent, NetHood, Cookies, Outlook and Quick
// Launch have none. In the order of their key letters, as the menu shows them; H, which no folder
// uses, is the program's home.
constexpr std::array<SpecialFolder, 11> kFolders = {{
    {u'A', u"All Users Profile", 0, u"%PUBLIC%"},
    {u'D', u"Desktop", CSIDL_DESKTOPDIRECTORY, u""},
    {u'H', u"Quadr Home", 0, u"%#QTHome%"},
    {u'I', u"Temporary Internet Files", CSIDL_INTERNET_CACHE, u""},
    {u'L', u"Local Settings", CSIDL_LOCAL_APPDATA, u""},
    {u'M', u"My Documents", CSIDL_PERSONAL, u""},
    {u'P', u"Program Files", CSIDL_PROGRAM_FILES, u""},
    {u'S', u"Start Menu", CSIDL_STARTMENU, u""},
    {u'T', u"Temp", 0, u"%Temp%"},
    {u'U', u"User Profile", 0, u"%USERPROFILE%"},
    {u'W', u"Windows", 0, u"%SYSTEMROOT%"},
}};

std::u16string withBackslash(std::u16string text) {
  if (text.empty() || text.back() != u'\\') text += u'\\';
  return text;
}

// The text the editor left in the field. The following field ends at its cursor mark when the
// editor wrote nothing back, else where the editor ended it: a blank typed last is part of a name
// ("moved here"). Edit mode's padding is cut off.
std::u16string fieldText(const WCHAR* field, bool following) {
  std::u16string text(field);
  size_t mark = text.find(u'\x01');
  if (mark != std::u16string::npos) text.erase(mark);
  if (!following) text.erase(text.find_last_not_of(u' ') + 1);
  return text;
}

// A path begun as this system writes paths: '/' or '~' typed first.
bool typedAsHost(const std::u16string& text) { return !text.empty() && (text[0] == u'/' || text[0] == u'~'); }

// The text as the tree lines name directories: a host path in its drive form, its closing
// separator kept (it asks for that directory itself rather than any whose name begins so); empty
// for a text begun as a host path that names none ("~name").
std::u16string treeFormOf(const std::u16string& text) { return typedAsHost(text) ? TypedHostPathToDrive(text) : text; }

LONG prefixLineOf(const std::u16string& text) {
  std::u16string want = treeFormOf(text);
  return want.empty() ? -1 : TreespecPrefixLine(want);
}

bool hasWildcards(const std::u16string& text) { return text.find_first_of(u"*?") != std::u16string::npos; }

// The prompt's state for one call.
struct Prompt {
  WORD* pyBar;
  LONG* pOffset;
  int left;
  BYTE kind;
  DISKINFO* startDisk;
  SUBDIRINFO* startDir;
  std::u16string startPath;  // startDir's path: a log during the prompt may free startDir
  std::u16string text;       // the field
  std::u16string lastGood;   // the last text that named a directory
  std::u16string typed;      // the text before ResolveTypedPath expanded it (empty: not resolved)
  bool special = false;      // a special folder was chosen
  bool fresh = true;         // the field holds the starting path, nothing typed yet
  bool unlogged = false;     // left with Shift+Esc: the directory reached goes into no history
  SUBDIRINFO* matched = nullptr;

  void show(SUBDIRINFO* node) {
    matched = node;
    TreespecShowNode(node, pyBar, pOffset, left);
    if (!gfBrowseTree) {
      if (kind < 3) gDisplay.showCurrentDirectory();
      if (gView.pdi) SetVolumeSavedPath(gUi.pane, node->pszFullName);
    }
  }

  // Logs or switches to the drive a host path leads to (a mount elsewhere than the current disk).
  static void switchToDriveOf(const std::u16string& path) {
    if (InArchiveWindow() || path.size() < 2 || path[1] != u':' || !gView.pdi) return;
    if (towupper(path[0]) == WCHAR(gView.pdi->cDrive)) return;
    LogDisk(path[0], 0, 0, 1);
    if (gView.pdi && gView.pdi->psiRoot) showtree();
  }

  // A text that matched nothing: besides the beep, the part refused shows on the message row for
  // a moment, as a terminal's bell often goes unheard.
  void tellRefused() const {
    uiBeep();
    std::u16string refused = text.size() > lastGood.size() && text.starts_with(lastGood) ? text.substr(lastGood.size()) : text;
    uiFlashMessage((u"\"" + refused + u"\" matches no directory").c_str());
  }

  // Follows the text as typed: the first tree line whose path begins with it.
  bool follow(bool expand) {
    std::u16string want = text;
    if (typedAsHost(text)) {
      want = treeFormOf(text);
      switchToDriveOf(want);
    } else if (want.size() < 3 && !InArchiveWindow()) {
      if (want.size() == 1 && iswalpha(want[0])) {
        text = std::u16string{towupper(want[0]), u':', u'\\'};
        if (!gView.pdi || WCHAR(gView.pdi->cDrive) != text[0]) LogDisk(text[0], 0, 0, 1);
        if (gView.pdi && gView.pdi->psiRoot) showtree();
        want = text;
      } else {
        text.clear();
        return false;
      }
    }
    LONG line = want.empty() ? -1 : TreespecPrefixLine(want);
    if (line < 0) {
      tellRefused();
      if (want.size() >= 2 && want[1] == u':' && gView.pdi && towupper(want[0]) != WCHAR(gView.pdi->cDrive)) {
        LogDisk(want[0], 0, 0, 1);
        if (gView.pdi && gView.pdi->psiRoot) showtree();
      }
      text = lastGood;
      line = prefixLineOf(text);
      if (line < 0) return false;
    }
    SUBDIRINFO* node = gaTreeLines[gUi.pane].apNodes[line];
    lastGood = text;
    if (expand) {
      if (!node->fSubdirsLogged) {
        if (node->psiChild || node->bFilesRead == FILES_READ) {
          SUBDIRINFO* saved = gView.psi;
          SetCurrentDir(node);
          ToggleBranchExpansion(0);
          SetCurrentDir(saved);
        } else {
          const RootFilesScope noRootFiles(1);
          LogBranch(4, node, 0);
        }
      } else if (gConfig.bAutoRefresh == 0 && qioMergeNodeSubdirs(node) == 1) {
        RethreadBranch(gView.pdi->psiRoot->psiChild);
      }
      showtree();
    }
    show(node);
    return true;
  }

  // Whether the directory under the cursor is the one the text leads to: it names it, or (while
  // following) it is the first line the text begins.
  bool matchesText() const {
    std::u16string want = treeFormOf(text);
    if (want.empty()) return false;
    if (_wcsicmp(withBackslash(want).c_str(), withBackslash(matched->pszFullName).c_str()) == 0) return true;
    LONG line = gfTreespecEdit ? -1 : TreespecPrefixLine(want);
    return line >= 0 && gaTreeLines[gUi.pane].apNodes[line] == matched;
  }

  // '/' just typed into a host path separates folders as '\' does: a last folder typed in part is
  // completed to the name of the directory it matched, and that directory is expanded.
  void separateHostFolder() {
    if (text.empty() || text.back() != u'/') {
      follow(false);
      return;
    }
    std::u16string before = text.substr(0, text.size() - 1);
    std::u16string reached = TypedHostPathToDrive(before);
    if (matched && !reached.empty() && _wcsicmp(withBackslash(reached).c_str(), withBackslash(matched->pszFullName).c_str()) != 0) {
      std::u16string_view path(matched->pszFullName);
      std::u16string_view name = path.substr(path.rfind(u'\\') + 1);
      size_t cut = before.find_last_of(u"/\\");
      std::u16string_view part = std::u16string_view(before).substr(cut + 1);
      if (cut != std::u16string::npos && name.size() > part.size() && _wcsnicmp(name.data(), part.data(), part.size()) == 0)
        text = before.substr(0, cut + 1) + std::u16string(name) + u'/';
    }
    follow(true);
  }

  // Walks the text as a whole path, then follows it.
  bool walk() {
    bool missing = false;
    std::u16string path = treeFormOf(text);
    if (path.empty()) return false;
    SUBDIRINFO* node = TreespecWalk(path, kind, &missing);
    if (!node) return false;
    if (missing) {
      if (kind == 0) {
        uiBeep();
        text = withBackslash(node->pszFullName);
      } else {
        return false;
      }
    }
    gpsiLastTreespecTarget = node;
    lastGood = withBackslash(node->pszFullName);
    show(node);
    return true;
  }

  // The wildcard walk of Edit mode: every directory on disk that matches is logged.
  void wildcardWalk() {
    QLISTCTX ctx;
    ctx.letter = u'L';
    ctx.fRecursive = true;
    ctx.fInTree = true;
    std::u16string pattern = text;
    if (pattern.size() > 3 && pattern.back() == u'\\') pattern.pop_back();
    // Cut after the first component that holds a wildcard; a lone '*' or '?' is cut before. A cut
    // at the root keeps its backslash: "X:" alone is the drive's current folder, not its root.
    size_t wild = pattern.find_first_of(u"*?");
    size_t start = pattern.rfind(u'\\', wild);
    size_t end = pattern.find(u'\\', wild);
    std::u16string component =
        pattern.substr(start + 1, (end == std::u16string::npos ? pattern.size() : end) - start - 1);
    if (component == u"*" || component == u"?")
      pattern.erase(start == 2 && pattern[1] == u':' ? 3 : start);
    else if (end != std::u16string::npos)
      pattern.erase(end);
    std::u16string base = pattern.substr(0, pattern.rfind(u'\\', pattern.find_first_of(u"*?")));
    FindDirsForQlist(&ctx, pattern.c_str(), nullptr, base.c_str());
    if (gView.pdi && gView.pdi->psiRoot) showtree();
    SUBDIRINFO* node = ctx.psiLast ? ctx.psiLast : gView.psi;
    if (node) {
      text = withBackslash(node->pszFullName);
      lastGood = text;
      show(node);
    }
  }

  // Esc: the disk and directory current at the start come back.
  void goBack() {
    bool otherDisk = gView.pdi != startDisk;
    SetCurrentDisk(startDisk);
    // A branch or the whole volume logged during the prompt frees the nodes it replaces, the
    // start node too: it is found again by its path (else its nearest logged ancestor).
    LONG row = 0;
    SetCurrentDir(startDisk && startDir ? FindNodeByPath(startPath.c_str(), &row, 0) : startDir);
    if (otherDisk || gView.pdi) showtree();
    if (gView.psi) show(gView.psi);
  }
};

// The keys after which the editor holds a text it put there whole (a history entry, a bookmark, the
// browser's or the ring's pick, a paste): it is walked as a path, not followed as typed.
bool replacedWholeText(KEYCODE key) {
  return key == KEY_UP || key == KEY_DOWN || key == keyF(2) || key == keyF(3) || key == keyF(11) ||
         key == KEY_SHIFT_INSERT || key == KEY_SHIFT_INSERT_PAD || (key >= keyCtrlChar(u'0') && key <= keyCtrlChar(u'9')) ||
         (key >= keyCtrlChar(u'A') && key <= keyCtrlChar(u'Z'));
}

KEYCODE resultFor(const SUBDIRINFO* node) {
  if (!node) return KEY_ESC;
  return node->bFilesRead == FILES_READ ? WindowAction::Refresh : KEY_ENTER;
}

void drawEditMark() { conPutText(gyCmd2, 36, gfTreespecEdit ? "yes" : "no ", gAttrHotKey); }

// ---- A path given by the caller ----

// The path a given-path kind goes to: the previous target (the newest history entry, or the one
// before it when that is where the cursor stands), a junction's target, or the caller's path;
// none when the history holds nothing.
std::optional<std::u16string> givenPath(BYTE kind, const WCHAR* path) {
  if (kind == 1) {
    HISTLIST* list = histListOfKind(HIST_TREESPEC_EDIT);
    if (!list || list->n == 0) return std::nullopt;
    const WCHAR* newest = list->items[0] + 1;  // the history keeps its newest entry first
    if (list->n >= 2 && (_wcsicmp(withBackslash(gView.psi->pszFullName).c_str(), withBackslash(newest).c_str()) == 0 ||
                         gView.psi == gpsiLastTreespecTarget))
      return std::u16string(list->items[1] + 1);
    return std::u16string(newest);
  }
  if (kind == 2) {
    WCHAR target[QDR_MAX_PATH + 1];
    wcsncpy(target, gView.psi->pszFullName, QDR_MAX_PATH);
    target[QDR_MAX_PATH] = 0;
    if (gafDirEntries[gUi.pane] && (gView.psi->wAttrib & FILE_ATTRIBUTE_REPARSE_POINT)) qioGetReparseTarget(target);
    return std::u16string(target);
  }
  return std::u16string(path ? path : u"");
}

// Resolves the given path and walks it at once: the current directory again only redraws, a path
// that leads nowhere takes the start back.
KEYCODE goToGivenPath(Prompt& p, const WCHAR* path) {
  std::optional<std::u16string> given = givenPath(p.kind, path);
  if (!given) return KEY_ESC;
  WCHAR resolved[QDR_MAX_PATH + 1];
  if (!ResolveTypedPath(resolved, given->c_str())) wcsncpy(resolved, given->c_str(), QDR_MAX_PATH);
  resolved[QDR_MAX_PATH] = 0;
  std::u16string text = resolved;
  if (text.size() > 3 && text.back() == u'\\') text.pop_back();
  if (p.kind >= 3 && _wcsicmp(text.c_str(), gView.psi->pszFullName) == 0) {
    showtree();
    RequestTreeRepaint();
    return WindowAction::Refresh;
  }
  p.text = text;
  if (!p.walk()) {
    p.goBack();
    return KEY_ESC;
  }
  if (p.kind == 1) histAddItem(HIST_TREESPEC_EDIT, withBackslash(p.matched->pszFullName).c_str());
  return resultFor(p.matched);
}

// ---- The typed prompt ----

// Opens the typed prompt on the current directory, expanded first (a level never logged is logged
// one deep); a path longer than the field is cut at a backslash.
void openTypedPrompt(Prompt& p) {
  if (!gView.psi->fSubdirsLogged) {
    if (gView.psi->psiChild)
      ToggleBranchExpansion(0);
    else
      LogBranch(4, gView.psi, 0);
  }
  showtree();
  p.text = withBackslash(gView.psi->pszFullName);
  if (p.text.size() > kFieldChars + 1) {
    p.text.erase(p.text.rfind(u'\\', kFieldChars) + 1);
    uiBeep();
  }
  p.lastGood = p.text;
  p.matched = gView.psi;
  uiDrawTreespecPrompt();
  drawEditMark();
}

// Edits the field until a key the prompt acts on; the text is taken back from the field.
KEYCODE readField(Prompt& p) {
  std::u16string field = p.text;
  if (!gfTreespecEdit) field += u'\x01';
  field.resize(kFieldChars + 1, u' ');
  std::vector<WCHAR> buffer(field.begin(), field.end());
  buffer.push_back(0);
  KEYCODE key = gfTreespecEdit
                    ? EditInputLine(gyCmd1, kFieldColumn, buffer.data(), 'x', HIST_TREESPEC, 2, 0, 1,
                                    EditFKey(4) | EditFKey(5) | EditFKey(6) | EditFKey(11), 8)
                    : EditInputLine(gyCmd1, kFieldColumn, buffer.data(), 'x', HIST_TREESPEC_EDIT, 4, 1, p.fresh ? 1 : 0,
                                    EditFKey(4) | EditFKey(5) | EditFKey(6) | EditFKey(8), 8);
  p.text = fieldText(buffer.data(), !gfTreespecEdit);
  return key;
}

// What a key of the typed prompt leads to: the prompt goes on (no value), or ends with the result.
using KeyOutcome = std::optional<KEYCODE>;
constexpr KeyOutcome kGoOn = std::nullopt;

// Esc: the start comes back.
KeyOutcome keyLeave(Prompt& p, KEYCODE) {
  p.goBack();
  return KEY_ESC;
}

// Shift+Esc: ends where the cursor stands, its files not read, and keeps no history entry.
KeyOutcome keyLeaveUnread(Prompt& p, KEYCODE) {
  p.unlogged = true;
  return p.matched && p.matched->bFilesRead != FILES_READ ? kShiftEsc : resultFor(p.matched);
}

// F5 toggles Edit mode, Ctrl+F5 sets it, Shift+F5 and F12 clear it; leaving it follows the text.
KeyOutcome keyEditMode(Prompt& p, KEYCODE key) {
  gfTreespecEdit = key == keyF(5) ? !gfTreespecEdit : key == keyCtrlF(5);
  drawEditMark();
  if (!gfTreespecEdit) p.follow(false);
  return kGoOn;
}

// F6: a special folder from the menu, walked unless in Edit mode.
KeyOutcome keySpecialFolder(Prompt& p, KEYCODE) {
  const WCHAR* folder = SpecialFolderMenu();
  if (!folder) return kGoOn;
  // A folder already in drive form comes back unchanged (ResolveTypedPath then answers 0);
  // only an empty result (a path too long) is no folder.
  WCHAR resolved[QDR_MAX_PATH + 1];
  ResolveTypedPath(resolved, folder);
  if (!resolved[0]) return kGoOn;
  p.text = withBackslash(resolved);
  p.special = true;
  conPutTextW(gyCmd1, kFieldColumn, p.text.c_str(), gAttrHotKey);
  if (!gfTreespecEdit) p.walk();
  return kGoOn;
}

// F8: the target of the link the text names, walked.
KeyOutcome keyLinkTarget(Prompt& p, KEYCODE) {
  WCHAR target[QDR_MAX_PATH + 1];
  wcsncpy(target, p.text.c_str(), QDR_MAX_PATH);
  target[QDR_MAX_PATH] = 0;
  size_t n = wcslen(target);
  if (n > 3 && target[n - 1] == u'\\') target[n - 1] = 0;
  qioGetReparseTarget(target);
  p.text = target;
  p.walk();
  return kGoOn;
}

// Any other key: a text the editor put there whole is walked, a typed one followed.
KeyOutcome keyTyped(Prompt& p, KEYCODE key) {
  if (replacedWholeText(key))
    p.walk();
  else if (!gfTreespecEdit)
    p.follow(false);
  return kGoOn;
}

// '/': separates folders of a host path as '\' does; otherwise typed as any character.
KeyOutcome keySlash(Prompt& p, KEYCODE key) {
  if (gfTreespecEdit || !typedAsHost(p.text)) return keyTyped(p, key);
  p.separateHostFolder();
  return kGoOn;
}

// Tab, Shift+Tab, '\': completes the text to the directory reached, or steps to its next or
// previous sibling.
KeyOutcome keyComplete(Prompt& p, KEYCODE key) {
  const bool backwards = key == KEY_SHIFT_TAB;
  if (!p.matched) {
    p.text = p.lastGood;
    return kGoOn;
  }
  if (gfTreespecEdit) {
    p.text = withBackslash(p.text);
    return kGoOn;
  }
  std::u16string matchedPath = p.matched->pszFullName;
  if (key == u'\\') {
    p.text = withBackslash(matchedPath);
    p.follow(true);
    return kGoOn;
  }
  const std::u16string want = treeFormOf(p.text);
  bool partial = !want.empty() && want.back() != u'\\' &&
                 _wcsicmp(withBackslash(want).c_str(), withBackslash(matchedPath).c_str()) != 0;
  if (partial && !gConfig.fTreespecTabNavigates) {
    p.text = matchedPath;
    p.follow(false);
    return kGoOn;
  }
  SUBDIRINFO* next = TreespecStepSibling(p.matched, backwards);
  if (!next) {
    uiBeep();
    return kGoOn;
  }
  p.text = next->pszFullName;
  p.lastGood = p.text;
  p.show(next);
  return kGoOn;
}

// Enter: ends on the directory the text leads to, walked (or in Edit mode with a wildcard, every
// matching one logged) when the cursor does not stand on it yet.
KeyOutcome keyAccept(Prompt& p, KEYCODE) {
  if (gfTreespecEdit && hasWildcards(p.text)) {
    p.wildcardWalk();
  } else if (!p.matched || !p.matchesText()) {
    WCHAR resolved[QDR_MAX_PATH + 1];
    if (ResolveTypedPath(resolved, p.text.c_str()) && p.text != resolved) {
      p.typed = p.text;
      p.text = resolved;
    }
    if (!p.walk() && !gfTreespecEdit) return KEYCODE(0);
    if (gfTreespecEdit && !p.matched) return kGoOn;
  }
  return resultFor(p.matched);
}

// Ctrl+Up, Ctrl+Down, Ctrl+PgUp, Ctrl+PgDn: the tree cursor itself moves; the text follows the
// directory it reaches.
KeyOutcome keyMoveTree(Prompt& p, KEYCODE key) {
  WORD indent = WORD(gView.psi ? gView.psi->wLevel * gwLevelIndent : 0);
  WORD left = WORD(p.left);
  MoveListCursor(key, &indent, p.pyBar, &left, p.pOffset, 0, gfBrowseTree);
  if (SUBDIRINFO* node = TreeLineNode(*p.pOffset + *p.pyBar)) {
    p.text = withBackslash(node->pszFullName);
    p.lastGood = p.text;
    p.show(node);
  }
  return kGoOn;
}

// F4: the directory that was current when the history file was last written.
KeyOutcome keyLastDirectory(Prompt& p, KEYCODE) {
  if (!gszLastDirectory[0]) return kGoOn;
  std::u16string last = gszLastDirectory;
  p.text = last.size() <= 3 ? last : withBackslash(last);
  if (!gfTreespecEdit) p.walk();
  return kGoOn;
}

// The keys the typed prompt acts on. A key other than Esc, Shift+Esc and the mode keys marks the
// starting path as no longer untouched.
constexpr struct {
  KEYCODE key;
  bool touches;
  KeyOutcome (*handle)(Prompt&, KEYCODE);
} kPromptKeys[] = {
    {KEY_ESC, false, keyLeave},
    {kShiftEsc, false, keyLeaveUnread},
    {keyF(5), false, keyEditMode},
    {keyShiftF(5), false, keyEditMode},
    {keyCtrlF(5), false, keyEditMode},
    {keyF(12), false, keyEditMode},
    {keyF(6), true, keySpecialFolder},
    {keyF(8), true, keyLinkTarget},
    {u'/', true, keySlash},
    {KEY_TAB, true, keyComplete},
    {KEY_SHIFT_TAB, true, keyComplete},
    {u'\\', true, keyComplete},
    {KEY_ENTER, true, keyAccept},
    {KEY_CTRL_UP, true, keyMoveTree},
    {KEY_CTRL_DOWN, true, keyMoveTree},
    {KEY_CTRL_PGUP, true, keyMoveTree},
    {KEY_CTRL_PGDN, true, keyMoveTree},
    {keyF(4), true, keyLastDirectory},
};

// Acts on one key of the typed prompt.
KeyOutcome handlePromptKey(Prompt& p, KEYCODE key) {
  for (const auto& row : kPromptKeys) {
    if (row.key != key) continue;
    if (row.touches) p.fresh = false;
    return row.handle(p, key);
  }
  p.fresh = false;
  return keyTyped(p, key);
}

// Reads and acts on keys until one ends the prompt: its result.
KEYCODE runTypedPrompt(Prompt& p) {
  for (;;) {
    const KEYCODE key = readField(p);
    if (KeyOutcome end = handlePromptKey(p, key)) return *end;
  }
}

// A directory reached: the typed path goes into the history (a special folder's does not, nor
// one left with Shift+Esc), and the pane shows the directory.
void keepReached(const Prompt& p, KEYCODE result) {
  if (result == KEY_ESC || result == 0 || !p.matched) return;
  if (p.kind <= 1 && !p.special && !p.unlogged)
    histAddItem(HIST_TREESPEC_EDIT, (p.typed.empty() ? withBackslash(p.matched->pszFullName) : p.typed).c_str());
  SetPaneShown(gUi.pane, gView.pdi, p.matched);
  SetPanePath(gUi.pane, p.matched->pszFullName);
}

}  // namespace

const WCHAR* SpecialFolderMenu() {
  static WCHAR chosenPath[MAX_PATH + 64];
  {
    std::lock_guard lock(gcsHistory);
    histFreeList(&gHistFolders);
    // The list window shows the newest line at the bottom: the last letter goes in first.
    for (auto it = kFolders.rbegin(); it != kFolders.rend(); ++it) {
      std::u16string line = std::u16string{it->key, u' ', u' '} + it->line;
      histAppendEntry(&gHistFolders, u' ', line.c_str(), line.size());
    }
  }
  const WCHAR* chosen = histShowListWindow(gyCmd1, kFieldColumn, HIST_FOLDERS, 51, nullptr);
  WCHAR key = chosen && chosen[0] ? chosen[0] : 0;
  {
    std::lock_guard lock(gcsHistory);
    histFreeList(&gHistFolders);
  }
  if (!key) return nullptr;
  std::u16string path;
  for (const SpecialFolder& f : kFolders) {
    if (f.key != key) continue;
    if (!f.csidl) {
      path = f.text;
      break;
    }
    WCHAR folder[MAX_PATH + 1] = {};
    if (SHGetFolderPathW(nullptr, f.csidl, nullptr, 0, folder) != S_OK) {
      uiBeep();
      return nullptr;
    }
    path = folder;
  }
  if (path.empty() || (path.size() >= 2 && path[0] == u'\\' && path[1] == u'\\')) {
    uiBeep();
    return nullptr;
  }
  wcsncpy(chosenPath, path.c_str(), std::size(chosenPath) - 1);
  return chosenPath;
}

KEYCODE PromptTreespec(WORD* pyBar, WORD* pxCursor, int xTree, LONG* pOffset, BYTE kind, const WCHAR* path) {
  if (!gView.pdi || !gView.psi) return 0;
  Prompt p{pyBar, pOffset, xTree, kind, gView.pdi, gView.psi};
  if (gView.psi) p.startPath = gView.psi->pszFullName;
  if (kind < 4) ListDriveLetters(0);
  gfTreespecActive = TRUE;
  struct ActiveGuard {
    ~ActiveGuard() { gfTreespecActive = FALSE; }
  } activeGuard;

  // A path given by the caller (kinds 1 to 5) is resolved and followed at once.
  if (kind > 0) return goToGivenPath(p, path);

  openTypedPrompt(p);
  const KEYCODE result = runTypedPrompt(p);
  keepReached(p, result);
  if (pxCursor && p.matched) *pxCursor = WORD(p.matched->wLevel * gwLevelIndent);
  if (!gfBrowseTree) ShowKeyBar(0, 1);
  return result;
}
