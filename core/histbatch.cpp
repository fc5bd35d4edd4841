// The exit batch files, written at quit in the data folder as POSIX shell text.
//
// QDRIN.BAT starts the program when it is run as a command; the shell function of the README
// sources it after the program has quit (with QDR_FOLLOW=1), so that the shell changes to the
// directory the program quit in (Alt+Q). QQ$$$.BAT holds only that change of directory and is run
// in a new terminal window (Ctrl+Q); without a graphical session the user is told its path.
#include "core/histfile.h"

#include <cstdio>
#include <string>

#include "core/startup.h"
#include "fs/qio.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/spawn.h"
#include "platform/winerror.h"
#include "platform/wstr.h"

char gszQuitNote[1200];

namespace {

// A word for the shell: in single quotes, each quote written as '\''.
std::string shellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

// The host form of a drive path, or empty when it has none.
std::string hostPathOf(const WCHAR* path) {
  HostPath host;
  return pathToHost(path, host) == ERROR_SUCCESS ? host.path : std::string();
}

std::string directoryLines(const WCHAR* currentPath, int fNoClearScreen) {
  std::string dir = currentPath && currentPath[0] ? hostPathOf(currentPath) : std::string();
  if (dir.empty()) return {};
  std::string lines = "cd -- " + shellQuoted(dir) + "\n";
  if (!fNoClearScreen) lines += "clear\n";
  return lines;
}

bool writeText(const std::u16string& path, const std::string& text) {
  FILE* f = qioFopen(path.c_str(), u"w");
  if (!f) return false;
  bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

void histWriteExitBatch(const WCHAR* currentPath, int batchKind, int fNoClearScreen, int fDirLines) {
  std::u16string folder(gszDataDir);
  if (folder.empty()) return;  // no data folder: the batch files have no place
  if (batchKind == 0) {
    std::string text = "[ \"${QDR_FOLLOW-}\" = 1 ] || " + shellQuoted(platformExecutablePath()) + " \"$@\"\n";
    if (fDirLines) text += directoryLines(currentPath, fNoClearScreen);
    writeText(folder + u"QDRIN.BAT", text);
    return;
  }
  std::u16string path = folder + u"QQ$$$.BAT";
  std::string lines = directoryLines(currentPath, fNoClearScreen);
  if (!writeText(path, lines) || lines.empty()) return;
  std::string host = hostPathOf(path.c_str());
  // Like a command prompt kept open in that directory: the file is sourced, then a shell runs on.
  std::vector<std::string> argv{"/bin/sh", "-c", ". \"$1\"; exec \"${SHELL:-/bin/sh}\"", "sh", host};
  if (!procStartInNewTerminal(argv))
    std::snprintf(gszQuitNote, sizeof gszQuitNote, "To go to the directory QDR64 quit in, run:  . %s\n",
                  shellQuoted(host).c_str());
}
