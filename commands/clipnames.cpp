// Copying names to the clipboard: the prompt, the texts of the current entry or directory, and
// the list of the tagged entries.
#include "commands/clipnames.h"

#include <cstring>
#include <vector>

#include "core/filelist.h"
#include "core/neighbours.h"
#include "fs/packdate.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "platform/charcase.h"
#include "platform/codepage.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "ui/busy.h"
#include "ui/clipboard.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/screen.h"

// Builds clipboard text from an entry, the current directory or the tagged entries, under options
// that every step reads from this one shared record. CopyNamesToClipboard loops over keys: an
// option key changes the record and redraws the prompt, while a copy key builds the text through
// ClipNameText or copyTagged and passes it to putOnClipboard. A path has its links resolved first,
// then takes its network name, its short form and its host form, with case and slashes last. The
// file list is built separately from the drive path, so those later steps do not reach it.
CLIPOPTIONS gClipOptions;

namespace {

constexpr int kPathTooLong = 161;

// A null entry stands for the tree's current directory. A directory carries its volume itself, a
// file reaches it through its parent; the result can be null, so callers test it.
const DISKINFO* volumeOf(const ENTRYHEAD* entry) {
  if (!entry) return gView.psi ? gView.psi->pdi : nullptr;
  if (entry->isDirectory()) return static_cast<const SUBDIRINFO*>(entry)->pdi;
  const SUBDIRINFO* dir = EntryParent(entry);
  return dir ? dir->pdi : nullptr;
}

// A network drive's name in place of "X:\" (UNC option), when the volume has one.
std::u16string withUncName(const std::u16string& path, const DISKINFO* pdi) {
  // The length test protects the substr(3) below, which drops the three characters of "X:\". With
  // the name "\\srv\share", "X:\a\b.txt" becomes "\\srv\share\a\b.txt".
  if (!gClipOptions.fUnc || !pdi || !pdi->szRemoteName[0] || path.size() < 3) return path;
  std::u16string name = pdi->szRemoteName;
  if (name.back() != u'\\') name += u'\\';
  return name + path.substr(3);
}

std::u16string shortened(const std::u16string& path) {
  if (!gClipOptions.fShortNames || InArchiveWindow()) return path;
  WCHAR out[PATH_BUFFER_CHARS];
  // A result of 0, or of 1025 and more, keeps the long path, so a name that cannot be shortened is
  // still copied.
  DWORD n = qioGetShortPathNameW(path.c_str(), out, PATH_BUFFER_CHARS);
  return n > 0 && n < 1025 ? std::u16string(out, n) : path;
}

std::u16string resolved(std::u16string path) {
  if (!gClipOptions.fResultant) return path;
  WCHAR buffer[PATH_BUFFER_CHARS];
  // wcsncpy writes no terminator when the source fills the count, hence the explicit zero on the
  // next line. A longer path is cut at QDR_MAX_PATH characters.
  wcsncpy(buffer, path.c_str(), QDR_MAX_PATH);
  buffer[QDR_MAX_PATH] = 0;
  return qioGetReparseTarget(buffer, PATH_BUFFER_CHARS);
}

// Text that leaves for the other programs of this system: a drive path goes as the host path it
// names (a folder keeps its trailing separator), a name as the host name it stands for; a network
// name, or a path no drive maps, goes as it is. The program's own screens keep the drive form.
std::u16string hostForm(const std::u16string& text) {
  // Paths are recognised by their backslashes, so this must run before finish() can turn them into
  // forward slashes. A network name fails this test and, since it contains a backslash, the name
  // branch below as well.
  if (text.size() >= 3 && text[1] == u':' && text[2] == u'\\') {
    HostPath host;
    if (pathToHost(text.c_str(), host) != 0) return text;
    if (text.back() == u'\\' && host.path.back() != '/') host.path += '/';
    return utf8ToWide(host.path);
  }
  std::string bytes;
  if (text.find(u'\\') == std::u16string::npos && nameToHost(text, bytes)) return utf8ToWide(bytes);
  return text;
}

// The case option (locale-aware) and forward slashes, from character `from` on.
void finish(std::u16string& text, size_t from) {
  // An index at or past the end would leave nothing to change, so an empty text stops here.
  if (text.size() <= from) return;
  WCHAR* p = text.data() + from;
  if (gClipOptions.bCase == 1) CharUpperW(p);
  if (gClipOptions.bCase == 2) CharLowerW(p);
  if (gClipOptions.fSlashes)
    for (size_t i = from; i < text.size(); ++i)
      if (text[i] == u'\\') text[i] = u'/';
}

std::u16string lastComponent(const std::u16string& path) {
  // Both separators count. A path that ends in one, such as "C:\", gives an empty name.
  size_t slash = path.find_last_of(u"\\/");
  return slash == std::u16string::npos ? path : path.substr(slash + 1);
}

std::u16string dateTimeText(const ENTRYHEAD* e) {
  char clock[kQioTimeTextSize];
  qioFormatTime(clock, e->stWritten.dwTime);
  std::string text = std::string(qioFormatDate(e->stWritten.dwDate)) + clock;
  return std::u16string(text.begin(), text.end());
}

std::u16string infoText(const std::u16string& name, const ENTRYHEAD* e, bool withDate) {
  char number[40];
  uiFormatNumber(number, LONGLONG(e->qwSize), "###,###,###,###");
  DWORD a = e->wAttrib;
  // Each attribute has a fixed place, with a dot when it is off: a read-only hidden file shows
  // "r..h".
  char letters[5] = {a & FILE_ATTRIBUTE_READONLY ? 'r' : '.', a & FILE_ATTRIBUTE_ARCHIVE ? 'a' : '.',
                     a & FILE_ATTRIBUTE_SYSTEM ? 's' : '.', a & FILE_ATTRIBUTE_HIDDEN ? 'h' : '.', 0};
  std::string tail = std::string(" ") + number + " " + letters;
  std::u16string text = name + std::u16string(tail.begin(), tail.end());
  if (withDate) text += u" " + dateTimeText(e);
  return text;
}

bool putOnClipboard(const std::u16string& text, const std::u16string& fileList) {
  // Form 1 drops the text and form 0 drops the list. Form 1 with an empty list leaves nothing to
  // offer, and the clipboard is not touched; form 2 with an empty list still offers the text.
  bool withText = gClipOptions.bForm != 1;
  bool withList = gClipOptions.bForm != 0 && !fileList.empty();
  if (!withText && !withList) return false;
  return ClipboardText(1, withText ? text.c_str() : nullptr, int(text.size()) + 1, 0, nullptr,
                       withList ? fileList.c_str() : nullptr) >= 0;
}

void copyTagged() {
  if (!gView.list) return;
  SetBusy(1);
  // Lines end as this system's programs expect them.
  static const char16_t* const kDelimiters[] = {u"\n", u" ", u",", u";", u"\t"};
  std::u16string delimiter = kDelimiters[gClipOptions.bDelimiter % 5];
  std::u16string text, list;
  for (LONG i = 0; i < gView.count; ++i) {
    const ENTRYHEAD* e = gView.list->apEntries[i];
    // Only entries both tagged and matching in the current pane are copied, so a tagged entry
    // without the match flag is left out.
    if (!e || !IsTagged(e, gUi.pane) || !(e->abPaneFlags[gUi.pane] & PF_MATCH)) continue;
    const WCHAR* full = GetEntryPathStatic(nullptr, e);
    // An entry whose path cannot be built is reported and skipped; the others are still copied.
    if (!full) {
      (void)ReportError(0, kPathTooLong, nullptr);
      continue;
    }
    std::u16string path = resolved(full);
    std::u16string shown = path;
    const DISKINFO* pdi = volumeOf(e);
    if (!gClipOptions.fNoPaths) shown = withUncName(shown, pdi);
    // On a type 4 drive with a remote name the long form stays, whether or not the UNC option is
    // on.
    if (!(pdi && pdi->bDriveType == 4 && pdi->szRemoteName[0])) shown = shortened(shown);
    // The name is cut out after shortening, which needs the full path to work on. Every item is
    // quoted and followed by the delimiter, the last one included.
    text += u"\"" + hostForm(gClipOptions.fNoPaths ? lastComponent(shown) : shown) + u"\"" + delimiter;
    // Each path ends in its own NUL and the whole list in one more: "C:\a", NUL, "C:\b", NUL, NUL.
    list += path;
    list += u'\0';
  }
  // Nothing tagged and matching: the clipboard stays as it was.
  if (!list.empty()) {
    // Starts after the opening quote. The text cannot be empty here, because it grows together
    // with the list.
    finish(text, 1);
    list += u'\0';
    (void)putOnClipboard(text, list);
  }
  SetBusy(0);
}

// The option values inside the prompt's brackets.
void drawValues(bool taggedOffered) {
  // The values in each table are padded to one width, so a shorter one fully overwrites the longer
  // one drawn before it.
  static const char* const kCase[] = {"retain", "upper ", "lower "};
  static const char* const kForm[] = {"text  ", "object", "both  "};
  static const char* const kDelimiter[] = {"CR/LF", "space", "comma", "semi ", "Tab  "};
  conPutText(gyCmd2, 10, kCase[gClipOptions.bCase % 3], gAttrFrames);
  conPutText(gyCmd2, 38, gClipOptions.fShortNames ? "short" : "long ", gAttrFrames);
  conPutText(gyCmd2, 63, gClipOptions.fResultant ? "yes" : "no ", gAttrFrames);
  conPutText(gyCmd2, COL_TOGGLE_VALUE, gClipOptions.fUnc ? "yes" : "no ", gAttrFrames);
  // The six characters from column 85 end at column 90, so the value needs a screen of at least 91
  // columns.
  if (gnCols > 90) conPutText(gyCmd2, 85, kForm[gClipOptions.bForm % 3], gAttrFrames);
  if (taggedOffered) {
    conPutText(gyMsg, 28, kDelimiter[gClipOptions.bDelimiter % 5], gAttrFrames);
    conPutText(gyMsg, 52, gClipOptions.fNoPaths ? "no  " : "with", gAttrFrames);
  }
}

}  // namespace

