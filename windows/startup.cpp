// The program's entry: the usage text, the command line, the numbered start-up steps and the
// first screen of the tree window.
#include "commands/macros.h"
#include "commands/qaap.h"
#include "windows/startup.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "archive/archiver.h"
#include "commands/infoscreen.h"
#include "commands/logdisk.h"
#include "commands/qlogdialog.h"
#include "commands/qlogfile.h"
#include "commands/filterprompt.h"
#include "settings/colors.h"
#include "core/colorrules.h"
#include "core/filespec.h"
#include "core/histfile.h"
#include "core/filters.h"
#include "views/frame.h"
#include "core/layout.h"
#include "core/logging.h"
#include "core/nolog.h"
#include "core/options.h"
#include "core/regex.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/startup.h"
#include "views/panels.h"
#include "core/tree.h"
#include "core/treelines.h"
#include "views/treepaint.h"
#include "fs/copy.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/remote.h"
#include "launch/menufile.h"
#include "platform/codepage.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "search/print.h"
#include "ui/busy.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/hooks.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/screen.h"
#include "ui/services.h"
#include "views/fileframe.h"
#include "views/filelayout.h"
#include "views/sortdialog.h"
#include "views/treecursor.h"
#include "windows/quit.h"
#include "windows/treeloop.h"

// Takes the program from its command line to the running tree window and on to the exit code. The
// arguments are walked twice: firstPass picks out what has to be known before the settings are
// read, and ParseCommandLine, after settings and history are loaded, applies the rest through the
// rows of kOptions. Drives and paths gather in gStart.entries on the way. wmain then either
// restores a saved set of volumes or lets LogStartEntries log those entries. Start-up messages are
// printed before conInit, and drawing begins after it.
int gfKeyLog = 0;
// Cleared by /NC and also by /Y. Both run inside ParseCommandLine, so the value is settled before
// conInit.
int gfOwnBuffer = 1;
// Set in the first pass by the exact spelling /CONHOST; the comparison uses the argument as typed,
// not its upper-cased copy.
int gfConhostSwitch = 0;
// Carries what the parse learned to the later steps: the entries to log, whether a log method or a
// level limit was given, whether /QT asked for the newest Treespec, and whether a line was printed
// that the user has to acknowledge.
STARTOPTIONS gStart;

namespace {

// Hands a changed option record down to the layer that owns it: a copy of the record with the
// change, set whole through the owner's setter.
template <typename Record, typename Change>
void changeOptions(const Record& current, void (*set)(const Record&), Change change) {
  // `Record` is deduced from `current` and from the setter alike, so pairing a record with another
  // record's setter does not compile.
  Record changed = current;
  change(changed);
  set(changed);
}

// ---- The option table ----

enum class Group { Video, General, Hidden, VideoSize };
// Exact compares the whole argument with a name. Prefix needs only the beginning to match, and
// what follows the name is the option's value, as the path behind /QC.
enum class Match { Exact, Prefix };

using OptionFn = void (*)(const std::u16string& arg, int argc, WCHAR* argv[], int* index);

// One row of the option table, which serves two readers: ParseCommandLine finds and runs the
// option by it, and PrintUsage prints its text. A row added for the parser therefore appears in
// the usage text too, if its group is printed and it has a usage string.
struct OPTION {
  const char* name;
  Match match;
  Group group;
  const char* usage;  // lines separated by '\n'; null: no line (printed by a group line or hidden)
  OptionFn apply;     // null: handled by the first pass
};

// The numbered video modes set the width as well: each of them asks for 96 columns.
void setRows(WORD rows) { uiSetScreenSize(rows, 96); }

// A sort option: one field of the left pane's file order or directory-entry order.
void sortOption(bool dirs, BYTE SORTREC::*field, BYTE value) {
  // Works on a copy of the whole record, so that setting the criterion keeps the direction given
  // by an earlier option and the other way round: /SD followed by /OD gives descending by date.
  SORTREC rec = dirs ? gaSort[0].dir : gaSort[0].file;
  rec.*field = value;
  if (dirs) SetDirSort(0, rec);
  else SetFileSort(0, rec);
}

// Runs parallel to the letters in criterionOf, position by position; a letter added to one needs
// its value at the same place in the other.
constexpr BYTE kSortLetters[] = {11, 2, 1, 12, 7, 9, 0, 3, 8, 4, 10};  // A D E F L M N S T U V
// Expects an upper-case letter, which ParseCommandLine provides by upper-casing exact options
// whole. For /SD the letter is 'D', at index 1 of the list, so the result is 2.
BYTE criterionOf(WCHAR letter) {
  static const char16_t kLetters[] = u"ADEFLMNSTUV";
  for (int i = 0; i < 11; ++i)
    if (kLetters[i] == letter) return kSortLetters[i];
  // The fallback equals the value of 'N', so an unknown letter would sort by name.
  return 0;
}

// A line about the command line on standard output, where it stays until the screen opens: the
// start waits for Enter once the option pass is done, so that the user reads it.
void tellLine(const std::string& line) {
  // Goes straight to standard output, so it must not be called once conInit has run.
  std::printf("%s\n", line.c_str());
  gStart.reported = true;
}

void deprecated(const char* line) { tellLine(line); }

// "/ROWS:" and "/COLS:" lists.
void sizeList(const std::u16string& text, WORD* list, WORD* count, size_t capacity, WORD* dimension) {
  // Appends the numbers to `list` from `*count` on and sets `*dimension` to 0 when an entry is MAX
  // in any case. "43:50:max" adds 43 and 50 and zeroes the dimension. Empty entries and other
  // words are passed over.
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(u':', at);
    std::u16string entry = text.substr(at, end == std::u16string::npos ? std::u16string::npos : end - at);
    if (!entry.empty() && entry[0] >= u'0' && entry[0] <= u'9') {
      // Numbers beyond the capacity are dropped, while the scan goes on so that a later MAX is
      // still seen.
      if (*count < capacity) list[(*count)++] = WORD(wcstol(entry.c_str(), nullptr, 10));
    } else if (_wcsicmp(entry.c_str(), u"MAX") == 0) {
      *dimension = 0;
    }
    // Without a further colon this was the last entry; adding 1 to npos would wrap to 0 and start
    // the scan over.
    if (end == std::u16string::npos) break;
    at = end + 1;
  }
}

// Reading stops at the first character that is no digit, so in "+2:-3" position 0 gives 2 and
// position 3 gives -3.
SHORT signedNumber(const std::u16string& text, size_t at) { return SHORT(wcstol(text.c_str() + at, nullptr, 10)); }

// Takes "+r" or "-r", optionally followed by ":+c" or ":-c". A text without a leading sign changes
// nothing, and a column part without its sign leaves the column adjustment as it was.
void maxAdjustment(const std::u16string& adj) {
  if (adj.empty() || (adj[0] != u'+' && adj[0] != u'-')) return;
  changeOptions(gScreenOptions, uiSetScreenOptions, [&](SCREENOPTIONS& o) {
    o.sRowAdjust = signedNumber(adj, 0);
    size_t colon = adj.find(u':');
    if (colon != std::u16string::npos && colon + 1 < adj.size() && (adj[colon + 1] == u'+' || adj[colon + 1] == u'-'))
      o.sColAdjust = signedNumber(adj, colon + 1);
  });
}

