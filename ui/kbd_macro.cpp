// The macro and type-ahead queue and the macro control codes.
#include <algorithm>

#include "platform/sync.h"
#include "ui/kbd_internal.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/screen.h"

KEYCODE MacroKeyStack[kMacroKeyCapacity];
WORD gnMacroKeys = 0;
WORD gnQueuedKeys = 0;
int32_t gnMacroRepeat = 0;
std::mutex gMacroKeysLock;
int gfMacroStopOnError = 0;
int gfMacroStopOnHome = 0;
int gfMacroStopOnEnd = 0;

namespace {

// Whether a stop condition holds for the current pane.
bool conditionHolds(KEYCODE code) {
  bool fileWindow = gScreenState == SCREEN_FILES || gScreenState == SCREEN_ARCHIVE_FILES || gScreenState == SCREEN_AUTOVIEW;
  PANEFACTS facts = kbd::paneFacts();
  switch (code) {
    case STOP_IF_DW: return gScreenState == SCREEN_TREE || gScreenState == SCREEN_ARCHIVE_TREE;
    case STOP_IF_FW: return fileWindow;
    case STOP_IF_MATCH: return facts.fList && facts.nEntries > 0;
    case STOP_IF_NOMATCH: return fileWindow && (!facts.fList || facts.nEntries == 0);
    case STOP_IF_TAGS: return facts.fList && facts.nTagged > 0;
    case STOP_IF_NOTAGS: return facts.fList && facts.nTagged == 0;
    case STOP_IF_SPLIT: return gUi.split;
    case STOP_IF_UNSPLIT: return !gUi.split;
    case STOP_IF_DMODE: return gafDirEntries[gUi.pane];
    case STOP_IF_FMODE: return !gafDirEntries[gUi.pane];
    case STOP_IF_NOT_VIEWER: return !ViewerShowing();
    default: return false;
  }
}

// "Macro: Paused - Continue?" on the message row until Y, N or Esc; true for Y.
bool pauseAnswersYes() {
  SavedScreen saved(gyCmd1);
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, "Macro: Paused - Continue?", gAttrFrames);
  uiShowNoYesHints();
  uiBeep();
  KEYCODE answer;
  do {
    answer = kbdReadKeyNumpad();
    if (answer >= u'a' && answer <= u'z') answer -= 0x20;
  } while (answer != u'Y' && answer != u'N' && answer != KEY_ESC);
  saved.restore();
  return answer == u'Y';
}

// The end of a pass: a typed Esc ends the macro, a repeat count plays it again, a loop code
// restarts it after the code.
void endOfPass() {
  if (kbdPoll(1) == KEY_ESC) {
    std::lock_guard lock(gMacroKeysLock);
    gnMacroRepeat = 0;
    gnMacroKeys = 0;
  }
  std::lock_guard lock(gMacroKeysLock);
  if (gnMacroRepeat > 0) {
    if (--gnMacroRepeat == 0) {
      gnMacroKeys = 0;
    } else {
      gnQueuedKeys = gnMacroKeys;
      if (gnMacroRepeat > 1) {
        char passes[16];
        uiFormatNumber(passes, gnMacroRepeat, "###,###,###");
        conPutText(gyMsg, WORD(gxLast - 10), passes, gAttrHotKey);
      }
    }
  } else if (gnMacroRepeat == 0) {
    gnMacroKeys = 0;
  } else {
    gnQueuedKeys = WORD(std::min<int32_t>(-gnMacroRepeat, kMacroKeyCapacity));
  }
}

}  // namespace

KEYCODE kbdQueueTake() {
  std::lock_guard lock(gMacroKeysLock);
  return gnQueuedKeys ? MacroKeyStack[--gnQueuedKeys] : 0;
}

void kbdQueueInsert(KEYCODE key) {
  std::lock_guard lock(gMacroKeysLock);
  if (gnQueuedKeys >= kMacroKeyCapacity) return;  // full: the key is dropped
  std::move_backward(MacroKeyStack, MacroKeyStack + gnQueuedKeys, MacroKeyStack + gnQueuedKeys + 1);
  MacroKeyStack[0] = key;
  ++gnQueuedKeys;
}

void kbdEndMacro() {
  std::lock_guard lock(gMacroKeysLock);
  gnQueuedKeys = 0;
  gnMacroKeys = 0;
  gnMacroRepeat = 0;
}

void kbdPrepareMacro() {
  {
    std::lock_guard lock(gMacroKeysLock);
    gnMacroRepeat = 1;
    gnMacroKeys = 0;
  }
  gfMacroStopOnError = gfMacroStopOnHome = gfMacroStopOnEnd = 0;
}

void kbdSetMacroRepeat(int32_t passes) {
  std::lock_guard lock(gMacroKeysLock);
  gnMacroRepeat = passes;
}

void kbdClearQueue() {
  std::lock_guard lock(gMacroKeysLock);
  gnQueuedKeys = 0;
}

void kbdQueueMacro(std::span<const KEYCODE> keys) {
  std::lock_guard lock(gMacroKeysLock);
  const size_t n = keys.size();
  for (size_t i = 0; i < n; ++i) MacroKeyStack[i] = keys[n - 1 - i];
  gnMacroKeys = gnQueuedKeys = WORD(n);
}

KEYCODE kbdMacroStep(KEYCODE key) {
  // Keys the clock thread took off the console while busy wait in the same queue; emptying it is
  // the end of a pass only while a macro plays, else the key typed next would be dropped.
  const bool playing = gnMacroKeys != 0;
  KEYCODE result = key;
  if (key >= STOP_IF_DW && key <= BEEP) {
    result = 0;
    bool stop = false;
    switch (key) {
      case STOP_ON_ERROR:
      case WHILE_NOT_ERROR: gfMacroStopOnError = 1; break;
      case STOP_ON_HOME:
      case WHILE_NOT_HOME: gfMacroStopOnHome = 1; break;
      case STOP_ON_END:
      case WHILE_NOT_END: gfMacroStopOnEnd = 1; break;
      case PAUSE: stop = !pauseAnswersYes(); break;
      case SLEEP: Sleep(1000); break;
      case BEEP: uiBeep(); break;
      default: stop = conditionHolds(key); break;
    }
    if (key >= WHILE_NOT_ERROR && key <= WHILE_NOT_END) {
      // Each pass loops back to the key after this code.
      std::lock_guard lock(gMacroKeysLock);
      gnMacroRepeat = -int32_t(gnQueuedKeys);
    }
    if (stop) kbdEndMacro();
  }
  if (gnQueuedKeys) return result;
  if (playing) endOfPass();
  gfRedrawKeyBar = 1;
  return result;
}
