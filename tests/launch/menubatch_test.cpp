// The menu script generator: script lines to sh text, each script then run by dash, where the
// argument stand-in must get every value as one exact word and no value may run as a command.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "common/temptree.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/model_support.h"
#include "launch/argvdump.h"
#include "launch/menubatch.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/history.h"
#include "ui/hooks.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

using testing_fs::DriveMap;
using testing_fs::TempTree;

// The files of T:\dir, in list order.
const char* const kNames[] = {"a.txt", "it's \"q\"", "$(touch x)", "new\nline", "-rf"};

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: an empty string is found at every position and the
// loop would not end.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Keeps a host folder and the in-memory model in step: the same five names exist as files in the
// tree and as entries of dir_, and gView points at them. A test indexes the files by their place
// in kNames.
class MenuBatchTest : public ::testing::Test {
 protected:
  MenuBatchTest() : map_("T=" + tree_.path()) {
    model_test::ResetModel();
    gScreenState = SCREEN_APP_MENU;
    gfAbort = 0;
    mkdir((tree_ / "dir").c_str(), 0755);
    std::vector<model_test::FileSpec> files;
    for (const char* name : kNames) {
      testing_fs::writeFile(tree_ / ("dir/" + std::string(name)), "");
      files.push_back({nameFromHost(name)});
    }
    DISKINFO* pdi = model_test::AddTestVolume('T');
    dir_ = model_test::AddTestDir(pdi->psiRoot, u"dir");
    model_test::SetTestFiles(dir_, files);
    gView.psi = dir_;
    LONG n = dir_->nFiles;
    // One zeroed block with room for n + 1 entry pointers, so the tag count starts at 0 and the
    // slot behind the last file stays null.
    gView.list = static_cast<FILELIST*>(std::calloc(1, sizeof(FILELIST) + sizeof(ENTRYHEAD*) * size_t(n + 1)));
    for (LONG i = 0; i < n; ++i) gView.list->apEntries[i] = &dir_->pFiles[i];
    gView.count = n;
    gaPane[0].fInFileWindow = TRUE;
    // The hook reads gView at the time of the call, so tags set later by tag() are seen by the
    // next build().
    gViewHooks.paneFacts = [](PANEFACTS* facts) {
      facts->fList = gView.list != nullptr;
      facts->nTagged = gView.list ? DWORD(gView.list->anTagEntries[0]) : 0;
    };
    // The order is drive, program, home, menu, temp, tools, version. The table of the first test
    // relies on it: #QTEXE gives qdr64 and #QTTEMP\x gives {T}/tmp/x.
    words_ = {u"T", u"qdr64", u"T:\\prog", u"T:\\m.qam", u"T:\\tmp", u"T:\\tools", u"2.9.12"};
  }
  // The hook, the model and gfAbort are globals that outlive the fixture. One test leaves gfAbort
  // at 1, which must not reach a test of another fixture.
  ~MenuBatchTest() override {
    gViewHooks.paneFacts = nullptr;
    model_test::ResetModel();
    gfAbort = 0;
  }

  // The count is set, not added to, while the flags accumulate. A test must therefore name all its
  // tagged entries in one call, or the count would fall behind the flags.
  void tag(std::initializer_list<int> entries) {
    for (int i : entries) dir_->pFiles[i].abPaneFlags[0] |= 0x05;
    gView.list->anTagEntries[0] = LONG(entries.size());
  }

  // {T} stands for the tree's host path, {P} for the argument stand-in.
  std::string fill(const std::string& text) const {
    return replaceAll(replaceAll(text, "{T}", tree_.path()), "{P}", argv_test::standIn());
  }

