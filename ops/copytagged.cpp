// Copy and move of the tagged files of a file window: the mask or case change, the destination
// with the path mode and the replace policy, then every tagged file through the one-file worker
// with one shared state, the progress line and its estimate, the error log, partial untag marks
// and a new destination when the disk fills up.
#include <optional>
#include <string>
#include <vector>

#include "core/errorlog.h"
#include "core/filelist.h"
#include "core/model.h"
#include "core/options.h"
#include "core/ring.h"
#include "core/sort.h"
#include "core/startup.h"
#include "core/tree.h"
#include "core/upkeep.h"
#include "core/wildcard.h"
#include "fs/copy.h"
#include "fs/faultpath.h"
#include "fs/qnt.h"
#include "fs/remote.h"
#include "fs/scan.h"
#include "launch/expand.h"
#include "ops/compare.h"
#include "ops/copymove.h"
#include "ops/deletes.h"
#include "ops/dircopy.h"
#include "ops/destprompt.h"
#include "ops/fileops.h"
#include "ops/masks.h"
#include "ops/opsupport.h"
#include "platform/checkedfolders.h"
#include "platform/copyahead.h"
#include "platform/heldfolders.h"
#include "ops/renamemask.h"
#include "platform/winerror.h"
#include "platform/wstr.h"
#include "settings/colors.h"
#include "ui/busy.h"
#include "ui/edit.h"
#include "ui/errors.h"
#include "ui/helptext.h"
#include "ui/history.h"
#include "ui/keys.h"
#include "ui/keytable.h"
#include "ui/progress.h"
#include "ui/prompts.h"
#include "ui/questions.h"
#include "ui/screen.h"
#include "views/filecursor.h"
#include "views/filedraw.h"
#include "views/filelist.h"
#include "views/fileview.h"
#include "views/panels.h"
#include "views/tagging.h"

using Text = std::u16string;

namespace {

constexpr WORD kFieldChars = 260;
constexpr int kNetworkNameGone = 64;  // the destination's volume is not read again
constexpr QWORD kLargeDiskBytes = 200000000;
const char* const kNameCaseWords[] = {"*", "ALL UPPER", "all lower", "Word Caps"};
const char* const kExtCaseWords[] = {"*", "UPP", "low", "Cap"};

struct Form {
  WORD (*draw)();
  const char* name;
};
Form formOf(bool move, bool keepPaths) {
  if (keepPaths) return move ? Form{uiDrawDupMoveTaggedPrompt, "Alt-Move"} : Form{uiDrawDupCopyTaggedPrompt, "Alt-Copy"};
  return move ? Form{uiDrawMoveTaggedPrompt, "Ctrl-Move"} : Form{uiDrawCopyTaggedPrompt, "Ctrl-Copy"};
}

bool taggedMatching(const ENTRYHEAD* e) {
  return e && (e->abPaneFlags[gUi.pane] & PF_TAGBITS) && (e->abPaneFlags[gUi.pane] & PF_MATCH);
}

// One run's settings, from the prompts.
struct TaggedRun {
  bool move = false, keepPaths = false;
  decltype(&CopyOneFile) copyWorker = CopyOneFile;  // the directory workers in directory-entries mode
  decltype(&MoveOneFile) moveWorker = MoveOneFile;
  Form form{};
  bool caseMode = false;
  BYTE nameMode = 0, extMode = 0;
  Text typed;              // the typed mask ("*.*" for a case change)
  WCHAR prepared[kMaskNameChars + 1] = u"";
  bool perEntry = false;   // the prepared mask holds fields of the entry
  LONG number = -1;
  short step = 0;
  COPYSTATE state;
  BYTE pathMode = 1;
  // A copy of files neither renames nor deletes the folders it copies between, so its walk holds
  // them open (each file looked up, opened and named relative to them).
  bool holdsFolders = false;
  Text strip;              // the part of each entry's directory the path mode leaves out
  WCHAR dest[QDR_MAX_PATH + 2] = u"";
  WORD inputColumn = 0;

