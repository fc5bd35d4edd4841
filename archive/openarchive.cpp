// The open archive's record, and the questions about it that the layers below ask.
#include "archive/openarchive.h"

#include <algorithm>
#include <iterator>

#include "archive/listparse.h"
#include "platform/wstr.h"
#include "ui/hooks.h"

OPENARCHIVE gOpenArchive;

void SetOpenArchivePath(const WCHAR* path) {
  // The buffer's size is passed along, so that a longer path is cut instead of running over the
  // record.
  qswprintf(gOpenArchive.szPath, std::size(gOpenArchive.szPath), u"%s", path);
}

// Only the first character is zeroed, which is enough to make the path read as empty.
void ForgetOpenArchivePath() { gOpenArchive.szPath[0] = 0; }

void SetOpenArchiver(ARCHIVERDEF* def) { gOpenArchive.pArchiver = def; }

void BeginArchiveRead(const WCHAR* panelName) {
  // Copies exactly 20 characters without stopping at a zero, so `panelName` must have that many.
  std::copy_n(panelName, 20, gOpenArchive.szPanelName);
  gOpenArchive.szPanelName[20] = 0;
  // Also clears the encryption mark that ParseArchiverListing raises, so this must run before the
  // listing is parsed. The path, the archiver and the window flag are kept.
  gOpenArchive.fHasPaths = gOpenArchive.fBackslashPaths = gfArchiveEncrypted = gOpenArchive.fEngineExtracts =
      gOpenArchive.fEngineOrdinals = 0;
}

void SetArchiveEngineExtracts(int engine) { gOpenArchive.fEngineExtracts = engine; }

void SetArchiveEngineOrdinals(int ordinals) { gOpenArchive.fEngineOrdinals = ordinals; }

void SetArchiveHasPaths(int hasPaths) { gOpenArchive.fHasPaths = hasPaths; }

void MarkArchiveBackslashPaths() { gOpenArchive.fBackslashPaths = 1; }

void SetArchiveWindowOpen(int open) { gOpenArchive.fWindow = open; }

namespace {
int inArchiveWindow() { return gOpenArchive.fWindow != 0; }
// Points into the record itself, so the text changes with the next SetOpenArchivePath.
const WCHAR* openArchivePath() { return gOpenArchive.szPath; }
int archiveHasPaths() { return gOpenArchive.fHasPaths; }

// Installed with the record, so that they answer wherever the record exists.
[[maybe_unused]] const bool openArchiveHooksInstalled = [] {
  // Runs during static initialization; the constant exists only to trigger it.
  gArchiveHooks = ARCHIVEHOOKS{
      .inArchiveWindow = inArchiveWindow,
      .openArchivePath = openArchivePath,
      .archiveHasPaths = archiveHasPaths,
  };
  return true;
}();
}  // namespace
