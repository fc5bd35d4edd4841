// The ARCHIVE command (F5, Ctrl+F5): the archive's name, then a one-screen dialog on the two
// command rows and the message row that chooses an external archiver of ARCHIVER.RO2 or one of
// the engine's built-in formats with its level, encryption, paths and timestamp. Enter hands the
// work to the engine's road or to the archiver's.
#include <string>

#include "archive/arcchoice.h"
#include "archive/password.h"
#include "archive/szengine.h"
#include "commands/archiveops.h"
#include "core/filelist.h"
#include "fs/pathsvc.h"
#include "ops/masks.h"
#include "ops/opsupport.h"
#include "ops/renamemask.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/keytable.h"
#include "ui/prompts.h"
#include "ui/screen.h"

int gfEngineWrites7z = -1;
int gArcFormat = -1;
ARCHIVERDEF* gpArcArchiver = nullptr;

namespace {

using Text = std::u16string;
using View = std::u16string_view;
constexpr size_t kNameChars = 259;
const char* const kPathsWords[4] = {"none)    ", "relative)", "current) ", "full)    "};

bool equalsNoCase(View a, View b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (towupper(a[i]) != towupper(b[i])) return false;
  return true;
}
bool hasAdd(const ARCHIVERDEF* def) { return def && !def->pszAdd.empty(); }
size_t definitionCount() {
  size_t n = 0;
  for (const ARCHIVERDEF* def = gpArchiverFirst; def; def = def->pNext) ++n;
  return n;
}
bool engineWrites() { return gfEngineWrites7z == 1; }
WORD viewMode() { return gaUiPane[gUi.pane].viewMode; }
bool directoryOrBranch() { return viewMode() == VIEW_DIRECTORY || viewMode() == VIEW_BRANCH; }

// Whether the engine can write 7z archives: tested once per run.
void testEngineWrites() {
  if (gfEngineWrites7z != -1) return;
  gfEngineWrites7z = 0;
  void* handler = nullptr;
  if (szFormatIdOfType(u"7Z") && szLoadEngine() == 0 && szCreateHandler(&handler, SZ_FORMAT_7Z, 1, -1) == 0 && handler) {
    szRelease(handler);
    gfEngineWrites7z = 1;
  }
}

// The start of a name's last part: after the last '\', else after a drive letter and colon (when
// no other ':' follows), else the whole.
size_t namePartStart(View name) {
  const size_t slash = name.rfind(u'\\');
  if (slash != View::npos) return slash + 1;
  if (name.size() >= 2 && name[1] == u':' && name.find(u':', 2) == View::npos) return 2;
  return 0;
}

// A name's extension: after the last '.' of its last part, when that '.' is not the part's first
// character and not preceded by another '.'; empty when there is none.
View nameExtension(View name) {
  const View part = name.substr(namePartStart(name));
  const size_t dot = part.rfind(u'.');
  if (dot == View::npos || dot == 0 || part[dot - 1] == u'.') return {};
  return part.substr(dot + 1);
}

// Whether a type word names an archive kind the dialog could write: the list head's or that of a
// definition with an add command; with no definitions, a built-in format other than "exe".
bool namesArchiveType(View ext) {
  if (ext.empty()) return false;
  if (!gpArchiverFirst) {
    const Text probe = u"x." + Text(ext);
    const int f = arcEngineFormatOfName(probe.c_str(), nullptr);
    return f != 0 && f != ARC_FORMAT_SFX;
  }
  for (const ARCHIVERDEF* def = gpArchiverFirst; def; def = def->pNext)
    if ((def == gpArchiverFirst || hasAdd(def)) && equalsNoCase(def->pszType, ext)) return true;
  return false;
}

// The name offered first: the cursor entry's name without its extension, which stays when a
// tagged run's cursor is on an untagged archive (to add the tagged files to it).
Text defaultName(LONG index) {
  if (index < 0 || index >= gView.count) return {};
  const ENTRYHEAD* e = gView.list->apEntries[index];
  WCHAR shown[MAX_NAME_CHARS + 1];
  GetEntryDisplayName(shown, e);
  Text name = shown;
  name.erase(name.find_last_not_of(u' ') + 1);
  const size_t dot = name.rfind(u'.');
  if (dot == Text::npos || dot == 0) return name;
  if (gfTaggedOperation && !IsTagged(e, gUi.pane) && namesArchiveType(View(name).substr(dot + 1))) return name;
  return name.substr(0, dot);
}

// The name prompt: the name typed (a bare name as typed, any other resolved), empty after Esc.
// The first ask offers the name (typing replaces it); one after an empty name does not.
Text askName(LONG index, WORD* inputCol) {
  WCHAR field[kNameChars + 2];
  OpsFillField(field, defaultName(index), kNameChars);
  bool preset = true;
  for (;;) {
    *inputCol = uiDrawArchivePrompt();
    const KEYCODE key = EditInputLine(gyCmd1, *inputCol, field, 'x', HIST_ARCNAME, 2, 0, preset, 0, commandHelpTopic());
    preset = false;
    if (key == KEY_ESC) return {};
    if (key != KEY_ENTER) continue;
    const Text typed = OpsFieldText(field);
    if (typed.empty()) continue;
    if (typed.find_first_of(u"\\/%\"~:") == Text::npos) return typed;
    WCHAR resolved[QDR_MAX_PATH + 1];
    ResolveTypedPath(resolved, typed.c_str());
    return resolved[0] ? Text(resolved) : typed;
  }
}

// The newest entry of the archiver-command history, or empty.
Text newestArchiverCommand() {
  std::lock_guard<std::recursive_timed_mutex> lock(gcsHistory);
  const HISTLIST* list = histListOfKind(HIST_ARCCMD);
  return list && list->n ? Text(list->items[0] + 1) : Text();
}

ARCHIVERDEF* archiverAtPosition(BYTE position) {
  ARCHIVERDEF* def = gpArchiverFirst;
  for (BYTE i = 1; def && i < position; ++i) {
    ARCHIVERDEF* next = NextArchiverWithAdd(def);
    if (next == gpArchiverFirst) break;
    def = next;
  }
  return def;
}

// The archiver and the built-in format for a name, at the start of the dialog.
void chooseArchiver(const Text& name) {
  const View ext = nameExtension(name);
  const Text newest = newestArchiverCommand();
  const int before = gArcFormat;
  if (!gpArcArchiver && gpArchiverFirst) {
    if (gHistToggles.nArcArchiverPos) {
      gpArcArchiver = archiverAtPosition(gHistToggles.nArcArchiverPos);
    } else {
      gpArcArchiver = gpArchiverFirst;
      if (!newest.empty()) {
        const View word = View(newest).substr(0, newest.find(u' '));
        ARCHIVERDEF* def = gpArchiverFirst;
        for (size_t n = definitionCount(); n > 0; --n, def = NextArchiverWithAdd(def)) {
          View add = def->pszAdd;
          if (!add.empty() && add[0] == u'@') add.remove_prefix(1);
          if (!def->pszAdd.empty() && add.substr(0, word.size()) == word) {
            gpArcArchiver = def;
            break;
          }
        }
      }
    }
  }
  ARCHIVERDEF* named = nullptr;
  if (gpArcArchiver && !ext.empty() && !newest.empty()) named = arcFindArchiverForCommand(newest.c_str(), Text(ext).c_str());
  if (named) {
    gpArcArchiver = named;
  } else if (gpArcArchiver && !ext.empty()) {
    ARCHIVERDEF* def = gpArcArchiver;
    ARCHIVERDEF* hit = nullptr;
    for (size_t n = definitionCount(); n > 0 && !hit; --n, def = NextArchiverWithAdd(def))
      if (hasAdd(def) && equalsNoCase(def->pszType, ext)) hit = def;
    if (hit) gpArcArchiver = hit;
    else if (equalsNoCase(gpArchiverFirst->pszType, ext)) gpArcArchiver = gpArchiverFirst;
  } else if (gpArcArchiver && ext.empty() && gHistToggles.nArcArchiverPos) {
    gpArcArchiver = archiverAtPosition(gHistToggles.nArcArchiverPos);
  }

  if (!engineWrites()) {
    gArcFormat = 0;
    return;
  }
  const bool sfx = arcFindSfxModule() != nullptr;
  int format;
  if (named) {
    format = 0;
  } else if (!ext.empty()) {
    format = arcEngineFormatOfName(name.c_str(), nullptr);
    if (format == ARC_FORMAT_SFX && !sfx) format = 0;
    gArcFormat = format;
    if (format > 0) (void)arcRestoreEngineOptions(format);
  } else if (before != -1) {
    format = before;
  } else {
    format = arcParseEngineCommand(newest.c_str(), &gArcLevel, &gfArcEncrypt, &gfArcZipCrypto, &gfArcTimeNewest);
    if (format == 0) format = gpArchiverFirst && !newest.empty() ? 0 : 1;
  }
  if (format == ARC_FORMAT_SFX && !sfx) format = ARC_FORMAT_7Z;
  if (format == 0 && !gpArchiverFirst) format = before > 0 ? before : ARC_FORMAT_ZIP;
  gArcFormat = format;
}

// Whether the choice's extension (a built-in format's, or an archiver's type word) is the name's.
bool choiceMatchesName(const Text& name) {
  const View ext = nameExtension(name);
  if (ext.empty()) return false;
  if (gArcFormat > 0) return arcEngineFormatOfName(name.c_str(), nullptr) == gArcFormat;
  return gpArcArchiver && equalsNoCase(gpArcArchiver->pszType, ext);
}

// Masks in the name's last part, expanded for the cursor entry.
Text applyNameMasks(const Text& name, LONG index) {
  const size_t start = namePartStart(name);
  const Text part = name.substr(start);
  WCHAR expanded[kMaskNameChars + 1];
  WCHAR filled[kMaskNameChars + 1];
  const LONG number = ApplyNameMask(expanded, part.c_str(), nullptr, index, nullptr);
  const WCHAR* text = expanded;
  if (number != -1 && FormatSequenceName(expanded, number, filled) == 0) text = filled;
  WCHAR out[kMaskNameChars + 1];
  ApplyMaskList(text, text, out);
  return out[0] ? name.substr(0, start) + out : name;
}

bool isNap() { return gArcFormat == 0 && arcNameFlag(gpArcArchiver, u"NAP"); }
bool pathsChoosable() {
  if (gArcFormat > 0) return true;
  return gpArcArchiver && !gpArcArchiver->pszAddPaths.empty() && !(isNap() && viewMode() == VIEW_GLOBAL);
}
int defaultPaths() {
  if (gArcFormat <= 0 && !(gpArcArchiver && !gpArcArchiver->pszAddPaths.empty())) return ARC_PATHS_NONE;
  if (viewMode() == VIEW_BRANCH) return ARC_PATHS_RELATIVE;
  if (viewMode() == VIEW_DIRECTORY) return ARC_PATHS_NONE;
  return isNap() && viewMode() == VIEW_GLOBAL ? ARC_PATHS_NONE : ARC_PATHS_FULL;
}

struct ArcDialog {
  Text name;
  WORD inputCol = 0;
  int paths = 0;
  bool background = false;
  bool carries = false;  // the name carried the extension of the choice at the dialog's start
};

void putValue(WORD row, WORD col, const char* text) { conPutText(row, col, text, gAttrHotKey); }

void draw(const ArcDialog& d) {
  uiClearRowHotSpots(gyCmd2);
  uiClearRowHotSpots(gyMsg);
  conClearBox(gyCmd2, 0, gyCmd2, gxLast, gAttrFrames);
  uiPutKeyLabel(gyCmd2, 0, 0, 1, u'a', u"Archiver:                                         ");
  uiPutKeyLabel(gyCmd2, 57, 6, 1, u'p', u"store Paths (    )");
  const bool choosable = pathsChoosable();
  if (!choosable) conSetAttrRun(gyCmd2, 63, gAttrDim, 1);
  conPutText(gyCmd2, 70, kPathsWords[choosable ? d.paths & 3 : 0], gAttrFrames);
  if (gArcFormat > 0) {
    conPutTextW(gyCmd2, 10, (Text(u"7-Zip, built in: .") + arcFormatExtension(gArcFormat)).c_str(), gAttrHotKey);
  } else if (gpArcArchiver) {
    conPutTextWN(gyCmd2, 10, gpArcArchiver->pszName.c_str(), int(std::min<size_t>(gpArcArchiver->pszName.size(), 46)),
                 gAttrHotKey);
  }
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  if (gArcFormat > 0) {
    if (gArcFormat <= ARC_FORMAT_SFX) {
      if (gArcFormat != ARC_FORMAT_ZIP) arcSetEngineOptions(gArcLevel, gfArcEncrypt, 0, gfArcTimeNewest);
      uiPutKeyLabel(gyMsg, 0, 0, 1, u'e', u"Encrypt (    )");
      putValue(gyMsg, 9, !gfArcEncrypt ? "no  " : gfArcZipCrypto ? "ZipC" : "AES ");
    }
    uiPutKeyLabel(gyMsg, 16, 0, 1, u'l', u"Level (         )");
    putValue(gyMsg, 23, arcLevelWord(gArcLevel));
    uiPutKeyLabel(gyMsg, 35, 0, 1, u't', u"Timestamp (      )");
    putValue(gyMsg, 46, gfArcTimeNewest ? "newest" : "now   ");
  } else {
    uiPutKeyLabel(gyMsg, 0, 0, 1, u'b', u"Background (   )");
    putValue(gyMsg, 12, d.background ? "yes" : "no ");
    if (!d.background) {
      uiPutKeyLabel(gyMsg, 18, 0, 1, u'd', u"Display output (   )");
      putValue(gyMsg, 34, gHistToggles.fArcDisplayOutput ? "yes" : "no ");
    }
    uiPutKeyLabel(gyMsg, 40, 0, 1, u'e', u"Encrypt (   )");
    putValue(gyMsg, 49, gfArcEncrypt ? "yes" : "no ");
  }
  uiPutKeyLabel(gyMsg, 61, 0, 3, KEY_ENTER, u"\u25C4\u2500\u2518 OK");
  uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
}

ARCHIVERDEF* firstWithAdd() { return hasAdd(gpArchiverFirst) ? gpArchiverFirst : NextArchiverWithAdd(gpArchiverFirst); }

// One step along the choices: the archivers that add, then the built-in formats, round again.
void stepChoice(bool forward) {
  const bool sfx = arcFindSfxModule() != nullptr;
  int f = gArcFormat;
  if (forward) {
    if (f <= 0) {
      ARCHIVERDEF* next = NextArchiverWithAdd(gpArcArchiver);
      if (arcArchiverPosition(next) <= arcArchiverPosition(gpArcArchiver) && engineWrites()) {
        f = ARC_FORMAT_ZIP;
      } else {
        gpArcArchiver = next;
        return;
      }
    } else if (f < ARC_FORMAT_LAST) {
      ++f;
    } else if (gpArchiverFirst) {
      gpArcArchiver = firstWithAdd();
      gArcFormat = 0;
      return;
    } else {
      f = ARC_FORMAT_ZIP;
    }
    if (f == ARC_FORMAT_SFX && !sfx) f = ARC_FORMAT_TAR;
  } else {
    if (f > ARC_FORMAT_ZIP) {
      --f;
    } else if (f == ARC_FORMAT_ZIP) {
      if (gpArchiverFirst) {
        gpArcArchiver = PrevArchiverWithAdd(firstWithAdd());
        gArcFormat = 0;
        return;
      }
      f = ARC_FORMAT_LAST;
    } else if (gpArcArchiver == firstWithAdd() && engineWrites()) {
      f = ARC_FORMAT_LAST;
    } else {
      gpArcArchiver = PrevArchiverWithAdd(gpArcArchiver);
      return;
    }
    if (f == ARC_FORMAT_SFX && !sfx) f = ARC_FORMAT_7Z;
  }
  gArcFormat = f;
}

void redrawName(ArcDialog& d) {
  Text shown = d.name;
  WCHAR fitted[kNameChars + 8];
  const int width = int(gnCols) - int(d.inputCol);
  conClearBox(gyCmd1, d.inputCol, gyCmd1, gxLast, gAttrFrames);
  FitTextMarked(fitted, shown.data(), -1, std::min<int>(width, int(kNameChars)));
  conPutTextW(gyCmd1, d.inputCol, fitted, gAttrHotKey);
}

// a and A: the next or previous choice; a name that carries the extension of the choice at the
// start keeps to choices of its kind, any other name whose extension was the last choice's gets
// the new choice's.
void cycleChoice(ArcDialog& d, bool forward) {
  const int startFormat = gArcFormat;
  ARCHIVERDEF* const startArchiver = gpArcArchiver;
  if (d.carries) {
    // Every choice is passed at most once (a head without an add command is never come back to).
    for (size_t n = definitionCount() + ARC_FORMAT_LAST; n > 0; --n) {
      stepChoice(forward);
      if (choiceMatchesName(d.name) || (gArcFormat == startFormat && (startFormat > 0 || gpArcArchiver == startArchiver)))
        break;
    }
    d.paths = defaultPaths();
  } else {
    const View ext = nameExtension(d.name);
    const WCHAR* dot = nullptr;
    bool replace = false;
    if (startFormat > 0) {
      replace = arcEngineFormatOfName(d.name.c_str(), &dot) == startFormat && dot;
    } else if (!ext.empty() && startArchiver && equalsNoCase(startArchiver->pszType, ext)) {
      replace = true;
      dot = ext.data() - 1;
    }
    stepChoice(forward);
    if (replace) {
      const size_t at = size_t(dot - d.name.data()) + 1;
      d.name = d.name.substr(0, at) + (gArcFormat > 0 ? Text(arcFormatExtension(gArcFormat)) : gpArcArchiver->pszType);
      redrawName(d);
    }
  }
  if (!pathsChoosable()) d.paths = ARC_PATHS_NONE;
}

void stepPaths(ArcDialog& d, bool forward) {
  if (!pathsChoosable()) return;
  int m = (d.paths + (forward ? 1 : 3)) % 4;
  if (!directoryOrBranch() && (m == ARC_PATHS_RELATIVE || m == ARC_PATHS_CURRENT))
    m = forward ? ARC_PATHS_FULL : ARC_PATHS_NONE;
  d.paths = m;
}

void setPaths(ArcDialog& d, int mode) {
  if (!pathsChoosable()) return;
  d.paths = (mode == ARC_PATHS_RELATIVE || mode == ARC_PATHS_CURRENT) && !directoryOrBranch() ? ARC_PATHS_FULL : mode;
}

}  // namespace

