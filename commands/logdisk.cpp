// The drive-letter table, the log-disk prompt with its All-mode and marked runs, the Alt+L
// prompt and the volume-name command.
#include "commands/logdisk.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "commands/drivepicker.h"
#include "commands/remotesite.h"
#include "core/colorrules.h"
#include "core/dircmds.h"
#include "core/model.h"
#include "core/ring.h"
#include "fs/qio.h"
#include "fs/readdir.h"
#include "fs/remote.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/keylayout.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/keybars.h"
#include "ui/keycodes.h"
#include "ui/keys.h"
#include "ui/keytable.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/frame.h"
#include "views/treepaint.h"

// Turns the system's drive mask into a table of letters and kinds, then lets the user log disks
// from it by a typed letter, a picked line, a remote site or a run over several drives.
// ListDriveLetters must have filled the table before a run or a lookup reads it; the log prompt
// does so on entry and again after the network dialog. Both runs log through LogDisk and read
// gnLastAnswer after a failure to decide whether to go on. The prompt's toggles are shared state
// in gHistToggles and outlast it, while the log method is put back on exit. The volume-name
// command works apart from the table, on the view's current disk.
BYTE gacDriveLetters[26];
BYTE gabDriveKinds[26];
WORD gnDriveLetters = 0;

namespace {

constexpr int kResultCancel = 27;
constexpr int kResultMarkedRun = 3;

// The names the prompt shows for the log method and the All mode.
constexpr const char* kMethodNames[] = {"root only", "tree only", "full disk"};
constexpr const char* kAllModeNames[] = {"all", "local", "local fixed", "all fixed", "network"};

// Which kinds the All-mode run logs, by All mode.
bool allModeTakes(BYTE mode, UINT kind) {
  switch (mode) {
    case 1: return kind != DRIVE_REMOTE;
    case 2: return kind == DRIVE_UNKNOWN || kind == DRIVE_NO_ROOT_DIR || kind == DRIVE_FIXED || kind == DRIVE_RAMDISK;
    case 3: return kind != DRIVE_REMOVABLE && kind != DRIVE_CDROM;
    case 4: return kind == DRIVE_REMOTE;
    default: return true;
  }
}

// The drive type of a letter as the runs see it: the provider's for a remote drive.
UINT driveTypeOf(BYTE letter) {
  char root[4] = {char(letter), ':', '\\', 0};
  return qioGetDriveTypeA(root);
}

void drawPromptValues() {
  WORD method = gwLogMethod;
  // The three names and the blank string are nine characters wide, so a new value fully covers the
  // old one without clearing the row.
  conPutText(gyCmd2, 12, method < 3 ? kMethodNames[method] : "         ", gAttrFrames);
  if (!gfBrowsing) {
    // Eleven characters, the length of "local fixed", plus the terminating null; a longer mode
    // name would be cut. The padding wipes the rest of a longer name drawn before.
    char mode[12];
    std::snprintf(mode, sizeof mode, "%-11s", kAllModeNames[gHistToggles.bLogAllMode < 5 ? gHistToggles.bLogAllMode : 0]);
    conPutText(gyCmd2, 37, mode, gAttrFrames);
  }
  if (gnCols >= 96) conPutText(gyCmd2, 89, gHistToggles.fLogSkipJunctions ? "yes" : "no ", gAttrFrames);
}

void releaseIfLogged(BYTE letter) {
  if (DISKINFO* pdi = FindVolumeByLetter(letter)) ReleaseVolume(pdi);
}

// '*': every letter of the table whose kind the All mode takes is logged, the others released
// when asked. A failed log stops the run unless its box was answered Next or skip quietly.
void runAllMode(int fRelog, int fRelease, int fQuiet) {
  uiSetLoggingDrives(1);
  for (WORD i = 0; i < gnDriveLetters; ++i) {
    BYTE letter = gacDriveLetters[i];
    if (!allModeTakes(gHistToggles.bLogAllMode, driveTypeOf(letter))) {
      if (fRelease) releaseIfLogged(letter);
      continue;
    }
    // Release goes in as 0 because the run does its own releasing, of the drives the mode does not
    // take. gnLastAnswer matters only after a nonzero result, so the order of these tests counts.
    if (LogDisk(letter, fRelog, 0, fQuiet) != 0 && gnLastAnswer != ERR_ANSWER_NEXT && gnLastAnswer != ERR_ANSWER_SKIP)
      break;
  }
  uiSetLoggingDrives(0);
  uiSetErrorQuiet(0);
}

// The picker's "*" line: marked drive lines are logged, unmarked ones released when asked.
// Returns whether the run went through every line.
bool runMarked(int fRelog, int fRelease, int fQuiet) {
  struct Line {
    BYTE letter;
    bool marked;
  };
  // The lines are copied under the history lock and worked on after it is dropped, so the lock is
  // not held while disks are logged or error boxes wait for an answer.
  std::vector<Line> lines;
  {
    std::lock_guard lock(gcsHistory);
    // Goes from the last item down to item 1; item 0 is left out.
    for (int i = gHistDrives.n - 1; i >= 1; --i) {
      const WCHAR* e = gHistDrives.items[i];
      // In an item, position 0 holds the mark, 2 the letter and 4 the colon. The length test comes
      // first so that short items are not read past their end, and the "*" line is skipped because
      // it stands for the run itself.
      if (wcslen(e) >= 5 && e[4] == u':' && e[2] != u'*') lines.push_back({BYTE(e[2]), e[0] != HIST_MARK_NONE});
    }
  }
  uiSetLoggingDrives(1);
  bool completed = true;
  for (const Line& line : lines) {
    if (!line.marked) {
      if (fRelease) releaseIfLogged(line.letter);
      continue;
    }
    // Here Next is the one answer that carries on after a failure; runAllMode also accepts skip.
    if (LogDisk(line.letter, fRelog, 0, fQuiet) != 0 && gnLastAnswer != ERR_ANSWER_NEXT) {
      completed = false;
      break;
    }
  }
  uiSetLoggingDrives(0);
  uiSetErrorQuiet(0);
  return completed;
}

// The drive picker: a chosen drive line gives its letter, the "*" line '*', nothing 0.
WCHAR pickDrive() {
  int longest = DrivePickerList();
  int width = std::min(std::max(longest, 50) + 26, int(gnCols) - 14);
  const WCHAR* chosen = histShowListWindow(gyCmd1, 10, HIST_DRIVES, width, nullptr);
  // Positions are one lower than in runMarked: the letter is at 1 and the colon at 3. A line
  // without that shape counts as no choice.
  if (!chosen || chosen[0] == 1 || wcslen(chosen) < 4 || chosen[3] != u':') return 0;
  return chosen[1];
}

// The letters of the logged disks for the prompt's title.
std::string loggedDriveLetters() {
  std::string letters;
  DISKINFO* pdi = gpdiFirst;
  // Stops at the end of the chain, after gnDisks volumes or at 26 letters, whichever comes first.
  for (WORD i = 0; pdi && i < gnDisks && letters.size() < 26; ++i, pdi = pdi->pdiNext) letters += char(pdi->cDrive);
  return letters;
}

}  // namespace

