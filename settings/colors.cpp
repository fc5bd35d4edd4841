// The screen colours and the colour file QCOLORS.INI's reader.
#include "settings/colors.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/wstr.h"

// Holds the screen's colour attributes and changes them as sets. ApplyOptionColors lays the base
// from the option record or the defaults; ReadColorBytes then puts the colour file over it, one
// line at a time through applyLine. That order matters, because a half that a line leaves out is
// taken from the attribute in force at that moment. UseMonoColorSet swaps a black-and-white set in
// and out over the result. All of it is plain global state without locking.
BYTE gAttrNormal = 0x1E, gAttrFrames = 0x1B, gAttrBar = 0x70, gAttrTagN = 0x1F;
BYTE gAttrHotKey = 0x1E, gAttrDim = 0x18, gAttrGlobal = 0x1A;
BYTE gAttrDmNormal = 0x1E, gAttrWindow = 0x1E;
BYTE gAttrFramesAlt = 0x1B;
BYTE gAttrBrowse = 0x70, gAttrDmGlobal = 0x1A;
BYTE gAttrTagG = 0x1F, gAttrMenu = 0x3E;
BYTE gAttrDirectory = 0x1E, gAttrVHitO = 0x70, gAttrVHitC = 0x3F;
// A reference, not a copy: assigning gConfig changes this colour, and a HISTORY line in the colour
// file changes the option record.
BYTE& gAttrHistory = gConfig.bAttrHistory;

COLORSET gTagNColor, gTagGColor;
COLORSET gaFileAttrColors[ATTRC_COUNT];
COLORSET gaDirAttrColors[DATTRC_COUNT];
COLORSET gCurrPathColor, gTagStatsColor, gFsStatsColor;
BYTE gaCompareColors[5];


