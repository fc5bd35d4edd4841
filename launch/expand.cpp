// The %-parameter expander: gathering the values of both sides, then one walk over the template.
#include "launch/expand.h"

#include <cstring>

#include "core/filelist.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "fs/packdate.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "fs/remote.h"
#include "platform/codepage.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "ui/keys.h"
#include "ui/screen.h"

// Turns a command template with %-parameters into a command line. ExpandCommandText fills one
// record of values for the active side and one for the other pane, settles the directory parts,
// then makes a single left-to-right walk that writes literals and values to the output. With
// quoting off, values go out as drive paths; otherwise they are converted to host form and, unless
// bare, quoted for the shell position the scanner has reached, so text must reach the scanner in
// output order. A failure empties the output. The fixed-buffer entry point wraps the same walk,
// and the quoting helper keeps its last result in this global.
std::u16string gszLastCommandLineQuote;

namespace {

// The values of one side.
struct Side {
  // For file c.txt in X:\a\b the fields are full "X:\a\b\c.txt", folder "\a\b" without the drive,
  // base "c", ext "txt", dirName "b" and parent "\a". When the window lists directories, the entry
  // counts as the directory: a listed c gives folder "\a\b\c", dirName "c" and parent "\a\b".
  std::u16string full, folder, name, base, ext, dirName, dirBase, dirExt, parent, shortFull, shortName, treeDir, label;
  WCHAR drive = 0;
  // Not owned: it points at the list entry or directory the values came from, and null makes those
  // forms expand to nothing.
  const ENTRYHEAD* record = nullptr;  // SIZE, ATTR and the stamps
  bool listsDirs = false;
};

// NAME split at its last '.', when that '.' is not its first character.
void splitName(const std::u16string& name, std::u16string& base, std::u16string& ext) {
  // "a.tar.gz" gives "a.tar" and "gz", while ".profile" stays whole in BASE with an empty EXT.
  size_t dot = name.rfind(u'.');
  if (dot == std::u16string::npos || dot == 0) {
    base = name;
    ext.clear();
  } else {
    base = name.substr(0, dot);
    ext = name.substr(dot + 1);
  }
}

std::u16string labelOf(const DISKINFO* pdi) {
  if (!pdi) return {};
  WCHAR wide[MAX_PATH + 1];
  // The label may fill its array without a terminator, so strnlen bounds the read. A failed
  // conversion gives 0 and thus an empty label.
  int n = MultiByteToWideChar(CP_OEMCP, 0, pdi->szLabel, int(strnlen(pdi->szLabel, sizeof pdi->szLabel)), wide, 260);
  return std::u16string(wide, size_t(n > 0 ? n : 0));
}

std::u16string entryName(const ENTRYHEAD* e) {
  WCHAR name[MAX_PATH_CHARS + 1];
  GetEntryDisplayName(name, e);
  return name;
}

// Removes a last component "." ("X:\a\." names "X:\a\").
void dropFinalDot(std::u16string& path) {
  if (path.size() >= 2 && path.back() == u'.' && path[path.size() - 2] == u'\\') path.pop_back();
}

// In these two views treeDir is left empty by the callers that fill it for a list entry or for the
// other pane.
bool showsAllOrGlobal(int pane) { return gaUiPane[pane].viewMode == VIEW_SHOWALL || gaUiPane[pane].viewMode == VIEW_GLOBAL; }

// The entry E of a list and its directory D.
void gatherEntry(Side& s, const ENTRYHEAD* e, bool listsDirs, bool archiveForm, int pane) {
  // D must be non-null here; gatherOther checks the parent before it calls.
  const SUBDIRINFO* d = EntryParent(e);
  s.listsDirs = listsDirs;
  s.record = e;
  // In archive form the file sits directly in the run's temporary folder, whatever its depth in
  // the archive. The separator is added here at level 0 and by the level test further down
  // otherwise, so exactly one precedes the name. The folder and parent values still come from D.
  if (archiveForm) {
    s.full = gszRunTempDir;
    if (d->wLevel == 0) s.full += u'\\';
  } else {
    s.full = d->pszFullName;
  }
  s.drive = s.full.empty() ? 0 : s.full[0];
  std::u16string_view dirPath = d->pszFullName;
  s.folder = dirPath.size() > 2 ? std::u16string(dirPath.substr(2)) : std::u16string();
  s.name = entryName(e);
  if (pane == gUi.pane) {
    if (gView.psi && !showsAllOrGlobal(pane)) s.treeDir = gView.psi->pszFullName;
  } else if (gaPane[pane].psiShown && !showsAllOrGlobal(pane)) {
    s.treeDir = gaPane[pane].psiShown->pszFullName;
  }
  // A level 0 directory gets no added separator, because its full name is joined to the entry name
  // as it is. For listed directories the backslash is appended to folder before the cut, so
  // "\a\b\" cuts to parent "\a\b"; for files "\a\b" cuts to "\a".
  if (d->wLevel != 0) {
    s.full += u'\\';
    if (listsDirs) s.folder += u'\\';
    size_t cut = s.folder.rfind(u'\\');
    s.parent = cut == std::u16string::npos ? std::u16string() : s.folder.substr(0, cut);
    s.dirName = listsDirs ? s.name : std::u16string(d->pszName);
  } else {
    s.dirName = listsDirs ? s.name : std::u16string();
  }
  s.full += s.name;
  // Needed for a listed "." entry, whose path would otherwise end in the dot.
  dropFinalDot(s.full);
  if (listsDirs) {
    s.folder += s.name;
    dropFinalDot(s.folder);
  }
  splitName(s.name, s.base, s.ext);
  s.label = labelOf(d->pdi);
}

// No entry: the given path, else the current directory.
void gatherCurrent(Side& s, std::u16string_view given) {
  // Without a current directory the record stays empty, even when a path was given.
  if (!gView.psi) return;
  // A path the caller names is a file of its own: its name stays in BASE and EXT even in a
  // window that lists directories.
  s.listsDirs = given.empty() && gafDirEntries[gUi.pane] != 0;
  s.record = gView.psi;
  if (!given.empty()) {
    s.full = given;
    s.drive = given[0];
    s.folder = given.size() > 2 ? std::u16string(given.substr(2)) : std::u16string();
    size_t slash = given.rfind(u'\\');
    if (slash != std::u16string_view::npos && slash > 0 && slash + 1 < given.size()) {
      // For "C:\a\b.txt" the slash is at 4, so folder becomes "\a\" with its trailing backslash,
      // and name "b.txt". A path without a backslash, or ending in one, leaves name empty and
      // keeps everything after the drive in folder.
      s.folder = slash + 1 > 2 ? std::u16string(given.substr(2, slash + 1 - 2)) : std::u16string();
      s.name = given.substr(slash + 1);
      splitName(s.name, s.base, s.ext);
    }
  } else {
    s.full = gView.psi->pszFullName;
    s.drive = s.full.empty() ? 0 : s.full[0];
    s.folder = s.full.size() > 2 ? s.full.substr(2) : std::u16string();
  }
  // The directory parts come from the current directory even when the caller names a path. Setting
  // dirBase here also makes settleDirParts leave them alone.
  if (gView.psi->wLevel != 0) {
    s.dirName = gView.psi->pszName;
    splitName(s.dirName, s.dirBase, s.dirExt);
    if (gView.psi->wLevel > 1) {
      size_t cut = s.folder.rfind(u'\\');
      // "\a\b" gives "\a". Level 1 directories never get here, so their parent stays empty.
      s.parent = cut == std::u16string::npos || cut == 0 ? s.folder : s.folder.substr(0, cut);
    }
  }
  s.treeDir = gView.psi->pszFullName;
  s.label = labelOf(gView.pdi);
}

// DIRBASE and DIREXT when nothing set them yet.
void settleDirParts(Side& s) {
  // A filled dirBase means the parts were already settled, which also makes a second call
  // harmless.
  if (!s.dirBase.empty()) return;
  if (s.listsDirs) {
    // The listed entry is itself the directory, so its name parts move over: "v1.2" gives dirBase
    // "v1" and dirExt "2", and BASE and EXT become empty.
    s.dirBase = std::move(s.base);
    s.dirExt = std::move(s.ext);
    s.base.clear();
    s.ext.clear();
  } else {
    splitName(s.dirName, s.dirBase, s.dirExt);
  }
}

// SHORTNAME: the text after the last backslash b of SHORTFULL, unless it equals FOLDER from b on.
void settleShortName(Side& s) {
  size_t b = s.shortFull.rfind(u'\\');
  if (b == std::u16string::npos || b + 1 >= s.shortFull.size()) return;
  // With the current directory "C:\tools", both sides are "\tools": the short path names the
  // folder itself, not a file in it, so SHORTNAME stays empty.
  if (std::u16string_view(s.shortFull).substr(b) == s.folder) return;
  s.shortName = s.shortFull.substr(b + 1);
}

std::u16string shortPath(const std::u16string& path, DWORD capacity, bool* ok) {
  std::u16string out(capacity, u'\0');
  // The answer counts only if it is non-empty and shorter than the buffer; a length of capacity or
  // more would not have fitted. On failure the result is an empty string.
  DWORD n = qioGetShortPathNameW(path.c_str(), out.data(), capacity);
  *ok = n > 0 && n < capacity;
  out.resize(*ok ? n : 0);
  return out;
}

void gatherShortForms(Side& s) {
  if (s.full.empty()) return;
  bool ok = false;
  // The long-path prefix is added for the query and stripped from the answer, so callers see a
  // plain drive path.
  std::u16string answer = shortPath(u"\\\\?\\" + s.full, 2050, &ok);
  if (ok) {
    s.shortFull = answer.starts_with(u"\\\\?\\") ? answer.substr(4) : answer;
  } else {
    // If the whole path has no short form, only the part before the last backslash is shortened:
    // for "C:\a b\new.txt" the lookup is made on "C:\a b" and "\new.txt" is appended unchanged. If
    // that lookup fails too, the long head is used, so SHORTFULL is still filled.
    size_t b = s.full.rfind(u'\\');
    if (b == std::u16string::npos || b + 1 >= s.full.size()) return;
    std::u16string head = s.full.substr(0, b);
    std::u16string shortHead = shortPath(head, 260, &ok);
    s.shortFull = (ok ? shortHead : head) + u'\\' + s.full.substr(b + 1);
  }
  settleShortName(s);
}

// The other pane, while the screen is split.
void gatherOther(Side& s, bool wantShort) {
  // Without a split the record stays empty, and the j forms have no values to write.
  if (!gUi.split) return;
  int other = 1 - gUi.pane;
  const PANEINFO& pane = gaPane[other];
  if (pane.pCursorEntry && EntryParent(pane.pCursorEntry)) {
    gatherEntry(s, pane.pCursorEntry, gafDirEntries[other] != 0, false, other);
  } else {
    // With no entry under the other pane's cursor, its path stands in. "D:\a\b" gives dirName "b"
    // and parent "\a"; the length test keeps a bare root such as "D:\" from yielding a directory
    // name.
    s.full = pane.szPath;
    s.drive = s.full.empty() ? 0 : s.full[0];
    s.folder = s.full.size() > 2 ? s.full.substr(2) : std::u16string();
    if (s.full.size() > 3) {
      size_t cut = s.folder.rfind(u'\\');
      if (cut != std::u16string::npos) {
        s.dirName = s.folder.substr(cut + 1);
        s.parent = s.folder.substr(0, cut);
        splitName(s.dirName, s.dirBase, s.dirExt);
      }
    }
    s.record = pane.psiShown;
    if (pane.psiShown && !showsAllOrGlobal(other)) s.treeDir = pane.psiShown->pszFullName;
  }
  s.label = labelOf(pane.pdiShown);
  settleDirParts(s);
  // Unlike the active side, there is no fallback to a shortened head: a failed lookup leaves both
  // short forms empty.
  if (wantShort && !s.full.empty()) {
    bool ok = false;
    s.shortFull = shortPath(s.full, 260, &ok);
    if (ok)
      settleShortName(s);
    else
      s.shortFull.clear();
  }
}

// ---- Host forms ----

bool onRemoteDrive(WCHAR drive) {
  WCHAR up = towupper(drive);
  // The range test must come first, since the letter becomes the array index.
  return up >= u'A' && up <= u'Z' && gRemoteDrives[up - u'A'].load() != nullptr;
}

// A drive path as the host names it; a path on a remote drive, or one the host cannot name,
// keeps its drive form. A trailing backslash stays as '/'.
std::string hostPath(const std::u16string& path) {
  if (path.empty()) return {};
  if (onRemoteDrive(path[0])) return lineToHost(path);
  HostPath host;
  if (pathToHost(path.c_str(), host) != 0) return lineToHost(path);
  // Adds the '/' only if the conversion did not already leave one, so a root does not end in two.
  // The template walk looks at this last byte to decide whether a separator is still due.
  if (path.back() == u'\\' && (host.path.empty() || host.path.back() != '/')) host.path += '/';
  return host.path;
}

std::string hostName(const std::u16string& name) {
  std::string bytes;
  if (nameToHost(name, bytes)) return bytes;
  // A name that cannot be converted as a file name is converted as ordinary text instead of being
  // dropped.
  return lineToHost(name);
}

// Whether a variable holds a drive path that programs get in host form: the program's own #QT
// variables name their folders and files as drive paths.
bool holdsDrivePath(std::u16string_view name, std::u16string_view value) {
  // The shortest value accepted is a root such as "C:\". The same test decides both the conversion
  // and whether a following backslash becomes '/', so the two stay in agreement.
  return name.size() >= 3 && name[0] == u'#' && (name[1] == u'Q' || name[1] == u'q') &&
         (name[2] == u'T' || name[2] == u't') && value.size() >= 3 && value[1] == u':' && value[2] == u'\\';
}

// An environment reference at the '%' at `at`: the text it stands for (the variable's value, or
// what is copied as typed) and the template characters it takes.
struct EnvReference {
  std::u16string text;
  size_t used = 0;
  bool replaced = false;
};

EnvReference envReference(std::u16string_view t, size_t at) {
  // The copy supplies the terminating zero that the view does not guarantee; the cursor starts
  // just after the '%'.
  std::u16string templ(t.substr(at));
  std::u16string written(templ.size() + 1100, u'\0');
  const WCHAR* cursor = templ.c_str() + 1;
  WCHAR* w = written.data();
  EnvReference r;
  r.replaced = ExpandEnvReferenceAt(&cursor, &w) != 0;
  r.text.assign(written.data(), size_t(w - written.data()));
  // After a replacement the cursor stands on the closing '%', which is counted here. For "%PATH%"
  // it is 5 characters in, so used is 6 and the caller takes the name as used - 2 = 4 characters.
  r.used = size_t(cursor - templ.c_str()) + (r.replaced ? 1 : 0);
  return r;
}

// ---- The template ----

enum class Form : char { Full, Drive, Folder, Base, Ext, DirName, ShortFull, ShortName, Parent, DirBase, DirExt,
                         TreeDir, Label, Size, Attr, Written, Accessed, Created };

struct Param {
  Form form;
  bool other;     // a j form
  size_t length;  // characters of the template it takes, '%' included
};

// The parameter at templ[i] ('%'), if any.
bool parseParam(std::u16string_view t, size_t i, Param& p) {
  // Matching is case-sensitive and runs before environment references, so "%path%" is read as "%p"
  // followed by "ath%". On false, P may be partly written and must not be used.
  size_t k = i + 1;
  p.other = k < t.size() && t[k] == u'j';
  if (p.other) ++k;
  if (k >= t.size()) return false;
  switch (t[k]) {
    case u'1': p.form = Form::Full; break;
    case u'2': p.form = Form::Drive; break;
    case u'3': p.form = Form::Folder; break;
    case u'4': p.form = Form::Base; break;
    case u'5': p.form = Form::Ext; break;
    case u'6': p.form = Form::DirName; break;
    case u'7': p.form = Form::ShortFull; break;
    case u'8': p.form = Form::ShortName; break;
    case u'p': p.form = Form::Parent; break;
    case u'n': p.form = Form::DirBase; break;
    case u'e': p.form = Form::DirExt; break;
    case u'r': p.form = Form::TreeDir; break;
    case u'v': p.form = Form::Label; break;
    case u's': p.form = Form::Size; break;
    case u'a': p.form = Form::Attr; break;
    case u'd':
      p.form = Form::Written;
      // The letter after d is optional: "%d" and "%dm" both mean the written stamp. "%jdc" takes 4
      // characters, while "%dx" takes 2 and leaves the x as text.
      if (k + 1 < t.size() && (t[k + 1] == u'm' || t[k + 1] == u'a' || t[k + 1] == u'c')) {
        if (t[k + 1] == u'a') p.form = Form::Accessed;
        if (t[k + 1] == u'c') p.form = Form::Created;
        ++k;
      }
      break;
    default: return false;
  }
  p.length = k + 1 - i;
  return true;
}

// Null marks the forms that are not stored as text, the drive and the record's forms; param()
// computes those itself.
const std::u16string* textOf(const Side& s, Form f) {
  switch (f) {
    case Form::Full: return &s.full;
    case Form::Folder: return &s.folder;
    case Form::Base: return &s.base;
    case Form::Ext: return &s.ext;
    case Form::DirName: return &s.dirName;
    case Form::ShortFull: return &s.shortFull;
    case Form::ShortName: return &s.shortName;
    case Form::Parent: return &s.parent;
    case Form::DirBase: return &s.dirBase;
    case Form::DirExt: return &s.dirExt;
    case Form::TreeDir: return &s.treeDir;
    case Form::Label: return &s.label;
    default: return nullptr;
  }
}

std::u16string recordText(const Side& s, Form f) {
  const ENTRYHEAD* r = s.record;
  if (!r) return {};
  char text[64];
  switch (f) {
    case Form::Size:
      uiFormatNumber(text, LONGLONG(r->qwSize), "###,###,###,###");
      return utf8ToWide(text);
    case Form::Attr: {
      WORD a = r->wAttrib;
      // Always four characters: attributes 0x21 give "ra..".
      return {WCHAR(a & 0x01 ? u'r' : u'.'), WCHAR(a & 0x20 ? u'a' : u'.'), WCHAR(a & 0x04 ? u's' : u'.'),
              WCHAR(a & 0x02 ? u'h' : u'.')};
    }
    default: {
      const PACKEDSTAMP& st = f == Form::Accessed ? r->stAccessed : f == Form::Created ? r->stCreated : r->stWritten;
      char time[kQioTimeTextSize];
      return utf8ToWide(std::string(" ") + qioFormatDate(st.dwDate) + qioFormatTime(time, st.dwTime));
    }
  }
}

// These forms are converted as whole paths, and a backslash after them in the template becomes a
// host separator.
bool isPathForm(Form f) {
  return f == Form::Full || f == Form::Folder || f == Form::Parent || f == Form::TreeDir || f == Form::ShortFull;
}
bool isNameForm(Form f) {
  return f == Form::Base || f == Form::Ext || f == Form::DirName || f == Form::ShortName || f == Form::DirBase ||
         f == Form::DirExt;
}

// Holds views of the template and values and a reference to the scanner, so all of them must
// outlive it. Both sides must be gathered and settled before run(), which also sets the output
// pointer the other methods write through.
class Expander {
 public:
  Expander(std::u16string_view t, int multiLine, int quoting, ShellScanner& scanner,
           std::span<const TemplateValue> values)
      : t_(t), multiLine_(multiLine != 0), quoting_(quoting), scanner_(scanner), values_(values) {}
  Side self, other;
  DWORD run(std::u16string& out);

