// The filter prompt: reads a filter for the current pane, checks it, and stores it in the pane's
// file-specification slot.
#include "commands/filterprompt.h"

#include <cstring>
#include <string>
#include <vector>

#include "core/filelist.h"
#include "core/filespec.h"
#include "core/filters.h"
#include "core/model.h"
#include "core/regex.h"
#include "platform/charcase.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/edit.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/frame.h"

int gfFilterKeyPrompt;
int gfFilterRegexMode;
int gfFindLogRequest;
WCHAR gszFindLogBranch[PATH_BUFFER_CHARS];

void ClearFindLogRequest() {
  gfFindLogRequest = 0;
  gszFindLogBranch[0] = 0;
}
int gnFindLogLevel;

namespace {

using Text = std::u16string;

constexpr size_t kFieldChars = 1024;
constexpr size_t kMaxRegexChars = 255;

enum Scope { SCOPE_NONE, SCOPE_DRIVE, SCOPE_BRANCH };

bool isRegexText(const Text& t) { return t.size() >= 3 && t.front() == u'/' && t.back() == u'/'; }

// A label is the text before the first colon, with the blanks after the colon; a regular
// expression carries none of its own.
void splitLabel(const Text& text, Text& label, Text& spec) {
  size_t colon = text.find(u':');
  if (text.empty() || text[0] == u'/' || colon == Text::npos) {
    label.clear();
    spec = text;
    return;
  }
  label = text.substr(0, colon + 1);
  size_t start = text.find_first_not_of(u' ', colon + 1);
  spec = start == Text::npos ? Text() : text.substr(start);
}

Text upper(Text t) {
  CharUpperBuffW(t.data(), DWORD(t.size()));
  return t;
}

// The label a history entry gave the same regular expression, with its colon and blank.
Text labelFromHistory(WORD kind, const Text& spec) {
  HISTLIST* list = histListOfKind(kind);
  if (!list) return Text();
  for (WORD i = 0; i < list->n; ++i) {
    Text label, other;
    splitLabel(list->items[i], label, other);
    if (!label.empty() && upper(other) == upper(spec)) return label + u" ";
  }
  return Text();
}

Text entryName(const ENTRYHEAD* e) {
  if (!e) return Text();
  WCHAR name[PATH_BUFFER_CHARS];
  GetEntryDisplayName(name, e);
  return name;
}

// The regular expression's check: an empty error when it may be stored.
std::string regexError(const Text& pattern) {
  if (pattern.size() > kMaxRegexChars) return "Regex too long";
  if (!gfRegexAvailable || !gPcre8.hModule) return "A regex filter needs the PCRE2 DLLs";
  char error[160];
  void* code = CompileRegex(&gPcre8, pattern.c_str(), 0, RX_UTF8, error, sizeof error);
  if (!code) return std::string("Regex: ") + error;
  gPcre8.code_free(code);
  return std::string();
}

void storeRegex(WORD slot, const Text& typed, const Text& pattern) {
  FILTERREC rec{};
  rec.nKind = FK_REGEX;
  pattern.copy(rec.szPattern, kMaxRegexChars);
  rec.szPattern[std::min(pattern.size(), kMaxRegexChars)] = 0;
  Text display = u"/" + pattern + u"/";
  if (display.size() > 15) display = display.substr(0, 14) + u"\u25BA";
  StoreFileSpec(slot, {&rec, 1}, TRUE, typed, display);
}

void storeTerms(WORD slot, const Text& typed, const Text& normalised, int terms) {
  std::vector<FILTERREC> recs;
  BOOL anyNotAll = FALSE;
  Text display;
  const WCHAR* term = normalised.c_str();
  for (int t = 0; t < terms && term; ++t) {
    FILTERREC& rec = recs.emplace_back();
    BOOL notAll = FALSE;
    Text text = ParseFilterTerm(term, &rec, &notAll);
    if (notAll) anyNotAll = TRUE;
    Text joined = display.empty() ? text : display + u"," + text;
    if (joined.size() <= kFieldChars) display = joined;
    else uiBeep();  // parsed, but left out of the display text
    term = NextFilterTerm(term);
  }
  if (display.size() > 15) display = display.substr(0, 14) + u"\u25BA";
  StoreFileSpec(slot, recs, anyNotAll, typed, display);
}

struct Prompt {
  bool offerF9 = false;
  Scope scope = SCOPE_NONE;
  bool proposed = false;
  WORD kind = HIST_FILESPEC;

