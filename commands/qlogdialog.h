// The saved-volumes dialog (Alt+Z) and loading a saved volume file at start-up.
#pragma once

#include "platform/wintypes.h"

// The default file: TEMP.QLOG in the folder of QDR.HST when its path is known, else in the data
// folder. It is loaded from there and only from there.
void QlogDefaultPath(WCHAR (&path)[PATH_BUFFER_CHARS]);

// Writes the snapshot to a file: the bytes go to a work file beside it that replaces the old one
// only when complete. 0, or the Windows error (the old file is then as it was).
[[nodiscard]] DWORD SaveQlogFile(const WCHAR* path, int fResort);

// Names the file the next load takes (gszQlogFile): a path as at any path prompt, relative to the
// start folder or a host path, or the text as typed when it resolves to nothing.
void NameQlogFile(const WCHAR* typed);

// Loads (fLoad 1) or merges (0) gszQlogFile when set (then cleared), else the default file, which
// is deleted after a successful load. pFirst and pBar (or null) receive pane 0's first tree line
// and bar row. 1 when a file was restored, 0 otherwise.
[[nodiscard]] int LoadQlogFile(LONG* pFirst, WORD* pBar, int fLoad);

// Alt+Z: save and quit or resume, load or merge. 0 nothing done; 'L' or 'M' after a load or merge;
// 'Q' saved, the caller quits; 'R' saved (or saving failed), the caller resumes.
[[nodiscard]] int QlogVolumesDialog(LONG* pFirst, WORD* pBar, int fResort);
