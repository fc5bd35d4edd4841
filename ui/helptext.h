// The text of QDR.HLP, shared by QDR64 and QDR_CFG: the topic index (the byte offset of the
// heading line of each topic, found on the raw bytes of the file whatever its line ends are) and
// the reflow that joins the paragraphs of a chapter and wraps them to a window's width.
#pragma once

#include <array>
#include <span>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// The topics of the help file, named for the screen or prompt whose F1 shows them. A topic's
// place in the file is found by the heading prefixes of the index (helptext.cpp); topic 3 has no
// heading and opens the file at its start.
enum HelpTopic : int {
  HELP_TOPIC_TREE = 0,                     // moving around the tree window
  HELP_TOPIC_TREE_PROMPTS = 1,             // the tree screen's prompts, the archive tree
  HELP_TOPIC_FILE_WINDOW = 2,              // the file window and its prompts
  HELP_TOPIC_START = 3,                    // the whole file from its start
  HELP_TOPIC_BRANCH_VIEW = 4,
  HELP_TOPIC_FILTERS = 5,
  HELP_TOPIC_RENAME = 6,                   // the rename and new-name prompts
  HELP_TOPIC_CONTENT_SEARCH = 7,
  HELP_TOPIC_TAGGING = 8,
  HELP_TOPIC_MAKE_FOLDER = 9,
  HELP_TOPIC_LOG_PROMPT = 10,              // logging a volume or a remote site
  HELP_TOPIC_LOG_OPTIONS = 11,
  HELP_TOPIC_HISTORY_WINDOW = 12,
  HELP_TOPIC_VIEWER = 13,                  // the viewer chapter, up to the compare chapter
  HELP_TOPIC_COMPARE = 14,
  HELP_TOPIC_BROWSE = 15,
  HELP_TOPIC_COMPARE_PROGRAMS = 16,
  HELP_TOPIC_VOLUME_NAME = 17,
  HELP_TOPIC_TAG_BY_CRITERIA = 18,
  HELP_TOPIC_RELEASE_DRIVE = 19,           // the release prompt, the tree's alternate edit
  HELP_TOPIC_LINK_DESTINATION = 20,
  HELP_TOPIC_FILE_ALT_EDIT = 21,           // the file window's alternate edit
  HELP_TOPIC_SIZE_COLUMN = 22,
  HELP_TOPIC_PATH_MODE = 23,               // the source path mode of a copy with paths
  HELP_TOPIC_FORCE_ATTRIBUTES = 24,        // acting on read-only, system and hidden items
  HELP_TOPIC_TREE_TAG_ALL = 25,
  HELP_TOPIC_TREE_UNTAG_ALL = 26,
  HELP_TOPIC_SEARCH_TAGGED = 27,
  HELP_TOPIC_FILES_TAG = 28,
  HELP_TOPIC_FILES_UNTAG = 29,
  HELP_TOPIC_MIRROR = 30,
  HELP_TOPIC_MOVE_WITH_PATHS = 31,
  HELP_TOPIC_PRINT = 32,
  HELP_TOPIC_PRINT_TAGGED = 33,
  HELP_TOPIC_GRAFT = 34,
  HELP_TOPIC_FOLDER_ATTRIBUTES = 35,
  HELP_TOPIC_FILE_ATTRIBUTES = 36,
  HELP_TOPIC_COMPARE_FILE_LIST = 37,
  HELP_TOPIC_INFO_TREE = 38,
  HELP_TOPIC_INFO_FILES = 39,
  HELP_TOPIC_COPY = 40,
  HELP_TOPIC_MOVE = 41,
  HELP_TOPIC_COMPARE_BRANCH = 42,
  HELP_TOPIC_COPY_WITH_PATHS = 43,
  HELP_TOPIC_TAGGED_ATTRIBUTES = 44,
  HELP_TOPIC_COPY_TAGGED = 45,
  HELP_TOPIC_DELETE_TAGGED = 46,
  HELP_TOPIC_MOVE_TAGGED = 47,
  HELP_TOPIC_LFC = 48,
  HELP_TOPIC_PRUNE = 49,
  HELP_TOPIC_LINK_FOLDER = 50,
  HELP_TOPIC_LINK_FILE = 51,
  HELP_TOPIC_LINK_TAGGED = 52,
  HELP_TOPIC_STAMP_FOLDER = 53,
  HELP_TOPIC_STAMP_FILE = 54,
  HELP_TOPIC_STAMP_TAGGED = 55,
  HELP_TOPIC_DUPLICATES = 56,
  HELP_TOPIC_RELEASE = 57,
  HELP_TOPIC_SORT = 58,
  HELP_TOPIC_VOLUMES = 59,
  HELP_TOPIC_WASH = 60,
  HELP_TOPIC_COMPARE_FILES = 61,
  HELP_TOPIC_CLIP_NAMES = 62,
  HELP_TOPIC_CLIP_ENTRY = 63,
  HELP_TOPIC_QLOG_FILES = 64,
  HELP_TOPIC_QLOG_TREE = 65,
  HELP_TOPIC_INFO = 66,
  HELP_TOPIC_ASSIST_FOLDER = 67,
  HELP_TOPIC_ASSIST_FILE = 68,
  HELP_TOPIC_ASSIST_TAGGED = 69,
  HELP_TOPIC_QLIST_TREE = 70,
  HELP_TOPIC_QLIST_FILES = 71,
  HELP_TOPIC_ARCHIVE = 72,
  HELP_TOPIC_DELETE_FOLDER = 73,
  HELP_TOPIC_DELETE_FILE = 74,
  HELP_TOPIC_DESTINATION = 75,             // the destination of a tagged copy
  HELP_TOPIC_INVERT_TREE = 76,
  HELP_TOPIC_INVERT_FILES = 77,
  HELP_TOPIC_INVERT_ALL_TREE = 78,
  HELP_TOPIC_INVERT_ALL_FILES = 79,
  HELP_TOPIC_DISPLAY = 80,
  HELP_TOPIC_DIR_PATHS = 81,
  HELP_TOPIC_DESTINATION_DRIVE = 82,
  HELP_TOPIC_ERROR_LOG = 83,
  HELP_TOPIC_EXECUTE = 84,
  HELP_TOPIC_EXECUTE_FILE = 85,
  HELP_TOPIC_EXECUTE_TAGGED = 86,
  HELP_TOPIC_EXECUTE_FILE_TAGGED = 87,
  HELP_TOPIC_BATCH = 88,
  HELP_TOPIC_MENU = 89,                    // the application menu and its script editor
};
constexpr int kHelpTopics = 90;
constexpr int HELP_INDEX_ONLY = 999;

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
