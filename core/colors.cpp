// The colour file QCOLORS.INI, the entry colours and the black-and-white set.
#include "core/colors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/filelist.h"
#include "core/startup.h"
#include "core/treelines.h"
#include "core/wildcard.h"
#include "fs/pathsvc.h"
#include "fs/qnt.h"
#include "fs/qio.h"
#include "platform/wstr.h"

// gAttrHotKey, gAttrGlobal and gAttrDim are defined with the key labels (ui/keys.h), gAttrBar and
// gAttrTagN with the screen's colours (ui/screen.h).
BYTE gAttrDmNormal = 0x1E, gAttrWindow = 0x1E;
BYTE gAttrFramesAlt = 0x1B;
BYTE gAttrBrowse = 0x70, gAttrDmGlobal = 0x1A;
BYTE gAttrTagG = 0x1F, gAttrMenu = 0x3E;
BYTE gAttrDirectory = 0x1E, gAttrVHitO = 0x70, gAttrVHitC = 0x3F;
// Another name for the byte in the option record: what SwapColorSets assigns here lands in
// gConfig, and a HISTORY line in the colour file writes the same byte.
BYTE& gAttrHistory = gConfig.bAttrHistory;

COLORSET gTagNColor, gTagGColor;
COLORSET gaFileAttrColors[ATTRC_COUNT];
COLORSET gaDirAttrColors[DATTRC_COUNT];
COLORSET gCurrPathColor, gTagStatsColor, gFsStatsColor;
// 0 stands for a key that the file did not give; applyLine stores 1 in place of a computed 0 to
// keep the two apart.
BYTE gaCompareColors[5];

COLORRULE* gaColorRules = nullptr;
int gnColorRules = 0;

WCHAR gszColorFile[1025];
BOOL gfLongTags = FALSE;
BOOL gfMonoColours = FALSE;

