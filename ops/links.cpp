// The make-link commands: a shortcut, symbolic link, junction or hard link to the cursor entry,
// the current directory or every tagged entry, made in a destination directory and entered into
// the tree when that directory is logged.
#include "ops/links.h"

#include <optional>
#include <string>

#include "core/filelist.h"
#include "core/model.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "ops/deletes.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
#include "ops/masks.h"
#include "ops/opsupport.h"
#include "ops/renamemask.h"
#include "ops/replaceprompt.h"
#include "platform/shellfolders.h"
#include "platform/shelllink.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"

using Text = std::u16string;

int gFileLinkKind = LINK_SHORTCUT;
int gDirLinkKind = LINK_SHORTCUT;

namespace {

constexpr size_t kLinkFieldChars = 259;
constexpr size_t kShortcutPathLimit = 260;  // a shortcut's path stays below this
constexpr size_t kLinkPathLimit = 1025;     // the other links' paths
constexpr WORD kLinkHistory = 29;
constexpr WCHAR kCutMark = u'\u25BA';

bool endsWithLnk(const Text& name) {
  return name.size() >= 4 && _wcsicmp(name.c_str() + name.size() - 4, u".lnk") == 0;
}

// The name without its extension (from the last '.', when that is not the first character).
Text withoutExtension(const Text& name) {
  const size_t dot = name.rfind(u'.');
  return dot == Text::npos || dot == 0 ? name : name.substr(0, dot);
}

// The text cut to `width` characters, the last one the marker when it was longer.
Text cutMarked(const Text& text, size_t width) {
  if (width == 0) return Text();
  if (text.size() <= width) return text;
  return text.substr(0, width - 1) + kCutMark;
}

void putMiddle(WORD row, WORD col, const Text& path, int width, WORD attr) {
  WCHAR shown[1100];
  FitPathMiddle(shown, path.c_str(), width);
  conPutTextW(row, col, shown, attr);
}

// The user's desktop folder as a destination ("...\"), empty when there is none.
Text desktopFolder() {
  WCHAR path[MAX_PATH + 1] = u"";
  if (SHGetFolderPathW(nullptr, CSIDL_DESKTOPDIRECTORY, nullptr, 0, path) != S_OK) return Text();
  Text folder = path;
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder;
}

// The destination prompt of both commands: the directory ending with '\', or empty after Esc.
Text askLinkDestination(int kind, LONG listIndex, WORD helpTopic) {
  WCHAR dest[kLinkFieldChars + 3];
  OpsFillField(dest, kind == LINK_SHORTCUT ? desktopFolder() : Text(), kLinkFieldChars);
  if (AskDestinationPath(dest, kind == LINK_SHORTCUT ? DEST_LINK : DEST_COPY, nullptr, nullptr, nullptr, listIndex,
                         helpTopic)
          .answer == StepAnswer::Cancel)
    return Text();
  Text folder = OpsFieldText(dest);
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder;
}

// The text of a field an F-key left: the editor marks the end of the text with U+0001 (where it
// takes the cursor up again), so the text is what stands before it, without trailing blanks.
Text typedBeforeMark(const WCHAR* field) {
  Text now = field;
  now.resize(std::min(now.find(u'\x01'), now.size()));
  while (!now.empty() && now.back() == u' ') now.pop_back();
  return now;
}

// The mask of the typed text for one entry, its sequence filled (-1: none).
Text filledLinkMask(const WCHAR* expanded, LONG number) {
  if (number < 0) return expanded;
  WCHAR filled[kMaskNameChars + 1];
  return FormatSequenceName(expanded, number, filled) == 0 ? Text(filled) : Text();
}

// Enters a link made into its logged directory (unless refreshing is off). A shortcut is a new
// file; a link to a file is listed as the directory's listing shows it (by its target), so its
// directory is read again.
void enterIntoTree(const Text& link, int kind, bool directory) {
  if (gConfig.bAutoRefresh == 1) return;
  if (directory) {
    (void)MakeDirectoryPath((link + u"\\").c_str(), nullptr, 0);
  } else if (kind == LINK_SHORTCUT) {
    (void)AddNewFileToTree(link.c_str());
  } else {
    const size_t slash = link.rfind(u'\\');
    const Text folder = link.substr(0, slash == Text::npos ? 0 : std::max<size_t>(slash, 3));
    NoteDirChanged(link.substr(0, 3).c_str(), folder.c_str(), 1);
  }
}

}  // namespace

