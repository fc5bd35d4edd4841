// Links and shortcuts: the kinds of link the make-link commands offer, the one-link makers and
// the hints of their prompts.
#pragma once

#include "platform/wintypes.h"

// The kind of link (its word is part of the prompts).
constexpr int LINK_SHORTCUT = 0;
constexpr int LINK_SYMLINK = 1;
constexpr int LINK_JUNCTION = 2;
constexpr int LINK_HARDLINK = 3;
const char* LinkKindWord(int kind);
// The kind after `kind` for a file (shortcut, symbolic link, hard link) or a directory (shortcut,
// junction, symbolic link).
int NextLinkKind(int kind, bool directory);
// The last kinds chosen, for files and directories, for the rest of the run.
extern int gFileLinkKind;
extern int gDirLinkKind;

// Makes a symbolic link, junction or hard link at `link` to `target`: 0 made; 183 the link path
// exists; ERR_ANSWER_SKIP skipped after a message; 87 for another kind; 50 the file system holds no links of
// the kind; else the Windows error.
int CreateLinkOfKind(int kind, const WCHAR* target, const WCHAR* link, bool directory);
// Writes a shortcut to `target` at `link` (its name gets the extension lnk unless it holds
// ".lnk"), settling an existing one by the replace policy and the force level (both may change):
// 0 made, ERR_ANSWER_SKIP skipped, ERR_ANSWER_CANCEL cancelled, OP_ASK_NEW_NAME another name asked for, else a Windows error.
int CreateShortcutFile(const WCHAR* target, WCHAR* link, BYTE* policy, BYTE* force);
// The message-row hints of the link prompts.
void uiShowLinkPromptHints(int showF5, int showTab);
