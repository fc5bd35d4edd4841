// The content search of the tagged files (Ctrl+S): the prompt with its options, the checks of the
// typed text, and the run over the list that untags every file without a hit.
#include "commands/contentsearch.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <string>

#include "core/errorlog.h"
#include "core/filelist.h"
#include "core/model.h"
#include "fs/remote.h"
#include "ops/opsupport.h"
#include "platform/codepage.h"
#include "platform/message.h"
#include "platform/time.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "search/ahead.h"
#include "search/content.h"
#include "search/terms.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "viewer/autoview.h"
#include "viewer/commands.h"
#include "viewer/load.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/panels.h"
#include "views/tagging.h"

DWORD gnSearchScopeKiB = 32;

namespace {

constexpr int kTermChars = SEARCH_TERM_CHARS - 1;  // 259
constexpr DWORD kReadBuffer = 1024 * 1024;
constexpr DWORD kRefreshTicks = 100;
// How long the command waits for a worker's result before it looks at Esc again.
constexpr DWORD kWaitTicks = 50;

const char* const kKindTexts[4] = {"text   ", "hex    ", "unicode", "txt+uni"};
const char* const kScopeTexts[4] = {"all       ", "zip TOC   ", "first  32K", "last  32K"};

const char* modeWord() { return gbSearchMode == 1 ? "And/or" : gbSearchMode == 2 ? "Regex " : "      "; }

std::string trimmed(const char* text) {
  std::string s(text);
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

// The newest entry of the search history without its mode character and label, or empty.
std::u16string newestSearchText() {
  std::lock_guard<std::recursive_timed_mutex> lock(gcsHistory);
  HISTLIST* list = histListOfKind(HIST_SEARCH);
  if (!list || list->n == 0) return {};
  const WCHAR* text = histSkipItemPrefix(list->items[0] + 1);
  return text ? std::u16string(text).substr(0, kTermChars) : std::u16string();
}

// A message on the cleared message row until a key is read.
void messageUntilKey(const char* text) {
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, text, gAttrFrames);
  uiBeep();
  kbdGetKey(0, 0);
}

struct Options {
  int scope = SCOPE_FILE;
};

void drawOptionValues(const Options& o) {
  histSetSearchFor(gSearchKind);
  conPutText(gyCmd2, 19, gfSearchCase ? "yes" : "no ", gAttrHotKey);
  conPutText(gyCmd2, 40, kKindTexts[gSearchKind & 3], gAttrHotKey);
  conPutText(gyCmd2, 60, kScopeTexts[o.scope], gAttrHotKey);
  conPutText(gyMsg, 32, modeWord(), gAttrFrames);
  if (o.scope >= SCOPE_FIRST_KIB) {
    char size[8];
    snprintf(size, sizeof size, "%3uK", unsigned(gnSearchScopeKiB));
    conPutText(gyCmd2, 66, size, gAttrHotKey);
    uiPutKeyLabel(gyCmd2, 73, 0, 2, KEY_F6, u"F6 Size");
  } else if (gxLast >= 73) {
    conClearBox(gyCmd2, 73, gyCmd2, gxLast, gAttrFrames);
  }
}

// A refusal on the message row until a key, then the prompt's own text again.
void refuseUntilKey(const char* text) {
  conPutText(gyMsg, 0, text, gAttrFrames);
  uiBeep();
  kbdGetKey(0, 0);
  conPutText(gyMsg, 0, "Enter search string", gAttrFrames);
}

// The prompt; false when it ended without a search (Esc or an empty text). `parsedHex` tells
// whether the hex kind's text was accepted as one byte string.
bool askSearch(std::u16string* text, Options* o, int* parsedHex) {
  WCHAR field[kTermChars + 2];
  OpsFillField(field, u"", kTermChars);
  WORD column = uiDrawSearchTaggedPrompt();
  if (gConfig.fHighlightDefault) {
    std::u16string preset = newestSearchText();
    std::copy(preset.begin(), preset.end(), field);
  }
  *parsedHex = 0;
  SetSearchKind(SEARCH_TEXTUNICODE);
  o->scope = SCOPE_FILE;
  bool first = true;
  for (;;) {
    drawOptionValues(*o);
    const int fkeys = EditFKey(2) | EditFKey(4) | EditFKey(5) | EditFKey(6) | EditFKey(7);
    KEYCODE key = EditInputLine(gyCmd1, column, field, 'x', HIST_SEARCH, gSearchKind == SEARCH_HEX ? 2 : 4, 0,
                                first ? 1 : 0, fkeys, 27, uiRedrawSearchOptions);
    first = false;
    SetSearchKind(BYTE(gbSearchFor & 3));
    // The editor hands the text back without its padding: the field keeps its capacity.
    for (size_t i = wcsnlen(field, kTermChars); i < size_t(kTermChars); ++i) field[i] = u' ';
    field[kTermChars] = 0;
    switch (key) {
      case KEY_F2:
        SetSearchCase(!gfSearchCase);
        continue;
      case KEY_F4:
        SetSearchKind(BYTE((gSearchKind + 1) & 3));
        if (gSearchKind == SEARCH_HEX) histLeaveRegexMode();
        continue;
      case KEY_F5:
        o->scope = (o->scope + 1) & 3;
        continue;
      case KEY_F6:
        if (o->scope >= SCOPE_FIRST_KIB) gnSearchScopeKiB = gnSearchScopeKiB < 512 ? gnSearchScopeKiB * 2 : 32;
        continue;
      case KEY_F7:
        histNextSearchMode(gSearchKind == SEARCH_HEX ? 1 : 0);
        continue;
      case KEY_ESC:
        return false;
      case KEY_ENTER:
        break;
      default:
        continue;
    }
    *text = OpsFieldText(field);
    if (!text->empty() && gSearchKind == SEARCH_HEX && !(gbSearchMode == 1 && CheckHexSearchTerms(text->c_str()))) {
      char oem[SEARCH_TERM_CHARS + 1] = {};
      WideCharToMultiByte(CP_OEMCP, 0, text->c_str(), -1, oem, SEARCH_TERM_CHARS, nullptr, nullptr);
      oem[SEARCH_TERM_CHARS] = 0;
      BYTE bytes[SEARCH_TERM_CHARS];
      *parsedHex = ParseHexString(oem, bytes);
      if (!*parsedHex) {
        refuseUntilKey("Invalid hex string!");
        continue;
      }
    }
    // An And/or text that does not parse would be searched as one literal term, untagging
    // every file: it is refused and the tags stay.
    if (!text->empty() && gbSearchMode == 1 && gSearchKind != SEARCH_HEX && !ParseSearchExpression(text->c_str())) {
      refuseUntilKey("Invalid expression!");
      continue;
    }
    if (!text->empty() && gbSearchMode == 2 && gSearchKind != SEARCH_HEX) {
      char error[200] = {};
      if (!CheckRegexPattern(text->c_str(), gSearchKind, gfSearchCase, error)) {
        char line[220];
        snprintf(line, sizeof line, "Regex: %.199s", error);
        messageUntilKey(line);
        conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
        column = uiDrawSearchTaggedPrompt();
        continue;
      }
    }
    return !text->empty();
  }
}

// The status rows of the run: what is searched, in which scope, and the hit count.
void drawRunStatus(const Options& o, int prepared) {
  uiClearHotSpots(1);
  conClearBox(gyMsg, 58, gyMsg, std::min<WORD>(66, gxLast), gAttrFrames);
  uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
  std::string title = "Searching for (" + trimmed(kKindTexts[gSearchKind & 3]);
  if (prepared && gbSearchMode == 2) title += " regex";
  title += "):";
  char scope[24];
  if (o.scope < SCOPE_FIRST_KIB)
    snprintf(scope, sizeof scope, "%s", trimmed(kScopeTexts[o.scope]).c_str());
  else
    snprintf(scope, sizeof scope, "%s %2uK", o.scope == SCOPE_FIRST_KIB ? "first" : "last", unsigned(gnSearchScopeKiB));
  char scopeText[40];
  snprintf(scopeText, sizeof scopeText, "Scope (%s)", scope);
  const int scopeLength = int(strlen(scopeText));
  conPutText(gyCmd1, 0, title.c_str(), gAttrFrames);
  conPutText(gyCmd1, WORD(std::max(0, int(gnCols) - scopeLength - 17)), scopeText, gAttrFrames);
  const int width = std::min(256, int(gxLast) - scopeLength - int(title.size()) - 18);
  if (width > 0)
    conPutTextWN(gyCmd1, WORD(title.size()), gSearchTerm.szUtf16Le, std::min(width, gSearchTerm.cchWide), gAttrHotKey);
  conPutText(gyCmd1, WORD(gnCols - 15), "Hits:", gAttrFrames);
  conPutText(gyCmd1, WORD(gnCols - 3), "0", gAttrNormal);
  conPutText(gyCmd2, 0, "in file:", gAttrFrames);
}

// The run over the tagged entries of the list.
class SearchRun {
 public:
  SearchRun(const Options& o, int prepared, int parsedHex, BYTE* buffer, int* row, int* col)
      : o_(o), prepared_(prepared), parsedHex_(parsedHex), buffer_(buffer), row_(row), col_(col) {}

