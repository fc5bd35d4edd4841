// sh quoting, state tracking and word splitting.
#include "launch/shellwords.h"

#include <algorithm>
#include <cctype>

#include "platform/winerror.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Characters that end a word outside quotes (besides blanks).
bool isOperator(char16_t c) {
  return c == u';' || c == u'&' || c == u'|' || c == u'(' || c == u')' || c == u'<' || c == u'>' || c == u'\n';
}

// Characters a word can hold unquoted without the shell giving them a meaning. '=' and '~' are
// left out because sh may read them as an assignment or a home folder, so a value holding one gets
// quoted.
bool isBareSafe(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
         c == '/' || c == ':' || c == ',' || c == '+' || c == '@' || c == '%' || c == '-';
}

// Nothing can be escaped inside single quotes, so a quote in the value closes the string, stands
// escaped and reopens it: it's becomes 'it'\''s'.
void appendSingleQuoted(std::string_view value, std::string& out) {
  out += '\'';
  for (char c : value) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
}

}  // namespace

// ---- The scanner ----

bool ShellScanner::inBackquote() const {
  // Looks at every level, not just the innermost: text in a $(...) within backquotes still goes
  // through the backquote's own unescaping.
  return std::any_of(levels_.begin(), levels_.end(), [](const Nesting& n) { return n.level == Level::Backquote; });
}

// Opens a command substitution: its text is a fresh command line, read from its first word.
void ShellScanner::open(Level level) {
  // The push can reallocate levels_, so references into it that a caller holds are dead
  // afterwards. The new level starts Outside with no open parentheses; callers that need Double
  // set it through levels_.back().
  levels_.push_back(Nesting{level, ShellState::Outside, 0});
  wordStart_ = quoteOnly_ = true;
}

void ShellScanner::beginLine() {
  line_.clear();
  lineHasValue_ = false;
}

void ShellScanner::putOutside(char16_t c, ShellState& s) {
  // After "<<" characters build the delimiter instead of being read as syntax. Any quote or
  // backslash in it is dropped but remembered: <<'EOF' stores EOF as quoted, and its body is then
  // taken literally.
  if (readingDelimiter_) {
    bool ends = c == u' ' || c == u'\t' || isOperator(c);
    if (!ends) {
      if (c == u'\'' || c == u'"' || c == u'\\') {
        delimiterQuoted_ = true;
      } else if (c == u'-' && delimiter_.empty() && prev_ == u'<') {
        // "<<-": tabs before the delimiter line are allowed; the delimiter follows
      } else {
        delimiter_ += c;
      }
      prev_ = c;
      return;
    }
    if (!delimiter_.empty()) {
      // The character that ended the delimiter is still unread, so control falls through to the
      // switch below.
      pending_.push_back({delimiter_, delimiterQuoted_});
      readingDelimiter_ = false;
      delimiter_.clear();
    } else if (c == u' ' || c == u'\t') {
      prev_ = c;
      return;  // blanks between "<<" and the delimiter
    } else {
      readingDelimiter_ = false;
    }
  }
  switch (c) {
    case u'\\':
      escaped_ = true;
      wordStart_ = false;
      break;
    case u'\'':
      s = ShellState::Single;
      // wordStart_ stays set after an opening quote, so a value placed right behind it still
      // counts as beginning the word; only quoteOnly_ falls.
      quoteOnly_ = false;
      break;
    case u'"':
      s = ShellState::Double;
      quoteOnly_ = false;
      break;
    case u'`':
      open(Level::Backquote);  // `s` is not used past this point: the push may move it
      break;
    case u'#':
      // '#' opens a comment only where a word begins with nothing before it. In ""#x the empty
      // quotes have cleared quoteOnly_, so the '#' belongs to the word.
      if (wordStart_ && quoteOnly_) {
        s = ShellState::Comment;
        break;
      }
      wordStart_ = quoteOnly_ = false;
      break;
    case u' ':
    case u'\t':
      wordStart_ = quoteOnly_ = true;
      break;
    default:
      if (isOperator(c)) {
        wordStart_ = quoteOnly_ = true;
        if (c == u'<') {
          // Returning early for '<' keeps the run counter alive; other characters that reach the
          // end of this method reset it. "<<" therefore starts a document, while "< <" does not.
          ++lessRun_;
          if (lessRun_ == 2) {
            readingDelimiter_ = true;
            delimiterQuoted_ = false;
            delimiter_.clear();
          } else if (lessRun_ == 3) {
            readingDelimiter_ = false;  // "<<<" is a here-string, not a document
          }
          prev_ = c;
          return;
        }
      } else {
        wordStart_ = quoteOnly_ = false;
      }
  }
  lessRun_ = 0;
  prev_ = c;
}