CmdResult ArchiveFiles(LONG cursor, int* row, int* col) {
  (void)row;
  (void)col;
  testEngineWrites();
  if (!gpArchiverFirst && !engineWrites()) return CmdSkipped();
  ArcDialog d;
  const Text typed = askName(cursor, &d.inputCol);
  if (typed.empty()) return CmdCancelled();
  chooseArchiver(typed);
  d.carries = !nameExtension(typed).empty() && choiceMatchesName(typed);
  d.name = applyNameMasks(typed, cursor);
  if (d.name != typed) redrawName(d);
  d.paths = defaultPaths();

  ClearArchivePassword();
  for (;;) {
    draw(d);
    const KEYCODE key = kbdGetKey(0, 0);
    const bool builtIn = gArcFormat > 0;
    switch (key) {
      case u'a': case u'A': cycleChoice(d, key == u'a'); break;
      case u'p': case u'P': stepPaths(d, key == u'p'); break;
      case u'n': case u'N': setPaths(d, ARC_PATHS_NONE); break;
      case u'r': case u'R': setPaths(d, ARC_PATHS_RELATIVE); break;
      case u'c': case u'C': setPaths(d, ARC_PATHS_CURRENT); break;
      case u'f': case u'F': setPaths(d, ARC_PATHS_FULL); break;
      case u'l': case u'L':
        if (builtIn)
          arcSetEngineOptions((gArcLevel + (key == u'l' ? 1 : ARC_LEVELS - 1)) % ARC_LEVELS, gfArcEncrypt, gfArcZipCrypto,
                              gfArcTimeNewest);
        break;
      case u't': case u'T':
        if (builtIn) arcSetEngineOptions(gArcLevel, gfArcEncrypt, gfArcZipCrypto, !gfArcTimeNewest);
        break;
      case u'b': case u'B':
        if (!builtIn) d.background = !d.background;
        break;
      case u'd': case u'D':
        if (!builtIn) histSetToggle(&HISTTOGGLES::fArcDisplayOutput, !gHistToggles.fArcDisplayOutput);
        break;
      case u'e': case u'E':
        if (gArcFormat == ARC_FORMAT_ZIP) {
          // no, AES, ZipCrypto (E backwards)
          const int state = !gfArcEncrypt ? 0 : gfArcZipCrypto ? 2 : 1;
          const int next = (state + (key == u'e' ? 1 : 2)) % 3;
          arcSetEngineOptions(gArcLevel, next != 0, next == 2, gfArcTimeNewest);
        } else if (!builtIn || gArcFormat <= ARC_FORMAT_SFX) {
          arcSetEngineOptions(gArcLevel, !gfArcEncrypt, gfArcZipCrypto, gfArcTimeNewest);
        }
        break;
      case KEY_F1: ShowHelp(HELP_TOPIC_ARCHIVE); break;
      // The window redraws after the dialog as after a run.
      case KEY_ESC: return CmdDone();
      case KEY_ENTER: {
        if (builtIn) return ArchiveWithEngineChoice(d.name.c_str(), d.paths, cursor);
        const CmdResult ran = ArchiveWithArchiver(d.name.c_str(), d.paths, d.background, cursor);
        if (ran.isDone()) histSetToggle(&HISTTOGGLES::nArcArchiverPos, arcArchiverPosition(gpArcArchiver));
        return ran;
      }
      default: break;
    }
  }
}