void ShowNetworkDialogResult(DWORD result) {
  if (result == 0) return;
  DWORD error = 0;
  WCHAR text[301] = {0};
  WCHAR provider[64] = {0};
  WNetGetLastErrorW(&error, text, 301, provider, 64);
  // A failure for which the provider left no text shows nothing, since the buffer starts out
  // empty.
  if (text[0]) (void)ShowErrorTextW(0, text);
}

BYTE ListDriveLetters(BYTE preferred) {
  DWORD mask = qioGetLogicalDrives();
  gnDriveLetters = 0;
  // Remembered network connections that are not available do not exist here: every letter of
  // the table comes from the mask.
  for (int i = 0; i < 26; ++i) {
    // Bit 0 stands for A, so a mask of 0x0C lists C and D.
    if (!(mask & (1u << i))) continue;
    BYTE letter = BYTE('A' + i);
    UINT kind = driveTypeOf(letter);
    // The hot-plug question is put only for fixed drives that are not the program's own remote
    // letters.
    if (kind == DRIVE_FIXED && !(gnRemoteDrives && rdrvIsRemoteLetter(letter)) && drvIsHotplug(letter))
      kind = DRIVE_HOTPLUG;
    gacDriveLetters[gnDriveLetters] = letter;
    gabDriveKinds[gnDriveLetters] = BYTE(kind);
    ++gnDriveLetters;
  }
  uiSetKnownDriveLetters(gacDriveLetters, gnDriveLetters);
  if (!preferred) {
    WCHAR current[QDR_MAX_PATH + 1] = {0};
    GetCurrentDirectoryW(QDR_MAX_PATH + 1, current);
    return BYTE(towupper(WCHAR(current[0])));
  }
  BYTE letter = BYTE(towupper(WCHAR(preferred)));
  // The range test must precede the shift, which is valid only for counts 0 to 25. For example,
  // 'd' becomes 'D' and tests bit 3.
  return letter >= 'A' && letter <= 'Z' && (mask & (1u << (letter - 'A'))) ? letter : 0;
}

