// QDR.INI in the running program: finding it, and the working settings, tool commands, screen
// size and colours derived from the record the codec read.
#include "core/options.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/colorrules.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/neighbours.h"
#include "core/sort.h"
#include "core/startup.h"
#include "core/treelines.h"
#include "fs/packdate.h"
#include "ui/busy.h"
#include "ui/errors.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/codepage.h"
#include "platform/wstr.h"

char gszEditor[TOOL_COMMAND_CHARS];
char gszAltEditor[TOOL_COMMAND_CHARS];
char gszViewer[TOOL_COMMAND_CHARS];
char gszAltViewer[TOOL_COMMAND_CHARS];
char gszCompareCmd[TOOL_COMMAND_CHARS];
char gszAltCompareCmd[TOOL_COMMAND_CHARS];
WORD gwSplitStats = 0xFFFF;
BOOL gfDirEnterMode = FALSE;
BOOL gfEditorSingle = FALSE;
WCHAR gszIniPath[PATH_BUFFER_CHARS];

void SetSplitStats(WORD panels) { gwSplitStats = panels; }

namespace {

constexpr WORD kAutoSize = 0x7FFF;
constexpr WORD kDefaultRows = 43;
constexpr WORD kDefaultCols = 96;
constexpr WORD kMaxRows = 250;
constexpr WORD kMaxCols = 1024;

bool below(BYTE version, char limit) { return IniVersionBelow(version, limit); }

void copyCommand(char* dst, const std::string& text) {
  size_t n = std::min(text.size(), TOOL_COMMAND_CHARS - 1);
  std::memcpy(dst, text.data(), n);
  dst[n] = 0;
}

// A NUL-terminated text in a fixed field that may fill the field.
template <size_t N>
std::string boundedText(const char (&field)[N]) {
  return std::string(field, size_t(std::find(field, field + N, '\0') - field));
}

void normalise(char* command) {
  if (command[0] && gCoreUpHooks.normalizeToolCommand) gCoreUpHooks.normalizeToolCommand(command, TOOL_COMMAND_CHARS);
}

// The settings a good record gives the running program.
void deriveWorkingSettings(int startUp) {
  const CONFIGREC& c = gConfig;
  SetLogMethod(c.wLogMethod);
  ApplyDateTimeOptions(c);
  SCREENOPTIONS screen = gScreenOptions;
  screen.wDateExtra = c.wDateFormat > 2 ? 2 : 0;
  bool blocks = c.bScrollChar == 176;
  screen.wScrollTrack = blocks ? 0x2591 : 0x2502;
  screen.wScrollThumb = blocks ? 0x2593 : 0x2195;
  screen.wScrollFirst = blocks ? 0x2593 : 0x2193;
  screen.wScrollLast = blocks ? 0x2593 : 0x2191;
  uiSetScreenOptions(screen);
  KEYOPTIONS keys = gKeyOptions;
  keys.fEnterViews = c.fEnterViews != 0;
  keys.fReassignSelector = c.fReassignLessGreater != 0;
  keys.fSwapTab = c.fSwapTab != 0;
  keys.fCtrlUpDownTags = c.fCtrlUpDownTags != 0;
  uiSetKeyOptions(keys);
  if (startUp) {
    uiSetFileDisplay(c.wFileDisplay);
    for (int p = 0; p < 2; ++p) {
      gaSort[p].file.bCriterion = BYTE(c.wSortMethod);
      gaSort[p].file.fDescending = BYTE(c.wSortOrder != 0);
    }
    gwFileColours = c.fNoFileColours ? 1 : 0;
  }
  gfDirEnterMode = c.bDirEntersSmall != 0;
  gfLongTags = c.fLongTags != 0;
  gwTreeTopRow = c.bFixedBar ? 3 : 0;
  gwLevelIndent = c.fCondensedTree ? 2 : 3;
  // How the tree window's height follows a new screen height: 0 in proportion, 1 the tree
  // window's rows kept, 2 the small file window's; another value reads as 0. A changed mode
  // starts from its own default height, since the kept figure means something else in each.
  const BYTE sizing = c.bWindowSizing <= 2 ? c.bWindowSizing : 0;
  if (sizing != gbTreeSizeMode) {
    uiSetTreeSizeMode(sizing);
    uiSetTreeSizeValue(0);
  }
  for (int p = 0; p < 2; ++p) gaSort[p].file.fAnsiOrder = gaSort[p].dir.fAnsiOrder = BYTE(c.fAnsiSort != 0);
  gfTreeSortByNumber = c.fTreeSortByNumber != 0;
  gbDefaultPathMode = BYTE(c.bDefaultPathMode + 1);
}

// The tools folder from string 7 (empty: the data folder in its long form).
void setToolsFolder(const std::string& text) {
  WCHAR folder[PATH_BUFFER_CHARS] = {};
  if (text.empty()) {
    qioTruePathName(gszDataDir, folder, 1);
  } else {
    WCHAR wide[PATH_BUFFER_CHARS];
    int n = MultiByteToWideChar(CP_OEMCP, 0, text.data(), int(text.size()), wide, QDR_MAX_PATH);
    wide[n > 0 ? n : 0] = 0;
    if (wcschr(wide, u'%'))
      ResolveTypedPath(folder, wide);
    else
      wcscpy(folder, wide);
  }
  size_t len = wcslen(folder);
  if (len > 3 && folder[len - 1] == u'\\') folder[len - 1] = 0;
  qioSetToolsDir(folder);
  PublishEnvironment(u"#QTTools", gszToolsDir);
}

// A size field: the command line's value wins; codes outside the plain range ask for the largest
// size with an adjustment; the result is clamped to what the console can show.
void applySize(WORD& size, SHORT& adjust, WORD fromRecord, WORD fallback, WORD low, WORD high) {
  if (size == 0) size = fromRecord ? fromRecord : fallback;
  if (size == kAutoSize) return;
  if (size < low || size > 32767) {
    adjust = SHORT(size);
    size = 0;
    return;
  }
  if (size > high) size = high;
}

// "[SFN]" becomes "%2 %3", or " %4 %5" is added, unless the command names its files already.
void completeCompareCommand(char* command) {
  if (!command[0]) return;
  normalise(command);
  if (std::strstr(command, "%2") || std::strstr(command, "%4")) return;
  if (char* sfn = std::strstr(command, "[SFN]")) {
    std::strcpy(sfn, "%2 %3");
  } else {
    size_t n = std::strlen(command);
    if (n + 6 < TOOL_COMMAND_CHARS) std::strcpy(command + n, " %4 %5");
  }
}

// A command of the command line, cut to 255 bytes.
void takeToolOption(std::u16string_view command, char* dest) {
  std::string ansi = wideToUtf8(command);
  if (ansi.size() > 255) ansi.resize(255);
  std::strcpy(dest, ansi.c_str());
}

}  // namespace

