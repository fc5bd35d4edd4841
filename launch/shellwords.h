// Command lines for /bin/sh: the host bytes of a line held in UTF-16, one value quoted as a
// literal piece for the sh quoting state it stands in, the tracking of that state along a line
// (and across the lines of one script, for here-documents), the test whether a line needs the
// shell at all, and the split of a plain line into the argument vector sh would build.
//
// A line for sh holds host bytes, held in UTF-16 by lineFromHost and lineToHost (platform/wstr.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"
#include "platform/wstr.h"

// Where the next character of a sh line stands.
enum class ShellState : BYTE {
  Outside,     // unquoted
  Double,      // inside "..."
  Single,      // inside '...'
  Comment,     // after a '#' that began a word, up to the line end
  HereBody,    // the body of a here-document whose delimiter was unquoted
  HereLiteral  // the body of a here-document whose delimiter was quoted
};

// The state of a sh script read so far, character by character. A command substitution starts a
// fresh state of its own, kept apart from the state it opened in: $(...) nests to any depth (quotes
// inside it start anew, even within "..."), backquotes nest one level. The word of a ${...} inside
// "..." is followed too: '"' opens a quote within it and '}' ends it.
class ShellScanner {
 public:
  // Takes one character of the line as written (template text, not a value).
  void put(char16_t c);
  // Takes a value's written piece: it starts or continues a word and, in a here-document body,
  // marks the line as holding a value.
  void putValue(std::u16string_view piece);
  // Ends the current line (a script's next line follows; a here-document stays open).
  void endLine() { put(u'\n'); }

  ShellState state() const { return levels_.back().state; }
  // Whether a backquote is open around the next character (a value inside it is read twice).
  bool inBackquote() const;
  // Whether the next character stands in the word of a ${...} inside "..." (where a quote opens
  // anew and '}' ends the expansion).
  bool inBraceWord() const { return levels_.back().level == Level::Brace; }
  // Whether the next character begins a word (only blanks, operators or opening quotes of the
  // word stand before it).
  bool atWordStart() const { return wordStart_; }
  // A line of a here-document body held a value and then read exactly as its delimiter: the
  // document would have ended early.
  bool valueEndedHereDoc() const { return valueEndedHereDoc_; }

 private:
  void putOutside(char16_t c, ShellState& s);
  void beginLine();

  // The line itself, then each open command substitution, innermost last.
  enum class Level : BYTE { Line, Backquote, Dollar, Brace, BraceQuote };
  struct Nesting {
    Level level = Level::Line;
    ShellState state = ShellState::Outside;
    int parens = 0;  // unquoted '(' not yet closed inside a $(...)
  };
  void open(Level level);
  std::vector<Nesting> levels_{Nesting{}};
  bool dollar_ = false;     // an unquoted or double-quoted '$' stands before the next character
  bool escaped_ = false;    // a backslash stands before the next character
  bool wordStart_ = true;   // no character of the current word yet
  bool quoteOnly_ = true;   // the current word holds only opening quotes so far
  char16_t prev_ = 0;       // the previous character outside quotes ('<' pairs)
  int lessRun_ = 0;         // '<' characters just read outside quotes
  bool readingDelimiter_ = false;
  bool delimiterQuoted_ = false;
  std::u16string delimiter_;                          // the one being read after "<<"
  std::vector<std::pair<std::u16string, bool>> pending_;  // delimiters whose bodies start after this line
  std::u16string line_;        // the body line read so far
  bool lineHasValue_ = false;
  bool valueEndedHereDoc_ = false;
};

// The piece that writes `value` (host bytes) as one literal for the state `scanner` stands in, in
// the same bytes; false when no piece can (a line break in a comment or a here-document body).
// A value that begins a word and starts with '-' gets "./" in front when `relativeName`.
[[nodiscard]] bool QuoteShellValue(std::string_view value, const ShellScanner& scanner, bool relativeName,
                                   std::string& piece);

// Whether sh is needed to run the line: an unquoted operator or glob (| & ; < > ( ) $ ` * ? [ ~,
// a line break, '#' beginning a word), a first word that is a shell keyword (if, for, while,
// until, case, {, !) or a command sh runs itself (cd, exit, export, ...), or a leading NAME=value.
bool LineNeedsShell(std::string_view line);

// Splits a line by sh rules into words: blanks and tabs separate, '...' is literal, "..." takes
// \ before $ ` " \ and a line break, a backslash outside quotes takes the next character. Returns 0,
// or ERROR_INVALID_PARAMETER for a line sh would read differently (an unclosed quote, a
// trailing backslash, or anything LineNeedsShell finds).
[[nodiscard]] DWORD SplitCommandWords(std::string_view line, std::vector<std::string>& words);

// The first word of a line as sh reads it: its value, and where its text begins and ends in the
// line. False for a line without words or whose first word sh would expand (an operator, '$', a
// glob, an open quote).
[[nodiscard]] bool FirstCommandWord(std::string_view line, std::string& word, size_t& begin, size_t& end);

// Whether the text begins with the prefix, ASCII letters compared without case ("START ").
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
