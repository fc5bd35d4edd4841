// The ARCHIVE command's external road: the archiver's command line from its definition, edited by
// the user, the names of the files in a list file or on the command line, and the run.
//
// The edited line is split into words by sh rules (never read by a shell); the password replaces
// the "%s" inside its word after the split, so blanks and quotes in it stay in it. The archive's
// path, each name and the list file are words of their own, in host form.
#include <cstring>

#include <optional>
#include <string>
#include <vector>

#include "archive/arcchoice.h"
#include "archive/openarchive.h"
#include "archive/password.h"
#include "commands/arcaskpass.h"
#include "commands/archiveops.h"
#include "commands/archiverun.h"
#include "commands/openarchive.h"
#include "core/filelist.h"
#include "fs/pathsvc.h"
#include "fs/qio.h"
#include "launch/expand.h"
#include "launch/shellwords.h"
#include "platform/codepage.h"
#include "platform/fileapi.h"
#include "platform/pathmap.h"
#include "platform/winerror.h"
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
  const ENTRYHEAD* e = gView.list->apEntries[i];
  if (gfTaggedOperation ? !IsTagged(e, gUi.pane) : i != index) return false;
  const SUBDIRINFO* folder = EntryParent(e);
  if (!folder || !folder->pszFullName) return false;
  // The name whole: a last blank or '.' belongs to a Linux name, and cutting it would name
  // another file, or none.
  WCHAR shown[MAX_NAME_CHARS + 1];
  GetEntryDisplayName(shown, e);
  name = shown;
  dir = folder->pszFullName;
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

