/*
 * Applies one picked or typed criterion to many entries, with fTag telling tagging from untagging.
 * The menu loop reads a key and calls a helper that scans the current view's list, while Up and
 * Down go back to the caller as key codes. The helpers share gView and the pane index in gUi, and
 * touch an entry only when its tag state differs from the wanted one. Attribute text is parsed
 * once into criteria, then matched against each entry for 1, -1 or 0. From the tree window, the
 * attribute pass walks the volume's nodes instead of the list.
 */
#include "commands/tagmenu.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/filelist.h"
#include "core/filters.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/edit.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/tagging.h"

namespace {

// Runs parallel to the first 11 letters of kAttrLetters, so the order must stay the same in both.
// The twelfth letter, V, has no bit and is handled apart in MatchAttrCriteria.
constexpr WORD kAttrBits[11] = {FILE_ATTRIBUTE_READONLY,   FILE_ATTRIBUTE_ARCHIVE,
                                FILE_ATTRIBUTE_SYSTEM,     FILE_ATTRIBUTE_HIDDEN,
                                FILE_ATTRIBUTE_COMPRESSED, FILE_ATTRIBUTE_ENCRYPTED,
                                FILE_ATTRIBUTE_NOT_CONTENT_INDEXED,
                                FILE_ATTRIBUTE_REPARSE_POINT,
                                FILE_ATTRIBUTE_OFFLINE,    FILE_ATTRIBUTE_SPARSE_FILE,
                                FILE_ATTRIBUTE_TEMPORARY};

// Gates the B and C choices of the menu, which are ignored in views below VIEW_BRANCH.
bool wider() { return gaUiPane[gUi.pane].viewMode >= VIEW_BRANCH; }

// Null when there is no list or the cursor lies outside 0..count-1, as in an empty view; callers
// must check.
ENTRYHEAD* cursorEntry() {
  const LONG c = gaPane[gUi.pane].nCursor;
  return gView.list && c >= 0 && c < gView.count ? gView.list->apEntries[c] : nullptr;
}

// Tags (fTag) or untags list slot i when its state differs.
void setTag(LONG i, int fTag) {
  const bool tagged = IsTagged(gView.list->apEntries[i], gUi.pane);
  if (fTag && !tagged) TagEntry(nullptr, i);
  if (!fTag && tagged) UntagEntry(nullptr, i);
}

// The directory path of an entry.
std::u16string dirPath(const ENTRYHEAD* e) {
  // Empty when the entry has no parent or its path cannot be built.
  WCHAR path[QDR_MAX_PATH + 2];
  const SUBDIRINFO* dir = EntryParent(e);
  if (!dir || !GetEntryPath(path, dir)) return {};
  return path;
}

void tagByDirectory(int fTag, bool branch) {
  const ENTRYHEAD* c = cursorEntry();
  if (!c) return;
  // Same directory means the same parent node, so comparing pointers is enough and no path is
  // built.
  if (!branch) {
    for (LONG i = 0; i < gView.count; ++i)
      if (EntryParent(gView.list->apEntries[i]) == EntryParent(c)) setTag(i, fTag);
    return;
  }
  const std::u16string d = dirPath(c);
  for (LONG i = 0; i < gView.count; ++i) {
    const std::u16string p = dirPath(gView.list->apEntries[i]);
    // The backslash after the prefix keeps siblings out: with d "X:\AB", "X:\AB\C" belongs to the
    // branch but "X:\ABC" does not.
    if (p == d || (p.size() > d.size() && p.compare(0, d.size(), d) == 0 && p[d.size()] == u'\\'))
      setTag(i, fTag);
  }
}

// Tags or untags the shown entries that the records match; the number of entries they match.
LONG tagByFilter(int fTag, const std::vector<FILTERREC>& records) {
  LONG matched = 0;
  for (LONG i = 0; i < gView.count; ++i) {
    const ENTRYHEAD* e = gView.list->apEntries[i];
    // Entries without PF_MATCH for this pane are passed over, neither tagged nor counted.
    if (!(e->abPaneFlags[gUi.pane] & PF_MATCH) || !MatchFilter(records.data(), int(records.size()), e, 0)) continue;
    setTag(i, fTag);
    // Counts entries already in the wanted state too, so 0 means that nothing matched, not that
    // nothing changed.
    ++matched;
  }
  return matched;
}

// N and E: one wildcard record from the cursor entry's name.
void tagByNamePart(int fTag, bool byName) {
  const ENTRYHEAD* c = cursorEntry();
  if (!c) return;
  WCHAR name[260];
  GetEntryDisplayName(name, c);
  WCHAR* dot = wcsrchr(name, u'.');
  // A dot in first place starts no extension: ".profile" is all name, while "a.tar.gz" splits at
  // its last dot into "a.tar" and "gz".
  const bool split = dot && dot != name;
  std::vector<FILTERREC> rec(1);
  std::memset(rec.data(), 0, sizeof(FILTERREC));
  rec[0].nKind = FK_NAME_STAR;
  if (byName) {
    if (split) *dot = 0;
    wcsncpy(rec[0].szPattern, name, 255);
    wcscpy(rec[0].szExtPattern, u"*");
  } else {
    wcscpy(rec[0].szPattern, u"*");
    wcsncpy(rec[0].szExtPattern, split ? dot + 1 : u"", 255);
  }
  tagByFilter(fTag, rec);
}

// F: the prompt for a name pattern to tag by; false when it was left without Enter.
bool tagBySpec(int fTag) {
  const ENTRYHEAD* c = cursorEntry();
  WCHAR preset[260] = u"";
  if (c) GetEntryDisplayName(preset, c);
  std::u16string field(preset);
  int offerPreset = 1;  // the preset stands selected until a first answer was refused
  for (;;) {
    uiDrawTagByPrompt(0, fTag);
    conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrNormal);
    conPutText(gyCmd1, 0, "Filter:", gAttrNormal);
    char line[80];
    std::snprintf(line, sizeof line, "Specify files to %stag by using wildcards, file dates and sizes", fTag ? "" : "un");
    conPutText(gyCmd2, 0, line, gAttrNormal);
    conPutText(gyMsg, 0, "Enter file specification", gAttrNormal);
    uiPutKeyLabel(gyCmd2, 69, 0, 2, KEY_F1, u"F1 Help");
    uiPutKeyLabel(gyMsg, 28, 0, 3, KEY_TAB, u"Tab Current");
    uiShowHistoryHints();
    std::vector<WCHAR> buf(1026, u' ');
    std::u16string padded = field;
    if (padded.size() < 1024) padded.resize(1024, u' ');
    std::memcpy(buf.data(), padded.data(), padded.size() * sizeof(WCHAR));
    // A refused text of 1024 characters plus its added blank makes 1025, which still fits in buf;
    // this terminator cuts the field back to 1024.
    buf[1024] = 0;
    if (EditInputLine(gyCmd1, 8, buf.data(), 0, HIST_FILESPEC, 0, 0, offerPreset, 0, 0) != KEY_ENTER) return false;
    offerPreset = 0;
    std::u16string text(buf.data());
    while (!text.empty() && text.back() == u' ') text.pop_back();
    std::u16string spec = text;
    // Enter on a blank field stands for all files.
    if (spec.empty()) spec = u"*.*";
    // Everything up to the first colon is dropped with the blanks after it: "X: *.txt" becomes
    // "*.txt".
    if (size_t colon = spec.find(u':'); colon != std::u16string::npos) {
      spec.erase(0, colon + 1);
      while (!spec.empty() && spec[0] == u' ') spec.erase(0, 1);
    }
    int terms = 0;
    const std::u16string norm = NormalizeFilterSeparators(spec, &terms);
    if (ValidateFilterSpec(norm.c_str(), terms, nullptr)) {
      // Holds at least one record, so data() is valid even when the term count is 0.
      std::vector<FILTERREC> recs(size_t(terms > 0 ? terms : 1));
      std::memset(recs.data(), 0, recs.size() * sizeof(FILTERREC));
      const WCHAR* t = norm.c_str();
      int n = 0;
      while (t && n < int(recs.size())) {
        BOOL notAll = FALSE;
        ParseFilterTerm(t, &recs[size_t(n++)], &notAll);
        t = NextFilterTerm(t);
      }
      // Drops records that no term filled, as a zeroed one would otherwise be handed to
      // MatchFilter as a condition.
      recs.resize(size_t(n));
      // A specification that matches nothing would change nothing without a word: it says so.
      if (!tagByFilter(fTag, recs))
        uiFlashMessage((u"\"" + spec + (gafDirEntries[gUi.pane] ? u"\" matches no directory" : u"\" matches no file")).c_str());
      return true;
    }
    uiEndMacroOnError();
    ShowErrorText(0, "Invalid filter");
    // Offers the text as typed, with any drive prefix, rather than the shortened spec.
    field = text + u" ";
  }
}

}  // namespace