  const char* description() const {
    bool regex = gfFilterRegexMode != 0;
    static char buffer[96];
    switch (scope) {
      case SCOPE_DRIVE:
        return regex ? "Find files by regex anywhere on the drive & log their directories"
                     : "Find files anywhere on the drive & log their directories";
      case SCOPE_BRANCH:
        return regex ? "Find files by regex in this branch & log their directories"
                     : "Find files in this branch & log their directories";
      default: break;
    }
    const char* what = gafDirEntries[gUi.pane] ? "dirs" : "files";
    const char* format = regex            ? "Specify %s to show by matching regular expression"
                         : gnCols > 94    ? "Specify %s to show by wildcards, dates & sizes"
                                          : "Specify %s to display by using wildcards, file dates and sizes";
    snprintf(buffer, sizeof buffer, format, what);
    return buffer;
  }

  void draw() const {
    uiClearHotSpots(1);
    conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, "Filter:", gAttrFrames);
    const char* text = description();
    conPutText(gyCmd2, 0, text, gAttrFrames);
    bool regex = gfFilterRegexMode != 0;
    // The message row: the editor's keys left of the history hints (columns 41 to 79), the regex
    // mode right of them; the choices of this prompt at the end of the description row.
    auto put = [](WORD row, WORD col, KEYCODE key, WORD hot, const WCHAR* label) {
      return uiPutKeyLabel(row, col, 0, hot, key, label);
    };
    std::vector<std::pair<KEYCODE, const WCHAR*>> choices;
    if (gnCols > 94) {
      WORD col = put(gyMsg, 0, KEY_F4, 2, u"F4 Current filter");
      if (!regex) put(gyMsg, put(gyMsg, col, KEY_F5, 2, u"F5 Fuzzy"), KEY_F6, 2, u"F6 Spell");
      uiShowHistoryHints();
      if (gfRegexAvailable) {
        put(gyMsg, 81, KEY_F7, 2, u"F7 Regex (   )");
        conPutText(gyMsg, 91, regex ? "on " : "off", gAttrFrames);
      }
      if (offerF9)
        choices.push_back({KEY_F9, scope == SCOPE_BRANCH ? u"F9 (branch)" : scope == SCOPE_DRIVE ? u"F9 (drive) " : u"F9 (      )"});
    } else {
      WORD col = put(gyMsg, 0, KEY_F1, 2, u"F1 Help");
      if (gnCols > 85 && !regex) put(gyMsg, col, KEY_F5, 2, u"F5 Fuzzy");
      uiShowHistoryHints();
    }
    if (gUi.split) choices.push_back({KEY_F8, u"F8 Other file"});
    if (proposed) choices.push_back({KEY_TAB, u"Tab Current file"});
    size_t width = 0;
    for (const auto& c : choices) width += wcslen(c.second) + 2;
    WORD col = WORD(std::max<int>(int(strlen(text)) + 2, int(gnCols) - int(width)));
    for (const auto& c : choices) {
      if (c.first == KEY_F8) {
        // The field's F8 writes the name of its next source over the label's last word.
        uiSetOtherPaneLabel({WORD(col + wcslen(c.second) - 4), WORD(gyMsg - gyCmd2)});
      }
      col = put(gyCmd2, col, c.first, c.first == KEY_TAB ? 3 : 2, c.second);
    }
  }
};

void fill(WCHAR* field, const Text& text) {
  Text t = text.substr(0, kFieldChars);
  t.resize(kFieldChars, u' ');
  t.copy(field, kFieldChars);
  field[kFieldChars] = 0;
}

}  // namespace

int PromptFilterFromKey(LONG cursorIndex) {
  gfFilterKeyPrompt = 1;
  const int stored = PromptFilter(nullptr, cursorIndex, 0);
  gfFilterKeyPrompt = 0;
  return stored;
}

