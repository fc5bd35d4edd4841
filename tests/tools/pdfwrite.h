// A small PDF writer for tests and benchmarks: one page per string, each line of the string one
// line of Helvetica text. Only ASCII text; '(' ')' and '\' are escaped.
#pragma once

#include <string>
#include <vector>

namespace testing_pdf {

inline std::string escape(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

inline std::string makePdf(const std::vector<std::string>& pages) {
  std::vector<std::string> objects;  // object i + 1
  const size_t n = pages.size();
  objects.push_back("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Objects 1 to 3 are the catalog, the page tree and the font, so page i is object 4 + 2i and its
  // content 5 + 2i. Two pages give the kids "4 0 R 6 0 R". The push order below must keep to this
  // numbering.
  for (size_t i = 0; i < n; ++i) kids += std::to_string(4 + 2 * i) + " 0 R ";
  objects.push_back("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(n) + " >>");
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (size_t i = 0; i < n; ++i) {
    objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> "
                      "/Contents " + std::to_string(5 + 2 * i) + " 0 R >>");
    std::string content = "BT /F1 12 Tf 14 TL 72 720 Td\n";
    size_t start = 0;
    const std::string& text = pages[i];
    // With <= an empty page still gets one empty line, and "a\n" gives "a" and then an empty line.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      content += "(" + escape(text.substr(start, end - start)) + ") Tj T*\n";
      start = end + 1;
    }
    content += "ET";
    objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  }
  std::string pdf = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended, as the cross-reference table needs the byte where "N 0
    // obj" begins.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const size_t xref = pdf.size();
  // Entry 0 heads the list of free objects, hence one entry more than there are objects.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (size_t off : offsets) {
    // A table row is exactly 20 bytes, its blank and newline included, plus the terminating zero.
    char row[21];
    snprintf(row, sizeof row, "%010zu 00000 n \n", off);
    pdf += row;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

}  // namespace testing_pdf
