// Installs the services of the commands layer and of the layers below it into the model's hooks
// (core/neighbours.h), the file layer's (fs/pathsvc.h), the operations' (ops/uphooks.h), the
// viewer's (viewer/gather.h), the line editor's and the history window's (ui/edit.h,
// ui/history.h) and the key readers' and error box's (ui/hooks.h).
#include "commands/archivedelete.h"
#include "commands/commandhooks.h"

#include "commands/archiveops.h"
#include "commands/archiverun.h"
#include "commands/browse.h"
#include "commands/dirhistory.h"
#include "commands/drivepicker.h"
#include "commands/findlog.h"
#include "commands/launching.h"
#include "commands/logdisk.h"
#include "commands/macros.h"
#include "commands/qaap.h"
#include "commands/qlist.h"
#include "commands/remotesite.h"
#include "commands/treespec.h"
#include "commands/uphooks.h"
#include "core/editaids.h"
#include "core/histfile.h"
#include "core/model.h"
#include "core/neighbours.h"
#include "fs/pathsvc.h"
#include "launch/toolcmd.h"
#include "ops/bytecompare.h"
#include "ops/fileops.h"
#include "ops/masks.h"
#include "ops/opsupport.h"
#include "ops/renamemask.h"
#include "ops/uphooks.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/options.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/history.h"
#include "ui/hooks.h"
#include "viewer/comparecmd.h"
#include "viewer/gather.h"
#include "viewer/load.h"
#include "viewer/session.h"
#include "views/filelayout.h"

COMMANDSUPHOOKS gCommandsUpHooks;

namespace {

int compareForReplace(const WCHAR* source, const WCHAR* target, int alternate) {
  OpsProgressBytes bytes;
  int result = CompareFileBytes(source, target, bytes);
  if (result == COMPARE_DIFFERENT) RunCompareProgram(-1, source, target, alternate);
  if (result == COMPARE_FIRST_UNOPENED || result == COMPARE_SECOND_UNOPENED) {
    const WCHAR* failed = result == COMPARE_FIRST_UNOPENED ? source : target;
    DWORD err = GetLastError();
    (void)ReportError(failed[0], int(err ? err : ERROR_FILE_NOT_FOUND), failed);
  }
  return result == COMPARE_EQUAL || result == COMPARE_DIFFERENT ? result : -1;
}

// A typed path that is a name mask: its drive part stays as typed and the rest is expanded as the
// name of no list entry. One that gives no name, or too long a path, stays as typed.
void expandTypedNameMask(WCHAR* text) {
  const size_t drive = text[0] && text[1] == u':' ? 2 : 0;
  WCHAR expanded[kMaskNameChars + 1];
  ExpandAndApplyMask(u"", text + drive, -1, nullptr, expanded);
  if (expanded[0] && drive + wcslen(expanded) <= QDR_MAX_PATH) wcscpy(text + drive, expanded);
}

}  // namespace

void InstallCommandHooks() {
  // The model's and the settings readers' calls into the views, launching, viewer and commands
  // layers (the viewer program is the viewer's own, InstallViewerHooks).
  gCoreUpHooks = COREUPHOOKS{
      .treeEnd = [] { return gyTreeEnd; },
      .normalizeToolCommand = NormalizeToolCommand,
      .viewedPath = [] { return static_cast<const WCHAR*>(gViewerSession.szPath); },
      .browseTreeForDir = BrowseTreeForDir,
      .runQlistFile = RunQlistFile,
      .findLogStoring = [] { return int(gfFindLogStoring); },
      .dirHistory = DirHistory,
  };
  // The viewer's Edit and eXecute commands.
  gViewerUpHooks = VIEWERUPHOOKS{
      .editCommand = [](const WCHAR* path, int alternate, int tagged, LONG entryIndex) {
        return EditCommand(path, alternate, tagged, entryIndex);
      },
      .executeCommand = [](LONG entryIndex, int alternate, const WCHAR* path) {
        return ExecuteCommand(entryIndex, alternate, path);
      },
  };
  gOpsUpHooks = OPSUPHOOKS{
      // The J key of the target-exists prompt compares the files byte for byte and runs the
      // compare program on different ones.
      .compareForReplace = compareForReplace,
      // The return pass of a Two way mirror reaches its destination through the tree's path
      // prompt.
      .mirrorTreespec = [](WORD* pBarRow, WORD* pBarColumn, int left, LONG* pFirst, const WCHAR* path) {
        return PromptTreespec(pBarRow, pBarColumn, left, pFirst, 3, path);
      },
      // The delete commands show the file under question in the pane's autoview.
      .autoviewEntry = [](LONG index) {
        if (gConfig.bArchiveListOutput & 0x10) (void)OpenArchive(1, 1, index, 1);
        else (void)ViewFile(0, 0, 1, int(index), nullptr, 0, 1);
      },
      .promptLogOptions = [] { return PromptLogOptions(0, 1); },
      // The delete commands of an archive window run the definition's delete command.
      .checkArchiveWritable = CheckArchiveWritable,
      .deleteFromArchive = DeleteFromArchive,
      .deleteTaggedFromArchive = DeleteTaggedFromArchive,
  };
  // The remote drives' certificate question and messages (the certificate file is the remote site
  // dialog's), and the rename masks' expansion of a typed path that is a name mask.
  gFileUpHooks = FILEUPHOOKS{
      .certPrompt = AskTrustCertificate,
      .remoteNotify = [](const WCHAR* text) { return int(ShowNetMessage(text)); },
      .expandNameMask = expandTypedNameMask,
  };
  // The line editor's aids: the model's (core/editaids.h) and the rename masks' check.
  gEditAids = EDITAIDS{
      .entry = EditAidEntry,
      .hasFileList = ViewHasFileList,
      .paneText = EditAidPaneText,
      .viewedPath = EditAidViewedPath,
      .archiveStart = EditAidArchiveStart,
      .browseTree = EditAidBrowseTree,
      .pickRingPath = EditAidPickRingPath,
      .completeDirectory = EditAidCompleteDirectory,
      .checkNameMask = [](const WCHAR* mask) { return CheckNameMask(mask) != 0; },
  };
  // The history window's F3 save and F4 reload of the history file, the drive picker's F3, and
  // the directory ring forgetting a path whose entry the window deleted.
  gHistHooks = HISTHOOKS{
      .saveFile = [] { histSaveFile(0, CurrentDirPath(), 0, 0, 0); },
      .reloadFile = [] {
        histFreeAll();
        histLoadFile(0);
      },
      .refreshDrives = [] { DrivePickerList(); },
      .forgetRingPath = [](const WCHAR* path) { DirHistory(9, 0, path); },
  };
  // The companion program's exchange, the keystroke log and macros, the error box's reconnection,
  // the work background runs hand to the main thread, and the application menu's key bar, for the
  // key readers, the key bars and the layers below.
  gCommandHooks = COMMANDHOOKS{
      .qaapActive = [] { return gQaapMode.fActive; },
      .qaapExchange = QaapExchange,
      .qaapWantsWheel = QaapWantsWheel,
      .keysRecording = [] { return gKeyLog.fRecording; },
      .keyLogOpen = [] { return gKeyLog.fOpen; },
      .keyLogRecorder = KeyLogRecorder,
      .loadMacro = LoadMacro,
      .macroPrompt = MacroPrompt,
      .reconnectNetworkDrive = ReconnectNetworkDrive,
      .mainThreadPosts = ArchiverRunFollowUp,
      .menuKeyBar = DrawMenuKeyBar,
  };
}