namespace {

constexpr size_t kMaxFileBytes = 16 << 20;  // a settings file larger than this is not one

using View = std::u16string_view;

constexpr size_t kMaxLine = 254;
constexpr size_t kMaxRuleSpec = 259;
constexpr WCHAR kOemSetOpen = 0x11, kOemSetClose = 0x10;

// Elements held as one attribute byte, which applyLine changes in place through the pointer; a
// half that the line omits keeps its present value.
const struct {
  const char16_t* key;
  BYTE* attr;
} kElements[] = {
    {u"DIRECTORY", &gAttrDirectory}, {u"BROWSE", &gAttrBrowse}, {u"NORMAL", &gAttrNormal},
    {u"DMNORMAL", &gAttrDmNormal},   {u"FRAMES", &gAttrFrames}, {u"BAR", &gAttrBar},
    {u"GLOBAL", &gAttrGlobal},       {u"DMGLOBAL", &gAttrDmGlobal}, {u"MENU", &gAttrMenu},
    {u"HISTORY", &gConfig.bAttrHistory}, {u"VHITC", &gAttrVHitC}, {u"VHITO", &gAttrVHitO},
};
// keyIndex returns a position in these tables and applyLine uses it as an array index, so the
// order must follow FileAttrColor here, DirAttrColor below, and gaCompareColors for the compare
// keys.
const char16_t* const kFileAttrKeys[ATTRC_COUNT] = {u"ATTR-H", u"ATTR-S", u"ATTR-R", u"ATTR-A", u"ATTR-E", u"ATTR-J"};
const char16_t* const kDirAttrKeys[DATTRC_COUNT] = {u"DATTR-H", u"DATTR-S", u"DATTR-R", u"DATTR-E", u"DATTR-J"};
const char16_t* const kCompareKeys[5] = {u"LFRAME", u"LEQUAL", u"LLNUM", u"LMATCH", u"LDIFF"};
const struct {
  const char16_t* key;
  COLORSET* color;
} kStatKeys[] = {{u"CURRPATH", &gCurrPathColor}, {u"TAGSTATS", &gTagStatsColor}, {u"FSSTATS", &gFsStatsColor}};

// Marks an attribute without a line in the file. The two halves carry that meaning, not the zero
// in bAttr.
const COLORSET kNotGiven{COLOR_NONE, COLOR_NONE, 0};

View trim(View s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

// One colour word, with an optional "BRI..." word in front; COLOR_NONE when not recognised.
BYTE colorWord(View text, bool* unknown) {
  // The first three letters decide, so BROWN and YELLOW both give 6. The letters must already be
  // upper case.
  static const struct {
    const char16_t* name;
    BYTE value;
  } kNames[] = {{u"BLA", 0}, {u"BLU", 1}, {u"GRE", 2}, {u"CYA", 3}, {u"RED", 4},
                {u"MAG", 5}, {u"YEL", 6}, {u"BRO", 6}, {u"WHI", 7}};
  text = trim(text);
  // An empty word is a half not given, which is no error, so the unknown flag stays as it was.
  if (text.empty()) return COLOR_NONE;
  BYTE bright = 0;
  // "BRIGHT RED" gives 4 + 8 = 12. The blank is needed: "BRIGHT" alone or "BRIGHTRED" leaves
  // nothing to look up and ends as an unknown colour.
  if (text.substr(0, 3) == u"BRI") {
    size_t blank = text.find(u' ');
    text = blank == View::npos ? View() : trim(text.substr(blank));
    bright = 8;
  }
  for (const auto& n : kNames)
    if (text.substr(0, 3) == n.name) return BYTE(n.value + bright);
  *unknown = true;
  return COLOR_NONE;
}

struct Halves {
  BYTE fore = COLOR_NONE;
  BYTE back = COLOR_NONE;  // 0xN0
  bool unknown = false;
};

// "WHITE ON BLUE" gives fore 7 and back 0x10; without " ON " the whole text is the foreground and
// back stays COLOR_NONE.
Halves parseValue(View value) {
  Halves h;
  size_t on = value.find(u" ON ");
  h.fore = colorWord(on == View::npos ? value : value.substr(0, on), &h.unknown);
  if (on != View::npos) {
    BYTE back = colorWord(value.substr(on + 4), &h.unknown);
    // COLOR_NONE must skip the shift: 255 moved up four bits and cut to a byte is 0xF0, a real
    // background.
    h.back = back == COLOR_NONE ? COLOR_NONE : BYTE(back << 4);
  }
  return h;
}

// Text stays visible: equal halves move the foreground one step.
void keepVisible(Halves& h) {
  // "RED ON RED" (4 and 0x40) becomes 5 on 0x40, and 15 on 0xF0 becomes 14 because 16 would spill
  // into the background bits. A line that gives one half is left alone, even if the inherited half
  // is equal.
  if (h.fore != COLOR_NONE && h.back != COLOR_NONE && h.fore == (h.back >> 4)) h.fore = h.fore == 15 ? 14 : h.fore + 1;
}

// Fills the halves not given from current: "RED" over 0x1E gives 0x04 | 0x10 = 0x14.
BYTE combine(const Halves& h, BYTE current) {
  BYTE fore = h.fore != COLOR_NONE ? h.fore : BYTE(current & 0x0F);
  BYTE back = h.back != COLOR_NONE ? h.back : BYTE(current & 0xF0);
  return BYTE(fore | back);
}

COLORSET fromBase(const Halves& h, BYTE base) {
  BYTE attr = combine(h, base);
  return COLORSET{BYTE(attr & 0x0F), BYTE(attr & 0xF0), attr};
}

// The text of a file-colour rule's key as a filter specification, or empty when it is refused.
std::u16string ruleSpecification(View key, int* pTerms) {
  std::u16string spec;
  // None of these signs means a plain list of extensions: the key "C H" becomes "*.C *.H". With
  // one of them the key is taken as a filter specification as it stands.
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
  // Measured after the expansion, which adds two characters for each word, so a key within the
  // line limit can still be too long here.
  if (spec.size() > kMaxRuleSpec) return {};
  for (WCHAR& c : spec) c = c == kOemSetOpen ? SET_OPEN : (c == kOemSetClose ? SET_CLOSE : c);
  return NormalizeFilterSeparators(spec, pTerms);
}

// Appends one rule to gaColorRules. The specification is validated before anything is allocated,
// so a refused rule leaves the table as it was.
bool addRule(View key, const Halves& h) {
  int terms = 0;
  std::u16string spec = ruleSpecification(key, &terms);
  if (spec.empty() || !ValidateFilterSpec(spec.c_str(), terms, nullptr)) return false;
  // The rule owns this record array until FreeColorRules passes it to std::free.
  COLORRULE rule{static_cast<FILTERREC*>(ModelCalloc(size_t(terms), sizeof(FILTERREC))), 0, h.fore, h.back};
  // The bound on nRecords keeps the parser inside the array, which has room for exactly terms
  // records.
  for (const WCHAR* p = spec.c_str(); p && rule.nRecords < terms; p = NextFilterTerm(p))
    ParseFilterTerm(p, &rule.pRecords[rule.nRecords++], nullptr);
  gaColorRules = static_cast<COLORRULE*>(ModelRealloc(gaColorRules, size_t(gnColorRules + 1) * sizeof(COLORRULE)));
  gaColorRules[gnColorRules++] = rule;
  return true;
}

template <size_t N>
int keyIndex(View key, const char16_t* const (&keys)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (key == keys[i]) return int(i);
  return -1;
}

// One line of the file, already in upper case. Returns a problem text, or empty.
std::u16string applyLine(View line) {
  // A semicolon starts a comment line only in the first column; after the colon it cuts off the
  // rest of the value. A line without a colon is skipped silently.
  if (line.empty() || line[0] == u';') return {};
  size_t colon = line.find(u':');
  if (colon == View::npos) return {};
  View key = trim(line.substr(0, colon));
  View value = line.substr(colon + 1);
  size_t semicolon = value.find(u';');
  if (semicolon != View::npos) value = value.substr(0, semicolon);
  value = trim(value);
  Halves h = parseValue(value);
  // An unknown word does not stop the line: the half that was understood is still applied, and the
  // problem is returned beside it.
  std::u16string problem = h.unknown ? u"unknown colour in \"" + std::u16string(value) + u"\"" : std::u16string();
  // Fixed keys are tried before file rules, so "BAR" always means the screen element; a rule for
  // that extension has to be written "*.BAR".
  for (const auto& e : kElements)
    if (key == e.key) {
      keepVisible(h);
      *e.attr = combine(h, *e.attr);
      return problem;
    }
  if (key == u"TAGN" || key == u"TAGG") {
    keepVisible(h);
    COLORSET& halves = key == u"TAGN" ? gTagNColor : gTagGColor;
    BYTE& attr = key == u"TAGN" ? gAttrTagN : gAttrTagG;
    // The halves were seeded from the attribute byte in ApplyColorBytes, so changing only the
    // given ones keeps halves and attr in step.
    if (h.fore != COLOR_NONE) halves.bFore = h.fore;
    if (h.back != COLOR_NONE) halves.bBack = h.back;
    attr = combine(h, attr);
    halves.bAttr = attr;
    return problem;
  }
  if (int i = keyIndex(key, kCompareKeys); i >= 0) {
    keepVisible(h);
    BYTE attr = combine(h, gaCompareColors[i]);
    // "BLACK" alone over the initial 0 computes 0, which would read as not given, so it is stored
    // as 1.
    gaCompareColors[i] = attr ? attr : 1;
    return problem;
  }
  if (int i = keyIndex(key, kFileAttrKeys); i >= 0) {
    keepVisible(h);
    // The halves stay separate, with COLOR_NONE kept, because EntryColor may take each half from a
    // different source.
    gaFileAttrColors[i] = COLORSET{h.fore, h.back, 0};
    return problem;
  }
  if (int i = keyIndex(key, kDirAttrKeys); i >= 0) {
    // Missing halves come from gAttrDirectory as it is at this line, so a DIRECTORY line counts
    // here only when it stands earlier in the file. The statistics keys depend on FRAMES in the
    // same way.
    gaDirAttrColors[i] = fromBase(h, gAttrDirectory);
    return problem;
  }
  for (const auto& s : kStatKeys)
    if (key == s.key) {
      keepVisible(h);
      *s.color = fromBase(h, gAttrFrames);
      return problem;
    }
  // Without this test a mistyped attribute key such as "ATTR-X" would be taken as a file extension
  // and become a rule.
  if (key.substr(0, 5) == u"ATTR-" || key.substr(0, 6) == u"DATTR-") return u"unknown key " + std::u16string(key);
  keepVisible(h);
  if (!addRule(key, h)) return u"invalid file specification " + std::u16string(key);
  return problem;
}

// The file's text as UTF-16, by its byte-order mark.
std::u16string decodeText(std::span<const BYTE> bytes) {
  if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    bool little = bytes[0] == 0xFF;
    std::u16string text;
    // Works on whole pairs, so an odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += char16_t(little ? bytes[i] | bytes[i + 1] << 8 : bytes[i] << 8 | bytes[i + 1]);
    return text;
  }
  size_t skip = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  return utf8ToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()) + skip, bytes.size() - skip));
}

