// qdr_doctext MODE FILE: writes the text of one document (a host path) to standard output as
// UTF-8. QDR64 starts it per document under time and memory limits, so that a file that crashes
// or hangs the parsing library ends this process only. Exit status 0 with text, 1 without.
// MODE: "pdf".
#include <cstdio>
#include <cstring>

#include "doctext/pdftext.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: qdr_doctext pdf FILE\n", stderr);
    return 2;
  }
  if (!strcmp(argv[1], "pdf")) return PdfWriteText(argv[2], stdout);
  return 2;
}
