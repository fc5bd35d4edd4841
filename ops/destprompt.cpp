// The destination prompt: candidates on Tab, browse and history pickers, the option toggles, and
// the checks of the accepted path.
#include "ops/destprompt.h"

#include <array>
#include <string>

#include "archive/arcwindow.h"
#include "core/dircmds.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "core/ring.h"
#include "core/tree.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/charcase.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"

int gfDestDirChanged;
WCHAR gszLastDestination[PATH_BUFFER_CHARS];

namespace {

using Text = std::u16string;

Text upper(Text t) {
  CharUpperBuffW(t.data(), DWORD(t.size()));
  return t;
}

Text dirOfEntry(const ENTRYHEAD* e) {
  const SUBDIRINFO* dir = e ? EntryParent(e) : nullptr;
  return dir && dir->pszFullName ? Text(dir->pszFullName) : Text();
}

// The other pane's directory: its cursor entry's directory (the entry itself in directory-entries
// mode), else its path.
Text otherPaneDir() {
  const PANEINFO& p = gaPane[gUi.pane ^ 1];
  if (p.pCursorEntry) {
    if (gafDirEntries[gUi.pane ^ 1] && p.pCursorEntry->isDirectory())
      return static_cast<SUBDIRINFO*>(p.pCursorEntry)->pszFullName;
    return dirOfEntry(p.pCursorEntry);
  }
  return p.szPath;
}

// The folder of the archive file shown in the archive window, as a node's path ("X:\" keeps its
// backslash).
Text archiveFolder() {
  Text folder = ArcWorkDir();
  if (folder.size() > 3 && folder.back() == u'\\') folder.pop_back();
  return folder;
}

std::array<Text, 6> candidates(int kind, const WCHAR* callerPath, LONG listIndex) {
  std::array<Text, 6> c;
  Text last = gszLastDestination;
  if (gUi.split) {
    c[0] = otherPaneDir();
  } else if (kind == DEST_LINK) {
    if (gConfig.fHighlightDefault) c[0] = callerPath;
  } else if (kind == DEST_EXTRACT && gfDestDirChanged) {
    if (gConfig.fHighlightDefault && gView.psi) c[0] = gView.psi->pszFullName;
  } else if (!last.empty() && last[0] != u' ') {
    c[0] = last;
  }
  if (gView.psi) c[1] = gView.psi->pszFullName;
  if (kind == DEST_LINK) c[2] = callerPath;
  if (!last.empty() && last != u" ") c[3] = last;
  if (gUi.split) c[4] = gaPane[gUi.pane ^ 1].szPath;
  // An entry of an archive lies in a folder of the archive, not of a disk.
  if (InArchiveWindow())
    c[5] = archiveFolder();
  else if (gView.list && listIndex >= 0 && listIndex < gView.count && kind != DEST_MIRROR)
    c[5] = dirOfEntry(gView.list->apEntries[listIndex]);
  return c;
}

void fill(WCHAR* field, const Text& text) {
  Text t = text.substr(0, 1025);
  t.resize(1025, u' ');
  t.copy(field, 1025);
  field[1025] = 0;
}

void drawToggles(BYTE toggles, WORD c, bool withE) {
  conPutText(gyCmd1, c, " F5(  ) ", gAttrFrames);
  conPutText(gyCmd1, WORD(c + 7), " F6(  ) ", gAttrFrames);
  conPutText(gyCmd1, WORD(c + 4), AttrToggleText(toggles, 1), gAttrFrames);
  conPutText(gyCmd1, WORD(c + 11), AttrToggleText(toggles, 0), gAttrFrames);
  if (withE) {
    conPutText(gyCmd1, WORD(gnCols - 8), " F7(  ) ", gAttrFrames);
    conPutText(gyCmd1, WORD(gnCols - 4), AttrToggleText(toggles, 2), gAttrFrames);
  }
}

BYTE stepField(BYTE toggles, int field) {
  int shift = field == 0 ? 0 : field == 1 ? 4 : 6;
  int mask = field == 0 ? 0x0F : 0x03;
  int v = (toggles >> shift) & mask;
  v = v > 2 ? 1 : (v + 1) % 3;
  return BYTE((toggles & ~(mask << shift)) | (v << shift));
}

void drawMessageRow() {
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, "Enter path         ", gAttrFrames);
  uiPutKeyLabel(gyMsg, 19, 0, 3, KEY_TAB, u"Tab Paths");
  uiPutKeyLabel(gyMsg, 30, 0, 2, KEY_F2, u"F2 Browse");
  uiShowHistoryHints();
}