const char* LinkKindWord(int kind) {
  static const char* const kWords[] = {"SHORTCUT", "SYMLINK", "JUNCTION", "HARDLINK"};
  return kind >= 0 && kind <= 3 ? kWords[kind] : kWords[0];
}

int NextLinkKind(int kind, bool directory) {
  if (directory) return kind == LINK_SHORTCUT ? LINK_JUNCTION : kind == LINK_JUNCTION ? LINK_SYMLINK : LINK_SHORTCUT;
  return kind == LINK_SHORTCUT ? LINK_SYMLINK : kind == LINK_SYMLINK ? LINK_HARDLINK : LINK_SHORTCUT;
}

void uiShowLinkPromptHints(int showF5, int showTab) {
  WORD col = uiPutKeyLabel(gyMsg, 10, 0, 2, KEY_F1, u"F1 Help");
  if (showTab) {
    col = uiPutKeyLabel(gyMsg, col, 0, 3, KEY_TAB, u"Tab Case");
    if (gConfig.fF2F11Everywhere) col = uiPutKeyLabel(gyMsg, col, 0, 2, KEY_F2, u"F2 Browse");
  }
  col = uiPutKeyLabel(gyMsg, col, 0, 2, KEY_F3, u"F3 Last");
  if (showF5) col = uiPutKeyLabel(gyMsg, col, 0, 2, KEY_F5, u"F5 Link type");
  col = uiPutKeyLabel(gyMsg, col, 0, 1, KEY_UP, u"\u2191 History");
  col = uiPutKeyLabel(gyMsg, col, 0, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
  uiPutKeyLabel(gyMsg, col, 0, 3, KEY_ESC, u"Esc Cancel");
}

int CreateLinkOfKind(int kind, const WCHAR* target, const WCHAR* link, bool directory) {
  if (qioGetAttributes(link) != INVALID_FILE_ATTRIBUTES) return ERROR_ALREADY_EXISTS;
  if (kind != LINK_SYMLINK && kind != LINK_JUNCTION && kind != LINK_HARDLINK) return ERROR_INVALID_PARAMETER;
  const DWORD err = qioCreateLink(kind, target, link, directory);
  if (err == ERROR_NOT_SUPPORTED && kind == LINK_JUNCTION && !rdrvIsRemotePath(link)) {
    // A junction to a network drive; a file system without links answers for itself below.
    WCHAR root[4] = {target[0], u':', u'\\', 0};
    if (target[0] && target[1] == u':' && qioGetDriveTypeW(root) == DRIVE_REMOTE) {
      ShowErrorText(0, "A junction can only point to a folder on a local drive");
      return ERR_ANSWER_SKIP;
    }
  }
  // Not supported here means the file system holds no links (FAT, exFAT): the caller reports 50
  // with the link path. No privilege is ever needed, so nothing is elevated.
  return int(err);
}

int CreateShortcutFile(const WCHAR* target, WCHAR* link, BYTE* policy, BYTE* force) {
  if (wcschr(target, u'\\')) {
    Text path = link;
    const size_t slash = path.rfind(u'\\');
    const Text name = path.substr(slash == Text::npos ? 0 : slash + 1);
    bool holdsLnk = false;
    for (size_t i = 0; i + 4 <= name.size() && !holdsLnk; ++i) holdsLnk = _wcsnicmp(name.c_str() + i, u".lnk", 4) == 0;
    if (!holdsLnk) {
      const size_t dot = name.rfind(u'.');
      path = dot == Text::npos ? path + u".lnk" : path.substr(0, path.size() - name.size() + dot) + u".lnk";
      if (path.size() >= kShortcutPathLimit) return ERROR_FILENAME_EXCED_RANGE;
      wcscpy(link, path.c_str());
    }
    if (qioGetAttributes(link) != INVALID_FILE_ATTRIBUTES) {
      if (*policy == 'V') return ERR_ANSWER_SKIP;
      DIRFILEREC rec{};
      if (DWORD err = qioGetFileInfo(link, &rec)) return int(err);
      const bool readOnly = rec.wAttributes & FILE_ATTRIBUTE_READONLY;
      const bool sysHidden = rec.wAttributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN);
      if ((readOnly || sysHidden) && !ForceCovers(*force, readOnly, sysHidden) &&
          AskForceRsh(FORCE_DESTINATION, link, nullptr, readOnly, sysHidden, force, char(*policy)) != 'Y')
        return ERR_ANSWER_SKIP;
      int answer = 'Y';
      if (*policy == 'N') {
        if (!gfTaggedOperation) {
          conClearBox(gyCmd1, 0, gyCmd2, gxLast, gAttrFrames);
          conPutText(gyCmd1, 0, "Shortcut to: ", gAttrFrames);
          conPutText(gyCmd2, 9, "as: ", gAttrFrames);
        }
        answer = AskReplaceExisting(13, target, link, -1, &rec, 'H', 0);
        if (answer == KEY_ESC) return ERR_ANSWER_CANCEL;
        if (answer == REPLACE_RENAME_SOURCE) return REPLACE_RENAME_SOURCE;
        if (answer == 'V') *policy = 'V';
        if (answer == 'V' || answer == 'N') return ERR_ANSWER_SKIP;
        if (answer == 'A') *policy = 'Y';
      }
      if ((answer == 'Y' || answer == 'O' || (answer != 'A' && answer != 'S' && answer != 'T')) &&
          (readOnly || sysHidden))
        (void)qioSetFileAttributesW(link, rec.wAttributes & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM |
                                                               FILE_ATTRIBUTE_HIDDEN));
    }
  }
  IShellLinkW shortcut;
  Text folder = target;
  const size_t slash = folder.rfind(u'\\');
  folder.resize(slash == Text::npos ? 0 : slash + 1);
  (void)shortcut.SetPath(target);
  (void)shortcut.SetDescription(target);
  (void)shortcut.SetWorkingDirectory(folder.c_str());
  const HRESULT hr = shortcut.Save(link, TRUE);
  return hr == S_OK ? 0 : int(hr & 0xFFFF ? hr & 0xFFFF : ERROR_GEN_FAILURE);
}