  // Generates one script from `lines` with file `index` as the current one. `screen` 0 stands for
  // a file window and 1 for the tree in the #QTIfDir cases; `answers` are handed to the prompts in
  // order.
  MenuBatch build(const std::vector<std::string>& lines, LONG index = 0, int screen = 0,
                  std::deque<MenuPromptAnswer> answers = {}) {
    held_.clear();
    // All strings are stored before a pointer to one is taken, because a growing vector moves its
    // strings and would leave earlier c_str() pointers dangling.
    for (const std::string& l : lines) held_.push_back(fill(l));
    MenuBatchRequest rq;
    for (size_t i = 0; i < lines.size(); ++i) rq.lines.push_back(lines[i] == "<null>" ? nullptr : held_[i].c_str());
    rq.fileIndex = index;
    rq.screenState = screen;
    rq.start = MenuScriptStartMode(rq.lines);
    rq.scriptPath = u"T:\\tmp\\QDR_MENU.BAT";
    rq.words = words_;
    prompts_.clear();
    // The lambda owns its copy of the answers and takes one off per prompt; once they run out it
    // answers Enter with empty text. Each prompt is recorded with the variable name current at
    // that moment, as in "Input: (masked) [PW]".
    rq.ask = [this, answers](const std::u16string& prompt, bool masked) mutable {
      prompts_.push_back(wideToUtf8(prompt) + (masked ? " (masked)" : "") + " [" + wideToUtf8(gszMenuVarName) + "]");
      MenuPromptAnswer a = answers.empty() ? MenuPromptAnswer{KEY_ENTER, u""} : answers.front();
      if (!answers.empty()) answers.pop_front();
      return a;
    };
    return BuildMenuBatch(rq);
  }

  // Runs a script with dash in a fresh folder where a value that ran would leave its marker: the
  // stand-in's calls.
  std::vector<argv_test::Call> runByDash(const MenuBatch& b, const std::string& name) {
    std::string marks = tree_ / ("marks-" + name);
    mkdir(marks.c_str(), 0755);
    std::string script = tree_ / ("script-" + name);
    testing_fs::writeFile(script, b.text);
    std::string dump = tree_ / ("dump-" + name);
    SetEnvironmentVariableW(u"ARGVDUMP_OUT", utf8ToWide(dump).c_str());
    std::string output;
    // The outer sh gets the folder and the script as $1 and $2, so no path is pasted into shell
    // text. It changes into the marker folder first: a name such as $(touch x) that ran would
    // create its file there.
    EXPECT_TRUE(procRunCapture({"/bin/sh", "-c", "cd \"$1\" && HOME=\"$1/nohome\" exec dash \"$2\" one two", "sh", marks,
                                script},
                               20000, output))
        << b.text;
    SetEnvironmentVariableW(u"ARGVDUMP_OUT", nullptr);
    DIR* d = opendir(marks.c_str());
    int entries = 0;
    while (readdir(d)) ++entries;
    closedir(d);
    // readdir also returns "." and "..", so 2 means an empty folder. The here-document case writes
    // to ../doc, outside this folder, to keep the count valid.
    EXPECT_EQ(entries, 2) << "a value ran as a command and left a marker:\n" << b.text;
    return testing_fs::exists(dump) ? argv_test::readCalls(dump) : std::vector<argv_test::Call>{};
  }

  // tree_ must stay ahead of map_: members are built in the order of declaration, and map_ is
  // built from the path of tree_.
  TempTree tree_;
  DriveMap map_;
  SUBDIRINFO* dir_ = nullptr;
  MenuScriptWords words_;
  std::vector<std::string> held_;
  std::vector<std::string> prompts_;
};

