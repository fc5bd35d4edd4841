// COMPARE: the prompt for the second file, the byte compare, and the compare program.
#include "viewer/comparecmd.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/remote.h"
#include "launch/expand.h"
#include "launch/opencopy.h"
#include "launch/run.h"
#include "launch/toolcmd.h"
#include "ops/bytecompare.h"
#include "ops/opsupport.h"
#include "platform/winerror.h"
#include "platform/fileapi.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "viewer/compare.h"
#include "viewer/lfcscreen.h"

namespace {

using Text = std::u16string;

// Longest path the prompt and the file list's entries may bring in. The fixed buffers below add a
// few characters to it for padding and the terminator.
constexpr size_t kMaxPath = 1024;

// Index just past the last backslash, or 0 without one, so a bare name has an empty folder part.
// "C:\a\b.txt" gives 5: the folder is "C:\a\" with its backslash and the name "b.txt", and joining
// the two gives the path back.
size_t lastSlash(std::u16string_view path) {
  size_t at = path.rfind(u'\\');
  return at == std::u16string_view::npos ? 0 : at + 1;
}
std::u16string_view folderOf(std::u16string_view path) { return path.substr(0, lastSlash(path)); }
std::u16string_view nameOf(std::u16string_view path) { return path.substr(lastSlash(path)); }

// An empty word is found in any text. The bound is written as a sum because text.size() -
// word.size() would wrap around for a text shorter than the word.
bool containsNoCase(std::string_view text, std::string_view word) {
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < word.size() && std::toupper(BYTE(text[i + k])) == std::toupper(BYTE(word[k]))) ++k;
    if (k == word.size()) return true;
  }
  return false;
}
bool mentionsWfc(std::string_view text) { return containsNoCase(text, "WFC.EXE") || containsNoCase(text, "WFC64.EXE"); }

// The screen size as one argument: 25 rows and 80 columns give "-a25,80".
std::u16string sizeArgument(int rows, int cols) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "-a%d,%d", rows, cols);
  return utf8ToWide(buf);
}

// Reads a small text file whole (a batch file); empty when it cannot be read.
std::string readSmallFile(const WCHAR* path, size_t limit) {
  std::string out;
  FILE* f = qioFopen(path, u"rb");
  if (!f) return out;
  // The buffer is made as large as the limit and then cut to the bytes really read. A longer file
  // is cut off at the limit without notice, and binary mode keeps its CR and LF bytes.
  out.resize(limit);
  out.resize(std::fread(out.data(), 1, limit, f));
  std::fclose(f);
  return out;
}

void errorLine(const char* format, const Text& value) {
  Text text = utf8ToWide(format);
  size_t at = text.find(u"%s");
  // The first %s is replaced by hand, so a percent sign inside the value stays plain text. A
  // message without %s ignores the value.
  if (at != Text::npos) text.replace(at, 2, value);
  if (gConsoleOptions.fBeep) uiBeep();
  ShowErrorTextW(0, text.c_str());
}

// ---- The prompt ----

struct ComparePrompt {
  Text first;
  Text suggestion;  // the other tagged file, or empty
  Text again;       // the text typed before a compare that failed
};

// The field must have room for kMaxPath + 2 characters. Text is cut or padded with spaces to
// kMaxPath + 1 and then terminated; fieldText takes the padding off again.
void fill(WCHAR* field, const Text& text) {
  Text t = text.substr(0, kMaxPath + 1);
  t.resize(kMaxPath + 1, u' ');
  t.copy(field, kMaxPath + 1);
  field[kMaxPath + 1] = 0;
}
// Trailing spaces cannot be told from the field's padding, so spaces typed at the end of a name
// are lost too.
Text fieldText(const WCHAR* field) {
  Text t(field);
  while (!t.empty() && t.back() == u' ') t.pop_back();
  return t;
}