namespace {

// How the making of a link ended by its code: done, passed over or cancelled at a question, else
// failed with the error, reported here with the link's path.
CmdResult linkMade(const WCHAR* link, int r) {
  if (r == 0) return CmdDone();
  if (r == ERR_ANSWER_SKIP) return CmdSkipped();
  if (r == ERR_ANSWER_CANCEL) return CmdCancelled();
  (void)ReportError(WORD(link[0]), r, link);
  return CmdFailed(DWORD(r));
}

// One link made by the single command: its source, the name shown and proposed for it, and the
// destination, kept when the replace question asked for another name.
struct SingleLink {
  LONG cursor;
  bool directory;
  Text sourcePath, sourceName, shownName;
  WORD inputCol = directory ? 30 : 25;
  Text destination;
  bool keepDestination = false;

  int& kind() const { return directory ? gDirLinkKind : gFileLinkKind; }

  // The source: the directory of `path`, or the list entry at the cursor. Done once read; skipped
  // without a cursor entry; failed when its path cannot be formed (reported).
  CmdResult readSource(const WCHAR* path) {
    if (directory) {
      sourcePath = path;
      while (sourcePath.size() > 3 && sourcePath.back() == u'\\') sourcePath.pop_back();
      const size_t slash = sourcePath.rfind(u'\\');
      sourceName = sourcePath.substr(slash == Text::npos ? 0 : slash + 1);
    } else {
      ENTRYHEAD* entry = gView.list && cursor >= 0 && cursor < gView.count ? gView.list->apEntries[cursor] : nullptr;
      if (!entry) return CmdSkipped();
      WCHAR name[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(name, entry);
      sourceName = name;
      WCHAR full[QDR_MAX_PATH + 2];
      if (!GetEntryPath(full, entry)) {
        (void)ReportError(WORD(EntryParent(entry)->pszFullName[0]), ERROR_BAD_PATHNAME, nullptr);
        return CmdFailed(ERROR_BAD_PATHNAME);
      }
      sourcePath = full;
    }
    shownName = sourceName;
    return CmdDone();
  }

  // The first row's head: the kind and what the link goes to.
  void drawHead() const {
    char head[64];
    conClearBox(gyCmd1, 0, gyCmd1, WORD(inputCol - 1), gAttrFrames);
    snprintf(head, sizeof head, "Create %s to %s:", LinkKindWord(kind()), directory ? "directory" : "file");
    conPutText(gyCmd1, 0, head, gAttrFrames);
  }

  // Draws the prompt: the hints, the head, the source and "as:".
  void drawPrompt() const {
    uiClearHotSpots(0);
    conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
    uiShowLinkPromptHints(1, 1);
    drawHead();
    if (directory) putMiddle(gyCmd1, 30, sourcePath, gnCols - 30, gAttrGlobal);
    else conPutTextW(gyCmd1, 25, cutMarked(shownName, std::min(gnCols - 25, 256)).c_str(), gAttrNormal);
    conPutText(gyCmd2, WORD(inputCol - 4), "as:", gAttrFrames);
  }

  // The name proposed: a file's shortcut is named without the extension.
  Text proposed() const { return !directory && kind() == LINK_SHORTCUT ? withoutExtension(shownName) : shownName; }

  // Edits the name, F5 turning the kind (a proposed name the user left alone follows it): false
  // on Esc, else `typed` holds the text.
  bool editName(Text& typed) {
    WCHAR field[kLinkFieldChars + 3];
    OpsFillField(field, proposed(), kLinkFieldChars);
    bool preset = true;
    for (;;) {
      const KEYCODE key =
          EditInputLine(gyCmd2, inputCol, field, 'x', kLinkHistory, 2, 0, preset, EditFKey(5), directory ? HELP_TOPIC_LINK_FOLDER : HELP_TOPIC_LINK_FILE);
      preset = false;
      if (key == KEY_ESC) return false;
      if (key == KEY_ENTER) break;
      if (key != KEY_F5) continue;
      const Text now = typedBeforeMark(field);
      const bool untouched = now.empty() || now == proposed();
      kind() = NextLinkKind(kind(), directory);
      drawHead();
      if (!directory && untouched) {
        OpsFillField(field, proposed(), kLinkFieldChars);
        preset = true;
      }
    }
    typed = OpsFieldText(field);
    return true;
  }

  // The link's name by the typed mask (empty: the proposed name); empty when the mask gives none.
  Text targetName(const Text& typed) const {
    Text mask;
    if (typed.empty()) {
      mask = proposed();
    } else {
      WCHAR expanded[kMaskNameChars + 1];
      short step = 0;
      const LONG n = ApplyNameMask(expanded, typed.c_str(), &step, cursor, nullptr);
      mask = filledLinkMask(expanded, n);
    }
    return mask.empty() ? Text() : OpsApplyMask(shownName.c_str(), mask.c_str());
  }

  // The first row shows the source " as " the link's name; the second asks for the directory.
  void showTarget(const Text& target) const {
    const WORD asCol = WORD(inputCol + shownName.size() > 49 ? 48 : inputCol + shownName.size());
    conClearBox(gyCmd1, inputCol, gyCmd1, gxLast, gAttrFrames);
    conPutTextW(gyCmd1, inputCol, cutMarked(shownName, size_t(asCol - inputCol)).c_str(), gAttrNormal);
    conPutText(gyCmd1, asCol, " as ", gAttrFrames);
    conPutTextW(gyCmd1, WORD(asCol + 4), cutMarked(target, size_t(std::max(1, gnCols - asCol - 4))).c_str(),
                gAttrNormal);
    conClearBox(gyCmd2, 0, gyCmd2, gxLast, gAttrFrames);
    conPutText(gyCmd2, 0, "Directory:", gAttrFrames);
  }

  // Writes the shortcut at `link` (".lnk" added unless its name has it): how that ended, or
  // nothing when the replace question asked for another name.
  std::optional<CmdResult> makeShortcut(Text link, const Text& target) {
    if (!endsWithLnk(target)) link += u".lnk";
    if (link.size() >= kShortcutPathLimit) {
      (void)ReportError(WORD(link[0]), ERROR_FILENAME_EXCED_RANGE, nullptr);
      return CmdFailed(ERROR_FILENAME_EXCED_RANGE);
    }
    WCHAR linkBuffer[kShortcutPathLimit + 8];
    wcscpy(linkBuffer, link.c_str());
    BYTE policy = 'N', force = gConfig.bOverrideAttribs;
    const int r = CreateShortcutFile(sourcePath.c_str(), linkBuffer, &policy, &force);
    if (r == REPLACE_RENAME_SOURCE) {
      keepDestination = true;
      if (!directory) shownName = target;
      return std::nullopt;
    }
    if (r == 0) enterIntoTree(linkBuffer, LINK_SHORTCUT, false);
    return linkMade(linkBuffer, r);
  }

  // Makes a symbolic link, junction or hard link at `link`: how that ended.
  CmdResult makeLink(const Text& link) const {
    const int r = link.size() >= kLinkPathLimit ? int(ERROR_FILENAME_EXCED_RANGE)
                                                : CreateLinkOfKind(kind(), sourcePath.c_str(), link.c_str(), directory);
    if (r == 0) enterIntoTree(link, kind(), directory);
    return linkMade(link.c_str(), r);
  }
};

}  // namespace

CmdResult MakeLinkCommand(LONG cursor, const WCHAR* path) {
  SingleLink one{cursor, path != nullptr};
  if (const CmdResult source = one.readSource(path); !source.isDone()) return source;
  for (;;) {
    one.drawPrompt();
    Text typed;
    if (!one.editName(typed)) return CmdCancelled();
    const Text target = one.targetName(typed);
    if (target.empty()) {
      (void)ReportError(WORD(one.sourcePath[0]), ERROR_INVALID_NAME, nullptr);
      return CmdFailed(ERROR_INVALID_NAME);
    }
    one.showTarget(target);
    if (!one.keepDestination) {
      one.destination = askLinkDestination(one.kind(), cursor, 82);
      if (one.destination.empty()) return CmdCancelled();
    }
    one.keepDestination = false;
    const Text link = one.destination + target;
    if (one.kind() != LINK_SHORTCUT) return one.makeLink(link);
    if (const std::optional<CmdResult> made = one.makeShortcut(link, target)) return *made;
  }
}

namespace {

// One run of links for the tagged entries: the kind and mask, the destination and the replace
// settings, and the walk's place.
struct TaggedLinks {
  int* row;
  int* col;
  bool directories = gafDirEntries[gUi.pane] != 0;
  int& kind = directories ? gDirLinkKind : gFileLinkKind;
  WCHAR field[kLinkFieldChars + 3];
  WORD inputCol = 0;
  WCHAR prepared[kMaskNameChars + 1] = u"";
  short step = 0;
  LONG number = -1;       // the sequence number of the next link (-1: none)
  bool perEntry = false;  // the prepared mask is expanded again for each entry
  bool first = true;
  Text destination;
  BYTE policy = 'N', force = 0;
  LONG cursor = 0;