// Handles the forms of /MAX. The adjustment may be joined to the option or stand as the next
// argument; in the second case `*index` is moved on, so that ParseCommandLine does not take "+2"
// for a drive or path.
void maxOption(const std::u16string& arg, int argc, WCHAR* argv[], int* index) {
  if (*index + 1 < argc && (argv[*index + 1][0] == u'+' || argv[*index + 1][0] == u'-')) {
    maxAdjustment(argv[++*index]);
    return;
  }
  // The name fills positions 0 to 3, so position 4 holds the ':' or '=' and the adjustment starts
  // at 5. "/MAX:-1:+4" yields "-1:+4", that is one row less and four columns more.
  WCHAR mark = arg.size() > 4 ? arg[4] : 0;
  // 0xFFFF in place of a row count stands for the maximized mode. wmain and the /ROWS: row test
  // for the same value, so it has to stay equal in all three places.
  if (mark != u'=') uiSetScreenSize(0xFFFF, gnCols);
  maxAdjustment(arg.size() > 5 ? arg.substr(5) : u"");
}

// Collects the macro text and takes every argument that is left, which is why /K has to come last.
// "/K,ab cd" becomes "ab,cd": the leading comma is removed and the arguments are joined with
// commas.
void macroOption(const std::u16string& arg, int argc, WCHAR* argv[], int* index) {
  std::u16string text = arg.size() > 2 ? arg.substr(2) : u"";
  if (text.size() < 2) text.clear();
  if (!text.empty() && text[0] == u',') text.erase(0, 1);
  // Advancing `*index` to the end also ends the loop in ParseCommandLine, so nothing behind /K is
  // parsed as an option or a path.
  while (*index + 1 < argc) {
    if (!text.empty()) text += u',';
    text += argv[++*index];
  }
  // The loader is reached through a hook that may be unset; then the macro text is dropped without
  // a message.
  if (!text.empty() && gCommandHooks.loadMacro) gCommandHooks.loadMacro(text.c_str());
}

// Decides between display letters and a title text. The value keeps the case it was typed in, so
// "/TO" asks for a display part while "/To" sets the title text "o".
void titleOption(const std::u16string& text) {
  if (text.empty()) return;
  CONSOLEOPTIONS o = gConsoleOptions;
  // Only a value made up wholly of these four capitals counts as letters; one other character
  // turns the whole of it into text.
  if (text.find_first_not_of(u"OPQV") == std::u16string::npos) {
    for (WCHAR c : text) {
      // Flags add up over repeated options: "/TQV" gives 0x04 | 0x08 = 0x0C. P contains both bits
      // of O (0x13 against 0x03) and adds 0x10. The parts array keeps the order in which the
      // letters were given.
      o.bTitleFlags |= c == u'O' ? 0x03 : c == u'P' ? 0x13 : c == u'Q' ? 0x04 : 0x08;
      if (o.nTitleParts < int(std::size(o.acTitleParts))) o.acTitleParts[o.nTitleParts++] = char(c);
    }
  } else if (o.nTitleTexts < 2 && o.nTitleParts < int(std::size(o.acTitleParts))) {
    // Leaves room for the terminating zero at index 127 at most. A text sets no title flag, so
    // with no flags from elsewhere wmain still adds its default parts behind it.
    size_t n = std::min<size_t>(text.size(), 127);
    std::copy_n(text.begin(), n, o.aszTitleText[o.nTitleTexts]);
    o.aszTitleText[o.nTitleTexts++][n] = 0;
    o.acTitleParts[o.nTitleParts++] = 'T';
  }
  // Set once, after the whole value has been worked into the copy.
  uiSetConsoleOptions(o);
}

// Opens a lambda with the signature of OptionFn. The empty capture list is needed: only a lambda
// that captures nothing converts to a plain function pointer. Both macros are undefined again
// right after the table.
#define ARGFN [](const std::u16string& arg, int argc, WCHAR* argv[], int* index)
#define UNUSED_ARGS (void)arg, (void)argc, (void)argv, (void)index

