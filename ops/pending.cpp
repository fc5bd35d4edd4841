// Placeholders of the operations' prompts until the operations are built.
#include "ops/neighbours.h"
#include "ui/keys.h"

// Accepts the path as it is.
int AskDestinationPath(WCHAR*, int, BYTE*, BYTE*, BYTE*, WORD, int) { return 0; }

// Takes the answer from the pending keys (tests push it); without one the target stays.
int AskReplaceExisting(int, const WCHAR*, const WCHAR*) {
  if (!gnPendingKeys) return 'N';
  KEYCODE key = gPendingKeys[--gnPendingKeys];
  return key >= 'a' && key <= 'z' ? key - 32 : key;
}
