// The PCRE2 binding: libraries bound by name, compiling, matching, block searches and replacing.
#include "core/regex.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytepairs.h"
#include "core/model.h"
#include "platform/codepage.h"
#include "platform/wstr.h"

PCRE2BINDING gPcre8;
PCRE2BINDING gPcre16;
thread_local int gnRegexLastError = 0;

namespace {

// PCRE2's own numbers.
constexpr uint32_t kCaseless = 0x8;
constexpr uint32_t kMultiline = 0x400;
constexpr uint32_t kUnicode = 0x40A0000;  // UTF, UCP and MATCH_INVALID_UTF
constexpr uint32_t kNoDotStarAnchor = 0x8000;
constexpr uint32_t kNewlineAnyCrLf = 5;
constexpr uint32_t kHeapLimitKiB = 65536;
constexpr uint32_t kMatchLimit = 10000000;
constexpr uint32_t kDepthLimit = 1000000;
constexpr uint32_t kJitComplete = 1;
constexpr uint32_t kJitPartialSoft = 2;
constexpr uint32_t kJitPartialHard = 4;
constexpr uint32_t kPartialSoft = 0x10;
constexpr uint32_t kPartialHard = 0x20;
constexpr uint32_t kNoJit = 0x2000;
constexpr uint32_t kSubstituteOptions = 0x30E00;  // EXTENDED, UNSET_EMPTY, UNKNOWN_UNSET, MATCHED, REPLACEMENT_ONLY
constexpr int kErrorPartial = -2;
constexpr int kErrorJitStackLimit = -46;
constexpr int kErrorMatchLimit = -47;
constexpr int kErrorDepthLimit = -53;
constexpr int kErrorHeapLimit = -63;
constexpr size_t kZeroTerminated = ~size_t(0);
constexpr size_t kPatternBytes = 1040;
constexpr size_t kMaxCarry = 65536;
constexpr size_t kReplaceChars = 1024;

template <class F>
bool resolve(F& entry, HMODULE module, const char* name, const char* suffix) {
  char full[64];
  std::snprintf(full, sizeof(full), "pcre2_%s_%s", name, suffix);
  entry = reinterpret_cast<F>(GetProcAddress(module, full));
  return entry != nullptr;
}

// Frees the contexts the binding made and lets the library go.
void unbind(PCRE2BINDING* binding) {
  if (binding->compileContext) binding->compile_context_free(binding->compileContext);
  if (binding->matchContext) binding->match_context_free(binding->matchContext);
  if (binding->hModule) FreeLibrary(binding->hModule);
  *binding = PCRE2BINDING{};
}

BYTE effectiveKind(BYTE kind) { return kind <= RX_ANSI ? kind : RX_UTF8; }

PCRE2BINDING* bindingFor(BYTE kind) { return kind == RX_UTF16 ? &gPcre16 : &gPcre8; }

// One match (with soft partial matching unless told otherwise); a JIT stack overflow is retried
// once without JIT.
int matchOnce(REGEXMATCHER* m, const void* subject, size_t length, size_t start, uint32_t options = kPartialSoft) {
  PCRE2BINDING* b = m->pBinding;
  int rc = b->match(m->pCode, subject, length, start, options, m->pMatchData, b->matchContext);
  if (rc == kErrorJitStackLimit)
    rc = b->match(m->pCode, subject, length, start, options | kNoJit, m->pMatchData, b->matchContext);
  return rc;
}

// The library gave up before it knew the answer.
bool stoppedAtLimit(int rc) {
  return rc == kErrorMatchLimit || rc == kErrorDepthLimit || rc == kErrorHeapLimit || rc == kErrorJitStackLimit;
}

// Where the line that holds `at` begins: after the last CR or LF in [from, at), else `from`.
size_t lineStart(const BYTE* buffer, size_t from, size_t at) {
  const void* lf = memrchr(buffer + from, '\n', at - from);
  const size_t afterLf = lf ? size_t(static_cast<const BYTE*>(lf) - buffer) + 1 : from;
  const void* cr = memrchr(buffer + afterLf, '\r', at - afterLf);
  return cr ? size_t(static_cast<const BYTE*>(cr) - buffer) + 1 : afterLf;
}

// Where the line that holds `at` ends: the first CR or LF in [at, limit), else `limit`.
size_t lineEnd(const BYTE* buffer, size_t at, size_t limit) {
  const void* lf = memchr(buffer + at, '\n', limit - at);
  const size_t atLf = lf ? size_t(static_cast<const BYTE*>(lf) - buffer) : limit;
  const void* cr = memchr(buffer + at, '\r', atLf - at);
  return cr ? size_t(static_cast<const BYTE*>(cr) - buffer) : atLf;
}

bool literalAt(const REGEXLITERAL& literal, const BYTE* at) {
  for (size_t i = 0; i < literal.cb; ++i) {
    BYTE want = literal.ab[i];
    bool letter = (want | 0x20) >= 'a' && (want | 0x20) <= 'z';
    if (literal.fFold && letter ? (at[i] | 0x20) != (want | 0x20) : at[i] != want) return false;
  }
  return true;
}

// A byte of the literal as the scan looks for it: both cases of a letter when case is folded.
void caseSet(const REGEXLITERAL& literal, BYTE b, BYTE out[2]) {
  bool letter = (b | 0x20) >= 'a' && (b | 0x20) <= 'z';
  out[0] = literal.fFold && letter ? BYTE(b | 0x20) : b;
  out[1] = literal.fFold && letter ? BYTE(b & ~0x20) : b;
}

// One match with the given options; results as MatchRegex's (-1 for a partial match).
int matchWith(REGEXMATCHER* m, const void* text, size_t length, size_t start, uint32_t options, size_t* matchStart,
              size_t* matchEnd) {
  int rc = matchOnce(m, text, length, start, options);
  if (stoppedAtLimit(rc)) {
    gnRegexLastError = rc;
    return RX_LIMIT;
  }
  if (rc < 0 && rc != kErrorPartial) return 0;
  size_t* ovector = m->pBinding->get_ovector_pointer(m->pMatchData);
  *matchStart = ovector[0];
  *matchEnd = ovector[1];
  return rc == kErrorPartial ? -1 : 1;
}

// A block that more text follows is matched with hard partial matching: a match that reaches
// the block's end, or looks past it ($, \b, a look-ahead, a repeat that could go on), comes back
// partial and is decided in the next block. The text's last block is matched as complete.
uint32_t blockOptions(bool last) { return last ? 0 : kPartialHard; }

// A block of 8-bit code units searched line by line (REGEXMATCHER::literal): the library sees only
// the lines that hold the literal, each as a subject ending at its line end (nothing in such a
// pattern tells that end from the line end that follows it), and then the block's last line
// as the search of the whole block sees it, partial matches included. The lines come in order,
// so the first line with a match holds the block's first match. Results as MatchRegex's.
int matchLines(REGEXMATCHER* m, const BYTE* buffer, size_t length, size_t start, bool last, size_t* matchStart,
               size_t* matchEnd) {
  const REGEXLITERAL& literal = m->literal;
  const size_t lastLine = lineStart(buffer, start, length);  // where the block's last line begins
  BYTEPAIRS pairs{};
  caseSet(literal, literal.ab[0], pairs.abFirst);
  caseSet(literal, literal.ab[literal.cb - 1], pairs.abAnchor);
  pairs.anchor = literal.cb - 1;
  size_t* ovector = m->pBinding->get_ovector_pointer(m->pMatchData);
  bool limited = false;
  for (size_t pos = start; pos + literal.cb <= lastLine;) {
    size_t hit = FindBytePairs(pairs, buffer, pos, lastLine - literal.cb, true,
                               [&](const BYTE* at) { return literalAt(literal, at); });
    if (hit == BYTEPAIRS_NONE) break;
    const size_t begin = lineStart(buffer, pos, hit);
    const size_t end = lineEnd(buffer, hit + literal.cb, lastLine);  // the last line begins after a line end
    int rc = matchOnce(m, buffer, end, begin, 0);
    if (rc >= 0) {
      *matchStart = ovector[0];
      *matchEnd = ovector[1];
      return 1;
    }
    if (stoppedAtLimit(rc)) {
      gnRegexLastError = rc;
      limited = true;
    }
    pos = end + 1;
  }
  int rc = matchWith(m, buffer, length, lastLine, blockOptions(last), matchStart, matchEnd);
  return rc == 0 && limited ? RX_LIMIT : rc;
}

}  // namespace