  // The mask prompt: false when it was left.
  bool askMask() {
    WCHAR field[kFieldChars + 3];
    OpsFillField(field, u"", kFieldChars);
    inputColumn = form.draw();
    uiPutKeyLabel(gyCmd2, 63, 0, 2, KEY_F4, u"F4 Confirm (no )");
    nameMode = gbCaseModeName > 3 ? 0 : gbCaseModeName;
    extMode = gbCaseModeExt > 3 ? 0 : gbCaseModeExt;
    bool editing = true, preset = true;
    const bool follow = gConfig.bTabCaseMode == 0;
    for (;;) {
      KEYCODE key;
      if (editing) {
        conPutText(gyMsg, 28, "Change case  ", gAttrFrames);
        key = EditInputLine(gyCmd1, inputColumn, field, 'x', HIST_TARGET, 2, 0, preset, EditFKey(4), commandHelpTopic());
        preset = false;
      } else {
        conClearBox(gyCmd1, inputColumn, gyCmd1, gxLast, gAttrFrames);
        char words[40];
        snprintf(words, sizeof words, "%s.%s", kNameCaseWords[nameMode], kExtCaseWords[extMode]);
        conPutText(gyCmd1, inputColumn, words, gAttrNormal);
        key = kbdGetKey(0, 1);
        if (key == KEY_F3 || key == KEY_UP) {
          kbdPushKey(key);
          editing = true;
          continue;
        }
      }
      if (key == KEY_F4) {
        state.confirm = !state.confirm;
        conPutText(gyCmd2, COL_TOGGLE_VALUE, state.confirm ? "yes" : "no ", gAttrFrames);
      } else if (key == KEY_TAB) {
        if (editing) {
          editing = false;
        } else {
          nameMode = BYTE((nameMode + 1) & 3);
          if (follow) extMode = nameMode;
        }
      } else if (key == KEY_SHIFT_TAB) {
        if (editing) editing = false;
        else nameMode = BYTE((nameMode + 3) & 3);
      } else if (key == KEY_CTRL_TAB) {
        if (editing) editing = false;
        else extMode = BYTE((extMode + 1) & 3);
      } else if (key == KEY_ESC) {
        if (editing) return false;
        editing = true;
      } else if (key == KEY_ENTER) {
        const Text text = OpsFieldText(field);
        // One name for every file would leave one of them: the folder is asked for next.
        if (editing && OpsIsHostPathMask(text)) {
          (void)ShowErrorText(0, "A path is no name mask: type the folder at \"to:\"");
          continue;
        }
        caseMode = !editing || text.empty();
        typed = caseMode ? Text(u"*.*") : text;
        if (!caseMode) {
          number = ApplyNameMask(prepared, typed.c_str(), &step, -1, nullptr);
          perEntry = wcschr(prepared, u':') != nullptr;
        } else {
          wcscpy(prepared, typed.c_str());
        }
        if (ProtectionConfirms() && IsComplexMask(typed.c_str())) state.confirm = 1;
        return true;
      }
    }
  }

  // The top directory of an Alt form: the owner of lowest level among the list's entries.
  SUBDIRINFO* topDirectory() const {
    SUBDIRINFO* top = gView.psi;
    for (LONG i = 0; gView.list && i < gView.count; ++i) {
      SUBDIRINFO* owner = EntryParent(gView.list->apEntries[i]);
      if (i == 0 || owner->wLevel < top->wLevel) top = owner;
    }
    return top;
  }

