// Key tables: label drawing, the help topic of the running row and the registry of every
// window's table.
#include "ui/keytable.h"

#include "ui/keys.h"

namespace {

WORD runningRowTopic = 0;  // written by CommandHelpScope alone

std::vector<KeyTableFacts>& registry() {
  static std::vector<KeyTableFacts> tables;
  return tables;
}

}  // namespace

WORD drawKeyLabel(const KeyLabel& label, KEYCODE key, WORD top, WORD left, WORD flowColumn) {
  WORD column = label.column == kKeyLabelFollow ? flowColumn : WORD(left + label.column);
  return uiPutKeyLabel(WORD(top + label.line), column, label.hotOffset, label.hotLength, key, label.text);
}

WORD commandHelpTopic() { return runningRowTopic; }

CommandHelpScope::CommandHelpScope(WORD topic) : saved_(runningRowTopic) { runningRowTopic = topic; }

CommandHelpScope::~CommandHelpScope() { runningRowTopic = saved_; }

const std::vector<KeyTableFacts>& registeredKeyTables() { return registry(); }

void registerKeyTableFacts(KeyTableFacts facts) { registry().push_back(std::move(facts)); }
