// A stand-in for an outside program: writes what it was given to the file named by $ARGVDUMP_OUT
// (appending, so that one run of a script can call it several times): for each call a line
// "CALL", then one record per argument, the working folder and every environment entry, each
// record a tag, a NUL, the bytes and a NUL. Exits with $ARGVDUMP_EXIT (default 0).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

namespace {

void record(FILE* f, const char* tag, const std::string& bytes) {
  std::fputs(tag, f);
  std::fputc(0, f);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fputc(0, f);
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = std::getenv("ARGVDUMP_OUT");
  if (!path) return 125;
  FILE* f = std::fopen(path, "ab");
  if (!f) return 126;
  std::fputs("CALL", f);
  std::fputc(0, f);
  for (int i = 1; i < argc; ++i) record(f, "ARG", argv[i]);
  char cwd[4096];
  record(f, "CWD", getcwd(cwd, sizeof cwd) ? cwd : "");
  for (char** e = environ; *e; ++e) record(f, "ENV", *e);
  std::fclose(f);
  const char* code = std::getenv("ARGVDUMP_EXIT");
  return code ? std::atoi(code) : 0;
}
