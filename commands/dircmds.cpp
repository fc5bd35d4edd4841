// The directory commands: each draws its prompt on the three bottom rows, acts on disk through
// the file layer and changes the logged tree only after the disk step succeeded.
#include "commands/dircmds.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "commands/logdisk.h"
#include "core/dircmds.h"
#include "core/filelist.h"
#include "core/filespec.h"
#include "core/logging.h"
#include "core/ring.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "core/wildcard.h"
#include "fs/packdate.h"
#include "fs/qio.h"
#include "fs/qnt.h"
#include "ops/deletes.h"
#include "ops/opsupport.h"
#include "ops/forcersh.h"
#include "ops/masks.h"
#include "ops/renamemask.h"
#include "platform/charcase.h"
#include "platform/checkedfolders.h"
#include "platform/fileapi.h"
#include "platform/process.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "settings/options.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/help.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/keytable.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/tagging.h"

// Holds the name the last renamed directory had before its rename. F5 in the rename prompt puts it
// in the field; while it is empty, the first rename past the root check fills it with the
// directory's current name.
WCHAR gszPrevDirName[PATH_BUFFER_CHARS];

namespace {

using Text = std::u16string;

// Floor for a renamed node's wNameWidth, which is the name length plus one: a name of 5 characters
// gives 6 and is raised to 14, one of 20 gives 21.
constexpr WORD kMinNameWidth = 14;
constexpr DWORD kRshBits = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// A path shortened in the middle to width, in the path colour.
void showPath(WORD row, WORD col, const WCHAR* path, int width) {
  WCHAR fitted[kGridCols + 1];
  FitPathMiddle(fitted, path, width);
  conPutTextW(row, col, fitted, gAttrDirectory);
}

// The error line of a command: "Error: " and the text, the OK label, a key.
KEYCODE commandError(const char* text) {
  uiEndMacroOnError();
  return ShowErrorText(0, text);
}

// A disk error with its code about a path: the answer goes to gnLastAnswer.
int reportFor(const WCHAR* path, WCHAR letter, int error) {
  // The answer is both stored and returned: the retry loops compare the return value with
  // ERR_ANSWER_RETRY, and other code can read gnLastAnswer later.
  SetLastAnswer(ReportError(WORD(letter), error, path));
  return gnLastAnswer;
}

// Whether the override level covers the attributes of an item.
bool overrideCovers(BYTE level, DWORD attributes) {
  // Hidden and system travel as one group, read-only as the other. The masked values are passed as
  // they are, so any nonzero value means "set".
  return ForceCovers(level, attributes & FILE_ATTRIBUTE_READONLY, attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
}

// Keeps the closing backslash, so a name can be appended directly: "C:\A\B" gives "C:\A\". Without
// a backslash, rfind returns npos, npos + 1 wraps to 0 and the result is empty.
Text parentPart(const Text& fullPath) {
  size_t slash = fullPath.rfind(u'\\');
  return fullPath.substr(0, slash + 1);
}

// Both texts are taken by value because CharUpperBuffW changes its buffer in place; the callers'
// paths must keep their case.
bool equalIgnoringCase(Text a, Text b) {
  CharUpperBuffW(a.data(), DWORD(a.size()));
  CharUpperBuffW(b.data(), DWORD(b.size()));
  return a == b;
}

// Renames on disk. A rename that changes only the case goes through a temporary name where the
// file system finds the new name taken by the old one (case-insensitive file systems); the
// no-replace rename refuses every other existing name.
DWORD renameOnDisk(const Text& oldPath, const Text& newPath) {
  DWORD error = qioMovePath(oldPath.c_str(), newPath.c_str());
  // Only a clash of the directory with itself goes on, such as "C:\Docs" to "C:\docs". If the
  // taken name differs in more than case, it belongs to something else and the error stands.
  if (error != ERROR_ALREADY_EXISTS || !equalIgnoringCase(oldPath, newPath)) return error;
  WCHAR temp[64];
  // The process id keeps two running instances from picking the same temporary name. It is put
  // beside the old name, so both moves stay within one parent directory.
  qswprintf(temp, 64, u".qdr%lu-rename.tmp", static_cast<unsigned long>(GetCurrentProcessId()));
  Text middle = parentPart(oldPath) + temp;
  if (DWORD e = qioMovePath(oldPath.c_str(), middle.c_str())) return e;
  error = qioMovePath(middle.c_str(), newPath.c_str());
  // When the second move fails, the directory would be left under the temporary name, so the old
  // name is put back. The caller still gets the error of the failed move, not the result of this
  // undo.
  if (error) (void)qioMovePath(middle.c_str(), oldPath.c_str());
  return error;
}

// The panes' paths and the volume's saved paths follow a renamed directory.
void renamePanePaths(DISKINFO* pdi, const Text& oldPath, const Text& newPath) {
  auto follow = [&](WCHAR* path, size_t capacity) {
    Text p = path;
    // The path must be the directory itself or continue with a backslash. After renaming C:\AB,
    // C:\AB\X follows, while C:\ABC shares the prefix but stays as it is.
    if (p == oldPath || (p.size() > oldPath.size() && p.starts_with(oldPath) && p[oldPath.size()] == u'\\')) {
      Text moved = newPath + p.substr(oldPath.size());
      // A path that would not fit with its terminator is left unchanged instead of being cut.
      if (moved.size() < capacity) wcscpy(path, moved.c_str());
    }
  };
  for (WORD i = 0; i < 2; ++i) {
    // The pane's path is changed in a copy and handed to SetPanePath, while the volume's saved
    // paths are changed in place.
    WCHAR panePath[sizeof gaPane[i].szPath / sizeof(WCHAR)];
    std::copy(std::begin(gaPane[i].szPath), std::end(gaPane[i].szPath), panePath);
    follow(panePath, std::size(panePath));
    SetPanePath(i, panePath);
    follow(pdi->szSavedPathname[i], PATH_BUFFER_CHARS);
  }
}

}  // namespace

// ---- Rename ----

CmdResult RenameDirCommand(SUBDIRINFO* node, LONG listIndex) {
  // A copy, because SetNodePath gives the node its new path while the subtree and pane updates
  // after it still need the old one.
  Text oldPath = node->pszFullName;
  WCHAR letter = oldPath[0];
  auto drawPrompt = [&] {
    uiDrawRenameDirPrompt(gszPrevDirName[0] != 0);
    showPath(gyCmd1, 22, node->pszFullName, gnCols - 22);
  };
  drawPrompt();
  if (node->wLevel == 0) {
    commandError("Cannot rename the root directory");
    return CmdSkipped();
  }
  if (!gszPrevDirName[0]) wcscpy(gszPrevDirName, node->pszName);
  WCHAR field[1027];
  OpsFillField(field, node->pszName, 1024);
  bool first = true;
  for (;;) {
    KEYCODE key = EditInputLine(gyCmd2, 22, field, 'x', HIST_DIRNAME, 2, 0, first, EditFKey(5), commandHelpTopic());
    first = false;
    if (key == KEY_F5) {
      OpsFillField(field, gszPrevDirName, QDR_MAX_PATH);
      continue;
    }
    if (key != KEY_ENTER) return CmdCancelled();
    Text typed = OpsFieldText(field);
    // A backslash is refused unless the text also holds a quotation mark; such a text goes on to
    // the mask expansion.
    if (typed.find(u'\\') != Text::npos && typed.find(u'"') == Text::npos) {
      commandError("Invalid Directory name");
      drawPrompt();
      continue;
    }
    WCHAR newName[kMaskNameChars + 1];
    // The typed text is a mask applied to the present name. An empty result is reported as an
    // invalid name and the prompt stays open.
    ExpandAndApplyMask(node->pszName, typed.c_str(), listIndex, nullptr, newName);
    Text parent = parentPart(oldPath);
    if (!newName[0]) {
      reportFor(oldPath.c_str(), letter, ERROR_INVALID_NAME);
      continue;
    }
    Text newPath = parent + newName;
    // The limit covers the whole path: a parent part of 1000 characters with a new name of 30
    // makes 1030 and is refused. The field stays open for a shorter name.
    if (newPath.size() > 1024) {
      reportFor(newName, letter, ERROR_BAD_PATHNAME);
      continue;
    }
    if (ProtectionGuardsAttributes()) {
      DWORD a = node->wAttrib;
      // A local copy: AskForceRsh gets its address, so whatever it stores there does not reach the
      // setting.
      BYTE level = gConfig.bOverrideAttribs;
      if (!overrideCovers(level, a)) {
        int answer = AskForceRsh(FORCE_RENAME, node->pszFullName, typed.c_str(), a & FILE_ATTRIBUTE_READONLY,
                                 a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), &level, 'N');
        if (answer != 'Y' && answer != ERR_ANSWER_RETRY) return CmdDeclined(answer);
      }
    }
    bool confirm = ProtectionConfirms() && IsComplexMask(typed.c_str());
    // One trailing dot is dropped, so "Docs." becomes "Docs". The length test needs at least two
    // characters in the name, so a name that is just a dot is not emptied.
    if (newPath.size() > parent.size() + 1 && newPath.back() == u'.') newPath.pop_back();
    WCHAR shown[kGridCols + 1];
    FitPathMiddle(shown, newPath.c_str() + parent.size(), gnCols - 23);
    conClearBox(gyCmd2, 22, gyCmd2, gxLast, gAttrFrames);
    conPutTextW(gyCmd2, 22, shown, gAttrFrames);
    // Compared after the dot is dropped, so typing "Docs." for "Docs" also ends here without
    // touching the disk. A change of case only is a difference and goes on.
    if (newPath == oldPath) return CmdSkipped();
    for (;;) {
      // The question is inside the retry loop, so it is asked again before each new attempt.
      if (confirm) {
        conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
        conPutText(gyMsg, 0, "Rename this directory?", gAttrFrames);
        if (const KEYCODE answer = AskYesNoAll(gyMsg, 0); answer != 'Y') return CmdDeclined(answer);
      }
      // The directory is reached as the log found it: one that became a link is not renamed.
      CheckedFolders checked;
      // Checked anew on each attempt, since the folders on the way may have changed while the
      // error was on screen.
      OpsCheckWayTo(node);
      DWORD error = renameOnDisk(oldPath, newPath);
      if (!error) break;
      // The item is a directory, so a missing one is reported, and returned to the caller, as a
      // missing path and not as a missing file.
      if (error == ERROR_FILE_NOT_FOUND) error = ERROR_PATH_NOT_FOUND;
      if (reportFor(oldPath.c_str(), letter, int(error)) != ERR_ANSWER_RETRY) return CmdFailed(error);
    }
    // Must come before SetNodePath, while pszName is still the old name; afterwards F5 would offer
    // the new one.
    wcsncpy(gszPrevDirName, node->pszName, QDR_MAX_PATH);
    SetNodePath(node, newPath);
    node->wNameWidth = WORD(std::max<size_t>(wcslen(node->pszName) + 1, kMinNameWidth));
    node->bChangeBits |= 0x04;
    // The node has its new path by now, so the prefix to replace below it comes from the oldPath
    // copy. The pane paths follow last.
    RenameSubtreePaths(oldPath.c_str(), newPath.c_str(), node);
    renamePanePaths(node->pdi, oldPath, newPath);
    ForgetLastAnswer();
    return CmdDone();
  }
}