bool hasAttr(const ENTRYHEAD* e, WORD bit) { return (e->wAttrib & bit) != 0; }

// SwapColorSets fills this by position, so the order of the members must match its initialiser.
// The contents count only while gfMonoColours is set.
struct SavedSet {
  BYTE directory, normal, window, hotKey, dmNormal, frames, framesAlt, global, dmGlobal, bar, tagN, tagG, menu, history;
  COLORSET currPath, tagNHalves, tagGHalves;
};
SavedSet savedColors;

}  // namespace

BYTE DimColorOf(BYTE normal) {
  BYTE back = BYTE(normal & 0xF0);
  // 0x1E gives 0x18. On background 8 the foreground 8 would vanish, so 0x80 is returned, with
  // black text.
  return back == 0x80 ? back : BYTE(back | 0x08);
}

// Resetting pointer and count makes a second call harmless and lets addRule start again from an
// empty table.
void FreeColorRules() {
  for (int i = 0; i < gnColorRules; ++i) std::free(gaColorRules[i].pRecords);
  std::free(gaColorRules);
  gaColorRules = nullptr;
  gnColorRules = 0;
}

void ApplyColorBytes(std::span<const BYTE> bytes, const WCHAR* fileName, SettingsProblems* problems) {
  // The attribute, compare and statistics colours and the rules start afresh on each reading;
  // screen elements that the file does not name keep their present colours.
  for (COLORSET& c : gaDirAttrColors) c = kNotGiven;
  for (COLORSET& c : gaFileAttrColors) c = kNotGiven;
  std::memset(gaCompareColors, 0, sizeof(gaCompareColors));
  gCurrPathColor = gTagStatsColor = gFsStatsColor = COLORSET{};
  gTagNColor = COLORSET{BYTE(gAttrTagN & 0x0F), BYTE(gAttrTagN & 0xF0), gAttrTagN};
  gTagGColor = COLORSET{BYTE(gAttrTagG & 0x0F), BYTE(gAttrTagG & 0xF0), gAttrTagG};
  FreeColorRules();
  std::u16string text = decodeText(bytes);
  size_t start = 0;
  for (int lineNumber = 1; start < text.size(); ++lineNumber) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    std::u16string problem;
    // Checked after the carriage return is removed, so the limit applies to the text itself.
    if (line.size() > kMaxLine) {
      problem = u"line longer than 254 characters ignored";
    } else {
      for (WCHAR& c : line)
        if (c >= u'a' && c <= u'z') c = WCHAR(c - 32);
      problem = applyLine(line);
    }
    if (!problem.empty() && problems) problems->push_back({fileName, lineNumber, problem});
  }
  // A DATTR line has had both halves filled by fromBase, so COLOR_NONE here means there was no
  // such line. Done after the last line, this takes the final DIRECTORY colour.
  for (COLORSET& c : gaDirAttrColors)
    if (c.bFore == COLOR_NONE) c = COLORSET{BYTE(gAttrDirectory & 0x0F), BYTE(gAttrDirectory & 0xF0), gAttrDirectory};
  // These follow NORMAL and FRAMES, so they are set once the whole file has been applied.
  gAttrHotKey = gAttrWindow = gAttrNormal;
  gAttrFramesAlt = gAttrFrames;
  gAttrDim = DimColorOf(gAttrNormal);
}

