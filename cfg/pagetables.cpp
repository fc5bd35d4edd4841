// The items of the seven option pages.
#include "cfg/pages.h"

namespace {

using S = CfgShow;
using T = CfgStep;

// Builds the constant tables that drive the seven option pages. Small constexpr helpers describe a
// record field and combine it with a letter, row, label, display and step into a CfgItem, so most
// entries fit on one line. Each page has its headings and items, and kPages joins them in page
// order for cfgPage to hand to cfgRunPage. The text lists are indexed by the stored value, so
// their order is part of the file's meaning and cannot be changed for looks. Within a page the
// letters must be unique capitals, since the first match takes the key and digits select pages.
constexpr CfgField byteAt(WORD offset) { return CfgField{offset, 1, 0, 0xFF, nullptr}; }
// With width 2 the whole word is read and written, and the shift and mask are not applied.
constexpr CfgField wordAt(WORD offset) { return CfgField{offset, 2, 0, 0xFF, nullptr}; }
// The mask is applied after the shift, so it is given unshifted: bits 4 and 5 are shift 4 with
// mask 3, not 0x30.
constexpr CfgField bitsAt(WORD offset, BYTE shift, BYTE mask) { return CfgField{offset, 1, shift, mask, nullptr}; }
// The record holds the letter itself, while the pages work with its position in the list. The
// letters must therefore stand in the same order as the item's texts.
constexpr CfgField letterAt(WORD offset, const char* letters) { return CfgField{offset, 1, 0, 0xFF, letters}; }
// This describes offset 0 by default, so it suits only items whose field is not used: cfgItemText
// skips it for strings, and actOn sends Edit items to the value editor.
constexpr CfgField noField() { return CfgField{}; }

// A key press stores exactly 0 or 1, though any nonzero byte is shown as "Yes". The flags link the
// item to other options, as with spell search on page 6.
constexpr CfgItem yesNo(char letter, BYTE row, const char* label, WORD offset, BYTE flags = 0) {
  return CfgItem{letter, row, label, byteAt(offset), S::YesNo, T::Toggle, nullptr, 0, 0, flags};
}
// For bytes whose meaning is the opposite of the label: 0 shows "Yes" and nonzero "No ". The key
// still toggles the stored byte in the ordinary way, so only the display is reversed.
constexpr CfgItem inverted(char letter, BYTE row, const char* label, WORD offset) {
  return CfgItem{letter, row, label, byteAt(offset), S::Inverted, T::Toggle};
}
// A toggle with its own two texts: the text for zero, then the text for nonzero.
constexpr CfgItem twoTexts(char letter, BYTE row, const char* label, CfgField field, const char* const* texts) {
  // The count of 2 is for information here, because a toggle picks its text by zero or nonzero and
  // wraps by itself.
  return CfgItem{letter, row, label, field, S::Texts, T::Toggle, texts, 2};
}
// The number of values is taken from the array itself, so adding a text lengthens the cycle
// without a second number to keep in step. With a step other than Cycle the count still limits
// which values have a text, but that step sets its own wrap.
template <size_t N>
constexpr CfgItem cycle(char letter, BYTE row, const char* label, CfgField field, const char* const (&texts)[N],
                        CfgStep step = T::Cycle, BYTE flags = 0) {
  return CfgItem{letter, row, label, field, S::Texts, step, texts, BYTE(N), 0, flags};
}
// The kind selects the value editor's behaviour and the string index selects which of the seven
// program strings is edited. Nothing in the record changes, which is why the field is left empty.
constexpr CfgItem program(char letter, BYTE row, const char* label, BYTE kind, signed char string) {
  return CfgItem{letter, row, label, noField(), S::String, T::Edit, nullptr, 0, kind, 0, string};
}

// Page 1: support programs, international formats, logging and refreshing.
constexpr const char* kThousands[] = {"1,234,567", "1.234.567", "1'234'567", "1 234 567"};
// The last three formats repeat the order of the first three with a four-digit year, so adding 3
// gives the long form: 1 is mm-dd-yy and 4 is mm-dd-yyyy.
constexpr const char* kDateFormats[] = {"dd-mm-yy  ", "mm-dd-yy  ", "yy-mm-dd  ", "dd-mm-yyyy", "mm-dd-yyyy", "yyyy-mm-dd"};
constexpr const char* kTimeFormats[] = {"23:14   ", "11:14 pm"};
constexpr const char* kLogMethods[] = {"Root only", "Tree only", "Full disk"};
// The texts are in stored order, but the AutoRefresh step goes 0, 2, 1, so the user sees Always,
// After a write, No, and then Always again.
constexpr const char* kAutoRefresh[] = {"Always       ", "No           ", "After a write"};
// Shared by three items on this page, for entering a file window, leaving it and Tab on a split
// screen; a change to the texts affects all three.
constexpr const char* kRefresh[] = {"No     ", "Current", "Branch "};
// Headings need rows of their own. Here 3, 11 and 16 are left free by the items below, and the
// same holds on the other pages.
constexpr CfgHeading kHeadings1[] = {{3, "Support Programs"}, {11, "International"}, {16, "Disk and Directory Logging & Refreshing"}};
// The first seven items edit program strings and the rest edit the record. The numeric format is
// stored as its separator: from ',' the key moves to '.', then to the apostrophe and the blank,
// and back to ','.
constexpr CfgItem kItems1[] = {
    program('A', 4, "Editor:", 0, STR_EDITOR),
    program('B', 5, "Alt-Editor:", 1, STR_ALT_EDITOR),
    program('C', 6, "Viewer:", 2, STR_VIEWER),
    program('D', 7, "Alt-Viewer:", 2, STR_ALT_VIEWER),
    program('E', 8, "LFC Compare:", 3, STR_COMPARE),
    program('F', 9, "Alt-LFC Compare:", 3, STR_ALT_COMPARE),
    program('G', 10, "#QTTools path:", 4, STR_TOOLS),
    cycle('J', 12, "Numeric format", letterAt(0x23, ",.' "), kThousands),
    cycle('K', 13, "Date format", wordAt(0x08), kDateFormats),
    twoTexts('L', 14, "Time format", byteAt(0x0C), kTimeFormats),
    yesNo('M', 15, "Timestamps shown in timestamp timezone", 0x7C),
    cycle('P', 17, "Disk logging method", wordAt(0x06), kLogMethods),
    inverted('Q', 18, "Log files in disk root", 0x0D),
    cycle('R', 19, "Automatically refresh directories", byteAt(0x40), kAutoRefresh, T::AutoRefresh),
    cycle('S', 20, "Refresh directory when file window entered", byteAt(0x107), kRefresh),
    cycle('T', 21, "Refresh directory when file window exited", byteAt(0x10C), kRefresh),
    cycle('U', 22, "Refresh file window on split screen Tab", byteAt(0x66), kRefresh),
    yesNo('V', 23, "Swap Log and Ctrl-Log key assignments", 0x102),
    yesNo('W', 24, "Use F5 to refresh like F3 in FW", 0x7B),
};

// Page 2: display format and windows.
constexpr const char* kKilo[] = {"1024", "1000"};
constexpr const char* kBar[] = {"Scrolling ", "Fixed    "};
// The value behaves like two bits, 1 for system and hidden directories and 2 for junctions, so 3
// hides both.
constexpr const char* kHideDirs[] = {"None", "+SH ", "+J  ", "+SHJ"};
constexpr const char* kSizing[] = {"Proportional", "DW fixed    ", "SFW Fixed   "};
// These are stepped by CountDown, so from "Long name" (0) the key goes to "Name" (3), then to 2
// and 1, adding columns each time until it returns to 0.
constexpr const char* kFileDisplay[] = {"Long name             ", "Name, Size, Attr, Date", "Name, Size, Attr      ",
                                        "Name                  "};
constexpr const char* kNoMatchAccess[] = {"No", "Remain", "Enter and Remain"};
// The values match those of the no-match list above, which lets the EmptyAccess step use that
// option as its upper bound. With "Remain" chosen there, "Enter and Remain" cannot be reached
// here.
constexpr const char* kEmptyAccess[] = {"No (dependent on above)", "Remain", "Enter and Remain"};
constexpr CfgHeading kHeadings2[] = {{3, "Display Format"}, {9, "Directory Window Format and Control"},
                                     {15, "File Window Format and Control"}, {21, "Execute Window Format"}};
// The two sizes and the scroll bar are written out in full because no helper covers them. The
// sizes go to the value editor, and their special values are turned into text by sizeText. The
// scroll bar has no text list, as the stored byte is itself the character shown. The no-match item
// carries CFG_CLEARS_EMPTY, so setting it back to "No" also resets the empty-window item below it.
constexpr CfgItem kItems2[] = {
    CfgItem{'A', 4, "Number of characters wide", wordAt(0x100), S::Columns, T::Edit, nullptr, 0, 6},
    CfgItem{'B', 5, "Number of rows high", wordAt(0x04), S::Rows, T::Edit, nullptr, 0, 7},
    CfgItem{'C', 6, "Scroll bars", byteAt(0x0A), S::ScrollChar, T::ScrollChar},
    yesNo('D', 7, "Disable file colorization in QCOLORS.INI", 0xFE),
    twoTexts('E', 8, "Kilobytes displayed as multiples of", byteAt(0x106), kKilo),
    yesNo('H', 10, "Condensed tree width", 0x35),
    twoTexts('I', 11, "Highlight bar", byteAt(0x14), kBar),
    cycle('J', 12, "Hide System/Hidden dirs and/or junctions", byteAt(0x19), kHideDirs),
    yesNo('K', 13, "Treespec TAB navigates immediately", 0x69),
    cycle('L', 14, "Window sizing", byteAt(0x47), kSizing),
    cycle('N', 16, "Initial file display mode", wordAt(0x110), kFileDisplay, T::CountDown),
    yesNo('O', 17, "Display lines between file columns", 0x13),
    yesNo('P', 18, "File window paging like directory window", 0xFB),
    cycle('Q', 19, "Access to file windows with no matches", byteAt(0x105), kNoMatchAccess, T::Cycle, CFG_CLEARS_EMPTY),
    cycle('R', 20, "Access to empty file windows", byteAt(0x3A), kEmptyAccess, T::EmptyAccess),
    yesNo('U', 22, "Brief eXecute command headings", 0x18),
};

// Page 3: sorting, window restoration, Enter in specific windows.
constexpr const char* kSortMethods[] = {"Name     ", "Extension", "Date     ", "Size     ", "Unsorted ", "Name     ", "Name     ",
                                        "Length   ", "Time     ", "nuMber   ", "Value    ", "Alpha    ", "Full     "};
// Zero is ascending. The field is a 16-bit word, so toggling it writes both bytes.
constexpr const char* kSortOrder[] = {"Ascending ", "Descending"};
constexpr const char* kCharSet[] = {"OEM ", "ANSI"};
constexpr const char* kTreeSort[] = {"Name  ", "nuMber"};
constexpr const char* kSplitSort[] = {"Same     ", "Different"};
constexpr CfgHeading kHeadings3[] = {{3, "File and Tree Sorting"}, {10, "File and Directory Window Restoration"},
                                     {16, "Enter Key Assignments in Specific Windows"}};
// The sort method list needs an entry for 5 and 6 although the key steps from 4 to 7: a file may
// hold those values, and the texts after them must keep their positions. From "Unsorted" the key
// therefore goes to "Length", and from "Full" back to "Name".
constexpr CfgItem kItems3[] = {
    cycle('A', 4, "Initial Sort method", wordAt(0x112), kSortMethods, T::SortMethod),
    twoTexts('B', 5, "Initial Sort order", wordAt(0x114), kSortOrder),
    twoTexts('C', 6, "Initial Sort character set", byteAt(0x10A), kCharSet),
    twoTexts('D', 7, "Initial Tree Sort method", byteAt(0x78), kTreeSort),
    yesNo('E', 8, "Skip Alt-Copy/Move sorting by path", 0x17),
    twoTexts('F', 9, "Split Screen Sort mode", byteAt(0x67), kSplitSort),
    yesNo('H', 11, "Maintain file position in each directory ", 0x38),
    yesNo('I', 12, "Maintain last file view for each drive", 0x39),
    yesNo('J', 13, "Restore file position after Alt-Sort", 0x41),
    yesNo('K', 14, "Restore file position after Ctrl-function", 0x37),
    yesNo('L', 15, "Restore file position after F3 refresh", 0x103),
    inverted('P', 17, "Directory - Bypasses Small File Window", 0x116),
    yesNo('Q', 18, "File - Invokes view", 0x0E),
    yesNo('R', 19, "eXecute - Closes window after executing", 0xF9),
    yesNo('S', 20, "F9 Menu - Closes menu after executing", 0xF8),
};

// Page 4: confirmations, filters, tagging, the input line.
constexpr const char* kPrune[] = {"PRUNE         ", "Directory name", "Y             "};
constexpr const char* kProtection[] = {"None                ", "Confirm             ", "Attributes          ",
                                       "Confirm & Attributes"};
// Zero means that a trailing question mark also matches a missing character, nonzero that it needs
// exactly one.
constexpr const char* kTrailingQuestion[] = {"Or less", "Exactly"};
constexpr const char* kTabCase[] = {"Name & extension", "Name only       "};
constexpr CfgHeading kHeadings4[] = {{3, "Confirmation and Prompts"}, {9, "Filter and Rename Definitions"},
                                     {14, "Tagging Operations"}, {19, "Input Line Options"}};
// The protection item's value combines two choices: 1 is confirming, 2 is attributes and 3 is
// both. The prompt for an empty target is stored the opposite way round from its label, so a zero
// byte shows "Yes".
constexpr CfgItem kItems4[] = {
    yesNo('A', 4, "Quit confirmation", 0x11),
    cycle('B', 5, "Prune confirmation", byteAt(0x15), kPrune),
    inverted('C', 6, "Ctrl/Alt-Copy/Move prompt for empty target", 0x42),
    yesNo('D', 7, "Ctrl/Alt-Copy/Move prompt on completion", 0x48),
    cycle('E', 8, "Rename/New Date protection", byteAt(0x1C), kProtection),
    yesNo('H', 10, "Treat leading \".\" as \"*.\"", 0x12),
    yesNo('I', 11, "Treat trailing \"*\" & no \".\" as \"*.*\"", 0x1E),
    yesNo('J', 12, "\"<\" & \">\" include specified date/size", 0x16),
    twoTexts('K', 13, "Trailing ? in Filter matches one character", byteAt(0x79), kTrailingQuestion),
    yesNo('N', 15, "Invert current file tag with space key", 0x0F),
    yesNo('O', 16, "Partial untag only successful operations", 0xFA),
    yesNo('P', 17, "File window Ctrl/Alt-Up/Down to tag/untag", 0xFD),
    yesNo('Q', 18, "Right mouse click to tag/untag", 0x7A),
    yesNo('T', 20, "Highlight the default input values", 0x1D),
    twoTexts('U', 21, "Rename function - Tab case mode", byteAt(0x33), kTabCase),
    yesNo('V', 22, "Enable F2 and F11 on non-destination input", 0x10B),
};

// Page 5: viewer, editor, history, Alt-Copy.
constexpr const char* kSkip[] = {"Page", "Hit "};
// The third value goes beyond a plain yes or no, so this option cycles through three values
// although its first two texts look like a toggle.
constexpr const char* kDetection[] = {"No              ", "Yes             ", "No, all Charsets"};
constexpr const char* kPathModes[] = {"Full    ", "Current ", "Relative"};
constexpr CfgHeading kHeadings5[] = {{3, "Viewer"}, {11, "Editor"}, {14, "History and Directory Bookmarks"},
                                     {20, "Alt-Copy, Move and Mirror"}};
// Archive output is a set of three bits stepped as a number. The count of 8 makes the key run
// through every combination, from "None" to "View" (1), "Alt-View" (2), "View, Alt-View" (3) and
// so on up to 7, then back to 0; its text is composed by archiveText, so no list is given. The hit
// offset and the syntax limit are typed in, and actOn converts the entered text for them.
constexpr CfgItem kItems5[] = {
    twoTexts('A', 4, "Search skip movement", byteAt(0x36), kSkip),
    cycle('B', 5, "Disable display mode detection", byteAt(0x34), kDetection),
    yesNo('C', 6, "Ctrl-View starts viewing at current file", 0xF7),
    CfgItem{'D', 7, "Display archive list output for", byteAt(0x104), S::ArchiveOutput, T::Cycle, nullptr, 8},
    yesNo('E', 8, "EBCDIC Charset mode enabled", 0x68),
    CfgItem{'F', 9, "Search Hit offset", byteAt(0x44), S::Percent, T::Edit, nullptr, 0, 5},
    CfgItem{'G', 10, "File limit for syntax highlighting", wordAt(0x7E), S::Megabytes, T::Edit, nullptr, 0, 8},
    yesNo('H', 12, "Show Edit command prompt", 0x43),
    yesNo('I', 13, "Prevent Edit command on read-only files", 0x1F),
    yesNo('N', 15, "History lists wrap", 0x2D),
    yesNo('O', 16, "Directory bookmarks wrap", 0xFF),
    yesNo('P', 17, "Leading '@' omits batch/execute/arc history", 0x1A),
    yesNo('Q', 18, "History saves one character entries", 0x2E),
    yesNo('R', 19, "History lists allow Ctrl-C/V/X bookmarking", 0x73),
    cycle('X', 21, "Default path mode", byteAt(0x10D), kPathModes),
    yesNo('Y', 22, "Alt-Copy Relative after Alt-Compare", 0x10E),
};

// Page 6: attributes, spell search, printing, Recycle Bin, errors.
constexpr const char* kOverride[] = {"No  ", "+R  ", "+SH ", "+RSH"};
// The field has two bits but only three values are offered, so the key goes from "+R" (2) back to
// "=R" (0) and does not produce 3.
constexpr const char* kRMode[] = {"=R", "-R", "+R"};
// Although four bits are set aside for this mode, the list has three texts, so the key keeps the
// value between 0 and 2.
constexpr const char* kAMode[] = {"=A", "-A", "+A"};
// A stored 3 has no text here and is turned into 0 by cfgNormalisePage6.
constexpr const char* kEMode[] = {"=E Keep encryption", "-E Copy decrypted ", "?E Ask            "};
constexpr const char* kHeaders[] = {"Off", "On "};
// 1 is deleting and 2 is pruning, so 3 stands for both.
constexpr const char* kRecycle[] = {"None          ", "Delete        ", "Prune         ", "Delete & Prune"};
// The record holds the position in this list, not a time: 3 means 10 seconds. Zero also hides the
// two error responses that depend on a time-out.
constexpr const char* kTimeouts[] = {"None", "1s  ", "3s  ", "10s ", "30s ", "1m  ", "3m  ", "10m ", "30m "};
// The order follows the letters "CRNS" given with the item, so a stored 'N' shows "Next".
constexpr const char* kErrorAnswers[] = {"Cancel", "Retry ", "Next  ", "Skip  "};
// The order follows "CRKL". This list differs from the one above in its last two answers, so the
// two items cannot share texts or letters.
constexpr const char* kSearchAnswers[] = {"Cancel   ", "Retry    ", "Keep tags", "Lose tags"};
constexpr CfgHeading kHeadings6[] = {{3, "Attributes"}, {9, "Active Mode Spell Searching"}, {14, "Printing"},
                                     {16, "Recycle Bin"}, {18, "Error Handling"}};
// Three copy modes share the byte at 0xFC: archive in bits 0 to 3, read-only in 4 and 5,
// encryption in 6 and 7. The masks do not overlap, so changing one keeps the others; 0x61 reads as
// "-A", "+R" and "-E". The new-date item stores 0 or 2 and shows them as "Yes" and "No ". Turning
// spell search off clears the reassignments below it, whose keys do nothing until it is on again.
constexpr CfgItem kItems6[] = {
    cycle('A', 4, "Override attributes (F2 Default)", byteAt(0x1B), kOverride),
    CfgItem{'B', 5, "Rename/New-Date set +A attribute", byteAt(0x2B), S::Inverted, T::ZeroTwo},
    cycle('C', 6, "Copy/Move/Mirror \"R\" attribute (F5 default)", bitsAt(0xFC, 4, 0x3), kRMode),
    cycle('D', 7, "Copy/Move/Mirror \"A\" attribute (F6 default)", bitsAt(0xFC, 0, 0xF), kAMode),
    cycle('E', 8, "Copy/Move/Mirror encrypted files (F7 default)", bitsAt(0xFC, 6, 0x3), kEMode),
    yesNo('H', 10, "File/directory name spell search", 0x3B, CFG_CLEARS_SPELL),
    yesNo('I', 11, "Reassign + - = and * for spell searching", 0x3C, CFG_NEEDS_SPELL),
    yesNo('J', 12, "Reassign < > and ? for spell searching", 0x3D, CFG_NEEDS_SPELL),
    yesNo('K', 13, "Reassign [ and ] for spell searching", 0x3E, CFG_NEEDS_SPELL),
    twoTexts('P', 15, "Headers printed by default", byteAt(0x0B), kHeaders),
    cycle('R', 17, "Use Recycle Bin by default for", byteAt(0x10), kRecycle),
    cycle('T', 19, "Auto timeout for tagged-file errors", byteAt(0x74), kTimeouts),
    cycle('U', 20, "Default error dialog response", letterAt(0x75, "CRNS"), kErrorAnswers, T::Cycle, CFG_NEEDS_TIMEOUT),
    cycle('V', 21, "Ctrl-Search error dialog response", letterAt(0x76, "CRKL"), kSearchAnswers, T::Cycle,
          CFG_NEEDS_TIMEOUT),
    yesNo('W', 22, "Error log/summary dialog", 0x45),
    yesNo('X', 23, "Log Retry attempts", 0x46),
};

// Page 7: file compare defaults and the split screen.
constexpr const char* kRemembered[] = {"Compare", "Alt-Compare", "Both (Separate)", "Both (Same)", "None"};
// Zero ignores identical files, while the other values name what must agree for files to count as
// identical.
constexpr const char* kIdentical[] = {"No", "Date & Size", "Date", "Size", "Name"};
constexpr const char* kCmpSize[] = {"No     ", "Differ ", "Smaller", "Larger "};
constexpr const char* kBinary[] = {"No    ", "Same  ", "Differ"};
// Zero shows no statistics panel, and the other two choose between the current side and both
// sides.
constexpr const char* kSplitStats[] = {"None   ", "Current", "Both   "};
constexpr CfgHeading kHeadings7[] = {{3, "File Comparing"}, {7, "Compare & Alt-Compare Default Settings"},
                                     {15, "Split Screen Format and Control"}};
// The compare defaults are separate fields, so changing one leaves the rest alone. Case
// sensitivity is stored inverted: a zero byte shows "Yes".
constexpr CfgItem kItems7[] = {
    yesNo('A', 4, "Ignore 2 second timestamp difference", 0x109),
    yesNo('B', 5, "Ignore 1 hour timestamp difference", 0x108),
    cycle('C', 6, "Compare & Alt-Compare remembered settings", byteAt(0x71), kRemembered),
    cycle('G', 8, "Identical", byteAt(0x6B), kIdentical),
    yesNo('H', 9, "Unique", 0x6C),
    yesNo('I', 10, "Newer", 0x6D),
    yesNo('J', 11, "Older", 0x6E),
    cycle('K', 12, "Size", byteAt(0x77), kCmpSize),
    cycle('L', 13, "Binary", byteAt(0x6F), kBinary),
    inverted('M', 14, "Case sensitive", 0x70),
    cycle('P', 16, "Initial Statistics Panels in Split Screen", byteAt(0x72), kSplitStats),
    yesNo('Q', 17, "Swap Tab & Ctrl-Tab key assignments", 0x6A),
};

// Both counts come from the array types, so they cannot drift from the tables. The page keeps
// pointers instead of copies, which works because the arrays exist for the whole run.
template <size_t H, size_t I>
constexpr CfgPage page(const CfgHeading (&headings)[H], const CfgItem (&items)[I]) {
  return CfgPage{headings, int(H), items, int(I)};
}
// The position is the page number less one, so the order here is what the number keys and
// PgUp/PgDn follow. Every entry needs at least one item, because cfgRunPage places the bar on the
// first item before it reads a key and takes remainders by the item count. It also copies the
// letters into arrays for 32 items, which limits how far a table may grow.
constexpr CfgPage kPages[CFG_PAGE_COUNT] = {page(kHeadings1, kItems1), page(kHeadings2, kItems2),
                                            page(kHeadings3, kItems3), page(kHeadings4, kItems4),
                                            page(kHeadings5, kItems5), page(kHeadings6, kItems6),
                                            page(kHeadings7, kItems7)};

}  // namespace

// Pages are numbered from 1 and the number is not checked, so callers must keep it between 1 and
// 7. cfgPageLoop does this by accepting only those digits and stopping at both ends.
const CfgPage& cfgPage(int page) { return kPages[page - 1]; }
