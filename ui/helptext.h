// The text of QDR.HLP, shared by QDR64 and QDR_CFG: the topic index (the byte offset of the
// heading line of each topic, found on the raw bytes of the file whatever its line ends are) and
// the reflow that joins the paragraphs of a chapter and wraps them to a window's width.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "platform/wintypes.h"

constexpr int kHelpTopics = 90;
constexpr int HELP_INDEX_ONLY = 999;
// The topics of the viewer chapter and of the compare chapter that follows it.
constexpr int HELP_TOPIC_VIEWER = 13;
constexpr int HELP_TOPIC_COMPARE = 14;
// The application menu and its script editor.
constexpr int HELP_TOPIC_MENU = 89;

// One offset per topic (0: not found, the start of the file).
using HelpTopicOffsets = std::array<DWORD, kHelpTopics>;
HelpTopicOffsets helpIndexTopics(std::span<const BYTE> file);
// The heading prefix of a topic as the index looks for it (for the second topic of a pair, the
// prefix of its pair); null for topic 3, which has none.
const char* helpTopicPrefix(int topic);

// How a window reflows: the wrap width, the deepest hanging indent, whether a line may be cut
// right after its indent (0) or only one character later (1), and the width a line is cut to.
struct HelpShape {
  size_t wrap;
  int hangLimit;
  int breakFloor;
  size_t width;
};

// Reflows source lines: paragraphs of the same indent are joined (one blank between, two after a
// sentence end) and cut at the last blank that fits; a deeper indent on the next line becomes the
// hanging indent of the rest.
class HelpReflow {
 public:
  HelpReflow(size_t maxLines, HelpShape shape) : limit_(maxLines), shape_(shape) {}
  // One source line and the line after it (null for the last).
  void add(const std::string& line, const std::string* next);
  // Outputs a pending remainder as a line of its own.
  void flush();
  const std::vector<std::string>& lines() const { return out_; }

 private:
  void emit(const std::string& line);
  size_t limit_;
  HelpShape shape_;
  std::vector<std::string> out_;
  std::string pending_;
  int pendingIndent_ = -1;  // -1: nothing pending
};

// Whether a line continues a paragraph of the given indent: no box-drawing character, a
// character at the indent, no run of three blanks from there on.
bool helpIsContinuation(const std::string& line, int indent);
// A line of a UTF-8 help file in code page 437, "." for what the page lacks.
std::string helpOemOfUtf8(const std::string& line);
// Whether the file begins with the UTF-8 byte-order mark.
bool helpIsUtf8(std::span<const BYTE> file);

// The lines of the chapter [begin, end) of `file` reflowed with `shape`, and the output line the
// source line at `start` (0: none) begins.
struct HelpText {
  std::vector<std::string> lines;
  int first = 0;
};
HelpText helpReflowChapter(std::span<const BYTE> file, DWORD begin, DWORD end, DWORD start, HelpShape shape);

// The name a key goes by in QDR.HLP's headings: the modifiers ("Ctrl-", "Alt-", "Shift-") and
// the command word of its label ("Alt-Tag"), or the key itself when it has no label or the label
// begins with a picture of the key ("Ctrl-Left", "Space", "F1", "Num+", "Num5", "Alt-;"); a
// control character is the Ctrl letter that types it ("Ctrl-K").
std::string helpKeyName(int key, const char16_t* label);