  // The destination, the path mode and the replace policy: false when left.
  bool askDestination(bool firstPass) {
    uiDrawCopyToLine();
    if (firstPass) {
      // The mask stands where it was typed, over whatever the mask prompt left there (the case
      // texts of a case change).
      Text shown = typed.substr(0, size_t(std::max(0, int(gxLast) - int(inputColumn) - 14)));
      conClearBox(gyCmd1, inputColumn, gyCmd1, gxLast, gAttrFrames);
      conPutTextW(gyCmd1, inputColumn, shown.c_str(), gAttrNormal);
    }
    const DestAnswer made = AskDestinationPath(dest, DEST_COPY, &state.toggles, nullptr, nullptr, gaPane[gUi.pane].nCursor, HELP_TOPIC_DESTINATION);
    if (made.answer == StepAnswer::Cancel) return false;
    const WORD view = gaUiPane[gUi.pane].viewMode;
    pathMode = view == VIEW_SHOWALL || view == VIEW_GLOBAL ? 1 : gbDefaultPathMode;
    // An Alt-Copy to the other root of the branch compare just run keeps the paths below the
    // current directory; any other destination of an Alt-Copy forgets that root.
    if (keepPaths && !move && gszLastCompareRoot[0]) {
      if (_wcsicmp(gszLastCompareRoot, dest) == 0) pathMode = 3;
      else gszLastCompareRoot[0] = 0;
    }
    if (keepPaths && (view == VIEW_DIRECTORY || view == VIEW_BRANCH) && topDirectory()->wLevel > 0 && gView.psi) {
      if (uiAskSourcePathMode(&pathMode, dest, typed.c_str(), 11) == KEY_ESC) return false;
      conClearBox(gyMsg, 0, gyMsg, 68, gAttrFrames);
    }
    strip.clear();
    if (gView.psi) {
      Text current = gView.psi->pszFullName;
      if (pathMode == 3) strip = current.size() > 3 ? current + u"\\" : current;
      else if (pathMode == 2) strip = current.substr(0, current.rfind(u'\\') + 1);
    }
    state.policy = 'N';
    if (!made.missing) {
      const bool emptyTarget = gConfig.bNoEmptyTargetPrompt && view == VIEW_DIRECTORY &&
                               !(qioDirContentKinds(dest) & 2);
      if (!emptyTarget) {
        // Where the files go: the destination, and below it what the path mode keeps of the
        // current directory's path.
        Text where = dest;
        if (keepPaths && gView.psi && gView.psi->wLevel > 0) {
          if (pathMode == 1) where += gView.psi->pszFullName + 3;
          else if (pathMode == 2) where += gView.psi->pszName;
        }
        WCHAR shown[1100];
        FitPathMiddle(shown, where.c_str(), gnCols - (move ? 43 : 46));
        conClearBox(gyCmd2, 11, gyCmd2, gxLast, gAttrFrames);
        conPutTextW(gyCmd2, 11, (Text(shown) + u" ").c_str(), gAttrNormal);
        if (uiAskReplaceExisting(1, move, &state.policy, &state.force) == KEY_ESC) return false;
      }
    }
    return true;
  }

  // The folder below the destination an entry's directory gives by the path mode.
  Text subPath(const SUBDIRINFO* dir) const {
    const Text d = dir->pszFullName;
    if (!keepPaths || dir->wLevel == 0) return Text();
    if (pathMode != 1 && d.starts_with(strip)) return d.substr(strip.size());
    if (pathMode == 3 && d + u"\\" == strip) return Text();
    return d.substr(3);
  }

  // The mask the worker gets for an entry: the case change, or the mask with its fields and
  // sequence. Empty when the sequence ran out.
  Text maskFor(const ENTRYHEAD* e, LONG index, bool& firstNumbered) {
    if (caseMode) {
      WCHAR name[MAX_NAME_CHARS + 1];
      GetEntryDisplayName(name, e);
      return ChangeNameCase(Text(name).substr(0, 255), nameMode, extMode);
    }
    WCHAR expanded[kMaskNameChars + 1];
    const WCHAR* mask = prepared;
    if (perEntry) {
      (void)ApplyNameMask(expanded, prepared, &step, index, nullptr);
      mask = expanded;
    }
    if (number < 0) return mask;
    if (!firstNumbered) {
      number = NextSequenceNumber(number, step);
      if (number < 0) return Text();
    }
    firstNumbered = false;
    WCHAR filled[kMaskNameChars + 1];
    return FormatSequenceName(mask, number, filled) == 0 ? Text(filled) : Text(mask);
  }
};

// The Alt forms outside the directory view take the files folder by folder, so that each folder
// below the destination is made once and filled in one go: the pane's file order groups the
// list by path for the run (unless the options say not to) and gets its own setting back at the
// end.
class PathSortForRun {
 public:
  void begin(bool keepPaths) {
    SORTREC& rec = gaSort[gUi.pane].file;
    if (!keepPaths || gaUiPane[gUi.pane].viewMode == VIEW_DIRECTORY || gConfig.fSkipPathSort || rec.fByPath) return;
    rec.fByPath = 1;
    switched_ = true;
    SortFileList();
  }
  ~PathSortForRun() {
    if (!switched_) return;
    gaSort[gUi.pane].file.fByPath = 0;
    SortFileList();
  }