namespace {

using View = std::u16string_view;

constexpr size_t kMaxLine = 254;

// Keys that set one attribute byte directly. Lines are put in upper case before the lookup, so the
// keys here must be in upper case too.
const struct {
  const char16_t* key;
  BYTE* attr;
} kElements[] = {
    {u"DIRECTORY", &gAttrDirectory}, {u"BROWSE", &gAttrBrowse}, {u"NORMAL", &gAttrNormal},
    {u"DMNORMAL", &gAttrDmNormal},   {u"FRAMES", &gAttrFrames}, {u"BAR", &gAttrBar},
    {u"GLOBAL", &gAttrGlobal},       {u"DMGLOBAL", &gAttrDmGlobal}, {u"MENU", &gAttrMenu},
    {u"HISTORY", &gConfig.bAttrHistory}, {u"VHITC", &gAttrVHitC}, {u"VHITO", &gAttrVHitO},
};
// The order must follow FileAttrColor, and the next table's DirAttrColor, because keyIndex's
// result is used directly as the index into the colour arrays.
const char16_t* const kFileAttrKeys[ATTRC_COUNT] = {u"ATTR-H", u"ATTR-S", u"ATTR-R", u"ATTR-A", u"ATTR-E", u"ATTR-J"};
const char16_t* const kDirAttrKeys[DATTRC_COUNT] = {u"DATTR-H", u"DATTR-S", u"DATTR-R", u"DATTR-E", u"DATTR-J"};
const char16_t* const kCompareKeys[5] = {u"LFRAME", u"LEQUAL", u"LLNUM", u"LMATCH", u"LDIFF"};
const struct {
  const char16_t* key;
  COLORSET* color;
} kStatKeys[] = {{u"CURRPATH", &gCurrPathColor}, {u"TAGSTATS", &gTagStatsColor}, {u"FSSTATS", &gFsStatsColor}};

const COLORSET kNotGiven{COLOR_NONE, COLOR_NONE, 0};

View trim(View s) {
  while (!s.empty() && s.front() == u' ') s.remove_prefix(1);
  while (!s.empty() && (s.back() == u' ' || s.back() == u'\t')) s.remove_suffix(1);
  return s;
}

// One colour word, with an optional "BRI..." word in front; COLOR_NONE when not recognised.
BYTE colorWord(View text, bool* unknown) {
  // Three letters decide: GREEN and GREY both give 2, and YELLOW and BROWN share 6.
  static const struct {
    const char16_t* name;
    BYTE value;
  } kNames[] = {{u"BLA", 0}, {u"BLU", 1}, {u"GRE", 2}, {u"CYA", 3}, {u"RED", 4},
                {u"MAG", 5}, {u"YEL", 6}, {u"BRO", 6}, {u"WHI", 7}};
  text = trim(text);
  // An empty text is simply not given, so it leaves *unknown alone.
  if (text.empty()) return COLOR_NONE;
  BYTE bright = 0;
  // BRIGHT YELLOW gives 6 + 8 = 14. BRIGHT without a colour after it leaves nothing to match and
  // is reported as unknown.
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

// BRIGHT YELLOW ON BLUE gives foreground 14 and background 0x10, together 0x1E. Without " ON " the
// whole value is the foreground.
Halves parseValue(View value) {
  Halves h;
  size_t on = value.find(u" ON ");
  h.fore = colorWord(on == View::npos ? value : value.substr(0, on), &h.unknown);
  if (on != View::npos) {
    BYTE back = colorWord(value.substr(on + 4), &h.unknown);
    // COLOR_NONE must not be shifted: 255 << 4 cut to a byte is 0xF0, a real background.
    h.back = back == COLOR_NONE ? COLOR_NONE : BYTE(back << 4);
  }
  return h;
}

// Text stays visible: equal halves move the foreground one step.
void keepVisible(Halves& h) {
  // Acts only when both halves are given: BLUE ON BLUE becomes 2 on 0x10. Foreground 15 steps down
  // to 14, since 16 would spill into the background bits.
  if (h.fore != COLOR_NONE && h.back != COLOR_NONE && h.fore == (h.back >> 4)) h.fore = h.fore == 15 ? 14 : h.fore + 1;
}

// Halves not given come from current: foreground 7 without a background over 0x1E gives 0x17.
BYTE combine(const Halves& h, BYTE current) {
  BYTE fore = h.fore != COLOR_NONE ? h.fore : BYTE(current & 0x0F);
  BYTE back = h.back != COLOR_NONE ? h.back : BYTE(current & 0xF0);
  return BYTE(fore | back);
}

// The halves are split back out of the finished attribute, so neither is COLOR_NONE in the result.
COLORSET fromBase(const Halves& h, BYTE base) {
  BYTE attr = combine(h, base);
  return COLORSET{BYTE(attr & 0x0F), BYTE(attr & 0xF0), attr};
}

template <size_t N>
int keyIndex(View key, const char16_t* const (&keys)[N]) {
  for (size_t i = 0; i < N; ++i)
    if (key == keys[i]) return int(i);
  return -1;
}

// One line of the file, already in upper case. Returns a problem text, or empty.
std::u16string applyLine(View line, int lineNumber, std::vector<COLORRULETEXT>* rules) {
  if (line.empty() || line[0] == u';') return {};
  size_t colon = line.find(u':');
  // A line without a colon is skipped without a problem text.
  if (colon == View::npos) return {};
  View key = trim(line.substr(0, colon));
  View value = line.substr(colon + 1);
  size_t semicolon = value.find(u';');
  if (semicolon != View::npos) value = value.substr(0, semicolon);
  value = trim(value);
  Halves h = parseValue(value);
  // An unknown colour does not stop the line: the half that was recognised still takes effect, and
  // the problem is returned besides.
  std::u16string problem = h.unknown ? u"unknown colour in \"" + std::u16string(value) + u"\"" : std::u16string();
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
    // Only the halves given are replaced; the others were set from the tag attribute at the start
    // of ReadColorBytes, so the halves and bAttr agree.
    if (h.fore != COLOR_NONE) halves.bFore = h.fore;
    if (h.back != COLOR_NONE) halves.bBack = h.back;
    attr = combine(h, attr);
    halves.bAttr = attr;
    return problem;
  }
  if (int i = keyIndex(key, kCompareKeys); i >= 0) {
    keepVisible(h);
    BYTE attr = combine(h, gaCompareColors[i]);
    // Zero is what ReadColorBytes stores for a key not given, so BLACK without a background, which
    // would come out as 0, is kept as 1.
    gaCompareColors[i] = attr ? attr : 1;
    return problem;
  }
  if (int i = keyIndex(key, kFileAttrKeys); i >= 0) {
    keepVisible(h);
    // The halves stay as given, with COLOR_NONE for a missing one and no finished attribute, as no
    // base colour is mixed in here.
    gaFileAttrColors[i] = COLORSET{h.fore, h.back, 0};
    return problem;
  }
  if (int i = keyIndex(key, kDirAttrKeys); i >= 0) {
    // The base is gAttrDirectory at this moment: a DIRECTORY line further down does not change an
    // entry already made. The statistics keys below use FRAMES in the same way.
    gaDirAttrColors[i] = fromBase(h, gAttrDirectory);
    return problem;
  }
  for (const auto& s : kStatKeys)
    if (key == s.key) {
      keepVisible(h);
      *s.color = fromBase(h, gAttrFrames);
      return problem;
    }
  // An unknown key with an attribute prefix is reported; any other unknown key is taken as a
  // file-colour rule, with its colours but unchecked here.
  if (key.substr(0, 5) == u"ATTR-" || key.substr(0, 6) == u"DATTR-") return u"unknown key " + std::u16string(key);
  keepVisible(h);
  if (rules) rules->push_back({std::u16string(key), h.fore, h.back, lineNumber});
  return problem;
}

// The file's text as UTF-16, by its byte-order mark.
std::u16string decodeText(std::span<const BYTE> bytes) {
  if (bytes.size() >= 2 && ((bytes[0] == 0xFF && bytes[1] == 0xFE) || (bytes[0] == 0xFE && bytes[1] == 0xFF))) {
    bool little = bytes[0] == 0xFF;
    std::u16string text;
    // Pairs are joined in the mark's byte order, so FF FE 41 00 gives "A". An odd last byte is
    // dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += char16_t(little ? bytes[i] | bytes[i + 1] << 8 : bytes[i] << 8 | bytes[i + 1]);
    return text;
  }
  size_t skip = bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF ? 3 : 0;
  return utf8ToWide(std::string_view(reinterpret_cast<const char*>(bytes.data()) + skip, bytes.size() - skip));
}

// The colours kept while the black-and-white set is in force.
struct SavedSet {
  // UseMonoColorSet fills this by position, and all these fields are bytes, so a changed order
  // would compile and silently mix up colours.
  BYTE directory, normal, window, hotKey, dmNormal, frames, framesAlt, global, dmGlobal, bar, tagN, tagG, menu, history;
  COLORSET currPath, tagNHalves, tagGHalves;
};
SavedSet savedColors;

// The window and hot-letter colours start as NORMAL, the second frame colour as FRAMES.
void followNormalAndFrames() {
  gAttrHotKey = gAttrWindow = gAttrNormal;
  gAttrFramesAlt = gAttrFrames;
}

}  // namespace