 private:
  void literal(char16_t c);
  void literal(std::u16string_view text) {
    for (char16_t c : text) literal(c);
  }
  [[nodiscard]] bool param(size_t i, const Param& p);
  [[nodiscard]] bool hostValue(std::string bytes, bool relativeName);
  [[nodiscard]] bool givenValue(const TemplateValue& v);
  [[nodiscard]] bool variableValue(std::u16string_view name, const std::u16string& value);

  std::u16string_view t_;
  bool multiLine_;
  int quoting_;
  ShellScanner& scanner_;
  std::span<const TemplateValue> values_;
  std::u16string* out_ = nullptr;
  std::string lastHost_;  // the host bytes of the last value written
};

void Expander::literal(char16_t c) {
  out_->push_back(c);
  // The scanner has to see every literal in order, because how a later value is quoted depends on
  // the quotes or here-document open at that point.
  if (quoting_ == QUOTE_SHELL) scanner_.put(c);
}

bool Expander::hostValue(std::string bytes, bool relativeName) {
  // Kept before quoting, since quoted text could end in a quote mark and hide a final '/'.
  lastHost_ = bytes;
  if (quoting_ == QUOTE_HOST_BARE) {
    *out_ += lineFromHost(bytes);
    return true;
  }
  std::string piece;
  // False means the value cannot be written at this shell position; run() then abandons the whole
  // expansion.
  if (!QuoteShellValue(bytes, scanner_, relativeName, piece)) return false;
  std::u16string wide = lineFromHost(piece);
  *out_ += wide;
  scanner_.putValue(wide);
  return true;
}

bool Expander::param(size_t i, const Param& p) {
  const Side& s = p.other ? other : self;
  std::u16string& out = *out_;
  std::u16string_view next = t_.substr(std::min(i + p.length, t_.size()));
  const std::u16string* text = textOf(s, p.form);
  std::u16string value = text ? *text : std::u16string();
  if (p.form == Form::Drive) value = s.full.empty() ? std::u16string() : std::u16string(1, s.drive);
  if (!text && p.form != Form::Drive) value = recordText(s, p.form);
  if (p.form == Form::Base && s.listsDirs) value.clear();
  // An empty extension removes the dot just written, so "%4.%5" for "Makefile" gives "Makefile"
  // and not "Makefile.".
  bool takeBackDot = (p.form == Form::Ext || p.form == Form::DirExt) && value.empty();

  if (quoting_ == QUOTE_OFF) {
    // In a root, folder is a single "\"; dropping it before a template backslash makes "%2:%3\%4"
    // give "X:\name" instead of a doubled separator.
    if (p.form == Form::Folder && value.size() < 2 && next.starts_with(u"\\")) value.clear();
    if (p.form == Form::Parent && value.empty() && !p.other && !next.starts_with(u"\\")) value = u"ROOTDIR";
    if (takeBackDot) {
      if (!out.empty() && out.back() == u'.') out.pop_back();
      return true;
    }
    out += value;
    return true;
  }

  // Host forms.
  if (takeBackDot) {
    if (!out.empty() && out.back() == u'.') out.pop_back();
    return true;
  }
  switch (p.form) {
    case Form::Drive: return true;  // a host path has no drive: "%2:" writes nothing
    case Form::Folder: {
      if (s.full.empty()) return true;
      // A host path needs the drive to be resolved, so it is put back here; an empty folder stands
      // for the root. This is why "%2:" can write nothing in the same template.
      std::u16string folder = std::u16string(1, s.drive) + u':' + (value.empty() ? u"\\" : value);
      return hostValue(hostPath(folder), false);
    }
    case Form::Parent: {
      // An empty parent means the root for the active side, but nothing for the other pane.
      if (s.full.empty() || (p.other && value.empty())) return true;
      std::u16string parent = std::u16string(1, s.drive) + u':' + (value.empty() ? u"\\" : value);
      return hostValue(hostPath(parent), false);
    }
    default: break;
  }
  if (isPathForm(p.form)) return hostValue(hostPath(value), false);
  if (isNameForm(p.form)) return hostValue(hostName(value), true);
  return hostValue(lineToHost(value), false);
}

bool Expander::givenValue(const TemplateValue& v) {
  lastHost_.clear();
  if (quoting_ == QUOTE_OFF) {
    *out_ += v.value;
    return true;
  }
  return hostValue(v.path ? hostPath(v.value) : lineToHost(v.value), false);
}

bool Expander::variableValue(std::u16string_view name, const std::u16string& value) {
  lastHost_.clear();
  return hostValue(VariableHostValue(name, value), false);
}

DWORD Expander::run(std::u16string& out) {
  out_ = &out;
  bool host = quoting_ != QUOTE_OFF;
  bool afterPath = false;
  size_t i = 0;
  size_t nextValue = 0;
  while (i < t_.size()) {
    char16_t c = t_[i];
    bool wasAfterPath = afterPath;
    afterPath = false;
    while (nextValue < values_.size() && values_[nextValue].at < i) ++nextValue;  // taken by a %-reference
    // VALUES must be sorted by position, as they are consumed with one forward index. A value wins
    // over anything the template holds at that place, and its length in template characters is
    // skipped. A zero length cannot loop, because the index has already moved on.
    if (nextValue < values_.size() && values_[nextValue].at == i) {
      const TemplateValue& v = values_[nextValue++];
      if (!givenValue(v)) return ERROR_FILENAME_EXCED_RANGE;
      i += v.length;
      afterPath = host && v.path;
      continue;
    }
    // The flag lasts for one step only, so just a backslash directly after the path is converted.
    // In "%3\%4" the folder "/d/a" gets a '/', while "/" gets none.
    if (c == u'\\' && wasAfterPath) {
      // A path value followed by '\' in a host line: the separator is '/' (none after a root).
      if (lastHost_.empty() || lastHost_.back() != '/') literal(u'/');
      ++i;
      continue;
    }
    if (c == u'%') {
      if (i + 1 >= t_.size()) {
        literal(u'%');
        break;
      }
      char16_t n = t_[i + 1];
      if (n == u'+') {
        literal(u"%+");
        i += 2;
        continue;
      }
      // "%!" protects an exclamation mark: "%!!" writes "!!" without it being taken as a line
      // break.
      if (n == u'%' || n == u'!') {
        literal(n);
        i += 2;
        continue;
      }
      Param p;
      if (parseParam(t_, i, p)) {
        // Cleared so that a form that writes nothing does not leave the previous value's last byte
        // to be tested for '/'.
        lastHost_.clear();
        if (!param(i, p)) return ERROR_FILENAME_EXCED_RANGE;
        i += p.length;
        // The colon of "%2:" belongs to the drive, so it goes too when the drive writes nothing.
        if (host && p.form == Form::Drive && i < t_.size() && t_[i] == u':') ++i;
        afterPath = host && isPathForm(p.form);
        continue;
      }
      // Read once, so that both screen tests below see the same state.
      ScreenState screen = gScreenState.load();
      if (screen == SCREEN_EXECUTE && host) {
        // A line typed on the eXecute screen: a reference to a variable that is set stands for
        // its value, written as one literal piece like a %-value, so that the value is never
        // read as shell syntax; the values of %-parameters are never searched for references.
        EnvReference r = envReference(t_, i);
        if (r.replaced) {
          if (!variableValue(t_.substr(i + 1, r.used - 2), r.text)) return ERROR_FILENAME_EXCED_RANGE;
          afterPath = holdsDrivePath(t_.substr(i + 1, r.used - 2), r.text);
          i += r.used;
          continue;
        }
      }
      // The '%' and the next character are copied as typed. On the eXecute screen with host forms,
      // this is reached only for references that were not replaced.
      if (screen == SCREEN_EXECUTE || screen == SCREEN_APP_MENU) {
        literal(u'%');
        literal(n);
        i += 2;
        continue;
      }
      EnvReference r = envReference(t_, i);
      // On other screens the variable's text goes out as literals, so the scanner reads it as
      // shell syntax, unlike the quoted value above.
      literal(r.text);
      i += r.used;
      continue;
    }
    if (c == u'!' && i + 1 < t_.size() && t_[i + 1] == u'!') {
      i += 2;
      // One space after the mark is dropped, so "a!! b" becomes "a", a line break and "b" without
      // an indent.
      if (multiLine_) {
        literal(u'\n');
        if (i < t_.size() && t_[i] == u' ') ++i;
      } else {
        literal(u"!!");
      }
      continue;
    }
    literal(c);
    ++i;
  }
  if (quoting_ == QUOTE_SHELL) {
    // The end of the text is reported before the check, so that a last line without a line break
    // is judged too. A value that closed a here-document makes the expansion fail.
    scanner_.endLine();
    if (scanner_.valueEndedHereDoc()) return ERROR_FILENAME_EXCED_RANGE;
  }
  return 0;
}

}  // namespace

