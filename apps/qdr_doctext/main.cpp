// qdr_doctext MODE FILE: writes the text of one document (a host path) to standard output as
// UTF-8. QDR64 starts it per document under time and memory limits, so that a file that crashes
// or hangs the parsing library ends this process only. Exit status 0 with text, 1 without.
// MODE: "pdf" FILE, or "msi" KIND NAME FILE (an installer database of kind 1 or 2, NAME the
// file's name as shown in its report's title).
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "doctext/msireport.h"
#include "doctext/pdftext.h"

int main(int argc, char** argv) {
  // The text goes to a pipe in large writes: fewer wake-ups of the reader on the other end.
  static char buffer[1 << 16];
  setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
  if (argc == 3 && !strcmp(argv[1], "pdf")) return PdfWriteText(argv[2], stdout);
  if (argc == 5 && !strcmp(argv[1], "msi")) return MsiWriteReport(argv[4], atoi(argv[2]), argv[3], stdout);
  fputs("usage: qdr_doctext pdf FILE | qdr_doctext msi KIND NAME FILE\n", stderr);
  return 2;
}