// ---- Make ----

CmdResult MakeDirCommand(SUBDIRINFO* parent, WCHAR* newPath) {
  // The new directory is made relative to the view's current directory; the parent argument serves
  // only a text that begins with "..\".
  SUBDIRINFO* current = gView.psi;
  if (!current) return CmdSkipped();
  if (current->bFilesRead != FILES_READ) {
    uiErrorDirNotLogged();
    return CmdSkipped();
  }
  BYTE jump = gHistToggles.fMakeDirJump;
  auto drawPrompt = [&] {
    uiDrawMakeDirPrompt();
    showPath(gyCmd1, 26, current->pszFullName, gnCols - 26);
    conPutText(gyMsg, 35, jump ? "yes" : "no ", gAttrFrames);
  };
  WCHAR field[1027];
  OpsFillField(field, u"", 1023);
  bool first = true;
  KEYCODE key;
  for (;;) {
    // Drawn on each pass, so the yes/no value is right after F4 flips it or F12 turns it off.
    drawPrompt();
    key = EditInputLine(gyCmd2, 26, field, 'x', HIST_DIRNAME, 2, 0, first, EditFKey(4) | EDIT_FKEY_F12,
                        commandHelpTopic());
    first = false;
    if (key == KEY_F4) jump = !jump;
    else if (key == KEY_F12) jump = 0;
    else break;
  }
  // Stored before the cancel test, so a changed jump setting is kept even when the prompt is left
  // with Esc.
  histSetToggle(&HISTTOGGLES::fMakeDirJump, jump);
  Text typed = OpsFieldText(field);
  if (key != KEY_ENTER || typed.empty()) return CmdCancelled();
  // Slashes first, so that a trailing one goes like a trailing backslash.
  for (WCHAR& c : typed)
    if (c == u'/') c = u'\\';
  while (!typed.empty() && typed.back() == u'.') typed.pop_back();
  if (!typed.empty() && typed.back() == u'\\') typed.pop_back();
  WCHAR letter = current->pszFullName[0];
  // Tested after slashes became backslashes, so "a//b" is refused too, and so is a network path
  // with its two leading backslashes.
  if (typed.find(u"\\\\") != Text::npos) {
    reportFor(u"", letter, ERROR_BAD_PATHNAME);
    return CmdFailed(ERROR_BAD_PATHNAME);
  }
  Text base;
  // Picks the starting directory. With C:\X\Y current, "\A" means C:\A, "..\A" means C:\X\A, and
  // both "A" and ".\A" mean C:\X\Y\A. Only one leading "..\" is taken off; without a parent the
  // text keeps it.
  if (!typed.empty() && typed[0] == u'\\') {
    base = Text(1, letter) + u":\\";
    typed.erase(0, 1);
  } else if (typed.starts_with(u"..\\") && parent) {
    base = parent->pszFullName;
    // The root's path already ends with a backslash, so only deeper levels get one added;
    // otherwise the path would hold a double backslash.
    if (parent->wLevel) base += u'\\';
    typed.erase(0, 3);
  } else {
    base = current->pszFullName;
    if (current->wLevel) base += u'\\';
    if (typed.starts_with(u".\\")) typed.erase(0, 2);
  }
  if (base.size() + typed.size() > 1024) {
    reportFor((base + typed).c_str(), letter, ERROR_BAD_PATHNAME);
    return CmdFailed(ERROR_BAD_PATHNAME);
  }
  WCHAR relative[kMaskNameChars + 1];
  // There is no old name and no list position for the mask to draw on, hence the empty text and
  // -1.
  ExpandAndApplyMask(u"", typed.c_str(), -1, nullptr, relative);
  if (!relative[0]) {
    reportFor((base + typed).c_str(), letter, ERROR_INVALID_NAME);
    return CmdFailed(ERROR_INVALID_NAME);
  }
  Text full = base + relative;
  // Whatever already has this name, file or directory, stops the command. The expanded name
  // replaces the typed text first, so the user sees which name is taken.
  if (qioGetAttributes(full.c_str()) != INVALID_FILE_ATTRIBUTES) {
    conClearBox(gyCmd2, 26, gyCmd2, gxLast, gAttrFrames);
    conPutTextW(gyCmd2, 26, relative, gAttrFrames);
    reportFor(full.c_str(), letter, ERROR_ALREADY_EXISTS);
    return CmdFailed(ERROR_ALREADY_EXISTS);
  }
  for (;;) {
    // The maker takes every component that ends with a backslash.
    LONG result = MakeDirectoryPath((full + u"\\").c_str(), nullptr, 0);
    if (result == 0 || result == -1) break;
    // The loop asks nothing itself and reads the answer from gnLastAnswer. A retry starts again
    // with the whole path; otherwise a cancel is told apart from an error code.
    if (gnLastAnswer != ERR_ANSWER_RETRY)
      return result == ERR_ANSWER_CANCEL ? CmdCancelled() : CmdFailed(DWORD(result));
  }
  ClearCurrentDirChanges();
  ForgetLastAnswer();
  // newPath is written only when the jump is on; otherwise the caller's buffer stays as it was.
  if (jump && newPath) wcscpy(newPath, full.c_str());
  return CmdDone();
}