DWORD ExpandCommandText(DWORD index, std::u16string_view given, std::u16string_view templ, int multiLine,
                        int quoting, std::u16string& out, ShellScanner* script, std::span<const TemplateValue> values) {
  out.clear();
  ShellScanner local;
  // A scanner passed in carries its quoting state from one call to the next, so a script can be
  // expanded piece by piece; otherwise each call starts afresh.
  Expander e(templ, multiLine, quoting, script ? *script : local, values);
  if (index != EXPAND_NO_ENTRY) {
    // An index outside the list, or an empty slot, is no error: the active side stays empty and
    // the expansion goes on.
    if (gView.list && LONG(index) >= 0 && LONG(index) < gView.count && gView.list->apEntries[index])
      gatherEntry(e.self, gView.list->apEntries[index], gafDirEntries[gUi.pane] != 0, InArchiveWindow(), gUi.pane);
  } else {
    gatherCurrent(e.self, given);
  }
  settleDirParts(e.self);
  // Short names need path lookups, so they are made only when the template mentions them. This
  // follows the gathering because it works from full and folder.
  if (templ.find(u"%7") != std::u16string_view::npos || templ.find(u"%8") != std::u16string_view::npos)
    gatherShortForms(e.self);
  bool otherShort = templ.find(u"%j7") != std::u16string_view::npos || templ.find(u"%j8") != std::u16string_view::npos;
  gatherOther(e.other, otherShort);
  DWORD rc = e.run(out);
  // No partial line is returned, but a scanner passed in keeps the state it had reached.
  if (rc) out.clear();
  return rc;
}

