// The directory bookmarks and the remembered file-window positions.
#include "commands/dirhistory.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "core/histfile.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/tree.h"
#include "fs/qio.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/history.h"
#include "ui/screen.h"

// Keeps up to ten directory paths in a fixed array, oldest first, with the index of the current
// one, and two separate lists of remembered file-window positions. DirHistory picks the bookmark
// operation by number; stepping and picking move the current index and answer a pointer into the
// array cast to LONG_PTR, so a caller must use it before the bookmarks change again. Stepping also
// drops bookmarks whose folder has gone. The remembered positions go through one shared routine
// that RememberedFilesA and RememberedFilesB call with their own list. The pick list, the export
// and the import share one history ring, which each of them empties.
WCHAR gaszDirHistory[DIR_HISTORY_SLOTS][PATH_BUFFER_CHARS];
int gnDirHistory;
int gnDirHistoryPos;

namespace {

constexpr size_t kPathLimit = 1024;

// Paths match as the model's lookups match them: the drive letter without case (a branch
// window's bookmark carries it in lower case), the rest exactly.
bool samePath(const WCHAR* a, const WCHAR* b) {
  if (!a[0] || !b[0]) return a[0] == b[0];
  if ((a[0] | 0x20) != (b[0] | 0x20)) return false;
  return wcscmp(a + 1, b + 1) == 0;
}

// Returns the first matching slot or -1; callers must test for -1 before they index with it.
int indexOf(const WCHAR* path) {
  for (int i = 0; i < gnDirHistory; ++i)
    if (samePath(gaszDirHistory[i], path)) return i;
  return -1;
}

// Takes a bookmark out; the current one stays current when an older one goes.
void removeAt(int i) {
  for (int j = i; j + 1 < gnDirHistory; ++j) wcscpy(gaszDirHistory[j], gaszDirHistory[j + 1]);
  --gnDirHistory;
  gaszDirHistory[gnDirHistory][0] = 0;
  // An older bookmark going moves the rest down: with position 4, removing 1 makes it 3. When the
  // current one itself goes, the index names the next newer bookmark, or is clamped to the last
  // one.
  if (i < gnDirHistoryPos) --gnDirHistoryPos;
  if (gnDirHistoryPos >= gnDirHistory) gnDirHistoryPos = gnDirHistory > 0 ? gnDirHistory - 1 : 0;
}

// A path already listed moves to the newest place instead of appearing twice. It is removed before
// the check for a full list, so re-adding a known path to ten bookmarks does not cost the oldest.
// The path must not point into gaszDirHistory, because removeAt shifts the slots before the copy.
void add(const WCHAR* path, bool lowerDrive) {
  int at = indexOf(path);
  if (at >= 0) removeAt(at);
  if (gnDirHistory == DIR_HISTORY_SLOTS) removeAt(0);
  WCHAR* slot = gaszDirHistory[gnDirHistory++];
  wcscpy(slot, path);
  if (lowerDrive && slot[0] >= u'A' && slot[0] <= u'Z') slot[0] = WCHAR(slot[0] + 32);
  gnDirHistoryPos = gnDirHistory - 1;
}

enum class Reach { Yes, Absent, Gone };

// Whether a bookmark can be gone to: a logged directory (auto-refresh "No"), else a folder on
// disk. A bookmark whose drive is not there (not logged, or its root unreadable) is absent and
// kept; one whose directory went away is gone.
Reach reach(const WCHAR* path) {
  // Clearing bit 0x20 turns a lower-case drive letter into upper case: 'c' (0x63) becomes 'C'
  // (0x43).
  WCHAR root[4] = {WCHAR(path[0] & ~0x20), u':', u'\\', 0};
  if (gConfig.bAutoRefresh == 1) {
    if (FindNodeAnyVolume(path)) return Reach::Yes;
    return FindVolumeByLetter(root[0]) ? Reach::Gone : Reach::Absent;
  }
  if (qioGetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return Reach::Yes;
  // Only when the root answers is the folder itself taken as gone, which makes step delete the
  // bookmark.
  return qioGetFileAttributesW(root) == INVALID_FILE_ATTRIBUTES ? Reach::Absent : Reach::Gone;
}

LONG_PTR pathResult(int i) { return reinterpret_cast<LONG_PTR>(gaszDirHistory[i]); }

// Returns the path to go to, or 0 when no bookmark can be reached. Each further round of the outer
// loop follows a removal, so the list shrinks and the loop ends.
LONG_PTR step(bool back) {
  int dir = back ? -1 : 1;
  auto next = [dir](int i) {
    int j = i + dir;
    if (j >= 0 && j < gnDirHistory) return j;
    if (!gConfig.fBookmarksWrap) return -1;
    return j < 0 ? gnDirHistory - 1 : 0;
  };
  while (gnDirHistory > 0) {
    const WCHAR* here = gView.psi ? gView.psi->pszFullName : u"";
    // When the user has left the current bookmark's directory, the first step returns to that
    // bookmark; only from there does a step go to a neighbour.
    int target = samePath(gaszDirHistory[gnDirHistoryPos], here) ? next(gnDirHistoryPos) : gnDirHistoryPos;
    if (target < 0) return pathResult(gnDirHistoryPos);  // at the end without wrapping: it stays
    bool removed = false;
    // The count of tries stops a wrapping search from circling forever when every disk is absent.
    for (int tries = 0; tries < gnDirHistory && target >= 0; ++tries) {
      Reach r = reach(gaszDirHistory[target]);
      if (r == Reach::Yes) {
        gnDirHistoryPos = target;
        return pathResult(target);
      }
      if (r == Reach::Gone) {
        // The indices have shifted, so the target is worked out afresh. Going back from 2 with 1
        // gone, the current index becomes 1 and the next target is 0.
        removeAt(target);
        removed = true;
        break;
      }
      target = next(target);  // an absent disk: passed over, kept
    }
    if (!removed) return 0;
  }
  return 0;
}

// Fills the ring newest first, the reverse of operation 13. The chosen text is looked up before
// the ring is freed, since it may belong to an entry there.
LONG_PTR pick() {
  histFreeList(&gHistDirPaths);
  for (int i = gnDirHistory - 1; i >= 0; --i)
    histAppendEntry(&gHistDirPaths, HIST_MARK_NONE, gaszDirHistory[i], wcslen(gaszDirHistory[i]));
  const WCHAR* chosen = histShowListWindow(gyCmd1, 10, HIST_DIRPATHS, 0, nullptr);
  int at = chosen && chosen[0] != 1 ? indexOf(chosen) : -1;
  histFreeList(&gHistDirPaths);
  if (at < 0) return 0;
  gnDirHistoryPos = at;
  return pathResult(at);
}

void load(std::u16string_view text) {
  int count = 0;
  while (!text.empty() && count < DIR_HISTORY_SLOTS) {
    size_t bar = text.find(u'|');
    std::u16string_view part = text.substr(0, bar);
    text = bar == std::u16string_view::npos ? std::u16string_view() : text.substr(bar + 1);
    if (part.empty() || part.size() > kPathLimit) continue;
    // The old bookmarks are given up only once a usable part turns up, so a text of empty or
    // overlong parts leaves them as they were. "C:\A||D:\B|" loads two.
    if (count == 0) gnDirHistory = 0;
    // The part is a view without a terminator of its own, which wcscpy needs.
    std::u16string copy(part);
    wcscpy(gaszDirHistory[count++], copy.c_str());
  }
  if (count == 0) return;
  for (int i = count; i < DIR_HISTORY_SLOTS; ++i) gaszDirHistory[i][0] = 0;
  gnDirHistory = count;
  if (gnDirHistoryPos >= gnDirHistory) gnDirHistoryPos = gnDirHistory - 1;
}

// ---- Remembered positions ----

struct Remembered {
  WORD view;
  std::u16string key, value;
};

std::vector<Remembered> gRememberedFiles, gRememberedDirEntries;

// View 3 needs the same key, view 4 compares just the drive ("c:\X" matches "C:\Y"), and view 5
// takes any key, so store keeps a single record for it.
bool matches(const Remembered& r, WORD view, const WCHAR* key) {
  if (r.view != view) return false;
  switch (view) {
    case 3: return r.key == key;
    case 4: return r.key.size() >= 2 && wcslen(key) >= 2 && (r.key[0] | 0x20) == (key[0] | 0x20) && r.key[1] == key[1];
    case 5: return true;
    default: return false;
  }
}

// Overwriting changes the value alone; the record keeps the key it was first stored with.
void store(std::vector<Remembered>& list, WORD view, const WCHAR* key, const WCHAR* value) {
  for (Remembered& r : list)
    if (matches(r, view, key)) {
      r.value = value;
      return;
    }
  list.push_back({view, key, value});
}

const WCHAR* remembered(std::vector<Remembered>& list, int op, const WCHAR* key, const WCHAR* value) {
  WORD view = WORD(gaUiPane[gUi.pane].viewMode & 0xFF);
  bool tooLong = (key && wcslen(key) > kPathLimit) || (value && wcslen(value) > kPathLimit);
  switch (op) {
    case 0:
      if (key && value && !tooLong) store(list, view, key, value);
      return nullptr;
    case 1:
      if (!key || tooLong) return nullptr;
      for (const Remembered& r : list)
        if (matches(r, view, key)) return r.value.c_str();
      // A found value points into its record and holds only until the list changes.
      return nullptr;
    case 2: list.clear(); return nullptr;
    case 3: {
      // The key's length is written but not its text. One record of view 3 with a key of 4
      // characters and the value "AB" gives 1, 3, 4, 'A', 'B', 0 and the closing 0, so the buffer
      // cannot be measured with wcslen.
      std::u16string out(1, WCHAR(list.size()));
      for (const Remembered& r : list) {
        out += WCHAR(r.view);
        out += WCHAR(r.key.size());
        out += r.value;
        out += u'\0';
      }
      auto* buffer = new WCHAR[out.size() + 1];
      std::copy(out.begin(), out.end(), buffer);
      buffer[out.size()] = 0;
      return buffer;
    }
    default: return nullptr;
  }
}

}  // namespace

LONG_PTR DirHistory(int op, LONG_PTR arg, const WCHAR* text) {
  if (op > 15 || (text && wcslen(text) > kPathLimit)) return 0;
  switch (op) {
    case 0:
      if (text && text[0]) add(text, arg != 0);
      return 0;
    case 1: return step(arg < 0);
    case 2:
    case 9:
      if (text) {
        int at = indexOf(text);
        if (at >= 0) removeAt(at);
      }
      return 0;
    case 3:
      for (auto& slot : gaszDirHistory) slot[0] = 0;
      gnDirHistory = gnDirHistoryPos = 0;
      return 0;
    case 4: return gnDirHistory;
    // Operations 5 and 6 answer the current bookmark's address as a yes, not the path a step would
    // reach, and take no account of wrapping.
    case 5: return gnDirHistory && gnDirHistoryPos > 0 ? pathResult(gnDirHistoryPos) : 0;
    case 6: return gnDirHistory && gnDirHistoryPos < gnDirHistory - 1 ? pathResult(gnDirHistoryPos) : 0;
    case 7: return pick();
    case 8:
    case 15: return pathResult(gnDirHistoryPos);
    case 10: {
      auto* out = reinterpret_cast<std::u16string*>(arg);
      if (!out) return 0;
      for (int i = 0; i < gnDirHistory; ++i) *out += std::u16string(gaszDirHistory[i]) + u"|";
      return 0;
    }
    case 11:
      if (text) load(text);
      return 0;
    case 12:
      // Moves a known path to the newest place; an unknown one is not added.
      if (text && indexOf(text) >= 0) add(text, arg != 0);
      return 0;
    case 13:
      histFreeList(&gHistDirPaths);
      for (int i = 0; i < gnDirHistory; ++i)
        histAppendEntry(&gHistDirPaths, HIST_MARK_NONE, gaszDirHistory[i], wcslen(gaszDirHistory[i]));
      return 0;
    case 14:
      if (gbStartupOptions & 0x2) {
        // The ring's item 0 is the newest, so taking the first ten keeps the latest, and reading
        // them backwards restores the oldest-first order. The + 1 skips the mark character at the
        // head of an entry.
        int take = std::min(int(gHistDirPaths.n), DIR_HISTORY_SLOTS);
        gnDirHistory = 0;
        for (int i = take - 1; i >= 0; --i) {
          const WCHAR* path = gHistDirPaths.items[i] + 1;
          if (wcslen(path) <= kPathLimit && path[0]) wcscpy(gaszDirHistory[gnDirHistory++], path);
        }
        gnDirHistoryPos = gnDirHistory ? gnDirHistory - 1 : 0;
      }
      histFreeList(&gHistDirPaths);
      return 0;
    default: return 0;
  }
}

const WCHAR* RememberedFilesA(int op, const WCHAR* key, const WCHAR* value) {
  return remembered(gRememberedDirEntries, op, key, value);
}

const WCHAR* RememberedFilesB(int op, const WCHAR* key, const WCHAR* value) {
  return remembered(gRememberedFiles, op, key, value);
}

// The view comes from the caller because a restored record need not belong to the view now on
// screen.
void RememberFilePosition(bool dirEntries, WORD view, const WCHAR* key, const WCHAR* value) {
  store(dirEntries ? gRememberedDirEntries : gRememberedFiles, view, key, value);
}