// Ignores case and answers from the table as last built; before the first ListDriveLetters the
// count is 0 and no letter is found.
int IsDriveLetterListed(BYTE letter) {
  return std::find(gacDriveLetters, gacDriveLetters + gnDriveLetters, BYTE(towupper(WCHAR(letter)))) !=
                 gacDriveLetters + gnDriveLetters
             ? 1
             : 0;
}

int PromptLogDisk(int fRelog, int fRelease, int fQuiet) {
  // F2 changes the global log method so that LogDisk sees it, but the change lasts only as long as
  // this prompt. Leave the loops through done, not by a return, or the restoring steps below are
  // skipped.
  WORD savedMethod = gwLogMethod;
  ScreenStateScope shown(SCREEN_LOG_PROMPT);
  int result = kResultCancel;
  bool done = false;
  while (!done) {
    ListDriveLetters(0);
    bool relist = false;
    // The inner loop redraws after a key with the same table; setting relist drops to the outer
    // loop, which rebuilds it.
    while (!done && !relist) {
      WORD titleEnd = uiDrawLogDrivePrompt(fRelease, fRelog, loggedDriveLetters().c_str());
      drawPromptValues();
      conSetCursorPos(gyCmd1, titleEnd);
      KEYCODE key = kbdGetKey(1, 1);
      if (key == KEY_UP) {
        WCHAR picked = pickDrive();
        if (picked == u'*') {
          // A run that was broken off keeps the prompt open. A finished one closes it only if some
          // disk is logged; otherwise it beeps and asks again.
          if (!runMarked(fRelog, fRelease, fQuiet)) continue;
          if (gnDisks) {
            result = kResultMarkedRun;
            done = true;
          } else {
            uiBeep();
          }
          continue;
        }
        if (!picked) continue;
        // A picked letter is handled from here on as if it had been typed, as is the letter of a
        // remote site below.
        key = KEYCODE(picked);
      }
      if (key == KEY_F6) {
        WCHAR site[PATH_BUFFER_CHARS] = {0};
        int letter = 0;
        // The dialog comes back as long as it gives no letter but leaves text in site; an empty
        // site means the user gave up.
        do letter = LogRemoteSiteDialog(site);
        while (!letter && site[0]);
        if (!letter) continue;
        key = KEYCODE(letter);
      }
      switch (key) {
        case KEY_ENTER:
        case KEY_ESC: done = true; break;
        case KEY_F1: ShowHelp(HELP_TOPIC_LOG_PROMPT); break;
        case KEY_F2: SetLogMethod(WORD(gwLogMethod < 2 ? gwLogMethod + 1 : 0)); break;
        case KEY_F3:
          if (!gfBrowsing) histSetToggle(&HISTTOGGLES::bLogAllMode, BYTE(gHistToggles.bLogAllMode < 4 ? gHistToggles.bLogAllMode + 1 : 0));
          break;
        case KEY_F4:
        case KEY_ALT_F4:
          ShowNetworkDialogResult(WNetConnectionDialog(nullptr, 1));
          relist = true;
          break;
        case KEY_F5: histSetToggle(&HISTTOGGLES::fLogSkipJunctions, !gHistToggles.fLogSkipJunctions); break;
        case KEY_F12:
          histSetToggle(&HISTTOGGLES::bLogAllMode, 0);
          histSetToggle(&HISTTOGGLES::fLogSkipJunctions, 0);
          break;
        case '*':
          if (!gfBrowsing) runAllMode(fRelog, fRelease, fQuiet);
          result = 0;
          done = true;
          break;
        case '/':
        case '~':
        case '\\':
          // A place typed as a path goes to the path prompt, which logs the drive on the way.
          if (gnDisks && !fQuiet && !gfBrowsing) {
            // '/' and '~' are queued for the path prompt, but a backslash is not, so the caller
            // gets just kLogPromptPath for it.
            if (key != '\\') kbdPushKey(key);
            result = kLogPromptPath;
            done = true;
          }
          break;
        default:
          if (key >= 'A' && key <= 'Z') {
            int logged = LogDisk(WCHAR(key), fRelog, fRelease, fQuiet);
            // Zero and negative results end the prompt and become its result; a positive one
            // leaves it open for another choice.
            if (logged <= 0) {
              result = logged;
              done = true;
            }
          }
          break;
      }
    }
  }
  shown.giveBack();
  SetLogMethod(savedMethod);
  if (gfLogoShown) DrawStatsTitles();
  // The prompt's rows give way to the key bar of the window that asked.
  ShowKeyBar(0, 1);
  uiSetErrorQuiet(0);
  return result;
}

