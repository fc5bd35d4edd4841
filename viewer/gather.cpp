// GATHER: the marked range of the loaded data written out in the form of the display mode, to a
// file (appended), a printer stream or the clipboard.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "archive/openarchive.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "core/upkeep.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "launch/expand.h"
#include "ops/destprompt.h"
#include "ops/opsupport.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/printer.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "search/print.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/clipboard.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "viewer/gather.h"
#include "viewer/load.h"
#include "viewer/state.h"

WCHAR gszGatherPath[PATH_BUFFER_CHARS] = u"";

namespace {

constexpr BYTE kPlaceholder = 0xFA;
constexpr int kNoLineEnd = 0, kCrLf = 1, kCr = 2, kLf = 3;

bool utf16() { return gViewDisplay.charset == VCS_UNICODE && (gViewDisplay.encoding.unicode == VU_UTF16LE || gViewDisplay.encoding.unicode == VU_UTF16BE); }

// The ALPHA and WRAP range: its bytes [start, end) and the line end it closes with.
struct TextRange {
  const BYTE* start;
  const BYTE* end;
  int lineEnd;
};

TextRange textRange(BYTE mode, const BYTE* start, const BYTE* last) {
  const size_t unit = utf16() ? 2 : 1;
  auto fits = [&](const BYTE* p) { return p + unit <= gViewFile.end; };
  auto at = [&](const BYTE* p) -> WORD {
    if (unit == 1) return *p;
    WORD w;
    memcpy(&w, p, 2);
    return w;
  };
  const WORD cr = unit == 1 ? WORD('\r') : gViewDisplay.crCode, lf = unit == 1 ? WORD('\n') : gViewDisplay.lfCode;
  const BYTE* end = last;
  if (mode == VM_ALPHA) {
    while (fits(end) && at(end) != 0 && at(end) != cr && at(end) != lf) end += unit;
    if (!fits(end) && end - unit >= start) end -= unit;
  }
  int lineEnd = kNoLineEnd;
  if (fits(end)) {
    const WORD u = at(end);
    if (u == cr && fits(end + unit) && at(end + unit) == lf) {
      end += unit;
      lineEnd = kCrLf;
    } else if (u == cr) {
      lineEnd = kCr;
    } else if (u == lf) {
      lineEnd = kLf;
    }
  }
  // The range takes the whole last unit, never more than the data.
  const BYTE* stop = std::min<const BYTE*>(end + unit, gViewFile.end);
  return {start, std::max(stop, start), lineEnd};
}

// The byte a DUMP or HEX line shows for a data byte.
char dumpChar(BYTE b) {
  if (b == 0 || b == '\n' || (gViewDisplay.mask && (b < 0x20 || b > 0x9F))) return char(kPlaceholder);
  return char(b);
}

int lineWidth() { return std::clamp(gViewPage.width, 1, 1024); }

bool printable(BYTE b) { return b >= 0x20 && b <= 0x7E; }

// The 8-bit clipboard text of the range with the mask applied.
std::string masked(const BYTE* start, const BYTE* end) {
  std::string out(reinterpret_cast<const char*>(start), size_t(end - start));
  if (!gViewDisplay.mask) return out;
  for (char& c : out) {
    const BYTE b = BYTE(c);
    if ((b >= 0x80 && b <= 0x9F) || b < 0x20) c = ' ';
    else if (b >= 0xA0) c = char(b - 0x80);
  }
  return out;
}

}  // namespace