 private:
  bool switched_ = false;
};

// Flushes the tagged move's batch of copies across file systems and deletes their sources (all
// of them with `end`, and the batch closes). A source that stayed is reported with its path, and
// its folder and its target's are marked changed, so that the model takes what the disk holds.
// False when the user cancelled the run at a report.
bool settleMoveBatch(bool end) {
  const std::vector<MOVEBATCHFAILURE> failures = end ? qioEndMoveBatch() : qioFlushMoveBatch();
  bool goOn = true;
  for (const MOVEBATCHFAILURE& f : failures) {
    for (const Text& path : {f.source, f.target}) {
      Text dir = path.substr(0, path.rfind(u'\\'));
      if (dir.size() == 2) dir += u'\\';
      NoteDirChanged(dir.c_str(), dir.c_str(), 0);
    }
    if (!goOn) continue;
    if (ReportError(0, f.error, f.source.c_str()) == ERR_ANSWER_CANCEL) goOn = false;
  }
  return goOn;
}

// The run's titles; the second row is blanked first, so that nothing of the prompts (the "to:"
// of the destination, a path) stands beside them until the first file names its paths.
void showRunTitles(bool move) {
  conClearBox(gyCmd1, 7, gyCmd1, gxLast, gAttrFrames);
  conClearBox(gyCmd2, 0, gyCmd2, gxLast, gAttrFrames);
  conPutText(gyCmd1, 0, move ? "MOVING: " : "COPYING:", gAttrFrames);
  conPutText(gyCmd2, move ? 0 : 1, "    to: ", gAttrFrames);
}

// Which command a run is: copy or move, with the paths kept (the Alt forms), of files or of
// directories.
struct TaggedKind {
  bool move = false, keepPaths = false, dirs = false;
};

// What the passes of a run share (a full disk may start a pass to a new destination).
struct TaggedWalk {
  int* row = nullptr;
  int* col = nullptr;
  LONG cursor = 0;
  bool setUp = false;  // the first pass has started the run
  bool aborted = false, rebuild = false, firstNumbered = true;
  LONG index = 0;  // the list entry the walk stands at
  LONG done = 0;
  int last = 0;  // how the last entry ended: 0 done, its error, or -1 for an answer without one
  // The folders the walk made below the destination for the entries' paths, each after its parent.
  std::vector<Text> madeFolders;
};

// How the handling of one entry leaves the walk.
enum class EntryEnd { Next, Stop, NewDestination };

// One entry of the walk with its target.
struct EntryCopy {
  ENTRYHEAD* e = nullptr;
  WCHAR fileDest[QDR_MAX_PATH + 2];
  WCHAR name[MAX_NAME_CHARS + 1];
  bool sameLetter = false, quickMoves = false;
  int moved = 0;
};

// The run's settings from the command and the options.
TaggedRun runOf(const TaggedKind& kind) {
  TaggedRun run;
  run.move = kind.move;
  run.keepPaths = kind.keepPaths;
  run.form = formOf(run.move, run.keepPaths);
  run.state.force = gConfig.bOverrideAttribs;
  run.state.toggles = gConfig.bCopyAttribModes;
  if (kind.dirs) {
    run.copyWorker = CopyDirTree;
    run.moveWorker = MoveDirTree;
  }
  run.holdsFolders = !kind.move && !kind.dirs;
  return run;
}

// Whether the walk has the copies of its small files made ahead by workers: a copy of files into
// one local folder (no paths kept, no destination per entry) by the system's copy.
bool copiesAhead(const TaggedRun& run, bool expands) {
  return run.holdsFolders && !run.keepPaths && !expands && gfUseCopyApi &&
         !(gnRemoteDrives && rdrvIsRemotePath(run.dest));
}

// Offers the copies of the tagged files from `offered` on that the worker will make without a
// question first (small files, no confirmation, no sequence names) to the workers, while they
// take more; `offered` moves past those looked at.
void offerAhead(const TaggedRun& run, LONG& offered) {
  constexpr WORD kNotAhead = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_ENCRYPTED;
  if (!CopyAheadRoom()) return;
  for (; offered < gView.count; ++offered) {
    ENTRYHEAD* e = gView.list->apEntries[offered];
    if (!taggedMatching(e) || (e->wAttrib & kNotAhead) || !CopiesBeforeLooking(e->qwSize, run.state)) continue;
    WCHAR path[QDR_MAX_PATH + 2];
    if (!GetEntryPath(path, e)) continue;
    OpsCheckWayToEntry(e);  // the source is reached as the run reaches it
    if (!CopyAheadOffer(path, run.dest, e->qwSize)) return;
  }
}

// The first pass's list: a directory moved with one below it takes that one along, so in the
// branch views the upper one goes first; the cursor goes home.
void prepareList(const TaggedKind& kind, TaggedWalk& w) {
  if (kind.dirs && kind.move && gaUiPane[gUi.pane].viewMode >= VIEW_BRANCH) {
    SortFileListByDepth();
    DrawFileList(*w.row, *w.col, -1);
  }
  w.cursor = FileCursorKey(KEY_HOME, w.row, w.col);
}

// The start of the run: the progress total (files for a move on one volume or a list without
// sizes, else bytes), the estimate, the error log, the titles, the pending marks and a move's
// batch.
void startRun(const TaggedRun& run) {
  LONG count = 0;
  QWORD bytes = 0;
  for (LONG i = 0; i < gView.count; ++i) {
    if (!taggedMatching(gView.list->apEntries[i])) continue;
    ++count;
    bytes += gView.list->apEntries[i]->qwSize;
  }
  const bool sameVolume = run.move && gView.psi && !qioIsOtherVolume(gView.psi->pszFullName, run.dest) &&
                          gaUiPane[gUi.pane].viewMode != VIEW_GLOBAL;
  const bool byCount = sameVolume || gView.list->aqwTagListBytes[gUi.pane] == 0;
  const LONGLONG total = byCount ? count : LONGLONG(bytes) + 70000LL * count;
  ShowProgress(ProgressMode::Start, total ? total : count);
  EstimatorStart(count, byCount ? 0 : (bytes ? double(bytes) : count));
  ErrorLog(ERRLOG_START, gView.list->anTagEntries[gUi.pane], 0, run.form.name, nullptr);
  showRunTitles(run.move);
  RefreshTargetDir(run.dest, 0, nullptr, nullptr, 0, nullptr, 0);
  MarkTaggedPending();
  if (run.move) qioBeginMoveBatch();
}

// The entry's destination folder: the destination with its "|" expanded for the entry (values in
// drive form, unquoted: the copy opens it itself), and below it what the path mode keeps of the
// entry's folder, made when missing. Nothing when the entry goes on to the worker.
std::optional<EntryEnd> entryDestination(const TaggedRun& run, TaggedWalk& w, EntryCopy& c, bool expands,
                                         bool& madeDest) {
  wcscpy(c.fileDest, run.dest);
  if (expands) {
    Text text = run.dest;
    text.erase(text.find(u'|'), 1);
    if (int err = int(ExpandCommandParameters(DWORD(w.index), c.fileDest, std::size(c.fileDest), text.c_str(), 0,
                                              QUOTE_OFF))) {
      w.last = err;
      return ReportError(0, err, nullptr) == ERR_ANSWER_CANCEL ? EntryEnd::Stop : EntryEnd::Next;
    }
    madeDest = false;
  }
  w.cursor = MoveFileCursorTo(w.row, w.col, w.index, w.cursor, nullptr);
  GetEntryDisplayName(c.name, c.e);
  const Text sub = run.subPath(EntryParent(c.e));
  LONG madeResult = -1;
  if (!sub.empty()) {
    // The folders missing below the destination, the deepest first: those there afterwards are
    // the walk's own.
    std::vector<Text> missing;
    const size_t base = wcslen(c.fileDest);
    for (Text p = Text(c.fileDest) + sub; p.size() > base && qioGetFileAttributesW(p.c_str()) == INVALID_FILE_ATTRIBUTES;
         p.resize(p.rfind(u'\\') == Text::npos ? 0 : p.rfind(u'\\')))
      missing.push_back(p);
    madeResult = MakeDirectoryPath(c.fileDest, sub.c_str(), 1);
    for (auto made = missing.rbegin(); made != missing.rend(); ++made)
      if (qioGetFileAttributesW(made->c_str()) != INVALID_FILE_ATTRIBUTES) w.madeFolders.push_back(*made);
    Text withSub = Text(c.fileDest) + sub + u"\\";
    wcscpy(c.fileDest, withSub.substr(0, QDR_MAX_PATH).c_str());
  } else if (!madeDest) {
    madeResult = MakeDirectoryPath(c.fileDest, nullptr, 1);
    madeDest = true;
  }
  if (madeResult == ERR_ANSWER_CANCEL) {
    gfAbort = 1;
    return EntryEnd::Next;
  }
  if (madeResult > 0) return EntryEnd::Next;  // reported by the maker: the entry stays pending
  return std::nullopt;
}

// The worker on the entry under `mask`, again while it answers retry: its result.
CopyResult runWorker(TaggedRun& run, TaggedWalk& w, EntryCopy& c, const Text& mask) {
  RestartProgressTimer();
  const SUBDIRINFO* sourceDir = EntryParent(c.e);
  c.sameLetter = towupper(sourceDir->pszFullName[0]) == towupper(c.fileDest[0]);
  // A move within one large disk is quick enough that drawing the list after each file would
  // be most of its work: there the list follows every 50th file. Across letters, or on a small
  // disk, each file takes long enough for the list to follow it.
  c.quickMoves = c.sameLetter && sourceDir->pdi && sourceDir->pdi->qwCapacity >= kLargeDiskBytes;
  for (;;) {
    KEYCODE redraw = 0;
    const CopyResult r =
        run.move ? run.moveWorker(w.index, c.fileDest, c.name, mask.c_str(), run.state, &c.moved, w.row, w.col)
                 : run.copyWorker(w.index, c.fileDest, c.name, mask.c_str(), run.state, &redraw);
    if (redraw == WindowAction::Refresh) w.rebuild = true;
    if (r.answer != StepAnswer::Retry) return r;
  }
}

// An entry the worker handled: counted, a move's batch settled when full, a moved entry's mark
// or place in the list followed, the list drawn as often as a move needs.
EntryEnd entryHandled(const TaggedRun& run, TaggedWalk& w, const EntryCopy& c, QWORD size) {
  EstimatorFileDone(double(size), !(run.move && c.sameLetter));
  if (!run.move) {
    ++w.done;
    return EntryEnd::Next;
  }
  if (qioMoveBatchFull() && !settleMoveBatch(false)) {
    w.aborted = true;
    return EntryEnd::Stop;
  }
  if (!c.moved && !run.state.confirm) return EntryEnd::Next;  // passed over: the file stays pending
  ++w.done;
  if (c.moved) {
    if (w.index < gView.count && gView.list->apEntries[w.index] == c.e) {
      c.e->abPaneFlags[gUi.pane] &= BYTE(~PF_NOTDONE);  // renamed in place
    } else {
      --w.index;  // the entry left the list: the next one now stands at this index
    }
  }
  if (run.state.confirm || gView.count < 10 || w.done % 50 == 0 || !c.quickMoves) DrawFileList(*w.row, *w.col, -1);
  return EntryEnd::Next;
}

// After a "not found" was reported for an entry: whether its source file is gone from the disk.
bool sourceGone(const EntryCopy& c, int error) {
  if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) return false;
  WCHAR path[QDR_MAX_PATH + 2];
  DIRFILEREC rec{};
  return GetEntryPath(path, c.e) && qioGetFileInfo(path, &rec) == ERROR_FILE_NOT_FOUND;
}

