// The ARCHIVE dialog's choices: formats, levels, pseudo-commands, archivers by command line, the
// self-extractor module.
#include "archive/arcchoice.h"

#include <mutex>

#include "archive/szengine.h"
#include "fs/pathsvc.h"
#include "fs/qnt.h"
#include "platform/wstr.h"
#include "ui/history.h"

// An index into kLevels, not the engine's own level: 3 is "normal", which the engine knows as 5.
int gArcLevel = 3;
BYTE gfArcEncrypt = 0, gfArcZipCrypto = 0, gfArcTimeNewest = 0;
std::u16string gszArcSfxModule;
BYTE gfArcSfxSearched = 0;

namespace {

using Text = std::u16string;
using View = std::u16string_view;

// Indexed by the ARC_FORMAT_ numbers, so the rows must keep their order. Row 0 is a placeholder
// for external archivers, and "exe" shares the type word of "7z".
const struct {
  const WCHAR* extension;
  const WCHAR* word;
} kFormats[ARC_FORMAT_LAST + 1] = {{u"", u""},          {u"zip", u"ZIP"},       {u"7z", u"7Z"},
                                   {u"exe", u"7Z"},     {u"tar", u"TAR"},       {u"tar.gz", u"GZIP"},
                                   {u"tar.xz", u"XZ"},  {u"tar.bz2", u"BZIP2"}};
// Extra endings that are recognised only; arcFormatExtension gives the long form, "tar.gz" for a
// "tgz".
const struct {
  const WCHAR* extension;
  int format;
} kShortExtensions[] = {{u"tgz", ARC_FORMAT_TGZ}, {u"txz", ARC_FORMAT_TXZ}, {u"tbz2", ARC_FORMAT_TBZ},
                        {u"tbz", ARC_FORMAT_TBZ}};
// The blanks pad each word for the screen; code that writes or parses a pseudo-command strips them
// first.
const struct {
  const char* word;
  int engineLevel;
} kLevels[ARC_LEVELS] = {{"store  ", 0}, {"fastest", 1}, {"fast   ", 3}, {"normal ", 5}, {"maximum", 7}, {"ultra  ", 9}};

// Ends with the extension's dot, so the extension follows it directly when a command is written or
// parsed.
constexpr View kEnginePrefix = u"7-Zip built in: .";

bool equalsNoCase(View a, View b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (towupper(a[i]) != towupper(b[i])) return false;
  return true;
}

// A command less a leading '@'.
View withoutAt(const Text& command) {
  View v = command;
  if (!v.empty() && v[0] == u'@') v.remove_prefix(1);
  return v;
}

// The program part of an add command: the text before the last blank in front of "list" (the
// list file's word, such as "@list", follows it; a command with no blank before "list" has none),
// else the whole command; trailing blanks removed.
bool programPart(View command, View* part) {
  // For "rar a @list", "list" is at 7 and the last blank before it at 5, which leaves "rar a".
  const size_t list = command.find(u"list");
  if (list != View::npos) {
    const size_t blank = command.substr(0, list).rfind(u' ');
    if (blank == View::npos) return false;
    command = command.substr(0, blank);
  }
  while (!command.empty() && command.back() == u' ') command.remove_suffix(1);
  *part = command;
  return true;
}

bool hasAdd(const ARCHIVERDEF* def) { return def && !def->pszAdd.empty(); }

}  // namespace

const WCHAR* arcFormatExtension(int format) {
  return format >= 1 && format <= ARC_FORMAT_LAST ? kFormats[format].extension : u"";
}
const WCHAR* arcFormatTypeWord(int format) {
  return format >= 1 && format <= ARC_FORMAT_LAST ? kFormats[format].word : u"";
}
const char* arcLevelWord(int level) { return kLevels[level >= 0 && level < ARC_LEVELS ? level : 3].word; }
int arcEngineLevel(int level) { return kLevels[level >= 0 && level < ARC_LEVELS ? level : 3].engineLevel; }

// Tries the table's endings first, then the short ones against the text behind the last dot. `dot`
// points into the caller's `name`, so it lasts only as long as that string.
int arcEngineFormatOfName(const WCHAR* name, const WCHAR** dot) {
  if (dot) *dot = nullptr;
  if (!name) return 0;
  View whole = name;
  const size_t slash = whole.rfind(u'\\');
  const View part = slash == View::npos ? whole : whole.substr(slash + 1);
  for (int f = ARC_FORMAT_LAST; f >= 1; --f) {
    const View ext = kFormats[f].extension;
    // At least one character must stand before the dot: ".zip" fails with 4 <= 3 + 1. The test
    // also keeps the subtraction below from wrapping. The short endings make no such demand, so
    // ".tgz" alone is format 5.
    if (part.size() <= ext.size() + 1) continue;
    const View tail = part.substr(part.size() - ext.size() - 1);
    if (tail[0] == u'.' && equalsNoCase(tail.substr(1), ext)) {
      if (dot) *dot = tail.data();
      return f;
    }
  }
  const size_t last = part.rfind(u'.');
  if (last == View::npos) return 0;
  for (const auto& s : kShortExtensions)
    if (equalsNoCase(part.substr(last + 1), s.extension)) {
      if (dot) *dot = part.data() + last;
      return s.format;
    }
  return 0;
}