// Searched from the top, and the first row that fits wins. That is why the prefix row /K stands at
// the very end: higher up it would take /KBR and /KBRZ for macros. The order of the rows is also
// the order of the lines in the usage text.
const OPTION kOptions[] = {
    {"/2", Match::Exact, Group::Video, nullptr, ARGFN { UNUSED_ARGS; setRows(25); }},
    {"/3", Match::Exact, Group::Video, nullptr, ARGFN { UNUSED_ARGS; setRows(34); }},
    {"/4", Match::Exact, Group::Video, nullptr, ARGFN { UNUSED_ARGS; setRows(43); }},
    {"/5", Match::Exact, Group::Video, nullptr, ARGFN { UNUSED_ARGS; setRows(50); }},
    {"/6", Match::Exact, Group::Video, nullptr, ARGFN { UNUSED_ARGS; setRows(60); }},
    {"/8", Match::Exact, Group::Video, nullptr, ARGFN { UNUSED_ARGS; setRows(28); }},
    {"/E", Match::Prefix, Group::Video, nullptr, ARGFN { UNUSED_ARGS; SetEditorCommand(std::u16string_view(arg).substr(2)); }},
    {"/V", Match::Prefix, Group::Video, nullptr, ARGFN { UNUSED_ARGS; SetViewerCommand(std::u16string_view(arg).substr(2)); }},
    {"/?", Match::Exact, Group::General, "    /?   - Display the command-line options.", nullptr},
    {"/B", Match::Exact, Group::General, "    /B   - Disable beeps in Quadrell.", ARGFN {
       UNUSED_ARGS;
       changeOptions(gConsoleOptions, uiSetConsoleOptions, [](CONSOLEOPTIONS& o) { o.fBeep = 0; });
     }},
    {"/CP:", Match::Prefix, Group::General, "    /CP:nnn- Set output codepage for View display of OEM text.",
     ARGFN { UNUSED_ARGS; uiSetViewCodePage(UINT(wcstoul(arg.c_str() + 4, nullptr, 10))); }},
    {"/DEB", Match::Exact, Group::General,
     "    /DEB - Display all shell output for debugging purposes.  Currently this is\n"
     "           used only when debugging certain archiver-command output.",
     nullptr},
    {"/KBR", Match::Exact, Group::General,
     "    /KBR - Log all keystrokes to QKEYS.LOG.  For use as a diagnostic tool for\n"
     "           debugging.  This file is output to the QTMP### directory while the\n"
     "           Quadrell session is active.  When the session is ended, the file is\n"
     "           appended to the QKEYS.LOG file in the Quadrell directory.",
     ARGFN { UNUSED_ARGS; gfKeyLog = 1; }},
    {"/L1", Match::Exact, Group::General, "    /L1  - Log method 'root only'.  Log the 1st directory level only.",
     ARGFN { UNUSED_ARGS; SetLogMethod(0); gStart.logMethodGiven = true; }},
    {"/L", Match::Prefix, Group::General,
     "    /L2-9- Log the specified number of directory levels and files at startup.", nullptr},
    {"/LF", Match::Exact, Group::General, "    /LF  - Log method 'full disk'.  Log all files and directories.",
     ARGFN { UNUSED_ARGS; SetLogMethod(2); gStart.logMethodGiven = true; }},
    {"/LQ", Match::Exact, Group::General,
     "    /LQ  - Log Quietly.  Use with CAUTION!  Prevents all drive and branch\n"
     "           logging operations from displaying error messages for the entire\n"
     "           Quadrell session.",
     ARGFN { UNUSED_ARGS; SetLogQuietly(); }},
    {"/LS", Match::Exact, Group::General,
     "    /LS  - Log Single-threaded.  Read directories one at a time, without the\n"
     "           threads that read ahead for full, tree and branch logs, * and F3.",
     ARGFN { UNUSED_ARGS; SetLogSingleThreaded(); }},
    {"/LT", Match::Exact, Group::General,
     "    /LT  - Log method 'tree only'.  Logs the entire directory tree, without\n"
     "           logging any files.",
     ARGFN { UNUSED_ARGS; SetLogMethod(1); gStart.logMethodGiven = true; }},
    {"/M", Match::Exact, Group::General, "    /M   - Disable mouse support.", ARGFN {
       UNUSED_ARGS;
       changeOptions(gKeyOptions, uiSetKeyOptions, [](KEYOPTIONS& o) { o.fMouse = 0; });
     }},
    {"/NC", Match::Exact, Group::General,
     "    /NC  - Disable new console creation.  When run from an existing console,\n"
     "           such as the DOS command-line window, Quadrell normally preserves\n"
     "           the contents and attributes of the current window by creating a new\n"
     "           console shell inside the window.  Use this switch to disable this\n"
     "           function if it causes problems when running Quadrell remotely.",
     ARGFN { UNUSED_ARGS; gfOwnBuffer = 0; }},
    {"/PMF", Match::Exact, Group::General, "    /PMF - Set default path-mode for Alt-Copy/Move/Mirror to 'Full'",
     ARGFN { UNUSED_ARGS; SetDefaultPathMode(1); }},
    {"/PMC", Match::Exact, Group::General, "    /PMC - Set default path-mode for Alt-Copy/Move/Mirror to 'Current'",
     ARGFN { UNUSED_ARGS; SetDefaultPathMode(2); }},
    {"/PMR", Match::Exact, Group::General, "    /PMR - Set default path-mode for Alt-Copy/Move/Mirror to 'Relative'",
     ARGFN { UNUSED_ARGS; SetDefaultPathMode(3); }},
    {"/OA", Match::Exact, Group::General, "    /OA  - Sort file Order is Ascending.",
     ARGFN { UNUSED_ARGS; sortOption(false, &SORTREC::fDescending, 0); }},
    {"/OD", Match::Exact, Group::General, "    /OD  - Sort file Order is Descending.",
     ARGFN { UNUSED_ARGS; sortOption(false, &SORTREC::fDescending, 1); }},
    {"/ODA", Match::Exact, Group::General, "    /ODA - Sort directory Order is Ascending.",
     ARGFN { UNUSED_ARGS; sortOption(true, &SORTREC::fDescending, 0); }},
    {"/ODD", Match::Exact, Group::General, "    /ODD - Sort directory Order is Descending.",
     ARGFN { UNUSED_ARGS; sortOption(true, &SORTREC::fDescending, 1); }},
    {"/SA /SD /SE /SF /SL /SM /SN /SS /ST /SU /SV", Match::Exact, Group::General,
     "    /SA  - Sort files by Alphabetic value.\n    /SD  - Sort files by Date.\n"
     "    /SE  - Sort files by Extension.\n    /SF  - Sort files by Full path length.\n"
     "    /SL  - Sort files by name Length.\n    /SM  - Sort files by nuMber.\n    /SN  - Sort files by Name.\n"
     "    /SS  - Sort files by Size.\n    /ST  - Sort files by Time.\n    /SU  - Files are Unsorted.\n"
     "    /SV  - Sort files by Value.",
     ARGFN { UNUSED_ARGS; sortOption(false, &SORTREC::bCriterion, criterionOf(arg[2])); }},
    {"/SDA /SDD /SDE /SDF /SDL /SDM /SDN /SDS /SDT /SDU /SDV", Match::Exact, Group::General,
     "    /SDA - Sort directories by Alphabetic value.\n    /SDD - Sort directories by Date.\n"
     "    /SDE - Sort directories by Extension.\n    /SDF - Sort directories by Full path length.\n"
     "    /SDL - Sort directories by name Length.\n    /SDM - Sort directories by nuMber.\n"
     "    /SDN - Sort directories by Name.\n    /SDS - Sort directories by Size.\n"
     "    /SDT - Sort directories by Time.\n    /SDU - Directories are Unsorted.\n"
     "    /SDV - Sort directories by Value.",
     ARGFN { UNUSED_ARGS; sortOption(true, &SORTREC::bCriterion, criterionOf(arg[3])); }},
    {"/SSD", Match::Exact, Group::General, "    /SSD - Split mode sorting is Different.",
     ARGFN { UNUSED_ARGS; SetSplitSortDifferent(TRUE); }},
    {"/SSS", Match::Exact, Group::General, "    /SSS - Split mode sorting is Same.",
     ARGFN { UNUSED_ARGS; SetSplitSortDifferent(FALSE); }},
    {"/STM", Match::Exact, Group::General, "    /STM - Sort directory tree by nuMber.",
     ARGFN { UNUSED_ARGS; SetTreeSortByNumber(TRUE); }},
    {"/STN", Match::Exact, Group::General, "    /STN - Sort directory tree by Name.",
     ARGFN { UNUSED_ARGS; SetTreeSortByNumber(FALSE); }},
    {"/T", Match::Prefix, Group::General,
     "    /T   - Set console title.  Follow the /T switch with the text, and enclose\n"
     "           it in double quotes if it contains spaces.  You may use this if you\n"
     "           start Quadrell with different shortcuts and options, and would like\n"
     "           to identify each of them in the title bar.\n"
     "    /TO  - Display the current directory or filename in the console title.\n"
     "    /TP  - Display the current pathname in the console title and object in line one.\n"
     "           Note: /TO and /TP are mutually excusive, and cannot be combined.\n"
     "    /TV  - Display the Quadrell version in the console title.\n"
     "    /TQ  - Display 'Quadrell' in the console title.",
     ARGFN { UNUSED_ARGS; titleOption(arg.substr(2)); }},
    {"/GK", Match::Exact, Group::General,
     "    /GK  - Use the legacy keyboard layout: '+' and '-' change disks, Delete collapses.\n"
     "           See section 4, 'Quick Command Table', of the help text.",
     ARGFN {
       UNUSED_ARGS;
       changeOptions(gKeyOptions, uiSetKeyOptions, [](KEYOPTIONS& o) { o.fLegacyKeys = 1; });
       // The tree's marks trade places: '+' for files read without the level below, a dot for
       // a directory not logged.
       SetTreeMarks(u'\u00B7', u'+');
     }},
    {"/Y", Match::Exact, Group::General,
     "    /Y   - Prevent screen restoration on exit.  Normally when run from a\n"
     "           console window, and the /NC switch is not used, Quadrell preserves\n"
     "           the original contents of the window.  Use this to prevent restoring\n"
     "           those contents when Quadrell exits.",
     ARGFN {
       UNUSED_ARGS;
       changeOptions(gConsoleOptions, uiSetConsoleOptions, [](CONSOLEOPTIONS& o) { o.fKeepStartScreen = 0; });
       gfOwnBuffer = 0;
     }},
    {"/QB", Match::Exact, Group::General, "    /QB  - Enable the QAAP (qbar.dat) program interface.",
     ARGFN { UNUSED_ARGS; QaapEnable(true); }},
    {"/QB1", Match::Exact, Group::General, "    /QB1 - Enable the v1.x QAAP (qbar.dat) program interface.",
     ARGFN { UNUSED_ARGS; QaapEnable(false); }},
    {"/QC", Match::Prefix, Group::General,
     "    /QC  - Load alternate color configuration file.  Follow the /QC switch\n"
     "           with the path and filename, and enclose it in double quotes if it\n"
     "           contains spaces.",
     nullptr},
    {"/QD", Match::Exact, Group::General,
     "    /QD  - Use last highlighted directory from previous session as startup directory.", nullptr},
    {"/QF", Match::Exact, Group::General, "    /QF  - Use the most recent Filter from history.", ARGFN {
       UNUSED_ARGS;
       HISTLIST* list = histListOfKind(HIST_FILESPEC);
       if (list && list->n && list->items[0][0]) SetFileSpecText(0, list->items[0] + 1);
     }},
    {"/QI", Match::Prefix, Group::General,
     "    /QI  - Load alternate configuration file.  Follow the /QI switch with\n"
     "           the path and filename, and enclose it in double quotes if it\n"
     "           contains spaces.",
     nullptr},
    {"/QM", Match::Exact, Group::General, "    /QM  - Load all bookmarks from previous session.", nullptr},
    {"/QN", Match::Exact, Group::General, "    /QN  - Disable the loading of QNOLOG.INI.",
     ARGFN { UNUSED_ARGS; SwitchOffNoLogList(); }},
    {"/QP", Match::Exact, Group::General, "    /QP  - Disable the progress bar time and data rate display.",
     ARGFN { UNUSED_ARGS; uiSetProgressTiming(false); }},
    {"/QT", Match::Exact, Group::General, "    /QT  - Execute the most recent Treespec command from history.",
     ARGFN { UNUSED_ARGS; gStart.treespec = true; }},
    {"/QV", Match::Prefix, Group::General,
     "    /QV  - Load a static logged volume file that was created with the Alt-Z\n"
     "           command.  Follow the /QV switch with the path and filename, and\n"
     "           enclose it in double quotes if it contains spaces.  The file will\n"
     "           not be deleted.  Use a non-existent filename to prevent the\n"
     "           loading of the default logged volume file if it exists.",
     ARGFN { UNUSED_ARGS; NameQlogFile(arg.c_str() + 3); }},
    {"/CONHOST", Match::Exact, Group::Hidden, nullptr, nullptr},
    {"/KBRZ", Match::Exact, Group::Hidden, nullptr, ARGFN { UNUSED_ARGS; gfKeyLog = 1; SetKeyLogTrace(1); }},
    {"/API", Match::Exact, Group::Hidden, nullptr,
     ARGFN { UNUSED_ARGS; deprecated("/API - Deprecated option.  (The Win32 API copy is now the default)"); }},
    {"/APIT", Match::Exact, Group::Hidden, nullptr,
     ARGFN { UNUSED_ARGS; deprecated("/APIT - Deprecated option.  (Now the default)"); }},
    {"/NOAPI", Match::Exact, Group::Hidden, nullptr, ARGFN { UNUSED_ARGS; qioSetCopyApi(false); }},
    {"/QZ7", Match::Exact, Group::Hidden, nullptr, ARGFN { UNUSED_ARGS; AllowWipeAlt(); }},
    {"/TE6", Match::Exact, Group::Hidden, nullptr, ARGFN { UNUSED_ARGS; AllowWipeAlt(); }},
    {"/QJ", Match::Exact, Group::Hidden, nullptr, nullptr},
    {"/O", Match::Exact, Group::Hidden, nullptr, nullptr},
    {"/SCA", Match::Exact, Group::Hidden, nullptr, nullptr},
    {"/SCO", Match::Exact, Group::Hidden, nullptr, nullptr},
    {"/AUTO", Match::Exact, Group::VideoSize,
     "    /AUTO            - Use current console size for the Quadrell window.",
     ARGFN { UNUSED_ARGS; uiSetScreenSize(0x7FFF, 0x7FFF); }},
    {"/MAX", Match::Prefix, Group::VideoSize,
     "    /MAX[:+/-r:+/-c] - Maximize the size of the Quadrell window, optionally\n"
     "                       adjusting the size by +/- r rows and +/- c columns.\n"
     "    /MAX=+/-r[:+/-c] - Set the adjustment for maximized mode by +/- r rows\n"
     "                       and +/- c columns, without invoking maximized mode.",
     maxOption},
    {"/NOMAX", Match::Exact, Group::VideoSize,
     "    /NOMAX           - Prevent use of Alt-F7 to maximize the Quadrell window.",
     ARGFN {
       UNUSED_ARGS;
       changeOptions(gKeyOptions, uiSetKeyOptions, [](KEYOPTIONS& o) { o.fNoMaximise = 1; });
     }},
    {"/COLS:", Match::Prefix, Group::VideoSize,
     "    /COLS:nn[:nn:nn] - Screen widths in columns to be used for Alt-F8.", ARGFN {
       UNUSED_ARGS;
       WORD cols = gnCols;
       sizeList(arg.substr(6), gawColsList, &gnColsList, std::size(gawColsList), &cols);
       if (gnColsList) cols = gawColsList[0];
       uiSetScreenSize(gnRows, cols);
     }},
    {"/ROWS:", Match::Prefix, Group::VideoSize,
     "    /ROWS:nn[:nn:nn] - Screen heights in rows to be used for Alt-F9.", ARGFN {
       UNUSED_ARGS;
       WORD rows = gnRows;
       sizeList(arg.substr(6), gawRowsList, &gnRowsList, std::size(gawRowsList), &rows);
       if (gnRowsList && rows != 0xFFFF) rows = gawRowsList[0];
       uiSetScreenSize(rows, gnCols);
     }},
    {"/K", Match::Prefix, Group::Hidden, nullptr, macroOption},
};