TEST_F(MenuBatchTest, ScriptLinesBecomeShTextWhoseValuesReachTheProgramExactly) {
  if (access("/bin/dash", X_OK) != 0 || access(argv_test::standIn().c_str(), X_OK) != 0)
    GTEST_SKIP() << "needs dash and argvdump";
  struct Case {
    const char* what;
    std::vector<std::string> lines;
    // Index into kNames. With entry 0, %1 is the full path {T}/dir/a.txt and %4 is the name
    // without its extension, a.
    LONG entry;
    std::string text;                           // after "#!/bin/sh\n"; {T} the tree, {P} the stand-in
    std::vector<std::vector<std::string>> calls;  // what the stand-in gets when dash runs the script
    int screen = 0;
    std::deque<MenuPromptAnswer> answers = {};
    std::string error = "";  // the generation stops with this message
  };
  // The form of a value depends on where it stands. For it's "q", a bare or single-quoted %1 ends
  // the quote, adds \' and opens it again, while a double-quoted one only puts a backslash before
  // each double quote. In a here-document body the $ of $(touch x) gets the backslash.
  const Case cases[] = {
      {"%1 of a plain name", {"{P} %1"}, 0, "{P} {T}/dir/a.txt\n", {{"{T}/dir/a.txt"}}},
      {"%1 of hostile names in every quoting state",
       {"{P} %1 \"%1\" '%1' \"$(echo %1)\""},
       1,
       "{P} '{T}/dir/it'\\''s \"q\"' \"{T}/dir/it's \\\"q\\\"\" '{T}/dir/it'\\''s \"q\"' \"$(echo "
       "'{T}/dir/it'\\''s \"q\"')\"\n",
       {{"{T}/dir/it's \"q\"", "{T}/dir/it's \"q\"", "{T}/dir/it's \"q\"", "{T}/dir/it's \"q\""}}},
      {"a command substitution as a name", {"{P} %1 %4"}, 2, "{P} '{T}/dir/$(touch x)' '$(touch x)'\n",
       {{"{T}/dir/$(touch x)", "$(touch x)"}}},
      {"a name with a line break on a command line", {"{P} %4"}, 3, "{P} 'new\nline'\n", {{"new\nline"}}},
      {"a name that looks like an option", {"{P} %4"}, 4, "{P} ./-rf\n", {{"./-rf"}}},
      {"the words, in any case, and after '%'",
       {"{P} #QTHOME #qthome %#QTHOME #QTTEMP\\x #QTTOOLS #QTMENU #QTEXE #QTDRIVE #QTVERSION"},
       0,
       "{P} {T}/prog {T}/prog %#QTHOME {T}/tmp/x {T}/tools {T}/m.qam qdr64 T 2.9.12\n",
       {{"{T}/prog", "{T}/prog", "%#QTHOME", "{T}/tmp/x", "{T}/tools", "{T}/m.qam", "qdr64", "T", "2.9.12"}}},
      {"comment lines", {"REM hello %4", "  rem", "::x", "REMARK", "#QTUnknown %4"}, 0,
       "# hello a\n\n#x\n#ARK\n#QTUnknown a\n", {}},
      {"a comment with a command substitution as a name", {"REM %1"}, 2, "# {T}/dir/$(touch x)\n", {}},
      {"a comment with a line break in a name", {"REM %1"}, 3, "", {}, 0, {},
       "Script line 1: a value with a line break cannot stand there"},
      {"a here-document body",
       {"cat <<EOF >../doc", "%1", "EOF", "{P} done"},
       2,
       "cat <<EOF >../doc\n{T}/dir/\\$(touch x)\nEOF\n{P} done\n",
       {{"done"}}},
      {"a here-document body with a line break in a name", {"cat <<EOF", "%1", "EOF"}, 3, "", {}, 0, {},
       "Script line 2: a value with a line break cannot stand there"},
      {"#QTInclude writes its rest without %-expansion but with the words",
       {"REM #QTInclude {P} %1 #QTHOME"},
       0,
       "{P} %1 {T}/prog\n",
       {{"%1", "{T}/prog"}}},
      {"#QTIfDir from a file window of files", {":: #QTIfDir {P} dir"}, 0, "# #QTIfDir {P} dir\n", {}},
      {"#QTIfDir from the tree", {":: #QTIfDir {P} dir"}, 0, "{P} dir\n", {{"dir"}}, 1},
      {"#QTIfTagged without tags", {"REM #QTIfTagged {P} tagged"}, 0, "# #QTIfTagged {P} tagged\n", {}},
      {"#QTSET with a command substitution as the answer",
       {"REM #QTSET NAME Your name:", "{P} \"$NAME\""},
       0,
       "NAME='$(touch x)'; export NAME\n{P} \"$NAME\"\n",
       {{"$(touch x)"}},
       0,
       {{KEY_ENTER, u"$(touch x)"}}},
      {"#QTSETQ with a quote in the answer",
       {"#QTSETQ PW", "{P} \"$PW\""},
       0,
       "PW='it'\\''s'; export PW\n{P} \"$PW\"\n",
       {{"it's"}},
       0,
       {{KEY_ENTER, u"it's"}}},
      {"Esc at the first of two prompts", {"REM #QTSET A", "REM #QTSET B", "{P} \"$A\" \"$B\""}, 0,
       "A='x'; export A\nB='y'; export B\n{P} \"$A\" \"$B\"\n", {{"x", "y"}}, 0,
       {{KEY_ESC, u"x"}, {KEY_ENTER, u"y"}}},
      {"#QTSET with a name sh cannot take", {"REM #QTSET A-B ask", "{P} no"}, 0, "", {}, 0, {},
       "Invalid variable name: [A-B]"},
      {"a word beginning with #QTSET that is none", {"REM #QTSETX A"}, 0, "# #QTSETX A\n", {}},
      {"#QTSecure, #QTView, #QTExit and #QTSTART without start mode",
       {"REM #QTSecure", "REM #QTView", "REM #QTExit", " REM #QTSTART /MIN %4"},
       0,
       "\n\n\n\n",
       {}},
      {"blank and empty lines", {"", "<null>", "   ", "{P} end"}, 0, "\n\n   \n{P} end\n", {{"end"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MenuBatch b = build(c.lines, c.entry, c.screen, c.answers);
    // An error case ends here, so its `text` and `calls` stay empty and are not compared.
    if (!c.error.empty()) {
      EXPECT_TRUE(b.stopped);
      EXPECT_EQ(wideToUtf8(b.error), c.error);
      continue;
    }
    ASSERT_FALSE(b.stopped) << wideToUtf8(b.error);
    EXPECT_EQ(b.text, fill("#!/bin/sh\n" + c.text));
    // The case's index in the table names its marker folder, script and dump, so case 3 cannot
    // find the calls or markers of case 2.
    std::vector<argv_test::Call> calls = runByDash(b, std::to_string(&c - cases));
    // This has to be an ASSERT: the loop below indexes c.calls by the number of calls made, and a
    // surplus call would read past its end.
    ASSERT_EQ(calls.size(), c.calls.size()) << b.text;
    for (size_t i = 0; i < calls.size(); ++i) {
      std::vector<std::string> want;
      for (const std::string& arg : c.calls[i]) want.push_back(fill(arg));
      EXPECT_EQ(calls[i].args, want);
    }
  }
}

TEST_F(MenuBatchTest, DirectivesSetTheirFlagsAndPromptsShowTheirTexts) {
  MenuBatch b = build({"REM #QTSecure", "REM #QTView", "REM #QTExit", "REM #QTSTART /MIN %4"});
  EXPECT_TRUE(b.secure);
  EXPECT_TRUE(b.view);
  EXPECT_TRUE(b.exit);
  // Without a quoted title in the line, a default one is put in front of the options. The next
  // build brings its own "Title", which is kept, and its %1 is quoted for sh.
  EXPECT_EQ(b.startOptions, u"\"QDR_Menu.BAT\" /MIN a");
  EXPECT_EQ(b.lastPrompt, 0);

  b = build({":: #QTSTART \"Title\" /B %1"}, 1);
  EXPECT_EQ(wideToUtf8(b.startOptions), fill("\"Title\" /B '{T}/dir/it'\\''s \"q\"'"));

  EXPECT_EQ(build({"REM #QTIfTagged echo t"}).text, "#!/bin/sh\n# #QTIfTagged echo t\n");
  // The same line is built before and after tagging; the tag count alone turns it from a comment
  // into a command.
  tag({0});
  EXPECT_EQ(build({"REM #QTIfTagged echo t"}).text, "#!/bin/sh\necho t\n");

  // A prompt expands %4 like other text, and one without text of its own falls back to "Input:".
  // Only #QTSETQ asks for a masked answer.
  build({"REM #QTSET NAME Your %4:", "REM #QTSETQ PW", "#QTSET V"});
  EXPECT_EQ(prompts_, (std::vector<std::string>{"Your a: [NAME]", "Input: (masked) [PW]", "Input: [V]"}));

  b = build({"REM #QTSET A", "REM #QTSET B"}, 0, 0, {{KEY_ENTER, u"x"}, {KEY_ESC, u"y"}});
  EXPECT_EQ(b.lastPrompt, KEY_ESC) << "the last answer decides whether the script runs";
}

TEST_F(MenuBatchTest, StartModeComesFromALineThatBeginsExactlyWithTheDirective) {
  struct Case {
    const char* line;
    bool start;
  };
  // The match ignores case but is strict about spacing: one space after REM or ::, none before it,
  // and one after the directive. "REM #QTSTART" fails for lack of that last space.
  const Case cases[] = {{"REM #QTSTART /MIN", true}, {"rem #qtstart x", true}, {":: #QTSTART ", true},
                        {" REM #QTSTART /MIN", false}, {"REM  #QTSTART /MIN", false}, {"REM #QTSTART", false}};
  for (const Case& c : cases) EXPECT_EQ(MenuScriptStartMode({c.line}), c.start) << c.line;
  MenuBatch b = build({"REM #QTSTART /MIN", "echo"});
  // In start mode the directive leaves a blank line and the script ends by removing its own file.
  EXPECT_EQ(b.text, fill("#!/bin/sh\n\necho\nrm -f -- {T}/tmp/QDR_MENU.BAT\n"));
}

TEST_F(MenuBatchTest, OnlyTheFirstThousandLinesWithTextAreWritten) {
  // Empty lines do not count.
  std::vector<std::string> lines{"", ""};
  std::string expected = "#!/bin/sh\n\n\n";
  // The 1010 echo lines follow two empty ones, and echo 0 to echo 999 must survive. If the empty
  // lines counted, the output would end at echo 997.
  for (int i = 0; i < 1010; ++i) {
    lines.push_back("echo " + std::to_string(i));
    if (i < 1000) expected += lines.back() + "\n";
  }
  EXPECT_EQ(build(lines).text, expected);
}

TEST_F(MenuBatchTest, ALineTooLongForAnArgumentStopsTheGenerationNeverCut) {
  // Short lines that grow past the bound through their values.
  std::string words = "echo";
  for (int i = 0; i < 300; ++i) words += " #QTHOME";
  // The source line has only 2404 characters, but 300 values of more than 500 characters take it
  // past 150,000. The same line with the short home passes below, so the length after replacement
  // is what counts.
  words_.home = u"T:\\" + std::u16string(500, u'h');
  MenuBatch b = build({"echo first", words});
  EXPECT_TRUE(b.stopped);
  EXPECT_EQ(b.error, u"Script line 2 is too long");
  words_.home = u"T:\\prog";
  EXPECT_FALSE(build({"echo first", words}).stopped);
}

TEST_F(MenuBatchTest, WordsAreReplacedOutsideValuesOnly) {
  struct Case {
    const char16_t* text;
    const char16_t* value;
    const char16_t* result;
    size_t values;
  };
  // The word needs no boundary behind it: #QTHOMEHOME with an empty value leaves HOME, and the
  // empty value is still recorded, with length 0. A word right after a percent sign stays as it
  // is.
  const Case cases[] = {
      {u"a #QTHOME b #qthome", u"V", u"a V b V", 2},
      {u"%#QTHOME #QTHOME", u"V", u"%#QTHOME V", 1},
      {u"#QTHOME", u"#QTHOME#QTHOME", u"#QTHOME#QTHOME", 1},  // a value is never searched again
      {u"#QTHOM", u"V", u"#QTHOM", 0},
      {u"#QTHOMEHOME", u"", u"HOME", 1},
  };
  for (const Case& c : cases) {
    ScriptLine line{c.text, {}};
    ReplaceScriptWord(line, 0, u"#QTHOME", c.value, true);
    EXPECT_EQ(line.text, c.result);
    EXPECT_EQ(line.values.size(), c.values);
    // A later word leaves the first one's values where they stand.
    ReplaceScriptWord(line, 0, u"#QTTEMP", u"T", true);
    // Positions refer to the finished text. For "a V b V" the values stand at 2 and 6 with length
    // 1, and cutting the text there must give the value back.
    for (const TemplateValue& v : line.values) EXPECT_EQ(line.text.substr(v.at, v.length), v.value);
  }
}

TEST_F(MenuBatchTest, TagListsHoldTheTaggedNamesInTheAskedForm) {
  tag({0, 1, 4});
  struct Case {
    const char* line;
    const char* file;
    std::string content;
  };
  // Without -uq a path is quoted for sh where it needs it. -s puts a space after each name instead
  // of a line break, also after the last, and %4.%5 drops the dot for a name without an extension.
  const Case cases[] = {
      {"REM #QTTag list.txt", "dir/list.txt", "{T}/dir/a.txt\n'{T}/dir/it'\\''s \"q\"'\n{T}/dir/-rf\n"},
      {"REM #QTTag list.txt -uq -f%4", "dir/list.txt", "a\nit's \"q\"\n-rf\n"},
      // The template runs to the end of the line; -uq counts wherever it stands.
      {"REM #QTTag list.txt -f%4 -uq", "dir/list.txt", "a -uq\nit's \"q\" -uq\n-rf -uq\n"},
      {"REM #QTTag \"my list\" -s -uq -f%4.%5", "dir/my list", "a.txt it's \"q\" -rf \n"},
      {"REM #QTTag #QTTEMP\\tags -uq", "tmp/tags", "{T}/dir/a.txt\n{T}/dir/it's \"q\"\n{T}/dir/-rf\n"},
      {"REM #QTTag {T}/abs.txt -uq -f%6", "abs.txt", "dir\ndir\ndir\n"},
  };
  // The fixture creates only dir, and the #QTTEMP case needs its target folder to exist.
  mkdir((tree_ / "tmp").c_str(), 0755);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    MenuBatch b = build({c.line});
    ASSERT_FALSE(b.stopped) << wideToUtf8(b.error);
    // The lists are read without running the script, since the generator itself writes them. A
    // relative name lands in the folder on view.
    EXPECT_EQ(testing_fs::readFile(tree_ / c.file), fill(c.content));
    EXPECT_TRUE(b.text.starts_with("#!/bin/sh\n# #QTTag ")) << "the line itself stays in the script as a comment";
  }
  // Appending, and the code page of the list.
  testing_fs::writeFile(tree_ / "dir/app.txt", "old\n");
  build({"REM #QTTag app.txt -a -uq -f%4"});
  EXPECT_EQ(testing_fs::readFile(tree_ / "dir/app.txt"), "old\na\nit's \"q\"\n-rf\n");
}

TEST_F(MenuBatchTest, CodePage437ListsAndNamesTheyCannotHold) {
  testing_fs::writeFile(tree_ / "dir/caf\xc3\xa9", "");
  // The fixture's five files are replaced by two, so dir_ and gView must be pointed at the new
  // entries before tag() writes through them.
  model_test::ResetModel();
  DISKINFO* pdi = model_test::AddTestVolume('T');
  dir_ = model_test::AddTestDir(pdi->psiRoot, u"dir");
  model_test::SetTestFiles(dir_, {{u"caf\u00e9"}, {u"\u4e2d"}});
  gView.psi = dir_;
  gView.list = static_cast<FILELIST*>(std::calloc(1, sizeof(FILELIST) + sizeof(ENTRYHEAD*) * 3));
  gView.list->apEntries[0] = &dir_->pFiles[0];
  gView.list->apEntries[1] = &dir_->pFiles[1];
  gView.count = 2;
  tag({0, 1});
  build({"REM #QTTag l.txt -uq -f%4"});
  EXPECT_EQ(testing_fs::readFile(tree_ / "dir/l.txt"), "caf\xc3\xa9\n\xe4\xb8\xad\n") << "exact bytes by default";
  build({"REM #QTTag l.txt -uq -CO -f%4"});
  // With -CO the e-acute becomes the single byte 0x82 of code page 437. The Chinese character has
  // no place in that page and becomes a question mark.
  EXPECT_EQ(testing_fs::readFile(tree_ / "dir/l.txt"), "caf\x82\n?\n");
  build({"REM #QTTag l.txt -uq -CA -f%4"});
  EXPECT_EQ(testing_fs::readFile(tree_ / "dir/l.txt"), "caf\xc3\xa9\n\xe4\xb8\xad\n");
}

TEST_F(MenuBatchTest, AListThatCannotBeCreatedStopsTheGenerationNamingIt) {
  tag({0});
  MenuBatch b = build({"REM #QTTag nodir\\list.txt", "echo after"});
  EXPECT_TRUE(b.stopped);
  // The message quotes the name as the script line gives it, not the host path it was resolved to.
  EXPECT_EQ(b.error, u"Cannot create file: [nodir\\list.txt]");
  b = build({"REM #QTTag T:\\nodir\\list.txt", "echo after"});
  EXPECT_EQ(b.error, u"Cannot create file: [T:\\nodir\\list.txt]");
  EXPECT_EQ(b.text.find("after"), std::string::npos);
}

TEST_F(MenuBatchTest, EscWhileTheListIsWrittenStopsTheGeneration) {
  tag({0, 1});
  // Set before the build, so the writer finds the abort pending when it reaches the list. Although
  // two files are tagged, the list stays empty, and the stop carries no error text.
  gfAbort = 1;
  MenuBatch b = build({"REM #QTTag list.txt", "echo after"});
  EXPECT_TRUE(b.stopped) << "a script cut short by Esc is not run";
  EXPECT_TRUE(b.error.empty());
  EXPECT_EQ(testing_fs::readFile(tree_ / "dir/list.txt"), "");
}

}  // namespace