Text arcEngineCommandText(int format, int level, int encrypt, int zipCrypto, int timeNewest) {
  Text text(kEnginePrefix);
  text += arcFormatExtension(format);
  text += u", level ";
  std::string word = arcLevelWord(level);
  while (!word.empty() && word.back() == ' ') word.pop_back();
  text += Text(word.begin(), word.end());
  // Only zip, 7z and exe record encryption, and zipcrypto only counts for zip: a 7z with both
  // flags set gets ", aes".
  if (encrypt && format >= ARC_FORMAT_ZIP && format <= ARC_FORMAT_SFX)
    text += zipCrypto && format == ARC_FORMAT_ZIP ? u", zipcrypto" : u", aes";
  if (timeNewest) text += u", time newest";
  return text;
}

// Nothing is written when the prefix is missing. Behind it the three flags are set even if the
// format turns out unknown, while `level` changes only on a known word, so callers must preset it.
int arcParseEngineCommand(const WCHAR* text, int* level, BYTE* encrypt, BYTE* zipCrypto, BYTE* timeNewest) {
  if (!text) return 0;
  const View all = text;
  if (all.substr(0, kEnginePrefix.size()) != kEnginePrefix) return 0;
  const bool zc = all.find(u", zipcrypto") != View::npos;
  *zipCrypto = zc;
  *encrypt = zc || all.find(u", aes") != View::npos;
  *timeNewest = all.find(u", time newest") != View::npos;
  View ext = all.substr(kEnginePrefix.size());
  // With no comma find gives npos, and the limit of 13 characters applies.
  ext = ext.substr(0, std::min(ext.find(u','), size_t(13)));
  // The "x" supplies the character that the name lookup wants before the dot: ".tar.gz, level
  // fast" is looked up as "x.tar.gz" and gives 5.
  const Text probe = u"x." + Text(ext);
  int format = arcEngineFormatOfName(probe.c_str(), nullptr);
  // A self-extractor may be spelled ".7z" with ", sfx" as well as ".exe", the form
  // arcEngineCommandText writes.
  if (format == ARC_FORMAT_7Z && all.find(u", sfx") != View::npos) format = ARC_FORMAT_SFX;
  const size_t at = all.find(u", level ");
  if (at != View::npos) {
    // 8 is the length of ", level ".
    const View rest = all.substr(at + 8);
    for (int i = 0; i < ARC_LEVELS; ++i) {
      std::string word = kLevels[i].word;
      while (!word.empty() && word.back() == ' ') word.pop_back();
      const Text w(word.begin(), word.end());
      if (rest.substr(0, w.size()) == w && (rest.size() == w.size() || rest[w.size()] == u',')) {
        *level = i;
        break;
      }
    }
  }
  return format;
}

void arcSetEngineOptions(int level, BYTE encrypt, BYTE zipCrypto, BYTE timeNewest) {
  gArcLevel = level;
  gfArcEncrypt = encrypt;
  gfArcZipCrypto = zipCrypto;
  gfArcTimeNewest = timeNewest;
}

// Call with 1 to 7: an ordinary command parses as 0, so 0 would match the first of those and clear
// the flags. The lock is held for the whole walk because the parser reads the list's own strings.
int arcRestoreEngineOptions(int format) {
  std::lock_guard<std::recursive_timed_mutex> lock(gcsHistory);
  const HISTLIST* list = histListOfKind(HIST_ARCCMD);
  for (WORD i = 0; list && i < list->n; ++i) {
    // An entry that names no level leaves the current one in place.
    int level = gArcLevel;
    BYTE encrypt = 0, zipCrypto = 0, timeNewest = 0;
    if (arcParseEngineCommand(list->items[i] + 1, &level, &encrypt, &zipCrypto, &timeNewest) != format) continue;
    arcSetEngineOptions(level, encrypt, zipCrypto, timeNewest);
    return 1;
  }
  return 0;
}

// "rar a x" gives 3; a quoted program counts both quotes, and an unclosed quote takes the whole
// command. Null gives 0.
size_t arcProgramWordLength(const WCHAR* command) {
  const View v = command ? command : u"";
  if (!v.empty() && v[0] == u'"') {
    const size_t close = v.find(u'"', 1);
    return close == View::npos ? v.size() : close + 1;
  }
  return std::min(v.find(u' '), v.size());
}