int BindPcre2Library(PCRE2BINDING* binding, const WCHAR* const* names, const char* suffix) {
  unbind(binding);
  for (const WCHAR* const* name = names; *name && !binding->hModule; ++name) binding->hModule = LoadLibraryW(*name);
  if (!binding->hModule) return 0;
  HMODULE m = binding->hModule;
  // Every entry is looked up, also after one is missing, so the binding is whole or plainly not.
  const bool found[] = {
      resolve(binding->compile, m, "compile", suffix),
      resolve(binding->match, m, "match", suffix),
      resolve(binding->match_data_create_from_pattern, m, "match_data_create_from_pattern", suffix),
      resolve(binding->get_ovector_pointer, m, "get_ovector_pointer", suffix),
      resolve(binding->jit_compile, m, "jit_compile", suffix),
      resolve(binding->code_free, m, "code_free", suffix),
      resolve(binding->match_data_free, m, "match_data_free", suffix),
      resolve(binding->get_error_message, m, "get_error_message", suffix),
      resolve(binding->compile_context_create, m, "compile_context_create", suffix),
      resolve(binding->match_context_create, m, "match_context_create", suffix),
      resolve(binding->compile_context_free, m, "compile_context_free", suffix),
      resolve(binding->match_context_free, m, "match_context_free", suffix),
      resolve(binding->set_newline, m, "set_newline", suffix),
      resolve(binding->set_heap_limit, m, "set_heap_limit", suffix),
      resolve(binding->set_match_limit, m, "set_match_limit", suffix),
      resolve(binding->set_depth_limit, m, "set_depth_limit", suffix),
  };
  resolve(binding->substitute, m, "substitute", suffix);  // optional: older libraries lack it
  bool ok = std::all_of(std::begin(found), std::end(found), [](bool f) { return f; });
  if (ok) {
    binding->compileContext = binding->compile_context_create(nullptr);
    binding->matchContext = binding->match_context_create(nullptr);
    ok = binding->compileContext && binding->matchContext;
  }
  if (!ok) {
    unbind(binding);
    return 0;
  }
  binding->set_newline(binding->compileContext, kNewlineAnyCrLf);
  binding->set_heap_limit(binding->matchContext, kHeapLimitKiB);
  binding->set_match_limit(binding->matchContext, kMatchLimit);
  binding->set_depth_limit(binding->matchContext, kDepthLimit);
  return 1;
}

