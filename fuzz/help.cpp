// QDR.HLP: the topic index on the raw bytes, and the viewer window's reflow of the chapter the
// index finds, at both window widths.
#include <cstddef>
#include <cstdint>
#include <span>

#include "fuzz_support.h"
#include "ui/help.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::quietStandardOutput();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the window width and the start prefix's offset in the chapter.
  const size_t width = data[0] & 1 ? 94 : 78;
  std::span<const BYTE> file(data + 1, size - 1);
  HelpTopicOffsets topics = helpIndexTopics(file);
  for (DWORD offset : topics)
    if (offset > file.size()) __builtin_trap();
  DWORD begin = topics[HELP_TOPIC_VIEWER], end = topics[HELP_TOPIC_COMPARE];
  if (!begin || end <= begin) return 0;
  DWORD start = begin + DWORD(data[0] >> 1) % (end - begin);
  HelpText text = helpReflowChapter(file, begin, end, start, uiViewerHelpShape(width));
  for (const auto& line : text.lines)
    if (line.size() > width) __builtin_trap();
  if (text.first < 0 || size_t(text.first) > text.lines.size()) __builtin_trap();
  return 0;
}