// ---- Delete ----

namespace {

// Whether a folder is the root of another mounted file system, which the tree marks as a reparse
// point too: it is no link whose removal leaves everything else in place.
bool isMountRoot(const WCHAR* path) {
  WIN32_FIND_DATAW fd;
  HANDLE h = qioFindFirstFileW(path, &fd);
  if (h == INVALID_HANDLE_VALUE) return false;
  (void)qioFindClose(h);
  // dwReserved0 carries a reparse tag only when the reparse attribute is set, so both are tested.
  // If the lookup fails the answer is false and the node counts as a link.
  return (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && fd.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

}  // namespace

CmdResult DeleteDirCommand(SUBDIRINFO* node, SUBDIRINFO* start, int fAfterPrune, int fSilent) {
  // Taken now because the node is not read again once RemoveGoneBranch has run, while the volume
  // is still needed to thread the tree.
  DISKINFO* pdi = node->pdi;
  // Every form, the silent one and the one after a prune included, takes a link as a link: what
  // it removes is the link itself, and nothing it does reaches its target.
  bool link = (node->wAttrib & FILE_ATTRIBUTE_REPARSE_POINT) && !isMountRoot(node->pszFullName);
  // The Trash serves any folder of a local fixed disk, so a letter substituted for such a folder
  // (its location a drive path) is offered it too; a network name behind the letter is not.
  const WCHAR* location = pdi->szRemoteName;
  // The second character tells the two apart: "D:\Work" has a colon there, "\\server\share" a
  // backslash.
  bool substituted = location[0] && location[1] == u':';
  bool offerRecycle = pdi->bDriveType == 3 && (!location[0] || substituted) && !link;
  Text path = node->pszFullName;
  WCHAR letter = path[0];
  auto drawTitle = [&] {
    uiClearHotSpots(1);
    conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, link ? "DELETE link:" : "DELETE sub-directory:", gAttrFrames);
    showPath(gyCmd1, WORD(link ? 13 : 22), node->pszFullName, gnCols - (link ? 13 : 22));
  };
  drawTitle();
  // No delete, the silent one included, takes a drive's root.
  if (node->wLevel == 0) {
    commandError("Cannot delete root directory");
    return CmdSkipped();
  }
  bool toRecycle = false;
  if (!fSilent) {
    // psiChild counts as a child only when its level is deeper than the node's. A link skips this
    // test and the next, since its contents are not deleted with it.
    if (!link && (node->nFiles || (node->psiChild && node->psiChild->wLevel > node->wLevel))) {
      if (commandError("Directory not empty (see help for Alt-Prune)") == KEY_F1) ShowHelp(HELP_TOPIC_PRUNE);
      return CmdSkipped();
    }
    // Without logged subdirectories the tree cannot show that the directory is empty, so the
    // delete is refused.
    if (!link && !node->fSubdirsLogged) {
      commandError("Directory contents not logged");
      return CmdSkipped();
    }
    auto ask = [&] {
      conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
      conPutText(gyMsg, 0, link ? "Delete this link (its target is not touched)?" : "Delete this directory?", gAttrFrames);
      uiShowNoYesHints();
    };
    ask();
    BYTE level = gConfig.bOverrideAttribs;
    if (!overrideCovers(level, node->wAttrib)) {
      DWORD a = node->wAttrib;
      const int answer = AskForceRsh(FORCE_DELETE, nullptr, nullptr, a & FILE_ATTRIBUTE_READONLY,
                                     a & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), &level, 'D');
      // Unlike the rename, only 'Y' goes on here; a retry answer counts as declined.
      if (answer != 'Y') return CmdDeclined(answer);
      // The attribute question was shown in between, so the title and the delete question are
      // drawn again before the key is read.
      drawTitle();
      ask();
    }
    // Each prompt that offers the bin starts from the setting, so an F4 choice made in an earlier
    // delete does not carry over.
    if (offerRecycle && !fAfterPrune) histSetToggle(&HISTTOGGLES::fRecycleDeletes, (gConfig.bRecycleBin & 1) ? 1 : 0);
    for (;;) {
      if (offerRecycle) {
        uiPutKeyLabel(gyCmd2, 55, 0, 2, KEY_F4, u"F4 Use Recycle Bin (   )");
        conPutText(gyCmd2, COL_TOGGLE_VALUE, gHistToggles.fRecycleDeletes ? "yes" : "no ", gAttrFrames);
      }
      KEYCODE key = kbdGetKey(0, 1);
      if (key == KEY_ESC) return CmdCancelled();
      // Enter counts as No and skips this directory, while Esc cancels the command.
      if (key == KEY_ENTER || key == 'N') return CmdSkipped();
      if (key == 'Y') break;
      if (key == KEY_F1) ShowHelp(commandHelpTopic());
      else if (key == KEY_F4 && offerRecycle) histSetToggle(&HISTTOGGLES::fRecycleDeletes, !gHistToggles.fRecycleDeletes);
      else uiBeep();
    }
    // A silent delete never gets here and keeps false, and one after a prune is excluded, so
    // neither goes to the bin.
    toRecycle = offerRecycle && gHistToggles.fRecycleDeletes && !fAfterPrune;
  }
  // The directory is reached as the log found it, never through a link that took its place.
  CheckedFolders checked;
  OpsCheckWayTo(node);
  // Read-only, hidden and system go first; they come back when the delete does not happen.
  DWORD before = qioGetAttributes(path.c_str());
  // Equal values of cleared and before mean there is nothing to restore. A failed attribute change
  // sets them equal again, and the delete is still tried.
  DWORD cleared = before;
  if (before != INVALID_FILE_ATTRIBUTES && !link) {
    if (cleared & FILE_ATTRIBUTE_READONLY) cleared &= ~FILE_ATTRIBUTE_READONLY;
    if (cleared & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) cleared &= ~(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
    if (cleared != before && !qioSetFileAttributesW(path.c_str(), cleared & 0xFFFF)) cleared = before;
  }
  auto restoreAttributes = [&] {
    if (cleared != before) (void)qioSetFileAttributesW(path.c_str(), before & 0xFFFF);
  };
  for (;;) {
    // Runs again after a retry answer, or when at least one hidden link was removed. A directory
    // that is still not empty with no such link left goes to the error report, so the loop cannot
    // spin on it.
    DWORD error = qioDeletePath(path.c_str(), toRecycle, true);
    if (!error) break;
    // Links the tree leaves out are the directory's too: each goes as itself.
    if (error == ERROR_DIR_NOT_EMPTY && !link && DeleteHiddenLinks(path.c_str()) > 0) continue;
    if (reportFor(path.c_str(), letter, int(error)) != ERR_ANSWER_RETRY) {
      restoreAttributes();
      RethreadBranch(pdi->psiRoot->psiChild);
      return CmdFailed(error);
    }
  }
  // Read before RemoveGoneBranch takes the node out of the tree; the refresh below works on the
  // parent.
  SUBDIRINFO* parent = node->psiParent;
  (void)start;  // the whole volume's links are found by the branch removal itself
  RemoveGoneBranch(node);
  ForgetLastAnswer();
  // Removing an entry changes the parent's times on disk, so they are read into its node again.
  // The root is left out, because a find call on a drive's root returns no entry for it. A failed
  // lookup keeps the old values.
  if (gConfig.bAutoRefresh != 1 && parent->wLevel) {
    WIN32_FIND_DATAW fd;
    HANDLE h = qioFindFirstFile(parent->pszFullName, &fd);
    if (h != INVALID_HANDLE_VALUE) {
      (void)qioFindClose(h);
      parent->wAttrib = WORD(fd.dwFileAttributes);
      qioPackFileTime(fd.ftCreationTime, &parent->stCreated.dwDate, &parent->stCreated.dwTime);
      qioPackFileTime(fd.ftLastWriteTime, &parent->stWritten.dwDate, &parent->stWritten.dwTime);
      qioPackFileTime(fd.ftLastAccessTime, &parent->stAccessed.dwDate, &parent->stAccessed.dwTime);
    }
  }
  RethreadBranch(pdi->psiRoot->psiChild);
  return CmdDone();
}

// ---- Hide / unhide ----

CmdResult HideUnhideCommand(SUBDIRINFO* node, LONG listIndex) {
  Text path;
  // A directory node is itself an entry, so the later steps treat directories and files alike.
  // With a null node the entry is set from the list below.
  ENTRYHEAD* entry = node;
  uiDrawHidePrompt(node != nullptr);
  if (node) {
    path = node->pszFullName;
    showPath(gyCmd1, 27, node->pszFullName, gnCols - 27);
  } else {
    if (!gView.list || listIndex < 0 || listIndex >= gView.count) return CmdSkipped();
    entry = gView.list->apEntries[listIndex];
    WCHAR full[2050];
    GetEntryPath(full, entry);
    path = full;
    WCHAR name[PATH_BUFFER_CHARS], shown[kGridCols + 1];
    GetEntryDisplayName(name, entry);
    FitTextMarked(shown, name, -1, gnCols - 18);
    conPutTextW(gyCmd1, 18, shown, gAttrDirectory);
  }
  // The disk decides between hiding and unhiding, since the logged attributes may be out of date;
  // they are used only when the disk gives none.
  DWORD attributes = qioGetAttributes(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) attributes = entry->wAttrib;
  std::string question = (attributes & FILE_ATTRIBUTE_HIDDEN) ? "Unh" : "H";
  question += "ide this ";
  question += node ? "directory?" : "file?";
  conClearBox(gyMsg, 0, gyMsg, gxLast, gAttrFrames);
  conPutText(gyMsg, 0, question.c_str(), gAttrFrames);
  if (const KEYCODE answer = AskYesNoAll(gyMsg, 0); answer != 'Y') return CmdDeclined(answer);
  // Flips the hidden bit and keeps the rest: 0x21 becomes 0x23, and 0x23 becomes 0x21. Computed
  // once, so a retry aims for the same state instead of flipping back.
  DWORD flipped = attributes ^ FILE_ATTRIBUTE_HIDDEN;
  CheckedFolders checked;
  OpsCheckWayToEntry(entry);
  for (;;) {
    if (qioSetFileAttributesW(path.c_str(), flipped & 0xFFFF)) {
      entry->wAttrib = WORD(flipped);
      ForgetLastAnswer();
      return CmdDone();
    }
    // Read before the error is shown, since calls made while reporting could replace the last
    // error.
    const DWORD error = GetLastError();
    if (reportFor(path.c_str(), path[0], int(error)) != ERR_ANSWER_RETRY) return CmdFailed(error);
  }
}

// ---- Drop a node ----

int RemoveCurrentDirNode(SUBDIRINFO* node, SUBDIRINFO* start, int fMark) {
  (void)start;
  // Parent and volume are read before the branch is removed. This changes the tree only, not the
  // disk, and leaves a root node in place.
  SUBDIRINFO* parent = node->psiParent;
  DISKINFO* pdi = node->pdi;
  if (node->wLevel == 0) return 1;
  RemoveGoneBranch(node);
  RethreadBranch(pdi->psiRoot->psiChild);
  if (fMark) parent->fBranchReleased = 1;
  return 1;
}

// ---- Release ----

namespace {

// psiChild alone is no proof of a branch; its level must be deeper than the node's.
bool hasBranch(const SUBDIRINFO* n) { return n->fSubdirsLogged || (n->psiChild && n->psiChild->wLevel > n->wLevel); }

bool isAncestor(const SUBDIRINFO* n, const SUBDIRINFO* dir) {
  Text prefix = n->pszFullName;
  // The closing backslash keeps C:\AB from passing as an ancestor of C:\ABC. The root already has
  // one, so the root's prefix equals its own path and the n != dir test is needed to exclude it.
  if (n->wLevel) prefix += u'\\';
  return n != dir && Text(dir->pszFullName).starts_with(prefix);
}

// The walk of N and O: ancestors keep their nodes (N: and lose their files), every other branch
// is freed below; the directory's own branch is released (N) or left alone (O).
void releaseOthers(DISKINFO* pdi, SUBDIRINFO* dir, bool nonCurrent) {
  SUBDIRINFO* root = pdi->psiRoot;
  for (SUBDIRINFO* n = root; n;) {
    if (n == dir) {
      if (!nonCurrent) {
        SUBDIRINFO* after = n->psiNext;  // past the directory's branch
        // A following node at the root's level or above is outside this volume's tree and ends the
        // walk. The continue skips the normal step, which would enter the branch that O leaves
        // alone.
        n = after && after->wLevel > root->wLevel ? after : nullptr;
        continue;
      }
      // Starts at the first child and not at the directory itself, and only when that child really
      // lies below it.
      if (n->psiChild && n->psiChild->wLevel > n->wLevel) UnlogBranchFiles(n->psiChild, 1);
    } else if (isAncestor(n, dir)) {
      if (nonCurrent) UnlogBranchFiles(n, 0);
    } else if (hasBranch(n)) {
      FreeBranchNodes(n, 1);
    }
    // The next node is looked up after the freeing; one picked earlier could be among the nodes
    // just freed.
    n = NextInBranch(n, root);
  }
}

// The drive list of D: released letter by letter until Esc or a lower-case letter.
void releaseDrives() {
  const ScreenStateScope shown(SCREEN_RELEASE_DRIVE);
  uiClearHotSpots(1);
  conClearBox(gyCmd1, 0, gyMsg, gxLast, gAttrFrames);
  uiPutKeyLabel(gyMsg, 60, 0, 2, KEY_F1, u"F1 Help");
  uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
  conPutText(gyCmd2, 0, "(Hold shift to release multiple drives)", gAttrFrames);
  conClearBox(gyCmd2, 39, gyCmd2, gxLast, gAttrFrames);
  // The letters are drawn again on each round, because a release shortens the list. The loop also
  // ends when no disk is left.
  while (gnDisks > 0) {
    conClearBox(gyMsg, 0, gyMsg, 40, gAttrFrames);
    uiClearRowHotSpots(gyMsg);
    uiPutKeyLabel(gyMsg, 60, 0, 2, KEY_F1, u"F1 Help");
    uiPutKeyLabel(gyMsg, COL_HINT_ESC, 0, 3, KEY_ESC, u"Esc Cancel");
    std::string letters;
    DISKINFO* pdi = gpdiFirst;
    WORD col = 1;
    // The volumes form a ring, so the count ends the walk, not a null link. Letters stand two
    // columns apart: three drives take columns 1, 3 and 5.
    for (WORD i = 0; pdi && i < gnDisks; ++i, pdi = pdi->pdiNext, col = WORD(col + 2)) {
      WCHAR label[2] = {WCHAR(pdi->cDrive), 0};
      // The label sends the lower-case letter ('C' is 67, plus 32 gives 'c', 99), so choosing it
      // releases that drive and closes the list.
      uiPutKeyLabel(gyMsg, col, 0, 1, KEYCODE(pdi->cDrive + 32), label);
      letters += char(pdi->cDrive);
    }
    conClearBox(gyCmd1, 0, gyCmd1, gxLast, gAttrFrames);
    conPutText(gyCmd1, 0, ("RELEASE DISK DRIVE FROM MEMORY (Logged drives: " + letters + ")").c_str(), gAttrFrames);
    DWORD detail = 0;
    KEYCODE key = kbdReadKeyEvent(1, &detail);
    if (key == KEY_F1) {
      ShowHelp(HELP_TOPIC_RELEASE_DRIVE);
      continue;
    }
    if (key == KEY_ESC) break;
    bool upper = key >= 'A' && key <= 'Z';
    if (!upper && !(key >= 'a' && key <= 'z')) continue;
    if (DISKINFO* hit = FindVolumeByLetter(WCHAR(upper ? key : key - 32))) ReleaseVolume(hit);
    // A lower-case letter closes the list even when no logged drive has that letter.
    if (!upper) break;
  }
}

}  // namespace

ReleaseOutcome ReleaseDriveCommand(DISKINFO* pdi, LONG listIndex) {
  const auto chose = [](int letter) { return ReleaseOutcome{CmdDone(), letter}; };
  SUBDIRINFO* dir = gView.psi;
  // With a valid list position the command works on the directory that holds that entry, which may
  // differ from the view's current one.
  if (gView.list && listIndex >= 0 && listIndex < gView.count && gView.list->apEntries[listIndex])
    dir = EntryParent(gView.list->apEntries[listIndex]);
  for (;;) {
    uiDrawReleasePrompt();
    KEYCODE key = kbdGetKey(0, 1);
    switch (key) {
      case KEY_ESC: return {CmdCancelled()};
      case KEY_F1: ShowHelp(HELP_TOPIC_RELEASE); continue;
      case 'A':
        for (DISKINFO* other = gpdiFirst; gnDisks > 1;) {
          // Steps over the disk to keep. If the step leads back to it, it is alone on the ring and
          // the walk ends.
          if (other == pdi) other = other->pdiNext;
          if (other == pdi) break;
          // Read before the release, since the released volume's link cannot be relied on
          // afterwards.
          DISKINFO* next = other->pdiNext;
          ReleaseVolume(other);
          other = next;
        }
        if (pdi) {
          SetCurrentPlace(pdi, dir);
        }
        return chose('A');
      case 'B':
        if (dir && hasBranch(dir)) FreeBranchNodes(dir, 1);
        return chose('B');
      case 'C':
        if (dir) UnlogBranchFiles(dir, 0);
        return chose('C');
      case 'D':
        releaseDrives();
        return chose('D');
      case 'F':
        if (dir) UnlogBranchFiles(dir, 1);
        return chose('F');
      case 'N':
      case 'O':
        if (pdi && dir) releaseOthers(pdi, dir, key == 'N');
        return chose(key);
      case 'T':
        if (pdi) ReleaseVolume(pdi);
        // Outside the global view the outcome is given as 'D', the same letter the drive list
        // returns.
        return chose(gaUiPane[gUi.pane].viewMode == VIEW_GLOBAL ? 'T' : 'D');
      case KEY_F4: {
        ShowNetworkDialogResult(WNetDisconnectDialog(nullptr, 1));
        // The letters are listed again after the disconnect dialog, so the test below sees which
        // ones have gone.
        ListDriveLetters(0);
        // The whole ring is looked at before any disk goes (a release moves the ring's start).
        std::vector<DISKINFO*> gone;
        DISKINFO* d = gpdiFirst;
        for (int i = 0; d && i < gnDisks; ++i, d = d->pdiNext)
          if (!IsDriveLetterListed(d->cDrive)) gone.push_back(d);
        for (DISKINFO* g : gone) ReleaseVolume(g);
        // If no logged drive lost its letter, nothing was released and the command counts as
        // skipped, whatever happened in the dialog.
        return gone.empty() ? ReleaseOutcome{CmdSkipped()} : chose('D');
      }
      default: continue;
    }
  }
}

// ---- Invert ----

int InvertTagsCommand(int fAll, SUBDIRINFO* node, int fTreeWindow) {
  for (;;) {
    uiDrawInvertPrompt(fAll || fTreeWindow);
    KEYCODE key = kbdGetKey(0, 1);
    if (key == 'F') {
      // The inversion is kept per pane, so only the active pane's flag flips. No tags change; the
      // caller is told to filter again.
      WORD slot = gUi.pane;
      SetFilterInverted(slot, gafFilterInverted[slot] == 0 ? 1 : 0);
      return WindowAction::Refilter;
    }
    if (key == 'T' || key == 'I') {
      if (!fAll && !fTreeWindow && !node) return 'i';
      // A given node wins over the tree window: only its tags are inverted, even when both are
      // passed.
      if (node) {
        InvertTags(node);
      } else if (fTreeWindow && gView.pdi) {
        // With the pane's flag in gafDirEntries set, each directory of the volume takes part;
        // otherwise only those whose files have been read.
        bool every = gafDirEntries[gUi.pane] != 0;
        for (SUBDIRINFO* n = gView.pdi->psiRoot; n; n = NextInBranch(n, gView.pdi->psiRoot))
          if (every || n->bFilesRead == FILES_READ) InvertTags(n);
      } else if (fAll) {
        InvertTags(nullptr);
      }
      return fAll ? 1 : 'i';
    }
    if (key == KEY_F1) {
      ShowHelp(fAll ? (fTreeWindow ? HELP_TOPIC_INVERT_ALL_TREE : HELP_TOPIC_INVERT_ALL_FILES) : (fTreeWindow ? HELP_TOPIC_INVERT_TREE : HELP_TOPIC_INVERT_FILES));
      continue;
    }
    // Both keys leave with 0 and no change; a key not handled above draws the prompt again.
    if (key == KEY_ENTER || key == KEY_ESC) return 0;
  }
}