// The column of the edit field.
WORD inputColumn(int kind) {
  if (kind == DEST_GRAFT || InArchiveWindow()) return 14;
  if (kind == DEST_COMPARE_BRANCH) return 16;
  return kind == DEST_COMPARE_LIST ? 22 : 11;
}

// The drive check of a typed path: true go on, false cancelled.
bool checkDrive(const Text& path, bool logged) {
  WCHAR letter = path[0];
  for (;;) {
    int error = 0;
    if (!logged) {
      DWORD drives = qioGetLogicalDrives();
      if (letter < u'A' || letter > u'Z' || !(drives & (1u << (letter - u'A')))) error = ERROR_INVALID_DRIVE;
    }
    Text root = Text(1, letter) + u":\\";
    if (!error && qioGetAttributes(root.c_str()) == INVALID_FILE_ATTRIBUTES) error = int(GetLastError());
    if (!error) return true;
    int answer = ReportError(WORD(letter), error, nullptr);
    if (answer == ERR_ANSWER_RETRY) continue;
    return answer != ERR_ANSWER_CANCEL;
  }
}

}  // namespace

const char* ReplacePolicyText(BYTE index) {
  static const char* const kTexts[] = {"Older ", "Diff  ", "Always", "neVer ", "Prompt"};
  return kTexts[index % 5];
}

const char* AttrToggleText(BYTE toggles, int field) {
  static const char* const kA[] = {"=A", "-A", "+A"};
  static const char* const kR[] = {"=R", "-R", "+R"};
  static const char* const kE[] = {"=E", "-E", "?E"};
  int v = field == 0 ? toggles & 0x0F : field == 1 ? (toggles >> 4) & 3 : (toggles >> 6) & 3;
  if (v > 2) v = 0;
  return (field == 0 ? kA : field == 1 ? kR : kE)[v];
}

const char* SyncModeText(BYTE mode) {
  static const char* const kTexts[] = {"No     ", "One way", "Two way"};
  return kTexts[mode % 3];
}

namespace {

// What the caller asked the prompt for: the kind, the options it edits (each may be absent), the
// list index or the mirror's text columns, and the help topic.
struct DestRequest {
  int kind;
  BYTE* attrToggles;
  BYTE* policy;
  BYTE* syncMode;
  LONG listIndex;
  WORD helpTopic;
};

// The edit of one destination: the field, the candidates Tab offers, and the option toggles.
struct DestEditor {
  DestEditor(const DestRequest& r, const WCHAR* callerPath)
      : request(r), column(inputColumn(r.kind)), slots(candidates(r.kind, callerPath, r.listIndex)) {
    if (request.kind == DEST_MIRROR && togglesCol < syncCol + 8) togglesCol = WORD(gnCols - 15);
    withE = togglesCol == gnCols - 22;
    fill(field, slots[0]);
    highlight = !slots[0].empty();
  }

  const DestRequest& request;
  const WORD column;
  const std::array<Text, 6> slots;
  BYTE toggles = request.attrToggles ? *request.attrToggles : 0;
  const WORD policyCol = WORD(request.listIndex & 0xFFFF), syncCol = WORD((request.listIndex >> 16) & 0xFFFF);
  WORD togglesCol = WORD(gnCols - 22);
  bool withE = false;  // the encryption toggle F7 fits
  WCHAR field[1027];
  bool highlight = false;
  int position = 0;  // the candidate last shown
  bool firstTab = true;

  // Draws the message row and the options the caller gave.
  void drawOptions() const {
    drawMessageRow();
    if (request.attrToggles) drawToggles(toggles, togglesCol, withE);
    if (request.policy && request.kind == DEST_MIRROR)
      conPutText(gyCmd1, policyCol, ReplacePolicyText(*request.policy), gAttrFrames);
    if (request.syncMode) conPutText(gyCmd1, syncCol, SyncModeText(*request.syncMode), gAttrFrames);
  }

  // The function keys the editor returns: browse and history always, the options' own.
  int functionKeys() const {
    int keys = EditFKey(2) | EDIT_FKEY_F11;
    if (request.attrToggles) keys |= EditFKey(5) | EditFKey(6) | (withE ? EditFKey(7) : 0);
    if (request.policy) keys |= EditFKey(4);
    if (request.syncMode) keys |= EditFKey(8);
    return keys;
  }