#undef ARGFN
#undef UNUSED_ARGS

// The row of an option (the argument upper-cased), or null.
const OPTION* findOption(const std::u16string& arg) {
  // The names in the table are narrow strings, so the argument is converted once and compared as
  // UTF-8.
  std::string narrowArg = wideToUtf8(arg);
  // The level option "/L" + digit 2-9 has its own rule; "/L1" is exact.
  for (const OPTION& o : kOptions) {
    if (o.match == Match::Prefix) {
      // The "/L" row is there for its usage line. As a prefix it would also catch /LF, /LQ, /LS
      // and /LT, which have rows of their own further down.
      if (std::string_view(o.name) == "/L") continue;
      if (narrowArg.rfind(o.name, 0) == 0) return &o;
      continue;
    }
    // A row may hold several exact names separated by blanks.
    std::string_view names(o.name);
    // Splits the name field at blanks, so that "/SA /SD /SE" answers to each of its names but not
    // to the whole string. A row with a single name passes through once.
    for (size_t at = 0; at <= names.size();) {
      size_t end = names.find(' ', at);
      if (end == std::string_view::npos) end = names.size();
      if (names.substr(at, end - at) == narrowArg) return &o;
      at = end + 1;
    }
  }
  // ParseCommandLine turns null into the "Invalid option" line, unless the argument names an
  // existing folder.
  return nullptr;
}

// A null usage is skipped, which lets a row stay out of the printed list whatever its group.
void printLines(const char* text) {
  if (text) std::printf("%s\n", text);
}

// Expects the upper-cased argument. /L1 falls outside the range because it has its own row, and
// "/L25" fails on its length.
bool isLevelOption(const std::u16string& arg) { return arg.size() == 3 && arg[1] == u'L' && arg[2] >= u'2' && arg[2] <= u'9'; }

