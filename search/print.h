// Printing: the tree, the path names of all directories or a catalogue of the tagged files from
// the tree window, the cursor file or the tagged files from a file window, each after the
// "PRINT:" options line, with page headers and form feeds, to one target chosen by name:
//
//   "Windows Drivers"  a destination chosen from the print system's list; the print system lays
//                      the text out (a page printer: form feeds between pages)
//   "CLIP:"            the clipboard (the text is collected in a temporary file first)
//   a destination      by its name or its device URI: a raw job
//   "LPTn", "PRN"      a raw job to the n-th or the default destination, written like a file
//   anything else      a file (a name without ':' and not starting with '.' lies in the current
//                      directory)
//
// Text goes out in the ANSI page (UTF-8): the lines the program makes (tree lines with their box
// characters, headers, catalogues) and the lines of a printed file as the file holds them.
//
// A target holding '%' is expanded by the launching layer's %-parameter expansion (values in drive
// form, unquoted); an expansion longer than the target's field is refused with 206, never cut.
//
// Everything runs on the main thread.
#pragma once

#include <cstdio>

#include "platform/wintypes.h"
#include "ui/cmdresult.h"
#include "ui/keycodes.h"

constexpr int PRINT_TARGET_CHARS = 255;

// Remembered for the run: the targets, lines per page (0: no form feeds) and the ASA flags of
// the three kinds of print, and the page headers of file prints. Wrap and margin are
// gHistToggles.bPrintWrap and gHistToggles.fPrintMargin (ui/history.h).
extern WCHAR gszListPrintTarget[PRINT_TARGET_CHARS + 1];
extern WCHAR gszFilePrintTarget[PRINT_TARGET_CHARS + 1];
extern WCHAR gszTaggedPrintTarget[PRINT_TARGET_CHARS + 1];
extern WORD gwListLinesPerPage, gwFileLinesPerPage, gwTaggedLinesPerPage;
extern BYTE gfFilePrintAsa, gfTaggedPrintAsa;
extern int gfPrintHeaders;

// The open target.
struct PRINTTARGET {
  int fClipboard;    // collecting text for the clipboard in pFile
  int fPagePrinter;  // a job the print system lays out
  int fDevice;       // LPTn or PRN: a raw job written like a file
  HANDLE hPrinter;   // page printer, raw printer or device; null when none
  FILE* pFile;       // the clipboard's temporary file or a file
};
// The path of the clipboard's temporary file, the device or the file.
extern WCHAR gszPrintTargetPath[PATH_BUFFER_CHARS];

// Print kinds of the options line.
constexpr int PRINT_FILE = 0;
constexpr int PRINT_TAGGED = 1;
constexpr int PRINT_CATALOG = 2;
constexpr int PRINT_PATHS = 3;
constexpr int PRINT_TREE = 4;

// ---- Targets ----
// 1 for "Windows Drivers", "CLIP:" (any case) or a destination named by its name or its device
// URI (the full name is written back); else 0.
[[nodiscard]] int ResolvePrinterName(WCHAR* target);
// The n-th destination (connections first), empty when there is none; one static buffer.
const WCHAR* PrinterNameByIndex(int n);
int CountPrinters();
// 1 open, 0 failed (chooser cancelled, destination not openable), -1 cancelled at a prompt or
// the file could not be opened. target (PRINT_TARGET_CHARS + 1) may be completed to a path.
// With a source, a file target that is the source itself (by identity, after links) is refused
// with "Cannot print to same file" (-1) before anything is opened.
[[nodiscard]] int OpenPrintTarget(WCHAR* target, PRINTTARGET* out, const WCHAR* docName, const WCHAR* source = nullptr);
// Whether two paths name one file (device and inode, links followed).
bool SamePrintFile(const WCHAR* a, const WCHAR* b);
// The printed lines (wrapped pieces count each), 0 for a form feed, 0xFFFF on a write failure.
// The line is UTF-8 and may end with a newline.
[[nodiscard]] int PrintLine(PRINTTARGET* target, const char* line, int wrap, int margin, int lineNumber);
// 1, or 0 when the print system refused the job or a write failed at the end.
[[nodiscard]] int ClosePrintTarget(PRINTTARGET* target, int formFeed);

// The option file's "headers printed by default" becomes the run's header choice; called each
// time the option file has been read (at start-up and after the configuration program).
void TakePrintHeaderDefault();

// ---- Commands ----
// How a print of the tree window ended, and whether its text went to a file, a device or the
// clipboard (a file made in the current directory joins the tree).
struct [[nodiscard]] PrintOutcome {
  CmdResult result;
  bool toFile = false;
  constexpr bool operator==(const PrintOutcome&) const = default;
};
// The PRINT menu: cancelled by Esc, else the outcome of the print chosen.
[[nodiscard]] PrintOutcome PrintMenu();
// Kind 2, 3 or 4: done once the text went out (to a file only after the question about an
// existing one); cancelled by Esc at the options line, a cancelled chooser, a question answered
// Esc, or a target that gave no destination or file (told there); failed with the error of a
// target that cannot be expanded, ERROR_WRITE_FAULT for a destination that cannot be opened or a
// write that failed (each told).
[[nodiscard]] PrintOutcome PrintCommand(int kind);
// The cursor file: done once printed; cancelled by Esc or an empty target at the options line, a
// target that is the file itself, a cancelled chooser or a question answered Esc, or a write
// failure (told by the print); skipped without a cursor entry; failed with the error reported and
// answered other than Retry.
[[nodiscard]] CmdResult PrintFile(LONG listIndex);
// The tagged files, the cursor walking along: done when at least one file was printed; cancelled
// at the options line, by Esc during the run or by Cancel at an error, with none printed, or when
// the clipboard's text could not be written (told); failed
// with the last error passed over when none was printed; skipped when no tagged file was there.
[[nodiscard]] CmdResult PrintTaggedFiles(WORD* cursorRow, WORD* cursorColumn);
// 13 (Enter: the values stored) or 27 (Esc: nothing changed).
[[nodiscard]]
int PrintOptionsPrompt(int kind, const WCHAR* title, WORD* linesPerPage, BYTE* wrap, BYTE* margin, WCHAR* target,
                       BYTE* asa);
KEYCODE PromptPrintTarget(WCHAR* target);
// 5, or -1 on a write error.
[[nodiscard]] int PrintPageHeader(PRINTTARGET* target, int page, int* lineCount, LONG files, QWORD bytes, LONG tagged,
                    QWORD taggedBytes);
// Mode 0 a single file, 1 a file of a tagged run, 2 open the run's clipboard target, 3 close it.
// 0, a Windows error code, or ERROR_CANCELLED (after a failed write, told).
[[nodiscard]]
int PrintFileContent(LONG listIndex, const WCHAR* target, int headers, WORD linesPerPage, BYTE wrap, BYTE margin,
                     BYTE asa, int mode);
