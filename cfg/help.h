// The help window: the configuration chapter of QDR.HLP (the help file shared with QDR64),
// reflowed to the 78 columns of a full-screen window and opened at the section of an option page
// (1 to 7) or of the colour setup (8).
#pragma once

#include <span>
#include <string>
#include <vector>

#include "platform/wintypes.h"
#include "ui/helptext.h"

// Byte offsets in QDR.HLP: the chapter start (" 3.7 C"), sections 1 to 8 (" 3.7.1 C" to
// " 3.7.8 C"), the end of the chapter (" 3.8 T"), found on the raw bytes of the file whatever its
// line ends are; and the number of source lines of the chapter. A heading that is missing keeps 0.
struct CfgHelpIndex {
  DWORD sections[9] = {};
  DWORD end = 0;
  int lines = 0;
};
CfgHelpIndex cfgHelpIndex(std::span<const BYTE> file);

// The full-screen window's reflow: lines of at most 78 characters wrapped at 77, a hanging indent
// of at most 37, a cut never right after the indent.
constexpr HelpShape kCfgHelpShape = {77, 37, 1, 78};
class CfgHelpReflow : public HelpReflow {
 public:
  explicit CfgHelpReflow(size_t maxLines) : HelpReflow(maxLines, kCfgHelpShape) {}
};
inline bool cfgHelpIsContinuation(const std::string& line, int indent) { return helpIsContinuation(line, indent); }

// The window's lines for the chapter of `file`, and the line section `section` starts at.
struct CfgHelpText {
  std::vector<std::string> lines;
  int first = 0;
};
// Empty when the chapter cannot be located.
CfgHelpText cfgHelpText(std::span<const BYTE> file, int section);

// Shows the window; returns when it is closed. Does nothing when QDR.HLP or its chapter is missing.
void cfgShowHelp(int section);
