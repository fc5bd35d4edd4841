// The %-parameter expander: the drive-form results callers open themselves, and sh lines in which
// every value stays one exact word whatever its name holds.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/temptree.h"
#include "launch/argvdump.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/model_support.h"
#include "launch/expand.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/formats.h"
#include "ui/keys.h"
#include "ui/screen.h"

namespace {

using testing_fs::DriveMap;
using testing_fs::TempTree;

// Points the current file list at the files of a directory.
void listFiles(SUBDIRINFO* dir) {
  LONG n = dir->nFiles;
  std::free(gView.list);
  gView.list = static_cast<FILELIST*>(std::calloc(1, sizeof(FILELIST) + sizeof(ENTRYHEAD*) * size_t(n + 1)));
  for (LONG i = 0; i < n; ++i) gView.list->apEntries[i] = &dir->pFiles[i];
  gView.count = n;
}

std::u16string expand(DWORD index, const std::u16string& templ, int quoting, int multiLine = 0) {
  std::u16string out;
  EXPECT_EQ(ExpandCommandText(index, u"", templ, multiLine, quoting, out), 0u) << wideToUtf8(templ);
  return out;
}

class ExpandTest : public ::testing::Test {
 protected:
  ExpandTest() : map_("T=" + tree_.path()) {
    model_test::ResetModel();
    gScreenState = SCREEN_FILES;
  }
  ~ExpandTest() override { model_test::ResetModel(); }
  TempTree tree_;
  DriveMap map_;
};

// The results of the drive form, as callers that open or enter them use them.
TEST_F(ExpandTest, DriveFormKeepsEveryEdgeCase) {
  DISKINFO* pdi = model_test::AddTestVolume('T');
  SUBDIRINFO* root = pdi->psiRoot;
  SUBDIRINFO* dir = model_test::AddTestDir(root, u"dir");
  SUBDIRINFO* sub = model_test::AddTestDir(dir, u"sub");
  model_test::SetTestFiles(root, {{u"a.txt"}, {u"noext"}, {u".profile"}});
  model_test::SetTestFiles(dir, {{u"x.txt", 1234567}});
  model_test::SetTestFiles(sub, {{u"y.txt", 0, 0, 0x03}});
  gView.psi = root;
  listFiles(root);
  EXPECT_EQ(expand(0, u"%2:%3\\%4.%5", QUOTE_OFF), u"T:\\a.txt");
  EXPECT_EQ(expand(1, u"%4.%5", QUOTE_OFF), u"noext");
  EXPECT_EQ(expand(2, u"%4.%5", QUOTE_OFF), u".profile");
  EXPECT_EQ(expand(0, u"%j1|%j4", QUOTE_OFF), u"|") << "no split screen";
  EXPECT_EQ(expand(0, u"a!! b", QUOTE_OFF, 1), u"a\nb");
  EXPECT_EQ(expand(0, u"a!! b", QUOTE_OFF, 0), u"a!! b");
  EXPECT_EQ(expand(0, u"%%|%!|%+|%NOSUCHVAR%|end%", QUOTE_OFF), u"%|!|%+|%NOSUCHVAR%|end%");
  EXPECT_EQ(expand(0, u"%Q", QUOTE_OFF), u"%Q");

  gView.psi = dir;
  listFiles(dir);
  EXPECT_EQ(expand(0, u"%p", QUOTE_OFF), u"ROOTDIR");
  EXPECT_EQ(expand(0, u"%p\\%6", QUOTE_OFF), u"\\dir");
  EXPECT_EQ(expand(0, u"%1 %3 %r", QUOTE_OFF), u"T:\\dir\\x.txt \\dir T:\\dir");
  gchThousands = ',';
  EXPECT_EQ(expand(0, u"[%s]", QUOTE_OFF), u"[      1,234,567]");

  gView.psi = sub;
  listFiles(sub);
  EXPECT_EQ(expand(0, u"%p %6 %a", QUOTE_OFF), u"\\dir sub r..h");

  // A window of directories: %4 writes nothing and %n.%e names the directory.
  gView.list->apEntries[0] = sub;
  gafDirEntries[0] = TRUE;
  gView.psi = dir;
  EXPECT_EQ(expand(0, u"[%4]%n.%e", QUOTE_OFF), u"[]sub");
  // A file named by the caller keeps its name there, in a directory as at the root.
  for (SUBDIRINFO* at : {dir, root}) {
    gView.psi = at;
    std::u16string named;
    EXPECT_EQ(ExpandCommandText(EXPAND_NO_ENTRY, u"T:\\dir\\fresh.txt", u"%4.%5", 0, QUOTE_OFF, named), 0u);
    EXPECT_EQ(named, u"fresh.txt") << wideToUtf8(at->pszFullName);
  }
  gafDirEntries[0] = FALSE;

  // Environment references, left alone on the eXecute screen.
  SetEnvironmentVariableW(u"QDR_EXPAND_T", u"val");
  EXPECT_EQ(expand(0, u"%QDR_EXPAND_T%", QUOTE_OFF), u"val");
  gScreenState = SCREEN_EXECUTE;
  EXPECT_EQ(expand(0, u"%QDR_EXPAND_T%", QUOTE_OFF), u"%QDR_EXPAND_T%");
  SetEnvironmentVariableW(u"QDR_EXPAND_T", nullptr);
}

TEST_F(ExpandTest, ALineLongerThanTheCallersBufferIsRefusedNotCut) {
  DISKINFO* pdi = model_test::AddTestVolume('T');
  model_test::SetTestFiles(pdi->psiRoot, {{u"long-name.txt"}});
  gView.psi = pdi->psiRoot;
  listFiles(pdi->psiRoot);
  WCHAR buffer[12];
  EXPECT_EQ(ExpandCommandParameters(0, buffer, 12, u"%1", 0, QUOTE_OFF), DWORD(ERROR_FILENAME_EXCED_RANGE));
  EXPECT_EQ(buffer[0], 0);
  WCHAR room[32];
  EXPECT_EQ(ExpandCommandParameters(0, room, 32, u"%1", 0, QUOTE_OFF), 0u);
  EXPECT_EQ(std::u16string(room), u"T:\\long-name.txt");
}

// ---- Hostile names on sh lines ----

using argv_test::Call;
using argv_test::readCalls;
using argv_test::standIn;

// Runs a script with a shell in `folder` (where a value that escaped would leave its marker).
void runScript(const std::string& shell, const std::string& script, const std::string& folder) {
  std::string file = folder + "/../script.sh";
  // HOME points into the folder (to nothing there), so that a value that escaped as "rm -rf ~" harms nothing.
  testing_fs::writeFile(file, "cd " + folder + " || exit 99\nHOME=" + folder + "/nohome\n" + script);
  std::string output;
  ASSERT_TRUE(procRunCapture({shell, file}, 20000, output)) << shell << " failed on\n" << script;
}

TEST_F(ExpandTest, HostileNamesReachTheProgramAsExactWords) {
  if (access("/bin/bash", X_OK) != 0 || access(standIn().c_str(), X_OK) != 0) GTEST_SKIP() << "needs bash and argvdump";
  const std::string names[] = {"a b", "a\tb", "a;rm -rf ~", "$(touch x)", "`touch x`", "it's \"q\"",
                               "new\nline", "*", "~x", "-rf", "\xff\xfe", "a\\b", "a:b"};
  // Each form, with its value for a file `name` in T:\name\name\ (the cursor entry, the current
  // directory the second level; the other pane shows the same entry).
  struct Form {
    const char16_t* form;
    int kind;  // 0 the file's path, 1 its folder, 2 its parent folder, 3 the name
  };
  const Form forms[] = {{u"%1", 0},  {u"%3", 1},  {u"%p", 2},  {u"%r", 1},  {u"%4", 3},  {u"%6", 3},
                        {u"%n", 3},  {u"%j1", 0}, {u"%j3", 1}, {u"%jp", 2}, {u"%jr", 1}, {u"%j4", 3},
                        {u"%j6", 3}, {u"%jn", 3}};
  std::string exe = standIn();
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    model_test::ResetModel();
    std::string host1 = tree_ / name, host2 = host1 + "/" + name;
    ASSERT_EQ(mkdir(host1.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(host2.c_str(), 0755), 0);
    testing_fs::writeFile(host2 + "/" + name, "");
    DISKINFO* pdi = model_test::AddTestVolume('T');
    std::u16string wide = nameFromHost(name);
    SUBDIRINFO* d1 = model_test::AddTestDir(pdi->psiRoot, wide);
    SUBDIRINFO* d2 = model_test::AddTestDir(d1, wide);
    model_test::SetTestFiles(d2, {{wide}});
    gView.psi = d2;
    listFiles(d2);
    gUi.split = TRUE;
    gaPane[1].pCursorEntry = &d2->pFiles[0];
    gaPane[1].psiShown = d2;
    gaPane[1].pdiShown = pdi;
    std::string expected[] = {host2 + "/" + name, host2, host1, name};
    // A name that begins a word with '-' is written as a relative path.
    std::string asWord = name[0] == '-' ? "./" + name : name;

    std::string marks = tree_ / ("marks-" + std::to_string(&name - names));
    ASSERT_EQ(mkdir(marks.c_str(), 0755), 0);
    for (const char* shell : {"/bin/sh", "/bin/bash"}) {
      SCOPED_TRACE(shell);
      std::string dump = tree_ / "dump";
      unlink(dump.c_str());
      SetEnvironmentVariableW(u"ARGVDUMP_OUT", utf8ToWide(dump).c_str());
      // One call per quoting state, every form an argument of it; one here-document per kind.
      std::string script;
      std::vector<std::vector<std::string>> wanted;
      std::vector<std::pair<std::string, std::string>> documents;  // file, content
      bool lineBreak = name.find('\n') != std::string::npos;
      std::u16string prog = utf8ToWide(exe);
      std::vector<std::string> values;
      for (const Form& f : forms) values.push_back(f.kind == 3 ? asWord : expected[f.kind]);
      // Each line: what stands before the program, each form's piece around "F", what closes it.
      struct Wrap {
        const char16_t* before;
        const char16_t* piece;
        const char16_t* after;
      };
      const Wrap wraps[] = {{u"", u"F", u""},
                            {u"", u"\"F\"", u""},
                            {u"", u"'F'", u""},
                            {u"", u"\"`printf '%%s' F`\"", u""},
                            {u"", u"\"$(printf '%%s' F)\"", u""},
                            {u"", u"\"$(printf '%%s' \"F\")\"", u""},
                            {u"", u"\"$(printf '%%s' \"$(printf '%%s' F)\")\"", u""},
                            {u": $(", u"F", u")"},
                            {u": \"$(", u"'F'", u")\""},
                            {u": $( (", u"\"F\"", u") )"},
                            {u": `", u"\"$(printf '%%s' F)\"", u"`"},
                            {u"", u"\"${qdr_unset-F}\"", u""},
                            {u"", u"\"${qdr_unset-\"F\"}\"", u""},
                            {u"", u"${qdr_unset-F}", u""}};
      // After "${name-" a value begins no word the scanner can see: a name there is not made relative.
      const std::u16string midWord = u"${qdr_unset-F";
      for (const Wrap& w : wraps) {
        int state = int(&w - wraps);
        std::u16string t = w.before + prog;
        for (const Form& f : forms) {
          std::u16string piece = w.piece;
          size_t at = piece.find(u'F');
          t += u" " + piece.replace(at, 1, f.form);
        }
        t += w.after;
        std::u16string line = expand(0, t, QUOTE_SHELL);
        script += lineToHost(line) + "\n";
        wanted.push_back(values);
        if (std::u16string_view(w.piece).find(midWord) != std::u16string_view::npos)
          for (size_t k = 0; k < std::size(forms); ++k)
            if (forms[k].kind == 3) wanted.back()[k] = name;
        if (state == 0) {
          // The argv path: the plain line splits into the same words without a shell.
          std::vector<std::string> words;
          ASSERT_EQ(SplitCommandWords(lineToHost(line), words), 0u);
          std::vector<std::string> all{exe};
          all.insert(all.end(), values.begin(), values.end());
          EXPECT_EQ(words, all);
        }
      }
      // In a comment the program gets "ok" only; a line break cannot stand there.
      std::u16string comment = prog + u" ok #";
      for (const Form& f : forms) comment += std::u16string(u" ") + f.form;
      std::u16string commentLine;
      DWORD rc = ExpandCommandText(0, u"", comment, 0, QUOTE_SHELL, commentLine);
      if (lineBreak) {
        EXPECT_EQ(rc, DWORD(ERROR_FILENAME_EXCED_RANGE));
      } else {
        ASSERT_EQ(rc, 0u);
        script += lineToHost(commentLine) + "\n";
        wanted.push_back({"ok"});
      }
      // In a here-document body, one line a form, read as one script's lines.
      // In an unquoted body, $(...) holds a command again: a value there is quoted for that.
      struct Document {
        const char16_t* opener;
        bool substitution;
      };
      for (const auto& [opener, substitution] : {Document{u"<<EOF", false}, Document{u"<<'EOF'", false},
                                                 Document{u"<<EOF", true}}) {
        std::string doc = marks + "/../doc" + std::to_string(documents.size());
        ShellScanner scanner;
        std::u16string line;
        ASSERT_EQ(ExpandCommandText(0, u"", u"cat >" + utf8ToWide(doc) + u" " + opener, 0, QUOTE_SHELL, line, &scanner), 0u);
        std::string text = lineToHost(line) + "\n", content;
        bool refused = false;
        for (const Form& f : forms) {
          std::u16string form = substitution ? u"$(printf '%%s' " + std::u16string(f.form) + u")" : f.form;
          DWORD body = ExpandCommandText(0, u"", form, 0, QUOTE_SHELL, line, &scanner);
          if (substitution) {
            ASSERT_EQ(body, 0u);
            text += lineToHost(line) + "\n";
            content += values[size_t(&f - forms)] + "\n";
            continue;
          }
          if (lineBreak) {
            EXPECT_EQ(body, DWORD(ERROR_FILENAME_EXCED_RANGE));
            refused = true;
            break;
          }
          ASSERT_EQ(body, 0u);
          text += lineToHost(line) + "\n";
          content += expected[f.kind] + "\n";
        }
        if (refused) continue;
        ASSERT_EQ(ExpandCommandText(0, u"", u"EOF", 0, QUOTE_SHELL, line, &scanner), 0u);
        script += text + lineToHost(line) + "\n";
        documents.push_back({doc, content});
      }
      runScript(shell, script, marks);
      std::vector<Call> calls = readCalls(dump);
      ASSERT_EQ(calls.size(), wanted.size());
      for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i].args, wanted[i]) << "call " << i;
      for (const auto& [file, content] : documents) EXPECT_EQ(testing_fs::readFile(file), content) << file;
      DIR* dir = opendir(marks.c_str());
      int entries = 0;
      while (readdir(dir)) ++entries;
      closedir(dir);
      EXPECT_EQ(entries, 2) << "a value ran as a command and left a marker";
    }
  }
  SetEnvironmentVariableW(u"ARGVDUMP_OUT", nullptr);
}

TEST_F(ExpandTest, AQuotedWordReplacesQuotePathQuote) {
  EXPECT_EQ(CommandLineQuote(u"T:\\a b"), utf8ToWide("'" + tree_.path() + "/a b'"));
  EXPECT_EQ(gszLastCommandLineQuote, utf8ToWide("'" + tree_.path() + "/a b'"));
  EXPECT_EQ(CommandLineQuote(u"T:\\plain"), utf8ToWide(tree_.path() + "/plain"));
}

}  // namespace
