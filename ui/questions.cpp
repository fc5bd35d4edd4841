// Message-line errors and questions, the cancel questions and the fatal out-of-memory stop.
#include "ui/questions.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/fileapi.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/hooks.h"
#include "ui/keybars.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "ui/services.h"

int gfCopyUnencryptedAll = 0;
int gfCopyDecryptedAll = 0;

namespace {

constexpr DWORD kSupportsEncryption = 0x20000;
constexpr size_t kVolumeChars = 260;

// The one-entry cache of VolumeSupportsEncryption.
WCHAR gszEncryptionVolume[kVolumeChars + 1];
int gfEncryptionResult = 0;

std::u16string fromOem(const char* text) {
  int n = MultiByteToWideChar(CP_OEMCP, 0, text, -1, nullptr, 0);
  std::u16string wide(size_t(n > 0 ? n : 1), u'\0');
  if (n > 0) MultiByteToWideChar(CP_OEMCP, 0, text, -1, wide.data(), n);
  wide.resize(wcslen(wide.c_str()));
  return wide;
}

// Where the labels of the message-row errors begin: OK alone, the Skip/OK hints, No/Yes.
constexpr WORD kOkColumn = 73;
constexpr WORD kNoYesColumn = 58;

// The hot spots of what the error line covers are set aside while it waits (only its own labels
// answer a click) and come back with the rows.
struct HotSpotsAside {
  HotSpotsAside() { uiPushHotSpots(); }
  ~HotSpotsAside() { uiPopHotSpots(); }
  HotSpotsAside(const HotSpotsAside&) = delete;
  HotSpotsAside& operator=(const HotSpotsAside&) = delete;
};

// Without a console the text goes to standard output and a key is awaited without echo.
KEYCODE printAndWait(const WCHAR* text) {
  std::printf("Error: %s", wideToUtf8(text).c_str());
  std::fflush(stdout);
  return _getch();
}

// The error line of uiErrorDirNotLogged and uiRequireTaggedFiles: rows cleared, macro ended, the
// text with an OK label, one key.
void showFixedError(const WCHAR* text) {
  conClearBox(gyCmd1, 0, gyCmd2, gxLast, gAttrFrames);
  uiEndMacroOnError();
  if (!ghConIn) {
    printAndWait(text);
    return;
  }
  ErrorTextRows rows(text, kOkColumn);
  uiPutKeyLabel(gyMsg, kOkColumn, 0, 3, 13, u"\u25C4\u2500\u2518 OK");
  uiBeep();
  kbdGetKey(0, 1);
}

KEYCODE askEncryption(const char* question, int& allFlag) {
  if (allFlag && gfTaggedOperation) return 'Y';
  SavedScreen row(gyMsg);
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, question, gAttrFrames);
  uiBeep();
  KEYCODE answer = AskYesNoAll(gyMsg, gfTaggedOperation ? 1 : 0);
  if (answer != 'A') return answer;
  allFlag = 1;
  return 'Y';
}

// The common steps of the cancel questions: busy mode set aside, the rows saved, the hot spots
// dropped and the question written; `ask` draws the labels and reads the answer. The rows come
// back before busy mode does.
template <typename Ask>
int askCancel(Ask ask, const char* question = "Cancel operation?") {
  BusyAside aside;
  SavedScreen rows(gyCmd1);
  uiClearHotSpots(1);
  conPutText(gyCmd1, 0, question, gAttrFrames);
  return ask();
}

}  // namespace