// 0x1E gives 0x18. On background 8 the foreground 8 would vanish, so 0x8F gives 0x80.
BYTE DimColorOf(BYTE normal) {
  BYTE back = BYTE(normal & 0xF0);
  return back == 0x80 ? back : BYTE(back | 0x08);
}

void ReadColorBytes(std::span<const BYTE> bytes, const WCHAR* fileName, SettingsProblems* problems,
                    std::vector<COLORRULETEXT>* rules) {
  // Clears what an earlier read left, so colours since removed from the file do not linger. The
  // plain attributes are not reset here; they keep what was in force.
  for (COLORSET& c : gaDirAttrColors) c = kNotGiven;
  for (COLORSET& c : gaFileAttrColors) c = kNotGiven;
  std::memset(gaCompareColors, 0, sizeof(gaCompareColors));
  gCurrPathColor = gTagStatsColor = gFsStatsColor = COLORSET{};
  gTagNColor = COLORSET{BYTE(gAttrTagN & 0x0F), BYTE(gAttrTagN & 0xF0), gAttrTagN};
  gTagGColor = COLORSET{BYTE(gAttrTagG & 0x0F), BYTE(gAttrTagG & 0xF0), gAttrTagG};
  std::u16string text = decodeText(bytes);
  size_t start = 0;
  // A last line without a line feed ends at the text's end, and start then passes the size and
  // stops the loop. Lines too long to use are still counted.
  for (int lineNumber = 1; start < text.size(); ++lineNumber) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    std::u16string problem;
    if (line.size() > kMaxLine) {
      problem = u"line longer than 254 characters ignored";
    } else {
      // Only ASCII letters change, so the keys of file-colour rules arrive in upper case as well.
      for (WCHAR& c : line)
        if (c >= u'a' && c <= u'z') c = WCHAR(c - 32);
      problem = applyLine(line, lineNumber, rules);
    }
    if (!problem.empty() && problems) problems->push_back({fileName, lineNumber, problem});
  }
  // A directory colour that no line set still has COLOR_NONE as its foreground, which fromBase
  // never leaves, and takes DIRECTORY's final value.
  for (COLORSET& c : gaDirAttrColors)
    if (c.bFore == COLOR_NONE) c = COLORSET{BYTE(gAttrDirectory & 0x0F), BYTE(gAttrDirectory & 0xF0), gAttrDirectory};
  // Done last because the file may have changed NORMAL and FRAMES; it also replaces a colour set
  // earlier by SetWindowColor.
  followNormalAndFrames();
  gAttrDim = DimColorOf(gAttrNormal);
}