  void run() {
    const bool caseSensitive = gfSearchCase || gSearchKind == SEARCH_HEX;
    // The one matcher of a plain term serves every file (each search starts it afresh).
    if (!prepared_) InitTermMatcher(&single_, nullptr, 0, parsedHex_ ? 1 : caseSensitive);
    QWORD total = 0;
    LONG count = 0;
    for (LONG i = 0; i < gView.count; ++i)
      if (searched(i)) total += gView.list->apEntries[i]->qwSize, ++count;
    ShowProgress(ProgressMode::Start, total ? LONGLONG(total) : count);
    quietHere_ = canSearchAhead();
    const int workers = SearchWorkersToStart();
    if (workers && quietHere_) {
      searchAhead(workers, caseSensitive);
    } else {
      for (LONG i = 0; gView.list && i < gView.count; ++i) {
        if (!searched(i)) continue;
        if (!one(i, caseSensitive, nullptr)) break;
      }
    }
    if (redrawPending_) DrawFileList(*row_, *col_, -1);
    UpdateDirStatistics();
  }

 private:
  // A worker's result of one file, and the progress it counted.
  struct Found {
    int result;
    ULONGLONG progress;
  };

  // Workers search with copies of the matchers; the ZIP table of contents, which the archive
  // engine finds, stays on this thread.
  bool canSearchAhead() const { return o_.scope != SCOPE_ZIP_TOC; }

