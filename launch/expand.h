// The %-parameter expander: every command line built for an outside program, from a template
// whose %-parameters name parts of one subject (a file-list entry, the current directory or a
// given path) and, while the screen is split, of the other pane's cursor entry or folder.
//
// Three quoting modes:
//  - QUOTE_OFF (0): the values in drive form as they stand, never quoted, for a caller that opens or
//    enters the result itself (folders to go to, print targets, "|" destinations, list file names).
//  - QUOTE_SHELL (1): a /bin/sh line. Paths are host paths (paths on remote drives keep their
//    drive form), names are their exact host bytes, and each value is one literal piece for the
//    sh quoting state it stands in (ShellScanner). A value that no piece can carry (a line break
//    in a comment or a here-document body) refuses the line with 206. Everything that runs a
//    result uses this mode.
//  - QUOTE_HOST_BARE (2): host forms without quoting, for the tag lists of "#QTTag -uq".
//
// The expander keeps nothing between calls except what a caller passes in a ShellScanner (the
// here-documents of one script's lines); the model is read as it stands. Main thread only.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "launch/shellwords.h"
#include "platform/wintypes.h"

constexpr int QUOTE_OFF = 0;
constexpr int QUOTE_SHELL = 1;
constexpr int QUOTE_HOST_BARE = 2;

// No file-list entry: the subject is the given path, else the current directory.
constexpr DWORD EXPAND_NO_ENTRY = 0xFFFFFFFF;

// Expands `templ` for the entry `index` of the current file list (EXPAND_NO_ENTRY: a non-empty
// `buffer` on entry is the given path) into `buffer`, which holds `capacity` characters with the
// terminator. With multiLine "!!" becomes a line feed. `quoting` is one of the modes above. A
// script's lines pass one scanner from line to line; null reads the line alone.
// Returns 0, or ERROR_FILENAME_EXCED_RANGE (206) when the line does not fit or a value cannot stand
// where it is: the buffer is then empty, never a cut line.
[[nodiscard]] DWORD ExpandCommandParameters(DWORD index, WCHAR* buffer, size_t capacity, const WCHAR* templ,
                                            int multiLine, int quoting, ShellScanner* script = nullptr);
// A value put into a template by its caller (the words of a menu script): the characters
// [at, at + length) of the template are written as this value, a path or a text, in the form the
// quoting mode gives the %-values; the expander never reads inside it.
struct TemplateValue {
  size_t at;
  size_t length;
  std::u16string value;  // drive form
  bool path;
};

// The same without a bound; `given` is the given path (EXPAND_NO_ENTRY only). `values` are in
// template order and do not overlap.
[[nodiscard]] DWORD ExpandCommandText(DWORD index, std::u16string_view given, std::u16string_view templ,
                                      int multiLine, int quoting, std::u16string& out,
                                      ShellScanner* script = nullptr, std::span<const TemplateValue> values = {});

// The value of a variable as the programs the program starts get it (host bytes): a drive path
// that a #QT variable holds becomes its host path (a path on a remote drive keeps its drive
// form), any other value stays as it is.
std::string VariableHostValue(std::u16string_view name, const std::u16string& value);

// The word a caller writes on a sh line in place of quote, path and quote: the path's host form
// (a path on a remote drive keeps its drive form) as one literal sh word. The last answer stays in
// gszLastCommandLineQuote for the archive commands.
std::u16string CommandLineQuote(const WCHAR* path);
extern std::u16string gszLastCommandLineQuote;
