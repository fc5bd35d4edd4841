// The ARCHIVE command's external road: the archiver's command line from its definition, edited by
// the user, the names of the files in a list file or on the command line, and the run.
//
// The edited line is split into words by sh rules (never read by a shell); the password replaces
// the "%s" inside its word after the split, so blanks and quotes in it stay in it. The archive's
// path, each name and the list file are words of their own, in host form.
#include <cstring>

#include <string>
#include <vector>

#include "archive/arcchoice.h"
#include "archive/arcwindow.h"
#include "archive/password.h"
#include "commands/arcaskpass.h"
#include "commands/archiveops.h"
#include "commands/archiverun.h"
#include "core/filelist.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "launch/expand.h"
#include "launch/shellwords.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/pathmap.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"

namespace {

using Text = std::u16string;
constexpr size_t kCommandChars = 1024;
constexpr size_t kNamesLimit = 510;
constexpr WORD kCommandHelpTopic = 72;

bool containsNoCase(const Text& text, std::u16string_view part) {
  for (size_t i = 0; i + part.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < part.size() && towupper(text[i + k]) == towupper(part[k])) ++k;
    if (k == part.size()) return true;
  }
  return false;
}

void trimRight(Text& text) {
  while (!text.empty() && text.back() == u' ') text.pop_back();
}

// One value as a literal sh word.
std::string quotedWord(const std::string& value) {
  std::string piece;
  ShellScanner fresh;
  if (!QuoteShellValue(value, fresh, false, piece)) piece = value;
  return piece;
}

// A host path relative to `base` (a host folder) when it lies below it, else the whole path.
std::string relativeTo(const std::string& path, const std::string& base) {
  if (base == "/") return path.size() > 1 ? path.substr(1) : path;
  if (path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/')
    return path.substr(base.size() + 1);
  return path;
}

}  // namespace

bool ArchiveSourceEntry(LONG i, LONG index, Text& dir, Text& name) {
  const ENTRYHEAD* e = gpFileList->apEntries[i];
  if (gfTaggedOperation ? !IsTagged(e, gwPane) : i != index) return false;
  if (!e->psiParent || !e->psiParent->pszFullName) return false;
  // The name whole: a last blank or '.' belongs to a Linux name, and cutting it would name
  // another file, or none.
  WCHAR shown[MAX_NAME_CHARS + 1];
  GetEntryDisplayName(shown, e);
  name = shown;
  dir = e->psiParent->pszFullName;
  return true;
}

