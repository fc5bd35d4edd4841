// The file-content search: blocks read from the file (or the text a document yields), the bytes
// a match across two blocks needs carried in front of the next block.
#include "search/content.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "core/neighbours.h"
#include "core/regex.h"
#include "fs/qio.h"
#include "fs/remote.h"
#include "platform/fileapi.h"
#include "platform/heldfolders.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "search/uphooks.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/progress.h"

std::atomic<int> gfSearchCancel{0};
int gfSearchFindAll = 0;

bool TakeSearchCancel() { return gfSearchCancel.exchange(0) != 0; }
void ForgetSearchCancel() { gfSearchCancel = 0; }

namespace {

constexpr int kAnswerKeepT = 'T';
constexpr int kAnswerKeepK = 'K';

// What an error answer means for the search: retry, or the result to give.
enum class Answer { Retry, Skip, Keep, Cancel };

// The box names the drive of the file (none for a path without a drive letter).
Answer askAboutError(const WCHAR* path, DWORD error) {
  const WORD drive = path[0] && path[1] == u':' ? WORD(path[0]) : 0;
  int answer = ReportError(drive, int(error), path);
  if (answer == ERR_ANSWER_RETRY) return Answer::Retry;
  if (answer == ERR_ANSWER_CANCEL) return Answer::Cancel;
  if (answer == kAnswerKeepT || answer == kAnswerKeepK) return Answer::Keep;
  return Answer::Skip;
}

struct HandleCloser {
  HANDLE h;
  ~HandleCloser() {
    if (h != INVALID_HANDLE_VALUE) (void)qioCloseHandle(h);
  }
};

// Reads from the text or the file into dst; the bytes read, or -1 after an error the user did
// not retry, or any error of a quiet search (result tells what to give).
long long readBlock(HANDLE file, const DOCUMENTTEXT& text, size_t* textPos, BYTE* dst, DWORD room,
                    const WCHAR* path, const SEARCHQUIET* quiet, int* result, bool* stop) {
  if (text.pText) {
    size_t n = std::min<size_t>(room, text.cbText - *textPos);
    memcpy(dst, text.pText + *textPos, n);
    *textPos += n;
    return (long long)n;
  }
  for (;;) {
    DWORD got = 0;
    if (ReadFile(file, dst, room, &got, nullptr)) return got;
    if (quiet) {
      *result = SEARCH_ON_MAIN;
      *stop = true;
      return -1;
    }
    switch (askAboutError(path, GetLastError())) {
      case Answer::Retry: continue;
      case Answer::Keep: *result = -1; break;
      case Answer::Cancel: gfSearchCancel = 1; break;
      case Answer::Skip: break;
    }
    *stop = true;
    return -1;
  }
}

int termCount(const SEARCHEXPR* terms) { return terms && terms->nTerms > 0 ? terms->nTerms : 1; }

bool anyEncodingFound(const SEARCHEXPR* terms, const int* found, int count, int term) {
  int nTerms = termCount(terms);
  for (int i = term; i < count; i += nTerms)
    if (found[i]) return true;
  return false;
}

// A regular expression gave up on a file: the user is told rather than shown "not found", and
// the file stays as a possible match (Esc ends the search).
int reportRegexLimit(const WCHAR* path) {
  std::u16string text = u"Regex stopped at its match limit, the file may hold a match: ";
  text += path;
  if (ShowErrorTextW(1, text.c_str()) == KEY_ESC) {
    gfSearchCancel = 1;
    return 0;
  }
  return -1;
}

// Whether the `n` bytes of a file's start begin with a byte-order mark (then the document reader
// gives its text).
bool isByteOrderMark(const BYTE* head, size_t n) {
  return (n >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF))) ||
         (n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF);
}
// The same read from the file, which is read from its start afterwards.
bool startsWithByteOrderMark(HANDLE file) {
  BYTE head[3];
  DWORD got = 0;
  bool mark = ReadFile(file, head, 3, &got, nullptr) && isByteOrderMark(head, got);
  (void)SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
  return mark;
}