void SetEditorCommand(std::u16string_view command) { takeToolOption(command, gszEditor); }

void SetViewerCommand(std::u16string_view command) { takeToolOption(command, gszViewer); }

void ForgetToolCommands() { gszEditor[0] = gszAltEditor[0] = gszViewer[0] = gszAltViewer[0] = 0; }

void ForgetIniPath() { gszIniPath[0] = 0; }

void ReportSettingsProblems(const SettingsProblems& problems) {
  for (const SettingsProblem& p : problems) {
    std::u16string text = p.line ? qformat(u"%s line %d: %s", p.file.c_str(), p.line, p.text.c_str())
                                 : qformat(u"%s: %s", p.file.c_str(), p.text.c_str());
    ShowErrorTextW(0, text.c_str());
  }
}

void ApplyIniBytes(std::span<const BYTE> bytes, bool present, int startUp, const WCHAR* fileName,
                   SettingsProblems* problems) {
  gszCompareCmd[0] = gszAltCompareCmd[0] = 0;
  INIDECODED decoded = DecodeIniBytes(bytes, present, startUp, fileName, problems);
  bool good = decoded.good;
  BYTE version = decoded.version;
  if (good) {
    deriveWorkingSettings(startUp);
    const std::string* strings = decoded.strings;
    int count = decoded.nStrings;
    if (count == 0) {
      if (!gszEditor[0] && gConfig.szLegacyEditor[0])
        copyCommand(gszEditor, boundedText(gConfig.szLegacyEditor));
      if (!gszViewer[0] && gConfig.szLegacyViewer[0])
        copyCommand(gszViewer, boundedText(gConfig.szLegacyViewer));
    } else if (decoded.whole) {
      if (!gszEditor[0]) copyCommand(gszEditor, strings[0]);
      copyCommand(gszAltEditor, strings[1]);
      if (!gszViewer[0]) copyCommand(gszViewer, strings[2]);
      copyCommand(gszAltViewer, strings[3]);
      if (count >= 6) {
        copyCommand(gszCompareCmd, strings[4]);
        copyCommand(gszAltCompareCmd, strings[5]);
        SetKiloDivisor(gConfig.fKiloIs1000 != 0);
      }
      if (count >= 7) setToolsFolder(strings[6]);
    }
    if (!below(version, ';') && gwSplitStats == 0xFFFF) gwSplitStats = gConfig.bSplitStats;
    if (!below(version, '=')) gfSplitSortDifferent = gConfig.fSplitSortDifferent != 0;
  }
  // "[SINGLE]" ends the editor's command and marks it. An empty command stays empty: the edit
  // command then takes the user's editor from the environment.
  gfEditorSingle = FALSE;
  if (char* single = std::strstr(gszEditor, "[SINGLE]")) {
    single[single > gszEditor ? -1 : 0] = 0;
    gfEditorSingle = TRUE;
  }
  normalise(gszViewer);
  normalise(gszAltViewer);
  WORD rows = gnRows, cols = gnCols;
  applySize(rows, gScreenOptions.sRowAdjust, good ? gConfig.wRows : 0, kDefaultRows, 25, kMaxRows);
  applySize(cols, gScreenOptions.sColAdjust, good ? gConfig.wCols : 0, kDefaultCols, 80, kMaxCols);
  if (cols >= 80 && cols < 96) cols = 96;
  uiSetScreenSize(rows, cols);
  SetThousandsSeparator(good ? gConfig.cThousands : ',');
  ApplyOptionColors(gConfig, good, good && !below(version, '3'));
  normalise(gszEditor);
  if (!gszAltEditor[0] && gszEditor[0]) copyCommand(gszAltEditor, std::string("START ") + gszEditor);
  normalise(gszAltEditor);
  // The console layer's copies: the error box's time-out and answers, the completion prompt, the
  // rename protection shown by its prompt, and the clock's colour.
  ERROROPTIONS errors;
  errors.bTimeout = gConfig.bErrorTimeout <= 8 ? gConfig.bErrorTimeout : 0;
  errors.chDefault = gConfig.cErrorDefault;
  errors.chSearchDefault = gConfig.cSearchErrorDefault;
  errors.fLogRetried = gConfig.fLogRetries != 0;
  uiSetErrorOptions(errors);
  uiSetCompletionPrompt(gConfig.fPromptOnCompletion != 0);
  uiSetRenameProtection(gConfig.bDateProtection);
  uiSetClockAttr(gAttrFrames);
  completeCompareCommand(gszCompareCmd);
  completeCompareCommand(gszAltCompareCmd);
  if (startUp && good && below(version, '5')) kbdPushKey(KEY_CONFIGURE);
}

void ReadIniFile(int startUp) {
  if (!gszIniPath[0]) {  // found once and kept; the configuration program may make us search again
    const WCHAR* found = gszIniFileOption[0] ? qioLocateDataFile(gszIniFileOption) : nullptr;
    if (!found) found = qioLocateDataFile(u"QDR.INI");
    wcsncpy(gszIniPath, found ? found : u"", QDR_MAX_PATH);
    PublishEnvironment(u"#QTIniPath", gszIniPath);
  }
  std::vector<BYTE> bytes;
  bool present = gszIniPath[0] && ReadSettingsFile(gszIniPath, &bytes, INI_MAX_BYTES);
  SettingsProblems problems;
  ApplyIniBytes(bytes, present, startUp, gszIniPath[0] ? gszIniPath : u"QDR.INI", &problems);
  ReportSettingsProblems(problems);
}
