#include "views/viewhooks.h"

#include <algorithm>
#include <string_view>

#include "core/display.h"
#include "views/filelayout.h"
#include "views/filelist.h"
#include "views/frame.h"
#include "views/panels.h"
#include "views/treepaint.h"
#include "ui/keys.h"
#include "ui/hooks.h"

namespace {

// A file-list entry's name for the fitting services: the long name, or the inline one.
int entryName(int index, WCHAR* out, int* isLong) {
  out[0] = 0;
  *isLong = 0;
  if (!gView.list || index < 0 || index >= gView.count) return 0;
  const ENTRYHEAD* e = gView.list->apEntries[index];
  EntryNameBuf scratch;
  std::u16string_view name = EntryNameView(e, scratch);
  size_t n = std::min<size_t>(name.size(), 255);
  std::copy_n(name.data(), n, out);
  out[n] = 0;
  *isLong = e->isDirectory() ? static_cast<const SUBDIRINFO*>(e)->pszName != nullptr
                             : EntryLongName(static_cast<const FILEINFO*>(e)) != nullptr;
  return int(n);
}

// The current pane's file list for the key readers and prompts (macro stop codes, the tagged-files
// check of the commands): only a pane whose file window is open has a list.
void paneFacts(PANEFACTS* facts) {
  const bool open = gaPane[gUi.pane].fInFileWindow && gView.list && gView.count > 0;
  facts->fList = open;
  facts->nCursor = open ? gaPane[gUi.pane].nCursor : 0;
  facts->nEntries = open ? DWORD(gView.count) : 0;
  facts->nTagged = open ? DWORD(std::max<LONG>(gView.list->anTagEntries[gUi.pane], 0)) : 0;
}

void drawScreenFrame() { DrawScreenFrame(0); }

// A drawing function of the windows as the model's hook: while the full-screen viewer covers the
// windows it draws nothing (and gives a zero result).
template <auto Draw>
auto unlessBehindViewer(auto... args) -> decltype(Draw(args...)) {
  if (WindowsBehindViewer()) return decltype(Draw(args...))();
  return Draw(args...);
}

}  // namespace

void InstallViewHooks() {
  gViewHooks = VIEWHOOKS{.paneFacts = paneFacts, .layoutFileWindow = LayoutFileWindow, .entryName = entryName};
  // A screen sized before the hook was there is laid out now.
  if (gnCols > 0 && gnRows > 0) LayoutFileWindow(-1);
  // The windows layer's own hook stays as it was installed.
  const auto redrawWindows = gDisplay.redrawWindows;
  gDisplay = DisplayHooks{
      .rebuildTree = showtree,
      .paintTree = unlessBehindViewer<PaintTreeLines>,
      .drawTreeThumb = unlessBehindViewer<DrawTreeThumb>,
      .drawByteTotals = unlessBehindViewer<DrawByteTotals>,
      .drawScreenFrame = unlessBehindViewer<drawScreenFrame>,
      .drawLogo = unlessBehindViewer<DrawLogo>,
      .drawPathLine = unlessBehindViewer<DrawPathLine>,
      .drawStatsPanels = unlessBehindViewer<DrawStatsPanels>,
      .updateDiskStatistics = UpdateDiskStatistics,  // sums always, draws only where it shows
      .showCurrentDirectory = unlessBehindViewer<ShowCurrentDirectory>,
      .buildFileList =
          [](BOOL fDirectoryView, BOOL fTaggedOnly) {
            if (fDirectoryView)
              BuildDirFileList(fTaggedOnly);
            else
              BuildGlobalFileList(fTaggedOnly, 0, 0);
          },
      .redrawWindows = redrawWindows,
  };
}