  Text defaultMask() const { return kind == LINK_SHORTCUT ? Text() : Text(u"*.*"); }

  // Asks for the mask, F5 turning the kind (a default mask follows it): false on Esc.
  bool askMask() {
    OpsFillField(field, defaultMask(), kLinkFieldChars);
    bool preset = true;
    for (;;) {
      char header[64];
      snprintf(header, sizeof header, "Create %s to %%s tagged %%s as:", LinkKindWord(kind));
      uiClearHotSpots(0);
      conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
      inputCol = uiDrawTaggedCountHeader(gyCmd1, header);
      uiShowLinkPromptHints(1, 0);
      const KEYCODE key = EditInputLine(gyCmd1, inputCol, field, 'x', kLinkHistory, 2, 0, preset, EditFKey(5), HELP_TOPIC_LINK_TAGGED);
      preset = false;
      if (key == KEY_ESC) return false;
      if (key == KEY_ENTER) return true;
      if (key != KEY_F5) continue;
      kind = NextLinkKind(kind, directories);
      const Text typed = typedBeforeMark(field);
      if (typed.empty() || typed == u"*." || typed == u"*.*") {
        OpsFillField(field, defaultMask(), kLinkFieldChars);
        preset = true;
      }
    }
  }

  // Prepares the mask for the run: an empty one keeps the names (a shortcut's without extension).
  void prepareMask() {
    Text typed = OpsFieldText(field);
    if (typed.empty()) {
      typed = kind == LINK_SHORTCUT ? u"*." : u"*.*";
      conPutTextW(gyCmd1, inputCol, typed.c_str(), gAttrNormal);
      wcscpy(prepared, typed.c_str());
    } else {
      number = ApplyNameMask(prepared, typed.c_str(), &step, -1, nullptr);
    }
    perEntry = wcschr(prepared, u':') != nullptr;
  }

