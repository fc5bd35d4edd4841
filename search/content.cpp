// The file-content search: blocks read from the file (or the text a document yields), the bytes
// a match across two blocks needs carried in front of the next block.
#include "search/content.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/neighbours.h"
#include "core/regex.h"
#include "fs/qio.h"
#include "fs/remote.h"
#include "platform/fileapi.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/progress.h"

DOCUMENTTEXT (*gpfnSearchDocumentText)(const WCHAR* path, HANDLE file, int wide) = nullptr;
int (*gpfnSearchIsDocument)(const WCHAR* path) = nullptr;
int (*gpfnZipCentralDirectory)(const WCHAR* path, ULONGLONG* offset) = nullptr;
std::atomic<int> gfSearchCancel{0};
int gfSearchFindAll = 0;
int gfSearchHandedToViewer = 0;

namespace {

constexpr int kAnswerRetry = 9926;
constexpr int kAnswerCancel = 1223;
constexpr int kAnswerKeepT = 'T';
constexpr int kAnswerKeepK = 'K';

// What an error answer means for the search: retry, or the result to give.
enum class Answer { Retry, Skip, Keep, Cancel };

// The box names the drive of the file (none for a path without a drive letter).
Answer askAboutError(const WCHAR* path, DWORD error) {
  SetErrorPath(path);
  const WORD drive = path[0] && path[1] == u':' ? WORD(path[0]) : 0;
  int answer = ReportError(drive, int(error));
  if (answer == kAnswerRetry) return Answer::Retry;
  if (answer == kAnswerCancel) return Answer::Cancel;
  if (answer == kAnswerKeepT || answer == kAnswerKeepK) return Answer::Keep;
  return Answer::Skip;
}

struct HandleCloser {
  HANDLE h;
  ~HandleCloser() {
    if (h != INVALID_HANDLE_VALUE) qioCloseHandle(h);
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
  SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_BEGIN);
  return mark;
}

int searchFile(BYTE* buffer, DWORD cbBuffer, const WCHAR* path, TERMMATCHER* matchers, const SEARCHEXPR* terms,
               int count, int* found, BYTE kind, int sequential, int caseSensitive, ULONGLONG size, int scope,
               DWORD nKiB, SEARCHQUIET* quiet);

}  // namespace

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
  return searchFile(buffer, cbBuffer, path, matchers, terms, count, found, kind, sequential, caseSensitive, size, scope,
                    nKiB, nullptr);
}

int SearchFileContentQuietly(BYTE* buffer, DWORD cbBuffer, const WCHAR* path, TERMMATCHER* matchers,
                             const SEARCHEXPR* terms, int count, int* found, BYTE kind, int caseSensitive,
                             ULONGLONG size, int scope, DWORD nKiB, SEARCHQUIET* quiet) {
  return searchFile(buffer, cbBuffer, path, matchers, terms, count, found, kind, 1, caseSensitive, size, scope, nKiB,
                    quiet);
}