std::string ArchiveListFileLine(const Text& line, int encoding) {
  if (encoding == 'W') {
    std::string out;
    for (char16_t c : line) out += char(c & 0xFF), out += char(c >> 8);
    out += '\n', out += '\0';
    return out;
  }
  if (encoding == 'U') return wideToUtf8(line) + "\n";
  const UINT page = encoding == 'A' ? CP_ACP : CP_OEMCP;
  const int bytes = WideCharToMultiByte(page, 0, line.c_str(), int(line.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(bytes > 0 ? bytes : 0), '\0');
  if (bytes > 0) WideCharToMultiByte(page, 0, line.c_str(), int(line.size()), out.data(), bytes, nullptr, nullptr);
  if (out.size() > 1024) out.resize(1024);
  return out + "\n";
}

namespace {

// The password, wiped whichever way the command ends, and the words that carry it.
struct SecretWords {
  std::vector<std::string> words;
  ~SecretWords() {
    for (std::string& w : words) explicit_bzero(w.data(), w.size());
  }
};

}  // namespace

int ArchiveListFileEncoding(const ARCHIVERDEF* def) {
  if (arcNameFlag(def, u"W")) return 'W';
  if (arcNameFlag(def, u"U")) return 'U';
  return def->pszType == u"ZIP" ? 'A' : 'O';
}

int ArchiveWithArchiver(const WCHAR* name, int pathsMode, int fBackground, LONG index) {
  ARCHIVERDEF* def = gpArcArchiver;
  if (!def || !psiCurrent || !name || !*name) return 0;
  const Text typed = name;
  Text work = psiCurrent->pszFullName;
  if (work.empty() || work.back() != u'\\') work += u'\\';
  if (work.size() >= std::size(gszArcWorkDir)) return 0;
  wcscpy(gszArcWorkDir, work.c_str());

  // The archive's folder and name.
  Text folder = work, file = typed;
  if (typed[0] == u'\\' || (typed.size() > 1 && typed[1] == u':')) {
    const size_t slash = typed.rfind(u'\\');
    const size_t cut = slash != Text::npos ? slash + 1 : 2;
    folder = typed.substr(0, cut);
    file = typed.substr(cut);
  }
  if (sameNoCase(def->pszName.substr(0, 13), u"PowerArchiver")) gfArcDisplayOutput = 1;
  if (arcNameFlag(def, u"EXT") && file.find(u'.') == Text::npos) file += u"." + def->pszType;
  const Text archive = folder + file;
  if (containsNoCase(def->pszName, u"CabArc") && qioGetAttributes(archive.c_str()) != INVALID_FILE_ATTRIBUTES) {
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyMsg, 0, "Warning: Replace existing archive?", gAttrFrames);
    if (AskYesNoAll(gyMsg, 0) != u'Y') return 0;
  }
  HostPath archiveHost;
  if (pathToHost(archive.c_str(), archiveHost) != 0) return 0;

  // The command and its list file.
  Text command = !def->pszAddPaths.empty() && pathsMode != ARC_PATHS_NONE ? def->pszAddPaths : def->pszAdd;
  if (command.empty()) return 0;
  Text listFile;  // drive form, without its prefix character
  char16_t listPrefix = 0;
  const size_t list = command.find(u"list");
  if (list != Text::npos && list > 0) {
    listPrefix = command[list - 1];
    listFile = Text(gszRunTempDir) + u"\\" + command.substr(list) + u".$$$";
    qioDeleteFileW(listFile.c_str());
    command.resize(list - 1);
  }
  trimRight(command);
  if (gfArcEncrypt) {
    gpArchiverCurrent = def;
    ArchiverPasswordSwitch(command);
    command += u"%s";
  }
  command += u" " + lineFromHost(quotedWord(archiveHost.path)) + u" ";
  if (command.size() >= kCommandChars) return 0;

  WCHAR line[kCommandChars + 1];
  const size_t fill = kCommandChars - 20 - (listFile.empty() ? 0 : listFile.size() + 1);
  wcscpy(line, command.c_str());
  for (size_t i = command.size(); i < fill; ++i) line[i] = u' ';
  line[std::max(fill, command.size())] = 0;
  conClearBox(gyCmd2, 0, gyMsg, gxLast, gAttrFrames);
  uiClearRowHotSpots(gyMsg);
  uiShowHistoryHints();
  conPutText(gyCmd2, 0, "Command: ", gAttrFrames);
  if (EditInputLine(gyCmd2, 9, line, 'x', HIST_ARCCMD, 2, 0, 1, 0, kCommandHelpTopic) != KEY_ENTER) return 0;
  Text edited = line;
  trimRight(edited);

  // A pseudo-command hands the run to the engine.
  int level = gArcLevel;
  BYTE encrypt = gfArcEncrypt, zipCrypto = gfArcZipCrypto, newest = gfArcTimeNewest;
  if (gfEngineWrites7z == 1) {
    if (const int format = arcParseEngineCommand(edited.c_str(), &level, &encrypt, &zipCrypto, &newest)) {
      gArcFormat = format == ARC_FORMAT_SFX && !arcFindSfxModule() ? ARC_FORMAT_7Z : format;
      gArcLevel = level, gfArcEncrypt = encrypt, gfArcZipCrypto = zipCrypto, gfArcTimeNewest = newest;
      Text restored = typed;
      const size_t dot = restored.rfind(u'.');
      const size_t slash = restored.rfind(u'\\');
      if (dot != Text::npos && (slash == Text::npos || dot > slash) && sameNoCase(restored.substr(dot + 1), def->pszType))
        restored = restored.substr(0, dot + 1) + arcFormatExtension(gArcFormat);
      return ArchiveWithEngineChoice(restored.c_str(), pathsMode, index);
    }
  }

  SecretWords split;
  if (SplitCommandWords(lineToHost(edited), split.words) != 0 || split.words.size() < 2) {
    ShowErrorText(0, "Cannot parse Archiver command");
    return 0;
  }
  // The password goes into the word that holds "%s".
  if (gfArcEncrypt) {
    size_t at = 0;
    while (at < split.words.size() && split.words[at].find("%s") == std::string::npos) ++at;
    if (at < split.words.size()) {
      ArcPasswordFields password;
      if (!AskArcPasswordTwice(password)) return 0;
      std::string secret = lineToHost(password.confirm);
      std::string& word = split.words[at];
      word.replace(word.find("%s"), 2, secret);
      explicit_bzero(secret.data(), secret.size());
    }
  }

  // The folder the archiver runs in and the cut of the stored paths.
  HostPath workHost;
  if (pathToHost(gszArcWorkDir, workHost) != 0) return 0;
  std::string base = workHost.path;
  bool cut = pathsMode == ARC_PATHS_RELATIVE || pathsMode == ARC_PATHS_CURRENT;
  if (pathsMode == ARC_PATHS_CURRENT && !workHost.isRoot()) {
    base = base.substr(0, base.rfind('/'));
    if (base.empty()) base = "/";
    Text parent = Text(gszArcWorkDir);
    parent.pop_back();
    parent.resize(parent.rfind(u'\\') + 1);
    wcscpy(gszArcWorkDir, parent.c_str());
  }
  const bool nap = arcNameFlag(def, u"NAP") && pathsMode == ARC_PATHS_FULL;
  if (nap) {
    base = workHost.path.substr(0, std::max<size_t>(workHost.rootLen, 1));
    cut = true;
    gszArcWorkDir[3] = 0;
  }
  HostPath runHost;
  if (pathToHost(gszArcWorkDir, runHost) != 0) return 0;

  // The archive is the last word; without the type's (or "EXE") extension it gets the type's.
  const std::string& last = split.words.back();
  Text newArchive = hostToDrivePath(!last.empty() && last[0] == '/' ? last : runHost.path + "/" + last);
  {
    const size_t slash = newArchive.rfind(u'\\');
    const size_t dot = newArchive.rfind(u'.');
    const bool hasDot = dot != Text::npos && (slash == Text::npos || dot > slash);
    if (!hasDot || (!sameNoCase(newArchive.substr(dot + 1), def->pszType) && !sameNoCase(newArchive.substr(dot + 1), u"EXE")))
      newArchive += u"." + def->pszType;
  }

  // The names.
  const int encoding = ArchiveListFileEncoding(def);
  const bool quoteInList = arcNameFlag(def, u"Q");
  std::string listBytes = encoding == 'W' ? std::string("\xFF\xFE", 2) : std::string();
  std::vector<std::string> names;
  size_t joined = edited.size();
  for (LONG i = 0; i < gFMax; ++i) {
    Text dir, entry;
    if (!ArchiveSourceEntry(i, index, dir, entry)) continue;
    if (dir.empty() || dir.back() != u'\\') dir += u'\\';
    HostPath host;
    if (pathToHost((dir + entry).c_str(), host) != 0) continue;
    if (!listFile.empty()) {
      std::string stored = pathsMode == ARC_PATHS_NONE ? host.path : cut ? relativeTo(host.path, base) : host.path;
      if (stored.find('\n') != std::string::npos) {
        ShowErrorText(0, "A name with a line break cannot go into the list file");
        return 0;
      }
      Text shownLine = lineFromHost(stored);
      if (quoteInList && shownLine.find(u' ') != Text::npos) shownLine = u"\"" + shownLine + u"\"";
      listBytes += ArchiveListFileLine(shownLine, encoding);
      names.push_back(stored);
    } else {
      std::string word = relativeTo(host.path, workHost.path);
      if (!word.empty() && word[0] == '-') word = "./" + word;
      joined += lineFromHost(quotedWord(word)).size() + 1;
      if (joined > kNamesLimit) {
        ShowErrorText(0, "Too many tagged files to process");
        return 0;
      }
      names.push_back(word);
    }
  }
  if (names.empty()) return 0;

  ARCHIVERRUN run;
  run.line = lineFromHost(quotedWord(split.words[0]));
  run.words.assign(split.words.begin() + 1, split.words.end());
  run.folder = gszArcWorkDir;
  run.newArchive = newArchive;
  if (!listFile.empty()) {
    HANDLE out = qioCreateFileW(listFile.c_str(), GENERIC_WRITE, 0, CREATE_NEW, 0);
    DWORD written = 0;
    const bool ok = out != INVALID_HANDLE_VALUE &&
                    qioWriteFile(out, listBytes.data(), DWORD(listBytes.size()), &written) &&
                    written == listBytes.size();
    if (out != INVALID_HANDLE_VALUE) qioCloseHandle(out);
    if (!ok) {
      qioDeleteFileW(listFile.c_str());
      ShowErrorTextW(0, (u"Cannot open " + listFile).c_str());
      return 0;
    }
    HostPath listHost;
    if (pathToHost(listFile.c_str(), listHost) != 0) return 0;
    run.words.push_back(lineToHost(Text(1, listPrefix)) + listHost.path);
    run.listFile = listFile;
  } else {
    run.words.insert(run.words.end(), names.begin(), names.end());
  }
  if (fBackground) gfArcDisplayOutput = 0;
  (void)StartArchiverRun(std::move(run), fBackground);
  return 1;
}
