#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "core/neighbours.h"
#include "platform/fileapi.h"
#include "platform/handles.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "tests/viewer/viewer_support.h"
#include "viewer/lexers.h"
#include "viewer/session.h"
#include "viewer/state.h"
#include "viewer/syntax.h"
#include "viewer/syntaxdefs.h"

namespace {

// Definition files in a program folder of the test's own, with its "syntax" folder beside them.
class SyntaxDefinitionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    vwResetSyntaxDefinitions();
    folder_.use();
  }
  void TearDown() override {
    vwFreeSyntaxBuffers();
    vwResetSyntaxDefinitions();
    gSyntaxDefs.programFolder[0] = 0;
    gViewerSession.szPath[0] = 0;
    gViewDisplay.attrText = 0x1F;
  }
  void write(const std::string& name, const std::string& text) { std::ofstream(host_ + "/" + name) << text; }
  void remove(const std::string& name) { ::remove((host_ + "/" + name).c_str()); }
  // A styler file whose cpp style 1 has the colour `fore`, with a global background.
  static std::string stylers(const char* fore, const char* back) {
    return std::string("<LexerType name=\"cpp\"><WordsStyle name=\"COMMENT\" styleID=\"1\" fgColor=\"") + fore +
           "\"/></LexerType><WidgetStyle name=\"Global override\" styleID=\"32\" bgColor=\"" + back + "\"/>";
  }
  SyntaxProgramFolder folder_;
  const std::string& host_ = folder_.tree.path();
};

TEST_F(SyntaxDefinitionFiles, StylerFilesAreChosenByBackground) {
  const struct {
    const char* what;
    const char* program;  // the program folder's stylers.xml, or null
    const char* syntax;   // syntax/stylers.xml, or null
    const char* theme;    // syntax/themes/DarkModeDefault.xml, or null
    DWORD light, dark;    // the colour of style 1 in the two sets
  } cases[] = {
      {"a dark program-folder file serves the dark set", "000001", nullptr, "000003", 0x000001, 0x000001},
      {"a light program-folder file gives way to the dark theme", "000001", nullptr, "000003", 0x000001, 0x000003},
      {"without a theme the light file serves both", "000001", "000002", nullptr, 0x000001, 0x000001},
      {"the syntax folder when the program folder has none", nullptr, "000002", "000003", 0x000002, 0x000003},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    vwResetSyntaxDefinitions();
    remove("stylers.xml");
    remove("syntax/stylers.xml");
    remove("syntax/themes/DarkModeDefault.xml");
    write("langs.xml", "<Language name=\"cpp\" ext=\"cpp\"/>");
    if (c.program) write("stylers.xml", stylers(c.program, i == 0 ? "1E1E1E" : "FFFFFF"));
    if (c.syntax) write("syntax/stylers.xml", stylers(c.syntax, "FFFFFF"));
    if (c.theme) write("syntax/themes/DarkModeDefault.xml", stylers(c.theme, "000000"));
    LANGDEF* lang = vwLanguageOfPath(u"C:\\a.cpp");
    ASSERT_TRUE(lang) << c.what;
    for (int kind = 0; kind < 2; ++kind) {
      STYLESET* set = vwLoadStyleSet(lang, kind);
      ASSERT_TRUE(set) << c.what;
      EXPECT_TRUE(lang->styleSetTried[kind]) << c.what;
      EXPECT_EQ(set->styles[1].rgbFore, kind ? c.dark : c.light) << c.what << " kind " << kind;
      delete set;
    }
  }
}

TEST_F(SyntaxDefinitionFiles, LanguagesComeFromTheFirstFileFound) {
  write("syntax/langs.xml", "<Language name=\"shipped\" ext=\"q\"/>");
  write("langs.model.xml", "<Language name=\"model\" ext=\"q\"/>");
  EXPECT_EQ(std::u16string(vwLanguageOfPath(u"C:\\a.q")->name), u"model");
  vwResetSyntaxDefinitions();
  write("langs.xml", "<Language name=\"own\" ext=\"q\"/>");
  EXPECT_EQ(std::u16string(vwLanguageOfPath(u"C:\\a.q")->name), u"own");
  // A folder of the name is no language file.
  vwResetSyntaxDefinitions();
  remove("langs.xml");
  remove("langs.model.xml");
  mkdir((host_ + "/langs.xml").c_str(), 0700);
  EXPECT_EQ(std::u16string(vwLanguageOfPath(u"C:\\a.q")->name), u"shipped");
  // Read once a run: a file added later is not seen.
  write("langs.model.xml", "<Language name=\"later\" ext=\"z\"/>");
  EXPECT_EQ(vwLanguageOfPath(u"C:\\a.z"), nullptr);
}

