// The styled text of any text (XML, HTML, JSON, or source code of a shipped language with its
// lexer and code copy) and its folded views: blocks are folded and unfolded in an order the input
// picks, and every view must be the syntax text with the folded blocks cut out: U+FEFF first, no
// longer than the text, a '>' or '+' in the marker slot at each shown block's position, and the
// syntax arrays themselves once nothing is folded.
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "core/neighbours.h"
#include "fuzz_support.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "viewer/session.h"
#include "viewer/state.h"
#include "viewer/syntax.h"
#include "viewer/syntaxdefs.h"

namespace {

const char16_t* const kFoldPaths[] = {u"C:\\x\\a.xml", u"C:\\x\\a.html", u"C:\\x\\a.json", u"C:\\x\\a.cpp",
                                      u"C:\\x\\a.cs",  u"C:\\x\\a.js",   u"C:\\x\\a.py",   u"C:\\x\\a.ps1",
                                      u"C:\\x\\a.go",  u"C:\\x\\a.sql",  u"C:\\x\\a.sh",   u"C:\\x\\a.rb"};

// A record is hidden only inside a folded block that begins before it.
bool hiddenByFold(const STYLEDTEXT& st, const FOLDREC& f) {
  for (ULONGLONG k = 0; k < st.foldCount; ++k) {
    const FOLDREC& outer = st.folds[k];
    if (outer.folded && outer.viewPos >= 0 && outer.marker <= f.marker && f.marker < outer.lastLineEnd && &outer != &f)
      return true;
  }
  return false;
}

void checkFoldedView(const WCHAR* view, const BYTE* styles, ULONGLONG units) {
  const STYLEDTEXT& st = gViewSyntax.text;
  if (units > st.length || units < 2 || view[0] != 0xFEFF || view[units] != 0 || styles[units] != 0) __builtin_trap();
  bool anyFolded = false;
  for (ULONGLONG k = 0; k < st.foldCount; ++k) {
    const FOLDREC& f = st.folds[k];
    anyFolded = anyFolded || (f.folded && f.viewPos >= 0);
    if (f.marker >= f.lastLine || f.firstLineEnd > f.lastLineEnd || f.lastLineEnd > st.length) __builtin_trap();
    if (f.viewPos < 0) {
      if (!hiddenByFold(st, f)) __builtin_trap();
      continue;
    }
    if (ULONGLONG(f.viewPos) >= units || styles[f.viewPos] != 8) __builtin_trap();
    if (view[f.viewPos] != (f.folded ? u'+' : u'>')) __builtin_trap();
  }
  if (!anyFolded && (!vwIsStyledText(view) || !vwIsStyledText(styles) || units != st.length)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool loaded = false;
  if (!loaded) {
    const std::u16string folder = hostToDrivePath(QDR_SOURCE_DIR "/data");
    qswprintf(gSyntaxDefs.programFolder, 260, u"%s", folder.c_str());
    atexit(vwResetSyntaxDefinitions);  // the definitions live until the end: freed there, no leak
    loaded = true;
  }
  if (size < 2) return 0;
  const size_t pick = data[0] % std::size(kFoldPaths);
  qswprintf(gViewerSession.szPath, PATH_BUFFER_CHARS, u"%s", kFoldPaths[pick]);
  gViewDisplay.attrText = data[0] & 0x80 ? 0xF0 : 0x1F;
  const int type = pick < 3 ? int(pick) + 1 : ST_CODE;
  // The text, then the order of the toggles: each further byte picks a record.
  const size_t toggles = data[1] % 32;
  if (size < 2 + toggles) return 0;
  const uint8_t* picks = data + 2;
  const std::u16string text = fuzzing::wideText(data + 2 + toggles, size - 2 - toggles);
  if (!vwBuildStyledText(type, text.c_str(), text.size())) return 0;
  ULONGLONG bytes = 0;
  const BYTE* styles = nullptr;
  const BYTE* view = vwBuildFoldedView(&bytes, &styles);
  if (!view) __builtin_trap();
  checkFoldedView(reinterpret_cast<const WCHAR*>(view), styles, bytes / 2);
  for (size_t t = 0; t < toggles && gViewSyntax.text.foldCount; ++t) {
    const FOLDREC& f = gViewSyntax.text.folds[picks[t] % gViewSyntax.text.foldCount];
    // A hidden record's position is -1: no line of the view starts it, so nothing changes.
    const ULONGLONG index = f.viewPos >= 0 ? ULONGLONG(f.viewPos) : bytes / 2;
    ULONGLONG newBytes = 0;
    const BYTE* newStyles = nullptr;
    const BYTE* next = vwToggleFold(index, &newBytes, &newStyles);
    if (!next) {
      if (f.viewPos >= 0 || newBytes || newStyles) __builtin_trap();
      continue;
    }
    if (!vwIsStyledText(view)) free(const_cast<BYTE*>(view));
    if (!vwIsStyledText(styles)) free(const_cast<BYTE*>(styles));
    view = next;
    styles = newStyles;
    bytes = newBytes;
    checkFoldedView(reinterpret_cast<const WCHAR*>(view), styles, bytes / 2);
  }
  if (!vwIsStyledText(view)) free(const_cast<BYTE*>(view));
  if (!vwIsStyledText(styles)) free(const_cast<BYTE*>(styles));
  vwFreeSyntaxBuffers();
  return 0;
}
