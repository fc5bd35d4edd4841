// The colour file in the running program: finding and reading it, the file-colour rules as
// filters, the entry colours and the black-and-white set.
#include "core/colorrules.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/filelist.h"
#include "core/options.h"
#include "core/startup.h"
#include "core/treelines.h"
#include "core/wildcard.h"
#include "fs/pathsvc.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/keys.h"

// The table owns each rule's pRecords block as well as itself. Order matters: EntryColor lets an
// earlier rule win over a later one.
COLORRULE* gaColorRules = nullptr;
int gnColorRules = 0;

// Empty until a file has been found and read; LoadColorFile searches only while it is empty.
WCHAR gszColorFile[PATH_BUFFER_CHARS];
BOOL gfLongTags = FALSE;
BOOL gfMonoColours = FALSE;

namespace {

constexpr size_t kMaxFileBytes = 16 << 20;  // a settings file larger than this is not one
constexpr size_t kMaxRuleSpec = 259;
constexpr WCHAR kOemSetOpen = 0x11, kOemSetClose = 0x10;

using View = std::u16string_view;

// The text of a file-colour rule's key as a filter specification, or empty when it is refused.
std::u16string ruleSpecification(View key, int* pTerms) {
  std::u16string spec;
  // A key with none of these four characters is an extension list: "c h" becomes "*.c *.h".
  if (key.find_first_of(u".=><") == View::npos) {
    // A list of extensions: every word gets "*." in front.
    size_t i = 0;
    while (i < key.size()) {
      while (i < key.size() && key[i] == u' ') ++i;
      size_t start = i;
      while (i < key.size() && key[i] != u' ') ++i;
      if (i > start) spec += (spec.empty() ? u"*." : u" *.") + std::u16string(key.substr(start, i - start));
    }
  } else {
    spec = key;
  }
  // Measured after the "*." prefixes went in, so a long extension list can be refused though its
  // key was shorter.
  if (spec.size() > kMaxRuleSpec) return {};
  for (WCHAR& c : spec) c = c == kOemSetOpen ? SET_OPEN : (c == kOemSetClose ? SET_CLOSE : c);
  return NormalizeFilterSeparators(spec, pTerms);
}

bool addRule(View key, BYTE fore, BYTE back) {
  int terms = 0;
  std::u16string spec = ruleSpecification(key, &terms);
  // Tested before anything is allocated, so a refused key leaves the table as it was.
  if (spec.empty() || !ValidateFilterSpec(spec.c_str(), terms, nullptr)) return false;
  COLORRULE rule{static_cast<FILTERREC*>(ModelCalloc(size_t(terms), sizeof(FILTERREC))), 0, fore, back};
  for (const WCHAR* p = spec.c_str(); p && rule.nRecords < terms; p = NextFilterTerm(p))
    ParseFilterTerm(p, &rule.pRecords[rule.nRecords++], nullptr);
  // Storing the rule hands its pRecords over to the table, and FreeColorRules releases them.
  gaColorRules = static_cast<COLORRULE*>(ModelRealloc(gaColorRules, size_t(gnColorRules + 1) * sizeof(COLORRULE)));
  gaColorRules[gnColorRules++] = rule;
  return true;
}

bool hasAttr(const ENTRYHEAD* e, WORD bit) { return (e->wAttrib & bit) != 0; }

}  // namespace

void FreeColorRules() {
  // The records go first, because their pointers live in the array freed next.
  for (int i = 0; i < gnColorRules; ++i) std::free(gaColorRules[i].pRecords);
  std::free(gaColorRules);
  gaColorRules = nullptr;
  gnColorRules = 0;
}

// Replaces the whole rule table, even when the new bytes hold no rule. A refused rule is reported
// and the rest still load; problems may be null.
void ApplyColorBytes(std::span<const BYTE> bytes, const WCHAR* fileName, SettingsProblems* problems) {
  FreeColorRules();
  std::vector<COLORRULETEXT> rules;
  SettingsProblems found;
  ReadColorBytes(bytes, fileName, &found, &rules);
  for (const COLORRULETEXT& r : rules)
    if (!addRule(r.key, r.bFore, r.bBack)) found.push_back({fileName, r.line, u"invalid file specification " + r.key});
  std::stable_sort(found.begin(), found.end(), [](const SettingsProblem& a, const SettingsProblem& b) { return a.line < b.line; });
  if (problems) problems->insert(problems->end(), found.begin(), found.end());
  uiSetClockAttr(gAttrFrames);  // the clock stands on the title line in the frames' colour
}

int LoadColorFile() {
  if (!gszColorFile[0]) {
    const WCHAR* name = gszColorFileOption[0] ? gszColorFileOption : u"QCOLORS.INI";
    const WCHAR* found = qioLocateDataFile(name);
    wcsncpy(gszColorFile, found ? found : u"", QDR_MAX_PATH);
    PublishEnvironment(u"#QTQColorsPath", gszColorFile);
    if (!gszColorFile[0]) return 0;
  }
  std::vector<BYTE> bytes;
  if (!ReadSettingsFile(gszColorFile, &bytes, kMaxFileBytes)) {
    // Forgetting the path makes the next call search again. The rules loaded earlier stay in
    // force.
    gszColorFile[0] = 0;
    return 0;
  }
  SettingsProblems problems;
  ApplyColorBytes(bytes, gszColorFile, &problems);
  ReportSettingsProblems(problems);
  return 1;
}

