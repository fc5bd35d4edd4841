// Starting the document readers and converters under their limits.
#include "viewer/docchild.h"

#include <string>
#include <utility>
#include <vector>

#include "platform/codepage.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/sanitizer.h"
#include "platform/spawn.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "viewer/session.h"
#include "viewer/state.h"

namespace {

// Runs outside programs on a document and collects their output as text. Each entry point turns
// the viewer path into a host path, builds an argument list and hands it to runForText, which
// applies the limits held here and appends the output to a TEXTBUF. PDF text and installer reports
// come from the reader program, legacy Office text from a converter started by its bare name. The
// results 1, 0 and -1 reach the caller unchanged, except that GetMsiText turns everything but 1
// into null.
DWORD gChildWallMs = 20000;
size_t gChildMaxOutput = size_t(TEXTBUF_LIMIT);
constexpr unsigned kChildCpuSeconds = 15;
// Outside the sanitizer build: the shadow memory of a sanitized child needs terabytes of
// address space.
constexpr ULONGLONG kChildAddressSpace = kAddressSanitizer ? 0 : 2ULL << 30;

// The reader program: QDR_DOCTEXT_PROGRAM (tests), else qdr_doctext beside the running program.
std::string readerProgram() {
  if (const char* chosen = getenv("QDR_DOCTEXT_PROGRAM"); chosen && *chosen) return chosen;
  std::string self = platformExecutablePath();
  const size_t slash = self.rfind('/');
  if (slash == std::string::npos) return {};
  return self.substr(0, slash + 1) + "qdr_doctext";
}

// Serves as the cancel test of procRunLimited. While gfDocTextQuiet is set it answers false, so a
// quiet run is not ended from the keyboard.
bool cancelRequested() { return docCancelled(); }

// Runs argv; its UTF-8 output appended. 1, 0 cancelled, -1 no text.
int runForText(const std::vector<std::string>& argv, TEXTBUF* text) {
  PROCLIMITS limits{gChildWallMs, kChildCpuSeconds, kChildAddressSpace, gChildMaxOutput, cancelRequested};
  std::string output;
  const PROCRUN ran = procRunLimited(argv, limits, output);
  // Output gathered before a cancel or a failure is dropped: the caller's buffer grows only after
  // a complete run.
  if (ran == PROCRUN_CANCELLED) return 0;
  if (ran != PROCRUN_DONE) return -1;
  TextBufAppendBytes(text, reinterpret_cast<const BYTE*>(output.data()), output.size(), CP_UTF8);
  return 1;
}

bool hostPathOf(const WCHAR* path, std::string& host) {
  HostPath translated;
  if (pathToHost(path, translated) != 0) return false;
  host = translated.path;
  return true;
}

}  // namespace

void docSetChildLimits(DWORD wallMs, size_t maxOutput) {
  if (wallMs) gChildWallMs = wallMs;
  if (maxOutput) gChildMaxOutput = maxOutput;
}

int docChildText(DOCCHILD kind, const WCHAR* path, TEXTBUF* text) {
  std::string host;
  if (!hostPathOf(path, host)) return -1;
  const std::string program = readerProgram();
  if (program.empty()) return -1;
  // Indexed by the DOCCHILD value, so a new enumerator needs its mode word at the same position.
  static constexpr const char* kModes[] = {"pdf"};
  return runForText({program, kModes[kind], host}, text);
}

BYTE* GetMsiText(int kind, ULONGLONG* count) {
  *count = 0;
  std::string host;
  const std::string program = readerProgram();
  if ((kind != 1 && kind != 2) || program.empty() || !hostPathOf(gViewerSession.szPath, host)) return nullptr;
  const WCHAR* slash = wcsrchr(gViewerSession.szPath, u'\\');
  const std::string name = wideToUtf8(slash ? slash + 1 : gViewerSession.szPath);
  TEXTBUF text{};
  TextBufAppend(&text, u"\uFEFF", 1);
  // Only the viewer asks for the report: it reads no key meanwhile.
  const int quiet = std::exchange(gfDocTextQuiet, 1);
  const int ran = runForText({program, "msi", std::to_string(kind), name, host}, &text);
  gfDocTextQuiet = quiet;
  // A length of 1 means that only the mark was written. The closing zero unit is stored but not
  // counted: a report of 10 units makes 12 in the buffer, and (12 - 1) * 2 gives 22 bytes.
  if (ran != 1 || text.cchText == 1 ||
      !TextBufAppend(&text, u"\0", 1)) {
    TextBufFree(&text);
    return nullptr;
  }
  *count = (text.cchText - 1) * 2;
  return reinterpret_cast<BYTE*>(text.pText);
}

int docConverterText(DOCCONV kind, const WCHAR* path, TEXTBUF* text) {
  std::string host;
  if (!hostPathOf(path, host)) return -1;
  switch (kind) {
    case DOCCONV_WORD:
      return runForText({"antiword", "-m", "UTF-8.txt", host}, text);
    case DOCCONV_EXCEL:
      return runForText({"xls2csv", "-d", "utf-8", host}, text);
    case DOCCONV_POWERPOINT:
      return runForText({"catppt", "-d", "utf-8", host}, text);
  }
  return -1;
}
