// The Edit command: the cursor file, a typed name (which may not exist yet), the viewed file or
// every tagged file in the user's editor (the editor command of QDR.INI; without one $VISUAL,
// $EDITOR, `editor`, vi).
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/launching.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "core/tree.h"
#include "fs/pathsvc.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "launch/expand.h"
#include "launch/run.h"
#include "launch/shellwords.h"
#include "launch/toolcmd.h"
#include "ops/opsupport.h"
#include "platform/console.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"

namespace {

using Text = std::u16string;

// One word for sh: as it stands when it holds nothing sh reads, else in single quotes.
std::string shellWord(const std::string& word) {
  // An empty word must be quoted too, or sh would drop the argument.
  if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+=:,@") ==
                           std::string::npos)
    return word;
  std::string out = "'";
  // A single quote cannot stand inside single quotes, so the string is closed, an escaped quote
  // added and the string opened again: it's becomes 'it'\''s'.
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// Keeps the trailing backslash, so the rest of the path is the bare name: "C:\A\B.TXT" gives
// "C:\A\". Without a backslash the result is empty.
Text folderOfPath(const Text& path) {
  const size_t slash = path.find_last_of(u'\\');
  return slash == Text::npos ? Text() : path.substr(0, slash + 1);
}

// An entry counts when it is both tagged and matching in the current pane; a null slot counts as
// untagged.
bool taggedEntry(LONG i) {
  const ENTRYHEAD* e = gView.list->apEntries[i];
  return e && (e->abPaneFlags[gUi.pane] & PF_TAGBITS) && (e->abPaneFlags[gUi.pane] & PF_MATCH);
}

// Needs a non-null entry, so callers test taggedEntry first.
bool readOnlyEntry(LONG i) { return (gView.list->apEntries[i]->wAttrib & FILE_ATTRIBUTE_READONLY) != 0; }

KEYCODE askOnMessageRow(const char* question) {
  conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  uiClearHotSpots(0);
  conPutText(gyMsg, 0, question, gAttrFrames);
  return AskYesNoAll(gyMsg, 0);
}

// The editor's run: done once it ran (whatever its exit code) or was started apart; failed with
// the code of a start that failed (its "Unable to find:" box shown).
CmdResult editorRun(WORD code) { return gfProgramWaited || !code ? CmdDone() : CmdFailed(code); }

// The host path of an entry relative to a folder above it, as one sh word.
bool relativeWord(LONG i, const Text& root, Text& word) {
  WCHAR path[QDR_MAX_PATH + 2];
  if (!GetEntryPath(path, gView.list->apEntries[i])) return false;
  HostPath entry, base;
  if (pathToHost(path, entry) || pathToHost(root.c_str(), base)) return false;
  // The prefix ends in a slash so that /a/b is not taken for a parent of /a/bc/x; the root already
  // ends in one. With the base /a/b, /a/b/lib/x.c gives lib/x.c.
  const std::string prefix = base.path == "/" ? base.path : base.path + "/";
  if (entry.path.compare(0, prefix.size(), prefix) != 0) return false;
  std::string piece;
  if (!QuoteShellValue(entry.path.substr(prefix.size()), ShellScanner{}, true, piece)) return false;
  word = lineFromHost(piece);
  return true;
}

}  // namespace

// Tries VISUAL before EDITOR. The value is split into words and each is quoted again for sh, so
// its options survive as separate arguments.
std::string DefaultEditorCommand() {
  for (const char16_t* name : {u"VISUAL", u"EDITOR"}) {
    WCHAR value[1025];
    const DWORD n = GetEnvironmentVariableW(name, value, DWORD(std::size(value)));
    // Zero means unset or empty; a count not below the buffer's size means the value did not fit.
    // Either way the next variable is tried.
    if (!n || n >= std::size(value)) continue;
    const std::string text = wideToUtf8(std::u16string_view(value, n));
    std::vector<std::string> words;
    // A value that cannot be split is taken whole as one word.
    if (SplitCommandWords(text, words) != 0 || words.empty()) words = {text};
    std::string command;
    for (const std::string& w : words) command += (command.empty() ? "" : " ") + shellWord(w);
    if (!words[0].empty()) return command;
  }
  return procFindProgram("editor").empty() ? "vi" : "editor";
}