int LoadColorFile() {
  // The search runs only while no path is known; later calls read the same file again.
  if (!gszColorFile[0]) {
    const WCHAR* name = gszColorFileOption[0] ? gszColorFileOption : u"QCOLORS.INI";
    const WCHAR* found = qioLocateProgram(name);
    // Copying at most 1024 characters leaves the last place of the buffer for the terminating
    // zero.
    wcsncpy(gszColorFile, found ? found : u"", 1024);
    PublishEnvironment(u"#QTQColorsPath", gszColorFile);
    if (!gszColorFile[0]) return 0;
  }
  std::vector<BYTE> bytes;
  if (!ReadSettingsFile(gszColorFile, &bytes, kMaxFileBytes)) {
    // Forgetting the path makes the next call search again.
    gszColorFile[0] = 0;
    return 0;
  }
  SettingsProblems problems;
  ApplyColorBytes(bytes, gszColorFile, &problems);
  ReportSettingsProblems(problems);
  return 1;
}

const COLORSET* DirAttrColor(const ENTRYHEAD* dir) {
  static const struct {
    WORD bit;
    int color;
  } kOrder[] = {{FILE_ATTRIBUTE_REPARSE_POINT, DATTRC_J}, {FILE_ATTRIBUTE_ENCRYPTED, DATTRC_E},
                {FILE_ATTRIBUTE_HIDDEN, DATTRC_H}, {FILE_ATTRIBUTE_SYSTEM, DATTRC_S}, {FILE_ATTRIBUTE_READONLY, DATTRC_R}};
  // A colour equal to DIRECTORY is passed over, so a hidden read-only directory still gets DATTR-R
  // when DATTR-H was not given.
  for (const auto& o : kOrder)
    if (hasAttr(dir, o.bit) && gaDirAttrColors[o.color].bAttr != gAttrDirectory) return &gaDirAttrColors[o.color];
  return nullptr;
}

