// The value editor: what each kind of entry accepts and stores, and the panel around it.
#include "cfg/valueedit.h"

#include "cfg/cfg_support.h"
#include "cfg/console.h"
#include "platform/console.h"

namespace {

// A stored value is a WORD, so the wider int lets -1 mark a refusal without clashing with 65535.
struct EntryCase {
  int kind;
  const char* text;
  int stored;  // -1: refused
};

// Odd column numbers are stored rounded down to even: 97 gives 96, MAX:+5 gives 4, and MAX:-5
// gives -6, which is 65530 as a WORD. Rows keep odd values, so MAX:-3 gives 65533. The
// neighbouring pairs pin the limits, such as 95 refused and 97 taken.
const EntryCase kEntries[] = {
    {EDIT_COLUMNS, "MAX:+5", 4},     {EDIT_COLUMNS, "MAX:-5", 65530}, {EDIT_COLUMNS, "97", 96},
    {EDIT_COLUMNS, "95", -1},        {EDIT_COLUMNS, "1024", 1024},    {EDIT_COLUMNS, "1025", -1},
    {EDIT_COLUMNS, "auto", 0x7FFF},  {EDIT_COLUMNS, "max", 0},        {EDIT_COLUMNS, "MAX:+79", 78},
    {EDIT_COLUMNS, "MAX:+80", -1},   {EDIT_COLUMNS, "MAX:5", -1},     {EDIT_COLUMNS, "wide", -1},
    {EDIT_COLUMNS, "", -1},          {EDIT_ROWS, "MAX:+24", 24},      {EDIT_ROWS, "MAX:+25", -1},
    {EDIT_ROWS, "MAX:-3", 65533},    {EDIT_ROWS, "25", 25},           {EDIT_ROWS, "201", -1},
    {EDIT_ROWS, "24", -1},           {EDIT_ROWS, "Auto  ", 0x7FFF},   {EDIT_HIT_OFFSET, "100", 100},
    {EDIT_HIT_OFFSET, "150", -1},    {EDIT_HIT_OFFSET, "0", 0},       {EDIT_HIT_OFFSET, "5x", -1},
    {EDIT_SYNTAX_LIMIT, "0", 0},     {EDIT_SYNTAX_LIMIT, "250", 250}, {EDIT_SYNTAX_LIMIT, "2 5", 25},
    {EDIT_SYNTAX_LIMIT, "1e3", -1},  {EDIT_EDITOR, "", 0},            {EDIT_TOOLS, "anything at all", 0},
};

TEST(ValueEntry, EachKindAcceptsItsOwnForms) {
  for (const EntryCase& c : kEntries) {
    std::optional<WORD> value = cfgCheckEntry(c.kind, c.text);
    // A wrongly refused entry falls back to 0xDEAD, a number no row expects, so it fails the
    // comparison instead of reading an empty optional.
    if (c.stored < 0)
      EXPECT_FALSE(value) << c.kind << " '" << c.text << "'";
    else
      EXPECT_EQ(value.value_or(0xDEAD), c.stored) << c.kind << " '" << c.text << "'";
  }
}

TEST(ValueEntry, WindowSizesStartFromTheirText) {
  struct Case {
    WORD value;
    bool columns;
    const char* text;
  };
  // Small sizes read as relative to the maximum and larger ones as absolute: 24 rows is MAX:+24
  // but 30 rows is 30. 0xFFF6 is -10 as a signed 16-bit number.
  const Case cases[] = {{0x7FFF, true, "AUTO"}, {120, true, "120"},   {40, true, "MAX:+40"},
                        {0xFFF6, true, "MAX:-10"}, {0, true, "MAX"}, {30, false, "30"},
                        {24, false, "MAX:+24"},  {32767 + 0, false, "AUTO"}};
  for (const Case& c : cases) EXPECT_EQ(cfgSizeEntryText(c.value, c.columns), c.text) << c.value;
}

class ValueEditor : public CfgTest {};

TEST_F(ValueEditor, ARefusedEntryBeepsAndStaysOpen) {
  std::string text = "10";
  unsigned beeps = conHeadlessBeeps();
  // The refused 150 stays in the field, so it has to be cleared again before 100 is typed.
  keys("{C-BS}150{Enter}{C-BS}100{Enter}");
  EXPECT_TRUE(cfgEditValue(EDIT_HIT_OFFSET, text, 3, gCfg.edit.rec));
  EXPECT_EQ(text, "100");
  EXPECT_EQ(conHeadlessBeeps(), beeps + 1);
}

TEST_F(ValueEditor, EscKeepsTheOldValueAndTheScreen) {
  // Row 30 lies under the panel, so finding this text there afterwards proves the screen was
  // restored.
  cfgPutText(30, 2, "underneath", CFG_PLAIN);
  std::string text = "ed";
  keys("xyz{Esc}");
  EXPECT_FALSE(cfgEditValue(EDIT_EDITOR, text, 255, gCfg.edit.rec));
  EXPECT_EQ(text, "ed");
  EXPECT_EQ(gridRow(30), "  underneath");
  EXPECT_EQ(gridRow(28), "");
}

TEST_F(ValueEditor, ThePanelShowsTheHelpOfItsKind) {
  std::string text;
  std::vector<std::string> shown;
  // Esc closes the panel, so the checks below use the rows captured while it was up.
  whenShown([&] { return int(cfgEditValue(EDIT_COMPARE, text, 255, gCfg.edit.rec)); }, "->", "{Esc}", &shown);
  EXPECT_EQ(shown[28].substr(1, 78), std::string(78, '#'));  // the panel's top edge
  EXPECT_NE(shown[29].find("Enter full path\\file name of compare program (blank = built-in compare)"),
            std::string::npos);
  EXPECT_NE(shown[31].find("For a .BAT or .CMD, use none."), std::string::npos);
  EXPECT_EQ(shown[32].substr(3, 2), "->");
}

// Both size kinds put their result in the record and start from the size it holds, leaving the
// string argument without a part in the checks.
TEST_F(ValueEditor, ColumnsAndRowsAreStoredInTheRecord) {
  std::string unused;
  keys("{C-BS}MAX:+5{Enter}");
  EXPECT_TRUE(cfgEditValue(EDIT_COLUMNS, unused, 7, gCfg.edit.rec));
  EXPECT_EQ(gCfg.edit.rec.wCols, 4);
  gCfg.edit.rec.wRows = 43;
  // The two backspaces remove exactly the 43 offered from wRows; a longer starting text would
  // leave characters in front of 30.
  keys("{End}{BS}{BS}30{Enter}");
  EXPECT_TRUE(cfgEditValue(EDIT_ROWS, unused, 7, gCfg.edit.rec));
  EXPECT_EQ(gCfg.edit.rec.wRows, 30);
}

}  // namespace
