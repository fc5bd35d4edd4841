// The force levels of the operations: which of read-only, system and hidden a level overrides.
#include "ops/forcersh.h"

const char* ForceLevelText(BYTE level) {
  static const char* const kTexts[] = {"no  ", "+R  ", "+SH ", "+RSH"};
  return kTexts[level & 3];
}

bool ForceCovers(BYTE level, bool readOnly, bool sysHidden) {
  if (readOnly && sysHidden) return level == RSH_ALL;
  if (readOnly) return level == RSH_READONLY || level == RSH_ALL;
  if (sysHidden) return level == RSH_SYSHIDDEN || level == RSH_ALL;
  return true;
}