BYTE EntryColor(const SUBDIRINFO* node, LONG index) {
  WORD pane = gwPane;
  if (gafDirEntries[pane]) {
    if (index >= gFMax || !node) return gAttrDirectory;
    if (gfLongTags && IsTagged(node, pane))
      return (gTagNColor.bFore != COLOR_NONE && gTagNColor.bBack != COLOR_NONE) ? gAttrTagN : gAttrNormal;
    // Only the foreground comes from the attribute colour; the background stays that of NORMAL.
    if (gwFileColours == 0)
      if (const COLORSET* c = DirAttrColor(node)) return BYTE((c->bAttr & 0x0F) | (gAttrNormal & 0xF0));
    return gAttrNormal;
  }
  const ENTRYHEAD* e;
  if (node) {
    const FILEINFO* f = node->pFiles;
    // The array ends at an entry with an empty short name. Counting up to index proves that the
    // entry exists before it is used.
    LONG n = 0;
    while (f && f[n].szShortName[0] && n <= index) ++n;
    if (!f || index < 0 || index >= n) return gAttrNormal;
    e = &f[index];
  } else {
    if (!gpFileList || index < 0 || index >= gFMax) return gAttrNormal;
    e = gpFileList->apEntries[index];
  }
  // Each half is settled on its own, in the order tag, attributes, rules, NORMAL; COLOR_NONE means
  // still open.
  BYTE fore = COLOR_NONE, back = COLOR_NONE;
  if (gfLongTags && IsTagged(e, pane)) {
    WORD view = gawViewMode[pane];
    const COLORSET& tag = (view == VIEW_DIRECTORY || view == VIEW_ARCHIVE) ? gTagNColor : gTagGColor;
    if (tag.bFore != COLOR_NONE && tag.bBack != COLOR_NONE) return tag.bAttr;
    fore = tag.bFore;
    back = tag.bBack;
  }
  if (gwFileColours != 0) return gAttrNormal;
  // Noted before the loop, so attributes can replace one another's halves but not a half that came
  // from the tag.
  bool tagFore = fore != COLOR_NONE, tagBack = back != COLOR_NONE;
  static const struct {
    WORD bit;
    int color;
  } kFileOrder[] = {{FILE_ATTRIBUTE_ARCHIVE, ATTRC_A}, {FILE_ATTRIBUTE_READONLY, ATTRC_R},
                    {FILE_ATTRIBUTE_SYSTEM, ATTRC_S},  {FILE_ATTRIBUTE_HIDDEN, ATTRC_H},
                    {FILE_ATTRIBUTE_ENCRYPTED, ATTRC_E}, {FILE_ATTRIBUTE_REPARSE_POINT, ATTRC_J}};
  // Later entries overwrite earlier ones, so the table runs from weakest to strongest: a hidden
  // file with the archive bit shows ATTR-H where both give a half.
  for (const auto& o : kFileOrder) {
    if (!hasAttr(e, o.bit)) continue;
    const COLORSET& c = gaFileAttrColors[o.color];
    if (!tagFore && c.bFore != COLOR_NONE) fore = c.bFore;
    if (!tagBack && c.bBack != COLOR_NONE) back = c.bBack;
  }
  // The first matching rule in file order wins for each half: if one rule gives "RED" and a later
  // one "WHITE ON BLUE", a file matching both gets 0x04 | 0x10 = 0x14.
  for (int r = 0; r < gnColorRules && (fore == COLOR_NONE || back == COLOR_NONE); ++r) {
    const COLORRULE& rule = gaColorRules[r];
    // Rules that cannot fill an open half are skipped before the filter match is run.
    bool supplies = (fore == COLOR_NONE && rule.bFore != COLOR_NONE) || (back == COLOR_NONE && rule.bBack != COLOR_NONE);
    if (!supplies || !MatchFilter(rule.pRecords, rule.nRecords, e, 0)) continue;
    if (fore == COLOR_NONE) fore = rule.bFore;
    if (back == COLOR_NONE) back = rule.bBack;
  }
  if (fore == COLOR_NONE) fore = BYTE(gAttrNormal & 0x0F);
  if (back == COLOR_NONE) back = BYTE(gAttrNormal & 0xF0);
  return BYTE(fore | back);
}

