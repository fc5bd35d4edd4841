// Regular expressions through the PCRE2 libraries (8-bit and 16-bit code units), bound by name at
// run time. Without both libraries every regular-expression feature is off (gfRegexAvailable 0).
//
// Both bindings share their settings: newlines are CR, LF or CRLF, and a match may use at most
// 64 MiB of heap, ten million steps of the matcher and a backtracking depth of one million.
//
// Threads: a matcher belongs to one thread at a time (its match data is written by every match).
// Its compiled code and the bindings' contexts are only read while matching, so several threads
// match with one pattern through matchers that share the code (ShareRegexMatcher), each with
// match data of its own; the JIT's stack is each thread's own machine stack.
#pragma once

#include <cstddef>

#include "platform/dynlib.h"
#include "platform/wintypes.h"
#include "ui/history.h"

// Code-unit kinds of a matcher; any other value counts as RX_UTF8.
constexpr BYTE RX_OEM = 0;    // OEM code page, 8-bit library
constexpr BYTE RX_UTF8 = 1;   // UTF-8, 8-bit library
constexpr BYTE RX_UTF16 = 2;  // UTF-16, 16-bit library
constexpr BYTE RX_ANSI = 3;   // ANSI code page, 8-bit library

// One library: its module, its entry points (resolved as "pcre2_<name>_<8|16>") and the compile
// and match contexts made when it was bound. A binding that failed is all zero.
struct PCRE2BINDING {
  HMODULE hModule;
  void* (*compile)(const void* pattern, size_t length, uint32_t options, int* error, size_t* errorOffset,
                   void* compileContext);
  int (*match)(const void* code, const void* subject, size_t length, size_t start, uint32_t options,
               void* matchData, void* matchContext);
  void* (*match_data_create_from_pattern)(const void* code, void* generalContext);
  size_t* (*get_ovector_pointer)(void* matchData);
  int (*jit_compile)(void* code, uint32_t options);
  void (*code_free)(void* code);
  void (*match_data_free)(void* matchData);
  int (*get_error_message)(int error, void* buffer, size_t size);
  void* (*compile_context_create)(void* generalContext);
  void* (*match_context_create)(void* generalContext);
  void (*compile_context_free)(void* compileContext);
  void (*match_context_free)(void* matchContext);
  int (*set_newline)(void* compileContext, uint32_t newline);
  int (*set_heap_limit)(void* matchContext, uint32_t kibibytes);
  int (*set_match_limit)(void* matchContext, uint32_t limit);
  int (*set_depth_limit)(void* matchContext, uint32_t limit);
  int (*substitute)(const void* code, const void* subject, size_t length, size_t start, uint32_t options,
                    void* matchData, void* matchContext, const void* replacement, size_t replacementLength,
                    void* out, size_t* outLength);
  void* compileContext;
  void* matchContext;
};

extern PCRE2BINDING gPcre8;
extern PCRE2BINDING gPcre16;

// What the block search reads from a pattern beyond the library's code: a run of bytes every
// match holds (cb 0 when none is known) and whether no match can reach past the end of its line.
// The reading is conservative: a construct it does not know gives neither.
struct REGEXLITERAL {
  BYTE ab[32];
  BYTE cb;
  BYTE fFold;     // ASCII letters of ab match in either case
  BYTE fOneLine;  // nothing in the pattern matches CR or LF or depends on what follows the line
};
REGEXLITERAL ReadRegexLiteral(const WCHAR* pattern, int caseSensitive, BYTE kind);

struct REGEXMATCHER {
  PCRE2BINDING* pBinding;
  void* pCode;
  void* pMatchData;
  BYTE bKind;
  REGEXLITERAL literal;
  BYTE fSharedCode;  // the code belongs to the matcher this one was shared from
};

// Binds the 8-bit library and then the 16-bit one; 1 when both are bound. Called at start-up.
int ProbePcre2();
// Loads the first library of a null-terminated name list that loads and resolves its entries;
// 1 or 0 (the binding zeroed).
[[nodiscard]] int BindPcre2Library(PCRE2BINDING* binding, const WCHAR* const* names, const char* suffix);
// Compiles a pattern; on failure null, with "<message> at column <n>" in errorText when given.
[[nodiscard]]
void* CompileRegex(PCRE2BINDING* binding, const WCHAR* pattern, int caseSensitive, BYTE kind, char* errorText,
                   size_t errorSize);
[[nodiscard]] REGEXMATCHER* CreateRegexMatcher(const WCHAR* pattern, int caseSensitive, BYTE kind);
// A matcher for another thread: the compiled code of `matcher` (which must outlive it) with match
// data of its own; null when the match data cannot be made.
REGEXMATCHER* ShareRegexMatcher(const REGEXMATCHER* matcher);
// Frees the match data, the code unless it is shared, and the record; null is ignored.
void FreeRegexMatcher(REGEXMATCHER* matcher);
// MatchRegex's and SearchRegexInBuffer's result when the library stopped at its match, depth or
// heap limit before it could tell whether the text holds a match: never to be read as "none".
constexpr int RX_LIMIT = -2;
// The library's error code of the last match on this thread that stopped at a limit (for its
// message).
extern thread_local int gnRegexLastError;

// 1 full match, -1 partial match (soft), 0 none, RX_LIMIT stopped at a limit; lengths and offsets
// in code units of the kind.
[[nodiscard]] int MatchRegex(REGEXMATCHER* matcher, const void* text, size_t length, size_t start, size_t* matchStart,
               size_t* matchEnd);
// The code units at the end of `units` units of text that begin a character the text does not
// hold whole: a UTF-8 lead byte with fewer continuation bytes than it announces, or a UTF-16 high
// surrogate; 0 for the code-page kinds and for a text that ends on a whole character. The
// library's compiled matcher takes such an end for text that can never match, so a match that
// runs on past it comes back as no match instead of partial: a text cut there must be searched
// as far as the character's start, or on to its end.
[[nodiscard]] size_t RegexIncompleteTail(const REGEXMATCHER* matcher, const void* text, size_t units);
// Searches one block of a byte buffer (offsets in bytes); 1 found, 0 not found with the carry
// (bytes to keep in front of the next block) and the restart offset within them, RX_LIMIT not
// found because the library stopped at its limit (carry and restart set as for 0). Unless `last`
// says the block ends the text, a match that the text after the block could still rule out or
// change is not reported but carried; one that begins further back than the carry can hold
// (half the block, at most 64 KiB) is judged on the block alone. A pattern of one line with a
// known literal (8-bit kinds) is matched only on the lines that hold the literal and on the
// block's last line, with the same results as one match over the whole block.
[[nodiscard]] int SearchRegexInBuffer(REGEXMATCHER* matcher, const BYTE* buffer, size_t length, size_t start, int last,
                        size_t* matchOffset, size_t* matchLength, size_t* carry, size_t* restart);
// Replaces matches of m (a UTF-16 matcher) in text (which: 0 all, n the first n, -n the last n);
// the number of replacements, or -1 (also without a matcher, or when the library stopped at its
// limit). out holds 1,025 characters.
[[nodiscard]] int RegexReplaceAll(REGEXMATCHER* m, const WCHAR* text, const WCHAR* replacement, int which, WCHAR* out);