// An entry the worker did not handle: a skip marks a copy done unless only successes are; an
// error is reported, and its answer retries, cancels, goes on, or (a full disk answered with
// Next) asks for a new destination. A source found gone leaves the list and the counts unless
// the answer tries it again.
EntryEnd entryFailed(const TaggedRun& run, TaggedWalk& w, const EntryCopy& c, QWORD size, const CopyResult& result) {
  if (result.answer == StepAnswer::Cancel) {
    w.aborted = true;
    return EntryEnd::Stop;
  }
  if (!result.error && (result.answer == StepAnswer::Next || result.answer == StepAnswer::Skip)) {
    if (result.answer == StepAnswer::Skip && !run.move && !gConfig.fPartialUntag)
      MarkViewEntry(w.index, gUi.pane, PF_NOTDONE, false);
    return EntryEnd::Next;
  }
  int r = int(result.error);
  if (result.answer == StepAnswer::AskNewName) {
    // A target path too long has no new name to ask for here: reported, the file stays pending.
    r = ERROR_FILENAME_EXCED_RANGE;
    WCHAR path[QDR_MAX_PATH + 2];
    if (GetEntryPath(path, c.e)) qioSetFaultPath(path);
  }
  if (run.move) DrawFileList(*w.row, *w.col, -1);
  const int answer = qioReportFault(0, r);
  const bool gone = answer != ERR_ANSWER_RETRY && sourceGone(c, r);
  if (gone) {
    RemoveDeletedEntry(w.index);
    --w.index;  // the next entry now stands at this index
    DrawFileList(*w.row, *w.col, -1);
    UpdateDirStatistics();
  }
  if (answer == ERR_ANSWER_NEXT && (r == ERR_NOT_ENOUGH_SPACE || r == ERROR_DISK_FULL)) {
    SetBusy(0);
    conClearBox(gyCmd2, 4, gyCmd2, 10, gAttrFrames);
    return EntryEnd::NewDestination;
  }
  if (answer == ERR_ANSWER_CANCEL) {
    w.aborted = true;
    return EntryEnd::Stop;
  }
  conClearBox(gyMsg, 0, gyMsg, 68, gAttrFrames);
  if (answer == ERR_ANSWER_RETRY) {
    --w.index;
    return EntryEnd::Next;
  }
  if (run.move && c.sameLetter) ShowProgress(ProgressMode::ItemDone, 1);
  else ShowProgress(ProgressMode::CountFile, LONGLONG(size));
  ShowProgress(ProgressMode::Redraw, 0);
  showRunTitles(run.move);
  // A copy the user chose to leave out counts as handled, unless only successes are.
  if (answer != ERR_ANSWER_NEXT && !gone && !run.move && !gConfig.fPartialUntag)
    MarkViewEntry(w.index, gUi.pane, PF_NOTDONE, false);
  return EntryEnd::Next;
}