// One file's search as the caller asks it: the buffer, the file, the terms and their matchers,
// what is searched (kind, scope) and how (sequential reading, case); a quiet search (`quiet` set)
// runs off the main thread and asks nothing.
struct SearchRequest {
  BYTE* buffer;
  DWORD cbBuffer;
  const WCHAR* path;
  TERMMATCHER* matchers;
  const SEARCHEXPR* terms;
  int count;
  int* found;
  BYTE kind;
  int sequential;
  int caseSensitive;
  ULONGLONG size;
  int scope;
  DWORD nKiB;
  SEARCHQUIET* quiet;
};

int searchFile(const SearchRequest& request);

}  // namespace

void SearchFolders::Before(std::u16string_view path) {
  const size_t end = path.rfind(u'\\');
  const std::u16string_view folder = path.substr(0, end == path.npos ? 0 : end);
  if (folder == folder_) {
    if (!held_) held_.emplace();
    return;
  }
  held_.reset();
  folder_.assign(folder);
}

int EvaluatePostfix(const SEARCHEXPR* terms, const int* found, int count) {
  int stack[SEARCH_MAX_POSTFIX];
  int depth = 0;
  for (int i = 0; i < terms->nPostfix; ++i) {
    int v = terms->anPostfix[i];
    if (v >= 0) {
      stack[depth++] = anyEncodingFound(terms, found, count, v);
    } else if (depth >= 2) {
      int b = stack[--depth], a = stack[--depth];
      stack[depth++] = v == SEARCH_AND ? (a && b) : (a || b);
    }
  }
  return depth ? stack[depth - 1] : 0;
}

int SearchFileContent(BYTE* buffer, DWORD cbBuffer, const WCHAR* path, TERMMATCHER* matchers,
                      const SEARCHEXPR* terms, int count, int* found, BYTE kind, int sequential, int caseSensitive,
                      ULONGLONG size, int scope, DWORD nKiB) {
  return searchFile({buffer, cbBuffer, path, matchers, terms, count, found, kind, sequential, caseSensitive, size, scope,
                     nKiB, nullptr});
}

int SearchFileContentQuietly(BYTE* buffer, DWORD cbBuffer, const WCHAR* path, TERMMATCHER* matchers,
                             const SEARCHEXPR* terms, int count, int* found, BYTE kind, int caseSensitive,
                             ULONGLONG size, int scope, DWORD nKiB, SEARCHQUIET* quiet) {
  return searchFile(
      {buffer, cbBuffer, path, matchers, terms, count, found, kind, 1, caseSensitive, size, scope, nKiB, quiet});
}

namespace {

// Where a step leaves the search: it goes on, the passes end, or the file is left to the main
// thread (SEARCH_ON_MAIN).
enum class Next { On, EndPasses, OnMain };

// One pass over the text or the file: where it starts, and whether a read stopped it.
struct Pass {
  size_t textPos = 0;
  LONGLONG start = 0;
  bool stop = false;
};

// The state the steps of one file's search share. Its steps are small and inline: the block loop
// is the content search's hot path.
struct FileSearch {
  const SearchRequest q;
  const int count;  // the matchers searched
  HandleCloser file{INVALID_HANDLE_VALUE};
  DOCUMENTTEXT text{};
  std::unique_ptr<BYTE[]> textOwner;
  // A quiet search leaves documents to the main thread: by their name, or by a byte-order mark at
  // the file's start when it is read.
  bool markUnchecked = false;
  bool atStart = true;   // nothing was read from the file yet
  int result = 0;
  bool limited = false;  // a regular expression stopped at its limit in some block
  ULONGLONG fileBytesRead = 0;
  size_t carries[SEARCH_MAX_MATCHERS] = {};

  explicit FileSearch(const SearchRequest& request)
      : q(request), count(std::min(request.count, SEARCH_MAX_MATCHERS)) {}

  // What a search shows as progress; a quiet one leaves it to its caller.
  void progress(ULONGLONG bytes) const {
    if (q.quiet) q.quiet->cbProgress += bytes;
    else ShowProgress(ProgressMode::AddBytes, LONGLONG(bytes));
  }
  // A quiet search stops by its own flag only: a cancel on the main thread may still be answered No.
  bool stopped() const { return q.quiet ? q.quiet->pStop->load(std::memory_order_relaxed) : gfSearchCancel != 0; }