int ProbePcre2() {
  static const WCHAR* const names8[] = {u"pcre2-8-64.dll", u"pcre2-8.dll", nullptr};
  static const WCHAR* const names16[] = {u"pcre2-16-64.dll", u"pcre2-16.dll", nullptr};
  unbind(&gPcre16);
  histSetRegexAvailable(BindPcre2Library(&gPcre8, names8, "8") && BindPcre2Library(&gPcre16, names16, "16"));
  return gfRegexAvailable;
}

void* CompileRegex(PCRE2BINDING* binding, const WCHAR* pattern, int caseSensitive, BYTE kind, char* errorText,
                   size_t errorSize) {
  if (errorText && errorSize) errorText[0] = 0;
  if (!gfRegexAvailable || !binding->compile) return nullptr;
  kind = effectiveKind(kind);
  char narrow[kPatternBytes];
  const void* subject = pattern;
  if (kind != RX_UTF16) {
    UINT codePage = kind == RX_OEM ? CP_OEMCP : CP_UTF8;
    char unmappable = kind == RX_OEM ? char(0xFA) : char(0xB7);
    int n = WideCharToMultiByte(codePage, 0, pattern, -1, narrow, int(sizeof(narrow)),
                                kind == RX_OEM ? &unmappable : nullptr, nullptr);
    if (n <= 0) return nullptr;
    narrow[sizeof(narrow) - 1] = 0;
    subject = narrow;
  }
  uint32_t options = kMultiline | (caseSensitive ? 0 : kCaseless);
  // A match never spans a sequence that is not UTF-8 or UTF-16, so one can begin right after such
  // a sequence. The library's shortcut for a pattern that begins with ".*" (begin only at line
  // starts) misses those matches: without it each position is tried (its compiled matcher takes
  // no longer for that; the interpreter, its fallback, does).
  if (kind == RX_UTF8 || kind == RX_UTF16) options |= kUnicode | kNoDotStarAnchor;
  int error = 0;
  size_t offset = 0;
  void* code = binding->compile(subject, kZeroTerminated, options, &error, &offset, binding->compileContext);
  if (!code && errorText && errorSize) {
    char message[160] = "";
    if (gPcre8.get_error_message) gPcre8.get_error_message(error, message, sizeof(message));
    std::snprintf(errorText, errorSize, "%s at column %u", message, unsigned(offset + 1));
  }
  return code;
}

