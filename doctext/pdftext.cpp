// PDF text through the poppler library.
#include "doctext/pdftext.h"

#include <memory>

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

namespace {

// The library's complaints about a damaged file are not the user's business.
void quiet(const std::string&, void*) {}

}  // namespace

int PdfWriteText(const char* hostPath, FILE* out) {
  poppler::set_debug_error_function(quiet, nullptr);
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(hostPath));
  if (!document || document->is_locked()) return 1;
  const int pages = document->pages();
  for (int i = 0; i < pages; ++i) {
    if (i) fputc('\n', out);
    std::unique_ptr<poppler::page> page(document->create_page(i));
    if (!page) continue;
    const poppler::byte_array text = page->text(poppler::rectf(), poppler::page::non_raw_non_physical_layout).to_utf8();
    if (!text.empty()) fwrite(text.data(), 1, text.size(), out);
  }
  return fflush(out) == 0 ? 0 : 1;
}