// Reads one character of the script's own text and moves the state on. The order of the tests
// matters: here-document bodies and escaped characters come first, since most syntax means nothing
// there, and the per-state switch comes last.
void ShellScanner::put(char16_t c) {
  // True only when the character just before was an active '$'. The flag is lowered for each
  // character and raised again below, so "$(" and "${" count only when adjacent.
  bool dollar = dollar_;
  dollar_ = false;
  Nesting& top = levels_.back();
  ShellState& s = top.state;
  if (s == ShellState::HereBody || s == ShellState::HereLiteral) {
    // Body text is gathered in line_ for the delimiter test at the line's end. With a quoted
    // delimiter (HereLiteral) neither backslash nor "$(" has any effect.
    if (c != u'\n') {
      line_ += c;
      if (escaped_) {
        escaped_ = false;
      } else if (s == ShellState::HereBody) {
        if (c == u'\\') escaped_ = true;
        if (c == u'$') dollar_ = true;
        if (c == u'(' && dollar) open(Level::Dollar);  // a command inside the body
      }
      return;
    }
    escaped_ = false;
    std::u16string_view text = line_;
    while (!text.empty() && text.front() == u'\t') text.remove_prefix(1);
    // front() needs an entry; a here-document state is entered only while pending_ is not empty.
    if (text == pending_.front().first) {
      // An inserted value took part in forming the delimiter line, so data rather than the script
      // ended the document; the flag records that.
      if (lineHasValue_) valueEndedHereDoc_ = true;
      pending_.erase(pending_.begin());
      // Several documents on one line are read in order: after <<A <<B, the line ending A's body
      // starts B's.
      s = pending_.empty() ? ShellState::Outside
                           : (pending_.front().second ? ShellState::HereLiteral : ShellState::HereBody);
    }
    beginLine();
    return;
  }
  if (escaped_) {
    escaped_ = false;
    if (c != u'\n') {
      if (s == ShellState::Outside) wordStart_ = quoteOnly_ = false;
      return;
    }
    return;  // a line continuation
  }
  if (c == u'\n' && (s == ShellState::Outside || s == ShellState::Comment)) {
    // putOutside never sees this line break, so a delimiter that runs up to the end of the line is
    // queued here.
    if (readingDelimiter_ && !delimiter_.empty()) pending_.push_back({delimiter_, delimiterQuoted_});
    readingDelimiter_ = false;
    delimiter_.clear();
    lessRun_ = 0;
    wordStart_ = quoteOnly_ = true;
    s = ShellState::Outside;
    // A $(...) opened in a here-document body goes on over the line break.
    bool inBody = levels_.size() > 1 && levels_[levels_.size() - 2].state == ShellState::HereBody;
    if (!inBackquote() && !inBody && !pending_.empty()) {
      s = pending_.front().second ? ShellState::HereLiteral : ShellState::HereBody;
      beginLine();
    }
    return;
  }
  // A backquote ends where an unescaped backquote stands, whatever the state inside it (and any
  // $(...) opened within it).
  if (c == u'`' && s != ShellState::Single && s != ShellState::Comment && inBackquote()) {
    while (levels_.back().level != Level::Backquote) levels_.pop_back();
    // `top` and `s` refer to a removed level from here on, hence the immediate return. What
    // follows the substitution continues the same word.
    levels_.pop_back();
    wordStart_ = quoteOnly_ = false;
    return;
  }
  if (c == u'(' && dollar && (s == ShellState::Outside || s == ShellState::Double)) {
    open(Level::Dollar);
    return;
  }
  if (s == ShellState::Double) {
    // A "${" is tracked only inside double quotes, where a '"' in its word opens a nested string
    // instead of ending the outer one. Brace and BraceQuote keep the two apart.
    if (c == u'{' && dollar) {
      open(Level::Brace);
      levels_.back().state = ShellState::Double;
      return;
    }
    if (top.level == Level::Brace && c == u'}') {
      levels_.pop_back();
      return;
    }
    if (top.level == Level::Brace && c == u'"') {
      open(Level::BraceQuote);
      levels_.back().state = ShellState::Double;
      return;
    }
    if (top.level == Level::BraceQuote && c == u'"') {
      levels_.pop_back();
      return;
    }
  }
  // Plain parentheses inside $(...) are counted so that only the matching one closes it. In
  // $((1+2)) the second '(' makes the count 1, the first ')' brings it back to 0 and the last ')'
  // pops the level.
  if (top.level == Level::Dollar && s == ShellState::Outside && (c == u'(' || c == u')')) {
    if (c == u'(') {
      ++top.parens;
    } else if (top.parens > 0) {
      --top.parens;
    } else {
      levels_.pop_back();  // the substitution ends; the state it opened in goes on
      wordStart_ = quoteOnly_ = false;
      return;
    }
  }
  if (c == u'$' && (s == ShellState::Outside || s == ShellState::Double)) dollar_ = true;
  switch (s) {
    case ShellState::Outside:
      putOutside(c, s);
      break;
    case ShellState::Single:
      if (c == u'\'') s = ShellState::Outside;
      break;
    case ShellState::Double:
      if (c == u'"') {
        s = ShellState::Outside;
      } else if (c == u'\\') {
        escaped_ = true;
      } else if (c == u'`') {
        open(Level::Backquote);
      } else {
        wordStart_ = quoteOnly_ = false;
      }
      break;
    case ShellState::Comment:
    case ShellState::HereBody:
    case ShellState::HereLiteral:
      break;
  }
}

