// The destination prompt shared by every command that sends files somewhere, and the operation
// options it edits (replace policy, attribute toggles, sync mode).
#pragma once

#include "platform/wintypes.h"
#include "ui/stepanswer.h"

// Prompt kinds: 0 copy and move, 1 graft, 2 compare branch, 3 compare directory list, 4 make
// link, 6 a checked folder without a prompt (writers), 7 extract, 8 mirror.
constexpr int DEST_COPY = 0, DEST_GRAFT = 1, DEST_COMPARE_BRANCH = 2, DEST_COMPARE_LIST = 3, DEST_LINK = 4,
              DEST_WRITER = 6, DEST_EXTRACT = 7, DEST_MIRROR = 8;

// The policy index of the prompt and the mirror: 0 Older, 1 Diff, 2 Always, 3 neVer, 4 Prompt.
const char* ReplacePolicyText(BYTE index);
// The attribute-toggle texts of one field of the byte: 0 keep, 1 clear, 2 set (above 2: keep).
const char* AttrToggleText(BYTE toggles, int field);  // field 0 archive, 1 read-only, 2 encrypted
const char* SyncModeText(BYTE mode);

// The directory-changed mark of the file window: raised when the window opens on another
// directory, lowered when the prompt accepts a typed destination.
extern int gfDestDirChanged;
// The last destination typed and the last accepted path (shared with the line editor's F3).
extern WCHAR gszLastDestination[PATH_BUFFER_CHARS];

// How the destination prompt ended: Done when a path was accepted (an existing directory, a drive
// root, a mask list; kinds 2 and 3 a logged directory), `missing` when it was accepted missing
// (kinds 2, 3) or newly made; Cancel when it was cancelled or refused.
struct DestAnswer {
  StepAnswer answer = StepAnswer::Done;
  bool missing = false;
};

// Asks for a destination. Once accepted the buffer holds the absolute path, with a trailing
// backslash except for kinds 2 and 3. listIndex: the list entry of slot 5, or for kind 8 the
// policy text column (low half) and the sync text column (high half).
[[nodiscard]] DestAnswer AskDestinationPath(WCHAR* path, int kind, BYTE* attrToggles, BYTE* policy, BYTE* syncMode,
                                          LONG listIndex, WORD helpTopic);