  // Opens the file (by its long-path form), asking about an error: the result to give when it
  // cannot be searched.
  std::optional<int> open() {
    WCHAR longPath[1040];
    const std::u16string_view prefix = q.path[0] == '\\' && q.path[1] == '\\' ? u"" : u"\\\\?\\";
    const size_t length = std::min(wcslen(q.path), std::size(longPath) - 1 - prefix.size());
    memcpy(longPath, prefix.data(), prefix.size() * sizeof(WCHAR));
    memcpy(longPath + prefix.size(), q.path, length * sizeof(WCHAR));
    longPath[prefix.size() + length] = 0;
    // The advice to read ahead serves only files longer than one block.
    const bool readAhead = q.sequential && (q.size == 0 || q.size > SEARCH_BLOCK_SEQUENTIAL);
    const DWORD flags = readAhead ? FILE_FLAG_SEQUENTIAL_SCAN : 0;
    // A quiet search's local file is opened by its name in its folder, held from the files before.
    const bool held = q.quiet && q.quiet->heldFolders && !(gnRemoteDrives && rdrvIsRemotePath(q.path));
    for (;;) {
      file.h = held ? openHeldForReading(longPath, flags)
                      : qioCreateFileW(longPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       OPEN_EXISTING, flags);
      if (file.h != INVALID_HANDLE_VALUE) return std::nullopt;
      const DWORD error = GetLastError();
      // Pipes, sockets and devices (and links to them) are never opened for data: they hold no
      // content, and the search passes over them as over files without the text. A remote drive's
      // server may refuse a fetch with the same code; that is told as any failure is.
      if (error == ERROR_NOT_SUPPORTED && !rdrvIsRemotePath(q.path)) {
        if (q.size) progress(q.size);
        return 0;
      }
      if (q.quiet) return SEARCH_ON_MAIN;
      Answer a = askAboutError(q.path, error);
      if (a == Answer::Retry) continue;
      if (a == Answer::Cancel) {
        gfSearchCancel = 1;
        return 0;
      }
      if (q.size) ShowProgress(ProgressMode::AddBytes, LONGLONG(q.size));
      return a == Answer::Keep ? -1 : 0;
    }
  }

  // Document text first: the search runs over it instead of the raw bytes. False when a quiet
  // search must leave the file to the main thread.
  bool readDocumentText() {
    const bool documents =
        q.sequential && q.kind != SEARCH_HEX && q.scope != SCOPE_ZIP_TOC && gSearchUpHooks.documentText;
    if (documents && q.quiet) {
      if (!gSearchUpHooks.isDocument || gSearchUpHooks.isDocument(q.path)) return false;
      markUnchecked = true;
    } else if (documents) {
      text = gSearchUpHooks.documentText(q.path, file.h, q.kind == SEARCH_UNICODE || q.kind == SEARCH_TEXTUNICODE);
      atStart = false;
    }
    textOwner.reset(text.pText);
    return true;
  }

  // The bytes one block holds: the scope's KiB, else the block of the reading kind, within the buffer.
  DWORD blockSize() const {
    DWORD block = q.scope == SCOPE_FIRST_KIB || q.scope == SCOPE_LAST_KIB
                      ? q.nKiB * 1024
                      : (q.sequential ? SEARCH_BLOCK_SEQUENTIAL : SEARCH_BLOCK_RANDOM);
    return std::min(block, q.cbBuffer);
  }

  // Every matcher starts its text afresh.
  void restartMatchers() {
    for (int i = 0; i < count; ++i) q.matchers[i].cbRestart = 0;
  }