  // Asks for the destination and how existing shortcuts are replaced: false on Esc.
  bool askDestination() {
    conPutText(gyCmd2, 0, "Directory:", gAttrFrames);
    destination = askLinkDestination(kind, 0, HELP_TOPIC_LINK_DESTINATION);
    if (destination.empty()) return false;
    force = gConfig.bOverrideAttribs;
    return uiAskReplaceExisting(0, 0, &policy, &force) != KEY_ESC;
  }

  // Draws the run's rows and starts it: busy mode, the cursor Home, the tagged entries pending,
  // the destination remembered.
  void start() {
    conClearBox(gyCmd1, 0, gyCmd2, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, kind == LINK_SHORTCUT ? "Shortcut to: " : "Link to:     ", gAttrFrames);
    conPutText(gyCmd2, 9, "as: ", gAttrFrames);
    SetBusy(1);
    cursor = FileCursorKey(KEY_HOME, row, col);
    for (LONG i = 0; gView.list && i < gView.count; ++i) {
      ENTRYHEAD* e = gView.list->apEntries[i];
      if (OpsTaggedMatching(e)) e->abPaneFlags[gUi.pane] |= PF_NOTDONE;
    }
    (void)RefreshTargetDir(destination.c_str(), 0, nullptr, nullptr, 0, nullptr, 0);
  }