ATTRCRITERIA ParseAttrCriteria(const char* text) {
  ATTRCRITERIA c{};
  for (int i = 0; i < 12; ++i) {
    const char* at = std::strchr(text, kAttrLetters[i]);
    // A letter in first place has no sign before it and sets no condition. "+R-H" gives 'R' in
    // slot 0 and 'h' in slot 3.
    if (!at || at == text) continue;
    if (at[-1] == '+') c[size_t(i)] = kAttrLetters[i];
    if (at[-1] == '-') c[size_t(i)] = char(kAttrLetters[i] + 0x20);
  }
  return c;
}

SHORT MatchAttrCriteria(const ATTRCRITERIA& criteria, WORD attrib, int fTag) {
  bool any = false;
  for (int i = 0; i < 11; ++i) {
    const char c = criteria[size_t(i)];
    if (!c) continue;
    any = true;
    const bool set = (attrib & kAttrBits[i]) != 0;
    // All conditions must hold: with 'R' and 'h', an entry that is both read-only and hidden fails
    // on the second.
    if ((c == kAttrLetters[i]) != set) return 0;
  }
  const char v = criteria[11];
  if (v == 'V') return 0;  // no entry here is virtual
  // "-V" holds for every entry, so alone it selects them all; it must still count as a condition
  // to get past the next test.
  if (v == 'v') any = true;
  // Without this, a blank or unsigned text would match every entry.
  if (!any) return 0;
  return SHORT(fTag ? 1 : -1);
}

