// The program's side of contentsearch_bench, in its own process: logs the folder ROOT as the drive
// S:, lists FOLDER of it in the left file window (its files; with "branch", every file below it)
// and then serves requests, one a line, on descriptor 3, answering each with one line on
// descriptor 4:
//   tag                                  every listed file tagged             -> ok
//   search THREADS MODE CASE STEPS TERM  Ctrl+S with its keys typed: the case (F2 when CASE is 1),
//                                        the kind by STEPS presses of F4 from txt+uni (1: text),
//                                        the mode (0 plain, 2 a regular expression), the term,
//                                        Enter; the workers (gnSearchThreadsWanted) THREADS
//                                        -> ok CPU_MS (this process's processor time of the search)
//   names FILE                           the tagged files' paths below ROOT, '/' between names,
//                                        one a line, written to FILE          -> ok COUNT
// Anything else, or a search that did not run, ends with "fail". The bench starts it once a case
// (the log is not timed) on the processors it runs on itself.
//
//   contentsearch_side ROOT 'S:\files' [branch]
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/filewindow.h"
#include "commands/contentsearch.h"
#include "core/regex.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "search/ahead.h"
#include "search/terms.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "views/tagging.h"

namespace {

double processorMillis() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

bool search(int threads, int mode, bool caseSensitive, int kindSteps, const std::string& term) {
  gnSearchThreadsWanted = threads;
  gfSearchCase = 0;
  gbSearchMode = BYTE(mode);
  // The keys in the order typed, pushed last key first.
  std::vector<KEYCODE> typed;
  if (caseSensitive) typed.push_back(KEY_F2);
  for (int i = 0; i < kindSteps; ++i) typed.push_back(KEY_F4);
  for (char c : term) typed.push_back(KEYCODE(BYTE(c)));
  typed.push_back(KEY_ENTER);
  FlushConsoleInputBuffer(ghConIn);
  for (size_t i = typed.size(); i-- > 0;) kbdPushKey(typed[i]);
  int row = 0, col = 0;
  gfTaggedOperation = gfTaggedSearch = 1;
  const bool ran = SearchTaggedFiles(&row, &col) == 1;
  gfTaggedOperation = gfTaggedSearch = 0;
  gbSearchMode = 0;
  gnSearchThreadsWanted = 0;
  return ran;
}

// The tagged files' paths below the drive's root, as rg and grep print them below ROOT.
long writeNames(const std::string& file) {
  FILE* out = fopen(file.c_str(), "w");
  if (!out) return -1;
  long count = 0;
  for (LONG i = 0; i < gView.count; ++i) {
    if (!IsTagged(gView.list->apEntries[i], 0)) continue;
    WCHAR path[2048];
    GetEntryPath(path, gView.list->apEntries[i]);
    std::string name = wideToUtf8(path + 3);  // after "S:\"
    for (char& c : name)
      if (c == '\\') c = '/';
    fprintf(out, "%s\n", name.c_str());
    ++count;
  }
  return fclose(out) == 0 ? count : -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: contentsearch_side ROOT FOLDER [branch]\n");
    return 2;
  }
  setenv("QDRDRIVES", (std::string("S=") + argv[1]).c_str(), 1);
  drvReloadTable();
  if (!gfRegexAvailable) ProbePcre2();
  const std::u16string folder = utf8ToWide(argv[2]);
  if (!bench::openFolderWindow(u'S', folder.c_str())) return 1;
  if (argc > 3 && std::string(argv[3]) == "branch") {
    gaUiPane[0].viewMode = VIEW_BRANCH;
    BuildGlobalFileList(FALSE, 0, 0);
  }
  FILE* in = fdopen(3, "r");
  FILE* out = fdopen(4, "w");
  if (!in || !out) return 1;
  char line[4096];
  while (fgets(line, sizeof line, in)) {
    std::string request(line);
    if (!request.empty() && request.back() == '\n') request.pop_back();
    std::string answer = "fail";
    int threads = 0, mode = 0, caseSensitive = 0, steps = 0, used = 0;
    if (request == "tag") {
      for (LONG i = 0; i < gView.count; ++i)
        if (!IsTagged(gView.list->apEntries[i], 0)) TagEntry(nullptr, i);
      answer = "ok";
    } else if (sscanf(request.c_str(), "search %d %d %d %d %n", &threads, &mode, &caseSensitive, &steps, &used) == 4 &&
               used > 0) {
      const double start = processorMillis();
      if (search(threads, mode, caseSensitive != 0, steps, request.substr(size_t(used))))
        answer = "ok " + std::to_string(processorMillis() - start);
    } else if (request.rfind("names ", 0) == 0) {
      const long count = writeNames(request.substr(6));
      if (count >= 0) answer = "ok " + std::to_string(count);
    }
    fprintf(out, "%s\n", answer.c_str());
    fflush(out);
  }
  return 0;
}
