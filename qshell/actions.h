// What the menu's items do.
#pragma once

#include "qshell/openwith.h"
#include "qshell/qshell.h"

enum class ShellAction { Open, OpenFolder, CopyPath, Trash, Properties };

// Runs the action; a failure is shown in a box. The menu is off the screen when this is called.
void RunShellAction(ShellAction action, const SHELLITEM& item);
// Starts the application with the object, as its desktop entry says: a terminal application gets
// this terminal and is waited for, any other runs on its own.
void OpenWithApplication(const DesktopApp& app, const SHELLITEM& item);
// The box of facts about the object, shown until a key or a click.
void ShowProperties(const SHELLITEM& item);
// The lines of that box (tests compare them).
std::vector<std::u16string> PropertiesLines(const SHELLITEM& item);
