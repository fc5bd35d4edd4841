// Search entries: the mode character and the label in front of a search text, and the current
// search modes they carry.
#include "ui/history.h"

#include <cstring>
#include <string>

#include "platform/wstr.h"

// Packs the search mode and the search-for choice into one character in front of a stored search
// text, and unpacks them when the text returns to a prompt. histAddSearchItem builds that prefix
// from gbSearchMode and gbSearchFor; histApplySearchPrefix strips it and sets both again. The mode
// character is handled before the label, because a label is recognised only at the very start of
// what remains.
BYTE gbSearchMode = 0;
int gfRegexAvailable = 0;
BYTE gbSearchFor = 3;

void histSetRegexAvailable(int available) { gfRegexAvailable = available; }

namespace {

constexpr WCHAR kFlagAndOr = 0x01;
constexpr WCHAR kFlagForPresent = 0x08;
constexpr WCHAR kFlagRegex = 0x10;

// Position of the label's closing mark in a text that starts with its opening mark, or null.
const WCHAR* closingLabelMark(const WCHAR* text) {
  return text[0] == HIST_LABEL_MARK ? wcschr(text + 1, HIST_LABEL_MARK) : nullptr;
}

}  // namespace

const WCHAR* histSkipItemPrefix(const WCHAR* text) {
  if (!text) return nullptr;
  if (histIsModeChar(text[0])) ++text;
  if (text[0] != HIST_LABEL_MARK) return text;
  // An opening mark without a closing one is skipped alone, so the text after it is kept.
  const WCHAR* close = closingLabelMark(text);
  return close ? close + 1 : text + 1;
}

void histCopySearchLabel(const WCHAR* text, WCHAR* label) {
  label[0] = 0;
  if (!text) return;
  if (histIsModeChar(text[0])) ++text;
  const WCHAR* close = closingLabelMark(text);
  if (!close) return;
  size_t n = std::min<size_t>(size_t(close - text - 1), 20);
  std::memcpy(label, text + 1, n * sizeof(WCHAR));
  label[n] = 0;
}

const char* histSearchModeLabel() {
  return gbSearchMode == 1 ? "And/or" : gbSearchMode == 2 ? "Regex " : "      ";
}

void histSetSearchMode(BYTE mode) { gbSearchMode = mode; }

void histLeaveRegexMode() {
  if (gbSearchMode == 2) gbSearchMode = 0;
}

void histSetSearchFor(BYTE searchFor) { gbSearchFor = searchFor; }

// Steps 0, 1, 2 and back to 0; a flag of 1 or a missing regex engine shortens this to 0, 1, 0.
void histNextSearchMode(int flag) {
  if (gbSearchMode == 0)
    gbSearchMode = 1;
  else if (gbSearchMode == 1)
    gbSearchMode = gfRegexAvailable && flag != 1 ? 2 : 0;
  else
    gbSearchMode = 0;
}

void histStripSearchLabel(WCHAR* text, int pad) {
  const WCHAR* close = closingLabelMark(text);
  if (!close) return;
  size_t removed = size_t(close - text) + 1, length = wcslen(text);
  std::memmove(text, close + 1, (length - removed + 1) * sizeof(WCHAR));
  // Padding keeps the old length: mark, ab, mark, cd has 6 characters and becomes cd with four
  // spaces.
  if (pad) {
    for (size_t i = length - removed; i < length; ++i) text[i] = u' ';
    text[length] = 0;
  }
}

bool histApplySearchPrefix(WCHAR* text, int takeModes, int pad) {
  BYTE mode = 0;
  int searchFor = -1;
  WCHAR flags = histIsModeChar(text[0]) ? WCHAR(text[0] - HIST_MODE_BASE) : 0;
  if (flags) {
    size_t length = wcslen(text);
    std::memmove(text, text + 1, length * sizeof(WCHAR));
    if (pad) {
      text[length - 1] = u' ';
      text[length] = 0;
    }
    mode = (flags & kFlagRegex) && gfRegexAvailable ? 2 : (flags & kFlagAndOr) ? 1 : 0;
    if (flags & kFlagForPresent) searchFor = (flags >> 1) & 3;
  }
  histStripSearchLabel(text, pad);
  // The prefix and label are already gone here, even when a blank text leaves the modes alone.
  if (!takeModes && std::u16string_view(text).find_first_not_of(u' ') == std::u16string_view::npos) return false;
  if (mode == gbSearchMode && (searchFor < 0 || searchFor == gbSearchFor)) return false;
  gbSearchMode = mode;
  if (searchFor >= 0) gbSearchFor = BYTE(searchFor);
  return true;
}

void histAddSearchItem(const WCHAR* text) {
  size_t length = wcslen(text);
  if (length > HIST_MAX_TEXT) {
    histAddItem(HIST_SEARCH, text);
    return;
  }
  // With search-for 3 and And/or, 0x08, 0x06 and 0x01 give 0x0F, so the character is U+FDDF. The
  // present flag tells a stored search-for of 0 from no value.
  WCHAR flags = kFlagForPresent | WCHAR((gbSearchFor & 3) << 1);
  if (gbSearchMode == 1) flags |= kFlagAndOr;
  if (gbSearchMode == 2) flags |= kFlagRegex;
  std::u16string entry(1, WCHAR(HIST_MODE_BASE + flags));
  entry += text;
  histAddItem(HIST_SEARCH, entry.c_str());
}
