// What the model's upkeep and logging ask of the windows' drawing code. The drawing lives in a
// higher layer, which installs the real functions at start; until then every entry does nothing,
// so the model code runs the same without a screen (tests, start-up before the windows exist).
#pragma once

#include "core/model.h"

struct DisplayHooks {
  // Rebuilds the current pane's tree picture for gView.pdi.
  void (*rebuildTree)();
  // Paints the tree rows from picture line `first`; the number of tree rows.
  int (*paintTree)(DWORD first);
  // The tree's scroll thumb for a line (type 1 the tree's column, 2 the pane's own column).
  void (*drawTreeThumb)(int type, LONG line);
  // The running logged-file count and bytes of a disk while it is logged.
  void (*drawByteTotals)(DISKINFO* pdi, int fForce);
  // The screen's frame for the present size, the key-bar rows left alone.
  void (*drawScreenFrame)();
  // The start-up logo, boxed or filling the tree window.
  void (*drawLogo)(int fBoxed);
  // Row 0's path and the console title; the result of the output.
  int (*drawPathLine)(const WCHAR* path);
  // The statistics panels' frames and labels (with the date and time when `first`).
  void (*drawStatsPanels)(int first);
  // Sums the current pane's figures and writes them into its panel.
  int (*updateDiskStatistics)();
  // After the tree cursor moved: name, totals, path line and the window below the tree.
  void (*showCurrentDirectory)();
  // Builds the current pane's file list again: the directory view's, or the branch, showall or
  // global view's.
  void (*buildFileList)(BOOL fDirectoryView, BOOL fTaggedOnly);
  // The tree and file windows drawn again whole at the screen's present size, both panes in
  // split screen, the key-bar rows left alone and no key pushed: for a prompt that stays open
  // over them when the terminal's size changes. Installed by the windows layer.
  void (*redrawWindows)();
};

// The installed functions; every member is always callable.
extern DisplayHooks gDisplay;