// One tagged entry: its destination folder, its target name, the worker, and its result.
EntryEnd copyEntry(TaggedRun& run, TaggedWalk& w, ENTRYHEAD* e, bool expands, bool& madeDest) {
  EntryCopy c;
  c.e = e;
  if (std::optional<EntryEnd> end = entryDestination(run, w, c, expands, madeDest)) return *end;
  const Text mask = run.maskFor(e, w.index, w.firstNumbered);
  if (mask.empty()) return EntryEnd::Stop;
  const QWORD size = e->qwSize;
  const CopyResult r = runWorker(run, w, c, mask);
  w.last = r.answer == StepAnswer::Done ? 0 : r.error ? int(r.error) : -1;
  return r.answer == StepAnswer::Done ? entryHandled(run, w, c, size) : entryFailed(run, w, c, size, r);
}

// The tagged matching entries from the walk's index on: true when a full disk asks for a new
// destination.
bool copyTaggedEntries(TaggedRun& run, TaggedWalk& w) {
  const bool expands = wcschr(run.dest, u'|') != nullptr;
  bool madeDest = false;
  std::optional<HeldFolders> held;
  if (run.holdsFolders) held.emplace();
  std::optional<CopyAhead> ahead;
  if (copiesAhead(run, expands)) ahead.emplace(CopyAheadWorkersToStart());
  LONG offered = w.index;  // the entries before it were offered to the workers or passed over
  unsigned drops = CopyAheadDrops();
  for (; w.index < gView.count; ++w.index) {
    if (AskCancelOperation()) {
      w.aborted = true;
      return false;
    }
    ENTRYHEAD* e = gView.list->apEntries[w.index];
    if (!taggedMatching(e)) continue;
    OpsCheckWayToEntry(e);
    if (ahead) {
      // Copies dropped (before a look at the free space) are offered again from the next entry.
      if (CopyAheadDrops() != drops) offered = w.index + 1;
      offered = std::max(offered, w.index);
      offerAhead(run, offered);
      drops = CopyAheadDrops();
    }
    const EntryEnd end = copyEntry(run, w, e, expands, madeDest);
    // After anything but a copy made (the list may have lost an entry, or the entry is tried
    // again) the copies ahead start again from the next entry.
    if (ahead && w.last) CopyAheadDrop();
    if (end == EntryEnd::Stop) return false;
    if (end == EntryEnd::NewDestination) return true;
  }
  return false;
}

