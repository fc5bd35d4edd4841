// The "Assist:" command: a typed command for the companion program, for the cursor entry or for
// each tagged entry, and the tags and untags it answers with.
#include <algorithm>
#include <string>

#include "commands/launching.h"
#include "commands/qaap.h"
#include "core/filelist.h"
#include "platform/sync.h"
#include "platform/winerror.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/tagging.h"

namespace {

bool taggedMatching(LONG i) {
  const BYTE f = gView.list->apEntries[i]->abPaneFlags[gUi.pane];
  return (f & PF_TAGBITS) && (f & PF_MATCH);
}

// Each tagged matching entry in list order until an 'e', 's' or Esc: the last reply.
int sendTagged(const std::u16string& command, LONG cursor, int* row, int* col) {
  (void)FileCursorKey(KEY_HOME, row, col);
  cursor = 0;
  DrawFileList(*row, *col, -1);
  SetBusy(1);
  QWORD bytes = 0;
  LONG count = 0;
  for (LONG i = 0; i < gView.count; ++i)
    if (taggedMatching(i)) bytes += gView.list->apEntries[i]->qwSize, ++count;
  const bool byBytes = bytes != 0;
  ShowProgress(ProgressMode::Start, byBytes ? LONGLONG(bytes) : count);
  uiSetTaggedOperation(1);
  int reply = 0;
  for (LONG i = 0; gView.list && i < gView.count; ++i) {
    if (!taggedMatching(i)) continue;
    cursor = MoveFileCursorTo(row, col, i, cursor, nullptr);
    reply = gCommandHooks.qaapExchange(1, '-', 'Y', 't', int(i), command.c_str());
    conClearBox(gyCmd2, 0, gyCmd2, 50, gAttrFrames);
    if (byBytes) ShowProgress(ProgressMode::AddBytes, LONGLONG(gView.list->apEntries[i]->qwSize));
    else ShowProgress(ProgressMode::ItemDone, 1);
    if (reply == 'U' || reply == 'u') {
      UntagEntry(nullptr, i);
      DrawFileListAndStatistics(*row, *col, -1);
    }
    if (reply == 'e' || reply == 's' || gfAbort) break;
  }
  uiSetTaggedOperation(0);
  ShowProgress(ProgressMode::End, 0);
  SetBusy(0);
  return reply;
}

// The cursor entry (or the tree's directory): the reply, its tag applied.
int sendSingle(const std::u16string& command, LONG cursor, int* row, int* col) {
  SetBusy(1);
  const int reply = gCommandHooks.qaapExchange(1, '-', 'Y', 's', int(cursor), command.c_str());
  SetBusy(0);
  if (gView.list && cursor >= 0 && cursor < gView.count) {
    const bool tagged = IsTagged(gView.list->apEntries[cursor], gUi.pane);
    const bool change = ((reply == 'U' || reply == 'u') && tagged) || ((reply == 'T' || reply == 't') && !tagged);
    if (change) {
      if (tagged) UntagEntry(nullptr, cursor);
      else TagEntry(nullptr, cursor);
      DrawFileListAndStatistics(*row, *col, -1);
    }
  }
  gCommandHooks.qaapExchange(1, '-', reply != 'T' && reply != 'U' && gQaapMode.fUtf8 ? 'w' : '@', '-', int(cursor), u"");
  return reply;
}

}  // namespace

CmdResult AssistCommand(int fTagged, LONG cursor, int* row, int* col) {
  if (!gQaapMode.fActive) return CmdSkipped();
  const bool tree = cursor < 0;
  const WORD topic = tree ? 'C' : fTagged ? 'E' : 'D';
  // The field is as wide as its first text: 128 blanks.
  WCHAR input[129];
  std::fill_n(input, 128, u' ');
  input[128] = 0;
  for (;;) {
    uiClearHotSpots(1);
    conPutText(gyCmd1, 0, "Assist:", gAttrFrames);
    uiShowOkHelpHints();
    gCommandHooks.qaapExchange(1, '-', 'y', '-', int(cursor), u"");
    KEYCODE key;
    do key = EditInputLine(gyCmd1, 8, input, 'x', HIST_ASSIST, 4, 0, 0, 0, topic);
    while (key != KEY_ENTER && key != KEY_ESC);
    if (key == KEY_ESC) return CmdCancelled();
    conClearBox(gyMsg, 52, gyMsg, 68, gAttrFrames);
    gQaapReplyText.clear();
    // The command as typed, without the blanks of the field after it.
    std::u16string command(input);
    command.erase(command.find_last_not_of(u' ') + 1);
    command += u'\r';
    const int reply = fTagged && !tree ? sendTagged(command, cursor, row, col) : sendSingle(command, cursor, row, col);
    if (reply != 'e' && reply != 's') {
      Sleep(500);
      return CmdDone();
    }
    std::u16string text = !gQaapReplyText.empty() ? gQaapReplyText : reply == 'e' ? u"General error" : u"Syntax Error";
    gQaapReplyText.clear();
    (void)ShowErrorTextW(0, text.c_str());
    // A syntax error asks again with the command in place; any other error ends the command.
    if (reply == 'e') return CmdFailed(ERROR_GEN_FAILURE);
  }
}