// Records an inserted value without reading it as syntax, since its quoting already makes it plain
// text. In a here-document it joins the current line, where it can complete a delimiter; an empty
// value leaves the word start as it was.
void ShellScanner::putValue(std::u16string_view piece) {
  dollar_ = false;
  ShellState s = state();
  if (s == ShellState::HereBody || s == ShellState::HereLiteral) {
    line_ += piece;
    lineHasValue_ = true;
    return;
  }
  if (s == ShellState::Comment) return;
  if (!piece.empty()) wordStart_ = quoteOnly_ = false;
}

bool QuoteShellValue(std::string_view value, const ShellScanner& scanner, bool relativeName, std::string& piece) {
  piece.clear();
  ShellState s = scanner.state();
  std::string text;
  // A file name such as -rf at the start of a word would be taken for an option, so it becomes
  // ./-rf. Comments and here-documents pass no arguments and get no prefix.
  if (relativeName && !value.empty() && value[0] == '-' && scanner.atWordStart() &&
      (s == ShellState::Outside || s == ShellState::Double || s == ShellState::Single))
    text = "./";
  text += value;
  bool lineBreak = text.find('\n') != std::string::npos;
  switch (s) {
    case ShellState::Outside:
      if (std::all_of(text.begin(), text.end(), [](char c) { return isBareSafe(static_cast<unsigned char>(c)); }))
        piece = text;
      else
        appendSingleQuoted(text, piece);
      break;
    case ShellState::Single:
      for (char c : text) {
        if (c == '\'')
          piece += "'\\''";
        else
          piece += c;
      }
      break;
    case ShellState::Double:
      // In the word of a ${...} the value stands in a quote of its own: there '}' and (for bash)
      // '\'' are literal, which no backslash can make them.
      if (scanner.inBraceWord()) piece += '"';
      for (char c : text) {
        // Only these four characters keep a meaning inside double quotes: a$b becomes a\$b.
        if (c == '\\' || c == '$' || c == '`' || c == '"') piece += '\\';
        piece += c;
      }
      if (scanner.inBraceWord()) piece += '"';
      break;
    case ShellState::Comment:
    case ShellState::HereLiteral:
      // A line break would end the comment and turn the rest of the value into a command, or could
      // put the delimiter on a line of its own. The value is refused and `piece` stays empty.
      if (lineBreak) return false;
      piece = text;
      break;
    case ShellState::HereBody:
      if (lineBreak) return false;
      for (char c : text) {
        // Unlike in a double-quoted string, '"' is ordinary text in a here-document body; a
        // backslash before it would show up in the output.
        if (c == '\\' || c == '$' || c == '`') piece += '\\';
        piece += c;
      }
      break;
  }
  // The shell removes one layer of backslashes before it runs backquoted text, so a second layer
  // is added around the finished piece: a\$b becomes a\\\$b.
  if (scanner.inBackquote()) {
    std::string nested;
    for (char c : piece) {
      if (c == '\\' || c == '`' || c == '$') nested += '\\';
      nested += c;
    }
    piece = std::move(nested);
  }
  return true;
}

// ---- Reading a plain line ----