REGEXMATCHER* CreateRegexMatcher(const WCHAR* pattern, int caseSensitive, BYTE kind) {
  kind = effectiveKind(kind);
  PCRE2BINDING* binding = bindingFor(kind);
  void* code = CompileRegex(binding, pattern, caseSensitive, kind, nullptr, 0);
  if (!code) return nullptr;
  binding->jit_compile(code, kJitComplete | kJitPartialSoft | kJitPartialHard);  // matching works without JIT as well
  void* matchData = binding->match_data_create_from_pattern(code, nullptr);
  if (!matchData) {
    binding->code_free(code);
    return nullptr;
  }
  auto* m = static_cast<REGEXMATCHER*>(ModelCalloc(1, sizeof(REGEXMATCHER)));
  *m = REGEXMATCHER{binding, code, matchData, kind, ReadRegexLiteral(pattern, caseSensitive, kind), 0};
  return m;
}

REGEXMATCHER* ShareRegexMatcher(const REGEXMATCHER* matcher) {
  void* matchData = matcher->pBinding->match_data_create_from_pattern(matcher->pCode, nullptr);
  if (!matchData) return nullptr;
  auto* m = static_cast<REGEXMATCHER*>(std::calloc(1, sizeof(REGEXMATCHER)));
  if (!m) {
    matcher->pBinding->match_data_free(matchData);
    return nullptr;
  }
  *m = *matcher;
  m->pMatchData = matchData;
  m->fSharedCode = 1;
  return m;
}

void FreeRegexMatcher(REGEXMATCHER* matcher) {
  if (!matcher) return;
  matcher->pBinding->match_data_free(matcher->pMatchData);
  if (!matcher->fSharedCode) matcher->pBinding->code_free(matcher->pCode);
  std::free(matcher);
}

int MatchRegex(REGEXMATCHER* matcher, const void* text, size_t length, size_t start, size_t* matchStart,
               size_t* matchEnd) {
  return matchWith(matcher, text, length, start, kPartialSoft, matchStart, matchEnd);
}

size_t RegexIncompleteTail(const REGEXMATCHER* matcher, const void* text, size_t units) {
  if (matcher->bKind == RX_UTF16) {
    char16_t last = 0;
    if (units) std::memcpy(&last, static_cast<const BYTE*>(text) + (units - 1) * 2, sizeof last);
    return units && isHighSurrogate(last) ? 1 : 0;
  }
  if (matcher->bKind != RX_UTF8) return 0;
  const BYTE* bytes = static_cast<const BYTE*>(text);
  for (size_t k = 1; k <= std::min<size_t>(3, units); ++k) {
    const BYTE b = bytes[units - k];
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: its lead comes before it
    const size_t announced = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    return announced > k ? k : 0;
  }
  return 0;
}