// Works in two passes: the longest add command that begins the line wins, and only if there is
// none does the program word alone decide.
ARCHIVERDEF* arcFindArchiverForCommand(const WCHAR* command, const WCHAR* extension) {
  int level = 0;
  BYTE a = 0, b = 0, c = 0;
  if (!command || !extension || arcParseEngineCommand(command, &level, &a, &b, &c)) return nullptr;
  const View line = command;
  ARCHIVERDEF* best = nullptr;
  size_t bestLength = 0;
  for (ARCHIVERDEF* def = gpArchiverFirst; def; def = def->pNext) {
    if (!hasAdd(def) || !equalsNoCase(def->pszType, extension)) continue;
    for (const Text* add : {&def->pszAdd, &def->pszAddPaths, &def->pszAdd3}) {
      View part;
      if (add->empty() || !programPart(withoutAt(*add), &part) || part.empty()) continue;
      if (line.size() < part.size() || !equalsNoCase(line.substr(0, part.size()), part)) continue;
      // The match must end at a blank or the line's end, so "rar a" does not claim "rar ab".
      if (line.size() > part.size() && line[part.size()] != u' ') continue;
      // For "rar a -m5 x.rar", a definition with "rar a -m5" (9) beats one with "rar a" (5). On
      // equal lengths the earlier definition stays.
      if (!best || part.size() > bestLength) best = def, bestLength = part.size();
    }
  }
  if (best) return best;
  // Catches edited switches: "rar u x.rar" still finds the definition that adds with "rar a
  // @list", as both program words are "rar". The first such definition is taken.
  const size_t word = arcProgramWordLength(command);
  for (ARCHIVERDEF* def = gpArchiverFirst; def; def = def->pNext) {
    if (!hasAdd(def) || !equalsNoCase(def->pszType, extension)) continue;
    const View add = withoutAt(def->pszAdd);
    const Text addText(add);
    if (arcProgramWordLength(addText.c_str()) == word && equalsNoCase(add.substr(0, word), line.substr(0, word)))
      return def;
  }
  return nullptr;
}

// `def` must be in the list: coming back to it is what ends the walk when no other definition can
// add.
ARCHIVERDEF* NextArchiverWithAdd(ARCHIVERDEF* def) {
  if (!def) return nullptr;
  for (ARCHIVERDEF* p = def->pNext ? def->pNext : gpArchiverFirst; p && p != def;
       p = p->pNext ? p->pNext : gpArchiverFirst)
    if (hasAdd(p)) return p;
  return def;
}

ARCHIVERDEF* PrevArchiverWithAdd(ARCHIVERDEF* def) {
  if (!def) return nullptr;
  // The head's pPrev is the last record, which makes the walk go round by itself. A lone record
  // has a null pPrev and yields itself.
  for (ARCHIVERDEF* p = def->pPrev ? def->pPrev : def; p != def; p = p->pPrev ? p->pPrev : def)
    if (hasAdd(p)) return p;
  return def;
}

// Searching from the bracket keeps the display name out of it: "U" is not found in "Unpack [LFN]".
bool arcNameFlag(const ARCHIVERDEF* def, const char16_t* word) {
  if (!def) return false;
  const size_t open = def->pszName.find(u'[');
  return open != Text::npos && def->pszName.find(word, open) != Text::npos;
}

BYTE arcArchiverPosition(const ARCHIVERDEF* def) {
  BYTE n = 0;
  for (const ARCHIVERDEF* p = gpArchiverFirst; p; p = p->pNext) {
    if (!hasAdd(p)) continue;
    // Stops at 255 instead of wrapping to 0, which means "none"; later definitions share 255.
    if (n < 0xFF) ++n;
    if (p == def) return n;
  }
  return 0;
}

const WCHAR* arcFindSfxModule() {
  if (!gfArcSfxSearched) {
    // Raised before the search, so a failed one is not repeated either.
    gfArcSfxSearched = 1;
    gszArcSfxModule.clear();
    // The engine is loaded here just to learn its folder; if that fails, the empty name is skipped
    // below.
    const Text engine = szLoadEngine() == 0 ? szEngineFolder() : Text();
    // The name is the outer loop: a "7zCon.sfx" found along PATH is preferred to a "7z.sfx" in the
    // program folder.
    for (const WCHAR* name : {u"7zCon.sfx", u"7z.sfx"}) {
      for (const Text& folder : {Text(gszProgramDir), Text(gszDataDir), engine}) {
        if (folder.empty()) continue;
        Text path = folder;
        if (path.back() != u'\\' && path.back() != u'/') path += u'\\';
        path += name;
        const DWORD attributes = qioGetAttributes(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
          gszArcSfxModule = path;
          return gszArcSfxModule.c_str();
        }
      }
      if (const WCHAR* found = qioSearchPathVar(u"PATH", name)) {
        gszArcSfxModule = found;
        return gszArcSfxModule.c_str();
      }
    }
  }
  return gszArcSfxModule.empty() ? nullptr : gszArcSfxModule.c_str();
}