KEYCODE PromptLogOptions(int fFirstLevel, int fTagged) {
  struct Keypad {
    KEYCODE key;
    char digit;
  };
  // The keypad keys answer the digit of their place: Clear, PgUp, PgDn, End, Home, arrows.
  static constexpr Keypad kKeypad[] = {{keyAlone(VK_CLEAR), '5'}, {KEY_PGUP, '9'}, {KEY_PGDN, '3'},
                                       {KEY_END, '1'},            {KEY_HOME, '7'}, {KEY_LEFT, '4'},
                                       {KEY_UP, '8'},             {KEY_RIGHT, '6'}, {KEY_DOWN, '2'}};
  for (;;) {
    if (fFirstLevel) {
      uiClearHotSpots(1);
      conPutText(gyCmd1, 0, "LOG options:", gAttrFrames);
      uiPutKeyLabel(gyCmd1, 14, 0, 1, 'd', u"Disk drive");
      uiPutKeyLabel(gyCmd1, 26, 0, 1, 't', u"Tagged directories");
      uiPutKeyLabel(gyMsg, 60, 0, 2, KEY_F1, u"F1 Help");
      uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
    } else {
      uiDrawLogOptionsPrompt(fTagged);
      if (gnCols >= 96) conPutText(gyCmd2, 89, gHistToggles.fLogSkipJunctions ? "yes" : "no ", gAttrFrames);
    }
    KEYCODE key = kbdGetKey(0, 1);
    // strchr looks at the low byte and also matches the terminating null. The KEY_SPECIAL test
    // keeps a code such as 0x442 from passing as 'B' (0x42), and the last test keeps out key 0.
    if (key == KEY_ESC || (key >= '0' && key <= '9') || (key < KEY_SPECIAL && std::strchr("BDLORU", int(key)) && key))
      return key;
    // The second level's answer is returned as it is, so Esc there cancels the whole prompt
    // instead of going back to the first level.
    if (key == 'T') return fFirstLevel ? PromptLogOptions(0, 1) : key;
    for (const Keypad& k : kKeypad)
      if (key == k.key) return k.digit;
    if (key == KEY_F1) ShowHelp(HELP_TOPIC_LOG_OPTIONS);
    if (key == KEY_F5 && !fFirstLevel) histSetToggle(&HISTTOGGLES::fLogSkipJunctions, !gHistToggles.fLogSkipJunctions);
  }
}