DWORD ExpandCommandParameters(DWORD index, WCHAR* buffer, size_t capacity, const WCHAR* templ, int multiLine,
                              int quoting, ShellScanner* script) {
  // The buffer is also an input: with EXPAND_NO_ENTRY it must hold a zero-terminated path, or an
  // empty string for the current directory. It is copied before anything is written back.
  std::u16string given = index == EXPAND_NO_ENTRY ? std::u16string(buffer) : std::u16string();
  std::u16string out;
  DWORD rc = ExpandCommandText(index, given, templ, multiLine, quoting, out, script);
  // The terminator needs one unit more: 10 characters do not fit a capacity of 10. The buffer then
  // becomes an empty string rather than a truncated command.
  if (rc == 0 && out.size() + 1 > capacity) rc = ERROR_FILENAME_EXCED_RANGE;
  if (rc) {
    if (capacity) buffer[0] = 0;
    return rc;
  }
  std::memcpy(buffer, out.c_str(), (out.size() + 1) * sizeof(WCHAR));
  return 0;
}

std::string VariableHostValue(std::u16string_view name, const std::u16string& value) {
  return holdsDrivePath(name, value) ? hostPath(value) : lineToHost(value);
}

std::u16string CommandLineQuote(const WCHAR* path) {
  std::string piece;
  // A fresh scanner stands outside any quotes, so the result suits an unquoted place on a command
  // line.
  ShellScanner outside;
  (void)QuoteShellValue(hostPath(path), outside, false, piece);  // outside quotes every value fits
  gszLastCommandLineQuote = lineFromHost(piece);
  return gszLastCommandLineQuote;
}
