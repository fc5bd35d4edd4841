// The make-link commands' dialog: the name or mask with the kind key, the destination and the
// replace policy, and the rows a run draws while the worker (ops/links.cpp) makes the links.
#include "ops/links.h"

#include <string>

#include "core/filelist.h"
#include "core/model.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/forcersh.h"
#include "ops/masks.h"
#include "ops/opsupport.h"
#include "ops/renamemask.h"
#include "ops/replaceprompt.h"
#include "platform/shellfolders.h"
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

namespace {

constexpr size_t kLinkFieldChars = 259;
constexpr WORD kLinkHistory = 29;
constexpr WCHAR kCutMark = u'\u25BA';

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

// The message-row hints of the link prompts.
void showLinkPromptHints(int showF5, int showTab) {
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

StepAnswer stepOf(int answer) {
  if (answer == ERR_ANSWER_RETRY) return StepAnswer::Retry;
  if (answer == ERR_ANSWER_NEXT) return StepAnswer::Next;
  if (answer == ERR_ANSWER_CANCEL) return StepAnswer::Cancel;
  return StepAnswer::Skip;
}

// The make-link commands' questions and rows on the screen.
class LinkScreen final : public LinkReport {
 public:
  LinkScreen(int* row, int* col) : row_(row), col_(col) {}
  void refused(const char* text) override { (void)ShowErrorText(0, text); }
  bool replaceProtected(const WCHAR* link, bool readOnly, bool sysHidden, BYTE* force, char policy) override {
    return AskForceRsh(FORCE_DESTINATION, link, nullptr, readOnly, sysHidden, force, policy) == 'Y';
  }
  int replaceExisting(const WCHAR* target, WCHAR* link, const DIRFILEREC& existing) override {
    if (!gfTaggedOperation) {
      conClearBox(gyCmd1, 0, gyCmd2, gxLast, gAttrFrames);
      conPutText(gyCmd1, 0, "Shortcut to: ", gAttrFrames);
      conPutText(gyCmd2, 9, "as: ", gAttrFrames);
    }
    return AskReplaceExisting(13, target, link, -1, &existing, 'H', 0);
  }
  StepAnswer failed(WORD drive, int code, const WCHAR* path) override { return stepOf(ReportError(drive, code, path)); }
  StepAnswer tooLong(WORD drive) override {
    return stepOf(ErrorBox(drive, ERROR_FILENAME_EXCED_RANGE, false, nullptr));
  }
  void entry(LONG index, const WCHAR* name) override {
    cursor_ = MoveFileCursorTo(row_, col_, index, cursor_, nullptr);
    conClearBox(gyCmd1, 13, gyCmd2, gxLast, gAttrFrames);
    putMiddle(gyCmd1, 13, name, gnCols - 13, gAttrNormal);
  }
  void linkPath(const Text& link) override { putMiddle(gyCmd2, 13, link, gnCols - 13, gAttrNormal); }
  // The tagged run starts with the cursor on the list's first entry.
  void home() { cursor_ = FileCursorKey(KEY_HOME, row_, col_); }

 private:
  int* row_;
  int* col_;
  LONG cursor_ = 0;
};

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
    showLinkPromptHints(1, 1);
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
      mask = SequenceMaskFilled(expanded, n);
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

};

}  // namespace

CmdResult MakeLinkCommand(LONG cursor, const WCHAR* path) {
  SingleLink one{cursor, path != nullptr};
  if (const CmdResult source = one.readSource(path); !source.isDone()) return source;
  LinkScreen screen(nullptr, nullptr);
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
    LINKREQUEST request;
    request.kind = one.kind();
    request.directory = one.directory;
    request.source = one.sourcePath;
    request.link = one.destination + target;
    request.force = gConfig.bOverrideAttribs;
    const LinkOutcome made = RunLinks(request, screen);
    if (made.step != StepAnswer::AskNewName) return made.result;
    // The replace question asked for another name: the destination stays.
    one.keepDestination = true;
    if (!one.directory) one.shownName = target;
  }
}

namespace {

// The tagged command's prompts: the kind and mask, the destination and the replace settings.
struct TaggedLinksPrompt {
  bool directories = gafDirEntries[gUi.pane] != 0;
  int& kind = directories ? gDirLinkKind : gFileLinkKind;
  WCHAR field[kLinkFieldChars + 3];
  WORD inputCol = 0;
  LINKREQUEST request;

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
      showLinkPromptHints(1, 0);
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
    WCHAR prepared[kMaskNameChars + 1] = u"";
    if (typed.empty()) {
      typed = kind == LINK_SHORTCUT ? u"*." : u"*.*";
      conPutTextW(gyCmd1, inputCol, typed.c_str(), gAttrNormal);
      wcscpy(prepared, typed.c_str());
    } else {
      request.number = ApplyNameMask(prepared, typed.c_str(), &request.step, -1, nullptr);
    }
    request.mask = prepared;
    request.perEntry = wcschr(prepared, u':') != nullptr;
  }

  // Asks for the destination and how existing shortcuts are replaced: false on Esc.
  bool askDestination() {
    conPutText(gyCmd2, 0, "Directory:", gAttrFrames);
    request.destination = askLinkDestination(kind, 0, HELP_TOPIC_LINK_DESTINATION);
    if (request.destination.empty()) return false;
    request.force = gConfig.bOverrideAttribs;
    return uiAskReplaceExisting(0, 0, &request.policy, &request.force) != KEY_ESC;
  }

  // Draws the run's rows and starts it: busy mode, the cursor Home.
  void start(LinkScreen& screen) {
    conClearBox(gyCmd1, 0, gyCmd2, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, kind == LINK_SHORTCUT ? "Shortcut to: " : "Link to:     ", gAttrFrames);
    conPutText(gyCmd2, 9, "as: ", gAttrFrames);
    SetBusy(1);
    screen.home();
    request.kind = kind;
    request.directory = directories;
    request.tagged = true;
  }
};

}  // namespace

CmdResult MakeLinksForTagged(int* row, int* col) {
  TaggedLinksPrompt run;
  if (!run.askMask()) return CmdCancelled();
  run.prepareMask();
  if (!run.askDestination()) return CmdCancelled();
  LinkScreen screen(row, col);
  run.start(screen);
  (void)RunLinks(run.request, screen);
  uiSetStickyAnswer(0);
  SetBusy(0);
  return CmdDone();
}