  // The run with workers searching the files ahead; each result is taken in the list's order and
  // reported as one() reports a search made here. Esc is looked at while a result is awaited.
  void searchAhead(int workers, bool caseSensitive) {
    SEARCHSETUP setup{matchers(), matcherCount(), terms(), gSearchKind, matchCase(caseSensitive),
                      o_.scope,   gnSearchScopeKiB, std::max<DWORD>(kReadBuffer, gnSearchScopeKiB * 1024)};
    SearchAhead search(setup, workers);
    std::deque<LONG> pending;  // the entries handed to the workers, in order
    LONG next = 0;
    WCHAR path[MAX_PATH_CHARS + 1], remote[RDRV_PATH_CHARS];
    for (;;) {
      for (bool room = search.HasRoom(); gView.list && next < gView.count && room; ++next) {
        if (!searched(next)) continue;
        const ENTRYHEAD* e = gView.list->apEntries[next];
        GetEntryPathStatic(path, e);
        // A remote drive's files are fetched through its connection, on this thread.
        const bool onMain = gnRemoteDrives > 0 && rdrvMapPath(path, remote);
        room = search.Add(path, e->qwSize, onMain);
        pending.push_back(next);
      }
      if (pending.empty()) return;
      Found found{};
      bool stopped = false;
      while (!search.TakeOldest(kWaitTicks, &found.result, &found.progress)) {
        // The file awaited is the one being searched: its name shows while it takes long.
        if (shown_ != pending.front()) {
          GetEntryPathStatic(path, gView.list->apEntries[pending.front()]);
          show(pending.front(), path, GetTickCount());
        }
        // Esc stops the search of this file, which then counts as not found; the question asks
        // whether the rest is searched.
        if (gfAbort) {
          if (AskCancelOperation()) return;
          search.StopOldest();
          stopped = true;
        }
      }
      if (stopped && found.result == SEARCH_STOPPED) found.result = 0;
      const LONG i = pending.front();
      pending.pop_front();
      if (!gView.list || i >= gView.count || !searched(i)) continue;
      if (!one(i, caseSensitive, &found)) return;
    }
  }

