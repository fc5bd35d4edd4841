// The open archive's record, and the questions about it that the layers below ask.
#include "archive/openarchive.h"

#include "ui/hooks.h"

OPENARCHIVE gOpenArchive;

namespace {
int inArchiveWindow() { return gOpenArchive.fWindow != 0; }
const WCHAR* openArchivePath() { return gOpenArchive.szPath; }
int archiveHasPaths() { return gOpenArchive.fHasPaths; }

// Installed with the record, so that they answer wherever the record exists.
[[maybe_unused]] const bool openArchiveHooksInstalled = [] {
  gArchiveHooks = ARCHIVEHOOKS{
      .inArchiveWindow = inArchiveWindow,
      .openArchivePath = openArchivePath,
      .archiveHasPaths = archiveHasPaths,
  };
  return true;
}();
}  // namespace