TEST_F(SyntaxDefinitionFiles, ColoursTakeSlotsFirstComeFirstServed) {
  write("langs.xml",
        "<Language name=\"powershell\" ext=\"ps1\" commentLine=\"#\"><Keywords name=\"type4\">notes</Keywords></Language>");
  // Style 2 has the default style's colour, style 3 shares style 1's, style 4 differs from it by
  // boldness only; style 16 is the fifteenth colour, for which no slot is left.
  std::string styles = "<LexerType name=\"powershell\"><WordsStyle name=\"DEFAULT\" styleID=\"30\" fgColor=\"000000\"/>";
  auto style = [&](int id, const char* fore, int bold) {
    styles += "<WordsStyle name=\"S" + std::to_string(id) + "\" styleID=\"" + std::to_string(id) + "\" fgColor=\"" + fore +
              "\" fontStyle=\"" + std::to_string(bold) + "\"/>";
  };
  style(0, "000010", 0);
  style(1, "000011", 0);
  style(2, "000000", 0);
  style(3, "000011", 0);
  style(4, "000011", 1);
  for (int id = 5; id <= 16; ++id) style(id, ("0001" + std::to_string(id + 10)).c_str(), 0);
  write("stylers.xml", styles + "</LexerType>");
  qswprintf(gViewerSession.szPath, PATH_BUFFER_CHARS, u"C:\\x\\a.ps1");
  gViewDisplay.attrText = 0xF0;
  const std::u16string text = u"#c\n'a' \"s\" 1 x <#.notes#>";
  BYTE* marks = nullptr;
  BYTE* slots = vwColorCode(text.c_str(), text.size(), &marks);
  ASSERT_TRUE(slots && marks);
  std::string got;
  for (size_t i = 0; i < text.size(); ++i) got += "0123456789abcdef"[slots[i] & 15];
  // Unrecognised units take style 0's slot (1), a string style 2's (the text colour), a
  // character string style 3's (that of the comment, style 1), the help keyword style 16's.
  EXPECT_EQ(got, "221222100013161dd000000dd");
  EXPECT_EQ(slots[text.size()], 0);
  EXPECT_FALSE(gSyntaxDefs.slotDefined[8]);
  EXPECT_FALSE(gSyntaxDefs.slotDefined[0]);
  for (int slot = 1; slot < kStyleSlots; ++slot)
    if (slot != 8) {
      EXPECT_TRUE(gSyntaxDefs.slotDefined[slot]) << slot;
    }
  EXPECT_EQ(gSyntaxDefs.slotRgb[2], 0x000011u);
  EXPECT_EQ(gSyntaxDefs.slotBold[3], 1);
  EXPECT_EQ(gSyntaxDefs.slotRgb[3], 0x000011u);
  free(slots);
  free(marks);
}

TEST_F(SyntaxDefinitionFiles, AKeywordElementWithoutItsEndTagKeepsToItsOwnWords) {
  // Each list takes its own element's words, not those of the elements after it up to the next
  // end tag of its name: a file of many such elements would otherwise give lists that grow with
  // the square of its length.
  write("langs.xml",
        "<Language name=\"a\" ext=\"a\"><Keywords name=\"instre1\"> one <Keywords name=\"instre2\"> two </Language>"
        "<Language name=\"b\" ext=\"b\"><Keywords name=\"instre1\"> three </Keywords></Language>");
  write("stylers.xml",
        "<LexerType name=\"a\"><WordsStyle styleID=\"1\" keywordClass=\"type1\"> four "
        "<WordsStyle styleID=\"2\" keywordClass=\"type2\"> five </LexerType>"
        "<LexerType name=\"b\"><WordsStyle styleID=\"1\" keywordClass=\"type1\"> six </WordsStyle></LexerType>");
  LANGDEF* a = vwLanguageOfPath(u"C:\\x.a");
  ASSERT_TRUE(a);
  auto words = [](const KEYWORDLIST& list) {
    std::string out;
    for (const std::u16string& w : list.words) out += std::string(w.begin(), w.end()) + " ";
    return out;
  };
  EXPECT_EQ(words(a->keywords[0]), "one ");
  EXPECT_EQ(words(a->keywords[1]), "two ");
  EXPECT_EQ(words(vwLanguageOfPath(u"C:\\x.b")->keywords[0]), "three ");
  STYLESET* set = vwLoadStyleSet(a, 0);
  ASSERT_TRUE(set);
  EXPECT_EQ(words(set->keywords[2]), "four ");
  EXPECT_EQ(words(set->keywords[3]), "five ");
  delete set;
}

// The build from an open file, as the loader runs it: its view as text, or "null".
std::string syntaxDefsBuildFile(const std::string& host, const std::string& bytes) {
  std::ofstream(host, std::ios::binary) << bytes;
  qswprintf(gViewerSession.szPath, PATH_BUFFER_CHARS, u"%s", hostToDrivePath(host).c_str());
  HANDLE h = CreateFileW(gViewerSession.szPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "cannot open";
  ULONGLONG viewBytes = 1;
  const BYTE* styles = reinterpret_cast<const BYTE*>(&viewBytes);
  const BYTE* view = vwBuildSyntaxText(h, bytes.size(), &viewBytes, &styles);
  (void)CloseHandle(h);
  if (!view) return viewBytes == 0 && !styles && !gViewSyntax.text.text ? "null" : "null with outs set";
  if (!vwIsStyledText(view) || !vwIsStyledText(styles) || gViewSyntax.type == ST_NONE) return "not published";
  std::string out;
  for (ULONGLONG i = 1; i < viewBytes / 2; ++i) {
    const WCHAR u = reinterpret_cast<const WCHAR*>(view)[i];
    if (u != u'\r') out += u == u'\n' ? '/' : char(u);
  }
  return out;
}

TEST_F(SyntaxDefinitionFiles, BuildFromTheFileGivesTheViewOrNothing) {
  const struct {
    const char* name;
    std::string bytes;
    const char* view;
  } cases[] = {
      {"a.json", "[1]", "null"},                       // three bytes are never coloured
      {"b.json", "[1,{\"a\":2}]", ">[/   1,/>  {/     \"a\": 2/   }/ ]"},
      {"c.txt", "[1,2]", "null"},                      // no JSON by name nor by its start
      {"d.txt", "<a>\r\n</a>\r\n", " <a></a>"},
      {"e.json", "[1,x]", "null"},                     // the formatter gives up
      {"f.json", std::string("\xFF\xFE[\0]\0", 6), " []"},
  };
  for (const auto& c : cases) {
    gViewSyntax.type = ST_NONE;
    EXPECT_EQ(syntaxDefsBuildFile(host_ + "/" + c.name, c.bytes), c.view) << c.name;
  }
}

}  // namespace