int ChangeVolumeLabel() {
  DISKINFO* pdi = gView.pdi;
  if (!pdi) return 0;
  // The prefix also matches "FAT32", but not "exFAT"; matching disks get the 11-character limit of
  // FAT labels.
  bool fat = std::strncmp(pdi->szFsName, "FAT", 3) == 0;
  size_t width = fat ? 11 : 259;
  std::string field(pdi->szLabel);
  if (field.size() > width) field.resize(width);
  field.resize(width, ' ');
  for (;;) {
    uiClearHotSpots(1);
    conPutText(gyCmd1, 0, "CHANGE DISK VOLUME NAME:", gAttrFrames);
    WCHAR current[260] = {0};
    MultiByteToWideChar(CP_OEMCP, 0, pdi->szLabel, -1, current, 259);
    conPutTextW(gyCmd1, 25, current, gAttrHotKey);
    conPutText(gyCmd2, 21, "to:", gAttrFrames);
    conPutText(gyMsg, 1, "Enter new volume name", gAttrFrames);
    uiPutKeyLabel(gyMsg, 28, 0, 3, KEY_TAB, u"Tab Current");
    uiShowHistoryHints();
    WCHAR text[262] = {0};
    MultiByteToWideChar(CP_OEMCP, 0, field.c_str(), -1, text, 260);
    KEYCODE key = EditInputLine(gyCmd2, 25, text, fat ? 'A' : 'x', HIST_VOLNAME, 0, 0, 0, 0, commandHelpTopic());
    char oem[260] = {0};
    WideCharToMultiByte(CP_OEMCP, 0, text, -1, oem, 259, nullptr, nullptr);
    // What was typed is kept, so a key other than Enter or Esc reopens the editor with the same
    // text.
    field = oem;
    if (key == KEY_ESC) return 0;
    if (key != KEY_ENTER) continue;
    std::string label(oem);
    // For a field of blanks the search gives npos, and npos + 1 is 0, so the label becomes empty.
    label.erase(label.find_last_not_of(' ') + 1);
    char root[4] = {char(pdi->cDrive), ':', '\\', 0};
    for (;;) {
      char ansi[1040] = {0};
      WCHAR wide[260] = {0};
      // The label is held in the OEM code page, but SetVolumeLabelA expects ANSI, so it is
      // converted by way of UTF-16. An 'é' is 0x82 in code page 437 and 0xE9 in 1252; unconverted
      // it would name another character.
      MultiByteToWideChar(CP_OEMCP, 0, label.c_str(), -1, wide, 259);
      WideCharToMultiByte(CP_ACP, 0, wide, -1, ansi, sizeof ansi - 1, nullptr, nullptr);
      if (SetVolumeLabelA(root, ansi)) {
        SetCurrentDiskLabel(label.c_str());
        return 1;
      }
      // The error is fetched before anything else is called, since a later call could overwrite
      // it. Retry sends the same label again without reopening the field; other answers give up
      // with 0.
      DWORD err = GetLastError();
      if (ReportError(WCHAR(pdi->cDrive), int(err), nullptr) != ERR_ANSWER_RETRY) return 0;
    }
  }
}