  // Where the pass starts: a ZIP file's central directory, or the last KiB; the file is placed
  // there.
  Next startPass(Pass& p) {
    if (q.scope == SCOPE_ZIP_TOC) {
      if (q.quiet) return Next::OnMain;
      ULONGLONG offset = 0;
      if (!gSearchUpHooks.zipCentralDirectory || gSearchUpHooks.zipCentralDirectory(q.path, &offset) != 0)
        return Next::EndPasses;
      p.start = LONGLONG(offset);
    } else if (q.scope == SCOPE_LAST_KIB) {
      ULONGLONG n = ULONGLONG(q.nKiB) * 1024;
      if (text.pText)
        p.textPos = text.cbText > n ? size_t(text.cbText - n) : 0;
      else if (q.size > n)
        p.start = LONGLONG(q.size - n);
    }
    if (markUnchecked && p.start != 0 && startsWithByteOrderMark(file.h)) return Next::OnMain;
    if (!text.pText && !(atStart && p.start == 0)) {
      LARGE_INTEGER to;
      to.QuadPart = p.start;
      (void)SetFilePointerEx(file.h, to, nullptr, FILE_BEGIN);
    }
    atStart = false;
    return Next::On;
  }

  // The term found in a block: the result the terms give now.
  void termFound(int i) {
    q.found[i] = 1;
    if (!q.terms) {
      result = 1;
    } else if (gfSearchFindAll) {
      result = 1;
      for (int t = 0; t < termCount(q.terms); ++t) result &= anyEncodingFound(q.terms, q.found, count, t);
    } else {
      result = EvaluatePostfix(q.terms, q.found, count);
    }
  }

  // Searches buffer[0, length) with the matchers not yet found (only the regular expressions when
  // the block is the bytes carried past the text's end); the bytes the next block must keep.
  size_t searchBlock(size_t length, bool last, bool regexOnly) {
    size_t keep = 0;
    for (int i = 0; i < count && !result; ++i) {
      carries[i] = 0;
      if (q.found[i] || (regexOnly && !q.matchers[i].pRegex)) continue;
      int hit = FindTermInBlock(&q.matchers[i], q.buffer, length, q.caseSensitive, last, &carries[i]);
      limited = limited || hit == RX_LIMIT;
      if (hit == 1)
        termFound(i);
      else
        keep = std::max(keep, carries[i]);
    }
    return keep;
  }

  // A regex matcher resumes within its own carry, which may now sit further back.
  void moveRestarts(size_t keep) {
    for (int i = 0; i < count; ++i) {
      TERMMATCHER& m = q.matchers[i];
      if (!m.pRegex || q.found[i]) continue;
      m.cbRestart = keep >= carries[i] ? m.cbRestart + (keep - carries[i])
                                       : (m.cbRestart > carries[i] - keep ? m.cbRestart - (carries[i] - keep) : 0);
    }
  }

  // Reads and searches block after block, the bytes a match across two blocks needs carried in
  // front of the next, until a result, the end, or a stop.
  Next searchBlocks(Pass& p, DWORD block) {
    const bool scopeIsOneBlock = q.scope == SCOPE_FIRST_KIB || q.scope == SCOPE_LAST_KIB;
    size_t carry = 0;
    bool ended = false;  // a read of the file came back short: ReadFile reads on to the file's end
    DWORD limit = q.scope == SCOPE_FILE && !text.pText ? std::min(block, SEARCH_FIRST_READ) : block;
    while (!stopped() && !p.stop) {
      const DWORD room = DWORD(limit - carry);
      limit = block;
      long long got = ended ? 0 : readBlock(file.h, text, &p.textPos, q.buffer + carry, room, q.path, q.quiet, &result, &p.stop);
      if (markUnchecked && got > 0 && p.start == 0 && isByteOrderMark(q.buffer + carry, size_t(got))) return Next::OnMain;
      markUnchecked = false;
      ended = !text.pText && got >= 0 && got < room;
      if (got <= 0) {
        // The carried bytes end the text: a regular expression's match at their end is decided.
        if (got == 0 && carry) searchBlock(carry, true, true);
        break;
      }
      if (!text.pText) {
        fileBytesRead += ULONGLONG(got);
        if (q.size) progress(ULONGLONG(got));
      }
      size_t length = carry + size_t(got);
      // A scope of the first or last KiB is one block, searched as the whole text; a short read
      // ended the file, so its block is the text's last.
      const bool last = scopeIsOneBlock || ended;
      size_t keep = searchBlock(length, last, false);
      if (result || last) break;
      keep = std::min(keep, length / 2);
      moveRestarts(keep);
      memmove(q.buffer, q.buffer + length - keep, keep);
      carry = keep;
    }
    return Next::On;
  }

