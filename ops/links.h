// Links and shortcuts: the kinds of link the make-link commands offer, the one-link makers, and
// the worker of both make-link commands with the record its dialog hands it and the interface it
// reports through (the dialog is ops/linksdialog.cpp).
#pragma once

#include <string>

#include "platform/wintypes.h"
#include "ui/cmdresult.h"
#include "ui/stepanswer.h"

struct DIRFILEREC;

// The kind of link (its word is part of the prompts).
constexpr int LINK_SHORTCUT = 0;
constexpr int LINK_SYMLINK = 1;
constexpr int LINK_JUNCTION = 2;
constexpr int LINK_HARDLINK = 3;
[[nodiscard]] const char* LinkKindWord(int kind);
// The kind after `kind` for a file (shortcut, symbolic link, hard link) or a directory (shortcut,
// junction, symbolic link).
[[nodiscard]] int NextLinkKind(int kind, bool directory);
// The last kinds chosen, for files and directories, for the rest of the run.
extern int gFileLinkKind;
extern int gDirLinkKind;

// What the make-link commands ask the person while the links are made.
class LinkReport {
 public:
  virtual ~LinkReport() = default;
  // A link refused before it was tried, with the text that says why (a junction to a network drive).
  virtual void refused(const char* text) = 0;
  // An existing shortcut the force level does not cover: true when it may be replaced (`force` may rise).
  [[nodiscard]] virtual bool replaceProtected(const WCHAR* link, bool readOnly, bool sysHidden, BYTE* force, char policy) = 0;
  // An existing shortcut at `link` and the policy asks: the replace question's answer key ('S' leaves a new name in `link`).
  [[nodiscard]] virtual int replaceExisting(const WCHAR* target, WCHAR* link, const DIRFILEREC& existing) = 0;
  // The error of a link (drive letter, code, the path shown, may be null), answered.
  [[nodiscard]] virtual StepAnswer failed(WORD drive, int code, const WCHAR* path) = 0;
  // A path too long for a link in the tagged run, answered in the error box.
  [[nodiscard]] virtual StepAnswer tooLong(WORD drive) = 0;
  // The tagged run reached list entry `index`, named `name`.
  virtual void entry(LONG index, const WCHAR* name) = 0;
  // The path of the link the tagged run makes for that entry.
  virtual void linkPath(const std::u16string& link) = 0;
};

// Makes a symbolic link, junction or hard link at `link` to `target`: 0 made; 183 the link path
// exists; ERR_ANSWER_SKIP skipped after a refusal; 87 for another kind; 50 the file system holds no links of
// the kind; else the Windows error.
[[nodiscard]] int CreateLinkOfKind(int kind, const WCHAR* target, const WCHAR* link, bool directory, LinkReport& report);
// Writes a shortcut to `target` at `link` (its name gets the extension lnk unless it holds
// ".lnk"), settling an existing one by the replace policy and the force level (both may change):
// 0 made, ERR_ANSWER_SKIP skipped, ERR_ANSWER_CANCEL cancelled, REPLACE_RENAME_SOURCE another name asked for, else a Windows error.
[[nodiscard]] int CreateShortcutFile(const WCHAR* target, WCHAR* link, BYTE* policy, BYTE* force, LinkReport& report);

// One run of a make-link command, as its dialog gathered it.
struct LINKREQUEST {
  int kind = LINK_SHORTCUT;
  bool directory = false;        // links to directories (the tagged run: the list holds directories)
  bool tagged = false;           // a link for every tagged entry, else the one link below
  std::u16string source;         // the one link: the path it leads to
  std::u16string link;           // the one link: its path
  std::u16string destination;    // the tagged run: the directory of the links, ending with '\'
  std::u16string mask;           // the tagged run: the prepared name mask
  short step = 0;                // the tagged run: the sequence's step
  LONG number = -1;              // the tagged run: the first sequence number (-1: none)
  bool perEntry = false;         // the tagged run: the mask is expanded again for each entry
  BYTE policy = 'N';             // an existing shortcut: the replace policy
  BYTE force = 0;                // the force level over protected shortcuts
};
// How a make-link run ended: the command's result, and for the one link whether the replace
// question asked for another name (StepAnswer::AskNewName; else Done).
struct LinkOutcome {
  CmdResult result = CmdDone();
  StepAnswer step = StepAnswer::Done;
};
// Makes the one link (entered into its logged directory; its error reported and answered) or
// the tagged run's links in list order until the run is cancelled (each done entry loses its
// pending mark, which the run sets on every tagged entry first).
[[nodiscard]] LinkOutcome RunLinks(const LINKREQUEST& request, LinkReport& report);
