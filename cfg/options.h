// The options being edited: the QDR.INI record and its seven strings, the copy taken when they
// were loaded, the thirteen working colours, and the folders the file is looked for in and saved
// to. The file's layout and codec are QDR64's (settings/options.h); on top of them loading fills
// the editor's defaults, upgrades older versions and checks values as the editor needs, and saving
// writes the current version through a work file that replaces QDR.INI only once it is complete.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "settings/options.h"
#include "platform/wintypes.h"

constexpr int CFG_STRING_COUNT = 7;
enum CfgString { STR_EDITOR, STR_ALT_EDITOR, STR_VIEWER, STR_ALT_VIEWER, STR_COMPARE, STR_ALT_COMPARE, STR_TOOLS };

struct CfgOptions {
  CONFIGREC rec{};
  std::array<std::string, CFG_STRING_COUNT> strings;
};

// The working colours, in this order, with their record offsets and defaults.
enum CfgColor {
  COLOR_NORMAL, COLOR_FRAMES, COLOR_BAR, COLOR_GLOBAL, COLOR_SPARE, COLOR_TAGN, COLOR_TAGG,
  COLOR_MENU, COLOR_HISTORY, COLOR_DIRECTORY, COLOR_VHITO, COLOR_VHITC, COLOR_BROWSE, CFG_COLOR_COUNT
};
extern const WORD kCfgColorOffsets[CFG_COLOR_COUNT];
extern const BYTE kCfgDefaultColors[CFG_COLOR_COUNT];
using CfgColors = std::array<BYTE, CFG_COLOR_COUNT>;

struct CfgState {
  CfgOptions edit;    // what the pages change
  CfgOptions loaded;  // as loaded, before the version became the current one
  CfgColors colors{};
  bool needsUpgrade = false;  // a valid file older than the current version was read
  std::u16string iniPath;     // empty when none was found
  std::u16string currentDir, homeDir, profileDir;  // each with its trailing backslash
  bool homeUnderPrograms = false;
  std::string problem;  // what was wrong with the file read (empty: nothing)
};
extern CfgState gCfg;

// A byte and a 16-bit field of a record by offset.
BYTE& cfgByte(CONFIGREC& rec, WORD offset);
BYTE cfgByte(const CONFIGREC& rec, WORD offset);
WORD cfgWord(const CONFIGREC& rec, WORD offset);
void cfgSetWord(CONFIGREC& rec, WORD offset, WORD value);

// Fills the folders from the environment, the program's path and the current folder.
void cfgInitFolders();
// Whether a folder lies under the system's programs folder (where the user should not save).
bool cfgUnderProgramFiles(const std::u16string& folder);

// Reads the file's bytes (`present` false for a missing file) into `state`: defaults, upgrades,
// checks, the loaded copy, the working colours and the needs-upgrade flag.
void cfgApplyIniBytes(std::span<const BYTE> bytes, bool present, CfgState& state);
// Finds QDR.INI (the argument first, empty for none), reads it and sets the console title.
void cfgLoadIni(const std::u16string& pathArgument);
// The record as it is saved: "QT", the current version, the legacy areas zeroed (in `options` too).
const CONFIGREC& cfgRecordToSave(CfgOptions& options);
// Where a save goes.
std::u16string cfgSavePath();
// Saves; on failure shows "[path] could not be saved!" on row 33, waits for a key and returns false.
[[nodiscard]] bool cfgSaveIni();

// Leaving without saving: 370 save and exit, 27 leave, 0 stay. For row 33 (the option pages) an
// unchanged record and strings leave at once.
[[nodiscard]] int cfgConfirmExit(int row);