  // Document text that gave nothing: the raw file is searched from its start in another pass.
  bool searchRawFileNext(const Pass& p) {
    if (result || !text.pText || !text.fDocument || stopped() || p.stop) return false;
    textOwner.reset();
    text = DOCUMENTTEXT{};
    restartMatchers();
    return true;
  }

  // The result given: bytes searched as text are counted as progress, and a regular expression
  // that gave up is told.
  int finish() {
    if (q.quiet && stopped()) return SEARCH_STOPPED;
    if (q.size && !stopped()) {
      // Bytes searched as text were not counted while they were searched.
      ULONGLONG rest = q.size > fileBytesRead ? q.size - fileBytesRead : 0;
      if (rest) progress(rest);
    }
    if (!result && limited && !stopped()) return q.quiet ? SEARCH_ON_MAIN : reportRegexLimit(q.path);
    return result;
  }
};

int searchFile(const SearchRequest& request) {
  FileSearch s(request);
  if (std::optional<int> unopened = s.open()) return *unopened;
  if (!s.readDocumentText()) return SEARCH_ON_MAIN;
  const DWORD block = s.blockSize();
  if (block == 0) return 0;
  s.restartMatchers();
  for (int pass = 0; pass < 2 && !s.result; ++pass) {
    Pass p;
    const Next start = s.startPass(p);
    if (start == Next::OnMain) return SEARCH_ON_MAIN;
    if (start == Next::EndPasses) break;
    if (s.searchBlocks(p, block) == Next::OnMain) return SEARCH_ON_MAIN;
    if (!s.searchRawFileNext(p)) break;
  }
  return s.finish();
}

}  // namespace

int EvaluateSearchExpression(int ignored, int caseSensitive, int* termFound) {
  const SEARCHEXPR& e = gSearchExpr;
  for (int j = 0; j < e.nTerms; ++j) termFound[j] = 1;
  bool hasAnd = false;
  for (int i = 0; i < e.nPostfix; ++i) hasAnd |= e.anPostfix[i] == SEARCH_AND;
  if (!hasAnd || !ViewedPath()[0]) return 1;

  auto buffer = std::make_unique<BYTE[]>(SEARCH_BLOCK_SEQUENTIAL);
  int found[SEARCH_MAX_MATCHERS] = {};
  int savedCancel = gfSearchCancel.exchange(0);
  SEARCHTERM savedTerm = gSearchTerm;
  gfSearchFindAll = 1;
  int r = SearchFileContent(buffer.get(), SEARCH_BLOCK_SEQUENTIAL, ViewedPath(), gaTermMatchers, &e, gnTermMatchers,
                            found, gSearchKind, 1, gSearchKind == SEARCH_HEX ? 1 : caseSensitive, 0, SCOPE_FILE, 0);
  gfSearchFindAll = 0;
  gSearchTerm = savedTerm;
  bool cancelled = gfSearchCancel != 0;
  gfSearchCancel = savedCancel;
  if (cancelled || r == -1) return 1;

  // Each operand carries whether it holds and the set of terms that make it hold.
  struct Operand {
    int holds;
    unsigned terms;
  };
  Operand stack[SEARCH_MAX_POSTFIX];
  int depth = 0;
  for (int i = 0; i < e.nPostfix; ++i) {
    int v = e.anPostfix[i];
    if (v >= 0) {
      stack[depth++] = {anyEncodingFound(&e, found, gnTermMatchers, v), 1u << v};
      continue;
    }
    if (depth < 2) continue;
    Operand b = stack[--depth], a = stack[--depth];
    if (v == SEARCH_AND)
      stack[depth++] = {a.holds && b.holds, a.terms | b.terms};
    else
      stack[depth++] = {a.holds || b.holds, (a.holds ? a.terms : 0u) | (b.holds ? b.terms : 0u)};
  }
  Operand top = depth ? stack[depth - 1] : Operand{0, 0};
  for (int j = 0; j < e.nTerms; ++j) termFound[j] = top.holds && (top.terms >> j & 1);
  return top.holds;
}