int ClipboardTextOem(int op, const char* oemText, int len) {
  if (len <= 0 || !oemText) return ClipboardText(op, nullptr, 0, 1, nullptr);
  // One UTF-16 unit per OEM byte is enough room, so the converted text is cut to the count
  // returned. A failed conversion leaves an empty text, which is sent as a lone terminator.
  std::u16string text(size_t(len), u'\0');
  int n = MultiByteToWideChar(CP_OEMCP, 0, oemText, len, text.data(), len);
  text.resize(size_t(n > 0 ? n : 0));
  // The terminator is added only if the caller's length did not include it: "abc" with length 3
  // and with length 4 both send four characters.
  if (text.empty() || text.back() != u'\0') text += u'\0';
  return ClipboardText(op, text.c_str(), int(text.size()), 1, nullptr);
}

bool ClipNameText(const ENTRYHEAD* entry, char key, std::u16string& text) {
  std::u16string path;
  if (entry) {
    WCHAR buffer[PATH_BUFFER_CHARS];
    if (!GetEntryPath(buffer, entry)) {
      (void)ReportError(0, kPathTooLong, nullptr);
      return false;
    }
    path = buffer;
  } else {
    // With no current directory there is nothing to name; false is returned without a message.
    if (!gView.psi) return false;
    path = gView.psi->pszFullName;
  }
  path = resolved(path);
  const DISKINFO* pdi = volumeOf(entry);
  // The root is its own parent. Its path already ends in a backslash, so F adds none and P returns
  // the root itself.
  bool isRoot = !entry && gView.psi && gView.psi->psiParent == gView.psi;
  switch (key) {
    case 'F':
      text = shortened(withUncName(path, pdi));
      if (!entry && !isRoot) text += u'\\';
      break;
    case 'P':
      if (isRoot) {
        text = path;
      } else {
        size_t slash = path.rfind(u'\\');
        // The cut keeps the backslash, so "C:\a.txt" gives "C:\" and not the bare "C:".
        text = shortened(withUncName(path.substr(0, slash + 1), pdi));
        if (text.empty() || text.back() != u'\\') text += u'\\';
      }
      break;
    default: {
      std::u16string name = lastComponent(shortened(path));
      const ENTRYHEAD* e = entry ? entry : gView.psi;
      bool withDate = !(InArchiveWindow() && !entry);
      // The last dot divides the name: "a.tar.gz" gives "a.tar" for B and "gz" for E. Without a
      // dot, B is the whole name and E is empty.
      size_t dot = name.rfind(u'.');
      if (key == 'N') text = name;
      else if (key == 'B') text = dot == std::u16string::npos ? name : name.substr(0, dot);
      else if (key == 'E') text = dot == std::u16string::npos ? u"" : name.substr(dot + 1);
      else if (key == 'M') text = withDate ? dateTimeText(e) : u"";
      else text = infoText(hostForm(name), e, withDate);
      if (key == 'N' || key == 'B' || key == 'E') text = hostForm(text);
      break;
    }
  }
  if (key == 'F' || key == 'P') text = hostForm(text);
  finish(text, 0);
  return true;
}