void drawPromptRows() {
  uiClearHotSpots(1);
  conPutText(gyCmd1, 0, "COMPARE file:", gAttrFrames);
  conPutText(gyCmd2, 8, "with:", gAttrFrames);
  conPutText(gyMsg, 0, "Enter filter", gAttrFrames);
  uiPutKeyLabel(gyMsg, 20, 0, 3, KEY_TAB, u"Tab Dupe");
  uiPutKeyLabel(gyMsg, 30, 0, 2, KEY_F2, u"F2 Browse");
  uiShowHistoryHints();
}
void showPath(WORD row, const Text& path) {
  WCHAR fitted[kMaxPath + 8];
  // With 80 columns the path is fitted to 65, while the box cleared from column 14 to the edge is
  // 66 wide. Clearing first leaves nothing of a longer path shown before.
  FitPathMiddle(fitted, path.c_str(), gnCols - 15);
  conClearBox(row, 14, row, WORD(gnCols - 1), gAttrFrames);
  conPutTextW(row, 14, fitted, gAttrHotKey);
}

bool fileExists(const Text& path) {
  DWORD a = qioGetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}
// An empty folder stays empty; a lone backslash would turn "no folder" into a root.
Text withSlash(Text folder) {
  if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
  return folder;
}

// The suggestion of a Tab state, or nothing when the state does not apply.
bool suggestion(const ComparePrompt& p, int state, const Text& typed, Text* out) {
  Text firstName(nameOf(p.first));
  Text typedFolder(folderOf(typed));
  Text other = gUi.split && gEditAids.paneText ? gEditAids.paneText(1 - gUi.pane, EDIT_PANE_PATH) : Text();
  // States 0 and 1 need a split window: the other pane's folder, and a pane entry's name in the
  // typed folder. State 2 is the first file's .BAK, state 3 its name in the typed folder, state 4
  // the other tagged file. A state that does not apply returns false and leaves *out alone.
  switch (state) {
    case 0:
      if (!gUi.split || other.empty()) return false;
      *out = withSlash(other);
      // Without a file of that name there, the suggestion stays a folder ending in a backslash,
      // ready for a name to be typed behind it.
      if (fileExists(*out + firstName)) *out += firstName;
      return true;
    case 1: {
      EDITENTRY entry;
      if (!gUi.split || !gEditAids.entry || !gEditAids.entry(1, &entry) || entry.name.empty()) return false;
      *out = typedFolder + entry.name;
      return true;
    }
    case 2: *out = Text(folderOf(p.first)) + BakName(firstName); return true;
    case 3: *out = typedFolder + firstName; return true;
    case 4:
      if (p.suggestion.empty()) return false;
      *out = p.suggestion;
      return true;
    default: return false;
  }
}

// Steps to the next (or previous) state that applies.
int stepState(const ComparePrompt& p, int state, int direction, const Text& typed, Text* out) {
  // Five steps at most, the last one back on the starting state. States 2 and 3 apply in any
  // window, so a state is found and *out gets set.
  for (int n = 0; n < 5; ++n) {
    // Adding 5 keeps the remainder from going negative: stepping back from state 0 gives (0 - 1 +
    // 5) % 5 = 4.
    state = (state + direction + 5) % 5;
    if (suggestion(p, state, typed, out)) return state;
  }
  return state;
}