int PromptFilter(const WCHAR* text, LONG cursorIndex, int fQuiet) {
  ClearFindLogRequest();
  WORD slot = gUi.pane;
  Prompt prompt;
  prompt.kind = gafDirEntries[gUi.pane] ? HIST_DIRSPEC : HIST_FILESPEC;
  prompt.offerF9 = gfFilterKeyPrompt && !text && !gafDirEntries[gUi.pane] && !InArchiveWindow() &&
                   gView.pdi && gView.pdi->psiRoot;
  Text proposal;
  if (cursorIndex >= 0 && gView.list && gView.count > 0 && cursorIndex < gView.count)
    proposal = entryName(gView.list->apEntries[cursorIndex]);
  else if (gUi.split)
    proposal = entryName(gaPane[gUi.pane ^ 1].pCursorEntry);
  prompt.proposed = !proposal.empty();
  if (proposal.empty()) proposal = u"*.*";
  bool given = text != nullptr;
  Text typed = given ? Text(text) : Text();
  WCHAR field[kFieldChars + 2];
  fill(field, given ? typed : proposal);
  bool highlight = true;
  for (;;) {
    if (!given) {
      prompt.draw();
      // F3 (the history), F4, F5, F6 and F8 are the field's own aids; only the mode and scope
      // keys come back here.
      int keys = EditFKey(7) | (prompt.offerF9 ? EditFKey(9) : 0) | (gfFilterRegexMode ? EDIT_REGEX_FIELD : 0);
      KEYCODE key = EditInputLine(gyCmd1, 8, field, 'x', prompt.kind, 2, 0, highlight, keys, 0);
      // The editor hands back the text cut after its last character; a key that shows the prompt
      // again gets the whole field back, with the proposal when nothing was typed yet. Untouched,
      // the field holds nothing, or the "*.*" it shows highlighted under the highlight option.
      auto reopen = [&] {
        Text now = field;
        now.erase(now.find_last_not_of(u' ') + 1);
        highlight = highlight && (now.empty() || now == u"*.*");
        fill(field, highlight ? proposal : now);
      };
      if (key == KEY_F9 && prompt.offerF9) {
        bool root = gView.psi && gView.psi->wLevel == 0;
        prompt.scope = prompt.scope == SCOPE_NONE ? SCOPE_DRIVE : prompt.scope == SCOPE_DRIVE && !root ? SCOPE_BRANCH : SCOPE_NONE;
        reopen();
        continue;
      }
      if (key == KEY_F7 || key == KEY_SHIFT_F7) {
        gfFilterRegexMode = !gfFilterRegexMode;
        reopen();
        continue;
      }
      highlight = false;
      if (key == KEY_ALT_F7) {
        gfFilterRegexMode = !gfFilterRegexMode;
      } else if (key != KEY_ENTER && key != KEY_SHIFT_ENTER) {
        return 0;
      }
      typed = field;
      typed.erase(typed.find_last_not_of(u' ') + 1);
      if (typed.find_first_not_of(u' ') == Text::npos) typed.clear();
    }
    // Regular expressions: typed between slashes, or in regex mode enclosed here.
    Text label, spec;
    splitLabel(typed, label, spec);
    bool enclosed = false;
    if (gfFilterRegexMode && !given && !isRegexText(spec) && !typed.empty() && typed.size() < 1022) {
      label.clear();  // the whole text is the pattern
      spec = u"/" + typed + u"/";
      enclosed = true;
    }
    if (isRegexText(spec)) {
      if (label.empty()) label = labelFromHistory(prompt.kind, spec);
      Text pattern = spec.substr(1, spec.size() - 2);
      std::string error = regexError(pattern);
      if (!error.empty()) {
        if (given) {
          storeTerms(slot, u"*.*", u"*.*", 1);
          break;
        }
        ShowErrorText(0, error.c_str());
        Text back = enclosed ? spec.substr(1, spec.size() - 2) : spec;
        fill(field, label + back);
        continue;
      }
      typed = label + spec;
      storeRegex(slot, typed, pattern);
      break;
    }
    if (spec.empty()) spec = u"*.*";
    int terms = 0;
    Text normalised = NormalizeFilterSeparators(spec, &terms);
    if (!ValidateFilterSpec(normalised.c_str(), terms, nullptr)) {
      ShowErrorText(0, "Invalid filter");
      fill(field, typed);
      // The text comes back for editing: not as a default that the first key replaces.
      highlight = false;
      given = false;
      continue;
    }
    storeTerms(slot, typed.empty() ? spec : typed, normalised, terms);
    break;
  }
  if (prompt.scope != SCOPE_NONE) {
    gfFindLogRequest = 1;
    if (prompt.scope == SCOPE_BRANCH && gView.psi) {
      wcsncpy(gszFindLogBranch, gView.psi->pszFullName, QDR_MAX_PATH);
      gszFindLogBranch[QDR_MAX_PATH] = 0;
      gnFindLogLevel = gView.psi->wLevel;
    }
  }
  if (!fQuiet) {
    if (gafSpecNotAll[slot]) histAddItem(prompt.kind, gaszSpecText[slot]);
    if (gUi.split) DrawWindowTitle(gwPaneSide);
    else CopyFileSpecSlot(WORD(slot ^ 1), slot);
  }
  return 1;
}
