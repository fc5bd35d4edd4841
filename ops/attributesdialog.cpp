// The attribute commands' prompts: the one item's name, description and change field (in the
// tree window with F4 for the logged branch), the tagged entries' change field, and what the
// tagged walk shows (the cursor on each entry, the list, the progress line).
#include <string>

#include "core/filelist.h"
#include "core/model.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "ops/attributes.h"
#include "ops/fileops.h"
#include "ops/replaceprompt.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/formats.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/keytable.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"

using Text = std::u16string;

namespace {

// Eight cells hold four signed letters, such as +R-A+S-H. Both prompts fill the field with this
// many blanks and put the terminator right after them.
constexpr int kAttrFieldChars = 8;

// The prompt of the one-item command: the change text, or empty when it was left. `f4` is the
// branch flag of the tree window (null in the file window).
Text attrAskChanges(int* f4, WORD helpTopic) {
  WCHAR field[kAttrFieldChars + 3];
  // Filled once, before the loop, so a change text typed before F4 is still in the field on the
  // next round.
  for (int i = 0; i < kAttrFieldChars; ++i) field[i] = u' ';
  field[kAttrFieldChars] = 0;
  bool preset = true;
  for (;;) {
    // Drawn on each round so that an F4 toggle shows at once; "no " carries a blank to cover all
    // three letters of "yes".
    if (f4) conPutText(gyCmd2, COL_TOGGLE_VALUE, *f4 ? "yes" : "no ", gAttrFrames);
    const KEYCODE key = EditInputLine(gyCmd2, 21, field, 'X', HIST_ATTRIB, 2, 0, preset, f4 ? EditFKey(4) : 0,
                                      helpTopic);
    preset = false;
    if (key == KEY_F4 && f4) *f4 = !*f4;
    else if (key == KEY_ESC) return Text();
    else if (key == KEY_ENTER) {
      Text typed = field;
      while (!typed.empty() && typed.back() == u' ') typed.pop_back();
      // A single blank keeps this case apart from the empty text of Esc, which the caller takes as
      // cancelled; parsed, it sets and clears nothing.
      return typed.empty() ? Text(u" ") : typed;  // Enter on blanks changes nothing, but runs
    }
  }
}

void attrShowInfo(WORD col, const char* info) { conPutText(gyCmd1, col, info, gAttrNormal); }

// The screen of an attributes command: its errors, and the cursor, the list and the progress
// line of a tagged walk.
class AttributesScreen final : public AttributesReport {
 public:
  // Leaves row_ and col_ null, which suits only a run without a list walk: entryChanged and
  // entryGone dereference both.
  AttributesScreen() = default;
  AttributesScreen(int* row, int* col) : row_(row), col_(col) {}

  int error(WORD drive, int code, const WCHAR* path) override { return ReportError(drive, code, path); }
  // The value returned here is what the first entry() passes on as the previous cursor, and each
  // entry() replaces it for the next, so walkStarts has to come before them.
  void walkStarts() override { cursor_ = FileCursorKey(KEY_HOME, row_, col_); }
  void progress(ProgressMode mode, LONG amount) override { ShowProgress(mode, amount); }
  bool stopAsked() override { return AskCancelOperation() != 0; }
  void entry(LONG index) override { cursor_ = MoveFileCursorTo(row_, col_, index, cursor_, nullptr); }
  void entryChanged(LONG index) override { DrawFileList(*row_, *col_, index); }
  void entryGone() override { DrawFileListAndStatistics(*row_, *col_, -1); }

 private:
  int* row_ = nullptr;
  int* col_ = nullptr;
  LONG cursor_ = 0;
};

}  // namespace

