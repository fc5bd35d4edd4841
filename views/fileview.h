// Services the file window and the commands it reaches share: rebuilding the current pane's list
// after entries changed, keeping the cursor of the wider views in the volume record, deciding
// what an emptied window does, and carrying tags to the other pane.
#pragma once

#include "core/model.h"
#include "ui/keys.h"

// Recounts the filter matches (the current volume in an archive window, else every volume) and
// builds the current pane's list of its view anew, sorted, with the statistics updated; the
// pane's list no longer holds duplicates only. It does not draw and does not move the cursor.
void RebuildFileList();
// In a branch, showall or global view: `cursor` and gnFirstShown become the current pane's saved
// position in psi's volume. Otherwise, and for a null psi, nothing.
void SaveGlobalViewCursor(SUBDIRINFO* psi, LONG cursor);
// What a window whose list lost entries does next: Esc when the options close empty or match-less
// windows, WindowAction::AllMatching when a tagged-only list has no tagged entry left, F7 (with the
// pending F7 noted) in Autoview, otherwise 0 after showing the directory in the title.
[[nodiscard]] KEYCODE CheckEmptyFileWindow();
// Every tagged matching entry of the list that is untagged in the other pane is tagged there too.
void TagInOtherPane();

// Per pane: the list holds only what the duplicates finder left (the frame's pane marker shows
// '#'). Every rebuild of the list clears it, and so does leaving the window.
extern BYTE gafDuplicatesList[2];
void SetDuplicatesList(WORD pane, BYTE on);