void ApplyOptionColors(const CONFIGREC& c, bool fromRecord, bool laterColors) {
  if (fromRecord) {
    gAttrFrames = c.bAttrFrames;
    gAttrGlobal = gAttrDmGlobal = c.bAttrGlobal;
    gAttrNormal = gAttrDmNormal = c.bAttrNormal;
    gAttrBar = c.bAttrBar;
    // A zero byte in the record means that no colour is held, so the default takes its place.
    gAttrTagN = c.bAttrTagN ? c.bAttrTagN : 0x1F;
    gAttrTagG = c.bAttrTagG ? c.bAttrTagG : 0x1F;
    gAttrDim = DimColorOf(gAttrNormal);
    gAttrDirectory = laterColors && c.bAttrDirectory ? c.bAttrDirectory : gAttrNormal;
    gAttrBrowse = laterColors && c.bAttrBrowse ? c.bAttrBrowse : gAttrBar;
    gAttrVHitO = laterColors && c.bAttrVHitO ? c.bAttrVHitO : gAttrBar;
    gAttrVHitC = laterColors && c.bAttrVHitC ? c.bAttrVHitC : 0x3F;
  } else {
    gAttrNormal = gAttrDmNormal = 0x1E;
    gAttrFrames = 0x1B;
    gAttrBar = gAttrBrowse = 0x70;
    gAttrGlobal = gAttrDmGlobal = 0x1A;
    gAttrTagN = gAttrTagG = 0x1F;
    gAttrDim = 0x18;
    gAttrDirectory = 0x1E;
    gAttrVHitO = 0x70;
    gAttrVHitC = 0x3F;
  }
  followNormalAndFrames();
  // MENU is taken from c even when fromRecord is false.
  gAttrMenu = c.bAttrMenu ? c.bAttrMenu : 0x3E;
}

void SetWindowColor(BYTE attr) { gAttrWindow = attr; }

HotKeyColorScope::HotKeyColorScope(BYTE shown) : saved_(gAttrHotKey) { gAttrHotKey = shown; }

HotKeyColorScope::HotKeyColorScope() : saved_(gAttrHotKey) {}

// Gives back the colour found at the start whatever was set in between, so nested scopes must end
// in reverse order.
HotKeyColorScope::~HotKeyColorScope() { gAttrHotKey = saved_; }

void UseMonoColorSet(bool mono) {
  SavedSet& s = savedColors;
  if (mono) {
    // There is one slot. Call with true once before calling with false: a second true would store
    // the black-and-white colours over the kept ones. A colour added to the set below also has to
    // be added to SavedSet and to the restoring branch.
    s = SavedSet{gAttrDirectory, gAttrNormal,  gAttrWindow, gAttrHotKey, gAttrDmNormal, gAttrFrames,
                 gAttrFramesAlt, gAttrGlobal,  gAttrDmGlobal, gAttrBar,  gAttrTagN,     gAttrTagG,
                 gAttrMenu,      gAttrHistory, gCurrPathColor, gTagNColor, gTagGColor};
    for (BYTE* a : {&gAttrDirectory, &gAttrNormal, &gAttrWindow, &gAttrHotKey, &gAttrDmNormal, &gAttrFrames,
                    &gAttrFramesAlt, &gAttrGlobal, &gAttrDmGlobal, &gAttrTagN, &gAttrTagG, &gAttrMenu, &gAttrHistory})
      *a = 0xF0;
    // The bar has the halves the other way round, or it would not stand out from the 0xF0 around
    // it.
    gAttrBar = 0x0F;
    gCurrPathColor.bAttr = 0xF0;
    gTagNColor = gTagGColor = COLORSET{0, 0xF0, 0xF0};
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
  }
}