  bool searched(LONG i) const {
    const ENTRYHEAD* e = gView.list->apEntries[i];
    const BYTE f = e->abPaneFlags[gUi.pane];
    return (f & PF_TAGBITS) && (f & PF_MATCH) && !e->isDirectory();
  }

  // What every file is searched for: the prepared matchers of an expression, or the one of a
  // plain term.
  TERMMATCHER* matchers() { return prepared_ ? gaTermMatchers : &single_; }
  int matcherCount() const { return prepared_ ? gnTermMatchers : 1; }
  const SEARCHEXPR* terms() const { return prepared_ ? &gSearchExpr : nullptr; }
  int matchCase(bool caseSensitive) const { return !prepared_ && parsedHex_ ? 1 : caseSensitive; }

  // One entry, searched here or by a worker (`ahead`); false when the run is cancelled.
  bool one(LONG i, bool caseSensitive, const Found* ahead) {
    ENTRYHEAD* e = gView.list->apEntries[i];
    // The path is built when it is used: a file a worker searched needs it only when shown.
    const bool searchedHere = !ahead || ahead->result == SEARCH_ON_MAIN;
    WCHAR path[MAX_PATH_CHARS + 1];
    const DWORD now = GetTickCount();
    const bool refresh = !shownOnce_ || now - lastTick_ >= kRefreshTicks;
    if (refresh || searchedHere) GetEntryPathStatic(path, e);
    if (refresh) show(i, path, now);
    int found[SEARCH_MAX_MATCHERS] = {};
    Found here{SEARCH_ON_MAIN, 0};
    // A file of one block is searched here as a worker searches it (its progress shows once
    // either way); what that leaves to this thread goes the way that may ask.
    if (!ahead && quietHere_ && e->qwSize <= SEARCH_BLOCK_SEQUENTIAL) {
      SEARCHQUIET quiet{&noStop_, 0, true};
      folders_.Before(path);
      here.result = SearchFileContentQuietly(buffer_, kReadBuffer, path, matchers(), terms(), matcherCount(), found,
                                             gSearchKind, matchCase(caseSensitive), e->qwSize, o_.scope,
                                             gnSearchScopeKiB, &quiet);
      here.progress = quiet.cbProgress;
      ahead = &here;
    }
    int result;
    if (ahead && ahead->result != SEARCH_ON_MAIN) {
      result = ahead->result;
      if (ahead->progress) ShowProgress(ProgressMode::AddBytes, LONGLONG(ahead->progress));
    } else {
      for (int& f : found) f = 0;
      result = SearchFileContent(buffer_, kReadBuffer, path, matchers(), terms(), matcherCount(), found, gSearchKind, 1,
                                 matchCase(caseSensitive), e->qwSize, o_.scope, gnSearchScopeKiB);
    }
    // An error answered with Cancel asks as Esc does.
    if (TakeSearchCancel()) uiRaiseAbort();
    if (result == 1) {
      ++hits_;
    } else if (result == 0) {
      if (AskCancelOperation()) return false;
      UntagEntry(nullptr, i);
      if (refresh)
        DrawFileList(*row_, *col_, i);
      else
        redrawPending_ = true;
    }
    if (refresh) showHits();
    return true;
  }