// A host path named on the command line: a start entry on the drive that maps it.
void hostEntry(const WCHAR* arg) {
  // Used for arguments behind "--" and for existing folders named without it. Both name places as
  // the host system does, while the start list holds drive paths, hence the conversion.
  std::u16string path = hostToDrivePath(wideToUtf8(arg));
  if (path.empty()) {
    tellLine(wideToUtf8(arg) + " - No drive maps this path, ignored.");
    return;
  }
  // Naming a folder lowers the default to method 0, the one /L1 sets, but a method chosen earlier
  // on the command line stands.
  if (!gStart.logMethodGiven) SetLogMethod(0);
  gStart.entries.push_back(path);
}

// An argument beginning with '/' that names an existing folder of this system.
bool isHostFolder(const WCHAR* arg) {
  // Tells "/usr" the folder from "/usr" the mistyped option. A path that no drive maps, a missing
  // one and a plain file all give false.
  std::u16string path = hostToDrivePath(wideToUtf8(arg));
  DWORD attributes = path.empty() ? INVALID_FILE_ATTRIBUTES : qioGetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// A non-option argument: a filter when it holds '*' or '?' and no '\', else a start entry.
void plainArgument(std::u16string arg, WCHAR defaultDrive) {
  // The backslash test keeps a path with wildcards out of the filter; it goes on as a start entry
  // instead.
  if (arg.find_first_of(u"*?") != std::u16string::npos && arg.find(u'\\') == std::u16string::npos) {
    // Filters add up: the first one replaces an empty or "*.*" specification and later ones follow
    // after a comma. "*.txt" and then "*.doc" leave "*.txt,*.doc" in slot 0.
    std::u16string spec = gaszSpecText[0];
    spec = spec.empty() || spec == u"*.*" ? u"" : spec + u',';
    // An argument that itself holds a comma, blank or semicolon is quoted, so that it stays one
    // item of the list: a b* is added as "a b*" with its quotes.
    spec += arg.find_first_of(u", ;") != std::u16string::npos ? u'"' + arg + u'"' : arg;
    SetFileSpecText(0, spec);
    return;
  }
  while (!arg.empty() && arg.back() == u' ') arg.pop_back();
  // The entry keeps its case: names on this system's disks are case-sensitive.
  WCHAR expanded[QDR_MAX_PATH + 1];
  // Expanded before the tests below, so they look at the dots, letters and backslashes of the
  // resulting path and not at the reference.
  ExpandEnvReferences(expanded, arg.c_str());
  std::u16string entry = expanded;
  if (entry.find(u'.') != std::u16string::npos) {
    SetLogMethod(0);
    bool letter = !entry.empty() && iswalpha(entry[0]);
    // An entry with a dot that does not begin with a letter shrinks to the start drive. With the
    // program started in D:\work, "." becomes "D", which LogStartEntries treats as a bare drive.
    if (!letter) entry = std::u16string(1, defaultDrive);
  } else if (entry.find(u'\\') != std::u16string::npos && !gStart.logMethodGiven) {
    // A path, as opposed to a bare drive, asks for method 0 unless the command line has already
    // named a method.
    SetLogMethod(0);
  }
  gStart.entries.push_back(entry);
}

// The drive of the start directory in upper case, so "d:\work" gives 'D'. A start directory
// without a drive letter gives 'C'.
WCHAR defaultDriveLetter() { return gszStartDir[0] && gszStartDir[1] == u':' ? WCHAR(towupper(gszStartDir[0])) : u'C'; }

// True for "\src" and "D:\src", false for "D", "D:" and "D:src". LogStartEntries goes to a
// directory only for the entries accepted here.
bool isPathEntry(const std::u16string& e) {
  return (!e.empty() && e[0] == u'\\') || (e.size() >= 3 && iswalpha(e[0]) && e[1] == u':' && e[2] == u'\\');
}

// Silent unless /DEB was given. The first pass sets that flag, so the numbered steps are already
// covered from step 1.
void debugLine(const char* text) {
  if (gConsoleOptions.fDebug) std::printf("%s\n", text);
}

// The first pass: the diagnostic and console switches, the alternate settings files, the
// restore flags and the deprecated options; with "/DEB" the arguments are echoed.
void firstPass(int argc, WCHAR* argv[]) {
  std::u16string joined;
  for (int i = 1; i < argc; ++i) {
    std::u16string arg = argv[i];
    // Everything behind "--" is a host path, so a folder called /QD there must not switch anything
    // on. ParseCommandLine stops reading options at the same mark.
    if (arg == u"--") break;
    joined += u' ' + arg;
    if (arg == u"/DEB") changeOptions(gConsoleOptions, uiSetConsoleOptions, [](CONSOLEOPTIONS& o) { o.fDebug = 1; });
    if (arg == u"/CONHOST") gfConhostSwitch = 1;
    std::u16string upper = arg;
    for (auto& c : upper) c = WCHAR(towupper(c));
    // These options have rows without a function in kOptions: the notice is printed here, and the
    // second pass then accepts them without another word.
    if (upper == u"/QJ") deprecated("/QJ - Deprecated option - see Make directory F4 Jump option.");
    if (upper == u"/O") deprecated("/O - Deprecated option.");
    if (upper == u"/SCA") deprecated("/SCA - Deprecated option. (Use /STM)");
    if (upper == u"/SCO") deprecated("/SCO - Deprecated option. (Use /STN)");
    // The name is matched in upper case, but the path is cut from the argument as typed, because
    // file names are case-sensitive here. The offset 3 is the length of "/QC" and "/QI".
    if (upper.rfind(u"/QC", 0) == 0) ResolveTypedPath(gszColorFileOption, arg.c_str() + 3);
    if (upper.rfind(u"/QI", 0) == 0) ResolveTypedPath(gszIniFileOption, arg.c_str() + 3);
    // The bits are only collected here. wmain tests 0x1 much later, when it decides between the
    // last directory and the start entries.
    if (upper == u"/QD") AddStartupOptions(0x1);
    if (upper == u"/QM") AddStartupOptions(0x2);
  }
  if (gConsoleOptions.fDebug) std::printf("\n0. Command line args:%s", wideToUtf8(joined).c_str());
}

// "/QT": the newest Treespec of the history joins the start list when it exists.
void treespecEntry() {
  // Runs after the parse, so the Treespec lands behind the entries of the command line and becomes
  // the active one only when it is alone.
  HISTLIST* list = histListOfKind(HIST_TREESPEC);
  // The text of a history item begins at its second character; a zero in the first one counts as
  // an empty item.
  if (!list || !list->n || !list->items[0][0]) return;
  WCHAR path[QDR_MAX_PATH + 1];
  ResolveTypedPath(path, list->items[0] + 1);
  if (qioGetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES) {
    // A path that can't be found is reported on the screen and not added, so the start goes on
    // with the entries it has.
    WCHAR text[80];
    qswprintf(text, std::size(text), u"Invalid drive specified on invocation (/QT) [%c:]", path[0]);
    ShowErrorTextW(0, text);
    return;
  }
  gStart.entries.push_back(path);
}

// Gives both panes the same blank state before the first volume is restored or logged. It must
// come before RestoreSavedVolumes and LogStartEntries, whose results it would otherwise wipe out.
void resetPanes() {
  for (WORD p = 0; p < 2; ++p) {
    uiSetViewMode(p, VIEW_DIRECTORY);
    uiSetTaggedOnly(p, FALSE);
    SetPaneCursor(p, 0, 0);
    MarkPane(p, PaneMark::FileWindow, 0);
    MarkPane(p, PaneMark::TreeVisible, gfDirEnterMode);
    MarkPane(p, PaneMark::WindowAttr, gAttrNormal);
    // The search state is cleared in a copy and handed back through the pane's setter; the
    // remaining fields of the copy keep the pane's values.
    PANEINFO search = gaPane[p];
    search.bDirSearchNameLen = search.bDirSearchExtLen = 0;
    search.fDirSearchInExt = 0;
    SetPaneSearch(p, true, search);
  }
  // Slot 2 starts with the sort orders of the left pane, including those just given on the command
  // line.
  SetFileSort(2, gaSort[0].file);
  SetDirSort(2, gaSort[0].dir);
}

}  // namespace

