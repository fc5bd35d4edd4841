// The read-only, system and hidden confirmation and the force levels of the operations (the
// levels in forcersh.cpp, the question in forcershdialog.cpp).
#pragma once

#include "platform/wintypes.h"

// RSHFORCE: which of read-only, system and hidden an operation overrides without asking.
constexpr BYTE RSH_NONE = 0;
constexpr BYTE RSH_READONLY = 1;
constexpr BYTE RSH_SYSHIDDEN = 2;
constexpr BYTE RSH_ALL = 3;

// Prompt kinds (the verb and subject of the question).
constexpr int FORCE_REPLACE = 0, FORCE_MOVE = 1, FORCE_DELETE = 2, FORCE_RENAME = 3, FORCE_DESTINATION = 4,
              FORCE_MOVE_TARGET = 5, FORCE_STAMP = 6;

// The four-character text of a level ("no  ", "+R  ", "+SH ", "+RSH").
[[nodiscard]] const char* ForceLevelText(BYTE level);
// Whether the level covers an item with these attributes.
[[nodiscard]] bool ForceCovers(BYTE level, bool readOnly, bool sysHidden);
// Asks whether an item the level does not cover is acted on: 'Y' override this once, ERR_ANSWER_RETRY retry
// (F2 in a tagged run raised the level until it covers the item), 0 pass it over, ERR_ANSWER_CANCEL cancel.
[[nodiscard]] int AskForceRsh(int kind, const WCHAR* path, const WCHAR* name, bool readOnly, bool sysHidden, BYTE* level,
                char hint);