namespace {

bool isKeyword(std::string_view word) {
  // Keywords, and the commands sh runs itself that no program file answers.
  static constexpr std::string_view kKeywords[] = {
      "if",    "then",   "else",     "elif",  "fi",     "for",    "while", "until",   "do",    "done",
      "case",  "esac",   "{",        "}",     "!",      "in",     "[[",    "]]",      "function", ".",
      ":",     "alias",  "bg",       "break", "cd",     "command", "continue", "eval", "exec",  "exit",
      "export", "fg",    "getopts",  "hash",  "jobs",   "local",  "read",  "readonly", "return", "set",
      "shift", "source", "times",    "trap",  "type",   "ulimit", "umask", "unalias", "unset", "wait"};
  return std::find(std::begin(kKeywords), std::end(kKeywords), word) != std::end(kKeywords);
}

// True for a name, then '=', with anything or nothing after it: A=1 and A= count, while 1A=2, =x
// and ./a=b do not.
bool isAssignment(std::string_view word) {
  size_t eq = word.find('=');
  if (eq == std::string_view::npos || eq == 0) return false;
  unsigned char first = static_cast<unsigned char>(word[0]);
  if (!(first == '_' || (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return false;
  for (size_t i = 1; i < eq; ++i) {
    unsigned char c = static_cast<unsigned char>(word[i]);
    if (!(c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

// Splits a line that needs no shell; false on anything sh would read otherwise.
bool split(std::string_view line, std::vector<std::string>* words) {
  enum { Out, Sq, Dq } state = Out;
  // Kept apart from the text of `word`, so that '' still yields an empty argument.
  bool inWord = false;
  bool firstWordRaw = true;  // the first word so far holds only unquoted characters
  std::string word;
  size_t wordIndex = 0;
  auto finish = [&]() -> bool {
    if (!inWord) return true;
    // sh recognises keywords and assignments only when unquoted, so "if" in quotes remains an
    // ordinary program name. Later words are not tested.
    if (wordIndex == 0 && firstWordRaw && (isKeyword(word) || isAssignment(word))) return false;
    if (words) words->push_back(word);
    word.clear();
    inWord = false;
    firstWordRaw = true;
    ++wordIndex;
    return true;
  };
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    switch (state) {
      case Out:
        if (isBlank(c)) {
          if (!finish()) return false;
          continue;
        }
        if (c == '\\') {
          if (i + 1 >= line.size()) return false;
          ++i;
          if (line[i] == '\n') continue;  // a line continuation
          word += line[i];
          inWord = true;
          firstWordRaw = false;
          continue;
        }
        if (c == '\'') {
          state = Sq;
          inWord = true;
          firstWordRaw = false;
          continue;
        }
        if (c == '"') {
          state = Dq;
          inWord = true;
          firstWordRaw = false;
          continue;
        }
        if (c == '#' && !inWord) return false;
        // Each of these makes sh expand, redirect or separate commands, so the line is handed back
        // rather than imitated.
        if (std::string_view("|&;<>()$`*?[~\n").find(c) != std::string_view::npos) return false;
        word += c;
        inWord = true;
        continue;
      case Sq:
        if (c == '\'')
          state = Out;
        else
          word += c;
        continue;
      case Dq:
        if (c == '"') {
          state = Out;
          continue;
        }
        if (c == '$' || c == '`') return false;
        if (c == '\\' && i + 1 < line.size()) {
          char n = line[i + 1];
          // Inside double quotes a backslash escapes only these and a line break; before anything
          // else it stays, so "C:\dir" keeps its backslash.
          if (n == '$' || n == '`' || n == '"' || n == '\\') {
            word += n;
            ++i;
            continue;
          }
          if (n == '\n') {
            ++i;
            continue;
          }
        }
        word += c;
        continue;
    }
  }
  // An unclosed quote is left to sh.
  if (state != Out) return false;
  // The last word has no blank behind it and is finished here, which also applies the keyword test
  // to a one-word line like exit. An empty line succeeds with no words.
  return finish();
}

}  // namespace

// Uses the same parser as SplitCommandWords, so the two cannot disagree about a line.
bool LineNeedsShell(std::string_view line) { return !split(line, nullptr); }

DWORD SplitCommandWords(std::string_view line, std::vector<std::string>& words) {
  words.clear();
  if (!split(line, &words)) {
    // A line can be refused after some words were stored; the caller gets none of them.
    words.clear();
    return ERROR_INVALID_PARAMETER;
  }
  return 0;
}

// `begin` and `end` bound the raw word, quotes included, while `word` is its unquoted value: for
// two blanks and then "my tool" -x they are 2 and 11, with my tool in `word`. The rest of the line
// is not judged, so ls | wc still gives ls.
bool FirstCommandWord(std::string_view line, std::string& word, size_t& begin, size_t& end) {
  begin = 0;
  while (begin < line.size() && isBlank(line[begin])) ++begin;
  char quote = 0;
  end = begin;
  for (; end < line.size(); ++end) {
    char c = line[end];
    if (quote) {
      if (c == quote) quote = 0;
      else if (c == '\\' && quote == '"') ++end;
      continue;
    }
    if (isBlank(c)) break;
    if (c == '\'' || c == '"') quote = c;
    else if (c == '\\') ++end;
  }
  // Skipping the character after a final backslash can carry `end` past the line, so it is brought
  // back before substr uses it.
  end = std::min(end, line.size());
  std::vector<std::string> words;
  // Fails for a blank line, a keyword or assignment, or a word with shell syntax attached, such as
  // tool;.
  if (end == begin || !split(line.substr(begin, end - begin), &words) || words.size() != 1) return false;
  word = words[0];
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}
