#!/usr/bin/env bash
# Checks every #include "folder/..." of the program's folders against the layer order: a file may
# include headers of its own folder and of the folders below it, never above. cfg/ (the option
# editor) sits on platform, settings and ui only, doctext/ (the document reader program's
# parsers) on platform only, qshell/ (the shell-menu helper) on platform,
# settings, ui and fs; apps/ may include both; tests/, bench/ and fuzz/ may include anything.
# Prints each upward include as file:line: include and exits 1 when there is one.
#
# It also checks who owns each global that a header declares (extern): a global belongs to the
# lowest layer whose .cpp files write it, so a header may not declare a global that only layers
# above it write. A write is what scripts/lib/writes.py finds (an assignment, `++`/`--`, a copy or
# fill into it, a call of a changing member function); the program's folders count, not tests/,
# bench/ or fuzz/. Hooks are exempt: function pointers and records made only of function pointers,
# which the layers above install.
#
# Last, records with one owner (the table `owned` below): only the .cpp files of the owner's folder
# write such a record; other folders call the owner's functions. Each write elsewhere is printed as
# file:line.
set -euo pipefail
cd "$(dirname "$0")/.."

# The records with one owner, a row each: the global, then the folder whose .cpp files alone write it.
owned=(
  "gScreenState ui"  # the guard ScreenStateScope and uiSetScreenState (ui/screen.h)
  "gHistToggles ui"  # histSetToggle, histSetLfcColour (ui/history.h)
  "gaPane core"  # SetPaneCursor, SetPaneShown, SetPanePath, SetPaneSearch, MarkPane ... (core/model.h)
  "gView core"  # SetCurrentPlace, SetViewList, SetListTagFigures, MarkViewEntry ... (core/model.h)
  # The loaded application menu (launch/menufile.h): ReadMenuFile, BuildMenuLines, SetMenuTop,
  # LinkMenuItems, UnlinkMenuItem, OpenMenuLine, CloseMenuLine, SetMenuText.
  "gpMenuFirst launch"
  "gpMenuLines launch"
  "gnMenuLines launch"
  "gnMenuItems launch"
  "gwMenuTop launch"
  "gpMenuText launch"
  # The file-specification slots (core/filespec.h): ResetFileSpecSlot, CopyFileSpecSlot,
  # StoreFileSpec, SetFileSpecText, SetFilterInverted.
  "gapSpecRecords core"
  "gawSpecTerms core"
  "gafSpecNotAll core"
  "gafFilterInverted core"
  "gaszSpecText core"
  "gaszSpecLabel core"
  "gUi ui"  # uiSetCurrentPane, uiSetSplit, uiSetFileDisplay, uiSetState, SelectPanel (ui/screen.h)
  # The screen's split and cursor (ui/screen.h): uiSetSplitRow, uiKeepSplitRow, uiSetSplitColumn,
  # uiSetPaneSide, SelectPanel, conSetCursorPos, conStepCursor; the remembered field cursor
  # (ui/edit.h): uiForgetEditCursor; the file window's rows (views/filelayout.h): SetFileRows.
  "gySplitRow ui"
  "gnTreeRows ui"
  "gnLowerRows ui"
  "gySplitKept ui"
  "gxSplit ui"
  "gxSplitLast ui"
  "gwPaneSide ui"
  "gxCursor ui"
  "gyCursor ui"
  "gwEditRememberedCursor ui"
  "gwFileRows views"
  # The key sources (ui/keys.h): kbdPushKey, kbdClearPendingKeys, kbdDropPendingKey, kbdQueueInsert,
  # kbdQueueTake, kbdQueueMacro, kbdClearQueue, kbdPrepareMacro, kbdSetMacroRepeat, kbdEndMacro; the
  # last key's detail: kbdReadWindowKey, kbdSetKeyDetail; the key log (commands/macros.h):
  # KeyLogRecorder, SetKeyLogTrace.
  "gPendingKeys ui"
  "gnPendingKeys ui"
  "MacroKeyStack ui"
  "gnMacroKeys ui"
  "gnQueuedKeys ui"
  "gnMacroRepeat ui"
  "gfMacroStopOnError ui"
  "gfMacroStopOnHome ui"
  "gfMacroStopOnEnd ui"
  "gKeyDetail ui"
  "gKeyLog commands"
  # The archive dialog's level and flags (archive/arcchoice.h): arcSetEngineOptions.
  "gArcLevel archive"
  "gfArcEncrypt archive"
  "gfArcZipCrypto archive"
  "gfArcTimeNewest archive"
  # The tree's and the split panes' orders (core/sort.h): SetTreeSortByNumber, SetSplitSortDifferent.
  "gfTreeSortByNumber core"
  "gfSplitSortDifferent core"
  # The windows' and views' state: the file window's first slot (views/filelayout.h): SetFirstShown,
  # ShowSavedPage; the sort records (core/sort.h): SetFileSort, SetDirSort, UseDirEntriesSort,
  # SetActiveSort, RestorePaneSort; SetDirWritten (core/upkeep.h); RequestTreeRepaint, TreeRepainted
  # (core/treelines.h); the screen size and tree share (ui/screen.h): uiSetScreenSize,
  # uiSetTreeSizeValue, uiKeepTreeSize; kbdRequestKeyBarRedraw, uiSetFileWindowOpen (ui/keys.h);
  # TakePendingCursorName (commands/launching.h); SetJumpPath (commands/qlist.h); ClearFindLogRequest
  # (commands/filterprompt.h); SetDuplicatesList (views/fileview.h); ForgetCompareRoot (ops/compare.h);
  # SetSplitStats (core/layout.h); SetQuickSearchMatch (core/tree.h).
  "gnFirstShown views"
  "gaSort core"
  "gfDirWritten core"
  "gfTreeRepaint core"
  "gnCols ui"
  "gnRows ui"
  "gfRedrawKeyBar ui"
  "gafFileWindowOpen ui"
  "gszPendingCursorName commands"
  "gszJumpPath commands"
  "gszFindLogBranch commands"
  "gfFindLogRequest commands"
  "gafDuplicatesList views"
  "gszLastCompareRoot ops"
  "gwSplitStats core"
  "gpsiQuickSearchMatch core"
  "gbTreeSizeValue ui"
  # What the command line and the option file set: QaapEnable (commands/qaap.h); SetDefaultPathMode
  # (core/startup.h); SwitchOffNoLogList (core/nolog.h); uiSetViewCodePage (ui/screen.h);
  # LoadArchiverDefinitions, FreeArchiverDefinitions (archive/archiver.h); NameQlogFile
  # (commands/qlogdialog.h); uiTakeQuitAfterLog (ui/prompts.h); SetEditorCommand, SetViewerCommand,
  # ForgetToolCommands, ForgetIniPath (core/options.h); StepFileColourMode (core/colorrules.h).
  "gQaapMode commands"
  "gbDefaultPathMode core"
  "gnNoLogEntries core"
  "gnViewCodePage ui"
  "gpArchiverFirst archive"
  "gszQlogFile commands"
  "gfQuitAfterLog ui"
  "gszAltEditor core"
  "gszAltViewer core"
  "gszEditor core"
  "gszViewer core"
  "gszIniPath core"
  "gwFileColours core"
  # The screen colours (settings/colors.h): ApplyOptionColors, SetWindowColor, HotKeyColorScope; the
  # option record (settings/options.h): SetConfigRecord, RememberCopyAttribModes, RootFilesScope;
  # the tree pictures (core/treelines.h): BuildTreePicture, FreeTreePicture.
  "gAttrFramesAlt settings"
  "gAttrHotKey settings"
  "gAttrMenu settings"
  "gAttrWindow settings"
  "gConfig settings"
  "gaTreeLines core"
  # The error box's skip memory and its tagged-run mode (ui/errors.h): uiSetStickyAnswer,
  # uiSetTaggedOperation; the progress line set aside for a question (ui/progress.h): ProgressAside;
  # the kept case-cycle states (ui/edit.h): uiKeepCaseModes.
  "gErrorSkipCodes ui"
  "gfTaggedOperation ui"
  "gfProgressRunning ui"
  "gbCaseModeName ui"
  "gbCaseModeExt ui"
  # The open archive (archive/openarchive.h): SetOpenArchivePath, ForgetOpenArchivePath,
  # SetOpenArchiver, BeginArchiveRead, SetArchiveEngineExtracts, SetArchiveEngineOrdinals,
  # SetArchiveHasPaths, MarkArchiveBackslashPaths, SetArchiveWindowOpen; MarkArchiveEncrypted
  # (archive/listparse.h); ForgetArchiveMultiVolume (archive/archiver.h).
  "gOpenArchive archive"
  "gfArchiveEncrypted archive"
  "gfArchiveMultiVolume archive"
  "gnLastAnswer core"  # SetLastAnswer, ForgetLastAnswer (core/dircmds.h)
  # The search's current term and its cancel flag (search/terms.h, search/content.h): SetSearchTerm,
  # ClearSearchTerm, TakeSearchCancel, ForgetSearchCancel.
  "gSearchTerm search"
  "gfSearchCancel search"
  # The search prompts' mode and kind (ui/history.h): histSetSearchMode, histLeaveRegexMode,
  # histNextSearchMode, histSetSearchFor.
  "gbSearchMode ui"
  "gbSearchFor ui"
  # The search handed to the next view (viewer/commands.h): HandSearchToViewer; the last run's wait
  # (launch/run.h): ForgetProgramWaited.
  "gfSearchHandedToViewer viewer"
  "gfProgramWaited launch"
  # The key reader's browsing state and modifier bar (ui/keys.h): kbdSetBrowsing, kbdSetModifierBar.
  "gfBrowsing ui"
  "gwModifierBar ui"
  # The file windows' name column (ui/screen.h): uiSetNameExtra.
  "gwNameExtra ui"
  # The screen's shadow grid (ui/screen.h): the con... drawing primitives, conPutCells for cells
  # laid out by the caller.
  "gScreen ui"
  # The answer of the last error box (fs/qnt.h): KeepLastErrorAnswer, ForgetLastErrorAnswer.
  "gnLastErrorAnswer fs"
  # The Esc flag (ui/busy.h): the clock thread and busy mode in ui; elsewhere uiRaiseAbort,
  # uiClearAbort, uiTakeAbort.
  "gfAbort ui"
  # The viewer's line number for #QTLine (fs/pathsvc.h): PublishViewerLineNumber.
  "gnViewerLineNumber fs"
)