  // A key the editor returned other than Enter and Esc: a picker's choice, an option stepped, or
  // another candidate.
  void takeKey(KEYCODE key) {
    if (key == KEY_F2) {
      if (SUBDIRINFO* chosen = BrowseTreeForDirHook(request.kind, nullptr)) fill(field, chosen->pszFullName);
    } else if (key == keyF(11)) {
      if (auto chosen = reinterpret_cast<const WCHAR*>(DirHistoryHook(7, 0, nullptr))) fill(field, chosen);
    } else if (key == KEY_F4 && request.policy) {
      *request.policy = BYTE((*request.policy + 1) % 5);
    } else if (key == KEY_F5 && request.attrToggles) {
      toggles = stepField(toggles, 1);
    } else if (key == KEY_F6 && request.attrToggles) {
      toggles = stepField(toggles, 0);
    } else if (key == KEY_F7 && request.attrToggles && withE) {
      toggles = stepField(toggles, 2);
    } else if (key == keyF(8) && request.syncMode) {
      *request.syncMode = BYTE((*request.syncMode + 1) % 3);
    } else if (key == KEY_TAB || key == KEY_SHIFT_TAB) {
      showNextCandidate(key == KEY_TAB ? 1 : -1);
    }
  }

  // Tab and Shift+Tab: the next candidate in the direction that is not empty and, after the first
  // press, not one shown before it.
  void showNextCandidate(int direction) {
    for (int tries = 0; tries < 6; ++tries) {
      position = (position + direction + 6) % 6;
      const Text& t = slots[size_t(position)];
      if (t.empty() || t[0] == u' ') continue;
      bool repeated = false;
      if (!firstTab && position > 0)
        for (int other = 0; other < 6; ++other) {
          bool earlier = direction > 0 ? other < position : (other > position || other == 0);
          if (other != position && earlier && upper(slots[size_t(other)]) == upper(t)) repeated = true;
        }
      if (repeated) continue;
      fill(field, t);
      break;
    }
    firstTab = false;
  }

  // Enter or Esc: the toggles go to the caller and become the default; the typed text, empty
  // after Esc.
  Text finish(KEYCODE key) {
    if (request.attrToggles) {
      conClearBox(gyCmd1, togglesCol, gyCmd1, gxLast, gAttrFrames);
      *request.attrToggles = toggles;
      RememberCopyAttribModes(toggles);
    }
    if (key == KEY_ESC) return Text();
    Text typed = field;
    typed.erase(typed.find_last_not_of(u' ') + 1);
    return typed;
  }
};

// Edits the destination until Enter or Esc: the typed text, empty when cancelled. A typed one
// becomes the last destination and lowers the directory-changed mark.
Text editDestination(const DestRequest& request, const WCHAR* callerPath) {
  DestEditor editor(request, callerPath);
  KEYCODE key;
  for (;;) {
    editor.drawOptions();
    key = EditInputLine(gyCmd2, editor.column, editor.field, 'x', WORD(request.kind == DEST_LINK ? 13 : 12), 2, 0,
                        editor.highlight, editor.functionKeys(), request.helpTopic);
    editor.highlight = false;
    if (key == KEY_ENTER || key == KEY_ESC) break;
    editor.takeKey(key);
  }
  const Text typed = editor.finish(key);
  if (typed.empty()) return typed;
  gfDestDirChanged = 0;
  wcsncpy(gszLastDestination, typed.c_str(), QDR_MAX_PATH);
  gszLastDestination[QDR_MAX_PATH] = 0;
  return typed;
}

bool comparesKind(int kind) { return kind == DEST_COMPARE_BRANCH || kind == DEST_COMPARE_LIST; }

// The typed text as an absolute path: a letter names its drive's root (kept as the last
// destination), anything else is resolved against the current directory with its drive letter
// upper-cased. The compare kinds end without a backslash, the others with one.
Text resolveDestination(const Text& typed, int kind) {
  Text resolved = typed;
  if (resolved.size() == 1 && IsCharAlphaW(resolved[0])) {
    resolved = Text(1, WCHAR(resolved[0] >= u'a' ? resolved[0] - 32 : resolved[0])) + u":\\";
    if (kind != DEST_WRITER) wcscpy(gszLastDestination, resolved.c_str());  // kept as the root it names
  } else if (!resolved.starts_with(u"\\\\")) {
    Text withSlash = resolved.back() == u'\\' ? resolved : resolved + u"\\";
    WCHAR out[1026];
    ResolveTypedPath(out, withSlash.c_str());
    if (out[0]) resolved = out;
    if (resolved.size() < 2 || resolved[1] != u':') {
      Text base = gView.psi ? gView.psi->pszFullName : u"C:\\";
      if (base.back() != u'\\') base += u'\\';
      resolved = base + (resolved.starts_with(u".\\") ? resolved.substr(2) : resolved);
    } else if (resolved.size() > 2 && resolved[2] != u'\\') {
      resolved.insert(2, u"\\");
    }
    if (resolved[0] >= u'a' && resolved[0] <= u'z') resolved[0] = WCHAR(resolved[0] - 32);
  }
  if (comparesKind(kind)) {
    if (resolved.size() > 3 && resolved.back() == u'\\') resolved.pop_back();
  } else if (resolved.back() != u'\\') {
    resolved += u'\\';
  }
  return resolved;
}

// The field shows what the typed text resolved to while it is checked.
void showResolved(const Text& resolved, int kind) {
  const WORD column = inputColumn(kind);
  if (column >= gxLast) return;
  WCHAR shown[1100];
  FitPathMiddle(shown, resolved.c_str(), gxLast - column);
  conClearBox(gyCmd2, column, gyCmd2, gxLast, gAttrFrames);
  conPutTextW(gyCmd2, column, shown, gAttrNormal);
}

// The drive check of a path that is not a network path (a compare on a logged drive needs none):
// false when it was cancelled.
bool driveAnswers(const Text& resolved, int kind) {
  if (resolved.starts_with(u"\\\\")) return true;
  const bool logged = comparesKind(kind) && FindVolumeByLetter(resolved[0]) != nullptr;
  return logged || resolved.size() > QDR_MAX_PATH || checkDrive(resolved, false);
}

// An existing path: a directory is taken with the names the disk has for it; a file is no
// destination (cancelled).
DestAnswer takeExisting(WCHAR* path, const Text& resolved, const Text& bare, DWORD attributes, int kind) {
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    (void)ReportError(WORD(resolved[0]), 123, nullptr);
    return {StepAnswer::Cancel};
  }
  WCHAR real[QDR_MAX_PATH + 2];
  if (qioTruePathName(bare.c_str(), real, true)) {
    Text r = real;
    if (!comparesKind(kind) && r.back() != u'\\') r += u'\\';
    wcscpy(path, r.c_str());
  }
  return {};
}

