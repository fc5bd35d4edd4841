// Print targets: resolving a target name, opening it, writing lines with wrap and margin, and
// closing it (the clipboard's text put on the clipboard, a written file added to the tree).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "archive/openarchive.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "core/options.h"
#include "core/upkeep.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "ops/destprompt.h"
#include "ops/replaceprompt.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/printer.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "search/print.h"
#include "search/uphooks.h"
#include "ui/clipboard.h"
#include "ui/errors.h"
#include "ui/keys.h"
#include "ui/questions.h"
#include "ui/screen.h"

// Set by OpenPrintTarget for the clipboard's temporary file, an LPTn or PRN device and a file, and
// emptied by ClosePrintTarget. The clipboard branch of the close reads its text back through this
// path, and the file branch hands it to the tree, so it must not change while a target is open.
WCHAR gszPrintTargetPath[PATH_BUFFER_CHARS];

namespace {

constexpr char16_t kDialogTarget[] = u"Windows Drivers";
constexpr char16_t kClipTarget[] = u"CLIP:";

// ResolvePrinterName accepts either string but writes back the name, since the name is what
// openPrinter opens.
struct Destination {
  std::u16string name, port;
};

// The list is asked for anew on each call, so an index is good only as long as the system's list
// stays the same. A failure gives an empty list, just like a system without printers.
std::vector<Destination> destinations() {
  std::vector<Destination> out;
  DWORD needed = 0, count = 0;
  const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
  (void)EnumPrintersW(flags, nullptr, 5, nullptr, 0, &needed, &count);
  // The first call passes no buffer and only learns the size needed.
  if (!needed) return out;
  std::vector<BYTE> buffer(needed);
  if (!EnumPrintersW(flags, nullptr, 5, buffer.data(), needed, &needed, &count)) return out;
  auto* info = reinterpret_cast<PRINTER_INFO_5W*>(buffer.data());
  // The strings of the records lie in buffer, so they are copied before it goes out of scope.
  for (DWORD i = 0; i < count; ++i) out.push_back({info[i].pPrinterName, info[i].pPortName});
  return out;
}

// The destination chooser on the message line: Tab, Down and Up step through the list, Enter
// chooses, Esc cancels.
int chooseOnMessageLine(WCHAR* out) {
  std::vector<Destination> list = destinations();
  if (list.empty()) return 0;
  size_t i = 0;
  WCHAR def[PRINT_TARGET_CHARS + 1];
  DWORD cch = PRINT_TARGET_CHARS + 1;
  // The system's default destination is offered first; without one the list starts at entry 0.
  if (GetDefaultPrinterW(def, &cch))
    for (size_t k = 0; k < list.size(); ++k)
      if (list[k].name == def) i = k;
  for (;;) {
    conClearBox(gyCmd2, 0, gyCmd2, WORD(gnCols - 1), gAttrNormal);
    conPutText(gyCmd2, 0, "Printer: ", gAttrFrames);
    conPutTextW(gyCmd2, 9, list[i].name.c_str(), gAttrNormal);
    KEYCODE key = kbdGetKey(0, 1);
    if (key == KEY_ESC) return 0;
    if (key == KEY_ENTER) {
      wcsncpy(out, list[i].name.c_str(), PRINT_TARGET_CHARS);
      out[PRINT_TARGET_CHARS] = 0;
      return 1;
    }
    if (key == KEY_TAB || key == KEY_DOWN) i = (i + 1) % list.size();
    // The size is added before the 1 is taken off because i is unsigned: in a list of 3, Up from
    // entry 0 gives (0 + 3 - 1) % 3 = 2.
    if (key == KEY_SHIFT_TAB || key == KEY_UP) i = (i + list.size() - 1) % list.size();
  }
}

// -1 after telling why no destination can be had: no print service answers, or it has none.
int tellNoDestination() {
  WCHAR name[PRINT_TARGET_CHARS + 1];
  DWORD cch = PRINT_TARGET_CHARS + 1;
  bool down = !GetDefaultPrinterW(name, &cch) && GetLastError() == RPC_S_SERVER_UNAVAILABLE;
  uiEndMacroOnError();
  ShowErrorText(0, down ? "No print service is running: nothing can be printed" : "The print service has no printer");
  return -1;
}

// Sets port to 0 for PRN and to 1 to 9 for LPT1 to LPT9, in any case. The length test keeps LPT10
// out, which then goes on as a file name. port is left alone when the result is false.
bool isDevice(const WCHAR* t, int* port) {
  if (_wcsicmp(t, u"PRN") == 0) return *port = 0, true;
  if (wcslen(t) == 4 && _wcsnicmp(t, u"LPT", 3) == 0 && t[3] >= '1' && t[3] <= '9') return *port = t[3] - '0', true;
  return false;
}

// Opens a destination for one document: 1, or 0 with nothing left open.
int openPrinter(const WCHAR* name, const WCHAR* docName, bool text, PRINTTARGET* out) {
  HANDLE h = nullptr;
  if (!OpenPrinterW(name, &h, nullptr)) return 0;
  DOC_INFO_1W doc{const_cast<LPWSTR>(docName), nullptr, const_cast<LPWSTR>(text ? u"TEXT" : u"RAW")};
  // Document and page are both started here, so callers can write at once. If either fails the
  // handle is closed and out stays untouched.
  if (!StartDocPrinterW(h, 1, reinterpret_cast<BYTE*>(&doc)) || !StartPagePrinter(h)) {
    (void)ClosePrinter(h);
    return 0;
  }
  // From here the handle belongs to the target until ClosePrintTarget ends page and document and
  // closes it.
  out->hPrinter = h;
  out->fPagePrinter = text;
  return 1;
}

// A short write counts as a failure, for printers and files alike.
bool writeBytes(PRINTTARGET* t, const char* data, size_t n) {
  if (t->hPrinter) {
    DWORD written = 0;
    return WritePrinter(t->hPrinter, data, DWORD(n), &written) && written == n;
  }
  if (t->pFile) return fwrite(data, 1, n, t->pFile) == n;
  return true;  // a target the user chose not to write
}

// Raw printers end lines with CR LF, everything else with LF.
bool writeLine(PRINTTARGET* t, const std::string& text) {
  bool crlf = t->hPrinter && !t->fPagePrinter && !t->fDevice;
  return writeBytes(t, text.data(), text.size()) && writeBytes(t, crlf ? "\r\n" : "\n", crlf ? 2 : 1);
}

// The byte offsets of the UTF-8 characters of a text (and its end).
std::vector<size_t> characterStarts(const std::string& s) {
  // Bytes of the form 10xxxxxx continue a character and are passed over. "aé" is 61 C3 A9 and
  // gives 0, 1, 3: two characters and the end, so the count is always one less than the entries.
  std::vector<size_t> starts;
  for (size_t i = 0; i < s.size(); ++i)
    if ((BYTE(s[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(s.size());
  return starts;
}

}  // namespace

int ResolvePrinterName(WCHAR* target) {
  if (_wcsicmp(target, kDialogTarget) == 0 || _wcsicmp(target, kClipTarget) == 0) return 1;
  for (const Destination& d : destinations()) {
    // The port is compared only when it is not empty, or an empty target would match a destination
    // without one.
    if (_wcsicmp(target, d.name.c_str()) == 0 || (!d.port.empty() && _wcsicmp(target, d.port.c_str()) == 0)) {
      wcsncpy(target, d.name.c_str(), PRINT_TARGET_CHARS);
      target[PRINT_TARGET_CHARS] = 0;
      return 1;
    }
  }
  return 0;
}

// The next call overwrites the buffer, so a caller that keeps the name must copy it, as
// OpenPrintTarget does.
const WCHAR* PrinterNameByIndex(int n) {
  static WCHAR name[PRINT_TARGET_CHARS + 1];
  name[0] = 0;
  std::vector<Destination> list = destinations();
  if (n >= 0 && size_t(n) < list.size()) {
    wcsncpy(name, list[size_t(n)].name.c_str(), PRINT_TARGET_CHARS);
    name[PRINT_TARGET_CHARS] = 0;
  }
  return name;
}

int CountPrinters() { return int(destinations().size()); }

// False also when either file cannot be identified, so a target that does not exist yet never
// counts as the source.
bool SamePrintFile(const WCHAR* a, const WCHAR* b) {
  FILEIDENTITY ia, ib;
  return qioGetFileIdentity(a, &ia) == 0 && qioGetFileIdentity(b, &ib) == 0 && ia == ib;
}

int OpenPrintTarget(WCHAR* target, PRINTTARGET* out, const WCHAR* docName, const WCHAR* source) {
  // A tagged run keeps one clipboard target over many files: an open one is kept and the later
  // calls return 1 without a new temporary file. This reads out before it is cleared, so the
  // caller must hand in an initialised structure.
  bool clipboardOpen = out->fClipboard && out->pFile;
  if (!clipboardOpen) *out = PRINTTARGET{};
  // Destinations are tried before devices and files, so a printer's name wins over a file of that
  // name.
  if (ResolvePrinterName(target)) {
    if (_wcsicmp(target, kDialogTarget) == 0) {
      if (destinations().empty()) return tellNoDestination();
      WCHAR chosen[PRINT_TARGET_CHARS + 1];
      if (!(gSearchUpHooks.choosePrinter ? gSearchUpHooks.choosePrinter : chooseOnMessageLine)(chosen)) return 0;
      return openPrinter(chosen, u"Quadrell", true, out);
    }
    if (_wcsicmp(target, kClipTarget) == 0) {
      if (clipboardOpen) return 1;
      ClipboardText(1, u"", 1, 0, nullptr);
      WCHAR path[PATH_BUFFER_CHARS];
      if (!GetTempFileNameW(gszRunTempDir[0] ? gszRunTempDir : u".", u"qtc", 0, path)) return -1;
      out->pFile = qioFopen(path, u"wb");
      if (!out->pFile) return -1;
      out->fClipboard = 1;
      wcscpy(gszPrintTargetPath, path);
      return 1;
    }
    return openPrinter(target, docName, false, out);
  }
  int port = 0;
  if (isDevice(target, &port)) {
    WCHAR name[PRINT_TARGET_CHARS + 1];
    DWORD cch = PRINT_TARGET_CHARS + 1;
    if (port == 0) {
      if (!GetDefaultPrinterW(name, &cch)) return GetLastError() == RPC_S_SERVER_UNAVAILABLE ? tellNoDestination() : 0;
    } else {
      // LPT1 is entry 0 of the list. A number beyond the list gives an empty name, which fails
      // below unless there is no destination at all, which is told.
      wcscpy(name, PrinterNameByIndex(port - 1));
      if (!name[0] && destinations().empty()) return tellNoDestination();
    }
    if (!name[0] || !openPrinter(name, docName, false, out)) return 0;
    // Set after the open so that writeLine ends lines with LF as in a file, though the job itself
    // is raw.
    out->fDevice = 1;
    wcscpy(gszPrintTargetPath, target);
    return 1;
  }

  // A file; a host path is taken where it names, a bare name lies in the current directory.
  WCHAR path[PATH_BUFFER_CHARS];
  if (IsHostPathText(target)) {
    // Emptied first, so that a path left empty shows that the text could not be resolved.
    path[0] = 0;
    (void)ResolveTypedPath(path, target);
    if (!path[0]) return 0;
  } else if (!wcschr(target, ':') && target[0] != '.') {
    const WCHAR* folder = nullptr;
    WCHAR archiveFolder[PATH_BUFFER_CHARS];
    // In an archive window the file goes beside the archive: for C:\a\b.zip the folder is C:\a\,
    // with its backslash kept.
    if (InArchiveWindow() && gOpenArchive.szPath[0]) {
      wcscpy(archiveFolder, gOpenArchive.szPath);
      if (WCHAR* slash = wcsrchr(archiveFolder, '\\')) slash[1] = 0;
      folder = archiveFolder;
    } else if (gView.psi) {
      folder = gView.psi->pszFullName;
    }
    // A name typed as this system writes paths ("sub/out.prn") names the same place.
    std::u16string name(target);
    std::replace(name.begin(), name.end(), u'/', u'\\');
    if (folder) {
      size_t n = wcslen(folder);
      // A folder that already ends with a backslash, such as C:\, gets no second one.
      if (qswprintf(path, PATH_BUFFER_CHARS, n && folder[n - 1] == '\\' ? u"%s%s" : u"%s\\%s", folder, name.c_str()) < 0)
        return -1;
    } else {
      wcscpy(path, name.c_str());
    }
  } else {
    wcscpy(path, target);
  }
  // A file is never printed onto itself: the source would be cut before it is read.
  if (source && SamePrintFile(path, source)) {
    uiEndMacroOnError();
    ShowErrorText(0, "Cannot print to same file");
    return -1;
  }
  const WCHAR* mode = u"wb";
  // A new file has its folder checked by a prompt; an existing one leads to the question of
  // replacing it. With any answer but A or Y the target is returned without a file, and writeBytes
  // then drops the text and reports success.
  if (qioGetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
    WCHAR folder[PATH_BUFFER_CHARS];
    wcscpy(folder, path);
    if (WCHAR* slash = wcsrchr(folder, '\\')) slash[1] = 0;
    if (AskDestinationPath(folder, 6, nullptr, nullptr, nullptr, 0, 0).answer == StepAnswer::Cancel) return -1;
  } else {
    DIRFILEREC existing{};
    (void)qioGetFileInfo(path, &existing);
    int answer = AskReplaceExisting(0, nullptr, path, -1, &existing, 0, 1);
    if (answer == 'A')
      mode = u"ab";
    else if (answer != 'Y')
      return 1;  // the file stays as it is and nothing is printed
  }
  // A file that cannot be made is reported with the file system's reason; Retry tries again.
  while (!(out->pFile = qioFopen(path, mode))) {
    const int error = int(winErrorFromErrno(errno));
    if (ReportError(WORD(path[1] == ':' ? path[0] : 0), error, path) != ERR_ANSWER_RETRY) return -1;
  }
  // Stored only once the file is open, so a target that was declined leaves no path for the close
  // to add to the tree.
  wcscpy(gszPrintTargetPath, path);
  return 1;
}

int PrintLine(PRINTTARGET* target, const char* line, int wrap, int margin, int lineNumber) {
  (void)lineNumber;  // the print system places the lines itself
  if (strcmp(line, "\f") == 0) {
    bool ok = writeBytes(target, "\f", 1);
    // A printer also needs its page ended and a new one started. ok stands last so that both calls
    // are made even after a failed write.
    if (target->hPrinter) ok = EndPagePrinter(target->hPrinter) && StartPagePrinter(target->hPrinter) && ok;
    return ok ? 0 : 0xFFFF;
  }
  std::string text = line;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  const std::string pad = margin ? std::string(8, ' ') : std::string();
  std::vector<size_t> starts = characterStarts(text);
  size_t chars = starts.size() - 1;
  if (wrap && chars > 1) {
    // The margin is taken out of the wrap width. With wrap 80 and a margin the width is 72, and
    // 150 characters make pieces of 72, 72 and 6. A wrap no wider than the margin still puts one
    // character on each line.
    size_t width = size_t(wrap) > pad.size() ? size_t(wrap) - pad.size() : 1;
    int pieces = 0;
    for (size_t c = 0; c < chars || pieces == 0; c += width) {
      size_t end = std::min(c + width, chars);
      // The cut is made at character starts, so a UTF-8 character is never split between two
      // pieces.
      if (!writeLine(target, pad + text.substr(starts[c], starts[end] - starts[c]))) return 0xFFFF;
      ++pieces;
      if (chars == 0) break;
    }
    return pieces;
  }
  std::string joined = pad + text;
  if (target->fPagePrinter) {
    std::string expanded;
    for (char c : joined) expanded += c == '\t' ? std::string(4, ' ') : std::string(1, c);
    joined = expanded;
  }
  return writeLine(target, joined) ? 1 : 0xFFFF;
}

// Ends whichever target is open and clears the structure. With nothing open it returns 1, which is
// how a target without a file ends.
int ClosePrintTarget(PRINTTARGET* target, int formFeed) {
  bool ok = true;
  if (target->hPrinter) {
    // A page printer gets no form feed here, since ending its page already does that.
    if (formFeed && !target->fPagePrinter) ok = writeBytes(target, "\f", 1);
    (void)EndPagePrinter(target->hPrinter);
    // EndDocPrinter stands before ok so that the document is ended even when the form feed failed.
    ok = EndDocPrinter(target->hPrinter) && ok;
    (void)ClosePrinter(target->hPrinter);
  } else if (target->fClipboard && target->pFile) {
    // Flushing shows write errors still held back in the buffer before the file is read again.
    ok = fflush(target->pFile) == 0;
    fclose(target->pFile);
    std::string text;
    if (FILE* f = qioFopen(gszPrintTargetPath, u"rb")) {
      char chunk[65536];
      for (size_t n; (n = fread(chunk, 1, sizeof chunk, f)) > 0;) text.append(chunk, n);
      fclose(f);
    }
    // UTF-8 never decodes to more UTF-16 units than it has bytes, so the byte count is room
    // enough.
    std::u16string wide(text.size() + 1, u'\0');
    int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), int(wide.size()));
    wide.resize(n > 0 ? size_t(n) : 0);
    if (ClipboardText(1, wide.c_str(), int(wide.size() + 1), 0, nullptr) < 0) ok = false;
    (void)qioDeleteFileW(gszPrintTargetPath);
  } else if (target->pFile) {
    if (formFeed) ok = fputc('\f', target->pFile) != EOF;
    // fclose comes first in the test: it must run after a failed form feed too, and it writes the
    // last buffered bytes.
    ok = fclose(target->pFile) == 0 && ok;
    if (gConfig.bAutoRefresh != 1) AddNewFileToTree(gszPrintTargetPath);
  }
  *target = PRINTTARGET{};
  gszPrintTargetPath[0] = 0;
  return ok ? 1 : 0;
}