namespace {

int searchFile(BYTE* buffer, DWORD cbBuffer, const WCHAR* path, TERMMATCHER* matchers, const SEARCHEXPR* terms,
               int count, int* found, BYTE kind, int sequential, int caseSensitive, ULONGLONG size, int scope,
               DWORD nKiB, SEARCHQUIET* quiet) {
  // What a search shows as progress; a quiet one leaves it to its caller.
  auto progress = [&](ULONGLONG bytes) {
    if (quiet) quiet->cbProgress += bytes;
    else ShowProgress(1, LONGLONG(bytes));
  };
  // A quiet search stops by its own flag only: a cancel on the main thread may still be answered No.
  auto stopped = [&] { return quiet ? quiet->pStop->load(std::memory_order_relaxed) : gfSearchCancel != 0; };
  count = std::min(count, SEARCH_MAX_MATCHERS);
  WCHAR longPath[1040];
  if (path[0] == '\\' && path[1] == '\\')
    wcsncpy(longPath, path, 1039);
  else
    qswprintf(longPath, 1040, u"\\\\?\\%s", path);
  longPath[1039] = 0;

  HandleCloser file{INVALID_HANDLE_VALUE};
  // The advice to read ahead serves only files longer than one block.
  const bool readAhead = sequential && (size == 0 || size > SEARCH_BLOCK_SEQUENTIAL);
  for (;;) {
    file.h = qioCreateFileW(longPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            OPEN_EXISTING, readAhead ? FILE_FLAG_SEQUENTIAL_SCAN : 0);
    if (file.h != INVALID_HANDLE_VALUE) break;
    const DWORD error = GetLastError();
    // Pipes, sockets and devices (and links to them) are never opened for data: they hold no
    // content, and the search passes over them as over files without the text. A remote drive's
    // server may refuse a fetch with the same code; that is told as any failure is.
    if (error == ERROR_NOT_SUPPORTED && !rdrvIsRemotePath(path)) {
      if (size) progress(size);
      return 0;
    }
    if (quiet) return SEARCH_ON_MAIN;
    Answer a = askAboutError(path, error);
    if (a == Answer::Retry) continue;
    if (a == Answer::Cancel) {
      gfSearchCancel = 1;
      return 0;
    }
    if (size) ShowProgress(1, LONGLONG(size));
    return a == Answer::Keep ? -1 : 0;
  }

  // Document text first: the search runs over it instead of the raw bytes.
  DOCUMENTTEXT text{};
  const bool documents = sequential && kind != SEARCH_HEX && scope != SCOPE_ZIP_TOC && gpfnSearchDocumentText;
  // A quiet search leaves documents to the main thread: by their name here, by a byte-order mark
  // at the file's start when it is read.
  bool markUnchecked = false;
  bool atStart = true;  // nothing was read from the file yet
  if (documents && quiet) {
    if (!gpfnSearchIsDocument || gpfnSearchIsDocument(path)) return SEARCH_ON_MAIN;
    markUnchecked = true;
  } else if (documents) {
    text = gpfnSearchDocumentText(path, file.h, kind == SEARCH_UNICODE || kind == SEARCH_TEXTUNICODE);
    atStart = false;
  }
  std::unique_ptr<BYTE[]> textOwner(text.pText);

  DWORD block = scope == SCOPE_FIRST_KIB || scope == SCOPE_LAST_KIB
                    ? nKiB * 1024
                    : (sequential ? SEARCH_BLOCK_SEQUENTIAL : SEARCH_BLOCK_RANDOM);
  block = std::min(block, cbBuffer);
  if (block == 0) return 0;

  for (int i = 0; i < count; ++i) matchers[i].cbRestart = 0;
  int result = 0;
  bool limited = false;  // a regular expression stopped at its limit in some block
  ULONGLONG fileBytesRead = 0;
  // Searches buffer[0, length) with the matchers not yet found (only the regular expressions when
  // the block is the bytes carried past the text's end); the bytes the next block must keep.
  size_t carries[SEARCH_MAX_MATCHERS] = {};
  auto searchBlock = [&](size_t length, bool last, bool regexOnly) {
    size_t keep = 0;
    for (int i = 0; i < count && !result; ++i) {
      carries[i] = 0;
      if (found[i] || (regexOnly && !matchers[i].pRegex)) continue;
      int hit = FindTermInBlock(&matchers[i], buffer, length, caseSensitive, last, &carries[i]);
      limited = limited || hit == RX_LIMIT;
      if (hit == 1) {
        found[i] = 1;
        if (!terms) {
          result = 1;
        } else if (gfSearchFindAll) {
          result = 1;
          for (int t = 0; t < termCount(terms); ++t) result &= anyEncodingFound(terms, found, count, t);
        } else {
          result = EvaluatePostfix(terms, found, count);
        }
      } else {
        keep = std::max(keep, carries[i]);
      }
    }
    return keep;
  };
  const bool scopeIsOneBlock = scope == SCOPE_FIRST_KIB || scope == SCOPE_LAST_KIB;
  for (int pass = 0; pass < 2 && !result; ++pass) {
    size_t textPos = 0;
    LONGLONG start = 0;
    if (scope == SCOPE_ZIP_TOC) {
      if (quiet) return SEARCH_ON_MAIN;
      ULONGLONG offset = 0;
      if (!gpfnZipCentralDirectory || gpfnZipCentralDirectory(path, &offset) != 0) break;
      start = LONGLONG(offset);
    } else if (scope == SCOPE_LAST_KIB) {
      ULONGLONG n = ULONGLONG(nKiB) * 1024;
      if (text.pText)
        textPos = text.cbText > n ? size_t(text.cbText - n) : 0;
      else if (size > n)
        start = LONGLONG(size - n);
    }
    if (markUnchecked && start != 0 && startsWithByteOrderMark(file.h)) return SEARCH_ON_MAIN;
    if (!text.pText && !(atStart && start == 0)) {
      LARGE_INTEGER to;
      to.QuadPart = start;
      SetFilePointerEx(file.h, to, nullptr, FILE_BEGIN);
    }
    atStart = false;
    size_t carry = 0;
    bool stop = false;
    bool ended = false;  // a read of the file came back short: ReadFile reads on to the file's end
    while (!stopped() && !stop) {
      const DWORD room = DWORD(block - carry);
      long long got = ended ? 0 : readBlock(file.h, text, &textPos, buffer + carry, room, path, quiet, &result, &stop);
      if (markUnchecked && got > 0 && start == 0 && isByteOrderMark(buffer + carry, size_t(got))) return SEARCH_ON_MAIN;
      markUnchecked = false;
      ended = !text.pText && got >= 0 && got < room;
      if (got <= 0) {
        // The carried bytes end the text: a regular expression's match at their end is decided.
        if (got == 0 && carry) searchBlock(carry, true, true);
        break;
      }
      if (!text.pText) {
        fileBytesRead += ULONGLONG(got);
        if (size) progress(ULONGLONG(got));
      }
      size_t length = carry + size_t(got);
      // A scope of the first or last KiB is one block, searched as the whole text.
      size_t keep = searchBlock(length, scopeIsOneBlock, false);
      if (result || scopeIsOneBlock) break;
      keep = std::min(keep, length / 2);
      // A regex matcher resumes within its own carry, which may now sit further back.
      for (int i = 0; i < count; ++i) {
        TERMMATCHER& m = matchers[i];
        if (!m.pRegex || found[i]) continue;
        m.cbRestart = keep >= carries[i] ? m.cbRestart + (keep - carries[i])
                                         : (m.cbRestart > carries[i] - keep ? m.cbRestart - (carries[i] - keep) : 0);
      }
      memmove(buffer, buffer + length - keep, keep);
      carry = keep;
    }
    // Document text that gave nothing: the raw file is searched from its start.
    if (result || !text.pText || !text.fDocument || stopped() || stop) break;
    textOwner.reset();
    text = DOCUMENTTEXT{};
    for (int i = 0; i < count; ++i) matchers[i].cbRestart = 0;
  }
  if (quiet && stopped()) return SEARCH_STOPPED;
  if (size && !stopped()) {
    // Bytes searched as text were not counted while they were searched.
    ULONGLONG rest = size > fileBytesRead ? size - fileBytesRead : 0;
    if (rest) progress(rest);
  }
  if (!result && limited && !stopped()) return quiet ? SEARCH_ON_MAIN : reportRegexLimit(path);
  return result;
}

}  // namespace

int EvaluateSearchExpression(int ignored, int caseSensitive, int* termFound) {
  const SEARCHEXPR& e = gSearchExpr;
  for (int j = 0; j < e.nTerms; ++j) termFound[j] = 1;
  bool hasAnd = false;
  for (int i = 0; i < e.nPostfix; ++i) hasAnd |= e.anPostfix[i] == SEARCH_AND;
  if (!hasAnd || !gszViewPath[0]) return 1;

  auto buffer = std::make_unique<BYTE[]>(SEARCH_BLOCK_SEQUENTIAL);
  int found[SEARCH_MAX_MATCHERS] = {};
  int savedCancel = gfSearchCancel.exchange(0);
  SEARCHTERM savedTerm = gSearchTerm;
  gfSearchFindAll = 1;
  int r = SearchFileContent(buffer.get(), SEARCH_BLOCK_SEQUENTIAL, gszViewPath, gaTermMatchers, &e, gnTermMatchers,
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