KEYCODE CopyNamesToClipboard(LONG index) {
  // An index outside the list, or no list at all, falls back to the current directory.
  const ENTRYHEAD* entry = index >= 0 && gView.list && index < gView.count ? gView.list->apEntries[index] : nullptr;
  // The change is made in the shared options, so short names stay off after the archive window is
  // left.
  if (InArchiveWindow()) gClipOptions.fShortNames = 0;
  bool taggedOffered = entry && gView.list && gView.list->anTagEntries[gUi.pane] > 0;
  for (;;) {
    uiDrawClipboardPrompt(entry ? int(index) : -1, entry ? 0 : 2);
    drawValues(taggedOffered);
    KEYCODE key = kbdGetKey(0, 1);
    switch (key) {
      case KEY_ESC: return 0;
      case KEY_F1: ShowHelp(entry ? HELP_TOPIC_CLIP_ENTRY : HELP_TOPIC_CLIP_NAMES); continue;
      case KEY_F2: gClipOptions.bForm = BYTE((gClipOptions.bForm + 1) % 3); continue;
      case KEY_F12: gClipOptions = CLIPOPTIONS{}; continue;
      case '-': gClipOptions.fShortNames ^= 1; continue;
      case 'L': gClipOptions.fShortNames = 0; continue;
      case 'S':
        if (!InArchiveWindow()) gClipOptions.fShortNames = 1;
        continue;
      case '/': case '\\': gClipOptions.fSlashes ^= 1; continue;
      case 'C': gClipOptions.bCase = BYTE((gClipOptions.bCase + 1) % 3); continue;
      case 'R': gClipOptions.fResultant ^= 1; continue;
      case 'U': gClipOptions.fUnc ^= 1; continue;
      default: break;
    }
    if (taggedOffered) {
      // The position of a key here is the value stored in bDelimiter, so the order must match the
      // delimiter tables in copyTagged and drawValues.
      static const KEYCODE kDelimiterKeys[] = {KEY_ENTER, ' ', ',', ';', KEY_TAB};
      bool delimiter = false;
      for (BYTE d = 0; d < 5; ++d)
        if (key == kDelimiterKeys[d]) {
          gClipOptions.bDelimiter = d;
          delimiter = true;
        }
      if (delimiter) continue;
      if (key == 'D') {
        gClipOptions.bDelimiter = BYTE((gClipOptions.bDelimiter + 1) % 5);
        continue;
      }
      if (key == 'O' || key == 'W') {
        gClipOptions.fNoPaths = key == 'O';
        continue;
      }
      if (key == 'T') {
        copyTagged();
        return key;
      }
    }
    // The range test comes first so that special keys are not narrowed to a letter by the cast to
    // char below.
    if (key < 0x80 && std::strchr("NBEFPMI", int(key))) {
      std::u16string text;
      if (!ClipNameText(entry, char(key), text)) return key;
      std::u16string list;
      // The other keys copy only part of a name or its details, so their list stays empty and the
      // object form puts nothing on the clipboard for them.
      if (key == 'F' || key == 'P') {
        std::u16string path = text;
        // The list names the file system object itself: without the trailing backslash, in
        // backslash form, and without the network name.
        WCHAR buffer[PATH_BUFFER_CHARS];
        // The path is fetched again because the text may already carry the network name, short
        // form, changed case or host form.
        if (entry && key == 'F' && GetEntryPath(buffer, entry)) path = resolved(buffer);
        else if (!entry && key == 'F' && gView.psi) path = resolved(gView.psi->pszFullName);
        else if (key == 'P') {
          std::u16string full = entry && GetEntryPath(buffer, entry) ? buffer : gView.psi ? gView.psi->pszFullName : u"";
          size_t slash = full.rfind(u'\\');
          // The drive root keeps its backslash: "C:\a.txt" has its last one at index 2 and gives
          // "C:\", while "C:\a\b.txt" has it at 4 and gives "C:\a".
          path = slash == std::u16string::npos ? full : full.substr(0, slash < 3 ? 3 : slash);
          if (!entry && gView.psi && gView.psi->psiParent == gView.psi) path = full;
        }
        list = path + u'\0' + u'\0';
      }
      (void)putOnClipboard(text, list);
      return key;
    }
    // A key that nothing above accepted, such as T or a delimiter while no tagged copy is offered,
    // ends here and the prompt waits again.
    if (gConsoleOptions.fBeep) uiBeep();
  }
}