// Works on `node` when there is one and ignores `cursor`; otherwise on the entry at `cursor` in
// the current list. Path and attributes are settled before the prompt, so a failure there returns
// without asking for changes.
CmdResult AttributesCommand(SUBDIRINFO* node, LONG cursor) {
  uiClearHotSpots(0);
  uiDrawAttributesPrompt();
  // Columns taken from the name and given to the date: with w = 2 a directory's name gets 30
  // columns from 21, and its description starts at 52 instead of 54.
  const WORD w = FourDigitYearColumns();
  ATTRIBUTESREQUEST request;
  request.node = node;
  int f4 = 0;
  if (node) {
    conPutText(gyCmd1, 15, "path", gAttrFrames);
    WCHAR shown[1100];
    // A copy, so that fitting the text cannot touch the node's own path.
    Text name = node->pszFullName;
    FitTextMarked(shown, name.data(), -1, 32 - w);
    conPutTextW(gyCmd1, 21, shown, gAttrNormal);
    request.path = node->pszFullName;
    const Text& path = request.path;
    if (path.size() > kAttrMaxPath + 1) {
      (void)ReportError(WORD(path[0]), ERROR_FILENAME_EXCED_RANGE, nullptr);
      return CmdFailed(ERROR_FILENAME_EXCED_RANGE);
    }
    // A volume root shows no description and keeps start at 0, but the prompt still runs, because
    // F4 can extend the change to the directories below it.
    if (!AttrVolumeRoot(node)) {
      DIRFILEREC rec{};
      if (DWORD err = qioGetFileInfo(path.c_str(), &rec)) {
        (void)ReportError(WORD(path[0]), int(err), path.c_str());
        return CmdFailed(err);
      }
      request.start = rec.wAttributes;
      attrShowInfo(WORD(54 - w), FormatEntryInfo(0, request.start, rec.dateWritten, rec.timeWritten, 0) + 12);
    }
    uiPutKeyLabel(gyCmd2, 40, 0, 2, KEY_F4, u"F4 Apply to logged subdirectories (   )");
  } else {
    // No list, a cursor outside 0 to count - 1 or an empty slot all end as skipped, before any
    // prompt.
    ENTRYHEAD* entry = gView.list && cursor >= 0 && cursor < gView.count ? gView.list->apEntries[cursor] : nullptr;
    if (!entry) return CmdSkipped();
    request.entry = entry;
    WCHAR name[MAX_NAME_CHARS + 1], shown[MAX_NAME_CHARS + 4];
    GetEntryDisplayName(name, entry);
    FitTextMarked(shown, name, -1, 21 - w);
    conPutTextW(gyCmd1, 21, shown, gAttrNormal);
    attrShowInfo(WORD(42 - w), FormatEntryInfo(entry->qwSize, entry->wAttrib, entry->stWritten.dwDate,
                                           entry->stWritten.dwTime, 0));
    WCHAR full[kAttrMaxPath + 2];
    if (!GetEntryPath(full, entry)) {
      (void)ReportError(WORD(gView.pdi ? gView.pdi->cDrive : 'C'), ERROR_FILENAME_EXCED_RANGE, nullptr);
      return CmdFailed(ERROR_FILENAME_EXCED_RANGE);
    }
    request.path = full;
    // Asked from the disk because the list's record may be out of date; that record serves only
    // when the disk gives no answer.
    request.start = qioGetAttributes(request.path.c_str());
    if (request.start == INVALID_FILE_ATTRIBUTES) request.start = entry->wAttrib;
  }
  const Text typed = attrAskChanges(node ? &f4 : nullptr, commandHelpTopic());
  if (typed.empty()) return CmdCancelled();
  // T is accepted here, unlike in the tagged command.
  request.changes = ParseAttributeChanges(typed.c_str(), true);
  request.branch = f4 != 0;
  AttributesScreen screen;
  return RunAttributes(request, screen);
}

// The worker moves the caller's cursor through `row` and `col`, so both must stay valid until it
// returns.
CmdResult AttributesTagged(int* row, int* col) {
  uiClearHotSpots(0);
  uiDrawAttributesTaggedPrompt();
  WCHAR field[kAttrFieldChars + 3];
  for (int i = 0; i < kAttrFieldChars; ++i) field[i] = u' ';
  field[kAttrFieldChars] = 0;
  KEYCODE key;
  bool preset = true;
  do {
    key = EditInputLine(gyCmd2, 21, field, 'X', HIST_ATTRIB, 2, 0, preset, 0, commandHelpTopic());
    preset = false;
  } while (key != KEY_ENTER && key != KEY_ESC);
  Text typed = field;
  while (!typed.empty() && typed.back() == u' ') typed.pop_back();
  // Enter on blanks cancels here, whereas the one-item prompt goes on to run with no changes.
  if (key == KEY_ESC || typed.empty()) return CmdCancelled();
  ATTRIBUTESREQUEST request;
  // Only the changes are filled in; node, entry and path keep their defaults. Without T, a text of
  // just +T changes nothing.
  request.changes = ParseAttributeChanges(typed.c_str(), false);
  AttributesScreen screen(row, col);
  return RunAttributesTagged(request, screen);
}