// The end of the run: a move's batch settled, the progress line closed, the list rebuilt where a
// worker asked for it, the case modes kept for the next run, the volumes read again and the log
// closed.
void finishRun(const TaggedRun& run, TaggedWalk& w, WCHAR firstLetter) {
  if (run.move && !settleMoveBatch(true)) w.aborted = true;
  // A folder the walk made for files that then did not go (each refused or passed over) is not
  // left behind: removed when it is empty, the deepest first, and taken out of the tree.
  for (auto made = w.madeFolders.rbegin(); made != w.madeFolders.rend(); ++made) {
    if (!qioRemoveDirectoryW(made->c_str())) continue;
    if (SUBDIRINFO* node = FindNodeByPath(made->c_str(), nullptr, 1)) RemoveGoneBranch(node);
  }
  if (run.move) DrawFileList(*w.row, *w.col, -1);
  ShowProgress(ProgressMode::End, w.aborted ? 0 : 4);
  conPutText(gyMsg, 0, "Working...", gAttrFrames);
  if (w.rebuild && !gaUiPane[gUi.pane].taggedOnly) RebuildFileList();
  if (run.caseMode) {
    gbCaseModeName = run.nameMode;
    gbCaseModeExt = run.extMode;
  }
  OpsRefreshVolumeFigures(true);
  OpsReadChangedVolumes();
  if (w.done && (towupper(run.dest[0]) != towupper(firstLetter) || gaUiPane[gUi.pane].viewMode == VIEW_GLOBAL) &&
      w.last != kNetworkNameGone) {
    if (DISKINFO* pdi = FindVolumeByLetter(towupper(run.dest[0]))) (void)ReadVolumeInfo(pdi);
  }
  conClearBox(gyMsg, 0, gyMsg, 10, gAttrFrames);
  SetBusy(0);
  ErrorLog(ERRLOG_END, 0, 0, run.move ? "Move" : "Copy", nullptr);
}

