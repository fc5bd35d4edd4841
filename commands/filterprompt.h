// The filter prompt of the windows.
#pragma once

#include "platform/wintypes.h"

// Asks for a filter (or, with a text, applies it without asking) for the current pane: 1 when a
// filter was stored, 0 when the prompt was left without one. `cursorIndex` is the file list
// entry under the cursor or -1; `fQuiet` suppresses the prompt's own messages.
int PromptFilter(const WCHAR* text, LONG cursorIndex, int fQuiet);

// Set around the call by PromptFilterFromKey: only then is the F9 scope (Find and Log) offered.
extern int gfFilterKeyPrompt;
// The prompt of the tree and file windows' filter keys: PromptFilter with no text, the F9 scope
// offered.
[[nodiscard]] int PromptFilterFromKey(LONG cursorIndex);
// The F7 regular-expression mode, kept from one prompt to the next.
extern int gfFilterRegexMode;
// The Find-and-Log request the prompt leaves for its caller: requested or not, the branch to
// search (empty: the whole drive) and that branch's level. Cleared at the start of each prompt,
// and by the caller once it has run the search (ClearFindLogRequest).
extern int gfFindLogRequest;
extern WCHAR gszFindLogBranch[PATH_BUFFER_CHARS];
void ClearFindLogRequest();
extern int gnFindLogLevel;