  void show(LONG i, const WCHAR* path, DWORD now) {
    shownOnce_ = true;
    shown_ = i;
    lastTick_ = now;
    int redrawn = 0;
    cursor_ = MoveFileCursorTo(row_, col_, i, cursor_, &redrawn);
    if (redrawPending_ && !redrawn) DrawFileList(*row_, *col_, -1);
    redrawPending_ = false;
    WCHAR fitted[MAX_PATH_CHARS + 1];
    const int width = std::max(1, int(gnCols) - 9);
    FitPathMiddle(fitted, path, std::min<int>(width, MAX_PATH_CHARS));
    conClearBox(gyCmd2, 9, gyCmd2, gxLast, gAttrFrames);
    conPutTextW(gyCmd2, 9, fitted, gAttrHotKey);
    if (vwAutoviewOn()) (void)vwPrepareFile(1, int(i), u"");
  }

  void showHits() {
    if (hits_ != shownHits_) {
      shownHits_ = hits_;
      char text[32];
      uiFormatNumber(text, hits_, "####,###");
      conPutText(gyCmd1, WORD(gnCols - 10), text, gAttrNormal);
    }
    UpdateDirStatistics();
  }

  const Options& o_;
  TERMMATCHER single_{};
  int prepared_;
  int parsedHex_;
  BYTE* buffer_;
  int* row_;
  int* col_;
  LONG cursor_ = 0;
  LONG shown_ = -1;  // the entry whose path the "in file:" row shows
  LONG hits_ = 0;
  LONG shownHits_ = 0;
  DWORD lastTick_ = 0;
  bool shownOnce_ = false;
  bool redrawPending_ = false;
  bool quietHere_ = false;  // files may be searched as the workers search them
  const std::atomic<bool> noStop_{false};
  SearchFolders folders_;  // the folders of the files searched here before
};

}  // namespace

void uiRedrawSearchOptions() {
  conPutText(gyMsg, 32, modeWord(), gAttrFrames);
  conPutText(gyCmd2, 40, kKindTexts[gbSearchFor & 3], gAttrFrames);
}

int SearchTaggedFiles(int* row, int* col) {
  Options o;
  std::u16string text;
  int parsedHex = 0;
  if (!askSearch(&text, &o, &parsedHex)) return 1;

  // The one read buffer of the run: without it nothing is searched and the tags stay.
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[std::max<DWORD>(kReadBuffer, gnSearchScopeKiB * 1024)]);
  if (!buffer) {
    char reason[256] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_NOT_ENOUGH_MEMORY, 0,
                   reason, sizeof reason, nullptr);
    std::string shown = trimmed(reason);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r')) shown.pop_back();
    ShowErrorText(0, shown.c_str());
    return 1;
  }

  const int prepared = PrepareSearch(text.c_str(), gbSearchMode);
  ErrorLog(ERRLOG_START, gView.list ? gView.list->anTagEntries[gUi.pane] : 0, 0, "Ctrl-Search", u"");
  SetBusy(1);
  PrepareSearchTerm(text.c_str());
  HandSearchToViewer();
  ForgetSearchCancel();
  drawRunStatus(o, prepared);
  FileCursorKey(KEY_HOME, row, col);
  DrawFileList(*row, *col, -1);

  SearchRun(o, prepared, parsedHex, buffer.get(), row, col).run();

  buffer.reset();
  if (gSearchKind == SEARCH_TEXTUNICODE) SetSearchKind(SEARCH_TEXT);
  ShowProgress(ProgressMode::End, 0);
  SetBusy(0);
  ErrorLog(ERRLOG_END, 0, 0, "Search", nullptr);
  return 1;
}