void TagByAttributes(int fTree, int fTag) {
  uiDrawTagByAttributesPrompt(fTag);
  // The field: 26 columns, the rest of the second command row after the colon.
  char text[1026];
  std::memset(text, ' ', 26);
  text[26] = 0;
  // The attribute texts share the attribute history with the attribute commands.
  if (EditInputLineOem(gyCmd2, 21, text, 0, HIST_ATTRIB, 0, 0, 0, 0) != KEY_ENTER) return;
  const ATTRCRITERIA criteria = ParseAttrCriteria(text);
  if (!fTree) {
    for (LONG i = 0; i < gView.count; ++i) {
      const ENTRYHEAD* e = gView.list->apEntries[i];
      if (!(e->abPaneFlags[gUi.pane] & PF_MATCH)) continue;
      const SHORT r = MatchAttrCriteria(criteria, e->wAttrib, fTag);
      if (r == 1 && !IsTagged(e, gUi.pane)) TagEntry(nullptr, i);
      if (r == -1 && IsTagged(e, gUi.pane)) UntagEntry(nullptr, i);
    }
    return;
  }
  if (!gView.pdi || !gView.pdi->psiRoot) return;
  for (SUBDIRINFO* node = gView.pdi->psiRoot; node; node = node->psiChild ? node->psiChild : node->psiNext) {
    // When the pane lists directories, the node itself is the candidate and its files are left
    // alone; PF_MATCH is not tested here.
    if (gafDirEntries[gUi.pane]) {
      const SHORT r = MatchAttrCriteria(criteria, node->wAttrib, fTag);
      const bool tagged = IsTagged(reinterpret_cast<const ENTRYHEAD*>(node), gUi.pane);
      // Slot -1 addresses the directory node itself, while a file is given by its node and its
      // slot in pFiles. The list pass above uses a null node and a list slot.
      if (r == 1 && !tagged) TagEntry(node, -1);
      if (r == -1 && tagged) UntagEntry(node, -1);
      continue;
    }
    if (!node->pFiles) continue;
    const LONG slots = LONG(FileArraySlots(node->pFiles));
    for (LONG i = 0; i < slots; ++i) {
      FILEINFO* f = &node->pFiles[i];
      // The file array can still hold deleted entries, so each slot is checked before it is
      // matched.
      if (IsEntryDeleted(f) || !(f->abPaneFlags[gUi.pane] & PF_MATCH)) continue;
      const SHORT r = MatchAttrCriteria(criteria, f->wAttrib, fTag);
      const bool tagged = IsTagged(reinterpret_cast<const ENTRYHEAD*>(f), gUi.pane);
      if (r == 1 && !tagged) TagEntry(node, i);
      if (r == -1 && tagged) UntagEntry(node, i);
    }
  }
}

KEYCODE TagByCriteriaMenu(int fTree, int fTag) {
  for (;;) {
    uiDrawTagByPrompt(fTree, fTag);
    KEYCODE key = kbdGetKey(0, 1);
    // Alt with a plain character counts as that character; Alt with a code of 0x100 or more stays
    // as it is.
    if (key & KEY_ALT) key = (key & ~KEY_ALT) < 0x100 ? (key & ~KEY_ALT) : key;
    if (key == KEY_F1) {
      ShowHelp(fTree ? (fTag ? HELP_TOPIC_TREE_TAG_ALL : HELP_TOPIC_TREE_UNTAG_ALL) : (fTag ? HELP_TOPIC_FILES_TAG : HELP_TOPIC_FILES_UNTAG));
      continue;
    }
    if (key == KEY_UP) key = u'U';
    if (key == KEY_DOWN) key = u'D';
    if (key >= u'a' && key <= u'z') key -= 0x20;
    if ((key == u'B' || key == u'C') && (fTree || !wider())) continue;
    if (key == u'A') {
      TagByAttributes(fTree, fTag);
      return 0;
    }
    if (key == KEY_ESC) return 0;
    // The range test must come before strchr, which would find the string's terminator for key 0.
    if (key <= 0 || key > 0x7F || !std::strchr("BCUDNEF", int(key))) continue;
    // From the tree the remaining letters just close the menu; B and C were already ignored above.
    if (fTree) return 0;
    switch (key) {
      // Nothing is tagged here: the caller has to act on the returned key.
      case u'U': return fTag ? KEY_TAG_UP : KEY_UNTAG_UP;
      case u'D': return fTag ? KEY_TAG_DOWN : KEY_UNTAG_DOWN;
      case u'C': tagByDirectory(fTag, false); return 0;
      case u'B': tagByDirectory(fTag, true); return 0;
      case u'N': tagByNamePart(fTag, true); return 0;
      case u'E': tagByNamePart(fTag, false); return 0;
      // Only F gets here. Its result is dropped, so leaving the prompt also closes the menu.
      default: tagBySpec(fTag); return 0;
    }
  }
}