// A configured command is returned as it stands; only the default one is normalized here.
std::string EditorCommand(int fAlternate) {
  const char* configured = fAlternate ? gszAltEditor : gszEditor;
  if (configured[0]) return configured;
  std::string command = DefaultEditorCommand();
  char buffer[TOOL_COMMAND_CHARS];
  std::snprintf(buffer, sizeof buffer, "%s", command.c_str());
  NormalizeToolCommand(buffer, sizeof buffer);
  // The alternate editor of an empty configuration: the same editor in a window of its own.
  return fAlternate ? "START " + std::string(buffer) : std::string(buffer);
}

size_t EditorLineLimit(const std::string& command) {
  std::string word;
  size_t begin = 0, end = 0;
  // The START prefix is taken off so that the limit is judged by the editor itself.
  const std::string rest = StartsWithNoCase(command, "START ") ? command.substr(6) : command;
  if (!FirstCommandWord(rest, word, begin, end)) return 128;
  const std::string program = procFindProgram(word);
  // The limit is 512 for a program that is found and runs directly, and 128 for the rest,
  // including a command whose first word cannot be read.
  return !program.empty() && procIsDirectProgram(program) ? 512 : 128;
}

namespace {

// Every tagged file: one line for an editor that takes many, else (a "[SINGLE]" editor, or a
// line over the editor's limit when the user agrees) an editor window of its own for each.
CmdResult editTaggedFiles(int fAlternate, LONG cursor) {
  if (!gView.list || !gView.count) return CmdSkipped();
  const std::string command = EditorCommand(fAlternate);
  // Cuts the command at its first '%', since the file names are appended here instead of being
  // filled into placeholders.
  const std::string program = command.substr(0, command.find('%'));
  const size_t limit = EditorLineLimit(program);
  const bool skipReadOnly = gConfig.fNoEditReadOnly != 0;
  if (skipReadOnly) {
    bool any = false;
    // One tagged read-only file is enough for the notice, which is shown once before the names are
    // collected.
    for (LONG i = 0; i < gView.count && !any; ++i) any = taggedEntry(i) && readOnlyEntry(i);
    if (any) {
      uiBeep();
      conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
      conPutText(gyMsg, 0, "One or more files are read-only and cannot be edited!", gAttrFrames);
      uiShowSkipHints();  // OK and Esc, right of the text's end
      (void)kbdGetKey(0, 0);
    }
  }
  // The working folder: the cursor entry's directory, in a branch view the branch root, which
  // the names are then given relative to.
  const bool directory = gaUiPane[gUi.pane].viewMode == VIEW_DIRECTORY;
  const bool branch = gaUiPane[gUi.pane].viewMode == VIEW_BRANCH && gView.psi;
  Text folder;
  if (branch) {
    folder = gView.psi->pszFullName;
  } else {
    WCHAR path[QDR_MAX_PATH + 2];
    // A cursor outside the list falls back to the first entry for the working folder.
    const LONG at = cursor >= 0 && cursor < gView.count ? cursor : 0;
    if (GetEntryPath(path, gView.list->apEntries[at])) folder = folderOfPath(path);
  }
  // The leading blank separates each argument from what the line already holds.
  const Text perFile = directory ? u" %4.%5" : u" %1";
  const Text head = lineFromHost(program);
  // Builds one entry's argument with its leading blank. False means that no argument could be
  // formed, and both loops below then leave the entry out.
  auto argumentOf = [&](LONG i, Text& out) -> bool {
    if (branch) {
      Text word;
      if (!relativeWord(i, folder, word)) return false;
      out = u" " + word;
      return true;
    }
    return ExpandCommandText(DWORD(i), u"", perFile, 0, QUOTE_SHELL, out) == 0;
  };
  Text line = head;
  int collected = 0;
  // A single-file editor skips the collecting loop and its question altogether.
  bool separate = gfEditorSingle != 0;
  for (LONG i = 0; i < gView.count && !separate; ++i) {
    if (!taggedEntry(i) || (skipReadOnly && readOnlyEntry(i))) continue;
    Text argument;
    if (!argumentOf(i, argument)) continue;
    line += argument;
    ++collected;
    // The length is measured after conversion to host text, program included, because characters
    // can take several bytes there. The question comes at the first name that crosses the limit,
    // and a Yes ends the loop, so it is asked once.
    if (lineToHost(line).size() > limit) {
      conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
      uiClearHotSpots(0);
      // The loop has stopped partway, so collected does not give the total and the tags are
      // counted over the whole list.
      LONG tagged = 0;
      for (LONG j = 0; j < gView.count; ++j) tagged += taggedEntry(j);
      char question[96];
      std::snprintf(question, sizeof question, "Edit %ld tagged %s in separate editor windows?", long(tagged),
                    tagged == 1 ? "file" : "files");
      conPutText(gyMsg, 0, question, gAttrFrames);
      const KEYCODE answer = AskYesNoAll(gyMsg, 0);
      // Nothing has been started yet, so any other answer leaves every file alone.
      if (answer != 'Y') return CmdDeclined(answer);
      separate = true;
    }
  }
  const Text where = folder;
  if (separate) {
    // Starts again from the first entry, because the names gathered so far were only put in the
    // joint line, which is now dropped.
    for (LONG i = 0; i < gView.count; ++i) {
      if (!taggedEntry(i)) continue;
      Text argument;
      if (!argumentOf(i, argument)) continue;
      const Text one = head + argument;
      // Each window's start reports its own failure; the command goes on with the next file.
      (void)RunProgram(1, 0, 0, 0, one.c_str(), where.empty() ? nullptr : where.c_str());
    }
    return CmdDone();
  }
  // Reached with an empty line when nothing is tagged or every tagged file was left out; running
  // the bare editor is avoided.
  if (!collected) return CmdSkipped();
  // Five files open without asking, six bring the question. The separate windows have returned
  // before this point.
  if (collected > 5) {
    char question[64];
    std::snprintf(question, sizeof question, "Edit %d tagged files?", collected);
    if (const KEYCODE answer = askOnMessageRow(question); answer != 'Y') return CmdDeclined(answer);
  }
  return editorRun(RunProgram(1, 1, 1, 0, line.c_str(), where.empty() ? nullptr : where.c_str()));
}

}  // namespace

