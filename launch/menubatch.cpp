// The menu script generator: the words, the comment lines and their directives, the prompts.
#include "launch/menubatch.h"

#include <cstring>

#include "core/filelist.h"
#include "core/model.h"
#include "launch/shellwords.h"
#include "platform/codepage.h"
#include "platform/textcompare.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/history.h"
#include "ui/questions.h"

namespace {

// A line longer than this after its values are put in stops the generation: sh would take it, but
// no program can be given an argument this long (the system's bound on one argument).
constexpr size_t kMaxScriptLineBytes = 128 * 1024;

// Compares exactly word.size() characters and doesn't look at what follows them, so a prefix is
// enough. The first size test keeps the unsigned subtraction from wrapping when `at` lies past the
// end.
bool matchesAt(std::u16string_view text, size_t at, std::u16string_view word) {
  if (at > text.size() || text.size() - at < word.size()) return false;
  return CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE | NORM_IGNORENONSPACE, text.data() + at,
                        int(word.size()), word.data(), int(word.size())) == CSTR_EQUAL;
}

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

size_t skipBlanks(std::u16string_view text, size_t at) {
  while (at < text.size() && isBlank(text[at])) ++at;
  return at;
}

// ASCII only, because prompt() writes the name unquoted in front of '=' and after export. Empty
// names and a leading digit are refused.
bool isShellName(std::u16string_view name) {
  if (name.empty() || (name[0] >= u'0' && name[0] <= u'9')) return false;
  for (char16_t c : name)
    if (!(c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')))
      return false;
  return true;
}

// The buffer has one UTF-16 unit per source byte and is then cut to the number really made; a
// failed conversion gives empty text.
std::u16string fromOem(const char* text) {
  int n = int(std::strlen(text));
  std::u16string wide(size_t(n), u'\0');
  int made = MultiByteToWideChar(CP_OEMCP, 0, text, n, wide.data(), n);
  wide.resize(size_t(made > 0 ? made : 0));
  return wide;
}

// The words of a script, in the order they are replaced, with their values.
struct WordRow {
  const char16_t* word;
  // A pointer to member, so the table stays constant while the values come from the request of
  // each run.
  std::u16string MenuScriptWords::*value;
  bool path;
};
// No word needs a boundary after it: "#QTTEMPX" becomes the value of #QTTEMP followed by X.
constexpr WordRow kWords[] = {
    {u"#QTDRIVE", &MenuScriptWords::drive, false}, {u"#QTEXE", &MenuScriptWords::exe, false},
    {u"#QTHOME", &MenuScriptWords::home, true},    {u"#QTMENU", &MenuScriptWords::menu, true},
    {u"#QTTEMP", &MenuScriptWords::temp, true},    {u"#QTTOOLS", &MenuScriptWords::tools, true},
    {u"#QTVERSION", &MenuScriptWords::version, false},
};

// The directives a comment line may begin with, tested in this order.
enum class Directive { Set, Include, IfDir, IfTagged, Secure, Start, Exit, View };
struct DirectiveRow {
  const char16_t* word;
  Directive kind;
};
// A trailing blank in a word makes it part of the match. "#QTSET" has none so that one row covers
// both "#QTSET " and "#QTSETQ ", which directive() tells apart.
constexpr DirectiveRow kDirectives[] = {
    {u"#QTSET", Directive::Set},          {u"#QTInclude ", Directive::Include},
    {u"#QTIfDir ", Directive::IfDir},     {u"#QTIfTagged ", Directive::IfTagged},
    {u"#QTSecure", Directive::Secure},    {u"#QTSTART ", Directive::Start},
    {u"#QTExit", Directive::Exit},        {u"#QTView", Directive::View},
};

}  // namespace

// Copies [from, to) and moves the value records along with the text. With from 5, a value at 9
// lands at 4, or at 5 if `literal` doubled one percent sign before it. Doubling keeps the expander
// from reading plain text as parameters; characters inside a value are copied unchanged. A value
// that starts before `to` is taken whole.
ScriptLine SliceScriptLine(const ScriptLine& line, size_t from, size_t to, bool literal) {
  ScriptLine part;
  size_t next = 0;
  size_t i = from;
  while (i < to) {
    while (next < line.values.size() && line.values[next].at < i) ++next;
    if (next < line.values.size() && line.values[next].at == i) {
      TemplateValue v = line.values[next++];
      v.at = part.text.size();
      part.text += std::u16string_view(line.text).substr(i, v.length);
      i += v.length;
      part.values.push_back(std::move(v));
      continue;
    }
    if (literal && line.text[i] == u'%') part.text += u'%';
    part.text += line.text[i++];
  }
  return part;
}

namespace {

class Generator {
 public:
  explicit Generator(const MenuBatchRequest& rq) : rq_(rq) {}
  MenuBatch run();

 private:
  DWORD entry() const { return rq_.fileIndex < 0 ? EXPAND_NO_ENTRY : DWORD(rq_.fileIndex); }
  // Returns false so that a caller can record the error and leave in one statement; false travels
  // up through process() and ends run().
  bool stop(std::u16string message) {
    b_.stopped = true;
    b_.error = std::move(message);
    return false;
  }
  // Reports any refusal by the expander or QuoteShellValue. The unbounded expander has no line
  // that doesn't fit, so a value that can't be quoted where it stands is what remains.
  bool lineFault() {
    return stop(u"Script line " + utf8ToWide(std::to_string(lineNo_)) +
                u": a value with a line break cannot stand there");
  }
  // Writes a line of the script (host bytes held in UTF-16) after the scanner has read it.
  bool emit(std::u16string_view line);
  // Expands a template into the script.
  bool emitExpanded(const ScriptLine& templ, bool literal);
  // This line bypasses the expander, so the scanner must be told of its end here, or its
  // here-document state would fall out of step with the script.
  bool emitEmpty() {
    scanner_.endLine();
    return emit(u"");
  }
  bool process(const char* oem);
  // A comment line whose text from `at` begins with "#QT": true when a directive wrote its line.
  bool directive(ScriptLine& line, size_t at, bool& ok);
  bool prompt(const ScriptLine& line, size_t at, bool masked);

  const MenuBatchRequest& rq_;
  MenuBatch b_;
  // One scanner for the whole script: a here-document opened on one line decides how values on
  // later lines are quoted.
  ShellScanner scanner_;
  size_t lineNo_ = 0;
};

// The limit is measured in host bytes after conversion, not in UTF-16 units; 131072 bytes still
// pass. The scanner isn't touched here, so callers must have fed it the line first.
bool Generator::emit(std::u16string_view line) {
  std::string bytes = lineToHost(line);
  if (bytes.size() > kMaxScriptLineBytes)
    return stop(u"Script line " + utf8ToWide(std::to_string(lineNo_)) + u" is too long");
  b_.text += bytes;
  b_.text += '\n';
  return true;
}

bool Generator::emitExpanded(const ScriptLine& templ, bool literal) {
  ScriptLine t = literal ? SliceScriptLine(templ, 0, templ.text.size(), true) : templ;
  std::u16string out;
  if (ExpandCommandText(entry(), u"", t.text, 0, QUOTE_SHELL, out, &scanner_, t.values) != 0) return lineFault();
  return emit(out);
}

// Asks for a value and writes the assignment line. For "#QTSET NAME Your name?" the name is NAME
// and the prompt "Your name?"; without text after the name the prompt is "Input:".
bool Generator::prompt(const ScriptLine& line, size_t at, bool masked) {
  // The name and the prompt: the text from the first blank after "#QTSE" on, %-expanded (as
  // display text), less that blank.
  std::u16string_view text = std::u16string_view(line.text).substr(at);
  // Starting at 5 skips "#QTSE"; the blank is then found at 6 for #QTSET and at 7 for #QTSETQ.
  size_t blank = text.find(u' ', 5);
  std::u16string spec;
  if (blank != std::u16string_view::npos) {
    ScriptLine tail = SliceScriptLine(line, at + blank, line.text.size(), false);
    // The text is for display, so it is expanded unquoted and without the scanner, which must see
    // only what goes into the script.
    if (ExpandCommandText(entry(), u"", tail.text, 0, QUOTE_OFF, spec, nullptr, tail.values) != 0) return lineFault();
    spec.erase(0, 1);
  }
  size_t nameEnd = spec.find(u' ');
  std::u16string name = spec.substr(0, nameEnd);
  std::u16string shown = nameEnd == std::u16string::npos ? u"Input:" : spec.substr(nameEnd + 1);
  // A second blank after the directive word makes the name empty and stops the generation here.
  // The length must stay below the size of gszMenuVarName.
  if (!isShellName(name) || name.size() >= std::size(gszMenuVarName))
    return stop(u"Invalid variable name: [" + name + u"]");
  histSetMenuVarName(name.c_str());
  // Without a callback the prompt counts as answered by Esc with empty text. No key stops the
  // generation here: the assignment is written in each case and the key is left in lastPrompt.
  MenuPromptAnswer answer = rq_.ask ? rq_.ask(shown, masked) : MenuPromptAnswer{KEY_ESC, {}};
  b_.lastPrompt = answer.key;

  // NAME='answer'; export NAME: the answer is one literal however it reads.
  std::u16string out = name + u"='";
  // The scanner has to read NAME=' before the answer is quoted, because QuoteShellValue forms its
  // piece for the quoting state the scanner is in.
  for (char16_t c : out) scanner_.put(c);
  std::string piece;
  if (!QuoteShellValue(lineToHost(answer.text), scanner_, false, piece)) return lineFault();
  std::u16string written = lineFromHost(piece);
  scanner_.putValue(written);
  out += written;
  std::u16string tailText = u"'; export " + name;
  for (char16_t c : tailText) scanner_.put(c);
  scanner_.endLine();
  out += tailText;
  return emit(out);
}

// When this returns false, `ok` has no meaning and process() writes the line as an ordinary
// comment. An IfDir or IfTagged whose condition fails takes that way, so its command stays behind
// the '#'.
bool Generator::directive(ScriptLine& line, size_t at, bool& ok) {
  std::u16string_view text = std::u16string_view(line.text).substr(at);
  for (const DirectiveRow& d : kDirectives) {
    std::u16string_view word = d.word;
    if (!matchesAt(text, 0, word)) continue;
    size_t rest = at + word.size();
    switch (d.kind) {
      case Directive::Set: {
        bool plain = matchesAt(text, 0, u"#QTSET "), masked = matchesAt(text, 0, u"#QTSETQ ");
        if (!plain && !masked) continue;  // another word beginning "#QTSET": the tests go on
        ok = prompt(line, at, masked);
        return true;
      }
      case Directive::Include:
        ok = emitExpanded(SliceScriptLine(line, rest, line.text.size(), false), true);
        return true;
      case Directive::IfDir:
        // Only screen state 1 looks at gafDirEntries of the current pane; in other states the
        // command is always written.
        if (rq_.screenState != 1 && !gafDirEntries[gUi.pane]) continue;
        ok = emitExpanded(SliceScriptLine(line, rest, line.text.size(), false), true);
        return true;
      case Directive::IfTagged:
        if (uiTaggedEntries() <= 0) continue;
        ok = emitExpanded(SliceScriptLine(line, rest, line.text.size(), false), true);
        return true;
      case Directive::Secure: b_.secure = true; break;
      case Directive::Start: {
        // A title first, unless the options begin with one.
        ScriptLine options = SliceScriptLine(line, rest, line.text.size(), false);
        std::u16string expanded;
        // Quoted for sh but with no scanner, since the options go to startOptions and not into the
        // script.
        if (ExpandCommandText(entry(), u"", options.text, 0, QUOTE_SHELL, expanded, nullptr, options.values) != 0) {
          ok = lineFault();
          return true;
        }
        // The test looks at the text before expansion: `/MIN` gets the title put in front, while
        // text that begins with a quote is kept as it is. A later #QTSTART replaces the earlier
        // options.
        b_.startOptions = options.text.starts_with(u'"') ? expanded : u"\"QDR_Menu.BAT\" " + expanded;
        break;
      }
      case Directive::Exit: b_.exit = true; break;
      case Directive::View: b_.view = true; break;
    }
    // Secure, Start, Exit and View end here: they leave their result in b_ and an empty line in
    // the script.
    ok = emitEmpty();
    return true;
  }
  return false;
}

// Turns one menu line into script text. Words are replaced before the directives are tested, so
// directive arguments already carry their values. False means the run must end.
bool Generator::process(const char* oem) {
  if (!oem || !*oem) return emitEmpty();
  ScriptLine line{fromOem(oem), {}};
  size_t at = skipBlanks(line.text, 0);
  bool comment = false;
  size_t marker = 0;
  if (matchesAt(line.text, at, u"REM")) {
    marker = 3;
  } else if (matchesAt(line.text, at, u"::")) {
    marker = 2;
  } else if (matchesAt(line.text, at, u"#QT")) {
    comment = true;
  }
  if (marker) {
    // sh skips the line by its '#'.
    comment = true;
    // "REM #QTSET A" becomes "# #QTSET A" and `at` moves to 2, the start of the directive. The
    // line has no value records yet, so this replacement needs no shifting.
    line.text.replace(at, marker, u"#");
    at = skipBlanks(line.text, at + 1);
    if (at == line.text.size()) return emitEmpty();
  }
  for (const WordRow& w : kWords) ReplaceScriptWord(line, at, w.word, rq_.words.*w.value, w.path);

  if (comment && matchesAt(line.text, at, u"#QTTag ")) {
    // 7 is the length of "#QTTag " with its blank. After the list is written the line itself still
    // goes into the script as a comment.
    ScriptLine spec = SliceScriptLine(line, at + 7, line.text.size(), false);
    std::u16string error = WriteTagList(spec, entry());
    if (!error.empty()) return stop(error);
  }
  // Tested again because the tag list may have taken a while. An abort sets `stopped` without an
  // error text, unlike stop().
  if (gfAbort.load()) {
    b_.stopped = true;
    return false;
  }
  bool ok = true;
  if (comment && matchesAt(line.text, at, u"#QT") && directive(line, at, ok)) return ok;
  return emitExpanded(line, false);
}

MenuBatch Generator::run() {
  b_.text = "#!/bin/sh\n";
  // Only lines with text count towards kMenuScriptLines, while lineNo_ counts empty ones too, so
  // error messages give the position in the menu.
  size_t withText = 0;
  for (const char* oem : rq_.lines) {
    if (gfAbort.load()) {
      b_.stopped = true;
      return b_;
    }
    if (withText >= kMenuScriptLines) break;
    ++lineNo_;
    if (oem && *oem) ++withText;
    if (!process(oem)) return b_;
  }
  // Reached only when no line stopped the run. The script's last command deletes its own file;
  // "--" keeps a path that begins with '-' from being read as an option.
  if (rq_.start) b_.text += "rm -f -- " + lineToHost(CommandLineQuote(rq_.scriptPath.c_str())) + "\n";
  return b_;
}

}  // namespace

// Replaces each occurrence from `from` on and records it as a value. Recorded values are skipped,
// so a value that happens to contain another word isn't replaced again. `values` must be in text
// order on entry and stays so.
void ReplaceScriptWord(ScriptLine& line, size_t from, std::u16string_view word, std::u16string_view value, bool path) {
  if (word.empty()) return;
  size_t next = 0;  // the first value not before the scan
  size_t i = from;
  while (i + word.size() <= line.text.size()) {
    while (next < line.values.size() && line.values[next].at + line.values[next].length <= i) ++next;
    if (next < line.values.size() && line.values[next].at <= i) {
      i = line.values[next].at + line.values[next].length;  // a value is never read as text
      continue;
    }
    // A match must end before the next value begins, so a word can't be pieced together from plain
    // text and a value.
    bool free = next >= line.values.size() || i + word.size() <= line.values[next].at;
    // A percent sign directly before the word protects it: "%#QTEXE" stays as written.
    if (!free || !matchesAt(line.text, i, word) || (i > 0 && line.text[i - 1] == u'%')) {
      ++i;
      continue;
    }
    line.text.replace(i, word.size(), value);
    // Signed, because a value may be shorter than its word: "#QTEXE" replaced by five characters
    // gives -1, and a later value at 10 moves to 9. The new record goes in at `next`, which keeps
    // the order.
    long shift = long(value.size()) - long(word.size());
    for (size_t k = next; k < line.values.size(); ++k) line.values[k].at = size_t(long(line.values[k].at) + shift);
    line.values.insert(line.values.begin() + long(next), TemplateValue{i, value.size(), std::u16string(value), path});
    i += value.size();
  }
}

// Looks at the raw lines, before any generation: the marker must be the first thing on the line,
// with a single blank before #QTSTART. Null lines are skipped.
bool MenuScriptStartMode(const std::vector<const char*>& lines) {
  for (const char* line : lines)
    if (line && (StartsWithNoCase(line, "REM #QTSTART ") || StartsWithNoCase(line, ":: #QTSTART "))) return true;
  return false;
}

MenuBatch BuildMenuBatch(const MenuBatchRequest& request) { return Generator(request).run(); }