bool vwGatherFormat(BYTE mode, const BYTE* a, const BYTE* b, bool toFile, bool existed, const GatherSink& out) {
  if (!gViewFile.start || gViewFile.end <= gViewFile.start) return true;
  const BYTE* start = std::clamp(std::min(a, b), gViewFile.start, gViewFile.end - 1);
  const BYTE* last = std::clamp(std::max(a, b), gViewFile.start, gViewFile.end - 1);
  auto put = [&](const std::string& s) { return out(s.data(), s.size()); };
  if (mode == VM_ALPHA || mode == VM_WRAP) {
    const TextRange r = textRange(mode, start, last);
    if (!toFile) return out(reinterpret_cast<const char*>(r.start), size_t(r.end - r.start));
    const bool wide = utf16();
    auto lineEnd = [&](bool crlf) {
      if (!wide) return std::string(crlf ? "\r\n" : "\n");
      std::string s;
      if (crlf) s.append(reinterpret_cast<const char*>(&gViewDisplay.crCode), 2);
      s.append(reinterpret_cast<const char*>(&gViewDisplay.lfCode), 2);
      return s;
    };
    if (existed)
      for (int i = 0; i < gHistToggles.bGatherGap % 3; ++i)
        if (!put(lineEnd(r.lineEnd == kCrLf || r.lineEnd == kNoLineEnd))) return false;
    if (!out(reinterpret_cast<const char*>(r.start), size_t(r.end - r.start))) return false;
    return r.lineEnd == kCrLf || put(lineEnd(true));
  }
  if (toFile && existed && !put("\r\n\r\n")) return false;
  if (mode == VM_DUMP || mode == VM_HEX) {
    const bool hex = mode == VM_HEX;
    const int width = hex ? 80 : lineWidth();
    const ULONGLONG perLine = hex ? 16 : ULONGLONG(std::max(width - 12, 1));
    std::string line;
    for (const BYTE* p = start; p <= last; p += std::min<ULONGLONG>(perLine, ULONGLONG(gViewFile.end - p))) {
      line.assign(size_t(width), ' ');
      const ULONGLONG offset = ULONGLONG(p - gViewFile.start);
      char digits[24];
      const int n = snprintf(digits, sizeof digits, hex ? "%08llX" : "%06llX", (unsigned long long)offset);
      line.replace(0, size_t(n), digits, size_t(n));
      if (line.size() > size_t(width)) line.resize(size_t(width));
      const size_t count = size_t(std::min<ULONGLONG>(perLine, ULONGLONG(gViewFile.end - p)));
      for (size_t j = 0; j < count; ++j) {
        if (hex) {
          snprintf(digits, sizeof digits, "%02X", p[j]);
          line.replace(10 + 3 * j + j / 4, 2, digits, 2);
          line[62 + j] = dumpChar(p[j]);
        } else if (9 + j < size_t(width)) {
          line[9 + j] = dumpChar(p[j]);
        }
      }
      if (!put(line + "\r\n")) return false;
      if (count < perLine) break;  // the end of the data
    }
    return true;
  }
  // JUNK: rows of the printable bytes, the end moved on until a full row more is passed.
  const int width = lineWidth();
  const BYTE* end = last;
  for (int passed = printable(*end) ? 1 : 0; passed < width && end + 1 < gViewFile.end;) {
    ++end;
    if (printable(*end)) ++passed;
  }
  std::string line;
  const BYTE* p = start;
  do {
    line.assign(size_t(width), ' ');
    size_t taken = 0;
    for (; p <= end && taken < size_t(width); ++p)
      if (printable(*p)) line[taken++] = char(*p);
    if (!put(line + "\r\n")) return false;
  } while (p <= end);
  return true;
}

std::u16string vwGatherClipboardText(BYTE mode, const BYTE* a, const BYTE* b) {
  std::string bytes;
  vwGatherFormat(mode, a, b, false, false, [&](const char* data, size_t n) {
    bytes.append(data, n);
    return true;
  });
  std::u16string text;
  const bool alpha = mode == VM_ALPHA || mode == VM_WRAP;
  if (alpha && gViewDisplay.charset == VCS_UNICODE && gViewDisplay.encoding.unicode != VU_NONE) {
    if (utf16()) {
      text.resize(bytes.size() / 2);
      memcpy(text.data(), bytes.data(), text.size() * 2);
      if (gViewDisplay.encoding.unicode == VU_UTF16BE)
        for (char16_t& c : text) c = char16_t((c >> 8) | (c << 8));
    } else {
      text.resize(bytes.size());
      text.resize(size_t(std::max(0, MultiByteToWideChar(CP_UTF8, 0, bytes.data(), int(bytes.size()), text.data(), int(text.size())))));
    }
    if (gViewDisplay.mask) {
      std::u16string kept;
      for (char16_t c : text) {
        if (c < 0x20) continue;
        kept += (c >= 0x80 && c <= 0x9F) ? u' ' : c >= 0xA0 ? char16_t(c - 0x80) : c;
      }
      text = kept;
    }
    return text;
  }
  if (alpha) bytes = masked(reinterpret_cast<const BYTE*>(bytes.data()), reinterpret_cast<const BYTE*>(bytes.data()) + bytes.size());
  // 8-bit text with the ANSI set is UTF-8; OEM text, and the lines of DUMP, HEX and JUNK (whose
  // placeholder is code page 437's middle dot), go through code page 437.
  const UINT page = alpha && gViewDisplay.charset == VCS_ANSI ? CP_UTF8 : 437;
  text.resize(bytes.size());
  text.resize(size_t(std::max(0, MultiByteToWideChar(page, 0, bytes.data(), int(bytes.size()), text.data(), int(text.size())))));
  return text;
}