int SearchRegexInBuffer(REGEXMATCHER* matcher, const BYTE* buffer, size_t length, size_t start, int last,
                        size_t* matchOffset, size_t* matchLength, size_t* carry, size_t* restart) {
  size_t width = matcher->bKind == RX_UTF16 ? 2 : 1;
  size_t cap = std::min(kMaxCarry, length / 2);
  bool found = false, partial = false, limited = false;
  size_t bestOffset = 0, bestLength = 0, partialOffset = length;
  // One search of every alignment of the code units; a second one as complete when a partial
  // match begins too far back to be carried into the next block.
  for (bool complete = last != 0;; complete = true) {
    for (size_t i = 0; i < width; ++i) {
      if (length <= i) continue;
      size_t units = (length - i) / width;
      size_t from = start <= i ? 0 : (start - i + width - 1) / width;
      if (from >= units) continue;
      // Code units must be aligned for the library (its JIT misses matches on an odd address).
      const BYTE* subject = buffer + i;
      std::vector<char16_t> aligned;
      if (width == 2 && reinterpret_cast<uintptr_t>(subject) % alignof(char16_t) != 0) {
        aligned.resize(units);
        std::memcpy(aligned.data(), subject, units * width);
        subject = reinterpret_cast<const BYTE*>(aligned.data());
      }
      // A block that more text follows is searched up to a character it holds only in part; a
      // match could begin there, so it counts as a partial match that is carried.
      const size_t tail = complete ? 0 : RegexIncompleteTail(matcher, subject, units);
      const size_t searched = units - tail;
      size_t s, e;
      int rc = from >= searched ? 0
               : width == 1 && matcher->literal.cb && matcher->literal.fOneLine
                   ? matchLines(matcher, subject, searched, from, complete, &s, &e)
                   : matchWith(matcher, subject, searched, from, blockOptions(complete), &s, &e);
      if (tail && rc == 0) {
        rc = -1;
        s = searched;
      }
      if (rc == 1) {
        size_t offset = i + s * width;
        if (!found || offset < bestOffset) {
          found = true;
          bestOffset = offset;
          bestLength = (e - s) * width;
        }
      } else if (rc == -1) {
        partial = true;
        partialOffset = std::min(partialOffset, i + s * width);
      } else if (rc == RX_LIMIT) {
        limited = true;
      }
    }
    // A match longer than the carry can hold is judged on what this block holds.
    if (found || complete || !partial || length - (partialOffset >= width ? partialOffset - width : 0) <= cap) break;
    partial = limited = false;
    partialOffset = length;
  }
  if (found) {
    *matchOffset = bestOffset;
    *matchLength = bestLength;
    return 1;
  }
  size_t keep = partial ? length - (partialOffset >= width ? partialOffset - width : 0) : (width == 2 ? 3 : 1);
  keep = std::min(keep, cap);
  *carry = keep;
  *restart = std::min(width, keep);
  return limited ? RX_LIMIT : 0;
}

int RegexReplaceAll(REGEXMATCHER* m, const WCHAR* text, const WCHAR* replacement, int which, WCHAR* out) {
  if (!m || m->bKind != RX_UTF16 || !m->pBinding->substitute) return -1;
  PCRE2BINDING* b = m->pBinding;
  size_t length = wcslen(text);
  size_t* ovector = b->get_ovector_pointer(m->pMatchData);
  // Steps to the next search position after a match (by one character after an empty match).
  auto nextPosition = [&](size_t s, size_t e) {
    if (e > s) return e;
    bool pair = e + 1 < length && isHighSurrogate(text[e]) && isLowSurrogate(text[e + 1]);
    return e + (pair ? 2 : 1);
  };
  bool limited = false;
  auto matchAt = [&](size_t pos) {
    if (pos > length) return false;
    int rc = b->match(m->pCode, text, length, pos, 0, m->pMatchData, b->matchContext);
    limited = limited || stoppedAtLimit(rc);
    return rc >= 0;
  };
  int total = 0;
  for (size_t pos = 0; matchAt(pos); pos = nextPosition(ovector[0], ovector[1])) ++total;
  if (limited) return -1;
  int skip = which < 0 ? std::max(0, total + which) : 0;
  int limit = which > 0 ? which : total;
  std::u16string result;
  size_t copied = 0;
  int replaced = 0, index = 0;
  for (size_t pos = 0; replaced < limit && matchAt(pos); ++index) {
    size_t s = ovector[0], e = ovector[1];
    if (index >= skip) {
      result.append(text + copied, s - copied);
      WCHAR piece[kReplaceChars + 1];
      size_t pieceLength = kReplaceChars + 1;
      if (b->substitute(m->pCode, text, length, pos, kSubstituteOptions, m->pMatchData, b->matchContext, replacement,
                        kZeroTerminated, piece, &pieceLength) < 0)
        return -1;
      result.append(piece, pieceLength);
      copied = e;
      ++replaced;
      if (result.size() > kReplaceChars) return -1;
    }
    pos = nextPosition(s, e);
  }
  result.append(text + copied, length - copied);
  if (result.size() > kReplaceChars) return -1;
  std::memcpy(out, result.data(), result.size() * sizeof(WCHAR));
  out[result.size()] = 0;
  return replaced;
}