// Settles three things before the editor runs: the target, the working folder, and the list index.
// An index of 0 or more expands the command from that list entry; -1 expands it from the target's
// text, as for a typed name or the viewer's file. A tagged run is handed over whole to
// editTaggedFiles.
CmdResult EditCommand(const WCHAR* path, int fAlternate, int fTagged, LONG cursor) {
  if (fTagged) return editTaggedFiles(fAlternate, cursor);
  Text target, folder;
  LONG index = -1;
  // In the viewer the path is the file to edit; elsewhere it is the folder that typed names go
  // into.
  const bool fromViewer = gScreenState == SCREEN_VIEWER && path;
  const bool hasEntry = !path && gView.list && cursor >= 0 && cursor < gView.count;
  if (fromViewer) {
    target = path;
    folder = folderOfPath(target);
  } else if (hasEntry && !gConfig.fShowEditPrompt) {
    WCHAR entryPath[QDR_MAX_PATH + 2];
    if (!GetEntryPath(entryPath, gView.list->apEntries[cursor])) return CmdFailed(ERROR_FILENAME_EXCED_RANGE);
    target = entryPath;
    folder = folderOfPath(target);
    index = cursor;
  } else {
    // Without a path or a valid cursor entry there is no folder to place a typed name in.
    if (!path && !hasEntry) return CmdSkipped();
    Text preset;
    if (path) {
      folder = path;
    } else {
      WCHAR entryPath[QDR_MAX_PATH + 2];
      if (!GetEntryPath(entryPath, gView.list->apEntries[cursor])) return CmdFailed(ERROR_FILENAME_EXCED_RANGE);
      target = entryPath;
      // In a window of directory entries the directory itself is the working folder.
      folder = gafDirEntries[gUi.pane] ? target : folderOfPath(target);
      // The folder is a prefix of the target, so the cut leaves the name: "C:\A\B.TXT" presets
      // "B.TXT". For directory entries the field starts empty.
      if (!gafDirEntries[gUi.pane]) preset = target.substr(folder.size());
      index = cursor;
    }
    conClearBox(gyCmd1, 0, gyMsg, WORD(gnCols - 1), gAttrFrames);
    uiClearHotSpots(0);
    conPutText(gyCmd1, 0, "EDIT file:", gAttrFrames);
    conPutText(gyMsg, 0, "Enter name of file to edit", gAttrFrames);
    uiShowHistoryHints();
    if (!path) uiPutKeyLabel(gyMsg, 28, 0, 3, KEY_TAB, u"Tab Current");
    WCHAR field[1026];
    OpsFillField(field, preset, 1024);
    const WORD help = path ? (fAlternate ? HELP_TOPIC_RELEASE_DRIVE : HELP_TOPIC_TREE_PROMPTS) : (fAlternate ? HELP_TOPIC_FILE_ALT_EDIT : HELP_TOPIC_FILE_WINDOW);
    const KEYCODE key = EditInputLine(gyCmd1, 11, field, 'x', HIST_FILENAME, 2, 0, 1, 0, help);
    if (key != KEY_ENTER) return CmdCancelled();
    const Text typed = OpsFieldText(field);
    // Enter on an empty or unchanged field keeps the cursor entry and its index.
    if (!typed.empty() && typed != preset) {
      WCHAR resolved[QDR_MAX_PATH + 1];
      ResolveTypedPath(resolved, typed.c_str());
      if (!resolved[0]) {
        (void)ReportError(0, int(ERROR_FILENAME_EXCED_RANGE), typed.c_str());
        return CmdFailed(ERROR_FILENAME_EXCED_RANGE);
      }
      Text name = resolved;
      // A folder passed in may lack its closing backslash, which joining the name and later
      // checking the directory rely on.
      if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
      // A resolved name with a backslash brings its own folder; a bare one goes into the current
      // folder, so "N.TXT" with "C:\A\" becomes "C:\A\N.TXT".
      if (name.find(u'\\') != Text::npos) {
        target = name;
        folder = folderOfPath(name);
      } else {
        target = folder + name;
      }
      // The target is no longer the cursor entry, so the old index would open the wrong file.
      index = -1;
      // Only the folder is checked, since the file itself may be new and is left for the editor to
      // create.
      if (qioGetAttributes(folder.c_str()) == INVALID_FILE_ATTRIBUTES) {
        const KEYCODE answer = askOnMessageRow("Directory does not exist.  Make new path?");
        if (answer != 'Y') return CmdDeclined(answer);
        if (folder.size() > 1 && folder[1] == u':') folder[0] = char16_t(std::toupper(int(folder[0])));
        // Only a positive result is an error. A cancel at the maker's own error box is told apart,
        // so that it is not returned as a failure.
        if (const LONG made = MakeDirectoryPath(folder.c_str(), nullptr, 1); made > 0)
          return made == ERR_ANSWER_CANCEL ? CmdCancelled() : CmdFailed(DWORD(made));
      }
    } else if (path) {
      return CmdSkipped();  // nothing typed and no file to edit
    }
  }
  std::string command = EditorCommand(fAlternate);
  // ShortenCommandProgram works in place, so the command passes through a buffer of fixed size.
  char buffer[TOOL_COMMAND_CHARS];
  std::snprintf(buffer, sizeof buffer, "%s", command.c_str());
  ShortenCommandProgram(buffer, sizeof buffer);
  command = buffer;
  bool named = false;
  // Looks for %1 to %8. The bound i + 1 keeps the look-ahead inside the string and also holds for
  // an empty command.
  for (size_t i = 0; i + 1 < command.size() && !named; ++i)
    named = command[i] == '%' && command[i + 1] >= '1' && command[i + 1] <= '8';
  // A command that names no file gets the placeholders appended, with one blank between: "vi" and
  // "vi " both become "vi %4.%5".
  if (!named) command += command.empty() || command.back() != ' ' ? " %4.%5" : "%4.%5";
  Text line;
  const Text templ = lineFromHost(command);
  if (DWORD e = ExpandCommandText(index >= 0 ? DWORD(index) : EXPAND_NO_ENTRY, index >= 0 ? u"" : target, templ, 0,
                                  QUOTE_SHELL, line)) {
    (void)ReportError(target.size() > 1 && target[1] == u':' ? WORD(target[0]) : 0, int(e), target.c_str());
    return CmdFailed(e);
  }
  // An empty folder is passed as null instead of an empty path.
  return editorRun(RunProgram(1, 1, 1, 0, line.c_str(), folder.empty() ? nullptr : folder.c_str()));
}