namespace {

// Where the gathered text goes.
struct Target {
  enum Kind { kClipboard, kFile, kPrinter } kind = kClipboard;
  int clipOperation = 1;
  bool existed = false;
  WORD drive = 0;
};

bool isPrinterName(const std::u16string& t) {
  if (t.size() >= 4 && _wcsnicmp(t.c_str(), u"LPT", 3) == 0 && t[3] >= u'1' && t[3] <= u'9') return true;
  return _wcsicmp(t.c_str(), u"PRN") == 0;
}

// The folder a bare name lies in: the archive's folder in an archive window, else the viewed
// file's.
std::u16string bareNameFolder(const WCHAR* viewedPath) {
  std::u16string base = InArchiveWindow() && gOpenArchive.szPath[0] ? gOpenArchive.szPath : viewedPath;
  const size_t cut = base.find_last_of(u":\\/");
  return cut == std::u16string::npos ? std::u16string() : base.substr(0, cut + 1);
}

// Turns the typed text into gszGatherPath: Done, Next to ask again (an error was shown), or
// Cancel when the folder check was cancelled.
StepAnswer resolveFileTarget(std::u16string text, int entryIndex, const WCHAR* viewedPath, Target* t) {
  if (entryIndex != -1) {
    std::u16string expanded;
    if (DWORD e = ExpandCommandText(DWORD(entryIndex), u"", text, 0, QUOTE_OFF, expanded)) {
      (void)ReportError(0, int(e), text.c_str());
      return StepAnswer::Next;
    }
    text = expanded;
  }
  if (isPrinterName(text)) {
    t->kind = Target::kPrinter;
    // "LPT1:" and the like name the port itself.
    qswprintf(gszGatherPath, PATH_BUFFER_CHARS, u"%s", text.substr(0, _wcsicmp(text.c_str(), u"PRN") == 0 ? 3 : 4).c_str());
    return StepAnswer::Done;
  }
  t->kind = Target::kFile;
  if (text.find_first_of(u"\\/:") != std::u16string::npos) {
    // A path: relative forms lie in the current directory, in an archive window in the
    // archive's folder as if it were current ("\name" at the root of its drive).
    if (InArchiveWindow() && (text[0] == u'.' || text[0] == u'\\') && gOpenArchive.szPath[0]) {
      std::u16string folder = gOpenArchive.szPath;
      folder.resize(folder.find_last_of(u'\\') + 1);
      if (text[0] == u'.') text = folder + (text.rfind(u".\\", 0) == 0 ? text.substr(2) : text);
      else if (const WORD drive = vwDriveOf(gOpenArchive.szPath); drive && text.rfind(u"\\\\", 0) != 0)
        text = std::u16string{WCHAR(drive), u':'} + text;
    }
    if (!ResolveTypedPath(gszGatherPath, text.c_str()) && !gszGatherPath[0]) {
      (void)ReportError(0, int(GetLastError() ? GetLastError() : ERROR_BAD_PATHNAME), text.c_str());
      return StepAnswer::Next;
    }
  } else {
    // A bare name; quotes around it go.
    if (text.size() >= 2 && text.front() == u'"' && text.back() == u'"') text = text.substr(1, text.size() - 2);
    else if (!text.empty() && text.front() == u'"') text.erase(0, 1);
    const std::u16string full = bareNameFolder(viewedPath) + text;
    if (full.size() > 1024) {
      (void)ReportError(0, ERROR_FILENAME_EXCED_RANGE, full.c_str());
      return StepAnswer::Next;
    }
    qswprintf(gszGatherPath, PATH_BUFFER_CHARS, u"%s", full.c_str());
  }
  t->drive = vwDriveOf(gszGatherPath);
  struct _stat64 st{};
  t->existed = qioStat(gszGatherPath, &st) == 0;
  if (t->existed && !(st.st_mode & _S_IFREG)) {
    // A folder, a pipe or a socket: a write would fail or block the program.
    (void)ReportError(t->drive, ERROR_ACCESS_DENIED, gszGatherPath);
    return StepAnswer::Next;
  }
  if (!t->existed) {
    WCHAR folder[QDR_MAX_PATH + 2];
    qswprintf(folder, 1026, u"%s", gszGatherPath);
    if (WCHAR* slash = wcsrchr(folder, u'\\')) slash[1] = 0;
    if (AskDestinationPath(folder, 6, nullptr, nullptr, nullptr, 0, 0).answer == StepAnswer::Cancel)
      return StepAnswer::Cancel;
  }
  return StepAnswer::Done;
}

// The target prompt's field, kept while the prompt is asked again after an error.
struct Prompt {
  WCHAR field[1026];
  bool first = true;
};

// The target prompt: Done with a target, Skip with nothing to do, Cancel when cancelled at the
// folder check.
StepAnswer askTarget(Prompt& p, int entryIndex, const WCHAR* viewedPath, Target* t) {
  conClearBox(gyCmd1, 0, gyCmd1, 79, gAttrFrames);
  conClearBox(gyCmd2, 0, gyCmd2, 10, gAttrFrames);
  conPutText(gyCmd1, 0, "Append marked text to file:", gAttrFrames);
  conPutText(gyMsg, 0, "Enter path\\filename", gAttrFrames);
  uiShowHistoryHints();
  for (;;) {
    const char gap[2] = {char('0' + gHistToggles.bGatherGap % 3), 0};
    conPutText(gyMsg, 29, gap, gAttrFrames);
    const KEYCODE key = EditInputLine(gyCmd1, 28, p.field, 0x78, HIST_SAVEFILE, 2, 0, p.first ? 1 : 0,
                                      EditFKey(4) | EditFKey(5) | EditFKey(6), 0);
    p.first = false;
    if (key == KEY_ESC) return StepAnswer::Skip;
    if (key == KEY_F2) {
      ClipboardText(3, nullptr, 0, 0, nullptr);
      continue;
    }
    if (key == KEY_F6) {
      histSetToggle(&HISTTOGGLES::bGatherGap, BYTE((gHistToggles.bGatherGap + 1) % 3));
      continue;
    }
    if (key != KEY_F4 && key != KEY_F5 && key != KEY_ENTER) continue;
    const std::u16string text = OpsFieldText(p.field);
    if (text.empty()) return StepAnswer::Skip;
    t->kind = Target::kClipboard;
    if (_wcsicmp(text.c_str(), u"CLIP:") == 0 || _wcsicmp(text.c_str(), u"CLIP+:") == 0) {
      t->clipOperation = 2;
      return StepAnswer::Done;
    }
    if (_wcsicmp(text.c_str(), u"CLIP-:") == 0 || key == KEY_F4) {
      t->clipOperation = 1;
      return StepAnswer::Done;
    }
    if (key == KEY_F5) {
      t->clipOperation = 2;
      return StepAnswer::Done;
    }
    if (const StepAnswer r = resolveFileTarget(text, entryIndex, viewedPath, t); r != StepAnswer::Next) return r;
  }
}

// Cuts a file back to its old length after a failed append.
void cutBack(const WCHAR* path, ULONGLONG length) {
  WCHAR opened[1040];
  vwOpenPath(opened, 1040, path);
  HANDLE h = qioCreateFileW(opened, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (h == INVALID_HANDLE_VALUE) return;
  LARGE_INTEGER at{};
  at.QuadPart = LONGLONG(length);
  if (SetFilePointerEx(h, at, nullptr, FILE_BEGIN)) (void)qioSetEndOfFile(h);
  (void)qioCloseHandle(h);
}

// Appends to the file target: 0 written, else the Windows error (the file keeps its old length,
// or is gone again when the gather made it).
DWORD appendToFile(BYTE mode, const BYTE* a, const BYTE* b, const Target& t) {
  FILE* f = qioFopen(gszGatherPath, u"ab");
  if (!f) return winErrorFromErrno(errno);
  fseek(f, 0, SEEK_END);
  const long old = ftell(f);
  DWORD error = 0;
  const bool ok = vwGatherFormat(mode, a, b, true, t.existed, [&](const char* data, size_t n) {
    if (fwrite(data, 1, n, f) == n) return true;
    error = winErrorFromErrno(errno);
    return false;
  });
  if (ok && fflush(f) != 0) error = winErrorFromErrno(errno);
  fclose(f);
  if (!ok || error) {
    // A file this gather made goes again; one that stood keeps its old length.
    if (!t.existed && old == 0) (void)qioDeleteFileW(gszGatherPath);
    else if (old >= 0) cutBack(gszGatherPath, ULONGLONG(old));
    return error ? error : ERROR_WRITE_FAULT;
  }
  return 0;
}

// Sends the text to a printer stream, a form feed last: 0, ERROR_CANCELLED when it could not be opened
// (told already), or the Windows error.
DWORD sendToPrinter(BYTE mode, const BYTE* a, const BYTE* b) {
  WCHAR name[PRINT_TARGET_CHARS + 1];
  qswprintf(name, PRINT_TARGET_CHARS + 1, u"%s", gszGatherPath);
  PRINTTARGET printer{};
  const int opened = OpenPrintTarget(name, &printer, u"Quadrell");
  if (opened < 0) return ERROR_CANCELLED;
  if (opened == 0 || !printer.hPrinter) return GetLastError() ? GetLastError() : ERROR_INVALID_PRINTER_NAME;
  DWORD error = 0;
  vwGatherFormat(mode, a, b, true, false, [&](const char* data, size_t n) {
    DWORD written = 0;
    if (WritePrinter(printer.hPrinter, data, DWORD(n), &written) && written == n) return true;
    error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
    return false;
  });
  if (!ClosePrintTarget(&printer, error ? 0 : 1) && !error) error = GetLastError() ? GetLastError() : ERROR_WRITE_FAULT;
  return error;
}

}  // namespace

int vwGatherText(int entryIndex, const WCHAR* path, BYTE mode, const BYTE* start, const BYTE* end, KEYCODE key) {
  Target t;
  if (key == KEY_ENTER) {
    Prompt prompt;
    OpsFillField(prompt.field, gConfig.fHighlightDefault && gszGatherPath[0] ? gszGatherPath : u"", 1024);
    for (;;) {
      const StepAnswer asked = askTarget(prompt, entryIndex, path, &t);
      if (asked != StepAnswer::Done) return asked == StepAnswer::Cancel ? 27 : 0;
      if (t.kind == Target::kClipboard) break;
      const DWORD error = t.kind == Target::kPrinter ? sendToPrinter(mode, start, end) : appendToFile(mode, start, end, t);
      if (!error) break;
      if (error == ERROR_CANCELLED) return 0;
      if (ReportError(t.drive, int(error), gszGatherPath) == ERROR_CANCELLED) return 0;
    }
  } else {
    t.clipOperation = key == KEY_F5 ? 2 : 1;
  }
  if (t.kind == Target::kClipboard) {
    std::u16string text = vwGatherClipboardText(mode, start, end);
    text += u'\0';
    ClipboardText(t.clipOperation, text.c_str(), int(text.size()), 0, nullptr);
    return 0;
  }
  if (t.kind == Target::kFile && gConfig.bAutoRefresh != 1) {
    AddNewFileToTree(gszGatherPath);
    if (gaUiPane[gUi.pane].autoview) kbdPushKey(WindowAction::Refresh);
  }
  return 1;
}