KEYCODE SwapColorSets() {
  SavedSet& s = savedColors;
  if (!gfMonoColours) {
    s = SavedSet{gAttrDirectory, gAttrNormal,  gAttrWindow, gAttrHotKey, gAttrDmNormal, gAttrFrames,
                 gAttrFramesAlt, gAttrGlobal,  gAttrDmGlobal, gAttrBar,  gAttrTagN,     gAttrTagG,
                 gAttrMenu,      gAttrHistory, gCurrPathColor, gTagNColor, gTagGColor};
    // 0xF0 is black on bright white; the bar gets the reverse, 0x0F, to stand out.
    for (BYTE* a : {&gAttrDirectory, &gAttrNormal, &gAttrWindow, &gAttrHotKey, &gAttrDmNormal, &gAttrFrames,
                    &gAttrFramesAlt, &gAttrGlobal, &gAttrDmGlobal, &gAttrTagN, &gAttrTagG, &gAttrMenu, &gAttrHistory})
      *a = 0xF0;
    gAttrBar = 0x0F;
    gCurrPathColor.bAttr = 0xF0;
    // Both halves are given, so EntryColor returns the tag attribute without looking at attributes
    // or rules.
    gTagNColor = gTagGColor = COLORSET{0, 0xF0, 0xF0};
    gfMonoColours = TRUE;
  } else {
    gAttrDirectory = s.directory;
    gAttrNormal = s.normal;
    gAttrWindow = s.window;
    gAttrHotKey = s.hotKey;
    gAttrDmNormal = s.dmNormal;
    gAttrFrames = s.frames;
    gAttrFramesAlt = s.framesAlt;
    gAttrGlobal = s.global;
    gAttrDmGlobal = s.dmGlobal;
    gAttrBar = s.bar;
    gAttrTagN = s.tagN;
    gAttrTagG = s.tagG;
    gAttrMenu = s.menu;
    gAttrHistory = s.history;
    gCurrPathColor = s.currPath;
    gTagNColor = s.tagNHalves;
    gTagGColor = s.tagGHalves;
    gfMonoColours = FALSE;
  }
  return 0x1029;
}