// Needs neither the console nor the settings, which lets wmain call it before anything else is set
// up. The option lists come from kOptions, and only the text around them is written out here.
void PrintUsage() {
  std::printf("Quadrell file manager QDR64 version %s\n", wideToUtf8(kProgramVersion).c_str());
  std::printf("\n Usage: QDR [/video mode] [/progs] [/options] [A..Z|path|filter] [/K[macro]]\n\n");
  std::printf("    The /K options must be last, as shown.  All other options may be\n    specified in any order.\n\n");
  std::printf(" [/video mode]: /2|/3|/4|/5|/6|/8\n");
  std::printf("    Use the 25, 34, 43, 50, 60 or 28 line height video modes, respectively.\n\n");
  std::printf("    NOTE: Certain programs may have problems with some of these modes.\n");
  std::printf("          If the video mode is thought to be causing a problem, then try\n");
  std::printf("          one of the standard modes: 25, 43 or 50 lines.\n\n");
  std::printf(" [/progs]: /Eeditor.EXE | /Vviewer.EXE\n    Specify an external editor and/or viewer.\n\n");
  std::printf(" [/options]:\n");
  // The General rows come first and the window-size rows under their own heading below. Rows of
  // the groups Video and Hidden are not printed; the video modes, editor and viewer are described
  // in the text above instead.
  for (const OPTION& o : kOptions)
    if (o.group == Group::General) printLines(o.usage);
  std::printf("\n [/options - Video]:\n");
  for (const OPTION& o : kOptions)
    if (o.group == Group::VideoSize) printLines(o.usage);
  std::printf("\n [A..Z|path|filter]:\n");
  std::printf("    Log specified drives | start in named directory | set initial filter\n");
  std::printf("    If multiple drives or paths are specified they are logged in the command\n");
  std::printf("    line order, then the first one in the list is made active.\n\n");
  std::printf(" [-- path ...]:\n");
  std::printf("    Log folders named as this system names them: every argument after --\n");
  std::printf("    is such a path (qdr64 -- /srv /tmp).  A folder that exists may also be\n");
  std::printf("    named without -- (qdr64 /usr) unless an option has exactly its name.\n\n");
  std::printf(" [/K[macro]]:  /K[keys|@file.qtm]\n");
  std::printf("    Start with a macro sequence, or load from file.  The /K option must be\n");
  std::printf("    the last on the command line.\n");
}

// The second pass. It relies on the settings and the history being loaded: the options override
// the former, and /QF reads the latter. Arguments take effect from left to right, so of two that
// set the same value the later one counts.
void ParseCommandLine(int argc, WCHAR* argv[]) {
  WCHAR defaultDrive = defaultDriveLetter();
  for (int i = 1; i < argc; ++i) {
    std::u16string arg = argv[i];
    if (arg == u"--") {
      // Host paths: each becomes a start entry on the drive that maps it.
      for (int j = i + 1; j < argc; ++j) hostEntry(argv[j]);
      return;
    }
    if (arg.empty() || arg[0] != u'/') {
      plainArgument(arg, defaultDrive);
      continue;
    }
    // Options are matched without regard to case; the value behind an option's name keeps the
    // case it was typed in (names of files and folders here are case-sensitive).
    std::u16string upper = arg;
    for (auto& c : upper) c = WCHAR(towupper(c));
    // Tested before the table, where the "/L" row is skipped on purpose. /L4 stores method 0 and a
    // limit of 4; LogStartEntries turns the method to 2 while it logs a bare drive.
    if (isLevelOption(upper)) {
      SetLogMethod(0);
      SetLogLevelLimit(SHORT(upper[2] - u'0'));
      gStart.logMethodGiven = gStart.levelLimit = true;
      continue;
    }
    const OPTION* option = findOption(upper);
    // A folder of this system named as it stands ("/usr") is taken as after "--", unless an
    // option has exactly that name: a folder that exists wins over a value behind "/T" or "/V".
    if ((!option || option->match == Match::Prefix) && isHostFolder(argv[i])) {
      hostEntry(argv[i]);
      continue;
    }
    // Upper-cases the name alone and keeps the value as typed: "/eVim" becomes "/E" plus "Vim". An
    // exact option is upper-cased whole, which the sort options depend on when they pick their
    // letter out of it.
    size_t nameLength = option && option->match == Match::Prefix ? std::strlen(option->name) : arg.size();
    arg = upper.substr(0, nameLength) + arg.substr(nameLength);
    // A row without a function belongs to the first pass and has had its effect by now. It is a
    // known option all the same and must not be reported as invalid.
    bool firstPassOnly = option && !option->apply;
    if (option && arg == u"/?") option = nullptr;  // only the first argument asks for the usage
    if (!option) {
      tellLine(wideToUtf8(argv[i]) + " - Invalid option, ignored.  (Use /? for a list)");
      continue;
    }
    // `i` goes in by address because /MAX and /K may take the arguments that follow.
    if (!firstPassOnly) option->apply(arg, argc, argv, &i);
  }
}

// Never returns an empty list: without entries the start drive is logged. The caller's list is
// left untouched, and LogStartEntries goes through it once more in its own order.
std::vector<std::u16string> StartListInLogOrder(const std::vector<std::u16string>& entries, WCHAR defaultDrive) {
  std::vector<std::u16string> list = entries;
  if (list.empty()) list.push_back(std::u16string(1, defaultDrive));
  // The entry logged last ends up current, so the first one is moved to the end: A, B, C is logged
  // as B, C, A and leaves A active, as the usage text promises.
  if (list.size() >= 2) std::rotate(list.begin(), list.begin() + 1, list.end());
  return list;
}