// The prompt: the typed second name, or empty after Esc.
bool askSecond(const ComparePrompt& p, Text* second) {
  WCHAR field[kMaxPath + 4];
  Text preset;
  int state;
  Text firstFolder(folderOf(p.first));
  if (gUi.split && suggestion(p, 0, p.first, &preset)) {
    state = 0;
  } else {
    preset = firstFolder;
    // State 1 is just a starting point here, as the field holds the bare folder: the first Tab
    // moves on to state 2, the .BAK name.
    state = 1;
    if (gConfig.fHighlightDefault) {
      preset = firstFolder + BakName(nameOf(p.first));
      state = 2;
    }
  }
  // After a failed compare the typed text comes back instead of the preset, while the Tab state
  // still starts from the one chosen above.
  fill(field, p.again.empty() ? preset : p.again);
  for (;;) {
    drawPromptRows();
    showPath(gyCmd1, p.first);
    KEYCODE key = EditInputLine(gyCmd2, 14, field, 'x', HIST_COMPARE, 2, 0, state == 2, EditFKey(2), HELP_TOPIC_COMPARE_FILES);
    // Esc leaves *second untouched, and the caller cancels the whole command.
    if (key == KEY_ESC) return false;
    if (key == KEY_ENTER) {
      *second = fieldText(field);
      return true;
    }
    Text typed = fieldText(field);
    if (key == KEY_F2) {
      Text start(folderOf(typed));
      Text chosen = gEditAids.browseTree ? gEditAids.browseTree(start.empty() ? nullptr : start.c_str()) : Text();
      // The typed name is kept behind the chosen folder: "D:\docs" and a typed "C:\a\x.txt" give
      // "D:\docs\x.txt". A result of three characters or fewer, such as "D:\", is joined as it is;
      // an empty one leaves the field unchanged.
      if (!chosen.empty()) fill(field, (chosen.size() > 3 ? withSlash(chosen) : chosen) + Text(nameOf(typed)));
    } else if (key == KEY_TAB || key == KEY_SHIFT_TAB) {
      // States 1 and 3 build on the typed folder. From an empty field or the .BAK state they start
      // over in the first file's folder; otherwise a folder the user typed is carried through the
      // Tab cycle.
      if (typed.empty() || state == 2) typed = firstFolder;
      Text next;
      state = stepState(p, state, key == KEY_TAB ? 1 : -1, typed, &next);
      fill(field, next);
    }
  }
}

// List indices in list order, which decides which of two tagged files counts as the first. Deleted
// entries are left out even when they are still tagged.
std::vector<LONG> taggedEntries() {
  std::vector<LONG> out;
  for (LONG i = 0; gView.list && i < gView.count; ++i) {
    auto* e = static_cast<FILEINFO*>(gView.list->apEntries[i]);
    if (e && !IsEntryDeleted(e) && IsTagged(e, gUi.pane)) out.push_back(i);
  }
  return out;
}
bool entryPath(LONG index, Text* out) {
  if (!gView.list || index < 0 || index >= gView.count) return false;
  WCHAR path[kMaxPath + 512];
  // GetEntryPath is given no buffer size, so the length has to be checked before the path is
  // written. On any failure *out keeps its old value.
  if (GetEntryPathLength(gView.list->apEntries[index]) > kMaxPath) return false;
  if (!GetEntryPath(path, gView.list->apEntries[index])) return false;
  *out = path;
  return true;
}