  // The link's name for the entry named `name` at `index`: false when the sequence ran out.
  bool targetFor(const WCHAR* name, LONG index, Text& target) {
    const WCHAR* mask = prepared;
    WCHAR expanded[kMaskNameChars + 1];
    if (perEntry) {
      (void)ApplyNameMask(expanded, prepared, &step, index, nullptr);
      mask = expanded;
    }
    if (number >= 0 && !first) {
      number = NextSequenceNumber(number, step);
      if (number < 0) return false;
    }
    first = false;
    target = OpsApplyMask(name, filledLinkMask(mask, number).c_str());
    if (kind == LINK_SHORTCUT && !endsWithLnk(target)) target += u".lnk";
    return true;
  }

  // Makes the link of one entry, asking what to do after an error; the run ends on a cancel.
  void makeOne(ENTRYHEAD* e, const Text& target, Text link) {
    WCHAR full[QDR_MAX_PATH + 2];
    const bool sourceOk = GetEntryPath(full, e) != 0;
    for (;;) {
      int r;
      if (!sourceOk || target.empty() || link.size() >= (kind == LINK_SHORTCUT ? kShortcutPathLimit : kLinkPathLimit)) {
        r = ErrorBox(WORD(sourceOk ? link[0] : EntryParent(e)->pszFullName[0]), ERROR_FILENAME_EXCED_RANGE, false, nullptr);
        if (r == ERR_ANSWER_NEXT) break;
        if (r == ERR_ANSWER_RETRY) continue;
      } else if (kind == LINK_SHORTCUT) {
        WCHAR linkBuffer[kShortcutPathLimit + 8];
        wcscpy(linkBuffer, link.c_str());
        r = CreateShortcutFile(full, linkBuffer, &policy, &force);
        link = linkBuffer;
      } else {
        r = CreateLinkOfKind(kind, full, link.c_str(), directories);
      }
      if (r == 0) {
        e->abPaneFlags[gUi.pane] &= BYTE(~PF_NOTDONE);
        enterIntoTree(link, kind, directories);
        break;
      }
      if (r == ERR_ANSWER_CANCEL) {
        gfAbort = 1;
        break;
      }
      if (r == ERR_ANSWER_SKIP) break;
      const Text where = kind == LINK_SHORTCUT ? destination : link;
      const int answer = ReportError(WORD(destination[0]), r, where.c_str());
      if (answer == ERR_ANSWER_RETRY) continue;
      if (answer == ERR_ANSWER_CANCEL) gfAbort = 1;
      break;
    }
  }

  // Makes a link for each tagged entry in list order until the run is cancelled.
  void walk() {
    for (LONG i = 0; gView.list && i < gView.count && !gfAbort; ++i) {
      ENTRYHEAD* e = gView.list->apEntries[i];
      if (!OpsTaggedMatching(e)) continue;
      cursor = MoveFileCursorTo(row, col, i, cursor, nullptr);
      WCHAR name[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(name, e);
      conClearBox(gyCmd1, 13, gyCmd2, gxLast, gAttrFrames);
      putMiddle(gyCmd1, 13, name, gnCols - 13, gAttrNormal);
      Text target;
      if (!targetFor(name, i, target)) break;
      const Text link = destination + target;
      putMiddle(gyCmd2, 13, link, gnCols - 13, gAttrNormal);
      makeOne(e, target, link);
    }
  }
};

}  // namespace

CmdResult MakeLinksForTagged(int* row, int* col) {
  TaggedLinks run{row, col};
  if (!run.askMask()) return CmdCancelled();
  run.prepareMask();
  if (!run.askDestination()) return CmdCancelled();
  run.start();
  run.walk();
  uiSetStickyAnswer(0);
  SetBusy(0);
  return CmdDone();
}