// Brings back the volumes of a saved file and puts the tree at its saved place. Returns false when
// nothing was loaded; `*firstKey` is then untouched and wmain goes on to the start entries.
bool RestoreSavedVolumes(KEYCODE* firstKey) {
  LONG first = 0;
  WORD bar = 0;
  if (!LoadQlogFile(&first, &bar, 1) || !gView.pdi) return false;
  // The code below reads the current directory's level, so the root steps in when the file named
  // no directory.
  if (!gView.psi) SetCurrentDir(gView.pdi->psiRoot);
  gTree.offset = first;
  // Keeps the bar from landing above the first row of the tree window, should the saved row come
  // from another layout.
  gTree.bar = std::max(bar, gwTreeTopRow);
  // The tree starts at column 1, except in the right pane of a split screen, where it starts just
  // past the dividing column.
  gTree.left = WORD(gUi.split && gwPaneSide == 1 ? gxSplit + 1 : 1);
  if (gUi.split) {
    // Each switch settles one pane and reopens its window; an odd count ends on pane 1.
    int switches = gUi.pane == 1 ? 3 : 2;
    // SelectPanel(0) sets the starting point and the queued keys do the rest in the tree loop: two
    // switches go 0, 1, 0 and three go 0, 1, 0, 1. Both panes are thus opened before the saved one
    // is reached.
    for (int i = 0; i < switches; ++i) kbdPushKey(WindowAction::SwitchPane);
    SelectPanel(0);
    *firstKey = 0;
  } else {
    // The indent follows from the depth: a directory on level 3 with 4 columns a level starts 12
    // columns in.
    gTree.indent = WORD(gView.psi->wLevel * gwLevelIndent);
    RebuildAndLocate();
    *firstKey = gView.pdi->anViewKey[0] ? KEYCODE(gView.pdi->anViewKey[0]) : WindowAction::Refresh;
  }
  return true;
}

// Logs the start entries and leaves a current disk and directory behind. Returns false only when
// no disk could be logged and the user confirmed the quit; wmain then gives the console back and
// ends.
bool LogStartEntries(WCHAR defaultDrive) {
  LONG offset = 0;
  WORD bar = gwTreeTopRow;
  // The list is returned by value and lives as long as the loop does. It is a rearranged copy, so
  // gStart.entries keeps the order of the command line for the second loop.
  for (const std::u16string& entry : StartListInLogOrder(gStart.entries, defaultDrive)) {
    bool path = isPathEntry(entry);
    // "\src" and a name without a colon in second place belong to the start drive; "d", "d:" and
    // "d:\src" name their own, here 'D'.
    WCHAR letter = entry[0] == u'\\' || (entry.size() > 1 && entry[1] != u':') ? defaultDrive : WCHAR(towupper(entry[0]));
    if (!FindVolumeByLetter(letter)) {
      // Remembered because the method may be changed for one call. It is put back before the
      // result is looked at, so a failed log does not leave method 2 in force for the next entry.
      WORD method = gwLogMethod;
      // A level limit has to go below the root, which method 0, set by the same option, does not
      // do. A path entry keeps its method.
      if (gStart.levelLimit && !path) SetLogMethod(2);
      int result = LogDisk(letter, 1, 0, 0);
      SetLogMethod(method);
      // A disk that could not be logged drops its entry, and the others are still tried.
      if (result != 0) continue;
    } else {
      // Two entries may share a disk: for "D:\a" and "D:\b" the second finds D logged and only
      // makes it current again.
      SetCurrentDisk(FindVolumeByLetter(letter));
    }
    if (path) {
      // Also reports the place of the directory in the tree. `offset` and `bar` are overwritten by
      // each path, so the values of the last one, which is the active one, reach gTree at the end.
      SUBDIRINFO* node = GoToPath(entry.c_str(), &offset, &bar);
      if (node) {
        SetCurrentDir(node);
        SetVolumeSavedPath(gUi.pane, node->pszFullName);
      }
    } else {
      // A bare drive names no directory. The null is filled in after the loops, where GoToPath is
      // asked without a path.
      SetCurrentDir(nullptr);
    }
  }
  // A drive root named alone has its files read.
  for (const std::u16string& entry : gStart.entries) {
    // Only the three-character form such as "D:\" passes; "D" and "D:" name the drive and not its
    // root directory.
    if (entry.size() != 3 || entry[1] != u':' || entry[2] != u'\\') continue;
    DISKINFO* pdi = FindVolumeByLetter(WCHAR(towupper(entry[0])));
    // The drive may have failed to log, and its root may have been read already; in both cases
    // nothing is done.
    if (pdi && pdi->psiRoot && pdi->psiRoot->bFilesRead != FILES_READ) qReadDir(pdi, pdi->psiRoot);
  }
  // The last entry may have failed while another disk was logged, so the first logged one is tried
  // before the user is asked.
  if (!gView.pdi && gpdiFirst) SetCurrentDisk(gpdiFirst);
  while (!gView.pdi) {
    PromptLogDisk(1, 0, 0);
    if (gView.pdi) break;
    // Refusing the quit leads back to the disk prompt, because the tree window cannot run without
    // a disk.
    if (ConfirmQuit(1)) return false;
  }
  // Catches the null left by a bare drive as well as a directory that belongs to another disk than
  // the current one.
  if (!gView.psi || gView.psi->pdi != gView.pdi) {
    SetCurrentDir(GoToPath(nullptr, &offset, &bar));
    if (!gView.psi) {
      // The last resort is the root at the top of the window, so callers may use gView.psi without
      // a test after a true result.
      SetCurrentDir(gView.pdi->psiRoot);
      offset = 0;
      bar = gwTreeTopRow;
    }
  }
  // The limit is meant for logging the start entries and is set back to -1 as soon as they are
  // done.
  SetLogLevelLimit(-1);
  gTree.offset = offset;
  gTree.bar = bar;
  return true;
}

// Start-up step 4: the archiver list. A file that is there but unusable is reported before the
// screen opens, and the program goes on with the built-in engine alone; a missing file is silent.
static void loadArchivers() {
  int code = ARCDEF_LOADED;
  // Only a file that was found and could not be used goes on to the message.
  if (LoadArchiverDefinitions(&code) || code == ARCDEF_NOT_FOUND) return;
  const WCHAR* located = qioLocateDataFile(u"ARCHIVER.RO2");
  std::printf("Error [%d] loading ARCHIVER.RO2 : its archivers will be disabled (7-Zip still works)\n", code);
  std::printf("[%s] %s\n", located ? wideToUtf8(located).c_str() : "ARCHIVER.RO2",
              code == ARCDEF_CANNOT_OPEN ? "cannot be opened" : "is damaged or lists no archivers");
  std::printf("Fix or delete it - please see README.TXT\n");
  std::printf("Press [Enter] to continue...\n");
  // Pushes the text out before the wait, since standard output may be buffered.
  std::fflush(stdout);
  conWaitForEnter();
}

void DrawFirstScreen() {
  // The frame is drawn for the window of the screen state. The first window is the tree's: in no
  // window's state the frame would be an enlarged file window's, whose sort indicator would stand
  // alone on the divider's row, beside the logo, while the first log runs.
  uiSetScreenState(SCREEN_TREE);
  DrawScreenFrame(1);
}

// Moves the process to the root of the current disk, for instance "D:\". The result of the change
// is deliberately ignored, so a failure does not stop the start.
void EnterCurrentDiskRoot() {
  if (!gView.pdi) return;
  const WCHAR root[4] = {WCHAR(gView.pdi->cDrive), u':', u'\\', 0};
  // A remote letter has no directory on this system to move to, so only the error code is set.
  if (rdrvIsRemoteLetter(root[0])) SetLastError(ERROR_NOT_SUPPORTED);
  else (void)qioSetCurrentDirectoryW(root);
}

