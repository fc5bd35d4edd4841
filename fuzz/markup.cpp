// The markup tokenizer (strict and lenient) and the XML, JSON and HTML formatters and the raw
// HTML copy over any text: tokens move forward and stay inside the text, a scan's note of the text
// changes no token whichever order the positions come in, and every styled text that is published
// begins with U+FEFF, starts each line with a marker column, carries slots below 16 and stays
// within 8 units per input unit (plus 64 Ki).
#include <cstdint>
#include <vector>

#include "fuzz_support.h"
#include "viewer/markup.h"
#include "viewer/syntax.h"

namespace {

void checkStyledText(const STYLEDTEXT& st, size_t n) {
  if (st.length < 3 || st.text[0] != 0xFEFF || st.length > 8 * n + 65536) __builtin_trap();
  if (st.text[1] != u' ' && st.text[1] != u'>') __builtin_trap();
  for (ULONGLONG i = 0; i < st.length; ++i) {
    if (st.styles[i] > 15) __builtin_trap();
    if (st.text[i] == u'\n' && i + 1 < st.length && st.text[i + 1] != u' ' && st.text[i + 1] != u'>') __builtin_trap();
  }
  for (ULONGLONG k = 0; k < st.foldCount; ++k)
    if (st.folds[k].marker >= st.folds[k].lastLine || st.text[st.folds[k].marker] != u'>') __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int choice = data[0] % 4;
  const std::u16string text = fuzzing::wideText(data + 1, size - 1);
  const ULONGLONG n = text.size();
  for (int lenient = 0; lenient < 2; ++lenient) {
    MARKUPTOKEN t{};
    std::vector<MARKUPTOKEN> tokens;
    for (ULONGLONG pos = 0; vwNextMarkupToken(text.data(), n, pos, &t, lenient) != MK_END;) {
      if (t.kind == MK_MALFORMED) break;
      if (t.start != pos || t.end <= pos || t.end > n || t.nameEnd < t.nameStart || t.nameEnd > n) __builtin_trap();
      tokens.push_back(t);
      pos = t.end;
    }
    // Twice with one scan: the second pass reads every position after the note was made further on.
    MARKUPSCAN scan;
    for (int pass = 0; pass < 2; ++pass) {
      for (const MARKUPTOKEN& want : tokens) {
        MARKUPTOKEN got{};
        vwNextMarkupToken(text.data(), n, want.start, &got, lenient, &scan);
        if (got.kind != want.kind || got.end != want.end || got.nameStart != want.nameStart || got.nameEnd != want.nameEnd)
          __builtin_trap();
      }
    }
  }
  if (choice == 0) {
    STYLEDTEXT st;
    stInit(&st, n);
    stAppend(&st, 0xFEFF, 0);
    st.lineStart = st.length;
    stAppend(&st, u' ', 0);
    st.contentStart = st.length;
    vwFormatHtmlRawText(text.data(), n, &st);
    stFree(&st);
    return 0;
  }
  if (vwBuildStyledText(choice, text.data(), n)) {
    checkStyledText(gViewSyntax.text, n);
    vwFreeSyntaxBuffers();
  }
  return 0;
}
