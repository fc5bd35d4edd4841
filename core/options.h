// Reading QDR.INI into the running program: ReadIniFile finds the file, the codec
// (settings/options.h) reads it into gConfig, and the options are applied to the model, the
// screen and the tool commands. Problems in the settings files are shown on the error line.
#pragma once

#include <span>
#include <string_view>

#include "platform/wintypes.h"
#include "settings/options.h"
#include "ui/keycodes.h"

// The command strings as the program holds them (8-bit), and the single-window editor flag.
constexpr size_t TOOL_COMMAND_CHARS = 1040;
extern char gszEditor[TOOL_COMMAND_CHARS];
extern char gszAltEditor[TOOL_COMMAND_CHARS];
extern char gszViewer[TOOL_COMMAND_CHARS];
extern char gszAltViewer[TOOL_COMMAND_CHARS];
extern char gszCompareCmd[TOOL_COMMAND_CHARS];
extern char gszAltCompareCmd[TOOL_COMMAND_CHARS];
extern BOOL gfEditorSingle;

extern WCHAR gszIniPath[PATH_BUFFER_CHARS];  // the option file found at the first read; empty when none

// The command line's editor ("/E") and viewer ("/V"): up to 255 bytes of UTF-8, kept over the
// option file's when it is read.
void SetEditorCommand(std::u16string_view command);
void SetViewerCommand(std::u16string_view command);
// Forgets the four editor and viewer commands, so that the option file read next gives them all
// (after the configuration program the command line's no longer win).
void ForgetToolCommands();
// Forgets the option file found, so that the next reading looks for QDR.INI again.
void ForgetIniPath();

constexpr KEYCODE KEY_CONFIGURE = KEY_ALT_F10;

// Shows each problem on the error line as "<file> line <n>: <text>" (or "<file>: <text>").
void ReportSettingsProblems(const SettingsProblems& problems);

// Reads QDR.INI (startUp 1 at start-up, 0 after the configuration program ran).
void ReadIniFile(int startUp);
// The reading itself, on the file's bytes; `present` false for a missing file. Problems are
// named with `fileName`.
void ApplyIniBytes(std::span<const BYTE> bytes, bool present, int startUp, const WCHAR* fileName,
                   SettingsProblems* problems);