void showIdentical(bool itself) {
  conClearBox(gyMsg, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
  conPutText(gyMsg, 0, itself ? "File was compared with itself" : "Files are identical", gAttrFrames);
  uiPutKeyLabel(gyMsg, COL_HINT_OK, 0, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
  kbdGetKey(0, 0);
}

// Runs the program's command line for two files; the exit code.
WORD runCommand(const Text& command, bool wfc) {
  WORD code = RunProgram(1, 1, 1, 0, command.c_str(), gView.pdi ? gView.pdi->szSavedPathname[gUi.pane] : nullptr);
  if (QaapActive()) QaapTellState('@');
  // Exit codes are read just for WFC. Another program may end with 2 or 3 for its own reasons, so
  // its code becomes 0xFFFF, which the caller does not take for an error.
  if (!wfc) return 0xFFFF;
  // Codes 2 and 3 are reported here and still returned; CompareFileCommand turns them into a
  // failure without a second message.
  if (code == 2) (void)ReportError(0, ERR_COMPARE_FILE_NOT_FOUND, nullptr);
  if (code == 3) (void)ReportError(0, ERR_COMPARE_OUT_OF_MEMORY, nullptr);
  return code;
}

}  // namespace

std::u16string BakName(std::u16string_view name) {
  // Just the last extension is replaced: "a.tar.gz" becomes "a.tar.BAK". A name without a dot gets
  // the extension added, as in "Makefile.BAK".
  size_t dot = name.rfind(u'.');
  Text base(dot == std::u16string_view::npos ? name : name.substr(0, dot));
  return base + u".BAK";
}

std::u16string ResolveCompareName(std::u16string_view first, std::u16string_view typed) {
  std::u16string_view folder = folderOf(first), name = nameOf(first);
  // A path typed as this system writes it ("/tmp/x", "~/notes/") names its file in drive form; a
  // closing separator still asks for the first file's name there.
  const Text drive = TypedHostPathToDrive(typed);
  // From here on typed is a view into drive, so drive has to live until the result is built.
  if (!drive.empty()) typed = drive;
  // Nothing typed, or the first file's own folder left as it was preset, means the .BAK beside the
  // first file. This must come before the closing-backslash rule, which would name the first file
  // itself.
  if (typed.empty() || typed == folder) return Text(folder) + BakName(name);
  Text out;
  // With "C:\a\x.txt" as the first file, ".\b.txt" and "b.txt" both give "C:\a\b.txt", while a
  // path with other separators is taken as typed. "D:\old\" then gets the first file's name and
  // becomes "D:\old\x.txt".
  if (typed.substr(0, 2) == u".\\")
    out = Text(folder) + Text(typed.substr(2));
  else if (typed.find(u'\\') == std::u16string_view::npos && typed.find(u'/') == std::u16string_view::npos)
    out = Text(folder) + Text(typed);
  else
    out = Text(typed);
  if (!out.empty() && out.back() == u'\\') out += name;
  return out;
}

// Compares the files' identity on disk, not their names, so two spellings of a path or two hard
// links count as the same file. False also when either file cannot be opened or queried; the byte
// compare that follows then deals with it.
bool SameFile(const WCHAR* a, const WCHAR* b) {
  BY_HANDLE_FILE_INFORMATION info[2];
  const WCHAR* paths[2] = {a, b};
  for (int k = 0; k < 2; ++k) {
    // No access rights are asked for, as just the file information is read, and all sharing is
    // allowed, so a file in use by another program can still be identified. On Windows the backup
    // flag lets a directory be opened too.
    HANDLE h = qioCreateFileW(paths[k], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS);
    if (h == INVALID_HANDLE_VALUE) return false;
    BOOL ok = qioGetFileInformationByHandle(h, &info[k]);
    (void)qioCloseHandle(h);
    if (!ok) return false;
  }
  return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
         info[0].nFileIndexHigh == info[1].nFileIndexHigh && info[0].nFileIndexLow == info[1].nFileIndexLow;
}

// Splits a batch line into the program and its arguments. A quoted program ends at its closing
// quote, and the quotes stay with it; without a closing quote the whole line is the program.
void SplitWfcLine(std::string_view line, std::string* program, std::string* arguments) {
  size_t end;
  if (!line.empty() && line[0] == '"') {
    size_t close = line.find('"', 1);
    end = close == std::string_view::npos ? line.size() : close + 1;
  } else {
    end = line.size();
    // An unquoted path may contain spaces, so the cut is at the first space followed by '-' or
    // '%': "C:\My Tools\WFC.EXE -x %2" gives "C:\My Tools\WFC.EXE" and "-x %2". Without such a
    // space there are no arguments.
    for (size_t i = 0; i + 1 < line.size(); ++i)
      if (line[i] == ' ' && (line[i + 1] == '-' || line[i + 1] == '%')) {
        end = i;
        break;
      }
  }
  *program = std::string(line.substr(0, end));
  std::string_view rest = line.substr(end);
  while (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
  *arguments = std::string(rest);
}

std::u16string RewriteWfcArguments(std::string_view arguments, const WCHAR* first, const WCHAR* second, int rows,
                                   int cols) {
  Text out;
  // Does the placeholder replacement a batch run would have done, up to the end of the line. "%1
  // %2 %3 %6" on a 25 by 80 screen becomes -z, the first file, the second file and -a25,80.
  for (size_t i = 0; i < arguments.size() && arguments[i] != '\n' && arguments[i] != '\r'; ++i) {
    char ch = arguments[i];
    // Placeholders run from %1 to %6; a percent sign before anything else is copied as it stands.
    // The switch steps over the digit so that it is not copied as well.
    if (ch == '%' && i + 1 < arguments.size() && arguments[i + 1] >= '1' && arguments[i + 1] <= '6') {
      switch (arguments[++i]) {
        case '1': out += u"-z"; break;
        case '6': out += sizeArgument(rows, cols); break;
        case '2':
        case '4': out += CommandLineQuote(first); break;
        default: out += CommandLineQuote(second); break;
      }
    } else {
      // Other bytes stand for themselves; a byte that is not UTF-8 keeps its host form.
      out += lineFromHost(std::string(1, ch));
    }
  }
  return out;
}

namespace {

// The two files of a compare as local paths: a file of a remote drive becomes a local working copy
// (two of the same name go to different Open folders). The copies are given back when the compare
// is over, unless a program that was not waited for still has them.
class LocalPair {
 public:
  // Keeps the callers' pointers, not copies of the text, so both strings must outlive the pair.
  LocalPair(const WCHAR* first, const WCHAR* second) : files_{first, second} {}
  // Not copyable: files_ may point into this object's own copies_, and two destructors would give
  // the same working copies back twice.
  LocalPair(const LocalPair&) = delete;
  LocalPair& operator=(const LocalPair&) = delete;
  ~LocalPair() {
    if (!keep_)
      for (const Text& copy : copies_)
        if (!copy.empty()) (void)ReleaseLocalWorkingCopy(copy.c_str());
  }
  // False when a remote file cannot be copied (the copy has told why).
  bool copyRemote() {
    for (int i = 0; i < 2; ++i) {
      if (!(gnRemoteDrives > 0 && rdrvIsRemotePath(files_[i]))) continue;
      WCHAR copy[PATH_BUFFER_CHARS];
      // If the second file fails after the first was copied, the destructor still gives the first
      // copy back.
      if (!CopyToOpenFolder(files_[i], copy, nullptr, i && !copies_[0].empty() ? copies_[0].c_str() : nullptr))
        return false;
      copies_[i] = copy;
      // The pointer refers to the string's own buffer, so copies_[i] must not change after this.
      files_[i] = copies_[i].c_str();
    }
    return true;
  }
  const WCHAR* first() const { return files_[0]; }
  const WCHAR* second() const { return files_[1]; }
  void keepCopies() { keep_ = true; }

 private:
  const WCHAR* files_[2];
  Text copies_[2];
  bool keep_ = false;
};

}  // namespace

WORD lfcCompareLocal(LONG fileIndex, const WCHAR* first, const WCHAR* second, int) {
  LocalPair pair(first, second);
  // 2 is one of the two results CompareFileCommand takes for an error, so a failed copy does not
  // pass for a finished compare.
  if (!pair.copyRemote()) return 2;
  if (QaapActive() && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(1, '-', 'j', '-', int(fileIndex), u"");
  WORD result = lfcCompareFiles(pair.first(), pair.second());
  if (QaapActive() && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(1, '-', '@', '-', int(fileIndex), u"");
  return result;
}

namespace {

WORD runCompareProgramOn(LONG fileIndex, const WCHAR* first, const WCHAR* second, int alternate) {
  std::string command = alternate ? gszAltCompareCmd : gszCompareCmd;
  const bool start = containsNoCase(command.substr(0, 6), "START ");
  Text wide = utf8ToWide(command);
  const WCHAR* found = qioLocateProgram(wide.c_str());
  if (!found) {
    errorLine("Unable to find %s", wide);
    return 0;
  }
  Text program = found;
  // START takes its first quoted argument as the window title. The empty title keeps it from
  // taking the quoted program path for one.
  const Text prefix = start ? Text(u"START \"\" ") : Text();

  // A WFC.BAT of one line that starts WFC runs that line itself.
  if (_wcsicmp(nameOf(program).data(), u"WFC.BAT") == 0) {
    std::string text = readSmallFile(program.c_str(), 2048);
    size_t eol = text.find_first_of("\r\n");
    // The cap of 1024 characters also covers a text without a line end and keeps the program part
    // within the 1100-byte buffer below.
    std::string firstLine = text.substr(0, std::min<size_t>(eol, 1024));
    // Line breaks after the first line do not count; any other character there makes it a batch
    // file of several lines, which is run as a batch file further down.
    size_t next = text.find_first_not_of("\r\n", eol == std::string::npos ? text.size() : eol);
    bool oneLine = next == std::string::npos;
    if (mentionsWfc(firstLine) && oneLine) {
      std::string_view line = firstLine;
      if (!line.empty() && line[0] == '@') line.remove_prefix(1);
      std::string wfc, arguments;
      SplitWfcLine(line, &wfc, &arguments);
      char normal[1100];
      std::snprintf(normal, sizeof normal, "%s", wfc.c_str());
      NormalizeToolCommand(normal, sizeof normal);
      if (QaapActive()) QaapTellState('j');
      Text run = prefix + lineFromHost(normal) + u" " + RewriteWfcArguments(arguments, first, second, gnRows, gnCols);
      return runCommand(run, true);
    }
  }

  // Which placeholders the program takes: from a batch file's text, or from the command.
  const Text lower = program;
  bool batch = lower.size() > 4 && (_wcsicmp(lower.c_str() + lower.size() - 4, u".BAT") == 0 ||
                                    _wcsicmp(lower.c_str() + lower.size() - 4, u".CMD") == 0);
  bool inCommand = command.find("%2") != std::string::npos || command.find("%4") != std::string::npos;
  // Three sources: a batch file's own text, the command when it names the first file by %2 or %4,
  // and otherwise up to 1 MB of the program file itself, searched for the placeholders it
  // contains.
  std::string source = (batch || !inCommand) ? readSmallFile(program.c_str(), 1 << 20) : command;
  bool fromFile = batch || !inCommand;
  auto uses = [&](char n) { return source.find(std::string{'%', n}) != std::string::npos; };

  Text args;
  if (!fromFile) {
    // The text between the program's name and the first '%' (options for the program).
    size_t percent = command.find('%');
    // The search starts behind "START " so that its space is not taken for the end of the program
    // name. "DIFF.EXE -b %2 %3" has the space at 8 and the percent sign at 12, which gives "-b "
    // with its closing space as separator.
    size_t space = command.find(' ', start ? 6 : 0);
    if (space != std::string::npos && percent != std::string::npos && space < percent)
      args += lineFromHost(command.substr(space + 1, percent - space - 1));
  }
  static constexpr const char16_t* kUnused[5] = {u"1 ", u"2 ", u"3 ", u"4 ", u"5"};
  // Arguments are added in the order of the digits, each placeholder once, wherever and however
  // often the source has it.
  for (char n = '1'; n <= '6'; ++n) {
    if (!uses(n)) {
      // A batch file finds its arguments by position, so a number it does not use still needs a
      // filler. One that uses just %2 and %3 gets: 1, first file, second file, 4, 5.
      if (batch && n <= '5') args += kUnused[n - '1'];
      continue;
    }
    switch (n) {
      case '1': args += u"-z "; break;
      case '2':
      case '4': args += CommandLineQuote(first) + u" "; break;
      case '3': args += CommandLineQuote(second) + u" "; break;
      case '5': args += CommandLineQuote(second); break;
      // The leading space is needed because the fifth argument and its filler end without one.
      default: args += u" " + sizeArgument(gnRows, gnCols) + u" "; break;
    }
  }
  if (QaapActive()) QaapTellState('j');
  Text run = prefix + CommandLineQuote(program.c_str()) + u" " + args;
  return runCommand(run, mentionsWfc(wideToUtf8(run)));
}

}  // namespace

WORD RunCompareProgram(LONG fileIndex, const WCHAR* first, const WCHAR* second, int alternate) {
  // Without a configured program the built-in compare runs. It makes its own LocalPair, so this
  // return comes before the one below and nothing is copied twice.
  if (!(alternate ? gszAltCompareCmd : gszCompareCmd)[0]) return lfcCompareLocal(fileIndex, first, second, alternate);
  // A program not waited for keeps its copies for the run.
  LocalPair pair(first, second);
  if (!pair.copyRemote()) return 0;
  // Must come before the run: the flag is read afterwards to decide whether the copies may be
  // given back, and a value from an earlier program would answer for the wrong one.
  ForgetProgramWaited();
  const WORD result = runCompareProgramOn(fileIndex, pair.first(), pair.second(), alternate);
  if (!gfProgramWaited) pair.keepCopies();
  return result;
}

CmdResult CompareFileCommand(int kind, LONG cursor, int) {
  ComparePrompt p;
  Text second;
  std::vector<LONG> tagged = taggedEntries();
  drawPromptRows();
  if (kind == 1) {
    if (tagged.size() > 2) {
      errorLine("Cannot compare more than two tagged files", Text());
      return CmdSkipped();
    }
    // Two tagged files are compared with each other in list order and the cursor file plays no
    // part. With one, the cursor file is compared with it; with none, or when the cursor file is
    // the tagged one, both names are the same and the user is told so.
    LONG a = tagged.size() == 2 ? tagged[0] : cursor;
    LONG b = tagged.size() == 2 ? tagged[1] : tagged.empty() ? cursor : tagged[0];
    if (!entryPath(a, &p.first) || !entryPath(b, &second)) {
      (void)ReportError(gView.pdi ? gView.pdi->cDrive : u'C', ERROR_BAD_PATHNAME, u"");
      return CmdFailed(ERROR_BAD_PATHNAME);
    }
  } else {
    if (!entryPath(cursor, &p.first)) {
      (void)ReportError(gView.pdi ? gView.pdi->cDrive : u'C', ERROR_BAD_PATHNAME, u"");
      return CmdFailed(ERROR_BAD_PATHNAME);
    }
    LONG other = -1;
    // A suggestion is made when the tags point to a single other file: two tagged with the cursor
    // file among them, or one tagged that is not the cursor file.
    if (tagged.size() == 2 && (tagged[0] == cursor || tagged[1] == cursor)) other = tagged[0] == cursor ? tagged[1] : tagged[0];
    if (tagged.size() == 1 && tagged[0] != cursor) other = tagged[0];
    if (other >= 0) entryPath(other, &p.suggestion);
  }
  for (;;) {
    drawPromptRows();
    showPath(gyCmd1, p.first);
    Text typed;
    if (kind != 1) {
      if (!askSecond(p, &typed)) return CmdCancelled();
      second = ResolveCompareName(p.first, typed);
      // The text is kept as typed, not as resolved, so that a retry shows the user's own input
      // again.
      p.again = typed;
    }
    showPath(gyCmd2, second);
    int result;
    bool itself = SameFile(p.first.c_str(), second.c_str());
    OpsProgressBytes bytes;
    // A file compared with itself is not read at all.
    result = itself ? COMPARE_EQUAL : CompareFileBytes(p.first.c_str(), second.c_str(), bytes);
    int answer = 0;
    DWORD error = ERROR_GEN_FAILURE;  // the compare program's or the built-in compare's own
    if (result == COMPARE_EQUAL) {
      showIdentical(itself);
    } else if (result == COMPARE_DIFFERENT) {
      WORD r = RunCompareProgram(cursor, p.first.c_str(), second.c_str(), kind == 2);
      // Just 2 and 3 pass through as errors; any other code, 0xFFFF included, means the
      // differences were shown and the command is done.
      result = r == 2 || r == 3 ? int(r) : int(COMPARE_DIFFERENT);
    } else if (result == COMPARE_FIRST_UNOPENED || result == COMPARE_SECOND_UNOPENED) {
      // Read before anything else runs, as the error report may replace the last error.
      DWORD err = GetLastError();
      const Text& failed = result == COMPARE_FIRST_UNOPENED ? p.first : second;
      error = err ? err : ERROR_FILE_NOT_FOUND;
      answer = ReportError(failed[0], int(error), failed.c_str());
      // Retry goes back to the prompt with the typed name in it, so the user can correct it or try
      // the same file again.
      if (kind == 0 && answer == ERR_ANSWER_RETRY) continue;
    }
    // The results 2 and 3 are errors: a file that could not be opened, or the compare's own.
    const bool failedCompare = result == 2 || result == 3;
    if (!failedCompare) return CmdDone();
    // The answer is still 0 when the compare program or the built-in compare failed, so cancelling
    // here comes from a file's error box.
    if (answer == ERR_ANSWER_CANCEL || answer == KEY_ESC) return CmdCancelled();
    // For kind 0 the loop goes round and asks for the name again. Kind 1 has no prompt to correct,
    // and kind 2 ends after one attempt.
    if (kind != 0) return CmdFailed(error);
  }
}