ErrorTextRows::ErrorTextRows(const WCHAR* text, WORD labelColumn) {
  constexpr WORD kTextColumn = 7;  // after "Error: "
  constexpr size_t kRows = 3;      // the message row and the two key-bar rows above it
  const int width = std::max(int(labelColumn) - 1 - kTextColumn, 1);
  std::vector<std::u16string> lines = uiWrapText(text, width);
  if (lines.size() > kRows) {
    std::u16string rest = lines[kRows - 1];
    for (size_t i = kRows; i < lines.size(); ++i) rest += u' ' + lines[i];
    std::vector<WCHAR> fitted(rest.size() + 1);
    FitTextMarked(fitted.data(), rest.data(), -1, width);
    lines.resize(kRows);
    lines.back() = fitted.data();
  }
  const WORD top = WORD(gyMsg - (lines.size() - 1));
  saved_.emplace(top);
  conClearBox(top, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(top, 0, "Error: ", gAttrFrames);
  for (size_t i = 0; i < lines.size(); ++i) conPutTextW(WORD(top + i), kTextColumn, lines[i].c_str(), gAttrFrames);
}

void uiEndMacroOnError() {
  if (gfMacroStopOnError && gnMacroKeys) kbdEndMacro();
}

LONG uiTaggedEntries() {
  PANEFACTS facts{};
  if (gViewHooks.paneFacts) gViewHooks.paneFacts(&facts);
  return facts.fList ? LONG(facts.nTagged) : -1;
}

KEYCODE ShowErrorTextW(int busy, const WCHAR* text) {
  uiEndMacroOnError();
  if (!ghConIn) return printAndWait(text);
  HotSpotsAside spots;
  ErrorTextRows rows(text, busy ? uiSkipHintsColumn() : kOkColumn);
  if (busy)
    uiShowSkipHints();
  else
    uiPutKeyLabel(gyMsg, kOkColumn, 0, 3, 13, u"\u25C4\u2500\u2518 OK");
  // Only busy mode that is on is set aside: a report outside it must not leave it switched on.
  BusyAside aside(busy != 0);
  uiBeep();
  return kbdGetKey(0, 1);
}

void uiFlashMessage(const WCHAR* text) {
  if (!ghConIn) return;
  SavedScreen row(gyMsg);
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutTextW(gyMsg, 0, text, gAttrFrames);
  kbdWaitKey(kFlashMessageMs);
}

KEYCODE ShowErrorText(int busy, const char* text) { return ShowErrorTextW(busy, fromOem(text).c_str()); }

KEYCODE AskYesNoAll(WORD row, int allowAll, int helpTopic) {
  BusyAside aside;
  SavedScreen message(gyMsg);
  if (helpTopic >= 0) uiPutKeyLabel(row, 45, 0, 2, KEY_F1, u"F1 Help");
  if (allowAll && gfTaggedOperation) uiPutKeyLabel(row, 53, 0, 1, 'a', u"All");
  uiPutKeyLabel(row, 58, 1, 1, 'n', u"[No]");
  uiPutKeyLabel(row, 64, 0, 1, 'y', u"Yes");
  uiPutKeyLabel(row, 69, 0, 3, 27, u"Esc Cancel");
  for (;;) {
    KEYCODE key = kbdGetKey(0, 1);
    if (key == 13) key = 'N';
    if (key == 27 || key == 'N' || key == 'Y' || (key == 'A' && allowAll)) return key;
    if (key == KEY_F1 && helpTopic >= 0) {
      ShowHelp(helpTopic);
      continue;
    }
    uiBeep();
  }
}

KEYCODE uiAskErrorYesNo(const char* text) {
  std::u16string wide = fromOem(text);
  HotSpotsAside spots;
  SavedScreen message(gyMsg);
  ErrorTextRows rows(wide.c_str(), kNoYesColumn);
  uiBeep();
  return AskYesNoAll(gyMsg, 0);
}

KEYCODE uiAskErrorYesNoW(const WCHAR* text) {
  HotSpotsAside spots;
  SavedScreen message(gyMsg);
  ErrorTextRows rows(text, kNoYesColumn);
  uiBeep();
  return AskYesNoAll(gyMsg, 0);
}

KEYCODE uiAskCopyUnencrypted() {
  return askEncryption("Cannot encrypt on target - copy unencrypted?", gfCopyUnencryptedAll);
}

KEYCODE uiAskCopyDecrypted() { return askEncryption("File is encrypted - copy it decrypted?", gfCopyDecryptedAll); }

int VolumeSupportsEncryption(const WCHAR* path) {
  // The volume is the drive root of the path ("X:\" or "\\server\share\"): the drive table maps
  // each letter to one folder, and folders mounted below it appear as mount points.
  std::u16string volume;
  const WCHAR* p = path;
  if (!wcsncmp(p, u"\\\\?\\", 4)) p += 4;
  if (((p[0] | 0x20) >= u'a' && (p[0] | 0x20) <= u'z') && p[1] == u':') {
    volume = {p[0], u':', u'\\'};
  } else if (p[0] == u'\\' && p[1] == u'\\') {
    const WCHAR* share = wcschr(p + 2, u'\\');
    const WCHAR* end = share ? wcschr(share + 1, u'\\') : nullptr;
    if (!share || share[1] == 0 || share[1] == u'\\') return 1;
    volume.assign(p, end ? size_t(end - p) : wcslen(p));
    volume += u'\\';
  } else {
    return 1;
  }
  if (volume.size() > kVolumeChars) return 1;
  if (wcscmp(volume.c_str(), gszEncryptionVolume) == 0) return gfEncryptionResult;
  wcscpy(gszEncryptionVolume, volume.c_str());
  DWORD flags = 0;
  bool remote = volume[1] == u':' && gRemoteDriveHooks.flags && gRemoteDriveHooks.flags(volume[0], &flags);
  if (!remote && !GetVolumeInformationW(volume.c_str(), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0))
    flags = kSupportsEncryption;
  gfEncryptionResult = (flags & kSupportsEncryption) ? 1 : 0;
  return gfEncryptionResult;
}

void ForgetEncryptionVolume() { gszEncryptionVolume[0] = 0; }

void uiErrorDirNotLogged() {
  showFixedError(u"Directory not logged");
  ShowKeyBar(0, 1);
}

LONG uiRequireTaggedFiles() {
  LONG tagged = uiTaggedEntries();
  if (tagged > 0) return tagged;
  showFixedError(u"There are no tagged files to operate with");
  return 0;
}

int AskCancelWash(int* keep) {
  *keep = 0;
  return askCancel([keep] {
    uiPutKeyLabel(gyCmd1, 55, 0, 2, KEY_F3, u"F3 Keep temp files (   )");
    uiShowNoYesHints();
    for (;;) {
      conPutText(gyCmd1, COL_TOGGLE_VALUE, *keep ? "yes" : "no ", gAttrFrames);
      KEYCODE key = kbdGetKey(0, 1);
      if (key == KEY_F3) *keep = !*keep;
      if (key == 'N' || key == 27 || key == 13) return 0;
      if (key == 'Y') return 1;
    }
  }, "Cancel Wash operation?");
}

int AskCancelOperation() {
  if (!gfAbort) return 0;
  bool pausedBefore = gTaskbarState == TBPF_PAUSED;
  if (!pausedBefore) uiTaskbarSet(TBPF_PAUSED);
  int answer = askCancel([] {
    if (gTaskbarState != TBPF_PAUSED) uiTaskbarSet(TBPF_PAUSED);
    uiShowNoYesHints();
    for (;;) {
      KEYCODE key = kbdGetKey(0, 1);
      if (key == 'N' || key == 27 || key == 13) return 0;
      if (key == 'Y') return 1;
    }
  });
  // The work goes on (or stops) at every busy level alike.
  gfAbort = answer;
  return answer;
}

int AskCancelOrSkip() {
  if (!gfAbort) return 0;
  int answer = askCancel([] {
    bool tagged = gfTaggedOperation != 0;
    WORD col = WORD(gnCols - (tagged ? 41 : 22));
    col = uiPutKeyLabel(gyMsg, col, 1, 1, 'n', u"[No]");
    col = uiPutKeyLabel(gyMsg, col, 0, 1, 'y', u"Yes");
    if (tagged) col = uiPutKeyLabel(gyMsg, col, 0, 1, 's', u"Skip current file");
    uiPutKeyLabel(gyMsg, col, 0, 3, 27, u"Esc Cancel");
    for (;;) {
      KEYCODE key = kbdGetKey(0, 1);
      if (key == 'N' || key == 13 || key == 27) return 0;
      if (key == 'S' && tagged) return ERR_ANSWER_SKIP;
      if (key == 'Y') return ERR_ANSWER_CANCEL;
    }
  });
  gfAbort = answer == ERR_ANSWER_CANCEL ? 1 : 0;
  return answer;
}

void FatalOutOfMemory(const char* module, int line, const char* function) {
  SetClockRunning(0);
  conRestore();
  std::printf("\nFatal Memory error in module: %s at line: %d : %s\n", module, line, function);
  std::printf("Please report this failure, with the lines above, to the Quadrell support team.\n");
  std::printf("\nPress Any Key...");
  std::fflush(stdout);
  _getch();
  std::exit(-1);
}
