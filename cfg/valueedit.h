// The value editor: a framed panel over the bottom rows in which a program string, a number or
// a window size is typed, checked and stored.
#pragma once

#include <optional>
#include <string>

#include "cfg/options.h"

// The kinds of value the editor takes.
enum CfgEditKind : BYTE {
  EDIT_EDITOR, EDIT_ALT_EDITOR, EDIT_VIEWER, EDIT_COMPARE, EDIT_TOOLS, EDIT_HIT_OFFSET, EDIT_COLUMNS, EDIT_ROWS,
  EDIT_SYNTAX_LIMIT
};

// Checks an entry (trailing blanks removed, letters in any case). For the columns, the rows, the
// hit offset and the syntax limit the value to store; for the program strings 0. Nothing when
// the entry is refused.
std::optional<WORD> cfgCheckEntry(int kind, const std::string& text);
// The text a window size starts from in the editor: "AUTO", the number, "MAX", "MAX:+n", "MAX:-n".
std::string cfgSizeEntryText(WORD value, bool columns);

// Runs the panel. Kinds 0 to 5 and 8 give the accepted text in `text`; the columns and the rows
// are stored in `rec` directly. Returns true when an entry was accepted, false after Esc.
[[nodiscard]] bool cfgEditValue(int kind, std::string& text, size_t length, CONFIGREC& rec);