bool ArchiveListFileLineExact(const Text& name, bool quote, int encoding, std::string& bytes) {
  if (name.find_first_of(u"\r\n") != Text::npos) return false;
  const bool quoted = quote && name.find(u' ') != Text::npos;
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  if (!quoted && !name.empty() && (blank(name.front()) || blank(name.back()))) return false;
  const Text line = quoted ? u"\"" + name + u"\"" : name;
  bytes = ArchiveListFileLine(line, encoding);
  if (encoding == 'W') return true;
  const std::string body = bytes.substr(0, bytes.size() - 1);
  if (encoding == 'U') return body == lineToHost(line);
  const UINT page = encoding == 'A' ? CP_ACP : CP_OEMCP;
  const int n = MultiByteToWideChar(page, 0, body.data(), int(body.size()), nullptr, 0);
  Text back(size_t(n > 0 ? n : 0), u'\0');
  if (n > 0) MultiByteToWideChar(page, 0, body.data(), int(body.size()), back.data(), n);
  return back == line;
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

namespace {

// One archiver run as it is put together: what the caller asked for and what each step found.
struct ArchiverJob {
  ARCHIVERDEF* def;
  Text typed;     // the archive's name as the caller gave it
  int pathsMode;
  LONG index;
  HostPath archiveHost;  // the archive named on the command line
  Text command;          // the command before the user edits it, then as edited
  Text listFile;         // drive form, without its prefix character; empty: names on the line
  char16_t listPrefix = 0;
  SecretWords split;     // the edited command's words
  HostPath workHost;     // the folder of the current directory
  HostPath runHost;      // the folder the archiver runs in
  std::string base;      // the folder the stored paths are relative to
  bool cut = false;      // stored paths are made relative to base
  Text newArchive;       // the archive the run makes, in drive form
  std::string listBytes; // the list file's bytes
  std::vector<std::string> names;

  ArchiverJob(ARCHIVERDEF* definition, const WCHAR* name, int paths, LONG entry)
      : def(definition), typed(name), pathsMode(paths), index(entry) {}
};

// The archive's folder and name: a name with a drive or a leading backslash gives its own folder.
// The name gets the type's extension where the definition asks for one; an archiver that
// overwrites asks first whether the archive may be replaced: done, cancelled when not answered
// Yes, or failed with the error of a path that has no host form.
CmdResult nameTheArchive(ArchiverJob& job, const Text& work) {
  const ARCHIVERDEF* def = job.def;
  const Text& typed = job.typed;
  Text folder = work, file = typed;
  if (typed[0] == u'\\' || (typed.size() > 1 && typed[1] == u':')) {
    const size_t slash = typed.rfind(u'\\');
    const size_t cut = slash != Text::npos ? slash + 1 : 2;
    folder = typed.substr(0, cut);
    file = typed.substr(cut);
  }
  if (!_wcsnicmp(def->pszName.c_str(), u"PowerArchiver", 13)) histSetToggle(&HISTTOGGLES::fArcDisplayOutput, 1);
  if (arcNameFlag(def, u"EXT") && file.find(u'.') == Text::npos) file += u"." + def->pszType;
  const Text archive = folder + file;
  if (containsNoCase(def->pszName, u"CabArc") && qioGetAttributes(archive.c_str()) != INVALID_FILE_ATTRIBUTES) {
    conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyMsg, 0, "Warning: Replace existing archive?", gAttrFrames);
    if (AskYesNoAll(gyMsg, 0) != u'Y') return CmdCancelled();
  }
  if (const DWORD err = pathToHost(archive.c_str(), job.archiveHost)) return CmdFailed(err);
  return CmdDone();
}

// The definition's command (the one that stores paths when paths are kept), its list file taken
// off the end (an old one deleted), the password switch and the archive's path added.
bool buildCommand(ArchiverJob& job) {
  const ARCHIVERDEF* def = job.def;
  Text& command = job.command;
  command = !def->pszAddPaths.empty() && job.pathsMode != ARC_PATHS_NONE ? def->pszAddPaths : def->pszAdd;
  if (command.empty()) return false;
  const size_t list = command.find(u"list");
  if (list != Text::npos && list > 0) {
    job.listPrefix = command[list - 1];
    job.listFile = Text(gszRunTempDir) + u"\\" + command.substr(list) + u".$$$";
    (void)qioDeleteFileW(job.listFile.c_str());
    command.resize(list - 1);
  }
  trimRight(command);
  if (gfArcEncrypt) {
    SetOpenArchiver(job.def);
    ArchiverPasswordSwitch(command);
    command += u"%s";
  }
  command += u" " + lineFromHost(quotedWord(job.archiveHost.path)) + u" ";
  return command.size() < kCommandChars;
}

// The command shown for editing ("Command: "), room kept for the names; false when left.
bool editCommand(ArchiverJob& job) {
  const Text& command = job.command;
  WCHAR line[kCommandChars + 1];
  const size_t fill = kCommandChars - 20 - (job.listFile.empty() ? 0 : job.listFile.size() + 1);
  wcscpy(line, command.c_str());
  for (size_t i = command.size(); i < fill; ++i) line[i] = u' ';
  line[std::max(fill, command.size())] = 0;
  conClearBox(gyCmd2, 0, gyMsg, gxLast, gAttrFrames);
  uiClearRowHotSpots(gyMsg);
  uiShowHistoryHints();
  conPutText(gyCmd2, 0, "Command: ", gAttrFrames);
  if (EditInputLine(gyCmd2, 9, line, 'x', HIST_ARCCMD, 2, 0, 1, 0, kCommandHelpTopic) != KEY_ENTER) return false;
  job.command = line;
  trimRight(job.command);
  return true;
}

// A pseudo-command hands the run to the engine, with the archive's extension that of the format
// it names: the engine's result, or none for a real command.
std::optional<CmdResult> handToEngine(const ArchiverJob& job) {
  if (gfEngineWrites7z != 1) return std::nullopt;
  int level = gArcLevel;
  BYTE encrypt = gfArcEncrypt, zipCrypto = gfArcZipCrypto, newest = gfArcTimeNewest;
  const int format = arcParseEngineCommand(job.command.c_str(), &level, &encrypt, &zipCrypto, &newest);
  if (!format) return std::nullopt;
  gArcFormat = format == ARC_FORMAT_SFX && !arcFindSfxModule() ? ARC_FORMAT_7Z : format;
  arcSetEngineOptions(level, encrypt, zipCrypto, newest);
  Text restored = job.typed;
  const size_t dot = restored.rfind(u'.');
  const size_t slash = restored.rfind(u'\\');
  if (dot != Text::npos && (slash == Text::npos || dot > slash) && !_wcsicmp(&restored[dot + 1], job.def->pszType.c_str()))
    restored = restored.substr(0, dot + 1) + arcFormatExtension(gArcFormat);
  return ArchiveWithEngineChoice(restored.c_str(), job.pathsMode, job.index);
}

// The edited command split into words; the password, asked twice, goes into the word that holds
// "%s". Done; failed with ERROR_INVALID_PARAMETER for a command that cannot be split (told);
// cancelled by Esc at the password.
CmdResult splitCommand(ArchiverJob& job) {
  std::vector<std::string>& words = job.split.words;
  if (SplitCommandWords(lineToHost(job.command), words) != 0 || words.size() < 2) {
    ShowErrorText(0, "Cannot parse Archiver command");
    return CmdFailed(ERROR_INVALID_PARAMETER);
  }
  if (!gfArcEncrypt) return CmdDone();
  size_t at = 0;
  while (at < words.size() && words[at].find("%s") == std::string::npos) ++at;
  if (at == words.size()) return CmdDone();
  ArcPasswordFields password;
  if (!AskArcPasswordTwice(password)) return CmdCancelled();
  std::string secret = lineToHost(password.confirm);
  std::string& word = words[at];
  word.replace(word.find("%s"), 2, secret);
  explicit_bzero(secret.data(), secret.size());
  return CmdDone();
}

// The folder the archiver runs in (the parent for paths from the current folder, the root for
// full paths under "NAP") and the folder the stored paths are cut at: 0, or the error of a folder
// that has no host form.
DWORD chooseRunFolder(ArchiverJob& job) {
  if (const DWORD err = pathToHost(gszArcWorkDir, job.workHost)) return err;
  const HostPath& workHost = job.workHost;
  job.base = workHost.path;
  job.cut = job.pathsMode == ARC_PATHS_RELATIVE || job.pathsMode == ARC_PATHS_CURRENT;
  if (job.pathsMode == ARC_PATHS_CURRENT && !workHost.isRoot()) {
    job.base = job.base.substr(0, job.base.rfind('/'));
    if (job.base.empty()) job.base = "/";
    Text parent = Text(gszArcWorkDir);
    parent.pop_back();
    parent.resize(parent.rfind(u'\\') + 1);
    wcscpy(gszArcWorkDir, parent.c_str());
  }
  if (arcNameFlag(job.def, u"NAP") && job.pathsMode == ARC_PATHS_FULL) {
    job.base = workHost.path.substr(0, std::max<size_t>(workHost.rootLen, 1));
    job.cut = true;
    gszArcWorkDir[3] = 0;
  }
  return pathToHost(gszArcWorkDir, job.runHost);
}

// The archive the run makes: the last word, in the run's folder unless a whole path; without the
// type's (or "EXE") extension it gets the type's.
void nameNewArchive(ArchiverJob& job) {
  const std::string& last = job.split.words.back();
  job.newArchive = hostToDrivePath(!last.empty() && last[0] == '/' ? last : job.runHost.path + "/" + last);
  const size_t slash = job.newArchive.rfind(u'\\');
  const size_t dot = job.newArchive.rfind(u'.');
  const bool hasDot = dot != Text::npos && (slash == Text::npos || dot > slash);
  if (!hasDot ||
      (_wcsicmp(&job.newArchive[dot + 1], job.def->pszType.c_str()) && _wcsicmp(&job.newArchive[dot + 1], u"EXE")))
    job.newArchive += u"." + job.def->pszType;
}

// The names of the files to store: lines of the list file, or words of the command line (as
// long as the line stays within its limit).
bool collectNames(ArchiverJob& job) {
  const int encoding = ArchiveListFileEncoding(job.def);
  const bool quoteInList = arcNameFlag(job.def, u"Q");
  job.listBytes = encoding == 'W' ? std::string("\xFF\xFE", 2) : std::string();
  size_t joined = job.command.size();
  for (LONG i = 0; i < gView.count; ++i) {
    Text dir, entry;
    if (!ArchiveSourceEntry(i, job.index, dir, entry)) continue;
    if (dir.empty() || dir.back() != u'\\') dir += u'\\';
    HostPath host;
    if (pathToHost((dir + entry).c_str(), host) != 0) continue;
    if (!job.listFile.empty()) {
      std::string stored =
          job.pathsMode == ARC_PATHS_NONE ? host.path : job.cut ? relativeTo(host.path, job.base) : host.path;
      if (stored.find('\n') != std::string::npos) {
        ShowErrorText(0, "A name with a line break cannot go into the list file");
        return false;
      }
      std::string line;
      if (!ArchiveListFileLineExact(lineFromHost(stored), quoteInList, encoding, line)) {
        ShowErrorTextW(0, (u"The list file cannot name this file exactly: " + entry).c_str());
        return false;
      }
      job.listBytes += line;
      job.names.push_back(stored);
    } else {
      std::string word = relativeTo(host.path, job.workHost.path);
      if (!word.empty() && word[0] == '-') word = "./" + word;
      joined += lineFromHost(quotedWord(word)).size() + 1;
      if (joined > kNamesLimit) {
        ShowErrorText(0, "Too many tagged files to process");
        return false;
      }
      job.names.push_back(word);
    }
  }
  return !job.names.empty();
}

// The run's words: the list file written (its path the last word, after its prefix), or the
// names themselves. 0, ERROR_WRITE_FAULT for a list file that cannot be written (told), or the
// error of a list file path that has no host form.
DWORD finishRunWords(ArchiverJob& job, ARCHIVERRUN& run) {
  if (job.listFile.empty()) {
    run.words.insert(run.words.end(), job.names.begin(), job.names.end());
    return 0;
  }
  const Text& listFile = job.listFile;
  HANDLE out = qioCreateFileW(listFile.c_str(), GENERIC_WRITE, 0, CREATE_NEW, 0);
  DWORD written = 0;
  const bool ok = out != INVALID_HANDLE_VALUE &&
                  qioWriteFile(out, job.listBytes.data(), DWORD(job.listBytes.size()), &written) &&
                  written == job.listBytes.size();
  if (out != INVALID_HANDLE_VALUE) (void)qioCloseHandle(out);
  if (!ok) {
    (void)qioDeleteFileW(listFile.c_str());
    ShowErrorTextW(0, (u"Cannot open " + listFile).c_str());
    return ERROR_WRITE_FAULT;
  }
  HostPath listHost;
  if (const DWORD err = pathToHost(listFile.c_str(), listHost)) return err;
  run.words.push_back(lineToHost(Text(1, job.listPrefix)) + listHost.path);
  run.listFile = listFile;
  return 0;
}

// Starts the archiver with the command's words in the folder chosen: done once it was run,
// whatever the run ended with (the run tells its failure), or failed as finishRunWords.
CmdResult startRun(ArchiverJob& job, int fBackground) {
  ARCHIVERRUN run;
  run.line = lineFromHost(quotedWord(job.split.words[0]));
  run.words.assign(job.split.words.begin() + 1, job.split.words.end());
  run.folder = gszArcWorkDir;
  run.newArchive = job.newArchive;
  if (const DWORD err = finishRunWords(job, run)) return CmdFailed(err);
  if (fBackground) histSetToggle(&HISTTOGGLES::fArcDisplayOutput, 0);
  (void)StartArchiverRun(std::move(run), fBackground);
  return CmdDone();
}

}  // namespace

CmdResult ArchiveWithArchiver(const WCHAR* name, int pathsMode, int fBackground, LONG index) {
  ARCHIVERDEF* def = gpArcArchiver;
  if (!def || !gView.psi || !name || !*name) return CmdSkipped();
  Text work = gView.psi->pszFullName;
  if (work.empty() || work.back() != u'\\') work += u'\\';
  if (work.size() >= std::size(gszArcWorkDir)) return CmdFailed(ERROR_FILENAME_EXCED_RANGE);
  wcscpy(gszArcWorkDir, work.c_str());

  ArchiverJob job(def, name, pathsMode, index);
  if (const CmdResult named = nameTheArchive(job, work); !named.isDone()) return named;
  if (!buildCommand(job)) return CmdSkipped();
  if (!editCommand(job)) return CmdCancelled();
  if (std::optional<CmdResult> engine = handToEngine(job)) return *engine;
  if (const CmdResult split = splitCommand(job); !split.isDone()) return split;
  if (const DWORD err = chooseRunFolder(job)) return CmdFailed(err);
  nameNewArchive(job);
  if (!collectNames(job)) return CmdSkipped();
  return startRun(job, fBackground);
}
