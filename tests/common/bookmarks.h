// The directory bookmarks and the remembered file-window cursors live for the whole run, and
// every save writes them (the history file's "pn=" lines, the saved volume file's trailer): a
// fixture that uses, fills or saves them starts with none and leaves none behind.
#pragma once

#include "commands/dirhistory.h"

class FreshBookmarks {
 public:
  FreshBookmarks() { clear(); }
  ~FreshBookmarks() { clear(); }
  FreshBookmarks(const FreshBookmarks&) = delete;
  FreshBookmarks& operator=(const FreshBookmarks&) = delete;

  static void clear() {
    DirHistory(3, 0, nullptr);
    RememberedFilesA(2, nullptr, nullptr);
    RememberedFilesB(2, nullptr, nullptr);
  }
};
