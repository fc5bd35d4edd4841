// File-content search: one file searched block by block (or the text a document yields) for the
// prepared matchers of search/terms.h, over the whole file, a ZIP file's table of contents, or
// its first or last n KiB; and the check of an And/or expression against the viewed file.
//
// Services of later layers arrive through gSearchUpHooks (search/uphooks.h): the text of
// documents and of files with a byte-order mark, and where a ZIP file's table of contents begins.
// Without them no file gives document text and the ZIP scope finds nothing.
#pragma once

#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "platform/heldfolders.h"
#include "platform/wintypes.h"
#include "search/terms.h"

// Scopes of a search.
constexpr int SCOPE_FILE = 0;
constexpr int SCOPE_ZIP_TOC = 1;
constexpr int SCOPE_FIRST_KIB = 2;
constexpr int SCOPE_LAST_KIB = 3;

constexpr DWORD SEARCH_BLOCK_SEQUENTIAL = 1024 * 1024;
constexpr DWORD SEARCH_BLOCK_RANDOM = 32 * 1024;
// A whole file's first read, when its blocks are larger: a file that holds the term near its
// start is read no further (the bytes carried between blocks, at most 64 KiB, are as many).
constexpr DWORD SEARCH_FIRST_READ = 128 * 1024;

// The text a document yields: an allocated buffer (freed with delete[]) of UTF-16 text (wide) or
// OEM bytes, its length in bytes, and whether it came from a document reader (a file with a
// byte-order mark is not one). Null when the file gives no text.
struct DOCUMENTTEXT {
  BYTE* pText;
  size_t cbText;
  int fDocument;
};

// Raised when the user cancels a search (an error answered with Cancel); the search command
// tests it between files (TakeSearchCancel, which lowers it) and lowers it at its start
// (ForgetSearchCancel).
extern std::atomic<int> gfSearchCancel;
[[nodiscard]] bool TakeSearchCancel();
void ForgetSearchCancel();
// Set around a search that must find every term (EvaluateSearchExpression).
extern int gfSearchFindAll;

// Searches one file. buffer holds cbBuffer bytes (at least one block); terms non-null means the
// matchers serve gSearchExpr (matcher i is term i % nTerms), null a fixed term. found (count
// ints) is cleared by the caller. size (0 unknown) feeds the progress line and the last-n-KiB
// scope. 1 found (the expression holds), 0 not found or cancelled, -1 keep the file tagged (an
// error answered Keep, or a regular expression that stopped at its limit without an answer, which
// was told to the user: such a file is not known to lack the term).
[[nodiscard]] int SearchFileContent(BYTE* buffer, DWORD cbBuffer, const WCHAR* path, TERMMATCHER* matchers,
                      const SEARCHEXPR* terms, int count, int* found, BYTE kind, int sequential, int caseSensitive,
                      ULONGLONG size, int scope, DWORD nKiB);
// A search on a worker thread: nothing is asked or shown, and what needs the main thread is left
// to it. pStop ends the search at once; cbProgress takes the bytes the search would have shown;
// heldFolders tells that the thread holds its folders (a HeldFolders scope is open): a local file
// is opened by its name in its folder, held from the files before.
struct SEARCHQUIET {
  const std::atomic<bool>* pStop;
  ULONGLONG cbProgress;
  bool heldFolders;
};
// The file needs the main thread: an error to ask about, document text, a ZIP file's table of
// contents or a regular expression at its limit. SearchFileContent there gives the result.
constexpr int SEARCH_ON_MAIN = 2;
// pStop ended the search.
constexpr int SEARCH_STOPPED = 3;
// SearchFileContent as a worker runs it (sequential reads); the matchers are the worker's own
// copies (ShareRegexMatcher for a regular expression). 1 found, 0 not found, or one of the two
// results above.
[[nodiscard]] int SearchFileContentQuietly(BYTE* buffer, DWORD cbBuffer, const WCHAR* path, TERMMATCHER* matchers,
                             const SEARCHEXPR* terms, int count, int* found, BYTE kind, int caseSensitive,
                             ULONGLONG size, int scope, DWORD nKiB, SEARCHQUIET* quiet);
// The folders a thread that searches file after file holds open: a folder is held from the
// second file in a row that lies in it (its files are then opened by their names in it); a file
// whose folder differs from the one before is opened by its path, and the folders held before are
// let go. A list of one folder opens each file after the first in its held folder; a list sorted
// by name across many folders, where the next file seldom shares the folder, opens no folder for
// a file alone (an open and a close more a file).
class SearchFolders {
 public:
  // Before the quiet search of the local file `path`.
  void Before(std::u16string_view path);

 private:
  std::optional<HeldFolders> held_;
  std::u16string folder_;
};
// The postfix expression with a term counting as found when any of its encodings was found.
[[nodiscard]] int EvaluatePostfix(const SEARCHEXPR* terms, const int* found, int count);
// Which terms make the expression hold in the viewed file (ViewedPath()); termFound gets one
// int per term. 1 when the expression holds.
int EvaluateSearchExpression(int ignored, int caseSensitive, int* termFound);