// The run: the mask, then passes of the destination prompt and the walk (a new one after a full
// disk answered with Next), then its end. Done once the walk started, however it ended; cancelled
// at the mask or the first destination.
CmdResult copyMoveTagged(const TaggedKind& kind, int* row, int* col) {
  TaggedRun run = runOf(kind);
  if (!run.askMask()) return CmdCancelled();
  // Each entry is reached through its directories as the log found them (a move's sources go at
  // the end of its batch: the scope lasts the whole run).
  CheckedFolders checked;
  PathSortForRun pathSort;
  TaggedWalk w;
  w.row = row;
  w.col = col;
  const WCHAR firstLetter = gView.count ? EntryParent(gView.list->apEntries[0])->pszFullName[0] : 0;
  for (bool newDestination = true; newDestination;) {
    if (!run.askDestination(!w.setUp)) {
      if (gfProgressRunning) ShowProgress(ProgressMode::End, 0);
      if (!w.setUp) return CmdCancelled();
      w.aborted = true;
      break;
    }
    pathSort.begin(run.keepPaths);
    if (!w.setUp) prepareList(kind, w);
    SetBusy(1);
    if (!w.setUp) {
      w.setUp = true;
      startRun(run);
    } else {
      showRunTitles(run.move);
      RefreshTargetDir(run.dest, 0, nullptr, nullptr, 0, nullptr, 0);
    }
    newDestination = copyTaggedEntries(run, w);
  }
  finishRun(run, w, firstLetter);
  return CmdDone();
}

}  // namespace

CmdResult CopyMoveTaggedFiles(int fMove, int fKeepPaths, int* row, int* col, LONG) {
  return copyMoveTagged({fMove != 0, fKeepPaths != 0, false}, row, col);
}

CmdResult CopyMoveTaggedDirs(int fMove, int fKeepPaths, int* row, int* col, LONG) {
  if (gaUiPane[gUi.pane].viewMode == VIEW_BRANCH && gView.psi && OpsTaggedMatching(gView.psi)) {
    uiDrawCopyPrompt();
    OpsRefuseWithOk("Cannot move current directory in Branch mode", 51);
    return CmdSkipped();
  }
  return copyMoveTagged({fMove != 0, fKeepPaths != 0, true}, row, col);
}