// The first attribute in kOrder with a colour of its own wins outright; one equal to
// gAttrDirectory counts as unset and the search goes on.
const COLORSET* DirAttrColor(const ENTRYHEAD* dir) {
  static const struct {
    WORD bit;
    int color;
  } kOrder[] = {{FILE_ATTRIBUTE_REPARSE_POINT, DATTRC_J}, {FILE_ATTRIBUTE_ENCRYPTED, DATTRC_E},
                {FILE_ATTRIBUTE_HIDDEN, DATTRC_H}, {FILE_ATTRIBUTE_SYSTEM, DATTRC_S}, {FILE_ATTRIBUTE_READONLY, DATTRC_R}};
  for (const auto& o : kOrder)
    if (hasAttr(dir, o.bit) && gaDirAttrColors[o.color].bAttr != gAttrDirectory) return &gaDirAttrColors[o.color];
  return nullptr;
}

// In a pane of directory entries node is the entry itself. Otherwise index counts within node's
// files or, when node is null, within gView.list.
BYTE EntryColor(const SUBDIRINFO* node, LONG index) {
  WORD pane = gUi.pane;
  if (gafDirEntries[pane]) {
    if (index >= gView.count || !node) return gAttrDirectory;
    if (gfLongTags && IsTagged(node, pane))
      return (gTagNColor.bFore != COLOR_NONE && gTagNColor.bBack != COLOR_NONE) ? gAttrTagN : gAttrNormal;
    // Takes only the foreground from the attribute's colour: 0x1E over a normal 0x70 gives 0x7E.
    if (gwFileColours == 0)
      if (const COLORSET* c = DirAttrColor(node)) return BYTE((c->bAttr & 0x0F) | (gAttrNormal & 0xF0));
    return gAttrNormal;
  }
  const ENTRYHEAD* e;
  if (node) {
    const FILEINFO* f = node->pFiles;
    // The file array ends at an empty short name, so it is walked up to index to prove that the
    // entry exists.
    LONG n = 0;
    while (f && f[n].szShortName[0] && n <= index) ++n;
    if (!f || index < 0 || index >= n) return gAttrNormal;
    e = &f[index];
  } else {
    if (!gView.list || index < 0 || index >= gView.count) return gAttrNormal;
    e = gView.list->apEntries[index];
  }
  BYTE fore = COLOR_NONE, back = COLOR_NONE;
  if (gfLongTags && IsTagged(e, pane)) {
    WORD view = gaUiPane[pane].viewMode;
    const COLORSET& tag = (view == VIEW_DIRECTORY || view == VIEW_ARCHIVE) ? gTagNColor : gTagGColor;
    if (tag.bFore != COLOR_NONE && tag.bBack != COLOR_NONE) return tag.bAttr;
    fore = tag.bFore;
    back = tag.bBack;
  }
  if (gwFileColours != 0) return gAttrNormal;
  // Noted before the loop, which overwrites fore and back: attributes may replace each other's
  // halves but not the tag's.
  bool tagFore = fore != COLOR_NONE, tagBack = back != COLOR_NONE;
  static const struct {
    WORD bit;
    int color;
  } kFileOrder[] = {{FILE_ATTRIBUTE_ARCHIVE, ATTRC_A}, {FILE_ATTRIBUTE_READONLY, ATTRC_R},
                    {FILE_ATTRIBUTE_SYSTEM, ATTRC_S},  {FILE_ATTRIBUTE_HIDDEN, ATTRC_H},
                    {FILE_ATTRIBUTE_ENCRYPTED, ATTRC_E}, {FILE_ATTRIBUTE_REPARSE_POINT, ATTRC_J}};
  // Runs on without a break, so a later attribute overrides an earlier one: on a hidden archive
  // file, hidden wins each half it sets.
  for (const auto& o : kFileOrder) {
    if (!hasAttr(e, o.bit)) continue;
    const COLORSET& c = gaFileAttrColors[o.color];
    if (!tagFore && c.bFore != COLOR_NONE) fore = c.bFore;
    if (!tagBack && c.bBack != COLOR_NONE) back = c.bBack;
  }
  // Rules fill only the halves still open. If the first match sets just foreground 0x0C and the
  // next sets 0x0E on 0x10, the result is 0x1C.
  for (int r = 0; r < gnColorRules && (fore == COLOR_NONE || back == COLOR_NONE); ++r) {
    const COLORRULE& rule = gaColorRules[r];
    // Skips the filter match for a rule that could add nothing.
    bool supplies = (fore == COLOR_NONE && rule.bFore != COLOR_NONE) || (back == COLOR_NONE && rule.bBack != COLOR_NONE);
    if (!supplies || !MatchFilter(rule.pRecords, rule.nRecords, e, 0)) continue;
    if (fore == COLOR_NONE) fore = rule.bFore;
    if (back == COLOR_NONE) back = rule.bBack;
  }
  if (fore == COLOR_NONE) fore = BYTE(gAttrNormal & 0x0F);
  if (back == COLOR_NONE) back = BYTE(gAttrNormal & 0xF0);
  return BYTE(fore | back);
}

void StepFileColourMode() {
  // Cycles 0, 1, 2, 0. Entering 1 reloads the colour file; entering 2 and 0 each swap the sets, so
  // a full cycle swaps twice.
  gwFileColours = WORD((gwFileColours + 1) % 3);
  if (gwFileColours == 1)
    LoadColorFile();
  else
    SwapColorSets();
}

KEYCODE SwapColorSets() {
  // Must precede the flip below, since it asks for the opposite of the current set.
  UseMonoColorSet(!gfMonoColours);
  gfMonoColours = !gfMonoColours;
  uiSetClockAttr(gAttrFrames);
  return KEY_REDRAW;
}
