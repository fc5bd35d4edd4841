// The applications of the desktop that can open an object: its MIME type from the shared MIME
// database (names first, then a look at its first bytes), and the desktop entries that list
// that type or one it is a kind of. Folders are searched as the desktop does: $XDG_DATA_HOME
// (~/.local/share), then $XDG_DATA_DIRS (/usr/local/share:/usr/share); an entry of a folder
// searched earlier hides one of the same id later.
#pragma once

#include <string>
#include <vector>

#include "qshell/qshell.h"

struct DesktopApp {
  std::string id;    // the desktop-file id ("org.example.Editor.desktop")
  std::string name;  // its Name
  std::string exec;  // its Exec line, escapes of the key file already read
  std::string file;  // the entry's own path (for %k)
  std::string icon;  // its Icon (for %i)
  bool terminal = false;
};

// The object's MIME type: "inode/directory" for a folder, the type of the best name pattern,
// else "text/plain" or "application/octet-stream" by its first bytes.
std::string MimeTypeOfObject(const SHELLITEM& item);
// The applications for a type, the desktop's default first (mimeapps.list), then the others
// that list the type itself, then those listing a type it is a kind of, each group by name.
// Entries that are hidden, cannot be found (TryExec) or need a graphical session when there is
// none are left out; "Removed Associations" are honoured.
std::vector<DesktopApp> ApplicationsForType(const std::string& mimeType);
// The program and arguments an entry's Exec line gives for a file: the line split as the
// desktop-entry format quotes it, %f %F %u %U the path as one argument (appended when the line
// has none), %c the name, %k the entry, %i "--icon" and the icon, %% a '%'. A field code inside a
// quoted argument stays as it is: the path never becomes part of a text another program reads
// as a command. Empty when the line cannot be read.
std::vector<std::string> ExecArguments(const DesktopApp& app, const std::string& path);