// The order of the steps carries meaning: the first pass names the settings files, the settings
// come before the options that override them, and the options come before conInit, which opens the
// screen they describe. Returns 2 after the usage text, 1 without a terminal, otherwise the code
// of the quit sequence or 0 when the user quits at the disk prompt.
int wmain(int argc, WCHAR* argv[]) {
  // The usage text needs no terminal: it is answered first.
  // "/home" names a folder, not the help.
  if (argc > 1 && (argv[1][0] == u'?' || (argv[1][0] == u'/' && (argv[1][1] == u'?' || argv[1][1] == u'H' ||
                                                                  argv[1][1] == u'h') && !isHostFolder(argv[1])))) {
    PrintUsage();
    return 2;
  }
  std::string why;
  // Comes before all set-up, so a failure can return at once with nothing to undo.
  if (conAttachTerminal(&why) != ERROR_SUCCESS) {
    std::fprintf(stderr, "qdr64: %s\n", why.c_str());
    return 1;
  }
  firstPass(argc, argv);
  std::u16string arguments;
  // Keeps the arguments as one string joined with blanks, exactly as typed; the first one gets no
  // blank in front.
  for (int i = 1; i < argc; ++i) arguments += (i > 1 ? u" " : u"") + std::u16string(argv[i]);
  SetStartArguments(std::move(arguments));

  debugLine("\n1. Initializing environment...");
  InitEnvironment();
  for (int i = 0; i < 5; ++i) {
    // All five slots begin with a directory order equal to their file order. The settings file is
    // read afterwards and may set them apart.
    SetDirSort(i, gaSort[i].file);
    UseDirEntriesSort(i, FALSE);
  }
  debugLine("2. Loading configuration file...");
  ReadIniFile(1);
  TakePrintHeaderDefault();
  debugLine("3. Loading QNOLOG.INI...");
  LoadNoLogList();
  ProbePcre2();
  // "*.*" also tells plainArgument that no filter was given yet, so the first one on the command
  // line replaces it.
  for (WORD slot : {0, 1, 3, 4}) SetFileSpecText(slot, u"*.*");
  // Taken after the settings and before the command line, which may change the method just for the
  // start. It is put back once the start entries are logged.
  WORD configuredMethod = gwLogMethod;
  // Printed without a line end so that more can follow on the line; the text of step 5 therefore
  // starts with one.
  if (gConsoleOptions.fDebug) std::printf("4. Loading ARCHIVER.RO2");
  loadArchivers();
  ReadComSpec();
  WCHAR defaultDrive = defaultDriveLetter();
  debugLine("\n5. Setting QTMP...");
  (void)CreateSessionTempDir();
  debugLine("6. Loading QDR.HST...");
  histLoadFile(1);
  debugLine("7. Locating QDR.QAM...");
  ChooseMenuFile(nullptr);
  debugLine("8. Parsing command line...");
  // Has to follow histLoadFile, because /QF takes its filter from the history list.
  ParseCommandLine(argc, argv);
  if (gStart.reported) {
    // The screen about to open would hide the lines about the command line.
    std::printf("Press [Enter] to continue...");
    // The prompt has no line end, so it could stay in the buffer while the program already waits
    // for the key.
    std::fflush(stdout);
    conWaitForEnter();
    std::printf("\n");
  }
  debugLine("9. Loading QCOLORS.INI...");
  // Follows the parse, so that sort options given on the command line are part of what is kept.
  KeepDefaultSortRecs();
  LoadColorFile();
  if (!gConsoleOptions.bTitleFlags) {
    // Reached only when neither the settings nor the options set a title flag. The parts are added
    // behind those already there, so a text given with /T stays in front: T, Q, V, O.
    changeOptions(gConsoleOptions, uiSetConsoleOptions, [](CONSOLEOPTIONS& o) {
      o.bTitleFlags = 0x0F;
      for (char part : {'Q', 'V', 'O'})
        if (o.nTitleParts < int(std::size(o.acTitleParts))) o.acTitleParts[o.nTitleParts++] = part;
    });
  }
  // This is the row value that /MAX stores, so the size lists are positioned for a maximized
  // start.
  if (gnRows == 0xFFFF) StartSizeListsAtEnd();
  debugLine("10. About to configure console...");
  debugLine(gfTerminal ? "11. Windows terminal detected" : "11. Windows terminal NOT detected");
  conInit();
  LayoutFileWindow(-1);
  conSetCursorMode(0);
  kbdOpenInput(1);

  // The first screen.
  if (gStart.treespec) treespecEntry();
  // Drawn before the first log, which may take a while and would otherwise run on an empty screen.
  DrawFirstScreen();
  SetClockRunning(1);
  // The parse only noted /KBR; the recorder starts here, after the temporary folder and the key
  // input exist.
  if (gfKeyLog && gCommandHooks.keyLogRecorder) gCommandHooks.keyLogRecorder(0, 0, 0, nullptr);
  if (gQaapMode.fActive && gCommandHooks.qaapExchange) gCommandHooks.qaapExchange(0, '-', '@', '-', 0, u"");
  // Copied before InitFileSpecSlots sets up the slots, then applied through PromptFilter when it
  // is more than the default "*.*".
  std::u16string filter = gaszSpecText[0];
  InitFileSpecSlots();
  if (!filter.empty() && filter != u"*.*") PromptFilter(filter.c_str(), -1, 0);
  resetPanes();
  KEYCODE firstKey = WindowAction::Refresh;
  if (RestoreSavedVolumes(&firstKey)) {
    // Restored volumes take the place of the start list, so drives and paths named on the command
    // line are not logged.
    gStart.entries.clear();
  } else {
    bool lastDirectory = (gbStartupOptions & 0x1) && gszLastDirectory[0];
    // The directory of the last session replaces all entries, including those of the command line.
    if (lastDirectory) gStart.entries.assign(1, gszLastDirectory);
    if (!LogStartEntries(defaultDrive)) {
      conRestore();
      return 0;
    }
    // The quit was already given during logging, so the sequence runs at once and is not confirmed
    // again.
    if (gfQuitAfterLog) return RunQuitSequence(u'q');  // Q at the log question while logging
    if (lastDirectory) {
      histSetLastDirectory(u"");
      if (gStart.levelLimit) (void)RelogCurrentDir();
    }
    // The method stays as the command line set it only when it was named outright. One lowered by
    // a path, or one belonging to a level limit, gives way to the configured method.
    if (!gStart.logMethodGiven || gStart.levelLimit) SetLogMethod(configuredMethod);
    SetVolumeSavedPath(0, gView.psi->pszFullName);
    // The logo of the first log reaches below the tree window, into the small file window's rows.
    if (gyTreeEnd > 2 && gyTreeEnd <= gyWinLast) {
      // Clears the rows from the end of the tree down to the last window row, then draws the
      // divider anew, since the clearing covers its row.
      conClearBox(gyTreeEnd, 1, gyWinLast, gwTreeWidth, gAttrWindow);
      DrawTreeDivider(1);
    }
    RebuildAndLocate();
    // Stored after RebuildAndLocate, so the volume remembers the place that is really shown.
    SetVolumeTreePlace(0, gTree.offset, gTree.bar);
    conDrawScrollTrack(2, 0, WORD(gyTreeEnd > 1 ? gyTreeEnd - 1 : 2), gAttrFrames);
    gStart.entries.clear();
    SetPaneShown(0, gView.pdi, gaPane[0].psiShown);
  }
  EnterCurrentDiskRoot();
  kbdRequestKeyBarRedraw();
  conBringToFront();

  // Runs until a quit key comes back. The key is passed on, because the quit sequence treats
  // Ctrl+Q and Alt+Q differently from q.
  KEYCODE quit = TreeWindowLoop(firstKey);
  int code = RunQuitSequence(quit);
  // Printed after the sequence has given the console back, so the note stays readable when the
  // program is gone.
  if (gszQuitNote[0]) std::printf("%s", gszQuitNote);
  return code;
}
