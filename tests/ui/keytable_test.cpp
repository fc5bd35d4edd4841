// Key tables: the dispatcher and the key bar read the same rows, and every registered table has
// each key once and a command behind every label.
#include <set>
#include <string>

#include "keys_support.h"
#include "ui/keytable.h"

namespace {

// The context the rows' commands work on: count records each run and its key here, and locked
// switches the F3 row off, so a test can see from outside what the dispatcher did.
struct Counter {
  int runs = 0;
  KEYCODE last = 0;
  bool locked = false;
};

void count(Counter& c, KEYCODE key) {
  ++c.runs;
  c.last = key;
}
bool unlocked(const Counter& c) { return !c.locked; }

// The bar is drawn from column 10 below: F2 Rename fills 10 to 18, F3 follows after two blanks at
// 21, and F4 Load stands on the second row at 10 + 20 = 30. The Delete row has no label, so it can
// be dispatched without showing in a bar.
constexpr KeyRow<Counter> kRows[] = {
    {KEY_F2, count, {u"F2 Rename", BAR_PLAIN, 0, 0, 2}},
    {KEY_F3, count, {u"F3 Lock", BAR_PLAIN, 0, kKeyLabelFollow, 2}, unlocked},
    {KEY_F4, count, {u"F4 Load", BAR_PLAIN, 1, 20, 2}},
    {KEY_ALT_F4, count, {u"F4 Other", BAR_ALT, 0, 0, 2}},
    {KEY_DELETE, count},
};

class KeyTables : public KeysTest {
 protected:
  // A blank row gives an empty string, because npos + 1 wraps to 0.
  std::u16string row(WORD y) {
    std::u16string s = consoleText(y, 0, gnCols);
    return s.substr(0, s.find_last_not_of(u' ') + 1);
  }
};

TEST_F(KeyTables, DispatcherRunsTheRowOfTheKeyWhileItIsAvailable) {
  Counter c;
  EXPECT_TRUE(runKeyRow<Counter>(kRows, c, KEY_DELETE));
  EXPECT_EQ(KEY_DELETE, c.last);
  EXPECT_FALSE(runKeyRow<Counter>(kRows, c, KEY_F5));
  c.locked = true;
  EXPECT_FALSE(runKeyRow<Counter>(kRows, c, KEY_F3));
  // Only Delete was counted: F5 has no row and F3 is refused while locked, so neither call reaches
  // count.
  EXPECT_EQ(1, c.runs);
}

TEST_F(KeyTables, BarDrawsTheAvailableLabelsOfItsModifierAsHotSpots) {
  Counter c;
  drawKeyTableBar<Counter>(kRows, c, BAR_PLAIN, gyCmd1, 10);
  EXPECT_EQ(u"          F2 Rename  F3 Lock", row(gyCmd1));
  EXPECT_EQ(u"                              F4 Load", row(gyCmd2));

  // A click on a label gives its key.
  gxMouse = 22;
  gyMouse = gyCmd1;
  EXPECT_EQ(KEY_F3, kbdHotSpotHit());

  uiClearHotSpots(1);
  c.locked = true;
  drawKeyTableBar<Counter>(kRows, c, BAR_PLAIN, gyCmd1, 10);
  EXPECT_EQ(u"          F2 Rename", row(gyCmd1));
  drawKeyTableBar<Counter>(kRows, c, BAR_ALT, gyMsg, 0);
  EXPECT_EQ(u"F4 Other", row(gyMsg));
}

// Every window's table, as the program registers it at start.
TEST(EveryKeyTable, HasEachKeyOnceAndACommandBehindEveryLabel) {
  // The names are checked first, since the loop over the rows would pass without testing anything
  // if no table were registered.
  std::set<std::string> windows;
  for (const KeyTableFacts& table : registeredKeyTables()) windows.insert(table.window);
  EXPECT_TRUE(windows.count("history window")) << "the history window registers its table";
  EXPECT_TRUE(windows.count("line editor")) << "the line editor registers its table";
  for (const KeyTableFacts& table : registeredKeyTables()) {
    // The set starts empty for each table: a key may come back in another window's table, but not
    // in the same one.
    std::set<KEYCODE> seen;
    for (const KeyTableRowFacts& r : table.rows) {
      EXPECT_TRUE(seen.insert(r.key).second) << table.window << ": key 0x" << std::hex << r.key << " twice";
      EXPECT_TRUE(r.hasCommand || !r.label) << table.window << ": a label without a command, key 0x" << std::hex << r.key;
      EXPECT_TRUE(r.key != 0) << table.window << ": a row without a key";
    }
  }
}

}  // namespace