DestAnswer askAgain(WCHAR* path, const DestRequest& r) {
  return AskDestinationPath(path, r.kind, r.attrToggles, r.policy, r.syncMode, r.listIndex, r.helpTopic);
}

// A missing path: taken as it is by a compare, refused below the source of a graft (the prompt
// asked again), else made after the question, the prompt asked again when that failed.
DestAnswer takeMissing(WCHAR* path, const Text& resolved, const Text& bare, const DestRequest& request) {
  constexpr DestAnswer kMissing{StepAnswer::Done, true}, kCancelled{StepAnswer::Cancel};
  if (comparesKind(request.kind)) return kMissing;
  if (request.kind == DEST_GRAFT && gView.psi) {
    Text current = upper(Text(gView.psi->pszFullName) + u"\\");
    if (upper(resolved).starts_with(current)) {
      ShowErrorText(0, "Cannot graft to subdirectory of the source");
      return askAgain(path, request);
    }
  }
  uiClearHotSpots(0);
  uiBeep();
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, "Directory does not exist.  Make new path?", gAttrFrames);
  if (AskYesNoAll(gyMsg, 0) != 'Y') return kCancelled;
  LONG made = MakeDirectoryPath((bare + u"\\").c_str(), nullptr, 1);
  if (made == ERROR_CANCELLED) return kCancelled;
  if (made == 0 || made == -1) return kMissing;
  return request.kind == DEST_WRITER ? kCancelled : askAgain(path, request);
}

}  // namespace

DestAnswer AskDestinationPath(WCHAR* path, int kind, BYTE* attrToggles, BYTE* policy, BYTE* syncMode, LONG listIndex,
                              WORD helpTopic) {
  const DestRequest request{kind, attrToggles, policy, syncMode, listIndex, helpTopic};
  Text typed = path;
  if (kind != DEST_WRITER) {
    typed = editDestination(request, path);
    if (typed.empty()) return {StepAnswer::Cancel};
  }
  const Text resolved = resolveDestination(typed, kind);
  if (kind != DEST_WRITER) showResolved(resolved, kind);
  if (!driveAnswers(resolved, kind)) return {StepAnswer::Cancel};
  wcscpy(path, resolved.c_str());
  // A drive root or a list of masks is taken at once, for a compare a logged directory too.
  if (resolved.size() == 3 || resolved.find(u'|') != Text::npos) return {};
  if (comparesKind(kind) && FindNodeAnyVolume(resolved.c_str())) return {};
  const Text bare = resolved.size() > 3 && resolved.back() == u'\\' ? resolved.substr(0, resolved.size() - 1) : resolved;
  const DWORD attributes = qioGetAttributes(bare.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES) return takeExisting(path, resolved, bare, attributes, kind);
  return takeMissing(path, resolved, bare, request);
}