# Lowest first; the same order as QDR_LAYERS in CMakeLists.txt.
layers=(platform settings ui fs core archive views launch ops search viewer commands windows apps)

declare -A allowed
below=""
for dir in "${layers[@]}"; do
  below="$below $dir"
  allowed[$dir]="$below"
done
allowed[cfg]=" platform settings ui cfg"
allowed[qshell]=" platform settings ui fs qshell"
allowed[doctext]=" platform doctext"
allowed[apps]="${allowed[apps]} cfg doctext qshell"

status=0
for dir in "${!allowed[@]}"; do
  [ -d "$dir" ] || continue
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    # The folder the include names, matched in bash itself (a process per include takes minutes).
    [[ ${rest#*:} =~ \"([^\"/]+)/ ]] || continue
    target=${BASH_REMATCH[1]}
    case " ${allowed[$dir]} " in
      *" $target "*) ;;
      *)
        # Only folders of the program are layers; other quoted paths are not checked.
        if [[ -n "${allowed[$target]:-}" ]]; then
          echo "$file:$line: $dir/ includes $target/ (above it): ${rest#*:}"
          status=1
        fi
        ;;
    esac
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"/]+/' "$dir" \
             --include='*.h' --include='*.cpp' --include='*.hpp' --include='*.c' || true)
done
if [ "$status" -ne 0 ]; then
  echo "check-layers: upward includes found (order: ${layers[*]}; cfg on platform settings ui; doctext on platform; qshell on platform settings ui fs)" >&2
fi

spec=""
for dir in "${!allowed[@]}"; do spec="$spec${spec:+;}$dir:${allowed[$dir]}"; done
python3 - "$spec" "${owned[@]}" <<'PY' || status=1
import sys
sys.path.insert(0, "scripts/lib")
from writes import array_members, header_globals, line_of, sources, writes

below = {k: set(v.split()) for k, v in (row.split(":") for row in sys.argv[1].split(";"))}
owner = dict(row.split() for row in sys.argv[2:])

decls = header_globals(below)
arrays = array_members(below)
names = {n for n, _, _ in decls}
writers = {}
foreign = []  # writes to an owned record outside its owner's folder
for d, f, text in sources(below, (".cpp", ".c")):
    for n, at in sorted(writes(text, names | set(owner), arrays), key=lambda w: w[1]):
        writers.setdefault(n, set()).add(d)
        if n in owner and d != owner[n]:
            foreign.append("%s:%d: %s/ writes %s, which only %s/ writes" % (f, line_of(text, at), d, n, owner[n]))

failed = False
for n, d, where in sorted(decls, key=lambda x: x[2]):
    w = writers.get(n)
    if w and not (w & below[d]):
        print("%s: %s/ declares %s, written only in %s (above it)" % (where, d, n, " ".join(sorted(w))))
        failed = True
if failed:
    print("check-layers: a header declares a global that only layers above it write: move the global to "
          "the layer that writes it, and let the layers below read it through a hook", file=sys.stderr)
if foreign:
    print("\n".join(foreign))
    print("check-layers: a record with one owner is written outside its owner's folder: call the owner's "
          "functions (the table `owned` in scripts/check-layers.sh)", file=sys.stderr)
sys.exit(1 if failed or foreign else 0)
PY
exit "$status"
