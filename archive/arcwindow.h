// The state of the archive being opened or shown in an archive window, which the window, the
// open command and the archive commands inside the window share, and the binding of the three
// optional readers (the engine, the ZIP and the RAR libraries) once per run.
#pragma once

#include "platform/wintypes.h"

struct DISKINFO;
struct SUBDIRINFO;

// What the commands on archives read of the open command's and the archive window's state above
// this layer. Installed whole by InstallArchiveOriginHooks (windows/archivewindow.h) at start;
// each entry is null until then, with the answer given with it.
struct ARCHIVEUPHOOKS {
  // The folder of the archive's list entry (with a trailing '\'), where archiver programs run
  // (the open command's gszArcWorkDir). Unset: empty.
  const WCHAR* (*workDir)() = nullptr;
  // The disk and the directory that were current when the archive window opened (null outside
  // one): the extraction's destination prompt works from there, not from the archive's volume.
  // Unset: null.
  DISKINFO* (*originDisk)() = nullptr;
  SUBDIRINFO* (*originDir)() = nullptr;
};
extern ARCHIVEUPHOOKS gArchiveUpHooks;
inline const WCHAR* ArcWorkDir() { return gArchiveUpHooks.workDir ? gArchiveUpHooks.workDir() : u""; }
inline DISKINFO* ArchiveOriginDisk() { return gArchiveUpHooks.originDisk ? gArchiveUpHooks.originDisk() : nullptr; }
inline SUBDIRINFO* ArchiveOriginDir() { return gArchiveUpHooks.originDir ? gArchiveUpHooks.originDir() : nullptr; }

// Binding state of one optional reader: status 1 not tried yet, 0 bound, anything else the
// binding's failure code, which keeps it from being tried again in this run.
struct ARCBINDING {
  WORD status = 1;
  bool usable() const { return status == 0; }
};
extern ARCBINDING gArcEngine, gArcZipLibrary, gArcRarLibrary;
// Binds the engine, the ZIP library or the RAR library when it was not tried yet; whether it is
// bound.
[[nodiscard]] bool arcBindEngine();
[[nodiscard]] bool arcBindZipLibrary();
[[nodiscard]] bool arcBindRarLibrary();
// Once the open command has shown why a library could not be bound, the library counts as not
// found (status 2), so that the failure is not shown again.
void arcLibraryFailureShown(ARCBINDING& binding);

// The lower-case base name (at most 31 characters, extension dropped) of the library that reads
// the open archive, or null: null while the multi-volume ZIP flag is set; the engine when it
// extracts ("7z" when its file name cannot be had); the ZIP library for a ZIP archive when bound
// ("unzip"); the RAR library for a RAR archive when bound ("unrar").
const WCHAR* arcReaderLibraryName();
