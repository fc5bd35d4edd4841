// Ctrl+S of the file window: the tagged files are searched for a text (the content-search engine of
// search/content.h) and only those that hold it stay tagged.
#pragma once

#include "platform/wintypes.h"

// Asks for the text and the options, then searches every tagged file of the list; a file without
// a hit is untagged with every figure. The cursor's row and column move along. 1 in every case.
[[nodiscard]] int SearchTaggedFiles(int* row, int* col);
// The mode word and the kind text of the prompt, drawn again (the line editor calls it while the
// prompt is open when a history pick brings another mode or kind).
void uiRedrawSearchOptions();
// The size of the "first" and "last" scopes in KiB (32 to 512); lasts for the run.
extern DWORD gnSearchScopeKiB;
