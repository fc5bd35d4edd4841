// The syntax view: the choice of a syntax type from a file's first bytes and name, the decoding of
// its bytes, the build of its styled text (XML, HTML and JSON reformatted, source code coloured as
// it stands), the folded view cut from it, and the release of its buffers.
//
// The published styled text is gViewSyntax.text; the shown text and styles (gViewFile.start,
// gViewSyntax.styles) are its arrays themselves while nothing is folded, else a folded copy the
// viewer owns.
// Colouring never reports an error: whatever fails, the file is shown as its own bytes.
#pragma once

#include "platform/wintypes.h"
#include "viewer/state.h"
#include "viewer/styledtext.h"

enum SYNTAXTYPE : int { ST_NONE = 0, ST_XML = 1, ST_HTML = 2, ST_JSON = 3, ST_CODE = 4 };

int vwGetSyntaxType(HANDLE file);
// The type of a file that begins with these bytes, named gViewerSession.szPath.
int vwSyntaxTypeOfText(const BYTE* bytes, ULONGLONG count);
// The bytes as UTF-16 (room for one more unit; the caller frees it), or null.
WCHAR* vwDecodeForSyntax(const BYTE* bytes, ULONGLONG count, int html, ULONGLONG* units);
UINT vwCodePageOfCharset(const WCHAR* name);
int vwEnoughMemory(ULONGLONG size);
// Source code (zero at n) coloured into the styled text: 1 unless it failed.
[[nodiscard]] int vwCopyCodeText(const WCHAR* text, ULONGLONG n, STYLEDTEXT* out);
// The styled text of the decoded text of a type, published as gViewSyntax.text: 1, or 0 when a
// formatter gave up, memory ran out or Esc was pressed (nothing published).
[[nodiscard]] int vwBuildStyledText(int type, const WCHAR* text, ULONGLONG n);
// The whole build from the open file: the view text (its length in bytes and its styles out), or null.
const BYTE* vwBuildSyntaxText(HANDLE file, ULONGLONG size, ULONGLONG* viewBytes, const BYTE** viewStyles);
const BYTE* vwBuildFoldedView(ULONGLONG* viewBytes, const BYTE** viewStyles);
// Folds or unfolds the block whose marker is at view index `index`: the new view, or null (both
// outs cleared) when no block starts there or memory ran out.
const BYTE* vwToggleFold(ULONGLONG index, ULONGLONG* viewBytes, const BYTE** viewStyles);
int vwIsStyledText(const void* pointer);
void vwFreeSyntaxBuffers();

// The loader's syntax decision and build for the open file of `size` bytes: true when the styled
// text was published as the view.
[[nodiscard]] bool vwLoadSyntaxView(HANDLE file, ULONGLONG size);
// Releases a shown syntax view (a folded copy and the syntax buffers).
void vwFreeSyntaxView();
// The character-set word of the key bar for a syntax view ("     CPP", "    CODE", "    HTML",
// "    JSON", "     XML"), or null when the view shows no styled text.
const char* vwSyntaxCharsetWord();
// Autoview put colouring off: waits until one second has passed since then; true when no key came.
bool vwSyntaxDeferralDue();
